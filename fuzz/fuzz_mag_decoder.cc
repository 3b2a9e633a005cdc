// Fuzz target: the MAG decoder (mag/mag_decoder.h) alone; the fuzzed bytes are the MAG file,
// decoded whole in memory (decodeMag) and again row by row from a stream that hands over its
// bytes a few at a time. Both must agree (the same pixels, or the same error), a decoded
// picture must be what its header says, and a picture of 16 colours must be what the second
// MAG reader of the tests (tests/second_mag_reader.h), written apart from the decoder, reads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/finding.h"
#include "mag/mag_decoder.h"
#include "tests/second_mag_reader.h"

namespace veldrix {
namespace {

// The file as a stream: no length known until it has been read to the end, and each read
// gives at most `most` bytes.
class TrickleSource : public MagSource {
 public:
  TrickleSource(const std::string& file, size_t most) : file_(file), most_(most) {}
  bool readAt(uint64_t offset, char* bytes, size_t size, size_t& got) override {
    got = offset < file_.size() ? file_.copy(bytes, std::min(size, most_), offset) : 0;
    return true;
  }
  std::optional<uint64_t> knownSize() override { return std::nullopt; }
  bool readToEnd(uint64_t& size) override {
    size = file_.size();
    return true;
  }

 private:
  const std::string& file_;
  size_t most_;
};

}  // namespace
}  // namespace veldrix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldrix;
  const std::string file = fuzzedBytes(data, size);
  const DecodedMag mag = decodeMag(file);

  // The stream, read in pieces of 1 to 16 bytes (chosen by the file's length).
  TrickleSource source(file, 1 + size % 16);
  MagDecoder decoder(source);
  std::vector<uint8_t> pixels;
  const bool streamed = decoder.readHeader() && decoder.decodeRows([&](const uint8_t* row) {
    pixels.insert(pixels.end(), row, row + decoder.header().width);
  });
  if (streamed != mag.ok) {
    reportFinding("decoded as a stream: " + std::string(streamed ? "yes" : "no") +
                  ", whole: " + (mag.ok ? "yes" : mag.error));
  }
  if (!mag.ok) {
    if (mag.error.empty()) reportFinding("a bad file without a reason");
    if (decoder.error() != mag.error) {
      reportFinding("as a stream \"" + decoder.error() + "\", whole \"" + mag.error + "\"");
    }
    return 0;
  }
  if (pixels != mag.pixels) reportFinding("the stream's pixels are not the whole file's");
  if (mag.width != mag.right - mag.left + 1 || mag.height != mag.bottom - mag.top + 1 ||
      mag.pixels.size() != static_cast<size_t>(mag.width) * mag.height) {
    reportFinding("the picture's size is not its edges'");
  }
  if (mag.fullPalette.size() != 3 * static_cast<size_t>(mag.colours)) {
    reportFinding("the palette's size");
  }
  if (mag.colours == 16) {
    if (std::any_of(mag.pixels.begin(), mag.pixels.end(), [](uint8_t p) { return p >= 16; })) {
      reportFinding("a pixel past the 16th colour");
    }
    const SecondReading again = readMagAgain(file);
    if (!again.ok) reportFinding("the second reader does not read it");
    if (again.width != mag.width || again.height != mag.height || again.right != mag.right) {
      reportFinding("the second reader's size");
    }
    if (again.pixels != mag.pixels) reportFinding("the second reader's pixels");
    if (again.palette != mag.palette) reportFinding("the second reader's palette");
  }
  return 0;
}
