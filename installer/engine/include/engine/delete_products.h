// Deleting products (action 5) and the undo of a stopped install (action 6): the product's
// package is walked once more from the top, and what an install put in place is taken back
// statement by statement; a closing phase that the window program cannot interrupt then writes
// CONFIG.SYS and removes or rewrites the product's records.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/engine_main.h"
#include "language/package_statement.h"
#include "shared/component_block.h"
#include "shared/inst_block.h"
#include "shared/message_ids.h"

namespace installer::engine {

// Messages of the delete.
inline constexpr std::uint16_t kPackageNotFound = shared::kMessageActionPackageNotFound;
inline constexpr std::uint16_t kPackageNotRead = shared::kMessageActionPackageUnreadable;
inline constexpr std::uint16_t kDeferDirectoryUnusable = shared::kMessageDeferDirectory;
inline constexpr std::uint16_t kDeferCommandNotWritten = shared::kMessageDeferCommandFile;
// Cancel button and error icon, no Help.
inline constexpr std::uint16_t STYLE_CANCEL_ERROR = 70;

enum class DeleteMode : std::uint16_t { Delete = 0, UndoInstall = 1 };

// Removes the product's application with all its keys from the installer's INI file; true also
// when there is none.
bool RemoveProductIniApp(const shared::InstBlock& block, std::string_view app);

// Deletes the package files that the product's INCLUDE statements brought into the FILE
// directory, except those of shared components that another product still includes. Always 0.
int DeleteIncludedPackageFiles(const shared::InstBlock& block,
                               const shared::ComponentBlock& components,
                               const language::PackageStatementList& statements,
                               std::string_view fileDirectory, std::uint16_t sourceType,
                               DeleteMode mode);

// Writes "ComponentsLeft" (the components not installed once the selected ones are gone) into
// the product's application, unless only the backup versions go. 0, or 134 when it could not
// be written; nothing is written for a package without components.
int WriteComponentsLeft(const shared::InstBlock& block, const shared::ComponentBlock& components);

// True when no installed component stays: the whole product goes.
bool AllInstalledComponentsChosen(const shared::InstBlock& block,
                                  const shared::ComponentBlock& components);

// True when a component that stays keeps a backup level.
bool KeptComponentHasBackup(const shared::InstBlock& block,
                            const shared::ComponentBlock& components);

// Deletes the selected components of the selected product, or only their backup versions, or
// undoes a stopped install. 1 when the walk ran to its end (or an undo found no package to
// read), 0 when it ended early after a message.
int DeleteProduct(EngineState& engine, DeleteMode mode);

// Enters actions 5 and 6 into the engine's dispatch table.
void RegisterDeleteActions(ActionHandlers& table);

}  // namespace installer::engine
