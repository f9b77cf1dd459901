/*
 * Announces the program's windows and notebook pages to the registries that build them by id. A
 * notebook page is passed with its status and tab text ids and a lambda that makes it; a setup
 * window is passed as a frame id and a lambda, either here or in the class's own Register().
 */
#include "editor/windows/library_card_reader.h"
#include "editor/windows/logon_scripts_window.h"
#include "editor/windows/modal_frame.h"
#include "editor/windows/profile_list_window.h"
#include "editor/windows/profile_pages.h"
#include "editor/windows/server_access_window.h"
#include "editor/windows/setup_files_window.h"
#include "editor/windows/setup_options_window.h"
#include "editor/windows/setup_windows.h"
#include "editor/windows/setup_workplace_window.h"
#include "editor/windows/user_logins_page.h"
#include "editor/windows/user_notebook.h"

namespace editor::app::windows {

void RegisterProgramWindows() {
  // The setup windows (RegisterSetupWindow) and the notebook pages beyond User Name
  // (RegisterNotebookPage) of the program register here as they join it.
  LibraryCardReader::Install();
  // The lambda returns a raw pointer and keeps no ownership; the holder reaches the page as its
  // constructor argument.
  RegisterNotebookPage({window_id::kAccessProfilesPage, text_id::kAccessProfilesStatus,
                        text_id::kAccessProfilesTab,
                        [](QWidget& holder) { return new AccessProfilesPage(&holder); }});
  RegisterNotebookPage({window_id::kWorkplacePage, text_id::kWorkplaceStatus,
                        text_id::kWorkplaceTab,
                        [](QWidget& holder) { return new WorkplacePage(&holder); }});
  RegisterNotebookPage({window_id::kUserLoginsPage, text_id::kUserLoginsStatus,
                        text_id::kUserLoginsTab,
                        [](QWidget& holder) { return new UserLoginsPage(&holder); }});
  SetupFilesWindow::Register();
  SetupOptionsWindow::Register();
  PasswordSettingsWindow::Register();
  ServerAccessWindow::Register();
  SetupWorkplaceWindow::Register();
  // Registered directly from here, with a lambda of the same shape as those in
  // ServerAccessWindow::Register and SetupFilesWindow::Register.
  RegisterSetupWindow(window_id::kProfileListFrame,
                      [](ModalFrame& frame) { return new ProfileListWindow(&frame); });
  LogonScriptsWindow::Register();
}

}  // namespace editor::app::windows
