// The response file: one statement a line that fills the rest of the options, sets installer
// variables, copies files, runs user exits and includes further response files. What a file set
// before an error stays set.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/dbcs.h"
#include "foundation/fixed_record.h"
#include "foundation/paths.h"
#include "foundation/variables.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/path.h"
#include "shared/command_line_options.h"
#include "shared/logs.h"
#include "shared/message_ids.h"
#include "user_exit.h"
#include "window_program/command_line.h"
#include "window_program/response_file.h"

namespace installer::window_program {

namespace {

using foundation::FixedRecord;
using foundation::TextField;
using OL = shared::CommandLineOptionsLayout;

// Reads a response file and carries out its statements one by one, writing into the caller's
// option record, the variables and the logs. RunResponseFile starts a Run, ReadResponseFile loads
// one file, ReadLines numbers and parses its lines, and Carry acts on each statement; an INCLUDE
// leads back into ReadResponseFile, so nesting is plain recursion. The Run holds what the levels
// share: the options, the stack of open files and the stop position. The first non-zero message id
// ends all levels, and the stop position then names the innermost file. The search and operand
// helpers at the end also serve callers outside.
constexpr std::size_t kMaxOpenFiles = 5;
// Longest piece LinesOf hands out at once; the rest of a longer line becomes the next piece and is
// parsed as a line of its own.
constexpr std::size_t kLineLength = 1024;
constexpr std::size_t kKeywordLength = 79;
constexpr std::size_t kComponentNameLength = 60;
constexpr std::size_t kMaxComponents = 100;
// One more than the 1,024 bytes an operand may have, because GetOperand keeps width - 1.
constexpr std::size_t kNameSize = 1025;
constexpr std::size_t kAuxCount = 18;
// Files, hidden and system ones too; never directories.
constexpr std::uint32_t kFilesOnly = platform::attr::kHidden | platform::attr::kSystem;

// ---- Finding files ------------------------------------------------------------------------------

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// The search goes by characters, since the second byte of a double-byte character can have the
// value of a backslash.
bool HasBackslash(std::string_view name) {
  return foundation::DbcsStrChr(name, '\\') != std::string_view::npos;
}

// Puts a backslash between the parts only where the directory lacks one. An empty directory gives
// the bare name, and an empty name gives the directory with its closing backslash, which
// CurrentDirectoryPath uses.
std::string Joined(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '\\')
    path.push_back('\\');
  return path.append(name);
}

// A path that cannot be made full is still usable as given, so the failure is not reported.
std::string FullOrAsIs(const std::string& path) {
  std::string full;
  return platform::Failed(platform::FullPath(path, full)) ? path : full;
}

// The first file that matches the pattern: the pattern's directory followed by the name found.
std::optional<std::string> FirstMatch(std::string_view pattern) {
  platform::DirectorySearch search;
  platform::FileInfo found;
  if (platform::Failed(search.first(pattern, kFilesOnly, found)))
    return std::nullopt;
  // Cuts the name off the pattern and puts the found one in its place: "C:\CFG\*.RSP" with A.RSP
  // found gives "C:\CFG\A.RSP".
  const std::string_view name = foundation::FileNamePart(pattern);
  return std::string(pattern.substr(0, pattern.size() - name.size())) + found.name;
}

// Drive, colon and directory, ending in a backslash so that a name can follow at once. Empty when
// the directory cannot be read; FindIncludeFile then leaves this place out.
std::string CurrentDirectoryPath() {
  const char drive = platform::CurrentDrive();
  std::string directory;
  if (platform::Failed(platform::CurrentDirectory(drive, directory)))
    return {};
  return Joined(std::string(1, drive) + ":" + directory, "");
}

// Tries the directories of a semicolon-separated environment variable from left to right. An unset
// variable counts as an empty list.
std::optional<std::string> AlongSearchList(std::string_view variable, std::string_view name) {
  const std::optional<std::string> list = platform::EnvironmentValue(variable);
  std::string_view rest = list ? std::string_view(*list) : std::string_view();
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find(';'), rest.size());
    const std::string_view entry = rest.substr(0, end);
    // The min covers the last entry, which has no semicolon. For "C:\A;;D:\B" the entries are
    // "C:\A", an empty one and "D:\B"; the empty one is skipped, as joining it would search for
    // the bare name.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (entry.empty())
      continue;
    if (auto match = FirstMatch(Joined(entry, name)))
      return FullOrAsIs(*match);
  }
  return std::nullopt;
}

// The first match wins: the name as written if it has a backslash, then the current directory, the
// include directory, PATH and DPATH. A name with a backslash that matches nothing as written is
// still tried below the other places. Wildcards are allowed and take the first file found.
std::optional<std::string> FindIncludeFile(std::string_view name, const SearchPlaces& places) {
  if (HasBackslash(name)) {
    if (auto match = FirstMatch(name))
      return match;
  }
  if (const std::string current = CurrentDirectoryPath(); !current.empty()) {
    if (auto match = FirstMatch(current + std::string(name)))
      return match;
  }
  if (!places.includeDirectory.empty()) {
    if (auto match = FirstMatch(Joined(places.includeDirectory, name)))
      return match;
  }
  for (const std::string_view list : {"PATH", "DPATH"}) {
    if (auto found = AlongSearchList(list, name))
      return found;
  }
  return std::nullopt;
}

// The name is made full first, so that a response file given without a directory still yields one.
// The closing backslash stays.
std::string DirectoryOf(std::string_view file) {
  const std::string full = FullOrAsIs(std::string(file));
  const std::string_view name = foundation::FileNamePart(full);
  return full.substr(0, full.size() - name.size());
}

// Unlike an include file, an exit must be named exactly: a wildcard or an empty name finds
// nothing. PATH and DPATH are not searched.
std::optional<std::string> FindUserExit(std::string_view name, const SearchPlaces& places) {
  if (name.empty() || HasWildcards(name))
    return std::nullopt;
  // A leading backslash or a drive ties the name to one place, with no search after a miss.
  // "SUB\X.EXE" is not tied and is joined to each directory.
  const bool placed = name.front() == '\\' || (name.size() >= 2 && name[1] == ':');
  if (placed) {
    if (foundation::FileExists(name) == 0)
      return std::nullopt;
    return FullOrAsIs(std::string(name));
  }
  // Kept in a local because the list below holds only a view of it.
  const std::string responseDirectory = DirectoryOf(places.responseFile);
  for (const std::string_view directory :
       {places.programDirectory, std::string_view(responseDirectory), places.includeDirectory}) {
    if (directory.empty())
      continue;
    if (const std::string path = Joined(directory, name); foundation::FileExists(path) != 0)
      return FullOrAsIs(path);
  }
  return std::nullopt;
}

// ---- Statements ---------------------------------------------------------------------------------

void SkipBlanks(std::string_view& text) {
  while (!text.empty()) {
    const int blank = foundation::BlankLengthAt(text);
    if (blank == 0)
      return;
    // A blank can be longer than one byte; the min keeps the cut inside a text that ends in the
    // middle of one.
    text.remove_prefix(std::min<std::size_t>(static_cast<std::size_t>(blank), text.size()));
  }
}

struct Statement {
  std::string keyword;  // upper case
  std::string name;     // as written
  std::string value;
};

// Nothing for a line that carries no statement.
std::optional<Statement> ParseStatement(std::string_view line) {
  if (line.empty() || line.front() == '*' || line.front() == ';')
    return std::nullopt;
  const std::size_t equal = foundation::DbcsStrChr(line, '=');
  // Without an equal sign this is the whole line, and the value stays empty.
  std::string_view keyword = line.substr(0, equal);
  keyword = keyword.substr(0, foundation::CutAtCharacter(keyword, kKeywordLength));
  Statement statement{{}, std::string(keyword), {}};
  foundation::TrimRight(statement.name);
  if (equal != std::string_view::npos) {
    // "COPY=" is passed over here, while "COPY" alone, or "COPY=" followed by blanks, goes on with
    // an empty value and Carry refuses it.
    if (equal + 1 == line.size())
      return std::nullopt;
    statement.value = std::string(line.substr(equal + 1));
    foundation::TrimLeft(statement.value);
    foundation::TrimRight(statement.value);
  }
  if (statement.name == ")")
    return std::nullopt;
  statement.keyword = statement.name;
  foundation::UpperCaseNls(statement.keyword);
  return statement;
}

// State shared by all nesting levels. The option record is written through even where the Run is
// const.
struct Run {
  FixedRecord options;
  ResponseFileStop& stop;
  std::vector<std::string> open;  // the files being read, outermost first
};

// Declared ahead because Include calls it and it reaches Include again through ReadLines and
// Carry.
std::uint16_t ReadResponseFile(Run& run, std::string_view fileName);

void WriteHistory(const Run& run, std::string_view text) {
  std::ignore = shared::WriteLogLine(run.options.text(OL::kHistoryLog), text);  // no gate
}

// Gives 1 for the first word, 0 for the second and nothing for other text; case does not matter.
std::optional<std::int16_t> ChoiceOf(std::string_view value, std::string_view one,
                                     std::string_view zero) {
  std::string upper(value);
  foundation::UpperCaseNls(upper);
  if (upper == one)
    return 1;
  if (upper == zero)
    return 0;
  return std::nullopt;
}

// AUX1 to AUX18 map to array places 0 to 17. The number must be written plainly: "AUX01" matches
// nothing here, and Carry then treats it as a variable.
std::optional<TextField> DirectoryField(std::string_view keyword) {
  if (keyword == "FILE")
    return OL::kFileDirectory;
  if (keyword == "WORK")
    return OL::kWorkDirectory;
  for (std::size_t n = 1; n <= kAuxCount; ++n) {
    if (keyword == "AUX" + std::to_string(n))
      return foundation::TextArrayField(OL::kAuxDirectory1, n - 1);
  }
  return std::nullopt;
}

std::optional<std::size_t> ChoiceField(std::string_view keyword) {
  if (keyword == "OVERWRITE")
    return OL::kOverwrite;
  if (keyword == "SAVEBACKUP")
    return OL::kSaveBackup;
  if (keyword == "DELETEBACKUP")
    return OL::kDeleteBackup;
  return std::nullopt;
}

// The field is a list in which a line feed ends each name, so counting line feeds counts
// components. Names are cut to 60 bytes at a character boundary, and a repeated name is added
// again.
std::uint16_t AddComponent(const Run& run, std::string_view name) {
  const std::string_view list = run.options.text(OL::kComponents);
  if (static_cast<std::size_t>(std::count(list.begin(), list.end(), '\n')) >= kMaxComponents)
    return shared::kMessageTooManyComponents;
  std::string longer(list);
  longer.append(name.substr(0, foundation::CutAtCharacter(name, kComponentNameLength)));
  longer.push_back('\n');
  // A hundred names of full length fill the field but for the last line feed: the name is whole.
  std::ignore = run.options.setText(OL::kComponents, longer);
  return 0;
}

// A failed copy does not stop the response file. The statement goes to the history with its return
// code, as in ", rc=0", and on failure to the error log too if one is set.
void CopyFile(const Run& run, std::string_view line, std::string_view value) {
  std::string_view cursor = value;
  const std::string source = GetOperand(cursor, kNameSize);
  const std::string target = GetOperand(cursor, kNameSize);
  const platform::Error e = platform::CopyFile(source, target);
  char code[16];
  std::snprintf(code, sizeof code, ", rc=%d", static_cast<int>(platform::Code(e)));
  const std::string text = std::string(line) + code;
  WriteHistory(run, text);
  if (const std::string_view errorLog = run.options.text(OL::kErrorLog);
      platform::Failed(e) && !errorLog.empty()) {
    std::ignore = shared::WriteHistoryLine(errorLog, text);  // the history log has it too
  }
}

// Needs an open file, since back() takes the innermost one. ReadResponseFile ensures this by
// adding the file before it reads any line.
SearchPlaces PlacesOf(const Run& run) {
  return {run.options.text(OL::kProgramDirectory), run.open.back(),
          run.options.text(OL::kResponseDirectory)};
}

// An include file that is not found is passed over without an error, whereas one that is found but
// cannot be opened stops the run.
std::uint16_t Include(Run& run, std::string_view line, std::string_view value) {
  std::string name(value);
  if (!SearchFileAlongPaths(name, "INCLUDE", PlacesOf(run)))
    return 0;
  WriteHistory(run, line);
  return ReadResponseFile(run, name);
}

bool NeedsValue(std::string_view keyword) {
  return keyword == "COPY" || keyword == "USEREXIT" || keyword == "INCLUDE" || keyword == "COMP" ||
         DirectoryField(keyword).has_value();
}

// Returns 0 to go on or a message id to stop. A keyword that matches none of the cases sets a
// variable under the name as written, so a new keyword must be tested before that last step.
std::uint16_t Carry(Run& run, std::string_view line, const Statement& s) {
  const FixedRecord& options = run.options;
  if (s.value.empty() && NeedsValue(s.keyword))
    return shared::kMessageBadValue;
  if (s.keyword == "COPY") {
    CopyFile(run, line, s.value);
    return 0;
  }
  if (s.keyword == "USEREXIT")
    return RunUserExitStatement(line, s.value, PlacesOf(run), options.text(OL::kHistoryLog),
                                run.stop.programName);
  if (s.keyword == "INCLUDE")
    return Include(run, line, s.value);
  if (s.keyword == "COMP")
    return AddComponent(run, s.value);
  if (const auto field = DirectoryField(s.keyword)) {
    std::ignore = options.setText(*field, s.value);  // a longer directory is cut
    return 0;
  }
  if (s.keyword == "CFGUPDATE") {
    const auto choice = ChoiceOf(s.value, "AUTO", "MANUAL");
    if (!choice)
      return shared::kMessageBadValue;
    options.setI16(OL::kConfigUpdate, *choice);
    return 0;
  }
  if (const auto field = ChoiceField(s.keyword)) {
    const auto choice = ChoiceOf(s.value, "YES", "NO");
    if (!choice)
      return shared::kMessageBadValue;
    options.setI16(*field, *choice);
    return 0;
  }
  // What a response file sets reaches later exits and packages: the history shows where from.
  if (foundation::SetVariable(s.name, s.value) == 1)
    WriteHistory(run, line);
  return 0;
}

// The lines of a file as a line-at-a-time reader of 1,024 characters takes them: a longer line
// comes as several; the line feed (and a carriage return before it) is cut, and so is whatever
// follows a NUL byte.
std::vector<std::string> LinesOf(std::string_view contents) {
  std::vector<std::string> lines;
  while (!contents.empty()) {
    const std::size_t feed = contents.find('\n');
    // A line of 1,500 characters and a line feed comes as 1,024 and then 476. One of exactly 1,024
    // leaves its line feed for a second, empty piece, which ReadLines also counts.
    std::size_t take =
        std::min(feed == std::string_view::npos ? contents.size() : feed + 1, kLineLength);
    std::string_view line = contents.substr(0, take);
    contents.remove_prefix(take);
    if (!line.empty() && line.back() == '\n') {
      line.remove_suffix(1);
      if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    }
    lines.emplace_back(line.substr(0, line.find('\0')));
  }
  return lines;
}

// Compares the names as passed, ignoring case but not resolving paths. A loop through another
// spelling of the same file ends at the limit of five open files.
bool IsOpen(const Run& run, std::string_view fileName) {
  std::string upper(fileName);
  foundation::UpperCaseNls(upper);
  return std::any_of(run.open.begin(), run.open.end(),
                     [&](std::string other) { return foundation::UpperCaseNls(other) == upper; });
}

std::uint16_t ReadLines(Run& run, std::span<const std::string> lines) {
  int count = 0;
  for (std::string line : lines) {
    // Set before the statement runs so that an error leaves its line here. Empty lines and
    // comments count too.
    run.stop.line = ++count;
    foundation::TrimLeft(line);
    const std::optional<Statement> statement = ParseStatement(line);
    if (!statement)
      continue;
    if (const std::uint16_t error = Carry(run, line, *statement); error != 0)
      return error;
    run.stop.line = count;  // a nested file counted its own lines
  }
  return 0;
}

std::uint16_t ReadResponseFile(Run& run, std::string_view fileName) {
  std::string contents;
  if (IsOpen(run, fileName) || run.open.size() >= kMaxOpenFiles ||
      platform::Failed(platform::ReadWholeFile(fileName, contents))) {
    run.stop.fileName = fileName;
    return shared::kMessageCannotOpen;
  }
  // Stays on the stack just while its lines are read, so a file may be included again later, one
  // after the other.
  run.open.emplace_back(fileName);
  const std::uint16_t error = ReadLines(run, LinesOf(contents));
  run.open.pop_back();
  // The innermost failing file has set the name already; the files around it must not replace it.
  if (error != 0 && run.stop.fileName.empty())
    run.stop.fileName = fileName;
  return error;
}

}  // namespace

// Only the exact keyword "USEREXIT" selects the exit search; any other searches as for an include.
// The name is changed only when a file is found.
bool SearchFileAlongPaths(std::string& name, std::string_view keyword, const SearchPlaces& places) {
  const std::optional<std::string> found =
      keyword == "USEREXIT" ? FindUserExit(name, places) : FindIncludeFile(name, places);
  if (!found)
    return false;
  name = *found;
  return true;
}

// Takes one operand off the front of the cursor. The cursor moves past the whole operand even when
// the result is cut to width - 1 bytes.
std::string GetOperand(std::string_view& cursor, std::size_t width) {
  SkipBlanks(cursor);
  std::string_view operand;
  if (!cursor.empty() && cursor.front() == '"') {
    // For "A B" in quotes followed by C, close is 4, the operand is the 3 characters between the
    // quotes and the cursor is left at the blank before C. Without a closing quote the rest of the
    // text is the operand.
    const std::size_t close = cursor.find('"', 1);
    operand =
        cursor.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    cursor.remove_prefix(close == std::string_view::npos ? cursor.size() : close + 1);
  } else {
    std::size_t end = 0;
    while (end < cursor.size() && foundation::BlankLengthAt(cursor.substr(end)) == 0) {
      // Steps over both bytes of a pair, so that the second is not tested as a blank; the min
      // stops at a lead byte that ends the text.
      const bool pair = foundation::IsDbcsLeadByte(static_cast<unsigned char>(cursor[end])) != 0;
      end = std::min(end + (pair ? 2 : 1), cursor.size());
    }
    operand = cursor.substr(0, end);
    cursor.remove_prefix(end);
  }
  const std::size_t limit = width == 0 ? 0 : width - 1;
  return std::string(operand.substr(0, foundation::CutAtCharacter(operand, limit)));
}

std::vector<std::string> SplitOperands(std::string_view text) {
  std::vector<std::string> operands;
  // Blanks are skipped before the test, so trailing ones add no empty operand. A pair of quotes
  // with nothing between them does add one.
  for (SkipBlanks(text); !text.empty(); SkipBlanks(text))
    operands.push_back(GetOperand(text, kNameSize));
  return operands;
}

std::uint16_t RunResponseFile(std::string_view fileName, std::span<std::byte> options,
                              ResponseFileStop& stop) {
  // Must be cleared first: ReadResponseFile records a file name only while this one is empty.
  stop = {};
  // The options must have at least kSize bytes; first() does not allow fewer.
  Run run{FixedRecord(options.first(OL::kSize)), stop, {}};
  return ReadResponseFile(run, fileName);
}

}  // namespace installer::window_program
