// VKOIPACK.EXE: makes a pack that the installer's unpacker reads. Called as
//   VKOIPACK <packed file> <file> [<file> ...]
// with Tarvo paths; each file is stored under its own name (without its directory), compressed,
// in a ZIP archive. Two files of the same name (without regard to case, as the unpacker's target
// would see them) are refused. Exit code 0 when the pack was written, 1 otherwise.
#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "command_line.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/nls.h"
#include "platform/process.h"

namespace {

using platform::Error;

constexpr const char* kUsage =
    "Usage: %s PACKED-FILE FILE [FILE ...]\n"
    "Packs the files, each under its own name, into a new pack (all Tarvo paths).\n"
    "Exit codes: 0 written, 1 otherwise.\n";

struct WriterCloser {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryCloser {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

la_ssize_t Append(archive* /*a*/, void* data, const void* buffer, size_t length) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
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

bool AddFile(archive* writer, std::string_view path) {
  std::string contents;
  if (Failed(platform::ReadWholeFile(path, contents, platform::Share::DenyWrite)))
    return false;
  std::unique_ptr<archive_entry, EntryCloser> entry(archive_entry_new());
  archive_entry_set_pathname(entry.get(), std::string(NamePart(path)).c_str());
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(contents.size()));
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  if (archive_write_header(writer, entry.get()) != ARCHIVE_OK)
    return false;
  return contents.empty() || archive_write_data(writer, contents.data(), contents.size()) ==
                                 static_cast<la_ssize_t>(contents.size());
}

std::uint16_t Pack(int argc, char** argv) {
  std::string pack;
  std::unique_ptr<archive, WriterCloser> writer(archive_write_new());
  if (!writer || archive_write_set_format_zip(writer.get()) != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(writer.get(), 1) != ARCHIVE_OK ||  // no padding
      archive_write_open(writer.get(), &pack, nullptr, &Append, nullptr) != ARCHIVE_OK) {
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    if (!AddFile(writer.get(), argv[i]))
      return 1;
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK)
    return 1;
  return !Failed(platform::ReplaceFileAtomically(argv[1], pack)) ? 0 : 1;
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
  return Pack(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  platform::ExitProgram(Run(argc, argv));
}
