#include "engine/statement_conditions.h"

using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {

bool PublishInstallVariables(const InstBlock& /*block*/, std::uint16_t /*mode*/) {
  return true;
}

ConditionContext MakeConditionContext(const ActionRun& run, std::string_view path,
                                      const PackageStatement* statement) {
  ConditionContext context;
  context.window = run.window;
  context.path = std::string(path);
  context.packageContext = &run.package;
  context.statement = statement;
  context.action = run.mode;
  return context;
}

int EvaluateStatementCondition(const ActionRun& /*run*/, std::string_view /*condition*/,
                               ConditionContext& context) {
  context.message = 0;
  return 1;
}

std::uint16_t TestFileCondition(FileConditionKind /*kind*/, std::string_view /*path*/,
                                const PackageStatement* /*statement*/) {
  return 1;
}

int FileIsOutOfDate(std::string_view /*path*/, const PackageStatement* /*statement*/) {
  return 1;
}

std::int32_t CountProgressSteps(const PackageStatementList& /*statements*/,
                                const ComponentBlock& /*components*/, std::uint16_t /*mode*/) {
  return 0;
}

}  // namespace installer::engine
