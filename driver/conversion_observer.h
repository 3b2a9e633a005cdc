// ConversionObserver: what became of each image of a run, told by the conversion driver at the
// moment it decides it, for a caller that runs the program and wants to know more than the
// console shows (the web page tells why a bitmap was skipped, and offers the MAG file it wrote).
// The console prints as it always does; the observer is told in addition, and every method does
// nothing unless overridden. A run that fails ends in its failure report without telling more.
#pragma once

#include <cstdint>

#include "bmp/bmp_source.h"
#include "dos/dos_types.h"

namespace veldrix {

// The passes of one conversion, in the order they run, each after its progress line.
enum class Pass {
  MatchPositions,   // "make flag pic"
  DifferenceFlags,  // "xor flag"
  SplitFlags,       // "make flag_a flag_b"
  ComposeMag,       // "make mag"
};

class ConversionObserver {
 public:
  virtual ~ConversionObserver() = default;

  // An image's name was taken (from the command tail or the prompt's answer, cut at its first
  // "."), and its picture is about to be opened under `bitmapName` (as the program names it to
  // the host, not yet a full name): NAME.BMP, or NAME.PNG for a name given with the extension
  // ".png". Nothing of the picture has been read yet.
  virtual void imageStarted(const Bytes& /*imageName*/, const Bytes& /*bitmapName*/) {}

  // The image's name has no extension and its bitmap was missing or empty (and is left absent):
  // its PNG image is about to be opened under `pngName` instead. Nothing of it has been read.
  virtual void bitmapMissing(const Bytes& /*pngName*/) {}

  // The bitmap was skipped without a word on the console, for `reason` (never None).
  virtual void imageSkipped(SkipReason /*reason*/) {}

  // The picture uses `pictureColours` colours, more than the MAG file's `target` (16 or 256),
  // and is about to be reduced to that many; its line is printed, before the first pass's.
  virtual void coloursReduced(int32_t /*pictureColours*/, int /*target*/) {}

  // The pass is about to run; its progress line is printed.
  virtual void passStarted(Pass /*pass*/) {}

  // The MAG file `magName` (as the program names it to the host) is complete, the work files
  // are removed and the closing line is printed: `bitmapSizeField` is the bitmap header's file
  // size field and `magSize` the MAG file's length, the two sizes that line shows.
  virtual void imageConverted(const Bytes& /*magName*/, int32_t /*bitmapSizeField*/,
                              int32_t /*magSize*/) {}
};

}  // namespace veldrix
