/*
 * Exercises wildcard matching, searches, attributes and dates, directories, deletion, moves,
 * second names, copies, replacements, drives and labels, mostly through system paths and with
 * checks of the host files behind them. FileSystemTest prepares a folder whose entries differ in
 * attributes and in the spelling of their names; HostLinkTest prepares host links that lead
 * outside the machine, to nowhere and to another drive. Many tests are tables of paths and
 * expected errors, followed by a check that refused calls left contents and directory entries
 * alone. Steps within a test build on each other, so their order matters.
 */
#include "platform/filesystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"
#include "testing/links_beside_machine.h"
#include "testing/temp_machine.h"

namespace platform {
namespace {

using testing::TempMachine;

TEST(WildcardMatchTest, SystemWildcards) {
  TempMachine machine;
  struct Case {
    std::string_view pattern;
    std::string_view name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"*", "README.TXT", true},
      {"*.", "README", true},
      {"*.", "README.TXT", false},
      {"*.TXT", "readme.txt", true},
      {"*.TXT", "readme.txt.bak", false},
      {"?.TXT", "A.TXT", true},
      {"???.INI", "AB.INI", true},
      {"???.INI", "ABCD.INI", false},
      {"FILE?.*", "FILE", true},
      {"FILE?.*", "FILE1.DAT", true},
      {"A?C", "ABC", true},
      {"A?C", "AC", false},
      {"VKOI*.PKG", "vkoicat.pkg", true},
      {"X", "Y", false},
      {"\x81\x61", "\x81\x61", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
  }
}

// The files are stored in mixed case and mostly addressed in capitals or small letters, so the
// tests also cover finding a stored name whatever the spelling. The attributes differ from file to
// file to let the search masks tell them apart.
class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.writeFile("C:\\DIR\\Plain.txt", "plain");
    machine_.writeFile("C:\\DIR\\README", "readme");
    machine_.writeFile("C:\\DIR\\Hidden.txt", "h");
    machine_.writeFile("C:\\DIR\\System.sys", "s");
    machine_.writeFile("C:\\DIR\\ReadOnly.txt", "r");
    machine_.writeFile("C:\\DIR\\Sub\\Inner.txt", "i");
    ASSERT_EQ(SetPathAttributes("C:\\DIR\\HIDDEN.TXT", attr::kHidden), Error::None);
    ASSERT_EQ(SetPathAttributes("C:\\DIR\\SYSTEM.SYS", attr::kSystem), Error::None);
    ASSERT_EQ(SetPathAttributes("C:\\DIR\\READONLY.TXT", attr::kReadOnly | attr::kArchived),
              Error::None);
  }

  // Runs a search to its end and returns the names in the order in which they came. error receives
  // the failure of the first call when nothing was found and None otherwise; a search that found
  // something must end with NoMoreFiles.
  std::vector<std::string> find(std::string_view pattern, std::uint32_t mask,
                                Error* error = nullptr) {
    std::vector<std::string> names;
    DirectorySearch search;
    FileInfo info;
    Error e = search.first(pattern, mask, info);
    while (e == Error::None) {
      names.push_back(info.name);
      e = search.next(info);
    }
    // With no names, e is still what the first call returned. After a hit, e holds the normal end
    // of the search, which is not a failure for the caller.
    if (error)
      *error = names.empty() ? e : Error::None;
    if (!names.empty()) {
      EXPECT_EQ(e, Error::NoMoreFiles);
    }
    return names;
  }

  TempMachine machine_;
};

TEST_F(FileSystemTest, FindFirstNextWithPatternsAndMasks) {
  using Names = std::vector<std::string>;
  struct Case {
    std::string_view pattern;
    std::uint32_t mask;
    Names expected;
  };
  // The mask admits attributes without demanding them: 0x21 yields ReadOnly.txt but also
  // Plain.txt, which has none, and leaves out hidden, system and directory entries. Bits shifted
  // by kMustShift are demanded, so the directory bit there leaves just Sub. The lists are compared
  // in order, which makes sorting by name part of what is tested, and they hold no "." or ".."
  // entries.
  const Case cases[] = {
      {"C:\\DIR\\*.*", 0x21, {"Plain.txt", "README", "ReadOnly.txt"}},
      {"c:\\dir\\*.*",
       0x37,
       {"Hidden.txt", "Plain.txt", "README", "ReadOnly.txt", "Sub", "System.sys"}},
      {"C:\\DIR\\*.TXT", 0x27, {"Hidden.txt", "Plain.txt", "ReadOnly.txt"}},
      {"C:\\DIR\\*.", 0x10, {"README", "Sub"}},
      {"C:\\DIR\\*", 0x10 | (attr::kDirectory << attr::kMustShift), {"Sub"}},
      {"C:\\DIR\\*", 0x21 | (attr::kReadOnly << attr::kMustShift), {"ReadOnly.txt"}},
      {"C:\\DIR\\plain.TXT", 0x00, {"Plain.txt"}},
      {"C:\\DIR\\SUB\\..\\SYSTEM.SYS", 0x04, {"System.sys"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find(c.pattern, c.mask), c.expected) << c.pattern << " mask " << c.mask;
  }

  // A pattern without a directory is searched in the current directory, here the one that holds
  // Inner.txt.
  ASSERT_EQ(SetCurrentDirectory("C:\\DIR\\SUB"), Error::None);
  EXPECT_EQ(find("*.*", 0x21), Names{"Inner.txt"});

  Error error = Error::None;
  // An existing directory without a match reports NoMoreFiles from the very first call, whereas a
  // missing directory, an unknown drive and a wildcard in the directory part each have an error of
  // their own.
  EXPECT_TRUE(find("C:\\DIR\\*.BAK", 0x37, &error).empty());
  EXPECT_EQ(error, Error::NoMoreFiles);
  find("C:\\NODIR\\*.*", 0x37, &error);
  EXPECT_EQ(error, Error::PathNotFound);
  find("Q:\\*.*", 0x37, &error);
  EXPECT_EQ(error, Error::InvalidDrive);
  find("C:\\*\\*.*", 0x37, &error);
  EXPECT_EQ(error, Error::InvalidName);

  // next depends on a search begun by first; without one it has nothing to go on from.
  DirectorySearch unused;
  FileInfo info;
  EXPECT_EQ(unused.next(info), Error::InvalidHandle);
}

TEST_F(FileSystemTest, PathInfoAttributesAndDates) {
  FileInfo info;
  ASSERT_EQ(QueryPathInfo("c:\\dir\\plain.txt", info), Error::None);
  // The name comes back as it is stored, not as the caller spelled it.
  EXPECT_EQ(info.name, "Plain.txt");
  EXPECT_EQ(info.size, 5u);
  EXPECT_EQ(info.attributes, attr::kNormal);
  ASSERT_EQ(QueryPathInfo("C:\\DIR\\SUB", info), Error::None);
  EXPECT_EQ(info.attributes, attr::kDirectory);
  // The root has no name in a parent directory but still answers as a directory.
  ASSERT_EQ(QueryPathInfo("C:\\", info), Error::None);
  EXPECT_EQ(info.attributes, attr::kDirectory);
  EXPECT_EQ(QueryPathInfo("C:\\DIR\\NONE.TXT", info), Error::FileNotFound);
  EXPECT_EQ(QueryPathInfo("C:\\NODIR\\NONE.TXT", info), Error::PathNotFound);

  // Read-only is mirrored in the host mode bits; the directory bit cannot be set on a file.
  ASSERT_EQ(SetPathAttributes("C:\\DIR\\PLAIN.TXT", attr::kReadOnly | attr::kDirectory),
            Error::None);
  ASSERT_EQ(QueryPathInfo("C:\\DIR\\PLAIN.TXT", info), Error::None);
  EXPECT_EQ(info.attributes, attr::kReadOnly);
  const auto mode = std::filesystem::status(machine_.hostPath("C:\\DIR\\Plain.txt")).permissions();
  EXPECT_EQ(mode & std::filesystem::perms::owner_write, std::filesystem::perms::none);
  // Taking the read-only attribute away has to work on a file that is read-only at that moment.
  ASSERT_EQ(SetPathAttributes("C:\\DIR\\PLAIN.TXT", attr::kNormal), Error::None);
  ASSERT_EQ(QueryPathInfo("C:\\DIR\\PLAIN.TXT", info), Error::None);
  EXPECT_EQ(info.attributes, attr::kNormal);
  EXPECT_EQ(SetPathAttributes("C:\\DIR\\NONE", attr::kHidden), Error::FileNotFound);

  // 1996 is a leap year, so 29 February is accepted here; the same day in 1997 is the first of the
  // refusals below.
  ASSERT_EQ(SetPathTimes("C:\\DIR\\PLAIN.TXT", FileDate{1996, 2, 29}, FileTime{13, 45, 29}),
            Error::None);
  ASSERT_EQ(QueryPathInfo("C:\\DIR\\PLAIN.TXT", info), Error::None);
  EXPECT_EQ(info.lastWriteDate.year, 1996);
  EXPECT_EQ(info.lastWriteDate.month, 2);
  EXPECT_EQ(info.lastWriteDate.day, 29);
  EXPECT_EQ(info.lastWriteTime.hours, 13);
  EXPECT_EQ(info.lastWriteTime.minutes, 45);
  EXPECT_EQ(info.lastWriteTime.twoSeconds, 29);
  // Bad dates and bad times are refused alike: a day that does not exist, a year before 1980,
  // month 13, hour 24, and 30 two-second steps, which make a full minute.
  for (const auto& [date, time] :
       {std::pair{FileDate{1997, 2, 29}, FileTime{}}, std::pair{FileDate{1979, 1, 1}, FileTime{}},
        std::pair{FileDate{2000, 13, 1}, FileTime{}},
        std::pair{FileDate{2000, 1, 1}, FileTime{24, 0, 0}},
        std::pair{FileDate{2000, 1, 1}, FileTime{0, 0, 30}}}) {
    EXPECT_EQ(SetPathTimes("C:\\DIR\\PLAIN.TXT", date, time), Error::InvalidParameter);
  }
}

// The attributes alone are the attributes of the whole information, with the same errors.
TEST_F(FileSystemTest, AttributesAloneAgreeWithPathInfo) {
  ASSERT_EQ(SetPathAttributes("C:\\DIR\\PLAIN.TXT", attr::kReadOnly | attr::kHidden), Error::None);
  // A file, a directory, the root, a missing name and a missing directory: the two queries must
  // agree on the error as well as on the value.
  for (const std::string_view path :
       {"C:\\DIR\\plain.txt", "C:\\DIR\\SUB", "C:\\", "C:\\DIR\\NONE.TXT", "C:\\NODIR\\NONE.TXT"}) {
    FileInfo info;
    const Error expected = QueryPathInfo(path, info);
    // Starts at a value that none of these paths has, so a query that reports success without
    // storing an answer fails the comparison.
    std::uint32_t attributes = 0xFFFF;
    EXPECT_EQ(QueryPathAttributes(path, attributes), expected) << path;
    if (expected == Error::None) {
      EXPECT_EQ(attributes, info.attributes) << path;
    }
  }
  std::uint32_t attributes = 0;
  ASSERT_EQ(QueryPathAttributes("C:\\DIR\\PLAIN.TXT", attributes), Error::None);
  EXPECT_EQ(attributes, attr::kReadOnly | attr::kHidden);
}

TEST_F(FileSystemTest, DirectoriesAreMadeAndRemoved) {
  EXPECT_EQ(CreateDirectory("C:\\New"), Error::None);
  EXPECT_TRUE(machine_.exists("C:\\New"));
  EXPECT_EQ(CreateDirectory("c:\\NEW"), Error::AccessDenied);  // already there
  EXPECT_EQ(CreateDirectory("C:\\DIR\\PLAIN.TXT"), Error::AccessDenied);
  // Only the last level is made; C:\A does not exist and is not created on the way.
  EXPECT_EQ(CreateDirectory("C:\\A\\B"), Error::PathNotFound);
  EXPECT_EQ(RemoveDirectory("C:\\DIR"), Error::DirectoryNotEmpty);
  // A file is not a directory to remove, and the error is the one for a missing path, unlike the
  // refusals for the root and for a directory that still has entries.
  EXPECT_EQ(RemoveDirectory("C:\\DIR\\PLAIN.TXT"), Error::PathNotFound);
  EXPECT_EQ(RemoveDirectory("C:\\"), Error::AccessDenied);
  ASSERT_EQ(SetCurrentDirectory("C:\\NEW"), Error::None);
  // The current directory cannot be removed, so the test has to move back to the root before the
  // same call succeeds.
  EXPECT_EQ(RemoveDirectory("C:\\NEW"), Error::CurrentDirectory);
  ASSERT_EQ(SetCurrentDirectory("C:\\"), Error::None);
  EXPECT_EQ(RemoveDirectory("C:\\NEW"), Error::None);
  EXPECT_FALSE(machine_.exists("C:\\New"));
}

TEST_F(FileSystemTest, DeleteRefusesReadOnlyOpenAndDirectories) {
  EXPECT_EQ(DeleteFile("C:\\DIR\\READONLY.TXT"), Error::AccessDenied);
  EXPECT_EQ(DeleteFile("C:\\DIR\\SUB"), Error::AccessDenied);
  EXPECT_EQ(DeleteFile("C:\\DIR\\NONE"), Error::FileNotFound);
  {
    File open;
    // DenyNone lets others read and write, yet any open of the file is enough to stop its
    // deletion. The block ends the open before the delete that must succeed.
    ASSERT_EQ(open.open("C:\\DIR\\PLAIN.TXT", Access::Read, Share::DenyNone), Error::None);
    EXPECT_EQ(DeleteFile("C:\\DIR\\PLAIN.TXT"), Error::SharingViolation);
  }
  EXPECT_EQ(DeleteFile("c:\\dir\\plain.txt"), Error::None);
  EXPECT_FALSE(machine_.exists("C:\\DIR\\Plain.txt"));
  EXPECT_TRUE(machine_.exists("C:\\DIR\\ReadOnly.txt"));
}

TEST_F(FileSystemTest, MoveStaysOnItsDrive) {
  EXPECT_EQ(MoveFile("C:\\DIR\\PLAIN.TXT", "C:\\Moved.txt"), Error::None);
  EXPECT_EQ(machine_.readFile("C:\\Moved.txt"), "plain");
  EXPECT_EQ(MoveFile("C:\\MOVED.TXT", "c:\\MOVED.TXT"), Error::None);  // a new spelling
  // exists goes by the exact host spelling, which is how the pair of checks can tell that a change
  // of case alone really renamed the file.
  EXPECT_TRUE(machine_.exists("C:\\MOVED.TXT"));
  EXPECT_FALSE(machine_.exists("C:\\Moved.txt"));
  // A move does not replace an existing target, even one that could be written.
  EXPECT_EQ(MoveFile("C:\\MOVED.TXT", "C:\\DIR\\README"), Error::AccessDenied);
  EXPECT_EQ(MoveFile("C:\\MOVED.TXT", "D:\\MOVED.TXT"), Error::NotSameDevice);
  EXPECT_EQ(MoveFile("C:\\NONE", "C:\\X"), Error::FileNotFound);
  EXPECT_EQ(MoveFile("C:\\MOVED.TXT", "C:\\NODIR\\X"), Error::PathNotFound);
  // A directory cannot be moved to a place below itself.
  EXPECT_EQ(MoveFile("C:\\DIR", "C:\\DIR\\SUB\\DIR"), Error::AccessDenied);
  // From here on C:\DIR is gone and its contents are found under C:\Renamed.
  EXPECT_EQ(MoveFile("C:\\DIR", "C:\\Renamed"), Error::None);
  EXPECT_TRUE(machine_.exists("C:\\Renamed\\Sub\\Inner.txt"));
  {
    // As with deletion, an open that denies nothing still blocks the move.
    File open;
    ASSERT_EQ(open.open("C:\\MOVED.TXT", Access::Read, Share::DenyNone), Error::None);
    EXPECT_EQ(MoveFile("C:\\MOVED.TXT", "C:\\X"), Error::SharingViolation);
  }
}

// A second name is the file itself until the first name is replaced: a copy put over that name
// leaves the second name holding what stood there.
TEST_F(FileSystemTest, ASecondNameKeepsTheFileAReplacementTakesTheNameFrom) {
  ASSERT_EQ(LinkFile("C:\\DIR\\PLAIN.TXT", "C:\\DIR\\SUB\\Kept.txt"), Error::None);
  EXPECT_TRUE(IsSameFile("C:\\DIR\\PLAIN.TXT", "C:\\DIR\\SUB\\KEPT.TXT"));
  EXPECT_TRUE(HasOtherNames("C:\\DIR\\SUB\\KEPT.TXT"));
  EXPECT_FALSE(HasOtherNames("C:\\DIR\\README"));
  machine_.writeFile("C:\\New.txt", "new");
  // The copy has to arrive as a new file that takes over the name. Writing into the old file would
  // change Kept.txt too, because both names lead to the same data until then.
  ASSERT_EQ(CopyFile("C:\\NEW.TXT", "C:\\DIR\\PLAIN.TXT"), Error::None);
  EXPECT_FALSE(IsSameFile("C:\\DIR\\PLAIN.TXT", "C:\\DIR\\SUB\\KEPT.TXT"));
  EXPECT_FALSE(HasOtherNames("C:\\DIR\\SUB\\KEPT.TXT"));
  EXPECT_EQ(machine_.readFile("C:\\DIR\\Plain.txt"), "new");
  EXPECT_EQ(machine_.readFile("C:\\DIR\\Sub\\Kept.txt"), "plain");

  // Unlike a copy, a second name never takes the place of an existing one, and a directory cannot
  // have one. The checks below make sure that the refusals left nothing behind.
  EXPECT_EQ(LinkFile("C:\\DIR\\README", "C:\\DIR\\SUB\\KEPT.TXT"), Error::FileExists);
  EXPECT_EQ(LinkFile("C:\\DIR\\SUB", "C:\\SubToo"), Error::AccessDenied);
  EXPECT_EQ(LinkFile("C:\\DIR\\README", "D:\\README"), Error::NotSameDevice);
  EXPECT_EQ(LinkFile("C:\\NONE", "C:\\X"), Error::FileNotFound);
  EXPECT_EQ(LinkFile("C:\\DIR\\README", "C:\\NODIR\\X"), Error::PathNotFound);
  EXPECT_EQ(machine_.readFile("C:\\DIR\\Sub\\Kept.txt"), "plain");
  EXPECT_FALSE(machine_.exists("C:\\SubToo"));
  // A path that names nothing is not the same file as anything, not even as itself.
  EXPECT_FALSE(IsSameFile("C:\\NONE", "C:\\NONE"));
}

TEST_F(FileSystemTest, CopyCarriesDataAttributesAndDates) {
  ASSERT_EQ(SetPathTimes("C:\\DIR\\READONLY.TXT", FileDate{2001, 9, 8}, FileTime{7, 6, 5}),
            Error::None);
  ASSERT_EQ(CopyFile("C:\\DIR\\READONLY.TXT", "D:\\Copy.txt"), Error::None);
  EXPECT_EQ(machine_.readFile("D:\\Copy.txt"), "r");
  FileInfo info;
  ASSERT_EQ(QueryPathInfo("D:\\COPY.TXT", info), Error::None);
  EXPECT_EQ(info.attributes, attr::kReadOnly | attr::kArchived);
  EXPECT_EQ(info.lastWriteDate.year, 2001);
  EXPECT_EQ(info.lastWriteTime.twoSeconds, 5);

  // The first copy made D:\Copy.txt read-only by carrying the attributes over, and that now
  // protects it from being replaced.
  EXPECT_EQ(CopyFile("C:\\DIR\\PLAIN.TXT", "D:\\COPY.TXT"), Error::AccessDenied);  // read-only
  // The third argument turns an existing target into an error; the next call leaves it out and
  // replaces the same file.
  EXPECT_EQ(CopyFile("C:\\DIR\\PLAIN.TXT", "C:\\DIR\\README", true), Error::FileExists);
  ASSERT_EQ(CopyFile("C:\\DIR\\PLAIN.TXT", "C:\\DIR\\README"), Error::None);
  EXPECT_EQ(machine_.readFile("C:\\DIR\\README"), "plain");
  // Source and target are one file in two spellings. The call must notice that before it touches
  // the target, or the contents would be lost.
  EXPECT_EQ(CopyFile("C:\\DIR\\PLAIN.TXT", "c:\\dir\\plain.txt"), Error::SharingViolation);
  EXPECT_EQ(machine_.readFile("C:\\DIR\\Plain.txt"), "plain");
  EXPECT_EQ(CopyFile("C:\\DIR\\SUB", "C:\\X"), Error::AccessDenied);
  EXPECT_EQ(CopyFile("C:\\NONE", "C:\\X"), Error::FileNotFound);
  EXPECT_EQ(CopyFile("C:\\DIR\\PLAIN.TXT", "C:\\NODIR\\X"), Error::PathNotFound);
  {
    File open;
    ASSERT_EQ(open.open("C:\\DIR\\README", Access::Read, Share::DenyWrite), Error::None);
    EXPECT_EQ(CopyFile("C:\\DIR\\PLAIN.TXT", "C:\\DIR\\README"), Error::SharingViolation);
  }
}

// Attributes a copy is not to take stay off it, on a new name and on one it replaces, and a copy
// that is not read-only may be written.
TEST_F(FileSystemTest, ACopyLeavesOffTheAttributesItIsNotToTake) {
  constexpr std::uint32_t kNotTaken = attr::kReadOnly | attr::kHidden;
  ASSERT_EQ(
      SetPathAttributes("C:\\DIR\\READONLY.TXT", attr::kReadOnly | attr::kHidden | attr::kSystem),
      Error::None);
  machine_.writeFile("D:\\OLD.TXT", "old");
  for (const char* target : {"D:\\NEW.TXT", "D:\\OLD.TXT"}) {
    // The source has the read-only, hidden and system attributes; with the first two masked out,
    // system is what remains. The old target has to end up the same as the new one, so the mask
    // also holds when a file is replaced.
    ASSERT_EQ(CopyFile("C:\\DIR\\READONLY.TXT", target, false, kNotTaken), Error::None) << target;
    std::uint32_t attributes = 0;
    ASSERT_EQ(QueryPathAttributes(target, attributes), Error::None);
    EXPECT_EQ(attributes, attr::kSystem) << target;
    // Shows that read-only is missing in effect and not just in the reported attributes.
    File written;
    EXPECT_EQ(written.open(target, Access::Write, Share::DenyNone), Error::None) << target;
  }
  // Without the mask the copy takes all three attributes.
  ASSERT_EQ(CopyFile("C:\\DIR\\READONLY.TXT", "D:\\ALL.TXT"), Error::None);
  std::uint32_t attributes = 0;
  ASSERT_EQ(QueryPathAttributes("D:\\ALL.TXT", attributes), Error::None);
  EXPECT_EQ(attributes, attr::kReadOnly | attr::kHidden | attr::kSystem);
}

// A copy has its source's attributes, whatever the file it replaces had, and that file's mode
// (without the write bits when the source is read-only); a new copy may be written by its owner
// unless its source is read-only.
TEST_F(FileSystemTest, CopyTakesTheSourcesAttributesAndTheReplacedFilesMode) {
  machine_.writeFile("D:\\OLD640", "old");
  machine_.writeFile("D:\\OLD660", "old");
  machine_.writeFile("D:\\OLDMARKED", "old");
  // Set explicitly, so that the modes expected below do not depend on the umask the files were
  // made under.
  std::filesystem::permissions(machine_.hostPath("D:\\OLD640"),
                               static_cast<std::filesystem::perms>(0640));
  std::filesystem::permissions(machine_.hostPath("D:\\OLD660"),
                               static_cast<std::filesystem::perms>(0660));
  ASSERT_EQ(SetPathAttributes("D:\\OLDMARKED", attr::kHidden | attr::kSystem), Error::None);
  struct Case {
    std::string_view source;
    std::string_view target;
    std::uint32_t attributes;
    mode_t ownerBits;  // the owner's part of the copy's mode
    // When it is empty, just the owner's bits are checked.
    std::optional<mode_t> mode;
  };
  const Case cases[] = {
      {"C:\\DIR\\PLAIN.TXT", "D:\\NEW1", attr::kNormal, S_IRUSR | S_IWUSR, std::nullopt},
      {"C:\\DIR\\HIDDEN.TXT", "D:\\NEW2", attr::kHidden, S_IRUSR | S_IWUSR, std::nullopt},
      {"C:\\DIR\\READONLY.TXT", "D:\\NEW3", attr::kReadOnly | attr::kArchived, S_IRUSR,
       std::nullopt},
      {"C:\\DIR\\PLAIN.TXT", "D:\\OLD640", attr::kNormal, S_IRUSR | S_IWUSR, 0640},
      {"C:\\DIR\\READONLY.TXT", "D:\\OLD660", attr::kReadOnly | attr::kArchived, S_IRUSR, 0440},
      {"C:\\DIR\\HIDDEN.TXT", "D:\\OLDMARKED", attr::kHidden, S_IRUSR | S_IWUSR, std::nullopt},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(CopyFile(c.source, c.target), Error::None) << c.target;
    std::uint32_t attributes = 0;
    ASSERT_EQ(QueryPathAttributes(c.target, attributes), Error::None) << c.target;
    EXPECT_EQ(attributes, c.attributes) << c.target;
    struct stat info {};
    ASSERT_EQ(::stat(machine_.hostPath(c.target).c_str(), &info), 0) << c.target;
    EXPECT_EQ(info.st_mode & S_IRWXU, c.ownerBits) << c.target;
    // The group and other bits have to come from the replaced file. 0640 stays 0640 under a
    // writable source, while 0660 under a read-only source loses its write bits and becomes 0440.
    if (c.mode) {
      EXPECT_EQ(info.st_mode & 07777, *c.mode) << c.target;
    }
  }
}

// While a copy is under way its target's name shows the old file, or no file for a new target:
// a copy that is ended half-way (by a crash) leaves no part of the new contents under the name.
// The source is a pipe, so that the copy can be held half-way.
TEST_F(FileSystemTest, ACopyUnderWayShowsNothingOfItsContentsAtTheTargetsName) {
  struct Case {
    const char* target;
    std::optional<std::string> old;
  };
  const Case cases[] = {{"D:\\NEW.DAT", std::nullopt}, {"D:\\OLD.DAT", "old contents"}};
  const std::filesystem::path pipe = machine_.hostPath("C:\\PIPE.DAT");
  // The pipe stands in the drive folder under the name of a source file. CopyFile then waits for
  // data whenever the test holds it back, which fixes the copy at a known point without any
  // timing.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    if (c.old)
      machine_.writeFile(c.target, *c.old);
    Error copied = Error::None;
    // CopyFile blocks on the pipe, so it needs a thread of its own. copied is written there and
    // read here only after the join.
    std::thread copy([&] { copied = CopyFile("C:\\PIPE.DAT", c.target); });
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);  // once the copy reads
    ASSERT_GE(writer, 0);
    // The kernel may round the size up, so the capacity it returns is what counts. With 4096 bytes
    // the write below has 4097: it can return only after the copy has taken at least one byte out
    // of the pipe.
    const int capacity = ::fcntl(writer, F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
    // Returns only once the copy has read part of it: more than the pipe holds.
    const std::string first(static_cast<std::size_t>(capacity) + 1, 'a');
    ASSERT_EQ(::write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    // The copy has begun and cannot be finished, because the write end is still open. This is the
    // moment at which the target's name must show the old state.
    if (c.old)
      EXPECT_TRUE(machine_.readFile(c.target) == *c.old);
    else
      EXPECT_FALSE(machine_.exists(c.target));
    // The last byte and the close let the copy reach the end of its input; with the write end left
    // open the join would wait forever.
    ASSERT_EQ(::write(writer, "b", 1), 1);
    ::close(writer);
    copy.join();
    EXPECT_EQ(copied, Error::None);
    EXPECT_TRUE(machine_.readFile(c.target) == first + "b");
  }
}

// The copy reaches the target's name only whole: every refusal leaves the old target as it was
// and no temporary beside it.
// A drive on another host file system: the data cannot be copied inside the kernel there and goes
// through the buffer, which a file larger than one buffer fills more than once.
TEST(FileSystemCopyTest, CopiesBetweenHostFileSystemsKeepEveryByte) {
  const std::filesystem::path other = "/dev/shm";
  struct stat otherInfo {};
  struct stat tempInfo {};
  // The test needs /dev/shm to be a directory on a different device than the temporary directory.
  // Where it is not, the data would not cross file systems and the test is skipped.
  if (::stat(other.c_str(), &otherInfo) != 0 || !S_ISDIR(otherInfo.st_mode) ||
      ::stat(std::filesystem::temp_directory_path().c_str(), &tempInfo) != 0 ||
      otherInfo.st_dev == tempInfo.st_dev) {
    GTEST_SKIP() << "no second host file system";
  }
  // The process id keeps test runs that go on at the same time out of each other's folder.
  const std::filesystem::path folder = other / ("tarvo-copy-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // Removes the folder on every way out of the test, failed assertions included. It is declared
  // before the machine and therefore destroyed after it, when the drive that uses the folder is
  // gone.
  struct Remove {
    std::filesystem::path path;
    ~Remove() { std::filesystem::remove_all(path); }
  } remove{folder};
  TempMachine machine({{'C', {}, DriveKind::Fixed, "SYSTEM", true},
                       {'M', folder, DriveKind::Fixed, "MEMORY", true}});
  // 3 MiB and 123 bytes, 3145851 in all: not a multiple of a mebibyte, so the end of the file
  // counts as well.
  std::string contents(3 * (1 << 20) + 123, '\0');
  // The first term repeats after 256 bytes and the second changes every 4096, so a block that is
  // dropped, doubled or out of place shows up: byte 0 is 0, while byte 4096 is 1.
  for (std::size_t i = 0; i < contents.size(); ++i)
    contents[i] = static_cast<char>(i * 7 + i / 4096);
  machine.writeFile("C:\\BIG.DAT", contents);
  ASSERT_EQ(CopyFile("C:\\BIG.DAT", "M:\\COPY.DAT"), Error::None);
  // Compared as a plain truth value, because EXPECT_EQ would print megabytes of data on a failure.
  EXPECT_TRUE(machine.readFile("M:\\COPY.DAT") == contents);
  machine.writeFile("M:\\OLD.DAT", "old");
  ASSERT_EQ(ReplaceFileWithCopy("C:\\BIG.DAT", "M:\\OLD.DAT"), Error::None);
  EXPECT_TRUE(machine.readFile("M:\\OLD.DAT") == contents);
}

TEST_F(FileSystemTest, ReplaceWithCopyPutsAWholeCopyInPlaceOrNothing) {
  machine_.writeFile("D:\\OUT\\Target.txt", "old");
  ASSERT_EQ(SetPathTimes("C:\\DIR\\READONLY.TXT", FileDate{2001, 9, 8}, FileTime{7, 6, 5}),
            Error::None);
  ASSERT_EQ(ReplaceFileWithCopy("C:\\DIR\\READONLY.TXT", "d:\\out\\target.txt"), Error::None);
  EXPECT_EQ(machine_.readFile("D:\\OUT\\Target.txt"), "r");  // the stored name is kept
  EXPECT_EQ(machine_.readFile("C:\\DIR\\ReadOnly.txt"), "r");
  FileInfo info;
  ASSERT_EQ(QueryPathInfo("D:\\OUT\\TARGET.TXT", info), Error::None);
  EXPECT_EQ(info.attributes, attr::kReadOnly | attr::kArchived);
  EXPECT_EQ(info.lastWriteDate.year, 2001);
  EXPECT_EQ(info.lastWriteTime.twoSeconds, 5);
  // The target does not have to exist; the copy then simply appears under the new name.
  ASSERT_EQ(ReplaceFileWithCopy("C:\\DIR\\PLAIN.TXT", "D:\\OUT\\NEW.TXT"), Error::None);
  EXPECT_EQ(machine_.readFile("D:\\OUT\\NEW.TXT"), "plain");

  machine_.writeFile("D:\\OUT\\KEPT.TXT", "kept");
  struct Case {
    const char* source;
    const char* target;
    Share held;  // how another program holds the target; DenyNone: not at all
    Error error;
  };
  // The first target is read-only by now, since the copy above brought that attribute with it. The
  // others cover a target held against writing, a file copied onto itself, a directory as source
  // and as target, and missing names and folders.
  const Case cases[] = {
      {"C:\\DIR\\PLAIN.TXT", "D:\\OUT\\TARGET.TXT", Share::DenyNone, Error::AccessDenied},
      {"C:\\DIR\\PLAIN.TXT", "D:\\OUT\\KEPT.TXT", Share::DenyWrite, Error::SharingViolation},
      {"D:\\OUT\\KEPT.TXT", "d:\\out\\kept.txt", Share::DenyNone, Error::SharingViolation},
      {"C:\\DIR\\SUB", "D:\\OUT\\KEPT.TXT", Share::DenyNone, Error::AccessDenied},
      {"C:\\DIR\\PLAIN.TXT", "D:\\OUT", Share::DenyNone, Error::AccessDenied},
      {"C:\\NONE", "D:\\OUT\\KEPT.TXT", Share::DenyNone, Error::FileNotFound},
      {"C:\\DIR\\PLAIN.TXT", "D:\\NODIR\\X", Share::DenyNone, Error::PathNotFound},
  };
  for (const Case& c : cases) {
    // Belongs to one round, so a target held for one case is free again for the next.
    File holder;
    if (c.held != Share::DenyNone) {
      ASSERT_EQ(holder.open(c.target, Access::Read, c.held), Error::None);
    }
    EXPECT_EQ(ReplaceFileWithCopy(c.source, c.target), c.error) << c.source << " " << c.target;
  }
  EXPECT_EQ(machine_.readFile("D:\\OUT\\Target.txt"), "r");
  EXPECT_EQ(machine_.readFile("D:\\OUT\\KEPT.TXT"), "kept");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(machine_.hostPath("D:\\OUT")))
    names.push_back(entry.path().filename().string());
  // The host lists entries in no fixed order. After sorting, capitals come before small letters,
  // and the three names leave no room for a temporary from the copies or the refusals.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"KEPT.TXT", "NEW.TXT", "Target.txt"}));
}

TEST_F(FileSystemTest, ReplaceRenamesOverATargetThatCouldBeWritten) {
  machine_.writeFile("C:\\DIR\\NEW.TMP", "new");
  // The source is renamed and not copied: it takes the target's place and its own name disappears.
  ASSERT_EQ(ReplaceFile("C:\\DIR\\NEW.TMP", "c:\\dir\\plain.txt"), Error::None);
  EXPECT_EQ(machine_.readFile("C:\\DIR\\Plain.txt"), "new");  // the stored name is kept
  EXPECT_FALSE(machine_.exists("C:\\DIR\\NEW.TMP"));
  machine_.writeFile("C:\\DIR\\NEW.TMP", "fresh");
  // With no target in the way this amounts to a plain rename.
  ASSERT_EQ(ReplaceFile("C:\\DIR\\NEW.TMP", "C:\\DIR\\FRESH.TXT"), Error::None);
  EXPECT_EQ(machine_.readFile("C:\\DIR\\FRESH.TXT"), "fresh");

  // The same source serves all the refusals below. They must leave it in place, or the later cases
  // would fail for want of a source; its contents are read again at the end.
  machine_.writeFile("C:\\DIR\\NEW.TMP", "refused");
  struct Case {
    const char* target;
    Error error;
  };
  // Being a rename, the call cannot cross drives, unlike ReplaceFileWithCopy.
  const Case cases[] = {
      {"C:\\DIR\\READONLY.TXT", Error::AccessDenied},
      {"C:\\DIR\\SUB", Error::AccessDenied},
      {"D:\\NEW.TXT", Error::NotSameDevice},
      {"C:\\NODIR\\X", Error::PathNotFound},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReplaceFile("C:\\DIR\\NEW.TMP", c.target), c.error) << c.target;
  {
    File open;
    // An open that denies writing blocks the replacement, although the target is never opened by
    // the test for writing.
    ASSERT_EQ(open.open("C:\\DIR\\README", Access::Read, Share::DenyWrite), Error::None);
    EXPECT_EQ(ReplaceFile("C:\\DIR\\NEW.TMP", "C:\\DIR\\README"), Error::SharingViolation);
  }
  EXPECT_EQ(machine_.readFile("C:\\DIR\\README"), "readme");
  EXPECT_EQ(machine_.readFile("C:\\DIR\\NEW.TMP"), "refused");
  EXPECT_EQ(ReplaceFile("C:\\NONE", "C:\\X"), Error::FileNotFound);
}

TEST_F(FileSystemTest, ExtendedAttributesByName) {
  std::string value;
  // An attribute that was never written is no error; only a missing file is.
  ASSERT_EQ(ReadExtendedAttribute("C:\\DIR\\PLAIN.TXT", ".LONGNAME", value), Error::None);
  EXPECT_TRUE(value.empty());
  // The length is passed along because the value holds a zero byte, which would otherwise end the
  // string after three bytes. The value must come back with all nine.
  const std::string binary("\xFD\xFF\x05\x00Hello", 9);
  ASSERT_EQ(WriteExtendedAttribute("C:\\DIR\\PLAIN.TXT", ".LONGNAME", binary), Error::None);
  // Attribute names are found without regard to case, like paths.
  ASSERT_EQ(ReadExtendedAttribute("c:\\dir\\plain.txt", ".longname", value), Error::None);
  EXPECT_EQ(value, binary);
  ASSERT_EQ(WriteExtendedAttribute("C:\\DIR\\PLAIN.TXT", ".LONGNAME", ""), Error::None);
  ASSERT_EQ(ReadExtendedAttribute("C:\\DIR\\PLAIN.TXT", ".LONGNAME", value), Error::None);
  EXPECT_TRUE(value.empty());
  EXPECT_EQ(ReadExtendedAttribute("C:\\NONE", ".LONGNAME", value), Error::FileNotFound);
  EXPECT_EQ(WriteExtendedAttribute("C:\\DIR\\PLAIN.TXT", "", "x"), Error::InvalidParameter);
  // The attribute word is not one of the named attributes.
  ASSERT_EQ(ReadExtendedAttribute("C:\\DIR\\HIDDEN.TXT", "attr", value), Error::None);
  EXPECT_TRUE(value.empty());
}

TEST_F(FileSystemTest, DrivesKindsSpaceAndLabels) {
  DriveKind kind{};
  // Drive letters are accepted in either case.
  ASSERT_EQ(QueryDriveKind('a', kind), Error::None);
  EXPECT_EQ(kind, DriveKind::Removable);
  ASSERT_EQ(QueryDriveKind('C', kind), Error::None);
  EXPECT_EQ(kind, DriveKind::Fixed);
  EXPECT_EQ(QueryDriveKind('Q', kind), Error::InvalidDrive);
  // A: is a known drive that is not ready, so its kind can be asked for but not its space or
  // label. Q: is no drive of this machine and gives InvalidDrive instead.
  EXPECT_EQ(QueryDriveReady('A'), Error::NotReady);
  EXPECT_EQ(QueryDriveReady('D'), Error::None);

  DriveSpace space;
  ASSERT_EQ(QueryDriveSpace('C', space), Error::None);
  EXPECT_GT(space.totalBytes, 0u);
  EXPECT_LE(space.freeBytes, space.totalBytes);
  // The product is taken in 64 bits; it is zero if either factor was left unset.
  EXPECT_EQ(std::uint64_t{space.bytesPerSector} * space.sectorsPerUnit > 0, true);
  EXPECT_EQ(QueryDriveSpace('A', space), Error::NotReady);
  EXPECT_EQ(QueryDriveSpace('Q', space), Error::InvalidDrive);

  // A free space set for the drive is what it reports, until the host's is given back.
  ASSERT_EQ(SetDriveFreeSpace('c', 1000), Error::None);
  // Set through 'c' and read through 'C', so both letters must lead to the same drive.
  ASSERT_EQ(QueryDriveSpace('C', space), Error::None);
  EXPECT_EQ(space.freeBytes, 1000u);
  EXPECT_EQ(SetDriveFreeSpace('Q', 1000), Error::InvalidDrive);
  ASSERT_EQ(SetDriveFreeSpace('C', std::nullopt), Error::None);
  ASSERT_EQ(QueryDriveSpace('C', space), Error::None);
  // Relies on the host having more than 1000 bytes free, which is how its own figure is told from
  // the one set above.
  EXPECT_GT(space.freeBytes, 1000u);

  std::string label;
  ASSERT_EQ(QueryVolumeLabel('d', label), Error::None);
  EXPECT_EQ(label, "DATA");
  ASSERT_EQ(SetVolumeLabel('D', "BACKUP 2"), Error::None);
  ASSERT_EQ(QueryVolumeLabel('D', label), Error::None);
  EXPECT_EQ(label, "BACKUP 2");
  // Fourteen characters are too many, while the eight of the label set before are accepted.
  // Characters that serve as wildcards are refused as well.
  EXPECT_EQ(SetVolumeLabel('D', "TOO LONG LABEL"), Error::InvalidName);
  EXPECT_EQ(SetVolumeLabel('D', "A*B"), Error::InvalidName);
  EXPECT_EQ(SetVolumeLabel('A', "X"), Error::NotReady);
  EXPECT_EQ(SetVolumeLabel('Q', "X"), Error::InvalidDrive);

  // The label lives in the machine's configuration, for every program of the machine.
  ReloadMachine();
  // The new label of D: has to survive the reload, and C:, which was not touched, keeps its own.
  ASSERT_EQ(QueryVolumeLabel('D', label), Error::None);
  EXPECT_EQ(label, "BACKUP 2");
  ASSERT_EQ(QueryVolumeLabel('C', label), Error::None);
  EXPECT_EQ(label, "SYSTEM");
}

TEST_F(FileSystemTest, RestrictToOwnerTakesOnlyTheOtherAccountsPermissions) {
  struct Case {
    mode_t before;
    mode_t after;
  };
  // A read-only file stays read-only for its owner.
  const Case cases[] = {{0644, 0600}, {0666, 0600}, {0640, 0600}, {0444, 0400}, {0600, 0600}};
  const std::filesystem::path host = machine_.hostPath("C:\\DIR\\Plain.txt");
  // The owner's bits stay and the rest are cleared: 0644 becomes 0600, and 0444 becomes 0400
  // without gaining a write bit. The mode is set and read on the host file directly, so the call
  // under test is the only one that goes through a system path.
  for (const Case& c : cases) {
    ASSERT_EQ(::chmod(host.c_str(), c.before), 0);
    EXPECT_EQ(RestrictToOwner("c:\\dir\\PLAIN.TXT"), Error::None);
    struct stat info {};
    ASSERT_EQ(::stat(host.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.after) << std::oct << c.before;
  }
  EXPECT_EQ(RestrictToOwner("C:\\DIR\\MISSING.TXT"), Error::FileNotFound);
  EXPECT_EQ(RestrictToOwner("C:\\NODIR\\MISSING.TXT"), Error::PathNotFound);
}

// A listing names what a search of every entry finds, with what each entry is and whether a
// plain file has a second name.
TEST_F(FileSystemTest, AListingGivesEveryEntryWithItsKindAndNameCount) {
  // Gives Plain.txt a name count of 2, which the listing must show under both names.
  ASSERT_EQ(LinkFile("C:\\DIR\\PLAIN.TXT", "C:\\DIR\\SUB\\Kept.txt"), Error::None);
  using Kind = DirectoryEntry::Kind;
  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(ListDirectory("c:\\dir", entries), Error::None);
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : entries)
    names.push_back(entry.name);
  // Same names in the same order as a search with the mask that admits every entry of this folder.
  EXPECT_EQ(names, find("C:\\DIR\\*.*", 0x37));
  std::vector<std::tuple<std::string, Kind, std::uint64_t>> seen;
  // Directories are entered with 0 because their count is not part of what is checked.
  for (const DirectoryEntry& entry : entries)
    seen.emplace_back(entry.name, entry.kind, entry.kind == Kind::File ? entry.nameCount : 0);
  const std::vector<std::tuple<std::string, Kind, std::uint64_t>> expected = {
      {"Hidden.txt", Kind::File, 1},   {"Plain.txt", Kind::File, 2}, {"README", Kind::File, 1},
      {"ReadOnly.txt", Kind::File, 1}, {"Sub", Kind::Directory, 0},  {"System.sys", Kind::File, 1},
  };
  EXPECT_EQ(seen, expected);

  ASSERT_EQ(ListDirectory("C:\\DIR\\SUB", entries), Error::None);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Inner.txt");
  EXPECT_EQ(entries[1].nameCount, 2u);
  EXPECT_EQ(ListDirectory("C:\\NODIR", entries), Error::PathNotFound);
  // entries still held the two names of the last listing, so a failed call has to empty the list
  // and not leave old results in it.
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(ListDirectory("C:\\DIR\\README", entries), Error::PathNotFound);
  EXPECT_EQ(ListDirectory("Q:\\", entries), Error::InvalidDrive);
}

// Host links in a drive folder: to a folder and a file beside the machine (outside it), to
// nowhere, and to another drive of the machine.
class HostLinkTest : public testing::LinksBesideMachine {
 protected:
  // The files outside hold "secret" and the one on D: holds "inside", so the contents alone tell
  // where a call ended up. OUTDIR, OUTFILE and DANGLING lead out of the machine; INSIDE leads to a
  // folder of drive D:.
  void SetUp() override {
    std::filesystem::create_directories(outside_ / "dir");
    std::ofstream(outside_ / "dir" / "secret.txt") << "secret";
    std::ofstream(outside_ / "file.txt") << "secret";
    machine_.writeFile("C:\\LINKS\\PLAIN.TXT", "plain");
    machine_.writeFile("D:\\DATA\\IN.TXT", "inside");
    link(outside_ / "dir", "C:\\LINKS\\OUTDIR");
    link(outside_ / "file.txt", "C:\\LINKS\\OUTFILE");
    link(outside_ / "none.txt", "C:\\LINKS\\DANGLING");
    link(machine_.hostPath("D:\\DATA"), "C:\\LINKS\\INSIDE");
  }
};

TEST_F(HostLinkTest, ALinkLeadsOnlyToPlacesInsideTheMachine) {
  struct Case {
    std::string_view path;
    Error expected;
  };
  // A link that leads outside is refused as the last name and also as a directory on the way. A
  // link with a missing target is refused in the same way and not reported as a missing file.
  const Case cases[] = {
      {"C:\\LINKS\\OUTDIR\\SECRET.TXT", Error::AccessDenied},
      {"C:\\LINKS\\OUTDIR", Error::AccessDenied},
      {"C:\\LINKS\\OUTFILE", Error::AccessDenied},
      {"C:\\LINKS\\DANGLING", Error::AccessDenied},
      {"C:\\LINKS\\INSIDE\\IN.TXT", Error::None},
  };
  for (const auto& c : cases) {
    ResolvedPath resolved;
    EXPECT_EQ(ResolvePath(c.path, resolved), c.expected) << c.path;
    File file;
    // OpenOrCreate makes this strict: an open that followed DANGLING would create none.txt outside
    // the machine, which is checked after the loop.
    EXPECT_EQ(file.open(c.path, Access::ReadWrite, Share::DenyNone, Disposition::OpenOrCreate),
              c.expected)
        << c.path;
  }
  EXPECT_EQ(CreateDirectory("C:\\LINKS\\OUTDIR\\NEW"), Error::AccessDenied);
  EXPECT_FALSE(std::filesystem::exists(outside_ / "none.txt"));
  EXPECT_FALSE(std::filesystem::exists(outside_ / "dir" / "NEW"));
  std::string contents;
  EXPECT_EQ(ReadWholeFile("C:\\LINKS\\INSIDE\\IN.TXT", contents), Error::None);
  EXPECT_EQ(contents, "inside");
}

// What a path names is told by the link's target, never by the link itself; a missing name is
// "file not found" only where its directory exists, also when a link leads to that directory.
TEST_F(HostLinkTest, PathInfoGoesThroughLinksInsideTheMachine) {
  link(machine_.hostPath("D:\\DATA\\IN.TXT"), "C:\\LINKS\\INFILE");
  FileInfo info;
  ASSERT_EQ(QueryPathInfo("C:\\LINKS\\INFILE", info), Error::None);
  // The six bytes of "inside": the size is that of the file on D:, not of the link.
  EXPECT_EQ(info.size, 6u);
  EXPECT_EQ(info.attributes & attr::kDirectory, 0u);
  ASSERT_EQ(QueryPathInfo("C:\\LINKS\\INSIDE", info), Error::None);
  EXPECT_NE(info.attributes & attr::kDirectory, 0u);
  EXPECT_EQ(QueryPathInfo("C:\\LINKS\\INSIDE\\NONE.TXT", info), Error::FileNotFound);
  // PLAIN.TXT is a file, so nothing can lie below it and the directory part of the path counts as
  // missing.
  EXPECT_EQ(QueryPathInfo("C:\\LINKS\\PLAIN.TXT\\NONE.TXT", info), Error::PathNotFound);
  EXPECT_EQ(SetPathAttributes("C:\\LINKS\\INSIDE\\NONE.TXT", 0), Error::FileNotFound);
  EXPECT_EQ(DeleteFile("C:\\LINKS\\INSIDE\\NONE.TXT"), Error::FileNotFound);
}

TEST_F(HostLinkTest, SearchesListLinksAsThemselvesAndDeletesRemoveOnlyTheLink) {
  DirectorySearch search;
  FileInfo info;
  std::vector<std::pair<std::string, std::uint32_t>> found;
  // None of the links carries the directory bit here, not even INSIDE, for which QueryPathInfo
  // reports a directory. A program that walks the tree by searching therefore does not step
  // through links.
  for (Error e = search.first("C:\\LINKS\\*", 0x37, info); e == Error::None;
       e = search.next(info)) {
    found.emplace_back(info.name, info.attributes & attr::kDirectory);
  }
  const std::vector<std::pair<std::string, std::uint32_t>> expected = {
      {"DANGLING", 0}, {"INSIDE", 0}, {"OUTDIR", 0}, {"OUTFILE", 0}, {"PLAIN.TXT", 0}};
  EXPECT_EQ(found, expected);
  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(ListDirectory("C:\\LINKS", entries), Error::None);
  ASSERT_EQ(entries.size(), expected.size());
  for (const DirectoryEntry& entry : entries) {
    // The listing marks the links as Other, so PLAIN.TXT is the one entry of another kind.
    EXPECT_EQ(entry.kind == DirectoryEntry::Kind::Other, entry.name != "PLAIN.TXT") << entry.name;
  }

  for (std::string_view name : {"OUTDIR", "OUTFILE", "DANGLING", "INSIDE"}) {
    const std::string path = "C:\\LINKS\\" + std::string(name);
    // A link is removed as a file, even one that leads to a folder. The refusal comes first in
    // each round, because the delete after it takes the entry away.
    EXPECT_EQ(RemoveDirectory(path), Error::PathNotFound) << name;
    EXPECT_EQ(DeleteFile(path), Error::None) << name;
    EXPECT_FALSE(isEntry(path)) << name;
  }
  // What the links led to must still be there, inside the machine as well as outside.
  EXPECT_EQ(machine_.readFile("D:\\DATA\\IN.TXT"), "inside");
  EXPECT_TRUE(std::filesystem::exists(outside_ / "dir" / "secret.txt"));
  EXPECT_TRUE(std::filesystem::exists(outside_ / "file.txt"));
}

// A copy takes its caller's look-up of the target only for that path and only while the moment it
// was made in lasts; what stands at the name still counts as it is now: its attributes, its opens
// and a host link that took its place.
TEST_F(HostLinkTest, ACopyTakesTheCallersLookUpOfItsTargetOnlyWhileItStands) {
  machine_.writeFile("C:\\LINKS\\SUB\\KEPT.TXT", "kept");
  std::filesystem::create_directories(outside_ / "sub");
  std::ofstream(outside_ / "sub" / "KEPT.TXT") << "secret";
  // Swaps a file or a whole folder of the drive for a host link, behind the back of the look-up
  // made before.
  const auto replaceByLink = [this](std::string_view tarvoPath, const std::filesystem::path& to) {
    std::filesystem::remove_all(machine_.hostPath(tarvoPath));
    link(to, tarvoPath);
  };
  // lookedUp is the path resolved beforehand and copiedTo the one given to CopyFile; meanwhile
  // runs between the two and changes what stands at the name.
  struct Case {
    std::string_view name;
    std::string_view lookedUp;
    std::string_view copiedTo;
    bool failIfExists;
    bool momentEnds;  // between the look-up and the copy
    std::function<void()> meanwhile;
    Error expected;
  };
  // Declared outside the loop because one of the cases opens it from its lambda. It is closed at
  // the end of each round, which must also work in the rounds that never opened it.
  File holder;
  const Case cases[] = {
      {"a link in the file's place", "C:\\LINKS\\PLAIN.TXT", "C:\\LINKS\\PLAIN.TXT", false, false,
       [&] { replaceByLink("C:\\LINKS\\PLAIN.TXT", outside_ / "file.txt"); }, Error::AccessDenied},
      {"made read-only since", "C:\\LINKS\\PLAIN.TXT", "C:\\LINKS\\PLAIN.TXT", false, false,
       [] { ASSERT_EQ(SetPathAttributes("C:\\LINKS\\PLAIN.TXT", attr::kReadOnly), Error::None); },
       Error::AccessDenied},
      {"opened denying writes since", "C:\\LINKS\\PLAIN.TXT", "C:\\LINKS\\PLAIN.TXT", false, false,
       [&] {
         ASSERT_EQ(holder.open("C:\\LINKS\\PLAIN.TXT", Access::Read, Share::DenyWrite),
                   Error::None);
       },
       Error::SharingViolation},
      {"a link on the way after the moment", "C:\\LINKS\\SUB\\KEPT.TXT", "C:\\LINKS\\SUB\\KEPT.TXT",
       false, true, [&] { replaceByLink("C:\\LINKS\\SUB", outside_ / "sub"); },
       Error::AccessDenied},
      {"another path", "C:\\LINKS\\FREE.TXT", "C:\\LINKS\\OTHER.TXT", true, false, [] {},
       Error::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case leaves a link to the file outside under this name. Removing the entry first
    // takes away the link alone, and the file can then be written anew.
    std::filesystem::remove(machine_.hostPath("C:\\LINKS\\PLAIN.TXT"));
    machine_.writeFile("C:\\LINKS\\PLAIN.TXT", "plain");
    std::optional<LookupsAtOneMoment> moment(std::in_place);
    RealPlace place;
    ASSERT_EQ(RealPath(c.lookedUp, place), Error::None);
    c.meanwhile();
    // emplace ends the current moment before it begins a new one, so the look-up made above is out
    // of date when the copy runs. In that case SUB has become a link that leads outside, and
    // trusting the old look-up would miss it.
    if (c.momentEnds)
      moment.emplace();
    // The look-up is handed over in every case, also when it is stale or belongs to another path;
    // it is for CopyFile to decide whether it may be used.
    EXPECT_EQ(CopyFile("D:\\DATA\\IN.TXT", c.copiedTo, c.failIfExists, attr::kNormal, &place.found),
              c.expected);
    ASSERT_EQ(holder.close(), Error::None);
    // Undoes the read-only attribute of the second case. After the first case the name is a link
    // that leads outside, where a refusal is no failure, so the result is ignored.
    std::ignore = SetPathAttributes("C:\\LINKS\\PLAIN.TXT", attr::kNormal);
  }
  // The last case resolved FREE.TXT but copied to OTHER.TXT: the data has to land at the path that
  // was asked for, and the other name must stay unused.
  EXPECT_EQ(machine_.readFile("C:\\LINKS\\OTHER.TXT"), "inside");
  EXPECT_FALSE(isEntry("C:\\LINKS\\FREE.TXT"));
  EXPECT_EQ(machine_.readFile("C:\\LINKS\\PLAIN.TXT"), "plain");
  std::string secret;
  std::ifstream(outside_ / "file.txt") >> secret;
  EXPECT_EQ(secret, "secret");
  std::ifstream(outside_ / "sub" / "KEPT.TXT") >> secret;
  EXPECT_EQ(secret, "secret");
  // KEPT.TXT alone: neither the copy nor a temporary of it was put into the folder outside.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside_ / "sub"), {}), 1);
}

TEST_F(HostLinkTest, NoLinkGetsASecondName) {
  for (std::string_view name : {"OUTDIR", "OUTFILE", "DANGLING", "INSIDE"}) {
    // Refused for INSIDE too, although its target lies within the machine: the rule goes by the
    // entry being a link and not by where it leads.
    EXPECT_EQ(LinkFile("C:\\LINKS\\" + std::string(name), "C:\\LINKS\\SECOND"), Error::AccessDenied)
        << name;
    EXPECT_FALSE(isEntry("C:\\LINKS\\SECOND")) << name;
  }
}

}  // namespace
}  // namespace platform
