// In-memory menus and accelerator tables, as resource libraries hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::win {

namespace menu_style {
constexpr std::uint16_t kText = 0x0000;
constexpr std::uint16_t kSeparator = 0x0001;
constexpr std::uint16_t kSubmenu = 0x0002;  // the item opens MenuItemTemplate::submenu
constexpr std::uint16_t kHelp = 0x0004;     // choosing it sends kHelp instead of kCommand
}  // namespace menu_style

namespace menu_attribute {
constexpr std::uint16_t kDisabled = 0x0001;
constexpr std::uint16_t kChecked = 0x0002;
}  // namespace menu_attribute

struct MenuItemTemplate {
  std::uint16_t id = 0;
  std::string text;  // bytes; a tilde marks the mnemonic, "\t" starts the key text shown right
  std::uint16_t style = menu_style::kText;
  std::uint16_t attributes = 0;
  std::vector<MenuItemTemplate> submenu;
};

struct MenuTemplate {
  std::uint16_t id = 0;
  std::vector<MenuItemTemplate> items;  // the menu bar's pulldowns
};

namespace accel {
constexpr std::uint16_t kChar = 0x0001;     // `key` is a character (case matters)
constexpr std::uint16_t kVirtual = 0x0002;  // `key` is a VirtualKey (messages.h)
constexpr std::uint16_t kShift = 0x0004;
constexpr std::uint16_t kCtrl = 0x0008;
constexpr std::uint16_t kAlt = 0x0010;
constexpr std::uint16_t kHelp = 0x0020;  // sends kHelp instead of kCommand
}  // namespace accel

struct AcceleratorEntry {
  std::uint16_t flags = accel::kChar;
  std::uint16_t key = 0;  // a character byte or a VirtualKey
  std::uint16_t command = 0;
  friend bool operator==(const AcceleratorEntry&, const AcceleratorEntry&) = default;
};

struct AcceleratorTable {
  std::uint16_t id = 0;
  std::vector<AcceleratorEntry> entries;
};

}  // namespace platform::win
