// Renders dialog 403 during a real install into docs/. Skipped unless asked for:
//   INSTALLER_RENDER_DOCS=1 installer_window_program_render_install_progress_test
#include <cstdlib>

#include "progress_fixture.h"

namespace installer::window_program::testing {
namespace {

class RenderDocs : public ProgressTest {};

TEST_F(RenderDocs, InstallProgress) {
  if (std::getenv("INSTALLER_RENDER_DOCS") == nullptr)
    GTEST_SKIP() << "renders into the source tree only when INSTALLER_RENDER_DOCS is set";
  constexpr const char* kPackage =
      "PATH FILE='C:\\PROD'\r\n"
      "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS'\r\n"
      "FILE NAME='B', HOST='B.DAT', PWS='B.DAT', WHEN='ALWAYS'\r\n"
      "FILE NAME='C', HOST='C.DAT', PWS='C.DAT', WHEN='ALWAYS'\r\n"
      "FILE NAME='D', HOST='D.DAT', PWS='D.DAT', WHEN='ALWAYS'\r\n";
  for (const char* name : {"A.DAT", "B.DAT", "C.DAT", "D.DAT"})
    w.machine().writeFile(std::string("D:\\PKG\\") + name, "new");
  ReadPackage(kPackage, language::ActionMode::Install);
  bool rendered = false;
  int steps = 0;
  // The picture is taken after the third of four files: the bar stands at three quarters.
  intercept = [&](win::WindowHandle dialog, win::MessageId message, win::Param p1, win::Param p2) {
    if (message != shared::INSTM_PROGRESS_STEP || ++steps != 3)
      return false;
    InstDownload(dialog, message, p1, p2);
    EXPECT_EQ(win::SaveWindowImage(
                  dialog, std::string(INSTALLER_DOCS_DIR) + "/installer-install-progress.png"),
              platform::Error::None);
    rendered = true;
    return true;
  };
  EXPECT_EQ(RunInstallProgress(), 1);
  EXPECT_TRUE(rendered);
}

}  // namespace
}  // namespace installer::window_program::testing
