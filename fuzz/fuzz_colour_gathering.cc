// Fuzz target: the gathering of a palette picture's colours (picture/colour_gathering.h) alone,
// against a plain count of each index's pixels.
//
// The input: byte 0 the target less 1 (1 to 256 colours), byte 1 the palette's entries (0 to
// 255), byte 2 the row's width less 1; then the palette, 3 bytes an entry (as many as there are
// bytes for), then the rows of indices, a byte each (4 rows at most).
#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/finding.h"
#include "picture/colour_gathering.h"
#include "picture/picture_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldrix;
  if (size < 3) return 0;
  const int target = data[0] + 1;
  const size_t paletteBytes = std::min<size_t>(3 * size_t{data[1]}, size - 3);
  const int entries = static_cast<int>(paletteBytes / 3);
  const int width = data[2] + 1;
  std::vector<Rgb> palette;
  for (int i = 0; i < entries; ++i) {
    palette.push_back(Rgb{data[3 + 3 * i], data[4 + 3 * i], data[5 + 3 * i]});
  }
  const uint8_t* indices = data + 3 + 3 * entries;
  // At most 4 rows: more only cost time.
  const size_t count =
      std::min(size - 3 - 3 * static_cast<size_t>(entries), 4 * static_cast<size_t>(width));

  // The pixels of each index; the indices in use, their number and the highest of them.
  std::array<size_t, 256> uses{};
  UsedIndices used;
  for (size_t at = 0; at < count; at += static_cast<size_t>(width)) {
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(width), count - at));
    used.addRow(indices + at, n);
    for (int i = 0; i < n; ++i) ++uses[indices[at + static_cast<size_t>(i)]];
  }
  int inUse = 0, highest = -1;
  for (int index = 0; index < 256; ++index) {
    if (uses[static_cast<size_t>(index)] == 0) continue;
    ++inUse;
    highest = index;
  }
  for (int index = 0; index < 256; ++index) {
    if (used.used()[static_cast<size_t>(index)] != (uses[static_cast<size_t>(index)] != 0)) {
      reportFinding("index " + std::to_string(index) + " used, or not");
    }
  }

  const IndexPlan plan = planIndices(used.used(), target);
  const bool allBelow = highest < target;
  const Gathering expected = allBelow         ? Gathering::KeepsPalette
                             : inUse > target ? Gathering::TooMany
                                              : Gathering::Gathered;
  if (plan.gathering != expected) reportFinding("the plan's kind");
  if (plan.colours != inUse) reportFinding("the colours in use");

  // The palette: kept, its first entries; gathered, the entries in use in the order of their
  // index; black past them and past the picture's own entries.
  std::array<Rgb, 256> palettePlanned{};
  std::array<int, 256> newIndex;  // of each index that keeps a place in the palette, else -1
  newIndex.fill(-1);
  if (expected == Gathering::KeepsPalette) {
    for (int i = 0; i < target && i < 256; ++i) newIndex[static_cast<size_t>(i)] = i;
  } else if (expected == Gathering::Gathered) {
    int next = 0;
    for (int index = 0; index < 256; ++index) {
      if (uses[static_cast<size_t>(index)] != 0) newIndex[static_cast<size_t>(index)] = next++;
    }
  }
  for (int old = 0; old < 256 && old < entries; ++old) {
    const int now = newIndex[static_cast<size_t>(old)];
    if (now >= 0) palettePlanned[static_cast<size_t>(now)] = palette[static_cast<size_t>(old)];
  }
  const std::array<Rgb, 256> planned = plannedPalette(plan, palette.data(), entries, target);
  for (int i = 0; i < 256; ++i) {
    if (!(planned[static_cast<size_t>(i)] == palettePlanned[static_cast<size_t>(i)])) {
      reportFinding("palette entry " + std::to_string(i));
    }
  }
  // With the palette (black past its entries): the same plan, but for more entries in use than
  // the target, which then take the colours of those entries, each at the first entry in use
  // that holds it, when there are no more colours than the target.
  std::array<Rgb, 256> own{};
  std::copy(palette.begin(), palette.end(), own.begin());
  const IndexPlan byColour = planIndices(used.used(), own, target);
  if (expected != Gathering::TooMany) {
    if (byColour.gathering != plan.gathering || byColour.colours != plan.colours ||
        byColour.newIndex != plan.newIndex || byColour.oldIndex != plan.oldIndex) {
      reportFinding("the plan with the palette, of entries enough");
    }
  } else {
    std::vector<Rgb> colours;  // of the entries in use, in ascending order of the entry, once
    for (size_t index = 0; index < uses.size(); ++index) {
      if (uses[index] == 0) continue;
      const Rgb colour = own[index];
      if (std::find(colours.begin(), colours.end(), colour) == colours.end()) {
        colours.push_back(colour);
      }
    }
    const bool fits = static_cast<int>(colours.size()) <= target;
    if (byColour.gathering != (fits ? Gathering::Gathered : Gathering::TooMany)) {
      reportFinding("the kind of the plan by colour");
    }
    if (fits) {
      if (byColour.colours != static_cast<int>(colours.size())) reportFinding("colours merged");
      const std::array<Rgb, 256> merged = plannedPalette(byColour, palette.data(), entries, target);
      for (size_t i = 0; i < 256; ++i) {
        if (!(merged[i] == (i < colours.size() ? colours[i] : Rgb{}))) {
          reportFinding("merged palette entry " + std::to_string(i));
        }
      }
      std::vector<unsigned char> mapped(count);
      mapIndices(byColour, indices, static_cast<int>(count), mapped.data());
      for (size_t i = 0; i < count; ++i) {
        if (!(merged[mapped[i]] == own[indices[i]])) {
          reportFinding("pixel " + std::to_string(i) + " mapped by colour");
        }
      }
    }
  }

  if (expected == Gathering::TooMany) return 0;
  std::vector<unsigned char> mapped(count);
  mapIndices(plan, indices, static_cast<int>(count), mapped.data());
  for (size_t i = 0; i < count; ++i) {
    const int index = indices[i];
    const int want = newIndex[static_cast<size_t>(index)];
    if (mapped[i] != want) reportFinding("pixel " + std::to_string(i) + " mapped");
  }
  return 0;
}
