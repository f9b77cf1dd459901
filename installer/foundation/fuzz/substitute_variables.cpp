// Package texts name variables between percent signs: substitution of any text must stay
// within its limits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/variables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string output;
  const int result = installer::foundation::SubstituteVariables(
      std::string_view(reinterpret_cast<const char*>(data), size), output);
  if (output.size() > installer::foundation::kSubstituteLimit)
    __builtin_trap();
  if (result != 0 && result != -1)
    __builtin_trap();
  return 0;
}
