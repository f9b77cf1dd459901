// The command line over any arguments (the input split at NUL bytes): the answer is one of the
// known ones, the record's texts stay terminated and only known flags are set. Messages are
// answered unseen, as in an unattended run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/fixed_record.h"
#include "platform/win/message_box.h"
#include "shared/command_line_options.h"
#include "window/kit_context.h"
#include "window_program/command_line.h"

namespace {

using OL = installer::shared::CommandLineOptionsLayout;

// The static record is built on the first call and lives until the program ends, so the kit's
// options stay valid from one input to the next.
std::vector<std::byte>& UnattendedOptions() {
  static std::vector<std::byte> options = [] {
    std::vector<std::byte> record(OL::kSize);
    installer::foundation::FixedRecord(record).setU16(OL::kFlags, OL::kFlagNonInteractive);
    return record;
  }();
  return options;
}

// A text as long as its field would mean that no byte was left for the terminating NUL.
bool Terminated(const installer::foundation::FixedRecord& record,
                installer::foundation::TextField field) {
  return record.text(field).size() < field.width;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  installer::window::WindowKit().options = UnattendedOptions();
  platform::win::SetBoxResponder(
      [](const platform::win::BoxRequest&) { return platform::win::BoxAnswer::Ok; });

  std::vector<std::string> arguments;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  // The comparison includes the end of the input, so empty input gives one empty argument and a
  // NUL at the end gives an empty last one. For "A", NUL the pieces are "A" at 0 and "" at 2;
  // start then becomes 3 and the loop ends.
  while (start <= input.size()) {
    // Without a further NUL, find answers npos, which min turns into the end of the input.
    const std::size_t end = std::min(input.find('\0', start), input.size());
    arguments.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }

  // A new zeroed record for each input keeps one run's flags and texts out of the next.
  std::vector<std::byte> options(OL::kSize);
  const int result =
      installer::window_program::ParseCommandLine(platform::win::kNoWindow, arguments, options);
  switch (result) {
    case 0:
    case installer::window_program::kHelpShown:
    case 203:
    case 204:
    case 220:
    case 237:
      break;
    default:
      __builtin_trap();
  }
  const installer::foundation::FixedRecord record(options);
  for (const installer::foundation::TextField field :
       {OL::kCatalogSession, OL::kCatalog, OL::kProduct, OL::kSourceDirectory, OL::kTargetDirectory,
        OL::kTargetConfigSys, OL::kResponseFile, OL::kResponseDirectory, OL::kErrorLog,
        OL::kHistoryLog, OL::kProgramDirectory}) {
    if (!Terminated(record, field))
      __builtin_trap();
  }
  const std::uint16_t known = OL::kFlagNonInteractive | OL::kFlagWindowPosition;
  if ((record.u16(OL::kFlags) & ~known) != 0)
    __builtin_trap();
  // The coordinates are checked only when the flag says that a position was given; then neither
  // may be negative.
  if ((record.u16(OL::kFlags) & OL::kFlagWindowPosition) != 0 &&
      (record.i16(OL::kWindowX) < 0 || record.i16(OL::kWindowY) < 0)) {
    __builtin_trap();
  }
  return 0;
}
