#include "language/condition.h"

#include <climits>
#include <new>

#include "language/package_keywords.h"

namespace installer::language {
namespace {

using T = ConditionToken;

void ReadConditionChar(ConditionParser& p) {
  if (p.position < p.text.size() && p.text[p.position] != '\0') {
    p.current = static_cast<unsigned char>(p.text[p.position++]);
  } else {
    p.current = -1;
  }
}

bool IsAsciiLetter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}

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

std::unique_ptr<ConditionNode> MakeNode(T type) {
  auto node = std::make_unique<ConditionNode>();
  node->type = type;
  return node;
}

std::unique_ptr<ConditionNode> ReadWord(ConditionParser& p) {
  auto node = MakeNode(T::S_ID);
  if (p.current == '"') {
    ReadConditionChar(p);
    while (p.current != '"') {
      if (p.current == -1 || node->word.size() == kConditionQuotedWordLimit)
        return nullptr;
      node->word.push_back(static_cast<char>(p.current));
      ReadConditionChar(p);
    }
    ReadConditionChar(p);
    return node;
  }
  while (!EndsUnquotedWord(p.current)) {
    if (node->word.size() < kConditionWordLimit)
      node->word.push_back(static_cast<char>(p.current));
    ReadConditionChar(p);
  }
  return node;
}

std::unique_ptr<ConditionNode> ReadNumber(ConditionParser& p) {
  auto node = MakeNode(T::S_NUMBER);
  std::uint32_t value = 0;  // wraps like the 32-bit value it always was
  while (IsDigit(p.current)) {
    value = value * 10u + static_cast<std::uint32_t>(p.current - '0');
    ReadConditionChar(p);
  }
  node->number = static_cast<std::int32_t>(value);
  return node;
}

// An operator of one character, or of two when the second one follows.
std::unique_ptr<ConditionNode> ReadOperator(ConditionParser& p) {
  const int first = p.current;
  ReadConditionChar(p);
  auto withSecond = [&p](int second, T both, T single) -> std::unique_ptr<ConditionNode> {
    if (p.current == second) {
      ReadConditionChar(p);
      return MakeNode(both);
    }
    if (single == T::S_ERROR)
      return nullptr;  // "=", "&" or "|" without its twin
    return MakeNode(single);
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
      return MakeNode(T::S_PLUS);
    case '-':
      return MakeNode(T::S_MINUS);
    case '*':
      return MakeNode(T::S_TIMES);
    case '/':
      return MakeNode(T::S_DIV);
    case '(':
      return MakeNode(T::S_LBRACKET);
    case ')':
      return MakeNode(T::S_RBRACKET);
    default:
      return nullptr;
  }
}

// ---- compiling ---------------------------------------------------------------------------

T CurrentType(const ConditionParser& p) {
  return p.token ? p.token->type : T::S_ERROR;
}

void Advance(ConditionParser& p) {
  p.token = NextConditionToken(p);
}

bool IsBinary(T t) {
  return t == T::S_NE || (t >= T::S_PLUS && t <= T::S_LOGAND);
}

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

std::unique_ptr<ConditionNode> ParseExpression(ConditionParser& p, int minimum);

std::unique_ptr<ConditionNode> ParseOperand(ConditionParser& p) {
  switch (CurrentType(p)) {
    case T::S_PLUS:
      Advance(p);
      return ParseOperand(p);
    case T::S_MINUS:
    case T::S_PLING: {
      auto node = std::move(p.token);
      if (node->type == T::S_MINUS)
        node->type = T::S_UMINUS;
      Advance(p);
      node->left = ParseOperand(p);
      if (!node->left)
        return nullptr;
      return node;
    }
    case T::S_LBRACKET: {
      Advance(p);
      auto inner = ParseExpression(p, 1);
      if (!inner)
        return nullptr;
      if (CurrentType(p) != T::S_RBRACKET) {
        p.error = ConditionError::Parentheses;
        return nullptr;
      }
      Advance(p);
      return inner;
    }
    case T::S_ID:
    case T::S_NUMBER: {
      auto leaf = std::move(p.token);
      Advance(p);
      return leaf;
    }
    default:
      p.error = ConditionError::SyntaxError;
      return nullptr;
  }
}

std::unique_ptr<ConditionNode> ParseExpression(ConditionParser& p, int minimum) {
  auto left = ParseOperand(p);
  while (left && IsBinary(CurrentType(p)) && Precedence(CurrentType(p)) >= minimum) {
    auto op = std::move(p.token);
    Advance(p);
    op->right = ParseExpression(p, Precedence(op->type) + 1);
    if (!op->right)
      return nullptr;
    op->left = std::move(left);
    left = std::move(op);
  }
  return left;
}

// ---- evaluating --------------------------------------------------------------------------

bool Fail(ConditionError& error, ConditionError code) {
  error = code;
  return false;
}

void SetNumber(ConditionValue& v, std::int32_t n) {
  v.type = ConditionValueType::Number;
  v.number = n;
  v.text.clear();
}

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

bool EvaluateWord(const ConditionNode& node, ConditionContext& ctx, ConditionValue& out) {
  for (const FileWord& f : kFileWords) {
    if (!EqualsNoCase(node.word, f.word))
      continue;
    if (f.kind == FileConditionKind::DirEmpty && !ctx.path.empty() && ctx.path.back() == ';') {
      ctx.path.pop_back();
    }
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

}  // namespace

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

std::unique_ptr<ConditionNode> NextConditionToken(ConditionParser& p) {
  for (;;) {
    const int c = p.current;
    if (c == -1)
      return MakeNode(T::S_EOF);
    if (c == ' ' || c == '\t' || c == '\n') {
      ReadConditionChar(p);
      continue;
    }
    if (IsAsciiLetter(c) || c == '%' || c == '_' || c == '"')
      return ReadWord(p);
    if (IsDigit(c))
      return ReadNumber(p);
    return ReadOperator(p);  // none for "=", "&", "|" alone, a CR or any other character
  }
}

bool CompileCondition(ConditionParser& parser, std::string_view text) {
  parser.tree.reset();
  parser.token.reset();
  parser.error = ConditionError::None;
  try {
    if (text.size() > kConditionTextLimit) {
      parser.error = ConditionError::InvalidExpression;
      return false;
    }
    parser.text.assign(text);
    parser.position = 0;
    ReadConditionChar(parser);
    Advance(parser);
    auto tree = ParseExpression(parser, 1);
    if (tree && CurrentType(parser) == T::S_EOF) {
      parser.tree = std::move(tree);
      return true;
    }
    // A code of the parse stands only when the parse stopped at the end of the text.
    const bool keepCode =
        !tree && parser.error != ConditionError::None && CurrentType(parser) == T::S_EOF;
    if (!keepCode)
      parser.error = ConditionError::InvalidExpression;
  } catch (const std::bad_alloc&) {
    parser.error = ConditionError::NoMemory;
  }
  parser.token.reset();
  return false;
}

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

bool IsValidCondition(std::string_view text) {
  auto parser = CreateConditionParser();
  return parser && CompileCondition(*parser, text);
}

}  // namespace installer::language
