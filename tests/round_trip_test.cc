// Every bitmap converts into a MAG file that a MAG reader turns back into the bitmap's pixels.
#include <gtest/gtest.h>

#include "driver/conversion_driver.h"
#include "host/fake_host.h"
#include "tests/mag_decoder.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

// Converts the image with the whole program (command-line mode) and returns the MAG file.
std::string convert(const TestImage& image, const BmpOptions& options = {}) {
  FakeHost host;
  host.tail = " PIC";
  host.addFile("C:\\PIC.BMP", bmpBytes(image, options));
  try {
    run(host);
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.status, 0) << host.output;
  }
  EXPECT_TRUE(host.hasFile("C:\\PIC.MAG")) << host.output;
  return host.hasFile("C:\\PIC.MAG") ? host.fileData("C:\\PIC.MAG") : "";
}

void expectRoundTrip(const TestImage& image, const BmpOptions& options = {}) {
  std::string mag = convert(image, options);
  DecodedMag decoded = decodeMag(mag);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.width, image.width);
  EXPECT_EQ(decoded.height, image.height);
  EXPECT_EQ(decoded.pixels, image.pixels);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(decoded.palette[3 * i], image.palette[4 * i + 1]);
    EXPECT_EQ(decoded.palette[3 * i + 1], image.palette[4 * i + 2]);
    EXPECT_EQ(decoded.palette[3 * i + 2], image.palette[4 * i]);
  }
  EXPECT_EQ(static_cast<int64_t>(mag.size()),
            int64_t{127} + (decoded.flagBOffset - decoded.flagAOffset) + decoded.flagBSize +
                decoded.pixelSize);
}

TEST(RoundTrip, PictureOf640By400) { expectRoundTrip(pictureImage(640, 400, 1)); }

}  // namespace
}  // namespace veldrix
