// Every file-service call of a conversion fails in turn, in every way that call can fail. Each
// run must still end in exactly one failure report (or, where the failure rightly does not
// matter, as the run without it ends), and must touch nothing but the image's MAG file and the
// work files. The calls are counted in a run without failures, so the sweep follows the file
// layer whatever calls it makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "mag/mag_decoder.h"
#include "mag/mag_format.h"
#include "tests/conversion_checks.h"
#include "tests/png_files.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

// A small picture with rows of noise at the top: copies of every kind, and many units that no
// copy position holds.
const TestImage& smallPicture() {
  static const TestImage image = [] {
    TestImage picture = pictureImage(48, 16, 11);
    const TestImage noise = randomImage(48, 11, 5);
    std::copy(noise.pixels.begin(), noise.pixels.end(), picture.pixels.begin());
    return picture;
  }();
  return image;
}

FaultyHost smallConversion() {
  return conversionHost(bmpBytes(smallPicture()));
}

// The same picture in RLE8: its rows are checked when the bitmap is opened, and the first pass
// walks its data once to find where each row begins, then decodes each row from there.
FaultyHost rleConversion() {
  BmpOptions rle8;
  rle8.bitsPerPixel = 8;
  rle8.compression = 1;
  return conversionHost(bmpBytes(smallPicture(), rle8));
}

// The same picture as an RGB PNG image named with its extension: its colours are gathered when
// it is opened, and the first pass reads it again for its rows.
FaultyHost pngConversion() {
  const TestImage& image = smallPicture();
  PngPicture png;
  png.width = image.width;
  png.height = image.height;
  png.colourType = PNG_COLOR_TYPE_RGB;
  for (uint8_t index : image.pixels) {
    for (int c : {2, 1, 0}) png.samples.push_back(image.palette[4 * index + c]);
  }
  FaultyHost host = conversionHost("");
  host.files.erase(kBitmapFile);
  host.addFile("C:\\PIC.PNG", pngFile(png));
  host.tail = " PIC.PNG";
  return host;
}

// The same picture as a 24-bit bitmap: its colours are gathered when it is opened, and the
// first pass reads its stored rows and maps each to those colours.
FaultyHost trueColourConversion() {
  BmpOptions trueColour;
  trueColour.bitsPerPixel = 24;
  trueColour.trueColourRows = true;
  return conversionHost(bmpBytes(smallPicture(), trueColour));
}

// The same conversion on a disk that fills halfway through the MAG file, when every slot is
// open: it ends in "Disk full", and the report's closing of the slots is swept as well.
FaultyHost diskFillsDuringTheMag() {
  constexpr int64_t kPlenty = int64_t{1} << 30;
  FaultyHost probe = smallConversion();
  probe.diskFree = kPlenty;
  runProgram(probe);
  FaultyHost host = smallConversion();
  host.diskFree = kPlenty - probe.diskFree - probe.fileData(kMagFile).size() / 2;
  return host;
}

struct Scenario {
  const char* label;
  std::function<FaultyHost()> prepare;
  std::function<void(const Ran&)> expectCleanRun;
};

// A run without failure that converts the small picture and leaves no work file.
void expectThePicture(const Ran& clean) {
  ASSERT_EQ(clean.outcome.status, 0) << clean.outcome.output;
  DecodedMag mag = decodeMag(clean.host.files.at(kMagFile).data);
  ASSERT_TRUE(mag.ok) << mag.error;
  EXPECT_TRUE(mag.pixels == smallPicture().pixels);
  EXPECT_FALSE(anyWorkFileLeft(clean.host));
}

// A run without failure that converts the small picture, whose palette the colours gathered
// make, and leaves no work file.
void expectTheColours(const Ran& clean) {
  ASSERT_EQ(clean.outcome.status, 0) << clean.outcome.output;
  DecodedMag mag = decodeMag(clean.host.files.at(kMagFile).data);
  ASSERT_TRUE(mag.ok) << mag.error;
  ASSERT_EQ(mag.pixels.size(), smallPicture().pixels.size());
  for (size_t i = 0; i < mag.pixels.size(); ++i) {
    const uint8_t* entry = &smallPicture().palette[4 * smallPicture().pixels[i]];
    const mag::Rgb shown = mag::paletteColour(mag.fullPalette.data(), mag.pixels[i]);
    ASSERT_EQ(shown.red, entry[2]) << "pixel " << i;
    ASSERT_EQ(shown.green, entry[1]) << "pixel " << i;
    ASSERT_EQ(shown.blue, entry[0]) << "pixel " << i;
  }
  EXPECT_FALSE(anyWorkFileLeft(clean.host));
}

const Scenario kScenarios[] = {
    {"converts", smallConversion, expectThePicture},
    {"converts_rle8", rleConversion, expectThePicture},
    {"converts_png", pngConversion, expectTheColours},
    {"converts_24_bits", trueColourConversion, expectTheColours},
    {"disk_fills", diskFillsDuringTheMag,
     [](const Ran& clean) {
       std::optional<ReportedFailure> report = onlyReport(clean.outcome.output);
       ASSERT_TRUE(report) << clean.outcome.output;
       EXPECT_EQ(report->message, "Disk full");
       EXPECT_NE(report->linesBefore.find("  make mag\r\n"), Bytes::npos);
     }},
};

void PrintTo(const Scenario& scenario, std::ostream* os) {
  *os << scenario.label;
}

class FaultSweep : public testing::TestWithParam<Scenario> {};

TEST_P(FaultSweep, EveryFailingCallEndsInOneReportAndTouchesNoOtherFile) {
  const FaultyHost initial = GetParam().prepare();
  const Ran clean = runOn(initial);
  GetParam().expectCleanRun(clean);
  const std::vector<FaultyHost::Op> calls = clean.host.fileCalls;
  const std::optional<ReportedFailure> cleanReport = onlyReport(clean.outcome.output);

  std::vector<std::string> problems;
  size_t runs = 0, mattered = 0;
  for (size_t n = 1; n <= calls.size(); ++n) {
    for (FaultyHost::CallFault fault : failureKinds(calls[n - 1])) {
      fault.call = n;
      FaultyHost host = initial;
      host.callFault = fault;
      const Ran faulted = runOn(std::move(host));
      ++runs;
      std::vector<Bytes> messages = reportedAs(calls[n - 1], fault);
      if (cleanReport) messages.push_back(cleanReport->message);
      std::string problem = faultedRunProblem(initial, clean, faulted, messages);
      if (faulted.host.fileCalls.size() < n) problem = "the run ended before the call";
      if (faulted.outcome.output != clean.outcome.output) ++mattered;
      if (!problem.empty()) problems.push_back(describe(calls[n - 1], fault) + ": " + problem);
    }
  }
  // The sweep reaches every kind of file service, and most failures are reported.
  for (FaultyHost::Op op : {FaultyHost::Op::FullName, FaultyHost::Op::Open, FaultyHost::Op::Create,
                            FaultyHost::Op::Close, FaultyHost::Op::Read, FaultyHost::Op::Write,
                            FaultyHost::Op::Seek, FaultyHost::Op::Delete, FaultyHost::Op::Find}) {
    EXPECT_NE(std::find(calls.begin(), calls.end(), op), calls.end());
  }
  EXPECT_GT(mattered, runs / 2);
  for (size_t i = 0; i < problems.size() && i < 20; ++i) ADD_FAILURE() << problems[i];
  EXPECT_EQ(problems.size(), 0u) << "of " << runs << " runs over " << calls.size() << " calls";
}

INSTANTIATE_TEST_SUITE_P(Conversion, FaultSweep, testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace veldrix
