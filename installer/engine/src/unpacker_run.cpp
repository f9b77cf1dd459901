#include "engine/unpacker_run.h"

#include <array>
#include <tuple>

#include "foundation/dbcs.h"
#include "foundation/product_prefix.h"
#include "foundation/variables.h"
#include "platform/path.h"
#include "platform/process.h"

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

// Where the program name of a command ends: at its first blank (a double-byte blank too), or
// at its end.
std::size_t ProgramNameEnd(std::string_view command, std::size_t& blankLength) {
  for (std::size_t at = 0; at < command.size();) {
    blankLength = static_cast<std::size_t>(BlankLengthAt(command.substr(at)));
    if (blankLength != 0)
      return at;
    at += DbcsByteType(command, at) == DbcsKind::Lead ? 2 : 1;
  }
  blankLength = 0;
  return command.size();
}

std::uint16_t StartFailure(platform::Error e, std::string_view program, std::string& commandText,
                           std::uint16_t& exitCode) {
  commandText = program;
  if (e == platform::Error::NotEnoughMemory)
    return kUnpackNoMemory;
  exitCode = platform::Code(e);
  return kUnpackCannotStart;
}

std::uint16_t OwnUnpackerResult(std::uint16_t exitCode) {
  switch (exitCode) {
    case kUnpackerDone:
      return 0;
    case kUnpackerBadPack:
      return kUnpackDamaged;
    case kUnpackerTargetInUse:
      return kUnpackTargetInUse;
    default:
      return kUnpackFailed;
  }
}

}  // namespace

std::uint16_t RunUnpacker(std::string_view packedFile, std::string_view targetDirectory,
                          std::string_view unpack, std::string& commandText,
                          std::uint16_t& exitCode) {
  exitCode = 0;
  const bool ownUnpacker = EqualsYes(unpack);
  std::string program;
  platform::ProgramResult result;
  platform::Error e = platform::Error::None;
  if (ownUnpacker) {
    program = UnpackerProgram();
    std::string target(targetDirectory);
    if (target.size() < 3)
      target += '\\';  // "D:" alone would mean the drive's current directory
    // Two arguments whatever the paths hold: a blank or a quote in a name never splits it.
    const std::array<std::string, 2> arguments{std::string(packedFile), target};
    commandText = program + " " + arguments[0] + " " + arguments[1];
    e = platform::RunProgram(program, arguments, result);
  } else {
    // A command that grew too long keeps what was built; starting it then fails and says so.
    std::ignore = SubstituteVariables(unpack, commandText);
    std::size_t blankLength = 0;
    const std::size_t end = ProgramNameEnd(commandText, blankLength);
    program = commandText.substr(0, end);
    const std::string_view arguments = std::string_view(commandText).substr(end + blankLength);
    e = platform::RunProgram(program, arguments, result);
  }
  // The unpacker made and replaced names of its own.
  platform::OthersMayHaveChangedNames();
  if (platform::Failed(e))
    return StartFailure(e, program, commandText, exitCode);
  exitCode = result.result;
  if (result.abnormal)
    return kUnpackEndedAbnormally;
  if (!ownUnpacker)
    return result.result == 0 ? 0 : kUnpackFailed;
  return OwnUnpackerResult(result.result);
}

}  // namespace installer::engine
