// The front end is made for one product when it is built: product, catalog, sources, host names,
// the window's look, the animation and the information pages are entries 1600 to 1998 of its own
// string table. They are read and checked once at start-up into one settings record; a few
// command-line options override them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace installer::front_end {

// Where a bitmap of the welcome animation starts, stops and how it moves; pixels.
struct BitmapPlacement {
  int startX = 0;     // below 0: just left of the window; past the right edge: just right of it
  int topOffset = 0;  // from the top of the client area
  int targetX = 0;
  int step = 0;    // pixels per timer tick; the sign does not matter
  int slices = 0;  // above 1: laid down in this many horizontal slices
  int pause = 0;   // twice this many ticks after the bitmap arrived
};

struct InfoPageSettings {
  bool display = false;
  std::string title;
  std::array<int, 4> coords{};  // x, y, cx, cy from the client area's top-left corner
  std::string file;
  std::string text;  // the page's strings, one after the other
};

inline constexpr std::size_t kMaxBitmaps = 100;

// Source bits of the settings' mask; the same numbers as the front end's source codes.
inline constexpr std::uint32_t kSourceKro = 1;
inline constexpr std::uint32_t kSourceJq = 2;
inline constexpr std::uint32_t kSourceDrive = 4;
inline constexpr std::uint32_t kSourceZro = 8;

struct FrontEndSettings {
  std::array<int, 4> exitButton{};  // x, y from the client area's top, cx, cy
  std::string windowTitle;
  std::array<int, 2> windowSize{};
  std::string startItemText;
  int backgroundColour = 0;              // the window system's colour index
  std::vector<BitmapPlacement> bitmaps;  // entry i places bitmap 1400 + i
  std::array<InfoPageSettings, 2> infoPages;
  std::uint32_t sources = 0;
  std::string kroBaseQualifiers;
  std::string kroNlsQualifiers;
  std::string jqBaseType;
  std::string jqNlsType;
  std::string zroBaseLocation;
  std::string zroNlsLocation;
  // Host names of the resource library, the message file and the help file; empty: own name.
  std::array<std::string, 3> kroMembers;
  std::array<std::string, 3> zroMembers;
  std::array<std::string, 3> jqMembers;
  std::string destination;
  std::array<int, 2> sourceDialogPos{};
  std::array<int, 2> kroDialogPos{};
  std::string kroSourceDsn;
  std::array<int, 2> jqDialogPos{};
  std::string jqSourceMinidisk;
  std::array<int, 2> zroDialogPos{};
  std::string zroSourceName;
  std::array<int, 2> progressDialogPos{};
  std::string catalogDrive;
  std::string catalogKro;
  std::string catalogJq;
  std::string catalogZro;
  std::string product;
  std::string action;             // "i", "u", "r" or "d"
  std::array<int, 2> position{};  // the installer's window from the front end's frame
  std::string responseFile;
  char rememberedSession = 0;  // the host session a source option named ("B" of /s=b:NAME)
};

// One entry of the front end's string table, or nothing when it does not exist.
using SettingStrings = std::function<std::optional<std::string>(std::uint16_t id)>;

// The first setting that failed: message 194 (missing), 195 (bad value) or 163 (no memory),
// and the setting's id; message 0 when every setting was read.
struct SettingsError {
  std::uint16_t message = 0;
  std::uint16_t settingId = 0;
};

// Reads every setting into `settings`. `options` is the front end's parsed options record
// (only read: source type, action, product, source and target override settings; its unattended
// flag skips
// the pages' display settings); a source option's session letter is remembered and removed from
// `arguments`.
SettingsError LoadFrontEndSettings(const SettingStrings& strings, std::span<std::byte> options,
                                   std::vector<std::string>& arguments, FrontEndSettings& settings);

// The name under which the resource script keeps a setting; empty for ids without one.
std::string_view SettingKeyName(std::uint16_t id);

// An optional sign followed only by digits; the empty text and a lone sign count.
bool IsIntegerText(std::string_view text);

}  // namespace installer::front_end
