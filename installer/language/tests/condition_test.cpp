/*
 * Takes conditions from text to value: CompileCondition builds a tree in a parser,
 * EvaluateCondition works it out against a context, and both leave their error in the parser.
 * CompileAndEvaluate does the two steps in one call, with a callback in place of real files that
 * also records which file tests were asked. Other tests hold the parser themselves, to rewrite
 * words between the two steps, to compare the compiler with the check that builds no tree, or to
 * see how long an error lasts.
 */
#include "language/condition.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace installer::language {
namespace {

// `ok` is false after a failed compile and after a failed evaluation alike. After a failed compile
// `value` and `asked` still have their defaults, because evaluation was never started.
struct Outcome {
  bool ok = false;
  ConditionError error = ConditionError::None;
  ConditionValue value;
  std::vector<FileConditionKind> asked;  // file tests in the order they were asked
};

// Compiles and evaluates `text` during `action` for a file that exists (EXIST 1, NOTEXIST 0,
// OUTOFDATE 1, ALWAYS 1, NEVER 0, DIREMPTY 0).
Outcome CompileAndEvaluate(std::string_view text, std::uint16_t action = kActionInstall) {
  Outcome out;
  auto parser = CreateConditionParser();
  if (!CompileCondition(*parser, text)) {
    out.error = parser->error;
    return out;
  }
  ConditionContext context;
  context.action = action;
  context.path = "C:\\DIR\\A.DLL";
  // Capturing `out` by reference holds because the evaluation is over before this function
  // returns. The kind is recorded before it is answered, so `asked` shows which tests were reached
  // and in what order.
  context.testFileCondition = [&out](std::uint32_t, FileConditionKind kind, const std::string&,
                                     PackageContext*, const PackageStatement*) -> std::uint16_t {
    out.asked.push_back(kind);
    switch (kind) {
      case FileConditionKind::Exist:
      case FileConditionKind::OutOfDate:
      case FileConditionKind::Always:
        return 1;
      default:
        return 0;
    }
  };
  out.ok = EvaluateCondition(*parser, context, out.value);
  out.error = parser->error;
  return out;
}

struct NumberCase {
  std::string text;
  std::int32_t expected;
  // An action word is 1 only when it names this action: `install` gives 1 under kActionInstall and
  // 0 under kActionUpdate.
  std::uint16_t action = kActionInstall;
};

TEST(Condition, EvaluatesToNumbers) {
  // Arithmetic of equal rank groups from the left: 10 - 2 - 3 is 8 - 3 = 5. The equality operators
  // group from the right: 1 == 2 != 2 becomes 1 == 0, which is 0. Numbers have 32 bits and wrap,
  // so 4294967297, which is 2^32 + 1, reads as 1, and 65536 * 65536, which is 2^32, gives 0.
  // Division drops the remainder, as 7 / 2 = 3 shows.
  const std::vector<NumberCase> cases = {
      {"2 + 3 * 4", 14},
      {"10 - 2 - 3", 5},
      {"-2 * 3", -6},
      {"+5", 5},
      {"(2 + 3) * 4", 20},
      {"7 / 2", 3},
      {"!0", 1},
      {"!7", 0},
      {"--3", 3},
      {"1 == 2 != 2", 0},  // 1 == (2 != 2)
      {"1 == 1 && 0 || 1", 1},
      {"1 < 2", 1},
      {"2 <= 2", 1},
      {"3 > 4", 0},
      {"4 >= 5", 0},
      {"-1 < 0", 1},
      {"install", 1},
      {"INSTALL || UPDATE", 1, kActionUpdate},
      {"install", 0, kActionUpdate},
      {"Delete", 1, kActionDelete},
      {"restore && !install", 1, kActionRestore},
      {"TRUE", 1},
      {"false", 0},
      {"\"abc\" == abc", 1},
      {"Abc == abc", 0},
      {"abc < abd", 1},
      {"\"a b\" == \"a b\"", 1},
      {"x + y == xy", 1},
      {"exist", 1},
      {"NOTEXIST", 0},
      {"OutOfDate && ALWAYS && !NEVER", 1},
      {"DIREMPTY", 0},
      {"2147483647 + 1 == 0 - 2147483647 - 1", 1},  // wraps
      {"4294967297", 1},                            // the number wraps too
      {"65536 * 65536", 0},
      {"%VKOIX% == %VKOIX%", 1},
      {"C:\\DIR\\A.DLL == C:\\DIR\\A.DLL", 1},
      {"a_b", 0},  // a word is a string, not a number
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    Outcome o = CompileAndEvaluate(c.text, c.action);
    // This row is the only one with a string result, so its `expected` number is not used and the
    // loop goes on before the number checks.
    if (c.text == "a_b") {
      ASSERT_TRUE(o.ok);
      EXPECT_EQ(o.value.type, ConditionValueType::String);
      EXPECT_EQ(o.value.text, "a_b");
      continue;
    }
    ASSERT_TRUE(o.ok) << static_cast<int>(o.error);
    EXPECT_EQ(o.value.type, ConditionValueType::Number);
    EXPECT_EQ(o.value.number, c.expected);
  }
}

TEST(Condition, StringsJoinAndKeepTheirCase) {
  // Joining adds no separator, and a quoted and an unquoted word may be mixed because both are
  // strings.
  Outcome o = CompileAndEvaluate("Ab + \"Cd\"");
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.value.type, ConditionValueType::String);
  EXPECT_EQ(o.value.text, "AbCd");
}

struct ErrorCase {
  std::string text;
  ConditionError error;
};

TEST(Condition, ErrorCodes) {
  // Compile errors and evaluation errors share this table. SyntaxError is left when the text ends
  // where an operand is due ("" and "a +"), Parentheses when an opening one is never closed, and
  // InvalidExpression when something stands where it cannot, such as the stray ")" in "a )". In "0
  // || a" the left side does not settle the result, so the string on the right is looked at and
  // refused. -2147483648 / -1 would be 2147483648, one more than 32 bits can hold, and it shares
  // the code of a division by zero.
  const std::vector<ErrorCase> cases = {
      {"a b", ConditionError::InvalidExpression},
      {"a = b", ConditionError::InvalidExpression},
      {"", ConditionError::SyntaxError},
      {"a )", ConditionError::InvalidExpression},
      {"(a", ConditionError::Parentheses},
      {"((1 + 2)", ConditionError::Parentheses},
      {"a +", ConditionError::SyntaxError},
      {"a && || b", ConditionError::InvalidExpression},
      {"a & b", ConditionError::InvalidExpression},
      {"a | b", ConditionError::InvalidExpression},
      {"a\r", ConditionError::InvalidExpression},
      {"\"unterminated", ConditionError::InvalidExpression},
      {"\"x\" + 1", ConditionError::IncompatibleTypes},
      {"1 < a", ConditionError::IncompatibleTypes},
      {"a - b", ConditionError::IncompatibleTypes},
      {"!a", ConditionError::IncompatibleTypes},
      {"-a", ConditionError::IncompatibleTypes},
      {"a || 1", ConditionError::IncompatibleTypes},
      {"0 || a", ConditionError::IncompatibleTypes},
      {"1 / 0", ConditionError::DivisionByZero},
      {"(0 - 2147483647 - 1) / -1", ConditionError::DivisionByZero},
      {std::string(kConditionTextLimit + 1, 'a'), ConditionError::InvalidExpression},
  };
  for (const ErrorCase& c : cases) {
    // The last row is longer than kConditionTextLimit, so the trace shows only its first 40
    // characters.
    SCOPED_TRACE(c.text.substr(0, 40));
    Outcome o = CompileAndEvaluate(c.text);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, c.error);
  }
}

// The package reader checks values without building a tree: it must accept exactly what the
// engine compiles, and leave the same error code.
TEST(Condition, ReaderCheckAgreesWithTheCompiler) {
  // The table does not say which texts are valid; only agreement between the two is tested. The
  // samples sit on both sides of the limits, such as 256 and 257 quoted characters. The text with
  // a NUL is built with an explicit length of 7, which keeps the NUL after "a" and the literal's
  // closing one; without the length the string would end at "a".
  const std::vector<std::string> texts = {
      "(EXIST && OUTOFDATE) || NOTEXIST || %VKOIFORCE% == \"YES\"",
      "--3",
      "+ + 1",
      "!(a == b) && -2 < 3 * 4 / 5",
      "a b",
      "a = b",
      "",
      "a )",
      "(a",
      "a +",
      "a & b",
      "a\r",
      "\"unterminated",
      "\"" + std::string(256, 'q') + "\"",
      "\"" + std::string(257, 'q') + "\"",
      std::string(300, 'w'),
      std::string("a\0 b c", 7),
      std::string(2000, '(') + "1" + std::string(2000, ')'),
      std::string(kConditionTextLimit + 1, 'a'),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    ConditionError checkError = ConditionError::NoMemory;  // stale: the check must replace it
    const bool valid = IsValidCondition(text, checkError);
    // A fresh parser for each text means the compiler's error cannot come from the check or from
    // an earlier text.
    auto parser = CreateConditionParser();
    EXPECT_EQ(CompileCondition(*parser, text), valid);
    EXPECT_EQ(parser->error, checkError);
  }
}

TEST(Condition, ShortCircuitSkipsTheRightSideAndItsErrors) {
  // EXIST answers 1, which settles the ||, so NEVER is not asked and `asked` holds a single entry.
  Outcome o = CompileAndEvaluate("EXIST || NEVER");
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.value.number, 1);
  EXPECT_EQ(o.asked, std::vector<FileConditionKind>{FileConditionKind::Exist});

  // NOTEXIST answers 0, which settles the &&. The division on the right is compiled but never
  // carried out, so no error is left behind.
  o = CompileAndEvaluate("NOTEXIST && 1/0");
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.value.number, 0);
  EXPECT_EQ(o.error, ConditionError::None);

  o = CompileAndEvaluate("1 || a");  // the string on the right is never looked at
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.value.number, 1);
}

TEST(Condition, DirEmptyDropsATrailingSemicolonOfThePath) {
  auto parser = CreateConditionParser();
  ASSERT_TRUE(CompileCondition(*parser, "DIREMPTY"));
  ConditionContext context;
  context.path = "C:\\DIR;";
  std::string seen;
  // This callback answers 1 for DIREMPTY, where the one in CompileAndEvaluate answers 0, so the
  // final number shows that the reply is passed through. `seen` starts empty, so a callback that
  // was never called would fail the path check.
  context.testFileCondition = [&seen](std::uint32_t, FileConditionKind, const std::string& path,
                                      PackageContext*, const PackageStatement*) -> std::uint16_t {
    seen = path;
    return 1;
  };
  ConditionValue value;
  ASSERT_TRUE(EvaluateCondition(*parser, context, value));
  EXPECT_EQ(seen, "C:\\DIR");
  EXPECT_EQ(value.number, 1);
}

TEST(Condition, WordLimits) {
  // An unquoted word keeps its first 255 characters; a quoted one may hold 256, not 257.
  Outcome o = CompileAndEvaluate(std::string(300, 'w'));
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.value.text, std::string(255, 'w'));
  o = CompileAndEvaluate("\"" + std::string(256, 'q') + "\"");
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.value.text.size(), 256u);
  // Quoted text that is too long is refused as a whole, whereas the unquoted word above is cut and
  // still compiles.
  o = CompileAndEvaluate("\"" + std::string(257, 'q') + "\"");
  EXPECT_FALSE(o.ok);
}

TEST(Condition, DeepNestingCompilesAndEvaluates) {
  const std::string parentheses = std::string(2000, '(') + "1" + std::string(2000, ')');
  Outcome o = CompileAndEvaluate(parentheses);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.value.number, 1);
  // An even number of negations cancels out: 4000 of them bring 1 back to 1.
  o = CompileAndEvaluate(std::string(4000, '!') + "1");
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.value.number, 1);
  // Depth also comes without parentheses: 2000 additions grouped from the left nest one inside the
  // next, and 1 + 2000 gives 2001.
  std::string sum = "1";
  for (int i = 0; i < 2000; ++i)
    sum += "+1";
  o = CompileAndEvaluate(sum);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.value.number, 2001);
}

// A row that sets `error` leaves `expected` empty, because the value is not compared when the
// evaluation is meant to fail.
struct RewriteCase {
  std::string text;
  std::string value;  // what every word becomes
  ConditionValue expected;
  ConditionError error = ConditionError::None;
};

// Rewritten words stay the operands they were: a value that reads as an expression is not one.
// Unquoted digits read as a number, as the same digits written there would.
TEST(Condition, RewrittenWordsStayOneOperand) {
  using V = ConditionValueType;
  // Every word is replaced, quoted ones too, so in the second row both sides become "a b" and
  // compare equal. The 3 in "w > 3" is a number and is left alone, which makes the test 42 > 3.
  // "007" is all digits and reads as 7, while "-5" has a sign and stays a string. "install" gives
  // 1 because the context below has that action.
  const std::vector<RewriteCase> cases = {
      {"w", "1 || 1", {V::String, 0, "1 || 1"}},
      {"w == \"a b\"", "a b", {V::Number, 1, ""}},
      {"w > 3", "42", {V::Number, 1, ""}},
      {"w", "007", {V::Number, 7, ""}},
      {"\"w\"", "42", {V::String, 0, "42"}},  // a quoted word stays a string
      {"w", "-5", {V::String, 0, "-5"}},
      {"w", "install", {V::Number, 1, ""}},                  // the value is read as the word it is
      {"1 + w", "", {}, ConditionError::IncompatibleTypes},  // an empty word is still a string
  };
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.text + " <- " + c.value);
    auto parser = CreateConditionParser();
    ASSERT_TRUE(CompileCondition(*parser, c.text));
    // The rewrite has to come after the compile, which finds the words, and before the evaluation,
    // which uses them. Returning true from the callback lets the walk go on to the next word.
    ASSERT_TRUE(RewriteConditionWords(*parser, [&c](std::string& word) {
      word = c.value;
      return true;
    }));
    ConditionContext context;
    context.action = kActionInstall;
    ConditionValue value;
    EXPECT_EQ(EvaluateCondition(*parser, context, value), c.error == ConditionError::None);
    EXPECT_EQ(parser->error, c.error);
    if (c.error != ConditionError::None)
      continue;
    EXPECT_EQ(value.type, c.expected.type);
    EXPECT_EQ(value.number, c.expected.number);
    EXPECT_EQ(value.text, c.expected.text);
  }
}

TEST(Condition, ARefusedRewriteStopsTheWalk) {
  auto parser = CreateConditionParser();
  // The words are met from left to right, going into the parentheses. Refusing "c" ends the walk
  // with false, so "d" never reaches the callback.
  ASSERT_TRUE(CompileCondition(*parser, "a == (b + c) || !d"));
  std::vector<std::string> seen;
  EXPECT_FALSE(RewriteConditionWords(*parser, [&seen](std::string& word) {
    seen.push_back(word);
    return word != "c";
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Condition, EvaluatingWithoutATreeFails) {
  auto parser = CreateConditionParser();
  ConditionContext context;
  ConditionValue value;
  // A new parser has no tree until a compile succeeds, and evaluating it is reported as
  // InvalidExpression.
  EXPECT_FALSE(EvaluateCondition(*parser, context, value));
  EXPECT_EQ(parser->error, ConditionError::InvalidExpression);
  EXPECT_FALSE(CompileCondition(*parser, "a b"));
  EXPECT_FALSE(EvaluateCondition(*parser, context, value));  // a failed compile leaves no tree
}

// The error travels with the parser (or the check) that failed: another parser's failure leaves
// it alone, and a new compilation or evaluation does not start from an old one.
TEST(Condition, EachParserKeepsItsOwnError) {
  using E = ConditionError;
  auto first = CreateConditionParser();
  auto second = CreateConditionParser();
  EXPECT_FALSE(CompileCondition(*first, "(a"));
  EXPECT_FALSE(CompileCondition(*second, "a +"));
  EXPECT_EQ(first->error, E::Parentheses);
  EXPECT_EQ(second->error, E::SyntaxError);

  // Compiling does no arithmetic, so "1 / 0" compiles and clears the old Parentheses error.
  // DivisionByZero appears only once the tree is evaluated.
  ASSERT_TRUE(CompileCondition(*first, "1 / 0"));
  EXPECT_EQ(first->error, E::None);
  EXPECT_EQ(second->error, E::SyntaxError);

  ConditionContext context;
  ConditionValue value;
  EXPECT_FALSE(EvaluateCondition(*first, context, value));
  EXPECT_EQ(first->error, E::DivisionByZero);
  ASSERT_TRUE(CompileCondition(*second, "2 > 1"));
  ASSERT_TRUE(EvaluateCondition(*second, context, value));
  EXPECT_EQ(second->error, E::None);
  EXPECT_EQ(first->error, E::DivisionByZero);

  // The 0 on the left settles the &&, so the same division is skipped this time and None replaces
  // the DivisionByZero kept from before.
  ASSERT_TRUE(CompileCondition(*first, "0 && 1 / 0"));
  ASSERT_TRUE(EvaluateCondition(*first, context, value));
  EXPECT_EQ(first->error, E::None);

  // The check writes to the variable it is given, so its failure reaches neither parser.
  ConditionError checkError = E::None;
  EXPECT_FALSE(IsValidCondition("a b", checkError));
  EXPECT_EQ(checkError, E::InvalidExpression);
  EXPECT_EQ(first->error, E::None);
  EXPECT_EQ(second->error, E::None);
}

TEST(Condition, TokensOfTheLanguage) {
  // This parser is set up by hand to call the token reader without a compile. `current` holds the
  // character about to be read and `position` the index after it, so the start is text[0] with
  // position 1.
  ConditionParser parser;
  parser.text = "!= ! <= < >= > == && || + - * / ( ) w 12";
  parser.current = static_cast<unsigned char>(parser.text[0]);
  parser.position = 1;
  using T = ConditionToken;
  // Operators that begin alike stand side by side in the text. A reader that took "!" without
  // looking at the next character would return S_PLING for "!=" and fail on the first token. S_EOF
  // closes the list because the end of the text is a token too.
  for (T expected : {T::S_NE, T::S_PLING, T::S_LE, T::S_LT, T::S_GE, T::S_GT, T::S_EQ, T::S_LOGAND,
                     T::S_LOGOR, T::S_PLUS, T::S_MINUS, T::S_TIMES, T::S_DIV, T::S_LBRACKET,
                     T::S_RBRACKET, T::S_ID, T::S_NUMBER, T::S_EOF}) {
    auto token = NextConditionToken(parser);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->type, expected);
  }
}

}  // namespace
}  // namespace installer::language
