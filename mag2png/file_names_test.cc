// The PNG file's name that mag2png picks when the command line gives none.
#include "mag2png/file_names.h"

#include <gtest/gtest.h>

#include "platform/wide_text.h"

namespace veldrix {
namespace {

TEST(Mag2pngNames, PngBesideTheMagWithTheExtensionReplaced) {
  struct Case {
    std::string mag, png;
  };
  const Case cases[] = {
      {"PIC.MAG", "PIC.PNG"},  // capitals, as the converter names its files
      {"pic.mag", "pic.png"},
      {"Pic.Mag", "Pic.png"},  // mixed case: lower case
      {"PIC.M4G", "PIC.PNG"},
      {"PIC.123", "PIC.png"},  // no letters: lower case
      {"PIC", "PIC.png"},      // no extension: one is added
      {"PIC.", "PIC.png"},
      {"a.b.MAG", "a.b.PNG"},          // only the last extension
      {"dir.d/pic", "dir.d/pic.png"},  // a dot in a directory is no extension
      {"dir/.MAG", "dir/.MAG.png"},    // a leading dot starts the name
      {"/art/old/CITY.MAG", "/art/old/CITY.PNG"},
  };
  for (const Case& c : cases) EXPECT_EQ(defaultPngName(c.mag), c.png) << c.mag;
}

// On Windows the names come in UTF-16 and go back to the system in UTF-16, through UTF-8 in
// between (platform/wide_text.h): a surrogate that stands alone, which a Windows name may hold,
// is still itself in the PNG name made from the MAG name, not a replacement character that would
// name another file.
TEST(Mag2pngNames, ALoneSurrogateSurvivesTheWayThrough) {
  const std::u16string cases[] = {u"PIC\xD800.MAG", u"\xDC00pic.mag", u"\xDBFF\xDBFF.Mag"};
  for (const std::u16string& mag : cases) {
    std::u16string png = mag.substr(0, mag.find(u'.'));
    png += mag.back() == u'G' ? u".PNG" : u".png";
    EXPECT_EQ(wideFromUtf8(defaultPngName(utf8FromWide(mag))), png);
  }
}

#ifdef _WIN32
// On Windows "\\" separates too, and a drive's ":" ends the drive.
TEST(Mag2pngNames, WindowsSeparatorsAndDrives) {
  struct Case {
    std::string mag, png;
  };
  const Case cases[] = {
      {"C:\\Users\\first.last\\PIC", "C:\\Users\\first.last\\PIC.png"},
      {"C:\\Users\\first.last\\PIC.MAG", "C:\\Users\\first.last\\PIC.PNG"},
      {"art.d\\pic", "art.d\\pic.png"},
      {"C:.MAG", "C:.MAG.png"},  // the name after the drive starts with a dot
      {"D:CITY.MAG", "D:CITY.PNG"},
  };
  for (const Case& c : cases) EXPECT_EQ(defaultPngName(c.mag), c.png) << c.mag;
}
#endif

}  // namespace
}  // namespace veldrix
