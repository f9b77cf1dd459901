// The action's installer variables, statement conditions with the questions they raise, the
// file words behind them, and the count of progress steps; inside one process, where a thread
// plays the window that answers.
#include "engine/statement_conditions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/paths.h"
#include "foundation/variables.h"
#include "platform/event_semaphore.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/message_port.h"
#include "platform/shared_memory.h"
#include "shared/command_line_options.h"
#include "shared/engine_protocol.h"
#include "testing/temp_machine.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

using CL = PackageContextLayout;
using OL = CommandLineOptionsLayout;

// Set to nothing and not set at all look alike in this result, so a test that depends on the
// difference has to use VariableIsSet as well.
std::string Variable(std::string_view name) {
  std::string value;
  std::ignore = GetVariable(name, value);  // not found: empty, which the tests tell apart below
  return value;
}

bool VariableIsSet(std::string_view name) {
  std::string value;
  return GetVariable(name, value) == 1;
}

// The names in the store, oldest first: the order in which they were set.
std::vector<std::string> NamesInSetOrder() {
  // The store is read directly because GetVariable looks up one name at a time and says nothing
  // about order.
  platform::SharedMemory block;
  EXPECT_EQ(block.open(VariableStoreName()), platform::Error::None);
  const std::span<const std::byte> store(block.data(), kVariableStoreSize);
  const std::string bytes(reinterpret_cast<const char*>(block.data()),
                          VariableStoreUsedSize(store));
  std::vector<std::string> names;
  // Entries stand one after another as NAME=VALUE, each closed by a NUL, and an empty entry or the
  // end of the used part stops the walk. With "B=2", "A=1" in the store the loop collects B, then
  // A. Each entry needs its closing NUL inside the used size, since `at` moves to the byte after
  // it.
  for (std::size_t at = 0; at < bytes.size() && bytes[at] != '\0';) {
    const std::size_t end = bytes.find('\0', at);
    names.push_back(bytes.substr(at, bytes.find('=', at) - at));
    at = end + 1;
  }
  // The newest entry stands first in the store, so B, A from the walk becomes A, B, the order of
  // setting.
  std::reverse(names.begin(), names.end());
  return names;
}

// The fixture holds a whole action run in plain memory: the byte vectors carry the blocks, the
// block classes are views on them, and run_ ties the views and the state objects together as the
// engine's functions expect them. Tests write package fields and options through the views, then
// call the function under test, which finds the values in the same bytes. Questions go to a window
// owned by port_.
class StatementConditionsTest : public ::testing::Test {
 protected:
  // The machine has an empty removable drive A and two fixed drives, and its last argument makes D
  // the boot drive, so that a result of "C" for the boot drive would stand out as a fixed letter.
  StatementConditionsTest()
      : machine_({{'A', {}, platform::DriveKind::Removable, "", false},
                  {'C', {}, platform::DriveKind::Fixed, "SYSTEM", true},
                  {'D', {}, platform::DriveKind::Fixed, "DATA", true}},
                 'D'),
        instBytes_(InstBlockLayout::kSize),
        componentBytes_(ComponentBlockLayout::kSize),
        block_(instBytes_),
        components_(componentBytes_),
        package_(block_.packageContextBytes()),
        options_(block_),
        run_{block_,     components_, package_, questions_, transfer_,
             placement_, deferral_,   editing_, exits_,     "C:\\VKOI\\"} {
    // The event handle has to be in the block and the window in run_ before a condition is
    // evaluated, because a faulty condition asks its question through both.
    EXPECT_EQ(answer_.create(""), platform::Error::None);
    block_.setAnswerEvent(answer_.handle());
    EXPECT_EQ(port_.open(), platform::Error::None);
    EXPECT_EQ(port_.createWindow(run_.window), platform::Error::None);
    // Install is the mode unless a test changes it; conditions with the words install and update
    // depend on it.
    run_.mode = kActionInstall;
  }

  // A value that the field does not take fails here, at its cause, and not later as a wrong
  // variable.
  void SetOption(foundation::TextField field, std::string_view value) {
    EXPECT_TRUE(options_.record().setText(field, value));
  }

  // Evaluates with a window that answers every question with Cancel; what it was asked lands in
  // `asked` (message numbers).
  int EvaluateAnswering(std::string_view condition, ConditionContext& context,
                        std::vector<std::uint32_t>& asked) {
    // The thread takes one message only, so this helper fits conditions that ask at most one
    // question. Evaluation stays on the calling thread, which waits for the answer while the
    // window thread gives it.
    std::thread window([this, &asked] {
      platform::PortMessage message;
      if (port_.receive(message, std::chrono::seconds(20)) != platform::Error::None ||
          message.message == kNothingAsked)
        return;
      asked.push_back(message.message);
      // As with any question, the answer goes into the block before the event is posted, since the
      // post is what wakes the evaluation.
      block_.requestBlock().setAnswer(ANSWER_CANCEL);
      EXPECT_EQ(answer_.post(), platform::Error::None);
    });
    const int result = EvaluateStatementCondition(run_, condition, context);
    // context.message stays 0 when no question was raised. The thread is then still in receive and
    // would hold up the join for the full 20 seconds, so it is sent a number that it recognises
    // and does not record.
    if (context.message == 0)  // nothing was asked: let the window go
      platform::BestEffort(platform::PostToWindow(run_.window, kNothingAsked, 0, 0));
    // `asked` is filled by the other thread; the join makes it ready for the caller to read.
    window.join();
    return result;
  }

  static constexpr std::uint32_t kNothingAsked = 0x7777;

  // Members are built in this order, whatever the order of the initialiser list. The byte vectors
  // come before the views on them, block_ before package_ and options_, and run_ after everything
  // its initialiser names.
  platform::testing::TempMachine machine_;
  std::vector<std::byte> instBytes_;
  std::vector<std::byte> componentBytes_;
  InstBlock block_;
  ComponentBlock components_;
  PackageContext package_;
  CommandLineOptions options_;
  QuestionState questions_;
  TransferState transfer_;
  PlacementState placement_;
  DeferralState deferral_;
  EditingState editing_;
  ExitLibraryState exits_;
  ActionRun run_;
  platform::EventSemaphore answer_;
  platform::MessagePort port_;
};

// ---- installer variables ------------------------------------------------------------------

TEST_F(StatementConditionsTest, PublishesTheActionsStateInItsOrderEndingWithTheSystem) {
  package_.setText(CL::kFileDirectory, "C:\\PROD");
  package_.setText(CL::kWorkDirectory, "C:\\PROD\\WORK");
  package_.setText(PackageContext::AuxDirectory(1), "D:\\AUX1");
  package_.setText(PackageContext::AuxDirectory(18), "D:\\AUX18");
  package_.setText(CL::kHostSession, "B");
  package_.setText(CL::kPackageFileName, "PROD.PKG");
  package_.setText(CL::kFeature, "1234");
  package_.setText(CL::kProductName, "Product");
  package_.setText(CL::kProgramNumber, "5601-123");
  package_.setText(CL::kServiceLevel, "000123");
  package_.setText(CL::kPackageVersion, "1.2.0");
  // The location holds one part for each kind of source. The source type set below is Kro, so
  // VKOISOURCEDIR becomes "PROD.LIB" and the DRIVE part plays no role.
  package_.setText(CL::kHostLocation, "KRO:PROD.LIB; DRIVE: D:\\PKG");
  package_.setOverwrite(1);
  package_.setConfigSysInPlace(0);
  package_.setIsUpdate(1);
  package_.setSourceType(static_cast<std::uint16_t>(SourceType::Kro));
  SetOption(OL::kCatalog, "CAT.PKG");
  SetOption(OL::kProduct, "Product");
  SetOption(OL::kResponseFile, "C:\\R.RSP");
  options_.record().setU16(OL::kFlags, OL::kFlagNonInteractive | OL::kFlagWindowPosition);
  // A negative coordinate shows that the position is read as a signed number: the pair is
  // published as "-5,300".
  options_.record().setI16(OL::kWindowX, -5);
  options_.record().setI16(OL::kWindowY, 300);
  SetOption(OL::kResponseDirectory, "C:\\GEN");
  SetOption(OL::kErrorLog, "C:\\E.LOG");
  SetOption(OL::kHistoryLog, "C:\\H.LOG");
  // Index 0 is the level 3 log and index 2 the level 5 log. Index 1 is left out on purpose in this
  // setup, and VKOIL4LOG is still expected in the store, with an empty value.
  SetOption(foundation::TextArrayField(OL::kLevel3Log, 0), "C:\\L3.LOG");
  SetOption(foundation::TextArrayField(OL::kLevel3Log, 2), "C:\\L5.LOG");
  SetOption(OL::kTargetDirectory, "E:\\TARGET");
  SetOption(OL::kTargetConfigSys, "C:\\");

  EXPECT_TRUE(PublishInstallVariables(block_, kActionUpdate));

  // The full list has 3 names, then 18 numbered ones, then 28 more. Comparing it whole also shows
  // that no other name is set and that empty values are published too. The order matters when the
  // store runs full, because earlier variables take their room first.
  std::vector<std::string> expectedOrder = {"VKOIFILEDIR", "VKOIWORKDIR", "VKOIBOOTDRIVE"};
  for (int n = 1; n <= 18; ++n)
    expectedOrder.push_back("VKOIAUX" + std::to_string(n) + "DIR");
  for (const char* name :
       {"VKOISESSION",    "VKOIPKGFILE",     "VKOIPKGFEATURE", "VKOIPKGNAME",    "VKOIPKGNUMBER",
        "VKOIPKGSVCLVL",  "VKOIPKGVRM",      "VKOIOVERWRITE",  "VKOIUPDATECNF",  "VKOIPKGUPDATE",
        "VKOISOURCE",     "VKOIPKGDESCR",    "VKOIACTION",     "VKOICATALOG",    "VKOIPRODUCT",
        "VKOIRESPFILE",   "VKOINONINTERACT", "VKOIWNDCOORDS",  "VKOIGENRESPDIR", "VKOIERRORLOG",
        "VKOIHISTORYLOG", "VKOIL3LOG",       "VKOIL4LOG",      "VKOIL5LOG",      "VKOISOURCEDIR",
        "VKOITARGETDIR",  "VKOITARGETCNF",   "VKOIOS"}) {
    expectedOrder.emplace_back(name);
  }
  EXPECT_EQ(NamesInSetOrder(), expectedOrder);

  // The values cover the fields filled above and a few left empty. VKOIPKGDESCR depends on the
  // selected catalog entry and has its own test.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"VKOIFILEDIR", "C:\\PROD"},
      {"VKOIWORKDIR", "C:\\PROD\\WORK"},
      {"VKOIBOOTDRIVE", "D"},  // the machine's, not a fixed letter
      {"VKOIAUX1DIR", "D:\\AUX1"},
      {"VKOIAUX2DIR", ""},
      {"VKOIAUX18DIR", "D:\\AUX18"},
      {"VKOISESSION", "B"},
      {"VKOIPKGFILE", "PROD.PKG"},
      {"VKOIPKGFEATURE", "1234"},
      {"VKOIPKGNAME", "Product"},
      {"VKOIPKGNUMBER", "5601-123"},
      {"VKOIPKGSVCLVL", "000123"},
      {"VKOIPKGVRM", "1.2.0"},
      {"VKOIOVERWRITE", "YES"},
      {"VKOIUPDATECNF", "NO"},
      {"VKOIPKGUPDATE", "YES"},
      {"VKOISOURCE", "KRO"},
      {"VKOIACTION", "UPDATE"},
      {"VKOICATALOG", "CAT.PKG"},
      {"VKOIPRODUCT", "Product"},
      {"VKOIRESPFILE", "C:\\R.RSP"},
      {"VKOINONINTERACT", "YES"},
      {"VKOIWNDCOORDS", "-5,300"},
      {"VKOIGENRESPDIR", "C:\\GEN"},
      {"VKOIERRORLOG", "C:\\E.LOG"},
      {"VKOIHISTORYLOG", "C:\\H.LOG"},
      {"VKOIL3LOG", "C:\\L3.LOG"},
      {"VKOIL4LOG", ""},
      {"VKOIL5LOG", "C:\\L5.LOG"},
      {"VKOISOURCEDIR", "PROD.LIB"},  // a host location is taken as it is
      {"VKOITARGETDIR", "E:\\TARGET"},
      {"VKOITARGETCNF", "C:\\"},
      {"VKOIOS", "TRV"},
  };
  for (const auto& [name, value] : values)
    EXPECT_EQ(Variable(name), value) << name;
}

// Overwrite and CONFIG.SYS in place count as YES for anything but 0, so 7 and -1 both do, while
// the update byte has to be exactly 1. In the second row that byte is 2 and the option flags hold
// only the window position, which gives NO four times. Source type 0 reads as DRIVE, just like 4.
TEST_F(StatementConditionsTest, FlagsAndSourceTypesReadAsWords) {
  struct Case {
    std::uint16_t sourceType;
    std::int32_t flag;  // overwrite and CONFIG.SYS in place
    std::uint8_t update;
    std::uint16_t optionFlags;
    std::string source;
    std::string yesNo;  // VKOIOVERWRITE, VKOIUPDATECNF, VKOIPKGUPDATE, VKOINONINTERACT
  };
  const std::vector<Case> cases = {
      {1, 7, 1, OL::kFlagNonInteractive, "JQ", "YESYESYESYES"},
      {3, 0, 2, OL::kFlagWindowPosition, "ZRO", "NONONONO"},  // the update byte must be 1
      {4, -1, 0, 0, "DRIVE", "YESYESNONO"},
      {0, 0, 0, 0, "DRIVE", "NONONONO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    package_.setSourceType(c.sourceType);
    package_.setOverwrite(c.flag);
    package_.setConfigSysInPlace(c.flag);
    package_.setIsUpdate(c.update);
    options_.record().setU16(OL::kFlags, c.optionFlags);
    // Each round publishes over the variables of the round before, so a value that was not renewed
    // would show up as the previous row's word.
    EXPECT_TRUE(PublishInstallVariables(block_, kActionInstall));
    EXPECT_EQ(Variable("VKOISOURCE"), c.source);
    // The four words are joined in a fixed order, so "YESYESNONO" means overwrite and CONFIG.SYS
    // yes, update and non-interactive no.
    EXPECT_EQ(Variable("VKOIOVERWRITE") + Variable("VKOIUPDATECNF") + Variable("VKOIPKGUPDATE") +
                  Variable("VKOINONINTERACT"),
              c.yesNo);
  }
}

// For a drive source the directory comes from the option if there is one, otherwise from the DRIVE
// part of the location or from a location without prefixes. A path without a drive gets the
// session letter: "PKG\SUB" with session A becomes "A:\PKG\SUB". A path with its own drive is
// kept, and an empty one stays empty and does not turn into "A:\".
TEST_F(StatementConditionsTest, SourceDirectoryOfDriveAndHostSources) {
  struct Case {
    SourceType type;
    std::string location;
    std::string optionDirectory;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {SourceType::Drive, "", "", ""},
      {SourceType::Drive, "INSTALL", "", "A:\\INSTALL"},
      {SourceType::Drive, "\\INSTALL", "", "A:\\INSTALL"},
      {SourceType::Drive, "D:\\PKG", "", "D:\\PKG"},
      {SourceType::Drive, "KRO:PROD.LIB; DRIVE: PKG\\SUB", "", "A:\\PKG\\SUB"},
      {SourceType::Drive, "INSTALL", "E:\\OTHER", "E:\\OTHER"},
      {SourceType::Drive, "INSTALL", "OTHER", "A:\\OTHER"},
      {SourceType::Jq, "JQ:PROD; DRIVE: PKG", "", "PROD"},
      {SourceType::Zro, "ZRO:A.B", "C.D", "C.D"},  // host names never get a drive
  };
  package_.setText(CL::kHostSession, "A");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location + " / " + c.optionDirectory);
    package_.setSourceType(static_cast<std::uint16_t>(c.type));
    package_.setText(CL::kHostLocation, c.location);
    SetOption(OL::kSourceDirectory, c.optionDirectory);
    EXPECT_TRUE(PublishInstallVariables(block_, kActionInstall));
    EXPECT_EQ(Variable("VKOISOURCEDIR"), c.expected);
  }
}

TEST_F(StatementConditionsTest, DescriptionFileOfTheSelectedProduct) {
  const FixedRecord entry = block_.catalogEntry(3).record();
  // The entry is a view, so this fills entry 3 of the block itself. Entry 4 stays empty for the
  // case that selects a product without a description file.
  entry.setText(CatalogEntryLayout::kDescriptionFile, "KRO:(DESCR); DRIVE: README.TXT");
  package_.setText(CL::kCatalogPath, "C:\\CATALOG");
  struct Case {
    std::int32_t selected;
    SourceType type;
    std::string location;
    std::string expected;
  };
  // The file name is taken from the part that fits the source type and joined to the location of
  // that type. For a host source "PROD.LIB." loses its last dot and "(DESCR)" follows directly;
  // for a drive source a backslash joins the two. The selections -1 and kCatalogEntryCount lie
  // just outside the table at either end and have to give an empty value.
  const std::vector<Case> cases = {
      {3, SourceType::Drive, "DRIVE: D:\\PKG", "D:\\PKG\\README.TXT"},
      {3, SourceType::Drive, "", "C:\\CATALOG\\README.TXT"},  // beside the catalog
      {3, SourceType::Kro, "KRO:PROD.LIB.", "PROD.LIB(DESCR)"},
      {4, SourceType::Drive, "DRIVE: D:\\PKG", ""},  // that product has no description file
      {-1, SourceType::Drive, "DRIVE: D:\\PKG", ""},
      {static_cast<std::int32_t>(InstBlockLayout::kCatalogEntryCount), SourceType::Drive, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.selected) + " " + c.location);
    block_.setSelectedIndex(c.selected);
    package_.setSourceType(static_cast<std::uint16_t>(c.type));
    package_.setText(CL::kHostLocation, c.location);
    EXPECT_TRUE(PublishInstallVariables(block_, kActionInstall));
    EXPECT_EQ(Variable("VKOIPKGDESCR"), c.expected);
  }
}

TEST_F(StatementConditionsTest, OnlyTheFourActionsNameTheAction) {
  // The bare numbers pin down what modes given without a name become: 16 reads as DELETE, 0 and 3
  // as RESTORE, 0xFFFF as UPDATE. The variable thus holds a word for each of them and is not left
  // empty.
  const std::vector<std::pair<std::uint16_t, std::string>> cases = {
      {kActionDelete, "DELETE"},
      {16, "DELETE"},
      {kActionRestore, "RESTORE"},
      {0, "RESTORE"},
      {3, "RESTORE"},
      {kActionInstall, "INSTALL"},
      {kActionUpdate, "UPDATE"},
      {0xFFFF, "UPDATE"},
  };
  for (const auto& [mode, expected] : cases) {
    SCOPED_TRACE(mode);
    EXPECT_TRUE(PublishInstallVariables(block_, mode));
    EXPECT_EQ(Variable("VKOIACTION"), expected);
  }
}

TEST_F(StatementConditionsTest, AFullStoreFailsTheVariablesThatDoNotFitAndSetsTheRest) {
  // The first call puts all variables into the store, mostly empty, so that `used` already counts
  // their names. The second call then needs room only for values that have grown.
  ASSERT_TRUE(PublishInstallVariables(block_, kActionInstall));
  platform::SharedMemory block;
  ASSERT_EQ(block.open(VariableStoreName()), platform::Error::None);
  const std::size_t used =
      VariableStoreUsedSize(std::span<const std::byte>(block.data(), kVariableStoreSize));
  // Leave room for a few bytes more than the variables take now, not for a long directory.
  const std::string filler = "FILLER=";
  // The filler entry takes its 7 bytes of "FILLER=", its value and 1 closing NUL. With 20 more
  // bytes subtracted, exactly 20 remain free.
  ASSERT_EQ(
      SetVariable("FILLER", std::string(kVariableStoreSize - used - filler.size() - 1 - 20, 'f')),
      1);

  // A directory of 100 characters needs 100 bytes more than the empty value it replaces, which is
  // more than the 20 left.
  package_.setText(CL::kFileDirectory, std::string(100, 'F'));
  SetOption(OL::kTargetDirectory, "E:\\T");  // four bytes more: still fits
  // The file directory is the first variable published, so the target directory and VKOIOS, which
  // come later, show that a failure does not end the run. The result is false all the same.
  EXPECT_FALSE(PublishInstallVariables(block_, kActionInstall));
  EXPECT_EQ(Variable("VKOIFILEDIR"), "");
  EXPECT_TRUE(VariableIsSet("VKOIFILEDIR"));  // the old value stays
  EXPECT_EQ(Variable("VKOITARGETDIR"), "E:\\T");
  EXPECT_EQ(Variable("VKOIOS"), "TRV");
}

// ---- conditions ---------------------------------------------------------------------------

struct ValueCase {
  // The expected number stands for true or false only; the loop compares both sides against 0, so
  // any other number counts as true.
  std::string condition;
  int expected;
};

TEST_F(StatementConditionsTest, VariablesStandInTheirOperandsAsValues) {
  // Pasted in as text, the first case would read 1 || "x" == "a" and be true. Taken as one value,
  // the string differs from "a" and the result is 0.
  ASSERT_EQ(SetVariable("VKOIOR", "1 || \"x\""), 1);  // as text it would read as an expression
  ASSERT_EQ(SetVariable("VKOIDIR", "C:\\A B"), 1);
  // The same value serves as a number and as a string: 12 is greater than 3, twice 12 is 24, and
  // in quotes it equals "12".
  ASSERT_EQ(SetVariable("VKOICOUNT", "12"), 1);
  // A value that spells one of the condition words acts as that word: install is true because the
  // run's mode is install, and UPDATE is false for the same reason.
  ASSERT_EQ(SetVariable("VKOIWHAT", "install"), 1);
  const std::vector<ValueCase> cases = {
      {"%VKOIOR% == \"a\"", 0},
      {"%VKOIOR% != \"a\"", 1},
      {"\"%VKOIDIR%\" == \"C:\\A B\"", 1},
      {"%VKOIDIR%\\X == \"C:\\A B\\X\"", 1},
      {"%VKOICOUNT% > 3", 1},
      {"%VKOICOUNT% * 2 == 24", 1},
      {"\"%VKOICOUNT%\" == \"12\"", 1},
      {"%VKOIUNSET% == \"\"", 1},
      {"%VKOIWHAT% && !UPDATE", 1},
      {"EXIST || ALWAYS", 1},
      {"NEVER", 0},
  };
  // The path names no file, so EXIST is false and "EXIST || ALWAYS" is decided by its right side.
  ConditionContext context = MakeConditionContext(run_, "C:\\NO\\SUCH.DLL", nullptr);
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.condition);
    std::vector<std::uint32_t> asked;
    EXPECT_EQ(EvaluateAnswering(c.condition, context, asked) != 0, c.expected != 0);
    EXPECT_EQ(context.message, 0);
    EXPECT_TRUE(asked.empty());
  }
}

// Whether a condition can be worked out for a free path without looking at anything else: the
// words of the path's own free name and the variables can, a directory's entries and a faulty
// condition cannot; a word the value skips is never looked at.
TEST_F(StatementConditionsTest, OnlyTheFreePathsOwnWordsAndVariablesLeaveTheHostAlone) {
  ASSERT_EQ(SetVariable("VKOICOUNT", "12"), 1);
  // A free name makes OUTOFDATE and NOTEXIST true and EXIST false. "OUTOFDATE && DIREMPTY"
  // therefore goes on to the directory and gives false here, while "EXIST && DIREMPTY" is settled
  // at its first word.
  const struct {
    const char* condition;
    bool readsOnlyThePath;
  } cases[] = {
      {"OUTOFDATE", true},
      {"NOTEXIST && ALWAYS", true},
      {"EXIST", true},
      {"%VKOICOUNT% > 3 || NEVER", true},
      {"install || update || restore", true},
      {"DIREMPTY", false},
      {"OUTOFDATE && DIREMPTY", false},
      {"EXIST && DIREMPTY", true},  // EXIST is false for a free name: DIREMPTY is skipped
      {"%VKOICOUNT% >", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    // The last argument says that the path is free; the next test passes false for a path that is
    // taken.
    EXPECT_EQ(ConditionReadsOnlyItsPath(run_, c.condition, "C:\\NO\\SUCH.DLL", nullptr, true),
              c.readsOnlyThePath);
  }
}

// For a path that is taken, its own words are looked at and give their real values: a word that
// a free name's values would skip may be reached then, and decides.
TEST_F(StatementConditionsTest, ATakenPathsOwnWordsTakeTheirRealValues) {
  // The file must really be there, since for a taken path the words are answered from the disk.
  machine_.writeFile("C:\\T\\OLD.DLL", "old");
  // These rows turn the free path's results round: EXIST is now true, so "EXIST && DIREMPTY"
  // reaches the directory, and NOTEXIST is false, so "NOTEXIST || DIREMPTY" reaches it as well.
  const struct {
    const char* condition;
    bool readsOnlyThePath;
  } cases[] = {
      {"EXIST", true},
      {"OUTOFDATE || ALWAYS", true},
      {"NOTEXIST && DIREMPTY", true},  // NOTEXIST is false for a taken name: DIREMPTY is skipped
      {"EXIST && DIREMPTY", false},
      {"NOTEXIST || DIREMPTY", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(ConditionReadsOnlyItsPath(run_, c.condition, "C:\\T\\OLD.DLL", nullptr, false),
              c.readsOnlyThePath);
  }
}

// A condition met again, for the next file, takes the variables' values as they are then.
TEST_F(StatementConditionsTest, AConditionMetAgainTakesTheValuesOfNow) {
  struct Step {
    const char* count;
    int greater;  // %VKOICOUNT% > 3
    int twelve;   // "%VKOICOUNT%" == "12"
  };
  // The counts go up and down so that a result kept from the step before would be wrong in at
  // least one column. 12 against 3 also needs a comparison as numbers, because as text "12" sorts
  // before "3", and 3 itself is the limit that is not greater.
  const Step steps[] = {{"12", 1, 1}, {"2", 0, 0}, {"40", 1, 0}, {"3", 0, 0}};
  // One context serves all steps, as it does when a condition is met again for another file.
  ConditionContext context = MakeConditionContext(run_, "", nullptr);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.count);
    ASSERT_EQ(SetVariable("VKOICOUNT", step.count), 1);
    std::vector<std::uint32_t> asked;
    EXPECT_EQ(EvaluateAnswering("%VKOICOUNT% > 3", context, asked), step.greater);
    EXPECT_EQ(EvaluateAnswering("\"%VKOICOUNT%\" == \"12\"", context, asked), step.twelve);
    EXPECT_TRUE(asked.empty());
  }
}

struct FaultCase {
  std::string condition;
  // A condition that cannot be worked out, such as "1 +" or a division by zero, gets one message;
  // one whose result or operand is a word or string where a number is needed gets the other.
  std::uint16_t message;
  std::string shown;  // insert 1 of the question
};

TEST_F(StatementConditionsTest, AFaultyConditionIsShownOnceAndCountsAsFalse) {
  ASSERT_EQ(SetVariable("VKOILONG", std::string(600, 'L')), 1);
  ASSERT_EQ(SetVariable("VKOIS", "abc"), 1);
  // In "ALWAYS && %VKOIS%" the left side is true, so the value "abc" is reached and cannot count
  // as true or false. In the last row the two values together make 1200 characters; the condition
  // is invalid although ALWAYS alone would settle it, and it is shown with the variable names
  // still in it.
  const std::vector<FaultCase> cases = {
      {"1 +", kConditionNotValid, "1 +"},
      {"%VKOIS% +", kConditionNotValid, "abc +"},  // shown with the values in place
      {"(EXIST", kConditionNotValid, "(EXIST"},
      {"1 / 0", kConditionNotValid, "1 / 0"},
      {"UNKNOWNWORD", kConditionNotANumber, "UNKNOWNWORD"},
      {"%VKOIS%", kConditionNotANumber, "abc"},
      {"\"x\" - 1", kConditionNotANumber, "\"x\" - 1"},
      {"ALWAYS && %VKOIS%", kConditionNotANumber, "ALWAYS && abc"},
      // A value too long for a word makes the condition invalid.
      {"ALWAYS || %VKOILONG%%VKOILONG% == x", kConditionNotValid,
       "ALWAYS || %VKOILONG%%VKOILONG% == x"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.condition);
    ConditionContext context = MakeConditionContext(run_, "", nullptr);
    std::vector<std::uint32_t> asked;
    EXPECT_EQ(EvaluateAnswering(c.condition, context, asked), 0);
    EXPECT_EQ(context.message, c.message);
    // Exactly one question must have been asked before the request block is looked at; otherwise
    // the fields could still be those of an earlier case.
    ASSERT_EQ(asked, std::vector<std::uint32_t>{INSTM_REQUEST});
    const RequestBlock request = block_.requestBlock();
    EXPECT_EQ(request.message(), c.message);
    // Inserts are counted from 0 in the block, so this is the one called insert 1 in FaultCase.
    EXPECT_EQ(request.insert(0), c.shown);
    EXPECT_EQ(request.style(), STYLE_CANCEL_ERROR_HELP);

    // The next evaluation starts clean.
    asked.clear();
    // The same context is used again on purpose: its message has to go back to 0, or the helper
    // would take the old number for a new question and not release its window thread.
    EXPECT_EQ(EvaluateAnswering("ALWAYS", context, asked), 1);
    EXPECT_EQ(context.message, 0);
    EXPECT_TRUE(asked.empty());
  }
}

// ---- file words ---------------------------------------------------------------------------

void Stamp(std::string_view path, platform::FileDate date, platform::FileTime time) {
  // A failed ASSERT_EQ leaves only this function, and the calling test goes on with its next line.
  ASSERT_EQ(platform::SetPathTimes(path, date, time), platform::Error::None);
}

TEST_F(StatementConditionsTest, FileWordsAnswerForThePath) {
  machine_.writeFile("C:\\T\\A.DLL", "a");
  // The word tests pass no statement, so OUTOFDATE compares against 2000-00-00 00:00. This file
  // lies one minute before the year 2000 and is out of date; NEW.DLL, at its first minute, is not.
  Stamp("C:\\T\\A.DLL", {1999, 12, 31}, {23, 59, 0});
  machine_.writeFile("C:\\T\\NEW.DLL", "n");
  Stamp("C:\\T\\NEW.DLL", {2000, 1, 1}, {0, 0, 0});
  machine_.writeFile("C:\\T\\H.DLL", "h");
  ASSERT_EQ(platform::SetPathAttributes("C:\\T\\H.DLL", platform::attr::kHidden),
            platform::Error::None);
  Stamp("C:\\T\\H.DLL", {1995, 6, 1}, {12, 0, 0});
  ASSERT_EQ(platform::CreateDirectory("C:\\T\\SUB"), platform::Error::None);

  using K = FileConditionKind;
  struct Case {
    K kind;
    std::string path;
    std::uint16_t expected;
  };
  // EXIST means a file: a hidden one counts, a directory does not, and NOTEXIST gives the opposite
  // in the same places. A kind outside the enumeration answers like ALWAYS. "NEW*.DLL" would match
  // NEW.DLL, which is not out of date, so the expected 1 shows that the name is not treated as a
  // pattern.
  const std::vector<Case> cases = {
      {K::Exist, "C:\\T\\A.DLL", 1},
      {K::Exist, "C:\\T\\H.DLL", 1},
      {K::Exist, "C:\\T\\NO.DLL", 0},
      {K::Exist, "C:\\T\\SUB", 0},
      {K::Exist, "C:\\NODIR\\A.DLL", 0},
      {K::Exist, "", 0},
      {K::NotExist, "C:\\T\\A.DLL", 0},
      {K::NotExist, "C:\\T\\NO.DLL", 1},
      {K::NotExist, "C:\\T\\SUB", 1},
      {K::OutOfDate, "C:\\T\\NO.DLL", 1},
      {K::OutOfDate, "C:\\T\\A.DLL", 1},
      {K::OutOfDate, "C:\\T\\NEW.DLL", 0},
      {K::OutOfDate, "C:\\T\\H.DLL", 1},
      {K::Always, "C:\\T\\NO.DLL", 1},
      {K::Never, "C:\\T\\A.DLL", 0},
      {static_cast<K>(99), "C:\\T\\NO.DLL", 1},
      // Whatever is no file whose date can be read is out of date.
      {K::OutOfDate, "C:\\T\\SUB", 1},
      {K::OutOfDate, "C:\\T\\NEW*.DLL", 1},
      {K::OutOfDate, "C:\\NODIR\\A.DLL", 1},
      {K::OutOfDate, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " " + c.path);
    EXPECT_EQ(TestFileCondition(c.kind, c.path, nullptr), c.expected);
  }
}

TEST_F(StatementConditionsTest, DirEmptyListsTheDirectoryAndLeavesItAlone) {
  // Named in mixed case and hidden: a directory made again would lose both.
  ASSERT_EQ(platform::CreateDirectory("C:\\Empty"), platform::Error::None);
  ASSERT_EQ(platform::SetPathAttributes("C:\\Empty", platform::attr::kHidden),
            platform::Error::None);
  machine_.writeFile("C:\\FULL\\A.TXT", "a");
  machine_.writeFile("C:\\HIDDEN\\H.TXT", "h");
  ASSERT_EQ(platform::SetPathAttributes("C:\\HIDDEN\\H.TXT", platform::attr::kHidden),
            platform::Error::None);
  ASSERT_EQ(platform::CreateDirectory("C:\\NESTED"), platform::Error::None);
  ASSERT_EQ(platform::CreateDirectory("C:\\NESTED\\SUB"), platform::Error::None);
  machine_.writeFile("C:\\FILE.TXT", "f");

  // A directory that does not exist counts as empty, and so does one below a missing directory. A
  // hidden file or a subdirectory is enough to make one not empty, and a plain file in place of
  // the directory gives 0. A trailing backslash makes no difference.
  const std::vector<std::pair<std::string, std::uint16_t>> cases = {
      {"C:\\NOSUCH", 1}, {"C:\\NOSUCH\\DEEPER", 1}, {"C:\\EMPTY", 1},  {"C:\\EMPTY\\", 1},
      {"C:\\FULL", 0},   {"C:\\HIDDEN", 0},         {"C:\\NESTED", 0}, {"C:\\FILE.TXT", 0},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(TestFileCondition(FileConditionKind::DirEmpty, path, nullptr), expected);
  }
  // The host is asked for the name as it was first spelled, and the attributes are compared below,
  // so a directory that was removed and made again would be noticed.
  EXPECT_TRUE(std::filesystem::is_directory(machine_.hostPath("C:\\Empty")));
  platform::FileInfo info;
  ASSERT_EQ(platform::QueryPathInfo("C:\\EMPTY", info), platform::Error::None);
  EXPECT_EQ(info.attributes, platform::attr::kDirectory | platform::attr::kHidden);
  EXPECT_TRUE(machine_.exists("C:\\FULL\\A.TXT"));
  EXPECT_TRUE(machine_.exists("C:\\NESTED\\SUB"));
  // Asking about a missing directory must not leave one behind.
  EXPECT_FALSE(machine_.exists("C:\\NOSUCH"));

  // Through a condition: the path's trailing ";" is not part of the directory.
  ConditionContext context = MakeConditionContext(run_, "C:\\EMPTY;", nullptr);
  std::vector<std::uint32_t> asked;
  EXPECT_EQ(EvaluateAnswering("DIREMPTY", context, asked), 1);
  EXPECT_TRUE(std::filesystem::is_directory(machine_.hostPath("C:\\Empty")));
}

struct DateCase {
  std::string date;  // of the FILE statement; no statement at all when "-"
  std::string time;
  platform::FileDate fileDate;
  platform::FileTime fileTime;
  int expected;
};

// The result is 1 only when the file is strictly older than the statement's DATE and TIME; an
// equal minute gives 0. The dates cross minute, day, month and year limits one at a time, so
// 1996-04-01 against 960315 shows that the month is compared before the day. A missing TIME counts
// as 0000.
TEST_F(StatementConditionsTest, OutOfDateComparesDownToTheMinute) {
  const std::vector<DateCase> cases = {
      {"991231", "2359", {1999, 12, 31}, {23, 58, 29}, 1},
      {"991231", "2359", {1999, 12, 31}, {23, 59, 29}, 0},  // seconds are not compared
      {"991231", "2359", {2000, 1, 1}, {0, 0, 0}, 0},
      {"000101", "0000", {1999, 12, 31}, {23, 59, 0}, 1},  // 00 is 2000
      {"000101", "0000", {2000, 1, 1}, {0, 0, 0}, 0},
      {"790101", "", {2078, 12, 31}, {23, 59, 0}, 1},  // 79 is 2079
      {"800101", "", {1985, 1, 1}, {0, 0, 0}, 0},      // 80 is 1980
      {"800101", "", {1980, 1, 1}, {0, 0, 0}, 0},
      {"960315", "1200", {1996, 3, 15}, {11, 59, 0}, 1},
      {"960315", "1200", {1996, 3, 15}, {12, 1, 0}, 0},
      {"960315", "1200", {1996, 3, 14}, {23, 0, 0}, 1},
      {"960315", "1200", {1996, 4, 1}, {0, 0, 0}, 0},
      {"99", "", {1998, 12, 31}, {0, 0, 0}, 1},  // month and day missing: 0
      {"99", "", {1999, 1, 1}, {0, 0, 0}, 0},
      {"9x1231", "", {2009, 12, 30}, {0, 0, 0}, 1},  // "9x" reads as 9: 2009-12-31
      {"9x1231", "", {2009, 12, 31}, {0, 0, 0}, 0},
      // Without DATE and TIME: as if dated 2000-00-00 00:00.
      {"", "", {1999, 12, 31}, {23, 59, 0}, 1},
      {"", "", {2000, 1, 1}, {0, 0, 0}, 0},
      // Not a FILE statement: the same.
      {"-", "", {1999, 12, 31}, {23, 59, 0}, 1},
      {"-", "", {2000, 1, 1}, {0, 0, 0}, 0},
  };
  machine_.writeFile("C:\\T\\F.DLL", "f");
  for (const DateCase& c : cases) {
    // The trace names the row by both dates, because many rows share the same statement date.
    SCOPED_TRACE(c.date + " " + c.time + " / " + std::to_string(c.fileDate.year) + "-" +
                 std::to_string(c.fileDate.month) + "-" + std::to_string(c.fileDate.day));
    Stamp("C:\\T\\F.DLL", c.fileDate, c.fileTime);
    std::optional<PackageStatement> statement;
    // A "-" leads to a Component statement, which has no FILE date to offer; the result then
    // matches that of a FILE statement with empty DATE and TIME. Both branches fill `statement`,
    // so taking its address below is valid.
    if (c.date != "-") {
      statement = MakeStatement(StatementId::File, 1);
      statement->file().date = c.date;
      statement->file().time = c.time;
    } else {
      statement = MakeStatement(StatementId::Component, 1);
    }
    // The comparison is checked directly and through the OUTOFDATE word, which must agree for the
    // same file and statement.
    EXPECT_EQ(FileIsOutOfDate("C:\\T\\F.DLL", &*statement), c.expected);
    EXPECT_EQ(TestFileCondition(FileConditionKind::OutOfDate, "C:\\T\\F.DLL", &*statement),
              c.expected);
  }
}

TEST_F(StatementConditionsTest, AFileWhoseDateCannotBeReadIsOutOfDate) {
  machine_.writeFile("C:\\T\\F.DLL", "f");
  Stamp("C:\\T\\F.DLL", {2020, 1, 1}, {0, 0, 0});
  // This is the counter-check: with no statement the limit lies at the start of 2000, so a
  // readable file of 2020 gives 0. The 1 after the file is locked can then come only from the date
  // that cannot be read.
  EXPECT_EQ(FileIsOutOfDate("C:\\T\\F.DLL", nullptr), 0);
  EXPECT_EQ(FileIsOutOfDate("C:\\T\\GONE.DLL", nullptr), 1);
  platform::File holder;
  // The holder stays open to the end of the test and denies all sharing, which is what keeps the
  // date from being read.
  ASSERT_EQ(holder.open("C:\\T\\F.DLL", platform::Access::Read, platform::Share::DenyAll),
            platform::Error::None);
  EXPECT_EQ(FileIsOutOfDate("C:\\T\\F.DLL", nullptr), 1);
}

// ---- progress steps -----------------------------------------------------------------------

struct Marks {
  // The cases fill these by position and leave the rest 0: Marks{0, 0, 1} is only chosenShared,
  // Marks{0, 0, 0, 1} only backupSaved.
  std::int32_t selected = 0;
  std::int32_t installed = 0;
  std::int32_t chosenShared = 0;
  std::int16_t backupSaved = 0;
};

struct StepCase {
  std::uint16_t mode;
  // One entry for each Component statement of the test's package, in the order of the statements.
  std::array<Marks, 3> components;
  std::int32_t expected;
};

TEST_F(StatementConditionsTest, ProgressStepsCountTheFilesTheActionProcesses) {
  // 2 files for the whole product, then components of 3 (plain), 5 (shared) and 7 (plain,
  // kept when the product is deleted) files.
  PackageStatementList statements;
  // The returned pointer is to the statement added last and is used at once, before another add
  // can change the list.
  auto add = [&statements](StatementId id, int count = 1) {
    for (int i = 0; i < count; ++i)
      statements.push_back(MakeStatement(id, 1));
    return &statements.back();
  };
  // Files ahead of the first Component statement belong to no component and are counted in every
  // mode below, which is why each expected sum starts with 2.
  add(StatementId::File, 2);
  add(StatementId::Path);
  add(StatementId::Component);
  add(StatementId::File, 3);
  // Path, PackFile and Comment statements are mixed in to show that they add no step: the first
  // component still counts 3.
  add(StatementId::PackFile);
  add(StatementId::Component)->component().shared = 1;
  add(StatementId::File, 5);
  add(StatementId::Component)->component().deleteOnRemove = 0;
  add(StatementId::Comment);
  add(StatementId::File, 7);

  // A plain component counts when it is selected for install, when it is installed for update, and
  // when it is selected and not kept for delete. The shared one goes by chosenShared in all three,
  // so in the second row its selected and installed marks add nothing and the sum is 2 + 7.
  // Restore looks only for backupSaved equal to 1; a 2 does not count. Mode 16 counts no
  // component, even with all marks set.
  const std::vector<StepCase> cases = {
      {kActionInstall, {Marks{1}, Marks{0, 0, 1}, Marks{}}, 2 + 3 + 5},
      {kActionInstall, {Marks{}, Marks{1, 1, 0}, Marks{1}}, 2 + 7},  // shared: only if chosen
      {kActionInstall, {Marks{0, 1}, Marks{}, Marks{0, 1, 1}}, 2},   // a plain one: selected
      {kActionUpdate, {Marks{0, 1}, Marks{0, 1}, Marks{1, 1}}, 2 + 3 + 7},
      {kActionUpdate, {Marks{1}, Marks{0, 0, 1}, Marks{}}, 2 + 5},
      {kActionDelete, {Marks{1}, Marks{0, 0, 1}, Marks{1}}, 2 + 3 + 5},  // DELETE=NO stays
      {kActionDelete, {Marks{}, Marks{1}, Marks{0, 1}}, 2},
      {kActionRestore, {Marks{0, 0, 0, 1}, Marks{0, 0, 0, 2}, Marks{0, 0, 0, 1}}, 2 + 3 + 7},
      {kActionRestore, {Marks{1, 1, 1}, Marks{1, 1, 1}, Marks{1, 1, 1}}, 2},
      {16, {Marks{1, 1, 1, 1}, Marks{1, 1, 1, 1}, Marks{1, 1, 1, 1}}, 2},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.mode);
    // All four marks are written for each component, zeros too, so nothing from the case before
    // stays in the block.
    for (std::size_t k = 0; k < c.components.size(); ++k) {
      const ComponentRecord record = components_.component(k);
      record.setSelected(c.components[k].selected);
      record.setInstalled(c.components[k].installed);
      record.setChosenShared(c.components[k].chosenShared);
      record.setBackupSaved(c.components[k].backupSaved);
    }
    EXPECT_EQ(CountProgressSteps(statements, components_, c.mode), c.expected);
  }
}

}  // namespace
}  // namespace installer::engine
