// Install and update through the real processing program: a stand-in for the window program
// reads a package (action 0), chooses components, starts action 1 or 2, answers the engine's
// questions and checks the messages, the placed files and the installer's INI records.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/file_placement.h"
#include "engine_fixture.h"
#include "foundation/variables.h"
#include "machine/desktop.h"
#include "machine/next_start.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/ini_profile.h"
#include "platform/process.h"
#include "platform/testing/built_files.h"
#include "shared/command_line_options.h"
#include "shared/engine_protocol.h"
#include "shared/ini_names.h"
#include "shared/service_history.h"
#include "window_stand_in.h"

using namespace installer::foundation;
using namespace installer::shared;

namespace installer::engine {
namespace {

using CEL = CatalogEntryLayout;
using namespace std::chrono_literals;

class InstallActions : public EngineTest {
 protected:
  InstallActions() = default;
  explicit InstallActions(testing::StandInOptions options) : EngineTest(options) {}

  // Starts the action and answers its questions in turn; ends at the end message, or once the
  // replies are used up and nothing more comes.
  std::vector<platform::PortMessage> Run(std::int32_t action, std::vector<Reply> replies = {}) {
    std::vector<platform::PortMessage> seen;
    EXPECT_EQ(w.Start(action, w.dialog()), 0);
    std::size_t next = 0;
    for (;;) {
      platform::PortMessage got;
      if (!w.Receive(got, 20s))
        break;
      seen.push_back(got);
      if (got.message == INSTM_INSTALL_ENDED)
        break;
      const bool question = got.message == INSTM_REQUEST;
      if (!question && got.message != INSTM_ASK_YES_NO_ALL)
        continue;
      const std::int32_t number = question ? w.block().requestBlock().message() : 0;
      if (next == replies.size()) {
        ADD_FAILURE() << "unexpected question " << number << " ("
                      << w.block().requestBlock().insert(0) << ")";
        w.Answer(ANSWER_CANCEL);
        continue;
      }
      EXPECT_EQ(number, replies[next].question) << w.block().requestBlock().insert(0);
      w.Answer(replies[next++].answer);
      if (next == replies.size() && replies.back().answer == ANSWER_CANCEL) {
        // A Cancel ends the action: whatever still comes, comes at once.
        while (w.Receive(got, 700ms))
          seen.push_back(got);
        break;
      }
    }
    EXPECT_EQ(next, replies.size()) << "questions not asked";
    return seen;
  }

  static std::vector<std::uint32_t> Progress(const std::vector<platform::PortMessage>& seen) {
    std::vector<std::uint32_t> out;
    for (const platform::PortMessage& m : seen) {
      if (m.message == INSTM_PROGRESS_RESET || m.message == INSTM_PROGRESS_STEP ||
          m.message == INSTM_PROGRESS_COMPONENT || m.message == INSTM_PROGRESS_FILES) {
        out.push_back(m.message);
      }
    }
    return out;
  }

  static bool Ended(const std::vector<platform::PortMessage>& seen, std::uint32_t result) {
    return !seen.empty() && seen.back().message == INSTM_INSTALL_ENDED &&
           seen.back().param1 == result;
  }

  platform::FileInfo Info(std::string_view path) {
    platform::FileInfo info;
    EXPECT_EQ(platform::QueryPathInfo(path, info), platform::Error::None) << path;
    return info;
  }

  // A pack of the given files (Tarvo paths) at D:\PKG\<name>.
  void Pack(std::string_view name, const std::string& files) {
    platform::ProgramResult packed;
    ASSERT_EQ(platform::RunProgram("C:\\VKOI\\VKOIPACK.EXE",
                                   "D:\\PKG\\" + std::string(name) + " " + files, packed),
              platform::Error::None);
    ASSERT_EQ(packed.result, 0);
  }
};

constexpr const char* kThreeComponents =
    "PATH FILE='C:\\PROD', WORK='C:\\PROD\\WORK'\r\n"
    "PACKFILE SOURCE='PACK.ZIP', ID='P1'\r\n"
    "FILE NAME='README', HOST='README', PWS='README', DATE='991231', TIME='2359', "
    "READONLY=YES\r\n"
    "COMPONENT NAME='Base', ID='B', SIZE=1000\r\n"
    "FILE NAME='A', HOST='A.DLL', PWS='A.DLL', WHEN='NOTEXIST'\r\n"
    "FILE NAME='KEEP', HOST='KEEP.INI', PWS='KEEP.INI', WHEN='NOTEXIST'\r\n"
    "FILE NAME='OLD', HOST='OLD.DAT', PWS='OLD.DAT', WHEN='OUTOFDATE', DATE='990101'\r\n"
    "FILE NAME='NEW', HOST='NEW.DAT', PWS='NEW.DAT', WHEN='OUTOFDATE'\r\n"
    "FILE NAME='UPD', HOST='UPD.DAT', PWS='UPD.DAT', WHEN='EXIST'\r\n"
    "FILE NAME='NOPE', HOST='NOPE.DAT', PWS='NOPE.DAT', WHEN='EXIST'\r\n"
    "FILE NAME='SYS', HOST='SYS.DLL', PWS='%VKOIBOOTDRIVE%:\\TRV\\DLL\\SYS.DLL'\r\n"
    "FILE NAME='X1', PACKID='P1', PWS='X1.DAT'\r\n"
    "FILE NAME='X2', PACKID='P1', PWS='SUB\\X2.DAT', HIDDEN=YES\r\n"
    "COMPONENT NAME='Extra', ID='E', SIZE=10\r\n"
    "FILE NAME='E', HOST='E.DAT', PWS='E.DAT'\r\n"
    "COMPONENT NAME='Common', ID='C', SIZE=5, SHARED=YES, DISPLAY=NO, VRM='010000', "
    "NUMBER='9', FEATURE='0001', PKGFILE='COMMON.PKG'\r\n"
    "INCLUDE NAME='COMMON.PKG'\r\n";

TEST_F(InstallActions, InstallsThreeComponentsAndRecordsTheProduct) {
  for (const char* name : {"README", "A.DLL", "KEEP.INI", "OLD.DAT", "NEW.DAT", "UPD.DAT",
                           "NOPE.DAT", "SYS.DLL", "E.DAT", "C.DLL"})
    w.machine().writeFile(std::string("D:\\PKG\\") + name, std::string("new ") + name);
  w.machine().writeFile("C:\\SRC\\X1.DAT", "packed one");
  w.machine().writeFile("C:\\SRC\\X2.DAT", "packed two");
  Pack("PACK.ZIP", "C:\\SRC\\X1.DAT C:\\SRC\\X2.DAT");
  w.machine().writeFile("D:\\PKG\\COMMON.PKG", "FILE NAME='C', HOST='C.DLL', PWS='C.DLL'\r\n");
  // What stands at the targets before: KEEP.INI and OLD.DAT stay, NEW.DAT is out of date.
  w.machine().writeFile("C:\\PROD\\KEEP.INI", "user settings");
  w.machine().writeFile("C:\\PROD\\OLD.DAT", "recent");
  w.machine().writeFile("C:\\PROD\\NEW.DAT", "from 1998");
  w.machine().writeFile("C:\\PROD\\UPD.DAT", "to be updated");
  // Writes outside the product's directories go to the history log.
  w.block().record().setText(
      {InstBlockLayout::kCommandLineOptions + CommandLineOptionsLayout::kHistoryLog.offset, 256},
      "C:\\HISTORY.LOG");
  std::filesystem::last_write_time(
      w.machine().hostPath("C:\\PROD\\NEW.DAT"),
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 28));

  ReadPackage(kThreeComponents);
  components.component(0).setSelected(1);
  components.component(2).setSelected(1);
  const std::vector<platform::PortMessage> seen = Run(ACTION_INSTALL);
  ASSERT_TRUE(Ended(seen, 1));
  EXPECT_EQ(seen.back().param2, 0u);  // nothing waits for the next system start

  using V = std::vector<std::uint32_t>;
  const V perFile{INSTM_PROGRESS_FILES, INSTM_PROGRESS_STEP};
  V expected{INSTM_PROGRESS_RESET};
  expected.insert(expected.end(), perFile.begin(), perFile.end());  // README
  expected.push_back(INSTM_PROGRESS_COMPONENT);                     // Base
  for (int file = 0; file < 7; ++file)  // A, KEEP, OLD, NEW, UPD, NOPE, SYS
    expected.insert(expected.end(), perFile.begin(), perFile.end());
  expected.push_back(INSTM_PROGRESS_FILES);                         // X1: the pack is unpacked ...
  expected.insert(expected.end(), perFile.begin(), perFile.end());  // ... and X1 taken out
  expected.insert(expected.end(), perFile.begin(), perFile.end());  // X2 from the same pack
  expected.push_back(INSTM_PROGRESS_COMPONENT);                     // Common
  expected.insert(expected.end(), perFile.begin(), perFile.end());  // C
  EXPECT_EQ(Progress(seen), expected);
  EXPECT_EQ(seen.front().message, INSTM_PROGRESS_RESET);
  EXPECT_EQ(seen.front().param1, 11u);  // README, Base's nine files and C; Extra is not chosen

  // The files and what the conditions made of them.
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\README"), "new README");
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\A.DLL"), "new A.DLL");
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\KEEP.INI"), "user settings");
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\OLD.DAT"), "recent");
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\NEW.DAT"), "new NEW.DAT");
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\UPD.DAT"), "new UPD.DAT");
  EXPECT_FALSE(Exists("C:\\PROD\\NOPE.DAT"));
  EXPECT_EQ(w.machine().readFile("C:\\TRV\\DLL\\SYS.DLL"), "new SYS.DLL");
  EXPECT_NE(w.machine().readFile("C:\\HISTORY.LOG").find("C:\\TRV\\DLL\\SYS.DLL"),
            std::string::npos);
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\X1.DAT"), "packed one");
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\SUB\\X2.DAT"), "packed two");
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\C.DLL"), "new C.DLL");
  EXPECT_FALSE(Exists("C:\\PROD\\E.DAT"));
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\COMMON.PKG"),
            "FILE NAME='C', HOST='C.DLL', PWS='C.DLL'\r\n");
  EXPECT_TRUE(Exists("C:\\PROD\\PRODUCT.PKG"));
  EXPECT_FALSE(Exists("C:\\PROD\\TMPPACK"));
  EXPECT_FALSE(Exists(kWorkDirectory));

  const platform::FileInfo readme = Info("C:\\PROD\\README");
  EXPECT_EQ(readme.lastWriteDate.year, 1999);
  EXPECT_EQ(readme.lastWriteDate.month, 12);
  EXPECT_EQ(readme.lastWriteDate.day, 31);
  EXPECT_EQ(readme.lastWriteTime.hours, 23);
  EXPECT_EQ(readme.lastWriteTime.minutes, 59);
  EXPECT_NE(readme.attributes & platform::attr::kReadOnly, 0u);
  EXPECT_NE(Info("C:\\PROD\\SUB\\X2.DAT").attributes & platform::attr::kHidden, 0u);
  EXPECT_EQ(Info("C:\\PROD\\X1.DAT").attributes & platform::attr::kHidden, 0u);

  // The product's record, value by value, and the shared component's.
  const std::pair<const char*, std::string> product[] = {
      {"FilePath", IniText("C:\\PROD")},
      {"FileLabel", IniText("")},
      {"WorkPath", IniText("C:\\PROD\\WORK")},
      {"WorkLabel", IniText("")},
      {"AuxPaths", std::string(18, '\0')},
      {"AuxLabels", std::string(18, '\0')},
      {"ApplicationName", IniText("Product")},
      {"Version", IniText("020")},
      {"Feature", IniText("0000")},
      {"ProgramNumber", IniText("77")},
      {"ProdSize", IniText("0")},
      {"HostLoc", IniText("TRV:D:\\PKG")},
      {"PkgFile", IniText("PRODUCT.PKG")},
      {"DescrFile", IniText("PRODUCT.DSC")},
      {"ComponentsLeft", IniNumber(1)},  // Extra
      {"DmiCompId", IniNumber(0)},
  };
  for (const auto& [key, value] : product)
    EXPECT_EQ(Ini(kProductApp, key), value) << key;
  const std::pair<const char*, std::string> shared[] = {
      {"FilePath", IniText("C:\\PROD")},  {"IncludeCount", IniNumber(1)},
      {"UseCount", IniNumber(1)},         {"VRM", IniText("010000")},
      {"PkgFile", IniText("COMMON.PKG")}, {"Delete", IniNumber(1)},
  };
  for (const auto& [key, value] : shared)
    EXPECT_EQ(Ini("$VKOINST_Common_9_0001", key), value) << key;

  const CatalogEntry entry = w.block().catalogEntry(0);
  EXPECT_EQ(entry.flag(CEL::kInstalled), 1);
  EXPECT_EQ(entry.flag(CEL::kUpdated), 0);
  EXPECT_EQ(entry.flag(CEL::kInstallable), 1);  // a component is left
}

constexpr const char* kThreeFiles =
    "PATH FILE='C:\\PROD'\r\n"
    "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
    "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS'\r\n"
    "FILE NAME='B', HOST='B.DAT', PWS='B.DAT', WHEN='ALWAYS'\r\n"
    "FILE NAME='C', HOST='C.DAT', PWS='C.DAT', WHEN='ALWAYS'\r\n";

TEST_F(InstallActions, UpdateAsksBeforeReplacingAndYesToAllAnswersTheRest) {
  for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) {
    w.machine().writeFile(std::string("D:\\PKG\\") + name, "new");
    w.machine().writeFile(std::string("C:\\PROD\\") + name, "old");
  }
  ReadPackage(kThreeFiles);
  components.component(0).setInstalled(1);  // what the service history marks
  w.block().record().setI32(5874, 0);       // ask before replacing
  const std::vector<platform::PortMessage> seen =
      Run(ACTION_UPDATE, {{0, ANSWER_REPLACE_NO}, {0, ANSWER_REPLACE_YES_TO_ALL}});
  ASSERT_TRUE(Ended(seen, 1));
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\A.DAT"), "old");
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\B.DAT"), "new");
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\C.DAT"), "new");
  EXPECT_EQ(w.block().record().text({4900, 256}), "C:\\PROD\\B.DAT");  // the last one asked
  EXPECT_EQ(w.block().record().i32(5874), 1);
  const CatalogEntry entry = w.block().catalogEntry(0);
  EXPECT_EQ(entry.flag(CEL::kInstalled), 1);
  EXPECT_EQ(entry.flag(CEL::kUpdated), 1);
  EXPECT_EQ(entry.flag(CEL::kRestorable), 0);
  EXPECT_EQ(entry.flag(CEL::kInstallable), 0);
}

TEST_F(InstallActions, UpdateWithBackupSavesEachFileAndAFailureKeepsTheStagedCopies) {
  for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) {
    w.machine().writeFile(std::string("D:\\PKG\\") + name, "new");
    w.machine().writeFile(std::string("C:\\PROD\\") + name, "old");
  }
  ReadPackage(kThreeFiles);
  components.component(0).setInstalled(1);
  w.block().record().setI32(5880, 1);  // keep a backup
  std::vector<platform::PortMessage> seen = Run(ACTION_UPDATE);
  ASSERT_TRUE(Ended(seen, 1));
  EXPECT_EQ(w.machine().readFile("C:\\BACKUP.LOG"),
            "VKOCREATEDIR D:\\PKG\\PRODUCT.PKG 1 0\r\n"
            "VKOBACKUP C:\\PROD\\A.DAT\r\nVKOBACKUP C:\\PROD\\B.DAT\r\n"
            "VKOBACKUP C:\\PROD\\C.DAT\r\nVKOMVBACKUP\r\n");
  EXPECT_FALSE(Exists("C:\\STAGE"));  // moved into place, so the staging tree goes
  EXPECT_EQ(components.component(0).backupSaved(), 1);
  EXPECT_EQ(w.block().catalogEntry(0).flag(CEL::kRestorable), 1);

  // A failed update keeps what it staged: the undo of the update restores from it.
  std::filesystem::remove(w.machine().hostPath("C:\\BACKUP.LOG"));
  std::filesystem::remove(w.machine().hostPath("D:\\PKG\\C.DAT"));
  w.machine().writeFile("C:\\PROD\\A.DAT", "old");
  ReadPackage(kThreeFiles);
  components.component(0).setInstalled(1);
  seen = Run(ACTION_UPDATE, {{114, ANSWER_CANCEL}});
  EXPECT_FALSE(Ended(seen, 1));
  EXPECT_EQ(w.machine().readFile("C:\\STAGE\\TOP\\FILE\\A.DAT"), "old");
  EXPECT_TRUE(Exists("C:\\STAGE\\TOP\\FILE\\PRODUCT.PKG"));
  EXPECT_EQ(w.machine().readFile("C:\\BACKUP.LOG").find("VKOMVBACKUP"), std::string::npos);
}

// Once the progress dialog can no longer stop the update, a kill waits until the backup is in
// place and the product recorded: after the move the undo would find no staged copies.
TEST_F(InstallActions, AKillDuringTheBackupMoveWaitsForTheEndOfTheUpdate) {
  for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) {
    w.machine().writeFile(std::string("D:\\PKG\\") + name, "new");
    w.machine().writeFile(std::string("C:\\PROD\\") + name, "old");
  }
  ReadPackage(kThreeFiles);
  components.component(0).setInstalled(1);
  w.block().record().setI32(5880, 1);  // keep a backup
  ASSERT_EQ(w.Start(ACTION_UPDATE, w.dialog()), 0);
  platform::PortMessage got;
  while (w.Receive(got) && got.message != INSTM_MENU_STATE) {
  }
  ASSERT_EQ(got.message, INSTM_MENU_STATE);
  EXPECT_EQ(w.KillEngine(), 0);  // while the stand-in's move takes its time
  EXPECT_NE(w.machine().readFile("C:\\BACKUP.LOG").find("VKOMVBACKUP"), std::string::npos);
  const CatalogEntry entry = w.block().catalogEntry(0);
  EXPECT_EQ(entry.flag(CEL::kUpdated), 1);
  EXPECT_EQ(entry.flag(CEL::kRestorable), 1);
  EXPECT_EQ(Ini(kProductApp, "FilePath"), IniText("C:\\PROD"));
}

TEST_F(InstallActions, ConfigStatementsEditConfigSysInPlaceWithANumberedCopy) {
  const std::string before = "LIBPATH=.;C:\\TRV\\DLL\r\nDEVICE=C:\\OLD.SYS\r\n";
  w.machine().writeFile("C:\\CONFIG.SYS", before);
  w.machine().writeFile("D:\\PKG\\A.DAT", "new");
  ReadPackage(
      "PATH FILE='C:\\PROD'\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS'\r\n"
      "ADDCONFIG ADDSTR='DEVICE=C:\\PROD\\X.SYS', TARGETDIR='BOOT'\r\n"
      "UPDATECONFIG VAR='LIBPATH', ADDSTR='C:\\PROD\\DLL', TARGETDIR='BOOT'\r\n");
  w.block().record().setI32(5870, 1);  // the user chose to update CONFIG.SYS itself
  const std::vector<platform::PortMessage> seen = Run(ACTION_INSTALL);
  ASSERT_TRUE(Ended(seen, 1));
  const std::string after = w.machine().readFile("C:\\CONFIG.SYS");
  EXPECT_EQ(after,
            "LIBPATH=.;C:\\TRV\\DLL;C:\\PROD\\DLL\r\nDEVICE=C:\\OLD.SYS\r\n"
            "DEVICE=C:\\PROD\\X.SYS\r\n");
  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.000"), before);
  EXPECT_FALSE(Exists("C:\\CONFIG.ADD"));
}

// A target that another program holds open waits in the defer directory; the next start puts
// the new copy in place and clears away what the update left for it.
TEST_F(InstallActions, AFileInUseIsReplacedAtTheNextStart) {
  w.machine().writeFile("C:\\CONFIG.SYS", "FILES=20\r\n");
  w.machine().writeFile("D:\\PKG\\A.DAT", "new");
  w.machine().writeFile("C:\\PROD\\A.DAT", "old");
  ReadPackage(
      "PATH FILE='C:\\PROD'\r\n"
      "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS', REPLACEINUSE='U'\r\n");
  components.component(0).setInstalled(1);
  {
    platform::File inUse;
    ASSERT_EQ(inUse.open("C:\\PROD\\A.DAT", platform::Access::Read, platform::Share::DenyWrite),
              platform::Error::None);
    const std::vector<platform::PortMessage> seen = Run(ACTION_UPDATE);
    ASSERT_TRUE(Ended(seen, 1));
    EXPECT_EQ(seen.back().param2, 1u);  // a restart is asked for
  }
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\A.DAT"), "old");
  EXPECT_NE(w.machine().readFile("C:\\CONFIG.SYS").find("ZEVLANLK.SYS"), std::string::npos);

  std::ostringstream log;
  EXPECT_EQ(tools::machine::RunNextStart(log), 0) << log.str();
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\A.DAT"), "new");
  EXPECT_FALSE(Exists("C:\\PROD\\TMPDEFER"));
}

// A read-only file in use waits read-only in the defer directory. The next start still clears
// the directory away, and an update before the next start finds the waiting copy and replaces it.
TEST_F(InstallActions, AReadOnlyFileInUseIsReplacedAtTheNextStartEveryTime) {
  w.machine().writeFile("C:\\CONFIG.SYS", "FILES=20\r\n");
  w.machine().writeFile("C:\\PROD\\A.DAT", "old");
  auto updateInUse = [&](std::string_view level) {
    w.machine().writeFile("D:\\PKG\\A.DAT", level);
    ReadPackage(
        "PATH FILE='C:\\PROD'\r\n"
        "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
        "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS', REPLACEINUSE='U', "
        "READONLY=YES\r\n");
    components.component(0).setInstalled(1);
    platform::File inUse;
    ASSERT_EQ(inUse.open("C:\\PROD\\A.DAT", platform::Access::Read, platform::Share::DenyWrite),
              platform::Error::None);
    EXPECT_TRUE(Ended(Run(ACTION_UPDATE), 1)) << level;
  };
  auto nextStart = [&](std::string_view level) {
    std::ostringstream log;
    const int failures = tools::machine::RunNextStart(log);
    EXPECT_EQ(w.machine().readFile("C:\\PROD\\A.DAT"), level);
    EXPECT_NE(Info("C:\\PROD\\A.DAT").attributes & platform::attr::kReadOnly, 0u);
    EXPECT_FALSE(Exists("C:\\PROD\\TMPDEFER"));
    return failures;
  };
  updateInUse("new");
  EXPECT_EQ(nextStart("new"), 0);
  updateInUse("newer");
  updateInUse("newest");  // before the machine starts again
  // The first update's commands put the waiting copy in place and clear it away.
  nextStart("newest");
}

// Bad input: each failure is asked about, the action ends without an end message, nothing that
// was there before is lost and no product is recorded.
struct BadInput {
  const char* what;
  std::string package;
  Reply reply;
};

TEST_F(InstallActions, BadInputEndsTheActionAndRecordsNothing) {
  w.machine().writeFile("D:\\PKG\\GOOD.DAT", "good");
  w.machine().writeFile("D:\\PKG\\BAD.ZIP", "this is no pack");
  w.machine().writeFile("C:\\BLOCK", "a file where a directory should go");
  const std::string first = "FILE NAME='G', HOST='GOOD.DAT', PWS='GOOD.DAT'\r\n";
  const BadInput cases[] = {
      {"missing source file",
       "PATH FILE='C:\\PROD'\r\n" + first + "FILE NAME='M', HOST='GONE.DAT', PWS='GONE.DAT'\r\n",
       {114, ANSWER_CANCEL}},
      {"damaged pack",
       "PATH FILE='C:\\PROD'\r\nPACKFILE SOURCE='BAD.ZIP', ID='P'\r\n" + first +
           "FILE NAME='X', PACKID='P', PWS='X.DAT'\r\n",
       {200, ANSWER_CANCEL}},
      {"directory that cannot be made",
       "PATH FILE='C:\\BLOCK\\PROD'\r\n" + first,
       {132, ANSWER_CANCEL}},
      {"target outside the product",
       "PATH FILE='C:\\PROD'\r\n" + first +
           "FILE NAME='E', HOST='GOOD.DAT', PWS='..\\ESCAPE.DAT'\r\n",
       {240, ANSWER_CANCEL}},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.what);
    w.machine().writeFile("C:\\PROD\\GOOD.DAT", "kept");
    ReadPackage(c.package);
    const std::vector<platform::PortMessage> seen = Run(ACTION_INSTALL, {c.reply});
    for (const platform::PortMessage& m : seen)
      EXPECT_NE(m.message, INSTM_INSTALL_ENDED);
    EXPECT_FALSE(Ini(kProductApp, "FilePath").has_value());
    EXPECT_FALSE(Exists("C:\\ESCAPE.DAT"));
    EXPECT_EQ(w.block().catalogEntry(0).flag(CEL::kInstalled), 0);
  }
}

// No package may place, replace, edit or delete the installer's own files: each is refused with
// message 241 before anything is written, and every such file stays byte for byte.
TEST_F(InstallActions, ThePackageThatNamesAnInstallersOwnFileIsRefused) {
  w.machine().writeFile("D:\\PKG\\GOOD.DAT", "good");
  w.machine().writeFile("C:\\TRV\\SYSTEM\\VKOIS.000", "an older INI file");
  {
    platform::IniProfile ini;
    ASSERT_EQ(ini.open(kIniPath), platform::Error::None);
    ASSERT_EQ(ini.write("VKOINST_Other_1_0000", "FilePath", "C:\\OTHER"), platform::Error::None);
    ASSERT_EQ(ini.close(), platform::Error::None);
  }
  w.machine().writeFile("C:\\TRV\\SYSTEM\\VKOICAT.PKG", "the catalog");
  w.machine().writeFile("C:\\TRV\\DLL\\libtarvo_platform.so", "the platform");
  const char* owned[] = {kIniPath, "C:\\TRV\\SYSTEM\\VKOIS.000", "C:\\TRV\\SYSTEM\\VKOICAT.PKG",
                         "C:\\TRV\\DLL\\libtarvo_platform.so", "C:\\VKOI\\VKOIPRCS.EXE"};
  std::vector<std::string> before;
  for (const char* file : owned)
    before.push_back(w.machine().readFile(file));

  const std::string good = "FILE NAME='G', HOST='GOOD.DAT', PWS='GOOD.DAT'\r\n";
  const std::pair<const char*, std::string> cases[] = {
      {"INI file",
       "PATH FILE='C:\\PROD'\r\nFILE NAME='I', HOST='GOOD.DAT', "
       "PWS='C:\\TRV\\SYSTEM\\VKOIS.INI'\r\n"},
      {"INI copy",
       "PATH FILE='C:\\PROD'\r\nFILE NAME='I', HOST='GOOD.DAT', "
       "PWS='C:\\TRV\\SYSTEM\\VKOIS.000', DOWNLOAD=DELETE\r\n"},
      {"catalog",
       "PATH FILE='C:\\PROD'\r\nFILE NAME='C', HOST='GOOD.DAT', "
       "PWS='C:\\TRV\\SYSTEM\\VKOICAT.PKG'\r\n"},
      {"platform",
       "PATH FILE='C:\\PROD'\r\nFILE NAME='P', HOST='GOOD.DAT', "
       "PWS='C:\\TRV\\DLL\\LIBTARVO_PLATFORM.SO'\r\n"},
      {"engine", "PATH FILE='C:\\VKOI'\r\nFILE NAME='E', HOST='GOOD.DAT', PWS='VKOIPRCS.EXE'\r\n"},
      {"INI edited", "PATH FILE='C:\\PROD'\r\n" + good +
                         "ADDCONFIG NAME='C:\\TRV\\SYSTEM\\VKOIS.INI', ADDSTR='X=1'\r\n"},
      {"INI updated",
       "PATH FILE='C:\\PROD'\r\n" + good +
           "UPDATECONFIG NAME='C:\\TRV\\SYSTEM\\VKOIS.INI', VAR='X', ADDSTR='1'\r\n"},
      {"engine edited", "PATH FILE='C:\\PROD'\r\n" + good +
                            "ADDCONFIG NAME='C:\\VKOI\\VKOIPRCS.EXE', ADDSTR='X=1'\r\n"},
  };
  for (const auto& [what, package] : cases) {
    SCOPED_TRACE(what);
    ReadPackage(package);
    const std::vector<platform::PortMessage> seen =
        Run(ACTION_INSTALL, {{kTargetIsInstallerFile, ANSWER_CANCEL}});
    for (const platform::PortMessage& m : seen)
      EXPECT_NE(m.message, INSTM_INSTALL_ENDED);
    for (std::size_t n = 0; n < std::size(owned); ++n)
      EXPECT_EQ(w.machine().readFile(owned[n]), before[n]) << owned[n];
    for (const char* copy : {"C:\\TRV\\SYSTEM\\VKOIS.001", "C:\\VKOI\\VKOIPRCS.000"})
      EXPECT_FALSE(Exists(copy)) << copy;
    EXPECT_FALSE(Ini(kProductApp, "FilePath").has_value());
  }
}

TEST_F(InstallActions, AnInstallWritesAServiceHistoryThatTheNextReadMarksComponentsFrom) {
  for (const char* name : {"A.DAT", "H.DAT"})
    w.machine().writeFile(std::string("D:\\PKG\\") + name, "new");
  const std::string package =
      "PATH FILE='C:\\PROD'\r\n"
      "SERVICELEVEL LEVEL='SL0307'\r\n"
      "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT'\r\n"
      "COMPONENT NAME='Help', ID='H', SIZE=1, DISPLAY=NO\r\n"
      "FILE NAME='H', HOST='H.DAT', PWS='H.DAT'\r\n"
      "COMPONENT NAME='Extra', ID='E', SIZE=1\r\n";
  ReadPackage(package);
  components.component(0).setSelected(1);
  components.component(1).setSelected(1);
  ASSERT_TRUE(Ended(Run(ACTION_INSTALL), 1));

  EXPECT_EQ(Ini(kProductApp, "ServiceHistory").value_or("").size(), 4 * kServiceItemSize);
  ServiceHistory history;
  ASSERT_EQ(ReadServiceHistory(w.block(), history), 0);
  ASSERT_EQ(history.size(), 2u);
  const std::pair<const char*, std::uint8_t> expected[] = {{"Base", 1}, {"Help", 0}};
  for (std::size_t n = 0; n < 2; ++n) {
    const ServiceRecord& record = history[n];
    EXPECT_EQ(ServiceRecordName(record), expected[n].first);
    EXPECT_EQ(record.display, expected[n].second);
    EXPECT_EQ(record.updated, 0);
    ASSERT_EQ(record.levels.size(), 1u);
    EXPECT_EQ(std::string(record.levels[0].level.data()), "SL0307");
    EXPECT_EQ(record.levels[0].sourceType, 4);
  }

  // Reading the package again marks what the history names as installed.
  ReadPackage(package);
  EXPECT_EQ(components.component(0).installed(), 1);
  EXPECT_EQ(components.component(1).installed(), 1);
  EXPECT_EQ(components.component(2).installed(), 0);
}

// ---- exits ----------------------------------------------------------------------------------

// Exits run in the sample exit library of the program directory; the history log shows each
// call.
class InstallExits : public InstallActions {
 protected:
  void SetUp() override {
    InstallActions::SetUp();
    platform::testing::InstallBuiltFile(w.machine(), "VKOIEXTS.DLL", "C:\\VKOI\\VKOIEXTS.DLL");
    const FixedRecord options = CommandLineOptions(w.block()).record();
    options.setText(CommandLineOptionsLayout::kHistoryLog, "C:\\HISTORY.LOG");
    options.setText(CommandLineOptionsLayout::kProgramDirectory, "C:\\VKOI");
    w.block().setHookLibraryPath("C:\\VKOI\\VKOIHOOK.DLL");
    for (const char* name : {"A.DAT", "B.DAT", "VIEW.EXE"})
      w.machine().writeFile(std::string("D:\\PKG\\") + name, name);
  }

  std::string History() { return w.machine().readFile("C:\\HISTORY.LOG"); }

  static const platform::PortMessage* StopOf(const std::vector<platform::PortMessage>& seen) {
    for (const platform::PortMessage& m : seen) {
      if (m.message == kCommandMessage && m.param1 == CMD_STOP)
        return &m;
    }
    return nullptr;
  }
};

struct ExitCase {
  const char* what;
  std::string library;  // an EXIT statement before the file; empty: none
  std::string exit;     // the FILE statement's EXIT and what follows it
  Reply reply;          // {0, 0}: no question, the install ends well
  const char* insert1;
  const char* insert2;
  std::uint32_t stop;            // the result the Stop command carries; 0: no Stop
  const char* logged;            // the history line of the call; "" when the library was not called
  std::int32_t resultCode = -1;  // the block's result code after it (5 before); -1: not looked at
};

TEST_F(InstallExits, AnExitsResultDecidesWhetherTheFileFails) {
  const std::string big(1100, 'x');
  ASSERT_EQ(SetVariable("BIGVALUE", big), 1);
  const ExitCase cases[] = {
      {"success code", "", "RETURNRC 4'", {0, 0}, "", "", 0, "RETURNRC 4, rc=0x0004", 4},
      {"failing code",
       "",
       "RETURNRC 16'",
       {187, ANSWER_CANCEL},
       "0x0010",
       "RETURNRC",
       0,
       "RETURNRC 16, rc=0x0010"},
      {"stop code ignored",
       "",
       "RETURNRC 0xFF00', EXITIGNOREERR=YES",
       {0, 0},
       "",
       "",
       0,
       "RETURNRC 0xFF00, rc=0x0000",
       5},
      {"missing entry",
       "",
       "NOSUCH 1'",
       {145, ANSWER_CANCEL},
       "NOSUCH",
       "C:\\VKOI\\VKOIEXTS.DLL",
       0,
       "NOSUCH 1, rc=0x0091"},
      {"missing library",
       "EXIT DLL='GONE.DLL'\r\n",
       "RETURNRC 0'",
       {144, ANSWER_CANCEL},
       "GONE",
       "",
       0,
       "GONE RETURNRC 0, rc=0x0090"},
      {"program not added",
       "",
       "ADDPROGRAM Tool;C:\\PROD\\MISSING.EXE'",
       {159, ANSWER_CANCEL},
       "C:\\PROD\\MISSING.EXE",
       "",
       159,
       "rc=0x0001"},
      {"object not created",
       "",
       "CREATEQDSOBJECT ;ICON=X.ICO'",
       {234, ANSWER_CANCEL},
       "",
       "ICON=X.ICO",
       234,
       "rc=0x0001"},
      {"argument too long",
       "",
       "RECORD %BIGVALUE%%BIGVALUE%'",
       {183, ANSWER_CANCEL},
       "%BIGVALUE%%BIGVALUE%",
       "",
       183,
       ""},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(w.machine().hostPath("C:\\HISTORY.LOG"));
    std::filesystem::remove_all(w.machine().hostPath("C:\\PROD"));
    ReadPackage("PATH FILE='C:\\PROD'\r\n" + c.library +
                "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', EXIT='" + c.exit +
                "\r\nFILE NAME='B', HOST='B.DAT', PWS='B.DAT'\r\n");
    w.block().setResultCode(5);
    std::vector<Reply> replies;
    if (c.reply.question != 0)
      replies.push_back(c.reply);
    const std::vector<platform::PortMessage> seen = Run(ACTION_INSTALL, replies);
    EXPECT_EQ(Ended(seen, 1), replies.empty());
    EXPECT_EQ(Exists("C:\\PROD\\B.DAT"), replies.empty());  // a failed exit fails its file
    if (!replies.empty()) {
      EXPECT_EQ(w.block().requestBlock().insert(0), c.insert1);
      EXPECT_EQ(w.block().requestBlock().insert(1), c.insert2);
    }
    if (c.resultCode != -1) {
      EXPECT_EQ(w.block().resultCode(), c.resultCode);
    }
    const platform::PortMessage* stop = StopOf(seen);
    EXPECT_EQ(stop != nullptr ? stop->param2 : 0u, c.stop << 16);
    const std::string history = Exists("C:\\HISTORY.LOG") ? History() : "";
    if (*c.logged != '\0') {
      EXPECT_NE(history.find(c.logged), std::string::npos) << history;
    } else {
      EXPECT_EQ(history.find("rc="), std::string::npos) << history;
    }
  }
}

// Consecutive exits of one library load it once; another library in between has it loaded anew
// (RECORD numbers its calls since the library was loaded). A hook entry's name outside the hook
// library is an ordinary entry.
TEST_F(InstallExits, ALibraryStaysLoadedWhileExitsNameIt) {
  platform::testing::InstallBuiltFile(w.machine(), "VKOIEXTS.DLL", "C:\\VKOI\\OTHER.DLL");
  ReadPackage(
      "PATH FILE='C:\\PROD'\r\n"
      "FILE NAME='1', EXIT='RECORD a'\r\n"
      "FILE NAME='2', EXIT='RECORD b'\r\n"
      "EXIT DLL='OTHER'\r\n"
      "FILE NAME='3', EXIT='record c'\r\n"
      "EXIT DLL='vkoiexts.dll'\r\n"
      "FILE NAME='4', EXIT='RECORD d'\r\n"
      "FILE NAME='5', EXIT='VKOIHOOK3 hook'\r\n");
  ASSERT_TRUE(Ended(Run(ACTION_INSTALL), 1));
  EXPECT_EQ(w.machine().readFile("C:\\TRV\\EXITS.LOG"),
            "1 a\r\n2 b\r\n1 c\r\n1 d\r\n2 VKOIHOOK3 hook\r\n");
  const std::string history = History();
  EXPECT_NE(history.find("\tC:\\VKOI\\VKOIEXTS.DLL RECORD a, rc=0x0000"), std::string::npos);
  EXPECT_NE(history.find("\tOTHER RECORD c, rc=0x0000"), std::string::npos);
}

// An exit that stops the action at once still leaves the edited files written and in place.
TEST_F(InstallExits, AStopCodeWritesTheEditedFilesBeforeTheActionEnds) {
  const std::string before = "DEVICE=C:\\OLD.SYS\r\n";
  w.machine().writeFile("C:\\CONFIG.SYS", before);
  ReadPackage(
      "PATH FILE='C:\\PROD'\r\n"
      "ADDCONFIG ADDSTR='DEVICE=C:\\PROD\\X.SYS', TARGETDIR='BOOT'\r\n"
      "FILE NAME='S', EXIT='RETURNRC 0xFF00'\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT'\r\n");
  w.block().record().setI32(5870, 1);  // the user chose to update CONFIG.SYS itself
  w.block().setResultCode(0);
  const std::vector<platform::PortMessage> seen = Run(ACTION_INSTALL, {{178, ANSWER_CANCEL}});
  EXPECT_FALSE(Ended(seen, 1));
  const platform::PortMessage* stop = StopOf(seen);
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->param2, 178u << 16);
  EXPECT_EQ(w.block().resultCode(), 0xFF00);
  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.SYS"), before + "DEVICE=C:\\PROD\\X.SYS\r\n");
  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.000"), before);
  EXPECT_FALSE(Exists("C:\\PROD\\A.DAT"));
  EXPECT_FALSE(Ini(kProductApp, "FilePath").has_value());
}

// The window program is told of each file in the order the engine works on them, whatever it is
// asked between them, whatever exit runs and whichever file fails.
TEST_F(InstallExits, TheWindowProgramIsToldOfEveryFileInOrder) {
  const std::string package =
      "PATH FILE='C:\\PROD'\r\n"
      "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT'\r\n"
      "FILE NAME='B', HOST='B.DAT', PWS='B.DAT', WHEN='ALWAYS'\r\n"
      "FILE NAME='V', HOST='VIEW.EXE', PWS='VIEW.EXE', EXIT='RECORD v'\r\n";
  // A; B, asked about first; V with its exit.
  const std::vector<std::string> toldOfTheFiles{
      "328 7805 0 Base",
      "5113 316 0",
      "320 6937 7461 C:\\PROD\\A.DAT|D:\\PKG\\A.DAT",
      "321 1 1",
      "356 1414745673 0",
      "5113 316 0",
      "320 6937 7461 C:\\PROD\\B.DAT|D:\\PKG\\B.DAT",
      "321 1 1",
      "5113 316 0",
      "320 6937 7461 C:\\PROD\\VIEW.EXE|D:\\PKG\\VIEW.EXE",
      "5113 318 0",
      "321 1 1"};
  const struct {
    const char* what;
    std::string lastFile;
    std::vector<Reply> replies;
    std::string reset;
    std::vector<std::string> end;
  } cases[] = {
      {"ends well",
       "",
       {{0, ANSWER_REPLACE_YES}},
       "355 3 0",
       {"5113 318 0", "5119 0 0", "5113 317 0", "5115 1 0"}},
      {"a file fails: its source is missing, the user cancels",
       "FILE NAME='M', HOST='M.DAT', PWS='M.DAT'\r\n",
       {{0, ANSWER_REPLACE_YES}, {114, ANSWER_CANCEL}},
       "355 4 0",
       // The copy of a new file is made while the engine goes on: its step is told before the
       // question about its failure.
       {"5113 316 0", "320 6937 7461 C:\\PROD\\M.DAT|D:\\PKG\\M.DAT", "321 1 1", "5111 114 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(w.machine().hostPath("C:\\PROD"));
    w.machine().writeFile("C:\\PROD\\B.DAT", "old");
    ReadPackage(package + c.lastFile);
    components.component(0).setSelected(1);
    w.block().record().setI32(5874, 0);  // ask before replacing
    std::vector<std::string> told{c.reset};
    told.insert(told.end(), toldOfTheFiles.begin(), toldOfTheFiles.end());
    told.insert(told.end(), c.end.begin(), c.end.end());
    EXPECT_EQ(Told(Run(ACTION_INSTALL, c.replies)), told);
  }
}

TEST_F(InstallExits, AddProgramCreatesADesktopObject) {
  ReadPackage(
      "PATH FILE='C:\\PROD'\r\n"
      "FILE NAME='V', HOST='VIEW.EXE', PWS='VIEW.EXE', EXIT='ADDPROGRAM "
      "Viewer;C:\\PROD\\VIEW.EXE;-r'\r\n");
  ASSERT_TRUE(Ended(Run(ACTION_INSTALL), 1));
  std::ostringstream listed;
  EXPECT_EQ(tools::machine::ListDesktopObjects(listed), 0);
  EXPECT_EQ(listed.str(),
            "Viewer\n  TITLE=Viewer\n  PROGRAM=C:\\PROD\\VIEW.EXE\n  PARAMETERS=-r\n");
}

// Updates with the real backup library: the replaced files are kept under the product's top
// directory, in the tree named after the package file.
class UpdatesWithBackup : public InstallActions {
 protected:
  static constexpr const char* kKept = "C:\\PROD\\PRODUCT.$BK";
  static constexpr const char* kStaging = "C:\\PROD\\TMPBACK";

  UpdatesWithBackup() : InstallActions({.backupLibrary = testing::BackupLibrary::Real}) {}

  static std::string Package(bool withSystemFile) {
    std::string package =
        "PATH FILE='C:\\PROD\\BIN', WORK='D:\\DATA'\r\n"
        "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
        "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS'\r\n"
        "FILE NAME='B', HOST='B.DAT', PWS='SUB\\B.DAT', WHEN='ALWAYS'\r\n"
        "FILE NAME='W', HOST='W.DAT', PWS='D:\\DATA\\W.DAT', WHEN='ALWAYS'\r\n";
    if (withSystemFile)
      package +=
          "FILE NAME='X', HOST='X.DLL', PWS='%VKOIBOOTDRIVE%:\\TRV\\DLL\\X.DLL', WHEN='ALWAYS'\r\n";
    return package;
  }

  void WriteSources(std::string_view level) {
    for (const char* name : {"A.DAT", "B.DAT", "W.DAT", "X.DLL"})
      w.machine().writeFile(std::string("D:\\PKG\\") + name, std::string(level) + " " + name);
  }

  void Install() {
    WriteSources("v1");
    ReadPackage(Package(true));
    components.component(0).setSelected(1);
    ASSERT_TRUE(Ended(Run(ACTION_INSTALL), 1));
  }

  // Reads the package and starts nothing yet: what the window program does before action 2.
  void PrepareUpdate(std::string_view level, bool withSystemFile = true) {
    WriteSources(level);
    ReadPackage(Package(withSystemFile));
    components.component(0).setInstalled(1);
    w.block().record().setI32(5880, 1);  // keep a backup
  }

  std::string Kept(std::string_view below) { return kKept + std::string(below); }
  std::int32_t Restorable() { return w.block().catalogEntry(0).flag(CEL::kRestorable); }
};

TEST_F(UpdatesWithBackup, KeepTheReplacedFilesAndASecondUpdateReplacesThem) {
  Install();
  PrepareUpdate("v2");
  ASSERT_TRUE(Ended(Run(ACTION_UPDATE), 1));
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\BIN\\A.DAT"), "v2 A.DAT");
  EXPECT_EQ(w.machine().readFile(Kept("\\PROD\\BIN\\A.DAT")), "v1 A.DAT");
  EXPECT_EQ(w.machine().readFile(Kept("\\PROD\\BIN\\SUB\\B.DAT")), "v1 B.DAT");
  EXPECT_EQ(w.machine().readFile(Kept("\\DATA\\W.DAT")), "v1 W.DAT");  // WORK on drive D
  EXPECT_EQ(w.machine().readFile(Kept("\\PROD\\TRV\\DLL\\X.DLL")), "v1 X.DLL");
  EXPECT_TRUE(Exists(Kept("\\PROD\\BIN\\PRODUCT.PKG")));
  EXPECT_FALSE(Exists(kStaging));
  EXPECT_EQ(Restorable(), 1);
  std::string stagingRoot;  // for the exits of the update
  EXPECT_EQ(GetVariable("VKOIBACKUPDIR", stagingRoot), 1);
  EXPECT_EQ(stagingRoot, kStaging);

  // Only the last level is kept: what the first update saved and this one does not is gone.
  PrepareUpdate("v3", false);
  ASSERT_TRUE(Ended(Run(ACTION_UPDATE), 1));
  EXPECT_EQ(w.machine().readFile(Kept("\\PROD\\BIN\\A.DAT")), "v2 A.DAT");
  EXPECT_EQ(w.machine().readFile(Kept("\\DATA\\W.DAT")), "v2 W.DAT");
  EXPECT_FALSE(Exists(Kept("\\PROD\\TRV")));
  EXPECT_FALSE(Exists(kStaging));

  // An update without a backup leaves the kept tree alone.
  PrepareUpdate("v4", false);
  w.block().record().setI32(5880, 0);
  ASSERT_TRUE(Ended(Run(ACTION_UPDATE), 1));
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\BIN\\A.DAT"), "v4 A.DAT");
  EXPECT_EQ(w.machine().readFile(Kept("\\PROD\\BIN\\A.DAT")), "v2 A.DAT");
  EXPECT_FALSE(Exists(kStaging));
}

TEST_F(UpdatesWithBackup, NeedTheProductsRecordedFileDirectory) {
  PrepareUpdate("v2");  // never installed: the INI file has no record of the product
  const std::vector<platform::PortMessage> seen = Run(ACTION_UPDATE, {{134, ANSWER_CANCEL}});
  EXPECT_FALSE(Ended(seen, 1));
  EXPECT_EQ(w.block().requestBlock().insert(0), "VKOIS.INI");
  EXPECT_FALSE(Exists("C:\\PROD\\BIN\\A.DAT"));
  EXPECT_FALSE(Exists(kStaging));
}

TEST_F(UpdatesWithBackup, AFileThatCannotBeSavedStopsTheUpdateBeforeItIsReplaced) {
  Install();
  // A stopped update left a read-only copy where this one saves A.DAT.
  const std::string stale = std::string(kStaging) + "\\PROD\\BIN\\A.DAT";
  w.machine().writeFile(stale, "stale");
  ASSERT_EQ(platform::SetPathAttributes(stale, platform::attr::kReadOnly), platform::Error::None);
  PrepareUpdate("v2");
  const std::vector<platform::PortMessage> seen = Run(ACTION_UPDATE, {{137, ANSWER_CANCEL}});
  EXPECT_FALSE(Ended(seen, 1));
  EXPECT_EQ(w.block().requestBlock().insert(0), "C:\\PROD\\BIN\\A.DAT");
  EXPECT_EQ(w.block().requestBlock().insert(1), "5");
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\BIN\\A.DAT"), "v1 A.DAT");
}

// The backup library asks with its own memory of the protocol: what the update told the window
// program of the files before reaches it before the library's question.
TEST_F(UpdatesWithBackup, TheWindowProgramIsToldOfTheFilesBeforeTheLibraryAsks) {
  Install();
  const std::string stale = std::string(kStaging) + "\\PROD\\BIN\\SUB\\B.DAT";
  w.machine().writeFile(stale, "stale");
  ASSERT_EQ(platform::SetPathAttributes(stale, platform::attr::kReadOnly), platform::Error::None);
  PrepareUpdate("v2");
  const std::vector<std::string> told{
      "355 4 0",    "328 7805 0 Base",
      "5113 316 0", "320 6937 7461 C:\\PROD\\BIN\\A.DAT|D:\\PKG\\A.DAT",
      "321 1 1",    "5111 137 0"};
  EXPECT_EQ(Told(Run(ACTION_UPDATE, {{137, ANSWER_CANCEL}})), told);
}

TEST_F(UpdatesWithBackup, AKeptTreeThatCannotBeRemovedIsNotMixedWithTheNewLevel) {
  Install();
  PrepareUpdate("v2");
  ASSERT_TRUE(Ended(Run(ACTION_UPDATE), 1));
  platform::File inUse;  // another program reads a kept copy deep in the tree
  ASSERT_EQ(inUse.open(Kept("\\PROD\\BIN\\SUB\\B.DAT"), platform::Access::Read,
                       platform::Share::DenyNone),
            platform::Error::None);
  PrepareUpdate("v3");
  const std::vector<platform::PortMessage> seen = Run(ACTION_UPDATE, {{132, ANSWER_CANCEL}});
  EXPECT_FALSE(Ended(seen, 1));
  EXPECT_EQ(w.block().requestBlock().insert(0), kKept);
  // The kept level stays whole for a later restore; the delete would have emptied the directories
  // above the held copy first.
  EXPECT_EQ(w.machine().readFile(Kept("\\PROD\\BIN\\A.DAT")), "v1 A.DAT");
  EXPECT_EQ(w.machine().readFile(Kept("\\PROD\\BIN\\SUB\\B.DAT")), "v1 B.DAT");
  // The staged copies stay whole for the undo of this update.
  EXPECT_EQ(w.machine().readFile(std::string(kStaging) + "\\PROD\\BIN\\A.DAT"), "v2 A.DAT");
  EXPECT_EQ(w.machine().readFile(std::string(kStaging) + "\\PROD\\TRV\\DLL\\X.DLL"), "v2 X.DLL");
  EXPECT_EQ(Restorable(), 0);
}

}  // namespace
}  // namespace installer::engine
