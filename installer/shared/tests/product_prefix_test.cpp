// The product prefix and the names built from it.
#include <gtest/gtest.h>

#include "foundation/product_prefix.h"
#include "shared/engine_protocol.h"

using namespace installer::foundation;

namespace installer::shared {
namespace {

TEST(ProductPrefix, PrefixAndNames) {
  // Filled with 'x' so that the comparison holds only if the call itself writes the zero behind
  // the three letters.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  GetProductPrefix(buffer);
  EXPECT_STREQ(buffer, "VKO");
  EXPECT_EQ(InstBlockName(GetProductPrefix()), "\\SHAREMEM\\INSTVKO");
  // Only the C before the prefix keeps this name apart from the installer block's.
  EXPECT_EQ(ComponentBlockName("VKO"), "\\SHAREMEM\\INSTCVKO");
  EXPECT_EQ(StartEventName("VKO"), "\\SEM32\\VKOISTRT.SEM");
  EXPECT_EQ(AnswerEventName("VKO"), "\\SEM32\\VKOIERR.SEM");
  EXPECT_EQ(ProcessorProgramName("VKO"), "VKOIPRCS.EXE");
}

}  // namespace
}  // namespace installer::shared
