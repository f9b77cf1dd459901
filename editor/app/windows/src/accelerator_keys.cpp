/*
 * Turns an accelerator table from the resources into Qt shortcuts on a window. Each entry is
 * translated to a key sequence, and pressing it hands the entry's command id to the caller's
 * function. A table that cannot be loaded adds no shortcuts.
 */
#include "editor/windows/accelerator_keys.h"

#include <QKeySequence>
#include <QShortcut>
#include <cctype>
#include <set>

#include "editor/windows/editor_resources.h"
#include "platform/win/messages.h"

namespace editor::app::windows {
namespace {

// An empty sequence means the entry has no translation here: a virtual key other than F1 to F12,
// Insert or Delete. AddAccelerators skips such entries.
QKeySequence KeyOf(const platform::win::AcceleratorEntry& accelerator) {
  using platform::win::VirtualKey;
  namespace accel = platform::win::accel;
  int key = 0;
  if ((accelerator.flags & accel::kChar) != 0) {
    // Qt knows a letter key by its capital: "y" and "Y" are the same key.
    key = std::toupper(accelerator.key);
  } else {
    const auto virtualKey = static_cast<VirtualKey>(accelerator.key);
    // The function keys are consecutive in both numberings, so the distance from F1 carries over:
    // F3 lies 2 above F1 and becomes Qt::Key_F1 + 2.
    if (virtualKey >= VirtualKey::F1 && virtualKey <= VirtualKey::F12)
      key = Qt::Key_F1 + (accelerator.key - static_cast<int>(VirtualKey::F1));
    else if (virtualKey == VirtualKey::Insert)
      key = Qt::Key_Insert;
    else if (virtualKey == VirtualKey::Delete)
      key = Qt::Key_Delete;
    else
      return {};
  }
  int modifiers = 0;
  if ((accelerator.flags & accel::kShift) != 0)
    modifiers |= Qt::SHIFT;
  if ((accelerator.flags & accel::kCtrl) != 0)
    modifiers |= Qt::CTRL;
  if ((accelerator.flags & accel::kAlt) != 0)
    modifiers |= Qt::ALT;
  return QKeySequence(key | modifiers);
}

}  // namespace

void AddAccelerators(QWidget& window, ResourceId tableId,
                     const std::function<void(ResourceId)>& run) {
  platform::win::AcceleratorTable table;
  if (!EditorResources::current().accelerators(tableId, table))
    return;
  std::set<QKeySequence> taken;
  for (const platform::win::AcceleratorEntry& accelerator : table.entries) {
    // When two entries give the same sequence, the earlier one in the table keeps the key.
    const QKeySequence key = KeyOf(accelerator);
    // Two shortcuts on one key would both stay silent as ambiguous.
    if (key.isEmpty() || !taken.insert(key).second)
      continue;
    auto* shortcut = new QShortcut(key, &window);
    // The lambda outlives the local table, so it holds copies of the id and of run.
    const ResourceId id = accelerator.command;
    QObject::connect(shortcut, &QShortcut::activated, &window, [run, id] { run(id); });
  }
}

}  // namespace editor::app::windows
