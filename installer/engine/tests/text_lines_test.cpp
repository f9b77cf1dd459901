/*
 * Checks how text files become linked lists of lines and how their text is compared, searched and
 * read piece by piece. InsertLine puts text in a settled form and links it, and NormalizeLine
 * yields the key by which differently spaced lines match. ReadLineList fills such a list from a
 * file, ParseLineList from memory. Most behaviour is pinned by tables of input and expected
 * result, with the case name printed on failure. Tests that touch files or double-byte text first
 * set up a temporary machine, which must stay in scope while the helpers run.
 */
#include "engine/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/dbcs.h"
#include "platform/file.h"
#include "platform/testing/temp_machine.h"

using namespace installer::foundation;

namespace installer::engine {
namespace {

using platform::testing::TempMachine;

// Copies the texts in link order, so the result stays valid when the list changes afterwards.
std::vector<std::string> Texts(const LineList& list) {
  std::vector<std::string> texts;
  for (const TextLine* line = list.first.get(); line != nullptr; line = line->next.get())
    texts.push_back(line->text);
  return texts;
}

// Every line points back at the one before it.
void ExpectLinked(const LineList& list) {
  const TextLine* previous = nullptr;
  for (const TextLine* line = list.first.get(); line != nullptr; line = line->next.get()) {
    EXPECT_EQ(line->previous, previous);
    previous = line;
  }
  // For an empty list the loop leaves previous null, so LastLine has to return null as well.
  EXPECT_EQ(LastLine(list), previous);
}

// A machine with a double-byte code page; the helpers read the lead-byte table again.
class DoubleByteMachine {
 public:
  DoubleByteMachine()
      : machine_(std::vector<platform::DriveConfig>{{'C', {}, platform::DriveKind::Fixed, "SYS"}},
                 'C', 932, 81) {
    // The member machine_ is built before this body runs, so the reset comes after code page 932
    // is in place. Resetting earlier could let a table from the previous code page stay in use.
    ResetDbcsForTesting();
  }
  // Drops the double-byte table so that later tests do not split their text by this machine's lead
  // bytes.
  ~DoubleByteMachine() { ResetDbcsForTesting(); }

 private:
  TempMachine machine_;
};

struct KeyCase {
  const char* name;
  std::string text;
  std::string key;
};

TEST(NormalizeLine, BuildsTheComparisonKey) {
  // In "SET  PATH  =  C:\OS" the first run of two blanks shrinks to one, while the blanks on both
  // sides of the first equals sign vanish. A run keeps its first blank whatever its kind: tab,
  // space, space becomes a tab, and three spaces and a tab become a space.
  const KeyCase cases[] = {
      {"empty", "", ""},
      {"blanks at both ends", " \t SET X=1 \t", "SET X=1"},
      {"line end kept", "  FILES=20\r\n", "FILES=20\r\n"},
      {"blanks around first equals", "SET  PATH  =  C:\\OS\r\n", "SET PATH=C:\\OS\r\n"},
      {"only the first equals", "A = B = C", "A=B = C"},
      {"run becomes its first blank", "A\t  B   \tC", "A\tB C"},
      {"case kept", "Set Path=x", "Set Path=x"},
      {"only blanks", " \t ", ""},
  };
  for (const KeyCase& c : cases) {
    // The filler shows that the key is replaced, not appended to; without it the cases with an
    // empty key would pass even if nothing were written.
    std::string key = "stale";
    EXPECT_EQ(NormalizeLine(c.text, key), 0) << c.name;
    EXPECT_EQ(key, c.key) << c.name;
  }
}

TEST(NormalizeLine, SpacedAndTightLinesShareTheirKey) {
  LineList list;
  ASSERT_EQ(InsertLine("SET  PATH = C:\\OS;   \r\n", nullptr, list, false), 0);
  ASSERT_EQ(InsertLine("SET PATH=C:\\OS;\r\n", list.first.get(), list, false), 0);
  // The stored text loses only its trailing blanks and keeps its inner spacing. Just the key is
  // squeezed, so a line can be matched without changing how it is written.
  EXPECT_EQ(list.first->text, "SET  PATH = C:\\OS;\r\n");
  EXPECT_EQ(list.first->key, list.first->next->key);
}

TEST(NormalizeLine, TreatsTheDoubleByteBlankAsABlank) {
  DoubleByteMachine machine;
  // The pair 0x81 0x40 is the double-byte blank. In the first case the run of two such pairs and a
  // space becomes its first blank, which keeps both bytes. The literal before "B" is split because
  // B is a hex digit and would otherwise join the escape.
  const KeyCase cases[] = {
      {"ends and run", "\x81\x40X\x81\x40\x81\x40 Y\x81\x40", "X\x81\x40Y"},
      {"around equals",
       "A\x81\x40=\x81\x40"
       "B",
       "A=B"},
      // 0x81 0x3D is one character: its trail byte is no "=".
      {"trail byte is no equals", "A \x81= B", "A \x81= B"},
  };
  for (const KeyCase& c : cases) {
    std::string key;
    ASSERT_EQ(NormalizeLine(c.text, key), 0) << c.name;
    EXPECT_EQ(key, c.key) << c.name;
  }
}

TEST(InsertLine, LinksAtStartAfterAndAtEnd) {
  LineList list;
  // The trailing blanks go and the lone CR comes out as CR LF, so the text is stored as "B\r\n".
  ASSERT_EQ(InsertLine("B  \t\r", nullptr, list, true), 0);  // the reader's form: CR, flag on
  // A null position means the start of the list; any other line means directly after it. B, then A
  // at the start, C after the last and A2 after the first give A, A2, B, C.
  ASSERT_EQ(InsertLine("A\r\n", nullptr, list, false), 0);
  ASSERT_EQ(InsertLine("C\r\n", LastLine(list), list, false), 0);
  ASSERT_EQ(InsertLine("A2\r\n", list.first.get(), list, false), 0);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"A\r\n", "A2\r\n", "B\r\n", "C\r\n"}));
  ExpectLinked(list);

  // The removals take a middle line, the first, the last and finally the only one, as each mends
  // different links. Every call fetches its line from the list anew, because the removal before it
  // changed the neighbours.
  ASSERT_EQ(RemoveLine(list.first->next.get(), list), 0);  // A2
  ASSERT_EQ(RemoveLine(list.first.get(), list), 0);        // A
  ASSERT_EQ(RemoveLine(LastLine(list), list), 0);          // C
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"B\r\n"}));
  ExpectLinked(list);
  ASSERT_EQ(RemoveLine(list.first.get(), list), 0);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(LastLine(list), nullptr);
}

TEST(InsertLine, KeepsTrailingDoubleByteCharacters) {
  DoubleByteMachine machine;
  LineList list;
  // 0x81 0x20 would lose its trail byte to a blind trim of blanks.
  ASSERT_EQ(InsertLine("A\x81\x20 \r\n", nullptr, list, false), 0);
  // The pair 0x81 0x20 stays whole, although its second byte equals a space; only the single blank
  // after it is cut.
  EXPECT_EQ(list.first->text, "A\x81\x20\r\n");
}

// A line holds one line: a break inside the text would become a line of its own when the file
// is read again.
TEST(InsertLine, CutsTheTextAtALineBreakBeforeItsEnd) {
  LineList list;
  ASSERT_EQ(InsertLine("A=X\rDEVICE=C:\\EVIL.SYS\r\n", nullptr, list, false), 0);
  // Here an LF is the break. The cut comes before the trim, so the two blanks that stood before
  // the LF are dropped too.
  ASSERT_EQ(InsertLine("B=Y  \nSET Z=1\r", LastLine(list), list, true), 0);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"A=X\r\n", "B=Y\r\n"}));
  // The key is built from the cut text, so it holds nothing of the dropped part.
  EXPECT_EQ(list.first->key, "A=X\r\n");
}

TEST(UpdateLineKey, FollowsAChangedText) {
  LineList list;
  ASSERT_EQ(InsertLine("A=1\r\n", nullptr, list, false), 0);
  // Assigning the text directly leaves the key as it was, so UpdateLineKey must follow before the
  // line is compared by key.
  list.first->text = "B  =  2\r\n";
  ASSERT_EQ(UpdateLineKey(*list.first), 0);
  EXPECT_EQ(list.first->key, "B=2\r\n");
}

TEST(LineList, ALongListFreesWithoutDeepRecursion) {
  LineList list;
  TextLine* last = nullptr;
  // Each line owns the next, so plain nested destruction would need one level of calls per line,
  // and 100,000 levels could exhaust the stack.
  for (int i = 0; i < 100000; ++i) {
    ASSERT_EQ(InsertLine("X\r\n", last, list, false), 0);
    // Follows the tail by hand: the first insertion makes it the head, each later one the line
    // just added.
    last = last == nullptr ? list.first.get() : last->next.get();
  }
  // Assigning an empty list frees the whole old chain in this one step.
  list = LineList{};
  EXPECT_TRUE(list.empty());
}

struct ReadCase {
  const char* name;
  std::string contents;
  std::vector<std::string> lines;
};

std::vector<ReadCase> ReadCases() {
  // At 3,000 bytes the line spans three read pieces and must still come back as one line.
  const std::string longLine(3000, 'L');
  // A CR that ends one read piece (1,026 bytes) and its LF that begins the next.
  const std::string pieceEnd(1025, 'P');
  // Whatever ended a line in the file, its text ends in CR LF, even for a last line without an
  // end. In the piece case 1,025 letters and the CR fill the first 1,026 bytes; the LF opening the
  // next piece must not produce an extra empty line.
  return {
      {"CR LF lines and end mark", "A\r\nB\r\n\x1A", {"A\r\n", "B\r\n"}},
      {"CR LF lines", "A\r\nB\r\n", {"A\r\n", "B\r\n"}},
      {"last line without end", "A\r\nB", {"A\r\n", "B\r\n"}},
      {"LF-only lines", "A\nB\n", {"A\r\n", "B\r\n"}},
      {"LF-only without last end", "A\nB", {"A\r\n", "B\r\n"}},
      {"CR-only line", "A\rB\r\n", {"A\r\n", "B\r\n"}},
      {"empty lines kept", "\r\n\nA\r\n", {"\r\n", "\r\n", "A\r\n"}},
      {"trailing blanks dropped", "A \t \r\nB  ", {"A\r\n", "B\r\n"}},
      {"end mark cuts the rest",
       "A\r\nB\x1A"
       "C",
       {"A\r\n", "B\r\n"}},
      {"end mark alone", "\x1A", {}},
      {"empty file", "", {}},
      {"long line whole", longLine + "\r\nZ", {longLine + "\r\n", "Z\r\n"}},
      {"CR LF across pieces", pieceEnd + "\r\nB", {pieceEnd + "\r\n", "B\r\n"}},
  };
}

TEST(ReadLineList, ReadsEveryLineEndKind) {
  TempMachine machine;
  for (const ReadCase& c : ReadCases()) {
    machine.writeFile("C:\\CONFIG.SYS", c.contents);
    LineList list;
    bool forced = false;
    // The earlier line must be gone afterwards, which shows that reading replaces the list's
    // contents.
    ASSERT_EQ(InsertLine("stale\r\n", nullptr, list, false), 0);
    ASSERT_EQ(ReadLineList(list, "C:\\CONFIG.SYS", std::nullopt, nullptr, forced), 0) << c.name;
    EXPECT_EQ(Texts(list), c.lines) << c.name;
    ExpectLinked(list);

    // Parsing the same bytes from memory must give the same lines as reading them from the file.
    LineList fromMemory;
    ASSERT_EQ(ParseLineList(c.contents, fromMemory), 0) << c.name;
    EXPECT_EQ(Texts(fromMemory), c.lines) << c.name;
  }
}

TEST(ReadLineList, AnLfOnlyFileIsWrittenBackWithCrLf) {
  TempMachine machine;
  machine.writeFile("C:\\STARTUP.CMD", "ECHO A\nECHO B\n");
  LineList list;
  bool forced = false;
  ASSERT_EQ(ReadLineList(list, "C:\\STARTUP.CMD", std::nullopt, nullptr, forced), 0);
  std::string rewritten;
  for (const std::string& text : Texts(list))
    rewritten += text;
  EXPECT_EQ(rewritten, "ECHO A\r\nECHO B\r\n");
}

TEST(ReadLineList, MissingFileIsAnEmptyList) {
  TempMachine machine;
  LineList list;
  bool forced = false;
  ASSERT_EQ(InsertLine("stale\r\n", nullptr, list, false), 0);
  // A missing file, here with a missing directory too, counts as success, yet the old line is
  // still cleared.
  EXPECT_EQ(ReadLineList(list, "C:\\NONE\\CONFIG.SYS", std::nullopt, nullptr, forced), 0);
  EXPECT_TRUE(list.empty());
}

TEST(ReadLineList, ReadsTheSideFileInstead) {
  TempMachine machine;
  machine.writeFile("C:\\CONFIG.SYS", "OLD\r\n");
  machine.writeFile("C:\\CONFIG.001", "NEW\r\n");
  LineList list;
  bool forced = false;
  ASSERT_EQ(
      ReadLineList(list, "C:\\CONFIG.SYS", std::string_view("C:\\CONFIG.001"), nullptr, forced), 0);
  // The two files differ in content, so this shows that the third argument, when given, names the
  // file that is read.
  EXPECT_EQ(Texts(list), std::vector<std::string>{"NEW\r\n"});
}

TEST(ReadLineList, AsksAboutAFileHeldByAnotherWriter) {
  TempMachine machine;
  machine.writeFile("C:\\CONFIG.SYS", "A\r\n");
  platform::File holder;
  // Held open with all sharing denied, the file cannot be opened by ReadLineList until holder is
  // closed.
  ASSERT_EQ(holder.open("C:\\CONFIG.SYS", platform::Access::ReadWrite, platform::Share::DenyAll),
            platform::Error::None);

  struct Question {
    std::int32_t message;
    std::string insert;
    std::uint16_t style;
  };
  std::vector<Question> asked;
  LineList list;
  bool forced = false;
  const QuestionAsker cancel = [&](std::int32_t message, std::string_view insert,
                                   std::uint16_t style) -> std::uint16_t {
    // The insert arrives as a view, so it is copied to be checked after the call.
    asked.push_back({message, std::string(insert), style});
    return 2;
  };
  // The answer 2 gives up, and the call returns the same number, 131, that was passed as the
  // message.
  EXPECT_EQ(ReadLineList(list, "C:\\CONFIG.SYS", std::nullopt, cancel, forced), 131);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].message, 131);
  EXPECT_EQ(asked[0].insert, "C:\\CONFIG.SYS");
  EXPECT_EQ(asked[0].style, 8226);
  // With no one to ask, the same failure is returned at once.
  EXPECT_EQ(ReadLineList(list, "C:\\CONFIG.SYS", std::nullopt, nullptr, forced), 131);

  // Retry after the other program let go of the file.
  const QuestionAsker retry = [&](std::int32_t, std::string_view, std::uint16_t) -> std::uint16_t {
    // Closing the holder inside the answer lets the next attempt succeed; answering 4 with the
    // file still held would only meet the same refusal.
    platform::BestEffort(holder.close());
    return 4;
  };
  EXPECT_EQ(ReadLineList(list, "C:\\CONFIG.SYS", std::nullopt, retry, forced), 0);
  EXPECT_EQ(Texts(list), std::vector<std::string>{"A\r\n"});
}

// The expected position is a byte offset, or npos when there is no match.
struct FindCase {
  const char* name;
  std::string text;
  std::string sought;
  bool caseSensitive;
  std::size_t found;
};

TEST(FindText, FindsByCaseRule) {
  constexpr auto npos = std::string_view::npos;
  // An empty sought text is found at offset 0, and of two matches the first one wins.
  const FindCase cases[] = {
      {"found", "SET PATH=C:\\", "PATH", true, 4},
      {"case differs", "set path=c:\\", "PATH", true, npos},
      {"case ignored", "set path=c:\\", "PATH", false, 4},
      {"not there", "DEVICE=X.SYS", "REM ", false, npos},
      {"empty sought", "ABC", "", true, 0},
      {"longer than text", "AB", "ABC", true, npos},
      {"first of two", "ABAB", "AB", true, 0},
  };
  for (const FindCase& c : cases)
    EXPECT_EQ(FindText(c.text, c.sought, c.caseSensitive), c.found) << c.name;
}

TEST(FindText, NeverMatchesOnATrailByte) {
  DoubleByteMachine machine;
  constexpr auto npos = std::string_view::npos;
  // A match must start and end on character boundaries. The bytes 0x41 0x82 do occur at offset 1
  // of the two pairs, but offset 1 is a trail byte, so nothing is found. In the backslash case the
  // 0x5C at offset 1 belongs to a pair; DIR fills offsets 2 to 4, so the real backslash is at 5.
  const FindCase cases[] = {
      {"trail byte A", "\x82\x41", "A", true, npos},
      {"trail byte A, case ignored", "\x82\x61", "A", false, npos},
      {"after the pair",
       "\x82\x41"
       "A",
       "A", true, 2},
      {"starting on a trail", "\x82\x41\x82\x42", "\x41\x82", true, npos},
      {"ending inside a pair", "\x82\x41", "\x82", true, npos},
      {"whole pair", "X\x82\x41", "\x82\x41", true, 1},
      {"backslash trail",
       "\x83\x5C"
       "DIR\\",
       "\\", true, 5},
  };
  for (const FindCase& c : cases)
    EXPECT_EQ(FindText(c.text, c.sought, c.caseSensitive), c.found) << c.name;
}

TEST(CompareText, ComparesByCaseRule) {
  // Only the sign of the result is relied on. A text sorts after its own prefix, and a trailing
  // blank counts as a difference.
  EXPECT_EQ(CompareText("begin", "BEGIN", false), 0);
  EXPECT_NE(CompareText("begin", "BEGIN", true), 0);
  EXPECT_EQ(CompareText("BEGIN", "BEGIN", true), 0);
  EXPECT_LT(CompareText("A", "B", true), 0);
  EXPECT_GT(CompareText("AB", "A", false), 0);
  EXPECT_NE(CompareText("ALL", "ALL ", false), 0);
}

// Lists what successive reads should deliver, each as the line and the return value.
struct StreamCase {
  const char* name;
  std::string contents;
  std::vector<std::pair<std::string, int>> reads;
};

TEST(ReadTextLine, DeliversLinesAndTheEnd) {
  const std::string longLine(1500, 'x');
  // A result of 0 marks the end but may still carry text, as with "B" here, so a caller has to use
  // the line before stopping. A result of 1 does not prove a whole line: 1,500 letters arrive as
  // 1,023 and then 477, both with 1.
  const StreamCase cases[] = {
      {"last line without LF", "A\r\nB", {{"A", 1}, {"B", 0}}},
      {"last line with LF", "A\nB\n", {{"A", 1}, {"B", 1}, {"", 0}}},
      {"empty", "", {{"", 0}}},
      {"long line in pieces",
       longLine + "\n",
       {{longLine.substr(0, 1023), 1}, {longLine.substr(1023), 1}, {"", 0}}},
  };
  TempMachine machine;
  for (const StreamCase& c : cases) {
    machine.writeFile("C:\\LIST.TXT", c.contents);
    TextStream fromFile;
    ASSERT_EQ(fromFile.open("C:\\LIST.TXT"), platform::Error::None);
    TextStream fromMemory;
    fromMemory.openMemory(c.contents);
    for (TextStream* stream : {&fromFile, &fromMemory}) {
      for (const auto& [line, result] : c.reads) {
        // The filler shows that the read at the end clears the line instead of leaving the
        // previous text in it.
        std::string got = "stale";
        EXPECT_EQ(ReadTextLine(*stream, got), result) << c.name;
        EXPECT_EQ(got, line) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace installer::engine
