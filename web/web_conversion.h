// What the web page asks of the program: one bitmap converted by the whole program in
// command-line mode on the memory host, as "veldrix NAME" would convert it in an otherwise
// empty directory; and a MAG file decoded into picture pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "bmp/bmp_source.h"
#include "dos/code_page.h"
#include "host/host.h"

namespace veldrix {

struct WebConversion {
  int status = -1;
  Bytes transcript;  // everything the program printed, in UTF-8 (lines ended by CR LF)
  // The name of the MAG file the program converted the bitmap into ("SAMPLE.MAG") in UTF-8, and
  // that file's bytes; empty if it converted none.
  Bytes magName;
  Bytes mag;
  // Why the program skipped the bitmap, as it told (None when it did not skip it).
  SkipReason skip = SkipReason::None;
  // false: the program never looked for the bitmap (the name gives no image name), or looked
  // under a name that names no file.
  bool bitmapFound = false;
};

// Runs the program as "veldrix NAME" runs in a UTF-8 locale: `fileName` and `user` are UTF-8 and
// cross into the program by the boundary's rules (OutsideCharset) over `codePage`, as the POSIX
// host converts them, fresh for the run as for a process: the name as the one argument,
// "USER=" + `user` as an entry of the environment when `user` is not empty. The bitmap is stored
// under the name the program opens for it, when the program is about to open it (it tells its
// ConversionObserver), and there is no TMP. The transcript and the MAG file's name come back out
// as that host prints and names them. `clock` gives the time of day
// each time the program asks for it. The bitmap is taken over rather than copied (a large one is
// most of the run's memory).
WebConversion convertOnMemoryHost(const Bytes& fileName, Bytes bitmap, const Bytes& user,
                                  const std::function<TimeOfDay()>& clock,
                                  std::unique_ptr<CodePage> codePage);

struct WebPicture {
  bool ok = false;
  std::string error;  // the decoder's reason when the file cannot be decoded
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // red, green, blue, 255 per pixel, top row first
};

// The picture of a MAG file as mag2png's decoder reads it, in the palette's values unscaled
// (those mag2png writes into its PNG file).
WebPicture decodeMagPicture(const Bytes& mag);

}  // namespace veldrix
