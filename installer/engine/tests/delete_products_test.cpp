// Deleting products and undoing a stopped install through the real processing program: a
// stand-in for the window program installs a product (actions 0 and 1), then starts action 5
// or 6, marks components when the engine asks for them, answers its questions and checks what
// is left on the disks and in the installer's INI file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "machine/next_start.h"
#include "platform/file.h"
#include "platform/ini_profile.h"
#include "shared/engine_protocol.h"
#include "shared/ini_names.h"
#include "window_stand_in.h"

using namespace installer::foundation;
using namespace installer::shared;

namespace installer::engine {
namespace {

using CEL = CatalogEntryLayout;
using namespace std::chrono_literals;

constexpr const char* kCommonApp = "$VKOINST_Common_9_0001";
constexpr std::size_t kDeleteBackupOnly = 5884;
constexpr std::size_t kConfigSysInPlace = 5870;

class DeleteActions : public EngineTest {
 protected:
  DeleteActions() = default;
  explicit DeleteActions(testing::StandInOptions options) : EngineTest(options) {}

  void SetUp() override {
    EngineTest::SetUp();
    w.block().setLastInstalledIndex(-1);
  }

  // Installs the package with every component chosen.
  void Install(const std::string& package, std::size_t componentCount) {
    ReadPackage(package);
    for (std::size_t k = 0; k < componentCount; ++k)
      components.component(k).setSelected(1);
    ASSERT_TRUE(Ended(Run(ACTION_INSTALL), INSTM_INSTALL_ENDED));
  }

  // A package of `count` files F0.DAT, F1.DAT, ... placed in C:\PROD, their sources written: the
  // statements of each are those `statements` gives for its number and name.
  std::string PackageOfFiles(
      int count, const std::function<std::string(int, const std::string&)>& statements) {
    std::string package = "PATH FILE='C:\\PROD'\r\n";
    for (int n = 0; n < count; ++n) {
      const std::string name = "F" + std::to_string(n) + ".DAT";
      w.machine().writeFile("D:\\PKG\\" + name, name);
      package += statements(n, name);
    }
    return package;
  }

  static std::string FileStatement(const std::string& name, const std::string& target) {
    return "FILE NAME='" + name + "', HOST='" + name + "', PWS='" + target + "'\r\n";
  }

  // Starts the action and answers its questions in turn. `choose` runs when the engine asks the
  // delete dialog to mark the components (5108). Ends at an end message, or once the replies are
  // used up and nothing more comes.
  std::vector<platform::PortMessage> Run(std::int32_t action, std::vector<Reply> replies = {},
                                         const std::function<void()>& choose = {}) {
    std::vector<platform::PortMessage> seen;
    EXPECT_EQ(w.Start(action, w.dialog()), 0);
    std::size_t next = 0;
    for (;;) {
      platform::PortMessage got;
      const auto wait = next == replies.size() && next > 0 ? 2s : 20s;
      if (!w.Receive(got, wait))
        break;
      seen.push_back(got);
      if (got.message == INSTM_INSTALL_ENDED || got.message == INSTM_DELETE_ENDED)
        break;
      if (got.message == INSTM_CATALOG_LOADED) {
        if (choose)
          choose();
        w.Answer(ANSWER_OK);
        continue;
      }
      if (got.message != INSTM_REQUEST)
        continue;
      const std::int32_t number = w.block().requestBlock().message();
      if (next == replies.size()) {
        ADD_FAILURE() << "unexpected question " << number << " ("
                      << w.block().requestBlock().insert(0) << ")";
        w.Answer(ANSWER_CANCEL);
        continue;
      }
      EXPECT_EQ(number, replies[next].question) << w.block().requestBlock().insert(0);
      lastInsert = std::string(w.block().requestBlock().insert(0));
      w.Answer(replies[next++].answer);
    }
    EXPECT_EQ(next, replies.size()) << "questions not asked";
    return seen;
  }

  static bool Ended(const std::vector<platform::PortMessage>& seen, std::uint32_t message) {
    return !seen.empty() && seen.back().message == message && seen.back().param1 == 1;
  }
  static bool DeleteEnded(const std::vector<platform::PortMessage>& seen) {
    return !seen.empty() && seen.back().message == INSTM_DELETE_ENDED;
  }

  // Deletes the product while `path` is held open denying writes: when the delete asks about it
  // (128, in use), the file is let go, `whileAsked` runs and the answer is Retry. True when the
  // question came and the delete ended.
  bool DeleteRetryingAFileInUse(const char* path, const std::function<void()>& whileAsked) {
    std::optional<platform::File> inUse(std::in_place);
    if (inUse->open(path, platform::Access::Read, platform::Share::DenyWrite) !=
        platform::Error::None) {
      ADD_FAILURE() << "could not hold " << path;
      return false;
    }
    EXPECT_EQ(w.Start(ACTION_DELETE, w.dialog()), 0);
    platform::PortMessage got;
    bool asked = false;
    while (w.Receive(got) && got.message != INSTM_DELETE_ENDED) {
      if (got.message == INSTM_CATALOG_LOADED) {
        w.Answer(ANSWER_OK);
      } else if (got.message == INSTM_REQUEST) {
        EXPECT_EQ(w.block().requestBlock().message(), 128);  // the file is in use
        asked = true;
        inUse.reset();
        whileAsked();
        w.Answer(ANSWER_RETRY);
      }
    }
    return asked && got.message == INSTM_DELETE_ENDED;
  }

  void WriteIni(std::string_view app, std::string_view key, std::string_view value) {
    platform::IniProfile ini;
    ASSERT_EQ(ini.open(kIniPath), platform::Error::None);
    ASSERT_EQ(ini.write(app, key, value), platform::Error::None);
    ASSERT_EQ(ini.close(), platform::Error::None);
  }

  std::int32_t Flag(std::size_t field) { return w.block().catalogEntry(0).flag(field); }

  void WriteSources(std::initializer_list<const char*> names, std::string_view level = "v1") {
    for (const char* name : names)
      w.machine().writeFile(std::string("D:\\PKG\\") + name, std::string(level) + " " + name);
  }

  std::string lastInsert;
};

constexpr const char* kWithShared =
    "PATH FILE='C:\\PROD'\r\n"
    "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
    "FILE NAME='A', HOST='A.DLL', PWS='A.DLL', WHEN='ALWAYS'\r\n"
    "FILE NAME='S', HOST='S.DAT', PWS='SUB\\S.DAT', WHEN='ALWAYS'\r\n"
    "COMPONENT NAME='Extra', ID='E', SIZE=1\r\n"
    "FILE NAME='E', HOST='E.DAT', PWS='E.DAT', WHEN='ALWAYS'\r\n"
    "COMPONENT NAME='Common', ID='C', SIZE=5, SHARED=YES, VRM='010000', NUMBER='9', "
    "FEATURE='0001', PKGFILE='COMMON.PKG'\r\n"
    "INCLUDE NAME='COMMON.PKG'\r\n";

class DeleteWithShared : public DeleteActions {
 protected:
  void SetUp() override {
    DeleteActions::SetUp();
    WriteSources({"A.DLL", "S.DAT", "E.DAT", "C.DLL"});
    w.machine().writeFile("D:\\PKG\\COMMON.PKG", "FILE NAME='C', HOST='C.DLL', PWS='C.DLL'\r\n");
    Install(kWithShared, 3);
    ASSERT_EQ(Ini(kCommonApp, "UseCount"), IniNumber(1));
  }
};

// The shared component goes with its last user only; another product's use keeps its files,
// its package file and its record, with one use and one include less.
struct SharedCase {
  const char* what;
  std::uint32_t users;
};

class DeleteOfASharedComponent : public DeleteWithShared,
                                 public ::testing::WithParamInterface<SharedCase> {};

TEST_P(DeleteOfASharedComponent, GoesWithItsLastUserOnly) {
  const SharedCase& c = GetParam();
  WriteIni(kCommonApp, "UseCount", IniNumber(c.users));
  WriteIni(kCommonApp, "IncludeCount", IniNumber(c.users));
  const std::vector<platform::PortMessage> seen = Run(ACTION_DELETE);
  ASSERT_TRUE(DeleteEnded(seen));
  EXPECT_EQ(seen.back().param2, 0u);
  for (const char* gone :
       {"C:\\PROD\\A.DLL", "C:\\PROD\\SUB", "C:\\PROD\\E.DAT", "C:\\PROD\\PRODUCT.PKG"})
    EXPECT_FALSE(Exists(gone)) << gone;
  EXPECT_FALSE(Ini(kProductApp, "FilePath").has_value());
  EXPECT_EQ(Flag(CEL::kInstalled), 0);
  EXPECT_EQ(Flag(CEL::kInstallable), 1);
  if (c.users == 1) {
    EXPECT_FALSE(Exists("C:\\PROD"));
    EXPECT_FALSE(Ini(kCommonApp, "UseCount").has_value());
    return;
  }
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\C.DLL"), "v1 C.DLL");
  EXPECT_TRUE(Exists("C:\\PROD\\COMMON.PKG"));
  EXPECT_EQ(Ini(kCommonApp, "UseCount"), IniNumber(c.users - 1));
  EXPECT_EQ(Ini(kCommonApp, "IncludeCount"), IniNumber(c.users - 1));
}

INSTANTIATE_TEST_SUITE_P(Users, DeleteOfASharedComponent,
                         ::testing::Values(SharedCase{"another product uses it", 2},
                                           SharedCase{"the last user", 1}));

TEST_F(DeleteWithShared, SomeComponentsGoAndTheProductStaysRecorded) {
  const std::vector<platform::PortMessage> seen =
      Run(ACTION_DELETE, {}, [this] { components.component(0).setSelected(0); });
  ASSERT_TRUE(DeleteEnded(seen));
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\A.DLL"), "v1 A.DLL");
  EXPECT_FALSE(Exists("C:\\PROD\\E.DAT"));
  EXPECT_FALSE(Exists("C:\\PROD\\C.DLL"));
  EXPECT_TRUE(Exists("C:\\PROD\\PRODUCT.PKG"));
  EXPECT_EQ(Ini(kProductApp, "ComponentsLeft"), IniNumber(2));
  EXPECT_EQ(Ini(kCommonApp, "UseCount"), IniNumber(0));  // kept while the product is installed
  EXPECT_EQ(Flag(CEL::kInstalled), 1);
  EXPECT_EQ(Flag(CEL::kInstallable), 1);

  // What the next read marks: Base alone is installed.
  ReadPackage(kWithShared);
  EXPECT_EQ(components.component(0).installed(), 1);
  EXPECT_EQ(components.component(1).installed(), 0);
  EXPECT_EQ(components.component(2).installed(), 0);
}

// A package that cannot be read: the product's record goes only when the package file itself is
// gone and the user agrees; a directory that cannot be reached now keeps it.
TEST_F(DeleteActions, AProductWithoutItsPackageLeavesTheListOnlyWhenTheFileIsGone) {
  struct Case {
    const char* what;
    const char* filePath;
    Reply reply;
    bool recordGoes;
  };
  const Case cases[] = {
      {"file gone, agreed", "C:\\PROD", {115, ANSWER_OK}, true},
      {"file gone, refused", "C:\\PROD", {115, ANSWER_CANCEL}, false},
      {"directory unreachable", "C:\\NOWHERE", {116, ANSWER_CANCEL}, false},
  };
  WriteSources({"A.DAT"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install("PATH FILE='C:\\PROD'\r\nFILE NAME='A', HOST='A.DAT', PWS='A.DAT'\r\n", 0);
    std::filesystem::remove(w.machine().hostPath("C:\\PROD\\PRODUCT.PKG"));
    WriteIni(kProductApp, "FilePath", IniText(c.filePath));
    const std::vector<platform::PortMessage> seen = Run(ACTION_DELETE, {c.reply});
    EXPECT_FALSE(DeleteEnded(seen));
    EXPECT_EQ(lastInsert, std::string(c.filePath) + "\\PRODUCT.PKG");
    EXPECT_EQ(Ini(kProductApp, "FilePath").has_value(), !c.recordGoes);
    EXPECT_EQ(Flag(CEL::kInstalled), c.recordGoes ? 0 : 1);
    EXPECT_EQ(Flag(CEL::kInstallable), c.recordGoes ? 1 : 0);
    EXPECT_TRUE(Exists("C:\\PROD\\A.DAT"));
  }
}

TEST_F(DeleteActions, ConfigSysLinesGoWhenTheirDeleteConditionHoldsForTheDelete) {
  w.machine().writeFile("C:\\CONFIG.SYS", "FILES=20\r\n");
  WriteSources({"A.DAT"});
  const char* package =
      "PATH FILE='C:\\PROD'\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT'\r\n"
      "ADDCONFIG ADDSTR='DEVICE=C:\\PROD\\X.SYS', TARGETDIR='BOOT', DELETEWHEN='DELETE', "
      "DELETELINE=YES\r\n"
      "ADDCONFIG ADDSTR='DEVICE=C:\\PROD\\Y.SYS', TARGETDIR='BOOT', DELETEWHEN='DELETE'\r\n"
      "ADDCONFIG ADDSTR='DEVICE=C:\\PROD\\KEEP.SYS', TARGETDIR='BOOT'\r\n";
  w.block().record().setI32(kConfigSysInPlace, 1);
  Install(package, 0);
  ASSERT_EQ(w.machine().readFile("C:\\CONFIG.SYS"),
            "FILES=20\r\nDEVICE=C:\\PROD\\X.SYS\r\nDEVICE=C:\\PROD\\Y.SYS\r\n"
            "DEVICE=C:\\PROD\\KEEP.SYS\r\n");

  ASSERT_TRUE(DeleteEnded(Run(ACTION_DELETE)));
  // DELETELINE takes the line out; without it the line is set aside as a remark.
  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.SYS"),
            "FILES=20\r\nREM *Product* DEVICE=C:\\PROD\\Y.SYS\r\nDEVICE=C:\\PROD\\KEEP.SYS\r\n");
  EXPECT_FALSE(Exists("C:\\PROD\\A.DAT"));
}

TEST_F(DeleteActions, AFileInUseIsDeletedAtTheNextStart) {
  w.machine().writeFile("C:\\CONFIG.SYS", "FILES=20\r\n");
  WriteSources({"A.DAT", "B.DAT"});
  Install(
      "PATH FILE='C:\\PROD'\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', REPLACEINUSE='D'\r\n"
      "FILE NAME='B', HOST='B.DAT', PWS='B.DAT'\r\n",
      0);
  {
    platform::File inUse;
    ASSERT_EQ(inUse.open("C:\\PROD\\A.DAT", platform::Access::Read, platform::Share::DenyWrite),
              platform::Error::None);
    const std::vector<platform::PortMessage> seen = Run(ACTION_DELETE);
    ASSERT_TRUE(DeleteEnded(seen));
    EXPECT_EQ(seen.back().param2, 1u);  // the delete completes at the next start
  }
  EXPECT_TRUE(Exists("C:\\PROD\\A.DAT"));
  EXPECT_FALSE(Exists("C:\\PROD\\B.DAT"));
  EXPECT_FALSE(Ini(kProductApp, "FilePath").has_value());

  std::ostringstream log;
  EXPECT_EQ(tools::machine::RunNextStart(log), 0) << log.str();
  EXPECT_FALSE(Exists("C:\\PROD\\A.DAT"));
}

TEST_F(DeleteActions, AComponentThatIsNotToBeDeletedKeepsItsFiles) {
  WriteSources({"A.DAT", "K.DAT"});
  Install(
      "PATH FILE='C:\\PROD'\r\n"
      "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT'\r\n"
      "COMPONENT NAME='Keep', ID='K', SIZE=1, DELETE=NO\r\n"
      "FILE NAME='K', HOST='K.DAT', PWS='K.DAT'\r\n",
      2);
  ASSERT_TRUE(DeleteEnded(Run(ACTION_DELETE)));
  EXPECT_FALSE(Exists("C:\\PROD\\A.DAT"));
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\K.DAT"), "v1 K.DAT");
  EXPECT_FALSE(Ini(kProductApp, "FilePath").has_value());
}

// A product installed without kept copies has none to remove: the files of a component that
// stays, in the directory of one that goes, stay with it.
TEST_F(DeleteActions, WithoutKeptCopiesTheFilesOfAComponentThatStaysAreLeft) {
  WriteSources({"A.DAT", "K.DAT"});
  Install(
      "PATH FILE='C:\\PROD'\r\n"
      "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='SUB\\A.DAT'\r\n"
      "COMPONENT NAME='Keep', ID='K', SIZE=1\r\n"
      "FILE NAME='K', HOST='K.DAT', PWS='SUB\\K.DAT'\r\n",
      2);
  ASSERT_TRUE(
      DeleteEnded(Run(ACTION_DELETE, {}, [this] { components.component(1).setSelected(0); })));
  EXPECT_FALSE(Exists("C:\\PROD\\SUB\\A.DAT"));
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\SUB\\K.DAT"), "v1 K.DAT");
}

// Many files: every one goes, with the directories they leave empty.
TEST_F(DeleteActions, ABulkDeleteLeavesNothing) {
  constexpr int kFiles = 150;
  std::string package = "PATH FILE='C:\\PROD'\r\n";
  for (int n = 0; n < kFiles; ++n) {
    const std::string name = "F" + std::to_string(n) + ".DAT";
    w.machine().writeFile("D:\\PKG\\" + name, name);
    package += "FILE NAME='" + name + "', HOST='" + name + "', PWS='" +
               std::string(n % 2 ? "A" : "B") + "\\" + name + "'\r\n";
  }
  Install(package, 0);
  ASSERT_TRUE(Exists("C:\\PROD\\A\\F1.DAT"));
  ASSERT_TRUE(DeleteEnded(Run(ACTION_DELETE)));
  EXPECT_FALSE(Exists("C:\\PROD"));
}

// A file that two statements of a row name goes once: the second finds it gone, whenever the
// first removal was made, and nothing is asked.
TEST_F(DeleteActions, AFileNamedTwiceInARowGoesOnceWithoutAQuestion) {
  Install(PackageOfFiles(40,
                         [](int n, const std::string& name) {
                           const std::string statement = FileStatement(name, name);
                           return n % 10 == 5 ? statement + statement : statement;
                         }),
          0);
  ASSERT_TRUE(Exists("C:\\PROD\\F5.DAT"));
  ASSERT_TRUE(DeleteEnded(Run(ACTION_DELETE)));
  EXPECT_FALSE(Exists("C:\\PROD"));
}

// A target named after the file before it (the variables the delete sets for each file) is
// found where the install placed it, however many files of the row go before.
TEST_F(DeleteActions, ATargetNamedAfterTheFileBeforeItIsFoundWhereItWasPlaced) {
  Install(PackageOfFiles(40,
                         [](int n, const std::string& name) {
                           return FileStatement(name, n == 0 ? name : "%VKOICURNAME%.NEXT");
                         }),
          0);
  ASSERT_TRUE(Exists("C:\\PROD\\F36.DAT.NEXT"));
  ASSERT_TRUE(DeleteEnded(Run(ACTION_DELETE)));
  EXPECT_FALSE(Exists("C:\\PROD"));
}

// A file in use among many is asked about in its turn, after the files before it went and before
// any word of the files after it: Retry takes it and goes on, Cancel ends the delete there.
TEST_F(DeleteActions, AFileInUseAmongManyIsAskedAboutInItsTurn) {
  constexpr int kFiles = 120;
  constexpr int kInUse = 70;
  struct Case {
    std::uint16_t answer;
    bool releasedFirst;  // the user lets go of the file before answering
  };
  for (const Case c : {Case{ANSWER_RETRY, true}, Case{ANSWER_CANCEL, false}}) {
    SCOPED_TRACE(c.answer);
    std::string package = "PATH FILE='C:\\PROD'\r\n";
    for (int n = 0; n < kFiles; ++n) {
      const std::string name = "F" + std::to_string(n) + ".DAT";
      w.machine().writeFile("D:\\PKG\\" + name, name);
      package += "FILE NAME='" + name + "', HOST='" + name + "', PWS='" + name + "'\r\n";
    }
    Install(package, 0);
    const std::string inUsePath = "C:\\PROD\\F" + std::to_string(kInUse) + ".DAT";
    std::optional<platform::File> inUse(std::in_place);
    ASSERT_EQ(inUse->open(inUsePath, platform::Access::Read, platform::Share::DenyWrite),
              platform::Error::None);
    ASSERT_EQ(w.Start(ACTION_DELETE, w.dialog()), 0);
    platform::PortMessage got;
    std::vector<std::string> progress;
    std::vector<std::string> questions;
    bool toldAfterQuestion = false;
    while (w.Receive(got, 20s) && got.message != INSTM_DELETE_ENDED) {
      if (got.message == INSTM_CATALOG_LOADED) {
        w.Answer(ANSWER_OK);
      } else if (got.message == INSTM_PROGRESS_FILES) {
        progress.push_back(got.text);
        toldAfterQuestion = toldAfterQuestion || !questions.empty();
      } else if (got.message == INSTM_REQUEST) {
        questions.push_back(std::to_string(w.block().requestBlock().message()) + " " +
                            std::string(w.block().requestBlock().insert(0)));
        EXPECT_EQ(progress.size(), static_cast<std::size_t>(kInUse + 1));
        // Nothing after the file was touched while the question stands.
        EXPECT_TRUE(Exists("C:\\PROD\\F" + std::to_string(kInUse + 1) + ".DAT"));
        EXPECT_FALSE(Exists("C:\\PROD\\F" + std::to_string(kInUse - 1) + ".DAT"));
        if (c.releasedFirst)
          inUse.reset();
        w.Answer(c.answer);
        if (c.answer == ANSWER_CANCEL)
          break;
      }
    }
    EXPECT_EQ(questions, std::vector<std::string>{"128 " + inUsePath});
    if (c.answer == ANSWER_RETRY) {
      EXPECT_EQ(got.message, INSTM_DELETE_ENDED);
      EXPECT_EQ(progress.size(), static_cast<std::size_t>(kFiles));
      EXPECT_FALSE(Exists("C:\\PROD"));
    } else {
      EXPECT_FALSE(toldAfterQuestion);
      EXPECT_TRUE(Exists(inUsePath));
      EXPECT_TRUE(Exists("C:\\PROD\\F" + std::to_string(kInUse + 1) + ".DAT"));
      EXPECT_TRUE(Exists("C:\\PROD\\F" + std::to_string(kFiles - 1) + ".DAT"));
    }
    if (HasFatalFailure() || HasNonfatalFailure())
      return;
  }
}

// The install is ended while it waits for an answer; a new engine takes back what it placed.
TEST_F(DeleteActions, TheUndoOfAStoppedInstallRemovesWhatItPlaced) {
  WriteSources({"A.DAT", "B.DAT"});  // M.DAT is missing: the install stops there
  ReadPackage(
      "PATH FILE='C:\\PROD'\r\n"
      "COMPONENT NAME='Base', ID='B', SIZE=1, DELETE=NO\r\n"  // an undo takes it all the same
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT'\r\n"
      "FILE NAME='B', HOST='B.DAT', PWS='SUB\\B.DAT'\r\n"
      "FILE NAME='M', HOST='M.DAT', PWS='M.DAT'\r\n");
  components.component(0).setSelected(1);
  ASSERT_EQ(w.Start(ACTION_INSTALL, w.dialog()), 0);
  platform::PortMessage got;
  while (w.Receive(got) && got.message != INSTM_REQUEST) {
  }
  ASSERT_EQ(got.message, INSTM_REQUEST);
  EXPECT_EQ(w.KillEngine(), 0);
  ASSERT_TRUE(Exists("C:\\PROD\\A.DAT"));
  ASSERT_TRUE(Exists("C:\\PROD\\SUB\\B.DAT"));

  const std::vector<platform::PortMessage> seen = Run(ACTION_UNDO_INSTALL);
  ASSERT_TRUE(DeleteEnded(seen));
  EXPECT_FALSE(Exists("C:\\PROD"));
  EXPECT_FALSE(Ini(kProductApp, "FilePath").has_value());
}

// The undo takes back only what the stopped run wrote: a file the run passed over stays, a file
// it replaced gets its old content back, and a file it placed where none stood goes.
TEST_F(DeleteActions, TheUndoOfAStoppedInstallTakesBackOnlyWhatTheRunWrote) {
  WriteSources({"SHARED.DLL", "OLD.DLL", "NEW.DAT"});  // M.DAT is missing: the install fails there
  w.machine().writeFile("C:\\TRV\\DLL\\SHARED.DLL", "another product's newer level");
  w.machine().writeFile("C:\\TRV\\DLL\\OLD.DLL", "the level before");
  ReadPackage(
      "PATH FILE='C:\\PROD'\r\n"
      "FILE NAME='S', HOST='SHARED.DLL', PWS='C:\\TRV\\DLL\\SHARED.DLL', DATE='950101'\r\n"
      "FILE NAME='O', HOST='OLD.DLL', PWS='C:\\TRV\\DLL\\OLD.DLL', WHEN='ALWAYS'\r\n"
      "FILE NAME='N', HOST='NEW.DAT', PWS='NEW.DAT'\r\n"
      "FILE NAME='M', HOST='M.DAT', PWS='M.DAT'\r\n");
  std::vector<platform::PortMessage> seen = Run(ACTION_INSTALL, {{114, ANSWER_CANCEL}});
  ASSERT_FALSE(Ended(seen, INSTM_INSTALL_ENDED));
  ASSERT_EQ(w.machine().readFile("C:\\TRV\\DLL\\OLD.DLL"), "v1 OLD.DLL");
  ASSERT_TRUE(Exists("C:\\PROD\\NEW.DAT"));

  ASSERT_TRUE(DeleteEnded(Run(ACTION_UNDO_INSTALL)));
  EXPECT_EQ(w.machine().readFile("C:\\TRV\\DLL\\SHARED.DLL"), "another product's newer level");
  EXPECT_EQ(w.machine().readFile("C:\\TRV\\DLL\\OLD.DLL"), "the level before");
  EXPECT_FALSE(Exists("C:\\PROD\\NEW.DAT"));
}

// An undo after an install that placed nothing leaves every target as it was, even when an
// earlier install left its notes behind.
TEST_F(DeleteActions, TheUndoTakesNothingBackThatAnEarlierRunPlaced) {
  WriteSources({"A.DAT"});
  ReadPackage(
      "PATH FILE='C:\\EARLIER'\r\nFILE NAME='A', HOST='A.DAT', PWS='C:\\TRV\\DLL\\A.DAT'\r\n"
      "FILE NAME='M', HOST='M.DAT', PWS='M.DAT'\r\n");
  ASSERT_FALSE(Ended(Run(ACTION_INSTALL, {{114, ANSWER_CANCEL}}), INSTM_INSTALL_ENDED));
  ReadPackage(
      "PATH FILE='C:\\PROD'\r\nFILE NAME='M', HOST='M.DAT', PWS='M.DAT'\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='C:\\TRV\\DLL\\A.DAT'\r\n");
  ASSERT_FALSE(Ended(Run(ACTION_INSTALL, {{114, ANSWER_CANCEL}}), INSTM_INSTALL_ENDED));
  ASSERT_TRUE(DeleteEnded(Run(ACTION_UNDO_INSTALL)));
  EXPECT_EQ(w.machine().readFile("C:\\TRV\\DLL\\A.DAT"), "v1 A.DAT");
}

// A delete never removes the installer's own files, whatever the installed package names.
TEST_F(DeleteActions, TheInstallersOwnFilesOutliveTheDeleteOfAPackageThatNamesThem) {
  WriteSources({"A.DAT"});
  Install("PATH FILE='C:\\PROD'\r\nFILE NAME='A', HOST='A.DAT', PWS='A.DAT'\r\n", 0);
  w.machine().writeFile("C:\\TRV\\DLL\\libtarvo_platform.so", "the platform");
  w.machine().writeFile("C:\\TRV\\SYSTEM\\VKOICAT.PKG", "the catalog");
  // The installed package file is the product's to change.
  w.machine().writeFile("C:\\PROD\\PRODUCT.PKG",
                        "PATH FILE='C:\\PROD'\r\nFILE NAME='A', HOST='A.DAT', PWS='A.DAT'\r\n"
                        "FILE NAME='P', HOST='P', PWS='C:\\TRV\\DLL\\LIBTARVO_PLATFORM.SO'\r\n"
                        "FILE NAME='I', HOST='I', PWS='C:\\TRV\\SYSTEM\\VKOIS.INI'\r\n"
                        "FILE NAME='C', HOST='C', PWS='C:\\TRV\\SYSTEM\\VKOICAT.PKG'\r\n");
  WriteIni("VKOINST_Other_1_0000", "FilePath", "C:\\OTHER");
  ASSERT_TRUE(DeleteEnded(Run(ACTION_DELETE)));
  EXPECT_FALSE(Exists("C:\\PROD\\A.DAT"));
  EXPECT_EQ(w.machine().readFile("C:\\TRV\\DLL\\libtarvo_platform.so"), "the platform");
  EXPECT_EQ(w.machine().readFile("C:\\TRV\\SYSTEM\\VKOICAT.PKG"), "the catalog");
  EXPECT_EQ(Ini("VKOINST_Other_1_0000", "FilePath"), "C:\\OTHER");
}

// Where the installer's own files are is learnt anew after a question: while it stood, another
// program may have moved them (here the system's library folder became a link to the product's).
TEST_F(DeleteActions, TheInstallersOwnFilesAreLookedForAgainAfterAQuestion) {
  WriteSources({"A.DAT", "libtarvo_platform.so"});
  Install(
      "PATH FILE='C:\\PROD'\r\nFILE NAME='A', HOST='A.DAT', PWS='A.DAT'\r\n"
      "FILE NAME='P', HOST='libtarvo_platform.so', PWS='libtarvo_platform.so'\r\n",
      0);
  std::filesystem::remove_all(w.machine().hostPath("C:\\TRV\\DLL"));
  ASSERT_TRUE(DeleteRetryingAFileInUse("C:\\PROD\\A.DAT", [&] {
    std::filesystem::create_directory_symlink(w.machine().hostPath("C:\\PROD"),
                                              w.machine().hostPath("C:\\TRV\\DLL"));
  }));
  EXPECT_FALSE(Exists("C:\\PROD\\A.DAT"));
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\libtarvo_platform.so"), "v1 libtarvo_platform.so");
}

// The same for the files of a row after the one asked about, whose removals had been handed
// over before the question.
TEST_F(DeleteActions, TheInstallersOwnFilesAreLookedForAgainAfterAQuestionInARow) {
  const char* const names[] = {"A.DAT", "B.DAT", "C.DAT", "libtarvo_platform.so", "D.DAT", "E.DAT",
                               "F.DAT", "G.DAT", "H.DAT"};
  std::string package = "PATH FILE='C:\\PROD'\r\n";
  for (const char* name : names) {
    WriteSources({name});
    package += std::string("FILE NAME='N', HOST='") + name + "', PWS='" + name + "'\r\n";
  }
  Install(package, 0);
  std::filesystem::remove_all(w.machine().hostPath("C:\\TRV\\DLL"));
  ASSERT_TRUE(DeleteRetryingAFileInUse("C:\\PROD\\A.DAT", [&] {
    std::filesystem::create_directory_symlink(w.machine().hostPath("C:\\PROD"),
                                              w.machine().hostPath("C:\\TRV\\DLL"));
  }));
  EXPECT_FALSE(Exists("C:\\PROD\\A.DAT"));
  EXPECT_FALSE(Exists("C:\\PROD\\H.DAT"));
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\libtarvo_platform.so"), "v1 libtarvo_platform.so");
}

// Where the product's directory really is is learnt anew after a question as well: while it
// stood, another program moved the directory and left a link in its place, and the files the
// walk reaches afterwards are taken where the link leads.
TEST_F(DeleteActions, AProductDirectoryMovedWhileAQuestionStoodIsFollowed) {
  WriteSources({"A.DAT", "B.DAT"});
  Install(
      "PATH FILE='C:\\PROD'\r\nFILE NAME='A', HOST='A.DAT', PWS='A.DAT'\r\n"
      "FILE NAME='B', HOST='B.DAT', PWS='B.DAT'\r\n",
      0);
  ASSERT_TRUE(DeleteRetryingAFileInUse("C:\\PROD\\A.DAT", [&] {
    std::filesystem::rename(w.machine().hostPath("C:\\PROD"), w.machine().hostPath("C:\\MOVED"));
    std::filesystem::create_directory_symlink(w.machine().hostPath("C:\\MOVED"),
                                              w.machine().hostPath("C:\\PROD"));
  }));
  EXPECT_FALSE(Exists("C:\\MOVED\\A.DAT"));
  EXPECT_FALSE(Exists("C:\\MOVED\\B.DAT"));
}

// The window program is told of each file in the order the delete takes them, whatever exit
// runs between them and whatever it is asked.
TEST_F(DeleteActions, TheWindowProgramIsToldOfEveryFileInOrder) {
  platform::testing::InstallBuiltFile(w.machine(), "VKOIEXTS.DLL", "C:\\VKOI\\VKOIEXTS.DLL");
  WriteSources({"A.DAT", "B.DAT", "C.DAT"});
  Install(
      "PATH FILE='C:\\PROD'\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT'\r\n"
      "FILE NAME='X', EXIT='RECORD x'\r\n"
      "FILE NAME='B', HOST='B.DAT', PWS='B.DAT'\r\n"
      "FILE NAME='C', HOST='C.DAT', PWS='C.DAT'\r\n",
      0);
  platform::File inUse;  // B cannot be deleted: the user cancels
  ASSERT_EQ(inUse.open("C:\\PROD\\B.DAT", platform::Access::Read, platform::Share::DenyWrite),
            platform::Error::None);
  const std::vector<std::string> told{"5108 0 0",  "355 4 0",
                                      "321 1 1",   "320 7805 0 C:\\PROD\\A.DAT",
                                      "321 1 1",  // X, whose exit runs
                                      "321 1 1",   "320 7805 0 C:\\PROD\\B.DAT",
                                      "5111 128 0"};
  EXPECT_EQ(Told(Run(ACTION_DELETE, {{128, ANSWER_CANCEL}})), told);
}

// While the window program holds the walk to ask whether to stop, a stop ends the engine at
// once, before the closing phase has touched the product's record.
TEST_F(DeleteActions, AStopWhileTheWalkIsHeldEndsTheDeleteBeforeItsClosingPhase) {
  WriteSources({"A.DAT"});
  Install("PATH FILE='C:\\PROD'\r\nFILE NAME='A', HOST='A.DAT', PWS='A.DAT'\r\n", 0);
  ASSERT_EQ(w.Start(ACTION_DELETE, w.dialog()), 0);
  platform::PortMessage got;
  ASSERT_TRUE(w.Receive(got));
  ASSERT_EQ(got.message, INSTM_CATALOG_LOADED);
  w.block().setHoldFlag(1);
  w.Answer(ANSWER_OK);
  while (w.Receive(got, 1s)) {
  }
  EXPECT_EQ(w.KillEngine(), 0);
  w.block().setHoldFlag(0);
  EXPECT_TRUE(Exists("C:\\PROD\\A.DAT"));
  EXPECT_EQ(Ini(kProductApp, "FilePath"), IniText("C:\\PROD"));
}

// With the real backup library: an update keeps the replaced files, and deleting only the
// backup versions removes those and nothing installed.
class DeleteBackups : public DeleteActions {
 protected:
  DeleteBackups() : DeleteActions({.backupLibrary = testing::BackupLibrary::Real}) {}
};

TEST_F(DeleteBackups, OnlyTheBackupVersionsGo) {
  const char* package =
      "PATH FILE='C:\\PROD\\BIN'\r\n"
      "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS'\r\n"
      "FILE NAME='B', HOST='B.DAT', PWS='SUB\\B.DAT', WHEN='ALWAYS'\r\n";
  WriteSources({"A.DAT", "B.DAT"});
  Install(package, 1);
  WriteSources({"A.DAT", "B.DAT"}, "v2");
  ReadPackage(package);
  components.component(0).setInstalled(1);
  w.block().record().setI32(5880, 1);  // keep a backup
  ASSERT_TRUE(Ended(Run(ACTION_UPDATE), INSTM_INSTALL_ENDED));
  ASSERT_EQ(w.machine().readFile("C:\\PROD\\PRODUCT.$BK\\PROD\\BIN\\A.DAT"), "v1 A.DAT");
  ASSERT_EQ(Flag(CEL::kRestorable), 1);

  w.block().record().setI32(kDeleteBackupOnly, 1);
  ASSERT_TRUE(DeleteEnded(Run(ACTION_DELETE)));
  EXPECT_FALSE(Exists("C:\\PROD\\PRODUCT.$BK"));
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\BIN\\A.DAT"), "v2 A.DAT");
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\BIN\\SUB\\B.DAT"), "v2 B.DAT");
  EXPECT_TRUE(Exists("C:\\PROD\\BIN\\PRODUCT.PKG"));
  EXPECT_EQ(Ini(kProductApp, "FilePath"), IniText("C:\\PROD\\BIN"));
  EXPECT_EQ(Flag(CEL::kRestorable), 0);
  EXPECT_EQ(Flag(CEL::kInstalled), 1);
}

// A component that goes takes the kept copy of each of its files with it, file by file, while
// the copies of a component that stays keep the tree; several files share a directory.
TEST_F(DeleteBackups, EachFileOfAComponentThatGoesTakesItsCopyWithIt) {
  const char* package =
      "PATH FILE='C:\\PROD\\BIN'\r\n"
      "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS'\r\n"
      "FILE NAME='B', HOST='B.DAT', PWS='B.DAT', WHEN='ALWAYS'\r\n"
      "FILE NAME='C', HOST='C.DAT', PWS='C.DAT', WHEN='ALWAYS'\r\n"
      "COMPONENT NAME='Extra', ID='E', SIZE=1\r\n"
      "FILE NAME='E', HOST='E.DAT', PWS='E.DAT', WHEN='ALWAYS'\r\n";
  WriteSources({"A.DAT", "B.DAT", "C.DAT", "E.DAT"});
  Install(package, 2);
  WriteSources({"A.DAT", "B.DAT", "C.DAT", "E.DAT"}, "v2");
  ReadPackage(package);
  for (std::size_t k = 0; k < 2; ++k)
    components.component(k).setInstalled(1);
  w.block().record().setI32(5880, 1);  // keep a backup
  ASSERT_TRUE(Ended(Run(ACTION_UPDATE), INSTM_INSTALL_ENDED));
  const std::string kept = "C:\\PROD\\PRODUCT.$BK\\PROD\\BIN\\";
  for (const char* name : {"A.DAT", "B.DAT", "C.DAT", "E.DAT"})
    ASSERT_EQ(w.machine().readFile(kept + name), std::string("v1 ") + name);

  ASSERT_TRUE(
      DeleteEnded(Run(ACTION_DELETE, {}, [this] { components.component(1).setSelected(0); })));
  for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) {
    EXPECT_FALSE(Exists(std::string("C:\\PROD\\BIN\\") + name)) << name;
    EXPECT_FALSE(Exists(kept + name)) << name;
  }
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\BIN\\E.DAT"), "v2 E.DAT");
  EXPECT_EQ(w.machine().readFile(kept + "E.DAT"), "v1 E.DAT");
}

}  // namespace
}  // namespace installer::engine
