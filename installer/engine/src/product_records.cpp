#include "engine/product_records.h"

using namespace installer::shared;

namespace installer::engine {

bool WriteProductRecord(const InstBlock& /*block*/, const ComponentBlock& /*components*/,
                        std::uint16_t /*mode*/) {
  return true;
}

bool UpdateUseCounts(platform::IniProfile& /*ini*/, const InstBlock& /*block*/,
                     const ComponentBlock& /*components*/, std::uint16_t /*mode*/,
                     bool /*productWasRecorded*/) {
  return true;
}

void ChooseSharedComponents(const InstBlock& /*block*/, const ComponentBlock& /*components*/,
                            std::uint16_t /*mode*/) {}

bool ComponentVersionIsNewer(platform::IniProfile& /*ini*/, std::string_view /*componentApp*/,
                             std::string_view /*vrm*/, std::uint16_t /*mode*/) {
  return false;
}

std::uint16_t ReadSharedComponentState(const InstBlock& /*block*/,
                                       const ComponentBlock& /*components*/) {
  return 0;
}

}  // namespace installer::engine
