/*
 * Turns dialog templates into live windows and runs them, modally or not. BuildDialog makes the
 * record, the widget and the controls; InitializeDialog then sends kInitDialog, and showing comes
 * last. A modal run waits in a nested event loop, and FinishDialog passes its result back through
 * the window's record. Procedures can destroy a window while handling a message, so the code keeps
 * handles across such calls and looks the record up again.
 */
#include "platform/win/dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QWindow>

#include "controls_internal.h"
#include "platform/win/controls.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "registry.h"
#include "system_state.h"
#include "text_codec.h"
#include "top_level_list.h"
#include "widgets.h"

namespace platform::win {
namespace detail {
namespace {

// Horizontal units are quarters of a character's width, vertical ones eighths of its height, and y
// grows upward from the bottom. With a 6 by 16 character, x=10, y=20, cx=40, cy=12 gives left 15,
// bottom 40, right 75, top 64.
struct UnitScale {
  int charWidth;
  int charHeight;
  Rect toPixels(const DialogRect& rect, int originX = 0, int originY = 0) const {
    int left = originX + rect.x * charWidth / 4;
    // Position and size are rounded separately, so equal cx or cy values give equal pixel sizes
    // wherever the control lies.
    int bottom = originY + rect.y * charHeight / 8;
    return Rect{left, bottom, left + rect.cx * charWidth / 4, bottom + rect.cy * charHeight / 8};
  }
};

UnitScale ScaleOf(const QFont& font) {
  QFontMetrics metrics(font);
  // The floor of 1 keeps a zero metric from multiplying every coordinate to zero.
  return UnitScale{std::max(metrics.averageCharWidth(), 1), std::max(metrics.height(), 1)};
}

std::map<SystemMenuItem, bool> SystemMenuFor(std::uint32_t flags) {
  // These three are present whatever the flags say; kSystemMenu is not consulted here, only for
  // the window hints in BuildDialog.
  std::map<SystemMenuItem, bool> items = {
      {SystemMenuItem::Restore, true}, {SystemMenuItem::Move, true}, {SystemMenuItem::Close, true}};
  if (flags & frame::kSizeBorder)
    items[SystemMenuItem::Size] = true;
  if (flags & frame::kMinimizeButton)
    items[SystemMenuItem::Minimize] = true;
  if (flags & frame::kMaximizeButton)
    items[SystemMenuItem::Maximize] = true;
  return items;
}

// User controls go through CreateWindowOfClass; the layer's own kinds get their record and widget
// here. The rectangle is in pixels relative to the dialog. A result of kNoWindow makes BuildDialog
// give up the whole dialog.
WindowHandle MakeTemplateControl(WindowHandle dialog, const ControlTemplate& control,
                                 const Rect& rect) {
  if (control.kind == ControlClass::User) {
    WindowSpec spec;
    spec.parent = dialog;
    spec.owner = dialog;
    spec.className = control.className;
    spec.text = control.text;
    spec.style = control.style;
    spec.rect = rect;
    spec.id = control.id;
    // This is a pointer into the template's own bytes, so it is good only while the template
    // lives.
    spec.creationData =
        control.controlData.empty() ? 0 : reinterpret_cast<Param>(control.controlData.data());
    WindowHandle handle = CreateWindowOfClass(spec);
    // Such windows draw around or beside the layer's controls (a frame around an entry field):
    // they leave their background alone and lie below the controls, which stay in reach.
    if (WindowRecord* record = Find(handle); record != nullptr && record->widget != nullptr) {
      record->widget->setAutoFillBackground(false);
      record->widget->lower();
    }
    return handle;
  }
  WindowRecord* parent = Find(dialog);
  WindowRecord* record = NewRecord(WindowKind::Control);
  if (parent == nullptr || record == nullptr)
    return kNoWindow;
  record->control = control.kind;
  record->proc = ControlBaseProc;
  record->owner = dialog;
  record->parent = dialog;
  record->id = control.id;
  record->style = control.style;
  // The order of this list matters: FirstTabStop and GroupRadioButtons both walk the children in
  // creation order.
  parent->children.push_back(record->handle);
  QWidget* widget = MakeControlWidget(*record, parent->widget, control.imageData);
  AttachWidget(*record, widget);
  SetControlText(*record, control.text);
  // The conversion needs the parent's height, so the dialog must have its final size before its
  // controls are made.
  widget->setGeometry(ToQtRect(rect, parent->widget->height()));
  widget->setEnabled(!(control.style & style::kDisabled));
  // An explicit setVisible(false) also keeps the control hidden when the dialog itself is shown
  // later.
  widget->setVisible(control.style & style::kVisible);
  return record->handle;
}

// Goes by style bits, because Qt reports no child as visible while the dialog is still unshown.
WindowHandle FirstTabStop(const WindowRecord& dialog) {
  for (WindowHandle child : dialog.children) {
    std::uint32_t bits = StyleOf(child);
    if ((bits & style::kTabStop) && (bits & style::kVisible) && !(bits & style::kDisabled)) {
      return child;
    }
  }
  return kNoWindow;
}

// Builds the dialog and its controls; kNoWindow when a part cannot be made.
WindowHandle BuildDialog(WindowHandle owner, const DialogTemplate& dialog, WindowProc procedure) {
  if (State() == nullptr)
    return kNoWindow;
  // The desktop counts as having no owner.
  if (owner == kDesktopWindow)
    owner = kNoWindow;
  WindowRecord* record = NewRecord(WindowKind::Dialog);
  if (record == nullptr)
    return kNoWindow;
  WindowHandle handle = record->handle;
  record->className = dialog.className.empty() ? "#dialog" : dialog.className;
  record->proc = procedure != nullptr ? procedure : DefaultDialogProc;
  record->owner = owner;
  record->parent = kDesktopWindow;
  record->id = dialog.id;
  record->style = dialog.style;
  record->text = dialog.title;
  record->systemMenu = SystemMenuFor(dialog.frameFlags);
  record->words.assign(2, 0);

  auto* widget = new HostWidget(nullptr);
  // CustomizeWindowHint switches off Qt's default decorations, leaving just the hints added below.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
  if (dialog.frameFlags & frame::kTitleBar)
    flags |= Qt::WindowTitleHint;
  if (dialog.frameFlags & frame::kSystemMenu) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  }
  widget->setWindowFlags(flags);
  if (!dialog.fontName.empty() || dialog.fontPointSize != 0) {
    QFont font = QApplication::font();
    if (!dialog.fontName.empty())
      font.setFamily(ToQt(dialog.fontName));
    if (dialog.fontPointSize != 0)
      font.setPointSize(dialog.fontPointSize);
    widget->setFont(font);
  }
  widget->setWindowTitle(ToQt(dialog.title));
  AttachWidget(*record, widget);

  // Measured after the template's font is set, so that font scales the frame and the controls
  // alike.
  UnitScale scale = ScaleOf(widget->font());
  Rect origin;
  if (WindowHandle ownerTop = TopLevelOf(owner); ownerTop != kNoWindow) {
    // An owned dialog is placed relative to the bottom left corner of its owner's top-level
    // window: with that corner at 100, 50 and a 6 pixel character width, x=10 gives left 115.
    // Without an owner the origin stays at zero.
    origin = WindowRect(ownerTop);
  }
  Rect rect = scale.toPixels(dialog.rect, origin.left, origin.bottom);
  widget->setGeometry(ToQtRect(rect, ScreenHeight()));
  if (!(dialog.frameFlags & frame::kSizeBorder))
    widget->setFixedSize(rect.width(), rect.height());

  for (const ControlTemplate& control : dialog.controls) {
    // No origin is passed, since controls are placed relative to the dialog. One failure takes
    // down the whole tree, including the controls already made.
    if (MakeTemplateControl(handle, control, scale.toPixels(control.rect)) == kNoWindow) {
      BestEffort(DestroyWindowTree(handle));
      return kNoWindow;
    }
  }
  if (WindowRecord* built = Find(handle))
    GroupRadioButtons(built->children);
  PublishTopLevelWindows();
  return handle;
}

// Sends kInitDialog and gives the focus to the first tab stop unless the procedure did.
void InitializeDialog(WindowHandle dialog, Param creationData) {
  WindowRecord* record = Find(dialog);
  if (record == nullptr)
    return;
  WindowHandle first = FirstTabStop(*record);
  // A reply other than 0 means that the procedure has dealt with the focus. The control was picked
  // before the message, so it must be checked for still being alive.
  if (SendToWindow(dialog, msg::kInitDialog, first, creationData) == 0 && first != kNoWindow &&
      IsLiveWindow(first)) {
    WindowMayBeGone(FocusWindow(first));
  }
}

// A dialog hidden during its setup, or one without an area, stays unseen; RunModalDialog still
// enters RunModalLoop for it.
bool ShouldShow(const WindowRecord& record) {
  if (record.explicitlyHidden || record.widget == nullptr)
    return false;
  return record.widget->width() > 0 && record.widget->height() > 0;
}

void ShowDialog(WindowRecord& record) {
  // On a real screen the dialog stays above its owner.
  WindowRecord* owner = Find(TopLevelOf(record.owner));
  if (owner != nullptr && owner->widget != nullptr && owner->widget->windowHandle() != nullptr) {
    // Asking for winId forces the native window into being; before that windowHandle() may be null
    // and there is nothing to set the transient parent on.
    record.widget->winId();
    if (record.widget->windowHandle() != nullptr) {
      record.widget->windowHandle()->setTransientParent(owner->widget->windowHandle());
    }
  }
  record.widget->show();
  record.widget->raise();
  record.widget->activateWindow();
}

// The button that Enter presses: the focused push button, else the one with default emphasis.
WindowHandle ButtonForEnter(WindowHandle dialog) {
  WindowHandle focused = FocusedWindow();
  if (focused != kNoWindow && ControlClassOf(focused) == ControlClass::PushButton &&
      TopLevelOf(focused) == dialog) {
    return focused;
  }
  WindowRecord* record = Find(dialog);
  if (record == nullptr)
    return kNoWindow;
  // The fallback takes the first match in creation order and passes over buttons that the user
  // could not press.
  for (WindowHandle child : record->children) {
    WindowRecord* button = Find(child);
    if (button != nullptr && button->kind == WindowKind::Control &&
        button->control == ControlClass::PushButton && button->defaultEmphasis &&
        IsVisible(child) && IsEnabled(child)) {
      return child;
    }
  }
  return kNoWindow;
}

}  // namespace
}  // namespace detail

using namespace detail;

MessageResult RunModalDialog(WindowHandle owner, const DialogTemplate& dialog, WindowProc procedure,
                             Param creationData) {
  WindowHandle handle = BuildDialog(owner, dialog, procedure);
  if (handle == kNoWindow)
    return kDialogFailed;
  // While this is set there is no loop to leave, so FinishDialog stores its result in the record.
  // A procedure that finishes with 5 during kInitDialog leaves the dialog unshown, and
  // RunModalLoop returns 5 at once.
  Find(handle)->inModalSetup = true;
  InitializeDialog(handle, creationData);
  WindowRecord* record = Find(handle);
  if (record == nullptr)
    return kDialogFailed;
  record->inModalSetup = false;
  if (!record->finished && ShouldShow(*record))
    ShowDialog(*record);
  MessageResult result = RunModalLoop(handle);
  // The dialog may already have been destroyed while the loop ran.
  if (IsLiveWindow(handle))
    BestEffort(DestroyWindowTree(handle));
  return result;
}

WindowHandle CreateDialogWindow(WindowHandle owner, const DialogTemplate& dialog,
                                WindowProc procedure, Param creationData) {
  WindowHandle handle = BuildDialog(owner, dialog, procedure);
  if (handle == kNoWindow)
    return kNoWindow;
  InitializeDialog(handle, creationData);
  WindowRecord* record = Find(handle);
  if (record == nullptr)
    return kNoWindow;
  // Unlike a modal dialog, this one appears only if its template has kVisible.
  if ((dialog.style & style::kVisible) && ShouldShow(*record))
    ShowDialog(*record);
  return handle;
}

MessageResult RunModalLoop(WindowHandle window) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return kDialogFailed;
  // Finished during setup: the mark is cleared so that it cannot end a later run.
  if (record->finished) {
    record->finished = false;
    return record->result;
  }
  // A QPointer turns null if the owner's widget is deleted while the loop runs.
  QPointer<QWidget> ownerWidget;
  bool ownerWasEnabled = true;
  if (WindowRecord* owner = Find(TopLevelOf(record->owner)); owner != nullptr && owner->widget) {
    ownerWidget = owner->widget;
    // The earlier state is remembered so that an owner that was already disabled stays disabled
    // afterwards.
    ownerWasEnabled = !ownerWidget->testAttribute(Qt::WA_Disabled);
    ownerWidget->setEnabled(false);
  }
  QEventLoop loop;
  // The run lives on this stack frame, so the record must not point to it after the return. If the
  // loop ends without FinishDialog, the result remains 0.
  ModalRun run{&loop, false, 0};
  record->modalRun = &run;
  loop.exec();
  if (WindowRecord* after = Find(window))
    after->modalRun = nullptr;
  if (ownerWidget != nullptr)
    ownerWidget->setEnabled(ownerWasEnabled);
  return run.result;
}

// Hides the dialog but does not destroy it; for a modal dialog RunModalDialog does that later. A
// dialog that is neither running a loop nor in modal setup is merely hidden.
Error FinishDialog(WindowHandle window, MessageResult result) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return Error::InvalidHandle;
  if (record->widget != nullptr)
    record->widget->hide();
  if (ModalRun* run = record->modalRun; run != nullptr) {
    run->result = result;
    run->finished = true;
    // exit() only marks the loop to end, so the calling procedure still runs to its own return.
    // Clearing modalRun makes the first result stand against later calls.
    run->loop->exit(0);
    record->modalRun = nullptr;
  } else if (record->inModalSetup) {
    record->finished = true;
    record->result = result;
  }
  return Error::None;
}

MessageResult DefaultDialogProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  constexpr Param kCancelSource = MakeParam(static_cast<std::uint16_t>(CommandSource::Other), 0);
  switch (message) {
    case msg::kCommand:
      // Any command that reaches this point ends the dialog, with the command's id as the result.
      WindowMayBeGone(FinishDialog(dialog, LowHalf(p1)));
      return 0;
    case msg::kClose:
      // Closing becomes a posted command 2, which gives the dialog's own procedure the chance to
      // handle or ignore it.
      WindowMayBeGone(PostToWindow(dialog, msg::kCommand, 2, kCancelSource));
      return 0;
    case msg::kChar: {
      // Only the press counts; acting on the release too would handle each key twice.
      if (LowHalf(p1) & key::kKeyUp)
        break;
      auto virtualKey = static_cast<VirtualKey>(HighHalf(p2));
      if (virtualKey == VirtualKey::Esc) {
        WindowMayBeGone(PostToWindow(dialog, msg::kCommand, 2, kCancelSource));
        return 1;
      }
      if (virtualKey == VirtualKey::NewLine || virtualKey == VirtualKey::Enter) {
        WindowHandle button = ButtonForEnter(dialog);
        WindowRecord* record = Find(button);
        // Without a suitable button, Enter goes on to DefaultWindowProc.
        if (record == nullptr)
          break;
        if (auto* widget = qobject_cast<QAbstractButton*>(record->widget.data()))
          widget->click();
        return 1;
      }
      break;
    }
    default:
      break;
  }
  return DefaultWindowProc(dialog, message, p1, p2);
}

WindowHandle ControlOf(WindowHandle dialog, std::uint16_t id) {
  return ChildById(dialog, id);
}

Rect DialogUnitsToPixels(const DialogRect& rect) {
  // Uses the application's font, so the result differs from the layout of a dialog whose template
  // names another font.
  return ScaleOf(QApplication::font()).toPixels(rect);
}

}  // namespace platform::win
