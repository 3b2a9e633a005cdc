// MagComposer: writes the complete MAG file once the three passes have finished.
//
// A 16-colour MAG file is:
//   0    the header text, 47 bytes: "MAKI02  PC98 ", the 18-byte user field, " VELDRIX Ver1.0",
//        and the byte 0x1A
//   47   the MAG header, 32 bytes, its offsets counted from its own first byte:
//          0 four zero bytes; 4 left x, 6 top y (both 0); 8 right x (width - 1); 10 bottom y
//          (height - 1), all 16-bit; 12 flag A offset Q; 16 flag B offset Q + A; 20 flag B size
//          B; 24 pixel offset Q + A + B; 28 pixel size P, all 32-bit; Q = 3 x colours + 32
//   79   the palette: green, red, blue for each colour
//   then the flag A, flag B and pixel sections (A, B and P bytes)
// Numbers are little-endian. The file is 127 + A + B + P bytes long for 16 colours.
#pragma once

#include "bmp/bmp_source.h"
#include "encoder/encode_totals.h"

namespace veldrix {

// The length of the MAG file for these totals.
int32_t outputSize(int16_t colourCount, const EncodeTotals& totals);

void composeMag(FileSlots& slots, const Bytes& userField, const ImageGeometry& geometry,
                const EncodeTotals& totals);

}  // namespace veldrix
