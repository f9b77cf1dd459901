// The button helpers of the dialogs: which button of a pair or a triple is active (enabled, with
// the tab stop, the default emphasis and the focus that was on one of the others).
#include <array>

#include "dialog_kit.h"
#include "install_dialogs_fixture.h"

namespace installer::window_program::testing {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WindowSystemEnvironment);

namespace kit = dialog_kit;

// Three push buttons of dialog 419: "Select all", "Deselect all", "Delete".
using window::delete_dialog::ID_DELETE;
using window::delete_dialog::ID_DESELECT_ALL;
using window::delete_dialog::ID_SELECT_ALL;
constexpr std::array kButtons = {ID_SELECT_ALL, ID_DESELECT_ALL, ID_DELETE};

class ButtonStates : public InstallDialogTest {
 protected:
  win::WindowHandle OpenButtons() {
    return Open(window::DLG_DELETE_COMPONENTS, win::DefaultDialogProc);
  }

  static bool TabStop(win::WindowHandle dialog, std::uint16_t id) {
    return (win::StyleOf(Control(dialog, id)) & win::style::kTabStop) != 0;
  }
  static win::WindowHandle Focused() {
    win::ProcessPendingMessages();
    return win::FocusedWindow();
  }
  static void FocusOn(win::WindowHandle dialog, std::uint16_t id) {
    ASSERT_EQ(win::FocusWindow(Control(dialog, id)), platform::Error::None);
    ASSERT_EQ(Focused(), Control(dialog, id));
  }
};

TEST_F(ButtonStates, APairHandsTabStopEmphasisAndFocusToItsActiveButton) {
  const win::WindowHandle dialog = OpenButtons();
  FocusOn(dialog, ID_SELECT_ALL);
  // Disabling the button makes the partner the active one.
  kit::SetButtonPairState(dialog, ID_SELECT_ALL, ID_DESELECT_ALL, false, true);
  EXPECT_FALSE(win::IsEnabled(Control(dialog, ID_SELECT_ALL)));
  EXPECT_FALSE(TabStop(dialog, ID_SELECT_ALL));
  EXPECT_TRUE(TabStop(dialog, ID_DESELECT_ALL));
  EXPECT_TRUE(win::HasDefaultEmphasis(Control(dialog, ID_DESELECT_ALL)));
  EXPECT_EQ(Focused(), Control(dialog, ID_DESELECT_ALL));

  // Enabling it again, without making it the default, takes only the tab stop back; the focus
  // stays where it is when it is on neither.
  FocusOn(dialog, ID_DELETE);
  kit::SetButtonPairState(dialog, ID_SELECT_ALL, ID_DESELECT_ALL, true, false);
  EXPECT_TRUE(win::IsEnabled(Control(dialog, ID_SELECT_ALL)));
  EXPECT_TRUE(TabStop(dialog, ID_SELECT_ALL));
  EXPECT_FALSE(TabStop(dialog, ID_DESELECT_ALL));
  EXPECT_FALSE(win::HasDefaultEmphasis(Control(dialog, ID_SELECT_ALL)));
  EXPECT_FALSE(win::HasDefaultEmphasis(Control(dialog, ID_DESELECT_ALL)));
  EXPECT_EQ(Focused(), Control(dialog, ID_DELETE));
}

TEST_F(ButtonStates, ATripleMakesTheFirstEnabledButtonActive) {
  struct Case {
    std::array<bool, 3> enabled;
    std::size_t active;
  };
  for (const Case& c : {Case{{true, true, true}, 0}, Case{{false, true, true}, 1},
                        Case{{false, false, true}, 2}, Case{{false, false, false}, 2}}) {
    const win::WindowHandle dialog = OpenButtons();
    const std::size_t focused = (c.active + 1) % 3;  // on one of the others
    if (c.enabled[focused])
      FocusOn(dialog, kButtons[focused]);
    kit::SetButtonTripleState(dialog, kButtons, c.enabled);
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "case " << c.active << ", button " << kButtons[i]);
      EXPECT_EQ(win::IsEnabled(Control(dialog, kButtons[i])), c.enabled[i]);
      EXPECT_EQ(TabStop(dialog, kButtons[i]), i == c.active);
      EXPECT_EQ(win::HasDefaultEmphasis(Control(dialog, kButtons[i])), i == c.active);
    }
    if (c.enabled[focused] && c.enabled[c.active]) {
      EXPECT_EQ(Focused(), Control(dialog, kButtons[c.active]));
    }
  }
}

}  // namespace
}  // namespace installer::window_program::testing
