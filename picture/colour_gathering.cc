#include "picture/colour_gathering.h"

#include <new>

namespace veldrix {

namespace {

uint32_t keyOf(const unsigned char* rgb) {
  return colourKey(rgb[0], rgb[1], rgb[2]);
}

}  // namespace

void UsedIndices::addRow(const unsigned char* indices, int count) {
  // A byte a possible index first: a loop without a bit operation on the set in it.
  std::array<uint8_t, 256> seen{};
  for (int i = 0; i < count; ++i) seen[indices[i]] = 1;
  for (int index = 0; index < 256; ++index) {
    if (seen[index]) used_.set(static_cast<size_t>(index));
  }
}

IndexPlan planIndices(const std::bitset<256>& used, int target) {
  IndexPlan plan;
  plan.colours = static_cast<int>(used.count());
  bool allBelow = true;
  for (int index = target; index < 256; ++index) allBelow = allBelow && !used[index];
  if (allBelow) {
    plan.gathering = Gathering::KeepsPalette;
    for (int index = 0; index < 256; ++index) {
      plan.newIndex[index] = static_cast<uint8_t>(index);
      plan.oldIndex[index] = static_cast<uint8_t>(index);
    }
    return plan;
  }
  if (plan.colours > target) {
    plan.gathering = Gathering::TooMany;
    return plan;
  }
  plan.gathering = Gathering::Gathered;
  int next = 0;
  for (int index = 0; index < 256; ++index) {
    if (!used[index]) continue;
    plan.newIndex[index] = static_cast<uint8_t>(next);
    plan.oldIndex[next] = static_cast<uint8_t>(index);
    ++next;
  }
  return plan;
}

IndexPlan planIndices(const std::bitset<256>& used, const std::array<Rgb, 256>& palette,
                      int target) {
  const IndexPlan byEntry = planIndices(used, target);
  if (byEntry.gathering != Gathering::TooMany) return byEntry;
  IndexPlan plan;
  plan.gathering = Gathering::Gathered;
  for (int index = 0; index < 256; ++index) {
    if (!used[index]) continue;
    int entry = 0;
    while (entry < plan.colours && palette[plan.oldIndex[entry]] != palette[index]) ++entry;
    if (entry == plan.colours) {
      if (plan.colours == target) return byEntry;  // a colour past the target's number
      plan.oldIndex[entry] = static_cast<uint8_t>(index);
      ++plan.colours;
    }
    plan.newIndex[index] = static_cast<uint8_t>(entry);
  }
  return plan;
}

std::array<Rgb, 256> plannedPalette(const IndexPlan& plan, const Rgb* palette, int entries,
                                    int target) {
  std::array<Rgb, 256> out{};
  const int taken = plan.gathering == Gathering::KeepsPalette ? target : plan.colours;
  for (int i = 0; i < taken && plan.gathering != Gathering::TooMany; ++i) {
    const int old = plan.oldIndex[i];
    if (old < entries) out[i] = palette[old];
  }
  return out;
}

void mapIndices(const IndexPlan& plan, const unsigned char* indices, int count,
                unsigned char* out) {
  for (int i = 0; i < count; ++i) out[i] = plan.newIndex[indices[i]];
}

ColourGathering::ColourGathering(int target) : target_(target) {
  keys_.fill(kEmpty);
  indices_.fill(0);
}

uint32_t ColourGathering::homeOf(uint32_t key) {
  // Fibonacci hashing: the top bits of the product spread the neighbouring colours of a
  // gradient over the table.
  return (key * 2654435769u) >> 22;
}

int ColourGathering::slotOf(uint32_t key) const {
  // The home slot, then the next, until the key or an empty one.
  uint32_t slot = homeOf(key);
  while (keys_[slot] != key && keys_[slot] != kEmpty) slot = (slot + 1) & (kSlots - 1);
  return static_cast<int>(slot);
}

// Nearly every key lies in its home slot, so that is tried first without a loop: the lookup a
// pixel makes then takes no branch that the colours' order decides.
int ColourGathering::gatheredSlot(uint32_t key) const {
  const uint32_t home = homeOf(key);
  if (keys_[home] == key) return static_cast<int>(home);
  const int slot = slotOf(key);
  return keys_[slot] == key ? slot : -1;
}

bool ColourGathering::add(uint32_t key) {
  const int slot = slotOf(key);
  if (keys_[slot] == key) return true;
  if (colours_ == target_) {
    tooMany_ = true;
    return false;
  }
  keys_[slot] = key;
  indices_[slot] = static_cast<uint8_t>(colours_);
  palette_[colours_] = Rgb{static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
                           static_cast<uint8_t>(key)};
  ++colours_;
  return true;
}

bool ColourGathering::addRow(const unsigned char* rgb, int width) {
  if (tooMany_) return false;
  for (int x = 0; x < width; ++x, rgb += 3) {
    const uint32_t key = keyOf(rgb);
    if (keys_[homeOf(key)] != key && !add(key)) return false;
  }
  return true;
}

bool ColourGathering::addKeys(const uint32_t* keys, int width) {
  if (tooMany_) return false;
  if (allAtHome(keys, width)) return true;  // nothing new, as in nearly every row
  for (int x = 0; x < width; ++x) {
    if (keys_[homeOf(keys[x])] != keys[x] && !add(keys[x])) return false;
  }
  return true;
}

// A loop without a branch: what it costs does not depend on the order of the colours. An empty
// slot holds no key (kEmpty has bits above the 24 of a colour).
bool ColourGathering::allAtHome(const uint32_t* keys, int width) const {
  uint32_t missing = 0;
  for (int x = 0; x < width; ++x) missing |= keys_[homeOf(keys[x])] ^ keys[x];
  return missing == 0;
}

int ColourGathering::indexOf(Rgb colour) const {
  const int slot = gatheredSlot(colourKey(colour.red, colour.green, colour.blue));
  return slot < 0 ? -1 : indices_[slot];
}

bool ColourGathering::mapRow(const unsigned char* rgb, int width, unsigned char* indices) const {
  for (int x = 0; x < width; ++x, rgb += 3) {
    const int slot = gatheredSlot(keyOf(rgb));
    if (slot < 0) return false;
    indices[x] = indices_[slot];
  }
  return true;
}

bool ColourGathering::mapKeys(const uint32_t* keys, int width, unsigned char* indices) const {
  // Every key at its home slot first, without a branch; the row again key by key when one is not.
  uint32_t missing = 0;
  for (int x = 0; x < width; ++x) {
    const uint32_t home = homeOf(keys[x]);
    missing |= keys_[home] ^ keys[x];
    indices[x] = indices_[home];
  }
  if (missing == 0) return true;
  for (int x = 0; x < width; ++x) {
    const int slot = gatheredSlot(keys[x]);
    if (slot < 0) return false;
    indices[x] = indices_[slot];
  }
  return true;
}

ColourCount::ColourCount()
    : seen_(static_cast<uint64_t*>(std::calloc(size_t{1} << 18, sizeof(uint64_t)))) {
  if (!seen_) throw std::bad_alloc();
}

void ColourCount::addKey(uint32_t key) {
  uint64_t& word = seen_[key >> 6];
  const uint64_t bit = uint64_t{1} << (key & 63);
  if (!(word & bit)) {
    word |= bit;
    ++count_;
  }
}

void ColourCount::add(Rgb colour) {
  addKey(colourKey(colour.red, colour.green, colour.blue));
}

void ColourCount::addRow(const unsigned char* rgb, int width) {
  for (int x = 0; x < width; ++x, rgb += 3) addKey(keyOf(rgb));
}

void ColourCount::addKeys(const uint32_t* keys, int width) {
  for (int x = 0; x < width; ++x) addKey(keys[x]);
}

}  // namespace veldrix
