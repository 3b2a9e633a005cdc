// What the disk holds while an image is converted: each console line comes after the files hold
// what the passes before it wrote, and a failure in the middle of a pass (a full disk after any
// number of bytes, a critical condition on any transfer) is reported in that pass and leaves
// every byte that was written before it, and of the failing write exactly what the disk took.
// Also: a conversion moves its bytes in few, large transfers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "bmp/bmp_source.h"
#include "driver/conversion_driver.h"
#include "encoder/flag_difference_pass.h"
#include "encoder/flag_splitter.h"
#include "encoder/mag_composer.h"
#include "encoder/position_matcher.h"
#include "encoder/work_files.h"
#include "encoder/work_slots.h"
#include "tests/fake_run.h"
#include "tests/faulty_host.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

constexpr char kBitmap[] = "C:\\PIC.BMP";
constexpr char kFlag[] = "C:\\VELDRIX.FLG";
constexpr char kPixel[] = "C:\\VELDRIX.PIC";
constexpr char kFlagA[] = "C:\\VELDRIX.FLA";
constexpr char kFlagB[] = "C:\\VELDRIX.FLB";
constexpr char kMag[] = "C:\\PIC.MAG";
const char* const kMade[] = {kFlag, kPixel, kFlagA, kFlagB, kMag};

// The lines before the passes, in order; pass p (1 to 4) runs after line p - 1.
const char* const kPassLines[] = {"12:34:56  make flag pic\r\n", "12:34:56  xor flag\r\n",
                                  "12:34:56  make flag_a flag_b\r\n", "12:34:56  make mag\r\n"};

// Each file as it is after each pass, made by running the passes one by one on slots that do
// not hold their writes.
struct Reference {
  Bytes flags, pixels, differenced, flagA, flagB, mag;
  size_t flagBytesPerRow = 0;
  // Bytes the memory drive takes in each pass (a rewrite in place counts too).
  size_t pass1() const { return flags.size() + pixels.size(); }
  size_t pass2() const { return pass1() + flags.size() - flagBytesPerRow; }
  size_t pass3() const { return pass2() + flagA.size() + flagB.size(); }
  size_t pass4() const { return pass3() + mag.size(); }
};

Reference referenceFor(const Bytes& bitmap) {
  FaultyHost host;
  host.addFile(kBitmap, bitmap);
  FileSlots slots(host);
  std::optional<ImageGeometry> geometry = openBitmap(slots, kBitmapSlot, "PIC");
  EXPECT_TRUE(geometry);
  createFresh(slots, kFlagSlot, kFlagWorkFile, LinkRule::Follow);
  createFresh(slots, kPixelSlot, kPixelWorkFile, LinkRule::Follow);
  createFresh(slots, kFlagASlot, kFlagAWorkFile, LinkRule::Follow);
  createFresh(slots, kFlagBSlot, kFlagBWorkFile, LinkRule::Follow);
  createFresh(slots, kOutputSlot, "PIC.mag", LinkRule::Follow);
  Reference r;
  r.flagBytesPerRow = static_cast<size_t>(geometry->flagBytesPerRow);
  EncodeTotals totals;
  totals.pixelSize = matchPositions(slots, *geometry, {.flags = kFlagSlot, .pixels = kPixelSlot});
  r.flags = host.fileData(kFlag);
  r.pixels = host.fileData(kPixel);
  differenceFlagsInPlace(slots, kFlagSlot, geometry->height, geometry->flagBytesPerRow);
  r.differenced = host.fileData(kFlag);
  FlagSizes sizes =
      splitFlags(slots, {.flags = kFlagSlot, .flagA = kFlagASlot, .flagB = kFlagBSlot},
                 geometry->height, geometry->flagBytesPerRow);
  totals.flagASize = sizes.flagASize;
  totals.flagBSize = sizes.flagBSize;
  r.flagA = host.fileData(kFlagA);
  r.flagB = host.fileData(kFlagB);
  composeMag(
      slots,
      {.flagA = kFlagASlot, .flagB = kFlagBSlot, .pixels = kPixelSlot, .output = kOutputSlot},
      userFieldFor(""), *geometry, totals, false);
  r.mag = host.fileData(kMag);
  return r;
}

struct Image {
  const char* label;
  Bytes bitmap;
};

const std::vector<Image>& images() {
  static const std::vector<Image> all = {
      {"picture 640 x 400", bmpBytes(pictureImage(640, 400, 1))},
      // Work files and a MAG file of more than 64 KiB each.
      {"noise 1024 x 160", bmpBytes(randomImage(1024, 160, 2))},
      {"flat 256 x 300", bmpBytes(flatImage(256, 300, 9))},
      {"picture 64 x 24", bmpBytes(pictureImage(64, 24, 3))},
  };
  return all;
}

// A memory host with failures that keeps, each time the program prints, what the five files held
// then, and names the pass in which each file transfer happens.
class WatchingHost : public FaultyHost {
 public:
  struct Transfer {
    Bytes name;
    Op op;
    int pass;
  };
  std::vector<std::pair<size_t, std::map<Bytes, Bytes>>> atOutput;  // output length, files
  std::vector<Transfer> transfers;

  int pass() const {
    int p = 0;
    for (const char* line : kPassLines) p += output.find(line + 8) != Bytes::npos;
    return p;
  }
  void writeOutput(const Bytes& bytes) override {
    std::map<Bytes, Bytes> now;
    for (const char* name : kMade) {
      if (hasFile(name)) now[name] = fileData(name);
    }
    atOutput.emplace_back(output.size(), std::move(now));
    FaultyHost::writeOutput(bytes);
  }
  DosResult<int> openFile(const FullName& name, Access access, LinkRule links) override {
    DosResult<int> opened = FaultyHost::openFile(name, access, links);
    if (opened.ok()) names_[opened.value] = name.text;
    return opened;
  }
  DosResult<int32_t> readFile(int handle, char* buffer, int32_t count) override {
    transfers.push_back({names_[handle], Op::Read, pass()});
    return FaultyHost::readFile(handle, buffer, count);
  }
  DosResult<int32_t> writeFile(int handle, const char* bytes, int32_t count) override {
    if (count > 0) transfers.push_back({names_[handle], Op::Write, pass()});
    return FaultyHost::writeFile(handle, bytes, count);
  }

  // The files as they were when the program began to print the text at `offset` of the output.
  const std::map<Bytes, Bytes>& filesWhenPrinting(size_t offset) const {
    for (const auto& [at, files] : atOutput) {
      if (at == offset) return files;
    }
    static const std::map<Bytes, Bytes> none;
    ADD_FAILURE() << "nothing printed at " << offset;
    return none;
  }

 private:
  std::map<int, Bytes> names_;
};

RunOutcome convert(WatchingHost& host, const Bytes& bitmap) {
  host.tail = " PIC";
  host.addFile(kBitmap, bitmap);
  return runProgram(host);
}

Bytes fileOr(const std::map<Bytes, Bytes>& files, const Bytes& name) {
  auto it = files.find(name);
  return it == files.end() ? "(missing)" : it->second;
}

bool startsWith(const Bytes& whole, const Bytes& start) {
  return whole.compare(0, start.size(), start) == 0;
}

// The output of a run that stopped in pass p with `message`: the lines up to that pass, then
// the report.
void expectReportInPass(const RunOutcome& outcome, int pass, const Bytes& message) {
  Bytes lines = "bmp-name:PIC\r\n";
  for (int p = 0; p < pass; ++p) lines += kPassLines[p];
  EXPECT_EQ(outcome.status, 255);
  EXPECT_TRUE(std::regex_match(outcome.output,
                               std::regex(lines + "\r\n" + message +
                                          " in module VELDRIX  at address [0-9A-F]{4}:[0-9A-F]{4}"
                                          "\r\n")))
      << outcome.output;
}

// --- At every line ---

TEST(DiskState, EachLineComesAfterThePassesBeforeItAreOnDisk) {
  for (const Image& image : images()) {
    SCOPED_TRACE(image.label);
    const Reference r = referenceFor(image.bitmap);
    WatchingHost host;
    RunOutcome outcome = convert(host, image.bitmap);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const Bytes empty;
    const std::vector<std::vector<Bytes>> expected = {
        {empty, empty, empty, empty, empty},
        {r.flags, r.pixels, empty, empty, empty},
        {r.differenced, r.pixels, empty, empty, empty},
        {r.differenced, r.pixels, r.flagA, r.flagB, empty},
    };
    for (size_t line = 0; line < 4; ++line) {
      size_t at = outcome.output.find(kPassLines[line]);
      ASSERT_NE(at, Bytes::npos) << kPassLines[line];
      const auto& files = host.filesWhenPrinting(at);
      for (size_t f = 0; f < 5; ++f) {
        EXPECT_TRUE(fileOr(files, kMade[f]) == expected[line][f])
            << kMade[f] << " at " << kPassLines[line];
      }
    }
    const auto& atEnd = host.filesWhenPrinting(outcome.output.find("12:34:56  end ("));
    EXPECT_EQ(atEnd.size(), 1u);  // only the MAG file is left
    EXPECT_TRUE(fileOr(atEnd, kMag) == r.mag);
    EXPECT_TRUE(host.fileData(kMag) == r.mag);
  }
}

// --- A full disk ---

// The bytes of `file` that differ from `before`, each being what it is `after` the pass.
size_t rewrittenBytes(const Bytes& file, const Bytes& before, const Bytes& after) {
  EXPECT_EQ(file.size(), before.size());
  size_t changed = 0;
  for (size_t i = 0; i < std::min(file.size(), before.size()); ++i) {
    if (file[i] == before[i]) continue;
    EXPECT_EQ(file[i], after[i]) << "byte " << i;
    ++changed;
  }
  return changed;
}

// With room for k bytes, whatever k: the report comes in the pass whose write did not fit, and
// the files hold exactly the k bytes the disk took, none lost, none made up.
void expectDiskFullAfter(const Image& image, const Reference& r, size_t k) {
  SCOPED_TRACE(std::string(image.label) + ", room for " + std::to_string(k) + " bytes");
  WatchingHost host;
  host.diskFree = static_cast<int64_t>(k);
  RunOutcome outcome = convert(host, image.bitmap);
  if (k >= r.pass4()) {
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_TRUE(host.fileData(kMag) == r.mag);
    return;
  }
  const int pass = k < r.pass1() ? 1 : k < r.pass2() ? 2 : k < r.pass3() ? 3 : 4;
  expectReportInPass(outcome, pass, "Disk full");
  EXPECT_EQ(host.openHandles(), 0u);
  for (const char* name : kMade) ASSERT_TRUE(host.hasFile(name)) << name;
  const Bytes &flg = host.fileData(kFlag), &pic = host.fileData(kPixel);
  const Bytes &fla = host.fileData(kFlagA), &flb = host.fileData(kFlagB);
  const Bytes& mag = host.fileData(kMag);
  switch (pass) {
    case 1:
      EXPECT_TRUE(startsWith(r.flags, flg));
      EXPECT_TRUE(startsWith(r.pixels, pic));
      EXPECT_EQ(flg.size() + pic.size(), k);
      EXPECT_EQ(fla.size() + flb.size() + mag.size(), 0u);
      break;
    case 2: {
      EXPECT_TRUE(pic == r.pixels);
      const size_t accepted = k - r.pass1();
      const size_t changed = rewrittenBytes(flg, r.flags, r.differenced);
      EXPECT_LE(changed, accepted);
      // Where every rewritten byte changes, the count of changed bytes is the count taken.
      bool everyByteChanges = true;
      for (size_t i = r.flagBytesPerRow; i < r.flags.size(); ++i) {
        everyByteChanges &= r.flags[i] != r.differenced[i];
      }
      if (everyByteChanges) {
        EXPECT_EQ(changed, accepted);
      }
      EXPECT_EQ(fla.size() + flb.size() + mag.size(), 0u);
      break;
    }
    case 3:
      EXPECT_TRUE(flg == r.differenced);
      EXPECT_TRUE(pic == r.pixels);
      EXPECT_TRUE(startsWith(r.flagA, fla));
      EXPECT_TRUE(startsWith(r.flagB, flb));
      EXPECT_EQ(fla.size() + flb.size(), k - r.pass2());
      EXPECT_EQ(mag.size(), 0u);
      break;
    case 4:
      EXPECT_TRUE(flg == r.differenced && pic == r.pixels && fla == r.flagA && flb == r.flagB);
      EXPECT_TRUE(startsWith(r.mag, mag));
      EXPECT_EQ(mag.size(), k - r.pass3());
      break;
  }
}

TEST(DiskState, FullDiskAfterAnyNumberOfBytes) {
  for (const Image& image : images()) {
    const Reference r = referenceFor(image.bitmap);
    std::set<size_t> ks;
    // Every k for the small image; for the others the edges of the passes and of 64 KiB runs,
    // and a spread in between.
    const size_t step = r.pass4() < 5000 ? 1 : r.pass4() / 150;
    for (size_t k = 0; k <= r.pass4(); k += step) ks.insert(k);
    for (size_t edge : {size_t{0}, r.pass1(), r.pass2(), r.pass3(), r.pass4(), r.flags.size(),
                        r.pass1() + r.flagA.size(), r.pass3() + 127}) {
      for (size_t d : {0, 1, 2}) ks.insert(edge + d), ks.insert(edge >= d ? edge - d : 0);
    }
    for (size_t run = 65536; run < r.pass4(); run += 65536) ks.insert(run - 1), ks.insert(run);
    for (size_t k : ks) expectDiskFullAfter(image, r, k);
  }
}

// --- Critical conditions on any transfer ---

struct Condition {
  int extended;
  const char* message;
};

const Condition kConditions[] = {
    {dos::kWriteFault, "Device fault"},       {dos::kDriveNotReady, "Disk not ready"},
    {dos::kDataError, "Device I/O error"},    {dos::kWriteProtected, "Permission denied"},
    {dos::kUnknownMedia, "Disk-media error"}, {dos::kGeneralFailure, "Device I/O error"},
};

// The literal bytes of the first `rows` rows, counted from their flag bytes.
size_t literalBytesOfRows(const Reference& r, size_t rows) {
  size_t literals = 0;
  for (size_t i = 0; i < rows * r.flagBytesPerRow; ++i) {
    auto byte = static_cast<unsigned char>(r.flags[i]);
    literals += 2 * ((byte >> 4 == 0) + ((byte & 15) == 0));
  }
  return literals;
}

// Each read and write of each file, in each pass where it has one, fails once with each
// condition: the report gives the condition's message in that pass, and everything written
// before is in the files.
TEST(DiskState, CriticalConditionOnAnyTransferIsReportedInItsPass) {
  const Image& image = images()[1];  // large enough for several transfers per file
  const Reference r = referenceFor(image.bitmap);
  WatchingHost reference;
  ASSERT_EQ(convert(reference, image.bitmap).status, 0);

  // Which call of each file service on each file is the first, and the last, of each pass.
  std::map<std::tuple<Bytes, FaultyHost::Op, int>, std::pair<int, int>> calls;
  std::map<std::pair<Bytes, FaultyHost::Op>, int> seen;
  for (const WatchingHost::Transfer& t : reference.transfers) {
    int index = seen[{t.name, t.op}]++;
    auto [it, fresh] = calls.try_emplace({t.name, t.op, t.pass}, index, index);
    it->second.second = index;
  }
  // Writes of zero bytes (the cuts when the files are made) are calls of the service too.
  std::map<Bytes, int> cuts;
  for (const char* name : kMade) cuts[name] = 1;

  int checked = 0;
  for (const auto& [key, range] : calls) {
    const auto& [name, op, pass] = key;
    if (pass < 1) continue;  // the bitmap header, read before the passes
    for (int index : {range.first, range.second}) {
      for (const Condition& c : kConditions) {
        SCOPED_TRACE(name + (op == FaultyHost::Op::Read ? " read " : " write ") +
                     std::to_string(index) + " in pass " + std::to_string(pass) + ": " + c.message);
        WatchingHost host;
        int skip = index + (op == FaultyHost::Op::Write ? cuts[name] : 0);
        host.faults.push_back({op, name, DosStatus::critical(c.extended), skip});
        RunOutcome outcome = convert(host, image.bitmap);
        expectReportInPass(outcome, pass, c.message);
        EXPECT_EQ(host.openHandles(), 0u);
        for (const char* made : kMade) EXPECT_TRUE(host.hasFile(made)) << made;
        if (name == kBitmap) {
          // The rows matched before the failing read are all in the work files, flags and
          // literals alike.
          const Bytes &flg = host.fileData(kFlag), &pic = host.fileData(kPixel);
          ASSERT_EQ(flg.size() % r.flagBytesPerRow, 0u);
          EXPECT_TRUE(startsWith(r.flags, flg));
          EXPECT_EQ(pic.size(), literalBytesOfRows(r, flg.size() / r.flagBytesPerRow));
          EXPECT_TRUE(startsWith(r.pixels, pic));
        }
        if (pass == 4 && op == FaultyHost::Op::Read) {
          // The MAG file holds all it was given before the failing read of a section.
          EXPECT_TRUE(startsWith(r.mag, host.fileData(kMag)));
          EXPECT_GE(host.fileData(kMag).size(), 127u);
        }
        ++checked;
      }
    }
  }
  // Reads of the bitmap, the flag file (twice), the three sections; writes of all five files.
  EXPECT_GE(checked, 11 * 2 * static_cast<int>(std::size(kConditions)));
}

// --- Few transfers ---

TEST(DiskState, ConversionMakesFewCallsOfTheFileServices) {
  struct Case {
    const char* label;
    Bytes bitmap;
    int mostCalls;      // of all file services
    int mostTransfers;  // reads, writes and repositionings
  };
  const Case cases[] = {
      // The sample's size: the old way of one transfer per flag byte took 105,000 calls.
      {"picture 640 x 400", bmpBytes(pictureImage(640, 400, 1)), 200, 60},
      {"noise 640 x 400", bmpBytes(randomImage(640, 400, 1)), 200, 60},
      // 2 MiB of bitmap and some 5 MiB moved in all: a few transfers per 64 KiB.
      {"picture 4096 x 1024", bmpBytes(pictureImage(4096, 1024, 1)), 350, 250},
  };
  for (const Case& c : cases) {
    FaultyHost host;
    host.tail = " PIC";
    host.addFile(kBitmap, c.bitmap);
    ASSERT_EQ(runProgram(host).status, 0) << c.label;
    using Op = FaultyHost::Op;
    EXPECT_LE(host.allCalls(), c.mostCalls) << c.label;
    EXPECT_LE(host.callsOf(Op::Read) + host.callsOf(Op::Write) + host.callsOf(Op::Seek),
              c.mostTransfers)
        << c.label;
  }
}

}  // namespace
}  // namespace veldrix
