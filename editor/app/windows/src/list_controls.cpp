/*
 * Provides a combo box whose list stays open below its text field, and sorted insertion for Qt
 * lists. Selecting a row copies its text into the field, while select() moves the selection
 * without touching the field. Rows are addressed by index, with -1 for none, and names are
 * compared exactly, with case.
 */
#include "editor/windows/list_controls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "editor/windows/qt_text.h"

namespace editor::app::windows {

SimpleComboBox::SimpleComboBox(QWidget* parent)
    : QWidget(parent), field_(new QLineEdit(this)), list_(new QListWidget(this)) {
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  setFocusProxy(field_);
  // An emptied selection gives row -1 and leaves the field's text as it is.
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
    const int row = selectedIndex();
    if (row >= 0)
      field_->setText(list_->item(row)->text());
  });
}

void SimpleComboBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int fieldHeight = field_->sizeHint().height();
  field_->setGeometry(0, 0, width(), fieldHeight);
  // With a height of 10 and a field of 22 the list gets 0, not -12.
  list_->setGeometry(0, fieldHeight, width(), std::max(0, height() - fieldHeight));
}

std::string SimpleComboBox::text() const {
  return FromQString(field_->text());
}

void SimpleComboBox::setText(std::string_view text) {
  field_->setText(ToQString(text));
}

void SimpleComboBox::addItem(std::string_view text) {
  list_->addItem(ToQString(text));
}

void SimpleComboBox::insertSorted(std::string_view text, int firstSorted) {
  InsertSorted(*list_, text, firstSorted);
}

int SimpleComboBox::count() const {
  return list_->count();
}

// QListWidget::item returns null for an index outside the list, which gives an empty string here.
std::string SimpleComboBox::itemText(int index) const {
  const QListWidgetItem* item = list_->item(index);
  return item != nullptr ? FromQString(item->text()) : std::string();
}

int SimpleComboBox::find(std::string_view text) const {
  for (int i = 0; i < count(); ++i) {
    if (itemText(i) == text)
      return i;
  }
  return -1;
}

int SimpleComboBox::selectedIndex() const {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  return selected.isEmpty() ? -1 : list_->row(selected.front());
}

void SimpleComboBox::select(int index) {
  // Without the blocker the selection handler would overwrite the field. An index outside the list
  // leaves no row selected.
  const QSignalBlocker quiet(list_);
  list_->clearSelection();
  if (index >= 0 && index < count()) {
    list_->setCurrentRow(index);
    list_->item(index)->setSelected(true);
  } else {
    list_->setCurrentRow(-1);
  }
}

// Rows before firstSorted keep their place, and equal texts go after those already there. With
// rows "(none)", "A", "C" and firstSorted 1, "B" goes in at row 2.
int InsertSorted(QListWidget& list, std::string_view text, int firstSorted) {
  int row = std::max(0, firstSorted);
  while (row < list.count() && FromQString(list.item(row)->text()) <= text)
    ++row;
  list.insertItem(row, ToQString(text));
  return row;
}

int InsertSorted(QComboBox& list, std::string_view text) {
  int row = 0;
  while (row < list.count() && FromQString(list.itemText(row)) <= text)
    ++row;
  list.insertItem(row, ToQString(text));
  return row;
}

}  // namespace editor::app::windows
