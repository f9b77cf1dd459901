// The pieces of a response-file run: the search for the files its statements name, the operands
// of a statement's value, and a user exit run as a session of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace installer::window_program {

// The directories a statement's file may come from besides the current directory and the search
// lists of the environment.
struct SearchPlaces {
  std::string_view programDirectory;  // the window program's own directory
  std::string_view responseFile;      // the response file being read
  std::string_view includeDirectory;  // the options' response directory (may be empty)
};

// Looks for the file a statement names; on success `name` holds the path found. For "INCLUDE":
// the name as written (when it holds a directory), the current directory, the include directory,
// then PATH and DPATH; a name with wildcards takes the first match. For "USEREXIT" a program is
// taken only from the program's directory, the response file's directory or the include
// directory (a name with a drive or a leading backslash only where it says), never by wildcards:
// a program found elsewhere could be anyone's.
bool SearchFileAlongPaths(std::string& name, std::string_view keyword, const SearchPlaces& places);

// The next operand of a statement's value: leading blanks are skipped, and the operand runs to the
// next blank or the end of the value, at most `width` - 1 characters (the rest of an overlong
// operand is passed over). An operand that begins with a double quote runs to the next one and is
// given without its quotes. `cursor` is left after the operand.
std::string GetOperand(std::string_view& cursor, std::size_t width);

// Every operand of the text, one by one.
std::vector<std::string> SplitOperands(std::string_view text);

// Runs the program as a child session and waits for its end, answering the window thread's
// message queue meanwhile when the installer variable VKOIHAB names the program's window system.
// A command file (".CMD") runs through the system's command processor. The arguments reach the
// program one by one as they are. The session's result code; 0 when the session ended without
// one; 1 without a program; or the system's error code when the session could not be started or
// waited for.
std::uint16_t RunInSession(std::string_view program, std::span<const std::string> arguments);

}  // namespace installer::window_program
