/*
 * Turns a condition text into a tree and works the tree out to a number or a string. Compiling
 * pulls characters through a scanner into tokens, and a precedence-climbing parser asks for one
 * token at a time and hands each finished piece to a builder; evaluation then walks the tree
 * recursively with the caller's context. CompileCondition must succeed before EvaluateCondition
 * has a tree to work on, while IsValidCondition runs the same grammar without building one.
 * Failures come back as false or null, with the reason left in a per-thread error code that a
 * later success does not clear.
 */
#include "foundation/condition.h"

#include <climits>
#include <new>

#include "foundation/package_keywords.h"

namespace installer {
namespace {

using T = ConditionToken;

thread_local ConditionError g_conditionError = ConditionError::None;

// The reading state of one compilation: the text, the next position and the current character
// (-1 at the end, which a NUL byte also marks), and the current token.
struct Lexeme {
  T type = T::S_ERROR;     // S_ERROR for an invalid token
  std::size_t start = 0;   // S_ID: where its word begins in the text
  std::size_t length = 0;  // S_ID: the word's length as kept
  std::int32_t number = 0;
};

struct Scan {
  std::string_view text;
  std::size_t position = 0;
  int current = -1;
  Lexeme token;
};

// Leaves `position` one past the current character. At the end or at a NUL it does not advance, so
// further calls keep giving -1. The cast to unsigned char keeps a 0xFF byte from looking like that
// -1.
void ReadChar(Scan& s) {
  if (s.position < s.text.size() && s.text[s.position] != '\0') {
    s.current = static_cast<unsigned char>(s.text[s.position++]);
  } else {
    s.current = -1;
  }
}

// Where the current character stands in the text.
std::size_t CurrentIndex(const Scan& s) {
  // In "AB" the first read leaves position 1 and current 'A', so the index is 0; at the end
  // nothing was stepped over and position itself is the index.
  return s.current == -1 ? s.position : s.position - 1;
}

bool IsAsciiLetter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}

// Anything not listed continues a word, digits, ":", "\" and "." included: C:\A.B is one word, but
// A-B is a word, a minus and a word. The -1 case is what ends ScanWord's loop at the end of the
// text.
bool EndsUnquotedWord(int c) {
  switch (c) {
    case -1:
    case '!':
    case '=':
    case '+':
    case '-':
    case '*':
    case '/':
    case '>':
    case '<':
    case '|':
    case '&':
    case '(':
    case ')':
    case ' ':
    case '\t':
    case '\n':
    case '\r':
      return true;
    default:
      return false;
  }
}

Lexeme Token(T type) {
  Lexeme l;
  l.type = type;
  return l;
}

// A word's characters stand together in the text, so the token keeps where they are.
Lexeme ScanWord(Scan& s) {
  Lexeme word = Token(T::S_ID);
  if (s.current == '"') {
    ReadChar(s);
    word.start = CurrentIndex(s);
    while (s.current != '"') {
      // A quoted word without its closing quote or over the limit is an error, whereas an unquoted
      // one is cut. There is no escape, so a quoted word cannot contain a quote.
      if (s.current == -1 || word.length == kConditionQuotedWordLimit)
        return Token(T::S_ERROR);
      ++word.length;
      ReadChar(s);
    }
    ReadChar(s);
    return word;
  }
  word.start = CurrentIndex(s);
  while (!EndsUnquotedWord(s.current)) {
    // Characters past the limit are still read, only not counted, so the next token starts after
    // the whole word and not in its middle.
    if (word.length < kConditionWordLimit)
      ++word.length;
    ReadChar(s);
  }
  return word;
}

Lexeme ScanNumber(Scan& s) {
  Lexeme number = Token(T::S_NUMBER);
  std::uint32_t value = 0;  // wraps like the 32-bit value it always was
  while (IsDigit(s.current)) {
    value = value * 10u + static_cast<std::uint32_t>(s.current - '0');
    ReadChar(s);
  }
  // 4294967297 wraps to 1 and 2147483648 becomes -2147483648; a number too long for 32 bits is not
  // an error.
  number.number = static_cast<std::int32_t>(value);
  return number;
}

// An operator of one character, or of two when the second one follows.
Lexeme ScanOperator(Scan& s) {
  const int first = s.current;
  ReadChar(s);
  // Takes the second character only when it follows at once: "<=" gives S_LE, while "<5" gives
  // S_LT and leaves the 5 for the next token.
  auto withSecond = [&s](int second, T both, T single) {
    if (s.current == second) {
      ReadChar(s);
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
    const int c = s.current;
    if (c == -1)
      return Token(T::S_EOF);
    if (c == ' ' || c == '\t' || c == '\n') {
      ReadChar(s);
      continue;
    }
    // Words are tried before digits, so A1 is one word, but 1A is the number 1 followed by the
    // word A, which the parser then refuses as text left over.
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

// Copies the word out of the text, so a node does not depend on the scanned text afterwards.
// `text` must be the one the token was scanned from, because the token holds only offsets.
std::unique_ptr<ConditionNode> NodeOf(std::string_view text, const Lexeme& l) {
  auto node = MakeNode(l.type);
  if (l.type == T::S_ID)
    node->word.assign(text.substr(l.start, l.length));
  node->number = l.number;
  return node;
}

// ---- compiling ---------------------------------------------------------------------------

bool IsBinary(T t) {
  // Relies on the order in which ConditionToken declares its values: one added between S_PLUS and
  // S_LOGAND counts as binary here, and needs an entry in Precedence before the parser will take
  // it.
  return t == T::S_NE || (t >= T::S_PLUS && t <= T::S_LOGAND);
}

// Only the order of the values matters; a higher one binds tighter. "!=" stands above "==", so 1
// == 2 != 3 groups as 1 == (2 != 3). The 0 lies below the lowest minimum, 1, that the parser asks
// for.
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

// One grammar serves two ends: the engine builds the tree it evaluates; the package reader only
// asks whether a value compiles, for every condition of a package, and builds nothing.
struct TreeBuilder {
  using Result = std::unique_ptr<ConditionNode>;
  std::string_view text;

  Result Leaf(const Lexeme& l) const { return NodeOf(text, l); }
  Result Unary(const Lexeme& op, Result operand) const {
    // A minus before an operand gets a type of its own, so that Evaluate does not take the node
    // for a subtraction and look for a right side.
    auto node = MakeNode(op.type == T::S_MINUS ? T::S_UMINUS : op.type);
    node->left = std::move(operand);
    return node;
  }
  Result Binary(const Lexeme& op, Result left, Result right) const {
    auto node = MakeNode(op.type);
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
  }
};

// Its bool stands where TreeBuilder has a pointer: the parser's `!result` tests and its `return
// {}` mean failure for both. Only syntax is checked, so 1 + "A" passes here and fails on its types
// when evaluated.
struct Checker {
  using Result = bool;
  Result Leaf(const Lexeme&) const { return true; }
  Result Unary(const Lexeme&, Result) const { return true; }
  Result Binary(const Lexeme&, Result, Result) const { return true; }
};

template <typename Builder>
typename Builder::Result ParseExpression(Scan& s, const Builder& b, int minimum);

// Prefix operators apply to the next operand alone and so bind tighter than any binary one: -2 * 3
// is (-2) * 3, and !A == B is (!A) == B. On success the current token is the first one after the
// operand.
template <typename Builder>
typename Builder::Result ParseOperand(Scan& s, const Builder& b) {
  switch (s.token.type) {
    case T::S_PLUS:
      // A leading plus leaves no node, so it does not require a number either: +"A" is still the
      // string.
      Next(s);
      return ParseOperand(s, b);
    case T::S_MINUS:
    case T::S_PLING: {
      const Lexeme op = s.token;
      Next(s);
      auto operand = ParseOperand(s, b);
      if (!operand)
        return {};
      return b.Unary(op, std::move(operand));
    }
    case T::S_LBRACKET: {
      Next(s);
      auto inner = ParseExpression(s, b, 1);
      if (!inner)
        return {};
      if (s.token.type != T::S_RBRACKET) {
        SetConditionError(ConditionError::Parentheses);
        return {};
      }
      Next(s);
      return inner;
    }
    case T::S_ID:
    case T::S_NUMBER: {
      // The leaf is made before Next, which overwrites the token.
      auto leaf = b.Leaf(s.token);
      Next(s);
      return leaf;
    }
    default:
      SetConditionError(ConditionError::SyntaxError);
      return {};
  }
}

// Reads operators of at least `minimum` precedence. The right side is parsed with the operator's
// own precedence plus one, which makes equal operators group to the left: in 10 - 4 - 3 the first
// right side asks for 27, stops at the second minus (26) and yields 4, so the result is (10 - 4) -
// 3.
template <typename Builder>
typename Builder::Result ParseExpression(Scan& s, const Builder& b, int minimum) {
  auto left = ParseOperand(s, b);
  while (left && IsBinary(s.token.type) && Precedence(s.token.type) >= minimum) {
    const Lexeme op = s.token;
    Next(s);
    auto right = ParseExpression(s, b, Precedence(op.type) + 1);
    if (!right)
      return {};
    left = b.Binary(op, std::move(left), std::move(right));
  }
  return left;
}

// The text compiled as one expression up to its end, or nothing with the error set.
template <typename Builder>
typename Builder::Result Compile(std::string_view text, const Builder& b) {
  if (text.size() > kConditionTextLimit) {
    SetConditionError(ConditionError::InvalidExpression);
    return {};
  }
  Scan s;
  s.text = text;
  // The first character must be loaded before the first token is scanned: a fresh Scan has current
  // at -1, which would read as the end of the text.
  ReadChar(s);
  Next(s);
  auto result = ParseExpression(s, b, 1);
  if (result && s.token.type == T::S_EOF)
    return result;
  // A code of the parse stands only when the parse stopped at the end of the text.
  const bool keepCode =
      !result && GetConditionError() != ConditionError::None && s.token.type == T::S_EOF;
  // "1 +" keeps SyntaxError and "(1" keeps Parentheses, since both stop at the end; "1 2" and "(1
  // 2" stop at the 2 and become InvalidExpression.
  if (!keepCode)
    SetConditionError(ConditionError::InvalidExpression);
  return {};
}

// ---- evaluating --------------------------------------------------------------------------

bool Fail(ConditionError error) {
  SetConditionError(error);
  return false;
}

void SetNumber(ConditionValue& v, std::int32_t n) {
  v.type = ConditionValueType::Number;
  v.number = n;
  v.text.clear();
}

// Sums, differences and products are done on unsigned values through Bits and Wrap, because signed
// overflow is undefined: 2147483647 + 1 gives -2147483648.
std::int32_t Wrap(std::uint32_t n) {
  return static_cast<std::int32_t>(n);
}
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

// Known words are matched without regard to case, and a quoted word is matched too, since its node
// does not record the quotes. Any other word stands for its own text.
bool EvaluateWord(const ConditionNode& node, ConditionContext& ctx, ConditionValue& out) {
  for (const FileWord& f : kFileWords) {
    if (!EqualsNoCase(node.word, f.word))
      continue;
    // One trailing ";" is taken off the path in the context itself, so the shortened path stays
    // there for whatever is evaluated next.
    if (f.kind == FileConditionKind::DirEmpty && !ctx.path.empty() && ctx.path.back() == ';') {
      ctx.path.pop_back();
    }
    // Without a test callback every file condition answers 0; with one, its number is used as it
    // comes, not reduced to 0 or 1.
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

bool Evaluate(const ConditionNode& node, ConditionContext& ctx, ConditionValue& out);

bool EvaluateNumber(const ConditionNode& node, ConditionContext& ctx, std::int32_t& number) {
  ConditionValue v;
  if (!Evaluate(node, ctx, v))
    return false;
  if (v.type != ConditionValueType::Number)
    return Fail(ConditionError::IncompatibleTypes);
  number = v.number;
  return true;
}

// "||" and "&&": the right side is evaluated only when the left one does not decide.
bool EvaluateLogical(const ConditionNode& node, ConditionContext& ctx, ConditionValue& out) {
  std::int32_t left = 0;
  if (!EvaluateNumber(*node.left, ctx, left))
    return false;
  // A right side that is skipped gets neither its file tests nor its type check: 1 || "A" gives 1,
  // while 0 || "A" fails with IncompatibleTypes.
  const bool decided = node.type == T::S_LOGOR ? left != 0 : left == 0;
  if (decided) {
    SetNumber(out, left != 0 ? 1 : 0);
    return true;
  }
  std::int32_t right = 0;
  if (!EvaluateNumber(*node.right, ctx, right))
    return false;
  SetNumber(out, right != 0 ? 1 : 0);
  return true;
}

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

bool EvaluateBinary(const ConditionNode& node, ConditionContext& ctx, ConditionValue& out) {
  ConditionValue left;
  ConditionValue right;
  if (!Evaluate(*node.left, ctx, left) || !Evaluate(*node.right, ctx, right))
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
        return Fail(ConditionError::IncompatibleTypes);
      // Numbers are compared, not subtracted, so the order cannot overflow. Strings compare
      // character by character with case counted, so "10" is less than "9".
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
        return Fail(ConditionError::IncompatibleTypes);
      SetNumber(out, Wrap(Bits(left.number) + Bits(right.number)));
      return true;
    default:
      break;
  }
  // From here on only numbers are accepted; joining two strings with "+" was handled above.
  if (!numbers)
    return Fail(ConditionError::IncompatibleTypes);
  switch (node.type) {
    case T::S_MINUS:
      SetNumber(out, Wrap(Bits(left.number) - Bits(right.number)));
      return true;
    case T::S_TIMES:
      SetNumber(out, Wrap(Bits(left.number) * Bits(right.number)));
      return true;
    case T::S_DIV:
      // The smallest number divided by -1 does not fit in 32 bits, so it is refused with the same
      // code as a zero divisor. Other quotients are cut toward zero: -7 / 2 is -3.
      if (right.number == 0 || (left.number == INT32_MIN && right.number == -1)) {
        return Fail(ConditionError::DivisionByZero);
      }
      SetNumber(out, left.number / right.number);
      return true;
    default:
      return Fail(ConditionError::SyntaxError);
  }
}

bool Evaluate(const ConditionNode& node, ConditionContext& ctx, ConditionValue& out) {
  switch (node.type) {
    case T::S_NUMBER:
      SetNumber(out, node.number);
      return true;
    case T::S_ID:
      return EvaluateWord(node, ctx, out);
    case T::S_PLING:
    case T::S_UMINUS: {
      std::int32_t operand = 0;
      if (!EvaluateNumber(*node.left, ctx, operand))
        return false;
      // "!" gives only 0 or 1, so !5 is 0. Negating the smallest number wraps back to itself.
      SetNumber(out, node.type == T::S_PLING ? (operand == 0 ? 1 : 0) : Wrap(0u - Bits(operand)));
      return true;
    }
    case T::S_LOGOR:
    case T::S_LOGAND:
      return EvaluateLogical(node, ctx, out);
    default:
      if (IsBinary(node.type))
        return EvaluateBinary(node, ctx, out);
      return Fail(ConditionError::SyntaxError);
  }
}

}  // namespace

ConditionError GetConditionError() {
  return g_conditionError;
}
void SetConditionError(ConditionError error) {
  g_conditionError = error;
}

std::unique_ptr<ConditionParser> CreateConditionParser() {
  try {
    return std::make_unique<ConditionParser>();
  } catch (const std::bad_alloc&) {
    SetConditionError(ConditionError::NoMemory);
    return nullptr;
  }
}

// Takes the caller's pointer by reference, so it is null afterwards; an already null one is fine.
void FreeConditionParser(std::unique_ptr<ConditionParser>& parser) {
  parser.reset();
}

// Carries the scanning state out of the parser and back, so successive calls walk through the
// text. It starts from `p.current`, which must already hold a character: at -1, as
// CompileCondition leaves it, the answer is an end token. An invalid token gives null without
// setting an error code, yet the scan has moved past it.
std::unique_ptr<ConditionNode> NextConditionToken(ConditionParser& p) {
  Scan s;
  s.text = p.text;
  s.position = p.position;
  s.current = p.current;
  const Lexeme l = ScanToken(s);
  p.position = s.position;
  p.current = s.current;
  if (l.type == T::S_ERROR)
    return nullptr;
  return NodeOf(s.text, l);
}

bool CompileCondition(ConditionParser& parser, std::string_view text) {
  // The old tree goes first, so after a failed compile EvaluateCondition reports InvalidExpression
  // instead of working out the previous condition.
  parser.tree.reset();
  parser.token.reset();
  try {
    if (text.size() > kConditionTextLimit) {
      SetConditionError(ConditionError::InvalidExpression);
      return false;
    }
    parser.text.assign(text);
    parser.position = 0;
    parser.current = -1;
    // The scanner and the builder must see the same text, because the builder cuts words out of it
    // by the scanner's offsets.
    parser.tree = Compile(parser.text, TreeBuilder{parser.text});
    return parser.tree != nullptr;
  } catch (const std::bad_alloc&) {
    SetConditionError(ConditionError::NoMemory);
  }
  return false;
}

bool EvaluateCondition(ConditionParser& parser, ConditionContext& context, ConditionValue& value) {
  if (!parser.tree)
    return Fail(ConditionError::InvalidExpression);
  try {
    return Evaluate(*parser.tree, context, value);
  } catch (const std::bad_alloc&) {
    return Fail(ConditionError::NoMemory);
  }
}

// A refused text also replaces the calling thread's error code.
bool IsValidCondition(std::string_view text) {
  return Compile(text, Checker{});
}

}  // namespace installer
