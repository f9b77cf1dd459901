/*
 * Runs FileFinder against a temporary machine whose directory mixes ordinary files, a hidden file
 * and a subdirectory. findFirst starts a search and gives its first name, and findNext gives the
 * others until it returns false. The tests cover the attribute filter, the end of a search, and
 * what a failed or repeated findFirst does to a search already running in the same finder.
 */
#include "editor/file_finder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/filesystem.h"
#include "testing/temp_machine.h"

namespace editor::app {
namespace {

// Hidden files and directories are not in this mask, so DIR.QVH and HIDDEN.QVH are left out
// although their names match the pattern.
constexpr std::uint32_t kFilesOnly = platform::attr::kReadOnly | platform::attr::kArchived;

class FileFinderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(platform::Failed(platform::CreateDirectory("C:\\ADMIN")));
    ASSERT_FALSE(platform::Failed(platform::CreateDirectory("C:\\ADMIN\\DIR.QVH")));
    for (const char* name : {"A.QVH", "B.QVH", "HIDDEN.QVH", "NOTES.TXT"}) {
      machine_.writeFile(std::string("C:\\ADMIN\\") + name, "x");
    }
    ASSERT_FALSE(platform::Failed(
        platform::SetPathAttributes("C:\\ADMIN\\HIDDEN.QVH", platform::attr::kHidden)));
  }

  platform::testing::TempMachine machine_;
};

TEST_F(FileFinderTest, ListsOrdinaryMatchingFilesByName) {
  FileFinder finder;
  // A set, because the test does not fix the order in which names are found.
  std::set<std::string> names;
  std::string name;
  for (bool found = finder.findFirst(name, "C:\\ADMIN\\*.QVH", kFilesOnly); found;
       found = finder.findNext(name)) {
    names.insert(name);
  }
  EXPECT_EQ(names, (std::set<std::string>{"A.QVH", "B.QVH"}));
  EXPECT_FALSE(finder.findNext(name));
}

TEST_F(FileFinderTest, FailedStartLeavesNoSearch) {
  FileFinder finder;
  std::string name = "keep";
  EXPECT_FALSE(finder.findNext(name));
  EXPECT_TRUE(finder.findFirst(name, "C:\\ADMIN\\*.QVH", kFilesOnly));
  // The search started above still had a second file to give. The failed start must end it, or the
  // next findNext would return that file.
  EXPECT_FALSE(finder.findFirst(name, "C:\\ADMIN\\*.NONE", kFilesOnly));
  EXPECT_FALSE(finder.findNext(name));
  EXPECT_FALSE(finder.findFirst(name, "C:\\MISSING\\*.QVH", kFilesOnly));
}

TEST_F(FileFinderTest, NewSearchReplacesARunningOne) {
  FileFinder finder;
  std::string name;
  ASSERT_TRUE(finder.findFirst(name, "C:\\ADMIN\\*.QVH", kFilesOnly));
  // Started while a .QVH file is still pending, so a leftover of the first search would show in
  // the calls below.
  ASSERT_TRUE(finder.findFirst(name, "C:\\ADMIN\\*.TXT", kFilesOnly));
  EXPECT_EQ(name, "NOTES.TXT");
  EXPECT_FALSE(finder.findNext(name));
}

}  // namespace
}  // namespace editor::app
