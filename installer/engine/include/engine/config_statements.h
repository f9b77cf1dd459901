// ADDCONFIG and UPDATECONFIG statements: lines that a package adds to, changes in or removes
// from CONFIG.SYS and other text files, applied to the action's list of edited files. Each
// function gives 0 or 163 unless it says otherwise.
#pragma once

#include <string_view>

#include "engine/action_run.h"
#include "engine/edited_files.h"
#include "engine/text_lines.h"
#include "language/package_statement.h"

namespace installer::engine {

// The preparation a caller runs before it evaluates the statement's conditions.
int SubstituteAddConfigVariables(language::AddConfigStatement& statement);
int SubstituteUpdateConfigVariables(language::UpdateConfigStatement& statement);
int NormalizeAddConfigFields(language::AddConfigStatement& statement);
int NormalizeUpdateConfigFields(language::UpdateConfigStatement& statement);
// Completes the VAR value of an ADDCONFIG statement into the line it adds.
int MakeVarAddString(language::AddConfigStatement& statement);

// Applies a prepared statement to every file it targets: `add` and `remove` are the values of
// its ADDWHEN and DELETEWHEN conditions. Only the targeted files are read; a file that exists
// but stays unreadable (question 131 through `ask`) is left out. UPDATECONFIG gives 163 also
// when a variable line would grow beyond 1,024 characters; the line is then left as it was.
int ApplyAddConfig(EditingState& editing, language::AddConfigStatement& statement, bool add,
                   bool remove, const QuestionAsker& ask);
int ApplyUpdateConfig(EditingState& editing, language::UpdateConfigStatement& statement, bool add,
                      bool remove, const QuestionAsker& ask);
// The same, asking through the run's window.
int ApplyAddConfig(const ActionRun& run, EditingState& editing,
                   language::AddConfigStatement& statement, bool add, bool remove);
int ApplyUpdateConfig(const ActionRun& run, EditingState& editing,
                      language::UpdateConfigStatement& statement, bool add, bool remove);

// The built-in exit commands. ADDCONFIG adds the argument as a line to CONFIG.SYS of the boot
// drive; UPDATECONFIG takes "NAME=value" and adds the value to the variable's line. Variables
// in the argument are substituted and "//" stands for "\". 0; 1 when the UPDATECONFIG argument
// has no "="; 50 when the argument grows beyond 1,024 characters; 163.
int AddConfigExit(EditingState& editing, std::string_view argument, const QuestionAsker& ask);
int UpdateConfigExit(EditingState& editing, std::string_view argument, const QuestionAsker& ask);

}  // namespace installer::engine
