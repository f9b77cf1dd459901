/*
 * Holds a login record's fields with a presence bit for each.
 */
#include "editor/login_parameters.h"

#include <utility>

namespace editor::app {

LoginParameters::LoginParameters(std::string name) : name_(std::move(name)) {}

bool LoginParameters::field(Field which, std::string& out) const {
  const auto index = static_cast<std::size_t>(which);
  // Copied even when the field is absent; only the result tells.
  out = fields_[index];
  return (presence_ & kFieldBits[index]) != 0;
}

void LoginParameters::setField(Field which, std::string_view text) {
  const auto index = static_cast<std::size_t>(which);
  fields_[index] = text;
  // An empty text also marks the field present.
  presence_ |= kFieldBits[index];
}

}  // namespace editor::app
