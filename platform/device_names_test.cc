// The device names of Windows, which both programs refuse: by the base of the last component,
// in any case, whatever the extension.
#include "platform/device_names.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/table_rows.h"

namespace veldrix {
namespace {

struct NameCase {
  const char* label;
  const char* name;
  bool device;
};

class DeviceNames : public ::testing::TestWithParam<NameCase> {};

// Both steps run as for a name a user gives: "C:\PICS\com3.png" is cut to "com3.png", whose base
// "com3" matches COM3 in any case. "NUL\PIC.MAG" is cut to "PIC.MAG", so a directory called NUL
// does not count.
TEST_P(DeviceNames, AreKnownByTheBaseOfTheLastComponent) {
  const NameCase& c = GetParam();
  EXPECT_EQ(isDeviceName(lastComponentOf(c.name)), c.device) << c.name;
}

// COM0 fails on its digit, which must be 1 to 9, and COM10 on its base of five characters. The
// labels serve directly as test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Names, DeviceNames,
    ::testing::Values(
        NameCase{"con", "CON", true}, NameCase{"nul_lower", "nul", true},
        NameCase{"prn_extension", "PRN.TXT", true}, NameCase{"aux_two_dots", "Aux.tar.gz", true},
        NameCase{"com1_png", "COM1.png", true}, NameCase{"lpt9", "lpt9", true},
        NameCase{"in_a_directory", "C:\\PICS\\com3.png", true},
        NameCase{"after_slash", "pics/LPT1.PNG", true}, NameCase{"drive_relative", "D:NUL", true},
        NameCase{"com0", "COM0.png", false}, NameCase{"com10", "COM10.png", false},
        NameCase{"longer_base", "CONSOLE.MAG", false}, NameCase{"shorter_base", "CO.png", false},
        NameCase{"device_as_directory", "NUL\\PIC.MAG", false},
        NameCase{"device_as_extension", "PIC.CON", false}, NameCase{"empty", "", false}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.label; });

}  // namespace
}  // namespace veldrix
