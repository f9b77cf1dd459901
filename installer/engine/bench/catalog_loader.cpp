// The duplicate check of a catalog read: every PACKAGE statement against every other one. The
// argument is the number of PACKAGE statements (all different products); the cost per statement
// should stay flat as it grows.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/catalog_loader.h"

namespace {

std::string GenerateCatalog(int products) {
  std::string text = "CATALOG NAME='Everything', DESCRIPTION='All products'\n";
  for (int i = 0; i < products; ++i) {
    const std::string n = std::to_string(i);
    text += "PACKAGE NAME='Product " + n + "', NUMBER='5765-" + n +
            "', FEATURE='0000', VRM='010000', PACKAGEFILE='P" + n + ".PKG', SIZE=1000\n";
  }
  return text;
}

void BM_CheckDuplicatePackages(benchmark::State& state) {
  const int products = static_cast<int>(state.range(0));
  std::vector<std::byte> bytes(installer::shared::InstBlockLayout::kSize);
  const installer::shared::InstBlock block{bytes};
  installer::language::PackageContext context{block.packageContextBytes()};
  installer::language::PackageErrorList errors;
  if (installer::language::ParsePackageText(GenerateCatalog(products), "BENCH.ICF", context, errors,
                                            false, true) != 0) {
    state.SkipWithError("the generated catalog did not read cleanly");
    return;
  }
  for (auto _ : state) {
    const int result =
        installer::engine::CheckDuplicatePackages(context.statements, block, "BENCH.ICF");
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * products);
}
BENCHMARK(BM_CheckDuplicatePackages)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
