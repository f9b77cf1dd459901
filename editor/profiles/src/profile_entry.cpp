/*
 * Keeps an entry's texts and hands every restriction call on to the table-driven functions, which
 * change the entry's own six words in place. All setters cut their text the same way, so a stored
 * text holds no NUL and comes back from a record exactly as it was set.
 */
#include "profiles/profile_entry.h"

#include "profiles/restrictions.h"

namespace editor::profiles {
namespace {

// Overwrites `out` even when the field is empty, so a caller that reuses one string for several
// fields cannot see the previous field's text.
bool CopyField(const std::string& field, std::string& out) {
  out = field;
  return !field.empty();
}

// Without a NUL, find gives npos and the whole text stays. "ab\0cd" becomes "ab"; a leading NUL
// leaves an empty text, which counts as no value.
std::string UntilNul(std::string_view text) {
  return std::string(text.substr(0, text.find('\0')));
}

}  // namespace

bool ProfileEntry::title(std::string& out) const {
  return CopyField(title_, out);
}
bool ProfileEntry::objectClass(std::string& out) const {
  return CopyField(objectClass_, out);
}
bool ProfileEntry::objectType(std::string& out) const {
  return CopyField(objectType_, out);
}
bool ProfileEntry::physicalName(std::string& out) const {
  return CopyField(physicalName_, out);
}
bool ProfileEntry::defaultTitle(std::string& out) const {
  return CopyField(defaultTitle_, out);
}

void ProfileEntry::setTitle(std::string_view text) {
  title_ = UntilNul(text);
}
void ProfileEntry::setObjectClass(std::string_view text) {
  objectClass_ = UntilNul(text);
}
void ProfileEntry::setObjectType(std::string_view text) {
  objectType_ = UntilNul(text);
}
void ProfileEntry::setPhysicalName(std::string_view text) {
  physicalName_ = UntilNul(text);
}
void ProfileEntry::setDefaultTitle(std::string_view text) {
  defaultTitle_ = UntilNul(text);
}

void ProfileEntry::setAllowed(std::int32_t restrictionId) {
  SetAllowed(words_, restrictionId);
}
void ProfileEntry::setDisallowed(std::int32_t restrictionId) {
  SetDisallowed(words_, restrictionId);
}
void ProfileEntry::setKept(std::int32_t restrictionId) {
  SetKept(words_, restrictionId);
}
bool ProfileEntry::isKept(std::int32_t restrictionId) const {
  return IsKept(words_, restrictionId);
}
bool ProfileEntry::isAllowed(std::int32_t restrictionId) const {
  return IsAllowed(words_, restrictionId);
}

}  // namespace editor::profiles
