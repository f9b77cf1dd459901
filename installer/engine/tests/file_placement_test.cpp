// Placing the files of FILE and PACKFILE statements inside one process: a thread plays the window
// program, answers the engine's questions and keeps every message it was sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/file_fetch.h"
#include "engine/file_placement.h"
#include "engine/unpacker_run.h"
#include "foundation/dbcs.h"
#include "foundation/variables.h"
#include "platform/event_semaphore.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/message_port.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/testing/built_files.h"
#include "shared/engine_protocol.h"
#include "testing/temp_machine.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

using CL = PackageContextLayout;
using platform::DriveKind;

constexpr std::uint32_t kEndOfTest = 0x7777;
constexpr std::uint32_t kTargetNameAddress = 6937;
constexpr std::uint32_t kSourceNameAddress = 7461;

// What the window program was sent; for a question also what the request block asked.
struct Seen {
  std::uint32_t message = 0;
  std::uint32_t param1 = 0;
  std::uint32_t param2 = 0;
  std::string text;
  std::int32_t asked = 0;
  std::vector<std::string> inserts;
  std::uint16_t style = 0;
};

// The answer to the next question or disk request, and what the user does before giving it.
struct Answer {
  std::uint16_t answer = ANSWER_CANCEL;
  std::function<void()> before;
};

bool IsQuestion(const Seen& seen) {
  return seen.message == INSTM_REQUEST || seen.message == INSTM_INSERT_DISK;
}

class FilePlacementTest : public ::testing::Test {
 protected:
  FilePlacementTest()
      : machine_({{'C', {}, DriveKind::Fixed, "SYSTEM", true},
                  {'D', {}, DriveKind::Fixed, "DATA", true},
                  {'E', {}, DriveKind::Removable, "DISK1", true},
                  {'F', {}, DriveKind::Removable, "DISK2", true}}),
        bytes_(InstBlockLayout::kSize),
        block_(bytes_),
        package_(block_.packageContextBytes()),
        run_{block_,    {},       package_, questions_,   transfer_, placement_,
             deferral_, editing_, exits_,   "C:\\VKOI\\", 0,         1} {
    EXPECT_EQ(answer_.create(""), platform::Error::None);
    block_.setAnswerEvent(answer_.handle());
    EXPECT_EQ(port_.open(), platform::Error::None);
    EXPECT_EQ(port_.createWindow(window_), platform::Error::None);
    run_.window = window_;
    block_.transferRequest().setWindow(window_);

    package_.setText(CL::kFileDirectory, "D:\\PROD");
    package_.setText(CL::kWorkDirectory, "D:\\PROD\\WORK");
    package_.setText(PackageContext::AuxDirectory(1), "D:\\TOOLS");
    package_.setText(CL::kHostSession, "D");
    package_.setSourceType(kSourceDrive);
    for (const char* directory : {"D:\\PROD", "D:\\PROD\\WORK", "D:\\TOOLS", "D:\\PROD\\TMPPACK"})
      std::filesystem::create_directories(machine_.hostPath(directory));

    // The test program lies outside the machine: the unpacker is found in the current directory.
    for (const char* program : {"VKOIUPK2.EXE", "VKOIPACK.EXE"}) {
      std::filesystem::create_directories(machine_.hostPath("C:\\VKOI"));
      std::filesystem::copy_file(platform::testing::BuiltFile(program),
                                 machine_.hostPath(std::string("C:\\VKOI\\") + program));
    }
    EXPECT_EQ(platform::SetCurrentDirectory("C:\\VKOI"), platform::Error::None);
  }

  ~FilePlacementTest() override {
    if (window_thread_.joinable())
      Finish();
  }

  // Plays the window program: keeps what arrives and answers each question in turn. A question
  // beyond the script is answered Cancel and fails the test.
  void Play(std::vector<Answer> answers) {
    seen_.clear();
    window_thread_ = std::thread([this, answers = std::move(answers)] {
      std::size_t next = 0;
      platform::PortMessage message;
      while (port_.receive(message, std::chrono::seconds(20)) == platform::Error::None &&
             message.message != kEndOfTest) {
        Seen seen{message.message, message.param1, message.param2, message.text};
        if (message.message == INSTM_REQUEST) {
          const RequestBlock request = block_.requestBlock();
          seen.asked = request.message();
          for (std::size_t n = 0; n < 3; ++n)
            seen.inserts.emplace_back(request.insert(n));
          seen.style = request.style();
        }
        seen_.push_back(seen);
        if (!IsQuestion(seen))
          continue;
        Answer answer;
        if (next < answers.size()) {
          answer = answers[next++];
        } else {
          ADD_FAILURE() << "unexpected question " << seen.message << " " << seen.asked;
        }
        if (answer.before)
          answer.before();
        block_.requestBlock().setAnswer(answer.answer);
        EXPECT_EQ(answer_.post(), platform::Error::None);
      }
    });
  }

  // Ends the play; what the window program was sent, in order.
  std::vector<Seen> Finish() {
    // As every post of the engine's, after what the run holds.
    PostToWindowProgram(questions_.held, window_, kEndOfTest, 0, 0);
    window_thread_.join();
    return seen_;
  }

  static std::vector<Seen> Questions(const std::vector<Seen>& seen) {
    std::vector<Seen> questions;
    for (const Seen& s : seen) {
      if (IsQuestion(s))
        questions.push_back(s);
    }
    return questions;
  }

  // Packs the files into a new pack with the installer's packer.
  void Pack(const std::string& pack, const std::vector<std::string>& files) {
    std::filesystem::create_directories(machine_.hostPath(pack).parent_path());
    std::vector<std::string> arguments{pack};
    arguments.insert(arguments.end(), files.begin(), files.end());
    platform::ProgramResult result;
    ASSERT_EQ(platform::RunProgram("C:\\VKOI\\VKOIPACK.EXE", arguments, result),
              platform::Error::None);
    ASSERT_EQ(result.result, 0);
  }

  std::uint32_t Attributes(std::string_view path) {
    platform::FileInfo info;
    EXPECT_EQ(platform::QueryPathInfo(path, info), platform::Error::None) << path;
    return info.attributes;
  }

  static std::string Variable(std::string_view name) {
    std::string value;
    std::ignore = GetVariable(name, value);
    return value;
  }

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
  platform::EventSemaphore answer_;
  platform::MessagePort port_;
  platform::WindowHandle window_ = platform::kNoWindow;
  std::thread window_thread_;
  std::vector<Seen> seen_;
};

// Targets stay inside the product's directories, or in the system's folders when a package names
// one absolutely; "." and ".." are worked out before that is decided.
TEST_F(FilePlacementTest, TargetPathsStayInsideTheProduct) {
  ASSERT_EQ(SetVariable("SUBDIR", "DOC"), 1);
  struct Case {
    const char* pws;
    std::uint8_t kind;
    std::uint16_t result;
    const char* path;
    bool outsideProduct;
    std::uint8_t kindAfter;
  };
  constexpr std::uint8_t kAux3 = kTargetInAux1Directory + 2;
  const Case cases[] = {
      {"", kTargetInFileDirectory, 0, "", false, kTargetInFileDirectory},
      {"BIN\\X.EXE", kTargetInFileDirectory, 0, "D:\\PROD\\BIN\\X.EXE", false, 0},
      {"  \\LIB\\Y.DLL  ", kTargetInWorkDirectory, 0, "D:\\PROD\\WORK\\LIB\\Y.DLL", false, 26},
      {"Z.DAT", kAux3, 0, "D:\\PROD\\Z.DAT", false, kAux3},  // AUX3 is empty
      {"%SUBDIR%\\A.TXT", kTargetInFileDirectory, 0, "D:\\PROD\\DOC\\A.TXT", false, 0},
      {"SUB\\..\\.\\A.TXT", kTargetInFileDirectory, 0, "D:\\PROD\\A.TXT", false, 0},
      {"D:\\TOOLS\\X.EXE", kTargetInWorkDirectory, 0, "D:\\TOOLS\\X.EXE", false, 1},
      {"d:\\prod\\bin\\x.exe", kTargetInFileDirectory, 0, "D:\\prod\\bin\\x.exe", false, 1},
      {"WORK\\..\\..\\TOOLS\\T.EXE", kTargetInFileDirectory, 0, "D:\\TOOLS\\T.EXE", false, 0},
      {"C:\\TRV\\DLL\\X.DLL", kTargetInFileDirectory, 0, "C:\\TRV\\DLL\\X.DLL", true, 1},
      {"..\\..\\TRV\\DLL\\X.DLL", kTargetInFileDirectory, 240, "", false, 0},
      {"..\\PRODX\\A.TXT", kTargetInFileDirectory, 240, "", false, 0},
      {"..\\..\\..\\..\\A.TXT", kTargetInFileDirectory, 240, "", false, 0},
      {"BIN/../../ETC/X", kTargetInFileDirectory, 240, "", false, 0},
      {"D:\\OTHER\\X.EXE", kTargetInFileDirectory, 240, "", false, 1},
      {"C:\\TRVX\\A.DLL", kTargetInFileDirectory, 240, "", false, 1},
      {"C:\\TRV\\..\\CONFIG.SYS", kTargetInFileDirectory, 240, "", false, 1},
      {"\\TRV\\DLL\\X.DLL", kTargetIsFullPath, 240, "", false, 1},
      {"X.EXE", kTargetIsFullPath, 240, "", false, 1},
  };
  for (const Case& c : cases) {
    PackageStatement statement = MakeStatement(StatementId::File, 1);
    FileStatement& file = statement.file();
    file.targetName = c.pws;
    file.targetDirectoryKind = c.kind;
    TargetPath target{"stale", true};
    EXPECT_EQ(ResolveTargetPath(block_, file, target), c.result) << c.pws;
    EXPECT_EQ(target.path, c.path) << c.pws;
    EXPECT_EQ(target.outsideProduct, c.outsideProduct) << c.pws;
    EXPECT_EQ(file.targetDirectoryKind, c.kindAfter) << c.pws;
  }
}

TEST_F(FilePlacementTest, ACopyReplacesAReadOnlyTargetAndReportsTheFile) {
  machine_.writeFile("D:\\SRC\\A.DAT", "new");
  machine_.writeFile("D:\\PROD\\BIN\\A.DAT", "old");
  ASSERT_EQ(platform::SetPathAttributes("D:\\PROD\\BIN\\A.DAT",
                                        platform::attr::kReadOnly | platform::attr::kHidden),
            platform::Error::None);
  placement_.lastVolumeLabel = "EARLIER";
  Play({});
  std::string target = "D:\\PROD\\BIN\\A.DAT";
  EXPECT_EQ(CopyPackageFile(run_, target, "\\SRC\\A.DAT", "", "no", "D:\\PROD\\TMPPACK", "", false),
            0);
  const std::vector<Seen> seen = Finish();
  EXPECT_EQ(target, "D:\\PROD\\BIN\\A.DAT");
  EXPECT_EQ(machine_.readFile("D:\\PROD\\BIN\\A.DAT"), "new");
  EXPECT_EQ(Attributes(target) & (platform::attr::kReadOnly | platform::attr::kHidden), 0u);
  EXPECT_EQ(placement_.lastVolumeLabel, "");  // a pass that succeeded sets it, empty or not

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, INSTM_STATUS_TEXT);
  EXPECT_EQ(seen[0].param1, STR_TRANSFERRING);
  EXPECT_EQ(seen[1].message, INSTM_PROGRESS_FILES);
  EXPECT_EQ(seen[1].param1, kTargetNameAddress);
  EXPECT_EQ(seen[1].param2, kSourceNameAddress);
  EXPECT_EQ(seen[1].text, std::string("D:\\PROD\\BIN\\A.DAT") + '\0' + "\\SRC\\A.DAT");
  EXPECT_EQ(block_.transferRequest().localPath(), "D:\\PROD\\BIN\\A.DAT");
  EXPECT_EQ(block_.transferRequest().sourceName(), "\\SRC\\A.DAT");
  EXPECT_EQ(Variable("VKOICURHOST"), "\\SRC\\A.DAT");
  EXPECT_EQ(Variable("VKOICURPWS"), "D:\\PROD\\BIN\\A.DAT");
  EXPECT_EQ(Variable("VKOICURPWSDIR"), "D:\\PROD\\BIN");
}

// A copy that fails leaves the old file as it was, its attributes included: whatever had to give
// way for the replacement is given back.
TEST_F(FilePlacementTest, AFailedCopyLeavesTheOldFilesAttributes) {
  constexpr std::uint32_t kOld =
      platform::attr::kReadOnly | platform::attr::kHidden | platform::attr::kSystem;
  std::filesystem::create_directories(machine_.hostPath("D:\\SRC\\FOLDER.DAT"));
  struct Case {
    const char* source;
    std::uint16_t result;
  };
  const Case cases[] = {{"\\SRC\\MISSING.DAT", kMessageNotFound},
                        {"\\SRC\\FOLDER.DAT", kMessageFileInUse}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    machine_.writeFile("D:\\PROD\\A.DAT", "old");
    ASSERT_EQ(platform::SetPathAttributes("D:\\PROD\\A.DAT", kOld), platform::Error::None);
    Play({{ANSWER_CANCEL, {}}});
    std::string target = "D:\\PROD\\A.DAT";
    EXPECT_EQ(CopyPackageFile(run_, target, c.source, "", "NO", "D:\\PROD\\TMPPACK", "", false),
              c.result);
    Finish();
    EXPECT_EQ(machine_.readFile("D:\\PROD\\A.DAT"), "old");
    EXPECT_EQ(Attributes("D:\\PROD\\A.DAT") & ~platform::attr::kArchived, kOld);
    ASSERT_EQ(platform::SetPathAttributes("D:\\PROD\\A.DAT", platform::attr::kNormal),
              platform::Error::None);
  }
}

// A failed copy asks Retry or Cancel with the source drive, the source and the target; a target
// in use whose statement allows no deferral stays a failure.
TEST_F(FilePlacementTest, AFailedCopyAsksRetryOrCancel) {
  machine_.writeFile("D:\\PROD\\IN USE.DLL", "old");
  std::optional<platform::File> user(std::in_place);
  ASSERT_EQ(user->open("D:\\PROD\\IN USE.DLL", platform::Access::Read, platform::Share::DenyWrite),
            platform::Error::None);
  machine_.writeFile("D:\\SRC\\IN USE.DLL", "new");
  struct Case {
    const char* source;
    const char* target;
    std::vector<Answer> answers;
    std::uint16_t asked;
    std::uint16_t result;
    const char* contents;
  };
  const Case cases[] = {
      {"\\SRC\\LATE.DLL",
       "D:\\PROD\\LATE.DLL",
       {{ANSWER_RETRY, [this] { machine_.writeFile("D:\\SRC\\LATE.DLL", "late"); }}},
       114,
       0,
       "late"},
      {"\\SRC\\IN USE.DLL", "D:\\PROD\\IN USE.DLL", {{ANSWER_CANCEL, {}}}, 112, 112, "old"},
      {"\\SRC\\IN USE.DLL",
       "D:\\PROD\\IN USE.DLL",
       {{ANSWER_RETRY, [&user] { user.reset(); }}},
       112,
       0,
       "new"},
  };
  for (const Case& c : cases) {
    Play(c.answers);
    std::string target = c.target;
    EXPECT_EQ(CopyPackageFile(run_, target, c.source, "", "NO", "D:\\PROD\\TMPPACK", "", false),
              c.result)
        << c.source;
    const std::vector<Seen> questions = Questions(Finish());
    ASSERT_EQ(questions.size(), 1u) << c.source;
    EXPECT_EQ(questions[0].asked, c.asked);
    EXPECT_EQ(questions[0].inserts, (std::vector<std::string>{"D", c.source, c.target}));
    EXPECT_EQ(questions[0].style, STYLE_RETRY_CANCEL_ERROR_HELP);
    EXPECT_EQ(machine_.readFile(c.target), c.contents) << c.source;
  }
}

// A diskette with another volume than the last one is asked for before anything is fetched; a
// refused diskette stops the action without a further question.
TEST_F(FilePlacementTest, ADisketteOfAnotherVolumeIsAskedForFirst) {
  package_.setText(CL::kHostSession, "E");
  package_.setSourceDriveKind(4);
  machine_.writeFile("F:\\SRC\\B.DAT", "disk 2");
  struct Case {
    std::uint16_t answer;
    std::uint16_t result;
    const char* session;
    const char* lastVolume;
  };
  const Case cases[] = {
      {ANSWER_DISK_CANCEL, 114, "E", "disk2"},
      {ANSWER_DISK_CONTINUE, 0, "F", "disk2"},
  };
  for (const Case& c : cases) {
    placement_.lastVolumeLabel = "DISK1";
    const TransferRequest request = block_.transferRequest();
    Play({{c.answer, [&request] { request.setSession("F"); }}});
    std::string target = "D:\\PROD\\B.DAT";
    EXPECT_EQ(CopyPackageFile(run_, target, "\\SRC\\B.DAT", "disk2", "NO", "", "", false),
              c.result);
    const std::vector<Seen> seen = Finish();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].message, INSTM_INSERT_DISK);
    EXPECT_EQ(Questions(seen).size(), 1u);
    const bool stopped = seen.back().message == kCommandMessage && seen.back().param1 == CMD_STOP;
    EXPECT_EQ(stopped, c.result != 0);
    EXPECT_EQ(machine_.exists("D:\\PROD\\B.DAT"), c.result == 0);
    EXPECT_EQ(package_.text(CL::kHostSession), c.session);
    EXPECT_EQ(placement_.lastVolumeLabel, c.lastVolume);
  }
}

// An UNPACK value is a command: its variables are replaced, its program is the text up to the
// first blank, and an exit code other than 0 is asked about with the command and the code.
TEST_F(FilePlacementTest, AnUnpackCommandRunsWithItsVariablesReplaced) {
  ASSERT_EQ(SetVariable("TOOLDIR", "C:\\VKOI"), 1);
  machine_.writeFile("D:\\SRC\\TOOL.EXE", "tool");
  Pack("D:\\PKGS\\TOOL.PK_", {"D:\\SRC\\TOOL.EXE"});

  Play({});
  std::string target = "D:\\TOOLS\\TOOL.EXE";
  EXPECT_EQ(CopyPackageFile(run_, target, "D:\\PKGS\\TOOL.PK_", "",
                            "%TOOLDIR%\\VKOIUPK2.EXE %VKOICURUPS% %VKOICURUPDIR%", "", "", false),
            0);
  EXPECT_TRUE(Questions(Finish()).empty());
  EXPECT_EQ(machine_.readFile("D:\\TOOLS\\TOOL.EXE"), "tool");
  EXPECT_EQ(Variable("VKOICURUPS"), "");  // cleared after the unpacking

  // Without its two paths the unpacker ends with exit code 3.
  Play({{ANSWER_CANCEL, {}}});
  EXPECT_EQ(CopyPackageFile(run_, target, "D:\\PKGS\\TOOL.PK_", "", "%TOOLDIR%\\VKOIUPK2.EXE", "",
                            "", false),
            kUnpackFailed);
  const std::vector<Seen> questions = Questions(Finish());
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].asked, kUnpackFailed);
  EXPECT_EQ(questions[0].inserts,
            (std::vector<std::string>{"C:\\VKOI\\VKOIUPK2.EXE", "3", "D:\\PKGS\\TOOL.PK_"}));
  EXPECT_EQ(questions[0].style, STYLE_RETRY_CANCEL_ERROR_HELP);
}

TEST_F(FilePlacementTest, AnUnpackerThatFindsTheTargetInUseIsAskedAboutAgain) {
  machine_.writeFile("D:\\SRC\\A.DLL", "new");
  Pack("D:\\PKGS\\A.PK_", {"D:\\SRC\\A.DLL"});
  machine_.writeFile("D:\\PROD\\A.DLL", "old");
  std::optional<platform::File> user(std::in_place);
  ASSERT_EQ(user->open("D:\\PROD\\A.DLL", platform::Access::Read, platform::Share::DenyWrite),
            platform::Error::None);
  Play({{ANSWER_RETRY, [&user] { user.reset(); }}});
  std::string target = "D:\\PROD\\A.DLL";
  EXPECT_EQ(CopyPackageFile(run_, target, "\\PKGS\\A.PK_", "", "yes", "", "", false), 0);
  const std::vector<Seen> seen = Finish();
  const std::vector<Seen> questions = Questions(seen);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].asked, kUnpackTargetInUse);
  EXPECT_EQ(questions[0].inserts[1], "2");
  EXPECT_EQ(questions[0].inserts[2], "\\PKGS\\A.PK_");
  EXPECT_EQ(machine_.readFile("D:\\PROD\\A.DLL"), "new");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].message, INSTM_STATUS_TEXT);
  EXPECT_EQ(seen[0].param1, STR_UNPACKING);
}

// The installer's unpacker gets the packed file and the target directory as its two arguments,
// whatever they hold: a quote never makes it read another pack.
TEST_F(FilePlacementTest, TheOwnUnpackerGetsExactlyTwoArguments) {
  machine_.writeFile("D:\\SRC\\A.TXT", "a");
  Pack("D:\\MY PKGS\\REAL.PK_", {"D:\\SRC\\A.TXT"});
  struct Case {
    const char* packed;
    const char* directory;
    bool unpacked;
  };
  const Case cases[] = {
      {"D:\\MY PKGS\\RE\"AL\".PK_", "D:\\OUT ONE", false},
      {"D:\\MY PKGS\\REAL.PK_", "D:\\OUT  TWO", true},
  };
  for (const Case& c : cases) {
    std::string command;
    std::uint16_t exitCode = 0;
    const std::uint16_t result = RunUnpacker(c.packed, c.directory, "YES", command, exitCode);
    EXPECT_EQ(result == 0, c.unpacked) << c.packed;
    EXPECT_EQ(machine_.exists(std::string(c.directory) + "\\A.TXT"), c.unpacked) << c.packed;
    EXPECT_EQ(command, "VKOIUPK2.EXE " + std::string(c.packed) + " " + std::string(c.directory));
  }
}

TEST_F(FilePlacementTest, APackIsUnpackedOnceForAllItsFiles) {
  machine_.writeFile("D:\\SRC\\A.TXT", "a");
  machine_.writeFile("D:\\SRC\\B.TXT", "b");
  Pack("D:\\PKGS\\PACK.PK_", {"D:\\SRC\\A.TXT", "D:\\SRC\\B.TXT"});
  package_.statements.push_back(MakeStatement(StatementId::PackFile, 1));
  PackFileStatement& pack = package_.statements.back().packFile();
  pack.id = "Tools";
  pack.sourceName = "\\PKGS\\PACK.PK_";

  Play({});
  for (const char* name : {"A.TXT", "B.TXT"}) {
    PackageStatement statement = MakeStatement(StatementId::File, 2);
    statement.file().packId = "TOOLS";
    std::string target = std::string("D:\\PROD\\") + name;
    EXPECT_EQ(UnpackPackFile(run_, target, "D:\\PROD\\TMPPACK", statement.file(), "", false), 0)
        << name;
    EXPECT_EQ(pack.fetched, 1u);
    // Gone after the first file: the second one comes out of what was unpacked then.
    std::filesystem::remove(machine_.hostPath("D:\\PKGS\\PACK.PK_"));
  }
  EXPECT_TRUE(Questions(Finish()).empty());
  EXPECT_EQ(machine_.readFile("D:\\PROD\\A.TXT"), "a");
  EXPECT_EQ(machine_.readFile("D:\\PROD\\B.TXT"), "b");
  EXPECT_FALSE(machine_.exists("D:\\PROD\\TMPPACK\\A.TXT"));
}

TEST_F(FilePlacementTest, AFileMissingFromItsPackIsShown) {
  machine_.writeFile("D:\\SRC\\A.TXT", "a");
  Pack("D:\\PKGS\\PACK.PK_", {"D:\\SRC\\A.TXT"});
  package_.statements.push_back(MakeStatement(StatementId::PackFile, 1));
  package_.statements.back().packFile().id = "TOOLS";
  package_.statements.back().packFile().sourceName = "\\PKGS\\PACK.PK_";
  machine_.writeFile("D:\\PROD\\IN USE.TXT", "old");
  machine_.writeFile("D:\\PROD\\TMPPACK\\IN USE.TXT", "new");
  platform::File user;
  ASSERT_EQ(user.open("D:\\PROD\\IN USE.TXT", platform::Access::Read, platform::Share::DenyWrite),
            platform::Error::None);
  struct Case {
    const char* packId;
    const char* target;
    std::uint16_t result;
    const char* insert;
  };
  const Case cases[] = {
      {"NONE", "D:\\PROD\\A.TXT", kPackFileMissing, "NONE"},
      {"TOOLS", "D:\\PROD\\C.TXT", 198, "D:\\PROD\\C.TXT"},
      {"TOOLS", "D:\\PROD\\IN USE.TXT", 131, "D:\\PROD\\IN USE.TXT"},
  };
  for (const Case& c : cases) {
    Play({{ANSWER_CANCEL, {}}});
    PackageStatement statement = MakeStatement(StatementId::File, 2);
    statement.file().packId = c.packId;
    std::string target = c.target;
    EXPECT_EQ(UnpackPackFile(run_, target, "D:\\PROD\\TMPPACK", statement.file(), "", false),
              c.result);
    const std::vector<Seen> questions = Questions(Finish());
    ASSERT_EQ(questions.size(), 1u) << c.packId;
    EXPECT_EQ(questions[0].asked, c.result);
    EXPECT_EQ(questions[0].inserts[0], c.insert);
    EXPECT_EQ(questions[0].style, STYLE_CANCEL_ERROR_HELP);
  }
  EXPECT_EQ(machine_.readFile("D:\\PROD\\IN USE.TXT"), "old");
}

// A read-only hidden source file is installed as a normal file, to a new name or over an old
// one, by a plain copy from the drive; its other attributes go with it.
TEST_F(FilePlacementTest, AReadOnlyHiddenSourceInstallsAsANormalFile) {
  constexpr std::uint32_t kSourceAttributes =
      platform::attr::kReadOnly | platform::attr::kHidden | platform::attr::kSystem;
  machine_.writeFile("D:\\SRC\\A.DAT", "new");
  ASSERT_EQ(platform::SetPathAttributes("D:\\SRC\\A.DAT", kSourceAttributes),
            platform::Error::None);
  machine_.writeFile("D:\\PROD\\OLD.DAT", "old");
  struct Case {
    const char* target;
    LocalTarget localTarget;
  };
  const Case cases[] = {{"D:\\PROD\\NEW.DAT", LocalTarget::New},
                        {"D:\\PROD\\OLD.DAT", LocalTarget::Replace},
                        {"D:\\PROD\\OTHER.DAT", LocalTarget::Replace}};
  Play({});
  for (const Case& c : cases) {
    std::string target = c.target;
    EXPECT_EQ(CopyPackageFile(run_, target, "\\SRC\\A.DAT", "", "NO", "D:\\PROD\\TMPPACK", "",
                              false, c.localTarget),
              0)
        << c.target;
    EXPECT_EQ(machine_.readFile(c.target), "new");
    EXPECT_EQ(Attributes(c.target), platform::attr::kSystem) << c.target;
    platform::File written;
    EXPECT_EQ(written.open(c.target, platform::Access::Write, platform::Share::DenyNone),
              platform::Error::None)
        << c.target;
  }
  Finish();
}

// A Retry after the user brought the missing source file finds it, though the file's install
// takes its names as of one moment.
TEST_F(FilePlacementTest, ARetryFindsTheFileTheUserBroughtMeanwhile) {
  machine_.writeFile("D:\\SRC\\EARLY.DAT", "early");
  Play({{ANSWER_RETRY, [this] { machine_.writeFile("D:\\SRC\\Late.dat", "late"); }}});
  std::string target = "D:\\PROD\\LATE.DAT";
  {
    const platform::LookupsAtOneMoment moment;
    EXPECT_EQ(
        CopyPackageFile(run_, target, "\\SRC\\LATE.DAT", "", "NO", "D:\\PROD\\TMPPACK", "", false),
        0);
  }
  const std::vector<Seen> questions = Questions(Finish());
  EXPECT_EQ(machine_.readFile("D:\\PROD\\LATE.DAT"), "late");
  EXPECT_EQ(questions.size(), 1u);
}

TEST_F(FilePlacementTest, AttributesAreOnlyAdded) {
  machine_.writeFile("D:\\PROD\\A.DAT", "a");
  ASSERT_EQ(platform::SetPathAttributes("D:\\PROD\\A.DAT", platform::attr::kSystem),
            platform::Error::None);
  Play({{ANSWER_OK, {}}});
  EXPECT_EQ(ApplyFileAttributes(&run_, "D:\\PROD\\A.DAT", true, true), 0);
  EXPECT_EQ(ApplyFileAttributes(&run_, "D:\\PROD\\A.DAT", false, false), 0);
  EXPECT_EQ(ApplyFileAttributes(&run_, "D:\\PROD\\NONE.DAT", true, false), 2);  // not shown
  EXPECT_EQ(ApplyFileAttributes(&run_, "D:\\PROD\\A<B.DAT", false, true), 123);
  const std::vector<Seen> questions = Questions(Finish());
  EXPECT_EQ(Attributes("D:\\PROD\\A.DAT") & 0x07u,
            platform::attr::kReadOnly | platform::attr::kHidden | platform::attr::kSystem);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].asked, 141);
  EXPECT_EQ(questions[0].inserts[0], "D:\\PROD\\A<B.DAT");
  EXPECT_EQ(questions[0].style, STYLE_OK_CANCEL_INFO_HELP);
}

// The installer's own files are refused wherever a package names them, in any spelling.
TEST_F(FilePlacementTest, TheInstallersOwnFilesAreNoTargets) {
  block_.setIniDirectory("C:\\TRV\\SYSTEM");
  block_.setIniPath("C:\\TRV\\SYSTEM\\VKOIS.INI");
  std::filesystem::create_directories(machine_.hostPath("C:\\TRV\\SYSTEM"));
  struct Case {
    const char* pws;
    std::uint16_t result;
  };
  const Case cases[] = {
      {"C:\\TRV\\SYSTEM\\VKOIS.INI", kTargetIsInstallerFile},
      {"c:\\trv\\system\\vkois.ini", kTargetIsInstallerFile},
      {"C:\\TRV\\SYSTEM\\VKOIS.000", kTargetIsInstallerFile},
      {"C:\\TRV\\SYSTEM\\SUB\\..\\VKOIS.042", kTargetIsInstallerFile},
      {"C:\\TRV\\SYSTEM\\VKOICAT.PKG", kTargetIsInstallerFile},
      {"C:\\TRV\\SYSTEM\\VKOIHCNF.CNF", kTargetIsInstallerFile},
      {"C:\\TRV\\SYSTEM\\$VKOUNDO\\UNDO.LST", kTargetIsInstallerFile},
      {"C:\\TRV\\DLL\\LIBTARVO_PLATFORM.SO", kTargetIsInstallerFile},
      {"C:\\TRV\\SYSTEM\\VKOIS.DAT", 0},
      {"C:\\TRV\\SYSTEM\\VKOIS.0001", 0},
      {"C:\\TRV\\DLL\\SHARED.DLL", 0},
  };
  // The places learnt once for a run of files refuse what a look at each file refuses.
  const OwnFilePlaces learnt = OwnFilePlacesOf(InstallerLocationsOf(block_));
  for (const Case& c : cases) {
    FileStatement file;
    file.targetName = c.pws;
    TargetPath target;
    EXPECT_EQ(ResolveTargetPath(block_, file, target), c.result) << c.pws;
    EXPECT_EQ(target.path.empty(), c.result != 0) << c.pws;
    file.targetName = c.pws;
    EXPECT_EQ(ResolveTargetPath(block_, learnt, file, target), c.result) << c.pws;
  }
}

// The target's look-up tells a name that is free in a directory that is there: only then may the
// file be placed as a new one. A link on the way, a missing directory or anything at the name
// leaves it to the checks of a replacement.
TEST_F(FilePlacementTest, TheTargetsLookUpTellsAFreeName) {
  machine_.writeFile("D:\\PROD\\BIN\\OLD.DAT", "old");
  std::filesystem::create_directories(machine_.hostPath("D:\\PROD\\BIN\\SUB"));
  std::filesystem::create_directory_symlink(machine_.hostPath("D:\\PROD\\BIN"),
                                            machine_.hostPath("D:\\PROD\\INNER"));
  std::filesystem::create_symlink(machine_.hostPath("D:\\PROD\\BIN\\OLD.DAT"),
                                  machine_.hostPath("D:\\PROD\\BIN\\LINK.DAT"));
  struct Case {
    const char* pws;
    bool isNew;
  };
  const Case cases[] = {
      {"BIN\\NEW.DAT", true},  {"bin\\new.dat", true},    {"BIN\\OLD.DAT", false},
      {"BIN\\old.dat", false}, {"BIN\\SUB", false},       {"BIN\\LINK.DAT", false},
      {"NEW\\A.DAT", false},   {"INNER\\NEW.DAT", false}, {"WORK\\..\\BIN\\NEW.DAT", true},
  };
  for (const Case& c : cases) {
    FileStatement file;
    file.targetName = c.pws;
    TargetPath target;
    ASSERT_EQ(ResolveTargetPath(block_, file, target), 0) << c.pws;
    EXPECT_EQ(target.isNew, c.isNew) << c.pws;
  }
}

// A copy to a name that was free takes only a free name: a file another program put there
// meanwhile keeps its contents and attributes, and nobody is asked about it.
TEST_F(FilePlacementTest, ACopyToANewNameLeavesANameTakenMeanwhileAlone) {
  machine_.writeFile("D:\\SRC\\A.DAT", "new");
  machine_.writeFile("D:\\PROD\\TAKEN.DAT", "other");
  ASSERT_EQ(platform::SetPathAttributes("D:\\PROD\\TAKEN.DAT", platform::attr::kReadOnly),
            platform::Error::None);
  Play({});
  std::string taken = "D:\\PROD\\TAKEN.DAT";
  EXPECT_EQ(CopyPackageFile(run_, taken, "\\SRC\\A.DAT", "", "NO", "D:\\PROD\\TMPPACK", "", false,
                            LocalTarget::New),
            kFetchNameTaken);
  std::string free = "D:\\PROD\\FREE.DAT";
  EXPECT_EQ(CopyPackageFile(run_, free, "\\SRC\\A.DAT", "", "NO", "D:\\PROD\\TMPPACK", "", false,
                            LocalTarget::New),
            0);
  const std::vector<Seen> seen = Finish();
  EXPECT_EQ(machine_.readFile("D:\\PROD\\TAKEN.DAT"), "other");
  EXPECT_EQ(Attributes(taken), platform::attr::kReadOnly);
  EXPECT_EQ(machine_.readFile("D:\\PROD\\FREE.DAT"), "new");
  for (const Seen& s : seen)
    EXPECT_FALSE(IsQuestion(s)) << s.asked;
}

// A link below a product directory leads the file elsewhere in the machine: where it leads
// decides, as if the package had named that place.
TEST_F(FilePlacementTest, ALinkDecidesByWhereItLeads) {
  block_.setIniDirectory("C:\\TRV\\SYSTEM");
  block_.setIniPath("C:\\TRV\\SYSTEM\\VKOIS.INI");
  for (const char* directory : {"C:\\TRV\\SYSTEM", "D:\\OTHER", "D:\\PROD\\BIN"})
    std::filesystem::create_directories(machine_.hostPath(directory));
  const std::pair<const char*, const char*> links[] = {{"D:\\PROD\\EVIL", "C:\\TRV\\SYSTEM"},
                                                       {"D:\\PROD\\ASIDE", "D:\\OTHER"},
                                                       {"D:\\PROD\\INNER", "D:\\PROD\\BIN"}};
  for (const auto& [link, to] : links)
    std::filesystem::create_directory_symlink(machine_.hostPath(to), machine_.hostPath(link));
  struct Case {
    const char* pws;
    std::uint16_t result;
  };
  const Case cases[] = {
      {"EVIL\\X.DLL", kTargetOutsideProduct},
      {"EVIL\\VKOIS.INI", kTargetOutsideProduct},
      {"D:\\PROD\\EVIL\\VKOIS.INI", kTargetIsInstallerFile},
      {"D:\\PROD\\EVIL\\X.DLL", 0},  // as C:\TRV\SYSTEM\X.DLL would be
      {"ASIDE\\A.DAT", kTargetOutsideProduct},
      {"INNER\\A.DAT", 0},
  };
  for (const Case& c : cases) {
    FileStatement file;
    file.targetName = c.pws;
    TargetPath target;
    EXPECT_EQ(ResolveTargetPath(block_, file, target), c.result) << c.pws;
  }
}

// The product's directories learnt once for a run of files are learnt again when the block names
// others in their stead: a target is checked against the directories named when it is placed.
TEST_F(FilePlacementTest, DirectoriesLearntForARunFollowTheBlock) {
  const OwnFilePlaces ownFiles = OwnFilePlacesOf(InstallerLocationsOf(block_));
  ProductDirectoryPlaces learnt;
  struct Step {
    foundation::TextField directory;
    const char* named;  // nullptr: the block stays as it is
    const char* pws;
    std::uint16_t result;
  };
  const Step steps[] = {
      {CL::kFileDirectory, nullptr, "D:\\PROD\\A.DAT", 0},
      {CL::kFileDirectory, nullptr, "D:\\OTHER\\A.DAT", kTargetOutsideProduct},
      {CL::kFileDirectory, "D:\\OTHER", "D:\\OTHER\\A.DAT", 0},
      {CL::kFileDirectory, nullptr, "D:\\PROD\\A.DAT", kTargetOutsideProduct},
      {CL::kWorkDirectory, "D:\\PROD", "D:\\PROD\\A.DAT", 0},
      {PackageContext::AuxDirectory(5), "D:\\THIRD", "D:\\THIRD\\A.DAT", 0},
      {PackageContext::AuxDirectory(5), "", "D:\\THIRD\\A.DAT", kTargetOutsideProduct},
  };
  for (const Step& step : steps) {
    if (step.named)
      package_.setText(step.directory, step.named);
    FileStatement file;
    file.targetName = step.pws;
    TargetPath target;
    EXPECT_EQ(ResolveTargetPath(block_, ownFiles, learnt, file, target), step.result) << step.pws;
  }
}

// In a double-byte code page a directory's name may end in a trail byte that is "\": a name
// that only starts with the same bytes is another directory.
TEST(FilePlacementDoubleByteTest, ATrailByteBackslashEndsNoDirectory) {
  platform::testing::TempMachine machine(
      {{'C', {}, DriveKind::Fixed, "SYSTEM", true}, {'D', {}, DriveKind::Fixed, "DATA", true}}, 'C',
      932);
  ResetDbcsForTesting();
  std::vector<std::byte> bytes(InstBlockLayout::kSize);
  const InstBlock block(bytes);
  const PackageContext context(block.packageContextBytes());
  context.setText(CL::kFileDirectory, "D:\\PROD");
  context.setText(PackageContext::AuxDirectory(1), "D:\\T\x95\x5C");
  struct Case {
    const char* pws;
    std::uint16_t result;
  };
  const Case cases[] = {
      {"D:\\T\x95\x5C\\A.TXT", 0},
      {"D:\\T\x95\x5CX\\A.TXT", kTargetOutsideProduct},
      {"D:\\T\x95\x5C\\..\\A.TXT", kTargetOutsideProduct},
  };
  for (const Case& c : cases) {
    FileStatement file;
    file.targetName = c.pws;
    TargetPath target;
    EXPECT_EQ(ResolveTargetPath(block, file, target), c.result) << c.pws;
  }
  ResetDbcsForTesting();
}

}  // namespace
}  // namespace installer::engine
