// MS-DOS names as the host layer forms them: case folding that leaves double-byte characters
// alone, separators, drives, and full names with "." and "..".
#include "dos/dos_names.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/table_rows.h"

namespace veldrix {
namespace {

// One row feeds both tests of the suite: `upper` is the expected text of the first and the
// comparison input of the second. `label` becomes part of the test's name, so it must be unique
// and hold only letters, digits and underscores.
struct FoldCase {
  const char* label;
  Bytes text;
  Bytes upper;
};

// Empty, because the rows carry everything; each TEST_P on this class runs once for every row
// instantiated below.
class DosNamesUpperCase : public ::testing::TestWithParam<FoldCase> {};

TEST_P(DosNamesUpperCase, FoldsSingleByteLettersOnly) {
  EXPECT_EQ(upperCaseName(GetParam().text), GetParam().upper);
}

// The hash of a name is that of its upper-case spelling, worked out without forming it.
TEST_P(DosNamesUpperCase, HashesAsItsUpperCaseSpelling) {
  const FoldedName folded = foldName(GetParam().text);
  // The hash is compared with another hash and not with a fixed number, so this ties foldName to
  // the folding of upperCaseName without tying it to one hash formula.
  EXPECT_EQ(folded.hash, foldName(GetParam().upper).hash);
  // A row whose two texts are equal has nothing to fold. "\x82\x61" is such a row: its 0x61 has
  // the value of "a" but belongs to the character before it.
  EXPECT_EQ(folded.upperCase, GetParam().text == GetParam().upper);
  // A name already folded must report itself as upper case, whatever the row began with.
  EXPECT_TRUE(foldName(GetParam().upper).upperCase);
}

// The rows stand on both sides of each edge. "@" and "[" enclose A to Z, "`" and "{" enclose a to
// z. After 0x80 the "z" is a letter of its own and folds; after 0x81 it is a second byte and
// stays. In "\x82\x82z" the two 0x82 form one character, so "z" folds; a walk that took the second
// 0x82 for a new lead byte would leave it. The letter is "z" because a hex escape would swallow a
// following a to f.
INSTANTIATE_TEST_SUITE_P(
    DosNames, DosNamesUpperCase,
    ::testing::Values(FoldCase{"ascii", "pic.bmp", "PIC.BMP"},
                      FoldCase{"mixed", "Pic_1.Bmp", "PIC_1.BMP"}, FoldCase{"empty", "", ""},
                      FoldCase{"not_letters", "@[`{~", "@[`{~"},
                      // 0x82 0x61 is a double-byte character; its second byte is no letter.
                      FoldCase{"second_byte_stays", "\x82\x61", "\x82\x61"},
                      FoldCase{"letters_around_double_byte", "a\x82\x61z", "A\x82\x61Z"},
                      FoldCase{"second_byte_is_lead_value", "\x82\x82z", "\x82\x82Z"},
                      FoldCase{"lead_range_low_end", "\x81z", "\x81z"},
                      FoldCase{"lead_range_high_end", "\x9Fz", "\x9Fz"},
                      FoldCase{"second_lead_range_low_end", "\xE0z", "\xE0z"},
                      FoldCase{"second_lead_range_high_end", "\xFCz", "\xFCz"},
                      FoldCase{"below_lead_range", "\x80z", "\x80Z"},
                      FoldCase{"between_lead_ranges", "\xA0z\xDFz", "\xA0Z\xDFZ"},
                      FoldCase{"above_lead_range", "\xFDz", "\xFDZ"},
                      FoldCase{"lead_byte_last", "a\x82", "A\x82"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DosNamesCompare, LettersWithoutCaseDoubleByteExactly) {
  EXPECT_TRUE(sameNameIgnoringCase("abcdefgh.bmp", "ABCDEFGH.BMP"));
  // Only the "x" after the pair is folded; the pair itself is the same on both sides.
  EXPECT_TRUE(sameNameIgnoringCase("\x82\x61x", "\x82\x61X"));
  // 0x61 and 0x41 differ by exactly the 0x20 that folding takes off, so folding byte by byte would
  // wrongly call these the same.
  EXPECT_FALSE(sameNameIgnoringCase("\x82\x61", "\x82\x41"));
  EXPECT_FALSE(sameNameIgnoringCase("abc", "abcd"));
  EXPECT_FALSE(sameNameIgnoringCase("abc", "abd"));
}

// Different names may share a 32-bit hash in principle; these pairs are fixed ones that do not, so
// the outcome is the same on every run.
TEST(DosNamesCompare, NamesNotTheSameIgnoringCaseHashApart) {
  // The second byte of a double-byte character is not folded: these are other characters.
  EXPECT_NE(foldName("\x82\x61").hash, foldName("\x82\x41").hash);
  EXPECT_NE(foldName("PIC.BMP").hash, foldName("PIC.MAG").hash);
  // The length is not mixed into the hash by itself, so the repeated byte alone has to change it.
  EXPECT_NE(foldName("A").hash, foldName("AA").hash);
  // The empty name gives the start value of the hash untouched, and a single byte must move away
  // from it.
  EXPECT_NE(foldName("").hash, foldName("@").hash);
}

// `pieces` lists the empty pieces too, since splitPath leaves it to its callers to drop them.
struct SplitCase {
  const char* label;
  Bytes path;
  std::vector<Bytes> pieces;
};

class DosNamesSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(DosNamesSplit, SplitsAtSeparatorsOutsideDoubleByteCharacters) {
  EXPECT_EQ(splitPath(GetParam().path), GetParam().pieces);
}

// There is one piece more than there are separators: "A\\B" with its separator doubled has two and
// gives "A", "" and "B", and the empty path has none and gives one empty piece. In "\x95/X" the
// "/" follows a lead byte and is taken with it, although 0x2F is not in the usual range of second
// bytes. A lead byte at the very end is a unit of one byte, so the split does not reach past the
// text.
INSTANTIATE_TEST_SUITE_P(
    DosNames, DosNamesSplit,
    ::testing::Values(SplitCase{"empty", "", {""}}, SplitCase{"one_piece", "X.BMP", {"X.BMP"}},
                      SplitCase{"backslash", "A\\B\\C", {"A", "B", "C"}},
                      SplitCase{"slash", "A/B/C", {"A", "B", "C"}},
                      SplitCase{"both", "A\\B/C", {"A", "B", "C"}},
                      SplitCase{"leading", "\\A", {"", "A"}},
                      SplitCase{"trailing", "A\\", {"A", ""}},
                      SplitCase{"doubled", "A\\\\B", {"A", "", "B"}},
                      // 0x95 0x5C is one character; its 0x5C is no "\".
                      SplitCase{"second_byte_5c", "\x95\x5C\\X", {"\x95\x5C", "X"}},
                      SplitCase{"second_byte_5c_last", "D\\\x95\x5C", {"D", "\x95\x5C"}},
                      SplitCase{"second_byte_2f", "\x95/X", {"\x95/X"}},
                      SplitCase{"lead_byte_before_separator_at_end", "A\x95", {"A\x95"}}),
    [](const auto& info) { return std::string(info.param.label); });

// The fields after `name` mirror those of DosName; a `drive` of 0 stands for a name that gives
// none.
struct ParseCase {
  const char* label;
  Bytes name;
  char drive;
  bool absolute;
  std::vector<Bytes> directories;
  Bytes last;
};

class DosNamesParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DosNamesParse, SplitsDriveDirectoriesAndLastComponent) {
  const ParseCase& c = GetParam();
  DosName parsed = parseDosName(c.name);
  EXPECT_EQ(parsed.drive, c.drive);
  EXPECT_EQ(parsed.absolute, c.absolute);
  EXPECT_EQ(parsed.directories, c.directories);
  EXPECT_EQ(parsed.last, c.last);
}

// Parsing folds the drive letter only: "c:x.flg" gives 'C' but keeps "x.flg" as typed. "D:" leaves
// nothing after the drive, and the one empty piece of that becomes `last`. "1:x" has no drive
// letter, so its colon stays in the last component. "." and ".." come through as ordinary
// directories, because resolving them needs a current directory, which parsing does not have.
INSTANTIATE_TEST_SUITE_P(
    DosNames, DosNamesParse,
    ::testing::Values(
        ParseCase{"plain", "PIC.BMP", 0, false, {}, "PIC.BMP"},
        ParseCase{"relative_dirs", "a\\b/PIC.BMP", 0, false, {"a", "b"}, "PIC.BMP"},
        ParseCase{"rooted", "\\TMP\\X.FLG", 0, true, {"TMP"}, "X.FLG"},
        ParseCase{"drive_absolute", "C:\\TMP\\X.FLG", 'C', true, {"TMP"}, "X.FLG"},
        ParseCase{"drive_lower_case", "c:x.flg", 'C', false, {}, "x.flg"},
        ParseCase{"other_drive", "d:\\x", 'D', true, {}, "x"},
        ParseCase{"drive_only", "D:", 'D', false, {}, ""},
        ParseCase{"ends_in_separator", "C:\\TMP\\", 'C', true, {"TMP"}, ""},
        ParseCase{"doubled_separator", "a\\\\b", 0, false, {"a"}, "b"},
        ParseCase{"digit_is_no_drive", "1:x", 0, false, {}, "1:x"},
        ParseCase{
            "double_byte_5c", "\x95\x5C\\\x95\x5C.BMP", 0, false, {"\x95\x5C"}, "\x95\x5C.BMP"},
        ParseCase{"dots_kept", ".\\..\\x", 0, false, {".", ".."}, "x"}),
    [](const auto& info) { return std::string(info.param.label); });

// `currentDirectory` is given in the spelling the drive would have it, so that a row can tell
// whether the case of its letters survives in `given`.
struct FullNameCase {
  const char* label;
  Bytes name;
  std::vector<Bytes> currentDirectory;
  Bytes full;
  std::vector<Bytes> given;
};

class DosNamesFullName : public ::testing::TestWithParam<FullNameCase> {};

// The full name in upper case, and beside it each component as the name or the current
// directory spelled it: one for each piece of the full name, the same but for case.
TEST_P(DosNamesFullName, ResolvesAgainstCurrentDirectoryKeepingTheGivenSpellings) {
  const FullNameCase& c = GetParam();
  // The drive is passed on its own: formFullName does not look at the drive in the parsed name, so
  // the caller has to settle which one applies.
  const FullName full = formFullName(parseDosName(c.name), 'C', c.currentDirectory);
  EXPECT_EQ(full.text, c.full);
  EXPECT_EQ(full.given, c.given);
  const std::vector<Bytes> pieces = splitPath(full.text);
  // An ASSERT and not an EXPECT, because the loop below indexes both lists by the size of one.
  ASSERT_EQ(pieces.size(), full.given.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_TRUE(sameNameIgnoringCase(pieces[i], full.given[i])) << i;
  }
}

// In "mixed" the path starts as W, gains a, skips ".", gains b, loses it to ".." and gains c,
// which leaves W, a, c. In "dot_dot_at_root_stays" the first ".." removes A and the other two find
// nothing to remove. A rooted name starts from an empty path, so the current directory adds
// nothing to it. A name ending in a separator keeps its empty last component in both forms.
INSTANTIATE_TEST_SUITE_P(
    DosNames, DosNamesFullName,
    ::testing::Values(
        FullNameCase{
            "relative", "pic.bmp", {"WORK"}, "C:\\WORK\\PIC.BMP", {"C:", "WORK", "pic.bmp"}},
        FullNameCase{"relative_at_root", "pic.bmp", {}, "C:\\PIC.BMP", {"C:", "pic.bmp"}},
        FullNameCase{"current_directory_as_spelled",
                     "Pic.Bmp",
                     {"Work", "sub"},
                     "C:\\WORK\\SUB\\PIC.BMP",
                     {"C:", "Work", "sub", "Pic.Bmp"}},
        FullNameCase{"absolute_ignores_current",
                     "\\tmp\\x.flg",
                     {"WORK"},
                     "C:\\TMP\\X.FLG",
                     {"C:", "tmp", "x.flg"}},
        FullNameCase{
            "drive_relative", "c:sub\\x", {"WORK"}, "C:\\WORK\\SUB\\X", {"C:", "WORK", "sub", "x"}},
        FullNameCase{"dot", ".\\x", {"WORK"}, "C:\\WORK\\X", {"C:", "WORK", "x"}},
        FullNameCase{"dot_dot", "..\\x", {"A", "b"}, "C:\\A\\X", {"C:", "A", "x"}},
        FullNameCase{"dot_dot_at_root_stays", "..\\..\\..\\x", {"A"}, "C:\\X", {"C:", "x"}},
        FullNameCase{"dot_dot_absolute_root", "\\..\\x", {"A"}, "C:\\X", {"C:", "x"}},
        FullNameCase{
            "mixed", "a\\.\\b\\..\\c\\x", {"W"}, "C:\\W\\A\\C\\X", {"C:", "W", "a", "c", "x"}},
        FullNameCase{"long_directory_names",
                     "Long Directory\\x",
                     {},
                     "C:\\LONG DIRECTORY\\X",
                     {"C:", "Long Directory", "x"}},
        FullNameCase{"double_byte_kept",
                     "\x82\x61\\\x82\x61.bmp",
                     {},
                     "C:\\\x82\x61\\\x82\x61.BMP",
                     {"C:", "\x82\x61", "\x82\x61.bmp"}},
        FullNameCase{"no_last_component", "sub\\", {}, "C:\\SUB\\", {"C:", "sub", ""}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DosNamesFullName, ClimbingAboveTheStart) {
  struct Row {
    const char* label;
    std::vector<Bytes> directories;
    bool climbs;
  };
  // For {"a", "..", ".."} the depth goes 1, 0, and the second ".." finds it at 0. The answer is
  // needed apart from the full name, where climbing at the root leaves no trace.
  const Row rows[] = {
      {"none", {}, false},
      {"down", {"a", "b"}, false},
      {"down_and_back", {"a", ".."}, false},
      {"dots_stay", {".", "."}, false},
      {"up", {".."}, true},
      {"down_then_up_twice", {"a", "..", ".."}, true},
      {"dot_then_up", {".", ".."}, true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(climbsAboveStart(row.directories), row.climbs) << row.label;
  }
}

// A full name known by its text alone is given as the text spells it.
TEST(DosNamesFullName, FromTextAloneIsGivenAsSpelled) {
  const FullName full("C:\\TMP\\X.FLG");
  // The extra parentheses keep the commas in the braces from being read as further arguments of
  // the macro.
  EXPECT_EQ(full.given, (std::vector<Bytes>{"C:", "TMP", "X.FLG"}));
}

// The directory of a full name keeps the spellings of its components; the root's pieces are
// the drive and an empty last component, as its text splits.
TEST(DosNamesFullName, DirectoryKeepsTheGivenSpellings) {
  struct Row {
    const char* label;
    FullName full;
    Bytes text;
    std::vector<Bytes> given;
  };
  // The given spellings differ in case from the text, so a result rebuilt from the text would not
  // pass. In "root" dropping "x.flg" leaves only "C:", and the empty piece is added to match the
  // split of "C:\".
  const Row rows[] = {
      {"two_levels", {"C:\\A\\B\\X", {"C:", "a", "B", "x"}}, "C:\\A\\B", {"C:", "a", "B"}},
      {"one_level", {"C:\\TMP\\X.FLG", {"C:", "Tmp", "x.flg"}}, "C:\\TMP", {"C:", "Tmp"}},
      {"root", {"C:\\X.FLG", {"C:", "x.flg"}}, "C:\\", {"C:", ""}},
      {"ends_in_separator", {"C:\\TMP\\", {"C:", "tmp", ""}}, "C:\\TMP", {"C:", "tmp"}},
  };
  for (const Row& row : rows) {
    const FullName dir = directoryOf(row.full);
    EXPECT_EQ(dir.text, row.text) << row.label;
    EXPECT_EQ(dir.given, row.given) << row.label;
    // The pairing of text and spellings has to survive the step to the directory, as code that
    // walks both by one index depends on equal counts.
    EXPECT_EQ(dir.given.size(), splitPath(dir.text).size()) << row.label;
  }
}

// Covers the overload that works on the text alone, without given spellings.
struct DirectoryCase {
  const char* label;
  Bytes full;
  Bytes directory;
};

class DosNamesDirectory : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(DosNamesDirectory, DropsLastComponent) {
  EXPECT_EQ(directoryOfFullName(GetParam().full), GetParam().directory);
}

// The root is the one result that ends in a separator: "C:\X.FLG" gives its first three bytes,
// while deeper names are joined again from their pieces without one.
INSTANTIATE_TEST_SUITE_P(DosNames, DosNamesDirectory,
                         ::testing::Values(DirectoryCase{"root", "C:\\X.FLG", "C:\\"},
                                           DirectoryCase{"one_level", "C:\\TMP\\X.FLG", "C:\\TMP"},
                                           DirectoryCase{"two_levels", "C:\\A\\B\\X", "C:\\A\\B"},
                                           DirectoryCase{"double_byte_5c", "C:\\\x95\x5C\\X",
                                                         "C:\\\x95\x5C"}),
                         [](const auto& info) { return std::string(info.param.label); });

// `full` is a whole path, though the rules look at its last component alone.
struct NameRulesCase {
  const char* label;
  Bytes full;
  bool keeps;
};

TEST(DosNamesRules, LastComponentIsEightDotThreeWithoutReservedCharacters) {
  // Lengths are counted in bytes: four double-byte characters fill the eight of a base name, and
  // one more "X" is too much. One such character fits an extension, two make four bytes and do
  // not. "A." passes with an extension of length 0, while ".BMP" fails for its base name of length
  // 0. In "\x81\x2E\x81\x2A" the values of "." and "*" are second bytes, so the base name is four
  // bytes long and has neither a dot nor a wildcard.
  const NameRulesCase cases[] = {
      {"plain", "C:\\PIC.BMP", true},
      {"eight_and_three", "C:\\ABCDEFGH.IJK", true},
      {"no_extension", "C:\\ABCDEFGH", true},
      {"dot_without_extension", "C:\\A.", true},
      {"nine_bytes", "C:\\ABCDEFGHI.BMP", false},
      {"four_byte_extension", "C:\\A.BMPX", false},
      {"no_base_name", "C:\\.BMP", false},
      {"empty_last", "C:\\TMP\\", false},
      {"two_dots", "C:\\A.B.C", false},
      {"star", "C:\\*.BMP", false},
      {"question_mark", "C:\\PIC?.BMP", false},
      {"plus", "C:\\A+B", false},
      {"bar", "C:\\A|B", false},
      {"control_byte", "C:\\A\x01", false},
      {"blank_allowed", "C:\\A B", true},
      // Directories may be named as the host allows.
      {"long_directory", "C:\\LONG DIRECTORY NAME\\X.MAG", true},
      {"wildcard_directory", "C:\\*?\\X.MAG", true},
      // A double-byte character counts two bytes, and its second byte is no reserved byte.
      {"double_byte_counts_two", "C:\\\x82\xA0\x82\xA0\x82\xA0\x82\xA0.BMP", true},
      {"double_byte_too_long", "C:\\\x82\xA0\x82\xA0\x82\xA0\x82\xA0X.BMP", false},
      {"double_byte_extension", "C:\\A.\x82\xA0", true},
      {"double_byte_extension_too_long", "C:\\A.\x82\xA0\x82\xA0", false},
      {"second_byte_dot_or_star", "C:\\\x81\x2E\x81\x2A.BMP", true},
      {"second_byte_bar", "C:\\\x81\x7C", true},
  };
  // The label is printed with a failure, since all rows run within one test and EXPECT carries on
  // to the next.
  for (const NameRulesCase& c : cases) EXPECT_EQ(keepsNameRules(c.full), c.keeps) << c.label;
}

}  // namespace
}  // namespace veldrix
