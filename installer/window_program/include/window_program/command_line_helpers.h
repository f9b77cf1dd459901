// Helpers of the command line: the help argument and the completion of relative paths.
#pragma once

#include <span>
#include <string_view>

namespace installer::window_program {

// 1 after showing the help document when the argument asks for help ("?", "/?", "-?"), else 0.
int CheckHelpArgument(std::string_view argument);
// Shows the installer's help document in the system's document viewer; 1.
int ShowHelpDocument();
// Completes a relative path (or a drive-relative one) in place with the current drive and
// directory; the buffer is 256 bytes with its terminator.
void MakePathAbsolute(std::span<char, 256> path);

}  // namespace installer::window_program
