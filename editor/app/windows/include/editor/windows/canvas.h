// The base of every editor window but the notebook: a canvas that owns its controls, lays them
// out in dialog units and turns its push buttons into commands. Controls are found by their id
// (the widget's object name); controls without an id of their own have none.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "editor/windows/dialog_units.h"
#include "editor/windows/editor_ids.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace editor::app::windows {

class SimpleComboBox;

class Canvas : public QWidget {
 public:
  Canvas(ResourceId id, QWidget* parent);
  ~Canvas() override;

  ResourceId id() const { return id_; }

  // Commands of the push buttons; true when handled.
  virtual bool command(ResourceId commandId);

  // The frame that shows this canvas modally sets how to end it with a result.
  void setDismisser(std::function<void(int)> dismisser) { dismisser_ = std::move(dismisser); }
  void dismiss(int result);

  template <typename Control>
  Control* control(ResourceId controlId) const {
    return findChild<Control*>(ObjectName(controlId));
  }
  static QString ObjectName(ResourceId controlId);

  // Whether the machine's code page holds the text of every entry field; when one holds a
  // character it lacks, says so, puts the focus there and gives false.
  bool textsHeld();
  // Says that a text holds characters the machine's code page lacks.
  void refuseText();

 protected:
  // Fixes the canvas's size; do this before placing controls.
  void setDialogSize(int width, int height);
  void place(QWidget* control, const DialogRect& rect) const;

  QPushButton* addPushButton(ResourceId controlId, ResourceId textId, const DialogRect& rect);
  // Raises a help request instead of a command and takes no focus from a mouse click.
  QPushButton* addHelpButton(ResourceId controlId, ResourceId textId, const DialogRect& rect);
  QLabel* addStaticText(ResourceId textId, const DialogRect& rect, bool wordWrap = false);
  QLineEdit* addEntryField(ResourceId controlId, const DialogRect& rect, int maxLength,
                           bool unreadable = false);
  // An unreadable field that takes no more than a stored password holds: 31 bytes of the
  // machine's code page, which on a double-byte machine may be fewer characters.
  QLineEdit* addPasswordField(ResourceId controlId, const DialogRect& rect);
  QCheckBox* addCheckBox(ResourceId controlId, ResourceId textId, const DialogRect& rect);
  QRadioButton* addRadioButton(ResourceId controlId, ResourceId textId, const DialogRect& rect);
  QGroupBox* addGroupBox(ResourceId textId, const DialogRect& rect);
  SimpleComboBox* addSimpleComboBox(ResourceId controlId, const DialogRect& rect);
  // A read-only drop-down list that can still show a text none of its items has. The rectangle
  // covers the field and the list that drops below it.
  QComboBox* addDropDownList(ResourceId controlId, const DialogRect& rect);
  QListWidget* addListBox(ResourceId controlId, const DialogRect& rect);

 private:
  ResourceId id_;
  std::function<void(int)> dismisser_;
  bool refusalPending_ = false;
};

}  // namespace editor::app::windows
