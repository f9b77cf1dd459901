// ADDCONFIG and UPDATECONFIG statements: lines that a package adds to, changes in or removes
// from CONFIG.SYS and other text files, applied to the action's list of edited files. Each
// function gives 0 or 163.
#pragma once

#include "engine/action_run.h"
#include "engine/edited_files.h"
#include "language/package_statement.h"

namespace installer::engine {

int SubstituteAddConfigVariables(language::AddConfigStatement& statement);
int SubstituteUpdateConfigVariables(language::UpdateConfigStatement& statement);
int NormalizeAddConfigFields(language::AddConfigStatement& statement);
int NormalizeUpdateConfigFields(language::UpdateConfigStatement& statement);
// Completes the VAR value of an ADDCONFIG statement into the line it adds.
int MakeVarAddString(language::AddConfigStatement& statement);
int ApplyAddConfig(const ActionRun& run, EditingState& editing,
                   language::AddConfigStatement& statement, bool add, bool remove);
int ApplyUpdateConfig(const ActionRun& run, EditingState& editing,
                      language::UpdateConfigStatement& statement, bool add, bool remove);

}  // namespace installer::engine
