// What the web page asks of the program: one bitmap converted by the whole program in
// command-line mode on the memory host, as "veldrix NAME" would convert it in an otherwise
// empty directory; and a MAG file decoded into picture pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "bmp/bmp_source.h"
#include "host/host.h"

namespace veldrix {

struct WebConversion {
  int status = -1;
  Bytes transcript;  // everything the program printed (Shift-JIS, lines ended by CR LF)
  Bytes magName;     // the name of the MAG file it wrote ("SAMPLE.MAG"), empty if none
  Bytes mag;         // that file's bytes
  // Why nothing was converted when the run ended normally without a MAG file: the bitmap
  // reader's reason (None when the name led to no bitmap: see bitmapFound).
  SkipReason skip = SkipReason::None;
  bool bitmapFound = true;  // false: the name does not lead to a file the program can open
};

// Runs the program with the command tail " " + `fileName` (Shift-JIS), the bitmap stored under
// the name the program will open for it, USER set to `user` when that is not empty and no TMP.
// `clock` gives the time of day each time the program asks for it. The bitmap is taken over
// rather than copied (a large one is most of the run's memory).
WebConversion convertOnMemoryHost(const Bytes& fileName, Bytes bitmap, const Bytes& user,
                                  const std::function<TimeOfDay()>& clock);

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
