#include "engine/unpacker_run.h"

#include "foundation/dbcs.h"
#include "foundation/product_prefix.h"
#include "foundation/variables.h"
#include "platform/process.h"

#include <tuple>

using namespace installer::foundation;

namespace installer::engine {
namespace {

bool EqualsYes(std::string_view value) {
  std::string upper(value);
  UpperCaseNls(upper);
  return upper == "YES";
}

std::string UnpackerProgram() {
  std::string directory;
  // Empty when the program has no Tarvo directory: the unpacker is then named alone.
  std::ignore = platform::ProgramDirectory(directory);
  if (!directory.empty() && directory.back() != '\\')
    directory += '\\';
  return directory + GetProductPrefix() + "IUPK2.EXE";
}

}  // namespace

std::uint16_t RunUnpacker(std::string_view packedFile, std::string_view targetDirectory,
                          std::string_view unpack, std::string& commandText,
                          std::uint16_t& exitCode) {
  exitCode = 0;
  const bool ownUnpacker = EqualsYes(unpack);
  std::string program;
  std::string arguments;
  if (ownUnpacker) {
    program = UnpackerProgram();
    std::string target(targetDirectory);
    if (target.size() < 3)
      target += '\\';  // "D:" alone would mean the drive's current directory
    // Quoted, so that a path with blanks stays one argument.
    arguments = "\"" + std::string(packedFile) + "\" \"" + target + "\"";
    commandText = program + " " + arguments;
  } else {
    (void)SubstituteVariables(unpack, commandText);
    const std::size_t blank = DbcsStrChr(commandText, ' ');
    program = commandText.substr(0, blank);
    if (blank != std::string::npos)
      arguments = commandText.substr(blank + 1);
  }

  platform::ProgramResult result;
  const platform::Error e = platform::RunProgram(program, arguments, result);
  if (platform::Failed(e)) {
    commandText = program;
    if (e == platform::Error::NotEnoughMemory)
      return kUnpackNoMemory;
    exitCode = platform::Code(e);
    return kUnpackCannotStart;
  }
  exitCode = result.result;
  if (result.abnormal)
    return kUnpackEndedAbnormally;
  if (result.result == kUnpackerDone)
    return 0;
  if (!ownUnpacker)
    return kUnpackFailed;
  switch (result.result) {
    case kUnpackerBadPack:
      return kUnpackDamaged;
    case kUnpackerTargetInUse:
      return kUnpackTargetInUse;
    default:
      return kUnpackFailed;
  }
}

}  // namespace installer::engine
