/*
 * Supplies the program icon and builds the about dialog. The constructor sets the dialog size
 * before it adds controls, because placing a control reads the canvas height; the OK button then
 * comes back through command, which dismisses the dialog with 1.
 */
#include "editor/windows/about_window.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>

#include "editor/windows/editor_resources.h"

namespace editor::app::windows {

QIcon EditorIcon() {
  platform::res::Image image;
  QPixmap pixmap;
  if (EditorResources::current().icon(window_id::kMainWindow, image))
    pixmap.loadFromData(reinterpret_cast<const uchar*>(image.png.data()),
                        static_cast<uint>(image.png.size()), "PNG");
  // A missing icon resource and PNG data that cannot be decoded both leave the pixmap null and end
  // in an empty QIcon.
  return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

AboutWindow::AboutWindow(QWidget* frame) : Canvas(window_id::kAbout, frame) {
  setDialogSize(150, 75);
  auto* icon = new QLabel(this);
  icon->setObjectName(ObjectName(control_id::kAboutIcon));
  place(icon, {10, 40, 30, 56});
  icon->setPixmap(EditorIcon().pixmap(icon->size().boundedTo(QSize(32, 32))));
  QLabel* text = addStaticText(text_id::kAboutText, {35, 22, 140, 67}, true);
  text->setAlignment(Qt::AlignCenter);
  addPushButton(control_id::kOk, text_id::kOk, {20, 5, 60, 20});
  addHelpButton(control_id::kAboutHelp, text_id::kHelp, {90, 5, 130, 20});
}

bool AboutWindow::command(ResourceId commandId) {
  switch (commandId) {
    case control_id::kOk:
      dismiss(1);
      return true;
    // The help button asks for help in its own click handler, so this id is just reported as
    // handled.
    case control_id::kAboutHelp:
      return true;
    default:
      return false;
  }
}

}  // namespace editor::app::windows
