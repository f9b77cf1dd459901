/*
 * Implements the layer's window calls on top of Qt: a handle leads to a window record, and the
 * record's widget does the showing, placing and focusing. Creation fills and links a record,
 * attaches a widget and, for class windows, sends the create message, whose answer can still undo
 * it all. Destruction first sends the destroy messages, then ends timers and modal loops, drops
 * the records and finally disposes of the widgets. A message can run program code that destroys
 * windows, so code that goes on after a send should look its handle up again rather than keep a
 * record pointer.
 */
#include "platform/win/window.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <map>
#include <tuple>

#include "controls_internal.h"
#include "paint_internal.h"
#include "platform/win/window_system.h"
#include "registry.h"
#include "system_state.h"
#include "text_codec.h"
#include "top_level_list.h"
#include "widgets.h"

namespace platform::win {
namespace detail {
namespace {

struct WindowClass {
  WindowProc procedure = nullptr;
  std::uint32_t style = 0;
  // The number of Param slots that each window of the class gets for its own data; creation allots
  // at least one.
  int words = 0;
};

// std::less<> allows lookups by string_view without building a std::string for each.
std::map<std::string, WindowClass, std::less<>>& Classes() {
  static std::map<std::string, WindowClass, std::less<>> classes;
  return classes;
}

// Runs the layer's window timers; one Qt timer per window timer.
class TimerHost : public QObject {
 public:
  // Maps a Qt timer id to the window and its own timer id. The window's record holds the reverse
  // mapping, and the two must change together.
  std::map<int, std::pair<WindowHandle, std::uint16_t>> timers;

 protected:
  void timerEvent(QTimerEvent* event) override {
    auto it = timers.find(event->timerId());
    if (it == timers.end())
      return;
    // The pair is copied because the handler may stop this very timer, which erases the map entry.
    auto [window, id] = it->second;
    SendToWindow(window, msg::kTimer, id, 0);
  }
};

TimerHost& Timers() {
  static TimerHost host;
  return host;
}

const std::map<SystemMenuItem, bool> kFullSystemMenu = {
    {SystemMenuItem::Restore, true},  {SystemMenuItem::Move, true},
    {SystemMenuItem::Size, true},     {SystemMenuItem::Minimize, true},
    {SystemMenuItem::Maximize, true}, {SystemMenuItem::Hide, true},
    {SystemMenuItem::Close, true}};

// nullptr is the right answer for the desktop and for object windows, but it also stands for an
// unknown parent or one without a widget. Callers have to tell these cases apart.
QWidget* ParentWidgetOf(WindowHandle parent) {
  if (parent == kDesktopWindow || parent == kObjectWindowParent)
    return nullptr;
  WindowRecord* record = Find(parent);
  return record != nullptr ? record->widget.data() : nullptr;
}

// Children are kept in the order of their creation, which is also the order in which ChildById
// searches them. A parent without a record, such as the desktop, is only noted in the window
// itself.
void Link(WindowRecord& record, WindowHandle parent) {
  record.parent = parent;
  if (WindowRecord* parentRecord = Find(parent))
    parentRecord->children.push_back(record.handle);
}

void Unlink(WindowRecord& record) {
  if (WindowRecord* parentRecord = Find(record.parent)) {
    auto& siblings = parentRecord->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), record.handle), siblings.end());
  }
}

// Places a widget at a layer rectangle of its parent.
void PlaceWidget(QWidget& widget, const Rect& rect) {
  widget.setGeometry(ToQtRect(rect, ParentHeightOf(widget)));
}

void ApplyTopLevelFlags(QWidget& widget, std::uint32_t flags, bool dialog) {
  Qt::WindowFlags qtFlags = dialog ? Qt::Dialog : Qt::Window;
  // This hint switches off Qt's default decorations, so that only those added below appear. Qt
  // hides a widget whose flags change, so the flags have to be set before it is shown.
  qtFlags |= Qt::CustomizeWindowHint;
  if (flags & frame::kTitleBar)
    qtFlags |= Qt::WindowTitleHint;
  if (flags & frame::kSystemMenu)
    qtFlags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (flags & frame::kMinimizeButton)
    qtFlags |= Qt::WindowMinimizeButtonHint;
  if (flags & frame::kMaximizeButton)
    qtFlags |= Qt::WindowMaximizeButtonHint;
  widget.setWindowFlags(qtFlags);
}

// Sends the destroy messages and collects the handles in the order owned top-level windows, the
// window itself, its children. For a frame F with client C and an owned dialog frame D the list is
// D, F, C. C is owned by F too, but its parent is not the desktop, so it is reached only as a
// child.
void DestroyRecursively(WindowHandle window, std::vector<WindowHandle>& destroyed) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return;
  // Owned top-level windows go with their owner.
  for (WindowHandle other : AllHandles()) {
    WindowRecord* owned = Find(other);
    if (owned != nullptr && owned->owner == window && owned->parent == kDesktopWindow) {
      DestroyRecursively(other, destroyed);
    }
  }
  // Destroying the owned windows has run their procedures, which may have destroyed this window
  // too; the same holds after its own destroy message.
  record = Find(window);
  if (record == nullptr)
    return;
  SendToWindow(window, msg::kDestroy, 0, 0);
  record = Find(window);
  if (record == nullptr)
    return;
  record->destroying = true;  // from here on no message reaches it
  destroyed.push_back(window);
  // Works on a copy, since a child's procedure may destroy a sibling and so change the record's
  // list during the loop.
  std::vector<WindowHandle> children = record->children;
  for (WindowHandle child : children)
    DestroyRecursively(child, destroyed);
}

}  // namespace

}  // namespace detail

using namespace detail;

// ---- classes -------------------------------------------------------------------------------

Error RegisterWindowClass(std::string_view name, WindowProc procedure, std::uint32_t classStyle,
                          int windowWords) {
  if (name.empty() || procedure == nullptr || windowWords < 0)
    return Error::InvalidParameter;
  // Registering a name again replaces the class for later windows. Existing ones keep their
  // procedure, because creation copies it into the record.
  Classes()[std::string(name)] = WindowClass{procedure, classStyle, windowWords};
  return Error::None;
}

bool IsWindowClassRegistered(std::string_view name) {
  return Classes().find(name) != Classes().end();
}

// ---- creation ------------------------------------------------------------------------------

WindowHandle CreateWindowOfClass(const WindowSpec& spec) {
  if (State() == nullptr)
    return kNoWindow;
  auto found = Classes().find(spec.className);
  if (found == Classes().end())
    return kNoWindow;
  const WindowClass& windowClass = found->second;
  bool object = spec.parent == kObjectWindowParent;
  QWidget* parentWidget = ParentWidgetOf(spec.parent);
  // Only desktop and object windows may lack a parent widget; for others it means that the parent
  // is unknown or has no widget.
  if (!object && spec.parent != kDesktopWindow && parentWidget == nullptr)
    return kNoWindow;

  WindowRecord* record = NewRecord(object ? WindowKind::Object : WindowKind::Client);
  if (record == nullptr)
    return kNoWindow;
  WindowHandle handle = record->handle;
  record->className = spec.className;
  record->proc = windowClass.procedure;
  record->owner = spec.owner;
  record->id = spec.id;
  record->style = spec.style;
  record->text = spec.text;
  // Even a class that asks for no words gets one, so index 0 can always be read and written. All
  // words start at 0.
  record->words.assign(static_cast<std::size_t>(std::max(windowClass.words, 1)), 0);
  Link(*record, spec.parent);
  if (!object) {
    auto* widget = new HostWidget(parentWidget);
    if (parentWidget == nullptr) {
      ApplyTopLevelFlags(*widget, frame::kTitleBar | frame::kSystemMenu, false);
      widget->setWindowTitle(ToQt(spec.text));
      record->systemMenu = kFullSystemMenu;
    }
    AttachWidget(*record, widget);
    PlaceWidget(*widget, spec.rect);
  }
  // This structure lives on the stack, so the procedure may use the pointer only while it handles
  // kCreate.
  CreateInfo info{spec.parent, spec.owner,     spec.id,  spec.style,
                  spec.rect,   spec.className, spec.text};
  // A nonzero answer refuses the window. The widget pointer is taken out before the record is
  // dropped, since it cannot be read afterwards. If the procedure has already destroyed the
  // window, nothing is left to undo. No destroy message is sent on this path.
  if (SendToWindow(handle, msg::kCreate, spec.creationData, reinterpret_cast<Param>(&info)) != 0) {
    WindowRecord* failed = Find(handle);
    if (failed != nullptr) {
      Unlink(*failed);
      QWidget* widget = failed->widget;
      DropRecord(handle);
      delete widget;
    }
    return kNoWindow;
  }
  // The old pointer may be stale after the create message. The window is enabled and shown only
  // now, so that kCreate can finish its children before anything appears.
  record = Find(handle);
  if (record != nullptr && record->widget != nullptr) {
    record->widget->setEnabled(!(spec.style & style::kDisabled));
    if (spec.style & style::kVisible)
      record->widget->show();
  }
  // The published list holds only windows whose parent is the desktop, so creating other ones need
  // not rewrite it.
  if (spec.parent == kDesktopWindow)
    PublishTopLevelWindows();
  return handle;
}

WindowHandle CreateControl(WindowHandle parent, WindowHandle owner, ControlClass kind,
                           std::uint16_t id, std::string_view text, std::uint32_t styleBits,
                           const Rect& rect) {
  if (State() == nullptr || kind == ControlClass::User)
    return kNoWindow;
  QWidget* parentWidget = ParentWidgetOf(parent);
  if (parentWidget == nullptr)
    return kNoWindow;
  WindowRecord* record = NewRecord(WindowKind::Control);
  if (record == nullptr)
    return kNoWindow;
  record->control = kind;
  record->proc = ControlBaseProc;
  // The owner is the window to which the event router offers a button's Tab and arrow keys, so
  // without an owner given the parent takes that part.
  record->owner = owner != kNoWindow ? owner : parent;
  record->id = id;
  record->style = styleBits;
  Link(*record, parent);
  // The record goes into the making of the widget, so its class and style are filled in
  // beforehand. Unlike a class window, a control gets no create message here.
  QWidget* widget = MakeControlWidget(*record, parentWidget, {});
  AttachWidget(*record, widget);
  SetControlText(*record, text);
  PlaceWidget(*widget, rect);
  widget->setEnabled(!(styleBits & style::kDisabled));
  widget->setVisible(styleBits & style::kVisible);
  return record->handle;
}

FrameWindows CreateFrameWindow(const FrameSpec& spec) {
  if (State() == nullptr)
    return {};
  // An unknown client class is refused before anything is built, so there is nothing to take down.
  if (!spec.clientClass.empty() && !IsWindowClassRegistered(spec.clientClass))
    return {};
  WindowRecord* record = NewRecord(WindowKind::Frame);
  if (record == nullptr)
    return {};
  WindowHandle frameHandle = record->handle;
  record->className = "#frame";
  record->proc = FrameBaseProc;
  record->owner = spec.owner;
  record->id = spec.id;
  record->style = spec.style;
  record->text = spec.title;
  // Starts from the full menu and removes what the frame's flags do not allow. With only
  // kMinimizeButton given, Size and Maximize go, while Minimize, Restore, Move, Hide and Close
  // stay.
  record->systemMenu = kFullSystemMenu;
  if (!(spec.flags & frame::kSizeBorder))
    record->systemMenu.erase(SystemMenuItem::Size);
  if (!(spec.flags & frame::kMinimizeButton))
    record->systemMenu.erase(SystemMenuItem::Minimize);
  if (!(spec.flags & frame::kMaximizeButton))
    record->systemMenu.erase(SystemMenuItem::Maximize);
  Link(*record, kDesktopWindow);

  auto* widget = new FrameWidget();
  ApplyTopLevelFlags(*widget, spec.flags, false);
  widget->setWindowTitle(ToQt(spec.title));
  if ((spec.flags & frame::kIcon) && !spec.iconImage.empty()) {
    QPixmap icon;
    icon.loadFromData(spec.iconImage.data(), static_cast<uint>(spec.iconImage.size()));
    widget->setWindowIcon(QIcon(icon));
  }
  AttachWidget(*record, widget);
  if ((spec.flags & frame::kMenu) && spec.menu)
    BuildMenu(*record, *spec.menu);
  if ((spec.flags & frame::kAccelerators) && spec.accelerators) {
    record->accelerators = spec.accelerators;
  }
  // The members are left, bottom, right and top, so the default frame is 600 wide and 440 high.
  Rect rect = spec.rect.value_or(Rect{40, 40, 640, 480});
  PlaceWidget(*widget, rect);

  FrameWindows windows{frameHandle, kNoWindow};
  if (!spec.clientClass.empty()) {
    WindowSpec client;
    client.parent = frameHandle;
    client.owner = frameHandle;
    client.className = spec.clientClass;
    client.style = style::kVisible;
    client.id = 0x8008;  // the client's fixed id within its frame
    client.creationData = spec.clientCreationData;
    // Only a first size: once the client is in the frame's layout, the layout fits it below the
    // menu bar.
    client.rect = Rect{0, 0, rect.width(), rect.height()};
    windows.client = CreateWindowOfClass(client);
    // If the client refuses its creation, the frame goes too, by the normal way and thus with its
    // destroy message.
    if (windows.client == kNoWindow) {
      BestEffort(DestroyWindowTree(frameHandle));
      return {};
    }
    WindowRecord* frameRecord = Find(frameHandle);
    WindowRecord* clientRecord = Find(windows.client);
    // The frame learns of its client only here, so while the client handles kCreate, ClientOf does
    // not name it yet.
    frameRecord->client = windows.client;
    widget->layout()->addWidget(clientRecord->widget);
  }
  // This makes the minimum and maximum size equal, which is how PlaceWindow recognizes a window of
  // fixed size.
  if (spec.flags & frame::kDialogBorder)
    widget->setFixedSize(widget->size());
  if (spec.style & style::kVisible)
    widget->show();
  PublishTopLevelWindows();
  return windows;
}

// Works in passes over the collected handles: messages first, then timers and modal loops, then
// records, and widgets last. Program code runs in the first pass, while the records still exist.
Error DestroyWindowTree(WindowHandle window) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return Error::InvalidHandle;
  std::vector<WindowHandle> destroyed;
  DestroyRecursively(window, destroyed);
  // The window itself and owned top-level windows have widgets of their own; children go with
  // their parent's widget.
  std::vector<QPointer<QWidget>> widgets;
  bool topLevelGone = false;
  for (WindowHandle handle : destroyed) {
    // The records are already marked as being destroyed, so this takes the lookup that still
    // returns such records.
    WindowRecord* gone = FindIncludingDestroying(handle);
    if (gone == nullptr)
      continue;
    // The timers belong to the shared host and not to the widget, so they would go on firing for a
    // handle that no longer exists.
    for (const auto& [id, qtTimer] : gone->timers) {
      Timers().killTimer(qtTimer);
      Timers().timers.erase(qtTimer);
    }
    // A modal loop running for this window must end, or its caller would never get control back.
    // The result becomes -1 only if none had been set by finishing earlier.
    if (ModalRun* run = gone->modalRun; run != nullptr) {
      if (!run->finished)
        run->result = static_cast<MessageResult>(-1);
      run->finished = true;
      run->loop->exit(0);
      gone->modalRun = nullptr;
    }
    if (gone->widget != nullptr && (handle == window || gone->widget->isWindow())) {
      widgets.emplace_back(gone->widget);
      topLevelGone = topLevelGone || gone->widget->isWindow();
    }
  }
  // Only the window itself has to leave its parent's list, because the lists that name its
  // children vanish with their records.
  if (WindowRecord* top = FindIncludingDestroying(window))
    Unlink(*top);
  // The records go before the widgets are hidden, so that events set off by hiding find no window
  // to report to.
  for (WindowHandle handle : destroyed)
    DropRecord(handle);
  for (QPointer<QWidget>& widget : widgets) {
    // The QPointer turns null if the widget has been deleted in the meantime, for example together
    // with its parent.
    if (widget == nullptr)
      continue;
    widget->hide();
    // Later, not now: the window may be destroying itself from inside its own procedure.
    widget->deleteLater();
  }
  if (topLevelGone)
    PublishTopLevelWindows();
  return Error::None;
}

bool IsLiveWindow(WindowHandle window) {
  return Find(window) != nullptr;
}

// ---- procedures and words ------------------------------------------------------------------

WindowProc ReplaceWindowProc(WindowHandle window, WindowProc procedure) {
  WindowRecord* record = Find(window);
  if (record == nullptr || procedure == nullptr)
    return nullptr;
  // The caller keeps the previous procedure to pass on the messages that it does not handle
  // itself.
  WindowProc previous = record->proc;
  record->proc = procedure;
  return previous;
}

WindowProc WindowProcOf(WindowHandle window) {
  WindowRecord* record = Find(window);
  return record != nullptr ? record->proc : nullptr;
}

MessageResult DefaultWindowProc(WindowHandle window, MessageId message, Param p1, Param p2) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return 0;
  if (record->kind == WindowKind::Control)
    return DefaultControlProc(*record, message, p1, p2);
  // Tells the event router that the message reached the default processing, and with which p2; the
  // router uses this to notice a character that a subclass has changed.
  MarkDefaulted(window, message, p2);
  switch (message) {
    case msg::kCommand:
    case msg::kHelp:
    case msg::kInitMenu:
    case msg::kControl:
    case msg::kClose:
      // A frame hands these messages on to its client. If the client leaves them to this function
      // as well, they come back with the kind Client, and then only kClose still has an effect, so
      // they do not go round in circles. A frame without a client is destroyed by kClose directly.
      if (record->kind == WindowKind::Frame) {
        if (record->client != kNoWindow)
          return SendToWindow(record->client, message, p1, p2);
        if (message == msg::kClose)
          WindowMayBeGone(DestroyWindowTree(window));
        return 0;
      }
      if (message == msg::kClose && record->kind == WindowKind::Client) {
        WindowRecord* top = TopLevelRecord(*record);
        if (top == nullptr)
          return 0;
        // The owner of the whole top-level window decides. Without one, the program is asked to
        // save and the quit is posted, while the window stays for now. With one, as for a dialog
        // frame, just that top-level window is destroyed.
        if (top->owner == kNoWindow) {
          // The program's main window: closing it ends the program.
          SendToWindow(window, msg::kSaveApplication, 0, 0);
          PostQuit(0);
        } else {
          WindowMayBeGone(DestroyWindowTree(top->handle));
        }
      }
      return 0;
    case msg::kMouseMove:
      // A procedure that wants another pointer must handle the move itself, since each move that
      // gets here puts the arrow back.
      if (CurrentPointerShape() != PointerShape::Arrow)
        SetPointerShape(PointerShape::Arrow);
      return 0;
    default:
      return 0;
  }
}

MessageResult detail::FrameBaseProc(WindowHandle window, MessageId message, Param p1, Param p2) {
  return DefaultWindowProc(window, message, p1, p2);
}

Param ReadWindowWord(WindowHandle window, int index) {
  WindowRecord* record = Find(window);
  // An unknown window and an index out of range both read as 0, just like a word that holds 0;
  // WriteWindowWord tells the cases apart.
  if (record == nullptr || index < 0 || index >= static_cast<int>(record->words.size()))
    return 0;
  return record->words[static_cast<std::size_t>(index)];
}

Error WriteWindowWord(WindowHandle window, int index, Param value) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return Error::InvalidHandle;
  if (index < 0 || index >= static_cast<int>(record->words.size()))
    return Error::InvalidParameter;
  record->words[static_cast<std::size_t>(index)] = value;
  return Error::None;
}

// ---- relations -----------------------------------------------------------------------------

WindowHandle ParentOf(WindowHandle window) {
  WindowRecord* record = Find(window);
  return record != nullptr ? record->parent : kNoWindow;
}

WindowHandle OwnerOf(WindowHandle window) {
  WindowRecord* record = Find(window);
  return record != nullptr ? record->owner : kNoWindow;
}

Error SetOwner(WindowHandle window, WindowHandle owner) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return Error::InvalidHandle;
  record->owner = owner;
  return Error::None;
}

std::uint16_t WindowIdOf(WindowHandle window) {
  WindowRecord* record = Find(window);
  return record != nullptr ? record->id : 0;
}

std::string ClassNameOf(WindowHandle window) {
  // Indexed by the value of ControlClass, so the names must stay in the order of that enumeration.
  static const char* const kControlNames[] = {
      "#static",       "#groupbox",   "#frame",     "#icon",       "#bitmap",      "#entryfield",
      "#mle",          "#pushbutton", "#checkbox",  "#threestate", "#radiobutton", "#listbox",
      "#dropdownlist", "#combobox",   "#scrollbar", "#spinbutton", "#container"};
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return {};
  if (record->kind == WindowKind::Control) {
    return kControlNames[static_cast<std::size_t>(record->control)];
  }
  return record->className;
}

WindowHandle ChildById(WindowHandle parent, std::uint16_t id) {
  WindowRecord* record = Find(parent);
  if (record == nullptr)
    return kNoWindow;
  // Direct children are compared first, and only then is each one's subtree searched. If a child
  // and a grandchild share id 5, the child is found, even when the grandchild was created earlier.
  for (WindowHandle child : record->children) {
    WindowRecord* childRecord = Find(child);
    if (childRecord != nullptr && childRecord->id == id)
      return child;
  }
  for (WindowHandle child : record->children) {
    if (WindowHandle found = ChildById(child, id); found != kNoWindow)
      return found;
  }
  return kNoWindow;
}

std::vector<WindowHandle> ChildrenOf(WindowHandle parent) {
  WindowRecord* record = Find(parent);
  if (record == nullptr)
    return {};
  std::vector<WindowHandle> children;
  for (WindowHandle child : record->children) {
    // Leaves out handles that Find no longer returns, so callers get live children only.
    if (Find(child) != nullptr)
      children.push_back(child);
  }
  return children;
}

WindowHandle ClientOf(WindowHandle frame) {
  WindowRecord* record = Find(frame);
  return record != nullptr ? record->client : kNoWindow;
}

WindowHandle TopLevelOf(WindowHandle window) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return kNoWindow;
  WindowRecord* top = TopLevelRecord(*record);
  return top != nullptr ? top->handle : kNoWindow;
}

// ---- text, state and geometry --------------------------------------------------------------

Error SetTextOf(WindowHandle window, std::string_view text) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return Error::InvalidHandle;
  // A control's text is handled through its widget, whereas other windows keep theirs in the
  // record.
  if (record->kind == WindowKind::Control) {
    SetControlText(*record, text);
    return Error::None;
  }
  record->text.assign(text);
  if (record->widget != nullptr) {
    if (record->widget->isWindow()) {
      record->widget->setWindowTitle(ToQt(text));
    } else {
      // A window inside another has no title bar, but its procedure may paint the text, so it is
      // asked to repaint.
      record->widget->update();
    }
  }
  return Error::None;
}

std::string TextOf(WindowHandle window) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return {};
  return record->kind == WindowKind::Control ? ControlText(*record) : record->text;
}

Error SetVisible(WindowHandle window, bool visible) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return Error::InvalidHandle;
  record->explicitlyHidden = !visible;
  if (visible) {
    record->style |= style::kVisible;
  } else {
    record->style &= ~style::kVisible;
  }
  if (record->widget != nullptr)
    record->widget->setVisible(visible);
  return Error::None;
}

bool IsVisible(WindowHandle window) {
  WindowRecord* record = Find(window);
  // isHidden() looks at the widget's own state. A window that is shown inside a hidden parent
  // therefore still counts as visible.
  return record != nullptr && record->widget != nullptr && !record->widget->isHidden();
}

Error SetEnabled(WindowHandle window, bool enabled) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return Error::InvalidHandle;
  if (record->widget != nullptr)
    record->widget->setEnabled(enabled);
  return Error::None;
}

bool IsEnabled(WindowHandle window) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return false;
  // Qt sets this attribute on the children of a disabled widget too, so in contrast to IsVisible
  // the answer depends on the parents as well. A window without a widget counts as enabled.
  return record->widget == nullptr || !record->widget->testAttribute(Qt::WA_Disabled);
}

Error FocusWindow(WindowHandle window) {
  WindowRecord* record = Find(window);
  if (record == nullptr || record->widget == nullptr)
    return Error::InvalidHandle;
  QWidget* top = record->widget->window();
  // Only a visible top-level window can be activated. In a hidden one, Qt remembers the focus
  // widget for the time when the window is shown.
  if (top->isVisible())
    top->activateWindow();
  record->widget->setFocus(Qt::OtherFocusReason);
  return Error::None;
}

WindowHandle FocusedWindow() {
  // The focus can lie in an inner widget that has no record, such as the line edit of a combo box,
  // so the nearest one counts.
  WindowRecord* record = FindNearest(QApplication::focusWidget());
  return record != nullptr ? record->handle : kNoWindow;
}

std::uint32_t StyleOf(WindowHandle window) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return 0;
  // These two bits come from the widget, because the stored ones can be out of date: SetEnabled
  // does not touch the style, so a window created disabled keeps the stored bit after it is
  // enabled.
  std::uint32_t bits = record->style & ~(style::kVisible | style::kDisabled);
  if (IsVisible(window))
    bits |= style::kVisible;
  if (!IsEnabled(window))
    bits |= style::kDisabled;
  return bits;
}

Error SetTabStop(WindowHandle window, bool on) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return Error::InvalidHandle;
  record->style = on ? (record->style | style::kTabStop) : (record->style & ~style::kTabStop);
  if (QWidget* widget = record->widget; widget != nullptr) {
    const Qt::FocusPolicy policy = widget->focusPolicy();
    // Only the Tab part of the policy changes, so a widget that takes the focus by a click goes on
    // doing so.
    widget->setFocusPolicy(on ? static_cast<Qt::FocusPolicy>(policy | Qt::TabFocus)
                              : static_cast<Qt::FocusPolicy>(policy & ~Qt::TabFocus));
  }
  return Error::None;
}

Rect WindowRect(WindowHandle window) {
  WindowRecord* record = Find(window);
  if (record == nullptr || record->widget == nullptr)
    return {};
  // For a top-level window, Qt's geometry() leaves out the decorations around it, so the rectangle
  // covers the inner area.
  return FromQtRect(record->widget->geometry(), ParentHeightOf(*record->widget));
}

Error PlaceWindow(WindowHandle window, const Rect& rect) {
  WindowRecord* record = Find(window);
  if (record == nullptr || record->widget == nullptr)
    return Error::InvalidHandle;
  if (rect.width() < 0 || rect.height() < 0)
    return Error::InvalidParameter;
  QWidget& widget = *record->widget;
  // Qt would hold a window of fixed size to its old limits, so these move to the new size before
  // it is placed.
  if (widget.minimumSize() == widget.maximumSize())
    widget.setFixedSize(rect.width(), rect.height());
  PlaceWidget(widget, rect);
  return Error::None;
}

Size ClientSizeOf(WindowHandle window) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return {};
  // A frame answers with the size of its client, which leaves out the menu bar.
  if (record->client != kNoWindow)
    return ClientSizeOf(record->client);
  if (record->widget == nullptr)
    return {};
  return Size{record->widget->width(), record->widget->height()};
}

Error SetShowState(WindowHandle window, WindowShowState state) {
  WindowRecord* record = Find(window);
  if (record == nullptr || record->widget == nullptr)
    return Error::InvalidHandle;
  QWidget& widget = *record->widget;
  switch (state) {
    case WindowShowState::Minimized:
      widget.setWindowState(Qt::WindowMinimized);
      break;
    case WindowShowState::Maximized:
      widget.setWindowState(Qt::WindowMaximized);
      break;
    case WindowShowState::Normal:
      widget.setWindowState(Qt::WindowNoState);
      // A rectangle set while the window was minimized or maximized takes effect here; without one
      // Qt restores its own.
      if (record->restoreRect)
        PlaceWidget(widget, *record->restoreRect);
      break;
  }
  return Error::None;
}

WindowShowState ShowStateOf(WindowHandle window) {
  WindowRecord* record = Find(window);
  if (record == nullptr || record->widget == nullptr)
    return WindowShowState::Normal;
  Qt::WindowStates states = record->widget->windowState();
  // Both states can be set when a maximized window is minimized; it then counts as minimized.
  if (states & Qt::WindowMinimized)
    return WindowShowState::Minimized;
  if (states & Qt::WindowMaximized)
    return WindowShowState::Maximized;
  return WindowShowState::Normal;
}

Rect RestoreRectOf(WindowHandle window) {
  WindowRecord* record = Find(window);
  if (record == nullptr || record->widget == nullptr)
    return {};
  // In the normal state the current place is the answer. Otherwise a rectangle set by
  // SetRestoreRect comes before the one that Qt remembers.
  if (ShowStateOf(window) == WindowShowState::Normal)
    return WindowRect(window);
  if (record->restoreRect)
    return *record->restoreRect;
  return FromQtRect(record->widget->normalGeometry(), ParentHeightOf(*record->widget));
}

Error SetRestoreRect(WindowHandle window, const Rect& rect) {
  WindowRecord* record = Find(window);
  if (record == nullptr || record->widget == nullptr)
    return Error::InvalidHandle;
  record->restoreRect = rect;
  if (ShowStateOf(window) == WindowShowState::Normal)
    PlaceWidget(*record->widget, rect);
  return Error::None;
}

Error BringToFront(WindowHandle window) {
  WindowRecord* record = State() != nullptr ? Find(window) : nullptr;
  // A handle unknown in this process is taken to belong to another one, which gets a posted
  // request instead.
  if (record != nullptr) {
    WindowRecord* top = TopLevelRecord(*record);
    if (top != nullptr && top->widget != nullptr) {
      // Clears only the minimized bit, so a window that was maximized before comes back maximized.
      top->widget->setWindowState(top->widget->windowState() & ~Qt::WindowMinimized);
      top->explicitlyHidden = false;
      top->widget->show();
      top->widget->raise();
      top->widget->activateWindow();
    }
    return Error::None;
  }
  return platform::PostToWindow(window, kBringToFrontRequest, 0, 0);
}

WindowHandle FindTopLevelWindow(std::uint16_t id) {
  // Own windows come first, from the live records. Then come the published lists, which can still
  // name windows of a program that ended without withdrawing its list, so each match is checked to
  // exist.
  if (State() != nullptr) {
    for (WindowHandle handle : AllHandles()) {
      WindowRecord* record = Find(handle);
      if (record != nullptr && record->parent == kDesktopWindow && record->id == id)
        return handle;
    }
  }
  for (const auto& [handle, windowId] : PublishedTopLevelWindows()) {
    if (windowId == id && platform::WindowExists(handle))
      return handle;
  }
  return kNoWindow;
}

Error InvalidateWindow(WindowHandle window, std::optional<Rect> part) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return Error::InvalidHandle;
  if (record->widget == nullptr)
    return Error::None;
  if (part) {
    // The part counts from the bottom of the window itself, so its own height is used, not its
    // parent's. In a window 100 high, a part from bottom 0 to top 10 repaints Qt's rows 90 to 99.
    record->widget->update(ToQtRect(*part, record->widget->height()));
  } else {
    record->widget->update();
  }
  return Error::None;
}

// ---- timers --------------------------------------------------------------------------------

Error StartWindowTimer(WindowHandle window, std::uint16_t id, std::uint32_t periodMs) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return Error::InvalidHandle;
  std::ignore = StopWindowTimer(window, id);  // no timer of that id yet: it is started afresh
  constexpr std::uint32_t kShortestPeriod = 16;
  // A Qt timer with period 0 would fire on each pass of the event loop, so 0 becomes 16 ms. Other
  // periods are taken as given, even shorter ones.
  int qtTimer = Timers().startTimer(static_cast<int>(periodMs == 0 ? kShortestPeriod : periodMs));
  if (qtTimer == 0)
    return Error::NotEnoughMemory;
  // Noted on both sides: the record finds the Qt timer to stop, and the host finds the window to
  // notify.
  record->timers[id] = qtTimer;
  Timers().timers[qtTimer] = {window, id};
  return Error::None;
}

Error StopWindowTimer(WindowHandle window, std::uint16_t id) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return Error::InvalidHandle;
  auto it = record->timers.find(id);
  if (it == record->timers.end())
    return Error::InvalidParameter;
  // The record's entry goes last, because both calls before it read the Qt id from there.
  Timers().killTimer(it->second);
  Timers().timers.erase(it->second);
  record->timers.erase(it);
  return Error::None;
}

// ---- pointer -------------------------------------------------------------------------------

namespace {
PointerShape gPointer = PointerShape::Arrow;
}

// Keeps at most one cursor on Qt's override stack. Going from the arrow to Wait pushes one, a
// change to another shape replaces it, and the way back to the arrow pops it once. Shapes other
// than Arrow and Wait show the I-beam.
void SetPointerShape(PointerShape shape) {
  if (shape == gPointer)
    return;
  bool overridden = gPointer != PointerShape::Arrow;
  gPointer = shape;
  if (shape == PointerShape::Arrow) {
    if (overridden)
      QApplication::restoreOverrideCursor();
    return;
  }
  QCursor cursor(shape == PointerShape::Wait ? Qt::WaitCursor : Qt::IBeamCursor);
  if (overridden) {
    QApplication::changeOverrideCursor(cursor);
  } else {
    QApplication::setOverrideCursor(cursor);
  }
}

PointerShape CurrentPointerShape() {
  return gPointer;
}

// ---- system menu ---------------------------------------------------------------------------

Error RemoveSystemMenuItem(WindowHandle window, SystemMenuItem item) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return Error::InvalidHandle;
  // Removing an item that is already absent succeeds, while EnableSystemMenuItem reports it as
  // InvalidParameter. Without Close, the event router no longer passes a user's closing on to the
  // procedure.
  record->systemMenu.erase(item);
  return Error::None;
}

Error EnableSystemMenuItem(WindowHandle window, SystemMenuItem item, bool enabled) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return Error::InvalidHandle;
  auto it = record->systemMenu.find(item);
  if (it == record->systemMenu.end())
    return Error::InvalidParameter;
  it->second = enabled;
  return Error::None;
}

bool HasSystemMenuItem(WindowHandle window, SystemMenuItem item) {
  WindowRecord* record = Find(window);
  return record != nullptr && record->systemMenu.count(item) != 0;
}

bool IsSystemMenuItemEnabled(WindowHandle window, SystemMenuItem item) {
  WindowRecord* record = Find(window);
  if (record == nullptr)
    return false;
  auto it = record->systemMenu.find(item);
  return it != record->systemMenu.end() && it->second;
}

// ---- screen and sound ----------------------------------------------------------------------

int QueryScreenMetric(ScreenMetric metric) {
  QScreen* screen = QGuiApplication::primaryScreen();
  QStyle* style = QApplication::style();
  switch (metric) {
    case ScreenMetric::ScreenWidth:
      return screen != nullptr ? screen->geometry().width() : 0;
    case ScreenMetric::ScreenHeight:
      return screen != nullptr ? screen->geometry().height() : 0;
    case ScreenMetric::TitleBarHeight:
      return style->pixelMetric(QStyle::PM_TitleBarHeight);
    case ScreenMetric::MenuBarHeight:
      // The height is put together from the font and the style's margins: with a font height of 16
      // and both metrics at 1 it is 16 + 2 + 2 + 4 = 24.
      return QFontMetrics(QApplication::font()).height() +
             2 * style->pixelMetric(QStyle::PM_MenuBarVMargin) +
             2 * style->pixelMetric(QStyle::PM_MenuBarPanelWidth) + 4;
    case ScreenMetric::BorderWidth:
      return 1;
    case ScreenMetric::SizeBorderWidth:
      return 4;
    case ScreenMetric::DialogBorderWidth:
      return 3;
    case ScreenMetric::ScrollBarWidth:
      return style->pixelMetric(QStyle::PM_ScrollBarExtent);
    case ScreenMetric::ColorBitsPerPixel:
      return screen != nullptr ? screen->depth() : 24;
  }
  return 0;
}

namespace {
SoundListener& Listener() {
  static SoundListener listener;
  return listener;
}
void Sounded(const Sound& sound) {
  // An empty listener is skipped. The beep follows in either case, so a listener hears of the
  // sound but does not replace it.
  if (Listener())
    Listener()(sound);
  QApplication::beep();
}
}  // namespace

void SoundAlarm(AlarmKind kind) {
  Sounded({kind, 0, 0});
}

void PlayTone(std::uint32_t frequencyHz, std::uint32_t durationMs) {
  Sounded({AlarmKind::Note, frequencyHz, durationMs});
}

SoundListener SetSoundListener(SoundListener listener) {
  // The old listener is returned so that the caller can put it back later.
  SoundListener previous = std::move(Listener());
  Listener() = std::move(listener);
  return previous;
}

// ---- pictures ------------------------------------------------------------------------------

Error SaveWindowImage(WindowHandle window, const std::filesystem::path& pngFile) {
  WindowRecord* record = Find(window);
  if (record == nullptr || record->widget == nullptr)
    return Error::InvalidHandle;
  QWidget& widget = *record->widget;
  // A window that has not been shown yet may still lack its final style and layout, so both are
  // brought up to date before the picture is taken.
  widget.ensurePolished();
  if (widget.layout() != nullptr)
    widget.layout()->activate();
  QPixmap picture = widget.grab();
  // A failure to save is reported as AccessDenied, whatever its cause.
  if (!picture.save(QString::fromStdString(pngFile.string()), "PNG"))
    return Error::AccessDenied;
  return Error::None;
}

}  // namespace platform::win
