// The desktop objects that installs left in a machine, as the machine tool lists them.
#include "machine/desktop.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testing/temp_machine.h"

namespace tools::machine {
namespace {

TEST(DesktopTest, ObjectsAreListedByTitleWithTheirLines) {
  const platform::testing::TempMachine machine;
  std::ostringstream none;
  // A machine without objects is no error: the result is 0 and a line says so.
  EXPECT_EQ(ListDesktopObjects(none), 0);
  EXPECT_EQ(none.str(), "no desktop objects\n");

  // Viewer is written first but expected second, so the listing cannot simply follow the order of
  // writing.
  machine.writeFile("C:\\TRV\\DESKTOP\\Viewer.OBJ",
                    "TITLE=Viewer\r\nPROGRAM=C:\\PROD\\VIEW.EXE\r\nPARAMETERS=-r\r\n");
  machine.writeFile("C:\\TRV\\DESKTOP\\Folder.OBJ", "TITLE=Folder\r\nSETUP=ICON=F.ICO\r\n");
  // Lies in the same folder without being an object file, and must not appear in the listing.
  machine.writeFile("C:\\TRV\\DESKTOP\\NOTES.TXT", "not an object");
  std::ostringstream out;
  EXPECT_EQ(ListDesktopObjects(out), 0);
  // The CR LF ends of the object files come out as plain LF, each line indented under its title.
  EXPECT_EQ(out.str(),
            "Folder\n  TITLE=Folder\n  SETUP=ICON=F.ICO\n"
            "Viewer\n  TITLE=Viewer\n  PROGRAM=C:\\PROD\\VIEW.EXE\n  PARAMETERS=-r\n");
}

}  // namespace
}  // namespace tools::machine
