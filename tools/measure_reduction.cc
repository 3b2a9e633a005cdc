// Measures the colour reduction beside pngquant on a photograph-like picture made here (smooth
// gradients, soft shapes and noise):
//
//   measure_reduction WIDTH HEIGHT TARGET [DITHERING [DIR [RUNS]]]
//
// writes the picture as DIR/picture.png and as bare rows (3 bytes a pixel, top row first) in
// DIR/picture.rgb (DIR defaults to the current folder), reduces it to TARGET colours (16 or 256)
// with DITHERING (diffusion, ordered or none; default diffusion) in a child process, each row
// read from the bare rows as it is asked for (as a reader reads a file again), then runs
// pngquant on the PNG file with the same number of colours (--posterize 4 for 16) and dithering
// (--nofs for none; pngquant has no ordered dithering, so it diffuses then) in another, RUNS
// times each in turn (default 3), and prints for each the best wall time, the peak resident
// memory of the process, and the PSNR of the result to the picture. The picture never lies in
// this program's memory whole, so the reduction's process holds only what the reduction itself
// holds (and a row or two of its own).
//
//   measure_reduction --rows WIDTH HEIGHT TARGET DITHERING
//
// only prints a hash of the palette and the index rows of the picture made as the rows are asked
// for, to compare runs (for instance under different OMP_NUM_THREADS).
#include <fcntl.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "picture/colour_reduction.h"

namespace {

using veldrix::Dithering;

uint32_t mix(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  v ^= v >> 16;
  return v;
}

// Row `y` of the picture: three crossing gradients, two soft discs and noise of +-12.
void madeRow(int width, int height, int y, unsigned char* rgb) {
  const double fy = static_cast<double>(y) / height;
  for (int x = 0; x < width; ++x) {
    const double fx = static_cast<double>(x) / width;
    double r = 40 + 180 * fx + 30 * std::sin(fy * 7.0);
    double g = 30 + 150 * fy + 40 * std::sin((fx + fy) * 5.0);
    double b = 200 - 120 * fx * fy + 25 * std::cos(fx * 9.0);
    const double d1 = (fx - 0.3) * (fx - 0.3) + (fy - 0.4) * (fy - 0.4);
    const double d2 = (fx - 0.7) * (fx - 0.7) + (fy - 0.7) * (fy - 0.7);
    r += 90 * std::exp(-d1 * 40);
    g += 60 * std::exp(-d2 * 30);
    b -= 70 * std::exp(-d2 * 30);
    const uint32_t n = mix(static_cast<uint32_t>(y) * 65599u + static_cast<uint32_t>(x));
    const double noise[3] = {static_cast<double>(n & 0xFF), static_cast<double>(n >> 8 & 0xFF),
                             static_cast<double>(n >> 16 & 0xFF)};
    const double c[3] = {r, g, b};
    for (int k = 0; k < 3; ++k) {
      const double v = c[k] + (noise[k] - 127.5) * 24 / 255;
      rgb[x * 3 + k] = static_cast<unsigned char>(std::lround(std::fmin(255, std::fmax(0, v))));
    }
  }
}

double psnrOf(double squaredError, double samples) {
  if (squaredError == 0) return INFINITY;
  return 10 * std::log10(255.0 * 255.0 * samples / squaredError);
}

// The picture as a PNG file and as bare rows, written a row at a time.
bool writePicture(int width, int height, const std::string& path, const std::string& barePath) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  FILE* bare = std::fopen(barePath.c_str(), "wb");
  if (bare == nullptr) std::longjmp(png_jmpbuf(png), 1);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  bool written = true;
  for (int y = 0; y < height; ++y) {
    madeRow(width, height, y, row.data());
    png_write_row(png, row.data());
    written = written && std::fwrite(row.data(), 1, row.size(), bare) == row.size();
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  written = std::fclose(bare) == 0 && written;
  return std::fclose(file) == 0 && written;
}

// The PSNR of a PNG file's pixels to the picture, read a row at a time.
double psnrOfFile(int width, int height, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return NAN;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return NAN;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_alpha(png);
  png_set_strip_16(png);
  png_read_update_info(png, info);
  if (static_cast<int>(png_get_image_width(png, info)) != width ||
      static_cast<int>(png_get_image_height(png, info)) != height ||
      png_get_rowbytes(png, info) != static_cast<size_t>(width) * 3) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return NAN;
  }
  std::vector<unsigned char> got(static_cast<size_t>(width) * 3), made(got.size());
  double error = 0;
  for (int y = 0; y < height; ++y) {
    png_read_row(png, got.data(), nullptr);
    madeRow(width, height, y, made.data());
    for (size_t i = 0; i < made.size(); ++i) {
      const double d = static_cast<double>(got[i]) - made[i];
      error += d * d;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return psnrOf(error, static_cast<double>(width) * height * 3);
}

struct Reduced {
  double psnr = 0;
  uint64_t hash = 1469598103934665603u;
};

// Reduces the picture whose rows `rowOf` gives.
template <typename RowOf>
Reduced reduceRows(int width, int height, int target, Dithering dithering, RowOf rowOf) {
  Reduced out;
  std::vector<unsigned char> made(static_cast<size_t>(width) * 3);
  veldrix::ReducedPalette palette;
  double error = 0;
  // The indices come before the palette: the error is summed per index and colour channel value,
  // then taken against the palette at the end.
  std::vector<uint32_t> counts(256 * 3 * 256);  // below 2^32 pixels
  auto hashByte = [&out](unsigned char byte) { out.hash = (out.hash ^ byte) * 1099511628211u; };
  palette = veldrix::reduceColours(
      width, height, target, dithering,
      [&](int y, std::span<unsigned char> rgb) { rowOf(y, rgb.data()); },
      [&](int y, std::span<const unsigned char> indices) {
        rowOf(y, made.data());
        for (size_t x = 0; x < indices.size(); ++x) {
          hashByte(indices[x]);
          for (int k = 0; k < 3; ++k) counts[(indices[x] * 3u + k) * 256 + made[x * 3 + k]] += 1;
        }
      });
  for (int i = 0; i < 256; ++i) {
    const veldrix::Rgb c = palette.entries[static_cast<size_t>(i)];
    const int channel[3] = {c.red, c.green, c.blue};
    for (int k = 0; k < 3; ++k) {
      hashByte(static_cast<unsigned char>(channel[k]));
      for (int v = 0; v < 256; ++v) {
        const double d = channel[k] - v;
        error += counts[(i * 3u + k) * 256 + v] * d * d;
      }
    }
  }
  out.psnr = psnrOf(error, static_cast<double>(width) * height * 3);
  return out;
}

Reduced reduceMade(int width, int height, int target, Dithering dithering) {
  return reduceRows(width, height, target, dithering,
                    [&](int y, unsigned char* rgb) { madeRow(width, height, y, rgb); });
}

Reduced reduceFile(int width, int height, int target, Dithering dithering,
                   const std::string& barePath) {
  const int file = open(barePath.c_str(), O_RDONLY);
  if (file < 0) std::exit(1);
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  return reduceRows(width, height, target, dithering, [&](int y, unsigned char* rgb) {
    if (pread(file, rgb, rowBytes, static_cast<off_t>(rowBytes) * y) !=
        static_cast<ssize_t>(rowBytes)) {
      std::exit(1);
    }
  });
}

struct Run {
  double seconds = 0;
  long peakKib = 0;
  int status = 0;
};

// Runs `work` in a child process (its result written to a pipe), timing it.
template <typename Work>
Run inChild(Work work, std::string* result) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) std::exit(1);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    const std::string said = work();
    if (write(pipeEnds[1], said.data(), said.size()) < 0) _exit(1);
    _exit(0);
  }
  close(pipeEnds[1]);
  char buffer[256];
  ssize_t n;
  while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) result->append(buffer, n);
  close(pipeEnds[0]);
  Run run;
  struct rusage usage;
  wait4(child, &run.status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKib = usage.ru_maxrss;
  return run;
}

Dithering ditheringOf(const std::string& name) {
  if (name == "ordered") return Dithering::Ordered;
  if (name == "none") return Dithering::None;
  if (name != "diffusion") {
    std::fprintf(stderr, "dithering is diffusion, ordered or none\n");
    std::exit(2);
  }
  return Dithering::Diffusion;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--rows") == 0) {
    const Reduced r = reduceMade(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                                 ditheringOf(argv[5]));
    std::printf("%016llx\n", static_cast<unsigned long long>(r.hash));
    return 0;
  }
  if (argc < 4 || argc > 7) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT TARGET [DITHERING [DIR [RUNS]]]\n", argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), target = std::atoi(argv[3]);
  const std::string ditheringName = argc > 4 ? argv[4] : "diffusion";
  const Dithering dithering = ditheringOf(ditheringName);
  const std::string dir = argc > 5 ? argv[5] : ".";
  const int runs = argc > 6 ? std::atoi(argv[6]) : 3;
  const std::string picture = dir + "/picture.png", quantized = dir + "/pngquant.png";
  const std::string bare = dir + "/picture.rgb";
  if (!writePicture(width, height, picture, bare)) {
    std::fprintf(stderr, "cannot write %s\n", picture.c_str());
    return 1;
  }

  std::string ours, said;
  Run reduction, pngquant;
  for (int run = 0; run < runs; ++run) {
    ours.clear();
    const Run mine = inChild(
        [&] {
          const Reduced r = reduceFile(width, height, target, dithering, bare);
          char text[64];
          std::snprintf(text, sizeof text, "%.3f", r.psnr);
          return std::string(text);
        },
        &ours);
    const Run theirs = inChild(
        [&] {
          std::string colours = std::to_string(target);
          std::vector<const char*> args = {"pngquant", "--force", "--output", quantized.c_str()};
          if (target == 16) args.insert(args.end(), {"--posterize", "4"});
          if (dithering == Dithering::None) args.push_back("--nofs");
          args.insert(args.end(), {colours.c_str(), picture.c_str(), nullptr});
          execvp("pngquant", const_cast<char* const*>(args.data()));
          _exit(127);
          return std::string();
        },
        &said);
    if (mine.status != 0 || theirs.status != 0) {
      std::fprintf(stderr, "a run failed (status %d, pngquant %d)\n", mine.status, theirs.status);
      return 1;
    }
    if (run == 0 || mine.seconds < reduction.seconds) reduction.seconds = mine.seconds;
    if (run == 0 || theirs.seconds < pngquant.seconds) pngquant.seconds = theirs.seconds;
    reduction.peakKib = std::max(reduction.peakKib, mine.peakKib);
    pngquant.peakKib = std::max(pngquant.peakKib, theirs.peakKib);
  }
  const double theirs = psnrOfFile(width, height, quantized);

  std::printf("%d x %d, %d colours, %s\n", width, height, target, ditheringName.c_str());
  std::printf("  reduction  %7.3f s  %8ld KiB  PSNR %s dB\n", reduction.seconds, reduction.peakKib,
              ours.c_str());
  std::printf("  pngquant   %7.3f s  %8ld KiB  PSNR %.3f dB\n", pngquant.seconds, pngquant.peakKib,
              theirs);
  std::printf("  time %.2f x pngquant's, PSNR %+.3f dB\n", reduction.seconds / pngquant.seconds,
              std::atof(ours.c_str()) - theirs);
  return 0;
}
