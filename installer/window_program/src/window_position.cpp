/*
 * Carries the frame's size and place from one run to the next as a binary value in the INI file
 * named by the program's block. Loading takes a requested place first, then the stored one, then
 * the centre of the screen, and moves the frame once. Saving writes the fields at the offsets that
 * loading reads, so the two must change together.
 */
#include "window_program/window_position.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/byte_io.h"
#include "platform/ini_profile.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/ini_names.h"
#include "window_program/program_state.h"

namespace installer::window_program {

namespace {

namespace win = platform::win;
using platform::BestEffort;
using win::WindowHandle;

// Nine 32-bit fields: height, width, bottom and left at the second to fifth.
constexpr std::size_t kWindowPositionSize = 36;

// x and y are the left and bottom edges, as saved from the window's rectangle.
struct StoredPosition {
  int x = 0, y = 0, width = 0, height = 0;
};

std::optional<StoredPosition> ReadStoredPosition() {
  platform::IniProfile ini;
  if (platform::Failed(ini.open(Program().block.iniPath())))
    return std::nullopt;
  const std::optional<std::string> value =
      ini.read(shared::kDefaultsApp, shared::defaults_key::kWindowPosition);
  // A value shorter than the full record counts as none stored, which keeps the loads below within
  // its bytes.
  if (!value || value->size() < kWindowPositionSize)
    return std::nullopt;
  const std::string_view bytes(*value);
  StoredPosition s;
  s.height = platform::LoadLittleEndian<std::int32_t>(bytes, 4);
  s.width = platform::LoadLittleEndian<std::int32_t>(bytes, 8);
  s.y = platform::LoadLittleEndian<std::int32_t>(bytes, 12);
  s.x = platform::LoadLittleEndian<std::int32_t>(bytes, 16);
  return s;
}

}  // namespace

// Keeps the size and moves only the origin: on a screen 640 wide, x 500 with width 300 would end
// at 800, so x becomes 340.
win::Rect PulledOntoScreen(int x, int y, int width, int height) {
  const int screenWidth = win::QueryScreenMetric(win::ScreenMetric::ScreenWidth);
  const int screenHeight = win::QueryScreenMetric(win::ScreenMetric::ScreenHeight);
  if (x + width > screenWidth)
    x = screenWidth - width;
  if (y + height > screenHeight)
    y = screenHeight - height;
  return {x, y, x + width, y + height};
}

void LoadWindowPosition(WindowHandle frame, int requestedX, int requestedY) {
  const std::optional<StoredPosition> stored = ReadStoredPosition();
  // Only -1 in both means no request; a single -1 is used as a coordinate.
  const bool requested = requestedX != -1 || requestedY != -1;
  win::Rect place;
  if (requested) {
    const win::Rect current = win::WindowRect(frame);
    // A request gives no size, so the stored size is used, or else the frame's present one.
    const int width = stored ? stored->width : current.width();
    const int height = stored ? stored->height : current.height();
    place = PulledOntoScreen(requestedX, requestedY, width, height);
  } else if (stored) {
    place = PulledOntoScreen(stored->x, stored->y, stored->width, stored->height);
  } else {
    const win::Rect current = win::WindowRect(frame);
    const int x = (win::QueryScreenMetric(win::ScreenMetric::ScreenWidth) - current.width()) / 2;
    const int y = (win::QueryScreenMetric(win::ScreenMetric::ScreenHeight) - current.height()) / 2;
    place = {x, y, x + current.width(), y + current.height()};
  }
  win::WindowMayBeGone(win::PlaceWindow(frame, place));
}

void SaveWindowPosition(WindowHandle frame) {
  // A minimized or maximized frame is saved with the rectangle it restores to, not the one it
  // fills now.
  const win::Rect r = win::ShowStateOf(frame) == win::WindowShowState::Normal
                          ? win::WindowRect(frame)
                          : win::RestoreRectOf(frame);
  std::array<std::byte, kWindowPositionSize> bytes{};
  // Index times 4 is the offset: the height at index 1 lands at byte 4. The frame handle is
  // written but not read back.
  const std::array<std::int32_t, 9> fields = {
      0, r.height(), r.width(), r.bottom, r.left, 0, static_cast<std::int32_t>(frame), 0, 0};
  for (std::size_t i = 0; i < fields.size(); ++i)
    platform::StoreLittleEndian<std::int32_t>(bytes, 4 * i, fields[i]);
  platform::IniProfile ini;
  if (platform::Failed(ini.open(Program().block.iniPath())))
    return;  // the next start centres the frame
  // The explicit length matters, as the record contains zero bytes.
  BestEffort(
      ini.write(shared::kDefaultsApp, shared::defaults_key::kWindowPosition,
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  BestEffort(ini.close());  // as above
}

}  // namespace installer::window_program
