// A MAG reader (the format: mag/mag_format.h): rebuilds the colour indices and the palette of a
// MAG image, 16 or 256 colours, whatever its edges. A 200-line picture is decoded at its stored
// size; a file with a screen mode bit that has no meaning is refused.
//
// MagDecoder decodes row by row, keeping only the rows that copy positions reach, and reads the
// three sections where they lie: its memory is bounded by the width, not by the area. mag2png
// hands each row to the PNG writer as it is made. decodeMag decodes a whole file held in memory
// (the converter's tests compare its result with the bitmap they converted).
//
// A bad file is reported in this order, whatever the order its faults are met in: the header,
// then sections that do not lie within the file, then what decoding finds.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldrix {

// Where the decoder reads the file's bytes.
class MagSource {
 public:
  virtual ~MagSource() = default;
  // Up to `size` bytes from `offset`: none only at the end of the file (a stream may give fewer
  // than it will have); false when reading fails. A reader asks only for bytes it has not
  // released (see release()).
  virtual bool readAt(uint64_t offset, char* bytes, size_t size, size_t& got) = 0;
  // The file's length when it is known without reading it all (not for a stream).
  virtual std::optional<uint64_t> knownSize() = 0;
  // Reads on to the end of the file and gives its length; false when reading fails.
  virtual bool readToEnd(uint64_t& size) = 0;
  // Reader `reader` (0 to 3) will ask for no byte outside [from, to) again, and its `from` only
  // grows: a stream need not keep the bytes no reader will ask for.
  virtual void release(int reader, uint64_t from, uint64_t to) {
    (void)reader;
    (void)from;
    (void)to;
  }
};

// A MAG file held whole in memory (which must outlive the source).
class MemoryMagSource : public MagSource {
 public:
  explicit MemoryMagSource(std::string_view file) : file_(file) {}
  bool readAt(uint64_t offset, char* bytes, size_t size, size_t& got) override;
  std::optional<uint64_t> knownSize() override { return file_.size(); }
  bool readToEnd(uint64_t& size) override;

 private:
  std::string_view file_;
};

// The header and palette: what a picture is before its rows are decoded.
struct MagHeader {
  int colours = 16;                              // 16 or 256
  bool twoHundredLines = false;                  // the screen mode's 200-line flag
  int left = 0, top = 0, right = 0, bottom = 0;  // the edges as the header gives them
  int width = 0;                                 // right - left + 1
  int height = 0;                                // bottom - top + 1
  std::vector<uint8_t> fullPalette;  // every entry (3 x colours bytes): green, red, blue
  uint64_t headerAt = 0;             // where the MAG header starts: its offsets count from there
  int32_t flagAOffset = 0, flagBOffset = 0, flagBSize = 0, pixelOffset = 0, pixelSize = 0;
};

class MagDecoder {
 public:
  explicit MagDecoder(MagSource& source) : source_(source) {}

  // Reads the header and the palette; false with error() when the file is bad or cannot be read.
  bool readHeader();
  const MagHeader& header() const { return header_; }

  // Decodes the rows top row first, giving each row of the picture shown (width colour indices)
  // to `onRow`; false with error(). Called once, after readHeader. With `rows` given, only the
  // first `rows` rows are decoded, and a fault that decoding would find further down is not
  // found (a fault of the sections still is, for a file whose size is known).
  bool decodeRows(const std::function<void(const uint8_t* row)>& onRow, size_t rows = SIZE_MAX);

  const std::string& error() const { return error_; }
  bool readFailed() const { return readFailed_; }  // error() is then empty: reading failed

  // How many bytes of each section the image needed; a section may hold one more (it is made
  // even) but never fewer.
  int32_t flagAUsed = 0, flagBUsed = 0, pixelUsed = 0;

 private:
  bool fail(const std::string& why);
  bool failReading();
  // The first fault of sections that do not lie within a file of `size` bytes, or "".
  std::string sectionFault(uint64_t size) const;
  // Ends a decoding fault: a fault of the sections comes first once the length is known.
  bool failDecoding(const std::string& why);

  MagSource& source_;
  MagHeader header_;
  std::string error_;
  bool readFailed_ = false;
};

struct DecodedMag {
  bool ok = false;
  std::string error;             // what is wrong with the file, when it cannot be decoded
  std::string headerText;        // the bytes before 0x1A
  int colours = 16;              // 16 or 256
  bool twoHundredLines = false;  // the screen mode's 200-line flag
  int left = 0, top = 0, right = 0, bottom = 0;  // the edges as the header gives them
  int width = 0;                                 // right - left + 1
  int height = 0;                                // bottom - top + 1
  std::vector<uint8_t> pixels;        // colour indices of the picture shown, top row first
  std::array<uint8_t, 48> palette{};  // the first 16 entries: green, red, blue per entry
  std::vector<uint8_t> fullPalette;   // every entry (3 x colours bytes), green, red, blue
  int32_t flagAOffset = 0, flagBOffset = 0, flagBSize = 0, pixelOffset = 0, pixelSize = 0;
  // How many bytes of each section the image needed; a section may hold one more (it is made
  // even) but never fewer.
  int32_t flagAUsed = 0, flagBUsed = 0, pixelUsed = 0;
};

DecodedMag decodeMag(const std::string& file);

}  // namespace veldrix
