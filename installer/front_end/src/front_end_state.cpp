/*
 * Keeps the front end's one shared state object, built on the first call of FrontEnd() and kept
 * until the program ends. Unattended() and ErrorLog() read their answers from its option record, a
 * byte block addressed through the command line layout.
 */
#include "front_end/front_end_state.h"

#include "foundation/fixed_record.h"

namespace installer::front_end {

using OL = shared::CommandLineOptionsLayout;

FrontEndState& FrontEnd() {
  static FrontEndState state;
  return state;
}

void FrontEndState::reset() {
  arguments.clear();
  ownDirectory.clear();
  prefix.clear();
  // Zero-filled at full size, so that the flag and text fields lie within the block.
  options.assign(OL::kSize, std::byte{0});
  logProblems = {};
  settings = {};
  driveSourceDirectory.clear();
  frame = client = exitButton = platform::win::kNoWindow;
  pages = {};
  pageCount = 0;
  firstPagePosted = false;
  chosenSource = 0;
  actionOption.clear();
  deleteThenReinstall = false;
  startRequested = false;
  hostSession.clear();
  hostDataSet.clear();
  jqMinidisk.clear();
  targetDirectory.clear();
  hostSourceOption.clear();
  hostTargetOption.clear();
  resultCode = 0;
  installerSession = 0;
  reinstallNotice = false;
}

bool Unattended() {
  return (foundation::FixedRecord(FrontEnd().options).u16(OL::kFlags) & OL::kFlagNonInteractive) !=
         0;
}

std::string_view ErrorLog() {
  return foundation::FixedRecord(FrontEnd().options).text(OL::kErrorLog);
}

}  // namespace installer::front_end
