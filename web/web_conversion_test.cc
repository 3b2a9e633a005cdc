// The web page's entry into the program: one file converted as "veldrix NAME" converts it in a
// directory that holds it, the MAG file and the reason for a skip as the program told them.
#include "web/web_conversion.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/memory_run.h"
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

WebConversion convert(const Bytes& fileName, const Bytes& bitmap, const Bytes& user = "") {
  return convertOnMemoryHost(fileName, bitmap, user, noon, std::make_unique<TableCodePage>());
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

// An 8-bit bitmap whose pixels use 17 colours.
Bytes seventeenColours() {
  BmpOptions options;
  options.bitsPerPixel = 8;
  options.paletteEntries = 256;
  return bmpBytes(cycleImage(16, 4, 17), options);
}

INSTANTIATE_TEST_SUITE_P(
    Web, WebSkipTest,
    testing::Values(SkippedCase{"empty", "", SkipReason::Empty},
                    SkippedCase{"short", goodBitmap().substr(0, 20), SkipReason::Short},
                    SkippedCase{"colours", seventeenColours(), SkipReason::Colours}),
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

}  // namespace
}  // namespace veldrix
