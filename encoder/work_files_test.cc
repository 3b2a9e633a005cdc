// The work files and the output file: how they are made, copied from, removed and protected, on
// the in-memory host. The same on the real host, with links, is in work_files_program_test.cc.
#include "encoder/work_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "encoder/work_slots.h"
#include "tests/fake_run.h"
#include "tests/faulty_host.h"
#include "tests/png_files.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

const char* const kWorkNames[] = {"VELDRIX.FLG", "VELDRIX.PIC", "VELDRIX.FLA", "VELDRIX.FLB"};

// A memory host that also keeps a log of the file services asked of it and of every transfer,
// with the offset at which it happened.
class RecordingHost : public MemoryHost {
 public:
  struct Transfer {
    Bytes name;
    int64_t offset;
    int32_t count;
    bool operator==(const Transfer&) const = default;
  };
  std::vector<Bytes> events;
  std::vector<Transfer> readLog, writeLog;

  DosResult<int> openFile(const FullName& name, Access access, LinkRule links) override {
    events.push_back("open " + name.text);
    DosResult<int> opened = MemoryHost::openFile(name, access, links);
    if (opened.ok()) names_[opened.value] = name.text, offsets_[opened.value] = 0;
    return opened;
  }
  DosStatus createFile(const FullName& name, LinkRule links) override {
    events.push_back("create " + name.text);
    return MemoryHost::createFile(name, links);
  }
  DosStatus deleteFile(const FullName& name) override {
    events.push_back("delete " + name.text);
    return MemoryHost::deleteFile(name);
  }
  void lockDirectory(const FullName& directory) override {
    events.push_back("lock " + directory.text);
    MemoryHost::lockDirectory(directory);
  }
  void unlockDirectory() override {
    events.push_back("unlock");
    MemoryHost::unlockDirectory();
  }
  DosResult<int64_t> seekFile(int handle, int64_t offset, SeekFrom from) override {
    DosResult<int64_t> moved = MemoryHost::seekFile(handle, offset, from);
    if (moved.ok()) offsets_[handle] = moved.value;
    return moved;
  }
  DosResult<int32_t> readFile(int handle, char* buffer, int32_t count) override {
    readLog.push_back({names_[handle], offsets_[handle], count});
    DosResult<int32_t> got = MemoryHost::readFile(handle, buffer, count);
    offsets_[handle] += got.value;
    return got;
  }
  DosResult<int32_t> writeFile(int handle, const char* bytes, int32_t count) override {
    writeLog.push_back({names_[handle], offsets_[handle], count});
    DosResult<int32_t> put = MemoryHost::writeFile(handle, bytes, count);
    offsets_[handle] += put.value;
    return put;
  }

 private:
  std::map<int, Bytes> names_;
  std::map<int, int64_t> offsets_;
};

Bytes patternBytes(size_t size, int salt) {
  Bytes bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 256 + salt) & 0xFF);
  return bytes;
}

// The MAG file that a run of a fresh host makes of this bitmap, with the given environment.
Bytes magAlone(const Bytes& bitmap, const std::vector<Bytes>& env = {}) {
  MemoryHost host;
  host.tail = " PIC";
  host.env = env;
  host.addDirectory("C:\\TMP");
  host.addFile("C:\\PIC.BMP", bitmap);
  RunOutcome outcome = runProgram(host);
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  return host.hasFile("C:\\PIC.MAG") ? host.fileData("C:\\PIC.MAG") : "";
}

// --- createFresh ---

TEST(WorkFilesCreate, CreateFreshLeavesAnEmptyFileOpenForByteAccess) {
  for (const std::optional<Bytes>& before :
       {std::optional<Bytes>(), std::optional<Bytes>(""), std::optional<Bytes>("stale contents")}) {
    MemoryHost host;
    host.addFile("C:\\PIC.BMP", "bitmap");
    if (before) host.addFile("C:\\OLD.DAT", *before);
    FileSlots slots(host);
    slots.open(kBitmapSlot, "PIC.BMP", OpenMode::ByteAccess);
    createFresh(slots, kFlagSlot, "old.dat", LinkRule::Refuse);
    ASSERT_TRUE(host.hasFile("C:\\OLD.DAT"));
    EXPECT_EQ(host.fileData("C:\\OLD.DAT"), "");
    EXPECT_TRUE(slots.isOpen(kBitmapSlot));  // only its own slot is closed on the way
    ASSERT_TRUE(slots.isOpen(kFlagSlot));
    EXPECT_EQ(slots.currentPosition(kFlagSlot), 1);
    EXPECT_EQ(slots.grantedAccess(kFlagSlot), Access::ReadWrite);
    slots.append(kFlagSlot, Bytes("new"));
    EXPECT_EQ(host.fileData("C:\\OLD.DAT"), "new");
  }
}

// A file that another name leads to (a hard link, a symbolic link followed to it) is never cut:
// not when its Output slot closes, not when a failure closes it. Only its name is removed.
TEST(WorkFilesCreate, AFileWithAnotherNameIsNeverCut) {
  for (bool otherName : {false, true}) {
    RecordingHost host;
    host.addFile("C:\\PIC.BMP", "bitmap");
    host.addFile("C:\\OLD.DAT", "shared contents", false, otherName);
    FileSlots slots(host);
    slots.open(kBitmapSlot, "PIC.BMP", OpenMode::ByteAccess);
    createFresh(slots, kFlagSlot, "old.dat", LinkRule::Refuse);
    const RecordingHost::Transfer cut{"C:\\OLD.DAT", 0, 0};
    EXPECT_EQ(std::count(host.writeLog.begin(), host.writeLog.end(), cut), otherName ? 0 : 1);
    EXPECT_NE(std::find(host.events.begin(), host.events.end(), "delete C:\\OLD.DAT"),
              host.events.end());
    EXPECT_EQ(host.fileData("C:\\OLD.DAT"), "");  // a new file of that name
  }
  for (bool otherName : {false, true}) {
    RecordingHost host;
    host.addFile("C:\\PIC.MAG", "shared contents", false, otherName);
    FileSlots slots(host);
    slots.open(kOutputSlot, "PIC.MAG", OpenMode::Output);
    EXPECT_THROW(slots.fail(kDiskFull), ProcessExit);
    EXPECT_EQ(host.fileData("C:\\PIC.MAG"), otherName ? "shared contents" : "");
  }
}

// Runs that stop while the image files are made: the report comes before the first progress
// line, and what was made before stays behind, empty.
TEST(WorkFilesCreate, FilesThatCannotBeMadeStopBeforeTheFirstPass) {
  struct Case {
    const char* name;
    std::vector<Bytes> env;
    bool readOnlyOutput;
    const char* message;
    std::vector<Bytes> leftBehind;  // empty files the run leaves
  };
  const Case cases[] = {
      {"readOnlyOutput",
       {"TMP=C:\\TMP"},
       true,
       "Path/File access error",
       {"C:\\TMP\\VELDRIX.FLG", "C:\\TMP\\VELDRIX.PIC", "C:\\TMP\\VELDRIX.FLA",
        "C:\\TMP\\VELDRIX.FLB"}},
      {"missingWorkDirectory", {"TMP=C:\\NOWHERE"}, false, "Path not found", {}},
      {"missingDrive", {"TMP=D:\\TMP"}, false, "Device unavailable", {}},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    host.tail = " PIC";
    host.env = c.env;
    host.addDirectory("C:\\TMP");
    const Bytes bitmap = bmpBytes(randomImage(16, 4, 1));
    host.addFile("C:\\PIC.BMP", bitmap);
    if (c.readOnlyOutput) host.addFile("C:\\PIC.MAG", "an older MAG", true);

    RunOutcome outcome = runProgram(host);
    EXPECT_EQ(outcome.status, 255) << c.name;
    const Bytes report =
        "bmp-name:PIC\r\n\r\n" + Bytes(c.message) + " in module VELDRIX  at address ";
    EXPECT_EQ(outcome.output.substr(0, report.size()), report) << c.name;
    EXPECT_EQ(outcome.output.find("make flag pic"), Bytes::npos) << c.name;
    std::vector<Bytes> expected = c.leftBehind;
    expected.insert(expected.begin(), "C:\\PIC.BMP");
    if (c.readOnlyOutput) expected.insert(expected.begin() + 1, "C:\\PIC.MAG");
    std::vector<Bytes> present;
    for (const auto& [name, file] : host.files) present.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(present, expected) << c.name;
    for (const Bytes& name : c.leftBehind) EXPECT_EQ(host.fileData(name), "") << name;
    if (c.readOnlyOutput) {
      EXPECT_EQ(host.fileData("C:\\PIC.MAG"), "an older MAG");
    }
    EXPECT_EQ(host.fileData("C:\\PIC.BMP"), bitmap);
  }
}

TEST(WorkFilesCreate, OlderOutputFileIsReplaced) {
  const Bytes bitmap = bmpBytes(pictureImage(40, 12, 1));
  const Bytes expected = magAlone(bitmap);
  MemoryHost host;
  host.tail = " PIC";
  host.addFile("C:\\PIC.BMP", bitmap);
  host.addFile("C:\\PIC.MAG", patternBytes(5000, 9));
  RunOutcome outcome = runProgram(host);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(host.fileData("C:\\PIC.MAG"), expected);
}

// A run that stops in the middle leaves its work files; the next run replaces them instead of
// adding to them.
TEST(WorkFilesCreate, WorkFilesOfAStoppedRunAreReplaced) {
  const std::vector<Bytes> env = {"TMP=C:\\TMP"};
  FaultyHost host;
  host.tail = " PIC";
  host.env = env;
  host.addDirectory("C:\\TMP");
  host.addFile("C:\\PIC.BMP", bmpBytes(randomImage(128, 40, 5)));
  // The first write to the output file empties it when it is made; the second one fails.
  host.faults.push_back(
      {FaultyHost::Op::Write, "C:\\PIC.MAG", DosStatus::critical(dos::kWriteFault), 1});
  RunOutcome stopped = runProgram(host);
  ASSERT_EQ(stopped.status, 255);
  ASSERT_NE(stopped.output.find("make mag\r\n\r\nDevice fault"), Bytes::npos) << stopped.output;
  for (const char* name : kWorkNames) {
    ASSERT_TRUE(host.hasFile(Bytes("C:\\TMP\\") + name)) << name;
    EXPECT_FALSE(host.fileData(Bytes("C:\\TMP\\") + name).empty()) << name;
  }

  const Bytes bitmap = bmpBytes(pictureImage(64, 24, 6));
  host.faults.clear();
  host.output.clear();
  host.addFile("C:\\PIC.BMP", bitmap);
  RunOutcome again = runProgram(host);
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(host.fileData("C:\\PIC.MAG"), magAlone(bitmap, env));
  EXPECT_TRUE(filesIn(host, "C:\\TMP").empty());
}

// --- Where the files lie, and that the work files are gone afterwards ---

TEST(WorkFilesPlace, WorkFilesLieInTheWorkDirectoryOnlyWhileTheImageIsConverted) {
  struct Case {
    std::vector<Bytes> env;
    Bytes workDirectory;
  };
  for (const Case& c :
       {Case{{}, "C:\\WORK"}, Case{{"TMP="}, "C:\\WORK"}, Case{{"TMP=C:\\TMP"}, "C:\\TMP"},
        Case{{"TMP=C:\\TMP\\"}, "C:\\TMP"}, Case{{"TMP=\\TMP"}, "C:\\TMP"},
        Case{{"TMP=C:\\WORK\\PICS"}, "C:\\WORK\\PICS"}}) {
    const Bytes label = c.env.empty() ? "no TMP" : c.env[0];
    RecordingHost host;
    host.tail = " pics\\pic";
    host.env = c.env;
    host.addDirectory("C:\\TMP");
    host.addDirectory("C:\\WORK\\PICS");
    host.currentDirectory = {"WORK"};
    const Bytes bitmap = bmpBytes(blockImage(32, 16));
    host.addFile("C:\\WORK\\PICS\\PIC.BMP", bitmap);
    RunOutcome outcome = runProgram(host);
    ASSERT_EQ(outcome.status, 0) << label << ": " << outcome.output;

    // The output lies beside the bitmap; no work file is left anywhere.
    EXPECT_EQ(host.files.size(), 2u) << label;
    ASSERT_TRUE(host.hasFile("C:\\WORK\\PICS\\PIC.MAG")) << label;
    EXPECT_EQ(host.fileData("C:\\WORK\\PICS\\PIC.MAG"), magAlone(bitmap)) << label;

    // Each work file was created and deleted in the work directory, under the lock.
    const auto& ev = host.events;
    auto at = [&](const Bytes& event) {
      return std::find(ev.begin(), ev.end(), event) - ev.begin();
    };
    const auto lock = at("lock " + c.workDirectory), unlock = at("unlock");
    ASSERT_LT(lock, static_cast<long>(ev.size())) << label;
    ASSERT_LT(unlock, static_cast<long>(ev.size())) << label;
    for (const char* name : kWorkNames) {
      const Bytes full = c.workDirectory + "\\" + name;
      EXPECT_LT(lock, at("create " + full)) << label << " " << full;
      EXPECT_LT(at("create " + full), at("delete " + full)) << label << " " << full;
      EXPECT_LT(at("delete " + full), unlock) << label << " " << full;
    }
    EXPECT_TRUE(host.lockedDirectory.empty()) << label;
  }
}

// --- The work files of each form of picture ---

// The files in the order of their first creation, and the deletions after the last creation.
struct CreatedAndDeleted {
  std::vector<Bytes> created, deleted;
};

CreatedAndDeleted createdAndDeleted(const RecordingHost& host) {
  CreatedAndDeleted files;
  size_t lastCreation = 0;
  for (size_t i = 0; i < host.events.size(); ++i) {
    const Bytes& e = host.events[i];
    if (!e.starts_with("create ")) continue;
    lastCreation = i;
    if (std::find(files.created.begin(), files.created.end(), e.substr(7)) == files.created.end()) {
      files.created.push_back(e.substr(7));
    }
  }
  for (size_t i = lastCreation; i < host.events.size(); ++i) {
    if (host.events[i].starts_with("delete ")) files.deleted.push_back(host.events[i].substr(7));
  }
  return files;
}

// The four work files, and VELDRIX.DEC after them when `decoded`.
std::vector<Bytes> workFilesOf(bool decoded) {
  std::vector<Bytes> work;
  for (const char* name : kWorkNames) work.push_back("C:\\TMP\\" + Bytes(name));
  if (decoded) work.push_back("C:\\TMP\\VELDRIX.DEC");
  return work;
}

struct DecodedCase {
  const char* name;
  int16_t bitsPerPixel;
  uint32_t compression;
};

class WorkFilesDecodedTest : public testing::TestWithParam<DecodedCase> {};

// A palette bitmap, stored or RLE, has the four work files alone: its rows come to the matcher
// from the bitmap itself, created in the order of the slot map before the MAG file, removed in
// that order, under the lock.
TEST_P(WorkFilesDecodedTest, MadeAndRemovedLikeTheOtherWorkFiles) {
  const DecodedCase& c = GetParam();
  RecordingHost host;
  host.tail = " PIC";
  host.env = {"TMP=C:\\TMP"};
  host.addDirectory("C:\\TMP");
  BmpOptions options;
  options.bitsPerPixel = c.bitsPerPixel;
  options.compression = c.compression;
  TestImage image = pictureImage(45, 20, 3);
  const int entries = std::min(16, 1 << c.bitsPerPixel);
  for (uint8_t& p : image.pixels) p = static_cast<uint8_t>(p % entries);
  host.addFile("C:\\PIC.BMP", bmpBytes(image, options));
  RunOutcome outcome = runProgram(host);
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  BmpOptions fourBits;
  fourBits.paletteEntries = entries;
  EXPECT_EQ(host.fileData("C:\\PIC.MAG"), magAlone(bmpBytes(image, fourBits)));
  EXPECT_TRUE(filesIn(host, "C:\\TMP").empty());

  const CreatedAndDeleted files = createdAndDeleted(host);
  std::vector<Bytes> made = workFilesOf(false);
  made.push_back("C:\\PIC.MAG");
  EXPECT_EQ(files.created, made);
  EXPECT_EQ(files.deleted, workFilesOf(false));
  EXPECT_EQ(host.events.front(), "open C:\\PIC.BMP");
  EXPECT_EQ(host.events.back(), "unlock");
}

INSTANTIATE_TEST_SUITE_P(WorkFiles, WorkFilesDecodedTest,
                         testing::Values(DecodedCase{"fourBits", 4, 0}, DecodedCase{"oneBit", 1, 0},
                                         DecodedCase{"eightBits", 8, 0}, DecodedCase{"rle4", 4, 2},
                                         DecodedCase{"rle8", 8, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture of each form that the matcher does not read as stored: which files a run makes and
// removes. Only a reduced picture has its rows decoded into a fifth work file first, made after
// the flag B work file and removed after the other work files.
struct FormCase {
  const char* name;
  std::function<std::string()> picture;
  const char* fileName;  // where the picture lies, and the answer that names it
  bool decoded;
};

std::string pngOf(const TestImage& image, bool interlaced) {
  PngPicture png;
  png.width = image.width;
  png.height = image.height;
  png.colourType = PNG_COLOR_TYPE_RGB;
  png.interlaced = interlaced;
  for (int i = 0; i < image.width * image.height; ++i) {
    const std::array<uint8_t, 4> entry = entryColour(image, image.pixels[static_cast<size_t>(i)]);
    for (int c : {2, 1, 0}) png.samples.push_back(entry[static_cast<size_t>(c)]);
  }
  return pngFile(png);
}

std::string trueColourBitmap(const TestImage& image, int16_t bits) {
  BmpOptions options;
  options.bitsPerPixel = bits;
  options.trueColourRows = true;
  return bmpBytes(image, options);
}

// Of an 8-bit bitmap that uses a few of its 256 entries: the indices take new ones.
std::string remappedBitmap(uint32_t compression) {
  TestImage image = cycleImage(45, 20, 200);
  for (uint8_t& p : image.pixels) p = static_cast<uint8_t>(p % 7 * 30);
  BmpOptions options;
  options.bitsPerPixel = 8;
  options.paletteEntries = 256;
  options.compression = compression;
  return bmpBytes(image, options);
}

class WorkFilesOfEachFormTest : public testing::TestWithParam<FormCase> {};

TEST_P(WorkFilesOfEachFormTest, OnlyAReducedPictureHasAFifth) {
  const FormCase& c = GetParam();
  RecordingHost host;
  host.tail = " " + Bytes(c.fileName);
  host.env = {"TMP=C:\\TMP"};
  host.addDirectory("C:\\TMP");
  host.addFile("C:\\" + Bytes(c.fileName), c.picture());
  RunOutcome outcome = runProgram(host);
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  ASSERT_TRUE(host.hasFile("C:\\PIC.MAG")) << outcome.output;
  EXPECT_TRUE(filesIn(host, "C:\\TMP").empty());
  const CreatedAndDeleted files = createdAndDeleted(host);
  std::vector<Bytes> made = workFilesOf(c.decoded);
  made.push_back("C:\\PIC.MAG");
  EXPECT_EQ(files.created, made);
  EXPECT_EQ(files.deleted, workFilesOf(c.decoded));
  EXPECT_EQ(host.events.back(), "unlock");
}

INSTANTIATE_TEST_SUITE_P(
    WorkFiles, WorkFilesOfEachFormTest,
    testing::Values(
        FormCase{"remapped8Bits", [] { return remappedBitmap(0); }, "PIC.BMP", false},
        FormCase{"remappedRle8", [] { return remappedBitmap(1); }, "PIC.BMP", false},
        FormCase{"trueColour16", [] { return trueColourBitmap(pictureImage(45, 20, 3), 16); },
                 "PIC.BMP", false},
        FormCase{"trueColour24", [] { return trueColourBitmap(pictureImage(45, 20, 3), 24); },
                 "PIC.BMP", false},
        FormCase{"trueColour32", [] { return trueColourBitmap(pictureImage(45, 20, 3), 32); },
                 "PIC.BMP", false},
        FormCase{"png", [] { return pngOf(pictureImage(45, 20, 3), false); }, "PIC.PNG", false},
        FormCase{"interlacedPng", [] { return pngOf(pictureImage(45, 20, 3), true); }, "PIC.PNG",
                 false},
        FormCase{"reducedTrueColour", [] { return trueColourBitmap(cycleImage(45, 20, 40), 24); },
                 "PIC.BMP", true},
        FormCase{"reducedPng", [] { return pngOf(cycleImage(45, 20, 40), false); }, "PIC.PNG",
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// After a failure (here the removal of the flag B work file, after its creation) the decoded
// rows of a reduced picture stay, as the other work files do: the rows as the passes code them
// (4 bits a pixel, padded to 8 pixels), top row first; an RLE bitmap leaves none.
TEST(WorkFilesDecoded, LeftAfterAFailure) {
  struct Case {
    const char* label;
    std::string bitmap;
    bool decoded;
  };
  BmpOptions rle4;
  rle4.compression = 2;
  const Case cases[] = {
      {"rle4", bmpBytes(pictureImage(13, 3, 8), rle4), false},
      {"reduced", trueColourBitmap(cycleImage(13, 3, 39), 24), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FaultyHost host;
    host.tail = " PIC";
    host.env = {"TMP=C:\\TMP"};
    host.addDirectory("C:\\TMP");
    host.addFile("C:\\PIC.BMP", c.bitmap);
    host.faults.push_back({FaultyHost::Op::Delete, "C:\\TMP\\VELDRIX.FLB",
                           DosStatus::failure(dos::kAccessDenied), 1});
    RunOutcome outcome = runProgram(host);
    EXPECT_EQ(outcome.status, 255);
    ASSERT_TRUE(host.hasFile("C:\\TMP\\VELDRIX.FLB"));
    ASSERT_EQ(host.hasFile("C:\\TMP\\VELDRIX.DEC"), c.decoded);
    if (!c.decoded) continue;
    const std::string rows = host.fileData("C:\\TMP\\VELDRIX.DEC");
    ASSERT_EQ(rows.size(), 3u * 8);
    for (int y = 0; y < 3; ++y) {
      // The pixels right of the width (13 of the 16 coded) are index 0.
      EXPECT_EQ(rows[static_cast<size_t>(8 * y + 6)] & 0x0F, 0) << "row " << y;
      EXPECT_EQ(rows[static_cast<size_t>(8 * y + 7)], 0) << "row " << y;
    }
  }
}

// --- chunkedCopy ---

TEST(WorkFilesCopy, ChunksOf64KiBFromPositionOne) {
  struct Case {
    int32_t n;
    std::vector<std::pair<int64_t, int32_t>> reads;  // offset, count
  };
  for (const Case& c :
       {Case{0, {}}, Case{1, {{0, 1}}}, Case{257, {{0, 257}}}, Case{65535, {{0, 65535}}},
        Case{65536, {{0, 65536}}}, Case{65537, {{0, 65536}, {65536, 1}}},
        Case{3 * 65536 + 513, {{0, 65536}, {65536, 65536}, {131072, 65536}, {196608, 513}}}}) {
    RecordingHost host;
    const Bytes source = patternBytes(static_cast<size_t>(c.n) + 300, 1);
    host.addFile("C:\\SOURCE.DAT", source);
    host.addFile("C:\\PIC.MAG", "MAG");
    FileSlots slots(host);
    slots.open(kFlagASlot, "source.dat", OpenMode::ByteAccess);
    slots.open(kOutputSlot, "pic.mag", OpenMode::ByteAccess);
    slots.append(kOutputSlot, Bytes("MAG"));  // the copy goes on from the current position
    host.readLog.clear();
    host.writeLog.clear();

    chunkedCopy(slots, c.n, kFlagASlot, kOutputSlot);
    std::vector<RecordingHost::Transfer> reads, writes;
    int64_t at = 3;
    for (auto [offset, count] : c.reads) {
      reads.push_back({"C:\\SOURCE.DAT", offset, count});
      writes.push_back({"C:\\PIC.MAG", at, count});
      at += count;
    }
    EXPECT_EQ(host.readLog, reads) << "n = " << c.n;
    EXPECT_EQ(host.writeLog, writes) << "n = " << c.n;
    EXPECT_EQ(host.fileData("C:\\PIC.MAG"), "MAG" + source.substr(0, static_cast<size_t>(c.n)))
        << "n = " << c.n;
  }
}

// Beyond 32768 chunks the copy still takes every byte.
TEST(WorkFilesCopy, CopiesOverEightMegabytesWhole) {
  for (int32_t n : {8388608, 8388608 + 257}) {
    MemoryHost host;
    const Bytes source = patternBytes(static_cast<size_t>(n) + 1000, 2);
    host.addFile("C:\\SOURCE.DAT", source);
    FileSlots slots(host);
    slots.open(kPixelSlot, "source.dat", OpenMode::ByteAccess);
    createFresh(slots, kOutputSlot, "pic.mag", LinkRule::Follow);
    chunkedCopy(slots, n, kPixelSlot, kOutputSlot);
    const Bytes& copied = host.fileData("C:\\PIC.MAG");
    ASSERT_EQ(copied.size(), static_cast<size_t>(n));
    EXPECT_TRUE(copied == source.substr(0, static_cast<size_t>(n))) << "n = " << n;
  }
}

}  // namespace
}  // namespace veldrix
