// The layer's bookkeeping: one record per window, found by handle or by Qt object. Lives on the
// GUI thread; only the set of local handles is shared with other threads (for posting).
#pragma once

#include <QAction>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/dialog_template.h"
#include "platform/win/menu_template.h"
#include "platform/win/types.h"
#include "platform/win/window.h"

class QEventLoop;
class QButtonGroup;

namespace platform::win::detail {

enum class WindowKind : std::uint8_t { Frame, Client, Dialog, Control, Object };

struct MenuState {
  QPointer<QMenuBar> bar;  // a child of the frame it was made for (hidden while elsewhere)
  std::shared_ptr<WindowHandle> holder;  // the window that has the menu now
  std::map<std::uint16_t, QPointer<QAction>> items;
  std::map<std::uint16_t, std::uint16_t> pulldownOf;  // item -> the pulldown it belongs to
  std::map<std::uint16_t, std::uint16_t> attributes;
};

struct ModalRun {
  QEventLoop* loop = nullptr;
  bool finished = false;
  MessageResult result = 0;
};

struct WindowRecord {
  WindowHandle handle = kNoWindow;
  WindowKind kind = WindowKind::Object;
  ControlClass control = ControlClass::User;
  std::string className;
  WindowProc proc = nullptr;
  WindowHandle parent = kDesktopWindow;
  WindowHandle owner = kNoWindow;
  std::uint16_t id = 0;
  std::uint32_t style = 0;
  std::vector<Param> words;
  std::string text;  // the bytes last set, for controls whose widget does not keep them
  QPointer<QWidget> widget;
  std::vector<WindowHandle> children;   // creation order
  std::map<std::uint16_t, int> timers;  // timer id -> Qt timer id
  bool destroying = false;
  bool explicitlyHidden = false;
  bool defaultEmphasis = false;

  // Frames.
  WindowHandle client = kNoWindow;
  std::unique_ptr<MenuState> menu;
  std::optional<AcceleratorTable> accelerators;
  std::map<SystemMenuItem, bool> systemMenu;  // item -> enabled; absent: removed
  std::optional<Rect> restoreRect;

  // Modal runs: the loop in progress, or the result given while the dialog was being set up.
  ModalRun* modalRun = nullptr;
  bool inModalSetup = false;
  bool finished = false;
  MessageResult result = 0;
};

// The record of a handle, or nullptr.
WindowRecord* Find(WindowHandle handle);
// Also a record whose window is being destroyed (hidden from Find).
WindowRecord* FindIncludingDestroying(WindowHandle handle);
// The record of a Qt object that stands for a window, or nullptr.
WindowRecord* FindByObject(const QObject* object);
// The nearest window record of the widget or one of its ancestors.
WindowRecord* FindNearest(const QWidget* widget);

// Makes a record with a new handle; nullptr when no handle can be had.
WindowRecord* NewRecord(WindowKind kind);
// Attaches the Qt widget to the record (maps it back, installs the event router).
void AttachWidget(WindowRecord& record, QWidget* widget);
// Forgets the record (after its kDestroy): gives the handle back and drops the mapping.
void DropRecord(WindowHandle handle);
std::vector<WindowHandle> AllHandles();

// Calls the window's procedure; 0 for a window without one.
MessageResult Dispatch(WindowHandle window, MessageId message, Param p1, Param p2);

// Whether the default processing of a control was reached for the event being routed: then Qt
// does what the control does by itself, with the second parameter the default processing got
// (a subclass may have changed the character of a key) in `defaultP2`.
MessageResult RouteToProcedure(WindowHandle window, MessageId message, Param p1, Param p2,
                               bool& defaulted, Param* defaultP2 = nullptr);
void MarkDefaulted(WindowHandle window, MessageId message, Param p2);

// The widget's top-level window record (a frame or dialog), or nullptr.
WindowRecord* TopLevelRecord(WindowRecord& record);

}  // namespace platform::win::detail
