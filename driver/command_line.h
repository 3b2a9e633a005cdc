// The command line: options first, then the image name. The command tail (see host.h) is read
// as blank-separated words from its start. A word that begins with "--" is an option, until a
// word of exactly "--", which ends the options, or the first word that is not an option; the
// rest of the tail from that word on, blanks within it kept, is the image name, so that a name
// that starts with "--" can still be given after "--". A value follows its option as the next
// word ("--colours 256") or after "=" ("--colours=256"). Options are in lower case only.
//
//   --help, --version       the usage text or the version line instead of any conversion
//   --colours N, --colors N the MAG file's colours: 16 (the default) or 256
//   --200-line              marks the MAG file as a 200-line picture (pixels twice as tall)
//   --dither KIND           how a picture of more colours than the MAG file's is reduced:
//                           diffusion (the default), ordered (a Bayer matrix) or none
//
// An unknown option, a missing or bad value, or a value given to an option that takes none is a
// usage error: the program says which on standard error and ends with status 2 before it
// touches any file. With no image name, the options apply to every name given at the prompt.
#pragma once

#include "dos/dos_types.h"
#include "driver/program_info.h"
#include "picture/colour_reduction.h"

namespace veldrix {

// What a conversion makes, as the options ask for it.
struct ConversionOptions {
  int colours = 16;  // 16 or 256
  bool twoHundredLines = false;
  Dithering dither = Dithering::Diffusion;  // only for a picture of more colours than that
};

struct CommandLine {
  InfoRequest request = InfoRequest::None;  // the first --help or --version, if any
  ConversionOptions options;
  Bytes nameTail;    // the tail from the image name on (empty when none), as the host gave it
  Bytes usageError;  // when not empty: the one line that says what is wrong, without a line end
};

inline constexpr int kUsageErrorStatus = 2;

// Reads the command tail as the host gives it (before it is turned into upper case); the tail
// ends at its first carriage return or NUL, as for every tail.
CommandLine parseCommandLine(const Bytes& commandTail);

}  // namespace veldrix
