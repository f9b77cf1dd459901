// Private to the platform: names as the system sees them (code-page bytes) against names on the
// host disk (UTF-8), and the case folding used to find a name whatever its case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::detail {

// The UTF-8 host name of one code-page name. False when the result could not be a single host
// name (it would hold "/" or a NUL).
bool ToHostName(std::string_view name, std::uint16_t codePage, std::string& out);
// The code-page name of a host name. False when the host name has characters the code page
// cannot show: such a file cannot be named by the system.
bool FromHostName(std::string_view hostName, std::uint16_t codePage, std::string& out);
// Upper-cased by the code page's case map, for comparing names.
std::string FoldName(std::string_view name, std::uint16_t codePage);
// FoldName of `name` added to the end of `out`: a key built of many names needs no string for each.
void AppendFoldedName(std::string& out, std::string_view name, std::uint16_t codePage);
// Bytes of the character at `pos`: 2 for a double-byte pair, else 1.
std::size_t CharLength(std::string_view text, std::size_t pos, std::uint16_t codePage);

}  // namespace platform::detail
