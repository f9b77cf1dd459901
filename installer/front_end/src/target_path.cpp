/*
 * Checks the form of a target path, without touching the disk, and answers 0 or the id of the
 * message that refuses it.
 */
#include "front_end/target_path.h"

#include <string>

#include "foundation/dbcs.h"
#include "shared/message_ids.h"

namespace installer::front_end {

namespace {

bool Holds(std::string& text, char character) {
  return foundation::DbcsStrChr(text.data(), static_cast<unsigned char>(character)) != nullptr;
}

}  // namespace

std::uint16_t ValidateTargetPath(std::string_view path) {
  if (path.size() < 2 || path[1] != ':')
    return shared::kMessageNoDriveLetter;
  std::string text(path);
  // A bare C: passes, and so does C:\DIR; C:DIR is refused.
  if ((text.size() >= 3 && text[2] != '\\') || Holds(text, ' '))
    return shared::kMessageInvalidDirectory;
  if (Holds(text, '*') || Holds(text, '?'))
    return shared::kMessageWildcards;
  return 0;
}

}  // namespace installer::front_end
