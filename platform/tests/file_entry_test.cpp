#include "platform/file_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/path.h"
#include "testing/links_beside_machine.h"

namespace platform {
namespace {

class FileEntryTest : public testing::LinksBesideMachine {
 protected:
  void SetUp() override {
    machine_.writeFile("C:\\DIR\\PLAIN.TXT", "plain");
    machine_.writeFile("C:\\DIR\\HIDDEN.TXT", "h");
    machine_.writeFile("C:\\DIR\\READONLY.TXT", "r");
    machine_.writeFile("C:\\DIR\\SUB\\INNER.TXT", "i");
    machine_.writeFile("D:\\DATA\\IN.TXT", "inside");
    ASSERT_EQ(SetPathAttributes("C:\\DIR\\HIDDEN.TXT", attr::kHidden), Error::None);
    ASSERT_EQ(SetPathAttributes("C:\\DIR\\READONLY.TXT", attr::kReadOnly), Error::None);
    std::filesystem::create_directories(outside_);
    std::ofstream(outside_ / "file.txt") << "secret";
    link(outside_ / "file.txt", "C:\\DIR\\OUTFILE");
    link(outside_ / "none.txt", "C:\\DIR\\DANGLING");
    link(machine_.hostPath("D:\\DATA"), "C:\\DIR\\INSIDE");
    link(machine_.hostPath("C:\\DIR\\READONLY.TXT"), "C:\\DIR\\TOREADONLY");
  }
};

// The look tells what the entry is and the delete of what it found answers as a delete by name:
// directories and read-only files stay, host links go themselves and never what they lead to.
TEST_F(FileEntryTest, TheDeleteOfALookAnswersAsTheDeleteByName) {
  struct Case {
    std::string_view path;
    std::uint32_t attributes;
    bool isLink;
    Error deleted;
  };
  const Case cases[] = {
      {"C:\\DIR\\PLAIN.TXT", attr::kNormal, false, Error::None},
      {"C:\\DIR\\HIDDEN.TXT", attr::kHidden, false, Error::None},
      {"C:\\DIR\\READONLY.TXT", attr::kReadOnly, false, Error::AccessDenied},
      {"C:\\DIR\\SUB", attr::kDirectory, false, Error::AccessDenied},
      {"C:\\DIR\\OUTFILE", attr::kNormal, true, Error::None},
      {"C:\\DIR\\DANGLING", attr::kNormal, true, Error::None},
      {"C:\\DIR\\INSIDE", attr::kNormal, true, Error::None},
      {"C:\\DIR\\TOREADONLY", attr::kNormal, true, Error::None},
  };
  for (const Case& c : cases) {
    const LookupsAtOneMoment moment;
    FileEntry entry;
    ASSERT_EQ(LookAtEntry(c.path, entry), Error::None) << c.path;
    EXPECT_EQ(entry.attributes() & ~attr::kArchived, c.attributes) << c.path;
    EXPECT_EQ(entry.isLink(), c.isLink) << c.path;
    EXPECT_EQ(DeleteFile(entry), c.deleted) << c.path;
    EXPECT_EQ(isEntry(c.path), c.deleted != Error::None) << c.path;
  }
  EXPECT_EQ(machine_.readFile("C:\\DIR\\READONLY.TXT"), "r");
  EXPECT_EQ(machine_.readFile("D:\\DATA\\IN.TXT"), "inside");
  EXPECT_TRUE(std::filesystem::exists(outside_ / "file.txt"));
  std::uint32_t attributes = 0;
  ASSERT_EQ(QueryPathAttributes("C:\\DIR\\READONLY.TXT", attributes), Error::None);
  EXPECT_NE(attributes & attr::kReadOnly, 0u);
}

TEST_F(FileEntryTest, NothingToLookAtIsTold) {
  FileEntry entry;
  EXPECT_EQ(LookAtEntry("C:\\DIR\\NONE.TXT", entry), Error::FileNotFound);
  EXPECT_EQ(LookAtEntry("C:\\NODIR\\NONE.TXT", entry), Error::PathNotFound);
  EXPECT_EQ(LookAtEntry("C:\\DIR\\*.TXT", entry), Error::InvalidName);
}

// A file held open is no file to delete, whenever the look at it was taken.
TEST_F(FileEntryTest, AFileInUseStays) {
  const LookupsAtOneMoment moment;
  FileEntry entry;
  ASSERT_EQ(LookAtEntry("C:\\DIR\\PLAIN.TXT", entry), Error::None);
  {
    File user;
    ASSERT_EQ(user.open("C:\\DIR\\PLAIN.TXT", Access::Read, Share::DenyNone), Error::None);
    EXPECT_EQ(DeleteFile(entry), Error::SharingViolation);
  }
  EXPECT_EQ(machine_.readFile("C:\\DIR\\PLAIN.TXT"), "plain");
  EXPECT_EQ(DeleteFile(entry), Error::None);
  EXPECT_FALSE(machine_.exists("C:\\DIR\\PLAIN.TXT"));
}

// A look takes its caller's look-up of the path as it found the entry only for that path and
// only while the moment it was made in lasts, with no name changed since; else it looks again.
// Whichever it took, the delete removes at most what has the name now, never what a host link
// there leads to.
TEST_F(FileEntryTest, ALookTakesTheCallersLookUpOnlyWhileItStands) {
  enum class Since { Nothing, MomentEnded, NameChanged };
  struct Case {
    std::string_view name;
    std::string_view lookedUp;
    Since since;
    bool tookLookUp;  // the entry is the plain file the look-up found, not the link now there
  };
  const Case cases[] = {
      {"the same path in the same moment", "C:\\DIR\\PLAIN.TXT", Since::Nothing, true},
      {"another path", "C:\\DIR\\HIDDEN.TXT", Since::Nothing, false},
      {"after the moment", "C:\\DIR\\PLAIN.TXT", Since::MomentEnded, false},
      {"after a name was changed", "C:\\DIR\\PLAIN.TXT", Since::NameChanged, false},
  };
  // The look-up is handed over as the caller's own, or taken as the thread's last one by code that
  // was handed the path alone.
  for (const bool lastOfTheThread : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << c.name << (lastOfTheThread ? ", the thread's last" : ""));
      machine_.writeFile("C:\\DIR\\PLAIN.TXT", "plain");
      machine_.writeFile("C:\\DIR\\SPARE.TXT", "spare");
      std::optional<LookupsAtOneMoment> moment(std::in_place);
      RealPlace place;
      ASSERT_EQ(RealPath(c.lookedUp, place), Error::None);
      // Another program puts a link to a file outside the machine in the file's place.
      std::filesystem::remove(machine_.hostPath("C:\\DIR\\PLAIN.TXT"));
      link(outside_ / "file.txt", "C:\\DIR\\PLAIN.TXT");
      if (c.since == Since::MomentEnded)
        moment.emplace();
      if (c.since == Since::NameChanged) {
        ASSERT_EQ(DeleteFile("C:\\DIR\\SPARE.TXT"), Error::None);
      }
      FileEntry entry;
      const FoundPath* found = lastOfTheThread ? &LastPathFoundTaken() : &place.found;
      ASSERT_EQ(LookAtEntry("C:\\DIR\\PLAIN.TXT", entry, found), Error::None);
      EXPECT_EQ(entry.isLink(), !c.tookLookUp);
      EXPECT_EQ(DeleteFile(entry), Error::None);
      EXPECT_FALSE(isEntry("C:\\DIR\\PLAIN.TXT"));
      std::string secret;
      std::ifstream(outside_ / "file.txt") >> secret;
      EXPECT_EQ(secret, "secret");
    }
}

// What was set on the file since the look-up is seen all the same: it is read when the file is
// looked at.
TEST_F(FileEntryTest, AFileMadeReadOnlySinceTheLookUpStays) {
  const LookupsAtOneMoment moment;
  RealPlace place;
  ASSERT_EQ(RealPath("C:\\DIR\\PLAIN.TXT", place), Error::None);
  ASSERT_EQ(SetPathAttributes("C:\\DIR\\PLAIN.TXT", attr::kReadOnly), Error::None);
  FileEntry entry;
  ASSERT_EQ(LookAtEntry("C:\\DIR\\PLAIN.TXT", entry, &place.found), Error::None);
  EXPECT_EQ(DeleteFile(entry), Error::AccessDenied);
  EXPECT_EQ(machine_.readFile("C:\\DIR\\PLAIN.TXT"), "plain");
}

// The second name of a look answers as LinkFile by name does, and goes to what the look found.
TEST_F(FileEntryTest, ALooksSecondNameAnswersAsTheLinkByName) {
  struct Case {
    std::string_view path;
    std::string_view to;
    Error linked;
  };
  const Case cases[] = {
      {"C:\\DIR\\PLAIN.TXT", "C:\\DIR\\SUB\\Kept.txt", Error::None},
      {"C:\\DIR\\HIDDEN.TXT", "C:\\DIR\\SUB\\INNER.TXT", Error::FileExists},
      {"C:\\DIR\\HIDDEN.TXT", "C:\\DIR\\SUB\\inner.txt", Error::FileExists},
      {"C:\\DIR\\HIDDEN.TXT", "C:\\NODIR\\X", Error::PathNotFound},
      {"C:\\DIR\\HIDDEN.TXT", "D:\\X", Error::NotSameDevice},
      {"C:\\DIR\\SUB", "C:\\X", Error::AccessDenied},
      {"C:\\DIR\\INSIDE", "C:\\X", Error::AccessDenied},
      {"C:\\DIR\\OUTFILE", "C:\\X", Error::AccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FileEntry entry;
    ASSERT_EQ(LookAtEntry(c.path, entry), Error::None);
    EXPECT_EQ(LinkFile(entry, c.to), c.linked);
  }
  EXPECT_TRUE(IsSameFile("C:\\DIR\\PLAIN.TXT", "C:\\DIR\\SUB\\KEPT.TXT"));
  EXPECT_EQ(machine_.readFile("C:\\DIR\\SUB\\INNER.TXT"), "i");
  EXPECT_FALSE(isEntry("C:\\X"));
  EXPECT_FALSE(isEntry("D:\\X"));
}

// A file that another program writes, or keeps from readers, is in the middle of a change: it gets
// no second name. One that others only read does.
TEST_F(FileEntryTest, AFileBeingWrittenGetsNoSecondName) {
  struct Case {
    Access access;
    Share share;
    Error linked;
  };
  const Case cases[] = {
      {Access::Write, Share::DenyNone, Error::SharingViolation},
      {Access::ReadWrite, Share::DenyWrite, Error::SharingViolation},
      {Access::Read, Share::DenyRead, Error::SharingViolation},
      {Access::Read, Share::DenyWrite, Error::None},
      {Access::Read, Share::DenyNone, Error::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.access) * 10 + static_cast<int>(c.share));
    FileEntry entry;
    ASSERT_EQ(LookAtEntry("C:\\DIR\\PLAIN.TXT", entry), Error::None);
    File user;
    ASSERT_EQ(user.open("C:\\DIR\\PLAIN.TXT", c.access, c.share), Error::None);
    EXPECT_EQ(LinkFile(entry, "C:\\DIR\\KEPT.TXT"), c.linked);
    EXPECT_EQ(isEntry("C:\\DIR\\KEPT.TXT"), c.linked == Error::None);
    if (c.linked == Error::None) {
      ASSERT_EQ(user.close(), Error::None);
      ASSERT_EQ(DeleteFile("C:\\DIR\\KEPT.TXT"), Error::None);
    }
  }
}

// The second name goes to the file the look found or to none: a file put in its place since is
// not the one that was looked at.
TEST_F(FileEntryTest, ASecondNameIsNeverGivenToAFileThatTookTheNameSince) {
  FileEntry entry;
  ASSERT_EQ(LookAtEntry("C:\\DIR\\PLAIN.TXT", entry), Error::None);
  machine_.writeFile("C:\\NEW.TXT", "new");
  std::filesystem::rename(machine_.hostPath("C:\\NEW.TXT"),
                          machine_.hostPath("C:\\DIR\\PLAIN.TXT"));
  EXPECT_EQ(LinkFile(entry, "C:\\DIR\\KEPT.TXT"), Error::AccessDenied);
  EXPECT_FALSE(isEntry("C:\\DIR\\KEPT.TXT"));
  std::filesystem::remove(machine_.hostPath("C:\\DIR\\PLAIN.TXT"));
  EXPECT_EQ(LinkFile(entry, "C:\\DIR\\KEPT.TXT"), Error::FileNotFound);
}

// A directory on the way that another program replaces by a host link after the look never lets
// the delete reach through the link: the name goes from the directory the look found it in, or
// nothing goes.
TEST_F(FileEntryTest, ADirectoryReplacedByALinkSinceTheLookLeadsTheDeleteNowhere) {
  for (const bool deletedThereBefore : {false, true}) {
    SCOPED_TRACE(deletedThereBefore ? "after a delete in the directory" : "first delete there");
    machine_.writeFile("C:\\DIR\\SUB\\INNER.TXT", "i");
    machine_.writeFile("C:\\DIR\\SUB\\SPARE.TXT", "s");
    std::filesystem::create_directories(outside_ / "sub");
    std::ofstream(outside_ / "sub" / "INNER.TXT") << "secret";
    const LookupsAtOneMoment moment;
    if (deletedThereBefore) {
      ASSERT_EQ(DeleteFile("C:\\DIR\\SUB\\SPARE.TXT"), Error::None);
    }
    FileEntry entry;
    ASSERT_EQ(LookAtEntry("C:\\DIR\\SUB\\INNER.TXT", entry), Error::None);
    std::filesystem::rename(machine_.hostPath("C:\\DIR\\SUB"), machine_.hostPath("C:\\DIR\\OLD"));
    link(outside_ / "sub", "C:\\DIR\\SUB");

    const Error deleted = DeleteFile(entry);
    EXPECT_TRUE(deleted == Error::None || deleted == Error::FileNotFound) << Code(deleted);
    std::string secret;
    std::ifstream(outside_ / "sub" / "INNER.TXT") >> secret;
    EXPECT_EQ(secret, "secret");

    std::filesystem::remove(machine_.hostPath("C:\\DIR\\SUB"));
    std::filesystem::remove_all(machine_.hostPath("C:\\DIR\\OLD"));
    std::filesystem::remove_all(outside_ / "sub");
  }
}

// Another program moves the directory the last delete went in and makes a new one of its name:
// the next name of that path is looked at and deleted in the new directory, never in the one the
// thread still holds open.
TEST_F(FileEntryTest, ADirectoryMovedBetweenTwoDeletesIsNotLookedInAnyMore) {
  machine_.writeFile("C:\\DIR\\SUB\\NEXT", "a file in the old directory");
  const auto deleteByLook = [](std::string_view path) {
    FileEntry entry;
    const Error looked = LookAtEntry(path, entry);
    return Failed(looked) ? looked : DeleteFile(entry);
  };
  ASSERT_EQ(deleteByLook("C:\\DIR\\SUB\\INNER.TXT"), Error::None);
  std::filesystem::rename(machine_.hostPath("C:\\DIR\\SUB"), machine_.hostPath("C:\\DIR\\OLD"));
  std::filesystem::create_directories(machine_.hostPath("C:\\DIR\\SUB\\NEXT"));
  machine_.writeFile("C:\\DIR\\SUB\\ONLYNEW.TXT", "new");

  FileEntry next;
  ASSERT_EQ(LookAtEntry("C:\\DIR\\SUB\\NEXT", next), Error::None);
  EXPECT_TRUE(next.isDirectory());
  EXPECT_EQ(DeleteFile(next), Error::AccessDenied);
  EXPECT_EQ(deleteByLook("C:\\DIR\\SUB\\ONLYNEW.TXT"), Error::None);
  EXPECT_TRUE(std::filesystem::exists(machine_.hostPath("C:\\DIR\\OLD\\NEXT")));
  EXPECT_FALSE(std::filesystem::exists(machine_.hostPath("C:\\DIR\\SUB\\ONLYNEW.TXT")));
}

// Only a plain file that may be deleted is handed to another thread; anything else is deleted the
// ordinary way, which tells why it stays.
TEST_F(FileEntryTest, ARemovalIsPreparedOnlyForAWritableFileOfItsOwn) {
  struct Case {
    std::string_view path;
    bool prepared;
  };
  const Case cases[] = {
      {"C:\\DIR\\PLAIN.TXT", true},     {"C:\\DIR\\HIDDEN.TXT", true},
      {"C:\\DIR\\READONLY.TXT", false}, {"C:\\DIR\\SUB", false},
      {"C:\\DIR\\OUTFILE", false},      {"C:\\DIR\\DANGLING", false},
      {"C:\\DIR\\TOREADONLY", false},
  };
  for (const Case& c : cases) {
    const LookupsAtOneMoment moment;
    FileEntry entry;
    ASSERT_EQ(LookAtEntry(c.path, entry), Error::None) << c.path;
    FileRemoval removal;
    EXPECT_EQ(PrepareRemoval(entry, removal), c.prepared) << c.path;
  }
}

// The removal made on another thread takes the file the look found or nothing: whatever took its
// name since stays, and so does a file in use or made read-only since. The looking thread learns
// the name is gone once it reads the change notices again.
TEST_F(FileEntryTest, ARemovalOnAnotherThreadTakesOnlyTheFileThatWasLookedAt) {
  enum class Since { Nothing, AnotherFile, ALink, Removed, InUse, MadeReadOnly, DirectoryMoved };
  struct Case {
    std::string_view name;
    Since since;
    Error removed;
  };
  const Case cases[] = {
      {"nothing", Since::Nothing, Error::None},
      {"another file took the name", Since::AnotherFile, Error::FileNotFound},
      {"a host link took the name", Since::ALink, Error::FileNotFound},
      {"the file went", Since::Removed, Error::FileNotFound},
      {"the file is in use", Since::InUse, Error::SharingViolation},
      {"the file was made read-only", Since::MadeReadOnly, Error::AccessDenied},
      {"a new directory took the directory's name", Since::DirectoryMoved, Error::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(machine_.hostPath("C:\\DIR\\SUB"));
    std::filesystem::remove_all(machine_.hostPath("C:\\DIR\\OLD"));
    machine_.writeFile("C:\\DIR\\SUB\\F.TXT", "looked at");
    const LookupsAtOneMoment moment;
    FileEntry entry;
    ASSERT_EQ(LookAtEntry("C:\\DIR\\SUB\\F.TXT", entry), Error::None);
    FileRemoval removal;
    ASSERT_TRUE(PrepareRemoval(entry, removal));
    std::optional<File> user;
    switch (c.since) {
      case Since::Nothing:
        break;
      case Since::AnotherFile:
        machine_.writeFile("C:\\NEW.TXT", "new");
        std::filesystem::rename(machine_.hostPath("C:\\NEW.TXT"),
                                machine_.hostPath("C:\\DIR\\SUB\\F.TXT"));
        break;
      case Since::ALink:
        std::filesystem::remove(machine_.hostPath("C:\\DIR\\SUB\\F.TXT"));
        link(outside_ / "file.txt", "C:\\DIR\\SUB\\F.TXT");
        break;
      case Since::Removed:
        std::filesystem::remove(machine_.hostPath("C:\\DIR\\SUB\\F.TXT"));
        break;
      case Since::InUse:
        user.emplace();
        ASSERT_EQ(user->open("C:\\DIR\\SUB\\F.TXT", Access::Read, Share::DenyNone), Error::None);
        break;
      case Since::MadeReadOnly:
        ASSERT_EQ(SetPathAttributes("C:\\DIR\\SUB\\F.TXT", attr::kReadOnly), Error::None);
        break;
      case Since::DirectoryMoved:
        std::filesystem::rename(machine_.hostPath("C:\\DIR\\SUB"),
                                machine_.hostPath("C:\\DIR\\OLD"));
        machine_.writeFile("C:\\DIR\\SUB\\F.TXT", "new");
        break;
    }
    Error removed = Error::None;
    std::thread([&] {
      HeldForRemoval held;
      removed = OpenForRemoval(removal, held);
      if (!Failed(removed))
        removed = RemoveHeld(removal, held);
    }).join();
    EXPECT_EQ(removed, c.removed) << Code(removed);
    switch (c.since) {
      case Since::Nothing:
        OthersMayHaveChangedNames();
        EXPECT_EQ(LookAtEntry("C:\\DIR\\SUB\\F.TXT", entry), Error::FileNotFound);
        break;
      case Since::AnotherFile:
      case Since::DirectoryMoved:
        EXPECT_EQ(machine_.readFile("C:\\DIR\\SUB\\F.TXT"), "new");
        EXPECT_EQ(isEntry("C:\\DIR\\OLD\\F.TXT"), false);
        break;
      case Since::ALink:
        EXPECT_TRUE(isEntry("C:\\DIR\\SUB\\F.TXT"));
        EXPECT_TRUE(std::filesystem::exists(outside_ / "file.txt"));
        break;
      case Since::Removed:
        break;
      case Since::InUse:
      case Since::MadeReadOnly:
        EXPECT_EQ(machine_.readFile("C:\\DIR\\SUB\\F.TXT"), "looked at");
        break;
    }
    if (c.since == Since::MadeReadOnly) {
      ASSERT_EQ(SetPathAttributes("C:\\DIR\\SUB\\F.TXT", attr::kNormal), Error::None);
    }
  }
}

// A file that another program began to use after the checks, while its removal waited for the
// removals before it, stays.
TEST_F(FileEntryTest, AFileTakenIntoUseAfterTheChecksOfItsRemovalStays) {
  const LookupsAtOneMoment moment;
  FileEntry entry;
  ASSERT_EQ(LookAtEntry("C:\\DIR\\PLAIN.TXT", entry), Error::None);
  FileRemoval removal;
  ASSERT_TRUE(PrepareRemoval(entry, removal));
  HeldForRemoval held;
  ASSERT_EQ(OpenForRemoval(removal, held), Error::None);
  File user;
  ASSERT_EQ(user.open("C:\\DIR\\PLAIN.TXT", Access::Read, Share::DenyNone), Error::None);
  EXPECT_EQ(RemoveHeld(removal, held), Error::SharingViolation);
  EXPECT_EQ(machine_.readFile("C:\\DIR\\PLAIN.TXT"), "plain");
}

}  // namespace
}  // namespace platform
