#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/edited_files.h"
#include "foundation/variables.h"
#include "platform/event_semaphore.h"
#include "platform/file.h"
#include "platform/message_port.h"
#include "platform/testing/temp_machine.h"
#include "shared/engine_protocol.h"
#include "shared/request_block.h"

using namespace installer::foundation;
using namespace installer::shared;
using namespace std::chrono_literals;

namespace installer::engine {
namespace {

constexpr const char* kConfigSys = "C:\\CONFIG.SYS";
constexpr const char* kStartup = "C:\\STARTUP.CMD";

struct Question {
  std::int32_t message;
  std::string insert;
  std::uint16_t style;
};

class EditedFilesWriterTest : public ::testing::Test {
 protected:
  ~EditedFilesWriterTest() override {
    ClearVariable("VKOIUPDATECNF");
    ClearVariable("VKOIRUSH");
  }

  EditedFile& Edit(std::string_view path, std::string_view contents) {
    for (EditedFile& file : editing_.files) {
      if (file.path == path) {
        EXPECT_EQ(ParseLineList(contents, file.lines), 0);
        file.changed = 1;
        return file;
      }
    }
    EditedFile& file = editing_.files.emplace_back();
    file.path = path;
    EXPECT_EQ(ParseLineList(contents, file.lines), 0);
    file.changed = 1;
    return file;
  }

  // An asker that records each question and gives the next answer (Cancel when none is left).
  QuestionAsker Asker(std::vector<std::uint16_t> answers = {}) {
    answers_ = std::move(answers);
    return [this](std::int32_t message, std::string_view insert, std::uint16_t style) {
      asked_.push_back({message, std::string(insert), style});
      if (asked_.size() > answers_.size())
        return ANSWER_CANCEL;
      return answers_[asked_.size() - 1];
    };
  }

  // The end of an action.
  int Finish(const QuestionAsker& ask) {
    const int rc = WriteEditedFiles(editing_, false, ask);
    EXPECT_EQ(CommitSideFiles(editing_), 0);
    FreeEditedFiles(editing_);
    return rc;
  }

  static std::string Rush() {
    std::string value;
    (void)GetVariable("VKOIRUSH", value);
    return value;
  }

  platform::testing::TempMachine machine_;
  EditingState editing_;
  std::vector<std::uint16_t> answers_;
  std::vector<Question> asked_;
};

TEST_F(EditedFilesWriterTest, ConfigSysGoesToConfigAddOrInPlaceWithNumberedCopies) {
  struct Case {
    const char* name;
    const char* updateConfig;  // nullptr: not set
    bool forced;
    std::vector<std::pair<std::string, std::string>> files;  // expected afterwards
    std::vector<std::string> absent;
    const char* rush;
  };
  const std::vector<Case> cases = {
      {"config.add",
       nullptr,
       false,
       {{"C:\\CONFIG.SYS", "OLD\r\n"},
        {"C:\\CONFIG.ADD", "SECOND\r\n"},
        {"C:\\STARTUP.CMD", "SECOND\r\n"},
        {"C:\\STARTUP.000", "old\r\n"},
        {"C:\\STARTUP.001", "FIRST\r\n"}},
       {"C:\\CONFIG.000", "C:\\CONFIG.002", "C:\\STARTUP.002"},
       "ADD"},
      {"update asked for, in any case",
       "yes",
       false,
       {{"C:\\CONFIG.SYS", "SECOND\r\n"},
        {"C:\\CONFIG.000", "OLD\r\n"},
        {"C:\\CONFIG.001", "FIRST\r\n"},
        {"C:\\STARTUP.CMD", "SECOND\r\n"},
        {"C:\\STARTUP.000", "old\r\n"},
        {"C:\\STARTUP.001", "FIRST\r\n"}},
       {"C:\\CONFIG.ADD", "C:\\CONFIG.002", "C:\\STARTUP.002"},
       "SYS"},
      {"forced in place",
       nullptr,
       true,
       {{"C:\\CONFIG.SYS", "SECOND\r\n"}, {"C:\\STARTUP.CMD", "SECOND\r\n"}},
       {"C:\\CONFIG.ADD", "C:\\CONFIG.000", "C:\\STARTUP.000"},
       "SYS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::TempMachine machine;
    machine.writeFile(kConfigSys, "OLD\r\n");
    machine.writeFile(kStartup, "old\r\n");
    if (c.updateConfig != nullptr)
      ASSERT_EQ(SetVariable("VKOIUPDATECNF", c.updateConfig), 1);
    else
      ClearVariable("VKOIUPDATECNF");
    for (const char* text : {"FIRST\r\n", "SECOND\r\n"}) {
      Edit(kConfigSys, text);
      Edit(kStartup, text);
      editing_.forcedInPlace = c.forced;
      EXPECT_EQ(Finish(Asker()), 0);
    }
    EXPECT_TRUE(asked_.empty());
    for (const auto& [path, contents] : c.files) {
      ASSERT_TRUE(machine.exists(path)) << path;
      EXPECT_EQ(machine.readFile(path), contents) << path;
    }
    for (const std::string& path : c.absent)
      EXPECT_FALSE(machine.exists(path)) << path;
    EXPECT_EQ(Rush(), c.rush);
  }
}

TEST_F(EditedFilesWriterTest, WriteNowGoesToSideFilesThatTheEndOfTheActionPutsInPlace) {
  machine_.writeFile(kStartup, "A\r\n");
  machine_.writeFile(kConfigSys, "OLD\r\n");
  machine_.writeFile("C:\\OTHER.TXT", "other\r\n");
  Edit(kStartup, "A\r\nB\r\n").writeNow = 1;
  Edit(kConfigSys, "OLD\r\nADDED ONE\r\n").writeNow = 1;
  Edit("C:\\OTHER.TXT", "changed later\r\n");

  ASSERT_EQ(WriteEditedFiles(editing_, true, Asker()), 0);
  EXPECT_EQ(machine_.readFile("C:\\STARTUP.000"), "A\r\nB\r\n");
  EXPECT_EQ(machine_.readFile(kStartup), "A\r\n");
  EXPECT_EQ(machine_.readFile("C:\\OTHER.TXT"), "other\r\n");
  EXPECT_EQ(machine_.readFile("C:\\CONFIG.ADD"), "OLD\r\nADDED ONE\r\n");
  EXPECT_EQ(machine_.readFile(kConfigSys), "OLD\r\n");
  EXPECT_EQ(Rush(), "ADD");
  EditedFile& startup = editing_.files.front();
  EXPECT_EQ(startup.sideFile, "C:\\STARTUP.000");
  EXPECT_TRUE(startup.lines.empty());
  EXPECT_EQ(startup.changed, 0);
  EXPECT_EQ(startup.writeNow, 0);
  // CONFIG.ADD never becomes a side file: the lines stay, so later edits build on them.
  EditedFile& config = *std::next(editing_.files.begin());
  EXPECT_FALSE(config.sideFile);
  ASSERT_FALSE(config.lines.empty());

  // A later statement reads the side file back and changes it again.
  ASSERT_EQ(
      ReadLineList(startup.lines, startup.path, startup.sideFile, nullptr, editing_.forcedInPlace),
      0);
  ASSERT_EQ(InsertLine("C\r\n", LastLine(startup.lines), startup.lines, false), 0);
  startup.changed = 1;
  ASSERT_EQ(InsertLine("ADDED TWO\r\n", LastLine(config.lines), config.lines, false), 0);
  config.changed = 1;

  ASSERT_EQ(WriteEditedFiles(editing_, false, Asker()), 0);
  EXPECT_EQ(machine_.readFile(kStartup), "A\r\n");
  EXPECT_EQ(machine_.readFile("C:\\STARTUP.000"), "A\r\nB\r\nC\r\n");
  EXPECT_EQ(machine_.readFile("C:\\CONFIG.ADD"), "OLD\r\nADDED ONE\r\nADDED TWO\r\n");
  EXPECT_EQ(machine_.readFile("C:\\OTHER.TXT"), "changed later\r\n");
  EXPECT_EQ(machine_.readFile("C:\\OTHER.000"), "other\r\n");

  ASSERT_EQ(CommitSideFiles(editing_), 0);
  EXPECT_EQ(machine_.readFile(kStartup), "A\r\nB\r\nC\r\n");
  EXPECT_EQ(machine_.readFile("C:\\STARTUP.001"), "A\r\n");
  EXPECT_FALSE(machine_.exists("C:\\STARTUP.000"));
  EXPECT_EQ(machine_.readFile(kConfigSys), "OLD\r\n");
}

TEST_F(EditedFilesWriterTest, ConfigSysOutcomeIsTheStrongestOfTheWholeAction) {
  ASSERT_EQ(SetVariable("VKOIUPDATECNF", "YES"), 1);
  machine_.writeFile(kConfigSys, "OLD\r\n");
  Edit(kConfigSys, "NEW\r\n").writeNow = 1;
  ASSERT_EQ(WriteEditedFiles(editing_, true, Asker()), 0);
  EXPECT_EQ(Rush(), "SYS");

  // Later passes that leave CONFIG.SYS alone, and the rewrite of a description file, keep it.
  ClearVariable("VKOIUPDATECNF");
  Edit(kStartup, "X\r\n");
  ASSERT_EQ(WriteEditedFiles(editing_, false, Asker()), 0);
  EXPECT_EQ(Rush(), "SYS");
  machine_.writeFile("C:\\PROD\\A.MIF", "%VKOIRUSH%\r\n");
  EXPECT_EQ(ExpandVariablesInFile(Asker(), "C:\\PROD\\A.MIF"), 0);
  EXPECT_EQ(Rush(), "SYS");

  // A new action starts over.
  FreeEditedFiles(editing_);
  ASSERT_EQ(WriteEditedFiles(editing_, false, Asker()), 0);
  EXPECT_EQ(Rush(), "NONE");
}

// A file left with one empty line is deleted, but never CONFIG.SYS; a file left with no line at
// all is not written, so CONFIG.SYS is never emptied.
TEST_F(EditedFilesWriterTest, EmptiedFilesAreDeletedOrLeftAsTheyWere) {
  const std::string before = "LINE ONE\r\nLINE TWO\r\n";
  struct Case {
    const char* path;
    const char* contents;
    std::optional<std::string> after;  // none: deleted
    const char* backup;
    bool copied;
  };
  const std::vector<Case> cases = {
      {kStartup, "", before, "C:\\STARTUP.000", false},
      {kStartup, "\r\n", std::nullopt, "C:\\STARTUP.000", true},
      {kConfigSys, "", before, "C:\\CONFIG.000", false},
      {kConfigSys, "\r\n", "\r\n", "C:\\CONFIG.000", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " with \"" + c.contents + "\"");
    platform::testing::TempMachine machine;
    ASSERT_EQ(SetVariable("VKOIUPDATECNF", "YES"), 1);
    machine.writeFile(c.path, before);
    Edit(c.path, c.contents);
    EXPECT_EQ(Finish(Asker()), 0);
    ASSERT_EQ(machine.exists(c.path), c.after.has_value());
    if (c.after) {
      EXPECT_EQ(machine.readFile(c.path), *c.after);
    }
    if (c.copied) {
      EXPECT_EQ(machine.readFile(c.backup), before);
    } else {
      EXPECT_FALSE(machine.exists(c.backup));
    }
  }
}

TEST_F(EditedFilesWriterTest, NoFreeNumberLeavesTheFileAndEveryCopyAsTheyWere) {
  // CONFIG.SYS updated in place is never rewritten without its copy either.
  for (const char* path : {kStartup, kConfigSys}) {
    SCOPED_TRACE(path);
    platform::testing::TempMachine machine;
    ASSERT_EQ(SetVariable("VKOIUPDATECNF", "YES"), 1);
    FreeEditedFiles(editing_);
    asked_.clear();
    const std::string stem = std::string(path).substr(0, std::string(path).size() - 3);
    machine.writeFile(path, "A\r\n");
    for (int n = 0; n <= 999; ++n) {
      char digits[4];
      std::snprintf(digits, sizeof digits, "%03d", n);
      machine.writeFile(stem + digits, "copy\r\n");
    }
    Edit(path, "B\r\n");
    EXPECT_EQ(WriteEditedFiles(editing_, false, Asker()), 131);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].message, 131);
    EXPECT_EQ(asked_[0].insert, path);
    EXPECT_EQ(asked_[0].style, 8226);
    EXPECT_EQ(machine.readFile(path), "A\r\n");
    EXPECT_EQ(machine.readFile(stem + "999"), "copy\r\n");
    EXPECT_EQ(editing_.files.front().changed, 1);

    // Nor does the move of a side file into place overwrite a copy.
    machine.writeFile("C:\\SIDE.TMP", "B\r\n");
    editing_.files.front().sideFile = "C:\\SIDE.TMP";
    EXPECT_NE(CommitSideFiles(editing_), 0);
    EXPECT_EQ(machine.readFile(path), "A\r\n");
    EXPECT_EQ(machine.readFile(stem + "999"), "copy\r\n");
  }
}

TEST_F(EditedFilesWriterTest, ASideFileThatCannotTakeItsPlaceIsReported) {
  machine_.writeFile(kStartup, "A\r\n");
  machine_.writeFile("C:\\STARTUP.000", "B\r\n");
  Edit(kStartup, "B\r\n").sideFile = "C:\\STARTUP.000";
  platform::File lock;
  ASSERT_EQ(lock.open(kStartup, platform::Access::Read, platform::Share::DenyWrite),
            platform::Error::None);
  EXPECT_NE(CommitSideFiles(editing_), 0);
  EXPECT_EQ(machine_.readFile(kStartup), "A\r\n");
  EXPECT_EQ(machine_.readFile("C:\\STARTUP.000"), "B\r\n");
}

// Questions go through the window program's window; a thread plays it.
class LockedFileTest : public EditedFilesWriterTest {
 protected:
  LockedFileTest() : bytes_(InstBlockLayout::kSize), block_(bytes_) {
    EXPECT_EQ(answer_.create(""), platform::Error::None);
    block_.setAnswerEvent(answer_.handle());
    EXPECT_EQ(port_.open(), platform::Error::None);
    EXPECT_EQ(port_.createWindow(window_), platform::Error::None);
    block_.transferRequest().setWindow(window_);
  }

  // Answers one question after releasing the lock; records what was asked.
  std::thread Window(std::uint16_t answer, platform::File& lock, RequestBlock& seen) {
    return std::thread([this, answer, &lock, &seen] {
      platform::PortMessage message;
      if (port_.receive(message, 20s) != platform::Error::None)
        return;
      seen = block_.requestBlock();
      EXPECT_EQ(lock.close(), platform::Error::None);
      block_.requestBlock().setAnswer(answer);
      EXPECT_EQ(answer_.post(), platform::Error::None);
    });
  }

  QuestionState questions_;
  std::vector<std::byte> bytes_;
  InstBlock block_;
  platform::EventSemaphore answer_;
  platform::MessagePort port_;
  platform::WindowHandle window_ = platform::kNoWindow;
};

TEST_F(LockedFileTest, ALockedFileIsAskedAboutAndRetriedOrLeftForTheNextPass) {
  struct Case {
    std::uint16_t answer;
    int result;
    const char* contents;
  };
  for (const Case& c : {Case{ANSWER_RETRY, 0, "NEW\r\n"}, Case{ANSWER_CANCEL, 131, "OLD\r\n"}}) {
    SCOPED_TRACE(c.answer);
    machine_.writeFile(kStartup, "OLD\r\n");
    FreeEditedFiles(editing_);
    Edit(kStartup, "NEW\r\n");
    platform::File lock;
    ASSERT_EQ(lock.open(kStartup, platform::Access::Read, platform::Share::DenyWrite),
              platform::Error::None);
    RequestBlock seen = block_.requestBlock();
    std::thread window = Window(c.answer, lock, seen);
    EXPECT_EQ(WriteEditedFiles(editing_, false, AskThroughWindow(questions_, block_, window_)),
              c.result);
    window.join();
    EXPECT_EQ(block_.requestBlock().message(), 131);
    EXPECT_EQ(block_.requestBlock().insert(0), kStartup);
    EXPECT_EQ(machine_.readFile(kStartup), c.contents);
    if (c.result != 0) {
      // The file keeps its lines and flags: the next pass writes it.
      EXPECT_EQ(WriteEditedFiles(editing_, false, nullptr), 0);
      EXPECT_EQ(machine_.readFile(kStartup), "NEW\r\n");
    }
  }
}

TEST_F(EditedFilesWriterTest, ExpandVariablesInFileReplacesSetVariablesOnly) {
  ASSERT_EQ(SetVariable("WRTESTDIR", "C:\\PROD\\X"), 1);
  ClearVariable("WRTESTUNSET");
  // A line break in a value would split the line in two.
  ASSERT_EQ(SetVariable("WRTESTBROKEN", "ONE\r\nTWO=2"), 1);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Path = \"%WRTESTDIR%\\A\"", "Path = \"C:\\\\PROD\\\\X\\A\""},
      {"Twice %WRTESTDIR%%wrtestdir%", "Twice C:\\\\PROD\\\\XC:\\\\PROD\\\\X"},
      {"Unset <%WRTESTUNSET%> stays", "Unset <%WRTESTUNSET%> stays"},
      {"100% of %WRTESTDIR%", "100% of C:\\\\PROD\\\\X"},
      {"No pair %", "No pair %"},
      {"Broken %WRTESTBROKEN% value", "Broken ONE value"},
  };
  std::string before;
  std::string after;
  for (const auto& [line, expected] : cases) {
    before += line + "\r\n";
    after += expected + "\r\n";
  }
  machine_.writeFile("C:\\PROD\\A.MIF", before);
  EXPECT_EQ(ExpandVariablesInFile(Asker(), "C:\\PROD\\A.MIF"), 0);
  EXPECT_EQ(machine_.readFile("C:\\PROD\\A.MIF"), after);
  EXPECT_FALSE(machine_.exists("C:\\PROD\\A.000"));
  ClearVariable("WRTESTDIR");
  ClearVariable("WRTESTBROKEN");
}

// A copy of this process that rewrites CONFIG.SYS in place again and again, with the two contents
// in turn, as the boot-time driver lines are written; it tells through `beginning` as each
// rewrite begins, and ends only when it is killed.
[[noreturn]] void RewriteUntilKilled(int beginning, LineList& first, LineList& second) {
  EditingState editing;
  EditedFile& file = editing.files.emplace_back();
  file.path = kConfigSys;
  file.lines = std::move(first);
  LineList next = std::move(second);
  for (;;) {
    editing.forcedInPlace = true;
    file.changed = 1;
    if (::write(beginning, "b", 1) != 1 || WriteEditedFiles(editing, false, nullptr) != 0)
      ::_exit(1);
    std::swap(file.lines, next);
  }
}

// The killed copy is reaped whatever the check of a round says. The copy takes the lists along in
// its own memory; this process keeps them.
class RewritingCopy {
 public:
  RewritingCopy(LineList& first, LineList& second) {
    int ends[2];
    if (::pipe(ends) != 0)
      return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ends[0]);
      RewriteUntilKilled(ends[1], first, second);
    }
    ::close(ends[1]);
    beginnings_ = ends[0];
  }
  ~RewritingCopy() {
    Kill();
    if (beginnings_ >= 0)
      ::close(beginnings_);
  }
  RewritingCopy(const RewritingCopy&) = delete;
  RewritingCopy& operator=(const RewritingCopy&) = delete;

  bool Started() const { return pid_ > 0 && beginnings_ >= 0; }
  // Waits until the copy begins its next rewrite. False when it ended instead.
  bool WaitForARewriteToBegin() {
    char begun = 0;
    return ::read(beginnings_, &begun, 1) == 1;
  }
  // Kills the copy hard and waits for its end.
  void Kill() {
    if (pid_ <= 0)
      return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int beginnings_ = -1;
};

// A writer killed at any moment leaves the old content or the new one, never a mix. Each round
// kills a writer as one of its first rewrites begins: the first turns the file into the other
// content, the second turns it back.
TEST_F(EditedFilesWriterTest, AKilledRewriteLeavesTheOldOrTheNewFile) {
  std::string oldContents;
  std::string newContents;
  for (int n = 0; n < 1000; ++n) {
    oldContents += "REM OLD LINE " + std::to_string(n) + "\r\n";
    newContents += "SET NEW" + std::to_string(n) + "=C:\\SOME\\PATH\r\n";
  }
  LineList oldLines;
  LineList newLines;
  ASSERT_EQ(ParseLineList(oldContents, oldLines), 0);
  ASSERT_EQ(ParseLineList(newContents, newLines), 0);
  machine_.writeFile(kConfigSys, oldContents);
  bool holdsNew = false;

  // Most writers are killed as their first rewrite begins, some as their second one does.
  std::mt19937 random(12345);
  std::bernoulli_distribution afterAWholeRewrite(0.25);
  for (int round = 0; round < 250; ++round) {
    RewritingCopy writer(holdsNew ? oldLines : newLines, holdsNew ? newLines : oldLines);
    ASSERT_TRUE(writer.Started());
    for (int begun = afterAWholeRewrite(random) ? 2 : 1; begun > 0; --begun)
      ASSERT_TRUE(writer.WaitForARewriteToBegin()) << "round " << round;
    writer.Kill();
    const std::string contents = machine_.readFile(kConfigSys);
    ASSERT_TRUE(contents == oldContents || contents == newContents)
        << "round " << round << ": " << contents.size() << " bytes";
    holdsNew = contents == newContents;
  }
}

}  // namespace
}  // namespace installer::engine
