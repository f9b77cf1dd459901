/*
 * Checks the help file parser on one well-formed text that gathers its special cases, and on a
 * table of broken texts that must each fail with the right line and reason.
 */
#include "platform/help/help_file.h"

#include <gtest/gtest.h>

namespace platform::help {
namespace {

TEST(HelpFileTest, PanelsHoldTheirTitlesAndParagraphs) {
  // Mixes both line endings, a comment, an escaped dot, repeated empty lines, a panel without a
  // title, id 0 and a last line without a newline.
  const char* text =
      ".* Help for the installer\r\n"
      "\n"
      ".panel 5039   Install  \n"
      "Installs the selected\n"
      "   product.   \n"
      "\n"
      "\n"
      "..profile files are kept.\n"
      ".panel 5040 \n"
      ".panel 0 Zero\n"
      "Last line without its line end";
  HelpFile file;
  HelpFileError error;
  ASSERT_TRUE(ParseHelpFile(text, file, error)) << error.line << ": " << error.what;
  ASSERT_EQ(file.panels.size(), 3u);
  const HelpPanel* install = file.find(5039);
  ASSERT_NE(install, nullptr);
  EXPECT_EQ(install->title, "Install");
  // The two source lines are trimmed and joined by one space; the two empty lines after them end
  // the paragraph once and add no empty one.
  EXPECT_EQ(install->paragraphs, (std::vector<std::string>{"Installs the selected product.",
                                                           ".profile files are kept."}));
  EXPECT_EQ(file.find(5040)->title, "");
  EXPECT_TRUE(file.find(5040)->paragraphs.empty());
  EXPECT_EQ(file.find(0)->paragraphs.at(0), "Last line without its line end");
  EXPECT_EQ(file.find(5041), nullptr);
}

TEST(HelpFileTest, BrokenFilesNameTheirLine) {
  // `what` is a part of the expected message, so the rest of its wording may change.
  const struct {
    const char* text;
    std::size_t line;
    const char* what;
  } cases[] = {
      {"stray text\n.panel 1 A\n", 1, "before the first panel"},
      {".panel 1 A\n.panel 1 B\n", 2, "given twice"},
      {".panel 70000 A\n", 1, "from 0 to 65535"},
      {".panel\n", 1, "from 0 to 65535"},
      {".panel x A\n", 1, "from 0 to 65535"},
      {".panel 1 A\n.bold on\n", 2, "unknown command"},
      {".panelling 1\n", 1, "unknown command"},
  };
  for (const auto& c : cases) {
    HelpFile file;
    HelpFileError error;
    EXPECT_FALSE(ParseHelpFile(c.text, file, error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_NE(error.what.find(c.what), std::string::npos) << c.text << " -> " << error.what;
    EXPECT_TRUE(file.panels.empty());
  }
}

}  // namespace
}  // namespace platform::help
