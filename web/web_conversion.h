// What the web page asks of the program: one picture converted by the whole program in
// command-line mode on the memory host, as "veldrix [OPTIONS] NAME" would convert it in an
// otherwise empty directory; and a part of a MAG file's picture decoded into pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "bmp/bmp_source.h"
#include "dos/code_page.h"
#include "driver/command_line.h"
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

// The program's arguments for `options` and the name `fileName` (as the page gives them): the
// options that differ from the defaults ("--colours 256", "--dither ordered", "--200-line") and
// then the name, after "--" when the name itself would be read as an option (it begins with
// "--").
std::vector<Bytes> programArguments(const ConversionOptions& options, const Bytes& fileName);

// Runs the program as "veldrix OPTIONS NAME" runs in a UTF-8 locale (programArguments):
// `fileName` and `user` are UTF-8 and cross into the program by the boundary's rules
// (OutsideCharset) over `codePage`, as the POSIX host converts them, fresh for the run as for a
// process: the arguments as the command line, "USER=" + `user` as an entry of the environment
// when `user` is not empty. The picture is stored under the name the program opens for it
// (NAME.BMP, or NAME.PNG for a name ending in .png), when the program is about to open it (it
// tells its ConversionObserver), and there is no TMP. The transcript and the MAG file's name come
// back out as that host prints and names them. `clock` gives the time of day each time the
// program asks for it. The picture is taken over rather than copied (a large one is most of the
// run's memory).
WebConversion convertOnMemoryHost(const Bytes& fileName, Bytes bitmap, const Bytes& user,
                                  const ConversionOptions& options,
                                  const std::function<TimeOfDay()>& clock,
                                  std::unique_ptr<CodePage> codePage);

struct WebPicture {
  bool ok = false;
  std::string error;     // the decoder's reason when the file cannot be decoded
  int pictureWidth = 0;  // the whole picture's size
  int pictureHeight = 0;
  int x = 0, y = 0;  // where the part decoded lies in the picture
  int width = 0;     // the part's size: what was asked for, within the picture
  int height = 0;
  std::vector<uint8_t> rgba;  // red, green, blue, 255 per pixel of the part, top row first
  // The MAG file's palette: red, green, blue of every entry (16 or 256), as the pixels show them.
  std::vector<uint8_t> palette;
};

// The part of a MAG file's picture from column `x` and row `y` on, `width` by `height` pixels
// (as much of it as lies in the picture), as mag2png's decoder reads it, in the palette's values
// unscaled (those mag2png writes into its PNG file), and the whole palette. The decoder keeps only
// the rows that copy positions reach, so the memory it takes beside the file follows the part and
// the width, not the picture's area: the page draws the part of a preview that is shown.
// `wholeFile`: every row is decoded, so that a fault anywhere in the file is found (a MAG file the
// page is given); otherwise decoding stops after the part's last row (a file known to be good:
// the program's own, or one the page has decoded whole before).
WebPicture decodeMagPart(std::string_view mag, int x, int y, int width, int height, bool wholeFile);

}  // namespace veldrix
