// The web page's entry into the program: one file converted as "veldrix NAME" converts it in a
// directory that holds it, the MAG file and the reason for a skip as the program told them.
#include "web/web_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/command_tail.h"
#include "driver/command_line.h"
#include "driver/memory_run.h"
#include "mag/mag_decoder.h"
#include "mag/mag_format.h"
#include "tests/table_code_page.h"
#include "tests/table_rows.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

Bytes goodBitmap() {
  return bmpBytes(pictureImage(16, 4, 3));
}

TimeOfDay noon() {
  return {12, 0, 0, 0};
}

WebConversion convert(const Bytes& fileName, const Bytes& bitmap, const Bytes& user = "",
                      const ConversionOptions& options = {}) {
  return convertOnMemoryHost(fileName, bitmap, user, options, noon,
                             std::make_unique<TableCodePage>());
}

struct ConvertedCase {
  const char* label;
  Bytes fileName;        // UTF-8, as the page gives it
  Bytes insideArgument;  // the same in the program's character set
  Bytes bitmapFullName;  // where "veldrix NAME" finds the file
  Bytes magFullName;     // and where it writes the MAG file
  Bytes magName;         // the MAG file's name as the page shows it, UTF-8
};

class WebConversionTest : public testing::TestWithParam<ConvertedCase> {};

// The same transcript, status and MAG file as the program run on a drive that holds the file.
TEST_P(WebConversionTest, ConvertsAsTheProgramDoes) {
  const ConvertedCase& c = GetParam();
  const Bytes bitmap = goodBitmap();
  MemoryHost reference;
  reference.clock = noon;
  reference.env = {"USER=artist"};
  reference.addFile(c.bitmapFullName, bitmap);
  ConversionObserver nobody;
  ASSERT_EQ(runOnMemoryHost(reference, {c.insideArgument}, nobody), 0) << reference.output;
  ASSERT_TRUE(reference.hasFile(c.magFullName)) << reference.output;

  const WebConversion run = convert(c.fileName, bitmap, "artist");
  EXPECT_EQ(run.status, 0);
  OutsideCharset charset = tableCharset();
  ConsoleOutputConverter console(charset);
  EXPECT_EQ(run.transcript, console.convert(reference.output) + console.flush());
  EXPECT_EQ(run.magName, c.magName);
  EXPECT_EQ(run.mag, reference.fileData(c.magFullName));
  EXPECT_EQ(run.skip, SkipReason::None);
  EXPECT_TRUE(run.bitmapFound);
}

INSTANTIATE_TEST_SUITE_P(
    Web, WebConversionTest,
    testing::Values(
        ConvertedCase{"plain", "pic.bmp", "pic.bmp", "C:\\PIC.BMP", "C:\\PIC.MAG", "PIC.MAG"},
        ConvertedCase{"noExtension", "Pic", "Pic", "C:\\PIC.BMP", "C:\\PIC.MAG", "PIC.MAG"},
        // The second byte of 表 is a "\": still one character of the name.
        ConvertedCase{"secondByteBackslash", kHyo + ".bmp", kHyoInside + ".bmp",
                      "C:\\" + kHyoInside + ".BMP", "C:\\" + kHyoInside + ".MAG", kHyo + ".MAG"}),
    [](const auto& info) { return std::string(info.param.label); });

struct SkippedCase {
  const char* label;
  Bytes bitmap;
  SkipReason reason;
};

class WebSkipTest : public testing::TestWithParam<SkippedCase> {};

// The reason is the bitmap reader's, told by the program; an empty file is one the program
// removes, and the entry asks nothing more of it.
TEST_P(WebSkipTest, TellsWhyNothingWasConverted) {
  const SkippedCase& c = GetParam();
  const WebConversion run = convert("skip.bmp", c.bitmap);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.transcript, "bmp-name:SKIP\r\n");
  EXPECT_EQ(run.skip, c.reason);
  EXPECT_TRUE(run.bitmapFound);
  EXPECT_EQ(run.magName, "");
  EXPECT_EQ(run.mag, "");
}

template <typename Change>
Bytes bitmapWith(Change change) {
  BmpOptions options;
  change(options);
  return bmpBytes(pictureImage(16, 4, 3), options);
}

INSTANTIATE_TEST_SUITE_P(
    Web, WebSkipTest,
    testing::Values(SkippedCase{"empty", "", SkipReason::Empty},
                    SkippedCase{"short", goodBitmap().substr(0, 20), SkipReason::Short},
                    SkippedCase{"colours", bitmapWith([](BmpOptions& o) { o.bitsPerPixel = 12; }),
                                SkipReason::Colours}),
    [](const auto& info) { return std::string(info.param.label); });

// A name that gives no image name: the program asks at its prompt, where its input has ended,
// and fails there, never looking for the bitmap.
TEST(WebConversion, ANameOfBlanksLeadsToNoBitmap) {
  const WebConversion run = convert(" ", goodBitmap());
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.transcript.compare(0, 11, "bmp-name:\r\n"), 0) << run.transcript;
  EXPECT_FALSE(run.bitmapFound);
  EXPECT_EQ(run.skip, SkipReason::None);
  EXPECT_EQ(run.magName, "");
}

// A name the program refuses ends the run in its failure report, with nothing to offer.
TEST(WebConversion, ANameTooLongFails) {
  const WebConversion run = convert("abcdefghi.bmp", goodBitmap());
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.transcript.find("Bad file name"), Bytes::npos) << run.transcript;
  EXPECT_EQ(run.magName, "");
  EXPECT_EQ(run.skip, SkipReason::None);
}

ConversionOptions optionsOf(int colours, bool twoHundredLines,
                            Dithering dither = Dithering::Diffusion) {
  ConversionOptions options;
  options.colours = colours;
  options.twoHundredLines = twoHundredLines;
  options.dither = dither;
  return options;
}

struct ArgumentsCase {
  const char* label;
  ConversionOptions options;
  Bytes fileName;
  std::vector<Bytes> arguments;
};

class WebArgumentsTest : public testing::TestWithParam<ArgumentsCase> {};

// The options that differ from the defaults come before the name, and the program's command
// line reads back the same options and the same name.
TEST_P(WebArgumentsTest, ReadBackByTheCommandLine) {
  const ArgumentsCase& c = GetParam();
  EXPECT_EQ(programArguments(c.options, c.fileName), c.arguments);
  const CommandLine line = parseCommandLine(commandTailOf(c.arguments));
  EXPECT_EQ(line.usageError, "");
  EXPECT_EQ(line.options.colours, c.options.colours);
  EXPECT_EQ(line.options.twoHundredLines, c.options.twoHundredLines);
  EXPECT_EQ(line.options.dither, c.options.dither);
  EXPECT_EQ(line.nameTail, c.fileName.substr(c.fileName.find_first_not_of(' ')));
}

INSTANTIATE_TEST_SUITE_P(
    Web, WebArgumentsTest,
    testing::Values(
        ArgumentsCase{"defaults", optionsOf(16, false), "pic.bmp", {"pic.bmp"}},
        ArgumentsCase{"colours", optionsOf(256, false), "pic.png", {"--colours", "256", "pic.png"}},
        ArgumentsCase{"twoHundredLines", optionsOf(16, true), "pic.bmp", {"--200-line", "pic.bmp"}},
        ArgumentsCase{"both",
                      optionsOf(256, true),
                      "my pic.bmp",
                      {"--colours", "256", "--200-line", "my pic.bmp"}},
        ArgumentsCase{"ordered",
                      optionsOf(16, false, Dithering::Ordered),
                      "pic.gif.bmp",
                      {"--dither", "ordered", "pic.gif.bmp"}},
        ArgumentsCase{"allOfThem",
                      optionsOf(256, true, Dithering::None),
                      "pic.png",
                      {"--colours", "256", "--dither", "none", "--200-line", "pic.png"}},
        // A name that would be read as an option comes after the end of the options.
        ArgumentsCase{"nameLikeAnOption", optionsOf(16, false), "--pic.bmp", {"--", "--pic.bmp"}},
        ArgumentsCase{"blanksBeforeIt",
                      optionsOf(16, true),
                      "  --pic.bmp",
                      {"--200-line", "--", "  --pic.bmp"}}),
    [](const auto& info) { return std::string(info.param.label); });

class WebOptionsTest : public testing::TestWithParam<ConversionOptions> {};

// Whatever the program makes of the options, the page's run makes the same: its transcript, its
// status and its MAG file are those of the program started with the same arguments.
TEST_P(WebOptionsTest, RunAsTheProgramWithTheSameArguments) {
  const ConversionOptions& options = GetParam();
  const Bytes bitmap = goodBitmap();
  MemoryHost reference;
  reference.clock = noon;
  reference.addFile("C:\\PIC.BMP", bitmap);
  ConversionObserver nobody;
  const int status = runOnMemoryHost(reference, programArguments(options, "pic.bmp"), nobody);

  const WebConversion run = convert("pic.bmp", bitmap, "", options);
  EXPECT_EQ(run.status, status);
  EXPECT_EQ(run.transcript, reference.output);
  const bool made = reference.hasFile("C:\\PIC.MAG");
  EXPECT_EQ(run.magName, made ? "PIC.MAG" : "");
  if (made) {
    EXPECT_EQ(run.mag, reference.fileData("C:\\PIC.MAG"));
  }
}

INSTANTIATE_TEST_SUITE_P(Web, WebOptionsTest,
                         testing::Values(optionsOf(16, true), optionsOf(256, false),
                                         optionsOf(256, true)),
                         [](const auto& info) {
                           return std::to_string(info.param.colours) +
                                  (info.param.twoHundredLines ? "colours200lines" : "colours");
                         });

// A part of the picture holds the decoder's pixels of that part in the palette's colours; a part
// reaching beyond the picture is cut at its edges.
TEST(WebConversion, DecodesAPartOfAMagPicture) {
  const WebConversion run = convert("pic.bmp", bmpBytes(pictureImage(24, 9, 5)));
  ASSERT_FALSE(run.mag.empty()) << run.transcript;
  const DecodedMag whole = decodeMag(run.mag);
  ASSERT_TRUE(whole.ok) << whole.error;
  struct Part {
    int x, y, width, height;  // asked for
    int gotWidth, gotHeight;  // given
  };
  for (const Part& p : {Part{0, 0, 24, 9, 24, 9}, Part{5, 2, 7, 3, 7, 3}, Part{20, 6, 10, 10, 4, 3},
                        Part{30, 0, 5, 5, 0, 5}})
    for (const bool wholeFile : {true, false}) {
      SCOPED_TRACE(wholeFile ? "the whole file decoded" : "decoded down to the part");
      const WebPicture part = decodeMagPart(run.mag, p.x, p.y, p.width, p.height, wholeFile);
      ASSERT_TRUE(part.ok) << part.error;
      EXPECT_EQ(part.pictureWidth, 24);
      EXPECT_EQ(part.pictureHeight, 9);
      EXPECT_EQ(part.width, p.gotWidth);
      EXPECT_EQ(part.height, p.gotHeight);
      ASSERT_EQ(part.rgba.size(), size_t{4} * p.gotWidth * p.gotHeight);
      ASSERT_EQ(part.palette.size(), size_t{3} * whole.colours);
      for (int entry = 0; entry < whole.colours; ++entry) {
        const mag::Rgb colour = mag::paletteColour(whole.fullPalette.data(), entry);
        EXPECT_EQ((std::vector<int>{part.palette[3 * entry], part.palette[3 * entry + 1],
                                    part.palette[3 * entry + 2]}),
                  (std::vector<int>{colour.red, colour.green, colour.blue}))
            << "entry " << entry;
      }
      for (int y = 0; y < part.height; ++y) {
        for (int x = 0; x < part.width; ++x) {
          const uint8_t index = whole.pixels[(part.y + y) * 24 + part.x + x];
          const mag::Rgb colour = mag::paletteColour(whole.fullPalette.data(), index);
          const uint8_t* at = &part.rgba[4 * (y * part.width + x)];
          EXPECT_EQ((std::vector<int>{at[0], at[1], at[2], at[3]}),
                    (std::vector<int>{colour.red, colour.green, colour.blue, 255}))
              << p.x << "," << p.y << " at " << x << "," << y;
        }
      }
    }
  for (const bool wholeFile : {true, false}) {
    const WebPicture bad = decodeMagPart("MAKI01", 0, 0, 1, 1, wholeFile);
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.error, "");
  }
}

// Decoded down to the part only, a file whose fault lies in a row below it gives the part (the
// same pixels as the good file's); decoded whole, it gives the decoder's reason. The fault: the
// pixel data one unit short of what the picture needs, found at the last unit of code 0.
TEST(WebConversion, DecodesAPartDownToItsLastRowOnly) {
  const WebConversion run = convert("pic.bmp", bmpBytes(pictureImage(24, 9, 5)));
  ASSERT_FALSE(run.mag.empty()) << run.transcript;
  const DecodedMag good = decodeMag(run.mag);
  ASSERT_TRUE(good.ok) << good.error;
  Bytes damaged = run.mag;
  const size_t field = good.headerText.size() + 1 + mag::kPixelSize;  // 32 bits, low byte first
  const uint32_t shorter = static_cast<uint32_t>(good.pixelUsed) - mag::kUnitBytes;
  for (int i = 0; i < 4; ++i) damaged[field + i] = static_cast<char>(shorter >> 8 * i & 0xFF);
  const DecodedMag bad = decodeMag(damaged);
  ASSERT_FALSE(bad.ok);

  const WebPicture top = decodeMagPart(damaged, 0, 0, 24, 2, false);
  ASSERT_TRUE(top.ok) << top.error;
  EXPECT_EQ(top.rgba, decodeMagPart(run.mag, 0, 0, 24, 2, true).rgba);
  const WebPicture checked = decodeMagPart(damaged, 0, 0, 24, 2, true);
  EXPECT_FALSE(checked.ok);
  EXPECT_EQ(checked.error, bad.error);
}

}  // namespace
}  // namespace veldrix
