// The version of a product as the status and install dialogs show it.
#include <string>
#include <string_view>

#include "window_program/service_fields.h"

namespace installer::window_program {

std::string FormatVersion(std::string_view version) {
  // VVRRMM has its three parts; whatever follows them is not part of the level shown. A shorter
  // text has no parts and is shown as the package wrote it.
  if (version.size() < 6)
    return std::string(version);
  std::string shown(version.substr(0, 2));
  shown += '.';
  shown += version.substr(2, 2);
  shown += '.';
  shown += version.substr(4, 2);
  return shown;
}

}  // namespace installer::window_program
