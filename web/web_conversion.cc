#include "web/web_conversion.h"

#include <algorithm>
#include <utility>

#include "console/console_format.h"
#include "dos/command_tail.h"
#include "dos/dos_names.h"
#include "dos/outside_charset.h"
#include "driver/conversion_driver.h"
#include "driver/memory_run.h"
#include "encoder/work_slots.h"
#include "fileslots/file_slots.h"
#include "host/memory_host.h"
#include "mag/mag_decoder.h"
#include "mag/mag_format.h"

namespace veldrix {

WebConversion convertOnMemoryHost(const Bytes& fileName, Bytes bitmap, const Bytes& user,
                                  const std::function<TimeOfDay()>& clock,
                                  std::unique_ptr<CodePage> codePage) {
  OutsideCharset charset(std::move(codePage));
  MemoryHost host;
  host.clock = clock;
  host.tail = commandTailOf({charset.toInside(fileName)});
  if (!user.empty()) host.env.push_back(charset.environmentEntryToInside("USER=" + user));

  // The bitmap goes where the program will look for it: under the image name that the program
  // takes from the command tail.
  WebConversion result;
  Bytes imageName = cutAtFirstDot(normaliseCommandTail(host.tail));
  DosResult<FullName> bitmapName = host.fullName(imageName + ".BMP");
  result.bitmapFound = bitmapName.ok() && !imageName.empty();
  if (result.bitmapFound) host.addFile(bitmapName.value.text, std::move(bitmap));

  result.status = runOnMemoryHost(host);
  ConsoleOutputConverter console(charset);
  result.transcript = console.convert(host.output) + console.flush();
  for (auto& [name, file] : host.files) {
    if (result.bitmapFound && name == bitmapName.value.text) continue;
    // The only other file a run can leave behind on a normal end is its MAG file; after a
    // failure the work files may be there too.
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".MAG") == 0) {
      // The last component, split by units (the second byte of 表 is a "\\"). A name the
      // program made names a file: it holds no lost character.
      result.magName = charset.nameToOutside(splitPath(name).back()).value_or("");
      result.mag = std::move(file.data);
    }
  }
  if (result.status == 0 && result.magName.empty() && result.bitmapFound) {
    // Asked again of the bitmap reader itself, on a drive that holds only the bitmap (the run
    // only reads it, so the run's drive still holds it as it was given).
    MemoryHost probe;
    probe.addFile(bitmapName.value.text, std::move(host.files.at(bitmapName.value.text).data));
    FileSlots slots(probe);
    openBitmap(slots, kBitmapSlot, imageName, &result.skip);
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
