// The installer's message file: every message number that the installer programs show has a
// text, with the identifier that the result-code rule reads and the inserts the programs pass;
// the file built from the source answers each of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "msgc/message_source.h"
#include "platform/message_file.h"
#include "platform/testing/built_files.h"
#include "platform/testing/temp_machine.h"

namespace {

// Checks one table of message numbers against both forms of the message file. The first test
// parses the source into a map and looks for each table entry's identifier, line ending and insert
// markers, erasing entries as they are matched so that leftovers show up as unused messages. The
// second places the compiled file on a temporary machine, retrieves each number and compares the
// answer with the source text after the same inserts are applied. A new message therefore needs
// both a source entry and a row in the table.
struct Expected {
  std::uint32_t number;
  char kind;            // E error, W warning, I information, Q question
  const char* inserts;  // the inserts the text must show
};

// Every message number the installer programs use, with the inserts they pass that carry what
// the user needs to know.
constexpr Expected kMessages[] = {
    {100, 'E', "1"},   {101, 'E', "1"},   {102, 'E', "12"},  {103, 'E', ""},    {104, 'E', ""},
    {105, 'E', "12"},  {106, 'E', ""},    {107, 'E', "4"},   {108, 'E', ""},    {109, 'E', "12"},
    {110, 'E', "1"},   {111, 'E', "1"},   {112, 'E', "24"},  {113, 'E', "124"}, {114, 'E', "2"},
    {115, 'E', "1"},   {116, 'E', "1"},   {117, 'E', ""},    {118, 'E', "12"},  {119, 'E', ""},
    {120, 'E', "12"},  {121, 'E', "12"},  {122, 'E', ""},    {123, 'E', ""},    {124, 'E', ""},
    {125, 'Q', ""},    {126, 'E', "1"},   {127, 'E', "1"},   {128, 'E', "1"},   {129, 'E', "1"},
    {130, 'E', "1"},   {131, 'E', "1"},   {132, 'E', "1"},   {133, 'Q', ""},    {134, 'E', "1"},
    {135, 'I', "123"}, {136, 'I', "123"}, {137, 'E', "12"},  {138, 'W', "1"},   {139, 'Q', "1"},
    {140, 'E', "1"},   {141, 'W', "1"},   {142, 'E', "1"},   {143, 'I', "13"},  {144, 'E', "1"},
    {145, 'E', "12"},  {146, 'E', ""},    {147, 'E', "1"},   {148, 'E', "1"},   {149, 'E', "1"},
    {150, 'E', "2"},   {151, 'E', "124"}, {152, 'E', "14"},  {153, 'E', "14"},  {154, 'W', ""},
    {155, 'E', "124"}, {156, 'E', "124"}, {157, 'E', "4"},   {158, 'E', "4"},   {159, 'E', "1"},
    {160, 'Q', ""},    {161, 'E', "124"}, {162, 'E', "1"},   {163, 'E', ""},    {164, 'E', "1"},
    {165, 'E', "12"},  {166, 'E', ""},    {167, 'E', "4"},   {168, 'E', "1"},   {169, 'E', "1"},
    {170, 'I', "13"},  {171, 'E', "124"}, {172, 'E', "14"},  {173, 'Q', ""},    {174, 'E', ""},
    {175, 'E', ""},    {176, 'E', ""},    {177, 'E', ""},    {178, 'E', ""},    {179, 'E', ""},
    {180, 'E', ""},    {181, 'Q', ""},    {182, 'I', ""},    {183, 'E', "1"},   {184, 'Q', "12"},
    {185, 'Q', "1"},   {186, 'Q', ""},    {187, 'E', "12"},  {188, 'E', "2"},   {189, 'W', ""},
    {190, 'E', ""},    {191, 'E', "1"},   {192, 'E', "1"},   {193, 'E', "2"},   {194, 'I', "1"},
    {195, 'E', "12"},  {196, 'E', "13"},  {197, 'E', "123"}, {198, 'E', "1"},   {199, 'E', "1"},
    {200, 'E', "23"},  {201, 'E', ""},    {202, 'E', "1"},   {203, 'E', "1"},   {204, 'E', "1"},
    {205, 'E', "1"},   {206, 'E', ""},    {207, 'E', "23"},  {208, 'E', "23"},  {209, 'E', ""},
    {210, 'E', "1"},   {211, 'E', ""},    {212, 'E', ""},    {213, 'E', "1"},   {214, 'E', "1"},
    {215, 'E', "1"},   {216, 'Q', "12"},  {217, 'I', "1"},   {218, 'E', ""},    {219, 'E', "2"},
    {220, 'E', "1"},   {221, 'I', "123"}, {222, 'E', ""},    {223, 'E', ""},    {224, 'E', "1"},
    {225, 'E', "1"},   {226, 'E', "1"},   {227, 'E', ""},    {228, 'I', "123"}, {229, 'I', "123"},
    {230, 'I', "13"},  {231, 'I', "13"},  {232, 'E', "1"},   {233, 'E', "1"},   {234, 'E', "12"},
    {235, 'E', ""},    {236, 'E', "1"},   {237, 'W', "1"},   {238, 'W', "12"},  {239, 'E', "1"},
    {240, 'E', "1"},   {241, 'E', "1"},
};

// Binary mode keeps the CR LF pairs that the line-ending check relies on. The open check does not
// stop the test, as a fatal assertion cannot be used in a function that returns a value; a failed
// open yields an empty string.
std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The kind letter is part of the identifier, so a message whose severity differs between table and
// source fails: number 125 with kind Q gives "VKOIQ125:".
std::string Identifier(const Expected& m) {
  char id[16];
  std::snprintf(id, sizeof id, "VKOI%c%03u:", m.kind, static_cast<unsigned>(m.number));
  return id;
}

std::map<std::uint32_t, std::string> SourceTexts() {
  std::vector<platform::MessageEntry> entries;
  tools::msgc::SourceError error;
  // A parse error is reported with its line but does not end the test; the map is then built from
  // whatever entries were filled in.
  EXPECT_TRUE(tools::msgc::ParseMessageSource(ReadHostFile(VKOI_MESSAGE_SOURCE), entries, error))
      << "line " << error.line << ": " << error.what;
  std::map<std::uint32_t, std::string> texts;
  // emplace keeps the first text when a number occurs twice in the entries.
  for (auto& e : entries)
    texts.emplace(e.number, std::move(e.text));
  return texts;
}

TEST(InstallerMessages, SourceHoldsEveryMessageWithItsIdentifierAndInserts) {
  std::map<std::uint32_t, std::string> texts = SourceTexts();
  for (const Expected& m : kMessages) {
    SCOPED_TRACE(m.number);
    const auto found = texts.find(m.number);
    // Must be fatal, because the iterator is dereferenced next.
    ASSERT_NE(found, texts.end());
    const std::string& text = found->second;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind(Identifier(m), 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // Each character of the string is one insert digit: "124" requires %1, %2 and %4 somewhere in
    // the text, and %3 is not looked for.
    for (const char* n = m.inserts; *n != '\0'; ++n)
      EXPECT_NE(text.find(std::string("%") + *n), std::string::npos) << "insert %" << *n;
    // The compiled-file test supplies four inserts, so a text must not refer to a fifth or higher
    // one.
    for (char n = '5'; n <= '9'; ++n)
      EXPECT_EQ(text.find(std::string("%") + n), std::string::npos) << "insert %" << n;
    // Ends the use of this entry: the erase invalidates both found and text. A number listed twice
    // in the table would fail the lookup the second time.
    texts.erase(found);
  }
  for (const auto& [number, text] : texts)
    ADD_FAILURE() << "message " << number << " is used by no program: " << text;
}

TEST(InstallerMessages, CompiledFileAnswersEveryMessage) {
  platform::testing::TempMachine machine;
  machine.writeFile("C:\\VKOI\\VKOIMSG.MSG",
                    ReadHostFile(platform::testing::BuiltFile("VKOIMSG.MSG")));
  const std::map<std::uint32_t, std::string> texts = SourceTexts();
  // Distinct markers show which insert landed where; "<2>" in the result can be traced to %2.
  const std::string_view inserts[] = {"<1>", "<2>", "<3>", "<4>"};
  for (const Expected& m : kMessages) {
    SCOPED_TRACE(m.number);
    std::string text;
    ASSERT_EQ(platform::RetrieveMessage("C:\\VKOI\\VKOIMSG.MSG", m.number, inserts, text),
              platform::Error::None);
    // The compiled text must equal the source text with the same substitution, so a stale or
    // wrongly compiled file fails here.
    EXPECT_EQ(text, platform::ApplyMessageInserts(texts.at(m.number), inserts));
    // For inserts "13" this looks for "<1>" and "<3>" in the finished text.
    for (const char* n = m.inserts; *n != '\0'; ++n)
      EXPECT_NE(text.find(std::string("<") + *n + ">"), std::string::npos);
  }
}

}  // namespace
