// Package-file values of any form, read for every source type.
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <string_view>

#include "front_end/installed_product.h"

// Passes each whole input to PackageFilePathPart under four source types and discards the results,
// so only a crash or sanitizer report counts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes carry no terminator; size alone bounds the view.
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  using installer::foundation::SourceType;
  for (const SourceType type :
       {SourceType::Jq, SourceType::Kro, SourceType::Zro, SourceType::Drive})
    std::ignore = installer::front_end::PackageFilePathPart(type, value);
  return 0;
}
