// How fast the real processing program installs a product of many files from a drive, against
// `cp -r` of the same tree on the same host file system. The goal is an install that takes at
// most 1.25 times as long as the copy.
//
// One install of the whole product is the measurement and cannot be repeated in place, so this
// is a plain program rather than a benchmark loop. Each round makes a fresh machine, writes the
// product's sources (untimed), reads the package with action 0 (untimed), then times action 1
// from its start to the end message and `cp -r` of the source tree. Both start from the same
// state: every source file read once (in the page cache) and no dirty data of anyone's left to
// write back. Rounds alternate which of the two goes first. Afterwards both copies are compared
// byte for byte with the sources.
//
//   installer_engine_bench_install_throughput [--files N] [--megabytes N] [--rounds N]
//
// The machine lies below the temporary directory (TMPDIR chooses the file system).
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "bulk_product.h"
#include "language/package_context.h"
#include "shared/engine_protocol.h"
#include "window_stand_in.h"

using namespace installer::shared;

namespace installer::engine {
namespace {

using Clock = std::chrono::steady_clock;
using testing::BulkFile;
using testing::WindowStandIn;

// The engine posts at once when an action starts and at least once per file while it installs.
constexpr std::chrono::seconds kFirstMessageWait{20};
constexpr std::chrono::seconds kQuietWait{120};
constexpr std::string_view kCopyDirectory = "C:\\CPCOPY";
constexpr double kGoal = 1.25;

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Options {
  testing::BulkProductShape shape;
  int rounds = 2;
};

struct Round {
  bool copyFirst = false;
  double engineSeconds = 0;
  double copySeconds = 0;
};

template <typename Number>
Number ParseNumber(std::string_view option, std::string_view text) {
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value <= 0)
    throw Failure(std::string(option) + " needs a positive number, not '" + std::string(text) +
                  "'");
  return value;
}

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
      options.shape.totalBytes = ParseNumber<std::uint64_t>(option, value) << 20;
    } else if (option == "--rounds") {
      options.rounds = ParseNumber<int>(option, value);
    } else {
      throw Failure("unknown option " + std::string(option));
    }
  }
  return options;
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

void ReadPackage(WindowStandIn& w) {
  if (w.Start(ACTION_LOAD_PACKAGE, w.dialog()) != 0)
    throw Failure("action 0 could not be started");
  const platform::PortMessage got = Next(w, kQuietWait, "reading the package (action 0)");
  if (IsQuestion(got.message))
    Refuse(w, got);
  if (got.message != INSTM_CATALOG_LOADED) {
    throw Failure("reading the package ended with message " + std::to_string(got.message) + " (" +
                  std::to_string(got.param1) + "), " + std::to_string(w.block().errorCount()) +
                  " errors listed");
  }
}

// A look for a name that is never there: scripts/count-install-syscalls finds the install's
// start and end by it in a trace of the benchmark.
void Mark(const char* name) {
  std::ignore = ::access(name, F_OK);
}

double TimeInstall(WindowStandIn& w) {
  Mark("/install-throughput-marker-start");
  const Clock::time_point start = Clock::now();
  if (w.Start(ACTION_INSTALL, w.dialog()) != 0)
    throw Failure("action 1 could not be started");
  for (bool first = true;; first = false) {
    const platform::PortMessage got =
        first ? Next(w, kFirstMessageWait, "starting the install (action 1): is it built?")
              : Next(w, kQuietWait, "installing");
    if (got.message == INSTM_INSTALL_ENDED) {
      const double seconds = Seconds(Clock::now() - start);
      Mark("/install-throughput-marker-end");
      if (got.param1 != 1)
        throw Failure("the install ended with result " + std::to_string(got.param1));
      return seconds;
    }
    if (IsQuestion(got.message))
      Refuse(w, got);
  }
}

std::string Quoted(const std::filesystem::path& path) {
  std::string quoted = "'";
  for (const char c : path.string())
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

double TimeCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::string command = "/bin/cp -r " + Quoted(from) + " " + Quoted(to);
  const Clock::time_point start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = Seconds(Clock::now() - start);
  if (status != 0)
    throw Failure("'" + command + "' failed with status " + std::to_string(status));
  return seconds;
}

// Every source file read once, and nothing left for the kernel to write back that one of the
// two timed copies would otherwise pay for.
void Settle(const std::filesystem::path& root, const std::vector<BulkFile>& files) {
  std::vector<char> buffer(std::size_t{1} << 20);
  for (const BulkFile& f : files) {
    std::ifstream in(testing::BulkHostPath(root, f.relativePath), std::ios::binary);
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

Round RunRound(const std::vector<BulkFile>& files, bool copyFirst) {
  WindowStandIn w;
  const platform::testing::TempMachine& machine = w.machine();
  const std::filesystem::path source = machine.hostPath(testing::kBulkSourceDirectory);
  testing::WriteBulkFiles(source, files);
  machine.writeFile(testing::kBulkPackagePath, testing::BulkPackageText(files));
  testing::SelectBulkProduct(w.block());
  ReadPackage(w);
  testing::PrepareBulkInstall(w.block());

  Round round;
  round.copyFirst = copyFirst;
  const auto copy = [&] {
    Settle(source, files);
    round.copySeconds = TimeCopy(source, machine.hostPath(kCopyDirectory));
  };
  const auto install = [&] {
    Settle(source, files);
    round.engineSeconds = TimeInstall(w);
  };
  if (copyFirst) {
    copy();
    install();
  } else {
    install();
    copy();
  }
  ExpectCopied(machine.hostPath(testing::kBulkFileDirectory), files, "the install");
  ExpectCopied(machine.hostPath(kCopyDirectory), files, "cp -r");
  return round;
}

int Run(const Options& options) {
  const std::vector<BulkFile> files = testing::PlanBulkProduct(options.shape);
  double engineTotal = 0;
  double copyTotal = 0;
  for (int r = 0; r < options.rounds; ++r) {
    const Round round = RunRound(files, r % 2 == 0);
    std::printf("round %d (%s first): engine %.3f s, cp %.3f s, ratio %.3f\n", r + 1,
                round.copyFirst ? "cp" : "engine", round.engineSeconds, round.copySeconds,
                round.engineSeconds / round.copySeconds);
    std::fflush(stdout);
    engineTotal += round.engineSeconds;
    copyTotal += round.copySeconds;
  }
  const double ratio = engineTotal / copyTotal;
  std::printf("files      %zu\n", files.size());
  std::printf("bytes      %llu\n", static_cast<unsigned long long>(options.shape.totalBytes));
  std::printf("engine s   %.3f (mean of %d)\n", engineTotal / options.rounds, options.rounds);
  std::printf("cp -r s    %.3f (mean of %d)\n", copyTotal / options.rounds, options.rounds);
  std::printf("ratio      %.3f (goal at most %.2f: %s)\n", ratio, kGoal,
              ratio <= kGoal ? "met" : "not met");
  return 0;
}

}  // namespace
}  // namespace installer::engine

int main(int argc, char** argv) {
  try {
    return installer::engine::Run(installer::engine::ParseOptions(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "install_throughput: %s\n", e.what());
    return 1;
  }
}
