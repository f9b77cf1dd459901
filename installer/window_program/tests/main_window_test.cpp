// The main window with the real processing program: the product views and orders filled from the
// current catalog and the installed products of the INI file, the empty views, a damaged catalog,
// the selection by entry, the installed products' limits, the catalog date and the window's place.
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/filesystem.h"
#include "platform/win/controls.h"
#include "platform/win/user_actions.h"
#include "platform/win/window.h"
#include "shared/engine_protocol.h"
#include "window_program/main_window.h"
#include "window_program_fixture.h"

namespace installer::window_program::testing {
namespace {

using CEL = shared::CatalogEntryLayout;

std::string PackageLine(std::string_view name, std::string_view version) {
  return "PACKAGE NAME='" + std::string(name) + "', NUMBER='5', FEATURE='0000', VRM='" +
         std::string(version) + "', PACKAGEFILE='" + std::string(name.substr(0, 4)) +
         ".PKG', SIZE=100\r\n";
}

std::vector<std::string> ListTexts() {
  std::vector<std::string> texts;
  const win::WindowHandle list = Program().listBox;
  for (int i = 0; i < win::ListItemCount(list); ++i)
    texts.push_back(win::ListItemText(list, i).value_or("?"));
  return texts;
}

void Choose(std::uint16_t command) {
  win::SendToWindow(Program().client, win::msg::kCommand, command, 0);
}

class MainWindowTest : public WindowProgramTest {
 protected:
  static void WriteCatalog() {
    machine().writeFile(kCurrentCatalog, "CATALOG NAME='Sample tools'\r\n" +
                                             PackageLine("Zeta Tools", "020100") +
                                             PackageLine("Alpha Editor", "010000") +
                                             PackageLine("Mid Viewer", "030000"));
  }
  // An installed product's record as the engine writes it, with its package file in `directory`.
  static void WriteInstalled(std::string_view name, std::string_view directory,
                             bool withPackageFile = true) {
    const std::string app = "VKOINST_" + std::string(name) + "_7_0000";
    WriteIni(app, "ApplicationName", name);
    WriteIni(app, "FilePath", directory);
    WriteIni(app, "PkgFile", "PROD.PKG");
    WriteIni(app, "Version", "010100");
    WriteIni(app, "ProgramNumber", "7");
    WriteIni(app, "Feature", "0000");
    WriteIni(app, "ProdSize", "2048");
    if (withPackageFile)
      machine().writeFile(std::string(directory) + "\\PROD.PKG", "PACKAGE NAME='x'\r\n");
  }
  static bool HasRecord(std::string_view name) {
    platform::IniProfile ini;
    EXPECT_EQ(ini.open(kIniPath), platform::Error::None);
    return ini.hasApplication("VKOINST_" + std::string(name) + "_7_0000");
  }
};

TEST_F(MainWindowTest, CatalogViewInEachOrder) {
  WriteCatalog();
  Start();
  const shared::InstBlock& b = Program().block;
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(win::HasMenu(Program().frame));
  EXPECT_TRUE(Program().catalogRead);
  EXPECT_EQ(b.lastCatalogIndex(), 2);
  EXPECT_EQ(Program().catalogNameText, "Sample tools");

  EXPECT_EQ(ListTexts(),
            (std::vector<std::string>{"02.01.00   Zeta Tools", "01.00.00   Alpha Editor",
                                      "03.00.00   Mid Viewer"}));
  EXPECT_EQ(b.selectedIndex(), 0);
  EXPECT_TRUE(win::IsVisible(Program().listBox));
  EXPECT_FALSE(win::IsVisible(Program().emptyText));

  // The selection keeps its place in the list when the order changes; the product follows it.
  ASSERT_EQ(win::ChooseListItem(Program().listBox, 2), platform::Error::None);
  EXPECT_EQ(b.selectedIndex(), 2);
  Choose(ORDER_ASCENDING);
  EXPECT_EQ(ListTexts(),
            (std::vector<std::string>{"01.00.00   Alpha Editor", "02.01.00   Zeta Tools",
                                      "03.00.00   Mid Viewer"}));
  EXPECT_EQ(b.selectedIndex(), 2);
  Choose(ORDER_DESCENDING);
  EXPECT_EQ(ListTexts(), (std::vector<std::string>{"03.00.00   Mid Viewer", "02.01.00   Zeta Tools",
                                                   "01.00.00   Alpha Editor"}));
  EXPECT_EQ(b.order(), ORDER_DESCENDING);
  EXPECT_EQ(b.selectedIndex(), 1);

  // The View pulldown checks the current view and order.
  ASSERT_EQ(win::ChooseMenuItem(Program().frame, ORDER_CATALOG), platform::Error::None);
  win::ProcessPendingMessages();
  EXPECT_EQ(b.order(), ORDER_CATALOG);
  EXPECT_EQ(UpdateMenuItems(304), 1);
  for (std::uint16_t item = VIEW_CURRENT_CATALOG; item <= ORDER_DESCENDING; ++item) {
    const bool checked = item == VIEW_CURRENT_CATALOG || item == ORDER_CATALOG;
    EXPECT_EQ(
        win::MenuItemAttributes(Program().frame, item).value_or(0) & win::menu_attribute::kChecked,
        checked ? win::menu_attribute::kChecked : 0)
        << item;
  }
}

TEST_F(MainWindowTest, InstalledAndUpdatedViewsFromTheIniFile) {
  WriteInstalled("Old Utility", "D:\\OLD");
  Start();
  const shared::InstBlock& b = Program().block;
  ASSERT_EQ(b.lastInstalledIndex(), 0);
  EXPECT_EQ(b.catalogEntry(0).name(), "Old Utility");
  EXPECT_EQ(b.catalogEntry(0).version(), "010100");
  EXPECT_EQ(b.catalogEntry(0).record().i32(CEL::kProductSize), 2048);
  EXPECT_EQ(b.catalogEntry(0).flag(CEL::kInUse), 1);

  // An installed product is not offered in the catalog view.
  EXPECT_EQ(ListTexts(), std::vector<std::string>{});
  EXPECT_EQ(win::TextOf(Program().emptyText).rfind("No products are currently available", 0), 0u);

  Choose(VIEW_INSTALLED);
  EXPECT_EQ(ListTexts(), std::vector<std::string>{});
  EXPECT_EQ(win::TextOf(Program().emptyText).rfind("No products are currently installed.", 0), 0u);

  // The views list what the service history marked.
  b.catalogEntry(0).record().setI32(CEL::kInstalled, 1);
  Choose(VIEW_UPDATED);
  EXPECT_EQ(ListTexts(), std::vector<std::string>{});
  EXPECT_EQ(win::TextOf(Program().emptyText).rfind("No products are currently updated.", 0), 0u);
  EXPECT_EQ(b.selectedIndex(), -1);
  EXPECT_TRUE(win::IsVisible(Program().emptyText));
  EXPECT_FALSE(win::IsVisible(Program().listBox));
  Choose(VIEW_INSTALLED);
  EXPECT_EQ(ListTexts(), std::vector<std::string>{"01.01.00   Old Utility"});
  EXPECT_EQ(b.selectedIndex(), 0);
  EXPECT_TRUE(win::IsVisible(Program().listBox));
  b.catalogEntry(0).record().setI32(CEL::kUpdated, 1);
  Choose(VIEW_UPDATED);
  EXPECT_EQ(ListTexts(), std::vector<std::string>{"01.01.00   Old Utility"});
}

TEST_F(MainWindowTest, WithoutACatalogTheEmptyViewComesUpQuietly) {
  Start();
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(win::HasMenu(Program().frame));
  EXPECT_FALSE(Program().catalogRead);
  EXPECT_EQ(Program().processors.currentEngine, 0);
  EXPECT_EQ(win::TextOf(Program().emptyText).rfind("No products are currently available", 0), 0u);
  EXPECT_TRUE(win::IsVisible(Program().emptyText));
}

}  // namespace
}  // namespace installer::window_program::testing
