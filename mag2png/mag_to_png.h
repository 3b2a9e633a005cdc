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
// A stream cannot be read twice, and a section may lie far behind the bytes another section needs
// first (flag A, 64 MiB for the largest picture, comes before flag B and the pixel data in most
// files): the bytes a reader may still ask for are kept, in blocks, as StreamKeeping says. The
// memory a stream takes is thus bounded whatever the file; the rest lies in the scratch file
// (files.h), made only when a block must go there, so a small stream makes none. It grows to at
// most the stream's length from the first byte it holds. A scratch file that cannot be made,
// written or read back is a fault of reading the file: "mag2png: DIRECTORY: cannot make a scratch
// file (REASON)", "cannot write the scratch file", "cannot read the scratch file", status 1.
//
// The faults are told in the order they would be if the whole MAG file were read and decoded
// before anything is written: reading the file, the file's own faults, the PNG file that would
// replace the MAG file, making the PNG, writing it.
#pragma once

#include <cstddef>
#include <string>

#include "mag2png/files.h"

namespace veldrix {

// How much of a stream is held in memory: `memoryBlocks` blocks of `blockBytes` (4 MiB); every
// other block that must be kept goes to the scratch file. The tests make them small.
struct StreamKeeping {
  size_t blockBytes = size_t{64} << 10;
  size_t memoryBlocks = 64;
};

// The exit status: 0 when the PNG file was written, else 1 with the line for standard error in
// `message`.
int convertMagToPng(Mag2pngFiles& files, const std::string& magName, const std::string& pngName,
                    std::string& message, const StreamKeeping& keeping = StreamKeeping());

}  // namespace veldrix
