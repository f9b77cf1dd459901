// Help of the main window and of the notebook pages, through help table 2000 and the help file.
#include <QLineEdit>

#include "editor/windows/editor_help.h"
#include "editor/windows/main_window.h"
#include "editor/windows/user_name_page.h"
#include "editor/windows/user_notebook.h"
#include "editor_test_support.h"
#include "platform/help/help_window.h"

namespace editor::app::windows::testing {
namespace {

class HelpTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    previousViewer_ = HelpInstance::SetViewer(
        [this](const HelpInstance&, std::uint16_t panel) { panels_.push_back(panel); });
  }
  void TearDown() override {
    HelpInstance::SetViewer(previousViewer_);
    EditorTest::TearDown();
  }
  std::vector<std::uint16_t> panels_;
  HelpInstance::Viewer previousViewer_;
};

TEST_F(HelpTest, PanelsComeFromTheHelpTable) {
  makeEditorIni();
  answers_ = {MessageAnswer::No};
  SetMainWindowHook([this](MainWindow& window) {
    ASSERT_NE(window.help(), nullptr);
    // Keys help of the main window: panel 5012, shown in the help window.
    window.command(5020);
    ASSERT_NE(window.help()->manager().window(), nullptr);
    EXPECT_EQ(window.help()->manager().window()->shownPanel(), 5012);
    // Extended help of the main window.
    window.command(5019);
    EXPECT_EQ(window.help()->manager().window()->shownPanel(), 1007);

    // The page's Help button asks for the panel of the control with the focus.
    window.command(command_id::kNewUser);
    UserNotebookFrame* frame = window.openNotebooks().front();
    auto* page = static_cast<UserNamePage*>(frame->notebook().page(window_id::kUserNamePage));
    page->control<QLineEdit>(control_id::kUserName)->setFocus();
    Press(*page, control_id::kUserNameHelp);
    EXPECT_EQ(window.help()->manager().window()->shownPanel(), 201);
    Type(*page, control_id::kUserName, "HELPER");
    // Help > About shows the about window in frame 1022; OK ends it.
    frameScripts_[window_id::kAbout].push_back([](ModalFrame& about) {
      EXPECT_EQ(about.windowTitle(), QStringLiteral("About Talviren"));
      Press(about, control_id::kOk);
    });
    window.command(command_id::kAbout);
    EXPECT_EQ(framesShownWithId(window_id::kAbout), 1);
    window.close();
  });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(panels_, (std::vector<std::uint16_t>{5012, 1007, 201}));
}

}  // namespace
}  // namespace editor::app::windows::testing
