// The service history of installed products: which components of a product are installed,
// backed up and updated, kept in the product's application of the installer's INI file, and the
// flags of the product table's entries that it decides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ini_profile.h"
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

// Adds the action (1 install, 2 update) on the package's components to the selected product's
// history, or removes it (4 delete, 8 restore), and writes the history back. 0, or the error
// number of the read or the addition; the stored history then stays as it was.
std::uint16_t UpdateServiceHistory(const shared::InstBlock& block,
                                   const shared::ComponentBlock& components, std::uint16_t mode);
// The same through an open profile, committed with its other changes.
std::uint16_t UpdateServiceHistory(platform::IniProfile& ini, const shared::InstBlock& block,
                                   const shared::ComponentBlock& components, std::uint16_t mode);

}  // namespace installer::engine
