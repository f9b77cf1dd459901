// The table of started processing programs.
#include <gtest/gtest.h>

#include <vector>

#include "shared/process_table.h"

namespace installer::shared {
namespace {

TEST(ChildTable, ReusesFreeSlotsAndNeverForgetsBeyondItsFirstHundred) {
  ChildTable table;
  for (platform::ProcessId pid = 1; pid <= 150; ++pid)
    table.Add(pid);
  EXPECT_EQ(table.Listed().size(), 150u);
  EXPECT_TRUE(table.Contains(150));
  EXPECT_TRUE(table.Remove(7));
  EXPECT_FALSE(table.Remove(7));
  EXPECT_FALSE(table.Contains(7));
  table.Add(500);  // takes the first free slot
  EXPECT_EQ(table.Listed()[6], 500);
  table.Clear();
  EXPECT_TRUE(table.Listed().empty());
  EXPECT_FALSE(table.Remove(0));
}

TEST(KillChildProcess, AnUnknownEngineOnlyClearsTheReadyFlag) {
  std::vector<std::byte> bytes(InstBlockLayout::kSize);
  ProcessorControl control;
  control.block = InstBlock(bytes);
  control.block.setEngineReady(1);
  // Id 0 (no engine was ever started) must not reach the kill: it would name our own group.
  EXPECT_EQ(KillChildProcess(control, KillKind::ProcessTree, 0), 303);
  EXPECT_EQ(control.block.engineReady(), 0);
}

}  // namespace
}  // namespace installer::shared
