// Writing edited files back is not part of the engine yet. Nothing adds lines to the list until
// it is (the configuration statements fail first), so an empty list is written at once; a list
// that holds files is reported as left unwritten. The edited-file writer replaces this file.
#include "engine/edited_files.h"

namespace installer::engine {
namespace {

constexpr int kLeftUnwritten = 131;

}  // namespace

int WriteEditedFiles(EditingState& editing, bool /*writeNow*/, const QuestionAsker& /*ask*/) {
  return editing.files.empty() ? 0 : kLeftUnwritten;
}

std::uint16_t CommitSideFiles(EditingState& /*editing*/) {
  return 0;
}

}  // namespace installer::engine
