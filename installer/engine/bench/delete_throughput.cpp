// How fast the real processing program deletes an installed product of many files, against
// `rm -r` of a copy of the same tree on the same host file system. The goal is a delete that
// takes at most twice as long as the removal.
//
// Each round makes a fresh machine, writes the product's sources, installs them with action 1 and
// copies them with `cp -r` (all untimed), then times action 5, from its start to the end message,
// and `rm -r` of the copy. Both start with nothing left to write back; rounds alternate which of
// the two goes first. Afterwards no file of either may be left.
//
//   installer_engine_bench_delete_throughput [--files N] [--megabytes N] [--rounds N]
//
// The machine lies below the temporary directory (TMPDIR chooses the file system).
#include <filesystem>
#include <string_view>
#include <tuple>
#include <vector>

#include "bulk_action_bench.h"
#include "bulk_product.h"
#include "shared/engine_protocol.h"
#include "window_stand_in.h"

using namespace installer::shared;

namespace installer::engine::bench {
namespace {

using testing::BulkFile;
using testing::WindowStandIn;

constexpr double kGoal = 2.0;

Round RunRound(const std::vector<BulkFile>& files, bool removeFirst) {
  WindowStandIn w({.backupLibrary = testing::BackupLibrary::Real});
  const platform::testing::TempMachine& machine = w.machine();
  const BulkScene scene = PrepareBulkScene(w, files);
  InstallWithOldCopy(w, scene, "installing");
  ExpectCopied(machine.hostPath(testing::kBulkFileDirectory), files, "the install");

  Round round;
  round.commandFirst = removeFirst;
  const auto remove = [&] {
    Settle(scene.source, {});
    round.commandSeconds = TimeCommand("/bin/rm -r " + Quoted(scene.copyDirectory));
  };
  const auto erase = [&] {
    Settle(scene.source, {});
    round.engineSeconds = TimeAction(w, {.action = ACTION_DELETE,
                                         .endMessage = INSTM_DELETE_ENDED,
                                         .what = "deleting",
                                         .markerName = "delete-throughput",
                                         .checkResult = false});
  };
  InTurn(removeFirst, remove, erase);
  ExpectGone(machine.hostPath(testing::kBulkFileDirectory), "the delete");
  if (std::filesystem::exists(scene.copyDirectory))
    throw Failure("rm -r left " + scene.copyDirectory.string());
  return round;
}

}  // namespace
}  // namespace installer::engine::bench

int main(int argc, char** argv) {
  using namespace installer::engine::bench;
  return RunBenchmark(argc, argv, "delete_throughput", "rm -r", kGoal, RunRound);
}
