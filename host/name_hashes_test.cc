// The hashes kept of a directory's entries: every hash held is told held, through additions and
// removals; most others are told not held.
#include "host/name_hashes.h"

#include <gtest/gtest.h>

namespace veldrix {
namespace {

// `count` hashes spread over the whole range, from `seed` on.
std::vector<uint32_t> spreadHashes(uint32_t seed, size_t count) {
  std::vector<uint32_t> hashes;
  uint32_t x = seed;
  for (size_t i = 0; i < count; ++i) {
    x = x * 1664525u + 1013904223u;
    hashes.push_back(x ^ (x >> 15));
  }
  return hashes;
}

NameHashes laidOut(const std::vector<uint32_t>& hashes) {
  NameHashes::Gathering gathering;
  for (uint32_t h : hashes) gathering.add(h);
  NameHashes laid(gathering);
  EXPECT_TRUE(gathering.empty());
  return laid;
}

size_t countHeld(const NameHashes& held, const std::vector<uint32_t>& hashes) {
  size_t count = 0;
  for (uint32_t h : hashes) count += held.mayHold(h);
  return count;
}

TEST(NameHashes, EveryHashHeldIsToldHeldAndFewOthersAre) {
  for (size_t count : {0, 1, 7, 8, 9, 1000, 100000}) {
    const std::vector<uint32_t> hashes = spreadHashes(1, count);
    const NameHashes held = laidOut(hashes);
    EXPECT_EQ(held.size(), count);
    EXPECT_EQ(countHeld(held, hashes), count) << count;
    // About one in 8,000 at most: 2.5 expected of 20,000 at the worst.
    EXPECT_LE(countHeld(held, spreadHashes(2, 20000)), 10u) << count;
  }
}

TEST(NameHashes, AdditionsAndRemovalsOneByOneAndMany) {
  const std::vector<uint32_t> first = spreadHashes(3, 5000);
  const std::vector<uint32_t> more = spreadHashes(4, 3000);
  NameHashes held = laidOut(first);
  for (size_t i = 0; i < 100; ++i) held.add(more[i]);
  NameHashes::Gathering rest;
  for (size_t i = 100; i < more.size(); ++i) rest.add(more[i]);
  held.add(rest);
  EXPECT_TRUE(rest.empty());
  EXPECT_EQ(held.size(), 8000u);
  EXPECT_EQ(countHeld(held, first), first.size());
  EXPECT_EQ(countHeld(held, more), more.size());
  for (uint32_t h : first) held.remove(h);
  EXPECT_EQ(held.size(), more.size());
  EXPECT_EQ(countHeld(held, more), more.size());
  EXPECT_LE(countHeld(held, first), 10u);
}

TEST(NameHashes, AHashHeldTwiceGoesWithTwoRemovals) {
  NameHashes held;
  EXPECT_FALSE(held.mayHold(0x12345678));
  held.remove(0x12345678);  // not held: nothing happens
  EXPECT_EQ(held.size(), 0u);
  held.add(0x12345678);
  held.add(0x9ABCDEF0);
  held.add(0x12345678);
  held.remove(0x12345678);
  EXPECT_TRUE(held.mayHold(0x12345678));
  held.remove(0x12345678);
  EXPECT_FALSE(held.mayHold(0x12345678));
  EXPECT_TRUE(held.mayHold(0x9ABCDEF0));
}

TEST(NameHashes, OnlyTheGroupAndTheLowBitsAreCompared) {
  // 1,000 hashes make groups of the top 7 bits: bits 16 to 24 are not kept.
  const std::vector<uint32_t> hashes = spreadHashes(5, 1000);
  NameHashes held = laidOut(hashes);
  const uint32_t h = hashes[0];
  EXPECT_TRUE(held.mayHold(h ^ 0x00010000));
  EXPECT_TRUE(held.mayHold(h ^ 0x01000000));
  held.remove(h ^ 0x00010000);  // takes away h itself
  EXPECT_FALSE(held.mayHold(h));
  EXPECT_FALSE(held.mayHold(h ^ 0x00000001));
  EXPECT_FALSE(held.mayHold(h ^ 0x80000000));
}

}  // namespace
}  // namespace veldrix
