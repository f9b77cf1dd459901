// Condition expressions: the values of WHEN, EXITWHEN, DEFERWHEN, ADDWHEN and DELETEWHEN. The
// reader compiles each one to reject bad ones; the engine compiles the text again after the
// installer variables are substituted and evaluates it against the action and file concerned.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "language/package_context.h"

namespace installer::language {

class PackageContext;
struct PackageStatement;

// Token codes, which are also the node types of the compiled tree.
enum class ConditionToken : std::uint8_t {
  S_NONE = 0,
  S_NE = 1,
  S_PLING = 2,
  S_PLUS = 3,
  S_MINUS = 4,
  S_TIMES = 5,
  S_DIV = 6,
  S_LE = 7,
  S_LT = 8,
  S_GE = 9,
  S_GT = 10,
  S_EQ = 11,
  S_LOGOR = 12,
  S_LOGAND = 13,
  S_LBRACKET = 14,
  S_RBRACKET = 15,
  S_ID = 16,
  S_NUMBER = 17,
  S_UNKNOWN = 18,
  S_EOF = 19,
  S_ERROR = 20,
  S_UMINUS = 21,
};

enum class ConditionError : std::uint8_t {
  None = 0,
  NoMemory = 101,
  InvalidExpression = 102,  // nothing compiled, or the text was not used up
  SyntaxError = 103,        // a token that cannot stand where it stands
  Parentheses = 104,
  DivisionByZero = 105,  // also the one quotient that does not fit: INT_MIN / -1
  WordExpected = 106,
  IncompatibleTypes = 109,
};

inline constexpr std::size_t kConditionWordLimit = 255;        // unquoted words are cut to this
inline constexpr std::size_t kConditionQuotedWordLimit = 256;  // a longer quoted word is invalid
// Texts longer than this are refused (102): no condition of a package comes near it, and the
// bound keeps the compiled tree, and so the recursion over it, small.
inline constexpr std::size_t kConditionTextLimit = 4096;

struct ConditionNode {
  ConditionToken type = ConditionToken::S_NONE;
  std::string word;                     // S_ID
  bool quoted = false;                  // S_ID: written between double quotes
  std::int32_t number = 0;              // S_NUMBER
  std::unique_ptr<ConditionNode> left;  // the operand of a unary operator
  std::unique_ptr<ConditionNode> right;
};

struct ConditionParser {
  std::string text;
  std::size_t position = 0;              // of the next character
  int current = -1;                      // current character, -1 at the end
  std::unique_ptr<ConditionNode> token;  // current token; none for an invalid one
  std::unique_ptr<ConditionNode> tree;
  // Why the last compilation or evaluation failed; None after one that succeeded.
  ConditionError error = ConditionError::None;
};

enum class ConditionValueType : std::uint8_t { String = 16, Number = 17 };

struct ConditionValue {
  ConditionValueType type = ConditionValueType::Number;
  std::int32_t number = 0;
  std::string text;
};

// The file tests behind the words ALWAYS, OUTOFDATE, NOTEXIST, EXIST, NEVER and DIREMPTY.
enum class FileConditionKind : std::uint8_t {
  Always = 6,
  OutOfDate = 7,
  NotExist = 8,
  Exist = 9,
  Never = 10,
  DirEmpty = 52,
};

// Answers a file test; not 0 counts as true.
using TestFileConditionFn = std::function<std::uint16_t(
    std::uint32_t window, FileConditionKind kind, const std::string& path, PackageContext* context,
    const PackageStatement* statement)>;

// The product actions as the conditions and the engine's steps pass them.
enum : std::uint16_t {
  kActionInstall = ActionModeValue(ActionMode::Install),
  kActionUpdate = ActionModeValue(ActionMode::Update),
  kActionDelete = ActionModeValue(ActionMode::Delete),
  kActionRestore = ActionModeValue(ActionMode::Restore)
};

struct ConditionContext {
  std::uint32_t window = 0;
  std::string path;  // the file or directory that the file tests concern
  PackageContext* packageContext = nullptr;
  const PackageStatement* statement = nullptr;
  std::uint16_t action = 0;
  std::uint16_t message = 0;
  TestFileConditionFn testFileCondition;  // without one, every file test answers 0
};

// None when there is no memory for it.
std::unique_ptr<ConditionParser> CreateConditionParser();
// True when the text compiled as one expression up to its end; the tree stays in the parser,
// else the parser's error says why.
bool CompileCondition(ConditionParser& parser, std::string_view text);
// True with the value, or false with the parser's error set (102 when nothing is compiled).
bool EvaluateCondition(ConditionParser& parser, ConditionContext& context, ConditionValue& value);
void FreeConditionParser(std::unique_ptr<ConditionParser>& parser);
// The next token as a node, or none for an invalid token.
std::unique_ptr<ConditionNode> NextConditionToken(ConditionParser& parser);

// Hands the text of each word operand of the compiled tree to `rewrite`, which may change it in
// place (the engine puts the values of installer variables into the words this way, so that a
// value stays one operand whatever it holds). An unquoted word left holding digits only becomes
// the number they read as, as it would had the text held those digits. False as soon as
// `rewrite` refuses a word; the tree is then partly rewritten.
using ConditionWordRewrite = std::function<bool(std::string& word)>;
bool RewriteConditionWords(ConditionParser& parser, const ConditionWordRewrite& rewrite);

// True when `text` is a valid condition (the value check of the package reader), else false with
// `error` set to the code that compiling it would leave.
bool IsValidCondition(std::string_view text, ConditionError& error);

}  // namespace installer::language
