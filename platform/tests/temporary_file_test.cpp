#include "platform/temporary_file.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/filesystem.h"
#include "platform/ini_profile.h"
#include "platform/path.h"
#include "testing/temp_machine.h"

namespace platform {
namespace {

constexpr std::string_view kTarget = "C:\\DIR\\PROFILE.INI";

// Takes from this process the privilege to search every folder, which ordinary users lack: files
// it opened before are no longer its own to link by their descriptor alone.
bool DropSearchPrivilege() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0)
    return false;
  data[CAP_TO_INDEX(CAP_DAC_READ_SEARCH)].effective &= ~CAP_TO_MASK(CAP_DAC_READ_SEARCH);
  return ::syscall(SYS_capset, &header, data) == 0;
}

class TemporaryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.writeFile("C:\\DIR\\OTHER.DAT", "other");
    IniProfile profile;
    ASSERT_EQ(profile.open(kTarget), Error::None);
    ASSERT_EQ(profile.close(), Error::None);
    ResolvedPath resolved;
    ASSERT_EQ(ResolvePath(kTarget, resolved), Error::None);
    target_ = resolved.hostPath;
  }

  std::vector<std::string> temporaries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(target_.parent_path())) {
      if (IsTemporaryName(entry.path().filename().native()))
        names.push_back(entry.path().filename());
    }
    return names;
  }

  // A process that makes a temporary of `target_` and then either ends without removing it, as
  // a killed writer would, or stays (holding it) until killed.
  class Writer {
   public:
    Writer(const std::filesystem::path& target, bool stays) {
      int ready[2];
      EXPECT_EQ(::pipe(ready), 0);
      pid_ = ::fork();
      if (pid_ == 0) {
        TemporaryFile temp;
        const bool made = temp.create(target, NewFileAccess::ByUmask) == Error::None &&
                          temp.write("partial") == Error::None;
        (void)!::write(ready[1], made ? "1" : "0", 1);
        while (stays)
          ::pause();
        ::_exit(0);  // no destructors: the temporary stays behind
      }
      ::close(ready[1]);
      char made = '0';
      EXPECT_EQ(::read(ready[0], &made, 1), 1);
      ::close(ready[0]);
      EXPECT_EQ(made, '1');
    }
    ~Writer() { end(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void end() {
      if (pid_ <= 0)
        return;
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }

   private:
    pid_t pid_ = -1;
  };

  testing::TempMachine machine_;
  std::filesystem::path target_;
};

TEST_F(TemporaryFileTest, AReplacementTakesTheTargetsPlaceAndAnAbandonedOneGoes) {
  {
    TemporaryFile temp;
    ASSERT_EQ(temp.create(target_, NewFileAccess::ByUmask), Error::None);
    EXPECT_TRUE(IsTemporaryName(temp.path().filename().native()));
    EXPECT_EQ(temp.path().parent_path(), target_.parent_path());
    ASSERT_EQ(temp.write("new"), Error::None);
    ASSERT_EQ(temp.replaceTarget(), Error::None);
  }
  EXPECT_EQ(machine_.readFile(kTarget), "new");
  {
    TemporaryFile abandoned;
    ASSERT_EQ(abandoned.create(target_, NewFileAccess::ByUmask), Error::None);
    ASSERT_EQ(abandoned.write("never"), Error::None);
    EXPECT_EQ(temporaries().size(), 1u);
  }
  EXPECT_TRUE(temporaries().empty());
  EXPECT_EQ(machine_.readFile(kTarget), "new");

  TemporaryFile first;
  ASSERT_EQ(first.create(target_.parent_path() / "FRESH.DAT", NewFileAccess::ByUmask), Error::None);
  ASSERT_EQ(first.write("first"), Error::None);
  EXPECT_EQ(first.publishIfAbsent(), Error::None);
  TemporaryFile second;
  ASSERT_EQ(second.create(target_.parent_path() / "FRESH.DAT", NewFileAccess::ByUmask),
            Error::None);
  EXPECT_EQ(second.publishIfAbsent(), Error::FileExists);
  EXPECT_EQ(machine_.readFile("C:\\DIR\\FRESH.DAT"), "first");
  EXPECT_TRUE(temporaries().empty());

  TemporaryFile nowhere;
  EXPECT_EQ(nowhere.create(target_.parent_path() / "NODIR" / "X", NewFileAccess::ByUmask),
            Error::PathNotFound);
}

// Told that the target's name is taken, an unnamed temporary replaces the target through a name
// of its own; a name that is free after all takes it just the same.
TEST_F(TemporaryFileTest, AReplacementToldTheNameIsTakenPlacesItWhateverStandsThere) {
  const std::filesystem::path target = target_.parent_path() / "TOLD.DAT";
  for (const bool taken : {true, false}) {
    SCOPED_TRACE(taken ? "taken" : "free");
    std::filesystem::remove(target);
    if (taken)
      machine_.writeFile("C:\\DIR\\TOLD.DAT", "old");
    TemporaryFile temp;
    ASSERT_EQ(temp.createUnnamed(target, NewFileAccess::ByUmask), Error::None);
    ASSERT_EQ(temp.write("new"), Error::None);
    ASSERT_EQ(temp.replaceTarget(TemporaryFile::TargetName::Taken), Error::None);
    EXPECT_EQ(machine_.readFile("C:\\DIR\\TOLD.DAT"), "new");
    EXPECT_TRUE(temporaries().empty());
  }
}

// A process that may not link a file by its descriptor names its unnamed temporaries all the same,
// the first one and every later one.
TEST_F(TemporaryFileTest, UnnamedTemporariesTakeTheirNamesWithoutThePrivilegeToSearchEveryFolder) {
  const std::filesystem::path replaced = target_.parent_path() / "OTHER.DAT";
  const std::filesystem::path fresh = target_.parent_path() / "FRESH.DAT";
  EXPECT_EXIT(
      {
        TemporaryFile first;
        bool placed = first.createUnnamed(replaced, NewFileAccess::ByUmask) == Error::None &&
                      first.write("first") == Error::None && DropSearchPrivilege() &&
                      first.replaceTarget() == Error::None;
        TemporaryFile later;
        placed = placed && later.createUnnamed(fresh, NewFileAccess::ByUmask) == Error::None &&
                 later.write("later") == Error::None && DropSearchPrivilege() &&
                 later.publishIfAbsent() == Error::None;
        std::_Exit(placed ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(machine_.readFile("C:\\DIR\\OTHER.DAT"), "first");
  EXPECT_EQ(machine_.readFile("C:\\DIR\\FRESH.DAT"), "later");
  EXPECT_TRUE(temporaries().empty());
}

// What a killed writer left goes at the next writer's start or the next open of a profile; a
// living writer's temporary stays. Searches list neither.
TEST_F(TemporaryFileTest, StaleTemporariesGoAndLivingOnesStayUnlisted) {
  Writer living(target_, true);
  Writer(target_, false).end();
  // Each writer clears what earlier killed ones left: only the last one's is there.
  Writer(target_, false).end();
  ASSERT_EQ(temporaries().size(), 2u);

  std::vector<std::string> listed;
  DirectorySearch search;
  FileInfo info;
  for (Error e = search.first("C:\\DIR\\*", 0x37, info); e == Error::None; e = search.next(info))
    listed.push_back(info.name);
  EXPECT_EQ(listed, (std::vector<std::string>{"OTHER.DAT", "PROFILE.INI"}));

  // The temporaries of another target are not this target's to judge.
  RemoveStaleTemporaries(target_.parent_path() / "OTHER.DAT");
  EXPECT_EQ(temporaries().size(), 2u);

  IniProfile profile;
  ASSERT_EQ(profile.open(kTarget), Error::None);
  EXPECT_EQ(temporaries().size(), 1u);

  living.end();
  TemporaryFile next;
  ASSERT_EQ(next.create(target_, NewFileAccess::ByUmask), Error::None);
  EXPECT_EQ(temporaries(), std::vector<std::string>{next.path().filename()});
}

}  // namespace
}  // namespace platform
