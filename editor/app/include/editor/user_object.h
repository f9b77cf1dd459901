// One user that the editor administers, as plain data: the texts, their presence bits, the icon
// position, the administrator flag and the table of login records. The user container shows it;
// nothing here knows about windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/login_parameters.h"
#include "editor/record_cipher.h"

namespace platform {
class IniProfile;
}

namespace editor::app {

struct IconPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const IconPosition&, const IconPosition&) = default;
};

class UserObject {
 public:
  // Presence bits. Bits 3, 6 and 10 to 31 are never set.
  static constexpr std::uint32_t kNamePresent = 1u << 0;
  static constexpr std::uint32_t kPasswordPresent = 1u << 1;
  static constexpr std::uint32_t kCardCodePresent = 1u << 2;
  static constexpr std::uint32_t kDesktopPresent = 1u << 4;
  static constexpr std::uint32_t kUserProfilePresent = 1u << 5;
  static constexpr std::uint32_t kGroupProfilePresent = 1u << 7;
  static constexpr std::uint32_t kIconPositionKnown = 1u << 8;
  static constexpr std::uint32_t kAdministrator = 1u << 9;

  // What the container shows for a user whose name is not set yet, and the icon it shows.
  static constexpr std::string_view kNewUserText = "<New>";
  static constexpr int kIconResourceId = 1007;

  UserObject();
  UserObject(const UserObject&) = delete;
  UserObject& operator=(const UserObject&) = delete;
  UserObject(UserObject&&) noexcept = default;
  UserObject& operator=(UserObject&&) noexcept = default;
  ~UserObject() = default;

  // The text the container shows under the icon: "<New>" until the name is set.
  const std::string& text() const { return text_; }
  std::uint32_t presenceFlags() const { return presence_; }

  void setName(std::string_view name);
  void setPassword(std::string_view password);  // marks it present, also when empty
  // These mark their field present when the text is not empty and absent when it is.
  void setCardCode(std::string_view code);
  void setDesktop(std::string_view workplace);
  void setUserProfile(std::string_view fileName);
  void setGroupProfile(std::string_view fileName);
  void setAdministrator(bool administrator);
  void setIconPosition(std::int32_t x, std::int32_t y);

  // Each reader copies its field and returns whether the field is present.
  bool name(std::string& out) const;
  bool password(std::string& out) const;
  bool cardCode(std::string& out) const;
  bool desktop(std::string& out) const;
  bool userProfile(std::string& out) const;
  bool groupProfile(std::string& out) const;
  bool iconPosition(IconPosition& out) const;
  bool isAdministrator() const { return (presence_ & kAdministrator) != 0; }

  // The login table. A slot is empty or owns one record; removing a record empties its slot and
  // the next added record fills the first empty slot before the table grows by one.
  // addLogin takes the record only when it returns true; on false (a null record, or the table
  // cannot grow) the caller still owns it and the table is unchanged.
  bool addLogin(std::unique_ptr<LoginParameters>&& record);
  LoginParameters* findLogin(std::string_view name);  // first in slot order, case matters
  bool removeLogin(std::string_view name);            // the first record of that name only
  std::uint32_t loginSlotCount() const { return static_cast<std::uint32_t>(logins_.size()); }
  std::span<const std::unique_ptr<LoginParameters>> loginSlots() const { return logins_; }

  // Enumeration over the non-empty slots; the position is kept in the object.
  LoginParameters* firstLogin();
  LoginParameters* nextLogin();

 private:
  friend bool LoadUserFromIni(UserObject& user, platform::IniProfile& editorIni,
                              const CipherKey& key);
  friend class UserRecordWriter;

  void setOptionalText(std::string& field, std::uint32_t bit, std::string_view text);
  bool copyField(const std::string& field, std::uint32_t bit, std::string& out) const;
  LoginParameters* loginFromPosition();

  std::string text_{kNewUserText};
  std::string name_;
  std::string password_;
  std::string cardCode_;
  std::string desktop_;
  std::string userProfile_;
  std::string groupProfile_;
  std::uint32_t presence_ = 0;
  std::vector<std::unique_ptr<LoginParameters>> logins_;
  std::int32_t loginPosition_ = 0;
  IconPosition iconPosition_;
};

}  // namespace editor::app
