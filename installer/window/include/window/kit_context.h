// What the window kit reads of the program that uses it: the program's own command-line options,
// the installer block, the resource library, the main frame window and the unattended driver's
// end step. The program's start-up fills it in as each of them comes into being; until then the
// kit behaves as for a program that has none of them (no options: interactive, no message log).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/res/resource_library.h"
#include "platform/win/types.h"
#include "shared/command_line_options.h"
#include "shared/inst_block.h"

namespace installer::window {

// Fields of the command-line options record (14,378 bytes) that the kit reads.
using KitOptionsLayout = shared::CommandLineOptionsLayout;

// Called for every message that hands over to the unattended driver (owner window, message).
using UnattendedEndStep = std::function<void(platform::win::WindowHandle owner, int message)>;

struct KitContext {
  std::span<const std::byte> options;  // the program's own options record; empty: none yet
  shared::InstBlock block;             // the installer block; invalid: none
  const platform::res::ResourceLibrary* resources = nullptr;  // strings, help table
  platform::win::WindowHandle mainFrame = platform::win::kNoWindow;
  UnattendedEndStep unattendedEndStep;  // empty: no unattended driver
};

// The one context of the program (the kit runs on the window thread only).
KitContext& WindowKit();

}  // namespace installer::window
