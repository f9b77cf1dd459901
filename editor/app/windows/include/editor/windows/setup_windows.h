// The setup windows are opened through this table: each registers the factory of its canvas under
// its frame id when it exists in the program. A window that is not registered is not offered.
#pragma once

#include <functional>
#include <optional>

#include "editor/windows/editor_ids.h"

class QWidget;

namespace editor::app::windows {

class Canvas;
class ModalFrame;

// Makes the canvas as a child of the frame (the frame owns it).
using SetupWindowFactory = std::function<Canvas*(ModalFrame& frame)>;

void RegisterSetupWindow(ResourceId frameId, SetupWindowFactory factory);
void UnregisterSetupWindow(ResourceId frameId);
bool SetupWindowAvailable(ResourceId frameId);

// Runs the setup window of that frame modally, owned by `owner` (none in setup mode). `prepare`
// is called on the frame before it is shown. std::nullopt when no such window is registered.
std::optional<int> RunSetupWindow(ResourceId frameId, QWidget* owner,
                                  const std::function<void(ModalFrame&)>& prepare = {});

}  // namespace editor::app::windows

namespace editor::app::windows {

// Registers every setup window and notebook page that the program holds; start-up calls it
// before any window opens.
void RegisterProgramWindows();

}  // namespace editor::app::windows
