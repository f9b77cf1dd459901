// What the benchmarks that time one whole action of the engine on the product of many files
// share: their options, the stand-in's side of an action (answering or refusing what the engine
// asks), the timing of a shell command that does the same work on the host, and the checks and
// summary each of them prints.
//
// One action on the whole product is the measurement and cannot be repeated in place, so each
// benchmark is a plain program rather than a benchmark loop: a round makes a fresh machine,
// brings it to the state the action starts from (untimed) and times the action against the
// command. The machine lies below the temporary directory (TMPDIR chooses the file system).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bulk_product.h"
#include "window_stand_in.h"

namespace installer::engine::bench {

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Options {
  testing::BulkProductShape shape;
  int rounds = 2;
};

// --files N, --megabytes N and --rounds N; Failure names what is wrong.
Options ParseOptions(int argc, char** argv);

// What one timed action is: its number, the message that ends it and the names a trace finds its
// start and end by ("/NAME-marker-start", "/NAME-marker-end").
struct TimedAction {
  std::int32_t action = 0;
  std::uint32_t endMessage = 0;
  std::string_view what;        // "installing", for the failure of a silent engine
  std::string_view markerName;  // empty: no marks
  bool checkResult = true;      // the end message's first parameter must be 1
};

// Selects the bulk product, reads its package with action 0 and readies the install's fields;
// Failure when the read ends with anything but the catalog.
void ReadBulkPackage(testing::WindowStandIn& w);

// Where a round's trees lie on the host: the product's sources and the command's copy of them.
struct BulkScene {
  std::filesystem::path source;
  std::filesystem::path copyDirectory;
};

// Writes the product's sources and its package (each FILE statement with the condition given, if
// any) on the stand-in's machine and reads the package.
BulkScene PrepareBulkScene(testing::WindowStandIn& w, const std::vector<testing::BulkFile>& files,
                           std::string_view condition = {});

// Installs the product untimed, as the state an update or a delete starts from, and copies its
// sources with `cp -r` as the command's old copy.
void InstallWithOldCopy(testing::WindowStandIn& w, const BulkScene& scene, std::string_view what);

// Starts the action and answers the engine until its end message: the seconds from the start to
// the end message. The delete dialog's answer to the loaded package is OK; any question is
// refused and is a Failure, as is a silent engine.
double TimeAction(testing::WindowStandIn& w, const TimedAction& timed);

// Runs an action to its end untimed and ends the engine, as the window program does after the
// end message.
void RunAction(testing::WindowStandIn& w, std::int32_t action, std::uint32_t endMessage,
               std::string_view what);

// The seconds a shell command takes; Failure when it fails.
double TimeCommand(const std::string& command);

// The path quoted for the shell.
std::string Quoted(const std::filesystem::path& path);

// Every file of the tree read once (in the page cache) and nothing left for the kernel to write
// back that one of the two timed runs would otherwise pay for.
void Settle(const std::filesystem::path& root, const std::vector<testing::BulkFile>& files);

// Failure when a file below the root is missing or differs from the product's.
void ExpectCopied(const std::filesystem::path& root, const std::vector<testing::BulkFile>& files,
                  std::string_view by);

// Failure when anything is left below the root.
void ExpectGone(const std::filesystem::path& root, std::string_view by);

struct Round {
  bool commandFirst = false;
  double engineSeconds = 0;
  double commandSeconds = 0;
};

using RoundFunction = Round (*)(const std::vector<testing::BulkFile>& files, bool commandFirst);

// Runs the rounds, alternating which of the two goes first, and prints each round, the totals
// and the ratio of the engine's time to the command's against the goal.
void RunRounds(const Options& options, std::string_view command, double goal,
               RoundFunction runRound);

// Runs a round's two timed steps in the order it asks for.
void InTurn(bool commandFirst, const std::function<void()>& command,
            const std::function<void()>& engine);

// A benchmark's main: the rounds its command line asks for; 1 with the failure on standard error
// when a round fails.
int RunBenchmark(int argc, char** argv, std::string_view name, std::string_view command,
                 double goal, RoundFunction runRound);

}  // namespace installer::engine::bench
