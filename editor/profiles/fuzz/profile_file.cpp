// Arbitrary bytes as the contents of an access-profile file. Whatever loads must encode again
// (unless an entry is too long for one record) and load back to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "profiles/profile_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const editor::profiles::ProfileLoad load =
      editor::profiles::LoadProfile(std::as_bytes(std::span(data, size)));
  if (load.endOffset > size) {
    std::abort();
  }

  std::string contents;
  if (!editor::profiles::EncodeProfile(load.entries, contents).encoded) {
    return 0;
  }
  const editor::profiles::ProfileLoad again =
      editor::profiles::LoadProfile(std::as_bytes(std::span(contents.data(), contents.size())));
  if (!again.complete() || again.entries != load.entries || again.endOffset != contents.size()) {
    std::abort();
  }
  return 0;
}
