// The Qt widgets behind the layer's windows, and the event router that turns Qt events into
// messages for window procedures.
#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/win/types.h"

class QKeyEvent;

namespace platform::win::detail {

// Installed on every widget that stands for a window: keys, mouse, focus, size, closing and
// activation become messages to the window's procedure. Where the procedure leaves a message to
// the default processing, Qt goes on with the event as usual.
class EventRouter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Hands the key to Qt with the character the default processing got instead of its own.
  void ReplayWithCharacter(QObject* watched, const QKeyEvent& event, char character);
  bool replaying_ = false;
};
EventRouter& Router();

// A window of a registered class, a dialog, or a frame's client: its painting goes through the
// procedure. Its children keep their distance from its bottom edge when its height changes (the
// event router moves them before the procedure hears of the new size).
class HostWidget : public QWidget {
 public:
  explicit HostWidget(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A frame window: an optional menu bar above the client.
class FrameWidget : public QWidget {
 public:
  FrameWidget();
  QVBoxLayout* layout() const { return layout_; }

 private:
  QVBoxLayout* layout_;
};

// The key message parameters of a Qt key event.
struct KeyParams {
  Param p1 = 0;
  Param p2 = 0;
};
KeyParams TranslateKey(const QKeyEvent& event, bool keyUp);

// Top-level geometry: the layer's bottom-left coordinates <-> Qt's top-left ones.
int ScreenHeight();
QRect ToQtRect(const Rect& rect, int parentHeight);
Rect FromQtRect(const QRect& rect, int parentHeight);
// The height of the window's parent area (the screen for top-level windows).
int ParentHeightOf(const QWidget& widget);

}  // namespace platform::win::detail
