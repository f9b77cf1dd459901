#include "engine/install_components.h"

namespace installer::engine {

int CreateTargetDirectories(const ActionRun& /*run*/) {
  return 1;
}

int InstallComponents(EngineState& /*engine*/, const ActionRun& /*run*/) {
  return 0;
}

int InstallAction(EngineState& /*engine*/, std::uint16_t /*mode*/) {
  return 0;
}

}  // namespace installer::engine
