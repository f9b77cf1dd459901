/*
 * Carries out what a machine's next start would do with the commands that installs left waiting.
 * RunNextStart reads CONFIG.SYS from the boot drive, picks the driver's DEVICE lines and hands the
 * last word of each to RunCommandFile. That splits each line into words, runs it as a COPY, ERASE
 * or RMDIR and then empties the file, so a second start finds nothing to do. A command that fails
 * is logged and counted while the rest go on; a file that cannot be read or emptied ends the run
 * with -1.
 */
#include "machine/next_start.h"

#include <cctype>

#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/machine.h"

namespace tools::machine {
namespace {

// Must stay in upper case, since it is looked for in a line that Upper has converted.
constexpr std::string_view kDriverName = "ZEVLANLK.SYS";

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The lines are views into the text, which must outlive them unchanged. A last line without LF
// still counts, and "a\r\nb" gives "a" and "b"; an empty text gives no lines.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// The copy that waited for the next start carries the attributes of the file it replaces, a
// read-only one too; it is erased all the same, or the defer directory would stay for good.
platform::Error EraseWaitingCopy(const std::string& path) {
  std::uint32_t attributes = 0;
  // When the attributes cannot be read the delete is tried anyway, and its error is the one
  // reported.
  if (!platform::Failed(platform::QueryPathAttributes(path, attributes)) &&
      (attributes & platform::attr::kReadOnly) != 0) {
    if (const platform::Error e = platform::SetPathAttributes(
            path, attributes & ~(platform::attr::kReadOnly | platform::attr::kDirectory));
        platform::Failed(e))
      return e;
  }
  return platform::DeleteFile(path);
}

platform::Error RunCommand(const std::vector<std::string>& words) {
  // Needs at least one word, which RunCommandFile makes sure of. The verb may be in either case;
  // an unknown verb or a wrong number of words, as in "FORMAT C:", gives InvalidParameter and
  // counts as a failed command.
  const std::string verb = Upper(words[0]);
  if (verb == "COPY" && words.size() == 3)
    return platform::CopyFile(words[1], words[2]);
  if (verb == "ERASE" && words.size() == 2)
    return EraseWaitingCopy(words[1]);
  if (verb == "RMDIR" && words.size() == 2)
    return platform::RemoveDirectory(words[1]);
  return platform::Error::InvalidParameter;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ' || line[at] == '\t') {
      ++at;
      continue;
    }
    std::string word;
    bool quoted = false;
    // A quote only switches whether blanks split and is itself dropped, so it may open in the
    // middle of a word. An unclosed quote runs to the end of the line, and a pair with nothing
    // between gives an empty word.
    for (; at < line.size() && (quoted || (line[at] != ' ' && line[at] != '\t')); ++at) {
      if (line[at] == '"')
        quoted = !quoted;
      else
        word += line[at];
    }
    words.push_back(std::move(word));
  }
  return words;
}

int RunCommandFile(std::string_view path, std::ostream& log) {
  std::string contents;
  if (const platform::Error e = platform::ReadWholeFile(path, contents); platform::Failed(e)) {
    log << path << ": " << platform::ErrorText(e) << "\n";
    return -1;
  }
  int failed = 0;
  for (const std::string_view line : Lines(contents)) {
    const std::vector<std::string> words = SplitCommandLine(line);
    // A lone Ctrl-Z, the old end-of-file mark, is passed over and does not end the file, so
    // commands appended after it still run.
    if (words.empty() || (words.size() == 1 && words[0] == "\x1A"))
      continue;
    if (const platform::Error e = RunCommand(words); platform::Failed(e)) {
      log << line << ": " << platform::ErrorText(e) << "\n";
      ++failed;
    }
  }
  // The driver runs each command once: the file stays, empty, for the next product's commands.
  if (const platform::Error e = platform::ReplaceFileAtomically(path, ""); platform::Failed(e)) {
    log << path << ": " << platform::ErrorText(e) << "\n";
    return -1;
  }
  return failed;
}

int RunNextStart(std::ostream& log) {
  const platform::MachineConfig* machine = platform::CurrentMachine();
  const char boot = machine != nullptr ? machine->bootDrive : 'C';
  const std::string configPath = std::string(1, boot) + ":\\CONFIG.SYS";
  std::string config;
  if (const platform::Error e = platform::ReadWholeFile(configPath, config); platform::Failed(e)) {
    log << configPath << ": " << platform::ErrorText(e) << "\n";
    return -1;
  }
  int failed = 0;
  for (const std::string_view line : Lines(config)) {
    const std::string upper = Upper(line);
    // DEVICE= must open the line, which leaves out REM and RUN lines that name the same driver.
    if (!upper.starts_with("DEVICE=") || upper.find(kDriverName) == std::string::npos)
      continue;
    const std::vector<std::string> words = SplitCommandLine(line);
    // A driver line with a single word names no command file.
    if (words.size() < 2)
      continue;
    const int result = RunCommandFile(words.back(), log);
    // The count of failures so far is dropped, and later driver lines are not looked at.
    if (result < 0)
      return -1;
    failed += result;
  }
  return failed;
}

}  // namespace tools::machine
