#include "platform/ini_profile.h"

#include <benchmark/benchmark.h>

#include <string>
#include <tuple>

#include "testing/temp_machine.h"

namespace {

constexpr std::string_view kPath = "C:\\BENCH.INI";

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

}  // namespace
