// Restore (action 3) and the undo of a stopped update (action 7). The backup library carries the
// work: the engine looks its restore export up and calls it with mode 0 (bring back the level
// before the last update with backup, from the kept tree) or mode 1 (put back the files a stopped
// update replaced, from the staging tree). The old level's package, saved in the tree, is walked
// so that its statements decide what comes back.
#pragma once

#include <cstdint>

#include "engine/engine_main.h"
#include "shared/inst_block.h"
#include "shared/message_ids.h"
#include "shared/request_block.h"

namespace installer::engine {

inline constexpr std::int32_t kRestoreLevel = 0;
inline constexpr std::int32_t kUndoUpdate = 1;

// Messages of the restore.
inline constexpr std::uint16_t kPackageNotReadable = shared::kMessageActionPackageNotFound;
inline constexpr std::uint16_t kFileNotRestored = shared::kMessageFileNotPlaced;

// The restore export's work, in the backup library's own copy of the engine state. 1 when the
// walk ran to its end (and for an undo without a readable package), 0 when it ended early after
// a message; the end message 5116 follows only the runs that give 1.
int RestoreProduct(const shared::InstBlock& block, shared::QuestionState& questions,
                   std::uint32_t window, std::int32_t mode);

// Enters actions 3 and 7 into the engine's dispatch table.
void RegisterRestoreActions(ActionHandlers& table);

}  // namespace installer::engine
