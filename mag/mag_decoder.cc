#include "mag/mag_decoder.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

#include "mag/mag_format.h"

namespace veldrix {

namespace {

// The readers of the file, each with its own position in it.
enum Reader { kHeaderReader, kFlagAReader, kFlagBReader, kPixelReader };

// The bytes of the file from `at` to `end`, read a chunk at a time. What it will not read again
// it releases for the readers `reader` to `lastReader`: for itself, and for readers that have
// not begun and will read nothing before it, until told to release for itself alone.
class ByteReader {
 public:
  static constexpr int kEnd = -1, kReadFailed = -2;

  ByteReader(MagSource& source, int reader, uint64_t at, uint64_t end, size_t chunk)
      : ByteReader(source, reader, reader, at, end, chunk) {}
  ByteReader(MagSource& source, int reader, int lastReader, uint64_t at, uint64_t end, size_t chunk)
      : source_(source),
        reader_(reader),
        lastReader_(lastReader),
        next_(at),
        end_(end),
        // No larger than the range (a small section needs no whole chunk), and left as it is:
        // only bytes read into it are ever taken out.
        size_(static_cast<size_t>(std::min<uint64_t>(chunk, end > at ? end - at : 0))),
        buffer_(new char[std::max<size_t>(size_, 1)]) {
    release();
  }

  void releaseForItselfAlone() { lastReader_ = reader_; }

  // The next byte (0 to 255), kEnd at the end of the file or of the range, or kReadFailed.
  int next() {
    if (at_ == have_ && !refill()) return failed_ ? kReadFailed : kEnd;
    return static_cast<unsigned char>(buffer_[at_++]);
  }

 private:
  bool refill() {
    if (failed_) return false;
    next_ += have_;
    release();
    at_ = have_ = 0;
    const size_t size = static_cast<size_t>(std::min<uint64_t>(size_, end_ - next_));
    if (size > 0 && !source_.readAt(next_, buffer_.get(), size, have_)) {
      failed_ = true;
      have_ = 0;
    }
    return have_ > 0;
  }
  void release() {
    for (int r = reader_; r <= lastReader_; ++r) source_.release(r, next_, end_);
  }

  MagSource& source_;
  int reader_, lastReader_;
  uint64_t next_;  // where buffer_ starts in the file
  uint64_t end_;
  size_t size_;  // of buffer_
  std::unique_ptr<char[]> buffer_;
  size_t at_ = 0, have_ = 0;
  bool failed_ = false;
};

constexpr size_t kChunk = 65536;

uint32_t read32(const uint8_t* bytes) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | bytes[i];
  return v;
}

uint16_t read16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// Whether `length` bytes from `offset` lie within a body of `size` bytes.
bool within(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

// The stored rows are whole flag bytes wide.
struct Grid {
  int left;  // the first stored column
  size_t flagBytesPerRow;
};

Grid gridOf(const MagHeader& m) {
  const int pixelsPerFlagByte = mag::pixelsPerFlagByte(m.colours);
  const int left = m.left - m.left % pixelsPerFlagByte;
  const int right = m.right - m.right % pixelsPerFlagByte + pixelsPerFlagByte - 1;
  return {left, static_cast<size_t>(right - left + 1) / pixelsPerFlagByte};
}

// The bytes of flag A the picture needs: one bit per flag byte.
uint64_t flagANeeded(const MagHeader& m) {
  return (gridOf(m).flagBytesPerRow * static_cast<uint64_t>(m.height) + 7) / 8;
}

}  // namespace

bool MagDecoder::fail(const std::string& why) {
  error_ = why;
  return false;
}

bool MagDecoder::failReading() {
  readFailed_ = true;
  error_.clear();
  return false;
}

bool MagDecoder::readHeader() {
  MagHeader& m = header_;
  constexpr uint64_t kNoEnd = std::numeric_limits<uint64_t>::max();
  // The sections lie after the header text: until its end is found, the header reader speaks
  // for their readers too, so that a stream keeps none of a header text however long.
  ByteReader in(source_, kHeaderReader, kPixelReader, 0, kNoEnd, 4096);
  auto readBytes = [&](uint8_t* bytes, size_t count, bool& cut) {
    for (size_t i = 0; i < count; ++i) {
      int b = in.next();
      if (b == ByteReader::kReadFailed) return false;
      if (b == ByteReader::kEnd) {
        cut = true;
        return true;
      }
      bytes[i] = static_cast<uint8_t>(b);
    }
    return true;
  };
  bool cut = false;
  uint8_t signature[6];
  if (!readBytes(signature, 6, cut)) return failReading();
  for (int i = 0; i < 6 && !cut; ++i) cut = signature[i] != mag::kSignature[i];
  if (cut) return fail("not a MAG file (it does not begin with \"MAKI02\")");
  uint64_t at = 6;
  for (;; ++at) {
    int b = in.next();
    if (b == ByteReader::kReadFailed) return failReading();
    if (b == ByteReader::kEnd) {
      return fail("truncated header (the header text has no end byte 0x1A)");
    }
    if (b == mag::kHeaderTextEnd) break;
  }
  m.headerAt = at + 1;
  // The sections' offsets count from the header, which may lie in the bytes read last.
  in.releaseForItselfAlone();
  for (int r = kFlagAReader; r <= kPixelReader; ++r) source_.release(r, m.headerAt, kNoEnd);
  uint8_t h[mag::kHeaderSize];
  if (!readBytes(h, sizeof h, cut)) return failReading();
  if (cut) return fail("truncated header (the file ends inside the header)");
  const uint8_t mode = h[mag::kScreenMode];
  if (mode & ~(mag::k256Colours | mag::kTwoHundredLines)) {
    char why[80];
    std::snprintf(why, sizeof why, "unsupported mode (screen mode byte 0x%02X)", mode);
    return fail(why);
  }
  m.colours = mode & mag::k256Colours ? 256 : 16;
  m.twoHundredLines = mode & mag::kTwoHundredLines;
  m.fullPalette.resize(mag::kPaletteEntryBytes * static_cast<size_t>(m.colours));
  if (!readBytes(m.fullPalette.data(), m.fullPalette.size(), cut)) return failReading();
  if (cut) {
    m.fullPalette.clear();
    return fail("truncated header (the file ends inside the palette)");
  }
  m.left = read16(h + mag::kLeft);
  m.top = read16(h + mag::kTop);
  m.right = read16(h + mag::kRight);
  m.bottom = read16(h + mag::kBottom);
  m.flagAOffset = static_cast<int32_t>(read32(h + mag::kFlagAOffset));
  m.flagBOffset = static_cast<int32_t>(read32(h + mag::kFlagBOffset));
  m.flagBSize = static_cast<int32_t>(read32(h + mag::kFlagBSize));
  m.pixelOffset = static_cast<int32_t>(read32(h + mag::kPixelOffset));
  m.pixelSize = static_cast<int32_t>(read32(h + mag::kPixelSize));
  source_.release(kHeaderReader, kNoEnd, kNoEnd);
  if (m.right < m.left || m.bottom < m.top) {
    return fail(
        "bad edges (the right edge lies left of the left edge, or the bottom above the top)");
  }
  m.width = m.right - m.left + 1;
  m.height = m.bottom - m.top + 1;
  return true;
}

std::string MagDecoder::sectionFault(uint64_t size) const {
  const MagHeader& m = header_;
  const uint64_t body = size - m.headerAt;
  if (!within(static_cast<uint32_t>(m.flagAOffset), flagANeeded(m), body)) {
    return "offsets past the end (flag A for a picture of " + std::to_string(m.width) + " x " +
           std::to_string(m.height) + " does not fit in the file)";
  }
  if (!within(static_cast<uint32_t>(m.flagBOffset), static_cast<uint32_t>(m.flagBSize), body)) {
    return "offsets past the end (flag B does not fit in the file)";
  }
  if (!within(static_cast<uint32_t>(m.pixelOffset), static_cast<uint32_t>(m.pixelSize), body)) {
    return "offsets past the end (the pixel data does not fit in the file)";
  }
  return "";
}

bool MagDecoder::failDecoding(const std::string& why) {
  if (source_.knownSize()) return fail(why);
  uint64_t size = 0;
  if (!source_.readToEnd(size)) return failReading();
  const std::string fault = sectionFault(size);
  return fail(fault.empty() ? why : fault);
}

bool MagDecoder::decodeRows(const std::function<void(const uint8_t* row)>& onRow, size_t rows) {
  const MagHeader& m = header_;
  const std::optional<uint64_t> size = source_.knownSize();
  if (size) {
    const std::string fault = sectionFault(*size);
    if (!fault.empty()) return fail(fault);
  }
  const Grid grid = gridOf(m);
  const size_t flagBytesPerRow = grid.flagBytesPerRow;
  const size_t rowBytes = mag::kUnitBytes * mag::kUnitsPerFlagByte * flagBytesPerRow;
  const size_t height = std::min(static_cast<size_t>(m.height), rows);
  const uint32_t flagBSize = static_cast<uint32_t>(m.flagBSize);
  const uint32_t pixelSize = static_cast<uint32_t>(m.pixelSize);
  // Row y is kept in entry y mod kRows: the deepest copy reaches the 16th row up.
  constexpr size_t kRows = mag::kDeepestCopy + 1;

  // Each reader reads no further than its section reaches.
  const uint64_t flagAAt = m.headerAt + static_cast<uint32_t>(m.flagAOffset);
  const uint64_t flagBAt = m.headerAt + static_cast<uint32_t>(m.flagBOffset);
  const uint64_t pixelAt = m.headerAt + static_cast<uint32_t>(m.pixelOffset);
  ByteReader flagA(source_, kFlagAReader, flagAAt, flagAAt + flagANeeded(m), kChunk);
  ByteReader flagB(source_, kFlagBReader, flagBAt, flagBAt + flagBSize, kChunk);
  ByteReader pixels(source_, kPixelReader, pixelAt, pixelAt + pixelSize, kChunk);
  // A byte that cannot be had: reading failed, or (in a stream only) the file ended inside a
  // section, which the sections' fault then names.
  auto lost = [&](int b) {
    return b == ByteReader::kReadFailed ? failReading() : failDecoding("the file ends too soon");
  };

  std::vector<uint8_t> flags(flagBytesPerRow, 0);  // the flag row, after the exclusive or
  std::vector<uint8_t> window(kRows * rowBytes);   // the stored rows, 2 bytes a unit
  std::vector<uint8_t> shown(static_cast<size_t>(m.width));
  const size_t skip = static_cast<size_t>(m.left - grid.left);  // stored pixels left of the edge
  uint64_t flagABit = 0, flagBUsed = 0, pixelUsed = 0;
  int flagAByte = 0;
  for (size_t y = 0; y < height; ++y) {
    uint8_t* row = &window[(y % kRows) * rowBytes];
    for (size_t i = 0; i < flagBytesPerRow; ++i, ++flagABit) {
      if (flagABit % 8 == 0) {
        flagAByte = flagA.next();
        if (flagAByte < 0) return lost(flagAByte);
      }
      if (flagAByte >> (7 - flagABit % 8) & 1) {
        if (flagBUsed >= flagBSize) return failDecoding("flag B ends before the picture does");
        const int b = flagB.next();
        if (b < 0) return lost(b);
        flags[i] ^= static_cast<uint8_t>(b);
        ++flagBUsed;
      }
      for (size_t half = 0; half < 2; ++half) {
        const int code = half == 0 ? flags[i] >> 4 : flags[i] & 15;
        const size_t x = 2 * i + half;
        uint8_t* unit = row + 2 * x;
        if (code == 0) {
          if (pixelUsed + 2 > pixelSize) {
            return failDecoding("the pixel data ends before the picture does");
          }
          const int first = pixels.next();
          if (first < 0) return lost(first);
          const int second = pixels.next();
          if (second < 0) return lost(second);
          unit[0] = static_cast<uint8_t>(first);
          unit[1] = static_cast<uint8_t>(second);
          pixelUsed += 2;
        } else {
          const mag::CopyPosition& p = mag::kCopyPositions[code];
          if (x < static_cast<size_t>(p.dx) || y < static_cast<size_t>(p.dy)) {
            return failDecoding("bad flags (a copy from outside the picture in row " +
                                std::to_string(y + 1) + ")");
          }
          const uint8_t* from = &window[((y - p.dy) % kRows) * rowBytes + 2 * (x - p.dx)];
          unit[0] = from[0];
          unit[1] = from[1];
        }
      }
    }
    // The picture shown: the columns from the left edge on.
    for (size_t x = 0; x < shown.size(); ++x) {
      const size_t at = skip + x;
      shown[x] = m.colours == 256 ? row[at] : (at % 2 == 0 ? row[at / 2] >> 4 : row[at / 2] & 15);
    }
    onRow(shown.data());
  }
  flagAUsed = static_cast<int32_t>((flagABit + 7) / 8);
  this->flagBUsed = static_cast<int32_t>(flagBUsed);
  this->pixelUsed = static_cast<int32_t>(pixelUsed);
  if (!size) {
    // A stream's sections are checked once its length is known.
    uint64_t length = 0;
    if (!source_.readToEnd(length)) return failReading();
    const std::string fault = sectionFault(length);
    if (!fault.empty()) return fail(fault);
  }
  return true;
}

bool MemoryMagSource::readAt(uint64_t offset, char* bytes, size_t size, size_t& got) {
  got = offset < file_.size() ? file_.copy(bytes, size, offset) : 0;
  return true;
}

bool MemoryMagSource::readToEnd(uint64_t& size) {
  size = file_.size();
  return true;
}

DecodedMag decodeMag(const std::string& file) {
  MemoryMagSource source(file);
  MagDecoder decoder(source);
  DecodedMag d;
  const bool headerRead = decoder.readHeader();
  const MagHeader& m = decoder.header();
  if (m.headerAt > 0) d.headerText = file.substr(0, m.headerAt - 1);
  d.colours = m.colours;
  d.twoHundredLines = m.twoHundredLines;
  d.left = m.left;
  d.top = m.top;
  d.right = m.right;
  d.bottom = m.bottom;
  d.width = m.width;
  d.height = m.height;
  d.fullPalette = m.fullPalette;
  for (size_t i = 0; i < d.palette.size() && i < m.fullPalette.size(); ++i) {
    d.palette[i] = m.fullPalette[i];
  }
  d.flagAOffset = m.flagAOffset;
  d.flagBOffset = m.flagBOffset;
  d.flagBSize = m.flagBSize;
  d.pixelOffset = m.pixelOffset;
  d.pixelSize = m.pixelSize;
  const size_t width = static_cast<size_t>(m.width);
  const bool decoded = headerRead && decoder.decodeRows([&](const uint8_t* row) {
    d.pixels.insert(d.pixels.end(), row, row + width);
  });
  if (!decoded) {
    d.error = decoder.error();
    d.pixels.clear();
    return d;
  }
  d.flagAUsed = decoder.flagAUsed;
  d.flagBUsed = decoder.flagBUsed;
  d.pixelUsed = decoder.pixelUsed;
  d.ok = true;
  return d;
}

}  // namespace veldrix
