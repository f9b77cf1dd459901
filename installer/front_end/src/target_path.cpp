#include "front_end/target_path.h"

#include <string>

#include "foundation/dbcs.h"

namespace installer::front_end {

namespace {

constexpr std::uint16_t kNoDrive = 147;
constexpr std::uint16_t kBadForm = 140;
constexpr std::uint16_t kWildcard = 149;

bool Holds(std::string& text, char character) {
  return foundation::DbcsStrChr(text.data(), static_cast<unsigned char>(character)) != nullptr;
}

}  // namespace

std::uint16_t ValidateTargetPath(std::string_view path) {
  if (path.size() < 2 || path[1] != ':')
    return kNoDrive;
  std::string text(path);
  if ((text.size() >= 3 && text[2] != '\\') || Holds(text, ' '))
    return kBadForm;
  if (Holds(text, '*') || Holds(text, '?'))
    return kWildcard;
  return 0;
}

}  // namespace installer::front_end
