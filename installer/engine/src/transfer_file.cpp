#include "engine/transfer_file.h"

#include "platform/filesystem.h"

using namespace installer::shared;

namespace installer::engine {

void BeginTransferFile(TransferState& transfer, const InstBlock& block, std::string_view path) {
  std::lock_guard guard(transfer.mutex);
  block.setTransferFile(path);
  transfer.inWork = block.transferFile();  // exactly what the block holds
}

void EndTransferFile(TransferState& transfer, const InstBlock& block) {
  std::lock_guard guard(transfer.mutex);
  block.setTransferFile("");
  transfer.inWork.clear();
}

std::string TransferFileInWork(TransferState& transfer) {
  std::lock_guard guard(transfer.mutex);
  return transfer.inWork;
}

void DeletePartlyTransferredFile(TransferState& transfer, const InstBlock& block) {
  std::lock_guard guard(transfer.mutex);
  if (transfer.inWork.empty() || block.transferFile() != transfer.inWork)
    return;
  if (!platform::Failed(platform::DeleteFile(transfer.inWork))) {
    block.setTransferFile("");
    transfer.inWork.clear();
  }
}

}  // namespace installer::engine
