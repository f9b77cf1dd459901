// The machine root, its configuration file and the process's loaded machine.
#include "platform/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "machine_internal.h"
#include "platform/temporary_file.h"

namespace platform {
namespace {

// The one name used for opening, saving and error messages; the file sits directly in the machine
// root.
constexpr std::string_view kConfigName = "machine.cfg";

struct KindName {
  DriveKind kind;
  std::string_view name;
};
// Read in both directions: parseDrive() looks a kind up by its word and SaveMachineConfig() looks
// the word up by kind, so a new DriveKind needs a row here to be stored and loaded again.
constexpr KindName kKindNames[] = {{DriveKind::Fixed, "fixed"},
                                   {DriveKind::Remote, "remote"},
                                   {DriveKind::Removable, "removable"}};

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  // The carriage return matters because the file is opened in binary mode: a line ending in CR LF
  // still carries its CR after getline(), and it would otherwise stick to the last value.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Takes the next blank-separated word off the front of `text`, so successive calls walk along a
// line: "C fixed ready" gives "C" and leaves " fixed ready". An exhausted text gives an empty
// word, which callers must reject themselves.
std::string_view NextWord(std::string_view& text) {
  text = Trim(text);
  const auto end = std::min(text.find_first_of(" \t"), text.size());
  const auto word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

// The whole text must be digits that fit 16 bits: "850" passes, while "", "850x" and "70000" fail.
// "850x" has already stored 850 in `out` when it fails, so `out` counts only on success.
bool ParseNumber(std::string_view text, std::uint16_t& out) {
  const auto* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, out);
  return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

bool ParseLetter(std::string_view text, char& out) {
  if (text.size() != 1)
    return false;
  // Clearing bit 0x20 turns 'c' (0x63) into 'C' (0x43) and leaves capitals alone, so every stored
  // letter is upper case; the range check then rejects the rest.
  const char c = static_cast<char>(text[0] & ~0x20);
  if (c < 'A' || c > 'Z')
    return false;
  out = c;
  return true;
}

// Reads a double-quoted label with \" and \\ escapes off the front of `text`.
bool ParseLabel(std::string_view& text, std::string& out) {
  text = Trim(text);
  if (text.empty() || text.front() != '"')
    return false;
  out.clear();
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // Moves past the closing quote only on success, so the caller goes on with what follows the
      // label. `out` may hold part of a label after a failure.
      text.remove_prefix(i + 1);
      return true;
    }
    if (c == '\\' && i + 1 < text.size()) {
      out.push_back(text[++i]);
      continue;
    }
    out.push_back(c);
  }
  return false;
}

// The inverse of ParseLabel(): each quote and backslash gets a backslash in front, so A"B is
// written as "A\"B" and reads back as A"B.
std::string QuoteLabel(std::string_view label) {
  std::string quoted = "\"";
  for (char c : label) {
    if (c == '"' || c == '\\')
      quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

// Turns the lines of one file into a MachineConfig. The caller calls nextLine() and then
// parseLine() for each line, and finish() once at the end for the checks that need the whole file.
// Values go straight into `out_`, which may be half filled after a failure, so the caller must
// pass a scratch object.
class ConfigParser {
 public:
  ConfigParser(const std::filesystem::path& root, MachineConfig& out) : root_(root), out_(out) {}

  bool parseLine(std::string_view line, std::string& problem) {
    line = Trim(line);
    // Only a line that starts with '#' is a comment; a '#' further along belongs to the value.
    if (line.empty() || line.front() == '#')
      return true;
    // Splits at the first '=', so a folder name may contain more of them.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
      return fail(problem, "a line without \"=\"");
    const auto key = Trim(line.substr(0, equals));
    const auto value = Trim(line.substr(equals + 1));
    if (key == "boot") {
      sawBoot_ = true;
      // fail() returns false, so the right side both records the problem and makes the whole
      // expression false.
      return ParseLetter(value, out_.bootDrive) || fail(problem, "boot is not a drive letter");
    }
    if (key == "codepage") {
      // Zero parses as a number but is refused as a code page; country has no such limit.
      return (ParseNumber(value, out_.codePage) && out_.codePage != 0) ||
             fail(problem, "codepage is not a number");
    }
    if (key == "country") {
      return ParseNumber(value, out_.country) || fail(problem, "country is not a number");
    }
    if (key == "drive")
      return parseDrive(value, problem);
    if (key == "onediskette") {
      return (ParseLetter(value, out_.oneDiskette) &&
              (out_.oneDiskette == 'A' || out_.oneDiskette == 'B')) ||
             fail(problem, "onediskette must be A or B");
    }
    if (key == "freespace")
      return parseFreeSpace(value, problem);
    if (key == "spool") {
      if (value.empty())
        return fail(problem, "spool without a folder");
      out_.spool = hostFolder(value);
      return true;
    }
    return fail(problem, "unknown key \"" + std::string(key) + "\"");
  }

  bool finish(std::string& problem) {
    auto& drives = out_.drives;
    // Sorting puts equal letters side by side, which adjacent_find() below relies on, and puts the
    // lowest letter first for the default boot drive.
    std::sort(drives.begin(), drives.end(),
              [](const DriveConfig& a, const DriveConfig& b) { return a.letter < b.letter; });
    if (drives.empty())
      return fail(problem, "no drive configured", false);
    const auto duplicate = std::adjacent_find(
        drives.begin(), drives.end(),
        [](const DriveConfig& a, const DriveConfig& b) { return a.letter == b.letter; });
    if (duplicate != drives.end()) {
      return fail(problem, std::string("drive ") + duplicate->letter + " is configured twice",
                  false);
    }
    if (out_.oneDiskette != 0 && !bothDisketteLetters()) {
      return fail(problem, "onediskette needs removable drives A and B", false);
    }
    // Entries are applied in file order, so when a letter has two freespace lines the later one
    // wins.
    for (const auto& setting : freeSpace_) {
      const char letter = setting.first;
      const std::uint64_t bytes = setting.second;
      auto drive = std::find_if(drives.begin(), drives.end(),
                                [letter](const DriveConfig& d) { return d.letter == letter; });
      if (drive == drives.end()) {
        return fail(problem,
                    std::string("freespace of drive ") + letter + ", which is not configured",
                    false);
      }
      drive->freeSpace = bytes;
    }
    // Without a boot line the lowest letter boots: drives D and C sort to C, D and give C. The
    // empty check above makes front() valid.
    if (!sawBoot_)
      out_.bootDrive = drives.front().letter;
    if (out_.drive(out_.bootDrive) == nullptr) {
      return fail(problem, std::string("boot drive ") + out_.bootDrive + " is not configured",
                  false);
    }
    return true;
  }

  void nextLine() { ++lineNumber_; }

 private:
  bool bothDisketteLetters() const {
    const DriveConfig* a = out_.drive('A');
    const DriveConfig* b = out_.drive('B');
    return a != nullptr && b != nullptr && a->kind == DriveKind::Removable &&
           b->kind == DriveKind::Removable;
  }

  // "X BYTES"; applied to its drive once every drive is read.
  bool parseFreeSpace(std::string_view value, std::string& problem) {
    char letter = 0;
    std::uint64_t bytes = 0;
    // Letter and number are taken in separate statements because each NextWord() call shortens
    // `value`, so their order matters.
    const bool haveLetter = ParseLetter(NextWord(value), letter);
    const std::string_view number = NextWord(value);
    const auto* end = number.data() + number.size();
    const auto result = std::from_chars(number.data(), end, bytes);
    // All digits must be used and nothing may follow them, so "C 1024" passes while "C 1024K" and
    // "C 1024 K" fail.
    if (!haveLetter || number.empty() || result.ec != std::errc() || result.ptr != end ||
        !Trim(value).empty()) {
      return fail(problem, "freespace is not a drive letter and a number of bytes");
    }
    freeSpace_.emplace_back(letter, bytes);
    return true;
  }

  // Reads the fields in fixed order: C fixed ready "SYS" c gives letter C, a fixed, ready drive
  // labelled SYS and folder c. The drive joins the list only when all of it has parsed.
  bool parseDrive(std::string_view value, std::string& problem) {
    DriveConfig drive;
    if (!ParseLetter(NextWord(value), drive.letter))
      return fail(problem, "bad drive letter");
    const auto kindWord = NextWord(value);
    const auto kind = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                                   [&](const KindName& k) { return k.name == kindWord; });
    if (kind == std::end(kKindNames))
      return fail(problem, "unknown drive kind");
    drive.kind = kind->kind;
    const auto readiness = NextWord(value);
    if (readiness != "ready" && readiness != "notready") {
      return fail(problem, "readiness must be ready or notready");
    }
    drive.ready = readiness == "ready";
    if (!ParseLabel(value, drive.label))
      return fail(problem, "bad volume label");
    // The folder is the rest of the line and not one word, so it may contain blanks; it must
    // therefore stay the last field.
    const auto folder = Trim(value);
    if (folder.empty())
      return fail(problem, "drive without a folder");
    drive.folder = hostFolder(folder);
    out_.drives.push_back(std::move(drive));
    return true;
  }

  // Resolves a relative folder against the machine root and drops a trailing slash, so one folder
  // has one spelling. With root /m, both "c" and "c/" give /m/c, and "." gives /m.
  std::filesystem::path hostFolder(std::string_view folder) const {
    const std::filesystem::path folderPath(folder);
    std::filesystem::path host =
        (folderPath.is_absolute() ? folderPath : root_ / folderPath).lexically_normal();
    if (!host.has_filename())
      host = host.parent_path();
    return host;
  }

  bool fail(std::string& problem, const std::string& what, bool withLine = true) const {
    problem = std::string(kConfigName);
    if (withLine)
      problem += " line " + std::to_string(lineNumber_);
    problem += ": " + what;
    return false;
  }

  // Held by reference, so the root must be in its final form before the first line is parsed and
  // must outlive the parser.
  const std::filesystem::path& root_;
  MachineConfig& out_;
  int lineNumber_ = 0;
  bool sawBoot_ = false;
  // Kept until finish(), since a freespace line may come before its drive line.
  std::vector<std::pair<char, std::uint64_t>> freeSpace_;
};

// Writes folders under the root relative to it, so they follow the root when it moves: with root
// /m, /m/c becomes "c" and /m itself becomes ".". A folder outside the root would begin with ".."
// and is written in full.
std::string RelativeFolder(const MachineConfig& config, const std::filesystem::path& folder) {
  const auto relative = folder.lexically_relative(config.root);
  if (!relative.empty() && *relative.begin() != "..")
    return relative.string();
  return folder.string();
}

// Decides whether install() keeps the loaded machine, so a field missing here would let a change
// in that field alone be dropped. Drives are compared in order, and lists of different length
// differ.
bool SameMachine(const MachineConfig& a, const MachineConfig& b) {
  auto sameDrive = [](const DriveConfig& x, const DriveConfig& y) {
    return x.letter == y.letter && x.folder == y.folder && x.kind == y.kind && x.label == y.label &&
           x.ready == y.ready && x.freeSpace == y.freeSpace;
  };
  return a.root == b.root && a.bootDrive == b.bootDrive && a.codePage == b.codePage &&
         a.country == b.country && a.oneDiskette == b.oneDiskette && a.spool == b.spool &&
         std::equal(a.drives.begin(), a.drives.end(), b.drives.begin(), b.drives.end(), sameDrive);
}

// The loaded machine. Replaced configurations are kept so that earlier pointers stay valid.
struct MachineState {
  std::mutex mutex;
  // True once a load was attempted, even a failed one; the failure is then remembered in `error`
  // and `problem`.
  bool loaded = false;
  Error error = Error::None;
  std::string problem;
  std::unique_ptr<MachineConfig> current;
  // Holds pointers, so growth of the vector does not move the configurations that callers still
  // point to.
  std::vector<std::unique_ptr<MachineConfig>> retired;

  void retireCurrent() {
    if (current)
      retired.push_back(std::move(current));
  }

  // A reload that finds the same machine keeps the loaded one instead of retiring it.
  void install(std::unique_ptr<MachineConfig> config) {
    if (!current || !SameMachine(*current, *config)) {
      retireCurrent();
      current = std::move(config);
    }
  }
};

// Never destroyed, for the same reason as the current directories: statics that end after this
// one (test fixtures, exit-time handlers) may still switch or reload the machine.
MachineState& State() {
  static auto* const state = new MachineState;
  return *state;
}

}  // namespace

// The result points into `drives`, so it lasts only while that vector is unchanged; a letter that
// is not configured gives null.
const DriveConfig* MachineConfig::drive(char letter) const {
  const char upper =
      (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
  for (const auto& d : drives) {
    if (d.letter == upper)
      return &d;
  }
  return nullptr;
}

Error LoadMachineConfig(const std::filesystem::path& root, MachineConfig& out,
                        std::string& problem) {
  problem.clear();
  if (root.empty() || !root.is_absolute()) {
    problem = "the machine root must be an absolute path";
    return Error::PathNotFound;
  }
  std::ifstream in(root / kConfigName, std::ios::binary);
  if (!in) {
    problem = (root / kConfigName).string() + ": " + std::string(ErrorText(Error::FileNotFound));
    return Error::FileNotFound;
  }
  // Parsed into a local object, so `out` is untouched unless the whole file is good.
  MachineConfig config;
  config.root = root.lexically_normal();
  if (!config.root.has_filename())
    config.root = config.root.parent_path();
  ConfigParser parser(config.root, config);
  std::string line;
  while (std::getline(in, line)) {
    parser.nextLine();
    if (!parser.parseLine(line, problem))
      return Error::InvalidData;
  }
  // getline() stops in the same way at the end of the file and on a read error; without this check
  // a cut-off file could pass as complete.
  if (in.bad()) {
    problem = std::string(kConfigName) + ": read error";
    return Error::InvalidData;
  }
  if (!parser.finish(problem))
    return Error::InvalidData;
  out = std::move(config);
  return Error::None;
}

Error LoadMachineConfig(const std::filesystem::path& root, MachineConfig& out) {
  std::string problem;
  return LoadMachineConfig(root, out, problem);
}

// Writes the whole file anew from the fields, so comments in the old file are not carried over.
Error SaveMachineConfig(const MachineConfig& config) {
  std::ostringstream text;
  text << "# Tarvo machine\n";
  text << "boot=" << config.bootDrive << "\n";
  text << "codepage=" << config.codePage << "\n";
  text << "country=" << config.country << "\n";
  if (config.oneDiskette != 0)
    text << "onediskette=" << config.oneDiskette << "\n";
  for (const auto& d : config.drives) {
    const auto kind = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                                   [&](const KindName& k) { return k.kind == d.kind; });
    text << "drive=" << d.letter << ' ' << kind->name << ' ' << (d.ready ? "ready" : "notready")
         << ' ' << QuoteLabel(d.label) << ' ' << RelativeFolder(config, d.folder) << "\n";
  }
  for (const auto& d : config.drives) {
    // Only drives with a set value get a line; a set value of zero is still written.
    if (d.freeSpace)
      text << "freespace=" << d.letter << ' ' << *d.freeSpace << "\n";
  }
  if (!config.spool.empty())
    text << "spool=" << RelativeFolder(config, config.spool) << "\n";
  const std::string contents = text.str();

  // Written beside the old file and renamed over it: a reader never sees half a configuration.
  TemporaryFile temp;
  Error e = temp.create(config.root / kConfigName, NewFileAccess::ByUmask);
  if (!Failed(e))
    e = temp.write(contents);
  // fchmod() ignores the umask, so the mode is exactly 0644, and it is in place before the file
  // gets its final name.
  if (!Failed(e) && ::fchmod(temp.descriptor(), 0644) != 0)
    e = ErrorFromErrno(errno);
  // Flushed before the rename, so that the final name does not come to stand for contents not yet
  // on disk.
  if (!Failed(e))
    e = temp.sync();
  if (!Failed(e))
    e = temp.replaceTarget();
  return e;
}

// Loads on the first call and on the first one after ReloadMachine(); other calls return the
// remembered result, which is null after a failure. The pointer stays usable after the lock is
// released because replaced configurations are retired, not freed.
const MachineConfig* CurrentMachine() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  if (!state.loaded) {
    state.loaded = true;
    const char* root = std::getenv("TARVO_ROOT");
    if (root == nullptr || *root == '\0') {
      state.retireCurrent();
      state.error = Error::PathNotFound;
      state.problem = "TARVO_ROOT is not set";
    } else {
      auto config = std::make_unique<MachineConfig>();
      state.error = LoadMachineConfig(root, *config, state.problem);
      if (!Failed(state.error)) {
        state.install(std::move(config));
      } else {
        state.retireCurrent();
      }
    }
  }
  return state.current.get();
}

Error MachineError() {
  // Makes sure a load was attempted. It must run before the lock is taken, because it locks the
  // same mutex, which is not recursive.
  CurrentMachine();
  std::lock_guard lock(State().mutex);
  return State().error;
}

std::string MachineErrorText() {
  CurrentMachine();
  std::lock_guard lock(State().mutex);
  return State().problem;
}

// Only marks the machine as stale; the next CurrentMachine() does the reading. `current` stays, so
// that install() can compare against it and keep existing pointers current when nothing changed.
void ReloadMachine() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.loaded = false;
}

namespace detail {

void ReplaceCurrentMachine(MachineConfig config) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.install(std::make_unique<MachineConfig>(std::move(config)));
  // Keeps the next CurrentMachine() from loading from TARVO_ROOT over the machine just installed.
  state.loaded = true;
  state.error = Error::None;
  state.problem.clear();
}

// Applies `change` to a fresh copy from disk, not to the loaded machine, so edits made to the file
// since loading are kept. The file is saved before the new machine is installed; a failed load,
// change or save leaves the loaded one in force.
Error UpdateMachineConfig(const std::function<Error(MachineConfig&)>& change) {
  const MachineConfig* current = CurrentMachine();
  if (current == nullptr)
    return MachineError();
  MachineConfig updated;
  if (const Error e = LoadMachineConfig(current->root, updated); Failed(e))
    return e;
  if (const Error e = change(updated); Failed(e))
    return e;
  if (const Error e = SaveMachineConfig(updated); Failed(e))
    return e;
  ReplaceCurrentMachine(std::move(updated));
  return Error::None;
}

// Rereads the file at once from the loaded machine's own root. Unlike a failed load after
// ReloadMachine(), a failure here leaves the loaded machine in place.
Error RefreshCurrentMachine() {
  const MachineConfig* current = CurrentMachine();
  if (current == nullptr)
    return MachineError();
  MachineConfig fresh;
  if (const Error e = LoadMachineConfig(current->root, fresh); Failed(e))
    return e;
  ReplaceCurrentMachine(std::move(fresh));
  return Error::None;
}

}  // namespace detail
}  // namespace platform
