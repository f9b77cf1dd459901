/*
 * Runs the dialog that creates, changes and deletes logon scripts. The name field and the list
 * follow each other: typing a listed name selects its row, and selecting a row fills the field.
 * The buttons follow that match, New for a name not listed, Change and Delete for a listed one.
 * Button presses arrive in command(); the names come from Settings(), and the script itself is
 * edited in ScriptEditorWindow.
 */
#include "editor/windows/logon_scripts_window.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "editor/windows/editor_resources.h"
#include "editor/windows/list_controls.h"
#include "editor/windows/message_box.h"
#include "editor/windows/modal_frame.h"
#include "editor/windows/name_list.h"
#include "editor/windows/program_state.h"
#include "editor/windows/qt_text.h"
#include "editor/windows/script_editor_window.h"
#include "editor/windows/setup_windows.h"

namespace editor::app::windows {
namespace {

// An empty name counts as blank too, as the search then finds nothing.
bool Blank(std::string_view name) {
  return name.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

LogonScriptsWindow::LogonScriptsWindow(QWidget* frame)
    : Canvas(window_id::kLogonScriptsFrame, frame) {
  setDialogSize(225, 124);
  addStaticText(text_id::kScriptListLabel, {5, 110, 145, 118});
  name_ = addEntryField(control_id::kScriptName, {6, 97, 155, 105}, 32767);
  list_ = addListBox(control_id::kScriptList, {5, 5, 155, 96});
  addGroupBox(text_id::kActionsGroup, {160, 45, 220, 115});
  addPushButton(control_id::kScriptNew, text_id::kCardNew, {165, 90, 215, 104});
  addPushButton(control_id::kScriptChange, text_id::kChange, {165, 70, 215, 84});
  addPushButton(control_id::kScriptDelete, text_id::kDelete, {165, 50, 215, 64});
  addPushButton(control_id::kOk, text_id::kOk, {165, 25, 215, 39})->setDefault(true);
  addHelpButton(control_id::kScriptsHelp, text_id::kHelp, {165, 5, 215, 19});
  // No action is possible until a name is typed or selected.
  enableActions(false, false);
  setFocusProxy(name_);
  connect(name_, &QLineEdit::textChanged, this, [this] { nameEdited(); });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { listSelected(); });
  fillList();
}

void LogonScriptsWindow::Register() {
  RegisterSetupWindow(window_id::kLogonScriptsFrame,
                      [](ModalFrame& frame) { return new LogonScriptsWindow(&frame); });
}

void LogonScriptsWindow::fillList() {
  // Clearing the list must not run listSelected, which would enable Change and Delete with nothing
  // selected.
  const QSignalBlocker quiet(list_);
  list_->clear();
  SettingsStore& settings = Settings();
  settings.resetScripts();
  std::string name;
  // InsertSorted orders the names, so the order in which the settings yield them does not matter.
  while (settings.nextScript(name))
    InsertSorted(*list_, name);
}

void LogonScriptsWindow::enableActions(bool canCreate, bool canChange) {
  control<QPushButton>(control_id::kScriptNew)->setEnabled(canCreate);
  control<QPushButton>(control_id::kScriptChange)->setEnabled(canChange);
  control<QPushButton>(control_id::kScriptDelete)->setEnabled(canChange);
}

// With "LOGON1" listed, typing "logon" enables New; typing "logon1" selects the row and enables
// Change and Delete.
void LogonScriptsWindow::nameEdited() {
  const int match = SelectTypedName(*list_, *name_);
  enableActions(match < 0, match >= 0);
}

void LogonScriptsWindow::listSelected() {
  enableActions(false, true);
  // Writing the field runs nameEdited, which finds the listed name again and sets the same
  // buttons. It ends there, because SelectTypedName blocks the list's signals.
  ShowSelectedName(*list_, *name_);
}

bool LogonScriptsWindow::command(ResourceId commandId) {
  switch (commandId) {
    case control_id::kScriptNew:
      newScript();
      return true;
    case control_id::kScriptChange:
      runEditor();
      return true;
    case control_id::kScriptDelete:
      deleteScript();
      return true;
    case control_id::kOk:
      dismiss(1);
      return true;
    case control_id::kScriptsHelp:
      return true;
    default:
      return false;
  }
}

std::string LogonScriptsWindow::scriptName() const {
  // The INI tells names apart by case: a name typed in other letters means the listed script,
  // which the edit handler has selected.
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  return FromQString(selected.isEmpty() ? name_->text() : selected.front()->text());
}

// Change ignores the result, since the name is listed already; newScript needs it to decide
// whether to add a row.
int LogonScriptsWindow::runEditor() {
  ScriptEditorWindow editor(this, scriptName());
  return editor.run();
}

void LogonScriptsWindow::newScript() {
  if (!textsHeld())
    return;
  // The editor is opened for this same text: New is enabled only while no row matches, and
  // scriptName() then falls back to the field.
  const std::string name = FromQString(name_->text());
  // A script under a blank name could not be told from none when a login record names it.
  if (Blank(name)) {
    ShowMessage(this, {Text(window_id::kLogonScriptsFrame), Text(text_id::kScriptNameEmpty),
                       MessageButtons::Ok, MessageIcon::Warning});
    return;
  }
  // An editor left without saving adds no row.
  if (runEditor() != ScriptEditorWindow::kSaved)
    return;
  InsertSorted(*list_, name);
  nameEdited();  // the name is listed now: Change and Delete, no more New
}

void LogonScriptsWindow::deleteScript() {
  const MessageAnswer answer = ShowMessage(
      this, {"", Text(text_id::kAreYouSure), MessageButtons::YesNo, MessageIcon::Query});
  if (answer == MessageAnswer::Yes)
    Settings().removeScript(scriptName());
  name_->clear();
  fillList();
}

}  // namespace editor::app::windows
