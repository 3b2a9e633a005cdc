// What mag2png does with its two names: reads the MAG file (a regular file by its sections, any
// other file and "-", standard input, as a stream), decodes it row by row and hands each row to
// the PNG writer, which writes the PNG file as it is made.
//
// The PNG goes into a new file beside its name, renamed over it only when all of it is on disk,
// when the name is free, names a regular file or a symbolic link that leads nowhere; on any
// failure the new file is removed and a file of that name stays as it was. Any other file of
// that name (a device, a FIFO, what a symbolic link leads to) and "-", standard output, are
// written in place, as the PNG is made: a failure can leave part of it there.
//
// The faults are told in the order they would be if the whole MAG file were read and decoded
// before anything is written: reading the file, the file's own faults, the PNG file that would
// replace the MAG file, making the PNG, writing it.
#pragma once

#include <string>

#include "mag2png/files.h"

namespace veldrix {

// The exit status: 0 when the PNG file was written, else 1 with the line for standard error in
// `message`.
int convertMagToPng(Mag2pngFiles& files, const std::string& magName, const std::string& pngName,
                    std::string& message);

}  // namespace veldrix
