/*
 * Appends a MAG file to the output slot from front to back, with nothing patched afterwards. The
 * offsets are written before the sections they point to, so the totals must already be final;
 * outputSize adds up the same parts without writing.
 */
#include "mag/mag_composer.h"

#include "fileslots/slot_numbers.h"
#include "mag/work_files.h"

namespace veldrix {

namespace {

void put16(Bytes& out, int16_t value) {
  // Unsigned, so that the shift brings in zeros for a negative value too.
  auto v = static_cast<uint16_t>(value);
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put32(Bytes& out, int32_t value) {
  auto v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

}  // namespace

int32_t outputSize(int16_t colourCount, const EncodeTotals& t) {
  // 47 bytes of text, 32 of header and the palette: 127 for 16 colours.
  auto fixedPart = static_cast<int16_t>(3 * colourCount + 79);
  return fixedPart + t.flagASize + t.flagBSize + t.pixelSize;
}

void composeMag(FileSlots& slots, const Bytes& userField, const ImageGeometry& g,
                const EncodeTotals& t) {
  // The 47 text bytes are left out, as offsets count from the header: 80 for 16 colours.
  auto q = static_cast<int32_t>(static_cast<int16_t>(3 * g.colourCount + 32));
  slots.append(kOutputSlot, "MAKI02  PC98 " + userField + " VELDRIX Ver1.0\x1A");

  Bytes header(4, '\0');
  put16(header, 0);
  put16(header, 0);
  put16(header, static_cast<int16_t>(g.width - 1));
  put16(header, static_cast<int16_t>(g.height - 1));
  put32(header, q);
  put32(header, q + t.flagASize);
  put32(header, t.flagBSize);
  put32(header, q + t.flagASize + t.flagBSize);
  put32(header, t.pixelSize);
  slots.append(kOutputSlot, header);

  for (int i = 0; i < g.colourCount; ++i) {
    const unsigned char* entry = &g.palette[4 * i];  // blue, green, red, reserved
    const char colour[3] = {static_cast<char>(entry[1]), static_cast<char>(entry[2]),
                            static_cast<char>(entry[0])};
    slots.append(kOutputSlot, colour);
  }

  // The order must match the offsets above: with Q = 80, A = 100 and B = 50, flag B starts at 180
  // and the pixels at 230.
  chunkedCopy(slots, t.flagASize, kFlagASlot);
  chunkedCopy(slots, t.flagBSize, kFlagBSlot);
  chunkedCopy(slots, t.pixelSize, kPixelSlot);
}

}  // namespace veldrix
