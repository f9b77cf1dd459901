/*
 * Follows package text through the lexer to tokens, keyword values and comment records. A line has
 * to be read before tokens can be taken from it, so LexerFixture opens the lexer and reads the
 * first line, and Tokens calls ReadPackageLine again after each line end. NextPackageToken,
 * ReadKeywordAssignment and ReadPlainToken all move the same cursor, which is why several tests
 * mix them and check where the next one continues.
 */
#include "language/package_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/dbcs.h"
#include "testing/temp_machine.h"

using namespace installer::foundation;

namespace installer::language {
namespace {

using Token = std::pair<PackageToken, std::string>;

// The lexer is given pointers to `context` and `errors` and goes on using them in later calls, so
// they are kept beside it. A copied fixture would have a lexer that still points into the first
// one.
struct LexerFixture {
  PackageContext context;
  PackageErrorList errors;
  PackageLexer lexer;
  std::string source;

  explicit LexerFixture(std::string text, bool keepComments = false) : source(std::move(text)) {
    OpenPackageLexer(lexer, source, "T.PKG", &context, &errors, keepComments);
    ReadPackageLine(lexer, true);
  }

  // Every token up to the end of the file, lines read on at each line end.
  std::vector<Token> Tokens(LookupOrder order = LookupOrder::None) {
    std::vector<Token> tokens;
    std::string text;
    // The limit turns a lexer that never reaches the end into a failed comparison instead of a
    // test that hangs.
    for (int guard = 0; guard < 10000; ++guard) {
      const PackageToken t = NextPackageToken(lexer, text, order);
      // The token is stored before the loop can stop, so every expected list ends with END.
      tokens.emplace_back(t, text);
      if (t == PackageToken::TOK_EOF)
        break;
      if (t == PackageToken::TOK_EOL)
        ReadPackageLine(lexer, true);
    }
    return tokens;
  }
};

constexpr auto EOL = PackageToken::TOK_EOL;
constexpr auto WORD = PackageToken::TOK_WORD;
constexpr auto END = PackageToken::TOK_EOF;

TEST(PackageLexer, SplitsStatementsIntoTokens) {
  // The blank line and the comment line give no tokens at all, not even a line end: B follows the
  // first EOL directly. A star that begins a line makes it a comment, while the one after the
  // comma is a token.
  LexerFixture f("  FILE NAME = X,*\n\n* comment\nB\n");
  const std::vector<Token> expected = {{WORD, "FILE"},
                                       {WORD, "NAME"},
                                       {PackageToken::TOK_EQUALS, "="},
                                       {WORD, "X"},
                                       {PackageToken::TOK_COMMA, ","},
                                       {PackageToken::TOK_STAR, "*"},
                                       {EOL, ""},
                                       {WORD, "B"},
                                       {EOL, ""},
                                       {END, ""}};
  EXPECT_EQ(f.Tokens(), expected);
}

TEST(PackageLexer, LineEndsOfEveryKindEndALineAndNoCrReachesAToken) {
  for (const std::string source : {"A\r\nB\r\n", "A\nB\n", "A\rB\r", "A\r\nB"}) {
    LexerFixture f(source);
    const std::vector<Token> tokens = f.Tokens();
    // Four is the count for "A\r\nB": A, a line end, B and the end of the file. The other sources
    // finish their last line and give one more line end.
    ASSERT_GE(tokens.size(), 4u) << source;
    EXPECT_EQ(tokens[0], Token(WORD, "A"));
    EXPECT_EQ(tokens[1], Token(EOL, ""));
    EXPECT_EQ(tokens[2], Token(WORD, "B"));
    EXPECT_EQ(tokens.back(), Token(END, ""));
  }
}

TEST(PackageLexer, LastLineWithoutLineEndIsRead) {
  LexerFixture f("A\nLAST");
  // No EOL comes after LAST: when the text stops without a line end, the end of the file follows
  // the word directly.
  const std::vector<Token> expected = {{WORD, "A"}, {EOL, ""}, {WORD, "LAST"}, {END, ""}};
  EXPECT_EQ(f.Tokens(), expected);
}

TEST(PackageLexer, ByteFfIsACharacterNotTheEndOfTheFile) {
  // As a signed char 0xFF is -1, the usual value of EOF, so a lexer that mixed up the two would
  // stop at the first byte. The literal is split because a hex escape takes in every hex digit
  // after it, and "A" is one.
  LexerFixture f(
      "\xFF"
      "A \xFF\nB\n");
  const std::vector<Token> tokens = f.Tokens();
  ASSERT_EQ(tokens.size(), 6u);
  EXPECT_EQ(tokens[0], Token(WORD,
                             "\xFF"
                             "A"));
  EXPECT_EQ(tokens[1], Token(WORD, "\xFF"));
  EXPECT_EQ(tokens[3], Token(WORD, "B"));
}

TEST(PackageLexer, LongLineArrivesInPiecesThatCountAsLines) {
  // The 1030 letters do not fit in one piece. The first holds 1023 and the second the other 7, and
  // they come out as two words with no line end between them. The second piece is fetched without
  // a call to ReadPackageLine from here, and it raises lineNumber to 2 although the text is still
  // on its first line.
  LexerFixture f(std::string(1030, 'a') + "\nB\n");
  std::string text;
  EXPECT_EQ(NextPackageToken(f.lexer, text, LookupOrder::None), WORD);
  EXPECT_EQ(text, std::string(1023, 'a'));
  EXPECT_EQ(NextPackageToken(f.lexer, text, LookupOrder::None), WORD);
  EXPECT_EQ(text, std::string(7, 'a'));
  EXPECT_EQ(f.lexer.lineNumber, 2u);
}

TEST(PackageLexer, LookupOrderDecidesBetweenStatementAndKeyword) {
  // `file` names both a statement and a keyword of PATH, so the order decides which one is
  // returned. `exit` is found only as a statement and `Work` only as a keyword: each comes second
  // in the order used for it, which shows that a miss in the first table leads on to the other.
  // `xyz` is in neither and stays a plain word.
  LexerFixture f("file FILE exit Work xyz\n");
  // The keywords searched are those of the current statement, so it has to be set before the first
  // lookup.
  f.lexer.currentStatement = FindStatement("PATH");
  std::string text;
  EXPECT_EQ(NextPackageToken(f.lexer, text, LookupOrder::StatementFirst),
            PackageToken::TOK_STATEMENT);
  EXPECT_EQ(f.lexer.foundStatement->id, StatementId::File);
  EXPECT_EQ(NextPackageToken(f.lexer, text, LookupOrder::KeywordFirst), PackageToken::TOK_KEYWORD);
  EXPECT_EQ(f.lexer.currentKeyword->id, KeywordId::FileDirectory);
  EXPECT_EQ(NextPackageToken(f.lexer, text, LookupOrder::KeywordFirst),
            PackageToken::TOK_STATEMENT);
  EXPECT_EQ(NextPackageToken(f.lexer, text, LookupOrder::StatementFirst),
            PackageToken::TOK_KEYWORD);
  EXPECT_EQ(f.lexer.currentKeyword->id, KeywordId::WorkDirectory);
  EXPECT_EQ(NextPackageToken(f.lexer, text, LookupOrder::StatementFirst), WORD);
}

TEST(PackageLexer, KeptCommentLinesBecomeRecords) {
  LexerFixture f("* first\n\n  * indented\nA\n", true);
  ASSERT_EQ(f.context.statements.size(), 3u);
  auto it = f.context.statements.begin();
  EXPECT_EQ(it->id, StatementId::Comment);
  EXPECT_EQ(it->line, 1u);
  EXPECT_EQ(it->comment().text, "* first");
  ++it;
  EXPECT_EQ(it->comment().text, "");
  ++it;
  EXPECT_EQ(it->comment().text, "* indented");
  EXPECT_EQ(f.lexer.lineNumber, 4u);
}

struct ValueCase {
  std::string name;
  std::string source;  // what follows the keyword
  // Zero means the value was read. The other results here are 118 for a missing equals sign, 120
  // for a value that is too long and 121 for a file that ends inside the quotes. `value` is
  // compared in those cases too, since it holds what had been read.
  int result;
  std::string value;
  std::string nextWord;  // the word after the value, when one is expected
};

TEST(PackageLexer, KeywordValues) {
  const std::string a1023(1023, 'a');
  // Inside quotes a line end adds nothing but the next line's leading blanks count, so 'AB and
  // CD' join as "AB  CD". The limit is 1023 bytes; with one more the result is 120, yet all 1024
  // bytes are in the value. An unquoted value stops before a comma, but a comma right after the
  // equals sign is itself the value.
  const std::vector<ValueCase> cases = {
      {"quoted", "= 'A B'\n", 0, "A B", ""},
      {"two quotes make one", "='It''s'\n", 0, "It's", ""},
      {"value on the next line", "=\n  'X'\n", 0, "X", ""},
      {"equals on the next line", "\n = X\n", 0, "X", ""},
      {"continuation keeps leading blanks", "='AB\n  CD'\n", 0, "AB  CD", ""},
      {"comment lines left out", "='AB\n* c\n\nCD'\n", 0, "ABCD", ""},
      {"CR LF never in a value", "='AB\r\nCD'\r\n", 0, "ABCD", ""},
      {"lone CR never in a value", "='A\rB'", 0, "AB", ""},
      {"unquoted ends at a blank", "=A B\n", 0, "A", "B"},
      {"unquoted ends at a comma", "=A,B\n", 0, "A", ""},
      {"a comma alone", "=,\n", 0, ",", ""},
      {"nothing at the end of the file", "=", 0, "", ""},
      {"0xFF inside", "='\xFF\xFF'", 0, "\xFF\xFF", ""},
      {"1023 bytes", "='" + a1023 + "'\n", 0, a1023, ""},
      {"1024 bytes", "='" + a1023 + "a'\n", 120, a1023 + "a", ""},
      {"no equals", " X\n", 118, "X", ""},
      {"end of file in quotes", "='abc\n", 121, "abc", ""},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    LexerFixture f(c.source);
    std::string value;
    EXPECT_EQ(ReadKeywordAssignment(f.lexer, value), c.result);
    EXPECT_EQ(value, c.value);
    // The following word shows where the value ended: after "=A B" the next token must be B,
    // neither lost nor joined to the value.
    if (!c.nextWord.empty()) {
      std::string text;
      EXPECT_EQ(NextPackageToken(f.lexer, text, LookupOrder::None), WORD);
      EXPECT_EQ(text, c.nextWord);
    }
  }
}

// The defaults let a comma or a line end be written with its token alone, as only an assignment
// has a keyword and a value.
struct Plain {
  PlainToken token;
  std::string keyword = "";
  std::string value = "";
};

struct PlainCase {
  std::string name;
  std::string source;
  LookupOrder order;
  std::vector<Plain> tokens;  // read in one go
  std::string usualNext;      // the text of the usual token where they stop
};

// The plain tokens are the usual ones read in one go: where they stop, nothing is read and the
// usual tokens take over at the same place.
TEST(PackageLexer, PlainTokensStopWhereTheUsualWayIsNeeded) {
  constexpr auto A = PlainToken::Assignment;
  constexpr auto K = LookupOrder::KeywordFirst;
  constexpr auto S = LookupOrder::StatementFirst;
  // A plain assignment is a keyword of the current statement, an equals sign and a quoted value
  // that closes on the same line; blanks around the equals sign are allowed. The rows with an
  // empty list break one of these rules and must be refused at the first word. In "NAME=X,
  // PWS='B'" the later assignment would qualify, but reading stops at NAME. The star row shows
  // that a comma taken before the stop stays taken.
  const std::vector<PlainCase> cases = {
      {"assignments and commas",
       "NAME='A.DLL', pws = 'B' ,\tSIZE='1'\n",
       K,
       {{A, "NAME", "A.DLL"},
        {PlainToken::Comma},
        {A, "PWS", "B"},
        {PlainToken::Comma},
        {A, "SIZE", "1"},
        {PlainToken::LineEnd}},
       ""},
      {"doubled quote", "NAME='It''s'\n", K, {}, "NAME"},
      {"value past the line", "NAME='AB\n  CD'\n", K, {}, "NAME"},
      {"value on the next line", "NAME=\n'X'\n", K, {}, "NAME"},
      {"unquoted value", "NAME=X, PWS='B'\n", K, {}, "NAME"},
      {"no equals on the line", "NAME\n='X'\n", K, {}, "NAME"},
      {"a statement name first", "FILE NAME='A'\n", S, {}, "FILE"},
      {"not a keyword of the statement", "LEVEL='1'\n", K, {}, "LEVEL"},
      {"a star", ", *NAME='A'\n", K, {{PlainToken::Comma}}, "*"},
      {"an equals sign", "='A'\n", K, {}, "="},
      {"no lookup", "NAME='A'\n", LookupOrder::None, {}, "NAME"},
  };
  for (const PlainCase& c : cases) {
    SCOPED_TRACE(c.name);
    LexerFixture f(c.source);
    // NAME, PWS and SIZE are keywords of FILE, but LEVEL is not, which is why its row is refused.
    f.lexer.currentStatement = FindStatement("FILE");
    std::string value;
    for (const Plain& expected : c.tokens) {
      ASSERT_EQ(ReadPlainToken(f.lexer, c.order, value), expected.token);
      if (expected.token == PlainToken::Assignment) {
        // The name comes from the keyword table, so `pws` in the source is reported as PWS.
        EXPECT_EQ(f.lexer.currentKeyword->name, expected.keyword);
        EXPECT_EQ(value, expected.value);
      }
    }
    // A plain line end leaves the cursor on the line end instead of passing it. There is nothing
    // more to refuse on such a line, so the checks below are skipped.
    if (!c.tokens.empty() && c.tokens.back().token == PlainToken::LineEnd) {
      EXPECT_EQ(PackageCharAt(f.lexer, f.lexer.cursor), '\n');
      continue;
    }
    // The position is kept to show that None leaves the cursor where it was; even blanks skipped
    // before the refusal would make the two differ.
    const std::size_t cursor = f.lexer.cursor;
    EXPECT_EQ(ReadPlainToken(f.lexer, c.order, value), PlainToken::None);
    EXPECT_EQ(f.lexer.cursor, cursor);
    std::string text;
    NextPackageToken(f.lexer, text, c.order);
    EXPECT_EQ(text, c.usualNext);
  }
}

TEST(PackageLexer, ReadErrorIsRecordedAndTheLineCountsAsEmpty) {
  PackageContext context;
  PackageErrorList errors;
  PackageLexer lexer;
  OpenPackageLexer(lexer, "A\n", "T.PKG", &context, &errors, false);
  // The flag is set before any line is read, yet the text that did arrive is still delivered: A
  // and its line end come out as usual.
  lexer.readErrorAtEnd = true;
  ReadPackageLine(lexer, true);
  std::string text;
  EXPECT_EQ(NextPackageToken(lexer, text, LookupOrder::None), WORD);
  EXPECT_EQ(NextPackageToken(lexer, text, LookupOrder::None), EOL);
  ReadPackageLine(lexer, true);
  EXPECT_EQ(NextPackageToken(lexer, text, LookupOrder::None), END);
  ASSERT_EQ(errors.entries.size(), 1u);
  EXPECT_EQ(errors.entries[0].message, 117);
  EXPECT_EQ(errors.entries[0].line, 2u);
  EXPECT_EQ(errors.entries[0].fileName, "T.PKG");
}

TEST(PackageLexer, DoubleByteBlankSeparatesTokensButNotWordParts) {
  platform::testing::TempMachine machine({{'C', {}, platform::DriveKind::Fixed, "SYSTEM", true}},
                                         'C', 932, 81);
  // The double-byte state has to be read afresh once the machine above is in place, before the
  // lexer asks which bytes are lead bytes.
  ResetDbcsForTesting();
  // A lead byte whose trail byte is "," stays inside the word.
  LexerFixture f(
      "\x81\x40"
      "A\x81\x40"
      "B \x83,"
      "C\n");
  std::string text;
  EXPECT_EQ(NextPackageToken(f.lexer, text, LookupOrder::None), WORD);
  EXPECT_EQ(text,
            "A\x81\x40"
            "B");
  EXPECT_EQ(NextPackageToken(f.lexer, text, LookupOrder::None), WORD);
  EXPECT_EQ(text,
            "\x83,"
            "C");
  // Clears the state again so that later tests do not inherit it. The checks above use EXPECT and
  // not ASSERT, so a failed one still gets here.
  ResetDbcsForTesting();
}

}  // namespace
}  // namespace installer::language
