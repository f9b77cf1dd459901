// Parse throughput of a generated package: FILE statements with conditions spread over 10
// components. The argument is the number of FILE statements; the cost per byte should stay flat
// as it grows. Every allocation of the program is counted, so each run also reports the peak of
// heap bytes a read holds and what one statement record costs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include "language/package_parser.h"

namespace {

// A header in front of every block keeps its size, so frees can be counted without asking the
// C library.
constexpr std::size_t kHeader = alignof(std::max_align_t);

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void* CountedAllocate(std::size_t size) noexcept {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr)
    return nullptr;
  *static_cast<std::size_t*>(block) = size;
  const std::size_t live = g_live.fetch_add(size, std::memory_order_relaxed) + size;
  std::size_t peak = g_peak.load(std::memory_order_relaxed);
  while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  return static_cast<char*>(block) + kHeader;
}

void CountedFree(void* pointer) noexcept {
  if (pointer == nullptr)
    return;
  void* block = static_cast<char*>(pointer) - kHeader;
  g_live.fetch_sub(*static_cast<std::size_t*>(block), std::memory_order_relaxed);
  std::free(block);
}

void* AllocateOrThrow(std::size_t size) {
  void* p = CountedAllocate(size);
  if (p == nullptr)
    throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) {
  return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
  return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocate(size);
}
void operator delete(void* p) noexcept {
  CountedFree(p);
}
void operator delete[](void* p) noexcept {
  CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
  CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  CountedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  CountedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  CountedFree(p);
}

namespace {

std::string GeneratePackage(int files) {
  std::string text =
      "PATH FILE='C:\\APP', WORK='C:\\APP\\WORK', FILELABEL='Files'\n"
      "OPTIONS SUCCESSINSMSG='Installed.'\n";
  const int perComponent = files / 10;
  for (int c = 0; c < 10; ++c) {
    text += "* component " + std::to_string(c) + "\n";
    text += "COMPONENT NAME='Component " + std::to_string(c) + "', ID='C" + std::to_string(c) +
            "', SIZE=123456, DEFERWHEN='NEVER', DESCRIPTION='Part of the product'\n";
    for (int f = 0; f < perComponent; ++f) {
      const std::string n = std::to_string(c * perComponent + f);
      text += "FILE NAME='F" + n + ".DLL', PWS='BIN\\F" + n + ".DLL', PWSPATH='FILE',\n";
      text += "     SOURCE='PKG\\F" + n + ".DL_', SIZE=" + std::to_string(1000 + f) +
              ", DATE='990615', TIME='1230',\n";
      text += "     WHEN='(EXIST && OUTOFDATE) || NOTEXIST || %VKOIFORCE% == \"YES\"',\n";
      text += "     EXITWHEN='iu', UNPACK='YES'\n";
    }
  }
  return text;
}

void BM_ParsePackage(benchmark::State& state) {
  const std::string package = GeneratePackage(static_cast<int>(state.range(0)));
  installer::language::PackageContext context;
  installer::language::PackageErrorList errors;
  std::size_t peakHeld = 0;
  for (auto _ : state) {
    installer::language::FreeStatements(context.statements);  // outside the peak of this read
    const std::size_t before = g_live.load();
    g_peak.store(before);
    context.setComponentCount(0);  // as every read of a file starts
    const int result =
        installer::language::ParsePackageText(package, "BENCH.PKG", context, errors, false, false);
    benchmark::DoNotOptimize(result);
    if (result != 0)
      state.SkipWithError("the generated package did not read cleanly");
    peakHeld = std::max(peakHeld, g_peak.load() - before);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(package.size()));
  const auto statements = static_cast<double>(context.statements.size());
  state.counters["statements"] = statements;
  state.counters["text_bytes"] = static_cast<double>(package.size());
  state.counters["peak_heap"] = static_cast<double>(peakHeld);
  state.counters["heap_per_statement"] = static_cast<double>(peakHeld) / statements;
  state.counters["text_per_statement"] = static_cast<double>(package.size()) / statements;
}
BENCHMARK(BM_ParsePackage)->Arg(5000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace
