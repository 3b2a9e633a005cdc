// The command tail formed from the arguments of the program.
#include "dos/command_tail.h"

#include <gtest/gtest.h>

namespace veldrix {
namespace {

TEST(CommandTail, ABlankBeforeEachArgument) {
  struct Row {
    const char* label;
    std::vector<Bytes> arguments;
    Bytes tail;
  };
  const Row rows[] = {
      {"none", {}, ""},
      {"one", {"PIC.BMP"}, " PIC.BMP"},
      {"two", {"pic", "2"}, " pic 2"},
      {"blank_inside_kept", {"a b"}, " a b"},
      {"empty_argument", {"", "x"}, "  x"},
      {"double_byte", {"\x82\xA0.BMP"}, " \x82\xA0.BMP"},
  };
  for (const Row& row : rows) EXPECT_EQ(commandTailOf(row.arguments), row.tail) << row.label;
}

}  // namespace
}  // namespace veldrix
