#include "engine/transfer_file.h"

#include <mutex>

#include "platform/filesystem.h"

using namespace installer::shared;

namespace installer::engine {
namespace {

// The exit list runs on the thread that ends the process, so the copy is guarded.
std::mutex transferMutex;
std::string transferInWork;

}  // namespace

void BeginTransferFile(const InstBlock& block, std::string_view path) {
  std::lock_guard guard(transferMutex);
  block.setTransferFile(path);
  transferInWork = block.transferFile();  // exactly what the block holds
}

void EndTransferFile(const InstBlock& block) {
  std::lock_guard guard(transferMutex);
  block.setTransferFile("");
  transferInWork.clear();
}

std::string TransferFileInWork() {
  std::lock_guard guard(transferMutex);
  return transferInWork;
}

void DeletePartlyTransferredFile(const InstBlock& block) {
  std::lock_guard guard(transferMutex);
  if (transferInWork.empty() || block.transferFile() != transferInWork)
    return;
  if (!platform::Failed(platform::DeleteFile(transferInWork))) {
    block.setTransferFile("");
    transferInWork.clear();
  }
}

}  // namespace installer::engine
