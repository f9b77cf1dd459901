// The file-errors dialog (402) that lists what the processing program found wrong in a catalog
// or package file, and the three forms of that list: the dialog's lines, a printout and lines in
// the error log only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/types.h"
#include "shared/inst_block.h"
#include "window/vkoipii_ids.h"

namespace installer::window_program {

using window::DLG_FILE_ERRORS;

enum class ErrorListForm : std::uint16_t { List = 1, Printer = 2, Log = 3 };

// An error text cut into its lines. A text with a head ("E1 (line 12):") becomes the head and a
// body line indented by the form's indentation; any other text is one body line as it stands.
struct ErrorTextLines {
  std::string head;  // empty when the text is not split
  std::string body;
};
// `indent` runs from text to text: 3 blanks before the first head, then the indentation of the
// form of the last text that had one.
ErrorTextLines SplitErrorText(std::string_view text, ErrorListForm form, std::size_t& indent);
// The body line as the printer gets it, with its CR LF: a line longer than 75 characters is
// wrapped once, its rest on a second line behind `indent` blanks.
std::string PrinterBodyLines(std::string_view body, std::size_t indent);

// Writes the error list whose header lies at `listOffset` of the block in the given form, every
// line also to the error log of the block's options. The list form fills list 550 of `dialog`.
// 0 when done; the printer form answers 1 when the machine has no print spooler, else the error
// code of the printer device.
std::uint16_t PrintPackageErrors(platform::win::WindowHandle dialog, const shared::InstBlock& block,
                                 std::size_t listOffset, ErrorListForm form);

// Runs dialog 402 over the block's package error list: 1 Retry, 2 Cancel, kDialogFailed when it
// cannot be opened.
platform::win::MessageResult OpenPackageErrors(platform::win::WindowHandle owner,
                                               const shared::InstBlock& block);

// Dialog procedure of 402; creation data: the installer block (0: the program's own).
platform::win::MessageResult PkgFileErrors(platform::win::WindowHandle dialog,
                                           platform::win::MessageId message,
                                           platform::win::Param p1, platform::win::Param p2);

}  // namespace installer::window_program
