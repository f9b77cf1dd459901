/*
 * Finds a shared library on the machine's drives, loads it into the process and looks up its entry
 * points. load first settles on one existing file and then hands its host path to the loader, so
 * the search order is decided here. An object owns at most one loader handle, which a new load, a
 * move assignment or the destructor gives up; addresses obtained from entry must not be used after
 * that. Separately, LayPlatformLibraryInto copies the library holding this code into a given
 * directory.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include <array>
#include <cerrno>
#include <filesystem>

#include "platform/path.h"
#include "platform/process.h"
#include "platform/temporary_file.h"

namespace platform {

namespace {

// A colon is enough, so "C:X" is resolved as a path, while a bare "X" is searched for.
bool NamesADirectory(std::string_view library) {
  return library.find_first_of(":\\/") != std::string_view::npos;
}

// stat follows symbolic links, so a link to a regular file counts and a directory does not.
bool IsFile(const ResolvedPath& resolved) {
  struct stat info {};
  return ::stat(resolved.hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// "C:\APP" and "X" give "C:\APP\X"; a root such as "C:\" keeps its single backslash.
std::string JoinTarvo(std::string directory, std::string_view name) {
  if (directory.empty() || directory.back() != '\\')
    directory += '\\';
  directory += name;
  return directory;
}

// Finds the library: by its path, or by its name in the program's own directory and then in the
// directories given.
Error FindLibrary(std::string_view library, std::span<const std::string> searchDirectories,
                  ResolvedPath& found) {
  if (NamesADirectory(library)) {
    if (Error e = ResolvePath(library, found); Failed(e))
      return e;
    return IsFile(found) ? Error::None : Error::FileNotFound;
  }
  std::vector<std::string> directories;
  // The program's own directory comes first and wins over the others. Failing to learn it only
  // shortens the search.
  if (std::string own; !Failed(ProgramDirectory(own)))
    directories.push_back(own);
  directories.insert(directories.end(), searchDirectories.begin(), searchDirectories.end());
  for (const std::string& directory : directories) {
    if (directory.empty())
      continue;  // never the current directory
    ResolvedPath candidate;
    // A directory that does not resolve is passed over, so it cannot hide a library in a later
    // one.
    if (Failed(ResolvePath(JoinTarvo(directory, library), candidate)))
      continue;
    if (IsFile(candidate)) {
      found = std::move(candidate);
      return Error::None;
    }
  }
  return Error::FileNotFound;
}

}  // namespace

DynamicLibrary::~DynamicLibrary() {
  unload();
}

// The source is left with a null handle, so the library is closed once, by the new owner.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    unload();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

Error DynamicLibrary::load(std::string_view library,
                           std::span<const std::string> searchDirectories) {
  // The previous library is given up even when the new one then fails to load.
  unload();
  ResolvedPath found;
  if (Error e = FindLibrary(library, searchDirectories, found); Failed(e))
    return e;
  // The host path always holds a "/", so the loader takes it as it is and searches nothing.
  void* handle = ::dlopen(found.hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW binds every function at load, so an unresolved symbol or a missing dependency also
  // ends here.
  if (handle == nullptr)
    return Error::BadExeFormat;
  handle_ = handle;
  path_ = found.tarvoPath;
  return Error::None;
}

void DynamicLibrary::unload() {
  if (handle_ != nullptr)
    ::dlclose(handle_);
  handle_ = nullptr;
  path_.clear();
}

Error DynamicLibrary::entry(std::string_view name, void*& out) const {
  out = nullptr;
  if (handle_ == nullptr)
    return Error::InvalidHandle;
  ::dlerror();
  // The name is copied because a string_view need not end in a zero, which dlsym requires.
  void* address = ::dlsym(handle_, std::string(name).c_str());
  if (address == nullptr)
    return Error::ProcNotFound;
  out = address;
  return Error::None;
}

namespace {

// The host file of the platform library that this code was loaded from.
bool PlatformLibraryFile(std::filesystem::path& out) {
  // The address of a function in this library leads the loader to its file. A relative name is
  // refused, as it would depend on the current directory.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&LayPlatformLibraryInto), &info) == 0 ||
      info.dli_fname == nullptr)
    return false;
  out = info.dli_fname;
  return out.is_absolute();
}

Error CopyInto(int from, TemporaryFile& to) {
  std::array<char, 64 * 1024> block{};
  for (;;) {
    const ssize_t got = ::read(from, block.data(), block.size());
    if (got < 0)
      return ErrorFromErrno(errno);
    if (got == 0)
      return Error::None;
    if (const Error e = to.write(std::string_view(block.data(), static_cast<std::size_t>(got)));
        Failed(e))
      return e;
  }
}

}  // namespace

Error LayPlatformLibraryInto(std::string_view tarvoDirectory) {
  std::filesystem::path library;
  if (!PlatformLibraryFile(library))
    return Error::FileNotFound;
  ResolvedPath directory;
  if (const Error e = ResolvePath(tarvoDirectory, directory); Failed(e))
    return e;
  const std::filesystem::path target = directory.hostPath / library.filename();
  std::error_code ignored;
  // Copying the library onto itself is skipped. If the target does not exist, the comparison is
  // false and the copy goes ahead.
  if (std::filesystem::equivalent(library, target, ignored))
    return Error::None;
  const int from = ::open(library.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0)
    return Error::FileNotFound;
  TemporaryFile copy;
  Error e = copy.createUnnamed(target, NewFileAccess::ByUmask);
  if (!Failed(e))
    e = CopyInto(from, copy);
  ::close(from);
  // The target is replaced only after the whole library was copied without an error.
  if (!Failed(e))
    e = copy.replaceTarget();
  return e;
}

}  // namespace platform
