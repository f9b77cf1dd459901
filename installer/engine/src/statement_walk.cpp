#include "statement_walk.h"

#include <tuple>

#include "foundation/fixed_record.h"
#include "foundation/variables.h"
#include "platform/message_port.h"
#include "shared/engine_protocol.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

constexpr std::size_t kExitLibraryLimit = 255;

}  // namespace

void Post(std::uint32_t window, std::uint32_t message, std::uint32_t param1, std::uint32_t param2) {
  std::ignore = platform::PostToWindow(window, message, param1, param2);
}

std::string Joined(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty() || path.back() != '\\')
    path += '\\';
  path += name;
  return path;
}

void AnnounceComponent(const ActionRun& run, const ComponentStatement& component) {
  if (component.display == 0) {
    Post(run.window, INSTM_PROGRESS_COMPONENT, 0);
    return;
  }
  const TransferRequest request = run.block.transferRequest();
  request.setText(component.name);
  std::ignore = platform::PostToWindow(run.window, INSTM_PROGRESS_COMPONENT, kRequestTextAddress, 0,
                                       request.text());
}

void PublishComponentVariables(const ComponentStatement& component) {
  (void)SetVariable("VKOICOMPNAME", component.name);
  (void)SetVariable("VKOICOMPSIZE", std::to_string(component.size));
}

std::string ExitLibraryOf(const PackageStatement& statement) {
  const std::string& written = statement.exit().library;
  std::string substituted;
  if (SubstituteVariables(written, substituted) != 0)
    return written;
  substituted.resize(CutAtCharacter(substituted, kExitLibraryLimit));
  return substituted;
}

}  // namespace installer::engine
