// Exit libraries are not loaded by the engine yet: an exit that is to run is reported as a
// library that cannot be found, and the statement fails. The exit code replaces this file.
#include "engine/exits.h"

#include "foundation/product_prefix.h"
#include "shared/engine_protocol.h"
#include "shared/request_block.h"

using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

constexpr std::uint16_t kExitLibraryNotFound = 144;

}  // namespace

std::uint16_t RunExitOfStatement(const ActionRun& run, const PackageStatement& statement,
                                 std::string_view exitLibrary, std::string_view /*directory*/) {
  if (statement.id != StatementId::File && statement.id != StatementId::PackFile)
    return 0;
  const std::string library =
      exitLibrary.empty() ? run.programDirectory + ExitLibraryName(foundation::GetProductPrefix())
                          : std::string(exitLibrary);
  (void)AskUser(run.questions, run.block, run.window, kExitLibraryNotFound, library, "", "",
                STYLE_CANCEL_ERROR_HELP);
  return 1;
}

}  // namespace installer::engine
