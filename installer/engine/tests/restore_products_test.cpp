// Restore and the undo of a stopped update through the real processing program and the real
// backup library: a stand-in for the window program installs a product, updates it with a
// backup, and then brings the old level back (action 3) or undoes the update it stopped
// (action 7).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/service_history.h"
#include "engine_fixture.h"
#include "machine/next_start.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "shared/engine_protocol.h"
#include "shared/ini_names.h"
#include "window_stand_in.h"

using namespace installer::foundation;
using namespace installer::shared;

namespace installer::engine {
namespace {

using CEL = CatalogEntryLayout;
using CL = language::PackageContextLayout;
using namespace std::chrono_literals;

constexpr const char* kKept = "C:\\PROD\\PRODUCT.$BK";
constexpr const char* kStaging = "C:\\PROD\\TMPBACK";
constexpr const char* kConfigSys = "C:\\CONFIG.SYS";

// Each level adds a line to CONFIG.SYS on an update and takes it out on a restore. NEW.DAT comes
// with the second level only.
std::string Package(std::string_view level) {
  std::string package =
      "PATH FILE='C:\\PROD\\BIN', WORK='D:\\DATA'\r\n"
      "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS', REPLACEINUSE='UR'\r\n"
      "FILE NAME='B', HOST='B.DAT', PWS='SUB\\B.DAT', WHEN='ALWAYS'\r\n"
      "FILE NAME='W', HOST='W.DAT', PWS='D:\\DATA\\W.DAT', WHEN='ALWAYS'\r\n"
      "ADDCONFIG ADDSTR='DEVICE=C:\\PROD\\UPD.SYS', TARGETDIR='BOOT', ADDWHEN='UPDATE', "
      "DELETEWHEN='RESTORE'\r\n";
  if (level != "v1")
    package += "FILE NAME='N', HOST='NEW.DAT', PWS='NEW.DAT', WHEN='ALWAYS'\r\n";
  return package;
}

class Restores : public EngineTest {
 protected:
  Restores() : EngineTest({.backupLibrary = testing::BackupLibrary::Real}) {}

  void SetUp() override {
    EngineTest::SetUp();
    w.machine().writeFile(kConfigSys, "FILES=20\r\n");
    w.block().record().setI32(CL::kConfigSysInPlace,
                              1);  // the user lets the installer update CONFIG.SYS
  }

  // Action 0 with the sources of the level.
  void ReadPackage(std::string_view level) {
    for (const char* name : {"A.DAT", "B.DAT", "W.DAT", "NEW.DAT"})
      w.machine().writeFile(std::string("D:\\PKG\\") + name, std::string(level) + " " + name);
    EngineTest::ReadPackage(Package(level));
  }

  // Starts the action; answers the restore dialog's wait, and each question with `reply` (none
  // expected when 0). Ends at an end message, or when nothing more comes.
  std::vector<platform::PortMessage> Run(std::int32_t action, std::int32_t question = 0,
                                         std::uint16_t reply = ANSWER_CANCEL) {
    std::vector<platform::PortMessage> seen;
    EXPECT_EQ(w.Start(action, w.dialog()), 0);
    platform::PortMessage got;
    while (w.Receive(got, question != 0 && !seen.empty() ? 3s : 20s)) {
      seen.push_back(got);
      if (got.message == INSTM_INSTALL_ENDED || got.message == INSTM_RESTORE_ENDED)
        break;
      if (got.message == INSTM_CATALOG_LOADED) {
        w.Answer(0);  // the progress window is up
      } else if (got.message == INSTM_REQUEST) {
        EXPECT_EQ(w.block().requestBlock().message(), question)
            << w.block().requestBlock().insert(0);
        w.Answer(reply);
      }
    }
    return seen;
  }

  static bool Ended(const std::vector<platform::PortMessage>& seen, std::uint32_t message) {
    return !seen.empty() && seen.back().message == message;
  }

  void Install() {
    ReadPackage("v1");
    components.component(0).setSelected(1);
    ASSERT_TRUE(Ended(Run(ACTION_INSTALL), INSTM_INSTALL_ENDED));
  }

  void UpdateWithBackup() {
    ReadPackage("v2");
    w.block().record().setI32(CL::kSaveBackup, 1);
    ASSERT_TRUE(Ended(Run(ACTION_UPDATE), INSTM_INSTALL_ENDED));
    ASSERT_EQ(Restorable(), 1);
  }

  // An update with a backup that replaced the first file it asked about and is killed while it
  // asks about the second.
  void KillUpdateAtItsSecondReplaceQuestion() {
    ReadPackage("v2");
    w.block().record().setI32(CL::kSaveBackup, 1);
    w.block().record().setI32(CL::kOverwrite, 0);  // ask before replacing
    ASSERT_EQ(w.Start(ACTION_UPDATE, w.dialog()), 0);
    int asked = 0;
    platform::PortMessage got;
    while (asked < 2 && w.Receive(got)) {
      if (got.message == INSTM_ASK_YES_NO_ALL && ++asked == 1)
        w.Answer(ANSWER_REPLACE_YES);
    }
    ASSERT_EQ(asked, 2);
    ASSERT_EQ(w.KillEngine(), 0);
  }

  static std::optional<std::string> Ini(std::string_view key) { return ReadIni(kProductApp, key); }

  std::string Read(std::string_view path) { return w.machine().readFile(path); }
  std::int32_t Restorable() { return w.block().catalogEntry(0).flag(CEL::kRestorable); }
};

TEST_F(Restores, BringBackTheLevelBeforeTheUpdateAndDropItsBackup) {
  Install();
  const std::optional<std::string> history = Ini("ServiceHistory");
  const std::string package = Read("C:\\PROD\\BIN\\PRODUCT.PKG");
  UpdateWithBackup();
  ASSERT_NE(Ini("ServiceHistory"), history);
  ASSERT_NE(Read(kConfigSys).find("\nDEVICE=C:\\PROD\\UPD.SYS"), std::string::npos);

  const std::vector<platform::PortMessage> seen = Run(ACTION_RESTORE);
  ASSERT_TRUE(Ended(seen, INSTM_RESTORE_ENDED));
  EXPECT_EQ(seen.back().param2, 0u);  // nothing waits for the next start
  EXPECT_EQ(Read("C:\\PROD\\BIN\\A.DAT"), "v1 A.DAT");
  EXPECT_EQ(Read("C:\\PROD\\BIN\\SUB\\B.DAT"), "v1 B.DAT");
  EXPECT_EQ(Read("D:\\DATA\\W.DAT"), "v1 W.DAT");
  EXPECT_EQ(Read("C:\\PROD\\BIN\\NEW.DAT"), "v2 NEW.DAT");  // the old level had no copy of it
  EXPECT_EQ(Read("C:\\PROD\\BIN\\PRODUCT.PKG"), package);
  EXPECT_EQ(Read(kConfigSys).find("\nDEVICE="), std::string::npos);
  EXPECT_FALSE(Exists(kKept));
  // The update's level is gone from the history, and with it the mark of a kept backup.
  EXPECT_EQ(Ini("ServiceHistory")->size(), history->size());
  std::vector<InstalledComponentMark> marks;
  ASSERT_EQ(ReadInstalledComponentMarks(w.block(), marks), 0);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].backupSaved, 0);
  const CatalogEntry entry = w.block().catalogEntry(0);
  EXPECT_EQ(entry.flag(CEL::kInstalled), 1);
  EXPECT_EQ(entry.flag(CEL::kRestorable), 0);
  EXPECT_EQ(entry.flag(CEL::kUpdated), 0);

  // Nothing is left to restore from.
  const std::vector<platform::PortMessage> again = Run(ACTION_RESTORE, 115);
  EXPECT_FALSE(Ended(again, INSTM_RESTORE_ENDED));
  EXPECT_EQ(Read("C:\\PROD\\BIN\\A.DAT"), "v1 A.DAT");
}

// A copy that cannot be put back is no reason to lose it: the run ends with the message and the
// kept tree stays whole for a later restore.
TEST_F(Restores, ACopyThatCannotBePutBackKeepsTheBackup) {
  Install();
  UpdateWithBackup();
  // Something that cannot be written over stands where W.DAT is to come back.
  std::filesystem::remove(w.machine().hostPath("D:\\DATA\\W.DAT"));
  w.machine().writeFile("D:\\DATA\\W.DAT\\INSIDE", "");

  const std::vector<platform::PortMessage> seen = Run(ACTION_RESTORE, 142);
  EXPECT_FALSE(Ended(seen, INSTM_RESTORE_ENDED));
  EXPECT_EQ(w.block().requestBlock().insert(0), std::string(kKept) + "\\DATA\\W.DAT");
  EXPECT_EQ(w.block().requestBlock().insert(1), "D:\\DATA\\W.DAT");
  EXPECT_EQ(Read(std::string(kKept) + "\\DATA\\W.DAT"), "v1 W.DAT");
  EXPECT_TRUE(Exists(std::string(kKept) + "\\PROD\\BIN\\PRODUCT.PKG"));
  EXPECT_EQ(Restorable(), 1);
}

// The kept tree goes only with a closing phase that succeeded: a restore that could not write
// CONFIG.SYS can be run again.
TEST_F(Restores, AClosingPhaseThatFailsKeepsTheBackup) {
  Install();
  UpdateWithBackup();
  const std::optional<std::string> history = Ini("ServiceHistory");
  {
    platform::File inUse;  // another program holds CONFIG.SYS
    ASSERT_EQ(inUse.open(kConfigSys, platform::Access::Read, platform::Share::DenyWrite),
              platform::Error::None);
    const std::vector<platform::PortMessage> seen = Run(ACTION_RESTORE, 131);
    EXPECT_FALSE(Ended(seen, INSTM_RESTORE_ENDED));
  }
  EXPECT_EQ(Read(std::string(kKept) + "\\PROD\\BIN\\PRODUCT.PKG"),
            Read("C:\\PROD\\BIN\\PRODUCT.PKG"));
  EXPECT_EQ(Ini("ServiceHistory"), history);
  EXPECT_EQ(Restorable(), 1);
}

// The progress dialog holds the engine while it asks whether to stop. The restore holds only
// once its closing phase is done, so stopping it then ends the engine at once with the old
// level whole.
TEST_F(Restores, AHoldAtTheEndLetsTheEngineBeEndedAfterTheClosingPhase) {
  Install();
  UpdateWithBackup();
  auto inUse = std::make_unique<platform::File>();  // CONFIG.SYS is held until the question
  ASSERT_EQ(inUse->open(kConfigSys, platform::Access::Read, platform::Share::DenyWrite),
            platform::Error::None);
  ASSERT_EQ(w.Start(ACTION_RESTORE, w.dialog()), 0);
  platform::PortMessage got;
  while (w.Receive(got) && got.message != INSTM_REQUEST) {
    if (got.message == INSTM_CATALOG_LOADED)
      w.Answer(0);
  }
  ASSERT_EQ(got.message, INSTM_REQUEST);
  ASSERT_EQ(w.block().requestBlock().message(), 131);  // inside the closing phase
  w.block().setHoldFlag(1);
  inUse.reset();
  w.Answer(ANSWER_RETRY);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (Exists(kKept) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(Exists(kKept));
  // An engine that held inside a must-complete section would only end once it is let go, and
  // would then still report the end.
  std::future<std::uint16_t> killed =
      std::async(std::launch::async, [this] { return w.KillEngine(); });
  (void)killed.wait_for(5s);
  w.block().setHoldFlag(0);
  EXPECT_EQ(killed.get(), 0);
  while (w.Receive(got, 500ms))
    EXPECT_NE(got.message, INSTM_RESTORE_ENDED);
  EXPECT_EQ(Read("C:\\PROD\\BIN\\A.DAT"), "v1 A.DAT");
  EXPECT_EQ(Read(kConfigSys).find("\nDEVICE="), std::string::npos);
  EXPECT_EQ(Restorable(), 0);
}

// A file that another program holds comes back at the next system start; the restore is
// complete all the same.
TEST_F(Restores, AFileInUseComesBackAtTheNextStart) {
  Install();
  UpdateWithBackup();
  {
    platform::File inUse;
    ASSERT_EQ(
        inUse.open("C:\\PROD\\BIN\\A.DAT", platform::Access::Read, platform::Share::DenyWrite),
        platform::Error::None);
    const std::vector<platform::PortMessage> seen = Run(ACTION_RESTORE);
    ASSERT_TRUE(Ended(seen, INSTM_RESTORE_ENDED));
    EXPECT_EQ(seen.back().param2, 1u);  // a restart is asked for
  }
  EXPECT_EQ(Read("C:\\PROD\\BIN\\A.DAT"), "v2 A.DAT");
  EXPECT_EQ(Read("C:\\PROD\\BIN\\SUB\\B.DAT"), "v1 B.DAT");
  EXPECT_NE(Read(kConfigSys).find("ZEVLANLK.SYS"), std::string::npos);
  EXPECT_FALSE(Exists(kKept));

  std::ostringstream log;
  EXPECT_EQ(tools::machine::RunNextStart(log), 0) << log.str();
  EXPECT_EQ(Read("C:\\PROD\\BIN\\A.DAT"), "v1 A.DAT");
}

// The update is ended while it asks about its second file: the first is already replaced, and
// only the staging tree knows the old copy.
TEST_F(Restores, TheUndoOfAStoppedUpdatePutsBackOnlyItsFiles) {
  Install();
  const std::optional<std::string> history = Ini("ServiceHistory");
  const std::optional<std::string> filePath = Ini("FilePath");
  // A line that the old level's package takes out on a restore, which the undo is not.
  const std::string config = "FILES=20\r\nDEVICE=C:\\PROD\\UPD.SYS\r\n";
  w.machine().writeFile(kConfigSys, config);
  ASSERT_NO_FATAL_FAILURE(KillUpdateAtItsSecondReplaceQuestion());
  ASSERT_EQ(Read("C:\\PROD\\BIN\\A.DAT"), "v2 A.DAT");

  const std::vector<platform::PortMessage> seen = Run(ACTION_UNDO_UPDATE);
  ASSERT_TRUE(Ended(seen, INSTM_RESTORE_ENDED));
  EXPECT_EQ(Read("C:\\PROD\\BIN\\A.DAT"), "v1 A.DAT");
  EXPECT_EQ(Read("C:\\PROD\\BIN\\SUB\\B.DAT"), "v1 B.DAT");
  EXPECT_EQ(Read("D:\\DATA\\W.DAT"), "v1 W.DAT");
  EXPECT_FALSE(Exists(kStaging));
  EXPECT_EQ(Read(kConfigSys), config);
  EXPECT_EQ(Ini("ServiceHistory"), history);
  EXPECT_EQ(Ini("FilePath"), filePath);
  EXPECT_EQ(Restorable(), 0);
}

// An update ended after it saved a file under a second name and before it replaced the file leaves
// the file itself as its copy: the undo keeps it as it is and asks nothing.
TEST_F(Restores, TheUndoKeepsAFileThatWasSavedButNotReplaced) {
  Install();
  ASSERT_NO_FATAL_FAILURE(KillUpdateAtItsSecondReplaceQuestion());
  // Where the update ends between saving the second file and replacing it.
  ASSERT_EQ(platform::CreateDirectory("C:\\PROD\\TMPBACK\\PROD\\BIN\\SUB"), platform::Error::None);
  ASSERT_EQ(
      platform::LinkFile("C:\\PROD\\BIN\\SUB\\B.DAT", "C:\\PROD\\TMPBACK\\PROD\\BIN\\SUB\\B.DAT"),
      platform::Error::None);

  ASSERT_TRUE(Ended(Run(ACTION_UNDO_UPDATE), INSTM_RESTORE_ENDED));
  EXPECT_EQ(Read("C:\\PROD\\BIN\\A.DAT"), "v1 A.DAT");
  EXPECT_EQ(Read("C:\\PROD\\BIN\\SUB\\B.DAT"), "v1 B.DAT");
  EXPECT_FALSE(Exists(kStaging));
}

// A copy made inside the backup library is a file in transfer like the engine's own: a program
// that ends the engine while the library writes it finds no part of it. A saved copy of an
// update is put in place whole even when the engine crashes, since its undo would put a part
// back over a whole file. A pipe stands where the copy is read from, so the copy waits half
// done until the engine is ended.
struct LibraryCopy {
  const char* what;
  std::int32_t action;
  const char* source;   // read by the copy
  const char* written;  // the copy
  bool crash = false;   // a hard kill instead of the window program's termination request
};

void PrintTo(const LibraryCopy& copy, std::ostream* out) {
  *out << copy.what;
}

class LibraryCopies : public Restores, public ::testing::WithParamInterface<LibraryCopy> {};

TEST_P(LibraryCopies, EndedHalfDoneLeaveNoPartOfTheCopy) {
  const LibraryCopy& c = GetParam();
  Install();
  if (c.action == ACTION_RESTORE)
    UpdateWithBackup();
  else
    ReadPackage("v2");
  w.block().record().setI32(CL::kSaveBackup, 1);
  const std::filesystem::path pipe = w.machine().hostPath(c.source);
  std::filesystem::remove(pipe);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const int writer = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  // The pipe is filled: once it holds less, the copy has read a part.
  const std::string part = "the first part";
  int filled = 0;
  for (ssize_t n = 0; (n = ::write(writer, part.data(), part.size())) > 0;)
    filled += static_cast<int>(n);
  auto partRead = [&] {
    int held = 0;
    return ::ioctl(writer, FIONREAD, &held) == 0 && held < filled;
  };
  ASSERT_EQ(w.Start(c.action, w.dialog()), 0);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  platform::PortMessage got;
  while (!partRead() && std::chrono::steady_clock::now() < deadline) {
    if (w.Receive(got, 5ms) && got.message == INSTM_CATALOG_LOADED)
      w.Answer(0);
  }
  ASSERT_TRUE(partRead());
  if (c.crash)
    ::kill(w.control().currentEngine, SIGKILL);
  EXPECT_EQ(w.KillEngine(), 0);
  ::close(writer);
  EXPECT_FALSE(Exists(c.written));
}

INSTANTIATE_TEST_SUITE_P(
    Restores, LibraryCopies,
    ::testing::Values(LibraryCopy{"Restore", ACTION_RESTORE,
                                  "C:\\PROD\\PRODUCT.$BK\\PROD\\BIN\\A.DAT",
                                  "C:\\PROD\\BIN\\A.DAT"},
                      LibraryCopy{"UpdateBackup", ACTION_UPDATE, "C:\\PROD\\BIN\\A.DAT",
                                  "C:\\PROD\\TMPBACK\\PROD\\BIN\\A.DAT"},
                      LibraryCopy{"UpdateBackupCrash", ACTION_UPDATE, "C:\\PROD\\BIN\\A.DAT",
                                  "C:\\PROD\\TMPBACK\\PROD\\BIN\\A.DAT", true}),
    [](const ::testing::TestParamInfo<LibraryCopy>& param) {
      return std::string(param.param.what);
    });

}  // namespace
}  // namespace installer::engine
