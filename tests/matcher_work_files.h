// The position matcher alone over a bitmap on a memory host, and the work files it leaves: for
// the tests that compare them across vector widths and numbers of threads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "bmp/bmp_source.h"
#include "encoder/position_matcher.h"
#include "encoder/work_files.h"
#include "encoder/work_slots.h"
#include "fileslots/file_slots.h"
#include "host/memory_host.h"

namespace veldrix {

struct MatchedWorkFiles {
  Bytes flags, pixels;
  int32_t pixelSize = 0;  // what the matcher returns
};

struct MatcherRun {
  int colours = 16;         // the MAG file's colours the bitmap is opened for (16 or 256)
  bool holdWrites = false;  // both work files hold their writes, as in a conversion
  // The rows' units one fewer than the bitmap gives: a geometry the reader never makes, whose
  // flag bytes run on across rows.
  bool oddUnits = false;
};

// The matcher over `bitmap` (as C:\PIC.BMP), writing the flag and pixel work files.
inline MatchedWorkFiles matchWorkFiles(const Bytes& bitmap, const MatcherRun& run = {}) {
  MemoryHost host;
  FileSlots slots(host);
  host.addFile("C:\\PIC.BMP", bitmap);
  std::optional<ImageGeometry> geometry =
      openBitmap(slots, kBitmapSlot, "PIC", nullptr, run.colours);
  if (!geometry) {
    ADD_FAILURE() << "no geometry";
    return {};
  }
  if (run.oddUnits) --geometry->unitsPerRow;
  createFresh(slots, kFlagSlot, kFlagWorkFile, LinkRule::Refuse);
  createFresh(slots, kPixelSlot, kPixelWorkFile, LinkRule::Refuse);
  if (run.holdWrites) {
    slots.holdWrites(kFlagSlot);
    slots.holdWrites(kPixelSlot);
  }
  MatchedWorkFiles matched;
  matched.pixelSize = matchPositions(slots, *geometry, {.flags = kFlagSlot, .pixels = kPixelSlot});
  slots.closeAll();
  matched.flags = host.fileData("C:\\VELDRIX.FLG");
  matched.pixels = host.fileData("C:\\VELDRIX.PIC");
  return matched;
}

}  // namespace veldrix
