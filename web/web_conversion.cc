#include "web/web_conversion.h"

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

WebConversion convertOnMemoryHost(const Bytes& fileName, Bytes bitmap, const Bytes& user,
                                  const std::function<TimeOfDay()>& clock,
                                  std::unique_ptr<CodePage> codePage) {
  OutsideCharset charset(std::move(codePage));
  MemoryHost host;
  host.clock = clock;
  if (!user.empty()) host.env.push_back(charset.environmentEntryToInside("USER=" + user));

  PageObserver observer(host, std::move(bitmap));
  WebConversion result;
  result.status = runOnMemoryHost(host, {charset.toInside(fileName)}, observer);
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

WebPicture decodeMagPicture(const Bytes& mag) {
  DecodedMag image = decodeMag(mag);
  WebPicture picture;
  picture.ok = image.ok;
  picture.error = image.error;
  if (!image.ok) return picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.rgba.resize(image.pixels.size() * 4);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const mag::Rgb colour = mag::paletteColour(image.fullPalette.data(), image.pixels[i]);
    picture.rgba[4 * i] = colour.red;
    picture.rgba[4 * i + 1] = colour.green;
    picture.rgba[4 * i + 2] = colour.blue;
    picture.rgba[4 * i + 3] = 255;
  }
  return picture;
}

}  // namespace veldrix
