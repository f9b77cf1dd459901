// One desktop object of an access profile: five texts and the six restriction words that the
// access manager applies to the object. Plain data; the profile window shows it, the record codec
// stores it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace editor::profiles {

// Three pairs of (AND word, OR word); see restrictions.h for what the bits mean.
using RestrictionWords = std::array<std::uint32_t, 6>;

// Every restriction of a new entry is kept: all AND bits set, all OR bits clear.
inline constexpr RestrictionWords kNewEntryRestrictionWords = {0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 0u,
                                                               0xFFFFFFFFu, 0u};

class ProfileEntry {
 public:
  ProfileEntry() = default;

  // Each getter copies the field into `out` and tells whether it has a value (is not empty).
  bool title(std::string& out) const;
  bool objectClass(std::string& out) const;
  bool objectType(std::string& out) const;
  bool physicalName(std::string& out) const;
  bool defaultTitle(std::string& out) const;

  // The title is also what a container shows as the entry's icon text.
  const std::string& iconText() const { return title_; }

  // Texts are NUL-terminated in the record, so a setter keeps only the bytes before a NUL.
  void setTitle(std::string_view text);
  void setObjectClass(std::string_view text);
  void setObjectType(std::string_view text);
  void setPhysicalName(std::string_view text);
  void setDefaultTitle(std::string_view text);

  const RestrictionWords& restrictionWords() const { return words_; }
  void setRestrictionWords(const RestrictionWords& words) { words_ = words; }

  // One three-state restriction, addressed by the id of the check box that shows it.
  void setAllowed(std::int32_t restrictionId);
  void setDisallowed(std::int32_t restrictionId);
  void setKept(std::int32_t restrictionId);
  bool isKept(std::int32_t restrictionId) const;
  bool isAllowed(std::int32_t restrictionId) const;

  bool operator==(const ProfileEntry&) const = default;

 private:
  std::string title_;
  std::string objectClass_;
  std::string objectType_;
  std::string physicalName_;
  std::string defaultTitle_;
  RestrictionWords words_ = kNewEntryRestrictionWords;
};

}  // namespace editor::profiles
