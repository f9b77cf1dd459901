// The list controls of the notebook pages and the login parameters window, and the ascending
// insertion the editor's lists use (code-page bytes compared as they are).
#pragma once

#include <QWidget>
#include <string>
#include <string_view>

class QComboBox;
class QLineEdit;
class QListWidget;

namespace editor::app::windows {

// A simple combination box: an entry field over a list that is always visible. Picking a list
// item puts its text into the field; typing changes the field only.
class SimpleComboBox : public QWidget {
 public:
  explicit SimpleComboBox(QWidget* parent);

  QLineEdit& field() const { return *field_; }
  QListWidget& list() const { return *list_; }

  std::string text() const;
  void setText(std::string_view text);
  void addItem(std::string_view text);
  // Inserts in ascending order among the items from `firstSorted` on.
  void insertSorted(std::string_view text, int firstSorted = 0);
  int count() const;
  std::string itemText(int index) const;
  // The index of the item whose text is exactly `text`, or -1.
  int find(std::string_view text) const;
  int selectedIndex() const;  // -1 when none is selected
  void select(int index);     // -1 selects none; the field keeps its text

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLineEdit* field_;
  QListWidget* list_;
};

// Inserts `text` into the list in ascending order among the rows from `firstSorted` on; returns
// its row.
int InsertSorted(QListWidget& list, std::string_view text, int firstSorted = 0);
int InsertSorted(QComboBox& list, std::string_view text);

}  // namespace editor::app::windows
