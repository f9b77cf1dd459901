// The setup workplace window: the working list of workplaces, its buttons, and OK replacing the
// stored list.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "editor/windows/editor_resources.h"
#include "editor/windows/setup_windows.h"
#include "editor/windows/setup_workplace_window.h"
#include "editor_test_support.h"

namespace editor::app::windows::testing {
namespace {

// Opens the real setup workplace window through runSetupWindow, lets a script act on the open
// frame, and then compares what reached the stored settings. The helpers find each control by the
// object name Canvas derives from its id and read back the list, the fields and the state of the
// three buttons. Runs inside one test build on each other: each opens with the list the run before
// it left stored. The window works on a copy, so a run ended with button 1 stores the list and one
// ended with button 2 leaves the stored list alone.
constexpr ResourceId kFrame = 1005;
constexpr ResourceId kName = 301, kAdd = 302, kDelete = 303, kList = 304, kRcFile = 306,
                     kChange = 307;

// findChild gives null for a name that is not there, so these helpers need a frame whose controls
// are already built.
QListWidget& List(QWidget& window) {
  return *window.findChild<QListWidget*>(Canvas::ObjectName(kList));
}
QString Text(QWidget& window, ResourceId id) {
  return window.findChild<QLineEdit*>(Canvas::ObjectName(id))->text();
}
// The result keeps the fixed order Add, Change, Delete: {true, false, false} means that Add alone
// can be pressed.
std::vector<bool> Enabled(QWidget& window) {
  std::vector<bool> enabled;
  for (const ResourceId id : {kAdd, kChange, kDelete})
    enabled.push_back(window.findChild<QPushButton*>(Canvas::ObjectName(id))->isEnabled());
  return enabled;
}
// Names come in row order, so a comparison checks the sorting as well as the content.
QStringList Names(QWidget& window) {
  QStringList names;
  for (int i = 0; i < List(window).count(); ++i)
    names << List(window).item(i)->text();
  return names;
}

class SetupWorkplaceTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    SetupWorkplaceWindow::Register();
    makeEditorIni();
    ReplaceSettings();
  }

  // The position of the walk is kept inside Settings(), not here, so each walk has to begin with
  // resetWorkplaces. The loop ends at the first false.
  static std::vector<std::pair<std::string, std::string>> Stored() {
    std::vector<std::pair<std::string, std::string>> workplaces;
    Settings().resetWorkplaces();
    std::string name, rcFile;
    while (Settings().nextWorkplace(name, rcFile))
      workplaces.emplace_back(name, rcFile);
    return workplaces;
  }
};

// Code page 850 holds neither "日本" nor "中国": both would be stored as "??", the one over the
// other.
TEST_F(SetupWorkplaceTest, TextTheCodePageCannotHoldIsRefused) {
  // The text is spelled as UTF-8 bytes, three to a character, so it does not depend on the
  // encoding of the source file.
  const QString japan = QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC");
  const QString china = QString::fromUtf8("\xE4\xB8\xAD\xE5\x9B\xBD");
  EXPECT_EQ(runSetupWindow(kFrame,
                           [&](ModalFrame& frame) {
                             Type(frame, kName, japan);
                             // Pending events run before the count, so a message that is shown
                             // later than the edit itself is counted too.
                             QCoreApplication::processEvents();
                             EXPECT_EQ(messages_.size(), 1u);
                             Press(frame, kAdd);
                             // As they are typed, the characters are dropped.
                             auto* name = frame.findChild<QLineEdit*>(Canvas::ObjectName(kName));
                             // Four characters are typed and two of them refused. The count goes
                             // from 1 to 2 across the press of Add and this typing together, so
                             // the two refused characters do not bring a message each.
                             TypeKeys(*name, "A" + china + "B");
                             QCoreApplication::processEvents();
                             EXPECT_EQ(messages_.size(), 2u);
                             EXPECT_EQ(name->text(), "AB");
                             List(frame).clearSelection();
                           }),
            1);
  EXPECT_TRUE(Stored().empty());
  for (const MessageRequest& message : messages_)
    EXPECT_EQ(message.text, windows::Text(text_id::kTextNotInCodePage));
}

TEST_F(SetupWorkplaceTest, AddChangeAndDeleteAWorkingCopy) {
  using Stored_ = std::vector<std::pair<std::string, std::string>>;
  // First run: the list starts empty and OK stores two workplaces.
  EXPECT_EQ(runSetupWindow(kFrame,
                           [](ModalFrame& frame) {
                             EXPECT_EQ(List(frame).count(), 0);
                             EXPECT_EQ(Enabled(frame), (std::vector<bool>{false, false, false}));
                             Type(frame, kName, "WORKSHOP");
                             Type(frame, kRcFile, "SHOP.RC");
                             Press(frame, kAdd);
                             EXPECT_EQ(Text(frame, kName), "");
                             EXPECT_EQ(Text(frame, kRcFile), "");
                             // This is not the state at opening: after an Add the button stays on
                             // although the name field is empty again, while a fresh window has
                             // all three off.
                             EXPECT_EQ(Enabled(frame), (std::vector<bool>{true, false, false}));
                             Type(frame, kName, "OFFICE");
                             Press(frame, kAdd);  // an empty RC file too
                             // The name is there in other letters: Add is off, and refused when
                             // sent.
                             Type(frame, kName, "office");
                             EXPECT_EQ(Enabled(frame)[0], false);
                             Type(frame, kRcFile, "OTHER.RC");
                             // The command goes straight to the client, past the disabled button,
                             // so it is the handler itself that has to refuse the name.
                             frame.client()->command(kAdd);
                             // OFFICE was added second but stands first, so the list is sorted by
                             // name.
                             EXPECT_EQ(Names(frame), (QStringList{"OFFICE", "WORKSHOP"}));
                             EXPECT_EQ(Text(frame, kRcFile), "OTHER.RC")
                                 << "a refused name keeps the entries";
                             List(frame).clearSelection();
                           }),
            1);
  EXPECT_EQ(Stored(), (Stored_{{"OFFICE", ""}, {"WORKSHOP", "SHOP.RC"}}));

  // Second run: the window opens with the two workplaces stored above.
  EXPECT_EQ(runSetupWindow(kFrame,
                           [](ModalFrame& frame) {
                             // A listed name typed in any case selects it and shows its RC file.
                             Type(frame, kName, "workshop");
                             EXPECT_EQ(List(frame).currentItem()->text(), "WORKSHOP");
                             EXPECT_EQ(Text(frame, kRcFile), "SHOP.RC");
                             EXPECT_EQ(Enabled(frame), (std::vector<bool>{false, true, true}));
                             Type(frame, kRcFile, "NEWSHOP.RC");
                             Press(frame, kChange);
                             // Change ends in the same button state as Add does: the entry is done
                             // and nothing is matched any more.
                             EXPECT_EQ(Enabled(frame), (std::vector<bool>{true, false, false}));
                             // The link also works the other way: selecting a row fills the name
                             // field. Row 0 is OFFICE because of the sorting.
                             List(frame).setCurrentRow(0);
                             EXPECT_EQ(Text(frame, kName), "OFFICE");
                             Press(frame, kDelete);
                             EXPECT_EQ(Names(frame), (QStringList{"WORKSHOP"}));
                           }),
            1);
  EXPECT_EQ(Stored(), (Stored_{{"WORKSHOP", "NEWSHOP.RC"}}));

  // The script empties the list widget itself, and the run then ends with button 2. The one stored
  // workplace must survive.
  EXPECT_EQ(runSetupWindow(
                kFrame, [](ModalFrame& frame) { List(frame).clear(); }, 2),
            2);
  EXPECT_EQ(Stored().size(), 1u) << "Cancel writes nothing";

  EXPECT_EQ(runSetupWindow(kFrame,
                           [](ModalFrame& frame) {
                             List(frame).setCurrentRow(0);
                             Press(frame, kDelete);
                           }),
            1);
  // The INI is read directly here. Stored() would be empty both for a section without entries and
  // for a missing one, and deleting the last workplace must remove the _Desktops section itself.
  platform::IniProfile ini;
  ASSERT_FALSE(platform::Failed(ini.open(kEditorIni)));
  for (const std::string& app : ini.applications())
    EXPECT_NE(app, "_Desktops");
}

}  // namespace
}  // namespace editor::app::windows::testing
