// Writes a decoded MAG picture as a PNG image with a palette, made with libpng: bit depth 4 for
// 16 colours, 8 for 256, and the MAG palette's values as they are (8 bits a channel, unscaled).
// A 200-line picture keeps its stored size.
#pragma once

#include <string>

#include "mag2png/mag_decoder.h"

namespace veldrix {

// The PNG file's bytes for a decoded picture (`image.ok`), or false with libpng's reason.
bool encodePng(const DecodedMag& image, std::string& png, std::string& error);

}  // namespace veldrix
