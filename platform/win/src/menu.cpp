// Menu bars from menu templates, their item attributes, parking a menu bar in another window, and
// the accelerator keys of frames.
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include "controls_internal.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "registry.h"
#include "text_codec.h"
#include "widgets.h"

namespace platform::win {
namespace detail {
namespace {

// Needed ahead of its definition because MakePulldown and AddItems call each other, once per
// submenu level.
void AddItems(MenuState& state, QMenu& menu, std::uint16_t pulldownId,
              const std::vector<MenuItemTemplate>& items);

// Records the item under its id in the three maps of MenuState and wires its click. If an id
// occurs twice, the later call wins in the maps, though both actions still post that id.
void Configure(MenuState& state, QAction& action, const MenuItemTemplate& item,
               std::uint16_t pulldownId) {
  // The click handler captures the shared holder, not the handle in it, so when MoveMenu writes a
  // new handle there, existing actions post to the new window without reconnecting.
  std::shared_ptr<WindowHandle> holder = state.holder;
  std::uint16_t id = item.id;
  bool help = (item.style & menu_style::kHelp) != 0;
  action.setData(static_cast<int>(id));
  // Must come before setChecked, because Qt ignores a check on an action that is not checkable.
  action.setCheckable((item.attributes & menu_attribute::kChecked) != 0);
  action.setChecked((item.attributes & menu_attribute::kChecked) != 0);
  action.setEnabled(!(item.attributes & menu_attribute::kDisabled));
  state.items[id] = &action;
  state.pulldownOf[id] = pulldownId;
  state.attributes[id] = item.attributes;
  // A submenu entry only opens its pulldown, so it gets attributes and map entries but posts no
  // command.
  if (item.style & menu_style::kSubmenu)
    return;
  QObject::connect(&action, &QAction::triggered, &action, [holder, id, help] {
    WindowMayBeGone(PostToWindow(*holder, help ? msg::kHelp : msg::kCommand, id,
                                 MakeParam(static_cast<std::uint16_t>(CommandSource::Menu), 0)));
  });
}

// Builds one pulldown and, through AddItems, everything nested below it. Qt emits aboutToShow each
// time just before the pulldown opens, and the handler then reports this pulldown's id to
// whichever window holds the menu.
QMenu* MakePulldown(MenuState& state, QWidget* parent, const MenuItemTemplate& item) {
  auto* menu = new QMenu(ToQtMnemonic(item.text), parent);
  std::shared_ptr<WindowHandle> holder = state.holder;
  std::uint16_t id = item.id;
  QObject::connect(menu, &QMenu::aboutToShow, menu,
                   [holder, id] { SendToWindow(*holder, msg::kInitMenu, id, 0); });
  AddItems(state, *menu, item.id, item.submenu);
  return menu;
}

// Fills one pulldown in template order. Separators get no map entry, so they cannot be addressed
// by id. A nested submenu is filled before its own entry is configured, and its items record that
// submenu's id, not the outer one.
void AddItems(MenuState& state, QMenu& menu, std::uint16_t pulldownId,
              const std::vector<MenuItemTemplate>& items) {
  for (const MenuItemTemplate& item : items) {
    if (item.style & menu_style::kSeparator) {
      menu.addSeparator();
      continue;
    }
    QAction* action = nullptr;
    if (item.style & menu_style::kSubmenu) {
      action = menu.addMenu(MakePulldown(state, &menu, item));
    } else {
      // The text after a tab names the key; Qt shows it right-aligned the same way.
      action = menu.addAction(ToQtMnemonic(item.text));
    }
    Configure(state, *action, item, pulldownId);
  }
}

// Matches an entry that names a character instead of a virtual key. With Ctrl or Alt held, the
// event's text may be a control character or empty, so the letter is taken from the key code and
// only A to Z can match.
bool CharMatches(const AcceleratorEntry& entry, const QKeyEvent& event) {
  bool withCtrlOrAlt = (entry.flags & (accel::kCtrl | accel::kAlt)) != 0;
  if (withCtrlOrAlt) {
    if (event.key() < Qt::Key_A || event.key() > Qt::Key_Z)
      return false;
    char letter = static_cast<char>('A' + (event.key() - Qt::Key_A));
    char wanted = static_cast<char>(entry.key);
    // Accepts an entry written in either case: for Ctrl+C the letter is 'C', and a wanted 'c'
    // becomes 99 - 97 + 65 = 67, also 'C'.
    return letter == wanted || letter == static_cast<char>(wanted - 'a' + 'A');
  }
  std::string typed = FromQt(event.text());
  // Here case matters, as the typed text already reflects Shift. The unsigned cast keeps bytes
  // above 127 from turning negative before the comparison.
  return typed.size() == 1 && static_cast<unsigned char>(typed[0]) == entry.key;
}

// Accelerators are looked at before any window sees the key, as the message loop of the
// system translates them.
class AcceleratorFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter sits on the application and sees events for every object, so the widget check is
    // also what makes the cast below valid.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
      return false;
    WindowRecord* top = FindByObject(static_cast<QWidget*>(watched)->window());
    if (top == nullptr || !top->accelerators)
      return false;
    // Returning true swallows the key, so the focused widget never receives a key that was turned
    // into a command.
    return TranslateAccelerator(*top, *static_cast<QKeyEvent*>(event));
  }
};

}  // namespace

// Does nothing unless the record's widget is a FrameWidget. The holder is filled before any item
// is added, since each handler copies the pointer to it.
void BuildMenu(WindowRecord& frame, const MenuTemplate& menu) {
  auto* frameWidget = dynamic_cast<FrameWidget*>(frame.widget.data());
  if (frameWidget == nullptr)
    return;
  frame.menu = std::make_unique<MenuState>();
  MenuState& state = *frame.menu;
  state.holder = std::make_shared<WindowHandle>(frame.handle);
  auto* bar = new QMenuBar(frameWidget);
  // Keeps the bar inside the frame on platforms where Qt would otherwise move it to a global menu
  // bar.
  bar->setNativeMenuBar(false);
  state.bar = bar;
  for (const MenuItemTemplate& item : menu.items) {
    if (item.style & menu_style::kSeparator) {
      bar->addSeparator();
      continue;
    }
    QAction* action = nullptr;
    // Either a filled submenu or the style bit makes a pulldown here, so a flagged entry without
    // items still opens an empty one.
    if (!item.submenu.empty() || (item.style & menu_style::kSubmenu)) {
      action = bar->addMenu(MakePulldown(state, bar, item));
    } else {
      action = bar->addAction(ToQtMnemonic(item.text));
    }
    // A bar entry counts as its own pulldown: with entry 10 holding item 11, pulldownOf gives 10
    // for both.
    Configure(state, *action, item, item.id);
  }
  frameWidget->layout()->setMenuBar(bar);
}

// Tries the entries in table order and stops at the first match, posting its command to the
// top-level window rather than to the widget with the focus.
bool TranslateAccelerator(WindowRecord& topLevel, const QKeyEvent& event) {
  if (!topLevel.accelerators)
    return false;
  Qt::KeyboardModifiers modifiers = event.modifiers();
  KeyParams key = TranslateKey(event, false);
  auto virtualKey = static_cast<VirtualKey>(HighHalf(key.p2));
  for (const AcceleratorEntry& entry : topLevel.accelerators->entries) {
    // Shift, Ctrl and Alt must each agree exactly with the entry: one with only kCtrl does not
    // fire on Ctrl+Shift.
    if (((entry.flags & accel::kShift) != 0) != ((modifiers & Qt::ShiftModifier) != 0))
      continue;
    if (((entry.flags & accel::kCtrl) != 0) != ((modifiers & Qt::ControlModifier) != 0))
      continue;
    if (((entry.flags & accel::kAlt) != 0) != ((modifiers & Qt::AltModifier) != 0))
      continue;
    // The check for None keeps a key without a virtual key code from matching an entry by its
    // number.
    bool matches =
        (entry.flags & accel::kVirtual)
            ? virtualKey != VirtualKey::None && static_cast<std::uint16_t>(virtualKey) == entry.key
            : CharMatches(entry, event);
    if (!matches)
      continue;
    bool help = (entry.flags & accel::kHelp) != 0;
    WindowMayBeGone(
        PostToWindow(topLevel.handle, help ? msg::kHelp : msg::kCommand, entry.command,
                     MakeParam(static_cast<std::uint16_t>(CommandSource::Accelerator), 0)));
    return true;
  }
  return false;
}

// Needs the QApplication to exist. The static filter lives until the program ends, and installing
// it again does not make it run twice, because Qt keeps one registration per filter object.
void InstallAcceleratorFilter() {
  static AcceleratorFilter filter;
  QApplication::instance()->installEventFilter(&filter);
}

}  // namespace detail

using namespace detail;

// Changes only the bits in mask. The stored attributes are the source of truth, and the QAction is
// updated from them.
Error SetMenuItemAttributes(WindowHandle frame, std::uint16_t itemId, std::uint16_t mask,
                            std::uint16_t values) {
  WindowRecord* record = Find(frame);
  if (record == nullptr)
    return Error::InvalidHandle;
  if (!record->menu)
    return Error::InvalidParameter;
  MenuState& state = *record->menu;
  auto it = state.items.find(itemId);
  // The QPointer is null once Qt has deleted the action, for example together with its menu bar.
  if (it == state.items.end() || it->second == nullptr)
    return Error::InvalidParameter;
  // With 5 stored, mask 4 and values 0, the result is (5 & ~4) | 0 = 1; bits of values outside the
  // mask are ignored.
  std::uint16_t attributes =
      static_cast<std::uint16_t>((state.attributes[itemId] & ~mask) | (values & mask));
  state.attributes[itemId] = attributes;
  QAction& action = *it->second;
  action.setEnabled(!(attributes & menu_attribute::kDisabled));
  if (mask & menu_attribute::kChecked) {
    // An item built unchecked is not checkable yet, and setChecked would have no effect on it.
    action.setCheckable(true);
    action.setChecked(attributes & menu_attribute::kChecked);
  }
  return Error::None;
}

// Answers from the stored attributes, not from the action, so it also returns bits that have no
// counterpart in Qt.
std::optional<std::uint16_t> MenuItemAttributes(WindowHandle frame, std::uint16_t itemId) {
  WindowRecord* record = Find(frame);
  if (record == nullptr || !record->menu)
    return std::nullopt;
  auto it = record->menu->attributes.find(itemId);
  if (it == record->menu->attributes.end())
    return std::nullopt;
  return it->second;
}

bool HasMenu(WindowHandle window) {
  WindowRecord* record = Find(window);
  return record != nullptr && record->menu != nullptr;
}

// Hands over the whole MenuState, so item ids and attributes survive the move. The target must not
// have a menu yet, which also rejects moving a menu onto its own window.
Error MoveMenu(WindowHandle from, WindowHandle to) {
  WindowRecord* source = Find(from);
  WindowRecord* target = Find(to);
  if (source == nullptr || target == nullptr)
    return Error::InvalidHandle;
  if (!source->menu || target->menu)
    return Error::InvalidParameter;
  target->menu = std::move(source->menu);
  MenuState& state = *target->menu;
  *state.holder = to;
  // If Qt has already deleted the bar, the state still moves and the call succeeds.
  if (state.bar == nullptr)
    return Error::None;
  if (auto* frameWidget = dynamic_cast<FrameWidget*>(target->widget.data())) {
    // setParent hides a widget, hence the show() below; a bar coming back to the frame it belongs
    // to skips the reparenting but was hidden while parked.
    if (state.bar->parentWidget() != frameWidget)
      state.bar->setParent(frameWidget);
    frameWidget->layout()->setMenuBar(state.bar);
    state.bar->show();
  } else {
    // A target that is not a frame cannot display the bar, so it stays a hidden child of its
    // previous frame until a later move.
    state.bar->hide();
  }
  return Error::None;
}

}  // namespace platform::win
