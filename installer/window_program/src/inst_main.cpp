#include "window_program/inst_main.h"

#include "shared/result_classes.h"

namespace installer::window_program {

std::uint16_t ProgramExitCode(std::uint32_t overallResult) {
  if (shared::IsCodeGroupFD00(overallResult))
    return static_cast<std::uint16_t>(overallResult & 0xFF);
  return static_cast<std::uint16_t>(overallResult);
}

std::uint16_t InstMain(std::span<const std::string> /*arguments*/) {
  return kStartUpFailed;
}

int CreateMainWindow() {
  return 0;
}

}  // namespace installer::window_program
