// VKOIUPK2.EXE: the installer's unpacker. Called as
//   VKOIUPK2 [--limit=BYTES] <packed file> <target directory>
// with Tarvo paths; unpacks every entry of the pack into the target directory, creating the
// directories it needs and replacing files of the same name. The files together may hold at most
// BYTES (by default the free space of the target drive).
//
// Every file is first written to a temporary file beside its target and checked; only when all
// of them checked out do they replace their targets. A failing unpack takes back the files and
// directories it made, and leaves the files it would have replaced as they were.
//
// Exit codes, as the installer reads them:
//   0 unpacked
//   1 the packed file is damaged, is not a pack, or holds an entry that would land outside the
//     target directory (nothing is written then) or that is neither a file nor a directory
//   2 a target file is in use by another program
//   3 anything else: wrong arguments, the packed file cannot be read, the files would hold more
//     than the limit, a file or directory cannot be written
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_line.h"
#include "pack_reader.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/path.h"
#include "platform/process.h"

namespace {

using platform::Error;

enum ExitCode : std::uint16_t { kDone = 0, kBadPack = 1, kTargetInUse = 2, kOtherFailure = 3 };

constexpr const char* kUsage =
    "Usage: %s [--limit=BYTES] PACKED-FILE TARGET-DIRECTORY\n"
    "Unpacks every file of the pack into the target directory (both Tarvo paths).\n"
    "  --limit=BYTES  the most the unpacked files may hold together\n"
    "                 (default: the free space of the target drive)\n"
    "Exit codes: 0 unpacked, 1 the pack is damaged or no pack, 2 a target file is in use,\n"
    "            3 anything else.\n";

class FileSource : public unpacker::PackSource {
 public:
  explicit FileSource(platform::File& file) : file_(file) {}

  std::int64_t read(std::span<std::byte> buffer) override {
    std::size_t done = 0;
    if (Failed(file_.read(buffer, done)))
      return -1;
    return static_cast<std::int64_t>(done);
  }

  std::int64_t seek(std::int64_t offset, int whence) override {
    const auto from = whence == SEEK_SET   ? platform::SeekFrom::Begin
                      : whence == SEEK_CUR ? platform::SeekFrom::Current
                                           : platform::SeekFrom::End;
    std::uint64_t position = 0;
    if (Failed(file_.seek(offset, from, &position)))
      return -1;
    return static_cast<std::int64_t>(position);
  }

 private:
  platform::File& file_;
};

struct Call {
  std::string pack;
  std::string target;
  std::optional<std::uint64_t> limit;
};

std::optional<std::uint64_t> ParseBytes(std::string_view text) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != text.npos)
    return std::nullopt;
  return std::strtoull(std::string(text).c_str(), nullptr, 10);
}

bool ParseCall(int argc, char** argv, Call& out) {
  std::vector<std::string_view> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    constexpr std::string_view kLimit = "--limit=";
    if (argument.substr(0, kLimit.size()) == kLimit) {
      out.limit = ParseBytes(argument.substr(kLimit.size()));
      if (!out.limit)
        return false;
    } else {
      paths.push_back(argument);
    }
  }
  if (paths.size() != 2)
    return false;
  out.pack = paths[0];
  out.target = paths[1];
  return true;
}

// --- What an unpack made, so that a failing one can take it back ---------------------------------

struct Unpacked {
  std::string temporary;
  std::string target;
};

struct Made {
  std::vector<std::string> directories;  // in the order they were made
  std::vector<Unpacked> files;           // written, in the order of the pack
  std::size_t placed = 0;                // files[0, placed) are in place
  std::vector<std::string> newTargets;   // put in place where no file was before
};

void TakeBack(const Made& made) {
  for (std::size_t i = made.placed; i < made.files.size(); ++i)
    BestEffort(platform::DeleteFile(made.files[i].temporary));
  for (const std::string& target : made.newTargets)
    BestEffort(platform::DeleteFile(target));
  for (auto it = made.directories.rbegin(); it != made.directories.rend(); ++it)
    BestEffort(platform::RemoveDirectory(*it));
}

bool IsDirectory(std::string_view path) {
  platform::FileInfo info;
  return !Failed(platform::QueryPathInfo(path, info)) &&
         (info.attributes & platform::attr::kDirectory) != 0;
}

// Creates the directory and its missing parents; true when it exists afterwards.
bool MakeDirectories(std::string_view path, Made& made) {
  if (path.size() <= 3)
    return true;  // a drive's root
  for (std::size_t at = path.find('\\', 3);; at = path.find('\\', at + 1)) {
    const std::string_view part = path.substr(0, at);
    if (!Failed(platform::CreateDirectory(part)))
      made.directories.emplace_back(part);
    if (at == std::string_view::npos)
      break;
  }
  return IsDirectory(path);
}

ExitCode CodeOfWriteError(Error e) {
  return e == Error::SharingViolation || e == Error::LockViolation ? kTargetInUse : kOtherFailure;
}

// A file that exists where an entry goes must be one this program may replace.
ExitCode CheckTarget(const std::string& path) {
  platform::FileInfo info;
  if (Failed(platform::QueryPathInfo(path, info)))
    return kDone;  // nothing there yet
  if ((info.attributes & platform::attr::kDirectory) != 0)
    return kOtherFailure;
  platform::File probe;
  const Error e = probe.open(path, platform::Access::Write, platform::Share::DenyNone);
  return !Failed(e) ? kDone : CodeOfWriteError(e);
}

ExitCode CheckTargets(const std::vector<unpacker::PackEntry>& entries, std::string_view target) {
  for (const unpacker::PackEntry& entry : entries) {
    const std::string path = std::string(target) + "\\" + entry.path;
    platform::ResolvedPath resolved;
    if (Failed(platform::ResolvePath(path, resolved)))
      return kBadPack;
    if (!entry.directory) {
      if (const ExitCode e = CheckTarget(path); e != kDone)
        return e;
    }
  }
  return kDone;
}

std::string DirectoryOf(const std::string& path) {
  return path.substr(0, path.rfind('\\'));
}

// A new file beside the target that nothing else has.
Error OpenTemporary(const std::string& directory, platform::File& file, std::string& path) {
  for (int n = 0;; ++n) {
    path = directory + "\\~UPK" + std::to_string(n) + ".TMP";
    const Error e = file.open(path, platform::Access::Write, platform::Share::DenyAll,
                              platform::Disposition::CreateNew);
    if (e != Error::FileExists)
      return e;
  }
}

ExitCode WriteTemporary(archive* reader, const unpacker::PackEntry& entry, const std::string& path,
                        Made& made) {
  const std::string directory = DirectoryOf(path);
  if (directory.size() > 2 && !MakeDirectories(directory, made))
    return kOtherFailure;
  platform::File file;
  std::string temporary;
  if (Failed(OpenTemporary(directory, file, temporary)))
    return kOtherFailure;
  made.files.push_back(Unpacked{temporary, path});
  const auto written = unpacker::CopyEntryData(
      reader, entry.size, [&](auto piece) { return !Failed(file.write(piece)); });
  if (written == unpacker::CopyResult::Damaged)
    return kBadPack;
  if (written == unpacker::CopyResult::SinkFailed || Failed(file.close()))
    return kOtherFailure;
  return kDone;
}

// Writes every entry, files to temporary files only.
ExitCode WriteEntries(unpacker::PackSource& source, const std::vector<unpacker::PackEntry>& entries,
                      std::string_view target, Made& made) {
  unpacker::Pack pack;
  if (!pack.open(source))
    return kBadPack;
  archive_entry* header = nullptr;
  for (const unpacker::PackEntry& expected : entries) {
    unpacker::PackEntry entry;
    if (archive_read_next_header(pack.get(), &header) != ARCHIVE_OK ||
        !unpacker::EntryOf(header, entry) || entry.path != expected.path ||
        entry.directory != expected.directory || entry.size != expected.size) {
      return kBadPack;
    }
    const std::string path = std::string(target) + "\\" + entry.path;
    if (entry.directory) {
      if (!MakeDirectories(path, made))
        return kOtherFailure;
    } else if (const ExitCode e = WriteTemporary(pack.get(), entry, path, made); e != kDone) {
      return e;
    }
  }
  return kDone;
}

ExitCode PutInPlace(Made& made) {
  for (; made.placed < made.files.size(); ++made.placed) {
    const Unpacked& file = made.files[made.placed];
    platform::FileInfo info;
    const bool existed = !Failed(platform::QueryPathInfo(file.target, info));
    if (const Error e = platform::ReplaceFile(file.temporary, file.target); Failed(e))
      return CodeOfWriteError(e);
    if (!existed)
      made.newTargets.push_back(file.target);
  }
  return kDone;
}

std::uint64_t FreeSpace(std::string_view target) {
  platform::DriveSpace space;
  if (Failed(platform::QueryDriveSpace(target[0], space)))
    return 0;
  return space.freeBytes;
}

ExitCode Unpack(const Call& call) {
  platform::File packFile;
  if (Failed(packFile.open(call.pack, platform::Access::Read, platform::Share::DenyWrite)))
    return kOtherFailure;
  FileSource source(packFile);
  // The target as a full Tarvo path without a final "\".
  std::string target;
  if (Failed(platform::FullPath(call.target, target)))
    return kOtherFailure;
  if (!target.empty() && target.back() == '\\')
    target.pop_back();  // a root "D:\" becomes "D:", entries join as "D:\NAME"

  std::vector<unpacker::PackEntry> entries;
  switch (unpacker::ListEntries(source, call.limit.value_or(FreeSpace(target)), entries)) {
    case unpacker::PackVerdict::Damaged:
      return kBadPack;
    case unpacker::PackVerdict::TooLarge:
      return kOtherFailure;
    case unpacker::PackVerdict::Good:
      break;
  }
  if (const ExitCode e = CheckTargets(entries, target); e != kDone)
    return e;

  Made made;
  ExitCode e = MakeDirectories(target, made) ? kDone : kOtherFailure;
  if (e == kDone)
    e = WriteEntries(source, entries, target, made);
  if (e == kDone)
    e = PutInPlace(made);
  if (e != kDone)
    TakeBack(made);
  return e;
}

ExitCode Run(int argc, char** argv) {
  const std::string name = unpacker::ProgramName(argc, argv, "VKOIUPK2.EXE");
  if (unpacker::AsksForHelp(argc, argv)) {
    std::printf(kUsage, name.c_str());
    return kDone;
  }
  Call call;
  if (!ParseCall(argc, argv, call)) {
    std::fprintf(stderr, "%s: wrong arguments\n", name.c_str());
    std::fprintf(stderr, kUsage, name.c_str());
    return kOtherFailure;
  }
  return Unpack(call);
}

}  // namespace

int main(int argc, char** argv) {
  platform::ExitProgram(Run(argc, argv));
}
