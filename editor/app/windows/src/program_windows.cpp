#include "editor/windows/library_card_reader.h"
#include "editor/windows/setup_windows.h"

namespace editor::app::windows {

void RegisterProgramWindows() {
  // The setup windows (RegisterSetupWindow) and the notebook pages beyond User Name
  // (RegisterNotebookPage) of the program register here as they join it.
  LibraryCardReader::Install();
}

}  // namespace editor::app::windows
