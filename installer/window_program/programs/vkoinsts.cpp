// VKOINSTS.EXE: the installer window program.
#include <string>
#include <vector>

#include "platform/process.h"
#include "window_program/inst_main.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  platform::ExitProgram(installer::window_program::InstMain(arguments));
}
