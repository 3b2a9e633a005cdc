#include "web/web_conversion.h"

#include <algorithm>
#include <utility>

#include "console/console_format.h"
#include "dos/dos_names.h"
#include "dos/outside_charset.h"
#include "driver/conversion_observer.h"
#include "driver/memory_run.h"
#include "host/memory_host.h"
#include "mag/mag_decoder.h"
#include "mag/mag_format.h"

namespace veldrix {

namespace {

// Follows the run for the page: places the bitmap where the program looks for it, at the moment
// the program is about to open it, and keeps what the program tells of the image. Names are
// made full by the run's own host, as the program's opening makes them.
class PageObserver : public ConversionObserver {
 public:
  PageObserver(MemoryHost& host, Bytes bitmap) : host_(host), bitmap_(std::move(bitmap)) {}

  void imageStarted(const Bytes& /*imageName*/, const Bytes& bitmapName) override {
    place(bitmapName);
  }
  // The bitmap is placed under NAME.BMP for a name without an extension, so the program finds
  // it there; should it not have been placed, the PNG image's name is the next chance.
  void bitmapMissing(const Bytes& pngName) override { place(pngName); }
  void imageSkipped(SkipReason reason) override { skip_ = reason; }
  void imageConverted(const Bytes& magName, int32_t, int32_t) override {
    DosResult<FullName> full = host_.fullName(magName);
    if (full.ok()) magFullName_ = full.value.text;  // the program has just written it there
  }

  bool placed() const { return placed_; }

  void place(const Bytes& name) {
    if (placed_) return;  // one picture: the command tail's
    DosResult<FullName> full = host_.fullName(name);
    if (!full.ok()) return;  // the program's opening fails on the same name
    host_.addFile(full.value.text, std::move(bitmap_));
    placed_ = true;
  }
  SkipReason skip() const { return skip_; }
  const Bytes& magFullName() const { return magFullName_; }

 private:
  MemoryHost& host_;
  Bytes bitmap_;
  bool placed_ = false;
  SkipReason skip_ = SkipReason::None;
  Bytes magFullName_;
};

}  // namespace

std::vector<Bytes> programArguments(const ConversionOptions& options, const Bytes& fileName) {
  std::vector<Bytes> arguments;
  if (options.colours != 16) {
    arguments.push_back("--colours");
    arguments.push_back(std::to_string(options.colours));
  }
  if (options.dither != Dithering::Diffusion) {
    arguments.push_back("--dither");
    arguments.push_back(options.dither == Dithering::Ordered ? "ordered" : "none");
  }
  if (options.twoHundredLines) arguments.push_back("--200-line");
  // The command line reads blank-separated words: the name's first word decides.
  const size_t start = fileName.find_first_not_of(' ');
  if (start != Bytes::npos && fileName.compare(start, 2, "--") == 0) arguments.push_back("--");
  arguments.push_back(fileName);
  return arguments;
}

WebConversion convertOnMemoryHost(const Bytes& fileName, Bytes bitmap, const Bytes& user,
                                  const ConversionOptions& options,
                                  const std::function<TimeOfDay()>& clock,
                                  std::unique_ptr<CodePage> codePage) {
  OutsideCharset charset(std::move(codePage));
  MemoryHost host;
  host.clock = clock;
  if (!user.empty()) host.env.push_back(charset.environmentEntryToInside("USER=" + user));

  PageObserver observer(host, std::move(bitmap));
  WebConversion result;
  std::vector<Bytes> arguments;
  for (const Bytes& argument : programArguments(options, fileName)) {
    arguments.push_back(charset.toInside(argument));
  }
  result.status = runOnMemoryHost(host, arguments, observer);
  ConsoleOutputConverter console(charset);
  result.transcript = console.convert(host.output) + console.flush();
  result.bitmapFound = observer.placed();
  result.skip = observer.skip();
  auto mag = host.files.find(observer.magFullName());
  if (!observer.magFullName().empty() && mag != host.files.end()) {
    // The last component, split by units (the second byte of 表 is a "\"). A name the
    // program made names a file: it holds no lost character.
    result.magName = charset.nameToOutside(splitPath(mag->first).back()).value_or("");
    result.mag = std::move(mag->second.data);
  }
  return result;
}

WebPicture decodeMagPart(std::string_view mag, int x, int y, int width, int height,
                         bool wholeFile) {
  MemoryMagSource source(mag);
  MagDecoder decoder(source);
  WebPicture picture;
  if (!decoder.readHeader()) {
    picture.error = decoder.error();
    return picture;
  }
  const MagHeader& header = decoder.header();
  picture.pictureWidth = header.width;
  picture.pictureHeight = header.height;
  picture.x = std::clamp(x, 0, header.width);
  picture.y = std::clamp(y, 0, header.height);
  picture.width = std::clamp(width, 0, header.width - picture.x);
  picture.height = std::clamp(height, 0, header.height - picture.y);
  const int entries = static_cast<int>(header.fullPalette.size() / mag::kPaletteEntryBytes);
  for (int i = 0; i < entries; ++i) {
    const mag::Rgb colour = mag::paletteColour(header.fullPalette.data(), i);
    picture.palette.insert(picture.palette.end(), {colour.red, colour.green, colour.blue});
  }
  picture.rgba.resize(size_t{4} * picture.width * picture.height);
  int row = 0;
  uint8_t* out = picture.rgba.data();
  const bool decoded = decoder.decodeRows(
      [&](const uint8_t* pixels) {
        if (row >= picture.y && row < picture.y + picture.height) {
          for (int i = picture.x; i < picture.x + picture.width; ++i) {
            const mag::Rgb colour = mag::paletteColour(header.fullPalette.data(), pixels[i]);
            *out++ = colour.red;
            *out++ = colour.green;
            *out++ = colour.blue;
            *out++ = 255;
          }
        }
        ++row;
      },
      wholeFile ? SIZE_MAX : static_cast<size_t>(picture.y + picture.height));
  if (!decoded) {
    picture.error = decoder.error();
    picture.rgba.clear();
    return picture;
  }
  picture.ok = true;
  return picture;
}

}  // namespace veldrix
