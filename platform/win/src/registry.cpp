/*
 * Keeps the window records and delivers messages to their procedures. One table owns the records
 * by handle, a second leads from a Qt object to a handle, and lookups by object go through the
 * first, so a window marked as destroying disappears from both. A stack of messages being routed
 * lets the default processing report back to the routing call that is waiting for it.
 */
#include "registry.h"

#include <QHash>

#include "system_state.h"
#include "widgets.h"

namespace platform::win::detail {
namespace {

// The records are held by pointer, so a WindowRecord* stays valid while others are added or
// removed, until DropRecord erases its own.
std::map<WindowHandle, std::unique_ptr<WindowRecord>>& Records() {
  static std::map<WindowHandle, std::unique_ptr<WindowRecord>> records;
  return records;
}

QHash<const QObject*, WindowHandle>& ObjectMap() {
  static QHash<const QObject*, WindowHandle> map;
  return map;
}

// One delivery in progress; defaulted and defaultP2 are filled in by MarkDefaulted while the
// procedure runs.
struct RoutedFrame {
  WindowHandle window;
  MessageId message;
  bool defaulted;
  Param defaultP2;
};

std::vector<RoutedFrame>& RoutedStack() {
  static std::vector<RoutedFrame> stack;
  return stack;
}

}  // namespace

WindowRecord* Find(WindowHandle handle) {
  auto it = Records().find(handle);
  if (it == Records().end() || it->second->destroying)
    return nullptr;
  return it->second.get();
}

WindowRecord* FindIncludingDestroying(WindowHandle handle) {
  auto it = Records().find(handle);
  return it == Records().end() ? nullptr : it->second.get();
}

WindowRecord* FindByObject(const QObject* object) {
  auto it = ObjectMap().find(object);
  return it == ObjectMap().end() ? nullptr : Find(it.value());
}

// Starts with the widget itself. A record being destroyed is passed over, so the result can be a
// window further up.
WindowRecord* FindNearest(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (WindowRecord* record = FindByObject(w))
      return record;
  }
  return nullptr;
}

WindowRecord* NewRecord(WindowKind kind) {
  WindowHandle handle = AllocateHandle();
  if (handle == kNoWindow)
    return nullptr;
  auto record = std::make_unique<WindowRecord>();
  record->handle = handle;
  record->kind = kind;
  record->words.assign(1, 0);
  WindowRecord* raw = record.get();
  Records()[handle] = std::move(record);
  return raw;
}

void AttachWidget(WindowRecord& record, QWidget* widget) {
  record.widget = widget;
  ObjectMap().insert(widget, record.handle);
  widget->installEventFilter(&Router());
}

void DropRecord(WindowHandle handle) {
  auto it = Records().find(handle);
  if (it == Records().end())
    return;
  // The widget is null if Qt has already deleted it, and then there is no filter left to remove.
  if (it->second->widget) {
    it->second->widget->removeEventFilter(&Router());
    ObjectMap().remove(it->second->widget.data());
  }
  ReleaseHandle(handle);
  Records().erase(it);
}

// A copy in ascending handle order, so callers can drop records while walking it. Windows being
// destroyed are included.
std::vector<WindowHandle> AllHandles() {
  std::vector<WindowHandle> handles;
  for (const auto& [handle, record] : Records())
    handles.push_back(handle);
  return handles;
}

MessageResult Dispatch(WindowHandle window, MessageId message, Param p1, Param p2) {
  WindowRecord* record = Find(window);
  if (record == nullptr || record->proc == nullptr)
    return 0;
  // The procedure may destroy its own window, so the record must not be used after this call.
  return record->proc(window, message, p1, p2);
}

// The entry is read through back() after the call, because nested routing can grow the vector and
// move its elements. The results are copied out before the pop.
MessageResult RouteToProcedure(WindowHandle window, MessageId message, Param p1, Param p2,
                               bool& defaulted, Param* defaultP2) {
  RoutedStack().push_back(RoutedFrame{window, message, false, p2});
  MessageResult result = Dispatch(window, message, p1, p2);
  defaulted = RoutedStack().back().defaulted;
  if (defaultP2 != nullptr)
    *defaultP2 = RoutedStack().back().defaultP2;
  RoutedStack().pop_back();
  return result;
}

// Marks the innermost matching delivery, so a nested one for the same window and message does not
// affect the outer one. Without a match, as for a message dispatched without routing, nothing
// happens.
void MarkDefaulted(WindowHandle window, MessageId message, Param p2) {
  for (auto it = RoutedStack().rbegin(); it != RoutedStack().rend(); ++it) {
    if (it->window == window && it->message == message) {
      it->defaulted = true;
      it->defaultP2 = p2;
      return;
    }
  }
}

// Climbs until the parent is the desktop or the object window parent. If an ancestor is gone or
// being destroyed, Find ends the climb with nullptr.
WindowRecord* TopLevelRecord(WindowRecord& record) {
  WindowRecord* current = &record;
  while (current != nullptr && current->parent != kDesktopWindow &&
         current->parent != kObjectWindowParent) {
    current = Find(current->parent);
  }
  return current;
}

}  // namespace platform::win::detail
