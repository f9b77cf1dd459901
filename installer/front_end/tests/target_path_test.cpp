/*
 * Checks the code ValidateTargetPath returns for accepted and refused target paths.
 */
#include <gtest/gtest.h>

#include "front_end/target_path.h"

namespace installer::front_end {
namespace {

TEST(ValidateTargetPath, AcceptsADriveWithAPathWithoutBlanksOrWildcards) {
  // 147 answers a missing drive, 140 a blank or no backslash after the colon, 149 a wildcard.
  const std::pair<const char*, std::uint16_t> cases[] = {
      {"C:", 0},      {"C:\\", 0},         {"C:\\DIR", 0},   {"CDIR", 147},   {"", 147},
      {"C:DIR", 140}, {"C:\\MY DIR", 140}, {"C:\\*.*", 149}, {"C:\\A?", 149},
  };
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(ValidateTargetPath(path), expected) << path;
}

}  // namespace
}  // namespace installer::front_end
