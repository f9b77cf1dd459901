// The kinds of resources a resource library holds and the plain records they load into. Menus,
// accelerator tables and dialog templates load into the window layer's own template records
// (platform/win/menu_template.h, dialog_template.h), which are plain data as well.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::res {

enum class ResourceType : std::uint16_t {
  String = 1,
  Menu = 2,
  Accelerators = 3,
  Dialog = 4,
  Icon = 5,
  Bitmap = 6,
  HelpTable = 7,
};

// The answer of every lookup in a resource library.
enum class ResourceError : std::uint8_t {
  None = 0,
  NotLoaded,  // no library is loaded
  NotFound,   // the library holds no resource of that type and id
  Damaged,    // the resource's bytes do not hold together
};

// A help table: one entry per window id (or message number) with the panel of its extended help
// and the panels of its controls.
struct HelpControlPanel {
  std::uint16_t control = 0;
  std::uint16_t panel = 0;
};

struct HelpTableEntry {
  std::uint16_t window = 0;
  std::uint16_t extendedPanel = 0;  // 0 = the window has no extended help
  std::vector<HelpControlPanel> controls;
};

struct HelpTable {
  std::vector<HelpTableEntry> entries;
};

// An icon or bitmap: a PNG image.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string png;  // the whole PNG file
};

}  // namespace platform::res
