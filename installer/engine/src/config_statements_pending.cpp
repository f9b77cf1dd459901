// Editing CONFIG.SYS and other text files from ADDCONFIG and UPDATECONFIG statements is not part
// of the engine yet. Until it is, applying such a statement fails (163), so that an action never
// reports success for a change it did not make. The configuration-editing code replaces this
// file.
#include "engine/config_statements.h"

using namespace installer::language;

namespace installer::engine {
namespace {

constexpr int kNotApplied = 163;

}  // namespace

int SubstituteAddConfigVariables(AddConfigStatement& /*statement*/) {
  return 0;
}
int SubstituteUpdateConfigVariables(UpdateConfigStatement& /*statement*/) {
  return 0;
}
int NormalizeAddConfigFields(AddConfigStatement& /*statement*/) {
  return 0;
}
int NormalizeUpdateConfigFields(UpdateConfigStatement& /*statement*/) {
  return 0;
}
int MakeVarAddString(AddConfigStatement& /*statement*/) {
  return 0;
}
int ApplyAddConfig(const ActionRun& /*run*/, EditingState& /*editing*/,
                   AddConfigStatement& /*statement*/, bool /*add*/, bool /*remove*/) {
  return kNotApplied;
}
int ApplyUpdateConfig(const ActionRun& /*run*/, EditingState& /*editing*/,
                      UpdateConfigStatement& /*statement*/, bool /*add*/, bool /*remove*/) {
  return kNotApplied;
}

}  // namespace installer::engine
