// Names found whatever their case stay right while other programs change the directories: the
// platform keeps the names of a directory it has read and follows the changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/path.h"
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

// Another process changes a directory whose names are kept, more often than one read of the
// change notices takes in: every change is seen by the next lookup all the same.
TEST(DirectoryNames, EveryChangeOfAnotherProcessIsSeenHoweverManyCame) {
  testing::TempMachine machine;
  const fs::path dir = machine.hostPath("C:\\DIR");
  machine.writeFile("C:\\DIR\\Gone.txt", "x");
  ASSERT_TRUE(Found("C:\\DIR\\GONE.TXT"));  // the directory's names are kept from here on

  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    for (int n = 0; n < 2000; ++n) {
      const fs::path name = dir / ("many" + std::to_string(n) + ".dat");
      const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (fd < 0)
        ::_exit(1);
      ::close(fd);
    }
    const bool changed = ::unlink((dir / "Gone.txt").c_str()) == 0 &&
                         ::rename((dir / "many1999.dat").c_str(), (dir / "Last.dat").c_str()) == 0;
    ::_exit(changed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_FALSE(Found("C:\\DIR\\GONE.TXT"));
  EXPECT_TRUE(Found("C:\\DIR\\LAST.DAT"));
  EXPECT_TRUE(Found("C:\\DIR\\MANY0.DAT"));
  EXPECT_FALSE(Found("C:\\DIR\\MANY1999.DAT"));
  EXPECT_EQ(SearchedName("C:\\DIR\\LAST.DAT"), "Last.dat");
}

// Within a run of lookups taken as of one moment, a name this thread makes or changes through
// the platform is found by the next lookup whatever its case.
TEST(DirectoryNames, ANameChangedHereIsFoundWithinTheSameMoment) {
  testing::TempMachine machine;
  machine.writeFile("C:\\DIR\\Source.txt", "x");
  const LookupsAtOneMoment moment;
  EXPECT_FALSE(Found("C:\\DIR\\COPY.TXT"));  // the directory's names are kept from here on

  ASSERT_EQ(CopyFile("C:\\DIR\\SOURCE.TXT", "C:\\DIR\\Copy.txt"), Error::None);
  EXPECT_TRUE(Found("C:\\DIR\\COPY.TXT"));
  ASSERT_EQ(MoveFile("C:\\DIR\\COPY.TXT", "C:\\DIR\\Moved.txt"), Error::None);
  EXPECT_TRUE(Found("C:\\DIR\\MOVED.TXT"));
  ASSERT_EQ(LinkFile("C:\\DIR\\MOVED.TXT", "C:\\DIR\\Linked.txt"), Error::None);
  EXPECT_TRUE(Found("C:\\DIR\\LINKED.TXT"));
  ASSERT_EQ(ReplaceFileWithCopy("C:\\DIR\\SOURCE.TXT", "C:\\DIR\\Replaced.txt"), Error::None);
  EXPECT_TRUE(Found("C:\\DIR\\REPLACED.TXT"));
  ASSERT_EQ(CreateDirectory("C:\\DIR\\Sub"), Error::None);
  EXPECT_TRUE(Found("C:\\DIR\\SUB"));
  {
    File made;
    ASSERT_EQ(
        made.open("C:\\DIR\\Made.dat", Access::Write, Share::DenyNone, Disposition::OpenOrCreate),
        Error::None);
  }
  EXPECT_TRUE(Found("C:\\DIR\\MADE.DAT"));
  ASSERT_EQ(ReplaceFileAtomically("C:\\DIR\\Written.ini", "[a]\n"), Error::None);
  EXPECT_TRUE(Found("C:\\DIR\\WRITTEN.INI"));
}

// A name another thread of the program made is found by this thread within its own moment,
// though this thread kept the directory's names as of before: it has not read the notice yet.
TEST(DirectoryNames, ANameAnotherThreadMadeIsFoundWithinThisThreadsMoment) {
  testing::TempMachine machine;
  machine.writeFile("C:\\DIR\\Kept.txt", "x");
  const LookupsAtOneMoment moment;
  EXPECT_FALSE(Found("C:\\DIR\\NEW.TXT"));  // the directory's names are kept from here on
  std::thread other([] {
    File made;
    EXPECT_EQ(
        made.open("C:\\DIR\\NEW.TXT", Access::Write, Share::DenyNone, Disposition::OpenOrCreate),
        Error::None);
  });
  other.join();
  EXPECT_TRUE(Found("C:\\DIR\\NEW.TXT"));
}

// What another program did while this thread waited for it is found once the wait ends the
// moment, and not before.
TEST(DirectoryNames, ANameAnotherProgramMadeIsFoundOnceTheMomentEnds) {
  testing::TempMachine machine;
  machine.writeFile("C:\\DIR\\Kept.txt", "x");
  const LookupsAtOneMoment moment;
  EXPECT_FALSE(Found("C:\\DIR\\LATE.TXT"));
  machine.writeFile("C:\\DIR\\Late.txt", "x");
  EXPECT_FALSE(Found("C:\\DIR\\LATE.TXT"));  // as of the moment
  OthersMayHaveChangedNames();
  EXPECT_TRUE(Found("C:\\DIR\\LATE.TXT"));
}

// A directory known from the kept names is told without the host; one that another program
// replaced by a file is no directory once the moment ends.
TEST(DirectoryNames, ADirectoryIsToldFromTheKeptNamesWhileTheyHold) {
  testing::TempMachine machine;
  machine.writeFile("C:\\DIR\\SUB\\File.txt", "x");
  fs::create_symlink(machine.hostPath("C:\\DIR\\SUB"), machine.hostPath("C:\\Link"));
  struct Case {
    std::string_view path;
    bool directory;
  };
  const Case cases[] = {
      {"C:\\", true},
      {"C:\\DIR", true},
      {"c:\\dir\\sub", true},
      {"C:\\DIR\\SUB\\FILE.TXT", false},
      {"C:\\DIR\\NONE", false},
      {"C:\\LINK", true},
      {"C:\\DIR\\SUB\\FILE.TXT\\X", false},
      {"Q:\\DIR", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsDirectoryPath(c.path), c.directory) << c.path;

  {
    const LookupsAtOneMoment moment;
    EXPECT_TRUE(Found("C:\\DIR\\SUB\\FILE.TXT"));  // SUB is a known directory from here on
    EXPECT_TRUE(IsDirectoryPath("C:\\DIR\\SUB"));
    fs::remove_all(machine.hostPath("C:\\DIR\\SUB"));
    machine.writeFile("C:\\DIR\\SUB", "now a file");
  }
  EXPECT_FALSE(IsDirectoryPath("C:\\DIR\\SUB"));
  EXPECT_FALSE(IsDirectoryPath("C:\\LINK"));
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

// Threads that look names up at once share the reads of the change notices: a thread that waited
// while another read them makes no read of its own, and still sees every change another program
// made before its look-up began.
TEST(DirectoryNames, ThreadsLookingUpAtOnceSeeEveryChangeMadeBeforeTheirLookUp) {
  testing::TempMachine machine;
  machine.writeFile("C:\\DIR\\Kept.txt", "x");
  ASSERT_TRUE(Found("C:\\DIR\\KEPT.TXT"));  // the directory's names are kept from here on
  const fs::path dir = machine.hostPath("C:\\DIR");
  std::atomic<int> missed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&dir, &missed, t] {
      for (int n = 0; n < 300; ++n) {
        const std::string name = "t" + std::to_string(t) + "n" + std::to_string(n) + ".dat";
        std::string upper = "C:\\DIR\\" + name;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        const fs::path host = dir / name;
        const int fd = ::open(host.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0 || ::close(fd) != 0 || !Found(upper))
          ++missed;
        if (::unlink(host.c_str()) != 0 || Found(upper))
          ++missed;
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(missed.load(), 0);
}

}  // namespace
}  // namespace platform
