// Dynamic libraries keep their Tarvo names ("VKOIRSBK.DLL") and are ELF shared objects. A library
// is loaded by Tarvo path, or by a name without a directory: then it is looked for in the running
// program's own directory and then in the directories the caller names, never in the current
// directory and never along PATH-style search lists. Entries are looked up by name and use the C
// calling convention.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();  // unloads
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // `library` is a Tarvo path when it holds a drive or a backslash (or "/"), otherwise a file
  // name looked for as described above; `searchDirectories` are Tarvo directories.
  // Errors: FileNotFound when no such file exists; BadExeFormat when it cannot be loaded; the
  // path's error for a bad path.
  Error load(std::string_view library, std::span<const std::string> searchDirectories = {});
  void unload();

  bool isLoaded() const { return handle_ != nullptr; }
  const std::string& path() const { return path_; }  // the Tarvo path that was loaded

  // The address of the entry `name`. ProcNotFound when the library has none; InvalidHandle when
  // nothing is loaded.
  Error entry(std::string_view name, void*& out) const;
  template <typename Function>
  Error entry(std::string_view name, Function*& out) const {
    void* address = nullptr;
    Error e = entry(name, address);
    out = reinterpret_cast<Function*>(address);
    return e;
  }

 private:
  void* handle_ = nullptr;
  std::string path_;
};

// Programs find the platform library only beside themselves: no folder a package can write is
// searched for host libraries. Programs that arrive in a directory of their own (an installer
// received from a host) get a copy of the library this process runs on, put in place whole.
// Nothing is written when that directory holds this very library already.
Error LayPlatformLibraryInto(std::string_view tarvoDirectory);

}  // namespace platform
