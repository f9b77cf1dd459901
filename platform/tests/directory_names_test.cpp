// Names found whatever their case stay right while other programs change the directories: the
// platform keeps the names of a directory it has read and follows the changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/filesystem.h"
#include "testing/temp_machine.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

bool Found(std::string_view path) {
  FileInfo info;
  return !Failed(QueryPathInfo(path, info));
}

std::string SearchedName(std::string_view pattern) {
  DirectorySearch search;
  FileInfo info;
  return Failed(search.first(pattern, attr::kHidden | attr::kSystem, info)) ? "" : info.name;
}

TEST(DirectoryNames, ChangesMadeBehindTheLookupsAreSeen) {
  testing::TempMachine machine;
  const fs::path dir = machine.hostPath("C:\\DIR");
  fs::create_directories(dir);
  EXPECT_FALSE(Found("C:\\DIR\\new.txt"));  // the directory's names are known from here on
  EXPECT_EQ(SearchedName("C:\\DIR\\NEW.TXT"), "");

  // Another program creates, renames and deletes entries directly on the host.
  machine.writeFile("C:\\DIR\\New.Txt", "x");
  EXPECT_TRUE(Found("C:\\DIR\\NEW.TXT"));
  EXPECT_EQ(SearchedName("C:\\DIR\\new.txt"), "New.Txt");
  fs::rename(dir / "New.Txt", dir / "Other.txt");
  EXPECT_FALSE(Found("C:\\DIR\\NEW.TXT"));
  EXPECT_TRUE(Found("C:\\DIR\\OTHER.TXT"));
  fs::remove(dir / "Other.txt");
  EXPECT_FALSE(Found("C:\\DIR\\OTHER.TXT"));
  EXPECT_EQ(SearchedName("C:\\DIR\\OTHER.TXT"), "");

  // A directory replaced by another of the same name has the new one's names.
  machine.writeFile("C:\\DIR\\Kept.txt", "x");
  EXPECT_TRUE(Found("C:\\DIR\\KEPT.TXT"));
  fs::remove_all(dir);
  fs::create_directories(dir);
  machine.writeFile("C:\\DIR\\Fresh.txt", "x");
  EXPECT_FALSE(Found("C:\\DIR\\KEPT.TXT"));
  EXPECT_TRUE(Found("C:\\DIR\\FRESH.TXT"));
}

TEST(DirectoryNames, ManyDirectoriesStayRightWhenOldOnesAreLetGo) {
  testing::TempMachine machine;
  for (int n = 0; n < 300; ++n) {
    const std::string dir = "C:\\MANY\\D" + std::to_string(n);
    machine.writeFile(dir + "\\File.dat", "x");
    ASSERT_TRUE(Found(dir + "\\FILE.DAT")) << n;
  }
  // The first directories were let go long ago; changes to them since are seen all the same.
  fs::remove(machine.hostPath("C:\\MANY\\D0\\File.dat"));
  machine.writeFile("C:\\MANY\\D0\\Late.dat", "x");
  EXPECT_FALSE(Found("C:\\MANY\\D0\\FILE.DAT"));
  EXPECT_TRUE(Found("C:\\MANY\\D0\\LATE.DAT"));
}

}  // namespace
}  // namespace platform
