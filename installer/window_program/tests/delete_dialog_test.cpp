// The delete dialogs without an engine: the product's header from its INI record, the buttons
// and the focus that follow the component list, and the choice of deleting only the backup
// versions by whether the product has one. The service-history list and the version text the
// dialogs of an installed product share.
#include <array>
#include <vector>

#include "install_dialogs_fixture.h"
#include "platform/ini_profile.h"
#include "platform/win/user_actions.h"
#include "shared/engine_protocol.h"
#include "shared/ini_names.h"
#include "shared/message_ids.h"
#include "shared/service_history.h"
#include "window_program/component_lists.h"
#include "window_program/restore_delete_dialogs.h"
#include "window_program/service_fields.h"

namespace installer::window_program::testing {
namespace {

// Registered before the tests start, so that the window system exists when the first dialog is
// created. GoogleTest owns the object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WindowSystemEnvironment);

using window::DID_CANCEL;
using window::delete_dialog::ID_BACKUP_ONLY;
using window::delete_dialog::ID_COMPONENTS;
using window::delete_dialog::ID_DELETE;
using window::delete_dialog::ID_DESELECT_ALL;
using window::delete_dialog::ID_PRODUCT_FEATURE;
using window::delete_dialog::ID_PRODUCT_NAME;
using window::delete_dialog::ID_PRODUCT_NUMBER;
using window::delete_dialog::ID_PRODUCT_VERSION;
using window::delete_dialog::ID_SELECT_ALL;

// The profile that the helpers write to and the dialogs read the product's data from.
constexpr const char* kIniPath = "C:\\TRV\\SYSTEM\\VKOIS.INI";

// The parts of a service record that decide whether a component is listed; the other fields keep
// their defaults.
struct Component {
  const char* name;
  std::uint16_t backupSaved;
  std::uint8_t display;
};

// The dialogs take their contents from the product's INI record and from the installer block while
// they open, so a test writes both first and calls Open afterwards.
class DeleteDialogTest : public InstallDialogTest {
 protected:
  void WriteHistory(const std::vector<Component>& components) {
    shared::ServiceHistory history;
    for (const Component& c : components) {
      shared::ServiceRecord record;
      // Copies the characters without the terminator, so the name must be short enough for the
      // record and relies on the rest of that field being empty in a new record.
      std::copy_n(c.name, std::strlen(c.name), record.name.begin());
      record.backupSaved = c.backupSaved;
      record.display = c.display;
      record.levels.emplace_back();
      history.push_back(record);
    }
    // Opened and closed within the call, so that the data is in the file before a dialog opens the
    // profile itself. The same holds for WriteKey.
    platform::IniProfile ini;
    ASSERT_EQ(ini.open(kIniPath), platform::Error::None);
    ASSERT_EQ(shared::WriteServiceHistory(ini, shared::ProductIniApp(block()), history), 0);
    ASSERT_EQ(ini.close(), platform::Error::None);
  }

  void WriteKey(std::string_view key, std::string_view value) {
    platform::IniProfile ini;
    ASSERT_EQ(ini.open(kIniPath), platform::Error::None);
    // The value is stored with its terminating zero as part of the data.
    ASSERT_EQ(ini.write(shared::ProductIniApp(block()), key, std::string(value) + '\0'),
              platform::Error::None);
    ASSERT_EQ(ini.close(), platform::Error::None);
  }

  // Marks the product in catalog entry 0 as having a backup or not; the dialog looks at this when
  // it opens.
  void SetRestorable(bool restorable) {
    block().catalogEntry(0).record().setI32(shared::CatalogEntryLayout::kRestorable,
                                            restorable ? 1 : 0);
  }

  // Dialog 419 with three components, none selected.
  win::WindowHandle OpenWithComponents() {
    // The history and the block's field are both in place before Open, because the tests expect
    // the three items right after it.
    WriteHistory({{"Base", 0, 1}, {"Extra", 0, 1}, {"Tools", 0, 1}});
    block().record().setI32(20, 4);
    return Open(DLG_DELETE_COMPONENTS, DeleteDlgProc, reinterpret_cast<win::Param>(&block()));
  }

  static bool Enabled(win::WindowHandle dialog, std::uint16_t id) {
    return win::IsEnabled(Control(dialog, id));
  }
  static bool TabStop(win::WindowHandle dialog, std::uint16_t id) {
    return (win::StyleOf(Control(dialog, id)) & win::style::kTabStop) != 0;
  }
  static win::WindowHandle Focused() {
    // Changes of focus can still be waiting in the message queue, so the queue is emptied before
    // the focus is read.
    win::ProcessPendingMessages();
    return win::FocusedWindow();
  }
  static void Select(win::WindowHandle dialog, const std::vector<int>& items) {
    const win::WindowHandle list = Control(dialog, ID_COMPONENTS);
    // Clears the selection first, so the given items are the whole selection afterwards and an
    // empty vector means none.
    ASSERT_EQ(win::SelectListItem(list, win::kNoItem, false), platform::Error::None);
    for (const int item : items)
      ASSERT_EQ(win::SelectListItem(list, item, true), platform::Error::None);
    // Lets the list's notifications reach the dialog, which updates its buttons in response.
    win::ProcessPendingMessages();
  }
};

TEST_F(DeleteDialogTest, TheHeaderComesFromTheProductsRecord) {
  WriteKey("ApplicationName", "Product");
  // Six digits are shown in pairs: "010203" becomes "01.02.03".
  WriteKey("Version", "010203");
  // The feature is still shown as it stands, while the field for the number stays empty.
  WriteKey("Feature", "0000");  // no program number
  const win::WindowHandle dialog =
      Open(DLG_DELETE, DeleteDlgProc, reinterpret_cast<win::Param>(&block()));
  EXPECT_EQ(win::TextOf(Control(dialog, ID_PRODUCT_NAME)), "Product");
  EXPECT_EQ(win::TextOf(Control(dialog, ID_PRODUCT_NUMBER)), "");
  EXPECT_EQ(win::TextOf(Control(dialog, ID_PRODUCT_VERSION)), "01.02.03");
  EXPECT_EQ(win::TextOf(Control(dialog, ID_PRODUCT_FEATURE)), "0000");
  // Without a list there is nothing to choose before "Delete".
  EXPECT_TRUE(Enabled(dialog, ID_DELETE));
}

// The state of the buttons that a selection must lead to. tabStop names the one of the two
// selection buttons that the Tab key reaches.
struct SelectionCase {
  const char* what;
  std::vector<int> selected;
  bool deleteEnabled;
  bool selectAllEnabled;
  bool deselectAllEnabled;
  std::uint16_t tabStop;  // of the two selection buttons
};

class DeleteButtons : public DeleteDialogTest,
                      public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(DeleteButtons, FollowTheSelection) {
  const SelectionCase& c = GetParam();
  const win::WindowHandle dialog = OpenWithComponents();
  ASSERT_EQ(win::ListItemCount(Control(dialog, ID_COMPONENTS)), 3);
  // Selecting an item first makes the empty case a real change from one item to none; otherwise it
  // would just see the state the dialog opened with.
  Select(dialog, {0});  // first one, then the case's selection
  Select(dialog, c.selected);
  EXPECT_EQ(Enabled(dialog, ID_DELETE), c.deleteEnabled);
  EXPECT_EQ(Enabled(dialog, ID_SELECT_ALL), c.selectAllEnabled);
  EXPECT_EQ(Enabled(dialog, ID_DESELECT_ALL), c.deselectAllEnabled);
  // One of the two buttons has the tab stop and the other must not. It moves to "Deselect all"
  // once everything is selected, because "Select all" is disabled then.
  EXPECT_EQ(TabStop(dialog, ID_SELECT_ALL), c.tabStop == ID_SELECT_ALL);
  EXPECT_EQ(TabStop(dialog, ID_DESELECT_ALL), c.tabStop == ID_DESELECT_ALL);
}

// With three items, {0, 2} includes the first and the last but leaves out 1, so "Select all" still
// has something to do.
INSTANTIATE_TEST_SUITE_P(
    Selections, DeleteButtons,
    ::testing::Values(SelectionCase{"none", {}, false, true, false, ID_SELECT_ALL},
                      SelectionCase{"one", {1}, true, true, true, ID_SELECT_ALL},
                      SelectionCase{"all_but_a_gap", {0, 2}, true, true, true, ID_SELECT_ALL},
                      SelectionCase{"all", {0, 1, 2}, true, false, true, ID_DESELECT_ALL}),
    [](const auto& param) { return std::string(param.param.what); });

// The buttons must be right before the user touches the list, so nothing is selected here and no
// notification is waited for.
TEST_F(DeleteDialogTest, StartsWithNothingToDeleteAndNothingToDeselect) {
  const win::WindowHandle dialog = OpenWithComponents();
  EXPECT_FALSE(Enabled(dialog, ID_DELETE));
  EXPECT_FALSE(Enabled(dialog, ID_DESELECT_ALL));
  EXPECT_TRUE(Enabled(dialog, ID_SELECT_ALL));
}

TEST_F(DeleteDialogTest, TheFocusMovesOffTheButtonThatIsDisabled) {
  const win::WindowHandle dialog = OpenWithComponents();
  // The focus is put on the button that is about to be disabled; left there, the keyboard would
  // have no usable control.
  ASSERT_EQ(win::FocusWindow(Control(dialog, ID_SELECT_ALL)), platform::Error::None);
  ASSERT_EQ(Focused(), Control(dialog, ID_SELECT_ALL));
  // Selecting every item in the list itself leaves "Select all" nothing to do.
  Select(dialog, {0, 1, 2});
  EXPECT_EQ(Focused(), Control(dialog, ID_DESELECT_ALL));

  // The commands move the focus to the other button and leave Enter to Cancel.
  Command(dialog, ID_DESELECT_ALL);
  EXPECT_EQ(win::NextSelectedItem(Control(dialog, ID_COMPONENTS)), win::kNoItem);
  EXPECT_EQ(Focused(), Control(dialog, ID_SELECT_ALL));
  EXPECT_FALSE(Enabled(dialog, ID_DELETE));
  EXPECT_FALSE(Enabled(dialog, ID_DESELECT_ALL));
  EXPECT_TRUE(win::HasDefaultEmphasis(Control(dialog, DID_CANCEL)));

  // The way back: "Delete" becomes available but does not become the default button, so pressing
  // Enter cannot start a delete by accident.
  Command(dialog, ID_SELECT_ALL);
  EXPECT_EQ(AllItemsSelected(Control(dialog, ID_COMPONENTS)), 1);
  EXPECT_EQ(Focused(), Control(dialog, ID_DESELECT_ALL));
  EXPECT_FALSE(Enabled(dialog, ID_SELECT_ALL));
  EXPECT_TRUE(Enabled(dialog, ID_DELETE));
  EXPECT_TRUE(win::HasDefaultEmphasis(Control(dialog, DID_CANCEL)));
  EXPECT_FALSE(win::HasDefaultEmphasis(Control(dialog, ID_DELETE)));
}

TEST_F(DeleteDialogTest, OnlyAProductWithABackupOffersToDeleteJustThat) {
  for (const bool restorable : {false, true}) {
    SCOPED_TRACE(restorable);
    SetRestorable(restorable);
    // Opening the dialog has to clear this field together with the check box; a stale 1 would
    // otherwise carry over into the new delete.
    block().record().setI32(5884, 1);  // left from an earlier delete
    const win::WindowHandle dialog =
        Open(DLG_DELETE, DeleteDlgProc, reinterpret_cast<win::Param>(&block()));
    EXPECT_EQ(Enabled(dialog, ID_BACKUP_ONLY), restorable);
    EXPECT_EQ(win::CheckStateOf(Control(dialog, ID_BACKUP_ONLY)), 0);
    EXPECT_EQ(block().record().i32(5884), 0);
    // Busy and ready again: still only when there is a backup.
    std::ignore = win::SendToWindow(dialog, shared::INSTM_MENU_STATE, 0, 0);
    EXPECT_FALSE(Enabled(dialog, ID_BACKUP_ONLY));
    EXPECT_FALSE(Enabled(dialog, ID_DELETE));
    std::ignore = win::SendToWindow(dialog, shared::INSTM_MENU_STATE, 1, 0);
    EXPECT_EQ(Enabled(dialog, ID_BACKUP_ONLY), restorable);
    EXPECT_TRUE(Enabled(dialog, ID_DELETE));
  }
}

// No history is written here, so the list cannot be filled. The user gets one message, and the
// dialog still opens, with "Delete" disabled.
TEST_F(DeleteDialogTest, AProductWithoutAHistoryIsToldAndListsNothing) {
  block().record().setI32(20, 4);
  const win::WindowHandle dialog =
      Open(DLG_DELETE_COMPONENTS, DeleteDlgProc, reinterpret_cast<win::Param>(&block()));
  EXPECT_EQ(Shown(), std::vector<std::uint16_t>{shared::kMessageFileNotUsable});
  EXPECT_EQ(win::ListItemCount(Control(dialog, ID_COMPONENTS)), 0);
  EXPECT_FALSE(Enabled(dialog, ID_DELETE));
}

// An action number and the names it should list, in the order of the history.
struct ListCase {
  std::int32_t action;
  std::vector<std::string> names;
};

class ServiceComponentList : public DeleteDialogTest,
                             public ::testing::WithParamInterface<ListCase> {};

TEST_P(ServiceComponentList, ListsTheComponentsTheActionActsOn) {
  WriteHistory({{"Base", 1, 1}, {"Hidden", 1, 0}, {"Extra", 0, 1}, {"Saved", 1, 1}});
  // Opened with the default procedure, so the delete dialog's own code does not fill the list and
  // the names come from the direct call below.
  const win::WindowHandle dialog =
      Open(DLG_DELETE_COMPONENTS, win::DefaultDialogProc, reinterpret_cast<win::Param>(&block()));
  const win::WindowHandle list = Control(dialog, ID_COMPONENTS);
  EXPECT_EQ(FillServiceComponentList(list, GetParam().action), 0);
  std::vector<std::string> names;
  for (int i = 0; i < win::ListItemCount(list); ++i)
    names.push_back(win::ListItemText(list, i).value_or(""));
  EXPECT_EQ(names, GetParam().names);
  // No message appears for any of the actions, not even for the one that lists nothing.
  EXPECT_TRUE(Shown().empty());
}

// Hidden is not displayed and appears in no list. Action 8 also drops Extra, whose saved-backup
// field is 0, and keeps Base and Saved. Action 1 lists nothing, which still counts as success.
INSTANTIATE_TEST_SUITE_P(Actions, ServiceComponentList,
                         ::testing::Values(ListCase{2, {"Base", "Extra", "Saved"}},
                                           ListCase{4, {"Base", "Extra", "Saved"}},
                                           ListCase{128, {"Base", "Extra", "Saved"}},
                                           ListCase{8, {"Base", "Saved"}}, ListCase{1, {}}));

}  // namespace
}  // namespace installer::window_program::testing
