// The package reader: reads one catalog or package file into statement records, checks every
// keyword value, records each error by message number and reads on, and resolves the file's
// INCLUDE statements (each included file is read into a copy of the context and its records are
// spliced into the list right after the INCLUDE record).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "language/package_context.h"
#include "language/package_errors.h"
#include "language/package_keywords.h"

namespace installer::language {

enum class FileReadResult : std::uint8_t {
  Read,       // the whole file is in `contents`
  NotOpened,  // the file cannot be opened
  ReadError,  // opened, but reading failed after the bytes now in `contents`
};

// What the reader needs from the programs around it. Every member has a working default except
// the two questions to the window program: without `askUser` every question counts as Cancel.
struct PackageReadHooks {
  // Asks a question through the window program (message, three inserts, message-box style);
  // answers the button (2 Cancel) or -1 when there is no answer.
  std::function<int(std::uint32_t window, int message, std::string_view insert1,
                    std::string_view insert2, std::string_view insert3, int style)>
      askUser;
  // Brings a file from the source to `localPath`: 0 when it is there, else a message number.
  // A drive fetch may upper-case `sourceName` in place.
  std::function<int(std::string_view localPath, std::string& sourceName, std::string_view session,
                    std::uint8_t unpack, std::uint16_t sourceType, int kind)>
      fetchFile;
  // Reads a whole file by path. Default: the platform's files.
  std::function<FileReadResult(std::string_view path, std::string& contents)> readFile;
  // Pause between tries to open a file. Default: the platform's sleep.
  std::function<void(int milliseconds)> wait;
  // Clears a file's read-only attribute after a fetch. Default: the platform's attributes.
  std::function<void(std::string_view path)> clearReadOnly;

  std::string installDirectory;  // the installer's directory; fetched includes go below it
  std::string iniDirectory;      // the installer block's INI directory (catalog fetches)
  std::string sourceDirectory;   // the command line's source directory; empty for none
  std::int32_t actionCode = 0;   // the installer block's action code; 6 reads a saved copy
  int openTries = 10;
  int openRetryWaitMs = 100;
  ReadAllowance limits;  // what one read, its included files with it, may take
};

inline constexpr int kMaxIncludeDepth = 5;
// Included files read in one outermost read at most; a further INCLUDE fails like a file that
// cannot be read (110). Five levels of files that each include many others would otherwise
// multiply into an endless read.
inline constexpr int kMaxIncludedReads = 1000;
inline constexpr int kIncludeChainQuestion = 169;
inline constexpr int kIncludeChainStyle = 70;   // Cancel button, error icon
inline constexpr int kRetryCancelStyle = 8258;  // Retry and Cancel, error icon, Help
inline constexpr int kDiskFullQuestion = 219;   // asked for the fetch result 112

// Results of ParsePackageFile and ReadPackageWithIncludes.
enum : int { kReadWithoutErrors = 0, kReadWithErrors = 1, kNotOpened = 2 };

// Reads one file (no INCLUDE resolution). `shownName` names the file in messages. Catalog mode
// allows only PACKAGE, CATALOG and INCLUDE; package mode every statement but PACKAGE and
// CATALOG. A read that passes its limits or runs out of memory ends with 104 and no records;
// std::bad_alloc never leaves the reader.
int ParsePackageFile(std::string_view fileName, std::string_view shownName, PackageContext& context,
                     PackageErrorList& errors, bool keepComments, bool catalog,
                     const PackageReadHooks& hooks = {});

// The same over bytes already in memory. `readErrorAtEnd` says that reading stopped at a read
// error after these bytes (message 117).
int ParsePackageText(std::string_view contents, std::string_view shownName, PackageContext& context,
                     PackageErrorList& errors, bool keepComments, bool catalog,
                     bool readErrorAtEnd = false);

// Reads a file and, recursively, its included files (at most 5 files in a chain, none twice).
// `componentTotal` is the running COMPONENT total; `errorFlag` becomes 1 when any file had
// errors. The context holds the whole list afterwards. In package mode the files read go to
// `packageFiles`: the first file's name part when the list is empty, then every INCLUDE's name.
int ReadPackageWithIncludes(std::uint32_t window, std::string_view fileName,
                            PackageContext& context, PackageErrorList& errors, bool fetch,
                            bool catalog, bool keepComments, std::int32_t& componentTotal,
                            int& errorFlag, std::vector<std::string>& packageFiles,
                            const PackageReadHooks& hooks = {});

// The condition texts one read last found valid: a package gives most of its files the same few
// conditions, so a read checks each of them once.
struct ValidConditions {
  std::array<std::string, 4> texts;  // a valid condition is never empty
  std::size_t next = 0;
};

// 1 accepted, 0 rejected. May rewrite the value (EXITWHEN action letters, DRIVEONLY upper case).
// `remembered`, when given, keeps the conditions found valid for the next values of the read.
int ValidateKeywordValue(const StatementEntry* statement, const KeywordEntry* keyword,
                         std::string& value, ValidConditions* remembered = nullptr);

// Seen flags of the keywords of the statement being read, by index in its keyword table.
using SeenKeywords = std::array<bool, 64>;

// Records 109 for every required keyword not seen (on `line`); clears the seen flags either way.
// 1 when one was missing, else 0; nothing happens without a statement.
int CheckRequiredKeywords(const StatementEntry* statement, SeenKeywords& seen, std::uint32_t line,
                          std::string_view shownName, PackageErrorList& errors);

// A value made only of the letters i, u, d, r (either case) and blanks, with at least one
// letter, becomes their words joined by " || " (i INSTALL, u UPDATE, d DELETE, r RESTORE).
void ExpandActionLetters(std::string& value);

// Copies the present, non-empty PATH and OPTIONS texts of the whole list into the context's
// bytes; later records overwrite earlier ones.
void ApplyPathAndOptions(PackageContext& context);

}  // namespace installer::language
