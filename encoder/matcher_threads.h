// The threads of the position matcher. A large picture's rows are encoded in stripes, each
// thread a stripe of the rows read at once, when processors are free; the rows are read and
// their results written on the calling thread alone, in the order of one thread, so the files
// and their calls stay the same whatever the number of threads.
//
// VELDRIX_THREADS=N in the environment at start-up (N from 1 to kMostThreads) makes the matcher
// use N threads for every picture, 1 being the one thread of a small picture; any other value,
// or none, leaves the choice to the picture's size and the free processors. The web page's build
// has no threads and always uses one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace veldrix {

// Whether this build starts threads of its own.
#if defined(__EMSCRIPTEN__)
#define VELDRIX_MATCHER_THREADS 0
#else
#define VELDRIX_MATCHER_THREADS 1
#endif

inline constexpr int kMostThreads = 16;
// Chosen by the picture: several threads only in the portable 128-bit lanes (the wider ones
// encode a row about as fast as it can be handed to another processor), at most this many, and
// one below this many units (handing each block over would cost more than it saves).
inline constexpr int kMostChosenThreads = 2;
inline constexpr int64_t kLeastUnitsForThreads = int64_t{1} << 20;

// The threads the setting (VELDRIX_THREADS's value, or none) asks for, or 0 for the choice.
int threadsForSetting(const char* setting);

// Makes the matcher use `count` threads from now on (0: the choice); returns the setting before.
// For the tests, which run several counts in one process.
int useMatcherThreads(int count);

// The threads for a picture of `units` units a row and `height` rows, `processorsFree` as the
// host tells (called only where that matters).
int matcherThreads(int units, int height, const std::function<int()>& processorsFree);

// A count that threads wait on: looked at again and again for a while (a block of rows takes
// tens of microseconds, about as long as waking a thread that sleeps), then slept on.
class WaitedCount {
 public:
  // Adds `delta` and wakes those that sleep on the count; returns the new count.
  int add(int delta);
  int value() const { return value_.load(std::memory_order_acquire); }
  // Returns once `reached(count)` holds.
  void waitUntil(const std::function<bool(int)>& reached);

 private:
  std::atomic<int> value_{0};
  std::atomic<int> sleepers_{0};
  std::mutex mutex_;
  std::condition_variable woken_;
};

// Helper threads for the stripes beyond the first, kept for the whole pass. Each helper waits
// for work, runs it with its number (1 to helpers()), and waits again; the calling thread runs
// stripe 0 itself meanwhile.
class StripeHelpers {
 public:
  // Starts up to `count` helpers (fewer when the system refuses more).
  explicit StripeHelpers(int count);
  // Waits for the work in hand, then ends the helpers.
  ~StripeHelpers();
  StripeHelpers(const StripeHelpers&) = delete;
  StripeHelpers& operator=(const StripeHelpers&) = delete;

  int helpers() const { return static_cast<int>(threads_.size()); }
  // Hands `work` to every helper and returns at once.
  void start(std::function<void(int helper)> work);
  // Returns once every helper has finished the work last started.
  void wait();

 private:
  void serve(int helper);

  std::function<void(int)> work_;
  WaitedCount round_;  // the works started, and the stop
  WaitedCount busy_;   // the helpers still at the work last started
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

}  // namespace veldrix
