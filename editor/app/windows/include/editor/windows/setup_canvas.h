// What the setup windows share: OK (the default button), Cancel and Help along the bottom; OK
// carried out by the window, Cancel ending it with 2, Help taken as handled.
#pragma once

#include "editor/windows/canvas.h"

namespace editor::app::windows {

class SetupCanvas : public Canvas {
 public:
  bool command(ResourceId commandId) override;

 protected:
  struct ButtonRow {
    DialogRect ok;
    DialogRect cancel;
    DialogRect help;
  };
  static constexpr ButtonRow kButtonRow{{10, 5, 70, 19}, {85, 5, 145, 19}, {160, 5, 220, 19}};

  SetupCanvas(ResourceId id, QWidget* parent, ResourceId helpId);

  void addButtonRow(ResourceId okText, ResourceId cancelText, const ButtonRow& row = kButtonRow);
  virtual void ok() = 0;

 private:
  ResourceId helpId_;
};

}  // namespace editor::app::windows
