// The main window's place kept between starts and pulled back onto the screen.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/byte_io.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "window_program/window_position.h"
#include "window_program_fixture.h"

namespace installer::window_program::testing {
namespace {

// Checks window placement at three points: the clamping function on bare coordinates, a start that
// reads a stored record, and a save that writes one. The record goes through the INI profile both
// ways, so the byte offsets used for writing and for reading back must agree.
class WindowPositionTest : public WindowProgramTest {};

TEST_F(WindowPositionTest, TheWindowIsPulledBackOntoTheScreen) {
  const int screenWidth = win::QueryScreenMetric(win::ScreenMetric::ScreenWidth);
  const int screenHeight = win::QueryScreenMetric(win::ScreenMetric::ScreenHeight);
  EXPECT_EQ(PulledOntoScreen(screenWidth - 100, 10, 440, 250),
            (win::Rect{screenWidth - 440, 10, screenWidth, 260}));
  // Only the right and bottom edges are pulled in: a left edge of -30 stays, while the top moves
  // up until top plus 250 meets the screen's bottom.
  EXPECT_EQ(PulledOntoScreen(-30, screenHeight - 5, 440, 250),
            (win::Rect{-30, screenHeight - 250, 410, screenHeight}));

  // A stored place off the right edge comes back; the size is kept.
  std::array<std::byte, 36> record{};
  // Offsets 4, 8, 12 and 16 hold height, width, top and left; the remaining bytes stay zero.
  for (auto [offset, value] : {std::pair{4, 200}, {8, 300}, {12, 20}, {16, screenWidth - 50}})
    platform::StoreLittleEndian<std::int32_t>(record, static_cast<std::size_t>(offset), value);
  platform::IniProfile ini;
  ASSERT_EQ(ini.open(kIniPath), platform::Error::None);
  // The explicit length of 36 is needed because the record contains zero bytes.
  ASSERT_EQ(ini.write("VKOINST_DEFAULTS", "WindowPosition",
                      std::string_view(reinterpret_cast<const char*>(record.data()), 36)),
            platform::Error::None);
  ASSERT_EQ(ini.close(), platform::Error::None);
  // The record must be written before this start, which places the frame from it.
  Start();
  EXPECT_EQ(win::WindowRect(Program().frame), (win::Rect{screenWidth - 300, 20, screenWidth, 220}));

  // Closing keeps the place for the next start.
  ASSERT_EQ(win::PlaceWindow(Program().frame, {40, 50, 480, 300}), platform::Error::None);
  SaveWindowPosition(Program().frame);
  ASSERT_EQ(ini.open(kIniPath), platform::Error::None);
  const std::string stored = ini.read("VKOINST_DEFAULTS", "WindowPosition").value_or("");
  // A missing entry reads as empty and stops here, before the loads below.
  ASSERT_EQ(stored.size(), 36u);
  EXPECT_EQ(platform::LoadLittleEndian<std::int32_t>(stored, 4), 250);
  EXPECT_EQ(platform::LoadLittleEndian<std::int32_t>(stored, 8), 440);
  EXPECT_EQ(platform::LoadLittleEndian<std::int32_t>(stored, 12), 50);
  EXPECT_EQ(platform::LoadLittleEndian<std::int32_t>(stored, 16), 40);
}

}  // namespace
}  // namespace installer::window_program::testing
