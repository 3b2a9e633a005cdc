/*
 * Builds the table of round-trip pictures once and hands out a reference to it. Each helper wraps
 * a size and pattern in a closure, so pixels are made only when a caller invokes image(). The
 * helpers leave the name empty and the table fills it in.
 */
#include "tests/round_trip_pictures.h"

namespace veldrix {

namespace {

// The seed comes from the size alone, 8 x 1 giving 8 * 31 + 1 = 249, so every run, and the
// top-down entry of the same size, gets the same pixels. Capturing by value lets the closure
// outlive the arguments.
RoundTripPicture random(int w, int h, bool topDown = false) {
  return {"", [=] { return randomImage(w, h, static_cast<uint32_t>(w * 31 + h)); }, topDown};
}
RoundTripPicture flat(int w, int h, uint8_t colour) {
  return {"", [=] { return flatImage(w, h, colour); }};
}
RoundTripPicture stripes(int w, int h, bool vertical, bool topDown = false) {
  return {"", [=] { return stripeImage(w, h, vertical); }, topDown};
}
RoundTripPicture blocks(int w, int h) {
  return {"", [=] { return blockImage(w, h); }};
}
RoundTripPicture picture(int w, int h, bool topDown = false) {
  return {"", [=] { return pictureImage(w, h, static_cast<uint32_t>(w + h)); }, topDown};
}
// Keeps the pointer without copying the text, so pass a string literal.
RoundTripPicture named(const char* name, RoundTripPicture c) {
  c.name = name;
  return c;
}

}  // namespace

const std::vector<RoundTripPicture>& roundTripPictures() {
  // Names become test name suffixes: keep them unique, with only letters, digits and underscores.
  static const std::vector<RoundTripPicture> pictures = {
      named("random_8x1", random(8, 1)),
      named("random_8x17", random(8, 17)),
      named("random_16x2", random(16, 2)),
      named("random_40x16", random(40, 16)),
      named("random_64x17", random(64, 17)),
      named("random_120x400", random(120, 400)),
      named("random_640x400", random(640, 400)),
      named("random_1280x16", random(1280, 16)),
      named("flat_8x1", flat(8, 1, 0)),
      named("flat_16x17", flat(16, 17, 15)),
      named("flat_640x400", flat(640, 400, 9)),
      named("flat_1280x2", flat(1280, 2, 0)),
      named("verticalStripes_40x17", stripes(40, 17, true)),
      named("verticalStripes_1280x2", stripes(1280, 2, true)),
      named("horizontalStripes_120x16", stripes(120, 16, false)),
      named("horizontalStripes_64x400", stripes(64, 400, false)),
      named("blocks_8x400", blocks(8, 400)),
      named("blocks_64x17", blocks(64, 17)),
      named("blocks_640x16", blocks(640, 16)),
      named("picture_40x1", picture(40, 1)),
      named("picture_120x17", picture(120, 17)),
      named("picture_640x400", picture(640, 400)),
      named("picture_1280x400", picture(1280, 400)),
      named("topDownPicture_640x400", picture(640, 400, true)),
      named("topDownRandom_40x17", random(40, 17, true)),
      named("topDownRandom_8x1", random(8, 1, true)),
      named("topDownStripes_64x16", stripes(64, 16, false, true)),
  };
  return pictures;
}

}  // namespace veldrix
