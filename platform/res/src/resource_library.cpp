/*
 * Answers look-ups by resource type and id from one blob of bytes, which comes either from a
 * loaded dynamic library or from a string handed over. Both loaders first drop what was held and
 * set loaded_ only once the blob has parsed, so a failed load leaves nothing behind. The typed
 * loaders go through find, which checks loaded_, and, strings apart, pass the raw bytes to a
 * decoder. Those bytes stay held by library_ or ownedBlob_ until unload or the next load, and a
 * view of them must not outlive that.
 */
#include "platform/res/resource_library.h"

#include <utility>

#include "platform/res/resource_codec.h"

namespace platform::res {

ResourceLibrary::ResourceLibrary(ResourceLibrary&&) noexcept = default;
ResourceLibrary& ResourceLibrary::operator=(ResourceLibrary&&) noexcept = default;
ResourceLibrary::~ResourceLibrary() = default;

Error ResourceLibrary::load(std::string_view library,
                            std::span<const std::string> searchDirectories) {
  unload();
  if (Error e = library_.load(library, searchDirectories); Failed(e))
    return e;
  ResourceBlobEntry* entry = nullptr;
  if (Error e = library_.entry(kResourceBlobEntryName, entry); Failed(e)) {
    // The unload at the top has already cleared blob_ and loaded_, so only the library itself has
    // to be let go.
    library_.unload();
    return e;
  }
  unsigned long size = 0;
  const unsigned char* data = entry(&size);
  if (data == nullptr ||
      !blob_.parse(std::string_view(reinterpret_cast<const char*>(data), size))) {
    unload();
    return Error::InvalidData;
  }
  loaded_ = true;
  return Error::None;
}

Error ResourceLibrary::loadBlob(std::string bytes) {
  unload();
  // The string lives on the heap so that its characters keep their address when this object is
  // moved; a short string held directly could carry its characters inside the object.
  ownedBlob_ = std::make_unique<const std::string>(std::move(bytes));
  if (!blob_.parse(*ownedBlob_)) {
    unload();
    return Error::InvalidData;
  }
  loaded_ = true;
  return Error::None;
}

void ResourceLibrary::unload() {
  // Emptied first, while the bytes it was parsed from still exist; their owners are released last.
  blob_ = {};
  loaded_ = false;
  ownedBlob_.reset();
  library_.unload();
}

bool ResourceLibrary::contains(ResourceType type, std::uint16_t id) const {
  return loaded_ && blob_.find(type, id).has_value();
}

ResourceError ResourceLibrary::find(ResourceType type, std::uint16_t id,
                                    std::string_view& bytes) const {
  if (!loaded_)
    return ResourceError::NotLoaded;
  const auto found = blob_.find(type, id);
  if (!found)
    return ResourceError::NotFound;
  bytes = *found;
  return ResourceError::None;
}

namespace {

// Looks a resource up and decodes it; `out` is left empty unless the whole resource decodes.
template <typename Record, typename Decoder>
ResourceError LoadDecoded(ResourceError found, std::string_view bytes, Record& out,
                          Decoder decode) {
  if (found != ResourceError::None) {
    // A record reused from an earlier call would otherwise keep its old content. When the bytes do
    // not decode, clearing is left to the decoder.
    out = {};
    return found;
  }
  return decode(bytes, out) ? ResourceError::None : ResourceError::Damaged;
}

}  // namespace

ResourceError ResourceLibrary::loadString(std::uint16_t id, std::string& out) const {
  std::string_view bytes;
  const ResourceError e = find(ResourceType::String, id, bytes);
  // Strings are stored as they are, so Damaged is never answered here. An empty string resource
  // gives None and a missing one NotFound, both with `out` empty.
  out.assign(e == ResourceError::None ? bytes : std::string_view{});
  return e;
}

ResourceError ResourceLibrary::loadMenu(std::uint16_t id, win::MenuTemplate& out) const {
  std::string_view bytes;
  const ResourceError e = LoadDecoded(find(ResourceType::Menu, id, bytes), bytes, out, DecodeMenu);
  if (e == ResourceError::None)
    out.id = id;
  return e;
}

ResourceError ResourceLibrary::loadAccelerators(std::uint16_t id,
                                                win::AcceleratorTable& out) const {
  std::string_view bytes;
  const ResourceError e =
      LoadDecoded(find(ResourceType::Accelerators, id, bytes), bytes, out, DecodeAcceleratorTable);
  if (e == ResourceError::None)
    out.id = id;
  return e;
}

ResourceError ResourceLibrary::loadHelpTable(std::uint16_t id, HelpTable& out) const {
  std::string_view bytes;
  const ResourceError e = find(ResourceType::HelpTable, id, bytes);
  return LoadDecoded(e, bytes, out, DecodeHelpTable);
}

ResourceError ResourceLibrary::loadIcon(std::uint16_t id, Image& out) const {
  std::string_view bytes;
  const ResourceError e = find(ResourceType::Icon, id, bytes);
  return LoadDecoded(e, bytes, out, DecodeImage);
}

ResourceError ResourceLibrary::loadBitmap(std::uint16_t id, Image& out) const {
  std::string_view bytes;
  const ResourceError e = find(ResourceType::Bitmap, id, bytes);
  return LoadDecoded(e, bytes, out, DecodeImage);
}

ResourceError ResourceLibrary::loadDialog(std::uint16_t id, win::DialogTemplate& out) const {
  std::string_view bytes;
  const ResourceError e =
      LoadDecoded(find(ResourceType::Dialog, id, bytes), bytes, out, DecodeDialog);
  if (e != ResourceError::None)
    return e;
  out.id = id;
  for (win::ControlTemplate& control : out.controls) {
    if (control.imageId == 0)
      continue;
    // String stands here for "no picture": a control of another kind is skipped even when its
    // imageId is set. An Icon control with imageId 20 looks for icon 20.
    const ResourceType imageType = control.kind == win::ControlClass::Icon ? ResourceType::Icon
                                   : control.kind == win::ControlClass::Bitmap
                                       ? ResourceType::Bitmap
                                       : ResourceType::String;
    if (imageType == ResourceType::String)
      continue;
    // The bytes are copied still encoded. A picture that is not in the blob does not fail the
    // dialog; the control just gets none from here.
    if (const auto image = blob_.find(imageType, control.imageId))
      control.imageData.assign(image->begin(), image->end());
  }
  return ResourceError::None;
}

}  // namespace platform::res
