// A top-level frame that shows one canvas modally: created from the canvas's resource id (its
// title is the text with the frame's id), sized so that its client area holds the canvas, and
// ended with the value the canvas dismisses it with.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "editor/windows/editor_ids.h"

namespace editor::app::windows {

class Canvas;

class ModalFrame : public QDialog {
 public:
  // Result of a frame closed with its own close control: taken as Cancel.
  static constexpr int kClosedByFrame = 2;

  ModalFrame(ResourceId frameId, QWidget* owner);
  ~ModalFrame() override;

  ResourceId frameId() const { return frameId_; }
  // Takes the canvas as the client and sizes the frame to it.
  void setClient(Canvas* client);
  Canvas* client() const { return client_; }
  // Shows the frame modally; the result the client dismissed it with.
  int run();

  void reject() override;

  // Tests drive modal frames through this hook: it is called on the frame's event loop right
  // after the frame is shown. Returns the hook it replaces.
  using Hook = std::function<void(ModalFrame&)>;
  static Hook SetHook(Hook hook);

 private:
  ResourceId frameId_;
  Canvas* client_ = nullptr;
};

}  // namespace editor::app::windows
