// Files in use: the defer directory, the command file the next start carries out, the boot-time
// driver files and the CONFIG.SYS lines that load them.
#include "engine/deferred_replacement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "shared/engine_protocol.h"
#include "testing/temp_machine.h"

using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

using CL = PackageContextLayout;
using platform::DriveKind;

// Each test takes the path a run takes: MakeDeferDirectory decides whether to defer and names the
// new copy, WriteDeferredCommand adds the commands for that file, and InstallLockDriver closes the
// command file and sees to the driver and its CONFIG.SYS lines. The three calls work on one
// ActionRun, and deferral_ carries what was deferred from one to the next. The results are then
// compared byte for byte on a temporary machine, so line ends, quotes and the end mark all count.
constexpr std::string_view kCommandFile = "C:\\TRV\\SYSTEM\\VKOIDEFI.CMD";
constexpr std::string_view kDriverLines =
    "DEVICE=C:\\TRV\\INSTALL\\ZEVLANLK.SYS C:\\TRV\\SYSTEM\\VKOIDEFI.CMD\r\n"
    "RUN=C:\\TRV\\INSTALL\\ZEVLANLK.EXE C:\\TRV\\SYSTEM\\VKOIDEFI.CMD\r\n";

class DeferredReplacementTest : public ::testing::Test {
 protected:
  DeferredReplacementTest()
      : machine_({{'C', {}, DriveKind::Fixed, "SYSTEM", true},
                  {'D', {}, DriveKind::Fixed, "DATA", true}}),
        bytes_(InstBlockLayout::kSize),
        block_(bytes_),
        package_(block_.packageContextBytes()),
        run_{block_,    {},       package_, questions_,   transfer_, placement_,
             deferral_, editing_, exits_,   "C:\\VKOI\\", 0,         2} {
    package_.setText(CL::kFileDirectory, "D:\\PROD");
    package_.setText(CL::kWorkDirectory, "D:\\PROD\\WORK");
    std::filesystem::create_directories(machine_.hostPath("D:\\PROD\\B DIR"));
  }

  // Defers one file in use the way the placement does: the new copy goes to the defer directory
  // and the command to put it in place is written.
  void Defer(std::string_view target) {
    // A failed ASSERT here returns from this helper only, so the calling test goes on with
    // whatever has been written so far.
    std::string copy;
    ASSERT_EQ(MakeDeferDirectory(run_, "iu", target, copy, false), kDefer);
    machine_.writeFile(copy, "new");
    ASSERT_EQ(WriteDeferredCommand(run_, copy, target), 0);
  }

  // Closing adds the end mark; a test that reads the command file before this call finds none. Any
  // question is answered with Cancel.
  int Close() {
    return InstallLockDriver(run_, editing_, [](std::int32_t, std::string_view, std::uint16_t) {
      return std::uint16_t{ANSWER_CANCEL};
    });
  }

  // Members are initialised in this order, which the constructor relies on: block_ is built over
  // bytes_, package_ over part of block_, and run_ over the rest. Moving run_ or bytes_ would hand
  // out storage that is not yet constructed.
  platform::testing::TempMachine machine_;
  std::vector<std::byte> bytes_;
  InstBlock block_;
  PackageContext package_;
  QuestionState questions_;
  TransferState transfer_;
  PlacementState placement_;
  DeferralState deferral_;
  EditingState editing_;
  ExitLibraryState exits_;
  ActionRun run_;
};

TEST_F(DeferredReplacementTest, TwoFilesInUseShareOneCommandFileAndOnePairOfDriverLines) {
  machine_.writeFile("C:\\CONFIG.SYS", "FILES=20\r\nDEVICE=C:\\X.SYS\r\nDEVICE=C:\\Y.SYS\r\n");
  Defer("D:\\PROD\\A.DLL");
  Defer("D:\\PROD\\B DIR\\B.DLL");
  EXPECT_TRUE(deferral_.filesDeferred);
  ASSERT_EQ(Close(), 0);

  // The commands keep the order of the defers, and RMDIR comes once, after the last ERASE, because
  // a directory must be empty before it can be removed. The target with a blank in its path is
  // quoted.
  EXPECT_EQ(machine_.readFile(kCommandFile),
            "COPY D:\\PROD\\TMPDEFER\\A.DLL D:\\PROD\\A.DLL\r\n"
            "ERASE D:\\PROD\\TMPDEFER\\A.DLL\r\n"
            "COPY D:\\PROD\\TMPDEFER\\B.DLL \"D:\\PROD\\B DIR\\B.DLL\"\r\n"
            "ERASE D:\\PROD\\TMPDEFER\\B.DLL\r\n"
            "RMDIR D:\\PROD\\TMPDEFER\r\n"
            "\x1A");
  EXPECT_EQ(machine_.readFile("C:\\CONFIG.SYS"), "FILES=20\r\n" + std::string(kDriverLines) +
                                                     "DEVICE=C:\\X.SYS\r\nDEVICE=C:\\Y.SYS\r\n");
  EXPECT_FALSE(machine_.exists("C:\\CONFIG.ADD"));
  for (const char* name : {"ZEVLANLK.SYS", "ZEVLANLK.EXE", "NAV.MSG", "NAVH.MSG"})
    EXPECT_TRUE(machine_.exists(std::string("C:\\TRV\\INSTALL\\") + name)) << name;
  // Whoever can write the command file decides what the next start replaces.
  const auto permissions = std::filesystem::status(machine_.hostPath(kCommandFile)).permissions();
  EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

TEST_F(DeferredReplacementTest, DriverLinesGoBeforeTheFirstRealDeviceLineOrAtTheEnd) {
  // The file names are in lower case and no RUN line follows, yet the last case expects no change:
  // the existing DEVICE line is recognised whatever its case and is enough to keep the pair from
  // being added again.
  const std::string kOwnDevice =
      "DEVICE=C:\\TRV\\INSTALL\\zevlanlk.sys C:\\TRV\\SYSTEM\\vkoidefi.cmd\r\n";
  struct Case {
    std::string before;
    std::string after;
  } cases[] = {
      {"FILES=20\r\nBUFFERS=30\r\n", "FILES=20\r\nBUFFERS=30\r\n" + std::string(kDriverLines)},
      {"", std::string(kDriverLines)},
      {"REM DEVICE=C:\\OLD.SYS\r\nDEVICE=C:\\X.SYS\r\n",
       "REM DEVICE=C:\\OLD.SYS\r\n" + std::string(kDriverLines) + "DEVICE=C:\\X.SYS\r\n"},
      {"DEVICE=C:\\X.SYS\r\n", std::string(kDriverLines) + "DEVICE=C:\\X.SYS\r\n"},
      {kOwnDevice + "DEVICE=C:\\X.SYS\r\n", kOwnDevice + "DEVICE=C:\\X.SYS\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    // Clearing the state makes each pass a new run, but the machine stays the same, so the command
    // file of the pass before is still there. Only CONFIG.SYS is written afresh and compared.
    deferral_ = {};
    machine_.writeFile("C:\\CONFIG.SYS", c.before);
    Defer("D:\\PROD\\A.DLL");
    ASSERT_EQ(Close(), 0);
    EXPECT_EQ(machine_.readFile("C:\\CONFIG.SYS"), c.after);
  }
}

TEST_F(DeferredReplacementTest, ADriverSetUpForAnotherCommandFileGetsThisRunsCommands) {
  const std::string config = "DEVICE=C:\\TRV\\INSTALL\\ZEVLANLK.SYS D:\\OTHER\\OTHER.CMD\r\n";
  machine_.writeFile("C:\\CONFIG.SYS", config);
  machine_.writeFile("D:\\OTHER\\OTHER.CMD", "ERASE D:\\OTHER\\X.DLL\r\n\x1A");
  Defer("D:\\PROD\\A.DLL");
  ASSERT_EQ(Close(), 0);

  EXPECT_EQ(machine_.readFile("D:\\OTHER\\OTHER.CMD"),
            "ERASE D:\\OTHER\\X.DLL\r\n"
            "COPY D:\\PROD\\TMPDEFER\\A.DLL D:\\PROD\\A.DLL\r\n"
            "ERASE D:\\PROD\\TMPDEFER\\A.DLL\r\n"
            "RMDIR D:\\PROD\\TMPDEFER\r\n"
            "\x1A");
  // CONFIG.SYS still names only OTHER.CMD, so commands left in the usual file would have no driver
  // line pointing to them.
  EXPECT_FALSE(machine_.exists(kCommandFile));
  EXPECT_EQ(machine_.readFile("C:\\CONFIG.SYS"), config);
}

TEST_F(DeferredReplacementTest, EndMarksOfEarlierRunsAreDroppedBeforeNewCommands) {
  machine_.writeFile("C:\\CONFIG.SYS", "");
  // One end mark stands between two commands and one at the end. Both go, the first with its line
  // end so that no blank line remains; a reader that stops at the first mark would otherwise miss
  // everything after it.
  machine_.writeFile(kCommandFile,
                     "ERASE D:\\PROD\\OLD.DLL\r\n\x1A\r\nRMDIR D:\\PROD\\OLD\r\n\x1A");
  Defer("D:\\PROD\\A.DLL");
  ASSERT_EQ(Close(), 0);
  EXPECT_EQ(machine_.readFile(kCommandFile),
            "ERASE D:\\PROD\\OLD.DLL\r\n"
            "RMDIR D:\\PROD\\OLD\r\n"
            "COPY D:\\PROD\\TMPDEFER\\A.DLL D:\\PROD\\A.DLL\r\n"
            "ERASE D:\\PROD\\TMPDEFER\\A.DLL\r\n"
            "RMDIR D:\\PROD\\TMPDEFER\r\n"
            "\x1A");
}

// The stamp is compared as a number: 10 is kept although as text it sorts before 3, which is
// rewritten. A missing stamp, or one cut off before its number, counts as old.
TEST_F(DeferredReplacementTest, DriverFilesAreRewrittenOnlyWhenOlderAndNotInUse) {
  struct Case {
    std::string contents;
    bool rewritten;
  } cases[] = {
      {"driver\r\nVerStamp: WQ 5\r\n", false}, {"driver\r\nVerStamp: WQ 10\r\n", false},
      {"driver\r\nVerStamp: WQ 3\r\n", true},  {"driver without a stamp\r\n", true},
      {"driver\r\nVerStamp: WQ ", true},
  };
  const std::string driver = "C:\\TRV\\INSTALL\\ZEVLANLK.SYS";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    machine_.writeFile(driver, c.contents);
    // This has to be asked before Close, which may replace the file and with it the answer.
    EXPECT_EQ(LockDriverNeedsUpdate(driver), c.rewritten);
    deferral_ = {};
    Defer("D:\\PROD\\A.DLL");
    ASSERT_EQ(Close(), 0);
    EXPECT_EQ(machine_.readFile(driver) != c.contents, c.rewritten);
  }

  // Stamp 1 is old enough to be rewritten, so only the open handle, held to the end of the test,
  // keeps the contents. Close still succeeds.
  machine_.writeFile(driver, "driver\r\nVerStamp: WQ 1\r\n");
  platform::File inUse;
  ASSERT_EQ(inUse.open(driver, platform::Access::Read, platform::Share::DenyWrite),
            platform::Error::None);
  deferral_ = {};
  Defer("D:\\PROD\\A.DLL");
  ASSERT_EQ(Close(), 0);
  EXPECT_EQ(machine_.readFile(driver), "driver\r\nVerStamp: WQ 1\r\n");
}

// Modes 1, 2, 4 and 8 go with i, u, d and r in either case. Mode 3 combines two of them and
// matches nothing, even with every letter given.
TEST_F(DeferredReplacementTest, OnlyTheActionsNamedInTheLettersDefer) {
  struct Case {
    std::uint16_t mode;
    std::string_view letters;
    bool match;
  } cases[] = {
      {1, "i", true}, {2, "U", true},    {4, "d", true},    {8, "ir", true},
      {1, "", false}, {2, "idr", false}, {4, "iur", false}, {3, "iudr", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.letters) + " " + std::to_string(c.mode));
    EXPECT_EQ(ActionLettersMatch(c.mode, c.letters), c.match);
  }

  // An empty REPLACEINUSE leaves the file in use to the question.
  std::string copy;
  EXPECT_EQ(MakeDeferDirectory(run_, "", "D:\\PROD\\A.DLL", copy, false), kDoNotDefer);
  EXPECT_TRUE(copy.empty());
  EXPECT_FALSE(machine_.exists("D:\\PROD\\TMPDEFER"));
  // The last argument forces the defer even though the letters are empty.
  EXPECT_EQ(MakeDeferDirectory(run_, "", "D:\\PROD\\A.DLL", copy, true), kDefer);
  EXPECT_EQ(copy, "D:\\PROD\\TMPDEFER\\A.DLL");
}

TEST_F(DeferredReplacementTest, ADeferredDeleteErasesTheFileAndItsDirectoriesBelowTheProduct) {
  run_.mode = 4;
  std::string copy;
  ASSERT_EQ(MakeDeferDirectory(run_, "d", "D:\\PROD\\SUB\\DEEP\\F.EXE", copy, false), kDefer);
  EXPECT_TRUE(copy.empty());
  // An empty target makes this a delete: the first path is erased instead of copied. The
  // directories follow deepest first, SUB\DEEP and then SUB, stopping below D:\PROD.
  ASSERT_EQ(WriteDeferredCommand(run_, "D:\\PROD\\SUB\\DEEP\\F.EXE", ""), 0);
  EXPECT_EQ(machine_.readFile(kCommandFile),
            "ERASE D:\\PROD\\SUB\\DEEP\\F.EXE\r\n"
            "RMDIR D:\\PROD\\SUB\\DEEP\r\n"
            "RMDIR D:\\PROD\\SUB\r\n");
}

TEST_F(DeferredReplacementTest, CommandsOutsideTheProductAreRefusedAndNothingIsScheduled) {
  std::string copy;
  // Naming the copy succeeds even for a target outside the product; the refusal comes from
  // WriteDeferredCommand, which checks the target here and the source in the call after it.
  ASSERT_EQ(MakeDeferDirectory(run_, "u", "C:\\TRV\\SYSTEM\\KERNEL.DLL", copy, false), kDefer);
  EXPECT_NE(WriteDeferredCommand(run_, copy, "C:\\TRV\\SYSTEM\\KERNEL.DLL"), 0);
  EXPECT_NE(WriteDeferredCommand(run_, "C:\\ELSEWHERE\\A.DLL", "D:\\PROD\\A.DLL"), 0);
  EXPECT_FALSE(deferral_.filesDeferred);
  EXPECT_FALSE(machine_.exists(kCommandFile));
}

}  // namespace
}  // namespace installer::engine
