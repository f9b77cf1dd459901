// The service history is not part of the engine yet: until it is, no component counts as
// installed by a history, the product table's flags stay as the merge left them, and an install
// or update adds nothing to a history. The service-history code replaces this file.
#include "engine/service_history.h"

using namespace installer::shared;

namespace installer::engine {

std::uint16_t ReadInstalledComponentMarks(const InstBlock& /*block*/,
                                          std::vector<InstalledComponentMark>& marks) {
  marks.clear();
  return 0;
}

std::uint16_t UpdateServiceHistory(const InstBlock& /*block*/, std::uint16_t /*mode*/) {
  return 0;
}

}  // namespace installer::engine
