// Condition texts through the compiler and, when they compile, the evaluator. The reader's check
// must agree with the compiler on every text, and on its error code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "language/condition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace installer::language;
  if (size == 0)
    return 0;
  const std::uint8_t answers = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  ConditionError checkError = ConditionError::None;
  const bool valid = IsValidCondition(text, checkError);
  auto parser = CreateConditionParser();
  if (!parser)
    return 0;
  const bool compiled = CompileCondition(*parser, text);
  if (compiled != valid || parser->error != checkError)
    __builtin_trap();
  if (!compiled)
    return 0;
  ConditionContext context;
  context.action = static_cast<std::uint16_t>(1u << (answers & 3));
  context.path = "C:\\DIR;";
  context.testFileCondition = [answers](std::uint32_t, FileConditionKind kind, const std::string&,
                                        PackageContext*, const PackageStatement*) {
    return static_cast<std::uint16_t>((answers >> (static_cast<int>(kind) % 8)) & 1);
  };
  ConditionValue value;
  EvaluateCondition(*parser, context, value);
  return 0;
}
