// A resource library: a shared object built by the resource compiler whose only entry answers its
// resource blob (resource_blob.h). It is loaded by Tarvo path or name like any dynamic library and
// its resources are looked up by type and id. A language library holds the same ids with other
// texts; loading it instead of the base library changes every visible text.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/dynamic_library.h"
#include "platform/error.h"
#include "platform/res/resource_blob.h"
#include "platform/res/resource_types.h"
#include "platform/win/dialog_template.h"
#include "platform/win/menu_template.h"

namespace platform::res {

class ResourceLibrary {
 public:
  ResourceLibrary() = default;
  ResourceLibrary(ResourceLibrary&&) noexcept;
  ResourceLibrary& operator=(ResourceLibrary&&) noexcept;
  ResourceLibrary(const ResourceLibrary&) = delete;
  ResourceLibrary& operator=(const ResourceLibrary&) = delete;
  ~ResourceLibrary();

  // Loads a library as platform::DynamicLibrary::load does and checks its blob.
  // Errors: those of DynamicLibrary::load; ProcNotFound when the library exports no blob;
  // InvalidData when its blob is damaged. Nothing stays loaded after an error.
  Error load(std::string_view library, std::span<const std::string> searchDirectories = {});
  // Takes a blob's bytes directly (tools, tests). InvalidData when the blob is damaged.
  Error loadBlob(std::string bytes);
  void unload();

  bool isLoaded() const { return loaded_; }
  const std::string& path() const { return library_.path(); }  // empty for a blob
  const ResourceBlob& blob() const { return blob_; }

  bool contains(ResourceType type, std::uint16_t id) const;

  ResourceError loadString(std::uint16_t id, std::string& out) const;
  // Templates carry their resource id in `id`.
  ResourceError loadMenu(std::uint16_t id, win::MenuTemplate& out) const;
  ResourceError loadAccelerators(std::uint16_t id, win::AcceleratorTable& out) const;
  ResourceError loadHelpTable(std::uint16_t id, HelpTable& out) const;
  ResourceError loadIcon(std::uint16_t id, Image& out) const;
  ResourceError loadBitmap(std::uint16_t id, Image& out) const;
  // Icon and bitmap fields get the bytes of their image from this library; an image the library
  // lacks leaves the field empty (its dialog procedure may draw into it).
  ResourceError loadDialog(std::uint16_t id, win::DialogTemplate& out) const;

 private:
  ResourceError find(ResourceType type, std::uint16_t id, std::string_view& bytes) const;

  DynamicLibrary library_;
  std::unique_ptr<const std::string> ownedBlob_;  // a heap block: the view stays valid on moves
  ResourceBlob blob_;
  bool loaded_ = false;
};

}  // namespace platform::res
