#include "second_names.h"

#include "platform/file_entry.h"
#include "platform/filesystem.h"

namespace installer::engine {
namespace {

constexpr std::uint32_t kAttributesTheRunMayClear =
    platform::attr::kReadOnly | platform::attr::kHidden | platform::attr::kSystem |
    platform::attr::kArchived;

bool KeptOnlyAsACopy(std::uint32_t attributes) {
  return (attributes & (kAttributesTheRunMayClear | platform::attr::kDirectory)) != 0;
}

std::optional<std::uint16_t> KeepEntryAsSecondName(const platform::FileEntry& entry,
                                                   const std::string& copy) {
  if (entry.isLink() || entry.isDirectory())
    return std::nullopt;
  // The attributes are read from the file once it is open: one that has any is refused.
  const platform::Error linked = platform::LinkFile(entry, copy, kAttributesTheRunMayClear);
  // A file in use is not kept as it stands, whether by a second name or its bytes.
  if (linked == platform::Error::PathNotFound || linked == platform::Error::SharingViolation)
    return platform::Code(linked);
  // A name taken already, another file system, a file that changed since the look, one with
  // attributes, or none that links.
  if (Failed(linked))
    return std::nullopt;
  return std::uint16_t{0};
}

}  // namespace

std::optional<std::uint16_t> KeepAsSecondName(std::string_view path, const std::string& copy) {
  platform::FileEntry entry;
  // The backup library is handed the path of the file the engine has just looked up.
  if (const platform::Error e = platform::LookAtEntry(path, entry, &platform::LastPathFoundTaken());
      Failed(e))
    return platform::Code(e);
  return KeepEntryAsSecondName(entry, copy);
}

std::optional<std::uint16_t> KeepAsSecondName(std::string_view path, const std::string& copy,
                                              std::uint32_t attributes) {
  if (KeptOnlyAsACopy(attributes))
    return std::nullopt;
  return KeepAsSecondName(path, copy);
}

}  // namespace installer::engine
