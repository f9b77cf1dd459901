// How fast the real processing program installs a product of many files from a drive, against
// `cp -r` of the same tree on the same host file system. The goal is an install that takes at
// most 1.25 times as long as the copy.
//
// Each round makes a fresh machine, writes the product's sources (untimed), reads the package
// with action 0 (untimed), then times action 1 from its start to the end message and `cp -r` of
// the source tree. Both start from the same state: every source file read once (in the page
// cache) and no dirty data of anyone's left to write back. Rounds alternate which of the two
// goes first. Afterwards both copies are compared byte for byte with the sources.
//
//   installer_engine_bench_install_throughput [--files N] [--megabytes N] [--rounds N]
//
// The machine lies below the temporary directory (TMPDIR chooses the file system).
#include <filesystem>
#include <string_view>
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

constexpr double kGoal = 1.25;

Round RunRound(const std::vector<BulkFile>& files, bool copyFirst) {
  WindowStandIn w;
  const platform::testing::TempMachine& machine = w.machine();
  const BulkScene scene = PrepareBulkScene(w, files);

  Round round;
  round.commandFirst = copyFirst;
  const auto copy = [&] {
    Settle(scene.source, files);
    round.commandSeconds =
        TimeCommand("/bin/cp -r " + Quoted(scene.source) + " " + Quoted(scene.copyDirectory));
  };
  const auto install = [&] {
    Settle(scene.source, files);
    round.engineSeconds = TimeAction(w, {.action = ACTION_INSTALL,
                                         .endMessage = INSTM_INSTALL_ENDED,
                                         .what = "installing",
                                         .markerName = "install-throughput"});
  };
  InTurn(copyFirst, copy, install);
  ExpectCopied(machine.hostPath(testing::kBulkFileDirectory), files, "the install");
  ExpectCopied(scene.copyDirectory, files, "cp -r");
  return round;
}

}  // namespace
}  // namespace installer::engine::bench

int main(int argc, char** argv) {
  using namespace installer::engine::bench;
  return RunBenchmark(argc, argv, "install_throughput", "cp -r", kGoal, RunRound);
}
