// A conversion whose MAG file or work file lies in a directory that lets no entry change (a
// directory the user may not write) with an older file of that name in it: the run fails as a
// refused removal of that file fails, in the same pass with the same report, but the older file
// is left as it was instead of being cut to length 0 first.
#include <gtest/gtest.h>

#include "tests/conversion_checks.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

struct Case {
  const char* label;
  Bytes directory;  // the one whose entries cannot change
  Bytes oldFile;    // an older file of a name the conversion makes, in that directory
};

TEST(FixedDirectory, AnOlderFileThatCannotBeReplacedIsLeftAsItWas) {
  const Case cases[] = {
      {"MAG file", "C:\\", kMagFile},
      {"work file", "C:\\WORK", "C:\\WORK\\VELDRIX.FLG"},
  };
  const Bytes oldContents = "an older file, to be kept";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FaultyHost initial = conversionHost(bmpBytes(pictureImage(32, 8, 3)));
    initial.addFile(c.oldFile, oldContents);
    // The same run where only the removal of the older file is refused: how it has always failed.
    FaultyHost refused = initial;
    refused.faults.push_back(
        {FaultyHost::Op::Delete, c.oldFile, DosStatus::failure(dos::kAccessDenied)});
    Ran refusedRun = runOn(refused);
    FaultyHost fixed = initial;
    fixed.fixedDirectories.insert(c.directory);
    Ran fixedRun = runOn(fixed);

    EXPECT_EQ(fixedRun.outcome.status, 255);
    EXPECT_EQ(fixedRun.outcome.status, refusedRun.outcome.status);
    EXPECT_EQ(fixedRun.outcome.output, refusedRun.outcome.output);
    const std::optional<ReportedFailure> report = onlyReport(fixedRun.outcome.output);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->message, "Path/File access error");
    EXPECT_EQ(refusedRun.host.fileData(c.oldFile), "");  // cut, then refused
    ASSERT_TRUE(fixedRun.host.hasFile(c.oldFile));
    EXPECT_EQ(fixedRun.host.fileData(c.oldFile), oldContents);
    EXPECT_EQ(differingFiles(refusedRun.host, fixedRun.host), std::vector<Bytes>{c.oldFile});
    EXPECT_EQ(fixedRun.host.openHandles(), 0u);
  }
}

// In such a directory no file is made and none removed, but a file there may still be written.
TEST(FixedDirectory, NoEntryIsMadeOrRemovedButFilesMayBeWritten) {
  MemoryHost host;
  host.addDirectory("C:\\KEPT");
  host.addFile("C:\\KEPT\\OLD.DAT", "old");
  host.fixedDirectories.insert("C:\\KEPT");
  EXPECT_EQ(host.createFile(host.fullName("KEPT\\NEW.DAT").value, LinkRule::Refuse).code,
            dos::kAccessDenied);
  EXPECT_FALSE(host.hasFile("C:\\KEPT\\NEW.DAT"));
  EXPECT_EQ(host.deleteFile(host.fullName("KEPT\\OLD.DAT").value).code, dos::kAccessDenied);
  DosResult<int> opened =
      host.openFile(host.fullName("KEPT\\OLD.DAT").value, Access::WriteOnly, LinkRule::Refuse);
  ASSERT_TRUE(opened.ok());
  EXPECT_FALSE(host.hasNoOtherName(opened.value));
  EXPECT_EQ(host.writeFile(opened.value, "new", 3).value, 3);
  host.closeFile(opened.value);
  EXPECT_EQ(host.fileData("C:\\KEPT\\OLD.DAT"), "new");
}

}  // namespace
}  // namespace veldrix
