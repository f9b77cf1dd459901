/*
 * Exercises IniProfile end to end on files of a TempMachine, then the in-memory maps and the byte
 * format beneath it. A handle keeps its writes and deletions pending in memory, where its own
 * reads see them at once; flush, close, destruction and being assigned over put them in the file.
 * So the usual path is to change, commit, reopen and compare, since only the reopened handle
 * proves what reached the file. Where two handles or processes share a file, the order of their
 * commits decides the expected result, because the later commit replays its own changes onto what
 * the earlier one left. The last part feeds hand-damaged bytes to open and flush and checks that
 * the file is left as it was.
 */
#include "platform/ini_profile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ini_format.h"
#include "platform/byte_io.h"
#include "platform/filesystem.h"
#include "testing/temp_machine.h"

namespace platform {
namespace {

using namespace std::string_literals;

// A path on the machine's own C: drive; code that needs the host's file, such as stat, goes
// through machine_.hostPath.
constexpr std::string_view kProfilePath = "C:\\TEST.INI";

// Gives its tests a TempMachine to hold the files. The handles are made in the test bodies, so
// they are destroyed, and commit what is pending, while the machine still exists.
class IniProfileTest : public ::testing::Test {
 protected:
  // Uses EXPECT and not ASSERT because ASSERT can only return from a void function. After a failed
  // open the caller still gets a handle, but a closed one, and its next write fails with
  // IniNotOpen.
  IniProfile openProfile() {
    IniProfile profile;
    EXPECT_EQ(profile.open(kProfilePath), Error::None);
    return profile;
  }

  testing::TempMachine machine_;
};

TEST_F(IniProfileTest, ValuesRoundTripBytesExactlyBeforeAndAfterReopen) {
  // The s suffix matters: built from a plain literal, "a\0b\0\0c" would end at its first zero byte
  // and be one byte long instead of six. The last value is far longer than the others, so lengths
  // beyond 16 bits are covered too.
  const std::vector<std::string> values = {
      "plain text",
      ""s,
      "a\0b\0\0c"s,
      "\xFF\xFE\x00\x01\x80\x0D\x0A\x1A"s,
      std::string(100000, '\xFF'),
  };
  {
    IniProfile profile = openProfile();
    // Each value is read back while still pending, which checks the view in memory; the loop after
    // the reopen checks the file.
    for (std::size_t i = 0; i < values.size(); ++i) {
      ASSERT_EQ(profile.write("App", "Key" + std::to_string(i), values[i]), Error::None);
      EXPECT_EQ(profile.read("App", "Key" + std::to_string(i)), values[i]) << "before commit";
    }
    ASSERT_EQ(profile.close(), Error::None);
  }
  IniProfile reopened = openProfile();
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string key = "Key" + std::to_string(i);
    EXPECT_EQ(reopened.read("App", key), values[i]) << key;
    // Compares the size separately, so a value cut at a zero byte shows up in valueSize as well as
    // in read.
    EXPECT_EQ(reopened.valueSize("App", key), values[i].size()) << key;
  }
}

TEST_F(IniProfileTest, EmptyValueIsDistinctFromAbsentKey) {
  IniProfile profile = openProfile();
  // Opening has just created the file, so it holds no application yet. An absent key gives nullopt
  // from both read and valueSize, never an empty string or 0.
  EXPECT_EQ(profile.read("App", "Key"), std::nullopt);
  EXPECT_EQ(profile.valueSize("App", "Key"), std::nullopt);
  EXPECT_FALSE(profile.hasApplication("App"));

  ASSERT_EQ(profile.write("App", "Key", ""), Error::None);
  ASSERT_EQ(profile.close(), Error::None);

  // The handle was closed above, so assigning a new one over it has nothing left to commit.
  profile = openProfile();
  EXPECT_EQ(profile.read("App", "Key"), std::optional<std::string>(""));
  EXPECT_EQ(profile.valueSize("App", "Key"), 0u);
  EXPECT_TRUE(profile.hasApplication("App"));
  EXPECT_EQ(profile.read("App", "Other"), std::nullopt);
}

TEST_F(IniProfileTest, EnumeratesInTheOrderNamesWereAdded) {
  IniProfile profile = openProfile();
  ASSERT_EQ(profile.write("Zeta", "b", "1"), Error::None);
  ASSERT_EQ(profile.write("Alpha", "z", "2"), Error::None);
  ASSERT_EQ(profile.write("Zeta", "a", "3"), Error::None);
  // Overwriting must not move a key: "b" was added before "a" and stays first. Moving it to the
  // end would give {"a", "b"} below.
  ASSERT_EQ(profile.write("Zeta", "b", "overwritten in place"), Error::None);
  ASSERT_EQ(profile.close(), Error::None);

  profile = openProfile();
  EXPECT_EQ(profile.applications(), (std::vector<std::string>{"Zeta", "Alpha"}));
  EXPECT_EQ(profile.keys("Zeta"), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(profile.keys("Alpha"), (std::vector<std::string>{"z"}));
  // An unknown application gives an empty list, not an error.
  EXPECT_TRUE(profile.keys("Missing").empty());
}

TEST_F(IniProfileTest, NamesAreCaseSensitive) {
  IniProfile profile = openProfile();
  ASSERT_EQ(profile.write("App", "key", "lower"), Error::None);
  ASSERT_EQ(profile.write("App", "KEY", "upper"), Error::None);
  // Two applications that differ only in case stand apart as well, hence the count of 2 below.
  // Only names inside the profile behave so; the file's own path is found whatever its case.
  ASSERT_EQ(profile.write("APP", "key", "other app"), Error::None);
  ASSERT_EQ(profile.close(), Error::None);

  profile = openProfile();
  EXPECT_EQ(profile.read("App", "key"), "lower");
  EXPECT_EQ(profile.read("App", "KEY"), "upper");
  EXPECT_EQ(profile.read("APP", "key"), "other app");
  EXPECT_EQ(profile.read("app", "key"), std::nullopt);
  EXPECT_EQ(profile.applications().size(), 2u);
}

TEST_F(IniProfileTest, DeletesKeysAndApplications) {
  {
    IniProfile profile = openProfile();
    ASSERT_EQ(profile.write("A", "k1", "1"), Error::None);
    ASSERT_EQ(profile.write("A", "k2", "2"), Error::None);
    ASSERT_EQ(profile.write("B", "k1", "3"), Error::None);
    ASSERT_EQ(profile.write("C", "only", "4"), Error::None);
    ASSERT_EQ(profile.close(), Error::None);
  }
  // A new handle, so the deletions work on entries loaded from the file and not on ones still
  // pending.
  IniProfile profile = openProfile();
  EXPECT_EQ(profile.deleteKey("A", "k1"), Error::None);
  EXPECT_EQ(profile.deleteApplication("B"), Error::None);
  EXPECT_EQ(profile.deleteKey("C", "only"), Error::None);  // the last key takes its application
  // The second deletion fails although nothing has been committed: a pending deletion already
  // hides the key from later calls on the same handle.
  EXPECT_EQ(profile.deleteKey("A", "k1"), Error::IniKeyNotFound);
  EXPECT_EQ(profile.deleteKey("Nowhere", "k1"), Error::IniKeyNotFound);
  EXPECT_EQ(profile.deleteApplication("B"), Error::IniKeyNotFound);
  EXPECT_EQ(profile.applications(), (std::vector<std::string>{"A"}));
  ASSERT_EQ(profile.close(), Error::None);

  // The reopen shows that the failed deletions did not keep the successful ones from being
  // committed.
  profile = openProfile();
  EXPECT_EQ(profile.applications(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(profile.keys("A"), (std::vector<std::string>{"k2"}));
  EXPECT_FALSE(profile.hasApplication("C"));
}

// Many applications deleted in one change: only the listed ones that exist, and a commit over
// another program's change replays exactly that list.
TEST_F(IniProfileTest, DeletesListedApplicationsInOneChange) {
  {
    IniProfile profile = openProfile();
    for (const char* app : {"_Keep", "ANNA", "BERT", "CARL"}) {
      ASSERT_EQ(profile.write(app, "k", app), Error::None);
    }
    ASSERT_EQ(profile.close(), Error::None);
  }
  IniProfile profile = openProfile();
  // A list that matches nothing is an error, as with a single deletion; one name that exists is
  // enough for success, as the next call shows with "Nobody" in the middle.
  EXPECT_EQ(profile.deleteApplications(std::vector<std::string>{"Nobody"}), Error::IniKeyNotFound);
  EXPECT_EQ(profile.deleteApplications(std::vector<std::string>{"ANNA", "Nobody", "CARL"}),
            Error::None);
  EXPECT_EQ(profile.applications(), (std::vector<std::string>{"_Keep", "BERT"}));
  // Written after its deletion, so the replay has to keep the two steps in order: the other way
  // round, ANNA would be missing at the end.
  ASSERT_EQ(profile.write("ANNA", "k", "again"), Error::None);

  // Opened and committed while the first handle still has its changes pending, so that handle's
  // close finds a file other than the one it loaded.
  IniProfile other = openProfile();
  ASSERT_EQ(other.write("DORA", "k", "theirs"), Error::None);
  ASSERT_EQ(other.close(), Error::None);
  ASSERT_EQ(profile.close(), Error::None);

  profile = openProfile();
  // The other program left _Keep, ANNA, BERT, CARL, DORA. Replaying takes out ANNA and CARL, then
  // adds ANNA anew at the end, which gives _Keep, BERT, DORA, ANNA.
  EXPECT_EQ(profile.applications(), (std::vector<std::string>{"_Keep", "BERT", "DORA", "ANNA"}));
  EXPECT_EQ(profile.read("ANNA", "k"), "again");
}

// The same by a test of the names: only the applications there when it is asked are deleted,
// and a commit over another program's change replays exactly those.
TEST_F(IniProfileTest, DeletesApplicationsByNameTestInOneChange) {
  // Matches every name without a leading underscore, and so also DORA, which the other handle adds
  // later.
  const auto isUser = [](std::string_view app) { return !app.starts_with('_'); };
  {
    IniProfile profile = openProfile();
    for (const char* app : {"_Keep", "ANNA", "_Also", "BERT"}) {
      ASSERT_EQ(profile.write(app, "k", app), Error::None);
    }
    ASSERT_EQ(profile.close(), Error::None);
  }
  IniProfile profile = openProfile();
  // A test that accepts no name reports the same error as a list without a match.
  EXPECT_EQ(profile.deleteApplicationsIf([](std::string_view) { return false; }),
            Error::IniKeyNotFound);
  EXPECT_EQ(profile.deleteApplicationsIf(isUser), Error::None);
  EXPECT_EQ(profile.applications(), (std::vector<std::string>{"_Keep", "_Also"}));
  // Both matching applications are already gone from the pending view, so asking again finds
  // nothing.
  EXPECT_EQ(profile.deleteApplicationsIf(isUser), Error::IniKeyNotFound);
  ASSERT_EQ(profile.write("ANNA", "k", "again"), Error::None);

  IniProfile other = openProfile();
  ASSERT_EQ(other.write("DORA", "k", "theirs"), Error::None);
  ASSERT_EQ(other.close(), Error::None);
  ASSERT_EQ(profile.close(), Error::None);

  profile = openProfile();
  // DORA passes the name test but survives, because the commit replays the names found at the time
  // of the call, ANNA and BERT, and does not run the test again on the new file.
  EXPECT_EQ(profile.applications(), (std::vector<std::string>{"_Keep", "_Also", "DORA", "ANNA"}));
  EXPECT_EQ(profile.read("ANNA", "k"), "again");
  EXPECT_FALSE(profile.hasApplication("BERT"));
}

TEST_F(IniProfileTest, DeletedApplicationCanBeWrittenAgainInOneCommit) {
  IniProfile profile = openProfile();
  ASSERT_EQ(profile.write("User", "old", "x"), Error::None);
  // Puts "old" in the file first; without this flush the deletion would only cancel a pending
  // write and the file's copy would go unchecked.
  ASSERT_EQ(profile.flush(), Error::None);
  ASSERT_EQ(profile.deleteApplication("User"), Error::None);
  ASSERT_EQ(profile.write("User", "new", "y"), Error::None);
  ASSERT_EQ(profile.close(), Error::None);

  profile = openProfile();
  // If the deletion were dropped because the application exists again at commit time, "old" would
  // come back beside "new".
  EXPECT_EQ(profile.keys("User"), (std::vector<std::string>{"new"}));
}

TEST_F(IniProfileTest, RejectsBadNamesAndUseWhileClosed) {
  IniProfile profile = openProfile();
  EXPECT_EQ(profile.write("", "k", "v"), Error::InvalidParameter);
  EXPECT_EQ(profile.write("a", "", "v"), Error::InvalidParameter);
  // The s suffix keeps the zero byte in the name; without it the name would be just "a", which is
  // valid.
  EXPECT_EQ(profile.write("a\0b"s, "k", "v"), Error::InvalidParameter);
  // A refused write must leave no trace. In the second call above the application name is good and
  // only the key is bad, so adding the application before checking the key would show here.
  EXPECT_TRUE(profile.applications().empty());
  ASSERT_EQ(profile.close(), Error::None);

  EXPECT_FALSE(profile.isOpen());
  // Reading has no error code to return, so a closed handle answers as if the key were absent,
  // while the changing calls report IniNotOpen.
  EXPECT_EQ(profile.read("a", "k"), std::nullopt);
  EXPECT_EQ(profile.write("a", "k", "v"), Error::IniNotOpen);
  EXPECT_EQ(profile.deleteKey("a", "k"), Error::IniNotOpen);
  EXPECT_EQ(profile.flush(), Error::IniNotOpen);
  EXPECT_EQ(profile.close(), Error::IniNotOpen);
}

TEST_F(IniProfileTest, OpenCreatesTheFileAndFindsItAgainWhateverTheCase) {
  IniProfile created;
  // Lower-case drive and forward slash on purpose: path() must still begin with "C:\".
  ASSERT_EQ(created.open("c:/Test.ini"), Error::None);
  EXPECT_TRUE(machine_.exists("C:\\Test.ini"));
  EXPECT_EQ(created.path().substr(0, 3), "C:\\");
  EXPECT_TRUE(created.applications().empty());
  ASSERT_EQ(created.write("A", "k", "v"), Error::None);
  ASSERT_EQ(created.flush(), Error::None);

  // Opened while the first handle is still open. Equal paths and the value just flushed show that
  // both names reach one file and that no second one was made.
  IniProfile found;
  ASSERT_EQ(found.open("C:\\TEST.INI"), Error::None);
  EXPECT_EQ(found.path(), created.path());
  EXPECT_EQ(found.read("A", "k"), "v");
}

TEST_F(IniProfileTest, OpenFailsCleanlyOutsideTheMachineOrInAMissingDirectory) {
  IniProfile profile;
  EXPECT_EQ(profile.open("C:\\NO\\SUCH\\DIR\\X.INI"), Error::PathNotFound);
  // Asks only for some failure, as the exact code for a drive outside the machine is not fixed
  // here.
  EXPECT_NE(profile.open("Q:\\X.INI"), Error::None);
  EXPECT_FALSE(profile.isOpen());
}

TEST_F(IniProfileTest, DestructorAndMoveCommitPendingChanges) {
  {
    // Still holds its change when the second handle commits below. Its destructor runs at the end
    // of the block and so commits over a file changed since it was opened; both keys must survive.
    IniProfile first = openProfile();
    ASSERT_EQ(first.write("A", "fromDestructor", "1"), Error::None);
    IniProfile second = openProfile();
    ASSERT_EQ(second.write("A", "fromMoveAssign", "2"), Error::None);
    second = IniProfile();  // the replaced handle commits
  }
  IniProfile profile = openProfile();
  EXPECT_EQ(profile.read("A", "fromDestructor"), "1");
  EXPECT_EQ(profile.read("A", "fromMoveAssign"), "2");
}

TEST_F(IniProfileTest, SystemAndUserProfilesLiveOnTheBootDriveUnlessNamed) {
  machine_.writeFile("C:\\TRV\\SYSTEM\\README", "");
  IniProfile system;
  ASSERT_EQ(system.openSystem(), Error::None);
  EXPECT_EQ(system.path(), "C:\\TRV\\SYSTEM\\TRVSYS.INI");

  ::setenv("USER_INI", "D:\\USER.INI", 1);
  IniProfile user;
  // Kept in a variable so that USER_INI is unset before the check; a failing ASSERT returns at
  // once and would leave the variable set for later tests.
  const Error opened = user.openUser();
  ::unsetenv("USER_INI");
  ASSERT_EQ(opened, Error::None);
  EXPECT_EQ(user.path(), "D:\\USER.INI");
  EXPECT_TRUE(machine_.exists("D:\\USER.INI"));
}

TEST_F(IniProfileTest, CommitKeepsFileAttributesAndHonoursReadOnly) {
  IniProfile profile = openProfile();
  // Set after the open, so the commit has to respect the attributes the file has by then, not
  // those it was created with.
  ASSERT_EQ(SetPathAttributes(kProfilePath, attr::kHidden | attr::kSystem), Error::None);
  ASSERT_EQ(profile.write("A", "k", "1"), Error::None);
  ASSERT_EQ(profile.flush(), Error::None);
  FileInfo info;
  ASSERT_EQ(QueryPathInfo(kProfilePath, info), Error::None);
  // The mask leaves out other attributes the file may carry. kReadOnly is part of it to show that
  // the commit did not turn that one on.
  EXPECT_EQ(info.attributes & (attr::kHidden | attr::kSystem | attr::kReadOnly),
            attr::kHidden | attr::kSystem);

  ASSERT_EQ(SetPathAttributes(kProfilePath, attr::kReadOnly), Error::None);
  const std::string before = machine_.readFile(kProfilePath);
  // Writing succeeds on a read-only file because it only changes memory; the refusal comes from
  // the close that tries to commit.
  ASSERT_EQ(profile.write("A", "k", "2"), Error::None);
  EXPECT_EQ(profile.close(), Error::AccessDenied);
  EXPECT_EQ(machine_.readFile(kProfilePath), before);
}

TEST_F(IniProfileTest, NewFilesFollowTheUmaskOrAreTheOwnersAloneAndCommitsKeepTheMode) {
  // One row: the umask in force, the access asked for at open, and the mode the new file must then
  // have.
  struct Case {
    mode_t umask;
    NewFileAccess access;
    mode_t created;
  };
  // ByUmask starts from 0666 and clears the umask's bits: 0666 without 022 is 0644, without 077 is
  // 0600, without 002 is 0664. OwnerOnly stays at 0600 even under umask 000, which takes nothing
  // away.
  const Case cases[] = {
      {022, NewFileAccess::ByUmask, 0644},   {077, NewFileAccess::ByUmask, 0600},
      {002, NewFileAccess::ByUmask, 0664},   {022, NewFileAccess::OwnerOnly, 0600},
      {000, NewFileAccess::OwnerOnly, 0600},
  };
  // Reads the mode from the host's file. The mask 07777 drops the file type bits that st_mode also
  // carries, so the result can be compared with a plain mode.
  auto mode = [this](std::string_view path) {
    struct stat info {};
    EXPECT_EQ(::stat(machine_.hostPath(path).c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  };
  // umask belongs to the whole process and can only be read by setting it, so the old value is
  // taken here and put back after the loop.
  const mode_t saved = ::umask(022);
  int number = 0;
  for (const auto& c : cases) {
    // A fresh file for each row, as the mode is chosen only at creation.
    const std::string path = "C:\\MODE" + std::to_string(number++) + ".INI";
    ::umask(c.umask);
    IniProfile profile;
    ASSERT_EQ(profile.open(path, c.access), Error::None) << path;
    EXPECT_EQ(mode(path), c.created) << path;
    // What an administrator set stays, whatever the umask and the handle's own choice.
    ASSERT_EQ(::chmod(machine_.hostPath(path).c_str(), 0640), 0);
    ASSERT_EQ(profile.write("A", "k", "v"), Error::None);
    ASSERT_EQ(profile.close(), Error::None);
    // 0640 is none of the modes in the table, so a commit that applied the umask or the handle's
    // access again would be noticed.
    EXPECT_EQ(mode(path), 0640u) << path;
  }
  ::umask(saved);
}

// A writer killed at random moments of its commits, 60 times, and then one more open and commit:
// nothing but the profile is left in its directory.
TEST_F(IniProfileTest, KilledWritersLeaveNoTemporaryFilesBehindAfterARestart) {
  constexpr int kKills = 60;
  constexpr std::string_view kPath = "C:\\KILLED\\WRITER.INI";
  ASSERT_EQ(CreateDirectory("C:\\KILLED"), Error::None);
  // One MiB per value makes each commit long enough for a kill to land in the middle of it.
  const std::string big(1 << 20, 'x');
  // Seeded with the process id, so different runs kill at different moments.
  std::minstd_rand random(static_cast<unsigned>(::getpid()));
  for (int kill = 0; kill < kKills; ++kill) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      IniProfile profile;
      if (profile.open(kPath) != Error::None)
        ::_exit(1);
      // Runs until it is killed. Only four keys are used in turn, so the file stops growing at
      // about 4 MiB, while the appended number makes each value new.
      for (unsigned n = 0;; ++n) {
        EXPECT_EQ(profile.write("App", "Key" + std::to_string(n % 4), big + std::to_string(n)),
                  platform::Error::None);
        EXPECT_EQ(profile.flush(), platform::Error::None);
      }
    }
    // Waits between 0 and 29,999 microseconds, so a kill can come before the child has opened the
    // file as well as during any later commit.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    // Reaps the child, so that it is surely gone before the next writer starts or the directory is
    // checked.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  }

  // The writers had no chance to tidy up after themselves; the directory is looked at only after
  // this handle has opened, committed and closed.
  IniProfile restarted;
  ASSERT_EQ(restarted.open(kPath), Error::None);
  ASSERT_EQ(restarted.write("App", "After", "restart"), Error::None);
  ASSERT_EQ(restarted.close(), Error::None);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(machine_.hostPath("C:\\KILLED"))) {
    if (entry.path().filename() != "WRITER.INI")
      left.push_back(entry.path().filename().string());
  }
  // The message is evaluated only when the check fails, and then the list has at least one entry,
  // so front() is valid.
  EXPECT_TRUE(left.empty()) << left.size() << " left, first " << left.front();
}

// --- Changes by other handles and programs ---

TEST_F(IniProfileTest, ReaderSeesAnotherHandlesCommitAndKeepsItsOwnPendingChanges) {
  IniProfile reader = openProfile();
  IniProfile writer = openProfile();
  ASSERT_EQ(reader.write("R", "mine", "pending"), Error::None);
  // Makes the reader look at the file's state before the writer commits, so the next read has to
  // notice a change and cannot just be loading for the first time.
  EXPECT_EQ(reader.read("W", "theirs"), std::nullopt);

  ASSERT_EQ(writer.write("W", "theirs", "committed"), Error::None);
  ASSERT_EQ(writer.flush(), Error::None);
  EXPECT_EQ(reader.read("W", "theirs"), "committed");
  // Taking in the other handle's commit must not throw away the reader's own uncommitted key.
  EXPECT_EQ(reader.read("R", "mine"), "pending");

  // A deletion by the other handle has to show as well; merging in only new keys would leave
  // "theirs" readable.
  ASSERT_EQ(writer.deleteKey("W", "theirs"), Error::None);
  ASSERT_EQ(writer.write("W", "second", "again"), Error::None);
  ASSERT_EQ(writer.flush(), Error::None);
  EXPECT_EQ(reader.read("W", "theirs"), std::nullopt);
  EXPECT_EQ(reader.read("W", "second"), "again");

  // Commits "mine" onto the writer's newest file, so "second" must still be there afterwards.
  ASSERT_EQ(reader.close(), Error::None);
  IniProfile check = openProfile();
  EXPECT_EQ(check.read("R", "mine"), "pending");
  EXPECT_EQ(check.read("W", "second"), "again");
}

// A commit over another program's change replays this handle's changes in their order onto the
// new file: overwritten keys end with their last value, keys and applications deleted after a
// write stay deleted, applications written again after their deletion hold only what came after.
TEST_F(IniProfileTest, CommitOverAnotherProgramsChangeReplaysEveryChangeInOrder) {
  {
    IniProfile setup = openProfile();
    ASSERT_EQ(setup.write("A", "k1", "old"), Error::None);
    ASSERT_EQ(setup.write("B", "x", "b"), Error::None);
    ASSERT_EQ(setup.close(), Error::None);
  }
  // Loads the file before the other program changes it; everything below stays pending until the
  // second pass closes this handle.
  IniProfile profile = openProfile();
  ASSERT_EQ(profile.write("A", "k1", "first"), Error::None);
  ASSERT_EQ(profile.write("A", "k2", "a2"), Error::None);
  ASSERT_EQ(profile.write("C", "c", "c1"), Error::None);
  ASSERT_EQ(profile.write("A", "k1", "second"), Error::None);
  ASSERT_EQ(profile.write("D", "d", "gone"), Error::None);
  // Removes D's only key, and the application with it, so D must not appear in the final list at
  // all.
  ASSERT_EQ(profile.deleteKey("D", "d"), Error::None);
  ASSERT_EQ(profile.write("B", "y", "y1"), Error::None);
  // Deletes the whole of B, including the key "w" that the other handle is yet to add; only "z",
  // written afterwards, remains.
  ASSERT_EQ(profile.deleteApplication("B"), Error::None);
  ASSERT_EQ(profile.write("B", "z", "z1"), Error::None);
  ASSERT_EQ(profile.write("E", "e", "first"), Error::None);
  ASSERT_EQ(profile.write("E", "e", ""), Error::None);

  IniProfile other = openProfile();
  ASSERT_EQ(other.write("A", "k3", "theirs"), Error::None);
  ASSERT_EQ(other.write("B", "w", "theirs"), Error::None);
  ASSERT_EQ(other.write("F", "f", "theirs"), Error::None);
  ASSERT_EQ(other.close(), Error::None);
  // Seen before the commit, and again after it.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    // The first pass reads the pending view of this handle, the second the committed file. The
    // reference stays good when "other" is assigned a new handle below, since the object itself is
    // the same.
    IniProfile& seen = pass == 0 ? profile : other;
    if (pass == 1) {
      ASSERT_EQ(profile.close(), Error::None);
      other = openProfile();
    }
    // The file to replay onto holds A, B, F. C is added, D comes and goes, B is deleted and then
    // added again behind C, and E comes last: A, F, C, B, E.
    EXPECT_EQ(seen.applications(), (std::vector<std::string>{"A", "F", "C", "B", "E"}));
    // k1 keeps its place although overwritten, k3 came with the other program's file, and k2 is
    // added by the replay, hence last.
    EXPECT_EQ(seen.keys("A"), (std::vector<std::string>{"k1", "k3", "k2"}));
    EXPECT_EQ(seen.read("A", "k1"), "second");
    EXPECT_EQ(seen.read("A", "k2"), "a2");
    EXPECT_EQ(seen.read("A", "k3"), "theirs");
    EXPECT_EQ(seen.keys("B"), (std::vector<std::string>{"z"}));
    EXPECT_EQ(seen.read("B", "z"), "z1");
    EXPECT_EQ(seen.read("C", "c"), "c1");
    EXPECT_EQ(seen.read("E", "e"), std::optional<std::string>(""));
    EXPECT_EQ(seen.read("F", "f"), "theirs");
  }
}

TEST_F(IniProfileTest, WritesReachTheFileOnlyWhenCommitted) {
  IniProfile writer = openProfile();
  IniProfile other = openProfile();
  const std::string before = machine_.readFile(kProfilePath);
  // Spreads 25,000 keys over 50 applications, 500 in each. Key i goes to application i % 50, so
  // the last one, 24999, is in Bulk49.
  for (int i = 0; i < 25000; ++i) {
    ASSERT_EQ(writer.write("Bulk" + std::to_string(i % 50), std::to_string(i), "v"), Error::None);
  }
  EXPECT_EQ(machine_.readFile(kProfilePath), before);
  // Another open handle must not see pending writes either, not even of the first application.
  EXPECT_FALSE(other.hasApplication("Bulk0"));

  ASSERT_EQ(writer.flush(), Error::None);
  EXPECT_EQ(other.keys("Bulk7").size(), 500u);
  EXPECT_EQ(other.read("Bulk49", "24999"), "v");
}

TEST_F(IniProfileTest, TwoProcessesChangingDifferentKeysLoseNothing) {
  constexpr int kProcesses = 2;
  constexpr int kKeys = 60;
  {
    // Committed before the fork, so both children start from the same file and neither has to
    // create it.
    IniProfile seed = openProfile();
    ASSERT_EQ(seed.write("Shared", "existing", "kept"), Error::None);
    ASSERT_EQ(seed.close(), Error::None);
  }
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Many small commits per process so that they interleave with the other's.
      IniProfile profile;
      // The child counts its failures and hands them over as its exit status, because a failed
      // check inside it would not be recorded in the parent.
      int failures = profile.open(kProfilePath) == Error::None ? 0 : 1;
      for (int k = 0; k < kKeys; ++k) {
        const std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
        // Both children write to "Shared", where a commit that replaced the file with its own view
        // would lose the other's keys; "Own" plus the number is touched by one child alone.
        failures += profile.write("Shared", key, key) != Error::None;
        failures += profile.write("Own" + std::to_string(p), key, key) != Error::None;
        failures += profile.flush() != Error::None;
      }
      // Closed outright so that its result counts: _exit runs no destructors.
      failures += profile.close() != Error::None;
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  IniProfile profile = openProfile();
  EXPECT_EQ(profile.read("Shared", "existing"), "kept");
  // One key from the seed plus 2 * 60 from the children, 121 in all.
  EXPECT_EQ(profile.keys("Shared").size(), 1u + kProcesses * kKeys);
  for (int p = 0; p < kProcesses; ++p) {
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
      EXPECT_EQ(profile.read("Shared", key), key);
      EXPECT_EQ(profile.read("Own" + std::to_string(p), key), key);
    }
  }
}

// --- The in-memory index ---

// Random adds, overwrites and erases against a plain list: order, lookups and size must agree
// through the index's growth and the compaction of erased entries, for maps that stay small
// (found without an index), that cross into an index and out again, and that are large.
TEST(IniOrderedMapTest, AgreesWithAPlainOrderedListThroughGrowthAndCompaction) {
  for (const unsigned names : {5u, 12u, 300u}) {
    SCOPED_TRACE(names);
    ini::KeyMap map;
    // The plain list the map is measured against: found by linear search, new names at the end,
    // erased ones removed with the rest closing up.
    std::vector<std::pair<std::string, std::string>> reference;
    // A fixed seed, so a failure comes back at the same step.
    unsigned seed = 12345;
    // A linear congruential generator on unsigned numbers, where overflow just wraps. It takes
    // bits from 16 upwards because the lowest bits of such a generator repeat after very few
    // steps.
    auto next = [&seed, names] { return seed = seed * 1103515245u + 12345u, (seed >> 16) % names; };
    for (int step = 0; step < 20000; ++step) {
      const std::string name = "k" + std::to_string(next());
      auto it = std::find_if(reference.begin(), reference.end(),
                             [&](const auto& entry) { return entry.first == name; });
      // Erases on about a third of the steps: with 12 names the draws 0, 3, 6 and 9 do it, with 5
      // names 0 and 3. The name itself may be absent, and then erase must return false.
      if (next() % 3 == 0) {
        EXPECT_EQ(map.erase(name), it != reference.end());
        if (it != reference.end()) {
          reference.erase(it);
        }
      } else {
        const std::string value = std::to_string(step);
        // An existing name keeps its place and a new one goes to the end, also when it was erased
        // before; the list below does the same.
        map.findOrAdd(name) = value;
        if (it != reference.end()) {
          it->second = value;
        } else {
          reference.emplace_back(name, value);
        }
      }
      ASSERT_EQ(map.size(), reference.size());
      // Looks up every living name after each step, so a growth or compaction that loses an entry
      // fails at the step that caused it.
      for (const auto& [known, value] : reference) {
        const std::string* found = map.find(known);
        ASSERT_NE(found, nullptr) << known;
        ASSERT_EQ(*found, value);
      }
    }
    auto expected = reference.begin();
    for (const auto& [name, value] : map) {
      EXPECT_EQ(name, expected->first);
      EXPECT_EQ(value, expected->second);
      // Compares addresses, not just values: find must lead to the very entry the iteration
      // passes, not to a stale copy.
      EXPECT_EQ(map.find(name), &value);
      ++expected;
    }
    EXPECT_EQ(map.find("absent"), nullptr);
  }
}

// Applications erased wholesale and written again take over the erased ones' entries: what comes
// back must hold only its new keys, in the order written, and encode exactly as a profile built
// afresh. Old keys and values (long ones too) must not show through.
TEST(IniOrderedMapTest, ErasedApplicationsComeBackHoldingOnlyTheirNewKeys) {
  // Writes 40 applications, each with one to six keys. As 7 and 40 share no factor, user * 7 +
  // round gives every number below 40 once, in an order that shifts with the round. In round 1,
  // user 0 becomes U1 and gets k1 and k2, each with 40 times "b"; user 1 becomes U8 and gets three
  // keys with values of three letters.
  const auto fill = [](ini::ProfileData& data, int round) {
    for (int user = 0; user < 40; ++user) {
      const std::string app = "U" + std::to_string((user * 7 + round) % 40);
      for (int key = 0; key < (user + round) % 6 + 1; ++key) {
        data.findOrAdd(app).findOrAdd("k" + std::to_string((key + round) % 6)) =
            std::string(static_cast<std::size_t>(user % 3 == 0 ? 40 : 3), char('a' + round));
      }
    }
  };
  ini::ProfileData reused;
  // Does not start with "U", so it survives every erasure and must stay in front of the
  // applications that come back.
  reused.findOrAdd("_System").findOrAdd("FLAGS") = "1";
  fill(reused, 0);
  for (int round = 1; round < 4; ++round) {
    SCOPED_TRACE(round);
    // The count must be 40 in each round: a lower one would mean that names had been lost, a
    // higher one that erased entries were counted again.
    EXPECT_EQ(reused.eraseIf([](std::string_view app) { return app.starts_with('U'); }), 40u);
    EXPECT_EQ(reused.find("U1"), nullptr);
    fill(reused, round);

    // Built from nothing with the same calls, so it shows what the reused data must look like.
    ini::ProfileData fresh;
    fresh.findOrAdd("_System").findOrAdd("FLAGS") = "1";
    fill(fresh, round);
    std::string reusedBytes;
    std::string freshBytes;
    ASSERT_TRUE(ini::EncodeProfile(reused, reusedBytes));
    ASSERT_TRUE(ini::EncodeProfile(fresh, freshBytes));
    EXPECT_EQ(reusedBytes, freshBytes);
    // Compares the structures directly too, besides their encoded bytes.
    EXPECT_TRUE(reused == fresh);
  }
}

// --- Damaged files ---

std::string ValidProfileBytes() {
  // A small profile of 66 bytes: a header of 16, a body of 46 and a checksum of 4. The offsets
  // used for the damaged copies below hold only for exactly these names and values.
  ini::ProfileData data;
  data.findOrAdd("App").findOrAdd("Key") = "Value";
  data.findOrAdd("App").findOrAdd("Other") = "\xFF\x00"s;
  std::string bytes;
  EXPECT_TRUE(ini::EncodeProfile(data, bytes));
  return bytes;
}

// Sets a field and recomputes the checksum, so only the structure check can catch it.
std::string WithField(std::size_t offset, std::uint32_t v) {
  std::string bytes = ValidProfileBytes();
  // Overwrites four bytes in place, so the length and every other offset stay as they were.
  StoreLittleEndian<std::uint32_t>(bytes, offset, v);
  // The checksum is in the last four bytes and covers all before them, here bytes 0 to 61.
  const std::size_t covered = bytes.size() - 4;
  StoreLittleEndian<std::uint32_t>(bytes, covered,
                                   ini::Crc32(std::string_view(bytes).substr(0, covered)));
  return bytes;
}

// One damaged file, with a name that SCOPED_TRACE adds to any failure.
struct DamageCase {
  const char* name;
  std::string bytes;
};

TEST_F(IniProfileTest, DamagedFileIsRefusedAndLeftUntouched) {
  // Every damaged copy is made from these bytes. The huge lengths are chosen near the 32-bit
  // limit: 0xFFFFFFF0 plus the 16 header bytes wraps to 0 in 32-bit arithmetic, so a careless
  // bounds check would accept it.
  const std::string valid = ValidProfileBytes();
  std::string badMagic = valid;
  badMagic[1] = 'X';
  std::string badChecksum = valid;
  // In the 66 bytes this is offset 60, the first of the two bytes of the value of "Other". The
  // structure stays correct, so only the checksum can tell.
  badChecksum[valid.size() - 6] ^= 0x01;  // a value byte
  std::string badVersion = valid;
  // The low byte of the version field, which is 1 in a valid file.
  badVersion[8] = 2;
  // Body: app count at 16, app name length at 20 ("App"), key count at 27, key name length at 31.
  const std::vector<DamageCase> cases = {
      {"empty file", ""},
      {"three bytes", valid.substr(0, 3)},
      {"header only", valid.substr(0, 16)},
      {"last byte missing", valid.substr(0, valid.size() - 1)},
      {"trailing byte", valid + "x"},
      {"wrong magic", badMagic},
      {"unknown version", badVersion},
      {"bad checksum", badChecksum},
      {"huge body length", WithField(12, 0xFFFFFFF0u)},
      {"huge application count", WithField(16, 0xFFFFFFFFu)},
      {"huge name length", WithField(20, 0xFFFFFFFFu)},
      {"huge key count", WithField(27, 0x7FFFFFFFu)},
      {"application without keys", WithField(27, 0)},
      {"empty key name", WithField(31, 0)},
      {"text file", "[App]\r\nKey=Value\r\n"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    machine_.writeFile(kProfilePath, c.bytes);
    IniProfile profile;
    EXPECT_EQ(profile.open(kProfilePath), Error::IniDamaged);
    EXPECT_FALSE(profile.isOpen());
    // A refused open must not repair, empty or recreate the file, not even when it has no bytes at
    // all.
    EXPECT_EQ(machine_.readFile(kProfilePath), c.bytes);
  }
  // Shows that the refusals came from the damage and not from the way the file was put in place.
  machine_.writeFile(kProfilePath, valid);
  IniProfile profile;
  ASSERT_EQ(profile.open(kProfilePath), Error::None) << "the same file undamaged";
  EXPECT_EQ(profile.read("App", "Other"), "\xFF\x00"s);
}

// Other programs read these files: the layout, lengths and checksum stay the same byte for byte.
TEST_F(IniProfileTest, FileLayoutIsStable) {
  // Letters that would run on into a hex escape are written as escapes too ("\x41pp").
  const std::string expected =
      "\x89TPRO\x0D\x0A\x1A\x01\x00\x00\x00\x40\x00\x00\x00"  // magic, version, body length
      "\x02\x00\x00\x00"                                      // two applications
      "\x03\x00\x00\x00\x41pp\x02\x00\x00\x00"                // "App", two keys
      "\x03\x00\x00\x00Key\x05\x00\x00\x00Value"
      "\x05\x00\x00\x00Other\x02\x00\x00\x00\xFF\x00"
      "\x01\x00\x00\x00\x42\x01\x00\x00\x00"  // "B", one key
      "\x01\x00\x00\x00K\x00\x00\x00\x00"     // an empty value
      "\x30\x91\x27\x21"s;                    // CRC-32 of all before
  {
    // There is no close here: the handle commits when the block ends, before the file is read.
    IniProfile profile = openProfile();
    ASSERT_EQ(profile.write("App", "Key", "Value"), Error::None);
    ASSERT_EQ(profile.write("App", "Other", "\xFF\x00"s), Error::None);
    ASSERT_EQ(profile.write("B", "K", ""), Error::None);
  }
  EXPECT_EQ(machine_.readFile(kProfilePath), expected);

  // Puts the expected bytes in place by hand, so reading is checked against the fixed layout and
  // not against whatever was just written.
  machine_.writeFile(kProfilePath, expected);
  IniProfile profile = openProfile();
  EXPECT_EQ(profile.read("App", "Other"), "\xFF\x00"s);
  EXPECT_EQ(profile.read("B", "K"), "");
}

TEST_F(IniProfileTest, CommitRefusesToReplaceAFileDamagedMeanwhile) {
  IniProfile profile = openProfile();
  ASSERT_EQ(profile.write("App", "Key", "v1"), Error::None);
  ASSERT_EQ(profile.flush(), Error::None);
  // Left pending, so the handle has something to commit once the file is damaged.
  ASSERT_EQ(profile.write("App", "Key", "v2"), Error::None);

  std::string damaged = machine_.readFile(kProfilePath);
  // Cuts the file from 48 to 24 bytes, which ends it right after the length of the application
  // name.
  damaged.resize(damaged.size() / 2);
  machine_.writeFile(kProfilePath, damaged);

  EXPECT_EQ(profile.read("App", "Key"), "v2") << "the last good view stays readable";
  // The commit has to build on the file as it now stands, and with that unreadable it fails rather
  // than write its own view over it.
  EXPECT_EQ(profile.flush(), Error::IniDamaged);
  EXPECT_EQ(machine_.readFile(kProfilePath), damaged);
  // The failed flush does not count as done: close tries again, reports the same error and still
  // leaves the file alone.
  EXPECT_EQ(profile.close(), Error::IniDamaged);
  EXPECT_EQ(machine_.readFile(kProfilePath), damaged);
}

}  // namespace
}  // namespace platform
