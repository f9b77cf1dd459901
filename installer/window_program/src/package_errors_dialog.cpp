// The file-errors dialog (402) and the list walk that gives the package errors as list lines, as
// a printout or as error-log lines only.
#include "window_program/package_errors_dialog.h"
#include "shared/message_ids.h"

#include <span>
#include <tuple>

#include "dialog_kit.h"
#include "foundation/dbcs.h"
#include "platform/printer.h"
#include "platform/res/resource_library.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/command_line_options.h"
#include "shared/logs.h"
#include "window/inst_message.h"
#include "window_program/program_state.h"
#include "window_program/unattended.h"

namespace installer::window_program {
namespace {

namespace win = platform::win;
namespace kit = dialog_kit;
using EL = shared::PackageErrorEntryLayout;
using LL = shared::PackageErrorListLayout;
using IL = shared::InstBlockLayout;
using win::MessageId;
using win::MessageResult;
using win::Param;
using win::WindowHandle;

using window::DID_CANCEL;
using window::DID_OK;
using window::STR_FILE_ERRORS;
using window::file_errors_dialog::ID_ERROR_LIST;
using window::file_errors_dialog::ID_PRINT;

// Indent in force before any text with a head has been split. SplitErrorText replaces it with the
// indent of the form at the first head.
constexpr std::size_t kFirstIndent = 3;
constexpr std::size_t kListIndent = 18;
constexpr std::size_t kPrinterIndent = 9;
constexpr std::size_t kLogIndent = 3;
// A head of exactly this length is taken for part of the text, not a head.
constexpr std::size_t kUnsplitHeadLength = 50;
// A body of up to 75 characters stays on one line. A longer one is broken within its first 74, so
// the two limits differ by one.
constexpr std::size_t kPrinterLineLength = 75;
constexpr std::size_t kPrinterCutLength = 74;
constexpr std::size_t kTitleIndent = 27;
constexpr std::string_view kNewLine = "\r\n";
constexpr std::string_view kTitleGap = "\r\n\r\n\r\n";

// One error dialog at a time.
struct ErrorsDialogState {
  // Borrowed, not owned: the block must outlive the dialog. It is null until Initialise sets it,
  // and Print uses it without a test.
  const shared::InstBlock* block = nullptr;
  std::span<const std::byte> options;
};
ErrorsDialogState theErrors;

std::size_t FormIndent(ErrorListForm form) {
  switch (form) {
    case ErrorListForm::List:
      return kListIndent;
    case ErrorListForm::Printer:
      return kPrinterIndent;
    default:
      return kLogIndent;
  }
}

// The colon that ends the head: the first one after the first ")", or the first one when the
// text has no ")"; npos when there is none.
std::size_t HeadEnd(std::string_view text) {
  // A colon before the bracket is skipped, so a drive letter does not end the head. In "C:
  // FILE(12): text" the bracket is at 10 and the result is 11, not 1. A text with a bracket but no
  // colon behind it has no head, even if a colon comes earlier.
  const std::size_t bracket = foundation::DbcsStrChr(text, ')');
  if (bracket == std::string_view::npos)
    return foundation::DbcsStrChr(text, ':');
  const std::size_t colon = foundation::DbcsStrChr(text.substr(bracket + 1), ':');
  return colon == std::string_view::npos ? colon : bracket + 1 + colon;
}

// The entries of a list lie in the block's entry table; a link elsewhere (a damaged list) ends
// the walk, and so does a walk longer than the table.
bool IsEntryOffset(std::uint32_t offset) {
  // Must come before the subtraction, which is unsigned and would wrap to a large number for a
  // smaller offset.
  if (offset < IL::kErrorEntries)
    return false;
  const std::size_t relative = offset - IL::kErrorEntries;
  // The offset must fall on the start of an entry, not merely inside the table: two entry sizes
  // past the start is accepted, one byte more is not.
  return relative % EL::kSize == 0 && relative / EL::kSize < IL::kErrorEntryCount;
}

std::string EntryText(const foundation::FixedRecord& entry) {
  // The engine fills insert 1, insert 2, the file name and the line for the message's %1 to %4.
  const shared::MessageInserts inserts{entry.text(EL::kInsert1), entry.text(EL::kInsert2),
                                       entry.text(EL::kFileName), entry.text(EL::kLine)};
  return window::LoadMessageText(entry.i32(EL::kMessage), inserts, shared::kMessageTextSize);
}

// An empty log name means that no error log is wanted, and the line is dropped.
void LogLine(std::string_view errorLog, std::string_view line) {
  if (!errorLog.empty())
    std::ignore = shared::WriteHistoryLine(errorLog, line);  // the list is shown all the same
}

// The printer side of a walk: the job and its first failure.
struct Printout {
  platform::PrintJob job;
  platform::Error error = platform::Error::None;

  // After the first failure, later writes do nothing and the first error is kept. A caller can
  // therefore write several pieces in a row and test the error once at the end.
  void write(std::string_view bytes) {
    if (!platform::Failed(error))
      error = job.write(bytes);
  }
};

// A failure may come from opening the job or from writing the title. Either is returned, and the
// caller closes the job in both cases.
platform::Error OpenPrintout(Printout& printout) {
  if (const platform::Error e = printout.job.open(); platform::Failed(e))
    return e;
  printout.write(kTitleGap);
  printout.write(std::string(kTitleIndent, ' '));
  printout.write(kit::LoadText(STR_FILE_ERRORS, 1024));
  printout.write(kTitleGap);
  return printout.error;
}

void AddListLine(WindowHandle dialog, std::string_view line) {
  // A line the list cannot take leaves the others shown.
  std::ignore = win::InsertListItem(win::ControlOf(dialog, ID_ERROR_LIST), win::kInsertEnd, line);
}

// Each line goes to the error log whatever the form, and in addition to the list or the printer
// for those two forms. The indent is passed by reference through the whole walk: a text without a
// head leaves it alone, so its continuation line is indented like that of the entry before it.
void WriteEntry(WindowHandle dialog, std::string_view text, ErrorListForm form, std::size_t& indent,
                std::string_view errorLog, Printout& printout) {
  const ErrorTextLines lines = SplitErrorText(text, form, indent);
  if (!lines.head.empty()) {
    LogLine(errorLog, lines.head);
    if (form == ErrorListForm::List)
      AddListLine(dialog, lines.head);
    if (form == ErrorListForm::Printer)
      printout.write(lines.head + std::string(kNewLine));
  }
  LogLine(errorLog, lines.body);
  if (form == ErrorListForm::List)
    AddListLine(dialog, lines.body);
  if (form == ErrorListForm::Printer)
    printout.write(PrinterBodyLines(lines.body, indent));
}

std::span<const std::byte> OptionsOf(const shared::InstBlock& block) {
  // The opener names the options behind the list header: the block's own copy of them.
  const std::uint32_t offset = block.record().u32(IL::kOptionsAddress);
  // Any other value in the header selects the program's own options.
  if (offset == IL::kCommandLineOptions)
    return block.commandLineOptions();
  return Program().options;
}

MessageResult Initialise(WindowHandle dialog, Param creationData) {
  theErrors.block = &kit::BlockOf(creationData);
  theErrors.options = OptionsOf(*theErrors.block);
  kit::SetupSystemMenu(dialog);
  kit::CenterWindow(dialog);
  // The options must be in place before this call. An answer of 0 collapses the dialog and skips
  // the walk, so the list stays empty and no log lines are written from here.
  const std::uint16_t interactive =
      DriveUnattended(dialog, UnattendedStep::ErrorDialogOpens, theErrors.options,
                      reinterpret_cast<std::intptr_t>(theErrors.block));
  if (interactive != 0) {
    std::ignore = PrintPackageErrors(dialog, *theErrors.block, IL::kErrorList,
                                     ErrorListForm::List);  // the list form always ends with 0
  } else {
    win::Rect saved;
    CollapseWindow(dialog, saved);
  }
  return 0;
}

void Print(WindowHandle dialog) {
  win::SetPointerShape(win::PointerShape::Wait);
  // The printer form never touches a dialog, so no window is passed. The list on the screen stays
  // as it is.
  const std::uint16_t result =
      PrintPackageErrors(win::kNoWindow, *theErrors.block, IL::kErrorList, ErrorListForm::Printer);
  if (result != 0) {
    std::ignore = window::ShowInstMessage(dialog, shared::kMessagePrintFailed, "", "", "", "",
                                          window::STYLE_HELP_ERROR_CANCEL);  // only Cancel
  }
  win::SetPointerShape(win::PointerShape::Arrow);
}

}  // namespace

ErrorTextLines SplitErrorText(std::string_view text, ErrorListForm form, std::size_t& indent) {
  const std::size_t colon = HeadEnd(text);
  // A head of 50 characters, with its colon at index 49, is left joined to the text. The indent
  // then keeps its earlier value, as it does when there is no colon.
  if (colon == std::string_view::npos || colon + 1 == kUnsplitHeadLength)
    return {{}, std::string(text)};
  indent = FormIndent(form);
  // The colon stays with the head, and a blank after it stays with the body. For the list form,
  // "FILE(12): bad" gives "FILE(12):" and a body of 18 blanks followed by " bad".
  return {std::string(text.substr(0, colon + 1)),
          std::string(indent, ' ') + std::string(text.substr(colon + 1))};
}

std::string PrinterBodyLines(std::string_view body, std::size_t indent) {
  if (body.size() <= kPrinterLineLength)
    return std::string(body) + std::string(kNewLine);
  // Looks for the last blank among the first 74 characters. With a body of 80 and that blank at
  // index 70, the first line has 70 characters, and the second has the indent and the remaining
  // 10, beginning with the blank. Without a blank, the cut falls at 74.
  std::size_t cut = body.substr(0, kPrinterCutLength).rfind(' ');
  if (cut == std::string_view::npos)
    cut = kPrinterCutLength;
  return std::string(body.substr(0, cut)) + std::string(kNewLine) + std::string(indent, ' ') +
         std::string(body.substr(cut)) + std::string(kNewLine);
}

// Returns 0 on success, 1 when the spooler is not enabled, and otherwise the platform's code for
// the first printing error. Nothing but the printer form can fail, as the job is opened for that
// form alone.
std::uint16_t PrintPackageErrors(WindowHandle dialog, const shared::InstBlock& block,
                                 std::size_t listOffset, ErrorListForm form) {
  std::size_t indent = kFirstIndent;
  Printout printout;
  if (form == ErrorListForm::Printer) {
    if (!platform::IsSpoolerEnabled())
      return 1;
    if (const platform::Error e = OpenPrintout(printout); platform::Failed(e)) {
      platform::BestEffort(printout.job.close());
      return platform::Code(e);
    }
  }
  const std::string errorLog(shared::CommandLineOptions(block).errorLog());
  const foundation::FixedRecord list = block.record().sub(listOffset, LL::kSize);
  std::uint32_t offset = list.u32(LL::kHead);
  // The count limits a list whose links form a circle: each link would pass the offset test, but
  // the walk stops after as many entries as the table holds.
  for (std::size_t walked = 0; IsEntryOffset(offset) && walked < IL::kErrorEntryCount; ++walked) {
    const foundation::FixedRecord entry = block.record().sub(offset, EL::kSize);
    WriteEntry(dialog, EntryText(entry), form, indent, errorLog, printout);
    // Tested after each entry, so a failed printout stops the walk at once and the remaining
    // entries are not logged either. The result of closing is dropped here, because the earlier
    // error is the one to report.
    if (platform::Failed(printout.error)) {
      platform::BestEffort(printout.job.close());
      return platform::Code(printout.error);
    }
    offset = entry.u32(EL::kNext);
  }
  switch (form) {
    case ErrorListForm::List:
      std::ignore = win::SelectListItem(win::ControlOf(dialog, ID_ERROR_LIST), 0);  // may be empty
      return 0;
    case ErrorListForm::Printer:
      // The job's closing can fail too, and that failure becomes the result even though every line
      // was written.
      return platform::Code(printout.job.close());
    default:
      return 0;
  }
}

MessageResult OpenPackageErrors(WindowHandle owner, const shared::InstBlock& block) {
  // Stored before the dialog runs, because Initialise calls OptionsOf, which compares this value
  // to choose the block's own options.
  block.record().setU32(IL::kOptionsAddress, static_cast<std::uint32_t>(IL::kCommandLineOptions));
  win::DialogTemplate dialogTemplate;
  if (Program().resources.loadDialog(DLG_FILE_ERRORS, dialogTemplate) !=
      platform::res::ResourceError::None) {
    return win::kDialogFailed;
  }
  return win::RunModalDialog(owner, dialogTemplate, PkgFileErrors, reinterpret_cast<Param>(&block));
}

MessageResult PkgFileErrors(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kInitDialog:
      return Initialise(dialog, p2);
    case win::msg::kCommand:
      switch (win::LowHalf(p1)) {
        case DID_OK:
        case DID_CANCEL:
          // The dialog ends with the identifier of the button as its result, so the opener can
          // tell OK from Cancel.
          win::WindowMayBeGone(win::FinishDialog(dialog, win::LowHalf(p1)));
          return 0;
        case ID_PRINT:
          Print(dialog);
          return 0;
        default:
          return 0;
      }
    case win::msg::kClose:
      // Closing the window takes the same path as Cancel, so the dialog ends with DID_CANCEL
      // before the default handling sees the message.
      std::ignore =
          win::SendToWindow(dialog, win::msg::kCommand, DID_CANCEL, 0);  // Cancel answers 0
      return win::DefaultDialogProc(dialog, message, p1, p2);
    default:
      if (kit::IsHelpNotice(message))
        return kit::HelpNotice(dialog, message, p1);
      return win::DefaultDialogProc(dialog, message, p1, p2);
  }
}

}  // namespace installer::window_program
