// ConversionDriver: the program from start-up to exit. The image name comes from the command
// tail (one image) or from the prompt "bmp-name:", asked again after every image until the
// answer is empty. Each image runs the same fixed stages: the bitmap is probed and tested, the
// work files made, the four passes run with a time-stamped progress line before each, the work
// files removed, and a closing line shows the two sizes and their ratio. A tail of exactly
// "--help" or "--version" prints the usage text or the version line instead, and ends.
#pragma once

#include "driver/conversion_observer.h"
#include "host/host.h"

namespace veldrix {

// The work directory prefix: TMP with "\" added unless it is empty or ends in "\" or ":".
Bytes workDirectoryPrefix(const Bytes& tmp);

// The 18-byte user field of the header text: USER (or "VELDRIX"), filled with blanks or cut.
Bytes userFieldFor(const Bytes& user);

// The image name up to the first "." of its last component, the part after the last "\" or
// "/" or the drive's ":" (the second byte of a double-byte character is no separator). A name
// whose last component holds no "." stays whole.
Bytes cutAtFirstDot(const Bytes& name);

// Which file an image name reads, by the extension of its last component (the text after its
// last "."): ".PNG" in any case reads NAME.PNG; any other extension NAME.BMP; no extension (or
// an empty one) NAME.BMP, and NAME.PNG when the bitmap's probe finds it missing or empty.
enum class PictureFile { Bitmap, Png, BitmapElsePng };
PictureFile pictureFileOf(const Bytes& name);

// Runs the whole program on `host`; ends the process and does not return. `observer` is told
// what becomes of each image as the run goes (none: nobody is told).
[[noreturn]] void run(Host& host);
[[noreturn]] void run(Host& host, ConversionObserver& observer);

}  // namespace veldrix
