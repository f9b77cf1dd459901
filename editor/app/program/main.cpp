// TALVIREN.EXE: the profile editor.
#include <QApplication>
#include <cstdint>
#include <memory>

#include "editor/windows/editor_main.h"
#include "editor/windows/exception_reporter.h"
#include "first_window_end.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  // The application is made before the editor's start only for a run that ends after the first
  // window: it watches every window from the start.
  std::unique_ptr<editor::app::windows::EditorApplication> application;
  editor::app::program::FirstWindowEnd firstWindowEnd;
  if (editor::app::program::FirstWindowEnd::requested()) {
    application = std::make_unique<editor::app::windows::EditorApplication>(argc, argv);
    application->installEventFilter(&firstWindowEnd);
  }
  const int result = editor::app::windows::TalvirenMain(argc, argv);
  application.reset();
  // The result reaches a Tarvo program that started the editor in full.
  platform::ExitProgram(static_cast<std::uint16_t>(result));
}
