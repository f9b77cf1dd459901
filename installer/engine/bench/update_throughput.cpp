// How fast the real processing program updates an installed product of many files with a backup
// of the old level, against `cp -r` of the same tree over an old copy on the same host file
// system. The goal is an update that takes at most 1.5 times as long as the copy.
//
// Each round makes a fresh machine, writes the product's sources, installs them with action 1 and
// copies them with `cp -r` (all untimed), reads the package again with action 0, then times
// action 2 with the backup asked for, from its start to the end message, and `cp -r` of the
// source tree over the first copy. Both start with every source file read once and nothing left
// to write back; rounds alternate which of the two goes first. Afterwards the product, the kept
// copies of the old level and the copy are compared byte for byte with the sources.
//
//   installer_engine_bench_update_throughput [--files N] [--megabytes N] [--rounds N]
//
// The machine lies below the temporary directory (TMPDIR chooses the file system).
#include <filesystem>
#include <string_view>
#include <tuple>
#include <vector>

#include "bulk_action_bench.h"
#include "bulk_product.h"
#include "language/package_context.h"
#include "shared/engine_protocol.h"
#include "window_stand_in.h"

using namespace installer::shared;

namespace installer::engine::bench {
namespace {

using testing::BulkFile;
using testing::WindowStandIn;

// The kept tree of the product's old level: named after the package file, below the top
// directory, with the FILE directory's image inside.
constexpr std::string_view kKeptFileImage = "C:\\PROD\\BIG.$BK\\PROD";
constexpr double kGoal = 1.5;

Round RunRound(const std::vector<BulkFile>& files, bool copyFirst) {
  WindowStandIn w({.backupLibrary = testing::BackupLibrary::Real});
  const platform::testing::TempMachine& machine = w.machine();
  const BulkScene scene = PrepareBulkScene(w, files, "ALWAYS");
  InstallWithOldCopy(w, scene, "installing the old level");

  // The install's transfers left their names in the transfer request: the package is fetched anew.
  ReadBulkPackage(w);
  w.block().record().setI32(language::PackageContextLayout::kSaveBackup, 1);

  Round round;
  round.commandFirst = copyFirst;
  const auto copy = [&] {
    Settle(scene.source, files);
    round.commandSeconds =
        TimeCommand("/bin/cp -r " + Quoted(scene.source / ".") + " " + Quoted(scene.copyDirectory));
  };
  const auto update = [&] {
    Settle(scene.source, files);
    round.engineSeconds = TimeAction(w, {.action = ACTION_UPDATE,
                                         .endMessage = INSTM_INSTALL_ENDED,
                                         .what = "updating",
                                         .markerName = "update-throughput"});
  };
  InTurn(copyFirst, copy, update);
  ExpectCopied(machine.hostPath(testing::kBulkFileDirectory), files, "the update");
  ExpectCopied(machine.hostPath(kKeptFileImage), files, "the update's backup");
  ExpectCopied(scene.copyDirectory, files, "cp -r");
  return round;
}

}  // namespace
}  // namespace installer::engine::bench

int main(int argc, char** argv) {
  using namespace installer::engine::bench;
  return RunBenchmark(argc, argv, "update_throughput", "cp -r", kGoal, RunRound);
}
