// VKOINSTS.EXE: the installer window program.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "window_program/inst_main.h"

int main(int argc, char** argv) {
  // Only a person at a shell asks for help: answer before any window or shared object exists.
  if (std::any_of(argv + 1, argv + argc, [](std::string_view a) { return a == "--help"; })) {
    std::fputs(
        "usage: VKOINSTS.EXE [options]\n"
        "The installer window program: it lists the products of the current catalog and the\n"
        "installed products and installs, updates, restores and deletes them through the\n"
        "processing program VKOIPRCS.EXE. It runs on a Tarvo machine (TARVO_ROOT); only one copy\n"
        "runs at a time. '/?' shows the installer's help document.\n",
        stdout);
    return 0;
  }
  const std::vector<std::string> arguments(argv, argv + argc);
  platform::ExitProgram(installer::window_program::InstMain(arguments));
}
