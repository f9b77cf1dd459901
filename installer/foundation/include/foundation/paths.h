// Path helpers shared by the installer programs, and the operations that tie a package's file
// names to the product's source: choosing the source location for the source type, building
// the full source name of a file, deriving a local file name from a host or drive name.
//
// Outputs go to caller buffers (usually FILE_NAME_SIZE bytes); every output is terminated and
// cut to fit, never between the two bytes of a double-byte character. Inputs are texts that end
// at their end or at their first NUL, whichever comes first. All scans step over double-byte
// characters as pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace installer::foundation {

constexpr std::size_t FILE_NAME_SIZE = 256;  // file and location names, with the terminator

// The 16-bit source type of a package context.
enum class SourceType : std::uint16_t {
  Jq = 1,     // host of type JQ: location "JQ:", the name follows the location directly
  Kro = 2,    // host of type KRO: location "KRO:", "." before a name (none before "(member)")
  Zro = 3,    // host of type ZRO: location "ZRO:", "." before a name
  Drive = 4,  // drive or LAN directory: location "TRV:" or "DRIVE:", "\" before a name
};

// 1 when a file (also hidden, system or read-only; not a directory) matches the path or
// pattern; 0 for an empty text, no match or any search failure.
int FileExists(std::string_view path);

// The part after the last "\", else after the last ":", else the whole text.
const char* FileNamePart(const char* path);
char* FileNamePart(char* path);
std::string_view FileNamePart(std::string_view path);

// out = directory + "\" + name; the "\" is always added.
void JoinPath(std::string_view directory, std::string_view name, std::span<char> out);

// When the text after the path's last "\" holds a ".", cuts the path at that "\". Returns path.
char* StripFileName(char* path);

// Copies from `source` up to the stop character, the terminator, or out.size() bytes; a
// double-byte character goes as a whole or, when it no longer fits, not at all (the copy stops
// before it). When out.size() bytes were taken the output keeps the first out.size() - 1 of
// them (less the lead byte of a character that would be cut). Returns the position in the
// source where the copy stopped: the stop character, the terminator, or the first byte not
// taken.
const char* CopyUntil(const char* source, char stop, std::span<char> out);

// 1 when every character is 0 to 9 (also for the empty text), else 0.
int IsAllDigits(std::string_view text);

// The location for the source type out of a location text that may hold one location per
// type ("KRO:A.B; DRIVE: C:\PKG"); a text without the type's prefix is taken whole.
void SelectSourceLocation(SourceType type, std::string_view locationText, std::span<char> out);

// What the full source name of a package's file depends on.
struct SourcePathInputs {
  SourceType sourceType = SourceType::Drive;
  std::string_view hostLocation;     // the product's location text
  std::string_view catalogPath;      // directory the current catalog was read from
  std::string_view sourceDirectory;  // source directory from the command line; empty: none
};

// The full source name of a file named in a package.
void BuildSourcePath(const SourcePathInputs& inputs, std::string_view name, std::span<char> out);

// A local file name for a host or drive name: a base name by the source type, cut at its first
// ".", followed by `extension` (".PKG", ".MIF", ".$BK"). The base is one plain name: "/" and
// ":" in it, and "\" where it is not the trail byte of a double-byte character, become "_";
// since it holds no "." it can never be "." or "..".
void HostNameToLocal(std::string_view name, SourceType type, std::string_view extension,
                     std::span<char> out);

}  // namespace installer::foundation
