// The retry of interrupted POSIX calls: made again for as long as a signal interrupts it, and
// never for another failure, a success, or the end a null pointer stands for.
#include "platform/posix_retry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <vector>

#include "tests/table_rows.h"

namespace veldrix {
namespace {

// What a call gives each time it is made: a result and the errno beside it.
struct Outcome {
  int result;
  int error;
};

struct RetryCase {
  const char* label;
  std::vector<Outcome> outcomes;
  int expectedResult;
  int expectedError;
  size_t expectedCalls;
};

class RetryOnInterrupt : public ::testing::TestWithParam<RetryCase> {};

TEST_P(RetryOnInterrupt, RetriesOnlyAnInterruption) {
  const RetryCase& c = GetParam();
  size_t calls = 0;
  const int result = retryOnInterrupt([&] {
    const Outcome& outcome = c.outcomes.at(calls++);
    errno = outcome.error;
    return outcome.result;
  });
  EXPECT_EQ(result, c.expectedResult);
  EXPECT_EQ(errno, c.expectedError);
  EXPECT_EQ(calls, c.expectedCalls);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, RetryOnInterrupt,
    ::testing::Values(RetryCase{"success", {{7, 0}}, 7, 0, 1},
                      RetryCase{"zero_is_a_success", {{0, EINTR}}, 0, EINTR, 1},
                      RetryCase{"interrupted_twice", {{-1, EINTR}, {-1, EINTR}, {3, 0}}, 3, 0, 3},
                      RetryCase{"other_failure", {{-1, EIO}}, -1, EIO, 1},
                      RetryCase{
                          "interrupted_then_failed", {{-1, EINTR}, {-1, ENOSPC}}, -1, ENOSPC, 2}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return info.param.label; });

TEST(RetryOnInterruptPointer, RetriesANullPointerOnlyWhenInterrupted) {
  int entry = 0;
  const std::vector<Outcome> outcomes = {{0, EINTR}, {0, EINTR}, {1, 0}, {0, 0}};
  size_t calls = 0;
  auto next = [&]() -> int* {
    const Outcome& outcome = outcomes.at(calls++);
    errno = outcome.error;
    return outcome.result ? &entry : nullptr;
  };
  EXPECT_EQ(retryOnInterrupt(next), &entry);
  EXPECT_EQ(calls, 3u);
  // The end: a null pointer with errno 0 is given back at once.
  EXPECT_EQ(retryOnInterrupt(next), nullptr);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(calls, 4u);
}

}  // namespace
}  // namespace veldrix
