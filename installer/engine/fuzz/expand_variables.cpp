// Arbitrary bytes as a description file whose variables are expanded in place.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/edited_files.h"
#include "foundation/variables.h"
#include "platform/testing/temp_machine.h"

namespace {

// Aborts in every build type, unlike assert, which NDEBUG would remove.
void Check(bool condition) {
  if (!condition)
    std::abort();
}

constexpr const char* kFile = "C:\\PROD\\A.MIF";

const platform::testing::TempMachine& Machine() {
  // Built on the first input and kept for the rest of the process, so all inputs share one
  // machine.
  static const platform::testing::TempMachine machine(
      {platform::DriveConfig{'C', {}, platform::DriveKind::Fixed, "SYSTEM"}}, 'C', 932, 81);
  return machine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const platform::testing::TempMachine& machine = Machine();
  // Set once, on the first input. The sign count below relies on these values: one holding "%"
  // could add signs to the file.
  static const bool variablesSet = installer::foundation::SetVariable("A", "C:\\X") == 1 &&
                                   installer::foundation::SetVariable("EMPTY", "") == 1;
  Check(variablesSet);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Written again for each input, because the expansion edits the file in place.
  machine.writeFile(kFile, bytes);
  Check(installer::engine::ExpandVariablesInFile(nullptr, kFile) == 0);
  const std::string after = machine.readFile(kFile);
  // Values hold no "%", so expansion only ever removes signs; without a sign nothing changes.
  Check(std::count(after.begin(), after.end(), '%') <= std::count(bytes.begin(), bytes.end(), '%'));
  // The whole content is compared, so zero bytes and odd line ends must survive too, and an empty
  // input must stay empty.
  if (bytes.find('%') == std::string_view::npos)
    Check(after == bytes);
  return 0;
}
