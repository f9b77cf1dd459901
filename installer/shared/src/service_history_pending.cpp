// The service history is not read yet: every product has an empty history, and the product
// table's flags stay as the catalog merge left them. The service-history code replaces this file.
#include "shared/service_history.h"

namespace installer::shared {

std::uint16_t ReadServiceHistory(const InstBlock& /*block*/, ServiceHistory& history) {
  history.clear();
  return 0;
}

std::uint16_t MarkInstalledCatalogEntries(const InstBlock& /*block*/) {
  return 0;
}

}  // namespace installer::shared
