// What the driver tells its observer, in order, for runs of each kind on the memory host:
// converted, skipped for each reason, several images at the prompt, a run that fails, a run that
// converts nothing; the sizes it tells are the closing line's.
#include "driver/conversion_observer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/memory_run.h"
#include "tests/faulty_host.h"
#include "tests/table_rows.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

const char* passName(Pass pass) {
  switch (pass) {
    case Pass::MatchPositions: return "MatchPositions";
    case Pass::DifferenceFlags: return "DifferenceFlags";
    case Pass::SplitFlags: return "SplitFlags";
    case Pass::ComposeMag: return "ComposeMag";
  }
  return "?";
}

const char* skipName(SkipReason reason) {
  switch (reason) {
    case SkipReason::None: return "None";
    case SkipReason::Empty: return "Empty";
    case SkipReason::Short: return "Short";
    case SkipReason::NotBitmap: return "NotBitmap";
    case SkipReason::Colours: return "Colours";
    case SkipReason::Compressed: return "Compressed";
    case SkipReason::Width: return "Width";
    case SkipReason::Height: return "Height";
    case SkipReason::NotPng: return "NotPng";
    case SkipReason::Damaged: return "Damaged";
    case SkipReason::TooLarge: return "TooLarge";
  }
  return "?";
}

// The last line the program has printed (without its CR LF), or "" when it has printed none.
Bytes lastLine(const Bytes& output) {
  if (output.size() < 2 || output.compare(output.size() - 2, 2, "\r\n") != 0) return "";
  const Bytes lines = output.substr(0, output.size() - 2);
  const size_t end = lines.rfind("\r\n");
  return end == Bytes::npos ? lines : lines.substr(end + 2);
}

struct Converted {
  Bytes magName;
  int32_t bitmapSizeField;
  int32_t magSize;
};

// Writes each event down as a line of text; a pass with the line printed just before it.
class RecordingObserver : public ConversionObserver {
 public:
  explicit RecordingObserver(const MemoryHost& host) : host_(host) {}

  void imageStarted(const Bytes& imageName, const Bytes& bitmapName) override {
    events.push_back("started " + imageName + " " + bitmapName);
  }
  void bitmapMissing(const Bytes& pngName) override { events.push_back("missing " + pngName); }
  void imageSkipped(SkipReason reason) override {
    events.push_back(Bytes("skipped ") + skipName(reason));
  }
  void coloursReduced(int32_t pictureColours, int target) override {
    events.push_back("reduced " + std::to_string(pictureColours) + " to " + std::to_string(target) +
                     " after '" + lastLine(host_.output) + "'");
  }
  void passStarted(Pass pass) override {
    events.push_back(Bytes("pass ") + passName(pass) + " after '" + lastLine(host_.output) + "'");
  }
  void imageConverted(const Bytes& magName, int32_t bitmapSizeField, int32_t magSize) override {
    events.push_back("converted " + magName);
    converted.push_back({magName, bitmapSizeField, magSize});
  }

  std::vector<Bytes> events;
  std::vector<Converted> converted;

 private:
  const MemoryHost& host_;
};

Bytes goodBitmap(uint32_t seed = 7) {
  return bmpBytes(pictureImage(16, 4, seed));
}

template <typename Change>
Bytes bitmapWith(Change change) {
  BmpOptions options;
  change(options);
  return bmpBytes(pictureImage(16, 4, 7), options);
}

// An 8-bit bitmap whose pixels use 17 colours.
Bytes seventeenColours() {
  BmpOptions options;
  options.bitsPerPixel = 8;
  options.paletteEntries = 256;
  return bmpBytes(cycleImage(16, 4, 17), options);
}

// The events of one conversion of `image` that goes through.
std::vector<Bytes> convertedEvents(const Bytes& image) {
  return {"started " + image + " " + image + ".BMP",
          "pass MatchPositions after '12:34:56  make flag pic'",
          "pass DifferenceFlags after '12:34:56  xor flag'",
          "pass SplitFlags after '12:34:56  make flag_a flag_b'",
          "pass ComposeMag after '12:34:56  make mag'",
          "converted " + image + ".mag"};
}

// The events of a conversion after its start.
std::vector<Bytes> passEvents(const Bytes& image) {
  std::vector<Bytes> events = convertedEvents(image);
  events.erase(events.begin());
  return events;
}

std::vector<Bytes> skippedEvents(const Bytes& image, const char* reason) {
  return {"started " + image + " " + image + ".BMP", Bytes("skipped ") + reason};
}

std::vector<Bytes> joined(std::vector<std::vector<Bytes>> parts) {
  std::vector<Bytes> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct ObservedRun {
  const char* label;
  std::vector<Bytes> arguments;
  Bytes typed;  // answers at the prompt
  std::vector<Bytes> env;
  std::vector<std::pair<Bytes, Bytes>> files;  // full name, bytes
  int status;
  std::vector<Bytes> events;
};

std::vector<ObservedRun> observedRuns() {
  return {
      {"converted",
       {"pic.bmp"},
       "",
       {},
       {{"C:\\PIC.BMP", goodBitmap()}},
       0,
       convertedEvents("PIC")},
      // A name without an extension reads the PNG image when the bitmap is missing or empty.
      {"emptyFile",
       {"PIC"},
       "",
       {},
       {{"C:\\PIC.BMP", ""}},
       0,
       {"started PIC PIC.BMP", "missing PIC.PNG", "skipped Empty"}},
      {"noFile",
       {"PIC"},
       "",
       {},
       {},
       0,
       {"started PIC PIC.BMP", "missing PIC.PNG", "skipped Empty"}},
      {"noFileWithExtension", {"PIC.BMP"}, "", {}, {}, 0, skippedEvents("PIC", "Empty")},
      {"png",
       {"pic.png"},
       "",
       {},
       {{"C:\\PIC.PNG", "not a PNG image"}},
       0,
       {"started PIC PIC.PNG", "skipped NotPng"}},
      {"short",
       {"PIC"},
       "",
       {},
       {{"C:\\PIC.BMP", goodBitmap().substr(0, 53)}},
       0,
       skippedEvents("PIC", "Short")},
      {"notBitmap",
       {"PIC"},
       "",
       {},
       {{"C:\\PIC.BMP", bitmapWith([](BmpOptions& o) { o.signature = "PK"; })}},
       0,
       skippedEvents("PIC", "NotBitmap")},
      {"colours",
       {"PIC"},
       "",
       {},
       {{"C:\\PIC.BMP", bitmapWith([](BmpOptions& o) { o.bitsPerPixel = 12; })}},
       0,
       skippedEvents("PIC", "Colours")},
      // A picture of more colours than the MAG file's is reduced, with a line of its own.
      {"reduced",
       {"PIC"},
       "",
       {},
       {{"C:\\PIC.BMP", seventeenColours()}},
       0,
       joined({{"started PIC PIC.BMP",
                "reduced 17 to 16 after '12:34:56  reduce colours ( 17 \x81\xA8 16 )'"},
               passEvents("PIC")})},
      {"compressed",
       {"PIC"},
       "",
       {},
       {{"C:\\PIC.BMP", bitmapWith([](BmpOptions& o) { o.compression = 1; })}},
       0,
       skippedEvents("PIC", "Compressed")},
      {"width",
       {"PIC"},
       "",
       {},
       {{"C:\\PIC.BMP", bitmapWith([](BmpOptions& o) { o.widthField = 0; })}},
       0,
       skippedEvents("PIC", "Width")},
      {"height",
       {"PIC"},
       "",
       {},
       {{"C:\\PIC.BMP", bitmapWith([](BmpOptions& o) { o.heightField = 0; })}},
       0,
       skippedEvents("PIC", "Height")},
      {"severalAtThePrompt",
       {},
       "a\rempty.bmp\rsub\\c\r\r",
       {},
       {{"C:\\A.BMP", goodBitmap(1)}, {"C:\\EMPTY.BMP", ""}, {"C:\\SUB\\C.BMP", goodBitmap(2)}},
       0,
       joined({convertedEvents("a"), skippedEvents("empty", "Empty"), convertedEvents("sub\\c")})},
      // A failure ends the run in its report: nothing more is told of the image.
      {"workDirectoryMissing",
       {"PIC"},
       "",
       {"TMP=C:\\NOWHERE"},
       {{"C:\\PIC.BMP", goodBitmap()}},
       255,
       {"started PIC PIC.BMP"}},
      {"badName", {"abcdefghi"}, "", {}, {}, 255, {"started ABCDEFGHI ABCDEFGHI.BMP"}},
      {"version", {"--version"}, "", {}, {}, 0, {}},
      {"nothingAtThePrompt", {}, "\r", {}, {}, 0, {}},
  };
}

class ConversionObserverTest : public testing::TestWithParam<ObservedRun> {};

TEST_P(ConversionObserverTest, TellsEachImageInOrder) {
  const ObservedRun& c = GetParam();
  MemoryHost host;
  host.env = c.env;
  host.type(c.typed);
  for (const auto& [name, data] : c.files) {
    host.addDirectory(name.substr(0, name.rfind('\\')));
    host.addFile(name, data);
  }
  RecordingObserver observer(host);
  EXPECT_EQ(runOnMemoryHost(host, c.arguments, observer), c.status) << host.output;
  EXPECT_EQ(observer.events, c.events) << host.output;

  // The sizes told are those of the bitmap's header and of the MAG file written.
  for (const Converted& image : observer.converted) {
    DosResult<FullName> bitmap =
        host.fullName(image.magName.substr(0, image.magName.size() - 4) + ".BMP");
    DosResult<FullName> mag = host.fullName(image.magName);
    ASSERT_TRUE(bitmap.ok() && mag.ok()) << image.magName;
    ASSERT_TRUE(host.hasFile(mag.value.text)) << image.magName;
    EXPECT_EQ(image.magSize, static_cast<int32_t>(host.fileData(mag.value.text).size()));
    EXPECT_EQ(image.bitmapSizeField, static_cast<int32_t>(host.fileData(bitmap.value.text).size()));
    EXPECT_NE(host.output.find(" " + std::to_string(image.magSize) + " ["), Bytes::npos)
        << "the closing line shows the size: " << host.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Driver, ConversionObserverTest, testing::ValuesIn(observedRuns()),
                         [](const auto& info) { return std::string(info.param.label); });

// A failure after the passes, when the first work file is removed: every pass was told, the
// conversion is not.
TEST(ConversionObserver, AFailureAfterThePassesTellsNoConversion) {
  FaultyHost host;
  host.addFile("C:\\PIC.BMP", goodBitmap());
  // Its creation removes it once before.
  host.faults.push_back(
      {FaultyHost::Op::Delete, "C:\\VELDRIX.FLG", DosStatus::critical(dos::kWriteProtected), 1});
  RecordingObserver observer(host);
  EXPECT_EQ(runOnMemoryHost(host, {"PIC"}, observer), 255) << host.output;
  std::vector<Bytes> expected = convertedEvents("PIC");
  expected.pop_back();
  EXPECT_EQ(observer.events, expected);
}

// Told or not, the program prints the same transcript and leaves the same files.
TEST(ConversionObserver, ChangesNothingOfTheRun) {
  MemoryHost told;
  MemoryHost alone;
  for (MemoryHost* host : {&told, &alone}) host->addFile("C:\\PIC.BMP", goodBitmap());
  RecordingObserver observer(told);
  EXPECT_EQ(runOnMemoryHost(told, {"PIC"}, observer), 0);
  alone.tail = " PIC";
  EXPECT_EQ(runOnMemoryHost(alone), 0);
  EXPECT_EQ(told.tail, alone.tail);
  EXPECT_EQ(told.output, alone.output);
  ASSERT_EQ(told.files.size(), alone.files.size());
  for (const auto& [name, file] : alone.files) {
    ASSERT_TRUE(told.hasFile(name)) << name;
    EXPECT_EQ(told.fileData(name), file.data) << name;
  }
}

}  // namespace
}  // namespace veldrix
