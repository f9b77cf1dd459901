// The profile editor's save of every user: SettingsStore::saveAllUsers over an editor INI that
// already holds the same users (what the editor does when the user container is saved), timed
// against the aim (10 ms for 5,000 users, 100 ms for 50,000) and against a plain write of the
// INI's bytes to a new file, flushed to disk like the save's commit.
//
// Each round is timed alone; the counters give the minimum and the median of the rounds, so that
// a host busy with other work shows in the median and less in the minimum. `save_over_target`
// (the minimum save over the aim) is at most 1 when the aim is met. `allocations_per_user` counts
// the heap allocations of the timed saves and `page_faults_per_save` the memory pages they touched
// for the first time: figures that other work on the host does not blur.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "editor/login_parameters.h"
#include "editor/record_cipher.h"
#include "editor/settings_store.h"
#include "editor/user_object.h"
#include "platform/filesystem.h"
#include "platform/path.h"
#include "testing/temp_machine.h"

namespace {

std::atomic<std::uint64_t> allocationCount{0};

}  // namespace

// Every allocation of the program comes through here, so the saves' ones can be counted. Kept out
// of line: inlined, the compiler takes the free() for a mismatch with the new it cannot see.
[[gnu::noinline]] void* operator new(std::size_t size) {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size))
    return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept {
  std::free(block);
}
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace {

using editor::app::LoginParameters;
using editor::app::UserObject;

constexpr std::string_view kIniPath = "C:\\ADMIN\\TALVIREN.INI";

// A user as the editor keeps many of them: password, card, workplace, icon and one login record;
// every 100th one an administrator.
std::unique_ptr<UserObject> MakeUser(int number) {
  auto user = std::make_unique<UserObject>();
  const std::string name = "USER" + std::to_string(number);
  user->setName(name);
  user->setPassword("pw" + std::to_string(number * 7919));
  user->setCardCode("CARD-" + std::to_string(number));
  user->setDesktop("Office");
  user->setIconPosition(number % 640, number % 480);
  user->setAdministrator(number % 100 == 0);
  auto login = std::make_unique<LoginParameters>("LAN");
  login->setField(LoginParameters::Field::LoginName, name);
  login->setField(LoginParameters::Field::Password, "lan" + std::to_string(number));
  login->setField(LoginParameters::Field::Domain, "HEADOFFICE");
  user->addLogin(std::move(login));
  return user;
}

// Minor page faults of the process so far: pages it touched first.
long PageFaults() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double Minimum(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// Writes `bytes` to a new file and flushes it to disk; the seconds it took, or a negative value.
double PlainWriteSeconds(const std::filesystem::path& path, const std::string& bytes) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const bool written =
      fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
      ::fsync(fd) == 0;
  if (fd >= 0)
    ::close(fd);
  // A new file is durable only once its directory is: the save syncs both.
  const int directory = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = directory >= 0 && ::fsync(directory) == 0;
  if (directory >= 0)
    ::close(directory);
  const auto end = Clock::now();
  return written && synced ? std::chrono::duration<double>(end - start).count() : -1;
}

void BM_SaveAllUsers(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int count = static_cast<int>(state.range(0));
  const double targetMs = count <= 5000 ? 10.0 : 100.0;
  platform::testing::TempMachine machine;
  for (const char* directory : {"C:\\TRV", "C:\\TRV\\SYSTEM", "C:\\ADMIN"}) {
    if (platform::Failed(platform::CreateDirectory(directory))) {
      state.SkipWithError("no directories");
      return;
    }
  }
  std::vector<std::unique_ptr<UserObject>> owned;
  std::vector<const UserObject*> users;
  for (int i = 0; i < count; ++i) {
    owned.push_back(MakeUser(i));
    users.push_back(owned.back().get());
  }
  editor::app::SettingsStore store(kIniPath);
  if (!store.saveAllUsers(users, editor::app::kDefaultCipherKey)) {
    state.SkipWithError("first save failed");
    return;
  }
  platform::ResolvedPath resolved;
  if (platform::Failed(platform::ResolvePath(kIniPath, resolved))) {
    state.SkipWithError("no path");
    return;
  }
  const std::filesystem::path plainPath = resolved.hostPath.string() + ".plain";

  std::vector<double> saveMs;
  std::vector<double> plainMs;
  std::uint64_t saveAllocations = 0;
  long savePageFaults = 0;
  for (auto _ : state) {
    const std::uint64_t allocationsBefore = allocationCount.load();
    const long faultsBefore = PageFaults();
    const auto start = Clock::now();
    const bool saved = store.saveAllUsers(users, editor::app::kDefaultCipherKey);
    const auto end = Clock::now();
    savePageFaults += PageFaults() - faultsBefore;
    saveAllocations += allocationCount.load() - allocationsBefore;
    if (!saved) {
      state.SkipWithError("save failed");
      return;
    }
    state.PauseTiming();
    std::ifstream in(resolved.hostPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const double plain = PlainWriteSeconds(plainPath, bytes);
    state.ResumeTiming();
    if (plain < 0) {
      state.SkipWithError("plain write failed");
      return;
    }
    saveMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    plainMs.push_back(plain * 1e3);
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
  }
  state.counters["users"] = count;
  state.counters["allocations_per_user"] =
      saveMs.empty() ? 0 : static_cast<double>(saveAllocations) / saveMs.size() / count;
  state.counters["page_faults_per_save"] =
      saveMs.empty() ? 0 : static_cast<double>(savePageFaults) / saveMs.size();
  state.counters["save_ms_min"] = Minimum(saveMs);
  state.counters["save_ms_median"] = Median(saveMs);
  state.counters["plain_write_ms_min"] = Minimum(plainMs);
  state.counters["plain_write_ms_median"] = Median(plainMs);
  state.counters["target_ms"] = targetMs;
  state.counters["save_over_target"] = Minimum(saveMs) / targetMs;
  state.counters["median_over_target"] = Median(saveMs) / targetMs;
}
BENCHMARK(BM_SaveAllUsers)->Arg(5000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAllUsers)->Arg(50000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
