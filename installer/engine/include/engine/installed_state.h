// What a read learns from the installer's records of installed products: the components that
// the selected product's service history names, the state of shared components, and the flags
// of the product table's entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/component_block.h"
#include "shared/inst_block.h"

namespace installer::engine {

// One component the service history of the selected product names.
struct InstalledComponentMark {
  std::string name;
  std::int16_t backupSaved = 0;
  std::int16_t updated = 0;
};

// The components of the selected product's service history, in its order. 0, or non-zero when
// the history cannot be read.
std::uint16_t ReadInstalledComponentMarks(const shared::InstBlock& block,
                                          std::vector<InstalledComponentMark>& marks);

// Sets the recorded and in-use marks of the loaded package's shared components. 0, or non-zero
// when the INI file cannot be read.
std::uint16_t ReadSharedComponentState(const shared::InstBlock& block,
                                       const shared::ComponentBlock& components);

// Sets the installable, installed, restorable, updated and in-use flags of every entry of the
// product table. 0, or 201 when every entry is an update of a product that is not installed.
std::uint16_t MarkInstalledCatalogEntries(const shared::InstBlock& block);

}  // namespace installer::engine
