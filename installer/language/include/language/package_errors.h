// The errors found while reading a catalog or package file: a message number with at most two
// inserts, the line and the file's shown name. The reader records them here and reads on; the
// loader copies what the window program shows into the installer block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace installer::language {

// Message numbers of the package reader.
enum class PackageMessage : int {
  UnexpectedToken = 100,       // statement not allowed here, or a stray word, "*" or "="
  UnexpectedAfterComma = 101,  // a word or "*" after a comma
  BadValue = 102,              // keyword name; value
  EqualsAfterComma = 103,
  NoMemory = 104,
  KeywordTwice = 105,  // keyword name; statement name
  CannotOpen = 107,
  CannotClose = 108,
  RequiredKeywordMissing = 109,  // keyword name; statement name
  IncludeFailed = 110,           // the included file's source name
  ReadError = 117,
  NoEquals = 118,  // keyword name; text found
  MisplacedComma = 119,
  ValueTooLong = 120,      // keyword name; value read
  EndOfFileInValue = 121,  // keyword name; value read
  KeywordOfRejected = 122,
  MissingComma = 123,
  TooManyComponents = 126,  // "100"
};

struct PackageError {
  int message = 0;
  std::uint32_t line = 0;  // 0 when the error belongs to no line
  std::string insert1;
  std::string insert2;
  std::string fileName;
};

// Inserts and file names are cut to 255 bytes, and at most kKeptPackageErrors entries are kept
// (a hostile file cannot make the list grow without bound); `count` counts every error.
inline constexpr std::size_t kKeptPackageErrors = 100;
inline constexpr std::size_t kPackageErrorTextLimit = 255;

struct PackageErrorList {
  std::vector<PackageError> entries;
  int count = 0;
};

void RecordPackageError(PackageErrorList& list, PackageMessage message, std::uint32_t line,
                        std::string_view insert1 = {}, std::string_view insert2 = {},
                        std::string_view fileName = {});
// Appends the entries and the count of `from` to `to`.
void AppendPackageErrors(PackageErrorList& to, const PackageErrorList& from);

}  // namespace installer::language
