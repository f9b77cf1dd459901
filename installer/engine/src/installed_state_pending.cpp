// The product records of the INI file and the service history are not part of the engine yet:
// until they are, no product and no component counts as installed and the product table's flags
// stay as the merge left them. The product-records code replaces this file.
#include "engine/installed_state.h"

using namespace installer::shared;

namespace installer::engine {

std::uint16_t ReadInstalledComponentMarks(const InstBlock& /*block*/,
                                          std::vector<InstalledComponentMark>& marks) {
  marks.clear();
  return 0;
}

std::uint16_t ReadSharedComponentState(const InstBlock& /*block*/,
                                       const ComponentBlock& /*components*/) {
  return 0;
}

std::uint16_t MarkInstalledCatalogEntries(const InstBlock& /*block*/) {
  return 0;
}

}  // namespace installer::engine
