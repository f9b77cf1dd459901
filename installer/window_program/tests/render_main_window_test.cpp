// Renders the main window with a sample catalog listed into docs/. Skipped unless asked for:
//   INSTALLER_RENDER_DOCS=1 installer_window_program_render_main_window_test
#include <cstdlib>
#include <string>

#include "platform/win/user_actions.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "window_program_fixture.h"

namespace installer::window_program::testing {
namespace {

using RenderDocs = WindowProgramTest;

// The catalog and the profile are written before Start, so the program finds both as it comes up;
// the picture is taken once its messages have been worked off.
TEST_F(RenderDocs, MainWindowWithASampleCatalog) {
  if (std::getenv("INSTALLER_RENDER_DOCS") == nullptr)
    GTEST_SKIP() << "renders into the source tree only when INSTALLER_RENDER_DOCS is set";
  std::string catalog = "CATALOG NAME='Sample tools'\r\n";
  for (const char* line :
       {"'Text Editor', NUMBER='5', VRM='020100'", "'Disk Checker', NUMBER='6', VRM='010000'",
        "'Print Spooler', NUMBER='7', VRM='030200'",
        "'Network Monitor', NUMBER='8', VRM='010300'"}) {
    // Each line above supplies the name, number and VRM; this adds the part that is the same for
    // the four packages.
    catalog += "PACKAGE NAME=" + std::string(line) +
               ", FEATURE='0000', PACKAGEFILE='SAMPLE.PKG', SIZE=100\r\n";
  }
  machine().writeFile(kCurrentCatalog, catalog);
  platform::IniProfile ini;
  ASSERT_EQ(ini.open(kIniPath), platform::Error::None);
  // The length 2 is given because the value ends in a zero byte; taken as a plain C string it
  // would be one byte long.
  ASSERT_EQ(ini.write("VKOINST_DEFAULTS", "HostOS", std::string_view("\x04\x00", 2)),
            platform::Error::None);  // the catalog came from a drive
  ASSERT_EQ(ini.close(), platform::Error::None);
  Start();
  ASSERT_EQ(win::ChooseListItem(Program().listBox, 1), platform::Error::None);
  // Handling one message can post another, so the queue is worked off several times; the fixed
  // count keeps the test from waiting without end.
  for (int round = 0; round < 20; ++round)
    win::ProcessPendingMessages();
  const std::string png = std::string(INSTALLER_DOCS_DIR) + "/installer-main-window.png";
  EXPECT_EQ(win::SaveWindowImage(Program().frame, png), platform::Error::None);
}

}  // namespace
}  // namespace installer::window_program::testing
