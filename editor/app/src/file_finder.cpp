/*
 * Walks the directory entries that match a mask, one search at a time. findFirst opens the search
 * and findNext continues it; the search is closed when it runs out, when a new one starts or when
 * the object goes.
 */
#include "editor/file_finder.h"

#include "platform/filesystem.h"

namespace editor::app {

FileFinder::FileFinder() = default;

FileFinder::~FileFinder() {
  endSearch();
}

void FileFinder::endSearch() {
  if (search_) {
    search_->close();
    search_.reset();
  }
}

bool FileFinder::findFirst(std::string& name, std::string_view mask, std::uint32_t attributes) {
  endSearch();
  auto search = std::make_unique<platform::DirectorySearch>();
  platform::FileInfo info;
  if (platform::Failed(search->first(mask, attributes, info))) {
    search->close();
    return false;
  }
  search_ = std::move(search);
  name = info.name;
  return true;
}

bool FileFinder::findNext(std::string& name) {
  if (!search_)
    return false;
  platform::FileInfo info;
  if (platform::Failed(search_->next(info))) {
    // Later calls then return false without asking the platform again.
    endSearch();
    return false;
  }
  name = info.name;
  return true;
}

}  // namespace editor::app
