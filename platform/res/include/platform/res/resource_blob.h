// The resource blob: every resource of a resource library in one block of bytes, built by the
// resource compiler (tools/rc) and embedded in the library's shared object.
//
// Blob format (all integers little-endian, offsets from the start of the blob):
//
//   header, 16 bytes
//     0   char[4]  magic "TRES"
//     4   u16      format version, 1
//     6   u16      0
//     8   u32      count of resources
//     12  u32      size of the whole blob in bytes
//   directory, count entries of 12 bytes, sorted by (type, id), each pair once
//     0   u16      resource type (ResourceType)
//     2   u16      resource id
//     4   u32      offset of the resource's bytes
//     8   u32      size of the resource's bytes
//   resource bytes: each lies wholly after the directory and inside the blob
//
// The bytes of one resource, by type (a "text" is u16 length + code-page bytes):
//   String        the code-page bytes of the text, not terminated
//   Icon, Bitmap  a PNG file
//   Menu          a menu list: u16 count, then per item u16 id, u16 style (menu_style), u16
//                 attributes (menu_attribute), text, and after an item with menu_style::kSubmenu
//                 its own menu list (at most kMaxMenuDepth levels)
//   Accelerators  u16 count, then per entry u16 flags (accel), u16 key, u16 command
//   HelpTable     u16 count, then per entry u16 window, u16 extended-help panel, u16 pairs,
//                 then per pair u16 control, u16 panel
//   Dialog        text class name, u32 style, u32 frame flags, text title, i16 x, y, cx, cy,
//                 text font name, u16 font point size, u16 count of controls, then per control
//                   u16 kind (ControlClass), text class name, u16 id, text, u32 style,
//                   i16 x, y, cx, cy, u16 length + bytes of the control data, u16 image id
//                 (an Icon or Bitmap control shows the icon or bitmap of that id of the same
//                 library; 0 or an id the library lacks leaves the field empty)
// Every resource's bytes are used up exactly: trailing bytes make it damaged.
//
// The reader trusts nothing: a blob whose header or directory does not hold is refused whole; a
// resource whose bytes do not hold is reported as damaged when it is loaded. Nothing is ever read
// past the end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/res/resource_types.h"

namespace platform::res {

inline constexpr std::string_view kResourceBlobMagic = "TRES";
inline constexpr std::uint16_t kResourceBlobVersion = 1;
inline constexpr std::size_t kResourceBlobHeaderSize = 16;
inline constexpr std::size_t kResourceDirectoryEntrySize = 12;

// The entry point every resource library exports:
//   extern "C" const unsigned char* TarvoResourceBlob(unsigned long* size);
// It answers the address of the library's blob and stores its size.
inline constexpr std::string_view kResourceBlobEntryName = "TarvoResourceBlob";
using ResourceBlobEntry = const unsigned char*(unsigned long* size);

struct CompiledResource {
  ResourceType type = ResourceType::String;
  std::uint16_t id = 0;
  std::string bytes;
};

// The blob holding the resources (in any order). False when a (type, id) pair occurs twice or the
// blob would not fit the format's 32-bit sizes.
bool EncodeResourceBlob(std::span<const CompiledResource> resources, std::string& out);

// A checked view of a blob; the bytes stay the caller's and must outlive the view.
class ResourceBlob {
 public:
  // False (and an empty view) when the header or directory is damaged.
  bool parse(std::string_view bytes);

  // The bytes of one resource, or nothing when the blob holds no such resource.
  std::optional<std::string_view> find(ResourceType type, std::uint16_t id) const;

  struct Entry {
    ResourceType type;
    std::uint16_t id;
    std::string_view bytes;
  };
  // Every resource in directory order.
  std::vector<Entry> entries() const;
  std::size_t size() const { return count_; }

 private:
  std::string_view bytes_;
  std::size_t count_ = 0;
};

}  // namespace platform::res
