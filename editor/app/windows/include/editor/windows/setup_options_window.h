// The product-wide options: the editor's language, how the product treats a desktop object that
// exists already, the basic desktop's RC file and the wait for the network server; and the
// password settings: card and password both required, and how often a password must change.
#pragma once

#include "editor/windows/setup_canvas.h"

class QButtonGroup;
class QSpinBox;

namespace editor::app::windows {

// A choice between "not at all" and "for a number" with the number in a spin button: choosing
// "not at all" empties it to 0 and disables it, the other choice brings it back to at least 1.
struct CountChoice {
  QRadioButton* none = nullptr;
  QRadioButton* some = nullptr;
  QSpinBox* count = nullptr;

  void show(int stored);
  int value() const;  // 0 for "not at all", else the spin button's number within its range
  void follow();      // after a change of the choice
};

class SetupOptionsWindow : public SetupCanvas {
 public:
  explicit SetupOptionsWindow(QWidget* frame);
  static void Register();

 private:
  void fill();
  void ok() override;

  CountChoice lanWait_;
};

class PasswordSettingsWindow : public SetupCanvas {
 public:
  explicit PasswordSettingsWindow(QWidget* frame);
  static void Register();

 private:
  void fill();
  void ok() override;

  CountChoice validity_;
};

}  // namespace editor::app::windows
