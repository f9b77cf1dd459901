// TALVIREN.EXE: the profile editor.
#include <cstdint>

#include "editor/windows/editor_main.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  // The result reaches a Tarvo program that started the editor in full.
  platform::ExitProgram(static_cast<std::uint16_t>(editor::app::windows::TalvirenMain(argc, argv)));
}
