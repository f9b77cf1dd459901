/*
 * Stands between Qt and the window procedures. The event filter finds the record behind a widget,
 * packs the Qt event into message parameters and sends them to the procedure; for keys and mouse
 * events the outcome decides whether Qt still handles the event. Painting takes its own way, from
 * a host widget's paint event through a paint scope to the erase and paint messages. The geometry
 * helpers at the end convert between the layer's coordinates, which count upwards from the bottom,
 * and Qt's, which count downwards from the top.
 */
#include "widgets.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include "paint_internal.h"
#include "platform/win/messages.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "registry.h"
#include "text_codec.h"

namespace platform::win::detail {
namespace {

std::uint16_t ModifierFlags(Qt::KeyboardModifiers modifiers) {
  std::uint16_t flags = 0;
  if (modifiers & Qt::ShiftModifier)
    flags |= key::kShift;
  if (modifiers & Qt::ControlModifier)
    flags |= key::kCtrl;
  if (modifiers & Qt::AltModifier)
    flags |= key::kAlt;
  return flags;
}

VirtualKey VirtualKeyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Backspace:
      return VirtualKey::Backspace;
    case Qt::Key_Tab:
      return VirtualKey::Tab;
    case Qt::Key_Backtab:
      return VirtualKey::BackTab;
    case Qt::Key_Return:
      return VirtualKey::NewLine;
    case Qt::Key_Enter:
      return VirtualKey::Enter;
    case Qt::Key_Escape:
      return VirtualKey::Esc;
    case Qt::Key_Space:
      return VirtualKey::Space;
    case Qt::Key_PageUp:
      return VirtualKey::PageUp;
    case Qt::Key_PageDown:
      return VirtualKey::PageDown;
    case Qt::Key_End:
      return VirtualKey::End;
    case Qt::Key_Home:
      return VirtualKey::Home;
    case Qt::Key_Left:
      return VirtualKey::Left;
    case Qt::Key_Up:
      return VirtualKey::Up;
    case Qt::Key_Right:
      return VirtualKey::Right;
    case Qt::Key_Down:
      return VirtualKey::Down;
    case Qt::Key_Insert:
      return VirtualKey::Insert;
    case Qt::Key_Delete:
      return VirtualKey::Delete;
    case Qt::Key_Shift:
      return VirtualKey::Shift;
    case Qt::Key_Control:
      return VirtualKey::Ctrl;
    case Qt::Key_Alt:
      return VirtualKey::Alt;
    default:
      break;
  }
  // The function keys are consecutive in both enumerations: Qt::Key_F5 lies 4 after Qt::Key_F1 and
  // becomes F1 + 4. Keys beyond F12, like letters and digits, have no virtual key here.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
    return static_cast<VirtualKey>(static_cast<int>(VirtualKey::F1) + (qtKey - Qt::Key_F1));
  }
  return VirtualKey::None;
}

// Pixel rows run from 0 to height - 1, so in a widget 100 high Qt's row 0 becomes 99 and row 99
// becomes 0. While a button is held the pointer can leave the widget; the casts keep negative
// values as 16-bit two's complement, so -1 travels as 0xFFFF.
Param MousePosition(const QWidget& widget, const QPointF& position) {
  int x = static_cast<int>(position.x());
  int y = widget.height() - 1 - static_cast<int>(position.y());
  return MakeParam(static_cast<std::uint16_t>(static_cast<std::int16_t>(x)),
                   static_cast<std::uint16_t>(static_cast<std::int16_t>(y)));
}

// Each button other than the left one counts as button 2, and its double click is reported as one
// more press. Zero means that there is no message and the event stays with Qt.
MessageId MouseMessage(const QEvent& event, const QMouseEvent& mouse) {
  bool first = mouse.button() == Qt::LeftButton;
  switch (event.type()) {
    case QEvent::MouseMove:
      return msg::kMouseMove;
    case QEvent::MouseButtonPress:
      return first ? msg::kButton1Down : msg::kButton2Down;
    case QEvent::MouseButtonRelease:
      return first ? msg::kButton1Up : msg::kButton2Up;
    case QEvent::MouseButtonDblClick:
      return first ? msg::kButton1DoubleClick : msg::kButton2Down;
    default:
      return 0;
  }
}

// Buttons use Tab and the arrow keys to move the focus and never hand them on. The system's
// buttons passed them to their owner first, whose procedure may want them (a window that moves
// its own default emphasis among its buttons).
bool OfferedToOwnerFirst(const WindowRecord& record, Param p2) {
  if (record.kind != WindowKind::Control)
    return false;
  switch (record.control) {
    case ControlClass::PushButton:
    case ControlClass::CheckBox:
    case ControlClass::ThreeState:
    case ControlClass::RadioButton:
      break;
    default:
      return false;
  }
  // The high half of p2 holds the virtual key, as packed by TranslateKey.
  switch (static_cast<VirtualKey>(HighHalf(p2))) {
    case VirtualKey::Tab:
    case VirtualKey::BackTab:
    case VirtualKey::Left:
    case VirtualKey::Up:
    case VirtualKey::Right:
    case VirtualKey::Down:
      return true;
    default:
      return false;
  }
}

// Keeps the distance of a window's children from its bottom edge when its height changes.
void AnchorChildrenToBottom(QWidget& widget, int heightDelta) {
  if (heightDelta == 0)
    return;
  for (QObject* child : widget.children()) {
    auto* childWidget = qobject_cast<QWidget*>(child);
    // Child widgets without a record are not windows of the layer, and a child that is a window of
    // its own is placed on the screen, so both stay where they are.
    if (childWidget == nullptr || childWidget->isWindow() || FindByObject(childWidget) == nullptr) {
      continue;
    }
    // Qt keeps a child's distance from the top, so the change in height is added. When the parent
    // grows from 100 to 130, a child 20 high at y 70 moves to y 100 and stays 10 above the bottom
    // edge.
    childWidget->move(childWidget->x(), childWidget->y() + heightDelta);
  }
}

bool IsTopLevel(const WindowRecord& record) {
  return record.parent == kDesktopWindow && record.widget != nullptr;
}

}  // namespace

void EventRouter::ReplayWithCharacter(QObject* watched, const QKeyEvent& event, char character) {
  QKeyEvent changed(event.type(), event.key(), event.modifiers(),
                    ToQt(std::string_view(&character, 1)), event.isAutoRepeat(),
                    static_cast<quint16>(event.count()));
  // The flag lets the replayed key pass eventFilter untouched. Without it the changed key would be
  // translated and offered to the procedure again. sendEvent returns only after the event has been
  // handled, so the flag is set no longer than needed.
  replaying_ = true;
  QCoreApplication::sendEvent(watched, &changed);
  replaying_ = false;
}

EventRouter& Router() {
  static EventRouter router;
  return router;
}

// Returning true keeps the event from the widget, and false lets Qt go on with it. Widgets without
// a record are left to Qt altogether.
bool EventRouter::eventFilter(QObject* watched, QEvent* event) {
  WindowRecord* record = FindByObject(watched);
  if (record == nullptr)
    return false;
  // Later steps use the handle, since a procedure may destroy the window and the record with it.
  WindowHandle window = record->handle;
  bool defaulted = false;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* keyEvent = static_cast<QKeyEvent*>(event);
      if (replaying_)
        return false;  // a key whose character a subclass changed goes to Qt as it is now
      KeyParams params = TranslateKey(*keyEvent, event->type() == QEvent::KeyRelease);
      // Starts as the p2 that is sent and takes the value that reaches the default processing. If
      // a subclass turns 'a' into 'A' before passing it on, the low halves are 0x61 and 0x41, and
      // the key is replayed with the new character.
      Param defaultP2 = params.p2;
      RouteToProcedure(window, msg::kChar, params.p1, params.p2, defaulted, &defaultP2);
      if (defaulted && LowHalf(defaultP2) != LowHalf(params.p2) &&
          (LowHalf(params.p1) & key::kChar) && event->type() == QEvent::KeyPress) {
        ReplayWithCharacter(watched, *keyEvent, static_cast<char>(LowHalf(defaultP2)));
        return true;
      }
      if (defaulted) {
        WindowRecord* control = Find(window);
        if (control == nullptr || !OfferedToOwnerFirst(*control, params.p2))
          return false;
        // A button's Tab or arrow key now goes to its owner, or to its parent if it has no owner.
        // Zero as the answer means that the owner did not want the key, and Qt then moves the
        // focus as usual.
        WindowHandle owner = control->owner != kNoWindow ? control->owner : control->parent;
        if (SendToWindow(owner, msg::kChar, params.p1, params.p2) == 0)
          return false;
      }
      event->accept();
      return true;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      MessageId message = MouseMessage(*event, *mouse);
      if (message == 0)
        return false;
      Param p2 = MakeParam(0, ModifierFlags(mouse->modifiers()));
      RouteToProcedure(window, message, MousePosition(*record->widget, mouse->position()), p2,
                       defaulted);
      return !defaulted;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
      bool gained = event->type() == QEvent::FocusIn;
      SendToWindow(window, msg::kSetFocus, 0, gained ? 1 : 0);
      return false;
    }
    case QEvent::Resize: {
      auto* resize = static_cast<QResizeEvent*>(event);
      if (resize->oldSize() == resize->size())
        return false;
      // Children first, so that the procedure places them in the new size.
      if (resize->oldSize().isValid() && dynamic_cast<HostWidget*>(record->widget.data())) {
        AnchorChildrenToBottom(*record->widget,
                               resize->size().height() - resize->oldSize().height());
      }
      // A first resize has no valid old size. It is reported as coming from 0 by 0, and the
      // children are not moved for it, because there is no earlier distance to keep.
      QSize old = resize->oldSize().isValid() ? resize->oldSize() : QSize(0, 0);
      SendToWindow(window, msg::kSize,
                   MakeParam(static_cast<std::uint16_t>(old.width()),
                             static_cast<std::uint16_t>(old.height())),
                   MakeParam(static_cast<std::uint16_t>(resize->size().width()),
                             static_cast<std::uint16_t>(resize->size().height())));
      return false;
    }
    case QEvent::Close: {
      if (!IsTopLevel(*record))
        return false;
      // Qt must not close the window by itself: the procedure gets kClose and may refuse or
      // destroy the window in its own way. If Close is missing from the system menu or disabled
      // there, the attempt has no effect at all.
      event->ignore();
      if (HasSystemMenuItem(window, SystemMenuItem::Close) &&
          IsSystemMenuItemEnabled(window, SystemMenuItem::Close)) {
        SendToWindow(window, msg::kClose, 0, 0);
      }
      return true;
    }
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      if (IsTopLevel(*record)) {
        SendToWindow(window, msg::kActivate, event->type() == QEvent::WindowActivate ? 1 : 0, 0);
      }
      return false;
    default:
      return false;
  }
}

HostWidget::HostWidget(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  // Without tracking, Qt reports pointer moves only while a button is held, and the procedure
  // would miss the other ones.
  setMouseTracking(true);
}

void HostWidget::paintEvent(QPaintEvent* event) {
  WindowRecord* record = FindByObject(this);
  if (record == nullptr)
    return;
  WindowHandle window = record->handle;
  QPainter painter(this);
  painter.setClipRegion(event->region());
  // The scope is declared after the painter and so ends before it. It spans both messages below,
  // so that erasing and painting work with the same painter.
  PaintScope scope(window, painter, event->rect(), height());
  if (record->kind == WindowKind::Client || record->kind == WindowKind::Control) {
    // A nonzero answer asks for the standard background. DefaultWindowProc answers 0, which leaves
    // the background that Qt has already filled in.
    if (SendToWindow(window, msg::kEraseBackground, 0, 0) != 0) {
      painter.fillRect(event->rect(), ToQColor(SystemColor(ColorRole::WindowBackground)));
    }
  }
  SendToWindow(window, msg::kPaint, 0, 0);
}

FrameWidget::FrameWidget() : layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
}

// p1 holds the flags and a count of 1; p2 holds the character in its low half and the virtual key
// in its high half. A key can have both, as the space bar does.
KeyParams TranslateKey(const QKeyEvent& event, bool keyUp) {
  std::uint16_t flags = ModifierFlags(event.modifiers());
  if (keyUp)
    flags |= key::kKeyUp;
  if (event.isAutoRepeat())
    flags |= key::kRepeat;
  VirtualKey virtualKey = VirtualKeyOf(event.key());
  // Shift with Tab may arrive as a plain Tab, for instance from PressKey, and must mean the same
  // as Backtab.
  if (virtualKey == VirtualKey::Tab && (event.modifiers() & Qt::ShiftModifier)) {
    virtualKey = VirtualKey::BackTab;
  }
  if (virtualKey != VirtualKey::None)
    flags |= key::kVirtual;
  std::uint16_t character = 0;
  if (!event.text().isEmpty() && event.text().at(0).isPrint()) {
    std::string bytes = FromQt(event.text());
    if (!bytes.empty()) {
      // Only the first byte of the converted text fits the message. Going through unsigned char
      // keeps a byte such as 0xE9 at 0x00E9 instead of extending its sign to 0xFFE9.
      character = static_cast<unsigned char>(bytes[0]);
      flags |= key::kChar;
    }
  } else if ((event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
             event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) {
    // Ctrl and Alt combinations carry the letter as typed.
    bool upper = (event.modifiers() & Qt::ShiftModifier) != 0;
    // With Ctrl the event's text is a control character or empty, so the letter comes from the key
    // code: Ctrl+C gives 'a' + 2, which is 'c', and with Shift 'C'.
    character = static_cast<std::uint16_t>((upper ? 'A' : 'a') + (event.key() - Qt::Key_A));
    flags |= key::kChar;
  }
  return KeyParams{MakeParam(flags, 1),
                   MakeParam(character, static_cast<std::uint16_t>(virtualKey))};
}

int ScreenHeight() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 0;
}

// In a parent 200 high, a rectangle with left 10, bottom 20, right 110 and top 70 becomes x 10, y
// 130, width 100, height 50. FromQtRect turns it back: 200 - (130 + 50) is 20.
QRect ToQtRect(const Rect& rect, int parentHeight) {
  return QRect(rect.left, parentHeight - rect.top, rect.width(), rect.height());
}

Rect FromQtRect(const QRect& rect, int parentHeight) {
  int bottom = parentHeight - (rect.y() + rect.height());
  return Rect{rect.x(), bottom, rect.x() + rect.width(), bottom + rect.height()};
}

int ParentHeightOf(const QWidget& widget) {
  // A window may have a Qt parent and is still placed on the screen, so being a window is checked
  // first.
  if (widget.isWindow() || widget.parentWidget() == nullptr)
    return ScreenHeight();
  return widget.parentWidget()->height();
}

}  // namespace platform::win::detail
