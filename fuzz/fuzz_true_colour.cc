// Fuzz target: the rows of true-colour bitmaps (picture/true_colour_rows.h) alone, and the
// gathering of the colours they hold (picture/colour_gathering.h), each against a plain
// restatement of its rules here.
//
// The input: the first 70 bytes are the bitmap's first bytes as readTrueColourForm takes them
// (the info-header size at 14, the bits a pixel at 28, the compression at 30, the masks from 54
// on), byte 70 the width less 1 (1 to 256 pixels), byte 71 the target of the gathering less 1;
// the stored rows follow, as many whole ones as there are bytes for.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz/finding.h"
#include "picture/colour_gathering.h"
#include "picture/picture_bytes.h"
#include "picture/true_colour_rows.h"

namespace veldrix {
namespace {

constexpr size_t kChoiceBytes = kTrueColourHeaderBytes + 2;

uint32_t little(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The masks a form of 16 or 32 bits takes, or false when the bitmap is not read. A mask is 0 or
// one run of set bits within the pixel, and no two share a bit.
bool plainMasks(const uint8_t* header, int32_t infoSize, int bits, int32_t compression,
                uint32_t (&masks)[4]) {
  if (bits != 16 && bits != 24 && bits != 32) return false;
  if (compression == 0) {
    const uint32_t five[4] = {0x7C00, 0x03E0, 0x001F, 0}, eight[4] = {0xFF0000, 0xFF00, 0xFF, 0};
    for (int i = 0; i < 4; ++i) masks[i] = bits == 16 ? five[i] : eight[i];
    return true;
  }
  if ((compression != 3 && compression != 6) || bits == 24 || infoSize < 40) return false;
  const bool alpha = compression == 6 || infoSize >= 56;
  for (int i = 0; i < 4; ++i) masks[i] = i < 3 || alpha ? little(header + 54 + 4 * i, 4) : 0;
  uint64_t taken = 0;
  for (uint32_t mask : masks) {
    uint64_t bitsOfMask = mask;
    if (bits == 16 && mask > 0xFFFF) return false;
    if (taken & bitsOfMask) return false;
    taken |= bitsOfMask;
    // One run: the mask's bits are consecutive.
    while (bitsOfMask && !(bitsOfMask & 1)) bitsOfMask >>= 1;
    if ((bitsOfMask & (bitsOfMask + 1)) != 0) return false;
  }
  return true;
}

// A channel's value as 8 bits: fewer bits repeated from the top down, more cut to the top 8.
uint8_t plainChannel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  int low = 0, count = 0;
  while (!((mask >> low) & 1)) ++low;
  while (low + count < 32 && ((mask >> (low + count)) & 1)) ++count;
  uint32_t value = (pixel & mask) >> low;
  if (count > 8) return static_cast<uint8_t>(value >> (count - 8));
  uint32_t out = 0;
  int filled = 0;
  while (filled < 8) {
    out = out << count | value;
    filled += count;
  }
  return static_cast<uint8_t>(out >> (filled - 8));
}

// The colours in the order they first appear, and whether there are more than the target.
struct PlainGathering {
  std::vector<uint32_t> colours;
  std::map<uint32_t, int> index;
  bool tooMany = false;
};

}  // namespace
}  // namespace veldrix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldrix;
  if (size < kChoiceBytes) return 0;
  const int32_t infoSize = static_cast<int32_t>(little(data + 14, 4));
  const int bits = static_cast<int16_t>(little(data + 28, 2));
  const int32_t compression = static_cast<int32_t>(little(data + 30, 4));
  const int width = data[70] + 1;
  const int target = data[71] + 1;

  TrueColourProblem why = TrueColourProblem::None;
  const std::optional<TrueColourForm> form =
      readTrueColourForm(data, infoSize, bits, compression, &why);
  uint32_t masks[4] = {};
  const bool read = plainMasks(data, infoSize, bits, compression, masks);
  if (form.has_value() != read) {
    reportFinding(read ? "a form that is read is refused" : "a form that is refused is read");
  }
  if (!read) {
    const TrueColourProblem expected =
        bits != 16 && bits != 24 && bits != 32 ? TrueColourProblem::Depth
        : compression == 0 || compression == 3 || compression == 6
            ? (bits == 24 || infoSize < 40 ? TrueColourProblem::Compression
                                           : TrueColourProblem::Masks)
            : TrueColourProblem::Compression;
    if (why != expected) reportFinding("refused for another reason");
    return 0;
  }
  if (why != TrueColourProblem::None) reportFinding("a reason for a form that is read");
  if (bits != 24 && (form->red != masks[0] || form->green != masks[1] || form->blue != masks[2] ||
                     form->alpha != masks[3])) {
    reportFinding("the masks");
  }
  const int32_t rowBytes = trueColourRowBytes(bits, width);
  if (rowBytes != (width * bits + 31) / 32 * 4) reportFinding("the bytes of a row");

  const TrueColourRows rows(*form);
  const uint8_t* stored = data + kChoiceBytes;
  const size_t storedRows = (size - kChoiceBytes) / static_cast<size_t>(rowBytes);
  ColourGathering gathering(target);
  PlainGathering plain;
  std::vector<unsigned char> rgb(3 * static_cast<size_t>(width));
  std::vector<unsigned char> indices(static_cast<size_t>(width));
  std::vector<std::vector<unsigned char>> allRgb;
  for (size_t y = 0; y < storedRows; ++y, stored += rowBytes) {
    rows.decode(stored, width, rgb.data());
    for (int x = 0; x < width; ++x) {
      uint8_t expected[3];
      if (bits == 24) {
        expected[0] = stored[3 * x + 2], expected[1] = stored[3 * x + 1],
        expected[2] = stored[3 * x];
      } else {
        const uint32_t pixel = little(stored + x * (bits / 8), bits / 8);
        for (int c = 0; c < 3; ++c) expected[c] = plainChannel(pixel, masks[c]);
        if (masks[3] != 0) {
          const unsigned a = plainChannel(pixel, masks[3]);
          for (uint8_t& c : expected) c = static_cast<uint8_t>((c * a + 127) / 255);
        }
      }
      for (int c = 0; c < 3; ++c) {
        if (rgb[3 * x + c] != expected[c]) {
          reportFinding("row " + std::to_string(y) + " pixel " + std::to_string(x) + " channel " +
                        std::to_string(c) + ": " + std::to_string(rgb[3 * x + c]) + ", expected " +
                        std::to_string(expected[c]));
        }
      }
      const uint32_t key = uint32_t{expected[0]} << 16 | uint32_t{expected[1]} << 8 | expected[2];
      if (!plain.tooMany && !plain.index.count(key)) {
        if (static_cast<int>(plain.colours.size()) == target) {
          plain.tooMany = true;
        } else {
          plain.index[key] = static_cast<int>(plain.colours.size());
          plain.colours.push_back(key);
        }
      }
    }
    allRgb.push_back(rgb);
    const bool more = gathering.addRow(rgb.data(), width);
    if (more == plain.tooMany)
      reportFinding("too many colours, or not, after row " + std::to_string(y));
  }

  // The gathering: the colours in the order of their first appearance, black past them.
  if (gathering.tooMany() != plain.tooMany ||
      gathering.colours() != static_cast<int>(plain.colours.size())) {
    reportFinding("gathered " + std::to_string(gathering.colours()) + " colours, expected " +
                  std::to_string(plain.colours.size()));
  }
  for (int i = 0; i < 256; ++i) {
    const uint32_t key = i < static_cast<int>(plain.colours.size()) ? plain.colours[i] : 0;
    const Rgb& c = gathering.palette()[i];
    if ((uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue) != key) {
      reportFinding("palette entry " + std::to_string(i));
    }
  }
  for (const auto& [key, index] : plain.index) {
    const Rgb colour{static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
                     static_cast<uint8_t>(key)};
    if (gathering.indexOf(colour) != index) reportFinding("the index of a colour gathered");
  }
  // A colour that is not gathered: the first one past them that the rows do not hold.
  for (uint32_t key = 0; key < (1u << 24); ++key) {
    if (plain.index.count(key)) continue;
    const Rgb colour{static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
                     static_cast<uint8_t>(key)};
    if (gathering.indexOf(colour) != -1) reportFinding("an index for a colour not gathered");
    break;
  }
  for (const std::vector<unsigned char>& row : allRgb) {
    bool all = true;
    for (int x = 0; x < width && all; ++x) {
      all = plain.index.count(uint32_t{row[3 * x]} << 16 | uint32_t{row[3 * x + 1]} << 8 |
                              row[3 * x + 2]) != 0;
    }
    if (gathering.mapRow(row.data(), width, indices.data()) != all) {
      reportFinding("a row mapped, or not, against its colours");
    }
    for (int x = 0; x < width && all; ++x) {
      const uint32_t key =
          uint32_t{row[3 * x]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x + 2];
      if (indices[x] != plain.index[key]) reportFinding("the index of pixel " + std::to_string(x));
    }
  }
  return 0;
}
