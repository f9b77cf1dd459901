/*
 * Holds one user's settings in memory: texts, an icon position and login records. The bits of
 * presence_ tell which values are set; setters change a field together with its bit, and getters
 * copy the field out and return the bit. Removed logins leave empty slots in logins_ that addLogin
 * fills again, and firstLogin and nextLogin walk the filled ones through loginPosition_.
 */
#include "editor/user_object.h"

#include <new>
#include <utility>

namespace editor::app {

UserObject::UserObject() = default;

void UserObject::setName(std::string_view name) {
  name_ = name;
  text_ = name;
  presence_ |= kNamePresent;
}

// An empty password still counts as present, unlike an empty optional text.
void UserObject::setPassword(std::string_view password) {
  password_ = password;
  presence_ |= kPasswordPresent;
}

// An empty text means "not set": it clears the bit, so the field is not written to the INI.
void UserObject::setOptionalText(std::string& field, std::uint32_t bit, std::string_view text) {
  field = text;
  if (text.empty()) {
    presence_ &= ~bit;
  } else {
    presence_ |= bit;
  }
}

void UserObject::setCardCode(std::string_view code) {
  setOptionalText(cardCode_, kCardCodePresent, code);
}
void UserObject::setDesktop(std::string_view workplace) {
  setOptionalText(desktop_, kDesktopPresent, workplace);
}
void UserObject::setUserProfile(std::string_view fileName) {
  setOptionalText(userProfile_, kUserProfilePresent, fileName);
}
void UserObject::setGroupProfile(std::string_view fileName) {
  setOptionalText(groupProfile_, kGroupProfilePresent, fileName);
}

void UserObject::setAdministrator(bool administrator) {
  if (administrator) {
    presence_ |= kAdministrator;
  } else {
    presence_ &= ~kAdministrator;
  }
}

void UserObject::setIconPosition(std::int32_t x, std::int32_t y) {
  iconPosition_ = {x, y};
  presence_ |= kIconPositionKnown;
}

// The field is copied out even when the result is false.
bool UserObject::copyField(const std::string& field, std::uint32_t bit, std::string& out) const {
  out = field;
  return (presence_ & bit) != 0;
}

bool UserObject::name(std::string& out) const {
  return copyField(name_, kNamePresent, out);
}
bool UserObject::password(std::string& out) const {
  return copyField(password_, kPasswordPresent, out);
}
bool UserObject::cardCode(std::string& out) const {
  return copyField(cardCode_, kCardCodePresent, out);
}
bool UserObject::desktop(std::string& out) const {
  return copyField(desktop_, kDesktopPresent, out);
}
bool UserObject::userProfile(std::string& out) const {
  return copyField(userProfile_, kUserProfilePresent, out);
}
bool UserObject::groupProfile(std::string& out) const {
  return copyField(groupProfile_, kGroupProfilePresent, out);
}
bool UserObject::iconPosition(IconPosition& out) const {
  out = iconPosition_;
  return (presence_ & kIconPositionKnown) != 0;
}

// Takes the first empty slot before growing the table, so the order need not be that of adding: A,
// empty, C becomes A, D, C. On false the caller still owns the record.
bool UserObject::addLogin(std::unique_ptr<LoginParameters>&& record) {
  if (!record)
    return false;
  for (auto& slot : logins_) {
    if (!slot) {
      slot = std::move(record);
      return true;
    }
  }
  if (logins_.size() >= static_cast<std::size_t>(INT32_MAX))
    return false;
  try {
    logins_.push_back(std::move(record));
  } catch (const std::bad_alloc&) {
    // push_back gives the strong guarantee: the table and the record are as they were.
    return false;
  }
  return true;
}

// The object keeps ownership; the pointer ends with the record.
LoginParameters* UserObject::findLogin(std::string_view name) {
  for (auto& slot : logins_) {
    if (slot && slot->name() == name)
      return slot.get();
  }
  return nullptr;
}

bool UserObject::removeLogin(std::string_view name) {
  for (auto& slot : logins_) {
    if (slot && slot->name() == name) {
      // The slot is emptied, not erased, so the other records keep their index and a walk in
      // progress stays valid.
      slot.reset();
      return true;
    }
  }
  return false;
}

// Leaves loginPosition_ on the slot it returns, or at the table's end when no record follows.
LoginParameters* UserObject::loginFromPosition() {
  while (loginPosition_ >= 0 && static_cast<std::size_t>(loginPosition_) < logins_.size()) {
    if (auto& slot = logins_[static_cast<std::size_t>(loginPosition_)])
      return slot.get();
    ++loginPosition_;
  }
  return nullptr;
}

LoginParameters* UserObject::firstLogin() {
  loginPosition_ = 0;
  return loginFromPosition();
}

LoginParameters* UserObject::nextLogin() {
  if (loginPosition_ < 0 || static_cast<std::size_t>(loginPosition_) >= logins_.size()) {
    return nullptr;
  }
  ++loginPosition_;
  return loginFromPosition();
}

}  // namespace editor::app
