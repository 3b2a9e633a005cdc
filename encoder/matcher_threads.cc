#include "encoder/matcher_threads.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>

#include "encoder/vector_width.h"

namespace veldrix {

namespace {

int setting = threadsForSetting(std::getenv("VELDRIX_THREADS"));

// How long a waiting thread looks before it sleeps.
constexpr auto kSpinTime = std::chrono::microseconds(2000);

}  // namespace

int threadsForSetting(const char* value) {
  if (value == nullptr) return 0;
  for (int count = 1; count <= kMostThreads; ++count) {
    if (std::to_string(count) == value) return count;
  }
  return 0;
}

int useMatcherThreads(int count) {
  const int before = setting;
  setting = std::clamp(count, 0, kMostThreads);
  return before;
}

int matcherThreads(int units, int height, const std::function<int()>& processorsFree) {
  if (!VELDRIX_MATCHER_THREADS) return 1;
  if (setting > 0) return setting;
  // The wider lanes encode a row about as fast as its bytes reach another processor.
  if (vectorWidth() != VectorWidth::k128) return 1;
  if (static_cast<int64_t>(units) * height < kLeastUnitsForThreads) return 1;
  // A helper that has to wait for a processor holds up every block, so one is kept spare.
  return std::clamp(processorsFree() - 1, 1, kMostChosenThreads);
}

int WaitedCount::add(int delta) {
  const int now = value_.fetch_add(delta, std::memory_order_seq_cst) + delta;
  // A thread about to sleep counts itself first and looks at the count once more, so one of the
  // two sees the other.
  if (sleepers_.load(std::memory_order_seq_cst) > 0) {
    { const std::lock_guard<std::mutex> lock(mutex_); }
    woken_.notify_all();
  }
  return now;
}

void WaitedCount::waitUntil(const std::function<bool(int)>& reached) {
  const auto until = std::chrono::steady_clock::now() + kSpinTime;
  for (int look = 1;; ++look) {
    if (reached(value_.load(std::memory_order_acquire))) return;
    if (look % 64 == 0) {
      if (std::chrono::steady_clock::now() > until) break;
      std::this_thread::yield();  // a thread waiting to run takes the processor first
    }
  }
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    woken_.wait(lock, [&] { return reached(value_.load(std::memory_order_seq_cst)); });
  }
  sleepers_.fetch_sub(1, std::memory_order_seq_cst);
}

StripeHelpers::StripeHelpers(int count) {
  if (!VELDRIX_MATCHER_THREADS) return;
  threads_.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int helper = 1; helper <= count; ++helper) {
    try {
      threads_.emplace_back([this, helper] { serve(helper); });
    } catch (const std::system_error&) {
      break;  // the caller sees how many started
    }
  }
}

StripeHelpers::~StripeHelpers() {
  wait();
  stopping_.store(true, std::memory_order_relaxed);
  round_.add(1);
  for (std::thread& thread : threads_) thread.join();
}

void StripeHelpers::start(std::function<void(int helper)> work) {
  work_ = std::move(work);
  busy_.add(helpers());
  round_.add(1);
}

void StripeHelpers::wait() {
  busy_.waitUntil([](int busy) { return busy == 0; });
}

void StripeHelpers::serve(int helper) {
  int seen = 0;
  for (;;) {
    round_.waitUntil([seen](int round) { return round != seen; });
    seen = round_.value();
    if (stopping_.load(std::memory_order_relaxed)) return;
    work_(helper);
    busy_.add(-1);
  }
}

}  // namespace veldrix
