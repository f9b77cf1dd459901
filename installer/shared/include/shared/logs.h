// The installer's logs: a line appender that two programs may use on one file at the same
// time, the error log and history log writers, and the choice of a default error log.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace installer::shared {

// Appends the text as a line of its own (with CR LF, except after a text of exactly Ctrl-Z)
// after the file's last line; a final Ctrl-Z of the file is removed first. The file is created
// when missing. While another program holds the file the append waits and tries again a bounded
// number of times. 0, or the file system's error code.
std::uint16_t AppendLine(std::string_view fileName, std::string_view text);

// Time stamp, two blanks and the text, appended to the file ("VKOINSTS.OUT" in the current
// directory when the name is empty).
std::uint16_t WriteHistoryLine(std::string_view fileName, std::string_view text);

// As WriteHistoryLine, to the history log; an empty or "\n" text goes without stamp; nothing is
// written (and 0 returned) when no log is named.
std::uint16_t WriteLogLine(std::string_view logName, std::string_view text);

// The default error log when none is named: "\TRV\INSTALL\INST_L1.LOG" on the boot drive when
// that is a local fixed disk and a line of one blank can be appended to it. `errorLog` is the
// options' error-log field (terminated text); 1 when the name was chosen and stored, else 0.
int SetupL1Log(std::span<char> errorLog);
// The fallback: "\INST_L1.LOG" in the root of the program's drive (the first two characters of
// `programDirectory`).
int SetupL1LogOnDrive(std::span<char> errorLog, std::string_view programDirectory);

}  // namespace installer::shared
