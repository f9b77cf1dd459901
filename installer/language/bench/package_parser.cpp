// Parse throughput of a generated package: FILE statements with conditions spread over 10
// components. The argument is the number of FILE statements; the cost per byte should stay flat
// as it grows.
#include <benchmark/benchmark.h>

#include <string>

#include "language/package_parser.h"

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
  for (auto _ : state) {
    context.setComponentCount(0);  // as every read of a file starts
    const int result =
        installer::language::ParsePackageText(package, "BENCH.PKG", context, errors, false, false);
    benchmark::DoNotOptimize(result);
    if (result != 0)
      state.SkipWithError("the generated package did not read cleanly");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(package.size()));
  state.counters["statements"] = static_cast<double>(context.statements.size());
}
BENCHMARK(BM_ParsePackage)->Arg(5000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace
