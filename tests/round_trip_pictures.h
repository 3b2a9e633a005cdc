// The pictures of the round-trip tests: every kind of picture the bitmap builder makes, in sizes
// from one row of 8 pixels to 1280 x 400, some stored top row first. The Windows build's
// whole-program tests convert the same pictures (tools/write_round_trip_pictures.cc writes them).
#pragma once

#include <functional>
#include <vector>

#include "tools/bitmap_builder.h"

namespace veldrix {

struct RoundTripPicture {
  const char* name;
  std::function<TestImage()> image;
  bool topDown = false;
};

const std::vector<RoundTripPicture>& roundTripPictures();

}  // namespace veldrix
