// The installer's records of what it installed, in its INI file: one application per installed
// product ("VKOINST_" + name + "_" + number + "_" + feature) with its directories, names, version,
// package files and counts, and one per shared component ("$VKOINST_" + ...) with the directory
// it went to and how many products include and use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/ini_profile.h"
#include "shared/component_block.h"
#include "shared/inst_block.h"

namespace installer::engine {

// A number of the INI file: a 4-byte little-endian value (a shorter value reads as far as it
// goes). None when the key is missing.
std::optional<std::int32_t> ReadIniNumber(platform::IniProfile& ini, std::string_view app,
                                          std::string_view key);
bool WriteIniNumber(platform::IniProfile& ini, std::string_view app, std::string_view key,
                    std::int32_t number);

// Writes the selected product's application after an install (1) or update (2): every key, its
// service history, ComponentsLeft and the counts of its shared components. True when every write
// succeeded (the other keys are written all the same).
bool WriteProductRecord(const shared::InstBlock& block, const shared::ComponentBlock& components,
                        std::uint16_t mode);

// Maintains the include and use counts of the package's shared components for an install (1),
// update (2), delete (4) or restore (8). `productWasRecorded`: the product's application held
// ComponentsLeft before this action. True when every profile call succeeded.
bool UpdateUseCounts(platform::IniProfile& ini, const shared::InstBlock& block,
                     const shared::ComponentBlock& components, std::uint16_t mode,
                     bool productWasRecorded);

// Sets the chosen-shared marks of the package's shared components for the action.
void ChooseSharedComponents(const shared::InstBlock& block,
                            const shared::ComponentBlock& components, std::uint16_t mode);

// Orders two versions ("VVRRMM"): -1, 0 or 1. Each is taken as six characters, a longer text cut
// and a shorter one filled with "0" on the right ("01" is "010000"); two texts of digits compare
// as numbers, others byte by byte.
int CompareVrm(std::string_view left, std::string_view right);

// True when `vrm` is newer than the VRM recorded in the component application (update: newer or
// the same). False when none is recorded.
bool ComponentVersionIsNewer(platform::IniProfile& ini, std::string_view componentApp,
                             std::string_view vrm, std::uint16_t mode);

// Sets the recorded and in-use marks of the loaded package's shared components from the INI file;
// a component whose installed package file is gone gets UseCount and IncludeCount 0 there. 0, or 8
// when the list of applications cannot be held.
std::uint16_t ReadSharedComponentState(const shared::InstBlock& block,
                                       const shared::ComponentBlock& components);

}  // namespace installer::engine
