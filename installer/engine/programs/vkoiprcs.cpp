// VKOIPRCS.EXE: the processing program.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "engine/engine_main.h"

int main(int argc, char** argv) {
  // Only a person at a shell asks for help: answer before any shared object is opened.
  if (std::any_of(argv + 1, argv + argc, [](std::string_view a) { return a == "--help"; })) {
    std::fputs(
        "usage: VKOIPRCS.EXE takes no arguments: the installer window program starts it and\n"
        "hands it its work.\n",
        stdout);
    return 0;
  }
  return installer::engine::EngineMain(argc, argv);
}
