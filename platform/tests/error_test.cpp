#include <gtest/gtest.h>

#include <cerrno>

#include "platform/error.h"

namespace platform {
namespace {

TEST(ErrorText, NamesKnownCodesAndSaysSoForOthers) {
  EXPECT_EQ(ErrorText(Error::FileNotFound), ErrorText(ErrorFromErrno(ENOENT)));
  EXPECT_NE(ErrorText(Error::FileNotFound), ErrorText(Error::AccessDenied));
  // A code the platform has no text for still reads as a sentence in a message box.
  EXPECT_EQ(ErrorText(static_cast<Error>(59999)), "No error text is available.");
}

}  // namespace
}  // namespace platform
