// Command lines as the next-start runner splits them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "machine/next_start.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::size_t letters = 0;
  for (const auto& word : tools::machine::SplitCommandLine(line))
    letters += word.size();
  // Splitting may drop blanks and quotes but must not add letters; the trap makes the fuzzer
  // report an input that breaks this.
  if (letters > size)
    __builtin_trap();
  return 0;
}
