// The file being transferred: its path stands in the installer block (offset 33062) so the
// window program can see it, and a private copy stays in this process. When the engine is ended
// in the middle of a transfer, the exit list deletes the file only when the block still names
// the file this engine put there, never whatever another program wrote into the block. The
// backup library copies files in this process too, with its own copy of this code: while the
// engine is inside one of its calls, the file the block names is the library's.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "shared/inst_block.h"

namespace installer::engine {

// The engine's private copy. The exit list runs on the thread that ends the process, which need
// not be the one that transfers, so the copy is guarded.
struct TransferState {
  std::mutex mutex;
  std::string inWork;  // empty when no file is in transfer
  bool inLibraryCall = false;
};

// Marks a call into the backup library for its duration.
class LibraryCallScope {
 public:
  explicit LibraryCallScope(TransferState& transfer);
  ~LibraryCallScope();
  LibraryCallScope(const LibraryCallScope&) = delete;
  LibraryCallScope& operator=(const LibraryCallScope&) = delete;

 private:
  TransferState& transfer_;
};

void BeginTransferFile(TransferState& transfer, const shared::InstBlock& block,
                       std::string_view path);
void EndTransferFile(TransferState& transfer, const shared::InstBlock& block);
// The path this engine has in transfer; empty when none.
std::string TransferFileInWork(TransferState& transfer);

// Deletes the partly transferred file when the block names the one in work, or any file during a
// call into the backup library, and clears the field when the deletion succeeded.
void DeletePartlyTransferredFile(TransferState& transfer, const shared::InstBlock& block);

}  // namespace installer::engine
