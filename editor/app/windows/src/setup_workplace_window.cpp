/*
 * Edits the list of workplaces and the RC file belonging to each. The constructor loads the list
 * from the settings; Add, Change and Delete then alter only the list widget, and ok() writes the
 * whole list back, so Cancel drops the edits. The name field and the list selection follow each
 * other through nameEdited() and selected(), which also decide which buttons are enabled.
 */
#include "editor/windows/setup_workplace_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "editor/windows/modal_frame.h"
#include "editor/windows/program_state.h"
#include "editor/windows/qt_text.h"
#include "editor/windows/setup_windows.h"

namespace editor::app::windows {
namespace {

// Each list item carries its RC file, so the two can never drift apart.
constexpr int kRcFileRole = Qt::UserRole;

// Sorts again after each insertion, so row numbers are not stable; code that needs an entry later
// should hold the item, not its row.
QListWidgetItem* AddSorted(QListWidget& list, const QString& name, const QString& rcFile) {
  auto* item = new QListWidgetItem(name);
  item->setData(kRcFileRole, rcFile);
  list.addItem(item);
  list.sortItems();
  return item;
}

}  // namespace

SetupWorkplaceWindow::SetupWorkplaceWindow(QWidget* frame)
    : Canvas(window_id::kSetupWorkplaceFrame, frame) {
  setDialogSize(235, 140);
  addGroupBox(text_id::kNewWorkplaceGroup, {5, 80, 115, 135});
  QLineEdit* name = addEntryField(control_id::kWorkplaceName, {12, 112, 108, 120}, 255);
  addStaticText(text_id::kUsedRcFileLabel, {10, 100, 110, 108});
  QLineEdit* rcFile = addEntryField(control_id::kWorkplaceRcFile, {12, 87, 108, 95}, 255);
  addPushButton(control_id::kWorkplaceAdd, text_id::kAddMore, {65, 60, 130, 74});
  addPushButton(control_id::kWorkplaceChange, text_id::kChange, {65, 45, 130, 59});
  addPushButton(control_id::kWorkplaceDelete, text_id::kDelete, {65, 30, 130, 44});
  addStaticText(text_id::kWorkplaceListLabel, {140, 125, 230, 133});
  QListWidget* list = addListBox(control_id::kWorkplaces, {140, 30, 230, 125});
  QPushButton* okButton = addPushButton(control_id::kOk, text_id::kOk, {10, 5, 70, 19});
  addPushButton(control_id::kCancel, text_id::kCancel, {85, 5, 145, 19});
  addHelpButton(control_id::kSetupWorkplaceHelp, text_id::kHelp, {160, 5, 220, 19});
  okButton->setDefault(true);
  for (const ResourceId id :
       {control_id::kWorkplaceAdd, control_id::kWorkplaceChange, control_id::kWorkplaceDelete})
    control<QPushButton>(id)->setEnabled(false);

  // Rewinds the store's iteration first; nextWorkplace() then delivers one entry per call until it
  // returns false.
  SettingsStore& settings = Settings();
  settings.resetWorkplaces();
  std::string workplace;
  std::string file;
  while (settings.nextWorkplace(workplace, file))
    AddSorted(*list, ToQString(workplace), ToQString(file));

  connect(list, &QListWidget::itemSelectionChanged, this, [this] { selected(); });
  connect(name, &QLineEdit::textChanged, this, [this] { nameEdited(); });
  // Any change to the RC file turns Delete off, including changes made by code. Handlers that want
  // Delete enabled must therefore set the text first and enable the button afterwards.
  connect(rcFile, &QLineEdit::textChanged, this,
          [this] { control<QPushButton>(control_id::kWorkplaceDelete)->setEnabled(false); });
  setFocusProxy(name);
}

void SetupWorkplaceWindow::Register() {
  RegisterSetupWindow(window_id::kSetupWorkplaceFrame,
                      [](ModalFrame& frame) { return new SetupWorkplaceWindow(&frame); });
}

// Ignores case, so "Lab" and "LAB" are the same workplace for both the duplicate check and the
// selection.
QListWidgetItem* SetupWorkplaceWindow::find(const QString& name) const {
  const QListWidget* list = control<QListWidget>(control_id::kWorkplaces);
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->text().compare(name, Qt::CaseInsensitive) == 0)
      return list->item(i);
  }
  return nullptr;
}

// Clearing a filled name field triggers nameEdited(), which finds no match, drops the selection,
// disables Change and Delete and enables Add.
void SetupWorkplaceWindow::clearEntries() {
  control<QLineEdit>(control_id::kWorkplaceName)->clear();
  control<QLineEdit>(control_id::kWorkplaceRcFile)->clear();
}

void SetupWorkplaceWindow::add() {
  const QString name = control<QLineEdit>(control_id::kWorkplaceName)->text();
  if (name.isEmpty() || !textsHeld())
    return;
  // A duplicate only beeps. The existing entry and the typed text stay as they are, and replacing
  // an RC file is left to Change.
  if (find(name) != nullptr) {
    QApplication::beep();
    return;
  }
  AddSorted(*control<QListWidget>(control_id::kWorkplaces), name,
            control<QLineEdit>(control_id::kWorkplaceRcFile)->text());
  clearEntries();
}

void SetupWorkplaceWindow::selected() {
  const QList<QListWidgetItem*> items =
      control<QListWidget>(control_id::kWorkplaces)->selectedItems();
  // nameEdited() clears the selection while a new name is being typed; returning here keeps that
  // text from being overwritten.
  if (items.isEmpty())
    return;
  QListWidgetItem* item = items.front();
  auto* name = control<QLineEdit>(control_id::kWorkplaceName);
  // An exact match is left alone, because setText() would move the cursor to the end during
  // typing. A match that differs in case, such as "lab" for "Lab", takes the list's spelling.
  if (name->text() != item->text())
    name->setText(item->text());
  control<QLineEdit>(control_id::kWorkplaceRcFile)->setText(item->data(kRcFileRole).toString());
  control<QPushButton>(control_id::kWorkplaceAdd)->setEnabled(false);
  // Has to follow the setText() on the RC file above, whose change signal disables Delete.
  control<QPushButton>(control_id::kWorkplaceDelete)->setEnabled(true);
  control<QPushButton>(control_id::kWorkplaceChange)->setEnabled(true);
}

// Typing a known name selects its entry; an unknown one leaves only Add enabled. The call chain
// with selected() ends because the item is already selected when a corrected spelling brings
// control back here.
void SetupWorkplaceWindow::nameEdited() {
  auto* list = control<QListWidget>(control_id::kWorkplaces);
  QListWidgetItem* item = find(control<QLineEdit>(control_id::kWorkplaceName)->text());
  if (item == nullptr) {
    list->clearSelection();
  } else if (!item->isSelected()) {
    list->setCurrentItem(item);  // the selection handler fills the RC file
    return;
  } else {
    control<QLineEdit>(control_id::kWorkplaceRcFile)->setText(item->data(kRcFileRole).toString());
  }
  control<QPushButton>(control_id::kWorkplaceAdd)->setEnabled(item == nullptr);
  control<QPushButton>(control_id::kWorkplaceDelete)->setEnabled(item != nullptr);
  control<QPushButton>(control_id::kWorkplaceChange)->setEnabled(item != nullptr);
}

// Replaces the stored set as a whole. Without the removal first, entries deleted from the list
// would remain in the settings.
void SetupWorkplaceWindow::ok() {
  SettingsStore& settings = Settings();
  settings.removeAllWorkplaces();
  const QListWidget* list = control<QListWidget>(control_id::kWorkplaces);
  for (int i = 0; i < list->count(); ++i)
    settings.addWorkplace(FromQString(list->item(i)->text()),
                          FromQString(list->item(i)->data(kRcFileRole).toString()));
  dismiss(1);
}

bool SetupWorkplaceWindow::command(ResourceId commandId) {
  auto* list = control<QListWidget>(control_id::kWorkplaces);
  switch (commandId) {
    case control_id::kWorkplaceAdd:
      add();
      return true;
    case control_id::kWorkplaceDelete:
      // Clearing the selection leaves the current item set, so isSelected() is needed too;
      // otherwise a row no longer chosen could be deleted. Deleting the item also takes it out of
      // the list.
      if (QListWidgetItem* item = list->currentItem(); item && item->isSelected())
        delete item;
      clearEntries();
      return true;
    case control_id::kWorkplaceChange:
      if (!textsHeld())
        return true;
      // Only the RC file is replaced. A different typed name has already dropped the selection, so
      // an entry cannot be renamed this way.
      if (QListWidgetItem* item = list->currentItem(); item && item->isSelected())
        item->setData(kRcFileRole, control<QLineEdit>(control_id::kWorkplaceRcFile)->text());
      clearEntries();
      return true;
    case control_id::kOk:
      ok();
      return true;
    case control_id::kCancel:
      dismiss(2);
      return true;
    case control_id::kSetupWorkplaceHelp:
      return true;
    default:
      return false;
  }
}

}  // namespace editor::app::windows
