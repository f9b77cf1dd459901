// A window's accelerator table from the editor's resources, as Qt shortcuts.
#pragma once

#include <functional>

#include "editor/windows/editor_ids.h"

class QWidget;

namespace editor::app::windows {

// Gives `window` a shortcut for every key of the accelerator table `tableId` that Qt can take;
// pressing one passes its command to `run`. Nothing when the resources have no such table.
void AddAccelerators(QWidget& window, ResourceId tableId,
                     const std::function<void(ResourceId)>& run);

}  // namespace editor::app::windows
