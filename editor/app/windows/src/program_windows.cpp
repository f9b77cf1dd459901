#include "editor/windows/setup_windows.h"

namespace editor::app::windows {

void RegisterProgramWindows() {
  // The setup windows (RegisterSetupWindow) and the notebook pages beyond User Name
  // (RegisterNotebookPage) of the program register here as they join it.
}

}  // namespace editor::app::windows
