// MagComposer: writes the complete MAG file (the format: mag/mag_format.h) once the three passes
// have finished, in the geometry's colours (16 or 256, C below):
//   0    the header text, 47 bytes: "MAKI02  PC98 ", the 18-byte user field, " VELDRIX Ver1.0"
//        and 0x1A
//   47   the MAG header: machine bytes 0; screen mode 0, with bit 7 for 256 colours and bit 0
//        for a 200-line picture; left and top 0, right width - 1, bottom height - 1; flag A at
//        Q = 3 x C + 32 (right after the palette), then flag B and the pixel data
//   79   the palette, the geometry's first C entries
//   79 + 3 x C  flag A, flag B and the pixel data as the passes made them (A, B and P bytes,
//        all even)
// The file is 79 + 3 x C + A + B + P bytes long (127 + A + B + P in 16 colours).
#pragma once

#include "bmp/bmp_source.h"
#include "encoder/encode_totals.h"

namespace veldrix {

// The length of the MAG file for these totals.
int32_t outputSize(int16_t colourCount, const EncodeTotals& totals);

// The work files the composer copies from and the MAG file it writes.
struct ComposerSlots {
  int flagA;
  int flagB;
  int pixels;
  int output;  // the MAG file, empty when it starts
};

// `twoHundredLines` marks the picture as one of 200 lines in the screen mode.
void composeMag(FileSlots& slots, const ComposerSlots& files, const Bytes& userField,
                const ImageGeometry& geometry, const EncodeTotals& totals, bool twoHundredLines);

}  // namespace veldrix
