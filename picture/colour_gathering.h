// The colours a picture uses, gathered in one pass over its rows, and the palette it converts
// with: a target of 16 or 256 colours (any of 1 to 256 works alike).
//
// A palette picture (indices into a palette of up to 256 entries) whose pixels all use indices
// below the target keeps its palette: its first entries, as many as the target, those it lacks
// black. Otherwise, when it uses at most the target's number of entries, the entries in use
// become the palette in ascending order of their index, the rest black, and each pixel takes the
// new index of its entry. When it uses more entries than that but they hold at most the target's
// number of distinct colours (a palette with repeated entries), those colours become the palette
// in the same order, each at the first entry in use that holds it, and each pixel takes the new
// index of its entry's colour. A true-colour picture with at most the target's number of colours
// has them as its palette in the order they first appear (the top row first, each row from the
// left), the rest black. A picture with more colours than the target is "too many"; gathering true
// colour stops as soon as it sees the first colour past the target.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "picture/picture_bytes.h"

namespace veldrix {

enum class Gathering {
  KeepsPalette,  // every index below the target: the pixels and the palette's first entries stay
  Gathered,      // the colours in use make the palette
  TooMany,       // more colours than the target
};

// --- Palette pictures ---

// The indices that the rows use.
class UsedIndices {
 public:
  void addRow(const unsigned char* indices, int count);  // one index a byte
  const std::bitset<256>& used() const { return used_; }

 private:
  std::bitset<256> used_;
};

// What becomes of each index, from the indices used.
struct IndexPlan {
  Gathering gathering = Gathering::KeepsPalette;
  int colours = 0;                      // the entries in use (their colours, when merged)
  std::array<uint8_t, 256> newIndex{};  // of each index in use (itself when the palette is kept)
  std::array<uint8_t, 256> oldIndex{};  // the entry that each new index takes, below `colours`
};

IndexPlan planIndices(const std::bitset<256>& used, int target);

// The same, from the entries' colours too (black past a palette's own entries): a picture of
// more entries in use than the target is Gathered by colour when those entries hold at most the
// target's number of distinct colours, the entries of one colour all taking the new index of the
// first; else TooMany.
IndexPlan planIndices(const std::bitset<256>& used, const std::array<Rgb, 256>& palette,
                      int target);

// The palette that the picture converts with (the target's number of entries count; the rest are
// black), from its own (`entries` of them; black past them).
std::array<Rgb, 256> plannedPalette(const IndexPlan& plan, const Rgb* palette, int entries,
                                    int target);

// The row's indices as the plan makes them (`count` of them, one a byte).
void mapIndices(const IndexPlan& plan, const unsigned char* indices, int count, unsigned char* out);

// --- True-colour pictures ---

// The colours of the rows in the order they first appear, up to the target's number.
class ColourGathering {
 public:
  explicit ColourGathering(int target);

  // Adds the colours of `width` pixels (3 bytes each, red first); false once there are too many,
  // and from then on it takes nothing.
  bool addRow(const unsigned char* rgb, int width);
  // The same from the colours' keys (colourKey), one each.
  bool addKeys(const uint32_t* keys, int width);

  bool tooMany() const { return tooMany_; }
  int colours() const { return colours_; }
  // The colours in the order they first appeared, black past `colours()`.
  const std::array<Rgb, 256>& palette() const { return palette_; }

  // The index of a colour gathered, or -1.
  int indexOf(Rgb colour) const;

  // The indices of `width` pixels whose colours are all gathered (one a byte); false, with the
  // row unfinished, at a colour that is not.
  bool mapRow(const unsigned char* rgb, int width, unsigned char* indices) const;
  // The same from the colours' keys (colourKey), one each.
  bool mapKeys(const uint32_t* keys, int width, unsigned char* indices) const;

 private:
  static constexpr int kSlots = 1024;  // a power of two, four times the most colours
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

  static uint32_t homeOf(uint32_t key);  // the slot where `key` is looked for first
  int slotOf(uint32_t key) const;        // where `key` lies, or the empty slot where it would go
  int gatheredSlot(uint32_t key) const;  // where `key` lies, or -1
  bool allAtHome(const uint32_t* keys, int width) const;  // each gathered, in its home slot
  bool add(uint32_t key);

  int target_;
  int colours_ = 0;
  bool tooMany_ = false;
  std::array<Rgb, 256> palette_{};
  std::array<uint32_t, kSlots> keys_;    // red << 16 | green << 8 | blue, or kEmpty
  std::array<uint8_t, kSlots> indices_;  // the index of the key beside it
};

// --- The number of colours of any picture ---

// The distinct colours of the rows, however many: a bit for each of the 2^24 colours (2 MiB,
// allocated when it is made; std::bad_alloc when that fails). The bits come from calloc, which
// takes memory of that size fresh from the system, zero already: only the pages of colours seen
// are ever touched.
class ColourCount {
 public:
  ColourCount();
  void add(Rgb colour);
  void addRow(const unsigned char* rgb, int width);  // 3 bytes a pixel, red first
  void addKeys(const uint32_t* keys, int width);     // a key each (colourKey)
  int32_t count() const { return count_; }

 private:
  struct Free {
    void operator()(uint64_t* bits) const { std::free(bits); }
  };
  void addKey(uint32_t key);
  std::unique_ptr<uint64_t[], Free> seen_;
  int32_t count_ = 0;
};

}  // namespace veldrix
