#include "platform/filesystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"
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

  ASSERT_EQ(SetCurrentDirectory("C:\\DIR\\SUB"), Error::None);
  EXPECT_EQ(find("*.*", 0x21), Names{"Inner.txt"});

  Error error = Error::None;
  EXPECT_TRUE(find("C:\\DIR\\*.BAK", 0x37, &error).empty());
  EXPECT_EQ(error, Error::NoMoreFiles);
  find("C:\\NODIR\\*.*", 0x37, &error);
  EXPECT_EQ(error, Error::PathNotFound);
  find("Q:\\*.*", 0x37, &error);
  EXPECT_EQ(error, Error::InvalidDrive);
  find("C:\\*\\*.*", 0x37, &error);
  EXPECT_EQ(error, Error::InvalidName);

  DirectorySearch unused;
  FileInfo info;
  EXPECT_EQ(unused.next(info), Error::InvalidHandle);
}

TEST_F(FileSystemTest, PathInfoAttributesAndDates) {
  FileInfo info;
  ASSERT_EQ(QueryPathInfo("c:\\dir\\plain.txt", info), Error::None);
  EXPECT_EQ(info.name, "Plain.txt");
  EXPECT_EQ(info.size, 5u);
  EXPECT_EQ(info.attributes, attr::kNormal);
  ASSERT_EQ(QueryPathInfo("C:\\DIR\\SUB", info), Error::None);
  EXPECT_EQ(info.attributes, attr::kDirectory);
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
  ASSERT_EQ(SetPathAttributes("C:\\DIR\\PLAIN.TXT", attr::kNormal), Error::None);
  ASSERT_EQ(QueryPathInfo("C:\\DIR\\PLAIN.TXT", info), Error::None);
  EXPECT_EQ(info.attributes, attr::kNormal);
  EXPECT_EQ(SetPathAttributes("C:\\DIR\\NONE", attr::kHidden), Error::FileNotFound);

  ASSERT_EQ(SetPathTimes("C:\\DIR\\PLAIN.TXT", FileDate{1996, 2, 29}, FileTime{13, 45, 29}),
            Error::None);
  ASSERT_EQ(QueryPathInfo("C:\\DIR\\PLAIN.TXT", info), Error::None);
  EXPECT_EQ(info.lastWriteDate.year, 1996);
  EXPECT_EQ(info.lastWriteDate.month, 2);
  EXPECT_EQ(info.lastWriteDate.day, 29);
  EXPECT_EQ(info.lastWriteTime.hours, 13);
  EXPECT_EQ(info.lastWriteTime.minutes, 45);
  EXPECT_EQ(info.lastWriteTime.twoSeconds, 29);
  for (const auto& [date, time] :
       {std::pair{FileDate{1997, 2, 29}, FileTime{}}, std::pair{FileDate{1979, 1, 1}, FileTime{}},
        std::pair{FileDate{2000, 13, 1}, FileTime{}},
        std::pair{FileDate{2000, 1, 1}, FileTime{24, 0, 0}},
        std::pair{FileDate{2000, 1, 1}, FileTime{0, 0, 30}}}) {
    EXPECT_EQ(SetPathTimes("C:\\DIR\\PLAIN.TXT", date, time), Error::InvalidParameter);
  }
}

TEST_F(FileSystemTest, DirectoriesAreMadeAndRemoved) {
  EXPECT_EQ(CreateDirectory("C:\\New"), Error::None);
  EXPECT_TRUE(machine_.exists("C:\\New"));
  EXPECT_EQ(CreateDirectory("c:\\NEW"), Error::AccessDenied);  // already there
  EXPECT_EQ(CreateDirectory("C:\\DIR\\PLAIN.TXT"), Error::AccessDenied);
  EXPECT_EQ(CreateDirectory("C:\\A\\B"), Error::PathNotFound);
  EXPECT_EQ(RemoveDirectory("C:\\DIR"), Error::DirectoryNotEmpty);
  EXPECT_EQ(RemoveDirectory("C:\\DIR\\PLAIN.TXT"), Error::PathNotFound);
  EXPECT_EQ(RemoveDirectory("C:\\"), Error::AccessDenied);
  ASSERT_EQ(SetCurrentDirectory("C:\\NEW"), Error::None);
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
  EXPECT_TRUE(machine_.exists("C:\\MOVED.TXT"));
  EXPECT_FALSE(machine_.exists("C:\\Moved.txt"));
  EXPECT_EQ(MoveFile("C:\\MOVED.TXT", "C:\\DIR\\README"), Error::AccessDenied);
  EXPECT_EQ(MoveFile("C:\\MOVED.TXT", "D:\\MOVED.TXT"), Error::NotSameDevice);
  EXPECT_EQ(MoveFile("C:\\NONE", "C:\\X"), Error::FileNotFound);
  EXPECT_EQ(MoveFile("C:\\MOVED.TXT", "C:\\NODIR\\X"), Error::PathNotFound);
  EXPECT_EQ(MoveFile("C:\\DIR", "C:\\DIR\\SUB\\DIR"), Error::AccessDenied);
  EXPECT_EQ(MoveFile("C:\\DIR", "C:\\Renamed"), Error::None);
  EXPECT_TRUE(machine_.exists("C:\\Renamed\\Sub\\Inner.txt"));
  {
    File open;
    ASSERT_EQ(open.open("C:\\MOVED.TXT", Access::Read, Share::DenyNone), Error::None);
    EXPECT_EQ(MoveFile("C:\\MOVED.TXT", "C:\\X"), Error::SharingViolation);
  }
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

  EXPECT_EQ(CopyFile("C:\\DIR\\PLAIN.TXT", "D:\\COPY.TXT"), Error::AccessDenied);  // read-only
  EXPECT_EQ(CopyFile("C:\\DIR\\PLAIN.TXT", "C:\\DIR\\README", true), Error::FileExists);
  ASSERT_EQ(CopyFile("C:\\DIR\\PLAIN.TXT", "C:\\DIR\\README"), Error::None);
  EXPECT_EQ(machine_.readFile("C:\\DIR\\README"), "plain");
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

TEST_F(FileSystemTest, ReplaceRenamesOverATargetThatCouldBeWritten) {
  machine_.writeFile("C:\\DIR\\NEW.TMP", "new");
  ASSERT_EQ(ReplaceFile("C:\\DIR\\NEW.TMP", "c:\\dir\\plain.txt"), Error::None);
  EXPECT_EQ(machine_.readFile("C:\\DIR\\Plain.txt"), "new");  // the stored name is kept
  EXPECT_FALSE(machine_.exists("C:\\DIR\\NEW.TMP"));
  machine_.writeFile("C:\\DIR\\NEW.TMP", "fresh");
  ASSERT_EQ(ReplaceFile("C:\\DIR\\NEW.TMP", "C:\\DIR\\FRESH.TXT"), Error::None);
  EXPECT_EQ(machine_.readFile("C:\\DIR\\FRESH.TXT"), "fresh");

  machine_.writeFile("C:\\DIR\\NEW.TMP", "refused");
  struct Case {
    const char* target;
    Error error;
  };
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
    ASSERT_EQ(open.open("C:\\DIR\\README", Access::Read, Share::DenyWrite), Error::None);
    EXPECT_EQ(ReplaceFile("C:\\DIR\\NEW.TMP", "C:\\DIR\\README"), Error::SharingViolation);
  }
  EXPECT_EQ(machine_.readFile("C:\\DIR\\README"), "readme");
  EXPECT_EQ(machine_.readFile("C:\\DIR\\NEW.TMP"), "refused");
  EXPECT_EQ(ReplaceFile("C:\\NONE", "C:\\X"), Error::FileNotFound);
}

TEST_F(FileSystemTest, ExtendedAttributesByName) {
  std::string value;
  ASSERT_EQ(ReadExtendedAttribute("C:\\DIR\\PLAIN.TXT", ".LONGNAME", value), Error::None);
  EXPECT_TRUE(value.empty());
  const std::string binary("\xFD\xFF\x05\x00Hello", 9);
  ASSERT_EQ(WriteExtendedAttribute("C:\\DIR\\PLAIN.TXT", ".LONGNAME", binary), Error::None);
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
  ASSERT_EQ(QueryDriveKind('a', kind), Error::None);
  EXPECT_EQ(kind, DriveKind::Removable);
  ASSERT_EQ(QueryDriveKind('C', kind), Error::None);
  EXPECT_EQ(kind, DriveKind::Fixed);
  EXPECT_EQ(QueryDriveKind('Q', kind), Error::InvalidDrive);
  EXPECT_EQ(QueryDriveReady('A'), Error::NotReady);
  EXPECT_EQ(QueryDriveReady('D'), Error::None);

  DriveSpace space;
  ASSERT_EQ(QueryDriveSpace('C', space), Error::None);
  EXPECT_GT(space.totalBytes, 0u);
  EXPECT_LE(space.freeBytes, space.totalBytes);
  EXPECT_EQ(std::uint64_t{space.bytesPerSector} * space.sectorsPerUnit > 0, true);
  EXPECT_EQ(QueryDriveSpace('A', space), Error::NotReady);
  EXPECT_EQ(QueryDriveSpace('Q', space), Error::InvalidDrive);

  std::string label;
  ASSERT_EQ(QueryVolumeLabel('d', label), Error::None);
  EXPECT_EQ(label, "DATA");
  ASSERT_EQ(SetVolumeLabel('D', "BACKUP 2"), Error::None);
  ASSERT_EQ(QueryVolumeLabel('D', label), Error::None);
  EXPECT_EQ(label, "BACKUP 2");
  EXPECT_EQ(SetVolumeLabel('D', "TOO LONG LABEL"), Error::InvalidName);
  EXPECT_EQ(SetVolumeLabel('D', "A*B"), Error::InvalidName);
  EXPECT_EQ(SetVolumeLabel('A', "X"), Error::NotReady);
  EXPECT_EQ(SetVolumeLabel('Q', "X"), Error::InvalidDrive);

  // The label lives in the machine's configuration, for every program of the machine.
  ReloadMachine();
  ASSERT_EQ(QueryVolumeLabel('D', label), Error::None);
  EXPECT_EQ(label, "BACKUP 2");
  ASSERT_EQ(QueryVolumeLabel('C', label), Error::None);
  EXPECT_EQ(label, "SYSTEM");
}

// Host links in a drive folder: to a folder and a file beside the machine (outside it), to
// nowhere, and to another drive of the machine.
class HostLinkTest : public ::testing::Test {
 protected:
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
  void TearDown() override { std::filesystem::remove_all(outside_); }

  void link(const std::filesystem::path& to, std::string_view tarvoPath) {
    std::filesystem::create_symlink(to, machine_.hostPath(tarvoPath));
  }
  bool isEntry(std::string_view tarvoPath) {
    std::error_code error;
    return std::filesystem::symlink_status(machine_.hostPath(tarvoPath), error).type() !=
           std::filesystem::file_type::not_found;
  }

  TempMachine machine_;
  std::filesystem::path outside_ = machine_.root().string() + "-outside";
};

TEST_F(HostLinkTest, ALinkLeadsOnlyToPlacesInsideTheMachine) {
  struct Case {
    std::string_view path;
    Error expected;
  };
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

TEST_F(HostLinkTest, SearchesListLinksAsThemselvesAndDeletesRemoveOnlyTheLink) {
  DirectorySearch search;
  FileInfo info;
  std::vector<std::pair<std::string, std::uint32_t>> found;
  for (Error e = search.first("C:\\LINKS\\*", 0x37, info); e == Error::None;
       e = search.next(info)) {
    found.emplace_back(info.name, info.attributes & attr::kDirectory);
  }
  const std::vector<std::pair<std::string, std::uint32_t>> expected = {
      {"DANGLING", 0}, {"INSIDE", 0}, {"OUTDIR", 0}, {"OUTFILE", 0}, {"PLAIN.TXT", 0}};
  EXPECT_EQ(found, expected);

  for (std::string_view name : {"OUTDIR", "OUTFILE", "DANGLING", "INSIDE"}) {
    const std::string path = "C:\\LINKS\\" + std::string(name);
    EXPECT_EQ(RemoveDirectory(path), Error::PathNotFound) << name;
    EXPECT_EQ(DeleteFile(path), Error::None) << name;
    EXPECT_FALSE(isEntry(path)) << name;
  }
  EXPECT_EQ(machine_.readFile("D:\\DATA\\IN.TXT"), "inside");
  EXPECT_TRUE(std::filesystem::exists(outside_ / "dir" / "secret.txt"));
  EXPECT_TRUE(std::filesystem::exists(outside_ / "file.txt"));
}

}  // namespace
}  // namespace platform
