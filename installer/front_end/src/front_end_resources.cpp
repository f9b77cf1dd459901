/*
 * Loads the resources built into the program once, on first use, and offers their strings as a
 * lookup function for the settings.
 */
#include "front_end/front_end_resources.h"

#include <string>
#include <tuple>

extern "C" const unsigned char* TarvoResourceBlob(unsigned long* size);

namespace installer::front_end {

const platform::res::ResourceLibrary& BuiltInResources() {
  static const platform::res::ResourceLibrary resources = [] {
    unsigned long size = 0;
    const unsigned char* bytes = TarvoResourceBlob(&size);
    platform::res::ResourceLibrary library;
    // Compiled from a source the build checks: it always loads.
    std::ignore = library.loadBlob(std::string(reinterpret_cast<const char*>(bytes), size));
    return library;
  }();
  return resources;
}

SettingStrings StringsOf(const platform::res::ResourceLibrary& resources) {
  // Holds a reference, not a copy: the library must outlive the returned function, as the static
  // one from BuiltInResources does.
  return [&resources](std::uint16_t id) -> std::optional<std::string> {
    std::string text;
    if (resources.loadString(id, text) != platform::res::ResourceError::None)
      return std::nullopt;
    return text;
  };
}

}  // namespace installer::front_end
