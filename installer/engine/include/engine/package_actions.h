// The engine's reading actions: read a catalog or the selected product's package (actions 0, 4
// and 9), fetch one file (action 8) and read a catalog's description (action 10). Each reports
// its end to the window stored in the transfer request and asks the user through the request
// block; after a question that ends the action no end message follows.
#pragma once

#include <array>
#include <cstdint>

#include "engine/engine_main.h"
#include "language/package_context.h"
#include "shared/component_block.h"
#include "shared/inst_block.h"
#include "shared/message_ids.h"

namespace installer::engine {

// Message numbers and styles of the reading actions.
inline constexpr std::uint16_t kTargetDiskFull = shared::kMessageFullDisk;
inline constexpr std::uint16_t kTargetNotPrepared = shared::kMessageLevelIsFile;
inline constexpr std::uint16_t kIniNotReadable = shared::kMessageFileNotUsable;
inline constexpr std::uint16_t kProductTableFull = shared::kMessageProductTableFull;
inline constexpr std::uint16_t kDescriptionNotRead = shared::kMessageDescriptionNotRead;
inline constexpr std::uint16_t STYLE_CANCEL_WARNING_HELP = 8230;
// The answer text with which a window hands a new source drive back with a retry.
inline constexpr std::string_view kInsertDiskAnswer = "INSERTDISK";

// The package context of this engine: the installer block's first 6,921 bytes and the statement
// list of the last read, kept between actions.
language::PackageContext& LoadedPackage(ReadingState& reading, const shared::InstBlock& block);

// Action 0 (fetch, package), 4 (fetch, catalog) and 9 (no fetch, catalog). Always 0.
int ReadPackageAction(ReadingState& reading, TransferState& transfer,
                      shared::QuestionState& questions, const shared::InstBlock& block,
                      const shared::ComponentBlock& components, bool fetch, bool catalog);
// Marks the loaded package's components that the product's records name. 0, or 1 when the INI
// file could not be read.
int MarkInstalledComponents(const language::PackageContext& loaded, const shared::InstBlock& block,
                            const shared::ComponentBlock& components);
// Action 10. Always 0.
int ReadDescriptionAction(ReadingState& reading, TransferState& transfer,
                          shared::QuestionState& questions, const shared::InstBlock& block);
// Action 8: 0 fetched, 1 not.
int FetchFileAction(TransferState& transfer, shared::QuestionState& questions,
                    const shared::InstBlock& block, std::uint8_t unpack);

// Enters actions 0, 4, 8, 9 and 10 into the engine's dispatch table.
void RegisterReadingActions(ActionHandlers& table);

}  // namespace installer::engine
