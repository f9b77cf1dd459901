// VKOIRSBK.DLL: the backup library, built from the same subsystems as the processing program.
// Its exports make, fill and move the backup trees of an update and restore from them. The library
// carries its own copy of the engine's code and state, so each export opens the installer block
// itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <type_traits>

#include "engine/backup_copies.h"
#include "engine/backup_library.h"
#include "engine/restore_products.h"
#include "foundation/product_prefix.h"
#include "platform/process.h"
#include "platform/shared_memory.h"
#include "shared/engine_protocol.h"
#include "shared/inst_block.h"
#include "shared/request_block.h"

using namespace installer;

namespace {

// Keeps the patchable product prefix field in the library.
[[gnu::used]] void (*const kPrefixReader)(std::span<char>) = &foundation::GetProductPrefix;

constexpr std::uint16_t kExitCannotAttach = 1;

// Runs `work` with the installer block opened for this call; without the block the calling
// program cannot go on, so it ends. Inside the processing program, which holds the block
// throughout, the open shares the program's hold and asks the host nothing.
template <typename Work>
int WithBlock(std::uint32_t window, Work work) {
  platform::SharedMemory memory;
  if (Failed(memory.open(shared::InstBlockName(foundation::GetProductPrefix()))) ||
      memory.size() < shared::InstBlockLayout::kSize) {
    std::fputc('\a', stderr);  // the alarm
    platform::ExitProgram(kExitCannotAttach);
  }
  shared::QuestionState questions;  // the library's own, for this call
  engine::BackupCall call{shared::InstBlock({memory.data(), memory.size()}), questions, window};
  return work(call);
}

}  // namespace

extern "C" int VKOCREATEDIR(std::uint32_t window, const char* packageFile, std::int32_t sourceType,
                            std::byte* /*block*/, std::int32_t staging, std::int32_t skipIni) {
  return WithBlock(window, [&](engine::BackupCall& call) {
    return engine::CreateBackupDirectories(call, packageFile, sourceType, staging != 0,
                                           skipIni != 0);
  });
}

extern "C" int VKOBACKUP(std::uint32_t window, const char* path) {
  return WithBlock(window,
                   [&](engine::BackupCall& call) { return engine::BackUpFile(call, path); });
}

extern "C" int VKOMVBACKUP(std::uint32_t window, std::byte* /*block*/) {
  return WithBlock(window, [](engine::BackupCall& call) { return engine::MoveBackup(call); });
}

extern "C" int VKORESTORE(std::uint32_t window, std::byte* /*block*/, std::int32_t mode) {
  return WithBlock(window, [&](engine::BackupCall& call) {
    return engine::RestoreProduct(call.block, call.questions, call.window, mode);
  });
}

// The engine calls these through the forms it declares; a difference would go unnoticed until a
// call.
static_assert(std::is_same_v<decltype(VKOCREATEDIR), engine::CreateBackupDirectoriesEntry>);
static_assert(std::is_same_v<decltype(VKOBACKUP), engine::BackupFileEntry>);
static_assert(std::is_same_v<decltype(VKOMVBACKUP), engine::MoveBackupEntry>);
static_assert(std::is_same_v<decltype(VKORESTORE), engine::RestoreEntry>);
