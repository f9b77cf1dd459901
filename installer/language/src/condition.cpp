/*
 * Compiles a condition text into a tree, evaluates that tree against a context, and checks texts
 * without building a tree. ScanToken cuts the text into tokens, ParseExpression and ParseOperand
 * call each other on the one token held in Scan to link the nodes, and Evaluate walks the result
 * to a number or a string. CompileCondition must have succeeded before EvaluateCondition can give
 * a value, and RewriteConditionWords fits between the two because it changes words inside the
 * tree. CheckCondition states the same grammar again as a token loop, so a parser change belongs
 * there too.
 */
#include "language/condition.h"

#include <algorithm>
#include <array>
#include <climits>
#include <new>

#include "language/package_keywords.h"

namespace installer::language {
namespace {

using T = ConditionToken;

// A token of the text: its type, and for a word where its characters stand (they stand together,
// so no copy is made while the text is only checked).
// Small enough to travel in registers (a condition text is far below 4 GiB).
struct Lexeme {
  T type = T::S_ERROR;       // S_ERROR for an invalid token
  bool quoted = false;       // S_ID: written between double quotes
  // Sixteen bits are enough only while both word limits, quoted and unquoted, stay at or below
  // 65535.
  std::uint16_t length = 0;  // S_ID: the word's length as kept
  std::uint32_t start = 0;   // S_ID: where its word begins in the text
  // S_NUMBER: the value read; it stays 0 for other tokens.
  std::int32_t number = 0;
};
static_assert(sizeof(Lexeme) <= 16);

// The reading state of one compilation: the text up to its first NUL (which ends a text), the
// position of the current character, the current token and why the parse stopped.
struct Scan {
  std::string_view text;
  std::size_t at = 0;
  Lexeme token;
  ConditionError error = ConditionError::None;

  // Without a NUL, find gives npos and substr keeps the whole text. A position past the cut text
  // is allowed, because Current then reports the end.
  explicit Scan(std::string_view whole, std::size_t position = 0)
      : text(whole.substr(0, whole.find('\0'))), at(position) {}
  // The cast keeps bytes from 0x80 up positive; as a signed char, 0xFF would equal the -1 that
  // means the end of the text.
  int Current() const { return at < text.size() ? static_cast<unsigned char>(text[at]) : -1; }
};

bool IsAsciiLetter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}

// The characters that end an unquoted word (the end of the text does too).
constexpr auto kEndsUnquotedWord = [] {
  // Indexed by the unsigned byte. Digits, '%' and '"' are not in the set, so once a word has begun
  // they belong to it: A1"B is one word.
  std::array<bool, 256> ends{};
  for (unsigned char c :
       {'!', '=', '+', '-', '*', '/', '>', '<', '|', '&', '(', ')', ' ', '\t', '\n', '\r'}) {
    ends[c] = true;
  }
  return ends;
}();

Lexeme Token(T type) {
  Lexeme l;
  l.type = type;
  return l;
}

// Reads the word that begins at the current character, which ScanToken has found to be a letter,
// '%', '_' or '"'. None of these ends a word, so an unquoted word has at least one character and
// the scan moves on. A quoted word may be empty and may hold blanks and operators.
Lexeme ScanWord(Scan& s) {
  Lexeme word = Token(T::S_ID);
  const std::string_view text = s.text;
  if (s.Current() == '"') {
    const std::size_t start = ++s.at;
    const std::size_t quote = text.find('"', start);
    // A closing quote that is absent and one that comes too late are treated alike. A word of
    // exactly the limit still passes.
    if (quote == std::string_view::npos || quote - start > kConditionQuotedWordLimit) {
      s.at = std::min(text.size(), start + kConditionQuotedWordLimit);
      return Token(T::S_ERROR);
    }
    word.start = static_cast<std::uint32_t>(start);
    word.length = static_cast<std::uint16_t>(quote - start);
    word.quoted = true;
    s.at = quote + 1;
    return word;
  }
  const std::size_t start = s.at;
  std::size_t end = start;
  while (end < text.size() && !kEndsUnquotedWord[static_cast<unsigned char>(text[end])])
    ++end;
  // The position passes the whole word although the kept length may be cut below. The surplus
  // characters are dropped and do not come back as a second token.
  s.at = end;
  word.start = static_cast<std::uint32_t>(start);
  word.length = static_cast<std::uint16_t>(std::min(end - start, kConditionWordLimit));
  return word;
}

// Accumulates one more decimal digit; wraps like the 32-bit value it always was.
std::uint32_t AddDigit(std::uint32_t value, char digit) {
  // Unsigned arithmetic makes the wrap well defined: 4294967296 ends as 429496729 * 10 + 6, which
  // is 0.
  return value * 10u + static_cast<std::uint32_t>(digit - '0');
}

Lexeme ScanNumber(Scan& s) {
  Lexeme number = Token(T::S_NUMBER);
  std::uint32_t value = 0;
  // Stops at the first character that is no digit, so 12AB gives the number 12 and then the word
  // AB, which the parser refuses as text after the expression.
  while (IsDigit(s.Current())) {
    value = AddDigit(value, s.text[s.at]);
    ++s.at;
  }
  number.number = static_cast<std::int32_t>(value);
  return number;
}

// An operator of one character, or of two when the second one follows.
Lexeme ScanOperator(Scan& s) {
  const int first = s.Current();
  // The character is consumed even when it turns out invalid, so a caller that asks for token
  // after token always gets further.
  ++s.at;
  auto withSecond = [&s](int second, T both, T single) {
    // The second character must follow directly: "<=" is one token, while "< =" gives S_LT and
    // then S_ERROR.
    if (s.Current() == second) {
      ++s.at;
      return Token(both);
    }
    return Token(single);  // S_ERROR for "=", "&" or "|" without its twin
  };
  switch (first) {
    case '!':
      return withSecond('=', T::S_NE, T::S_PLING);
    case '<':
      return withSecond('=', T::S_LE, T::S_LT);
    case '>':
      return withSecond('=', T::S_GE, T::S_GT);
    case '=':
      return withSecond('=', T::S_EQ, T::S_ERROR);
    case '&':
      return withSecond('&', T::S_LOGAND, T::S_ERROR);
    case '|':
      return withSecond('|', T::S_LOGOR, T::S_ERROR);
    case '+':
      return Token(T::S_PLUS);
    case '-':
      return Token(T::S_MINUS);
    case '*':
      return Token(T::S_TIMES);
    case '/':
      return Token(T::S_DIV);
    case '(':
      return Token(T::S_LBRACKET);
    case ')':
      return Token(T::S_RBRACKET);
    default:
      return Token(T::S_ERROR);
  }
}

Lexeme ScanToken(Scan& s) {
  for (;;) {
    const int c = s.Current();
    if (c == -1)
      return Token(T::S_EOF);
    if (c == ' ' || c == '\t' || c == '\n') {
      ++s.at;
      continue;
    }
    if (IsAsciiLetter(c) || c == '%' || c == '_' || c == '"')
      return ScanWord(s);
    if (IsDigit(c))
      return ScanNumber(s);
    return ScanOperator(s);  // invalid for "=", "&", "|" alone, a CR or any other character
  }
}

void Next(Scan& s) {
  s.token = ScanToken(s);
}

std::unique_ptr<ConditionNode> MakeNode(T type) {
  auto node = std::make_unique<ConditionNode>();
  node->type = type;
  return node;
}

// Copies the word out of the text, so the node does not depend on the text's lifetime. The text
// must be the one the lexeme was scanned from, since start and length are offsets into it.
std::unique_ptr<ConditionNode> NodeOf(std::string_view text, const Lexeme& l) {
  auto node = MakeNode(l.type);
  if (l.type == T::S_ID) {
    node->word.assign(text.substr(l.start, l.length));
    node->quoted = l.quoted;
  }
  node->number = l.number;
  return node;
}

// ---- compiling ---------------------------------------------------------------------------

bool IsBinary(T t) {
  // Relies on the order of ConditionToken: the binary operators other than S_NE must lie between
  // S_PLUS and S_LOGAND, with nothing else among them. A token in that range without a precedence
  // would pass CheckCondition but stop ParseExpression.
  return t == T::S_NE || (t >= T::S_PLUS && t <= T::S_LOGAND);
}

// A higher number binds tighter. S_NE stands above S_EQ, so a == b != c is read as a == (b != c).
// The 0 for other tokens lies below the lowest minimum in use, which is 1.
int Precedence(T t) {
  switch (t) {
    case T::S_TIMES:
    case T::S_DIV:
      return 28;
    case T::S_PLUS:
    case T::S_MINUS:
      return 26;
    case T::S_LT:
    case T::S_LE:
    case T::S_GT:
    case T::S_GE:
      return 22;
    case T::S_NE:
      return 20;
    case T::S_EQ:
      return 18;
    case T::S_LOGAND:
      return 10;
    case T::S_LOGOR:
      return 8;
    default:
      return 0;
  }
}

using NodePtr = std::unique_ptr<ConditionNode>;

NodePtr ParseExpression(Scan& s, int minimum);

// Expects the operand's first token in s.token and leaves the token after the operand there. A
// prefix operator takes just the next operand, so !A == B means (!A) == B. A prefix plus leaves no
// node behind. Null means failure, with s.error set at the point where it arose.
NodePtr ParseOperand(Scan& s) {
  switch (s.token.type) {
    case T::S_PLUS:
      Next(s);
      return ParseOperand(s);
    case T::S_MINUS:
    case T::S_PLING: {
      // The minus gets a type of its own so that Evaluate can tell negation from subtraction. The
      // operand of a prefix operator goes to the left, and the right stays null.
      auto node = MakeNode(s.token.type == T::S_MINUS ? T::S_UMINUS : s.token.type);
      Next(s);
      node->left = ParseOperand(s);
      if (!node->left)
        return nullptr;
      return node;
    }
    case T::S_LBRACKET: {
      Next(s);
      // Minimum 1 starts afresh inside the parentheses, so every binary operator is accepted there
      // whatever stands outside.
      auto inner = ParseExpression(s, 1);
      if (!inner)
        return nullptr;
      if (s.token.type != T::S_RBRACKET) {
        // CompileCondition keeps this code only at the end of the text: "(1" reports Parentheses,
        // but "(1 2" reports InvalidExpression.
        s.error = ConditionError::Parentheses;
        return nullptr;
      }
      Next(s);
      return inner;
    }
    case T::S_ID:
    case T::S_NUMBER: {
      auto leaf = NodeOf(s.text, s.token);
      Next(s);
      return leaf;
    }
    default:
      s.error = ConditionError::SyntaxError;
      return nullptr;
  }
}

// Precedence climbing: takes operators of at least the given minimum and leaves a weaker one to
// the caller. For 10 - 2 * 3 - 1 the first minus reads its right side with minimum 27; the times
// (28) is taken there and the second minus (26) is not, which gives (10 - 2 * 3) - 1 = 3.
NodePtr ParseExpression(Scan& s, int minimum) {
  auto left = ParseOperand(s);
  while (left && IsBinary(s.token.type) && Precedence(s.token.type) >= minimum) {
    auto op = MakeNode(s.token.type);
    Next(s);
    // The added 1 makes operators of equal precedence group to the left; without it 10 - 2 - 1
    // would become 10 - (2 - 1).
    op->right = ParseExpression(s, Precedence(op->type) + 1);
    if (!op->right)
      return nullptr;
    op->left = std::move(left);
    left = std::move(op);
  }
  return left;
}

bool FailAt(ConditionError& error, const Lexeme& token, ConditionError code) {
  // A code of the parse stands only when the parse stopped at the end of the text.
  error = token.type == T::S_EOF ? code : ConditionError::InvalidExpression;
  return false;
}

// Whether the text compiles, with the error code the compiler would leave, and without building
// the tree: the package reader asks this of every condition of a package. Precedence shapes the
// tree but not which texts compile, so the check is the grammar's token sequences: operands
// (with their prefix operators and parentheses) joined by binary operators.
bool CheckCondition(std::string_view text, ConditionError& error) {
  Scan s(text);
  int open = 0;  // parentheses not yet closed
  // True at the start, after a prefix or binary operator and after an opening parenthesis. An
  // empty text therefore ends in SyntaxError, as it does in the parser.
  bool operandNext = true;
  for (;;) {
    const Lexeme token = ScanToken(s);
    if (operandNext) {
      switch (token.type) {
        case T::S_PLUS:
        case T::S_MINUS:
        case T::S_PLING:
          continue;
        case T::S_LBRACKET:
          ++open;
          continue;
        case T::S_ID:
        case T::S_NUMBER:
          operandNext = false;
          continue;
        default:
          return FailAt(error, token, ConditionError::SyntaxError);
      }
    }
    if (IsBinary(token.type)) {
      operandNext = true;
    } else if (token.type == T::S_RBRACKET && open > 0) {
      // operandNext stays false, because a closed parenthesis is a complete operand and only an
      // operator or another closing parenthesis may follow it.
      --open;
    } else if (open > 0) {
      return FailAt(error, token, ConditionError::Parentheses);
    } else if (token.type == T::S_EOF) {
      return true;
    } else {
      error = ConditionError::InvalidExpression;  // text after the expression
      return false;
    }
  }
}

// ---- evaluating --------------------------------------------------------------------------

bool Fail(ConditionError& error, ConditionError code) {
  error = code;
  return false;
}

// The text is cleared too, so a value object that is used again keeps no string from an earlier
// result.
void SetNumber(ConditionValue& v, std::int32_t n) {
  v.type = ConditionValueType::Number;
  v.number = n;
  v.text.clear();
}

std::int32_t Wrap(std::uint32_t n) {
  return static_cast<std::int32_t>(n);
}
// Together with Wrap this takes arithmetic through unsigned values, where overflow is defined:
// 2147483647 + 1 becomes -2147483648.
std::uint32_t Bits(std::int32_t n) {
  return static_cast<std::uint32_t>(n);
}

struct FileWord {
  std::string_view word;
  FileConditionKind kind;
};
constexpr FileWord kFileWords[] = {
    {"OUTOFDATE", FileConditionKind::OutOfDate}, {"EXIST", FileConditionKind::Exist},
    {"NOTEXIST", FileConditionKind::NotExist},   {"ALWAYS", FileConditionKind::Always},
    {"NEVER", FileConditionKind::Never},         {"DIREMPTY", FileConditionKind::DirEmpty},
};

struct ActionWord {
  std::string_view word;
  std::uint16_t action;
};
constexpr ActionWord kActionWords[] = {
    {"INSTALL", kActionInstall},
    {"UPDATE", kActionUpdate},
    {"DELETE", kActionDelete},
    {"RESTORE", kActionRestore},
};

// Looks the word up among the file words, then the action words, then TRUE and FALSE, without
// regard to case; what matches none is a string value. The quoted flag is not consulted, so a
// known word in quotes also gives its number.
bool EvaluateWord(const ConditionNode& node, ConditionContext& ctx, ConditionValue& out) {
  for (const FileWord& f : kFileWords) {
    if (!EqualsNoCase(node.word, f.word))
      continue;
    // Takes off one trailing semicolon, so "C:\DIR;" is tested as "C:\DIR". The context itself is
    // changed, and the shorter path stays there for later tests.
    if (f.kind == FileConditionKind::DirEmpty && !ctx.path.empty() && ctx.path.back() == ';') {
      ctx.path.pop_back();
    }
    // With no test function set, every file word answers 0, ALWAYS included.
    std::uint16_t answer = 0;
    if (ctx.testFileCondition) {
      answer =
          ctx.testFileCondition(ctx.window, f.kind, ctx.path, ctx.packageContext, ctx.statement);
    }
    SetNumber(out, answer);
    return true;
  }
  for (const ActionWord& a : kActionWords) {
    if (EqualsNoCase(node.word, a.word)) {
      SetNumber(out, ctx.action == a.action ? 1 : 0);
      return true;
    }
  }
  if (EqualsNoCase(node.word, "TRUE")) {
    SetNumber(out, 1);
  } else if (EqualsNoCase(node.word, "FALSE")) {
    SetNumber(out, 0);
  } else {
    out.type = ConditionValueType::String;
    out.number = 0;
    out.text = node.word;
  }
  return true;
}

bool Evaluate(const ConditionNode& node, ConditionContext& ctx, ConditionValue& out,
              ConditionError& error);

// For places where a string makes no sense, such as the operand of "!" or a side of "&&". The
// number is written only on success.
bool EvaluateNumber(const ConditionNode& node, ConditionContext& ctx, std::int32_t& number,
                    ConditionError& error) {
  ConditionValue v;
  if (!Evaluate(node, ctx, v, error))
    return false;
  if (v.type != ConditionValueType::Number)
    return Fail(error, ConditionError::IncompatibleTypes);
  number = v.number;
  return true;
}

// "||" and "&&": the right side is evaluated only when the left one does not decide.
bool EvaluateLogical(const ConditionNode& node, ConditionContext& ctx, ConditionValue& out,
                     ConditionError& error) {
  std::int32_t left = 0;
  if (!EvaluateNumber(*node.left, ctx, left, error))
    return false;
  // An undecided left side means the result rests on the right one alone. What is skipped reports
  // no error either: 1 || ABC gives 1, while 0 || ABC fails with IncompatibleTypes.
  const bool decided = node.type == T::S_LOGOR ? left != 0 : left == 0;
  if (decided) {
    SetNumber(out, left != 0 ? 1 : 0);
    return true;
  }
  std::int32_t right = 0;
  if (!EvaluateNumber(*node.right, ctx, right, error))
    return false;
  SetNumber(out, right != 0 ? 1 : 0);
  return true;
}

// Only the sign of order counts, as a string comparison may return any negative or positive value.
bool Compare(T op, int order) {
  switch (op) {
    case T::S_EQ:
      return order == 0;
    case T::S_NE:
      return order != 0;
    case T::S_LT:
      return order < 0;
    case T::S_LE:
      return order <= 0;
    case T::S_GT:
      return order > 0;
    case T::S_GE:
      return order >= 0;
    default:
      return false;
  }
}

// Evaluates both sides, left first, before looking at the operator. A number paired with a string
// is always IncompatibleTypes; nothing is converted.
bool EvaluateBinary(const ConditionNode& node, ConditionContext& ctx, ConditionValue& out,
                    ConditionError& error) {
  ConditionValue left;
  ConditionValue right;
  if (!Evaluate(*node.left, ctx, left, error) || !Evaluate(*node.right, ctx, right, error))
    return false;
  const bool numbers =
      left.type == ConditionValueType::Number && right.type == ConditionValueType::Number;
  const bool strings =
      left.type == ConditionValueType::String && right.type == ConditionValueType::String;
  switch (node.type) {
    case T::S_EQ:
    case T::S_NE:
    case T::S_LT:
    case T::S_LE:
    case T::S_GT:
    case T::S_GE: {
      if (!numbers && !strings)
        return Fail(error, ConditionError::IncompatibleTypes);
      // Strings compare by character code, so case matters and "10" in quotes is less than "9",
      // whereas the number 10 is greater than 9.
      const int order = numbers ? (left.number < right.number ? -1 : left.number > right.number)
                                : left.text.compare(right.text);
      SetNumber(out, Compare(node.type, order) ? 1 : 0);
      return true;
    }
    case T::S_PLUS:
      if (strings) {
        out.type = ConditionValueType::String;
        out.number = 0;
        out.text = std::move(left.text);
        out.text += right.text;
        return true;
      }
      if (!numbers)
        return Fail(error, ConditionError::IncompatibleTypes);
      SetNumber(out, Wrap(Bits(left.number) + Bits(right.number)));
      return true;
    default:
      break;
  }
  // The operators left over are arithmetic and have no meaning for strings.
  if (!numbers)
    return Fail(error, ConditionError::IncompatibleTypes);
  switch (node.type) {
    case T::S_MINUS:
      SetNumber(out, Wrap(Bits(left.number) - Bits(right.number)));
      return true;
    case T::S_TIMES:
      SetNumber(out, Wrap(Bits(left.number) * Bits(right.number)));
      return true;
    case T::S_DIV:
      // The smallest number divided by -1 would be 2147483648, which does not fit, so it is
      // refused under the same code as a zero divisor. Other quotients are cut towards zero: -7 /
      // 2 is -3.
      if (right.number == 0 || (left.number == INT32_MIN && right.number == -1)) {
        return Fail(error, ConditionError::DivisionByZero);
      }
      SetNumber(out, left.number / right.number);
      return true;
    default:
      return Fail(error, ConditionError::SyntaxError);
  }
}

bool Evaluate(const ConditionNode& node, ConditionContext& ctx, ConditionValue& out,
              ConditionError& error) {
  switch (node.type) {
    case T::S_NUMBER:
      SetNumber(out, node.number);
      return true;
    case T::S_ID:
      return EvaluateWord(node, ctx, out);
    case T::S_PLING:
    // "!" gives 1 for 0 and 0 for anything else. Negation wraps, so the smallest number stays as
    // it is.
    case T::S_UMINUS: {
      std::int32_t operand = 0;
      if (!EvaluateNumber(*node.left, ctx, operand, error))
        return false;
      SetNumber(out, node.type == T::S_PLING ? (operand == 0 ? 1 : 0) : Wrap(0u - Bits(operand)));
      return true;
    }
    case T::S_LOGOR:
    case T::S_LOGAND:
      return EvaluateLogical(node, ctx, out, error);
    default:
      if (IsBinary(node.type))
        return EvaluateBinary(node, ctx, out, error);
      return Fail(error, ConditionError::SyntaxError);
  }
}

// ---- rewriting words ----------------------------------------------------------------------

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c); });
}

// Visits the words from left to right and stops when rewrite returns false; words already
// rewritten then keep their new text.
bool RewriteWords(ConditionNode& node, const ConditionWordRewrite& rewrite) {
  if (node.type == T::S_ID) {
    if (!rewrite(node.word))
      return false;
    // A word that has become all digits turns into a number, so %N% replaced by 12 can be compared
    // with 12. A quoted word stays a string, and so does "-5", since the minus is no digit.
    if (!node.quoted && AllDigits(node.word)) {
      std::uint32_t value = 0;
      for (const char c : node.word)
        value = AddDigit(value, c);
      node.type = T::S_NUMBER;
      node.number = static_cast<std::int32_t>(value);
      node.word.clear();
    }
    return true;
  }
  return (!node.left || RewriteWords(*node.left, rewrite)) &&
         (!node.right || RewriteWords(*node.right, rewrite));
}

}  // namespace

// Null means that memory ran out.
std::unique_ptr<ConditionParser> CreateConditionParser() {
  try {
    return std::make_unique<ConditionParser>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void FreeConditionParser(std::unique_ptr<ConditionParser>& parser) {
  parser.reset();
}

// Steps through parser.text one token at a time, apart from the parse. The end of the text gives
// an S_EOF node; null stands for an invalid token.
std::unique_ptr<ConditionNode> NextConditionToken(ConditionParser& p) {
  // The parser's position is that of the next character; the current one stands before it.
  Scan s(p.text, p.current == -1 ? p.position : p.position - 1);
  const Lexeme l = ScanToken(s);
  // The character after the token is stored with the position one past it. In "A<1" the word A
  // leaves '<' and position 2, and the next call starts at 2 - 1 = 1. At the end current is -1 and
  // the position is used as it is.
  p.current = s.Current();
  p.position = p.current == -1 ? s.at : s.at + 1;
  if (l.type == T::S_ERROR)
    return nullptr;
  return NodeOf(s.text, l);
}

// The former tree goes first, so after a failure the parser holds no tree and parser.error tells
// why.
bool CompileCondition(ConditionParser& parser, std::string_view text) {
  parser.tree.reset();
  parser.token.reset();
  parser.error = ConditionError::None;
  try {
    // IsValidCondition must use the same limit, or the two would disagree on long texts. Each
    // level of the recursive parse consumes a token, so the limit bounds its depth as well.
    if (text.size() > kConditionTextLimit) {
      parser.error = ConditionError::InvalidExpression;
      return false;
    }
    parser.text.assign(text);
    parser.position = 0;
    parser.current = -1;
    // Scans the parser's own copy, not the caller's text, and must therefore follow the
    // assignment.
    Scan s(parser.text);
    Next(s);
    auto tree = ParseExpression(s, 1);
    // A tree alone is not enough: "1 2" parses its first operand and stops at the second, which
    // makes the text invalid.
    if (tree && s.token.type == T::S_EOF) {
      parser.tree = std::move(tree);
      return true;
    }
    // A code of the parse stands only when the parse stopped at the end of the text.
    const bool keepCode = !tree && s.error != ConditionError::None && s.token.type == T::S_EOF;
    parser.error = keepCode ? s.error : ConditionError::InvalidExpression;
  } catch (const std::bad_alloc&) {
    parser.error = ConditionError::NoMemory;
  }
  return false;
}

// The tree is left as it is and can be evaluated again with another context. The value counts only
// when true is returned; otherwise parser.error holds the reason.
bool EvaluateCondition(ConditionParser& parser, ConditionContext& context, ConditionValue& value) {
  parser.error = ConditionError::None;
  if (!parser.tree)
    return Fail(parser.error, ConditionError::InvalidExpression);
  try {
    return Evaluate(*parser.tree, context, value, parser.error);
  } catch (const std::bad_alloc&) {
    return Fail(parser.error, ConditionError::NoMemory);
  }
}

// A parser without a tree has no words to rewrite, which counts as success.
bool RewriteConditionWords(ConditionParser& parser, const ConditionWordRewrite& rewrite) {
  return !parser.tree || RewriteWords(*parser.tree, rewrite);
}

// Gives the verdict and code of CompileCondition without allocating, so NoMemory does not occur
// here.
bool IsValidCondition(std::string_view text, ConditionError& error) {
  error = ConditionError::None;
  if (text.size() > kConditionTextLimit)
    return Fail(error, ConditionError::InvalidExpression);
  return CheckCondition(text, error);
}

}  // namespace installer::language
