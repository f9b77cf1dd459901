#include "platform/ini_profile.h"

#include <benchmark/benchmark.h>

#include <string>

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
    if (profile.open(kPath) != platform::Error::None) {
      state.SkipWithError("open failed");
      return;
    }
    for (int i = 0; i < 10000; ++i) {
      profile.write("Application" + std::to_string(i % 100), KeyName(i),
                    "value of key " + std::to_string(i));
    }
    if (profile.close() != platform::Error::None) {
      state.SkipWithError("close failed");
      return;
    }
  }
  for (auto _ : state) {
    platform::IniProfile profile;
    profile.open(kPath);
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
    profile.open(kPath);
    for (int i = 0; i < 1000; ++i) {
      profile.write("Application", KeyName(i), "round " + std::to_string(round));
    }
    if (profile.close() != platform::Error::None) {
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
    profile.open(kPath);
    for (int i = 0; i < 25000; ++i) {
      profile.write("Application" + std::to_string(i % 250), KeyName(i), "value");
    }
    if (profile.close() != platform::Error::None) {
      state.SkipWithError("close failed");
      return;
    }
  }
}
BENCHMARK(BM_TwentyFiveThousandKeysOneSave)->Unit(benchmark::kMillisecond);

}  // namespace
