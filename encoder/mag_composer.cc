/*
 * Writes the finished MAG image by appending to one output slot: identification text, header,
 * palette, then flag A, flag B and pixel data. Header offsets are worked out from the section
 * totals before any section is copied, so the totals must be final, padding included.
 */
#include "encoder/mag_composer.h"

#include "encoder/work_files.h"
#include "mag/mag_format.h"

namespace veldrix {

namespace {

// Low byte first whatever the host's byte order: 639 (0x027F) is stored as 7F 02.
void put16(Bytes& header, int at, int16_t value) {
  auto v = static_cast<uint16_t>(value);
  header[at] = static_cast<char>(v & 0xFF);
  header[at + 1] = static_cast<char>(v >> 8);
}

void put32(Bytes& header, int at, int32_t value) {
  auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

// The 79 is 32 header bytes plus 47 of text, which holds only for an 18-byte user field; 16
// colours give 127 bytes before the sections.
int32_t outputSize(int16_t colourCount, const EncodeTotals& totals) {
  auto fixedPart = static_cast<int16_t>(3 * colourCount + 79);
  return fixedPart + totals.flagASize + totals.flagBSize + totals.pixelSize;
}

void composeMag(FileSlots& slots, const ComposerSlots& files, const Bytes& userField,
                const ImageGeometry& geometry, const EncodeTotals& totals, bool twoHundredLines) {
  // Offsets count from the header's first byte, just after the 0x1A, so the text's length doesn't
  // matter: 16 colours put flag A at 80.
  auto q = static_cast<int32_t>(static_cast<int16_t>(3 * geometry.colourCount + 32));
  slots.append(files.output, "MAKI02  PC98 " + userField + " VELDRIX Ver1.0\x1A");

  Bytes header(mag::kHeaderSize, '\0');  // machine bytes 0, left and top 0
  header[mag::kScreenMode] =
      static_cast<char>((geometry.colourCount == 256 ? mag::k256Colours : 0) |
                        (twoHundredLines ? mag::kTwoHundredLines : 0));
  put16(header, mag::kRight, static_cast<int16_t>(geometry.width - 1));
  put16(header, mag::kBottom, static_cast<int16_t>(geometry.height - 1));
  put32(header, mag::kFlagAOffset, q);
  put32(header, mag::kFlagBOffset, q + totals.flagASize);
  put32(header, mag::kFlagBSize, totals.flagBSize);
  put32(header, mag::kPixelOffset, q + totals.flagASize + totals.flagBSize);
  put32(header, mag::kPixelSize, totals.pixelSize);
  slots.append(files.output, header);

  for (int i = 0; i < geometry.colourCount; ++i) {
    const unsigned char* entry = &geometry.palette[4 * i];  // blue, green, red, reserved
    Bytes colour(mag::kPaletteEntryBytes, '\0');
    colour[mag::kGreen] = static_cast<char>(entry[1]);
    colour[mag::kRed] = static_cast<char>(entry[2]);
    colour[mag::kBlue] = static_cast<char>(entry[0]);
    slots.append(files.output, colour);
  }

  // This order must match the offsets in the header, which carry no gaps between sections.
  chunkedCopy(slots, totals.flagASize, files.flagA, files.output);
  chunkedCopy(slots, totals.flagBSize, files.flagB, files.output);
  chunkedCopy(slots, totals.pixelSize, files.pixels, files.output);
}

}  // namespace veldrix
