// A POSIX call made again when a signal interrupted it (EINTR) before it did anything: an
// interruption is no reason to fail. Header-only, for every POSIX call of the program and of
// mag2png that can be interrupted.
#pragma once

#include <cerrno>
#include <type_traits>

namespace veldrix {

// `call()` until it succeeds or fails for another reason than an interruption. A call fails
// when it returns a negative number, or a null pointer (readdir, which must be given errno 0
// before, is told apart from its end by errno).
template <typename Call>
auto retryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    bool failed;
    if constexpr (std::is_pointer_v<decltype(result)>) {
      failed = result == nullptr;
    } else {
      failed = result < 0;
    }
    if (!failed || errno != EINTR) return result;
  }
}

}  // namespace veldrix
