// Arbitrary bytes as a response file: the answer is one of the known ones and the options'
// texts stay terminated. User exits are left out: a file could copy itself to a command file and
// run it.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/fixed_record.h"
#include "platform/testing/temp_machine.h"
#include "shared/command_line_options.h"
#include "window_program/command_line.h"

namespace {

using OL = installer::shared::CommandLineOptionsLayout;

// Unlike assert, this still stops the program when NDEBUG is defined.
void Check(bool condition) {
  if (!condition)
    std::abort();
}

constexpr const char* kFile = "C:\\RSP\\R.RSP";

// One machine serves all inputs, so each run writes over the same response file and does not set
// up a new machine.
const platform::testing::TempMachine& Machine() {
  static const platform::testing::TempMachine machine;
  return machine;
}

// The word is looked for in any case and anywhere in the bytes, so an input that merely mentions
// it is skipped too. The cast to unsigned char matters because toupper is undefined for negative
// values.
bool NamesUserExit(std::string_view bytes) {
  std::string upper(bytes);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper.find("USEREXIT") != std::string::npos;
}

bool Terminated(const installer::foundation::FixedRecord& record,
                installer::foundation::TextField field) {
  return record.text(field).size() < field.width;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // This has to come before the file is written and run.
  if (NamesUserExit(bytes))
    return 0;
  Machine().writeFile(kFile, bytes);
  std::vector<std::byte> options(OL::kSize);
  installer::window_program::ResponseFileStop stop;
  const std::uint16_t result = installer::window_program::RunResponseFile(kFile, options, stop);
  switch (result) {
    case 0:
    case 188:
    case 207:
    case 208:
      break;
    default:
      std::abort();
  }
  // Any result other than 0 must name the file at which the run stopped.
  Check(result == 0 || !stop.fileName.empty());
  const installer::foundation::FixedRecord record(options);
  for (const installer::foundation::TextField field :
       {OL::kComponents, OL::kFileDirectory, OL::kWorkDirectory,
        installer::foundation::TextArrayField(OL::kAuxDirectory1, 17)}) {
    Check(Terminated(record, field));
  }
  for (const std::size_t choice :
       {OL::kConfigUpdate, OL::kOverwrite, OL::kSaveBackup, OL::kDeleteBackup}) {
    // The record starts zeroed, so a choice that the file does not set reads as 0 and passes.
    Check(record.i16(choice) == 0 || record.i16(choice) == 1);
  }
  const std::string_view components = record.text(OL::kComponents);
  // Up to 100 line feeds are allowed in the component list; the 101st aborts.
  Check(std::count(components.begin(), components.end(), '\n') <= 100);
  return 0;
}
