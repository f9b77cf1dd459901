// The file-errors dialog: an error text cut into head and indented body, the printed wrap, the
// list the dialog shows and logs, the printout on the machine's spooler, and the install
// dialog's answer to a faulty package.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "install_dialogs_fixture.h"
#include "platform/machine.h"
#include "shared/engine_protocol.h"
#include "shared/message_ids.h"
#include "window/inst_message.h"
#include "window_program/package_errors_dialog.h"

namespace installer::window_program::testing {
namespace {

// The initializer runs before main, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object, and nothing here may delete it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WindowSystemEnvironment);

using window::DID_OK;
using window::file_errors_dialog::ID_ERROR_LIST;
using window::file_errors_dialog::ID_PRINT;
using EL = shared::PackageErrorEntryLayout;
using IL = shared::InstBlockLayout;
using LL = shared::PackageErrorListLayout;

std::string Blanks(std::size_t n) {
  return std::string(n, ' ');
}

TEST(SplitErrorTextTest, HeadEndsAtTheColonAfterTheBracket) {
  struct Case {
    ErrorListForm form;
    std::size_t indent;
  };
  for (const Case c : {Case{ErrorListForm::List, 18}, Case{ErrorListForm::Printer, 9},
                       Case{ErrorListForm::Log, 3}}) {
    // The indentation is passed in and out: finding a head replaces the 3 with the value that
    // belongs to the form, and that value is also used for the body.
    std::size_t indent = 3;
    // Two colons follow the bracket, and the first one ends the 13-character head. The body keeps
    // the blank after that colon, so in the List form it starts with 18 + 1 blanks.
    const ErrorTextLines lines = SplitErrorText("E1 (line 12): missing: NAME", c.form, indent);
    EXPECT_EQ(lines.head, "E1 (line 12):");
    EXPECT_EQ(lines.body, Blanks(c.indent) + " missing: NAME");
    EXPECT_EQ(indent, c.indent);
  }
}

TEST(SplitErrorTextTest, TextsWithoutAHeadStandAsOneLine) {
  // 49 letters and the colon make 50 characters, which is too long for a head. The last check of
  // this test takes 48 letters and the colon, 49 in all, and that head is accepted.
  const std::string head50 = std::string(49, 'H') + ":";
  struct Case {
    std::string text;
    const char* why;
  };
  const Case cases[] = {
      {"no colon at all", "no colon"},
      {"before: (bracket) but none after", "the colon before the bracket does not count"},
      {head50 + " the rest", "a head of exactly 50 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Differs from the 18 that the List form would store, so an unwanted change would be noticed.
    std::size_t indent = 9;
    const ErrorTextLines lines = SplitErrorText(c.text, ErrorListForm::List, indent);
    EXPECT_EQ(lines.head, "");
    EXPECT_EQ(lines.body, c.text);
    EXPECT_EQ(indent, 9u) << "the last head's indentation stays";
  }
  std::size_t indent = 3;
  EXPECT_EQ(SplitErrorText("A:b", ErrorListForm::List, indent).head, "A:")
      << "without a bracket the first colon ends the head";
  EXPECT_EQ(SplitErrorText(std::string(48, 'H') + ": x", ErrorListForm::List, indent).head.size(),
            49u);
}

TEST(PrinterBodyLinesTest, LongLinesAreWrappedOnceAtTheLastBlank) {
  // 70 + 5 = 75 characters, the longest line that is printed unbroken; the next case has one more.
  const std::string line75 = std::string(70, 'a') + " bbbb";
  EXPECT_EQ(PrinterBodyLines(line75, 9), line75 + "\r\n");

  // 60 + 1 + 10 + 1 + 4 = 76 characters. The break comes at the last blank, and that blank moves
  // to the second line, where it follows the 9 blanks of indentation.
  const std::string line76 = std::string(60, 'a') + " " + std::string(10, 'b') + " cccc";
  ASSERT_EQ(line76.size(), 76u);
  EXPECT_EQ(PrinterBodyLines(line76, 9),
            std::string(60, 'a') + " " + std::string(10, 'b') + "\r\n" + Blanks(9) + " cccc\r\n");

  // Without a blank to break at, the line is cut after 74 characters, which leaves 80 - 74 = 6 for
  // the second line.
  const std::string solid = std::string(80, 'x');
  EXPECT_EQ(PrinterBodyLines(solid, 3),
            std::string(74, 'x') + "\r\n" + Blanks(3) + std::string(6, 'x') + "\r\n");

  // The only blank is the second character, so the first line is just "a" and the other 200
  // letters stay together on the second, however long it gets.
  const std::string veryLong = "a " + std::string(200, 'z');
  EXPECT_EQ(PrinterBodyLines(veryLong, 18),
            "a\r\n" + Blanks(18) + " " + std::string(200, 'z') + "\r\n")
      << "the second line is not wrapped again";
}

class PackageErrorsDialogTest : public InstallDialogTest {
 protected:
  // Appends an error as the engine does: the entry in the block's table, linked to the list.
  void AddError(int message, std::string_view insert1) {
    const shared::InstBlock& b = block();
    // The count before the append is also the index of the free entry.
    const auto n = static_cast<std::size_t>(b.errorCount());
    const foundation::FixedRecord entry = b.errorEntry(n);
    entry.setI32(EL::kMessage, message);
    std::ignore = entry.setText(EL::kLine, "3");
    std::ignore = entry.setText(EL::kInsert1, insert1);
    // Entries are linked by their offset from the start of the block, not by pointers: the second
    // error (n = 1) lies at kErrorEntries + kSize.
    const auto self = static_cast<std::uint32_t>(IL::kErrorEntries + n * EL::kSize);
    const foundation::FixedRecord list = b.errorList();
    // The first entry becomes the head. A later one is written into the next field of the entry
    // that kTail still names, so this must come before kTail is moved on.
    if (n == 0)
      list.setU32(LL::kHead, self);
    else
      b.record().setU32(list.u32(LL::kTail) + EL::kNext, self);
    list.setU32(LL::kTail, self);
    // The number is kept twice, in the list and in the block, and both must agree. The next
    // AddError takes its index from the block's count.
    list.setI32(LL::kCount, static_cast<std::int32_t>(n + 1));
    b.setErrorCount(static_cast<std::int32_t>(n + 1));
  }

  // Must run before the dialog opens, because the errors are already logged when they are first
  // shown.
  void NameErrorLog() {
    std::ignore = foundation::FixedRecord(block().commandLineOptions())
                      .setText(shared::CommandLineOptionsLayout::kErrorLog, "C:\\ERRORS.LOG");
  }

  std::filesystem::path ConfigureSpool() {
    const std::filesystem::path spool = machine_.root() / "spool";
    std::filesystem::create_directories(spool);
    // Starts from a copy of the current configuration so that only the spool directory changes.
    // The saved configuration is then reloaded to take effect for the printing that follows.
    platform::MachineConfig config = *platform::CurrentMachine();
    config.spool = spool;
    EXPECT_EQ(platform::SaveMachineConfig(config), platform::Error::None);
    platform::ReloadMachine();
    return spool;
  }

  static std::vector<std::string> ListLines(win::WindowHandle dialog) {
    const win::WindowHandle list = Control(dialog, ID_ERROR_LIST);
    std::vector<std::string> lines;
    for (int i = 0; i < win::ListItemCount(list); ++i)
      lines.push_back(win::ListItemText(list, i).value_or("?"));
    return lines;
  }

  static std::size_t Count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    // The search goes on one character after each hit, so overlapping occurrences count too.
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + 1))
      ++n;
    return n;
  }

  // Builds the expected text with the same inserts that AddError stores: insert1 in the first
  // place and the line "3" in the fourth.
  static std::string Text(int message, std::string_view insert1) {
    return window::LoadMessageText(message, {insert1, "", "", "3"});
  }
};

TEST_F(PackageErrorsDialogTest, ListsHeadsAndIndentedBodiesAndLogsThem) {
  AddError(198, "A.DAT");
  AddError(100, "KEY");
  NameErrorLog();
  const win::WindowHandle dialog = Open(DLG_FILE_ERRORS, PkgFileErrors);

  const std::string first = Text(198, "A.DAT");
  const std::string second = Text(100, "KEY");
  // Pins the wording, because the checks below cut it at 9, the length of "VKOIE198:". What
  // remains starts with the blank after the colon.
  ASSERT_EQ(first, "VKOIE198: The unpacked file A.DAT was not found.");
  EXPECT_EQ(ListLines(dialog),
            (std::vector<std::string>{"VKOIE198:", Blanks(18) + first.substr(9),
                                      "VKOIE100:", Blanks(18) + second.substr(9)}));
  EXPECT_EQ(win::NextSelectedItem(Control(dialog, ID_ERROR_LIST)), 0);

  const std::string log = machine_.readFile("C:\\ERRORS.LOG");
  // The log is searched for the texts without indentation, since it indents by 3 where the list
  // uses 18. A count of one shows that opening the dialog logs each error once.
  EXPECT_EQ(Count(log, "VKOIE198:"), 1u);
  EXPECT_EQ(Count(log, first.substr(9)), 1u);
  EXPECT_EQ(Count(log, second.substr(9)), 1u);
}

TEST_F(PackageErrorsDialogTest, PrintWritesTheFormattedLinesToTheSpooler) {
  AddError(198, "A.DAT");
  NameErrorLog();
  const std::filesystem::path spool = ConfigureSpool();
  const win::WindowHandle dialog = Open(DLG_FILE_ERRORS, PkgFileErrors);

  Command(dialog, ID_PRINT);
  Command(dialog, ID_PRINT);
  EXPECT_TRUE(Shown().empty());
  EXPECT_TRUE(win::IsVisible(dialog)) << "the dialog stays open";
  // The body has 9 + 39 = 48 characters, well below the 75 that fit, so it is printed unwrapped.
  const std::string printed = "\r\n\r\n\r\n" + Blanks(27) + "File errors\r\n\r\n\r\n" +
                              "VKOIE198:\r\n" + Blanks(9) +
                              " The unpacked file A.DAT was not found.\r\n";
  for (const char* job : {"JOB00001.PRN", "JOB00002.PRN"}) {
    // Read as binary so that the line ends are compared byte for byte. A missing job file reads as
    // empty and fails the comparison.
    std::ifstream in(spool / job, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, printed) << job;
  }
  EXPECT_EQ(Count(machine_.readFile("C:\\ERRORS.LOG"), "VKOIE198:"), 3u)
      << "once when shown, once per printout";
}

TEST_F(PackageErrorsDialogTest, PrintWithoutASpoolerSaysSo) {
  AddError(198, "A.DAT");
  const win::WindowHandle dialog = Open(DLG_FILE_ERRORS, PkgFileErrors);
  Command(dialog, ID_PRINT);
  EXPECT_EQ(Shown(), std::vector<std::uint16_t>{shared::kMessagePrintFailed});
  EXPECT_TRUE(win::IsVisible(dialog));
  // The pointer must be the arrow again after a failed printout too.
  EXPECT_EQ(win::CurrentPointerShape(), win::PointerShape::Arrow);
}

TEST_F(PackageErrorsDialogTest, ADamagedListEndsTheWalk) {
  AddError(198, "A.DAT");
  AddError(198, "B.DAT");
  // The second entry points back at the first: the walk ends with the table, not in a loop.
  block().record().setU32(IL::kErrorEntries + EL::kSize + EL::kNext,
                          static_cast<std::uint32_t>(IL::kErrorEntries));
  const win::WindowHandle dialog = Open(DLG_FILE_ERRORS, PkgFileErrors);
  // Each visited entry gives two lines, head and body. The two linked entries are visited in turn
  // until as many have been taken as the table can hold.
  EXPECT_EQ(ListLines(dialog).size(), 2u * IL::kErrorEntryCount);
}

// The install dialog whose package read failed: the test answers dialog 402 while it runs.
constexpr win::MessageId kAnswerErrors = 0x7002;
// The button id with which the test answers dialog 402. It is a global because a dialog procedure
// has no parameter for it.
win::MessageResult theErrorsAnswer = 2;

win::MessageResult AnsweringInstSetup(win::WindowHandle dialog, win::MessageId message,
                                      win::Param p1, win::Param p2) {
  // Posted before InstSetup gets the message below: InstSetup runs dialog 402 before it returns,
  // so the answer has to be waiting already for that dialog's message loop to deliver it.
  if (message == shared::INSTM_CATALOG_FAILED)
    win::WindowMayBeGone(win::PostToWindow(dialog, kAnswerErrors, 0, 0));
  if (message == kAnswerErrors) {
    const win::WindowHandle errors = win::FindTopLevelWindow(DLG_FILE_ERRORS);
    EXPECT_NE(errors, win::kNoWindow) << "dialog 402 runs";
    win::WindowMayBeGone(win::PostToWindow(errors, win::msg::kCommand, theErrorsAnswer, 0));
    return 0;
  }
  return InstSetup(dialog, message, p1, p2);
}

TEST_F(PackageErrorsDialogTest, CancelOfAFaultyPackageSetsTheRunsResult) {
  AddError(100, "KEY");
  block().record().setI32(L::kUserActionMode,
                          language::ActionModeValue(language::ActionMode::Install));
  const win::WindowHandle dialog = Open(DLG_INSTALL, AnsweringInstSetup);
  std::ignore = win::SendToWindow(dialog, shared::INSTM_MENU_STATE, 0, 0);

  theErrorsAnswer = 2;
  // A first parameter of 0 leads to the error list, while the next test passes a message number.
  // The call returns only after dialog 402 has been answered, so the result can be checked at
  // once.
  std::ignore = win::SendToWindow(dialog, shared::INSTM_CATALOG_FAILED, 0, 0);
  EXPECT_EQ(block().resultCode(), 2070);
  EXPECT_TRUE(Shown().empty()) << "the errors are shown in the list, not as a message";
  EXPECT_TRUE(win::IsEnabled(Control(dialog, DID_OK))) << "the dialog is ready again";
}

TEST_F(PackageErrorsDialogTest, AnEngineMessageIsShownWithThePackageName) {
  block().record().setI32(L::kUserActionMode,
                          language::ActionModeValue(language::ActionMode::Install));
  std::ignore = block().record().setText(L::kPackageFileName, "D:\\PKG\\PRODUCT.PKG");
  const win::WindowHandle dialog = Open(DLG_INSTALL, AnsweringInstSetup);
  std::ignore = win::SendToWindow(dialog, shared::INSTM_CATALOG_FAILED, 112, 0);
  ASSERT_EQ(Shown(), std::vector<std::uint16_t>{112});
  EXPECT_NE(boxes_[0].text.find("D:\\PKG\\PRODUCT.PKG"), std::string::npos);
  // With a message number the message box takes the place of the error dialog; the two are not
  // shown together.
  EXPECT_EQ(win::FindTopLevelWindow(DLG_FILE_ERRORS), win::kNoWindow);
}

}  // namespace
}  // namespace installer::window_program::testing
