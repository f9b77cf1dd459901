#include "engine/transfer_file.h"

#include "platform/filesystem.h"
#include "platform/process.h"

using namespace installer::shared;

namespace installer::engine {

void BeginTransferFile(TransferState& transfer, const InstBlock& block, std::string_view path) {
  std::lock_guard guard(transfer.mutex);
  block.setTransferFile(path);
  transfer.inWork = block.transferFile();  // exactly what the block holds
}

void EndTransferFile(TransferState& transfer, const InstBlock& block) {
  // Once a kill's exit list may have taken the file, nothing that follows its transfer runs: a
  // restore would delete the saved copy of a target that is gone.
  platform::MustCompleteSection ended;
  std::lock_guard guard(transfer.mutex);
  block.setTransferFile("");
  transfer.inWork.clear();
}

std::string TransferFileInWork(TransferState& transfer) {
  std::lock_guard guard(transfer.mutex);
  return transfer.inWork;
}

LibraryCallScope::LibraryCallScope(TransferState& transfer) : transfer_(transfer) {
  std::lock_guard guard(transfer_.mutex);
  transfer_.inLibraryCall = true;
}

LibraryCallScope::~LibraryCallScope() {
  std::lock_guard guard(transfer_.mutex);
  transfer_.inLibraryCall = false;
}

void DeletePartlyTransferredFile(TransferState& transfer, const InstBlock& block) {
  std::lock_guard guard(transfer.mutex);
  const std::string named(block.transferFile());
  const bool ours = transfer.inWork.empty() ? transfer.inLibraryCall : named == transfer.inWork;
  if (named.empty() || !ours)
    return;
  // A copy still under way has no name yet: then there is nothing to remove.
  if (const platform::Error e = platform::DeleteFile(named);
      !platform::Failed(e) || e == platform::Error::FileNotFound) {
    block.setTransferFile("");
    transfer.inWork.clear();
  }
}

}  // namespace installer::engine
