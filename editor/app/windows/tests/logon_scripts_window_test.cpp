// The logon scripts window and the script editor: scripts made from the program's template,
// changed, saved and deleted; names refused; a missing template and a failed write reported.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <filesystem>

#include "editor/windows/exception_reporter.h"
#include "editor/windows/logon_scripts_window.h"
#include "editor/windows/main_window.h"
#include "editor/windows/script_editor_window.h"
#include "editor/windows/setup_windows.h"
#include "editor_test_support.h"
#include "platform/file.h"

namespace editor::app::windows::testing {
namespace {

// Modal frames are scripted and counted under these ids; a frame that opens with no script left is
// ended with done(2) by the fixture's hook.
constexpr ResourceId kFrame = 1200, kEditor = 1300;
constexpr ResourceId kNew = 703, kChange = 704, kDelete = 705, kName = 706, kList = 707;
constexpr std::string_view kTemplate = "REM made from the template\r\nCALL LOGON.CMD\r\n";
// Differs from kTemplate, so a script made from the wrong file shows up in the text comparisons.
constexpr std::string_view kStrayTemplate = "REM a template that only happens to be current\r\n";

QListWidget& List(QWidget& window) {
  return *window.findChild<QListWidget*>(Canvas::ObjectName(kList));
}
QStringList Names(QWidget& window) {
  QStringList names;
  for (int i = 0; i < List(window).count(); ++i)
    names << List(window).item(i)->text();
  return names;
}
// Gives an empty string when nothing is selected, which lets the case table below write "no
// selection" as "".
QString Selected(QWidget& window) {
  const QList<QListWidgetItem*> selected = List(window).selectedItems();
  return selected.isEmpty() ? QString() : selected.front()->text();
}
// The order is New, Change, Delete; the three constants below are written in the same order.
std::vector<bool> Enabled(QWidget& window) {
  std::vector<bool> enabled;
  for (const ResourceId id : {kNew, kChange, kDelete})
    enabled.push_back(window.findChild<QPushButton*>(Canvas::ObjectName(id))->isEnabled());
  return enabled;
}
// The cast to a reference throws std::bad_cast when the frame is not a script editor, so a wrong
// frame cannot pass unnoticed.
ScriptEditorWindow& Editor(ModalFrame& frame) {
  return dynamic_cast<ScriptEditorWindow&>(frame);
}
// Keeps a script that is not stored (nullopt) apart from one stored with empty text.
std::optional<std::string> Stored(std::string_view name) {
  std::string text;
  if (!Settings().scriptText(name, text))
    return std::nullopt;
  return text;
}

const std::vector<bool> kNewOnly{true, false, false};
const std::vector<bool> kChangeAndDelete{false, true, true};
const std::vector<bool> kNone{false, false, false};

class ScriptsTest : public EditorTest {
 protected:
  ScriptsTest() = default;
  ScriptsTest(std::vector<platform::DriveConfig> drives) : EditorTest(std::move(drives), 850) {}

  void SetUp() override {
    EditorTest::SetUp();
    LogonScriptsWindow::Register();
    makeEditorIni();
    // Comes after makeEditorIni, which writes the INI through a store of its own, while the tests
    // work through Settings().
    ReplaceSettings();
    // A template in the current directory, which is not the program's.
    machine_.writeFile("C:\\SCRIPT.TPL", kStrayTemplate);
    // A second stray beside the editor INI: neither the current directory nor the data directory
    // may supply the template.
    machine_.writeFile("C:\\TALVIREN\\SCRIPT.TPL", kStrayTemplate);
  }

  // Steps are used up in the order queued, one for each opening of the editor. Each must end the
  // editor itself, because the hook cancels only frames without a script.
  void editorSteps(std::function<void(ModalFrame&)> steps) {
    frameScripts_[kEditor].push_back(std::move(steps));
  }
};

// The program's directory is a drive of the machine: the folder the test program runs from.
class InstalledScriptsTest : public ScriptsTest {
 protected:
  // Drives() can be called here because it is static: it runs before the base class, and with it
  // the machine, is constructed.
  InstalledScriptsTest() : ScriptsTest(Drives()) {}

  static std::vector<platform::DriveConfig> Drives() {
    std::vector<platform::DriveConfig> drives = UsualDrives();
    // On Linux this link names the running executable, so its parent is the directory the test
    // program was started from.
    drives.push_back({'P', std::filesystem::read_symlink("/proc/self/exe").parent_path(),
                      platform::DriveKind::Fixed, "PROGRAM", true});
    return drives;
  }

  void SetUp() override {
    // The stray templates are laid out first, so the tests of this class also show that the
    // program's own template is preferred to them.
    ScriptsTest::SetUp();
    // Every case writes the same bytes in one step, so cases that run at once do not disturb
    // each other; the file is left for the next run.
    ASSERT_EQ(ScriptEditorWindow::TemplatePath(), "P:\\SCRIPT.TPL");
    ASSERT_FALSE(platform::Failed(platform::ReplaceFileAtomically("P:\\SCRIPT.TPL", kTemplate)));
  }
};

TEST_F(ScriptsTest, TheListAndTheButtonsFollowTheTypedOrPickedName) {
  EXPECT_EQ(runSetupWindow(kFrame,
                           [](ModalFrame& frame) {
                             EXPECT_EQ(List(frame).count(), 0);
                             // Nothing has been typed yet, so even New is off. That differs from
                             // an entry that was filled and then emptied, which the case table
                             // below expects to leave New on.
                             EXPECT_EQ(Enabled(frame), kNone);
                           }),
            1);

  for (const char* name : {"LOGIN", "backup", "Logout"})
    ASSERT_TRUE(Settings().writeScript(name, "REM\r\n"));
  EXPECT_EQ(runSetupWindow(kFrame,
                           [](ModalFrame& frame) {
                             // The expected order is that of the character codes, not of the
                             // alphabet: capitals come before small letters, so "backup" is last,
                             // and "LOGIN" precedes "Logout" because 'G' comes before 'g'.
                             EXPECT_EQ(Names(frame), (QStringList{"LOGIN", "Logout", "backup"}));
                             EXPECT_EQ(Enabled(frame), kNone);
                             struct Case {
                               QString typed;
                               QString selected;
                               std::vector<bool> enabled;
                             };
                             // A name matches whole and without regard to case: "login" selects
                             // LOGIN, while "LOG" is only the beginning of one and counts as new.
                             // The empty case follows "LOG" on purpose, since QLineEdit signals a
                             // change only when the text really differs.
                             const Case cases[] = {{"login", "LOGIN", kChangeAndDelete},
                                                   {"LOGOUT", "Logout", kChangeAndDelete},
                                                   {"LOG", "", kNewOnly},
                                                   {"", "", kNewOnly},
                                                   {"Backup", "backup", kChangeAndDelete}};
                             for (const Case& c : cases) {
                               Type(frame, kName, c.typed);
                               EXPECT_EQ(Selected(frame), c.selected) << c.typed.toStdString();
                               EXPECT_EQ(Enabled(frame), c.enabled) << c.typed.toStdString();
                             }
                             // A picked name goes into the entry as the list has it.
                             List(frame).setCurrentRow(1);
                             // Row 1 is "Logout" in the order checked above; the entry still held
                             // "Backup" from the last case.
                             EXPECT_EQ(
                                 frame.findChild<QLineEdit*>(Canvas::ObjectName(kName))->text(),
                                 "Logout");
                             EXPECT_EQ(Enabled(frame), kChangeAndDelete);
                           }),
            1);
}

TEST_F(InstalledScriptsTest, ScriptsAreMadeFromTheProgramsTemplateChangedAndDeleted) {
  // New, left with Discard before any change: no question, nothing stored, nothing listed.
  editorSteps([](ModalFrame& frame) {
    EXPECT_EQ(frame.windowTitle(), "Script editor - LOGIN");
    EXPECT_EQ(Editor(frame).text(), kTemplate);
    // Filling in the template must not count as an edit, otherwise Discard would ask its question
    // here.
    EXPECT_FALSE(Editor(frame).edit().document()->isModified());
    Editor(frame).command(command_id::kScriptDiscard);
  });
  // New again, typed into and closed: the question, answered Yes, stores it.
  editorSteps([](ModalFrame& frame) {
    Editor(frame).edit().moveCursor(QTextCursor::End);
    Editor(frame).edit().insertPlainText("CALL MORE.CMD\n");
    frame.close();
  });
  // Only one answer is queued, for the second opening. A question in the first would use it up and
  // also break the message count below.
  answers_ = {MessageAnswer::Yes};
  EXPECT_EQ(runSetupWindow(kFrame,
                           [this](ModalFrame& frame) {
                             Type(frame, kName, "LOGIN");
                             // The editor is modal, so Press returns only after the queued steps
                             // have ended it, and the next lines see the outcome. The streamed
                             // messages_.front() is evaluated only if the check fails, when there
                             // is a message to show.
                             Press(frame, kNew);
                             EXPECT_TRUE(messages_.empty()) << messages_.front().text;
                             EXPECT_EQ(List(frame).count(), 0);
                             EXPECT_EQ(Stored("LOGIN"), std::nullopt);
                             // The name is still in the entry and New is still enabled after the
                             // discard; a click on a disabled button would do nothing.
                             Press(frame, kNew);
                             EXPECT_EQ(Names(frame), QStringList{"LOGIN"});
                             EXPECT_EQ(Enabled(frame), kChangeAndDelete);
                           }),
            1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].title, "Script editor: Not Saved");
  // The edit control holds "\n" line ends, the stored script "\r\n": the typed "CALL MORE.CMD\n"
  // is saved with "\r\n" after the template's two lines.
  EXPECT_EQ(Stored("LOGIN"), std::string(kTemplate) + "CALL MORE.CMD\r\n");

  // Change, with the name typed in other letters, opens the listed script; Save and Exit stores
  // the edit under its name.
  editorSteps([](ModalFrame& frame) {
    EXPECT_EQ(frame.windowTitle(), "Script editor - LOGIN");
    EXPECT_EQ(Editor(frame).text(), std::string(kTemplate) + "CALL MORE.CMD\r\n");
    Editor(frame).edit().setPlainText("REM changed");
    Editor(frame).command(command_id::kScriptSave);
  });
  EXPECT_EQ(runSetupWindow(kFrame,
                           [](ModalFrame& frame) {
                             Type(frame, kName, "login");
                             Press(frame, kChange);
                           }),
            1);
  EXPECT_EQ(Stored("LOGIN"), "REM changed");
  // The lookup of a stored script minds the case, so this shows that no second script was made
  // under the name as typed.
  EXPECT_EQ(Stored("login"), std::nullopt);

  // Delete answered No keeps the script; Yes removes it. Both clear the entry.
  answers_ = {MessageAnswer::No, MessageAnswer::Yes};
  EXPECT_EQ(runSetupWindow(
                kFrame,
                [](ModalFrame& frame) {
                  // The first pass gets No, so the script is still listed for the second pass,
                  // which gets Yes and empties the list.
                  for (int i = 0; i < 2; ++i) {
                    Type(frame, kName, "Login");
                    Press(frame, kDelete);
                    EXPECT_EQ(frame.findChild<QLineEdit*>(Canvas::ObjectName(kName))->text(), "");
                  }
                  EXPECT_EQ(List(frame).count(), 0);
                }),
            1);
  EXPECT_EQ(messages_.back().text, "Are you sure ?");
  EXPECT_EQ(Stored("LOGIN"), std::nullopt);
  // Two openings by New and one by Change; Delete opens no editor.
  EXPECT_EQ(framesShownWithId(kEditor), 3);
}

TEST_F(ScriptsTest, TheSetupMenuOfTheMainWindowOpensIt) {
  ASSERT_TRUE(Settings().writeScript("LOGIN", "REM\r\n"));
  // Queued by hand instead of through runSetupWindow, because here the main window's command opens
  // the frame.
  frameScripts_[kFrame].push_back([](ModalFrame& frame) {
    EXPECT_EQ(Names(frame), QStringList{"LOGIN"});
    Press(frame, 1);
  });
  SetMainWindowHook([](MainWindow& window) {
    EXPECT_TRUE(window.action(command_id::kSetupLogonScripts)->isEnabled());
    window.command(command_id::kSetupLogonScripts);
    // Closing the window lets run() return; otherwise its watchdog would fail the test after 30
    // seconds.
    window.close();
  });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(framesShownWithId(kFrame), 1);
}

TEST_F(ScriptsTest, BlankNamesAreRefused) {
  for (const char* name : {"", " ", " \t "}) {
    messages_.clear();
    EXPECT_EQ(runSetupWindow(kFrame,
                             [name](ModalFrame& frame) {
                               Type(frame, kName, name);
                               // Sent to the client as a command, not as a click: typing "" into a
                               // fresh entry changes nothing, New stays disabled, and a click
                               // would never reach the check of the name.
                               frame.client()->command(kNew);
                             }),
              1);
    ASSERT_EQ(messages_.size(), 1u) << '"' << name << '"';
    EXPECT_EQ(messages_[0].text, "Please enter a script name.");
  }
  EXPECT_EQ(framesShownWithId(kEditor), 0);
  // Walks the stored scripts from the start; finding none proves that nothing was saved under a
  // blank name either.
  std::string name;
  Settings().resetScripts();
  EXPECT_FALSE(Settings().nextScript(name));
}

// The test program lies outside the machine: the program's directory is unknown, and a template
// in the current directory must not stand in for it.
TEST_F(ScriptsTest, AMissingTemplateIsReportedAndTheScriptStartsEmpty) {
  editorSteps([](ModalFrame& frame) {
    EXPECT_EQ(Editor(frame).text(), "");
    Editor(frame).command(command_id::kScriptDiscard);
  });
  EXPECT_EQ(runSetupWindow(kFrame,
                           [](ModalFrame& frame) {
                             Type(frame, kName, "LOGIN");
                             Press(frame, kNew);
                           }),
            1);
  // The one message is about the template, so discarding the untouched empty script asked nothing.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(messages_[0].text.starts_with("The script template could not be read"))
      << messages_[0].text;
  EXPECT_EQ(framesShownWithId(kEditor), 1);
}

TEST_F(ScriptsTest, AFailedWriteIsReportedAndTheEditorKeepsTheText) {
  Program().settings = std::make_unique<SettingsStore>("C:\\NOWHERE\\TALVIREN.INI");
  // Makes sure the directory really cannot be written to; if this write succeeded, the rest would
  // prove nothing.
  ASSERT_FALSE(Settings().writeScript("PROBE", "")) << "an editor INI is open";
  // Message 0 reports the missing template, as in the test above. The failed write is then message
  // 1 and the question on Discard message 2, three in all.
  const std::size_t templateMessages = 1;
  editorSteps([](ModalFrame& frame) {
    Editor(frame).edit().insertPlainText("REM kept");
    Editor(frame).command(command_id::kScriptSave);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(Editor(frame).text(), "REM kept");
    // No answer is queued, so the fixture gives No to the question, and run() below returns
    // kNotSaved.
    Editor(frame).command(command_id::kScriptDiscard);  // asks, answered No
  });
  ScriptEditorWindow editor(nullptr, "LOGIN");
  EXPECT_EQ(editor.run(), ScriptEditorWindow::kNotSaved);
  ASSERT_EQ(messages_.size(), templateMessages + 2);
  EXPECT_EQ(messages_[templateMessages].text,
            "The script could not be written to the INI file. It is kept; please try again.");
  EXPECT_EQ(messages_[templateMessages + 1].title, "Script editor: Not Saved");
}

TEST_F(ScriptsTest, EditAndOptionsMenusAcceleratorsAndWordWrap) {
  ExceptionReporter before;
  before.makeActive();
  ASSERT_TRUE(Settings().writeScript("LOGIN", "ONE\r\nTWO\r\n"));
  {
    ScriptEditorWindow editor(nullptr, "LOGIN");
    // The editor brings its own reporter while it lives; the inner block ends its life so that the
    // last line can check that the earlier one is active again.
    EXPECT_NE(ExceptionReporter::active(), &before);
    QPlainTextEdit& edit = editor.edit();
    EXPECT_EQ(edit.toPlainText(), "ONE\nTWO\n");
    // The menu is never shown here, so its aboutToShow signal is sent by hand; the items' states
    // are checked after it.
    const auto open = [&editor](ResourceId id) {
      QMenu* menu = editor.menuBar().findChild<QMenu*>(Canvas::ObjectName(id));
      emit menu->aboutToShow();
    };
    const auto enabled = [&editor] {
      std::vector<bool> on;
      for (const ResourceId id : {command_id::kScriptCut, command_id::kScriptCopy,
                                  command_id::kScriptInsert, command_id::kScriptDelete})
        on.push_back(editor.action(id)->isEnabled());
      return on;
    };
    // The clipboard belongs to the whole application; text left in it would turn Insert on.
    QGuiApplication::clipboard()->clear();
    open(command_id::kScriptEditMenu);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false}));
    edit.selectAll();
    open(command_id::kScriptEditMenu);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false, true}));
    editor.command(command_id::kScriptCopy);
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(0);
    // Positions 0 to 4 span 'O', 'N', 'E' and the line end, which leaves "TWO\n" in the control,
    // or "TWO\r\n" from text().
    cursor.setPosition(4, QTextCursor::KeepAnchor);  // "ONE\n"
    edit.setTextCursor(cursor);
    editor.command(command_id::kScriptDelete);
    EXPECT_EQ(editor.text(), "TWO\r\n");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ONE\nTWO\n") << "Delete keeps the clipboard";
    open(command_id::kScriptEditMenu);
    // The selection went with the deleted text, so Cut, Copy and Delete are off, while the copied
    // text keeps Insert on.
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, false}));

    // Fonts is never offered in the menu, but Ctrl+Y still reaches the font dialog.
    open(command_id::kScriptOptionsMenu);
    EXPECT_FALSE(editor.action(command_id::kScriptFonts)->isEnabled());
    int chosen = 0;
    // Stands in for the font dialog, which would wait for a person. The lambda refers to the local
    // counter, so the previous chooser is put back before this block ends.
    const auto previous = ScriptEditorWindow::SetFontChooser([&chosen](QFont& font, QWidget*) {
      ++chosen;
      font.setPointSize(23);
    });
    for (QShortcut* shortcut : editor.findChildren<QShortcut*>()) {
      if (shortcut->key() == QKeySequence(Qt::CTRL | Qt::Key_Y))
        emit shortcut->activated();
    }
    ScriptEditorWindow::SetFontChooser(previous);
    // Exactly one call also shows that the key is not bound to the dialog twice.
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(edit.font().pointSize(), 23);

    // Word wrap starts on; the menu item and the command each switch it once.
    QAction* wrap = editor.action(command_id::kScriptWordWrap);
    // Reads the check mark and the wrap mode together, so that a switch of only one of them fails.
    const auto state = [&] {
      return std::pair(wrap->isChecked(), edit.lineWrapMode() == QPlainTextEdit::WidgetWidth);
    };
    EXPECT_EQ(state(), std::pair(true, true));
    // Qt flips the mark of a checkable action itself on trigger(), whereas the command below
    // starts without that flip; both ways must end with mark and mode in step.
    wrap->trigger();
    EXPECT_EQ(state(), std::pair(false, false));
    editor.command(command_id::kScriptWordWrap);
    EXPECT_EQ(state(), std::pair(true, true));
  }
  EXPECT_EQ(ExceptionReporter::active(), &before);
}

}  // namespace
}  // namespace editor::app::windows::testing
