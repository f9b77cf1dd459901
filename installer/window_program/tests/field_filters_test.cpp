// The entry-field filters: what each lets a user type, and the directory fields of an installed
// product, over which the pointer stays an arrow.
#include "window_program/field_filters.h"
#include "install_dialogs_fixture.h"
#include "platform/win/user_actions.h"
#include "window_program/service_fields.h"

namespace installer::window_program::testing {
namespace {

// Types into a real entry field whose window procedure has been replaced by a filter, and compares
// the text that arrives with the text typed. A second test opens two directory dialogs with the
// same procedure and compares how the pointer reacts to a mouse move over their first field.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WindowSystemEnvironment);

using window::directories_dialog::ID_FIRST_FIELD;

class FieldFilters : public InstallDialogTest {
 protected:
  // An entry field of the directories dialog, subclassed with `filter`.
  win::WindowHandle FilteredField(win::WindowProc filter) {
    // The default dialog procedure keeps the product's own dialog code out, so the filter alone
    // decides what is typed.
    const win::WindowHandle dialog = Open(DLG_DIRECTORIES, win::DefaultDialogProc);
    const win::WindowHandle field = Control(dialog, ID_FIRST_FIELD);
    // The procedure that the filter replaces is stored in the field's window word 0 before the
    // first key is sent.
    EXPECT_EQ(win::WriteWindowWord(
                  field, 0, reinterpret_cast<win::Param>(win::ReplaceWindowProc(field, filter))),
              platform::Error::None);
    EXPECT_EQ(win::FocusWindow(field), platform::Error::None);
    return field;
  }
};

TEST_F(FieldFilters, LetThroughWhatEachAccepts) {
  struct Case {
    win::WindowProc filter;
    const char* typed;
    const char* shown;
  };
  // VerifyFieldProc keeps letters and drops the digit, blank, hyphen, backslash and colon; AllCaps
  // drops nothing. Both turn letters into capitals.
  for (const Case& c : {Case{VerifyFieldProc, "ab1 Cz-D\\:", "ABCZD"},
                        Case{AllCaps, "ab1 Cz-D\\:", "AB1 CZ-D\\:"}}) {
    const win::WindowHandle field = FilteredField(c.filter);
    for (const char* p = c.typed; *p != '\0'; ++p)
      ASSERT_EQ(win::PressCharacter(field, *p), platform::Error::None);
    EXPECT_EQ(win::TextOf(field), c.shown) << c.typed;
    // Editing keys pass both filters.
    ASSERT_EQ(win::PressKey(field, win::VirtualKey::Backspace), platform::Error::None);
    // One character fewer than before: ABCZD becomes ABCZ.
    EXPECT_EQ(win::TextOf(field), std::string(c.shown).substr(0, std::strlen(c.shown) - 1));
  }
}

TEST_F(FieldFilters, TheDirectoriesOfAnInstalledProductKeepTheArrowPointer) {
  block().record().setI32(L::kUserActionMode,
                          language::ActionModeValue(language::ActionMode::Install));
  for (const std::uint16_t id : {DLG_DIRECTORIES_INSTALLED, DLG_DIRECTORIES}) {
    // The record names the dialog before it opens, since both rounds share one procedure.
    block().record().setI32(28, id);
    const win::WindowHandle dialog = Open(id, SetupDirs, reinterpret_cast<win::Param>(&block()));
    // Starting from the wait shape means that an arrow seen afterwards was set by the mouse move.
    win::SetPointerShape(win::PointerShape::Wait);
    std::ignore = win::SendToWindow(Control(dialog, ID_FIRST_FIELD), win::msg::kMouseMove, 0, 0);
    EXPECT_EQ(win::CurrentPointerShape() == win::PointerShape::Arrow,
              id == DLG_DIRECTORIES_INSTALLED)
        << id;
    win::SetPointerShape(win::PointerShape::Arrow);
  }
}

}  // namespace
}  // namespace installer::window_program::testing
