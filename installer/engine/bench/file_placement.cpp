// The install's file path against a plain host copy of the same tree: 5,000 files of 40 KB
// (200 MB), all in one directory or 100 to a directory. Each file goes the way a FILE statement
// takes it (target path, copy with its progress messages, date and attributes); the window
// program's part is a thread that takes the messages. BM_HostCopy is "cp -r" of the tree; the
// install should stay within 1.25 times its time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/action_run.h"
#include "engine/file_fetch.h"
#include "engine/file_helpers.h"
#include "engine/file_placement.h"
#include "platform/event_semaphore.h"
#include "platform/message_port.h"
#include "testing/temp_machine.h"

using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

using CL = PackageContextLayout;

constexpr int kFiles = 5000;
constexpr std::size_t kFileSize = 40 * 1000;

struct Tree {
  std::vector<std::string> names;  // relative Tarvo names, "Dnn\Fnnnn.DAT"
};

// Writes the source tree below D:\SRC once per layout.
Tree MakeTree(const platform::testing::TempMachine& machine, int perDirectory) {
  Tree tree;
  const std::string contents(kFileSize, 'x');
  for (int i = 0; i < kFiles; ++i) {
    const std::string directory = "D" + std::to_string(i / perDirectory);
    const std::string name = directory + "\\F" + std::to_string(i) + ".DAT";
    const std::filesystem::path host = machine.hostPath("D:\\SRC\\" + name);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << contents;
    tree.names.push_back(name);
  }
  return tree;
}

void RemoveTarget(const platform::testing::TempMachine& machine) {
  std::filesystem::remove_all(machine.hostPath("D:\\PROD"));
  std::filesystem::create_directories(machine.hostPath("D:\\PROD"));
}

void BM_HostCopy(benchmark::State& state) {
  platform::testing::TempMachine machine;
  MakeTree(machine, static_cast<int>(state.range(0)));
  const std::string command = "cp -r '" + machine.hostPath("D:\\SRC").string() + "' '" +
                              machine.hostPath("D:\\PROD\\COPY").string() + "'";
  for (auto _ : state) {
    state.PauseTiming();
    RemoveTarget(machine);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0)
      state.SkipWithError("cp failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles);
}
BENCHMARK(BM_HostCopy)->Arg(kFiles)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond);

// Takes the engine's messages as the window program would.
class Window {
 public:
  Window() {
    std::ignore = port_.open();  // a failed step shows as the wait for an answer running out
    // A failed step shows as the wait for an answer running out.
    std::ignore = port_.createWindow(window_);
    thread_ = std::thread([this] {
      platform::PortMessage message;
      while (!done_ && port_.receive(message, std::chrono::milliseconds(100)) !=
                           platform::Error::InvalidHandle) {
      }
    });
  }
  ~Window() {
    done_ = true;
    thread_.join();
  }
  platform::WindowHandle handle() const { return window_; }

 private:
  platform::MessagePort port_;
  platform::WindowHandle window_ = platform::kNoWindow;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

void BM_InstallFiles(benchmark::State& state) {
  platform::testing::TempMachine machine;
  const Tree tree = MakeTree(machine, static_cast<int>(state.range(0)));
  std::vector<std::byte> bytes(InstBlockLayout::kSize);
  const InstBlock block(bytes);
  PackageContext package(block.packageContextBytes());
  package.setText(CL::kFileDirectory, "D:\\PROD");
  package.setText(CL::kHostSession, "D");
  package.setSourceType(kSourceDrive);
  QuestionState questions;
  TransferState transfer;
  PlacementState placement;
  DeferralState deferral;
  EditingState editing;
  ExitLibraryState exits;
  Window window;
  const ActionRun run{block,    {},      package, questions, transfer,        placement,
                      deferral, editing, exits,   "C:\\",    window.handle(), 1};

  for (auto _ : state) {
    state.PauseTiming();
    RemoveTarget(machine);
    for (int d = 0; d * state.range(0) < kFiles; ++d)
      std::filesystem::create_directories(machine.hostPath("D:\\PROD\\D" + std::to_string(d)));
    state.ResumeTiming();
    // As the install does: the installer's own files are looked up once for the run.
    const OwnFilePlaces ownFiles = OwnFilePlacesOf(InstallerLocationsOf(block));
    for (const std::string& name : tree.names) {
      PackageStatement statement = MakeStatement(StatementId::File, 1);
      FileStatement& file = statement.file();
      file.targetName = name;
      file.date = "990101";
      file.time = "1200";
      TargetPath target;
      if (ResolveTargetPath(block, ownFiles, file, target) != 0) {
        state.SkipWithError("target refused");
        return;
      }
      const LocalTarget kind = target.isNew ? LocalTarget::New : LocalTarget::Replace;
      if (CopyPackageFile(run, target.path, "\\SRC\\" + name, "", "NO", "", "", false, kind) != 0) {
        state.SkipWithError("copy failed");
        return;
      }
      if (!ApplyFileDateTime(target.path, file.date, file.time) ||
          ApplyFileAttributes(&run, target.path, false, false) != 0) {
        state.SkipWithError("stamps failed");
        return;
      }
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles);
}
BENCHMARK(BM_InstallFiles)->Arg(kFiles)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace installer::engine
