// What the ADDCONFIG and UPDATECONFIG code shares: keyword values, the search for a line by a
// search text, the test whether a line sets a variable, and reading a target file's lines.
#pragma once

#include <string>
#include <string_view>

#include "engine/edited_files.h"
#include "engine/text_lines.h"

namespace installer::engine::config {

inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::size_t kLineLimit = 1024;

// A keyword value such as "FIRST" or "BEFORE", whatever its case.
bool IsWord(std::string_view value, std::string_view word);
bool IsYes(std::string_view value);

// "REM " at the start of the key, in any case.
bool IsRemark(std::string_view key);

// The line whose key holds `search`, from the top with the occurrence word "FIRST", else from
// the bottom; remarks are passed over unless the search text names a remark itself.
TextLine* FindSearchStringLine(std::string_view search, std::string_view occurrence,
                               const LineList& lines, bool caseSensitive);

// The line's key sets the variable `name` (its part before "=", blanks at the end aside).
bool SameVariable(std::string_view lineKey, std::string_view name, bool caseSensitive);

// The text without the blanks and TABs at its end.
std::string_view WithoutTrailingBlanks(std::string_view text);

// Reads the lines of a selected file that have not been read yet. 0; 131 when the file stays
// unreadable; 134 when it is no text file, told with message 134 (the selection is cleared in
// both cases); 163.
int ReadTargetFile(EditingState& editing, EditedFile& file, const QuestionAsker& ask);

// Cuts the text at its first CR or LF: a text that goes into a line never starts another one.
void CutAtLineBreak(std::string& text);

// The write-now pass of a statement with CHANGENOW: 163 only on lack of memory, since the writer
// reports a file it left unwritten itself.
int WriteNowPass(EditingState& editing, const QuestionAsker& ask);

}  // namespace installer::engine::config
