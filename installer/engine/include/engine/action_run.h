// What the install, update, delete and restore actions hand to the code below them: the pieces
// of the engine's state that placing files, evaluating conditions and asking the user need, the
// installer block with the loaded package, the window that receives the engine's messages and
// the action's mode. A run is made at the start of an action and lives as long as it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/edited_files.h"
#include "engine/transfer_file.h"
#include "language/package_context.h"
#include "shared/component_block.h"
#include "shared/exit_library.h"
#include "shared/inst_block.h"
#include "shared/request_block.h"

namespace installer::engine {

// Kept from one file to the next and from one action to the next.
struct PlacementState {
  // Label of the last diskette volume a file came from (at most 11 characters); empty when the
  // engine starts.
  std::string lastVolumeLabel;
};

// Files in use whose replacement waits for the next system start. Reset at the start of each
// install, update, delete and restore.
struct DeferralState {
  std::string commandFile;     // full path; empty until the first deferred command
  std::string deferDirectory;  // full path; empty until the first deferral
  bool filesDeferred = false;  // handed to the window program with the end message
};

struct ActionRun {
  shared::InstBlock block;
  shared::ComponentBlock components;
  language::PackageContext& package;  // over the block's first bytes, with the statement list
  shared::QuestionState& questions;
  TransferState& transfer;
  PlacementState& placement;
  DeferralState& deferral;
  EditingState& editing;            // the files the action has edited so far
  shared::ExitLibraryState& exits;  // the exit library loaded by the last exit
  std::string programDirectory;     // the processing program's, with a trailing backslash
  std::uint32_t window = 0;         // receives the engine's messages and questions
  std::uint16_t mode = 0;           // 1 install, 2 update, 4 delete, 8 restore
};

}  // namespace installer::engine
