// VKOIPACK.EXE: makes a pack that the installer's unpacker reads. Called as
//   VKOIPACK <packed file> <file> [<file> ...]
// with Tarvo paths; each file is stored under its own name (without its directory), compressed,
// in a ZIP archive. Two files of the same name (without regard to case, as the unpacker's target
// would see them) are refused, and so is the pack itself as one of the files. Exit code 0 when the
// pack was written, 1 otherwise.
#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "command_line.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/nls.h"
#include "platform/path.h"
#include "platform/process.h"

namespace {

using platform::Error;

constexpr const char* kUsage =
    "Usage: %s PACKED-FILE FILE [FILE ...]\n"
    "Packs the files, each under its own name, into a new pack (all Tarvo paths).\n"
    "Exit codes: 0 written, 1 otherwise.\n";

constexpr std::size_t kBlockSize = 64 * 1024;

struct WriterCloser {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryCloser {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// The pack as it is written: a new file beside the pack, which takes the pack's name only when
// it is whole, and is removed otherwise.
class PackFile {
 public:
  ~PackFile() {
    if (!temporary_.empty()) {
      std::ignore = file_.close();                     // being thrown away
      std::ignore = platform::DeleteFile(temporary_);  // being thrown away
    }
  }

  Error open(std::string_view pack) {
    const Error e = platform::FullPath(pack, target_);
    if (Failed(e))
      return e;
    const std::string directory = target_.substr(0, target_.rfind('\\'));
    for (int n = 0;; ++n) {
      temporary_ = directory + "\\~PCK" + std::to_string(n) + ".TMP";
      const Error made = file_.open(temporary_, platform::Access::Write, platform::Share::DenyAll,
                                    platform::Disposition::CreateNew);
      if (made != Error::FileExists) {
        if (Failed(made))
          temporary_.clear();
        return made;
      }
    }
  }

  platform::File& file() { return file_; }

  // The written pack under its name, replacing an older one.
  Error publish() {
    Error e = file_.flush();
    if (!Failed(e))
      e = file_.close();
    if (!Failed(e))
      e = platform::ReplaceFile(temporary_, target_);
    if (!Failed(e))
      temporary_.clear();
    return e;
  }

 private:
  platform::File file_;
  std::string target_;
  std::string temporary_;
};

la_ssize_t WriteBlock(archive* /*a*/, void* data, const void* buffer, size_t length) {
  const std::string_view bytes(static_cast<const char*>(buffer), length);
  return Failed(static_cast<platform::File*>(data)->write(bytes)) ? -1
                                                                  : static_cast<la_ssize_t>(length);
}

std::string_view NamePart(std::string_view path) {
  const std::size_t at = path.find_last_of("\\/:");
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

// False when two inputs would unpack to the same file.
bool NamesAreDistinct(int count, char** paths) {
  std::set<std::string> seen;
  for (int i = 0; i < count; ++i) {
    std::string name(NamePart(paths[i]));
    platform::nls::UpperCase(name);
    if (!seen.insert(std::move(name)).second)
      return false;
  }
  return true;
}

// True when the file `path` is the pack itself (one file, whatever names lead to it).
bool IsThePack(std::string_view path, std::string_view pack) {
  platform::ResolvedPath input;
  platform::ResolvedPath output;
  if (Failed(platform::ResolvePath(path, input)) || Failed(platform::ResolvePath(pack, output)))
    return false;
  std::error_code error;
  return std::filesystem::equivalent(input.hostPath, output.hostPath, error);
}

// Copies the file into the pack block by block; the whole file is never held at once. A file that
// changes its size meanwhile is no file to pack.
bool AddFile(archive* writer, std::string_view path) {
  platform::File input;
  std::uint64_t size = 0;
  if (Failed(input.open(path, platform::Access::Read, platform::Share::DenyWrite)) ||
      Failed(input.size(size)))
    return false;
  std::unique_ptr<archive_entry, EntryCloser> entry(archive_entry_new());
  archive_entry_set_pathname(entry.get(), std::string(NamePart(path)).c_str());
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  if (archive_write_header(writer, entry.get()) != ARCHIVE_OK)
    return false;
  std::vector<char> block(kBlockSize);
  std::uint64_t copied = 0;
  for (;;) {
    std::size_t got = 0;
    if (Failed(input.read(std::span<char>(block), got)))
      return false;
    if (got == 0)
      return copied == size;
    copied += got;
    if (copied > size ||
        archive_write_data(writer, block.data(), got) != static_cast<la_ssize_t>(got))
      return false;
  }
}

std::uint16_t Pack(int argc, char** argv) {
  PackFile pack;
  if (Failed(pack.open(argv[1])))
    return 1;
  std::unique_ptr<archive, WriterCloser> writer(archive_write_new());
  if (!writer || archive_write_set_format_zip(writer.get()) != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(writer.get(), 1) != ARCHIVE_OK ||  // no padding
      archive_write_open(writer.get(), &pack.file(), nullptr, &WriteBlock, nullptr) != ARCHIVE_OK) {
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    if (!AddFile(writer.get(), argv[i]))
      return 1;
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK)
    return 1;
  return !Failed(pack.publish()) ? 0 : 1;
}

std::uint16_t Run(int argc, char** argv) {
  const std::string name = unpacker::ProgramName(argc, argv, "VKOIPACK.EXE");
  if (unpacker::AsksForHelp(argc, argv)) {
    std::printf(kUsage, name.c_str());
    return 0;
  }
  if (argc < 3) {
    std::fprintf(stderr, "%s: wrong arguments\n", name.c_str());
    std::fprintf(stderr, kUsage, name.c_str());
    return 1;
  }
  if (!NamesAreDistinct(argc - 2, argv + 2)) {
    std::fprintf(stderr, "%s: two files have the same name\n", name.c_str());
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    if (IsThePack(argv[i], argv[1])) {
      std::fprintf(stderr, "%s: %s is the pack itself\n", name.c_str(), argv[i]);
      return 1;
    }
  }
  return Pack(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  platform::ExitProgram(Run(argc, argv));
}
