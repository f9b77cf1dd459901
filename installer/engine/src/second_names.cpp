#include "second_names.h"

#include "platform/file.h"
#include "platform/filesystem.h"

namespace installer::engine {

std::optional<std::uint16_t> KeepAsSecondName(std::string_view path, const std::string& copy) {
  std::uint32_t attributes = 0;
  if (const platform::Error e = platform::QueryPathAttributes(path, attributes); Failed(e))
    return platform::Code(e);
  return KeepAsSecondName(path, copy, attributes);
}

std::optional<std::uint16_t> KeepAsSecondName(std::string_view path, const std::string& copy,
                                              std::uint32_t attributes) {
  constexpr std::uint32_t kClearedBeforeReplacing =
      platform::attr::kReadOnly | platform::attr::kHidden | platform::attr::kSystem |
      platform::attr::kArchived;
  if ((attributes & (kClearedBeforeReplacing | platform::attr::kDirectory)) != 0)
    return std::nullopt;
  // Held as a copy's read holds it: nobody writes the file while it gets its second name.
  platform::File held;
  if (const platform::Error e = held.open(path, platform::Access::Read, platform::Share::DenyWrite);
      Failed(e))
    return platform::Code(e);
  const platform::Error linked = platform::LinkFile(path, copy);
  if (linked == platform::Error::PathNotFound)
    return platform::Code(linked);
  // A name taken already, another file system, or none that links.
  if (Failed(linked))
    return std::nullopt;
  return std::uint16_t{0};
}

}  // namespace installer::engine
