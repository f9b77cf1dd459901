// One login of a user to some network or service: seven text fields, each with its own
// presence bit, under a name that is the record's INI key without its "L_" prefix.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace editor::app {

class LoginParameters {
 public:
  // The fields in their stored order.
  enum class Field : std::uint8_t {
    LoginName,
    Password,
    Domain,
    LoginScript,
    LogoutScript,
    ChangePasswordScript,
    Extra,  // never shown or set by a window; kept as read
  };
  static constexpr std::size_t kFieldCount = 7;
  // Presence bit of each field, in field order. 0x08 is never used.
  static constexpr std::array<std::uint32_t, kFieldCount> kFieldBits = {0x01, 0x02, 0x04, 0x10,
                                                                        0x20, 0x40, 0x80};

  explicit LoginParameters(std::string name);

  const std::string& name() const { return name_; }
  std::uint32_t presenceFlags() const { return presence_; }

  // Each reader copies the field (also an absent, empty one) and returns whether it is present;
  // each setter stores the text and marks the field present, also for an empty text.
  bool field(Field which, std::string& out) const;
  void setField(Field which, std::string_view text);
  // The field's text without a copy, and whether it is present.
  std::string_view fieldText(Field which) const { return fields_[static_cast<std::size_t>(which)]; }
  bool hasField(Field which) const {
    return (presence_ & kFieldBits[static_cast<std::size_t>(which)]) != 0;
  }

  bool loginName(std::string& out) const { return field(Field::LoginName, out); }
  bool password(std::string& out) const { return field(Field::Password, out); }
  bool domain(std::string& out) const { return field(Field::Domain, out); }
  bool loginScript(std::string& out) const { return field(Field::LoginScript, out); }
  bool logoutScript(std::string& out) const { return field(Field::LogoutScript, out); }
  bool changePasswordScript(std::string& out) const {
    return field(Field::ChangePasswordScript, out);
  }
  bool extra(std::string& out) const { return field(Field::Extra, out); }

  void setLoginName(std::string_view text) { setField(Field::LoginName, text); }
  void setPassword(std::string_view text) { setField(Field::Password, text); }
  void setDomain(std::string_view text) { setField(Field::Domain, text); }
  void setLoginScript(std::string_view text) { setField(Field::LoginScript, text); }
  void setLogoutScript(std::string_view text) { setField(Field::LogoutScript, text); }
  void setChangePasswordScript(std::string_view text) {
    setField(Field::ChangePasswordScript, text);
  }
  void setExtra(std::string_view text) { setField(Field::Extra, text); }

 private:
  std::string name_;
  std::array<std::string, kFieldCount> fields_;
  std::uint32_t presence_ = 0;
};

}  // namespace editor::app
