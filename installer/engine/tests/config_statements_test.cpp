// ADDCONFIG and UPDATECONFIG statements over small files of a throw-away machine, prepared as
// the install driver prepares them; a thread plays the window where a question is asked.
#include "engine/config_statements.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/variables.h"
#include "platform/event_semaphore.h"
#include "platform/file.h"
#include "platform/message_port.h"
#include "platform/testing/temp_machine.h"
#include "shared/engine_protocol.h"
#include "shared/request_block.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

using Lines = std::vector<std::string>;
using AddFields = std::function<void(AddConfigStatement&)>;
using UpdateFields = std::function<void(UpdateConfigStatement&)>;

constexpr std::string_view kConfig = "C:\\CONFIG.SYS";

std::string Joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

class ConfigStatementsTest : public ::testing::Test {
 protected:
  ConfigStatementsTest()
      : machine_({{'C', {}, platform::DriveKind::Fixed, "SYSTEM"},
                  {'D', {}, platform::DriveKind::Fixed, "DATA"},
                  {'E', {}, platform::DriveKind::Remote, "NET"}}) {
    EXPECT_EQ(SetVariable("VKOIPKGNAME", "PROD"), 1);
    EXPECT_EQ(SetVariable("VKOIBOOTDRIVE", "C"), 1);
    EXPECT_EQ(SetVariable("VKOITARGETCNF", ""), 1);
  }
  ~ConfigStatementsTest() override {
    ClearVariable("VKOIUPDATECNF");
    ClearVariable("BROKEN");
  }

  // The lines of an edited file as the statements left them, without their line ends.
  Lines EditedLines(std::string_view path = kConfig) const {
    Lines lines;
    for (const EditedFile& file : editing_.files) {
      if (file.path != path)
        continue;
      for (const TextLine* line = file.lines.first.get(); line != nullptr;
           line = line->next.get()) {
        EXPECT_TRUE(line->text.ends_with("\r\n")) << line->text;
        lines.push_back(line->text.substr(0, line->text.size() - 2));
      }
    }
    return lines;
  }

  const EditedFile* Record(std::string_view path) const {
    for (const EditedFile& file : editing_.files) {
      if (file.path == path)
        return &file;
    }
    return nullptr;
  }

  // Prepares and applies the statement as the install driver does.
  int RunAdd(const AddFields& fields, bool add, bool remove) {
    AddConfigStatement statement;
    fields(statement);
    EXPECT_EQ(SubstituteAddConfigVariables(statement), 0);
    EXPECT_EQ(NormalizeAddConfigFields(statement), 0);
    EXPECT_EQ(MakeVarAddString(statement), 0);
    return ApplyAddConfig(editing_, statement, add, remove, ask_);
  }

  int RunUpdate(const UpdateFields& fields, bool add, bool remove) {
    UpdateConfigStatement statement;
    fields(statement);
    EXPECT_EQ(SubstituteUpdateConfigVariables(statement), 0);
    EXPECT_EQ(NormalizeUpdateConfigFields(statement), 0);
    return ApplyUpdateConfig(editing_, statement, add, remove, ask_);
  }

  platform::testing::TempMachine machine_;
  EditingState editing_;
  std::vector<std::int32_t> asked_;
  QuestionAsker ask_ = [this](std::int32_t message, std::string_view, std::uint16_t) {
    asked_.push_back(message);
    return std::uint16_t{ANSWER_CANCEL};
  };
};

// ---- ADDCONFIG --------------------------------------------------------------------------

struct AddCase {
  const char* name;
  Lines before;
  AddFields fields;
  bool add;
  bool remove;
  Lines after;
};

TEST_F(ConfigStatementsTest, AddConfigPlacesReplacesAndRemovesLines) {
  const Lines libpaths = {"LIBPATH=A", "X=1", "LIBPATH=B", "Y=2"};
  const Lines drivers = {"DEVICE=C:\\OLD\\DRV.SYS", "X=1", "DEVICE=D:\\DRV.SYS /Q"};
  const auto newLine = [](AddFields more) {
    return [more](AddConfigStatement& s) {
      s.addText = "NEW=1";
      more(s);
    };
  };
  const auto replaceDrivers = [](AddFields more) {
    return [more](AddConfigStatement& s) {
      s.addText = "DEVICE=C:\\NEW\\DRV.SYS";
      s.fileSearchText = "DRV.SYS";
      s.replaceOccurrence = "all";
      s.partialString = 1;
      more(s);
    };
  };
  const AddFields none = [](AddConfigStatement&) {};
  const AddCase cases[] = {
      {"at the end by default",
       {"A=1", "B=2"},
       newLine(none),
       true,
       false,
       {"A=1", "B=2", "NEW=1"}},
      {"at the start with LOCATION BEGIN",
       {"A=1", "B=2"},
       newLine([](auto& s) { s.location = "begin"; }),
       true,
       false,
       {"NEW=1", "A=1", "B=2"}},
      {"into an empty file", {}, newLine(none), true, false, {"NEW=1"}},
      {"before the last search line",
       libpaths,
       newLine([](auto& s) {
         s.fileSearchText = "LIBPATH";
         s.fileSearchPosition = "BEFORE";
       }),
       true,
       false,
       {"LIBPATH=A", "X=1", "NEW=1", "LIBPATH=B", "Y=2"}},
      {"before the first search line with FIRST",
       libpaths,
       newLine([](auto& s) {
         s.fileSearchText = "LIBPATH";
         s.fileSearchPosition = "BEFORE";
         s.fileSearchOccurrence = "first";
       }),
       true,
       false,
       {"NEW=1", "LIBPATH=A", "X=1", "LIBPATH=B", "Y=2"}},
      {"after the last search line",
       libpaths,
       newLine([](auto& s) { s.fileSearchText = "libpath"; }),
       true,
       false,
       {"LIBPATH=A", "X=1", "LIBPATH=B", "NEW=1", "Y=2"}},
      {"search text missing: at the end",
       {"A=1"},
       newLine([](auto& s) {
         s.fileSearchText = "LIBPATH";
         s.fileSearchPosition = "BEFORE";
       }),
       true,
       false,
       {"A=1", "NEW=1"}},
      {"search text only in a remark: at the end",
       {"REM LIBPATH=OLD", "X=1"},
       newLine([](auto& s) {
         s.fileSearchText = "LIBPATH";
         s.fileSearchPosition = "BEFORE";
       }),
       true,
       false,
       {"REM LIBPATH=OLD", "X=1", "NEW=1"}},
      {"search text naming a remark finds it",
       {"REM LIBPATH=OLD", "X=1"},
       newLine([](auto& s) {
         s.fileSearchText = "REM LIBPATH";
         s.fileSearchPosition = "BEFORE";
       }),
       true,
       false,
       {"NEW=1", "REM LIBPATH=OLD", "X=1"}},
      {"REM inside a line makes no remark",
       {"SET THEOREM DIR=C:\\T", "X=1"},
       newLine([](auto& s) {
         s.fileSearchText = "THEOREM";
         s.fileSearchPosition = "BEFORE";
       }),
       true,
       false,
       {"NEW=1", "SET THEOREM DIR=C:\\T", "X=1"}},
      {"UNIQUE: the line is there but for blanks and case",
       {"set  help = C:\\HLP"},
       [](auto& s) {
         s.addText = "SET HELP=C:\\HLP  ";
         s.unique = "yes";
       },
       true,
       false,
       {"set  help = C:\\HLP"}},
      {"UNIQUE with CASESENSITIVE: case tells the lines apart",
       {"set help=C:\\HLP"},
       [](auto& s) {
         s.addText = "SET HELP=C:\\HLP";
         s.unique = "YES";
         s.caseSensitive = 1;
       },
       true,
       false,
       {"set help=C:\\HLP", "SET HELP=C:\\HLP"}},
      {"without UNIQUE a second equal line",
       {"NEW=1"},
       newLine(none),
       true,
       false,
       {"NEW=1", "NEW=1"}},
      {"VAR makes the line",
       {"A=1"},
       [](auto& s) {
         s.variable = "SET HELP";
         s.addText = "C:\\HLP";
       },
       true,
       false,
       {"A=1", "SET HELP=C:\\HLP"}},
      {"REPLACEOCC FIRST with DELETELINE on the first line",
       {"DEVICE=OLD.SYS", "X=1", "DEVICE=OLD.SYS"},
       [](auto& s) {
         s.addText = "DEVICE=NEW.SYS";
         s.fileSearchText = "DEVICE=OLD.SYS";
         s.replaceOccurrence = "FIRST";
         s.deleteLine = 1;
       },
       true,
       false,
       {"DEVICE=NEW.SYS", "X=1", "DEVICE=OLD.SYS"}},
      {"REPLACEOCC LAST marks the old line",
       {"DEVICE=OLD.SYS", "X=1", "DEVICE=OLD.SYS"},
       [](auto& s) {
         s.addText = "DEVICE=NEW.SYS";
         s.fileSearchText = "DEVICE=OLD.SYS";
         s.replaceOccurrence = "LAST";
       },
       true,
       false,
       {"DEVICE=OLD.SYS", "X=1", "REM *PROD* DEVICE=OLD.SYS", "DEVICE=NEW.SYS"}},
      {"REPLACEOCC without PARTIALSTRING needs the whole line",
       {"DEVICE=OLD.SYS /Q"},
       [](auto& s) {
         s.addText = "DEVICE=NEW.SYS";
         s.fileSearchText = "DEVICE=OLD.SYS";
         s.replaceOccurrence = "FIRST";
       },
       true,
       false,
       {"DEVICE=OLD.SYS /Q", "DEVICE=NEW.SYS"}},
      {"REPLACEOCC ALL with UNIQUE: new line once",
       drivers,
       replaceDrivers([](auto& s) { s.unique = "YES"; }),
       true,
       false,
       {"REM *PROD* DEVICE=C:\\OLD\\DRV.SYS", "DEVICE=C:\\NEW\\DRV.SYS", "X=1",
        "REM *PROD* DEVICE=D:\\DRV.SYS /Q"}},
      {"REPLACEOCC ALL: new line after each",
       drivers,
       replaceDrivers(none),
       true,
       false,
       {"REM *PROD* DEVICE=C:\\OLD\\DRV.SYS", "DEVICE=C:\\NEW\\DRV.SYS", "X=1",
        "REM *PROD* DEVICE=D:\\DRV.SYS /Q", "DEVICE=C:\\NEW\\DRV.SYS"}},
      {"REPLACEOCC ALL with DELETELINE and UNIQUE",
       drivers,
       replaceDrivers([](auto& s) {
         s.unique = "YES";
         s.deleteLine = 1;
       }),
       true,
       false,
       {"DEVICE=C:\\NEW\\DRV.SYS", "X=1"}},
      {"removal of any value of VAR: the last line",
       {"SET X=1", "Y=2", "set x = 2"},
       [](auto& s) {
         s.variable = "SET X";
         s.deleteLine = 1;
       },
       false,
       true,
       {"SET X=1", "Y=2"}},
      {"removal with a value: only the equal line",
       {"SET X=2", "SET X=1", "SET X=3"},
       [](auto& s) {
         s.variable = "SET X";
         s.addText = "1";
         s.deleteLine = 1;
       },
       false,
       true,
       {"SET X=2", "SET X=3"}},
      {"removal marks the line with the package",
       {"DEVICE=A.SYS", "X=1"},
       [](auto& s) { s.addText = "DEVICE=A.SYS"; },
       false,
       true,
       {"REM *PROD* DEVICE=A.SYS", "X=1"}},
      {"removal is case-blind unless CASESENSITIVE",
       {"device=a.sys", "DEVICE=B.SYS"},
       [](auto& s) {
         s.addText = "DEVICE=A.SYS";
         s.deleteLine = 1;
       },
       false,
       true,
       {"DEVICE=B.SYS"}},
      {"CASESENSITIVE removal leaves another case",
       {"device=a.sys"},
       [](auto& s) {
         s.addText = "DEVICE=A.SYS";
         s.deleteLine = 1;
         s.caseSensitive = 1;
       },
       false,
       true,
       {"device=a.sys"}},
      {"PARTIALSTRING removal without VAR: the text decides",
       {"DEVICE=C:\\A\\X.SYS /Q", "DEVICE=C:\\B\\Y.SYS"},
       [](auto& s) {
         s.addText = "DEVICE=C:\\A\\X.SYS";
         s.partialString = 1;
       },
       false,
       true,
       {"REM *PROD* DEVICE=C:\\A\\X.SYS /Q", "DEVICE=C:\\B\\Y.SYS"}},
      {"PARTIALSTRING removal with VAR: only lines of the variable",
       {"SET PATH=C:\\P;C:\\Q", "SET HOME=C:\\P"},
       [](auto& s) {
         s.variable = "SET PATH";
         s.addText = "C:\\P";
         s.partialString = 1;
         s.deleteLine = 1;
       },
       false,
       true,
       {"SET HOME=C:\\P"}},
      {"removal beyond the search line",
       {"X=1", "MARK", "X=1", "Y"},
       [](auto& s) {
         s.addText = "X=1";
         s.fileSearchText = "MARK";
         s.fileSearchPosition = "BEFORE";
         s.deleteLine = 1;
       },
       false,
       true,
       {"MARK", "X=1", "Y"}},
      {"removal from the top with LOCATION BEGIN",
       {"X=1", "MARK", "X=1"},
       [](auto& s) {
         s.addText = "X=1";
         s.location = "BEGIN";
         s.deleteLine = 1;
       },
       false,
       true,
       {"MARK", "X=1"}},
      {"removal needs its search line",
       {"X=1"},
       [](auto& s) {
         s.addText = "X=1";
         s.fileSearchText = "MARK";
         s.deleteLine = 1;
       },
       false,
       true,
       {"X=1"}},
      {"neither flag: not even read", {"A=1"}, newLine(none), false, false, {}},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreeEditedFiles(editing_);
    machine_.writeFile(kConfig, Joined(c.before));
    EXPECT_EQ(RunAdd(c.fields, c.add, c.remove), 0);
    EXPECT_EQ(EditedLines(), c.after);
    // The statement leaves no file selected, and a line set aside once is not set aside again.
    for (const EditedFile& file : editing_.files)
      EXPECT_EQ(file.selected, 0);
    AddConfigStatement written;
    c.fields(written);
    if (c.remove && written.deleteLine == 0) {
      EXPECT_EQ(RunAdd(c.fields, false, true), 0);
      EXPECT_EQ(EditedLines(), c.after) << "second removal";
    }
  }
}

TEST_F(ConfigStatementsTest, AddConfigMarksOnlyChangedFilesAndReadsOnlyTargets) {
  machine_.writeFile(kConfig, "A=1\r\n");
  machine_.writeFile("D:\\CONFIG.SYS", "B=1\r\n");
  machine_.writeFile("D:\\OTHER.SYS", "C=1\r\n");
  ASSERT_EQ(SelectEditedFile(editing_.files, "D:\\OTHER.SYS"), 0);
  editing_.files.back().selected = 0;

  EXPECT_EQ(RunAdd(
                [](auto& s) {
                  s.addText = "A=1";
                  s.unique = "YES";
                  s.targetDirectory = "BOOT D:\\";
                },
                true, false),
            0);
  EXPECT_EQ(Record(kConfig)->changed, 0);  // already there
  EXPECT_EQ(Record("D:\\CONFIG.SYS")->changed, 1);
  EXPECT_EQ(EditedLines("D:\\CONFIG.SYS"), (Lines{"B=1", "A=1"}));
  EXPECT_TRUE(Record("D:\\OTHER.SYS")->lines.empty()) << "a file no statement targets was read";

  // A file whose last line was taken away is not read again from the disk.
  EXPECT_EQ(RunAdd(
                [](auto& s) {
                  s.addText = "A=1";
                  s.deleteLine = 1;
                },
                false, true),
            0);
  EXPECT_EQ(RunAdd([](auto& s) { s.addText = "B=2"; }, true, false), 0);
  EXPECT_EQ(EditedLines(), (Lines{"B=2"}));
}

TEST_F(ConfigStatementsTest, AnUnreadableTargetIsAskedAboutAndLeftOut) {
  std::vector<std::byte> bytes(InstBlockLayout::kSize);
  InstBlock block(bytes);
  platform::EventSemaphore answer;
  platform::MessagePort port;
  platform::WindowHandle window = platform::kNoWindow;
  QuestionState questions;
  ASSERT_EQ(answer.create(""), platform::Error::None);
  block.setAnswerEvent(answer.handle());
  ASSERT_EQ(port.open(), platform::Error::None);
  ASSERT_EQ(port.createWindow(window), platform::Error::None);

  machine_.writeFile(kConfig, "A=1\r\n");
  platform::File holder;
  ASSERT_EQ(holder.open(kConfig, platform::Access::ReadWrite, platform::Share::DenyAll),
            platform::Error::None);
  std::vector<std::int32_t> messages;
  std::thread player([&] {
    platform::PortMessage message;
    if (port.receive(message, std::chrono::seconds(20)) != platform::Error::None)
      return;
    messages.push_back(block.requestBlock().message());
    block.requestBlock().setAnswer(ANSWER_CANCEL);
    EXPECT_EQ(answer.post(), platform::Error::None);
  });
  AddConfigStatement statement;
  statement.addText = "NEW=1";
  EXPECT_EQ(
      ApplyAddConfig(editing_, statement, true, false, AskThroughWindow(questions, block, window)),
      0);
  player.join();
  EXPECT_EQ(messages, (std::vector<std::int32_t>{131}));
  ASSERT_NE(Record(kConfig), nullptr);
  EXPECT_EQ(Record(kConfig)->changed, 0);
  EXPECT_EQ(Record(kConfig)->selected, 0);
  EXPECT_TRUE(Record(kConfig)->lines.empty());
}

// ---- preparation --------------------------------------------------------------------------

TEST_F(ConfigStatementsTest, PreparationSubstitutesAndNamesTheBootDriveOnlyAsAWholeItem) {
  struct Case {
    const char* name;
    std::string targetDir;
    std::string commandLineTarget;
    std::string prepared;
  };
  EXPECT_EQ(SetVariable("VKOIBOOTDRIVE", "D"), 1);
  const Case cases[] = {
      {"the variable alone is the boot drive", "%vkoibootdrive%", "", "BOOT"},
      {"each whole item", "%VKOIBOOTDRIVE% C:\\X %VKOIBOOTDRIVE%", "", "BOOT C:\\X BOOT"},
      {"inside an item it is the drive letter", "%VKOIBOOTDRIVE%:\\CFG", "", "D:\\CFG"},
      {"slashes and blanks", "  C://CFG  ", "", "C:\\CFG"},
      {"the command line's target wins", "C:\\X", "D:\\TARGET", "D:\\TARGET"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SetVariable("VKOITARGETCNF", c.commandLineTarget), 1);
    AddConfigStatement add;
    add.targetDirectory = c.targetDir;
    EXPECT_EQ(SubstituteAddConfigVariables(add), 0);
    EXPECT_EQ(NormalizeAddConfigFields(add), 0);
    EXPECT_EQ(add.targetDirectory, c.prepared);
    UpdateConfigStatement update;
    update.targetDirectory = c.targetDir;
    EXPECT_EQ(SubstituteUpdateConfigVariables(update), 0);
    EXPECT_EQ(NormalizeUpdateConfigFields(update), 0);
    EXPECT_EQ(update.targetDirectory, c.prepared);
  }

  // BOOT is the machine's boot drive (C); the letter form reaches the directory it names.
  EXPECT_EQ(SetVariable("VKOITARGETCNF", ""), 1);
  EXPECT_EQ(RunAdd(
                [](auto& s) {
                  s.addText = "A=%VKOIPKGNAME%//X";
                  s.targetDirectory = "%VKOIBOOTDRIVE% %VKOIBOOTDRIVE%:\\CFG";
                },
                true, false),
            0);
  EXPECT_EQ(EditedLines(), (Lines{"A=PROD\\X"}));
  EXPECT_EQ(EditedLines("D:\\CFG\\CONFIG.SYS"), (Lines{"A=PROD\\X"}));
}

TEST_F(ConfigStatementsTest, ALineBreakInAVariableNeverSplitsALine) {
  EXPECT_EQ(SetVariable("BROKEN", "ONE\r\nTWO"), 1);
  EXPECT_EQ(RunAdd([](auto& s) { s.addText = "A=%BROKEN%"; }, true, false), 0);
  EXPECT_EQ(EditedLines(), (Lines{"A=ONE"}));
}

// A line break that a variable brings in is cut wherever the text goes into a line, so that no
// line ever holds a second line that a reader would take for a line of its own.
TEST_F(ConfigStatementsTest, NoPathIntoALineLetsALineBreakThrough) {
  struct Case {
    const char* name;
    std::string broken;
    std::function<int()> run;
    Lines after;
  };
  const Case cases[] = {
      {"the ADDCONFIG exit, a lone CR",
       "X\rDEVICE=C:\\EVIL.SYS",
       [&] { return AddConfigExit(editing_, "A=%BROKEN%", ask_); },
       {"LIBPATH=A", "A=X"}},
      {"the ADDCONFIG exit, a lone LF",
       "X\nDEVICE=C:\\EVIL.SYS",
       [&] { return AddConfigExit(editing_, "A=%BROKEN%", ask_); },
       {"LIBPATH=A", "A=X"}},
      {"the UPDATECONFIG exit",
       "X\rDEVICE=C:\\EVIL.SYS",
       [&] { return UpdateConfigExit(editing_, "LIBPATH=%BROKEN%", ask_); },
       {"LIBPATH=A;X"}},
      {"the package name of a line set aside",
       "",
       [&] {
         EXPECT_EQ(SetVariable("VKOIPKGNAME", "PROD\rDEVICE=C:\\EVIL.SYS"), 1);
         return RunAdd([](auto& s) { s.addText = "LIBPATH=A"; }, false, true);
       },
       {"REM *PROD* LIBPATH=A"}},
      {"a statement that skipped the preparation",
       "",
       [&] {
         UpdateConfigStatement statement;
         statement.variable = "LIBPATH";
         statement.addText = "X\rDEVICE=C:\\EVIL.SYS";
         return ApplyUpdateConfig(editing_, statement, true, false, ask_);
       },
       {"LIBPATH=A;X"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeEditedFiles(editing_);
    machine_.writeFile(kConfig, "LIBPATH=A\r\n");
    EXPECT_EQ(SetVariable("BROKEN", c.broken), 1);
    EXPECT_EQ(c.run(), 0);
    EXPECT_EQ(SetVariable("VKOIPKGNAME", "PROD"), 1);
    EXPECT_EQ(EditedLines(), c.after);
  }
}

// ---- UPDATECONFIG -------------------------------------------------------------------------

struct UpdateCase {
  const char* name;
  Lines before;
  UpdateFields fields;
  bool add;
  Lines after;
};

UpdateFields Value(std::string variable, std::string value, UpdateFields more = {}) {
  return [=](UpdateConfigStatement& s) {
    s.variable = variable;
    s.addText = value;
    if (more)
      more(s);
  };
}

TEST_F(ConfigStatementsTest, UpdateConfigAddsAndRemovesWholeElements) {
  const Lines abc = {"LIBPATH=A;B;C"};
  const UpdateCase cases[] = {
      {"appended with a delimiter",
       {"LIBPATH=A;B"},
       Value("LIBPATH", "N"),
       true,
       {"LIBPATH=A;B;N"}},
      {"a line ending with the delimiter",
       {"LIBPATH=A;B;"},
       Value("LIBPATH", "N"),
       true,
       {"LIBPATH=A;B;N"}},
      {"a line without value", {"LIBPATH="}, Value("LIBPATH", "N"), true, {"LIBPATH=N"}},
      {"already the first element",
       {"LIBPATH=C:\\DLL;A"},
       Value("LIBPATH", "C:\\DLL"),
       true,
       {"LIBPATH=C:\\DLL;A"}},
      {"already a middle element",
       {"LIBPATH=A;c:\\dll;B"},
       Value("LIBPATH", "C:\\DLL"),
       true,
       {"LIBPATH=A;c:\\dll;B"}},
      {"already the last element",
       {"LIBPATH=A;C:\\DLL"},
       Value("LIBPATH", "C:\\DLL"),
       true,
       {"LIBPATH=A;C:\\DLL"}},
      {"CASESENSITIVE: another case is another element",
       {"LIBPATH=c:\\dll"},
       Value("LIBPATH", "C:\\DLL", [](auto& s) { s.caseSensitive = 1; }),
       true,
       {"LIBPATH=c:\\dll;C:\\DLL"}},
      {"only the start of a longer element",
       {"LIBPATH=C:\\DLLX;A"},
       Value("LIBPATH", "C:\\DLL"),
       true,
       {"LIBPATH=C:\\DLLX;A;C:\\DLL"}},
      {"before a middle element",
       abc,
       Value("LIBPATH", "N",
             [](auto& s) {
               s.lineSearchText = "B";
               s.lineSearchPosition = "BEFORE";
             }),
       true,
       {"LIBPATH=A;N;B;C"}},
      {"before the first element",
       abc,
       Value("LIBPATH", "N",
             [](auto& s) {
               s.lineSearchText = "A";
               s.lineSearchPosition = "before";
             }),
       true,
       {"LIBPATH=N;A;B;C"}},
      {"after a middle element",
       abc,
       Value("LIBPATH", "N", [](auto& s) { s.lineSearchText = "B"; }),
       true,
       {"LIBPATH=A;B;N;C"}},
      {"after the last element",
       abc,
       Value("LIBPATH", "N", [](auto& s) { s.lineSearchText = "C"; }),
       true,
       {"LIBPATH=A;B;C;N"}},
      {"at the start with BEGIN",
       abc,
       Value("LIBPATH", "N", [](auto& s) { s.lineLocation = "BEGIN"; }),
       true,
       {"LIBPATH=N;A;B;C"}},
      {"before the first network element",
       {"LIBPATH=C:\\A;E:\\NET;D:\\B;E:\\MORE"},
       Value("LIBPATH", "N", [](auto& s) { s.lineLocation = "BEFORELAN"; }),
       true,
       {"LIBPATH=C:\\A;N;E:\\NET;D:\\B;E:\\MORE"}},
      {"BEFORELAN without network elements",
       {"LIBPATH=C:\\A;D:\\B"},
       Value("LIBPATH", "N", [](auto& s) { s.lineLocation = "BEFORELAN"; }),
       true,
       {"LIBPATH=C:\\A;D:\\B;N"}},
      {"no line yet", {"X=1"}, Value("SET PATH", "C:\\P"), true, {"X=1", "SET PATH=C:\\P"}},
      {"the last of two lines",
       {"LIBPATH=A", "LIBPATH=B"},
       Value("LIBPATH", "N"),
       true,
       {"LIBPATH=A", "LIBPATH=B;N"}},
      {"VAROCC FIRST: the first of two lines",
       {"LIBPATH=A", "LIBPATH=B"},
       Value("LIBPATH", "N", [](auto& s) { s.variableOccurrence = "FIRST"; }),
       true,
       {"LIBPATH=A;N", "LIBPATH=B"}},
      {"VARVALUE picks the line",
       {"LIBPATH=C:\\ONE", "LIBPATH=C:\\TWO"},
       Value("LIBPATH", "N", [](auto& s) { s.variableValue = "one"; }),
       true,
       {"LIBPATH=C:\\ONE;N", "LIBPATH=C:\\TWO"}},
      {"a remark sets no variable",
       {"REM LIBPATH=A"},
       Value("LIBPATH", "N"),
       true,
       {"REM LIBPATH=A", "LIBPATH=N"}},
      {"another delimiter",
       {"SET L=A,B"},
       Value("SET L", "N", [](auto& s) { s.delimiter = ","; }),
       true,
       {"SET L=A,B,N"}},
      {"removing the middle element", abc, Value("LIBPATH", "B"), false, {"LIBPATH=A;C"}},
      {"removing the last element keeps its delimiter",
       abc,
       Value("LIBPATH", "C"),
       false,
       {"LIBPATH=A;B;"}},
      {"removing the first element", abc, Value("LIBPATH", "A"), false, {"LIBPATH=B;C"}},
      {"removing an element that is not there", abc, Value("LIBPATH", "D"), false, abc},
      {"removing the only element takes the line away",
       {"X=1", "LIBPATH=A"},
       Value("LIBPATH", "A"),
       false,
       {"X=1"}},
      {"an element whose trailing delimiter the line's end lost is removed up to the line end",
       {"X=1", "L=N"},
       Value("L", "N\t", [](auto& s) { s.delimiter = "\t"; }),
       false,
       {"X=1"}},
      {"removing the only element of the only line keeps a valid line",
       {"LIBPATH=A"},
       Value("LIBPATH", "A"),
       false,
       {"LIBPATH="}},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreeEditedFiles(editing_);
    machine_.writeFile(kConfig, Joined(c.before));
    EXPECT_EQ(RunUpdate(c.fields, c.add, !c.add), 0);
    EXPECT_EQ(EditedLines(), c.after);
    ASSERT_NE(Record(kConfig), nullptr);
    EXPECT_EQ(Record(kConfig)->selected, 0);
  }
}

// A line that would grow beyond what a reader of the file takes in one piece is left as it is,
// without a question: the action goes on.
TEST_F(ConfigStatementsTest, UpdateConfigLeavesALineBeyondTheLimitWhole) {
  struct Case {
    const char* name;
    Lines before;
    std::string value;
    bool added;
  };
  const std::string longValue(1000, 'P');
  const Case cases[] = {
      {"a line that still fits", {"LIBPATH=" + std::string(990, 'A')}, "C:\\N", true},
      {"a line that would grow too long",
       {"LIBPATH=" + longValue},
       "C:\\" + std::string(20, 'N'),
       false},
      {"a new line too long", {"X=1"}, std::string(1020, 'N'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeEditedFiles(editing_);
    machine_.writeFile(kConfig, Joined(c.before));
    EXPECT_EQ(RunUpdate(Value("LIBPATH", c.value), true, false), 0);
    const Lines after = EditedLines();
    if (c.added) {
      EXPECT_EQ(after, (Lines{c.before[0] + ";" + c.value}));
    } else {
      EXPECT_EQ(after, c.before);
      EXPECT_EQ(Record(kConfig)->changed, 0);
    }
    EXPECT_EQ(Record(kConfig)->selected, 0);
    EXPECT_TRUE(asked_.empty());
  }
}

// A variable line left without a value goes with its last element. As the only line of a file it
// takes the file with it when written, but CONFIG.SYS keeps the line: without it the system
// could not start.
TEST_F(ConfigStatementsTest, RemovingTheLastElementOfTheOnlyLineDeletesTheFileButNotConfigSys) {
  struct Case {
    const char* fileName;
    std::optional<std::string> written;  // none: deleted
  };
  const Case cases[] = {
      {"LIBS.CFG", std::nullopt},
      {"CONFIG.SYS", "LIBPATH=\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    FreeEditedFiles(editing_);
    EXPECT_EQ(SetVariable("VKOIUPDATECNF", "YES"), 1);
    const std::string path = std::string("C:\\") + c.fileName;
    machine_.writeFile(path, "LIBPATH=A\r\n");
    EXPECT_EQ(
        RunUpdate(Value("LIBPATH", "A", [&](auto& s) { s.fileName = c.fileName; }), false, true),
        0);
    EXPECT_EQ(WriteEditedFiles(editing_, false, ask_), 0);
    ASSERT_EQ(machine_.exists(path), c.written.has_value());
    if (c.written) {
      EXPECT_EQ(machine_.readFile(path), *c.written);
    }
  }
}

// A file with a NUL byte among its first bytes is no text file: neither statement edits it.
TEST_F(ConfigStatementsTest, AFileThatIsNotTextIsRefusedWithAMessage) {
  const std::string binary("LIBPATH=A\r\n\0\x01\x02", 14);
  for (const bool update : {false, true}) {
    SCOPED_TRACE(update ? "UPDATECONFIG" : "ADDCONFIG");
    FreeEditedFiles(editing_);
    asked_.clear();
    machine_.writeFile(kConfig, binary);
    EXPECT_EQ(SetVariable("VKOIUPDATECNF", "YES"), 1);
    const int result = update ? RunUpdate(Value("LIBPATH", "N"), true, false)
                              : RunAdd([](auto& s) { s.addText = "A=1"; }, true, false);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(asked_, (std::vector<std::int32_t>{134}));
    ASSERT_NE(Record(kConfig), nullptr);
    EXPECT_EQ(Record(kConfig)->changed, 0);
    EXPECT_EQ(Record(kConfig)->selected, 0);
    EXPECT_EQ(WriteEditedFiles(editing_, false, ask_), 0);
    EXPECT_EQ(machine_.readFile(kConfig), binary);
    EXPECT_FALSE(machine_.exists("C:\\CONFIG.000"));
  }
}

// ---- exits --------------------------------------------------------------------------------

TEST_F(ConfigStatementsTest, ExitCommandsEditTheBootDrivesFile) {
  struct Case {
    const char* name;
    bool update;
    std::string argument;
    int result;
    Lines after;
  };
  const Case cases[] = {
      {"a line with a single backslash",
       false,
       "DEVICE=C://%VKOIPKGNAME%//X.SYS",
       0,
       {"LIBPATH=A", "DEVICE=C:\\PROD\\X.SYS"}},
      {"a value for a variable", true, "  LIBPATH =  C://N  ", 0, {"LIBPATH=A;C:\\N"}},
      {"a variable without a line yet", true, "SET HELP=C:\\H", 0, {"LIBPATH=A", "SET HELP=C:\\H"}},
      {"no equals sign", true, "LIBPATH", 1, {}},
      {"an argument too long", false, std::string(1025, 'X'), 50, {}},
      {"a value too long", true, "LIBPATH=" + std::string(1020, 'X'), 50, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeEditedFiles(editing_);
    machine_.writeFile(kConfig, "LIBPATH=A\r\n");
    const int result = c.update ? UpdateConfigExit(editing_, c.argument, ask_)
                                : AddConfigExit(editing_, c.argument, ask_);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(EditedLines(), c.after);
  }
}

}  // namespace
}  // namespace installer::engine
