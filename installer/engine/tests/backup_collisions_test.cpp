// Backups of a product whose directories on two drives are the same directory without their drive
// letters: an update with backup keeps both levels apart, and a restore brings each file back.
// Through the real processing program and the real backup library.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "shared/engine_protocol.h"
#include "window_stand_in.h"

using namespace installer::shared;

namespace installer::engine {
namespace {

using CEL = CatalogEntryLayout;
using namespace std::chrono_literals;

struct Layout {
  const char* name;
  const char* directories;  // the PATH statement's values
  const char* first;        // two files of one name, in directories of different drives
  const char* second;
};

const Layout kLayouts[] = {
    {"FileAndWorkOfOneName", "FILE='C:\\DATA', WORK='D:\\DATA'", "C:\\DATA\\X.DAT",
     "D:\\DATA\\X.DAT"},
    {"AuxBesideTheFileDirectory", "FILE='C:\\PROD\\BIN', AUX1='D:\\PROD\\BIN'",
     "C:\\PROD\\BIN\\X.DAT", "D:\\PROD\\BIN\\X.DAT"},
    {"AuxBelowTheFileDirectorysImage", "FILE='C:\\PROD', AUX1='D:\\PROD\\BIN'",
     "C:\\PROD\\BIN\\X.DAT", "D:\\PROD\\BIN\\X.DAT"},
};

class BackupCollisions : public EngineTest, public ::testing::WithParamInterface<Layout> {
 protected:
  BackupCollisions() : EngineTest({.backupLibrary = testing::BackupLibrary::Real}) {}

  void ReadPackage(std::string_view level) {
    w.machine().writeFile("D:\\PKG\\ONE.DAT", std::string(level) + " first");
    w.machine().writeFile("D:\\PKG\\TWO.DAT", std::string(level) + " second");
    EngineTest::ReadPackage(std::string("PATH ") + GetParam().directories +
                            "\r\n"
                            "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
                            "FILE NAME='1', HOST='ONE.DAT', PWS='" +
                            GetParam().first +
                            "', WHEN='ALWAYS'\r\n"
                            "FILE NAME='2', HOST='TWO.DAT', PWS='" +
                            GetParam().second + "', WHEN='ALWAYS'\r\n");
  }

  // Starts the action and answers the restore dialog's wait; no question is expected.
  bool Run(std::int32_t action) {
    EXPECT_EQ(w.Start(action, w.dialog()), 0);
    platform::PortMessage got;
    while (w.Receive(got, 20s)) {
      if (got.message == INSTM_INSTALL_ENDED || got.message == INSTM_RESTORE_ENDED)
        return true;
      if (got.message == INSTM_CATALOG_LOADED)
        w.Answer(0);
      else if (got.message == INSTM_REQUEST)
        ADD_FAILURE() << "question " << w.block().requestBlock().message();
    }
    return false;
  }
};

TEST_P(BackupCollisions, ARestoreBringsBackEachFileOfBothDirectories) {
  ReadPackage("v1");
  components.component(0).setSelected(1);
  ASSERT_TRUE(Run(ACTION_INSTALL));
  ASSERT_EQ(w.machine().readFile(GetParam().second), "v1 second");

  ReadPackage("v2");
  w.block().record().setI32(5880, 1);  // keep a backup
  ASSERT_TRUE(Run(ACTION_UPDATE));
  ASSERT_EQ(w.block().catalogEntry(0).flag(CEL::kRestorable), 1);
  ASSERT_EQ(w.machine().readFile(GetParam().first), "v2 first");

  ASSERT_TRUE(Run(ACTION_RESTORE));
  EXPECT_EQ(w.machine().readFile(GetParam().first), "v1 first");
  EXPECT_EQ(w.machine().readFile(GetParam().second), "v1 second");
}

INSTANTIATE_TEST_SUITE_P(Layouts, BackupCollisions, ::testing::ValuesIn(kLayouts),
                         [](const auto& layout) { return std::string(layout.param.name); });

}  // namespace
}  // namespace installer::engine
