#include "window_program/hook_calls.h"

#include <string>
#include <tuple>

#include "hook_directories.h"
#include "window_program/directory_checks.h"
#include "window_program/program_state.h"

using installer::shared::InstBlock;
using installer::shared::InstBlockLayout;

namespace installer::window_program {
namespace {

// Tells the first entry that the dialog opens or stores its fields for the first time.
constexpr std::string_view kFirstStoreArgument = "Ocagzaw";

std::uint16_t CallHook(const InstBlock& block, std::string_view entry, std::string_view argument) {
  // A copy: the entry may change the block it is handed while it runs.
  const std::string library(block.hookLibraryPath());
  return shared::CallExitLibrary(Program().exitLibrary, block, library, entry, argument);
}

}  // namespace

std::vector<std::byte> HookScratchBlock(const InstBlock& block) {
  std::vector<std::byte> bytes(InstBlockLayout::kSize);
  const InstBlock scratch(bytes);
  std::ignore = scratch.setHookLibraryPath(block.hookLibraryPath());  // same field size
  for (std::size_t n = 0; n < kTargetDirectoryCount; ++n) {
    const foundation::TextField field = TargetDirectoryField(n);
    std::ignore = scratch.record().setText(field, block.record().text(field));  // same size
  }
  return bytes;
}

void CopyBackDirectories(const InstBlock& scratch, const InstBlock& block) {
  for (std::size_t n = 0; n < kTargetDirectoryCount; ++n) {
    const foundation::TextField field = TargetDirectoryField(n);
    // A text without its terminator is cut to the field's 128 characters.
    std::ignore = block.record().setText(field, scratch.record().text(field));
  }
}

std::uint16_t CallHookEntry1(bool firstStore) {
  const InstBlock& block = Program().block;
  std::vector<std::byte> bytes = HookScratchBlock(block);
  const InstBlock scratch(bytes);
  const std::uint16_t rc =
      CallHook(scratch, "VKOIHOOK1", firstStore ? kFirstStoreArgument : std::string_view{});
  CopyBackDirectories(scratch, block);
  return rc;
}

std::uint16_t CallHookEntry2() {
  return CallHook(Program().block, "VKOIHOOK2", {});
}

}  // namespace installer::window_program
