/*
 * Gives setup windows their row of OK, Cancel and Help buttons and routes the commands. OK goes to
 * ok(), which decides whether to dismiss the window; Cancel dismisses it with 2.
 */
#include "editor/windows/setup_canvas.h"

#include <QPushButton>

namespace editor::app::windows {

SetupCanvas::SetupCanvas(ResourceId id, QWidget* parent, ResourceId helpId)
    : Canvas(id, parent), helpId_(helpId) {}

void SetupCanvas::addButtonRow(ResourceId okText, ResourceId cancelText, const ButtonRow& row) {
  QPushButton* okButton = addPushButton(control_id::kOk, okText, row.ok);
  addPushButton(control_id::kCancel, cancelText, row.cancel);
  addHelpButton(helpId_, text_id::kHelp, row.help);
  okButton->setDefault(true);
}

bool SetupCanvas::command(ResourceId commandId) {
  if (commandId == control_id::kOk) {
    ok();
    return true;
  }
  if (commandId == control_id::kCancel) {
    dismiss(2);
    return true;
  }
  // The help id counts as handled with nothing more done here.
  return commandId == helpId_;
}

}  // namespace editor::app::windows
