// What install, update, delete and restore share before and while they walk a package: the
// action's state published as installer variables, the evaluation of a statement's WHEN-type
// condition (with the file tests behind its file words), and the count of progress steps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/action_run.h"
#include "language/condition.h"
#include "language/package_statement.h"
#include "shared/component_block.h"
#include "shared/inst_block.h"
#include "shared/message_ids.h"

namespace installer::engine {

// Messages shown for a faulty condition.
inline constexpr std::uint16_t kConditionNoMemory = shared::kMessageNoMemory;
inline constexpr std::uint16_t kConditionNotValid = shared::kMessageConditionNotValid;
inline constexpr std::uint16_t kConditionNotANumber = shared::kMessageConditionNotANumber;

// Sets the action's installer variables from the installer block, ending with VKOIOS. True when
// every variable could be set (the others are set all the same).
bool PublishInstallVariables(const shared::InstBlock& block, std::uint16_t mode);

// A condition context for the run: the file tests answer through TestFileCondition. For a path
// that was found free a moment ago (`pathIsFree`) EXIST, NOTEXIST and OUTOFDATE answer from that.
language::ConditionContext MakeConditionContext(const ActionRun& run, std::string_view path,
                                                const language::PackageStatement* statement,
                                                bool pathIsFree = false);

// The condition's value (0 false). Installer variables in its operands are replaced by their
// values. A faulty condition is shown to the user (163, 232 or 233 with the condition text) and
// counts as false; its message number is left in context.message (0 when none was shown).
int EvaluateStatementCondition(const ActionRun& run, std::string_view condition,
                               language::ConditionContext& context);

// Whether the condition's value rests on nothing but the variables and the file words of `path`:
// it is worked out without asking the host or the user, and a faulty condition gives false. The
// file words of a path found free a moment ago take a free name's values; those of a taken one
// look at it.
bool ConditionReadsOnlyItsPath(const ActionRun& run, std::string_view condition,
                               std::string_view path, const language::PackageStatement* statement,
                               bool pathIsFree);

// The value of one file word for the path: 0 or 1 (1 for a kind that is no file word).
std::uint16_t TestFileCondition(language::FileConditionKind kind, std::string_view path,
                                const language::PackageStatement* statement);

// 1 when the file's last write is older than the FILE statement's DATE and TIME (or cannot be
// read), else 0. Without a FILE statement the file compares against an empty DATE and TIME.
int FileIsOutOfDate(std::string_view path, const language::PackageStatement* statement);

// The number of progress steps the action takes: the FILE statements it processes.
std::int32_t CountProgressSteps(const language::PackageStatementList& statements,
                                const shared::ComponentBlock& components, std::uint16_t mode);

}  // namespace installer::engine
