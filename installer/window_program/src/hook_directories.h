// The target directories as the first hook entry sees them: copies in a scratch installer block,
// so that whatever the entry writes reaches the real block only field by field, each bounded to
// its size.
#pragma once

#include <cstddef>
#include <vector>

#include "shared/inst_block.h"

namespace installer::window_program {

// A scratch installer block that holds the hook library path and the target directories of
// `block`.
std::vector<std::byte> HookScratchBlock(const shared::InstBlock& block);

// Copies the target directories of the scratch block back into `block`, each cut to what its
// field holds.
void CopyBackDirectories(const shared::InstBlock& scratch, const shared::InstBlock& block);

}  // namespace installer::window_program
