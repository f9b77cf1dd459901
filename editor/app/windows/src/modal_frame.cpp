/*
 * Puts a Canvas into a fixed-size modal dialog and returns the result it ends with. setClient
 * comes before run, and the client ends the dialog through the dismisser it is given.
 */
#include "editor/windows/modal_frame.h"

#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "editor/windows/canvas.h"
#include "editor/windows/editor_resources.h"
#include "editor/windows/qt_text.h"

namespace editor::app::windows {
namespace {

ModalFrame::Hook& FrameHook() {
  static ModalFrame::Hook hook;
  return hook;
}

}  // namespace

ModalFrame::Hook ModalFrame::SetHook(Hook hook) {
  return std::exchange(FrameHook(), std::move(hook));
}

ModalFrame::ModalFrame(ResourceId frameId, QWidget* owner) : QDialog(owner), frameId_(frameId) {
  setObjectName(Canvas::ObjectName(frameId));
  setWindowTitle(ToQString(Text(frameId)));
  setModal(true);
}

ModalFrame::~ModalFrame() = default;

void ModalFrame::setClient(Canvas* client) {
  client_ = client;
  // Makes the frame the owner, so the client must be on the heap and is deleted with the frame.
  client->setParent(this);
  client->setAutoFillBackground(true);
  client->setBackgroundRole(QPalette::Window);
  client->move(0, 0);
  client->setDismisser([this](int result) { done(result); });
  setFixedSize(client->size());
}

int ModalFrame::run() {
  if (FrameHook()) {
    Hook hook = FrameHook();
    // The zero timer fires only once an event loop runs, so the hook meets a frame already shown.
    // It works on a copy, which a later SetHook does not affect.
    QTimer::singleShot(0, this, [this, hook] { hook(*this); });
  }
  show();
  if (client_ != nullptr)
    client_->setFocus();
  return exec();
}

// Qt calls this for Escape and the close button; the separate result tells them from an answer
// given by the client.
void ModalFrame::reject() {
  done(kClosedByFrame);
}

}  // namespace editor::app::windows
