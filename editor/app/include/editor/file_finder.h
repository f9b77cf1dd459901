// Lists the files that match a mask, one name at a time, over the platform's directory search.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {
class DirectorySearch;
}

namespace editor::app {

class FileFinder {
 public:
  FileFinder();
  ~FileFinder();
  FileFinder(const FileFinder&) = delete;
  FileFinder& operator=(const FileFinder&) = delete;

  // Ends a running search and starts one for the mask (a path with wildcards) and the
  // attribute set (the platform's may-have bits). The name only, without its directory.
  // On failure no search is left running.
  bool findFirst(std::string& name, std::string_view mask, std::uint32_t attributes);
  // False when no search is running, and at the end of the search, which it then closes.
  bool findNext(std::string& name);

 private:
  void endSearch();

  std::unique_ptr<platform::DirectorySearch> search_;
};

}  // namespace editor::app
