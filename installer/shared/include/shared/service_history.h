// The service history of an installed product: which of its components are installed, at which
// service levels each was installed or updated, when and from which kind of source, and whether
// the last update saved backup copies. It is kept in the product's application of the installer's
// INI file; the engine and the window program read it, the engine changes it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "shared/inst_block.h"

namespace installer::shared {

// One service level of a component: the package's level, when and from which source.
struct ServiceLevel {
  std::array<char, 22> level{};
  std::array<std::uint8_t, 11> dateTime{};
  std::uint16_t sourceType = 0;
};

// One installed component, or the product when its package has no components.
struct ServiceRecord {
  std::uint16_t backupSaved = 0;
  std::uint16_t updated = 0;
  std::array<char, 60> name{};  // no terminator when all 60 are used
  std::uint8_t display = 0;
  std::vector<ServiceLevel> levels;  // oldest first
};

using ServiceHistory = std::vector<ServiceRecord>;

// Reads the history of the block's selected product. 0 (an empty history when it has none or the
// INI file cannot be opened), or 163 when memory ran out.
std::uint16_t ReadServiceHistory(const InstBlock& block, ServiceHistory& history);

// Sets the installable, installed, restorable, updated and in-use flags of every entry of the
// product table from the INI file and the histories. 0, or 201 when every entry is an update of a
// product that is not installed (also when there is no entry).
std::uint16_t MarkInstalledCatalogEntries(const InstBlock& block);

}  // namespace installer::shared
