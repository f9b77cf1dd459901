#include "platform/ini_profile.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

#include "platform/path.h"

#include "testing/temp_machine.h"

namespace {

constexpr std::string_view kPath = "C:\\BENCH.INI";

// A new file is durable only once its directory is: the save syncs both, and so does the plain
// write it is set against.
bool SyncDirectory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0)
    ::close(fd);
  return synced;
}

std::string KeyName(int i) {
  return "Key" + std::to_string(i);
}

// 10,000 keys in 100 applications, then each iteration opens the file and reads one key.
void BM_OpenLargeProfileAndReadOneKey(benchmark::State& state) {
  platform::testing::TempMachine machine;
  {
    platform::IniProfile profile;
    if (platform::Failed(profile.open(kPath))) {
      state.SkipWithError("open failed");
      return;
    }
    for (int i = 0; i < 10000; ++i) {
      // Names and values are valid: a write only fails when the open did, and close() reports it.
      std::ignore = profile.write("Application" + std::to_string(i % 100), KeyName(i),
                                  "value of key " + std::to_string(i));  // shows in close()
    }
    if (platform::Failed(profile.close())) {
      state.SkipWithError("close failed");
      return;
    }
  }
  for (auto _ : state) {
    platform::IniProfile profile;
    std::ignore = profile.open(kPath);  // the set-up above opened the same file
    auto value = profile.read("Application42", KeyName(4242));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_OpenLargeProfileAndReadOneKey)->Unit(benchmark::kMicrosecond);

// 1,000 writes through one open profile, committed by close: one file replacement.
void BM_ThousandWritesThenClose(benchmark::State& state) {
  platform::testing::TempMachine machine;
  int round = 0;
  for (auto _ : state) {
    platform::IniProfile profile;
    std::ignore = profile.open(kPath);  // a failed open or write shows in close()
    for (int i = 0; i < 1000; ++i) {
      std::ignore = profile.write("Application", KeyName(i),
                                  "round " + std::to_string(round));  // shows in close()
    }
    if (platform::Failed(profile.close())) {
      state.SkipWithError("close failed");
      return;
    }
    ++round;
  }
}
BENCHMARK(BM_ThousandWritesThenClose)->Unit(benchmark::kMillisecond);

// 25,000 keys saved by one close.
void BM_TwentyFiveThousandKeysOneSave(benchmark::State& state) {
  platform::testing::TempMachine machine;
  for (auto _ : state) {
    platform::IniProfile profile;
    std::ignore = profile.open(kPath);  // a failed open or write shows in close()
    for (int i = 0; i < 25000; ++i) {
      std::ignore = profile.write("Application" + std::to_string(i % 250), KeyName(i),
                                  "value");  // shows in close()
    }
    if (platform::Failed(profile.close())) {
      state.SkipWithError("close failed");
      return;
    }
  }
}
BENCHMARK(BM_TwentyFiveThousandKeysOneSave)->Unit(benchmark::kMillisecond);

// One save of 25,000 keys -- the commit by close(), which encodes the profile, writes a temporary,
// flushes it to disk and renames it over the file -- set against a plain write of the same bytes
// to a new file, flushed to disk as well (the file and its directory). Timed in turns;
// `save_over_plain_write` is their ratio. `changes_ms` is the time of the 25,000 writes into the
// open profile before the save.
void BM_SaveAgainstPlainWrite(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  platform::testing::TempMachine machine;
  platform::ResolvedPath resolved;
  if (platform::Failed(platform::ResolvePath(kPath, resolved))) {
    state.SkipWithError("no path");
    return;
  }
  const std::filesystem::path plainPath = resolved.hostPath.string() + ".plain";
  double changeSeconds = 0;
  double saveSeconds = 0;
  double plainSeconds = 0;
  int round = 0;
  for (auto _ : state) {
    const auto changing = Clock::now();
    Clock::time_point start;
    {
      platform::IniProfile profile;
      // A failed open or write shows in close().
      std::ignore = profile.open(kPath);
      const std::string value = "round " + std::to_string(round++);
      for (int i = 0; i < 25000; ++i) {
        std::ignore = profile.write("Application" + std::to_string(i % 250), KeyName(i),
                                    value);  // shows in close()
      }
      start = Clock::now();
      if (platform::Failed(profile.close())) {
        state.SkipWithError("close failed");
        return;
      }
    }
    const auto saved = Clock::now();
    state.PauseTiming();
    std::ifstream in(resolved.hostPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    state.ResumeTiming();
    const auto plainStart = Clock::now();
    const int fd = ::open(plainPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written =
        fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
        ::fsync(fd) == 0 && SyncDirectory(plainPath.parent_path());
    if (fd >= 0)
      ::close(fd);
    const auto plainEnd = Clock::now();
    if (!written) {
      state.SkipWithError("plain write failed");
      return;
    }
    changeSeconds += std::chrono::duration<double>(start - changing).count();
    saveSeconds += std::chrono::duration<double>(saved - start).count();
    plainSeconds += std::chrono::duration<double>(plainEnd - plainStart).count();
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["changes_ms"] = changeSeconds / rounds * 1e3;
  state.counters["save_ms"] = saveSeconds / rounds * 1e3;
  state.counters["plain_write_ms"] = plainSeconds / rounds * 1e3;
  state.counters["save_over_plain_write"] = plainSeconds > 0 ? saveSeconds / plainSeconds : 0;
}
BENCHMARK(BM_SaveAgainstPlainWrite)->Unit(benchmark::kMillisecond);

}  // namespace
