/*
 * Checks parseCommandLine from tables of tails, with no host and no files. One test takes tails
 * without a fault and compares the request, the colours, the 200-line flag and the name; one takes
 * the dithering names; the last takes faulty tails and compares the whole error line. The checks
 * in the loops do not end the test and print the tail, so one bad row does not hide the others.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

namespace veldrix {
namespace {

// A tail without a fault and the fields it should give. The rows write the defaults out (None, 16,
// false, ""), so they also show that an option leaves the other fields alone.
struct Case {
  const char* tail;
  InfoRequest request;
  int colours;
  bool twoHundredLines;
  const char* nameTail;
};

// The rows with "--" and with names such as "-h" fix where the options stop: from the first word
// without a leading "--", the text belongs to the name, even when a later word looks like an
// option.
TEST(CommandLine, OptionsBeforeTheNameAndTheNameAsGiven) {
  const Case cases[] = {
      {"", InfoRequest::None, 16, false, ""},
      {" pic", InfoRequest::None, 16, false, "pic"},
      {"   pic.bmp", InfoRequest::None, 16, false, "pic.bmp"},
      {" my pic", InfoRequest::None, 16, false, "my pic"},  // blanks within the name stay
      {" --help", InfoRequest::Help, 16, false, ""},
      {" --version", InfoRequest::Version, 16, false, ""},
      {"--version", InfoRequest::Version, 16, false, ""},
      {" --help ", InfoRequest::Help, 16, false, ""},
      {" --help pic", InfoRequest::Help, 16, false, "pic"},
      {" --version --help", InfoRequest::Version, 16, false, ""},   // the first one counts
      {" pic --help", InfoRequest::None, 16, false, "pic --help"},  // after the name: the name
      {" -h", InfoRequest::None, 16, false, "-h"},
      {" -help", InfoRequest::None, 16, false, "-help"},
      {" \t--help", InfoRequest::None, 16, false, "\t--help"},  // only blanks separate words
      {" --colours 256 pic", InfoRequest::None, 256, false, "pic"},
      {" --colours=256 pic", InfoRequest::None, 256, false, "pic"},
      {" --colors 256 pic", InfoRequest::None, 256, false, "pic"},
      {" --colors=16 pic", InfoRequest::None, 16, false, "pic"},
      {" --colours 256 --colours 16 pic", InfoRequest::None, 16, false, "pic"},  // the last
      {" --200-line pic", InfoRequest::None, 16, true, "pic"},
      {" --200-line --colours 256", InfoRequest::None, 256, true, ""},  // for the prompt
      {"  --colours   256   pic  x", InfoRequest::None, 256, false, "pic  x"},
      {" -- --help", InfoRequest::None, 16, false, "--help"},
      {" --200-line -- --pic", InfoRequest::None, 16, true, "--pic"},
      {" -- pic", InfoRequest::None, 16, false, "pic"},
      {" --", InfoRequest::None, 16, false, ""},
      {" pic\r --colours 256", InfoRequest::None, 16, false, "pic"},  // the tail ends at CR
      {" --200-line\r--colours", InfoRequest::None, 16, true, ""},
      {" \x95\x5c --help", InfoRequest::None, 16, false, "\x95\x5c --help"},  // Shift-JIS name
  };
  for (const Case& c : cases) {
    // The literal is converted up to its first NUL, so a row with a NUL inside its tail would need
    // Bytes of a given length.
    CommandLine line = parseCommandLine(c.tail);
    // An empty usageError is what tells a good parse from a failed one; after a fault the other
    // fields can hold partial results.
    EXPECT_EQ(line.usageError, "") << c.tail;
    EXPECT_EQ(line.request, c.request) << c.tail;
    EXPECT_EQ(line.options.colours, c.colours) << c.tail;
    EXPECT_EQ(line.options.twoHundredLines, c.twoHundredLines) << c.tail;
    EXPECT_EQ(line.nameTail, c.nameTail) << c.tail;
  }
}

// The first row gives no option and so fixes the default; the others cover the value as the next
// word and after "=".
TEST(CommandLine, DitheringByName) {
  struct DitherCase {
    const char* tail;
    Dithering dither;
  };
  const DitherCase cases[] = {
      {" pic", Dithering::Diffusion},
      {" --dither diffusion pic", Dithering::Diffusion},
      {" --dither ordered pic", Dithering::Ordered},
      {" --dither=none pic", Dithering::None},
      {" --dither none --dither ordered", Dithering::Ordered},  // the last one counts
  };
  for (const DitherCase& c : cases) {
    CommandLine line = parseCommandLine(c.tail);
    EXPECT_EQ(line.usageError, "") << c.tail;
    EXPECT_EQ(line.options.dither, c.dither) << c.tail;
  }
}

// Comparing the full text makes the wording part of what is kept: the option appears as typed,
// "--colors" included, but without its "=value" part.
TEST(CommandLine, UsageErrorsNameTheOptionAndPointAtHelp) {
  struct ErrorCase {
    const char* tail;
    const char* error;
  };
  // In " --colours pic" the name is taken as the value and quoted as a bad one. The "needs a
  // value" text comes when no further word follows, or when nothing stands after the "=".
  const ErrorCase cases[] = {
      {" --bogus pic", "veldrix: unknown option \"--bogus\" (see \"veldrix --help\")"},
      {" --HELP", "veldrix: unknown option \"--HELP\" (see \"veldrix --help\")"},
      {" --version.bmp", "veldrix: unknown option \"--version.bmp\" (see \"veldrix --help\")"},
      {" --colour 256", "veldrix: unknown option \"--colour\" (see \"veldrix --help\")"},
      {" --colours=17 pic",
       "veldrix: the option --colours takes 16 or 256, not \"17\" (see \"veldrix --help\")"},
      {" --colors 8 pic",
       "veldrix: the option --colors takes 16 or 256, not \"8\" (see \"veldrix --help\")"},
      {" --colours pic",
       "veldrix: the option --colours takes 16 or 256, not \"pic\" (see \"veldrix --help\")"},
      {" --colours",
       "veldrix: the option --colours needs a value: 16 or 256 (see \"veldrix --help\")"},
      {" --colours=",
       "veldrix: the option --colours needs a value: 16 or 256 (see \"veldrix --help\")"},
      {" --200-line=1 pic",
       "veldrix: the option --200-line takes no value (see \"veldrix --help\")"},
      {" --help=yes", "veldrix: the option --help takes no value (see \"veldrix --help\")"},
      {" --dither bayer pic",
       "veldrix: the option --dither takes diffusion, ordered or none, not \"bayer\" (see "
       "\"veldrix --help\")"},
      {" --dither",
       "veldrix: the option --dither needs a value: diffusion, ordered or none (see "
       "\"veldrix --help\")"},
      {" --dither=Ordered pic",
       "veldrix: the option --dither takes diffusion, ordered or none, not \"Ordered\" (see "
       "\"veldrix --help\")"},
      // The first fault is the one told, even after a request for the usage text.
      {" --bogus --help", "veldrix: unknown option \"--bogus\" (see \"veldrix --help\")"},
      {" --colours 256 --200-lines",
       "veldrix: unknown option \"--200-lines\" (see \"veldrix --help\")"},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(parseCommandLine(c.tail).usageError, c.error) << c.tail;
  }
}

}  // namespace
}  // namespace veldrix
