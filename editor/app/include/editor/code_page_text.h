// Texts in the machine's code page are bytes in which a double-byte character takes two: they are
// cut and searched here without splitting such a character. A code page of 0 is the machine's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace editor::app {

// The longest start of `text` with at most `maxBytes` bytes that ends between two characters.
std::string_view CutAtCharacter(std::string_view text, std::size_t maxBytes,
                                std::uint16_t codePage = 0);

// Where the first or the last single-byte character of `characters` stands in `text`, never the
// second byte of a double-byte character (which may be "\"); npos when there is none.
std::size_t FindFirstCharacter(std::string_view text, std::string_view characters,
                               std::uint16_t codePage = 0);
std::size_t FindLastCharacter(std::string_view text, std::string_view characters,
                              std::uint16_t codePage = 0);

// Where the last "\" or "/" of a path is; npos when the path has none.
std::size_t LastPathSeparator(std::string_view path, std::uint16_t codePage = 0);
// Whether the path's last character is a "\" or "/" of its own.
bool EndsWithPathSeparator(std::string_view path, std::uint16_t codePage = 0);
// The directory with a "\" after it unless it ends with a separator already; empty stays empty.
std::string WithPathSeparator(std::string directory, std::uint16_t codePage = 0);

}  // namespace editor::app
