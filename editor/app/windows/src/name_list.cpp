/*
 * Keeps a name field and a list of names in step, matching typed text without regard to case and
 * copying a selected name back into the field.
 */
#include "editor/windows/name_list.h"

#include <QLineEdit>
#include <QListWidget>
#include <string>

#include "editor/windows/qt_text.h"

namespace editor::app::windows {

// Returns the first matching row, or -1, which also clears the selection.
int SelectTypedName(QListWidget& list, const QLineEdit& field) {
  const std::string typed = UpperCased(FromQString(field.text()));
  int match = -1;
  for (int row = 0; row < list.count() && match < 0; ++row) {
    if (UpperCased(FromQString(list.item(row)->text())) == typed)
      match = row;
  }
  // Selecting here must not come back as a selection that rewrites the field.
  const QSignalBlocker quiet(list);
  list.clearSelection();
  list.setCurrentRow(match);
  if (match >= 0)
    list.item(match)->setSelected(true);
  return match;
}

void ShowSelectedName(const QListWidget& list, QLineEdit& field) {
  const QList<QListWidgetItem*> selected = list.selectedItems();
  // Equal text is not set again, as that would move the cursor to the end.
  if (!selected.isEmpty() && field.text() != selected.front()->text())
    field.setText(selected.front()->text());
}

}  // namespace editor::app::windows
