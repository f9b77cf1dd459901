// VKOIUPK2.EXE: the installer's unpacker. Called as
//   VKOIUPK2 <packed file> <target directory>
// with Tarvo paths; unpacks every entry of the pack into the target directory, creating the
// directories it needs and replacing files of the same name.
//
// Exit codes, as the installer reads them:
//   0 unpacked
//   1 the packed file is damaged, is not a pack, or holds an entry that would land outside the
//     target directory (nothing is written then) or that is neither a file nor a directory
//   2 a target file is in use by another program
//   3 anything else: wrong arguments, the packed file cannot be read, a file or directory
//     cannot be written
#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive_names.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/path.h"
#include "platform/process.h"

namespace {

using platform::Error;

enum ExitCode : std::uint16_t { kDone = 0, kBadPack = 1, kTargetInUse = 2, kOtherFailure = 3 };

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ArchiveCloser>;

Reader OpenPack(const std::string& bytes) {
  Reader reader(archive_read_new());
  if (!reader)
    return reader;
  archive_read_support_format_all(reader.get());
  archive_read_support_filter_all(reader.get());
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    reader.reset();
  return reader;
}

bool IsFileOrDirectory(archive_entry* entry) {
  const auto type = archive_entry_filetype(entry);
  return type == AE_IFREG || type == AE_IFDIR;
}

// The Tarvo path an entry is unpacked to; none when it would land outside the target.
std::optional<std::string> EntryTarget(archive_entry* entry, std::string_view target) {
  const char* name = archive_entry_pathname(entry);
  const auto relative = unpacker::RelativeEntryPath(name != nullptr ? name : "");
  if (!relative)
    return std::nullopt;
  return std::string(target) + "\\" + *relative;
}

// Every entry is checked before anything is written.
ExitCode CheckEntries(const std::string& bytes, std::string_view target) {
  Reader reader = OpenPack(bytes);
  if (!reader)
    return kBadPack;
  archive_entry* entry = nullptr;
  int rc = ARCHIVE_OK;
  while ((rc = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
    const auto path = EntryTarget(entry, target);
    if (!path || !IsFileOrDirectory(entry))
      return kBadPack;
    platform::ResolvedPath resolved;
    if (platform::ResolvePath(*path, resolved) != Error::None)
      return kBadPack;
    if (archive_read_data_skip(reader.get()) != ARCHIVE_OK)
      return kBadPack;
  }
  return rc == ARCHIVE_EOF ? kDone : kBadPack;
}

// Creates the directory and its missing parents; true when it exists afterwards.
bool MakeDirectories(std::string_view path) {
  if (path.size() <= 3)
    return true;  // a drive's root
  for (std::size_t at = path.find('\\', 3); at != std::string_view::npos;
       at = path.find('\\', at + 1)) {
    (void)platform::CreateDirectory(path.substr(0, at));
  }
  const Error e = platform::CreateDirectory(path);
  platform::FileInfo info;
  return e == Error::None || (platform::QueryPathInfo(path, info) == Error::None &&
                              (info.attributes & platform::attr::kDirectory) != 0);
}

ExitCode WriteEntry(archive* reader, const std::string& path) {
  const std::size_t slash = path.rfind('\\');
  if (slash != std::string::npos && slash > 2 && !MakeDirectories(path.substr(0, slash)))
    return kOtherFailure;
  platform::File file;
  const Error opened = file.open(path, platform::Access::Write, platform::Share::DenyAll,
                                 platform::Disposition::CreateOrTruncate);
  if (opened == Error::SharingViolation || opened == Error::LockViolation)
    return kTargetInUse;
  if (opened != Error::None)
    return kOtherFailure;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const la_ssize_t got = archive_read_data(reader, buffer.data(), buffer.size());
    if (got < 0)
      return kBadPack;
    if (got == 0)
      break;
    if (file.write(std::string_view(buffer.data(), static_cast<std::size_t>(got))) != Error::None)
      return kOtherFailure;
  }
  return file.close() == Error::None ? kDone : kOtherFailure;
}

ExitCode Unpack(const std::string& bytes, std::string_view target) {
  Reader reader = OpenPack(bytes);
  if (!reader)
    return kBadPack;
  archive_entry* entry = nullptr;
  int rc = ARCHIVE_OK;
  while ((rc = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
    const auto found = EntryTarget(entry, target);
    if (!found)
      return kBadPack;
    const std::string& path = *found;
    if (archive_entry_filetype(entry) == AE_IFDIR) {
      if (!MakeDirectories(path))
        return kOtherFailure;
      continue;
    }
    if (const ExitCode e = WriteEntry(reader.get(), path); e != kDone)
      return e;
  }
  return rc == ARCHIVE_EOF ? kDone : kBadPack;
}

ExitCode Run(int argc, char** argv) {
  if (argc != 3)
    return kOtherFailure;
  std::string bytes;
  if (platform::ReadWholeFile(argv[1], bytes, platform::Share::DenyWrite) != Error::None)
    return kOtherFailure;
  // The target as a full Tarvo path without a final "\".
  std::string target;
  if (platform::FullPath(argv[2], target) != Error::None)
    return kOtherFailure;
  if (!target.empty() && target.back() == '\\')
    target.pop_back();  // a root "D:\" becomes "D:", entries join as "D:\NAME"
  if (!MakeDirectories(target))
    return kOtherFailure;
  if (const ExitCode e = CheckEntries(bytes, target); e != kDone)
    return e;
  return Unpack(bytes, target);
}

}  // namespace

int main(int argc, char** argv) {
  platform::ExitProgram(Run(argc, argv));
}
