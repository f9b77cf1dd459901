// The main window with the real processing program: the product views and orders filled from the
// current catalog and the installed products of the INI file, the empty views, a damaged catalog,
// the selection by entry and the catalog date.
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "installed_products_fixture.h"
#include "platform/byte_io.h"
#include "platform/filesystem.h"
#include "platform/path.h"
#include "platform/win/controls.h"
#include "platform/win/user_actions.h"
#include "platform/win/window.h"
#include "shared/engine_protocol.h"
#include "window_program/catalog_date.h"
#include "window_program/main_window.h"

namespace installer::window_program::testing {
namespace {

using CEL = shared::CatalogEntryLayout;

// Builds one catalog line, ended by CR LF so that lines can be joined into a file. NUMBER and
// FEATURE are fixed, so two calls with the same name and version define the same product twice.
// The package file takes the first four characters of the name, so "Zeta Tools" gives Zeta.PKG.
std::string PackageLine(std::string_view name, std::string_view version) {
  return "PACKAGE NAME='" + std::string(name) + "', NUMBER='5', FEATURE='0000', VRM='" +
         std::string(version) + "', PACKAGEFILE='" + std::string(name.substr(0, 4)) +
         ".PKG', SIZE=100\r\n";
}

// Reads the texts back from the list control rather than from the block, so the tests see the
// order on the screen. An item whose text cannot be read stays in the result as "?", which keeps
// the count and makes the comparison fail.
std::vector<std::string> ListTexts() {
  std::vector<std::string> texts;
  const win::WindowHandle list = Program().listBox;
  for (int i = 0; i < win::ListItemCount(list); ++i)
    texts.push_back(win::ListItemText(list, i).value_or("?"));
  return texts;
}

// The command is sent, not posted: it has been handled when this returns, and the tests check the
// list on the next line.
void Choose(std::uint16_t command) {
  win::SendToWindow(Program().client, win::msg::kCommand, command, 0);
}

// Builds on the installed products' fixture so that a test can combine a catalog with INI records.
// Both are read at start-up, so a test writes them before it calls Start().
class MainWindowTest : public InstalledProductsTest {
 protected:
  // The products stand in an order that is neither ascending nor descending, so each of the three
  // orders gives a different list.
  static void WriteCatalog() {
    machine().writeFile(kCurrentCatalog, "CATALOG NAME='Sample tools'\r\n" +
                                             PackageLine("Zeta Tools", "020100") +
                                             PackageLine("Alpha Editor", "010000") +
                                             PackageLine("Mid Viewer", "030000"));
  }
};

TEST_F(MainWindowTest, CatalogViewInEachOrder) {
  WriteCatalog();
  Start();
  const shared::InstBlock& b = Program().block;
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(win::HasMenu(Program().frame));
  EXPECT_TRUE(Program().catalogRead);
  // This is the index of the last entry, not a count: three products give 2.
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
  // The order follows the whole item text, which begins with the version. So Zeta Tools at
  // 02.01.00 comes before Mid Viewer at 03.00.00, although its name sorts after it.
  EXPECT_EQ(ListTexts(),
            (std::vector<std::string>{"01.00.00   Alpha Editor", "02.01.00   Zeta Tools",
                                      "03.00.00   Mid Viewer"}));
  EXPECT_EQ(b.selectedIndex(), 2);
  Choose(ORDER_DESCENDING);
  EXPECT_EQ(ListTexts(), (std::vector<std::string>{"03.00.00   Mid Viewer", "02.01.00   Zeta Tools",
                                                   "01.00.00   Alpha Editor"}));
  EXPECT_EQ(b.order(), ORDER_DESCENDING);
  // The selected index counts catalog entries, not list places. Place 2 stayed selected; in
  // descending order it holds Alpha Editor, which is entry 1 of the catalog. In the two orders
  // before, place 2 held Mid Viewer, entry 2.
  EXPECT_EQ(b.selectedIndex(), 1);

  // The View pulldown checks the current view and order.
  ASSERT_EQ(win::ChooseMenuItem(Program().frame, ORDER_CATALOG), platform::Error::None);
  win::ProcessPendingMessages();
  EXPECT_EQ(b.order(), ORDER_CATALOG);
  EXPECT_EQ(UpdateMenuItems(window::MENU_VIEW), 1);
  // The loop relies on the views' and orders' ids forming one run from VIEW_CURRENT_CATALOG to
  // ORDER_DESCENDING. Just two items in it may carry the check mark, one view and one order.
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
  // The INI file holds the size as the text "2048"; the entry holds it as a number.
  EXPECT_EQ(b.catalogEntry(0).record().i32(CEL::kProductSize), 2048);
  EXPECT_EQ(b.catalogEntry(0).flag(CEL::kInUse), 1);

  // An installed product is not offered in the catalog view.
  EXPECT_EQ(ListTexts(), std::vector<std::string>{});
  // rfind with start 0 can only match at the beginning, so a result of 0 means that the text
  // starts with this phrase.
  EXPECT_EQ(win::TextOf(Program().emptyText).rfind("No products are currently available", 0), 0u);

  // The record makes the product installed; only an update in its history makes it updated.
  Choose(VIEW_UPDATED);
  EXPECT_EQ(ListTexts(), std::vector<std::string>{});
  EXPECT_EQ(win::TextOf(Program().emptyText).rfind("No products are currently updated.", 0), 0u);
  // An empty view leaves no product selected, which the block shows as -1.
  EXPECT_EQ(b.selectedIndex(), -1);
  EXPECT_TRUE(win::IsVisible(Program().emptyText));
  EXPECT_FALSE(win::IsVisible(Program().listBox));
  Choose(VIEW_INSTALLED);
  EXPECT_EQ(ListTexts(), std::vector<std::string>{"01.01.00   Old Utility"});
  EXPECT_EQ(b.selectedIndex(), 0);
  EXPECT_TRUE(win::IsVisible(Program().listBox));
  // The mark is set in the block itself, so the next command has to fill the list from the entries
  // as they are now.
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

TEST_F(MainWindowTest, ADamagedCatalogIsReported) {
  // Name, number, feature and version agree in both lines, which makes the second a duplicate of
  // the first.
  machine().writeFile(kCurrentCatalog,
                      PackageLine("Tool", "010000") + PackageLine("Tool", "010000"));
  Start();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], 202);  // the product is defined twice
  EXPECT_FALSE(Program().catalogRead);
  EXPECT_TRUE(win::HasMenu(Program().frame));
  // The first line alone would be valid, but its product is not listed either.
  EXPECT_EQ(ListTexts(), std::vector<std::string>{});
  EXPECT_TRUE(win::IsVisible(Program().emptyText));
}

TEST_F(MainWindowTest, TheSelectionIsTheChosenItemsEntry) {
  Start();
  const shared::InstBlock& b = Program().block;
  // Two products of the same name and version, as a catalog may offer them from two sources.
  for (std::size_t i = 0; i < 3; ++i) {
    const foundation::FixedRecord e = b.catalogEntry(i).record();
    e.setText(CEL::kName, i == 2 ? "Other" : "Same");
    e.setText(CEL::kVersion, "010000");
    e.setI32(CEL::kInUse, 1);
    e.setI32(CEL::kRemoved, 0);
  }
  // Items 0 and 1 show the same text, so only the entry behind an item can tell them apart. Just
  // entry 1 is marked installable, and the state of the Install command below reveals which entry
  // was taken.
  b.catalogEntry(1).record().setI32(CEL::kInstallable, 1);
  b.setLastCatalogIndex(2);
  // Start() filled the list before these entries existed, so it has to be filled again.
  FillProductList();
  ASSERT_EQ(ListTexts().size(), 3u);
  ASSERT_EQ(win::ChooseListItem(Program().listBox, 1), platform::Error::None);
  EXPECT_EQ(b.selectedIndex(), 1);
  EXPECT_EQ(UpdateMenuItems(window::MENU_ACTION), 1);
  EXPECT_EQ(win::MenuItemAttributes(Program().frame, window::CMD_INSTALL).value_or(1) &
                win::menu_attribute::kDisabled,
            0);
  ASSERT_EQ(win::ChooseListItem(Program().listBox, 0), platform::Error::None);
  EXPECT_EQ(b.selectedIndex(), 0);
  EXPECT_EQ(UpdateMenuItems(window::MENU_ACTION), 1);
  EXPECT_NE(win::MenuItemAttributes(Program().frame, window::CMD_INSTALL).value_or(0) &
                win::menu_attribute::kDisabled,
            0);
}

TEST(CatalogDate, TheYearCountsFrom1900InTheCountrysOrder) {
  struct Case {
    std::uint16_t year;
    std::int16_t order;
    std::string_view text;
  };
  // The year is printed as year minus 1900, so 2000 becomes 100 and not 00. Order 0 puts the month
  // first, 1 the day, 2 the year. With another value, such as 7, the date is left out and its two
  // surrounding blanks remain. Minutes are padded to two digits, hours are not.
  const Case cases[] = {
      {1995, 0, " ( 3/4/95 9:05 )"},  {2000, 0, " ( 3/4/100 9:05 )"},
      {2001, 1, " ( 4/3/101 9:05 )"}, {2001, 2, " ( 101/3/4 9:05 )"},
      {2001, 7, " (  9:05 )"},
  };
  shared::CountryFormats formats;
  formats.dateSeparator = "/";
  formats.timeSeparator = ":";
  for (const Case& c : cases) {
    formats.dateOrder = c.order;
    EXPECT_EQ(CatalogDateText({c.year, 3, 4}, {9, 5, 0}, formats), c.text) << c.year;
  }
}

TEST_F(MainWindowTest, TheCatalogDateIsThatOfTheCurrentCatalog) {
  WriteCatalog();
  // The time is set after the file is written, since writing would change it, and before Start(),
  // which reads it.
  ASSERT_EQ(platform::SetPathTimes(kCurrentCatalog, {2001, 3, 4}, {9, 5, 0}),
            platform::Error::None);
  // Another catalog file in the current directory does not count.
  machine().writeFile("D:\\VKOICAT.PKG", "");
  ASSERT_EQ(platform::SetPathTimes("D:\\VKOICAT.PKG", {1999, 1, 1}, {1, 1, 0}),
            platform::Error::None);
  // With D as the current drive, a lookup by bare file name would find the other file and show the
  // year 99 and 1:01.
  ASSERT_EQ(platform::SetCurrentDrive('D'), platform::Error::None);
  Start();
  ASSERT_EQ(platform::SetCurrentDrive('C'), platform::Error::None);
  // 101 is the year 2001 counted from 1900.
  EXPECT_NE(Program().catalogDateText.find("101"), std::string::npos) << Program().catalogDateText;
  EXPECT_NE(Program().catalogDateText.find("9:05"), std::string::npos);
}

TEST_F(MainWindowTest, TheSampleCatalogListsItsProducts) {
  const std::filesystem::path sample = INSTALLER_SAMPLE_DIR;
  std::filesystem::create_directories(machine().hostPath("D:\\SAMPLES"));
  // The sample directory may hold only plain files: the iterator would also return a subdirectory,
  // and copy_file throws on one.
  for (const auto& file : std::filesystem::directory_iterator(sample)) {
    std::filesystem::copy_file(file.path(),
                               machine().hostPath("D:\\SAMPLES") / file.path().filename());
  }
  // The sample catalog is copied a second time under the current catalog's name, where the program
  // looks for it at start-up.
  std::filesystem::copy_file(sample / "VKOICAT.PKG", machine().hostPath(kCurrentCatalog));
  Start();
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(ListTexts(),
            (std::vector<std::string>{"02.01.00   Text Editor", "01.00.00   Disk Checker",
                                      "03.02.00   Print Spooler"}));
  EXPECT_EQ(Program().catalogNameText, "Sample products");
}

}  // namespace
}  // namespace installer::window_program::testing
