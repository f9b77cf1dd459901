// What the window program keeps for the whole process: set up by the start-up, used by the main
// window and every dialog, released by the shutdown. The program has one window thread, and its
// window and dialog procedures receive no pointer of their own, so they reach it through Program().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/event_semaphore.h"
#include "platform/res/resource_library.h"
#include "platform/shared_memory.h"
#include "platform/win/types.h"
#include "shared/component_block.h"
#include "shared/exit_library.h"
#include "shared/inst_block.h"
#include "shared/process_table.h"
#include "window/description_window.h"

namespace installer::window_program {

struct ProgramState {
  std::string prefix;        // the product prefix, "VKO"
  std::string ownDirectory;  // the program's directory, ending with "\"
  platform::res::ResourceLibrary resources;

  // Windows made by CreateMainWindow.
  platform::win::WindowHandle frame = platform::win::kNoWindow;
  platform::win::WindowHandle client = platform::win::kNoWindow;
  platform::win::WindowHandle listBox = platform::win::kNoWindow;      // id 3
  platform::win::WindowHandle emptyText = platform::win::kNoWindow;    // id 4
  platform::win::WindowHandle menuParking = platform::win::kNoWindow;  // object window VKOMBRMV
  platform::win::WindowHandle startupWait = platform::win::kNoWindow;  // dialog 420 of a start

  // The shared blocks and events through which the program drives the processing program.
  platform::SharedMemory variableMemory;
  platform::SharedMemory instBlockMemory;
  platform::SharedMemory componentBlockMemory;
  platform::EventSemaphore startEvent;
  platform::EventSemaphore answerEvent;
  shared::InstBlock block;
  shared::ComponentBlock components;
  // The processing programs started (child table) and the one running now.
  shared::ProcessorControl processors;

  // The program's own command-line options (a copy lives in the installer block).
  std::vector<std::byte> options =
      std::vector<std::byte>(shared::InstBlockLayout::kCommandLineOptionsSize);
  bool startedByFrontEnd = false;  // last argument "DLDSFIXSWLIST"
  bool hostInterfaceLoaded = false;
  shared::ExitLibraryState exitLibrary;  // the hook library and response-file exits
  // The catalogs and actions the unattended driver has started (bits 16 drive catalog, 32 host
  // catalog, 1 install, 2 update, 8 restore, 4 delete): each is started once per run.
  std::uint16_t unattendedTaken = 0;

  // Main window state.
  bool busy = true;  // until the first catalog read ends
  bool waitPointer = true;
  bool catalogRead = false;
  std::string catalogDateText;  // " ( date time )", at most 30 characters
  std::string catalogNameText;
  // The record of the product description window while it is open (it lives on the opener's
  // stack for the modal run).
  const window::DescriptionWindowParams* description = nullptr;
};

// The one state of the process.
ProgramState& Program();

}  // namespace installer::window_program
