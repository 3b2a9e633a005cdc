#include "console/console_format.h"

#include <gtest/gtest.h>

namespace veldrix {
namespace {

TEST(PrintNumber, SignDigitsAndBlank) {
  EXPECT_EQ(formatNumber(32886), " 32886 ");
}

}  // namespace
}  // namespace veldrix
