#include "picture/png_reader.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <span>
#include <vector>

namespace veldrix {

namespace {

constexpr int kMostWidth = 32760;
constexpr int kMostHeight = 32767;
// The signature and the IHDR chunk's length, type, width and height.
constexpr size_t kSignatureBytes = 8;
constexpr size_t kStartBytes = 24;
// PLTE and tRNS, the largest chunk that is read whole, take at most 768 bytes.
constexpr png_alloc_size_t kMostChunkBytes = 4096;

uint32_t bigEndian32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

struct PngReader::State {
  ReadBytes read;
  size_t mostHeldBytes;
  int64_t position = 0;
  std::exception_ptr thrown;  // what the byte function threw, passed on once libpng is left
  bool memoryRanOut = false;
  png_structp png = nullptr;
  png_infop info = nullptr;
  bool opened = false;
  PngProblem problem = PngProblem::None;
  PngHeader header;
  int channels = 0;  // of the rows as libpng hands them over: 1 (indices), 3 or 4 (RGBA)
  size_t rowBytes = 0;
  std::vector<unsigned char> row;   // one row as libpng hands it over
  std::vector<unsigned char> held;  // the whole interlaced image
  int nextRow = 0;

  // Fills `into` from the reading position on; false at the end of the file, or when the byte
  // function throws (kept in `thrown`).
  bool fill(unsigned char* into, size_t length) noexcept {
    try {
      size_t got = read(position, std::span<char>(reinterpret_cast<char*>(into), length));
      position += static_cast<int64_t>(got);
      return got == length;
    } catch (...) {
      thrown = std::current_exception();
      return false;
    }
  }

  // The problem after libpng failed; what the byte function threw goes on to the caller.
  PngProblem failed(PngProblem otherwise) {
    problem = memoryRanOut ? PngProblem::TooLarge : otherwise;
    if (thrown) std::rethrow_exception(thrown);
    return problem;
  }
};

namespace {

using State = PngReader::State;

void readFromFile(png_structp png, png_bytep data, size_t length) {
  if (!static_cast<State*>(png_get_io_ptr(png))->fill(data, length)) {
    png_error(png, "the PNG file ends early");
  }
}

void onError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

png_voidp allocate(png_structp png, png_alloc_size_t size) {
  void* memory = std::malloc(size);
  if (!memory) static_cast<State*>(png_get_mem_ptr(png))->memoryRanOut = true;
  return memory;
}

void release(png_structp, png_voidp memory) {
  std::free(memory);
}

// Each libpng call that may fail is made in a function that holds nothing to destroy: a libpng
// error comes back to the setjmp there.

// The chunks up to the image data, and the rows in the reader's form: a byte an index, or RGB
// or RGBA of 8 bits a sample.
// The header's fields are taken as stored, before libpng's info takes on the rows' form.
bool readInfo(png_structp png, png_infop info, PngHeader* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  const int type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  header->width = static_cast<int>(png_get_image_width(png, info));
  header->height = static_cast<int>(png_get_image_height(png, info));
  header->colourType = type;
  header->bitDepth = depth;
  header->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  header->indexed = type == PNG_COLOR_TYPE_PALETTE;
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_set_packing(png);
  } else {
    if ((type & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  }
  if (header->interlaced) png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool readOneRow(png_structp png, unsigned char* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_row(png, row, nullptr);
  return true;
}

bool readWholeImage(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

// The header as the first bytes give it: None when libpng is to read on.
PngProblem startProblem(const unsigned char* start, size_t got) {
  if (got == 0) return PngProblem::Empty;
  if (got < kSignatureBytes || png_sig_cmp(start, 0, kSignatureBytes) != 0) {
    return PngProblem::NotPng;
  }
  if (got < kStartBytes || bigEndian32(start + 8) != 13 || std::memcmp(start + 12, "IHDR", 4)) {
    return PngProblem::Damaged;
  }
  const uint32_t width = bigEndian32(start + 16);
  const uint32_t height = bigEndian32(start + 20);
  if (width < 1 || width > kMostWidth) return PngProblem::Width;
  if (height < 1 || height > kMostHeight) return PngProblem::Height;
  return PngProblem::None;
}

}  // namespace

std::array<Rgb, 256> paletteOverBlack(const PngHeader& header) {
  std::array<Rgb, 256> out;
  for (int i = 0; i < 256; ++i) {
    const Rgb& entry = header.palette[i];
    const uint8_t a = header.alpha[i];
    out[i] = Rgb{overBlack(entry.red, a), overBlack(entry.green, a), overBlack(entry.blue, a)};
  }
  return out;
}

PngReader::PngReader(ReadBytes read, size_t mostHeldBytes) : state_(new State{}) {
  state_->read = std::move(read);
  state_->mostHeldBytes = mostHeldBytes;
}

PngReader::~PngReader() {
  if (state_->png) png_destroy_read_struct(&state_->png, &state_->info, nullptr);
}

const PngHeader& PngReader::header() const {
  return state_->header;
}

PngProblem PngReader::open() {
  State& s = *state_;
  if (s.opened) return s.problem;
  s.opened = true;
  s.problem = PngProblem::Damaged;  // should the byte function throw
  unsigned char start[kStartBytes] = {};
  const size_t got = s.read(0, std::span<char>(reinterpret_cast<char*>(start), kStartBytes));
  s.problem = startProblem(start, got);
  if (s.problem != PngProblem::None) return s.problem;

  s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &s, onError, onWarning, &s, allocate,
                                   release);
  s.info = s.png ? png_create_info_struct(s.png) : nullptr;
  if (!s.info) return s.problem = PngProblem::TooLarge;
  png_set_read_fn(s.png, &s, readFromFile);
  // Guards besides the limits checked above: no chunk but the few that are read is taken into
  // memory, and libpng itself refuses a larger image.
  png_set_user_limits(s.png, kMostWidth, kMostHeight);
  png_set_chunk_malloc_max(s.png, kMostChunkBytes);
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_benign_errors(s.png, 1);  // what libpng calls benign only warns
  PngHeader& h = s.header;
  if (!readInfo(s.png, s.info, &h)) return s.failed(PngProblem::Damaged);
  h.alpha.fill(255);
  if (h.indexed) {
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(s.png, s.info, &entries, &count);
    h.paletteEntries = count;
    for (int i = 0; i < count && i < 256; ++i) {
      h.palette[i] = Rgb{entries[i].red, entries[i].green, entries[i].blue};
    }
    png_bytep transparency = nullptr;
    int transparent = 0;
    if (png_get_tRNS(s.png, s.info, &transparency, &transparent, nullptr) & PNG_INFO_tRNS) {
      for (int i = 0; i < transparent && i < count; ++i) h.alpha[i] = transparency[i];
    }
  }
  s.channels = png_get_channels(s.png, s.info);
  s.rowBytes = png_get_rowbytes(s.png, s.info);
  try {
    s.row.resize(s.rowBytes);
  } catch (const std::bad_alloc&) {
    return s.problem = PngProblem::TooLarge;
  }
  return PngProblem::None;
}

PngProblem PngReader::readRow(unsigned char* out) {
  State& s = *state_;
  if (!s.opened) open();
  if (s.problem != PngProblem::None) return s.problem;
  const PngHeader& h = s.header;
  if (s.nextRow >= h.height) return s.problem = PngProblem::Damaged;  // no more rows
  const unsigned char* row = s.row.data();
  if (h.interlaced) {
    if (s.held.empty()) {
      if (uint64_t{s.rowBytes} * h.height > s.mostHeldBytes)
        return s.problem = PngProblem::TooLarge;
      std::vector<png_bytep> rows;
      try {
        s.held.resize(s.rowBytes * h.height);
        rows.resize(static_cast<size_t>(h.height));
      } catch (const std::bad_alloc&) {
        s.held = {};
        return s.problem = PngProblem::TooLarge;
      }
      for (int y = 0; y < h.height; ++y) rows[y] = s.held.data() + s.rowBytes * y;
      if (!readWholeImage(s.png, rows.data())) return s.failed(PngProblem::Damaged);
    }
    row = s.held.data() + s.rowBytes * s.nextRow;
  } else if (!readOneRow(s.png, s.row.data())) {
    return s.failed(PngProblem::Damaged);
  }
  ++s.nextRow;
  if (s.channels == 4) {
    for (int x = 0; x < h.width; ++x, row += 4, out += 3) {
      for (int c = 0; c < 3; ++c) out[c] = overBlack(row[c], row[3]);
    }
  } else {
    std::memcpy(out, row, static_cast<size_t>(h.width) * s.channels);
  }
  return PngProblem::None;
}

}  // namespace veldrix
