// CONFIG.SYS through the real processing program: a stand-in for the window program reads a
// package with configuration statements, installs it and answers the engine's questions; the test
// checks CONFIG.SYS, CONFIG.ADD, the numbered copies, VKOIRUSH and the product's INI record.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "foundation/variables.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/ini_profile.h"
#include "platform/temporary_file.h"
#include "platform/testing/built_files.h"
#include "platform/testing/file_size_limit.h"
#include "shared/command_line_options.h"
#include "shared/component_block.h"
#include "shared/engine_protocol.h"
#include "window_stand_in.h"

using namespace installer::foundation;
using namespace installer::shared;

namespace installer::engine {
namespace {

using CEL = CatalogEntryLayout;
using namespace std::chrono_literals;

constexpr const char* kPackage =
    "PATH FILE='C:\\PROD'\r\n"
    "FILE NAME='A', HOST='A.DAT', PWS='A.DAT'\r\n"
    "ADDCONFIG ADDSTR='DEVICE=C:\\PROD\\X.SYS', UNIQUE=YES\r\n"
    "UPDATECONFIG VAR='LIBPATH', ADDSTR='C:\\PROD\\DLL'\r\n";

// CONFIG.SYS is the largest file the install writes, so a drive can be too full for it alone.
const std::string kRemark = "REM " + std::string(2000, '=') + "\r\n";
const std::string kBefore = kRemark + "LIBPATH=.;C:\\TRV\\DLL\r\nDEVICE=C:\\OLD.SYS\r\n";
const std::string kEdited = kRemark +
                            "LIBPATH=.;C:\\TRV\\DLL;C:\\PROD\\DLL\r\nDEVICE=C:\\OLD.SYS\r\n"
                            "DEVICE=C:\\PROD\\X.SYS\r\n";

struct Question {
  std::int32_t number;
  std::string insert;
  std::uint16_t style;
  bool operator==(const Question&) const = default;
};

void PrintTo(const Question& q, std::ostream* out) {
  *out << q.number << " '" << q.insert << "' " << q.style;
}

using Answerer = std::function<std::uint16_t(const Question&)>;

std::uint16_t CancelEverything(const Question&) {
  return ANSWER_CANCEL;
}

// Retry and Cancel buttons with a warning icon: the writer's question about a file.
constexpr std::uint16_t kRetryCancel = STYLE_RETRY_CANCEL_WARNING_HELP;

class ConfigInstall : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    w.machine().writeFile("D:\\PKG\\A.DAT", "new");
    w.machine().writeFile("C:\\CONFIG.SYS", kBefore);
  }

  // Installs with CONFIG.SYS edited in place or not; `answer` answers each question. The end
  // message's result, or nothing when the action ended without one.
  std::optional<std::uint32_t> Install(bool inPlace, const Answerer& answer = CancelEverything) {
    w.block().record().setI32(5870, inPlace ? 1 : 0);
    questions.clear();
    EXPECT_EQ(w.Start(ACTION_INSTALL, w.dialog()), 0);
    platform::PortMessage got;
    bool ended = false;  // a failure shown at the end leaves nothing more to come
    while (w.Receive(got, ended ? 1s : 20s)) {
      if (got.message == INSTM_INSTALL_ENDED)
        return got.param1;
      if (got.message != INSTM_REQUEST)
        continue;
      const RequestBlock request = w.block().requestBlock();
      questions.push_back({request.message(), std::string(request.insert(0)), request.style()});
      ended = request.style() == STYLE_CANCEL_ERROR_HELP;
      w.Answer(answer(questions.back()));
    }
    return std::nullopt;
  }

  std::string Rush() {
    std::string value;
    (void)GetVariable("VKOIRUSH", value);
    return value;
  }

  static bool ProductRecorded() { return Ini(kProductApp, "FilePath").has_value(); }

  // Temporaries are never listed through the system, so the drive's host folder is looked at.
  bool TemporaryLeftOnC() {
    for (const auto& entry : std::filesystem::directory_iterator(w.machine().hostPath("C:\\")))
      if (platform::IsTemporaryName(entry.path().filename().string()))
        return true;
    return false;
  }

  std::vector<Question> questions;
};

TEST_F(ConfigInstall, ConfigAddFirstThenInPlaceWithNumberedCopies) {
  ReadPackage(kPackage);
  EXPECT_EQ(Install(false), 1u);
  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.SYS"), kBefore);
  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.ADD"), kEdited);
  EXPECT_FALSE(w.machine().exists("C:\\CONFIG.000"));
  EXPECT_EQ(Rush(), "ADD");
  EXPECT_TRUE(ProductRecorded());

  // The window program sets VKOIRUSH back once it has shown its notice. The lines are worked out
  // from CONFIG.SYS again, never from CONFIG.ADD, which stays as the first install left it.
  ASSERT_EQ(SetVariable("VKOIRUSH", "NONE"), 1);
  ReadPackage(kPackage);
  EXPECT_EQ(Install(true), 1u);
  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.SYS"), kEdited);
  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.000"), kBefore);
  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.ADD"), kEdited);
  EXPECT_EQ(Rush(), "SYS");

  // Once more in place: nothing is added twice, and the copy takes the next number.
  ReadPackage(kPackage);
  EXPECT_EQ(Install(true), 1u);
  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.SYS"), kEdited);
  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.000"), kBefore);
  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.001"), kEdited);
  EXPECT_EQ(Rush(), "SYS");

  // And back to CONFIG.ADD: what the earlier install did with CONFIG.SYS is not reported again.
  ReadPackage(kPackage);
  EXPECT_EQ(Install(false), 1u);
  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.SYS"), kEdited);
  EXPECT_FALSE(w.machine().exists("C:\\CONFIG.002"));
  EXPECT_EQ(Rush(), "ADD");
  EXPECT_TRUE(questions.empty());
}

// A CONFIG.SYS directory given on the command line takes the package's lines instead of the boot
// drive's CONFIG.SYS, which stays as it is.
TEST_F(ConfigInstall, ACommandLineConfigDirectoryTakesTheLines) {
  w.block().record().setText(
      {InstBlockLayout::kCommandLineOptions + CommandLineOptionsLayout::kTargetConfigSys.offset,
       256},
      "D:\\ALT");
  w.machine().writeFile("D:\\ALT\\CONFIG.SYS", kBefore);

  ReadPackage(kPackage);
  EXPECT_EQ(Install(false), 1u);
  EXPECT_EQ(w.machine().readFile("D:\\ALT\\CONFIG.ADD"), kEdited);
  EXPECT_EQ(w.machine().readFile("D:\\ALT\\CONFIG.SYS"), kBefore);
  EXPECT_EQ(Rush(), "ADD");

  ReadPackage(kPackage);
  EXPECT_EQ(Install(true), 1u);
  EXPECT_EQ(w.machine().readFile("D:\\ALT\\CONFIG.SYS"), kEdited);
  EXPECT_EQ(w.machine().readFile("D:\\ALT\\CONFIG.000"), kBefore);
  EXPECT_EQ(Rush(), "SYS");

  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.SYS"), kBefore);
  EXPECT_FALSE(w.machine().exists("C:\\CONFIG.ADD"));
  EXPECT_FALSE(w.machine().exists("C:\\CONFIG.000"));
}

// A removal that takes away every line of CONFIG.SYS leaves nothing to write: CONFIG.SYS is never
// written empty, nor is an empty CONFIG.ADD made.
TEST_F(ConfigInstall, RemovingTheOnlyLineWritesNothing) {
  const std::string only = "DEVICE=C:\\PROD\\X.SYS\r\n";
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "to CONFIG.ADD");
    w.machine().writeFile("C:\\CONFIG.SYS", only);
    ReadPackage(
        "PATH FILE='C:\\PROD'\r\n"
        "FILE NAME='A', HOST='A.DAT', PWS='A.DAT'\r\n"
        "ADDCONFIG ADDSTR='DEVICE=C:\\PROD\\X.SYS', ADDWHEN='NEVER', DELETEWHEN='INSTALL', "
        "DELETELINE=YES\r\n");
    EXPECT_EQ(Install(inPlace), 1u);
    EXPECT_EQ(w.machine().readFile("C:\\CONFIG.SYS"), only);
    EXPECT_FALSE(w.machine().exists("C:\\CONFIG.ADD"));
    EXPECT_FALSE(w.machine().exists("C:\\CONFIG.000"));
    EXPECT_EQ(Rush(), "NONE");
  }
}

// The product's description file is rewritten with its variables after CONFIG.SYS: that write
// tells nothing about CONFIG.SYS, so VKOIRUSH still reports CONFIG.ADD.
TEST_F(ConfigInstall, TheDescriptionFileWrittenLaterLeavesTheConfigOutcome) {
  std::filesystem::create_directories(w.machine().hostPath("C:\\TRV\\DLL"));
  std::filesystem::copy_file(platform::testing::BuiltFile("DMIAPI.DLL"),
                             w.machine().hostPath("C:\\TRV\\DLL\\DMIAPI.DLL"));
  w.block().catalogEntry(0).record().setText(CEL::kMifFile, "PRODUCT.MIF");
  w.machine().writeFile("D:\\PKG\\PRODUCT.MIF", "NAME=%VKOIPKGNAME%\r\n");
  ReadPackage(kPackage);
  EXPECT_EQ(Install(false), 1u);
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\PRODUCT.MIF"), "NAME=Product\r\n");
  platform::IniProfile ini;
  ASSERT_EQ(ini.open(kIniPath), platform::Error::None);
  EXPECT_EQ(ini.read(kProductApp, "DmiCompId"), std::string("\1\0\0\0", 4));  // registered
  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.ADD"), kEdited);
  EXPECT_EQ(Rush(), "ADD");
}

// A file in use makes the install put the boot-time driver into CONFIG.SYS itself, without a
// numbered copy, even when the user chose CONFIG.ADD; the package's own lines go where the user
// chose, and VKOIRUSH reports the last write.
TEST_F(ConfigInstall, BootTimeDriverLinesGoIntoConfigSysWhereverTheOtherLinesGo) {
  w.machine().writeFile("C:\\PROD\\A.DAT", "old");
  const std::string package =
      "PATH FILE='C:\\PROD'\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS', REPLACEINUSE='I'\r\n"
      "ADDCONFIG ADDSTR='DEVICE=C:\\PROD\\X.SYS', UNIQUE=YES\r\n"
      "UPDATECONFIG VAR='LIBPATH', ADDSTR='C:\\PROD\\DLL'\r\n";
  const auto withDriver = [](const std::string& text) {
    return text.find("\r\nDEVICE=C:\\TRV\\INSTALL\\ZEVLANLK.SYS ") != std::string::npos &&
           text.find("\r\nRUN=C:\\TRV\\INSTALL\\ZEVLANLK.EXE ") != std::string::npos;
  };
  platform::File inUse;
  ASSERT_EQ(inUse.open("C:\\PROD\\A.DAT", platform::Access::Read, platform::Share::DenyWrite),
            platform::Error::None);

  ReadPackage(package);
  EXPECT_EQ(Install(false), 1u);
  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.ADD"), kEdited);
  const std::string driverOnly = w.machine().readFile("C:\\CONFIG.SYS");
  EXPECT_TRUE(withDriver(driverOnly)) << driverOnly;
  EXPECT_EQ(driverOnly.find("X.SYS"), std::string::npos);
  EXPECT_EQ(driverOnly.find("C:\\PROD\\DLL"), std::string::npos);
  EXPECT_FALSE(w.machine().exists("C:\\CONFIG.000"));
  EXPECT_EQ(Rush(), "SYS");

  // In place the driver lines join the package's lines; the one numbered copy holds CONFIG.SYS
  // as it was before this install.
  ReadPackage(package);
  EXPECT_EQ(Install(true), 1u);
  const std::string both = w.machine().readFile("C:\\CONFIG.SYS");
  EXPECT_TRUE(withDriver(both)) << both;
  EXPECT_NE(both.find("DEVICE=C:\\PROD\\X.SYS\r\n"), std::string::npos) << both;
  EXPECT_NE(both.find("LIBPATH=.;C:\\TRV\\DLL;C:\\PROD\\DLL\r\n"), std::string::npos) << both;
  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.000"), driverOnly);
  EXPECT_FALSE(w.machine().exists("C:\\CONFIG.001"));
  EXPECT_EQ(Rush(), "SYS");
  EXPECT_TRUE(questions.empty());
}

// Another program holds CONFIG.SYS open. Against reading, each statement asks about it: Cancel
// leaves the file out of the statement and the install goes on without it; Retry once the program
// has let go reads it. Against writing, the writer asks, and Retry once it is free writes it.
struct Lock {
  const char* what;
  platform::Share share;
  bool retry;  // let go of the file and answer Retry; else Cancel
  std::vector<Question> questions;
  std::string configSys;
  std::optional<std::string> numberedCopy;
  const char* rush;
};

TEST_F(ConfigInstall, ALockedConfigSysIsAskedAboutAndRetryGoesOn) {
  const Question asked{131, "C:\\CONFIG.SYS", kRetryCancel};
  const Lock cases[] = {
      {"against reading, Cancel",
       platform::Share::DenyAll,
       false,
       {asked, asked},
       kBefore,
       std::nullopt,
       "NONE"},
      {"against reading, Retry", platform::Share::DenyAll, true, {asked}, kEdited, kBefore, "SYS"},
      {"against writing, Retry",
       platform::Share::DenyWrite,
       true,
       {asked},
       kEdited,
       kBefore,
       "SYS"},
  };
  for (const Lock& c : cases) {
    SCOPED_TRACE(c.what);
    w.machine().writeFile("C:\\CONFIG.SYS", kBefore);
    std::filesystem::remove(w.machine().hostPath("C:\\CONFIG.000"));
    std::filesystem::remove(w.machine().hostPath(kIniPath));
    platform::File held;
    ASSERT_EQ(held.open("C:\\CONFIG.SYS", platform::Access::Read, c.share), platform::Error::None);
    ReadPackage(kPackage);
    const std::optional<std::uint32_t> result = Install(true, [&](const Question&) {
      if (!c.retry)
        return ANSWER_CANCEL;
      EXPECT_EQ(held.close(), platform::Error::None);
      return ANSWER_RETRY;
    });
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(questions, c.questions);
    EXPECT_EQ(w.machine().readFile("C:\\CONFIG.SYS"), c.configSys);
    if (c.numberedCopy) {
      EXPECT_EQ(w.machine().readFile("C:\\CONFIG.000"), *c.numberedCopy);
    } else {
      EXPECT_FALSE(w.machine().exists("C:\\CONFIG.000"));
    }
    EXPECT_FALSE(w.machine().exists("C:\\CONFIG.001"));
    EXPECT_EQ(Rush(), c.rush);
    EXPECT_TRUE(ProductRecorded());
  }
}

// CONFIG.SYS or CONFIG.ADD that cannot be written: the user is asked about it, and on Cancel the
// install ends without recording the product, showing the failure once more. CONFIG.SYS and an
// earlier CONFIG.ADD keep their content, and nothing but a whole numbered copy is left beside them.
struct Unwritable {
  const char* what;
  bool inPlace;
  bool readOnly;              // CONFIG.SYS
  std::size_t fileSizeLimit;  // of the engine's files; 0 for none
  const char* askedAbout;
  bool copyKept;  // CONFIG.000 holds the old CONFIG.SYS
};

class ConfigUnwritable : public ConfigInstall, public ::testing::WithParamInterface<Unwritable> {};

TEST_P(ConfigUnwritable, InstallReportsItAndLeavesTheFilesAsTheyWere) {
  const Unwritable& c = GetParam();
  const std::string earlierAdd = "FILES=20\r\n";
  w.machine().writeFile("C:\\CONFIG.ADD", earlierAdd);
  platform::testing::FileSizeLimit limit;  // before the engine starts
  ReadPackage(kPackage);
  if (c.readOnly) {
    ASSERT_EQ(platform::SetPathAttributes("C:\\CONFIG.SYS", platform::attr::kReadOnly),
              platform::Error::None);
  }
  if (c.fileSizeLimit != 0) {
    ASSERT_EQ(limit.apply(w.control().currentEngine, c.fileSizeLimit), platform::Error::None);
  }

  EXPECT_EQ(Install(c.inPlace), std::nullopt);
  const std::vector<Question> expected{{131, c.askedAbout, kRetryCancel},
                                       {131, "", STYLE_CANCEL_ERROR_HELP}};
  EXPECT_EQ(questions, expected);
  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.SYS"), kBefore);
  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.ADD"), earlierAdd);
  if (c.copyKept) {
    EXPECT_EQ(w.machine().readFile("C:\\CONFIG.000"), kBefore);
  } else {
    EXPECT_FALSE(w.machine().exists("C:\\CONFIG.000"));
  }
  EXPECT_FALSE(w.machine().exists("C:\\CONFIG.001"));
  EXPECT_FALSE(TemporaryLeftOnC());
  EXPECT_FALSE(ProductRecorded());
  EXPECT_EQ(w.block().catalogEntry(0).flag(CEL::kInstalled), 0);
  EXPECT_EQ(Rush(), "NONE");
}

// A full drive: the old CONFIG.SYS fits (a copy needs a byte to spare), the longer new one not.
const std::size_t kRoomForTheOld = kBefore.size() + 1;

INSTANTIATE_TEST_SUITE_P(
    Causes, ConfigUnwritable,
    ::testing::Values(
        Unwritable{"ReadOnly", true, true, 0, "C:\\CONFIG.SYS", true},
        Unwritable{"DriveFull", true, false, kRoomForTheOld, "C:\\CONFIG.SYS", true},
        Unwritable{"DriveFullForTheCopy", true, false, kBefore.size() / 2, "C:\\CONFIG.SYS", false},
        Unwritable{"DriveFullForConfigAdd", false, false, kRoomForTheOld, "C:\\CONFIG.ADD", false}),
    [](const ::testing::TestParamInfo<Unwritable>& c) { return c.param.what; });

}  // namespace
}  // namespace installer::engine
