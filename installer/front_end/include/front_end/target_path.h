// The form a target directory must have in the front end's dialogs.
#pragma once

#include <cstdint>
#include <string_view>

namespace installer::front_end {

// 0 for a drive letter and ":" ("C:") or one followed by "\" and a path without blanks and
// wildcards; 147 without the ":", 140 without the "\" or with a blank, 149 with "*" or "?".
std::uint16_t ValidateTargetPath(std::string_view path);

}  // namespace installer::front_end
