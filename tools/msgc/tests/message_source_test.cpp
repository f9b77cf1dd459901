/*
 * Checks the message source parser with two tables, one of sources that must be accepted and one
 * of sources that must be refused. Accepted sources go through Parse and are compared entry by
 * entry, numbers and stored texts alike. For refused ones the line number counts and the wording
 * is left free, as long as there is some.
 */
#include "msgc/message_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tools::msgc {
namespace {

using Entries = std::vector<std::pair<std::uint32_t, std::string>>;

// Copies the entries into plain pairs, which can be compared with a table row. A source that is
// refused fails the test with its line and reason.
Entries Parse(std::string_view source) {
  std::vector<platform::MessageEntry> out;
  SourceError error;
  EXPECT_TRUE(ParseMessageSource(source, out, error)) << error.line << ": " << error.what;
  Entries entries;
  for (const auto& e : out)
    entries.emplace_back(e.number, e.text);
  return entries;
}

TEST(MessageSource, ReadsMessagesContinuationsAndEscapes) {
  struct Case {
    const char* what;
    const char* source;
    Entries expected;
  };
  // The expected texts carry the CR LF that the parser adds, so "5" alone gives just "\r\n". In
  // the comments case a blank line and a "#" line lie between "1 a" and its continuation, and the
  // text is still "a b".
  const Case cases[] = {
      {"one line", "7 Disk full\n", {{7, "Disk full\r\n"}}},
      {"CR LF source, trailing blanks",
       "7 Disk full  \r\n8\tB\r\n",
       {{7, "Disk full\r\n"}, {8, "B\r\n"}}},
      {"no final line end", "239 VKOIE239: %1", {{239, "VKOIE239: %1\r\n"}}},
      {"continuation", "1 First\n   and\n\tmore\n2 x\n", {{1, "First and more\r\n"}, {2, "x\r\n"}}},
      {"comments and blank lines", "# head\n\n1 a\n   \n# mid\n  b\n", {{1, "a b\r\n"}}},
      {"escapes", "1 C:\\\\TRV\\nNext \\x81\\x40|\n", {{1, "C:\\TRV\r\nNext \x81\x40|\r\n"}}},
      {"empty text", "5\n", {{5, "\r\n"}}},
      {"continuation of an empty text", "5\n  x\n", {{5, "x\r\n"}}},
      {"continuation after a line break", "5 a\\n\n  b\n", {{5, "a\r\nb\r\n"}}},
      {"largest number", "4294967295 z\n", {{4294967295u, "z\r\n"}}},
      {"nothing", "# only a comment\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Parse(c.source), c.expected);
  }
}

TEST(MessageSource, ReportsTheFirstErrorWithItsLine) {
  struct Case {
    const char* source;
    std::size_t line;
  };
  const Case cases[] = {
      {"  orphan continuation\n", 1}, {"1 a\n1 again\n", 2},
      {"1 a\nx text\n", 2},           {"12x text\n", 1},
      {"4294967296 too big\n", 1},    {"1 a\n\n2 bad \\q escape\n", 3},
      {"1 ends in \\\n", 1},          {"1 short \\x4\n", 1},
      {"1 bad hex \\xg0\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Output and error are new for each case, so the line and reason checked below cannot be left
    // over from the case before.
    std::vector<platform::MessageEntry> out;
    SourceError error;
    EXPECT_FALSE(ParseMessageSource(c.source, out, error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_FALSE(error.what.empty());
  }
}

}  // namespace
}  // namespace tools::msgc
