/*
 * Times one whole action of the engine against a shell command doing comparable work and prints
 * how the two compare. RunBenchmark parses the options and hands them to RunRounds, which calls
 * the benchmark's own round function once per round and sums the seconds it returns. Within a
 * round the scene comes first: the sources and the package must be on the machine before the
 * package is read, and the package must be read before TimeAction starts an action on it. Problems
 * travel as Failure exceptions up to RunBenchmark, which turns them into exit code 1, so a failed
 * round ends the run without a summary.
 */
#include "bulk_action_bench.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <tuple>

#include "language/package_context.h"
#include "shared/engine_protocol.h"

using namespace installer::shared;

namespace installer::engine::bench {
namespace {

using Clock = std::chrono::steady_clock;
using testing::BulkFile;
using testing::WindowStandIn;

// The engine posts at once when an action starts and at least once per file while it works.
constexpr std::chrono::seconds kFirstMessageWait{20};
// This limit is for the gap between two messages, not for the whole action: each call of Next
// starts it anew, so a long action passes as long as it keeps posting.
constexpr std::chrono::seconds kQuietWait{120};

// The whole text must be the number: for "12x" from_chars stops at the x, so end falls short of
// the text's end and the option is refused. Signs are no way round the check, as "-3" fails to
// parse for an unsigned type and fails the test for a positive value for int. A number too large
// for the type comes back as an error in ec.
template <typename Number>
Number ParseNumber(std::string_view option, std::string_view text) {
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value <= 0)
    throw Failure(std::string(option) + " needs a positive number, not '" + std::string(text) +
                  "'");
  return value;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The next message of the engine; a silent engine is a failure that says what was awaited.
platform::PortMessage Next(WindowStandIn& w, std::chrono::seconds wait, std::string_view awaited) {
  platform::PortMessage got;
  if (!w.Receive(got, wait)) {
    throw Failure("the engine posted nothing for " + std::to_string(wait.count()) + " s while " +
                  std::string(awaited));
  }
  return got;
}

// Answers the engine's question before throwing, so that the engine has its reply when the round
// is abandoned. Each reply is the declining one for its kind of question, and the exception's text
// says what was asked.
[[noreturn]] void Refuse(WindowStandIn& w, const platform::PortMessage& got) {
  const RequestBlock q = w.block().requestBlock();
  std::string what;
  switch (got.message) {
    case INSTM_REQUEST:
      w.Answer(ANSWER_CANCEL);
      what = "question " + std::to_string(q.message()) + " ('" + std::string(q.insert(0)) + "', '" +
             std::string(q.insert(1)) + "', '" + std::string(q.insert(2)) + "'), answered Cancel";
      break;
    case INSTM_ASK_YES_NO_ALL:
      w.Answer(ANSWER_REPLACE_NO);
      what = "whether to replace " +
             std::string(w.block().record().text(language::PackageContextLayout::kQuestionFile)) +
             " although the overwrite flag is set, answered No";
      break;
    // Callers come here only after IsQuestion, so what remains is INSTM_INSERT_DISK. A message
    // added to IsQuestion needs its own case here, or it is answered and reported as a request for
    // a diskette.
    default:
      w.Answer(ANSWER_DISK_CANCEL);
      what = "for a diskette, answered Cancel";
      break;
  }
  throw Failure("the engine asked " + what);
}

bool IsQuestion(std::uint32_t message) {
  return message == INSTM_REQUEST || message == INSTM_ASK_YES_NO_ALL ||
         message == INSTM_INSERT_DISK;
}

// A look for a name that is never there: scripts/count-install-syscalls finds the action's start
// and end by it in a trace of the benchmark.
void Mark(std::string_view markerName, std::string_view which) {
  if (markerName.empty())
    return;
  const std::string name = "/" + std::string(markerName) + "-marker-" + std::string(which);
  std::ignore = ::access(name.c_str(), F_OK);  // never there: only the look counts
}

}  // namespace

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc)
      throw Failure("usage: " + std::string(argv[0]) + " [--files N] [--megabytes N] [--rounds N]");
    const std::string_view value = argv[++i];
    if (option == "--files") {
      options.shape.fileCount = ParseNumber<std::size_t>(option, value);
    } else if (option == "--megabytes") {
      // Megabytes are binary: "--megabytes 3" gives 3 << 20 = 3145728 bytes.
      options.shape.totalBytes = ParseNumber<std::uint64_t>(option, value) << 20;
    } else if (option == "--rounds") {
      options.rounds = ParseNumber<int>(option, value);
    } else {
      throw Failure("unknown option " + std::string(option));
    }
  }
  return options;
}

void ReadBulkPackage(WindowStandIn& w) {
  testing::SelectBulkProduct(w.block());
  if (w.Start(ACTION_LOAD_PACKAGE, w.dialog()) != 0)
    throw Failure("action 0 could not be started");
  const platform::PortMessage got = Next(w, kQuietWait, "reading the package (action 0)");
  if (IsQuestion(got.message))
    Refuse(w, got);
  // The first message decides: unlike TimeAction, this does not loop past other messages, so
  // anything but the catalog is a failure.
  if (got.message != INSTM_CATALOG_LOADED) {
    throw Failure("reading the package ended with message " + std::to_string(got.message) + " (" +
                  std::to_string(got.param1) + "), " + std::to_string(w.block().errorCount()) +
                  " errors listed");
  }
  testing::PrepareBulkInstall(w.block());
}

double TimeAction(WindowStandIn& w, const TimedAction& timed) {
  const std::string number = std::to_string(timed.action);
  // The marks lie outside the timed span: this one before the clock is read, the end mark after
  // the seconds are taken, so their system calls cost the engine nothing.
  Mark(timed.markerName, "start");
  const Clock::time_point start = Clock::now();
  if (w.Start(timed.action, w.dialog()) != 0)
    throw Failure("action " + number + " could not be started");
  for (bool first = true;; first = false) {
    const platform::PortMessage got =
        first ? Next(w, kFirstMessageWait, "starting action " + number + ": is it built?")
              : Next(w, kQuietWait, timed.what);
    // The end message is tested before the others. Messages that match no branch are progress:
    // they are dropped and the loop waits for the next one.
    if (got.message == timed.endMessage) {
      const double seconds = Seconds(Clock::now() - start);
      Mark(timed.markerName, "end");
      if (timed.checkResult && got.param1 != 1)
        throw Failure("action " + number + " ended with result " + std::to_string(got.param1));
      return seconds;
    }
    if (got.message == INSTM_CATALOG_LOADED) {
      // The delete dialog has marked the components and opened its progress window.
      w.Answer(ANSWER_OK);
    } else if (IsQuestion(got.message)) {
      Refuse(w, got);
    }
  }
}

// checkResult keeps its default, so a result other than 1 throws here too, and later steps never
// start from a half-done state.
void RunAction(WindowStandIn& w, std::int32_t action, std::uint32_t endMessage,
               std::string_view what) {
  std::ignore = TimeAction(w, {.action = action, .endMessage = endMessage, .what = what});
  (void)w.KillEngine();  // the engine that ended its action has nothing left to do
}

// Single quotes keep the shell from expanding anything in the path. A quote within it closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::filesystem::path& path) {
  std::string quoted = "'";
  for (const char c : path.string())
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The time includes starting the shell. The status in the message is what std::system returns, not
// the bare exit code: on Linux an exit code of 1 shows as 256.
double TimeCommand(const std::string& command) {
  const Clock::time_point start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = Seconds(Clock::now() - start);
  if (status != 0)
    throw Failure("'" + command + "' failed with status " + std::to_string(status));
  return seconds;
}

BulkScene PrepareBulkScene(WindowStandIn& w, const std::vector<BulkFile>& files,
                           std::string_view condition) {
  const platform::testing::TempMachine& machine = w.machine();
  // The copy directory is only named here, not made. With `cp -r` a target that does not exist
  // becomes the copy itself, while an existing one would receive the source as a subdirectory.
  BulkScene scene{machine.hostPath(testing::kBulkSourceDirectory), machine.hostPath("C:\\CPCOPY")};
  testing::WriteBulkFiles(scene.source, files);
  machine.writeFile(testing::kBulkPackagePath, testing::BulkPackageText(files, condition));
  ReadBulkPackage(w);
  return scene;
}

void InstallWithOldCopy(WindowStandIn& w, const BulkScene& scene, std::string_view what) {
  RunAction(w, ACTION_INSTALL, INSTM_INSTALL_ENDED, what);
  std::ignore =
      TimeCommand("/bin/cp -r " + Quoted(scene.source) + " " + Quoted(scene.copyDirectory));
}

void Settle(const std::filesystem::path& root, const std::vector<BulkFile>& files) {
  std::vector<char> buffer(std::size_t{1} << 20);
  for (const BulkFile& f : files) {
    std::ifstream in(testing::BulkHostPath(root, f.relativePath), std::ios::binary);
    // The data is dropped; only the reading counts. A file of 2.5 MiB takes three reads, and the
    // short third one sets the fail bit that ends the loop.
    do {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    } while (in);
  }
  ::sync();
}

void ExpectCopied(const std::filesystem::path& root, const std::vector<BulkFile>& files,
                  std::string_view by) {
  const std::string different = testing::FirstDifferentBulkFile(root, files);
  if (!different.empty())
    throw Failure(std::string(by) + " left " + different + " missing or different");
}

// Empty directories may stay; only other entries fail. A root that no longer exists sets ec at
// construction, so the loop is skipped and the tree counts as gone.
void ExpectGone(const std::filesystem::path& root, std::string_view by) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_directory())
      throw Failure(std::string(by) + " left " + it->path().string());
  }
}

void RunRounds(const Options& options, std::string_view command, double goal,
               RoundFunction runRound) {
  const std::vector<BulkFile> files = testing::PlanBulkProduct(options.shape);
  const std::string name(command);
  double engineTotal = 0;
  double commandTotal = 0;
  double engineBest = 0;
  double commandBest = 0;
  for (int r = 0; r < options.rounds; ++r) {
    // Rounds count from 0 here, so the command goes first in the round printed as 1, the engine in
    // round 2, and so on. An even number of rounds gives both the same share of first places.
    const Round round = runRound(files, r % 2 == 0);
    std::printf("round %d (%s first): engine %.3f s, %s %.3f s, ratio %.3f\n", r + 1,
                round.commandFirst ? name.c_str() : "engine", round.engineSeconds, name.c_str(),
                round.commandSeconds, round.engineSeconds / round.commandSeconds);
    std::fflush(stdout);
    engineTotal += round.engineSeconds;
    commandTotal += round.commandSeconds;
    // The first round seeds the minimum; compared with the initial 0, no time would ever be
    // smaller.
    engineBest = r == 0 ? round.engineSeconds : std::min(engineBest, round.engineSeconds);
    commandBest = r == 0 ? round.commandSeconds : std::min(commandBest, round.commandSeconds);
  }
  // A ratio of totals, so long rounds weigh more than short ones. With engine times of 2 s and 2 s
  // against 1 s and 4 s it is 4 / 5 = 0.8, where the mean of the rounds' ratios would be 1.25.
  const double ratio = engineTotal / commandTotal;
  std::printf("files      %zu\n", files.size());
  std::printf("bytes      %llu\n", static_cast<unsigned long long>(options.shape.totalBytes));
  std::printf("engine s   %.3f (mean of %d), %.3f (best)\n", engineTotal / options.rounds,
              options.rounds, engineBest);
  std::printf("%-10s %.3f (mean of %d), %.3f (best)\n", (name + " s").c_str(),
              commandTotal / options.rounds, options.rounds, commandBest);
  // The two best times may come from different rounds, so this can match no printed round's ratio.
  std::printf("best ratio %.3f\n", engineBest / commandBest);
  std::printf("ratio      %.3f (goal at most %.2f: %s)\n", ratio, goal,
              ratio <= goal ? "met" : "not met");
}

void InTurn(bool commandFirst, const std::function<void()>& command,
            const std::function<void()>& engine) {
  if (commandFirst) {
    command();
    engine();
  } else {
    engine();
    command();
  }
}

// Options are parsed inside the try, so a bad command line is reported like a failed round. The
// goal is only printed: a run that misses it still returns 0.
int RunBenchmark(int argc, char** argv, std::string_view name, std::string_view command,
                 double goal, RoundFunction runRound) {
  try {
    RunRounds(ParseOptions(argc, argv), command, goal, runRound);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(name.size()), name.data(), e.what());
    return 1;
  }
}

}  // namespace installer::engine::bench
