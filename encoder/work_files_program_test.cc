// The work files and the output file on the real host, through build/veldrix: symbolic and
// hard links in place of the MAG file or a work file, and two runs that share a work directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "tests/child_process.h"
#include "tests/png_round_trip.h"
#include "tests/temp_directory.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

std::vector<std::string> environment(const std::string& tmp) {
  return {"TMP=" + tmp, "USER=tester", "LC_ALL=C"};
}

// build/veldrix started with `argument` in `directory`, the work directory `tmp`.
ChildResult runConverter(const std::filesystem::path& directory, const std::string& argument,
                         const std::string& tmp) {
  return runProgram(directory, {argument}, "", environment(tmp));
}

struct LinkCase {
  const char* linkName;  // as it stands in the work directory
  bool victimExists;
};

class WorkFilesLinkTest : public testing::TestWithParam<LinkCase> {};

TEST_P(WorkFilesLinkTest, SymbolicLinkInPlaceOfAWorkFileIsNeverFollowed) {
  const LinkCase& c = GetParam();
  TempDirectory temp;
  const auto pictures = temp.path() / "pictures", work = temp.path() / "work";
  std::filesystem::create_directories(pictures);
  std::filesystem::create_directories(work);
  writeFile(pictures / "PIC.BMP", bmpBytes(pictureImage(64, 32, 1)));
  const auto victim = temp.path() / "victim.txt";
  const std::string victimBytes = "the user's own file\n";
  if (c.victimExists) writeFile(victim, victimBytes);
  std::filesystem::create_symlink(victim, work / c.linkName);

  ChildResult run = runConverter(pictures, "pic", work.string());
  EXPECT_EQ(run.status, 255) << run.output;
  EXPECT_NE(run.output.find("Path/File access error"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("make flag pic"), std::string::npos) << run.output;
  EXPECT_TRUE(std::filesystem::is_symlink(work / c.linkName));
  if (c.victimExists) {
    EXPECT_EQ(readFile(victim), victimBytes);
  } else {
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(victim)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    WorkFilesLinks, WorkFilesLinkTest,
    testing::Values(LinkCase{"VELDRIX.FLG", true}, LinkCase{"VELDRIX.PIC", true},
                    LinkCase{"VELDRIX.FLA", true}, LinkCase{"VELDRIX.FLB", true},
                    LinkCase{"veldrix.flg", true}, LinkCase{"VELDRIX.FLG", false},
                    LinkCase{"VELDRIX.FLB", false}),
    [](const auto& info) {
      std::string name = info.param.linkName;
      std::replace(name.begin(), name.end(), '.', '_');
      return name + (info.param.victimExists ? "_toFile" : "_dangling");
    });

// Links to the bitmap or to another file of the user's in place of the MAG file or a work
// file: nothing is ever cut through them. The name is replaced by a file of its own, or, where
// replacing it would lose a file, the run stops before the first pass.
struct ImageLinkCase {
  const char* label;
  std::function<void(const std::filesystem::path& pictures, const std::filesystem::path& work,
                     const std::filesystem::path& other)>
      makeLinks;
  bool converts;                  // otherwise the run stops with "Path/File access error"
  const char* keptMag = nullptr;  // what PIC.MAG still holds after a stop, when it is checked
};

class WorkFilesImageLinkTest : public testing::TestWithParam<ImageLinkCase> {};

TEST_P(WorkFilesImageLinkTest, NothingIsCutThroughALink) {
  const ImageLinkCase& c = GetParam();
  TempDirectory temp;
  const auto pictures = temp.path() / "pictures", work = temp.path() / "work";
  const auto other = temp.path() / "thesis.txt";
  std::filesystem::create_directories(pictures);
  std::filesystem::create_directories(work);
  const std::string bitmap = bmpBytes(pictureImage(64, 32, 3));
  const std::string otherBytes = "chapter one\n";
  writeFile(pictures / "PIC.BMP", bitmap);
  writeFile(other, otherBytes);
  // The MAG file of the same bitmap without any link.
  ChildResult plain = runConverter(pictures, "pic", work.string());
  ASSERT_EQ(plain.status, 0) << plain.output;
  const std::string expected = readFile(pictures / "PIC.MAG");
  std::filesystem::remove(pictures / "PIC.MAG");
  c.makeLinks(pictures, work, other);

  ChildResult run = runConverter(pictures, "pic", work.string());
  EXPECT_EQ(readFile(pictures / "PIC.BMP"), bitmap);
  EXPECT_EQ(readFile(other), otherBytes);
  if (c.converts) {
    EXPECT_EQ(run.status, 0) << run.output;
    struct stat st;
    ASSERT_EQ(lstat((pictures / "PIC.MAG").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1);
    EXPECT_TRUE(readFile(pictures / "PIC.MAG") == expected);
    EXPECT_TRUE(std::filesystem::is_empty(work));
  } else {
    EXPECT_EQ(run.status, 255) << run.output;
    EXPECT_NE(run.output.find("Path/File access error"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("make flag pic"), std::string::npos) << run.output;
    if (c.keptMag) {
      EXPECT_EQ(readFile(pictures / "PIC.MAG"), c.keptMag);
    }
  }
}

using std::filesystem::path;
void symbolicLink(const path& target, const path& name) {
  std::filesystem::create_symlink(target, name);
}
void hardLink(const path& target, const path& name) {
  std::filesystem::create_hard_link(target, name);
}

INSTANTIATE_TEST_SUITE_P(
    WorkFilesLinks, WorkFilesImageLinkTest,
    testing::Values(
        ImageLinkCase{
            "magSymbolicLinkToTheBitmap",
            [](const path& p, const path&, const path&) { symbolicLink("PIC.BMP", p / "PIC.MAG"); },
            true},
        ImageLinkCase{
            "magHardLinkToTheBitmap",
            [](const path& p, const path&, const path&) { hardLink(p / "PIC.BMP", p / "PIC.MAG"); },
            true},
        ImageLinkCase{
            "magSymbolicLinkToAnotherFile",
            [](const path& p, const path&, const path& o) { symbolicLink(o, p / "PIC.MAG"); },
            true},
        ImageLinkCase{"magHardLinkToAnotherFile",
                      [](const path& p, const path&, const path& o) { hardLink(o, p / "PIC.MAG"); },
                      true},
        ImageLinkCase{"magDanglingSymbolicLink",
                      [](const path& p, const path&, const path& o) {
                        symbolicLink(o.parent_path() / "nowhere.txt", p / "PIC.MAG");
                      },
                      true},
        ImageLinkCase{
            "lowerCaseMagSymbolicLinkToAnotherFile",
            [](const path& p, const path&, const path& o) { symbolicLink(o, p / "pic.mag"); },
            true},
        ImageLinkCase{
            "workFileHardLinkToAnotherFile",
            [](const path&, const path& w, const path& o) { hardLink(o, w / "VELDRIX.FLG"); },
            true},
        ImageLinkCase{"workFileHardLinkToTheBitmap",
                      [](const path& p, const path& w, const path&) {
                        hardLink(p / "PIC.BMP", w / "VELDRIX.PIC");
                      },
                      true},
        ImageLinkCase{"readOnlyMag",
                      [](const path& p, const path&, const path&) {
                        writeFile(p / "PIC.MAG", "old");
                        std::filesystem::permissions(p / "PIC.MAG",
                                                     std::filesystem::perms::owner_read);
                      },
                      false, "old"},
        // The bitmap's only name is the MAG file's or a work file's: replacing that name would
        // lose the bitmap.
        ImageLinkCase{"bitmapSymbolicLinkToTheMagName",
                      [](const path& p, const path&, const path&) {
                        std::filesystem::rename(p / "PIC.BMP", p / "PIC.MAG");
                        symbolicLink("PIC.MAG", p / "PIC.BMP");
                      },
                      false},
        ImageLinkCase{"bitmapSymbolicLinkToAWorkFileName",
                      [](const path& p, const path& w, const path&) {
                        std::filesystem::rename(p / "PIC.BMP", w / "VELDRIX.FLB");
                        symbolicLink(w / "VELDRIX.FLB", p / "PIC.BMP");
                      },
                      false}),
    [](const auto& info) { return std::string(info.param.label); });

// Two runs that share one work directory at the same time each make the MAG file they make
// alone.
TEST(WorkFilesShared, TwoRunsAtOnceInOneWorkDirectory) {
  TempDirectory temp;
  const auto work = temp.path() / "work";
  const std::filesystem::path dirs[2] = {temp.path() / "a", temp.path() / "b"};
  std::filesystem::create_directories(work);
  for (int i = 0; i < 2; ++i) {
    std::filesystem::create_directories(dirs[i]);
    writeFile(dirs[i] / "PIC.BMP", bmpBytes(randomImage(2048, 256, static_cast<uint32_t>(i + 1))));
  }
  std::string alone[2];
  for (int i = 0; i < 2; ++i) {
    ChildResult run = runConverter(dirs[i], "pic", work.string());
    ASSERT_EQ(run.status, 0) << run.output;
    alone[i] = readFile(dirs[i] / "PIC.MAG");
    ASSERT_TRUE(decodeMagThroughPng(alone[i]).ok);
    std::filesystem::remove(dirs[i] / "PIC.MAG");
  }
  ASSERT_NE(alone[0], alone[1]);

  pid_t pids[2];
  for (int i = 0; i < 2; ++i) {
    pids[i] = startChild(dirs[i], {VELDRIX_BINARY, "pic"}, environment(work.string()),
                         temp.path() / ("run" + std::to_string(i)));
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(waitForChild(pids[i]), 0) << readFile(temp.path() / ("run" + std::to_string(i)));
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(readFile(dirs[i] / "PIC.MAG") == alone[i]) << "run " << i;
  }
  EXPECT_TRUE(std::filesystem::is_empty(work));
}

}  // namespace
}  // namespace veldrix
