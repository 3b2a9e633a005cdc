// Coded rows of 256 colours: a byte a pixel, padded with index 0 to whole flag bytes of 4
// pixels, from stored rows of every depth.
#include "bmp/coded_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldrix {
namespace {

// A geometry of 256 colours stored in `bits` bits a pixel.
ImageGeometry geometry256(int width, int bits) {
  ImageGeometry geometry;
  geometry.width = static_cast<int16_t>(width);
  geometry.height = 1;
  geometry.colourCount = 256;
  geometry.bitsPerPixel = static_cast<int16_t>(bits);
  return geometry;
}

// Pixel x of a row: indices that use every bit the depth has, different from their neighbours.
int pixelAt(int x, int bits) {
  return (x * 37 + x / 7 + 1) & ((1 << bits) - 1);
}

// The stored row of these pixels, the leftmost in the highest bits; the padding bits and bytes
// all ones, which must never become pixels.
std::string storedRow(const ImageGeometry& geometry) {
  std::string stored(static_cast<size_t>(storedRowBytes(geometry)), '\xFF');
  const int bits = geometry.bitsPerPixel, perByte = 8 / bits;
  for (int x = 0; x < geometry.width; ++x) {
    const int shift = 8 - bits * (x % perByte + 1);
    auto& byte = reinterpret_cast<unsigned char&>(stored[x / perByte]);
    byte = static_cast<unsigned char>((byte & ~(((1 << bits) - 1) << shift)) | pixelAt(x, bits)
                                                                                   << shift);
  }
  return stored;
}

TEST(CodedRows256, SizesAreWholeFlagBytesOfFourPixels) {
  struct Case {
    int width, rowBytes;
  };
  for (Case c :
       {Case{1, 4}, Case{3, 4}, Case{4, 4}, Case{5, 8}, Case{127, 128}, Case{32760, 32760}}) {
    ImageGeometry geometry = geometry256(c.width, 8);
    EXPECT_EQ(codedRowBytes(geometry), c.rowBytes) << "width " << c.width;
    geometry.colourCount = 16;
    EXPECT_EQ(codedRowBytes(geometry), (c.width + 7) / 8 * 4) << "width " << c.width;
  }
}

TEST(CodedRows256, EveryDepthGivesAByteAPixelAndZeroPadding) {
  for (int bits : {1, 2, 4, 8}) {
    for (int width : {1, 3, 4, 5, 127, 32760}) {
      const ImageGeometry geometry = geometry256(width, bits);
      const std::string stored = storedRow(geometry);
      // Room past the row, marked, to show that nothing is written beyond it.
      std::string coded(static_cast<size_t>(codedRowBytes(geometry)) + 4, '\x55');
      toCodedRow(geometry, stored.data(), coded.data());
      SCOPED_TRACE(std::to_string(bits) + " bits, width " + std::to_string(width));
      std::vector<int> wrong;
      for (int x = 0; x < codedRowBytes(geometry); ++x) {
        const int expected = x < width ? pixelAt(x, bits) : 0;
        if (static_cast<unsigned char>(coded[x]) != expected) wrong.push_back(x);
      }
      EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong bytes, the first at " << wrong[0];
      EXPECT_EQ(coded.substr(coded.size() - 4), "\x55\x55\x55\x55");
    }
  }
}

TEST(CodedRows256, IndicesOfADecodedRowArePaddedToFourPixels) {
  for (int width : {1, 3, 4, 5, 127}) {
    std::vector<unsigned char> indices(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) indices[x] = static_cast<unsigned char>(255 - x);
    const int rowBytes = (width + 3) / 4 * 4;
    std::string coded(static_cast<size_t>(rowBytes) + 1, '\x55');
    toCoded256(indices.data(), width, coded.data());
    std::string expected(indices.begin(), indices.end());
    expected.resize(static_cast<size_t>(rowBytes), '\0');
    EXPECT_EQ(coded, expected + "\x55") << "width " << width;
  }
}

}  // namespace
}  // namespace veldrix
