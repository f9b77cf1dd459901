/*
 * Puts off replacing or deleting files to the next system start by collecting commands in a
 * command file that a boot-time driver carries out. MakeDeferDirectory first decides whether a
 * file is deferred and names its temporary copy; WriteDeferredCommand then appends the commands
 * for that file. InstallLockDriver comes last: it writes the driver's files, ends the command file
 * with clean-up commands and the end mark, and enters the driver in CONFIG.SYS. The three share
 * run.deferral, and InstallLockDriver takes the directory and command file paths from it as the
 * earlier calls left them.
 */
#include "engine/deferred_replacement.h"

#include <array>
#include <charconv>
#include <string>
#include <tuple>

#include "engine/file_helpers.h"
#include "foundation/dbcs.h"
#include "foundation/paths.h"
#include "language/condition.h"
#include "language/package_context.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "shared/installer_paths.h"
#include "shared/logs.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

using CL = PackageContextLayout;

constexpr std::uint16_t kAccessDenied = 5;
constexpr std::uint16_t kNoDirectory = 1;

// Counts as the end mark when it stands alone on its line, line end aside.
constexpr std::string_view kEndMark = "\x1A";
// The closing blank belongs to the mark: the number is parsed from the very next byte, and
// std::from_chars does not skip blanks.
constexpr std::string_view kStampMark = "VerStamp: WQ ";
constexpr std::string_view kCommandFileName = "VKOIDEFI.CMD";
constexpr std::string_view kDriverName = "ZEVLANLK.SYS";

// The driver and its program run outside this system; what is written here are stand-ins that
// name themselves and carry the version stamp the update check reads.
struct DriverFile {
  std::string_view name;
  std::string_view contents;
  bool versioned;  // rewritten when older; the message files only when missing
};
// The stamp in a versioned entry must not be below kLockDriverStamp, or LockDriverNeedsUpdate
// would ask for the file again right after it was written.
constexpr std::array<DriverFile, 4> kDriverFiles{{
    {"ZEVLANLK.SYS", "Boot-time replacement driver\r\nVerStamp: WQ 4\r\n", true},
    {"ZEVLANLK.EXE", "Boot-time replacement program\r\nVerStamp: WQ 4\r\n", true},
    {"NAV.MSG", "Files replaced at system start.\r\n", false},
    {"NAVH.MSG", "The files named in the command file are replaced.\r\n", false},
}};

// Gives the drive without a backslash, such as "C:", so callers append paths that begin with one.
std::string BootRoot() {
  std::string boot = "C";
  std::ignore = GetBootDrive(boot);  // without a machine "C" stands
  return boot.substr(0, 1) + ":";
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  return UpperCaseNls(upper);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return Upper(a) == Upper(b);
}

bool IsWithin(std::string_view path, std::string_view directory) {
  // An empty directory would otherwise match whatever path begins with a backslash.
  if (directory.empty())
    return false;
  const std::string upperPath = Upper(path);
  std::string upperDirectory = Upper(directory);
  if (upperDirectory.ends_with('\\'))
    upperDirectory.pop_back();
  return upperPath.size() > upperDirectory.size() && upperPath.starts_with(upperDirectory) &&
         upperPath[upperDirectory.size()] == '\\';
}

// The command file is carried out with the driver's rights at the next start: it may only touch
// what the product placed.
bool IsInProductDirectories(const ActionRun& run, std::string_view path) {
  const FixedRecord r = run.package.record();
  if (IsWithin(path, r.text(CL::kFileDirectory)) || IsWithin(path, r.text(CL::kWorkDirectory)))
    return true;
  // The auxiliary directories are numbered from 1. One that is empty in the record matches
  // nothing.
  for (int n = 1; n <= kAuxDirectoryCount; ++n) {
    if (IsWithin(path, r.text(PackageContext::AuxDirectory(n))))
      return true;
  }
  return false;
}

// The runner splits a command at blanks unless the path is quoted.
std::string Quoted(std::string_view path) {
  if (path.find(' ') == std::string_view::npos)
    return std::string(path);
  return "\"" + std::string(path) + "\"";
}

// An end mark left by an earlier run would stop the runner before the new commands.
std::uint16_t RemoveEndMarks(std::string_view path) {
  std::string contents;
  if (platform::Failed(platform::ReadWholeFile(path, contents)))
    return 0;  // nothing there yet
  std::string kept;
  bool removed = false;
  std::size_t start = 0;
  while (start < contents.size()) {
    std::size_t end = contents.find('\n', start);
    // Keeps the line feed with its line, so kept lines are copied byte for byte; a last line
    // without one runs to the end of the contents.
    end = end == std::string::npos ? contents.size() : end + 1;
    std::string_view line(contents.data() + start, end - start);
    std::string_view bare = line;
    while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r'))
      bare.remove_suffix(1);
    if (bare == kEndMark)
      removed = true;
    else
      kept += line;
    start = end;
  }
  // Without a mark the file is not rewritten at all.
  if (!removed)
    return 0;
  return platform::Code(platform::ReplaceFileAtomically(path, kept));
}

// A new command file is made for its owner alone: whoever can write it decides what the next
// start replaces.
std::uint16_t AppendCommand(const std::string& path, std::string_view text) {
  // An existing file keeps the access rights it has; the owner-only rights apply at creation.
  if (FileExists(path) != 0)
    return AppendLine(path, text);
  platform::File file;
  // CreateNew makes the open fail if the file has appeared since the check above, rather than
  // writing into a file with other rights.
  if (const auto e =
          file.open(path, platform::Access::Write, platform::Share::DenyWrite,
                    platform::Disposition::CreateNew, platform::NewFileAccess::OwnerOnly);
      platform::Failed(e)) {
    return platform::Code(e);
  }
  platform::Error e = file.write(text);
  if (!platform::Failed(e))
    e = file.write("\r\n");
  // The file is closed even after a failed write. The write's error is reported first, and a
  // failure that shows up at closing still counts.
  const platform::Error closed = file.close();
  return platform::Code(platform::Failed(e) ? e : closed);
}

// Sets the name on success alone, so after a failure deferral.commandFile stays empty and the next
// deferred file tries again.
int OpenDeferredCommandFile(std::string& name) {
  const std::string directory = BootRoot() + "\\TRV\\SYSTEM";
  if (CreatePath(directory) != 0)
    return kNoDirectory;
  name = directory + "\\" + std::string(kCommandFileName);
  return 0;
}

std::uint16_t WriteResourceToFile(std::string_view contents, std::string_view file) {
  platform::File out;
  if (const auto e = out.open(file, platform::Access::Write, platform::Share::DenyAll,
                              platform::Disposition::CreateOrTruncate);
      platform::Failed(e)) {
    return platform::Code(e);
  }
  const platform::Error written = out.write(contents);
  const platform::Error closed = out.close();
  return platform::Code(platform::Failed(written) ? written : closed);
}

std::uint16_t WriteDriverFiles(std::string_view directory) {
  for (const DriverFile& driver : kDriverFiles) {
    const std::string path = std::string(directory) + "\\" + std::string(driver.name);
    // A driver file that is in use is left as it is, and this does not count as a failure.
    if (IsFileLocked(path) != 0)
      continue;
    // A missing versioned file is written too, since LockDriverNeedsUpdate answers true for a file
    // it cannot read.
    const bool needed = driver.versioned ? LockDriverNeedsUpdate(path) : FileExists(path) == 0;
    if (!needed)
      continue;
    if (const std::uint16_t e = WriteResourceToFile(driver.contents, path); e != 0)
      return e;
  }
  return 0;
}

// The command file named at the end of an existing driver line, up to the line end.
std::string CommandFileOfLine(std::string_view text) {
  // The command file is the last word of the line: "DEVICE=C:\TRV\INSTALL\ZEVLANLK.SYS C:\X.CMD"
  // followed by a carriage return gives "C:\X.CMD". The trailing blanks and line ends must go
  // first, or the last blank found could be the one at the end. A text without a blank is returned
  // whole.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  const std::size_t blank = text.rfind(' ');
  return std::string(blank == std::string_view::npos ? text : text.substr(blank + 1));
}

// The driver already runs another product's command file at the next start: this run's commands
// go to the end of that one and this run's file is removed.
int JoinOtherCommandFile(const ActionRun& run, std::string_view other) {
  TextStream stream;
  if (platform::Failed(stream.open(run.deferral.commandFile)))
    return 1;
  if (RemoveEndMarks(other) != 0)
    return 1;
  std::string line;
  bool more = true;
  while (more) {
    more = ReadTextLine(stream, line) != 0;
    // A last line without a line end arrives together with the end of the file and is still
    // copied; an empty line in the middle is copied as well.
    if (line.empty() && !more)
      break;
    // This run's own end mark is left out here and one is appended after the loop, so it follows
    // the last command.
    if (line != kEndMark && AppendLine(other, line) != 0)
      return 1;
  }
  if (AppendLine(other, kEndMark) != 0)
    return 1;
  // Gives up the open stream before the file it reads is deleted.
  stream = TextStream{};
  // A leftover command file is rewritten at the next deferral.
  std::ignore = DeleteMatchingFiles(run.deferral.commandFile, std::nullopt);
  return 0;
}

// A line that is commented out with REM does not count.
bool IsDeviceLine(const TextLine& line) {
  return FindText(line.key, "DEVICE=", false) != std::string_view::npos &&
         !(line.key.size() >= 4 && EqualNoCase(line.key.substr(0, 4), "REM "));
}

int AddLockDriverLines(const ActionRun& run, EditingState& editing, const QuestionAsker& ask) {
  const std::string root = BootRoot();
  const std::string configPath = root + "\\CONFIG.SYS";
  if (SelectEditedFile(editing.files, configPath) != 0)
    return 1;
  EditedFile* config = nullptr;
  for (EditedFile& file : editing.files) {
    if (file.path == configPath)
      config = &file;
  }
  if (config == nullptr ||
      ReadLineList(config->lines, configPath, config->sideFile, ask, editing.forcedInPlace) != 0)
    return 1;

  // The driver's line is placed ahead of the first DEVICE line, so that line is also where an
  // earlier entry is looked for.
  TextLine* device = nullptr;
  for (TextLine* line = config->lines.first.get(); line != nullptr; line = line->next.get()) {
    if (IsDeviceLine(*line)) {
      device = line;
      break;
    }
  }
  const std::string& command = run.deferral.commandFile;
  const std::string deviceLine =
      "DEVICE=" + root + "\\TRV\\INSTALL\\ZEVLANLK.SYS " + command + "\r";
  const std::string runLine = "RUN=" + root + "\\TRV\\INSTALL\\ZEVLANLK.EXE " + command + "\r";
  if (device == nullptr || FindText(device->text, kDriverName, false) == std::string_view::npos) {
    // The new lines go between the first device line and the one before it, or at the end when
    // there is no device line. A null place means the top of the file.
    TextLine* after = device != nullptr ? device->previous : LastLine(config->lines);
    if (InsertLine(deviceLine, after, config->lines, true) != 0)
      return 1;
    // Steps on to the line just inserted, so that RUN follows DEVICE directly.
    after = after == nullptr ? config->lines.first.get() : after->next.get();
    if (InsertLine(runLine, after, config->lines, true) != 0)
      return 1;
  } else if (FindText(device->text, "\\" + std::string(kCommandFileName), false) ==
             std::string_view::npos) {
    // A driver line that already names this product's command file needs no new lines; one that
    // names another file takes over the commands.
    if (JoinOtherCommandFile(run, CommandFileOfLine(device->text)) != 0)
      return 1;
  }
  config->changed = 1;
  editing.forcedInPlace = true;
  std::ignore = WriteEditedFiles(editing, false, ask);  // the lines are in place either way
  FreeEditedFiles(editing);
  return 0;
}

}  // namespace

// The letters may come in either case and any order: "IU" matches install and update. A mode other
// than the four below matches nothing.
bool ActionLettersMatch(std::uint16_t mode, std::string_view letters) {
  std::string lower(letters);
  LowerAsciiLetters(lower);
  char letter = 0;
  switch (mode) {
    case kActionInstall:
      letter = 'i';
      break;
    case kActionUpdate:
      letter = 'u';
      break;
    case kActionDelete:
      letter = 'd';
      break;
    case kActionRestore:
      letter = 'r';
      break;
    default:
      return false;
  }
  return DbcsStrChr(std::string_view(lower), static_cast<unsigned char>(letter)) !=
         std::string_view::npos;
}

int MakeDeferDirectory(const ActionRun& run, std::string_view letters, std::string_view target,
                       std::string& temporaryName, bool deferAll) {
  if (!deferAll && !ActionLettersMatch(run.mode, letters))
    return kDoNotDefer;
  // run is const, but its deferral state is changed here and carries over to the later calls.
  DeferralState& deferral = run.deferral;
  if (deferral.deferDirectory.empty()) {
    deferral.deferDirectory =
        std::string(run.package.record().text(CL::kFileDirectory)) + "\\TMPDEFER";
    if (CreatePath(deferral.deferDirectory) != 0)
      return kDeferDirectoryFailed;
  }
  // A deletion needs no copy, so temporaryName stays untouched. Otherwise a target
  // C:\APP\BIN\X.DLL with the file directory C:\APP gives C:\APP\TMPDEFER\X.DLL.
  if (run.mode != kActionDelete) {
    temporaryName = deferral.deferDirectory + "\\" + std::string(FileNamePart(target));
    // A copy still waiting from an earlier run may carry the file's read-only attribute; the new
    // copy takes its place.
    std::ignore = ClearPathAttributes(temporaryName, CLEAR_READONLY | CLEAR_HIDDEN | CLEAR_SYSTEM);
  }
  return kDefer;
}

std::uint16_t WriteDeferredCommand(const ActionRun& run, std::string_view newCopy,
                                   std::string_view target) {
  DeferralState& deferral = run.deferral;
  // For a deletion newCopy is the file to be erased and target is not used; otherwise both paths
  // are checked.
  const std::string_view placed = run.mode == kActionDelete ? newCopy : target;
  if (!IsInProductDirectories(run, placed) ||
      (run.mode != kActionDelete && !IsInProductDirectories(run, newCopy))) {
    return kAccessDenied;
  }
  // The first command of a run opens the file. Commands left in it from an earlier run stay, and
  // new ones follow them.
  if (deferral.commandFile.empty()) {
    if (OpenDeferredCommandFile(deferral.commandFile) != 0)
      return kNoDirectory;
    if (const std::uint16_t e = RemoveEndMarks(deferral.commandFile); e != 0)
      return e;
  }
  const std::string& file = deferral.commandFile;
  std::uint16_t e = 0;
  if (run.mode == kActionDelete) {
    e = AppendCommand(file, "ERASE " + Quoted(newCopy));
    const std::string fileDirectory(run.package.record().text(CL::kFileDirectory));
    std::string path(newCopy);
    std::size_t levels = 0;
    for (const char c : path)
      levels += c == '\\' ? 1 : 0;
    // Names the parent directories from the innermost outwards, stopping before the drive. For
    // C:\APP\BIN\X.DLL there are three backslashes, so two rounds: C:\APP\BIN gets its RMDIR, and
    // C:\APP is passed over if it is the file directory, which InstallLockDriver removes at the
    // very end.
    for (std::size_t n = 1; e == 0 && n < levels; ++n) {
      path.resize(DbcsStrRChr(std::string_view(path), '\\'));
      if (!EqualNoCase(path, fileDirectory))
        e = AppendCommand(file, "RMDIR " + Quoted(path));
    }
  } else {
    // The copy must come before the ERASE of its source.
    e = AppendCommand(file, "COPY " + Quoted(newCopy) + " " + Quoted(target));
    if (e == 0)
      e = AppendCommand(file, "ERASE " + Quoted(newCopy));
  }
  // Set once the whole group of commands for the file is written.
  if (e == 0)
    deferral.filesDeferred = true;
  return e;
}

bool LockDriverNeedsUpdate(std::string_view file) {
  std::string contents;
  if (platform::Failed(platform::ReadWholeFile(file, contents)))
    return true;
  return DriverStampNeedsUpdate(contents);
}

bool DriverStampNeedsUpdate(std::string_view contents) {
  const std::size_t at = contents.find(kStampMark);
  if (at == std::string_view::npos)
    return true;
  // The view need not end in a null, so parsing is bounded by its end. "VerStamp: WQ 4" gives 4; a
  // mark without digits after it, or a number too large for unsigned, counts as outdated.
  const char* first = contents.data() + at + kStampMark.size();
  unsigned stamp = 0;
  const auto [end, error] = std::from_chars(first, contents.data() + contents.size(), stamp);
  return error != std::errc{} || stamp < kLockDriverStamp;
}

// Returns -1 when the directory cannot be made, a system code when writing fails, 1 when the
// CONFIG.SYS step fails, and 0 on success. CONFIG.SYS comes last, so it names the driver only
// after the driver files step and the end of the command file have succeeded.
int InstallLockDriver(const ActionRun& run, EditingState& editing, const QuestionAsker& ask) {
  const std::string directory = BootRoot() + "\\TRV\\INSTALL";
  if (CreatePath(directory) != 0)
    return -1;
  if (const std::uint16_t e = WriteDriverFiles(directory); e != 0)
    return e;
  const std::string& file = run.deferral.commandFile;
  // The temporary directory can go only after the commands that empty it, hence here and not with
  // each file.
  if (const std::uint16_t e = AppendCommand(file, "RMDIR " + Quoted(run.deferral.deferDirectory));
      e != 0) {
    return e;
  }
  // The file directory holds the temporary directory, so its removal has to follow.
  if (run.mode == kActionDelete) {
    const std::string fileDirectory(run.package.record().text(CL::kFileDirectory));
    if (const std::uint16_t e = AppendCommand(file, "RMDIR " + Quoted(fileDirectory)); e != 0)
      return e;
  }
  if (const std::uint16_t e = AppendCommand(file, kEndMark); e != 0)
    return e;
  return AddLockDriverLines(run, editing, ask);
}

}  // namespace installer::engine
