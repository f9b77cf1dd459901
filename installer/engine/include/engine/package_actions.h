// The engine's reading actions: read a catalog or the selected product's package (actions 0, 4
// and 9), fetch one file (action 8) and read a catalog's description (action 10). Each reports
// its end to the window stored in the transfer request and asks the user through the request
// block; after a question that ends the action no end message follows.
#pragma once

#include <array>
#include <cstdint>

#include "engine/engine_main.h"
#include "foundation/component_block.h"
#include "foundation/inst_block.h"
#include "foundation/package_context.h"

namespace installer {

// Message numbers and styles of the reading actions.
inline constexpr std::uint16_t kTargetDiskFull = 129;
inline constexpr std::uint16_t kTargetNotPrepared = 132;
inline constexpr std::uint16_t kIniNotReadable = 134;
inline constexpr std::uint16_t kProductTableFull = 166;
inline constexpr std::uint16_t kDescriptionNotRead = 168;
inline constexpr std::uint16_t STYLE_CANCEL_WARNING_HELP = 8230;
// The answer text with which a window hands a new source drive back with a retry.
inline constexpr std::string_view kInsertDiskAnswer = "INSERTDISK";

// The package context of this engine: the installer block's first 6,921 bytes and the statement
// list of the last read, kept between actions.
PackageContext& LoadedPackage(const InstBlock& block);

// Engine-wide: 1 from the start of a package fetch until the product's MIF file is fetched.
std::int32_t& MifFlag();

// Action 0 (fetch, package), 4 (fetch, catalog) and 9 (no fetch, catalog). Always 0.
int ReadPackageAction(const InstBlock& block, const ComponentBlock& components, bool fetch,
                      bool catalog);
// Marks the loaded package's components that the product's records name. 0, or 1 when the INI
// file could not be read.
int MarkInstalledComponents(const InstBlock& block, const ComponentBlock& components);
// Action 10. Always 0.
int ReadDescriptionAction(const InstBlock& block);
// Action 8: 0 fetched, 1 not.
int FetchFileAction(const InstBlock& block, std::uint8_t unpack);

// Enters actions 0, 4, 8, 9 and 10 into the engine's dispatch table.
void RegisterReadingActions(std::array<ActionHandler, kActionCount>& table);

}  // namespace installer
