/*
 * Checks that the installer file table puts a given prefix into its names, keeps a fixed order and
 * marks each file B or N.
 */
#include <gtest/gtest.h>

#include "front_end/installer_files.h"

namespace installer::front_end {
namespace {

TEST(InstallerFileTable, PutsThePrefixIntoEveryNameInItsOrder) {
  const std::vector<InstallerFile> files = InstallerFileTable("VKO");
  std::string names;
  for (const InstallerFile& file : files)
    names += file.name + ":" + file.kind + " ";
  EXPECT_EQ(names,
            "VKOIMSG.MSG:N VKOINSTS.EXE:B VKOIPII.DLL:N VKOIPRCS.EXE:B VKOIHPLB.HLP:N "
            "VKOIEXTS.DLL:B VKOIRSBK.DLL:B VKOIUPK2.EXE:B ");
  // Two letters replace only two, so the X in third place stays.
  EXPECT_EQ(InstallerFileTable("AB").front().name, "ABXIMSG.MSG");  // as many letters as it has
}

}  // namespace
}  // namespace installer::front_end
