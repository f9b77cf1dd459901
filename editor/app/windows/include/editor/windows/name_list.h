// A name field over the list of names it can pick, as the windows that manage a list of named
// files have them: typing a listed name selects it, selecting a name writes it into the field.
#pragma once

class QLineEdit;
class QListWidget;

namespace editor::app::windows {

// Selects the list's row whose text is the field's in any letters, or none; returns that row, or
// -1. The list does not report the selection back.
int SelectTypedName(QListWidget& list, const QLineEdit& field);

// Writes the selected row's text into the field, unless the field already holds it.
void ShowSelectedName(const QListWidget& list, QLineEdit& field);

}  // namespace editor::app::windows
