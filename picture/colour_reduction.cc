#include "picture/colour_reduction.h"

#include <libimagequant.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace veldrix {

namespace {

// libimagequant's speed: its own default, the one pngquant uses too. At this speed whether the
// library makes a dither map does not depend on the number of threads it has.
constexpr int kSpeed = 4;

struct AttrDeleter {
  void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct ImageDeleter {
  void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct ResultDeleter {
  void operator()(liq_result* result) const { liq_result_destroy(result); }
};

[[noreturn]] void fail(liq_error error, const char* what) {
  if (error == LIQ_OUT_OF_MEMORY) throw std::bad_alloc();
  throw std::runtime_error(std::string("libimagequant: ") + what + " failed (" +
                           std::to_string(static_cast<int>(error)) + ")");
}

// What the library's callbacks share: the caller's functions, the row the caller last gave, the
// index rows while they go out, and the first exception the caller's functions threw (after which
// every callback does nothing and the library is told to stop).
class Reduction {
 public:
  Reduction(int width, int height, const ReadRgbRow& readRow, const WriteIndexRow& writeRow)
      : width_(width),
        height_(height),
        readRow_(readRow),
        writeRow_(writeRow),
        rgb_(static_cast<size_t>(width) * 3) {}

  // The library asks for a row (as RGBA); the caller is asked only for the next row of a pass.
  static void giveRow(liq_color out[], int row, int width, void* self) {
    static_cast<Reduction*>(self)->giveRow(out, row, width);
  }
  // 0 tells the library to stop.
  static int goOn(float, void* self) { return static_cast<Reduction*>(self)->failed() ? 0 : 1; }

  bool failed() const { return static_cast<bool>(thrown_); }
  void rethrow() const { std::rethrow_exception(thrown_); }

  // From here on, a row asked for during the library's error diffusion means that the index rows
  // above it are final: each goes out then, when the indices are not held whole.
  void startRemapping(bool streamed, unsigned char* indexRow) {
    remapping_ = true;
    streamed_ = streamed;
    indexRow_ = indexRow;
  }
  void writeLastStreamedRow() {
    if (lastRemapped_ != height_ - 1) failWith(std::logic_error("rows remapped out of order"));
    writeIndexRow(height_ - 1, indexRow_);
  }

  void writeIndexRow(int row, const unsigned char* indices) {
    if (failed()) return;
    try {
      writeRow_(row, std::span<const unsigned char>(indices, static_cast<size_t>(width_)));
    } catch (...) {
      thrown_ = std::current_exception();
    }
  }

  void readRow(int row, unsigned char* rgb) {
    if (failed()) return;
    try {
      readRow_(row, std::span<unsigned char>(rgb, static_cast<size_t>(width_) * 3));
    } catch (...) {
      thrown_ = std::current_exception();
    }
  }

 private:
  void failWith(const std::exception& e) {
    if (!failed()) thrown_ = std::make_exception_ptr(e);
  }

  void giveRow(liq_color out[], int row, int width) {
    // The library asks from one thread at a time in the version this was written for; the lock
    // keeps the caller safe should a later one ask from several.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failed() && width == width_ && row >= 0 && row < height_) {
      if (remapping_ && streamed_) {
        if (row != lastRemapped_ + 1) {
          failWith(std::logic_error("rows remapped out of order"));
        } else {
          if (row > 0) writeIndexRow(row - 1, indexRow_);
          lastRemapped_ = row;
        }
      }
      // The same row again comes from the copy; a row other than the next starts a pass.
      if (row != lastRead_) {
        if (row != lastRead_ + 1 && row != 0) {
          failWith(std::logic_error("rows asked for out of order"));
        } else {
          readRow(row, rgb_.data());
          lastRead_ = row;
        }
      }
    }
    if (failed()) {
      for (int x = 0; x < width; ++x) out[x] = liq_color{0, 0, 0, 255};
      return;
    }
    for (int x = 0; x < width; ++x) {
      const unsigned char* px = &rgb_[static_cast<size_t>(x) * 3];
      out[x] = liq_color{px[0], px[1], px[2], 255};
    }
  }

  int width_, height_;
  const ReadRgbRow& readRow_;
  const WriteIndexRow& writeRow_;
  std::vector<unsigned char> rgb_;  // the row the caller last gave
  int lastRead_ = -1;
  bool remapping_ = false;
  bool streamed_ = false;
  unsigned char* indexRow_ = nullptr;
  int lastRemapped_ = -1;  // the last row the library asked for in its error diffusion
  std::exception_ptr thrown_;
  std::mutex mutex_;
};

// The palette as the library gives it, each channel of a 16-colour palette made a multiple of
// 0x11 should the library have left one off (it posterizes to 4 bits itself).
ReducedPalette paletteOf(liq_result* result, bool posterized) {
  const liq_palette* palette = liq_get_palette(result);
  if (palette == nullptr) throw std::runtime_error("libimagequant: no palette");
  ReducedPalette reduced;
  reduced.colours = static_cast<int>(std::min(palette->count, 256u));
  auto level = [posterized](unsigned char c) {
    return static_cast<uint8_t>(posterized ? (c + 8) / 0x11 * 0x11 : c);
  };
  for (int i = 0; i < reduced.colours; ++i) {
    const liq_color& c = palette->entries[i];
    reduced.entries[static_cast<size_t>(i)] = Rgb{level(c.r), level(c.g), level(c.b)};
  }
  return reduced;
}

}  // namespace

NearestEntry::NearestEntry(const Rgb* entries, int count) : count_(count) {
  for (int i = 0; i < count; ++i) {
    sorted_[static_cast<size_t>(i)] =
        Entry{entries[i].red * 32, entries[i].green * 32, entries[i].blue * 32, i};
  }
  std::sort(sorted_.begin(), sorted_.begin() + count, [](const Entry& a, const Entry& b) {
    return a.green32 != b.green32 ? a.green32 < b.green32 : a.index < b.index;
  });
  step_ = orderedStep(entries, count);
}

int NearestEntry::of(int32_t red32, int32_t green32, int32_t blue32) const {
  // Outward from the entries nearest in green: an entry whose green alone lies farther than the
  // best so far cannot be nearer, nor can any beyond it.
  auto first = std::lower_bound(sorted_.begin(), sorted_.begin() + count_, green32,
                                [](const Entry& e, int32_t g) { return e.green32 < g; });
  const int start = static_cast<int>(first - sorted_.begin());
  int64_t best = INT64_MAX;
  int bestIndex = 0;
  auto consider = [&](const Entry& e) {
    const int64_t dr = red32 - e.red32, dg = green32 - e.green32, db = blue32 - e.blue32;
    const int64_t d = dr * dr + dg * dg + db * db;
    if (d < best || (d == best && e.index < bestIndex)) {
      best = d;
      bestIndex = e.index;
    }
  };
  for (int i = start; i < count_; ++i) {
    const int64_t dg = sorted_[static_cast<size_t>(i)].green32 - green32;
    if (dg * dg > best) break;
    consider(sorted_[static_cast<size_t>(i)]);
  }
  for (int i = start - 1; i >= 0; --i) {
    const int64_t dg = green32 - sorted_[static_cast<size_t>(i)].green32;
    if (dg * dg > best) break;
    consider(sorted_[static_cast<size_t>(i)]);
  }
  return bestIndex;
}

int orderedStep(const Rgb* entries, int count) {
  std::vector<int> nearest;
  for (int i = 0; i < count; ++i) {
    int least = 255;
    bool found = false;
    for (int j = 0; j < count; ++j) {
      if (entries[j] == entries[i]) continue;
      const int d = std::max({std::abs(entries[i].red - entries[j].red),
                              std::abs(entries[i].green - entries[j].green),
                              std::abs(entries[i].blue - entries[j].blue)});
      least = std::min(least, d);
      found = true;
    }
    if (found) nearest.push_back(least);
  }
  if (nearest.empty()) return 0;
  std::sort(nearest.begin(), nearest.end());
  return nearest[(nearest.size() - 1) / 2];
}

void mapRow(const NearestEntry& nearest, bool ordered, int row, std::span<const unsigned char> rgb,
            std::span<unsigned char> indices) {
  const int step = nearest.step();
  const int* bayerRow = kBayer4[row % 4];
  for (size_t x = 0; x < indices.size(); ++x) {
    const int32_t offset = ordered ? (2 * bayerRow[x % 4] - 15) * step : 0;
    const unsigned char* px = &rgb[x * 3];
    indices[x] = static_cast<unsigned char>(
        nearest.of(px[0] * 32 + offset, px[1] * 32 + offset, px[2] * 32 + offset));
  }
}

ReducedPalette reduceColours(int width, int height, int target, Dithering dithering,
                             const ReadRgbRow& readRow, const WriteIndexRow& writeRow) {
  if (target < 2 || target > 256) throw std::invalid_argument("target of 2 to 256 colours");
  if (width < 1 || height < 1) throw std::invalid_argument("a picture of no pixels");
  Reduction reduction(width, height, readRow, writeRow);
  const bool posterized = target == 16;

  std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
  if (!attr) throw std::bad_alloc();
  liq_error error = liq_set_max_colors(attr.get(), target);
  if (error == LIQ_OK) error = liq_set_speed(attr.get(), kSpeed);
  if (error == LIQ_OK) error = liq_set_min_posterization(attr.get(), posterized ? 4 : 0);
  if (error != LIQ_OK) fail(error, "setting the options");
  liq_attr_set_progress_callback(attr.get(), &Reduction::goOn, &reduction);

  std::unique_ptr<liq_image, ImageDeleter> image(
      liq_image_create_custom(attr.get(), &Reduction::giveRow, &reduction, width, height, 0.0));
  if (!image) throw std::runtime_error("libimagequant: a picture of that size is refused");
  liq_result* made = nullptr;
  error = liq_image_quantize(image.get(), attr.get(), &made);
  std::unique_ptr<liq_result, ResultDeleter> result(made);
  if (reduction.failed()) reduction.rethrow();
  if (error != LIQ_OK) fail(error, "choosing the palette");

  if (dithering != Dithering::Diffusion) {
    const ReducedPalette palette = paletteOf(result.get(), posterized);
    result.reset();
    image.reset();
    const NearestEntry nearest(palette.entries.data(), palette.colours);
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * 3);
    std::vector<unsigned char> indices(static_cast<size_t>(width));
    for (int row = 0; row < height; ++row) {
      reduction.readRow(row, rgb.data());
      if (reduction.failed()) break;
      mapRow(nearest, dithering == Dithering::Ordered, row, rgb, indices);
      reduction.writeIndexRow(row, indices.data());
    }
    if (reduction.failed()) reduction.rethrow();
    return palette;
  }

  error = liq_set_dithering_level(result.get(), 1.0f);
  if (error != LIQ_OK) fail(error, "setting the dithering");
  liq_result_set_progress_callback(result.get(), &Reduction::goOn, &reduction);
  // A small picture's indices are held whole (the library may go over them twice); a large one's
  // rows all point at one row, which goes out when the library asks for the next picture row.
  const bool streamed = static_cast<int64_t>(width) * height > kWholeIndexPixels;
  std::vector<unsigned char> indices(static_cast<size_t>(width) * (streamed ? 1 : height));
  std::vector<unsigned char*> rows(static_cast<size_t>(height));
  for (int row = 0; row < height; ++row) {
    rows[static_cast<size_t>(row)] =
        indices.data() + (streamed ? 0 : static_cast<size_t>(row) * static_cast<size_t>(width));
  }
  reduction.startRemapping(streamed, indices.data());
  error = liq_write_remapped_image_rows(result.get(), image.get(), rows.data());
  if (reduction.failed()) reduction.rethrow();
  if (error != LIQ_OK) fail(error, "remapping");
  ReducedPalette palette = paletteOf(result.get(), posterized);
  result.reset();
  image.reset();
  if (streamed) {
    reduction.writeLastStreamedRow();
  } else {
    for (int row = 0; row < height && !reduction.failed(); ++row) {
      reduction.writeIndexRow(row, rows[static_cast<size_t>(row)]);
    }
  }
  if (reduction.failed()) reduction.rethrow();
  return palette;
}

}  // namespace veldrix
