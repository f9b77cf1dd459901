// The file being transferred: its path stands in the installer block (offset 33062) so the
// window program can see it, and a private copy stays in this process. When the engine is ended
// in the middle of a transfer, the exit list deletes the file only when the block still names
// the file this engine put there, never whatever another program wrote into the block.
#pragma once

#include <string>
#include <string_view>

#include "shared/inst_block.h"

namespace installer::engine {

void BeginTransferFile(const shared::InstBlock& block, std::string_view path);
void EndTransferFile(const shared::InstBlock& block);
// The path this engine has in transfer; empty when none.
std::string TransferFileInWork();

// Deletes the partly transferred file when the block names the one in work, and clears the
// field when the deletion succeeded.
void DeletePartlyTransferredFile(const shared::InstBlock& block);

}  // namespace installer::engine
