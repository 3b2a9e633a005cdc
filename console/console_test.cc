/*
 * Checks console input and output against a host kept in memory: bytes and keys are queued, one
 * console operation runs, and the answer, the bytes written and the exit status are compared. The
 * two flags given to ConsoleRig choose between terminal and redirected streams, and with them
 * between the key-by-key editor and plain line reading. Editor output is full of cursor moves, so
 * those tests mostly replay it on a Screen and compare the rows a user would see. Keys must be
 * queued before readAnswer is called, because nothing adds to the queue while it runs. The end of
 * the process arrives as a ProcessExit exception, which the rig turns into a status.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "host/memory_host.h"

namespace veldrix {
namespace {

// A regular expression fragment, not literal text: the address differs between builds, so only its
// shape, four hexadecimal digits on each side of the colon, is required.
const char kReportLine[] = " in module VELDRIX  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";

// What a terminal shows after the bytes the program wrote: printable bytes, CR, LF, the bell and
// the cursor sequences ESC [ n A/B/C/D, ESC [ J and ESC [ K. Writing past the last column is a
// fault of the program, which wraps its lines itself.
class Screen {
 public:
  // Replays the bytes in one pass. A line feed moves down without touching the column, so output
  // that forgets the carriage return shows up as text shifted to the right.
  explicit Screen(const Bytes& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      unsigned char c = bytes[i];
      if (c == 0x1B) {
        // escape() returns the index of the last byte it consumed, and the loop's own increment
        // then steps past it.
        i = escape(bytes, i);
      } else if (c == '\r') {
        column_ = 0;
      } else if (c == '\n') {
        ++row_;
      } else if (c == 0x07) {
        ++bells;
      } else {
        put(c);
      }
    }
  }

  // Trailing blanks are dropped, so a cell overwritten with a blank and a cell never written
  // compare equal. For a row of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0,
  // which erases the whole text.
  Bytes row(int r) const {
    if (r >= static_cast<int>(rows_.size())) return "";
    Bytes text = rows_[r];
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // Counts up to the last row with visible text: empty rows in between count, those below it do
  // not. A stray line end at the bottom therefore goes unnoticed here and has to be checked in the
  // raw bytes.
  int rowCount() const {
    int n = static_cast<int>(rows_.size());
    while (n > 0 && row(n - 1).empty()) --n;
    return n;
  }
  int bells = 0;
  // Stays set once a byte was written past the last column, so a single check after the replay
  // covers the whole output.
  bool overflowed = false;

 private:
  // Creates missing rows on demand. The reference is good only until the next call that adds rows,
  // since growing the vector may move them.
  Bytes& line(int r) {
    if (r >= static_cast<int>(rows_.size())) rows_.resize(r + 1);
    return rows_[r];
  }
  void put(unsigned char c) {
    // Writing into the last column leaves column_ at 80, which is allowed; only a further
    // printable byte without a carriage return or cursor move is a fault. That byte is dropped and
    // the flag set.
    if (column_ >= Console::kScreenWidth) {
      overflowed = true;
      return;
    }
    Bytes& text = line(row_);
    // After a move to the right the row may be shorter than the cursor position. The gap is filled
    // with blanks: a byte put at column 5 of an empty row makes a row of six bytes.
    if (static_cast<int>(text.size()) <= column_) text.resize(column_ + 1, ' ');
    text[column_++] = static_cast<char>(c);
  }
  // Reads one sequence starting at the ESC in position i and returns the index of its final byte.
  // An ESC without a following "[" is skipped alone, and the next byte is then treated as ordinary
  // output.
  size_t escape(const Bytes& bytes, size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return i;
    size_t k = i + 2;
    int n = 0;
    bool any = false;
    while (k < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[k]))) {
      n = n * 10 + (bytes[k++] - '0');
      any = true;
    }
    // A missing count means 1, so ESC [ C moves one column. An explicit 0 is kept as 0 and moves
    // nowhere, which is why the digits are tracked in a flag and not by testing n.
    if (!any) n = 1;
    // The output stopped in the middle of a sequence; returning the size makes the constructor's
    // loop end.
    if (k >= bytes.size()) return k;
    switch (bytes[k]) {
      case 'A': row_ = std::max(0, row_ - n); break;
      case 'B': row_ += n; break;
      // The upper bound is column 79, so the cursor can be moved onto the last column but not into
      // the state after it that a write leaves behind.
      case 'C': column_ = std::min(Console::kScreenWidth - 1, column_ + n); break;
      case 'D': column_ = std::max(0, column_ - n); break;
      // The minimum keeps this from lengthening a short row: resize would fill the gap with zero
      // bytes, which row() does not trim.
      case 'K': line(row_).resize(std::min<size_t>(line(row_).size(), column_)); break;
      case 'J':
        line(row_).resize(std::min<size_t>(line(row_).size(), column_));
        // Drops the rows below the cursor. line(row_) has already made the cursor's row exist, so
        // this can only shrink the list.
        rows_.resize(row_ + 1);
        break;
      default: ADD_FAILURE() << "unexpected sequence " << bytes[k];
    }
    return k;
  }

  std::vector<Bytes> rows_;
  int row_ = 0;
  int column_ = 0;
};

// A console on the memory host; runs one console operation and catches the end of the process.
struct ConsoleRig {
  // Declared first and therefore destroyed last, after the slots and the console that were built
  // on it.
  MemoryHost host;
  std::optional<FileSlots> slots;
  std::optional<Console> console;
  // Empty as long as no ProcessExit was caught, so comparing it with 0 also proves that the
  // process ended at all.
  std::optional<int> exitStatus;

  ConsoleRig(bool stdinConsole, bool stdoutConsole) {
    // The flags are set before the slots and the console are built, which is why those two are
    // optionals filled in the body: whatever their constructors ask the host, they get the final
    // setting.
    host.stdinConsole = stdinConsole;
    host.stdoutConsole = stdoutConsole;
    slots.emplace(host);
    console.emplace(host, *slots);
  }

  // The answer, or nullopt when the process ended instead.
  std::optional<Bytes> answer(const Bytes& prompt = "bmp-name:") {
    try {
      return console->readAnswer(prompt);
    } catch (const ProcessExit& e) {
      // Only the end of the process is caught; another exception leaves the helper and fails the
      // test.
      exitStatus = e.status;
      return std::nullopt;
    }
  }
};

Bytes repeat(char c, size_t n) {
  return Bytes(n, c);
}

// --- Redirected standard input ---

TEST(ConsoleRedirectedInput, LineEnds) {
  struct Case {
    Bytes input;
    std::vector<Bytes> answers;
  };
  const Case cases[] = {
      {"pic\r", {"pic"}},
      {"pic\n", {"pic"}},
      {"pic\r\nnext\r\n", {"pic", "next"}},  // CR LF is one line end
      {"pic\n\nnext\n", {"pic", "", "next"}},
      {"pic\r\rnext\r", {"pic", "", "next"}},
      {"pic\n\rnext\r", {"pic", "", "next"}},  // LF CR is two
      {"pic\r\n\nnext\r", {"pic", "", "next"}},
      {"\r\nnext\r", {"", "next"}},
  };
  for (const Case& c : cases) {
    // One rig serves all answers of a case, because the CR LF rule spans calls: a line feed left
    // over from the first line would otherwise come back as an empty second answer.
    ConsoleRig rig(false, false);
    rig.host.type(c.input);
    for (const Bytes& expected : c.answers) {
      EXPECT_EQ(rig.answer(), expected) << c.input;
    }
  }
}

TEST(ConsoleRedirectedInput, PromptTypedLineAndLineEndInOutput) {
  ConsoleRig rig(false, false);
  rig.host.type("  pic.bmp  \r\n");
  EXPECT_EQ(rig.answer(), "pic.bmp");
  // The echo keeps the blanks as typed, while the answer has lost them: trimming belongs to the
  // parse and not to the reading.
  EXPECT_EQ(rig.host.output, "bmp-name:  pic.bmp  \r\n");
}

TEST(ConsoleRedirectedInput, TabsFillToTheNextMultipleOfEight) {
  struct Case {
    Bytes input;
    Bytes answer;
  };
  // Stops are counted from the start of the typed line and not from the screen column. With the
  // nine columns of the prompt included, the tab in "a\tb" would give six blanks instead of seven.
  const Case cases[] = {
      {"a\tb\r", "a       b"},
      {"abcdefg\tb\r", "abcdefg b"},
      {"abcdefgh\tb\r", "abcdefgh        b"},
      {"\tb\r", "b"},  // leading blanks are skipped by the parse
      {"a\t\tb\r", "a               b"},
  };
  for (const Case& c : cases) {
    ConsoleRig rig(false, false);
    rig.host.type(c.input);
    EXPECT_EQ(rig.answer(), c.answer) << c.input;
  }
}

TEST(ConsoleRedirectedInput, BellAtTheLimitOf255Bytes) {
  ConsoleRig rig(false, false);
  rig.host.type(repeat('a', 257) + "\r");
  EXPECT_EQ(rig.answer(), repeat('a', 255));
  EXPECT_EQ(std::count(rig.host.output.begin(), rig.host.output.end(), '\a'), 2);
  // The two bytes past 255 are dropped with one bell each, and the line still ends normally at the
  // carriage return.
  EXPECT_EQ(rig.host.output, "bmp-name:" + repeat('a', 255) + "\a\a\r\n");
}

TEST(ConsoleRedirectedInput, TabAtTheLimitRingsForEachMissingBlank) {
  ConsoleRig rig(false, false);
  // 252 is four short of the next stop at 256, and the limit of 255 leaves room for three blanks,
  // so the first bell stands for the fourth.
  rig.host.type(repeat('a', 252) + "\tb\r");  // three of the four blanks fit, then b rings too
  EXPECT_EQ(rig.answer(), repeat('a', 252));  // the trailing blanks go in the parse
  EXPECT_EQ(rig.host.output, "bmp-name:" + repeat('a', 252) + "   \a\a\r\n");
}

TEST(ConsoleRedirectedInput, DoubleByteCharacterAtTheLimitIsRefusedWhole) {
  ConsoleRig rig(false, false);
  // 254 + 2 would make 256. One bell answers for both bytes, and no lone lead byte stays in the
  // line.
  rig.host.type(repeat('a', 254) + "\x82\xa0\r");
  EXPECT_EQ(rig.answer(), repeat('a', 254));
  EXPECT_EQ(rig.host.output, "bmp-name:" + repeat('a', 254) + "\a\r\n");
}

TEST(ConsoleRedirectedInput, DoubleByteCharacterBeforeLineEnd) {
  ConsoleRig rig(false, false);
  rig.host.type("p\x82\r");  // a lead byte right before CR: the CR still ends the line
  EXPECT_EQ(rig.answer(), "p\x82");
}

TEST(ConsoleRedirectedInput, EndOfInputFailsWithReport) {
  // The second input has text but no line end: an unfinished line is not handed out as an answer,
  // it fails just like empty input.
  for (const Bytes& input : {Bytes(""), Bytes("pic")}) {
    ConsoleRig rig(false, false);
    rig.host.type(input);
    EXPECT_EQ(rig.answer(), std::nullopt);
    EXPECT_EQ(rig.exitStatus, 255);
    // A full match, so nothing may be written besides the prompt, the echo and the report. The
    // input goes into the pattern unescaped, which works because it holds no special characters.
    EXPECT_TRUE(std::regex_match(
        rig.host.output,
        std::regex("bmp-name:" + input + "\r\nInput past end of file" + kReportLine)))
        << rig.host.output;
  }
}

TEST(ConsoleRedirectedInput, ControlCBreaksOffWithStatusZero) {
  for (bool stdoutConsole : {false, true}) {
    ConsoleRig rig(false, stdoutConsole);
    // The literal is split because "c" is a hexadecimal digit and would otherwise be read as part
    // of the escape.
    rig.host.type(
        "pi\x03"
        "c\r");
    EXPECT_EQ(rig.answer(), std::nullopt);
    EXPECT_EQ(rig.exitStatus, 0);
    // Standard input is redirected: no closing prompt, no key awaited.
    EXPECT_EQ(rig.host.output, "bmp-name:pi*Break*") << stdoutConsole;
    // The "c" and the carriage return are still queued: the break takes effect at once and does
    // not wait for the line end.
    EXPECT_EQ(rig.host.keys.size(), 2u);
  }
}

TEST(ConsoleRedirectedInput, RedoFromStartAfterMalformedAnswers) {
  ConsoleRig rig(false, false);
  rig.host.type("pic,x\r\n\"my pic\"x\r\n\"my pic\"\r\n");
  EXPECT_EQ(rig.answer(), "my pic");
  // All three lines are read within one call. Each refusal gives an empty row, the message and the
  // prompt again, and only the last line, which parses, is returned.
  EXPECT_EQ(rig.host.output,
            "bmp-name:pic,x\r\n\r\nRedo from start\r\n"
            "bmp-name:\"my pic\"x\r\n\r\nRedo from start\r\n"
            "bmp-name:\"my pic\"\r\n");
}

TEST(ConsoleRedirectedInput, PromptIsPrintedExactly) {
  ConsoleRig rig(false, false);
  rig.host.type("\r");
  EXPECT_EQ(rig.answer("Name? "), "");
  EXPECT_EQ(rig.host.output, "Name? \r\n");
}

// --- Keys from the console, shown on the terminal ---

struct Typed {
  // Queues the keys of one case without the final Enter, which typeAndExpect adds.
  std::function<void(MemoryHost&)> keys;
  Bytes answer;
};

void typeAndExpect(const char* what, const Typed& t) {
  ConsoleRig rig(true, true);
  t.keys(rig.host);
  rig.host.press(Key::Enter);
  EXPECT_EQ(rig.answer(), t.answer) << what;
  // Key input must be switched off again by the time the answer is returned.
  EXPECT_FALSE(rig.host.keyInputActive) << what;
  Screen screen(rig.host.output);
  EXPECT_FALSE(screen.overflowed) << what;
  // No case using this helper reaches the length limit, so a bell here would mean that a harmless
  // key, such as Left at the start, was treated as an error.
  EXPECT_EQ(screen.bells, 0) << what;
}

TEST(ConsoleLineEditor, EditingKeys) {
  using K = Key;
  const std::pair<const char*, Typed> cases[] = {
      {"plain", {[](MemoryHost& h) { h.type("pic"); }, "pic"}},
      {"insert after Left",
       {[](MemoryHost& h) {
          h.type("pc");
          h.press(K::Left);
          h.type("i");
        },
        "pic"}},
      {"insert after Home",
       {[](MemoryHost& h) {
          h.type("ic");
          h.press(K::Home);
          h.type("p");
        },
        "pic"}},
      {"End after Home",
       {[](MemoryHost& h) {
          h.type("pc");
          h.press(K::Home);
          h.press(K::Right);
          h.type("i");
          h.press(K::End);
          h.type(".bmp");
        },
        "pic.bmp"}},
      {"Right stops at the end",
       {[](MemoryHost& h) {
          h.type("pi");
          // The extra presses must neither move past the end nor add a blank; otherwise the "c"
          // would not directly follow "pi".
          h.press(K::Right);
          h.press(K::Right);
          h.type("c");
        },
        "pic"}},
      {"Left stops at the start",
       {[](MemoryHost& h) {
          h.type("ic");
          h.press(K::Left);
          h.press(K::Left);
          h.press(K::Left);
          h.type("p");
        },
        "pic"}},
      {"Backspace",
       {[](MemoryHost& h) {
          h.type("picx");
          h.press(K::Backspace);
        },
        "pic"}},
      {"Backspace in the middle",
       {[](MemoryHost& h) {
          h.type("pixc");
          h.press(K::Left);
          h.press(K::Backspace);
        },
        "pic"}},
      {"Backspace at the start",
       {[](MemoryHost& h) {
          h.type("pic");
          h.press(K::Home);
          h.press(K::Backspace);
        },
        "pic"}},
      {"Delete",
       {[](MemoryHost& h) {
          h.type("xpic");
          h.press(K::Home);
          h.press(K::Delete);
        },
        "pic"}},
      {"Delete at the end",
       {[](MemoryHost& h) {
          h.type("pic");
          h.press(K::Delete);
        },
        "pic"}},
      {"Escape clears",
       {[](MemoryHost& h) {
          h.type("junk");
          // Puts the cursor before the "k", so that Escape has text on both sides to clear. If it
          // cleared only what is left of the cursor, the answer would be "pick".
          h.press(K::Left);
          h.press(K::Escape);
          h.type("pic");
        },
        "pic"}},
      {"Escape then nothing",
       {[](MemoryHost& h) {
          h.type("junk");
          h.press(K::Escape);
        },
        ""}},
      {"ignored keys",
       {[](MemoryHost& h) {
          h.type("pi");
          h.press(K::Ignored);
          h.type("c");
        },
        "pic"}},
      {"Enter with the cursor inside",
       {[](MemoryHost& h) {
          h.type("pic");
          // The whole line is taken, not just the part before the cursor, which here is empty.
          h.press(K::Home);
        },
        "pic"}},
      {"tab to the next multiple of 8", {[](MemoryHost& h) { h.type("ab\tc"); }, "ab      c"}},
      {"answer parsed", {[](MemoryHost& h) { h.type("  pic.bmp  "); }, "pic.bmp"}},
  };
  for (const auto& [what, typed] : cases) typeAndExpect(what, typed);
}

TEST(ConsoleLineEditor, DoubleByteCharactersAreOneUnit) {
  using K = Key;
  const Bytes a = "\x82\xa0", i = "\x82\xa2", u = "\x82\xa4";
  const std::pair<const char*, Typed> cases[] = {
      {"typed whole", {[&](MemoryHost& h) { h.type(a + i); }, a + i}},
      {"Left over one",
       {[&](MemoryHost& h) {
          h.type(a + i);
          h.press(K::Left);
          h.type("x");
        },
        a + "x" + i}},
      {"Right over one",
       {[&](MemoryHost& h) {
          h.type(a + i);
          h.press(K::Home);
          h.press(K::Right);
          h.type("x");
        },
        a + "x" + i}},
      {"Backspace removes both bytes",
       {[&](MemoryHost& h) {
          h.type(a + i + u);
          h.press(K::Left);
          h.press(K::Backspace);
        },
        a + u}},
      {"Delete removes both bytes",
       {[&](MemoryHost& h) {
          h.type(a + i + u);
          h.press(K::Home);
          h.press(K::Right), h.press(K::Delete);
        },
        a + u}},
      // A second byte that looks like a lead byte or a backslash is still part of its character.
      {"second byte in the lead range",
       {[&](MemoryHost& h) {
          // The byte before the cursor does not tell where a character starts when it could itself
          // be a lead byte. A step of a single byte would put the "y" between the two bytes of the
          // pair.
          h.type("\x81\x81x");
          h.press(K::Left);
          h.press(K::Left), h.type("y");
        },
        "y\x81\x81x"}},
      {"second byte 0x5C",
       {[&](MemoryHost& h) {
          h.type("\x95\x5c");
          // One key press removes both bytes; a lead byte left behind would show up in front of
          // "ok".
          h.press(K::Backspace);
          h.type("ok");
        },
        "ok"}},
  };
  for (const auto& [what, typed] : cases) typeAndExpect(what, typed);
}

TEST(ConsoleLineEditor, LimitOf255BytesRingsTheBell) {
  ConsoleRig rig(true, true);
  // With the prompt this fills 264 columns, so the overflow check below also covers wrapping over
  // four rows.
  rig.host.type(repeat('a', 255));
  rig.host.type("b");
  rig.host.press(Key::Backspace);
  rig.host.type("c");  // room again after the deletion
  rig.host.type("d");
  rig.host.press(Key::Enter);
  EXPECT_EQ(rig.answer(), repeat('a', 254) + "c");
  Screen screen(rig.host.output);
  EXPECT_EQ(screen.bells, 2);
  EXPECT_FALSE(screen.overflowed);
}

TEST(ConsoleLineEditor, DoubleByteCharacterThatWouldPassTheLimit) {
  ConsoleRig rig(true, true);
  // The pair would make 256 bytes and is refused with the one bell expected below. That "b" is
  // then accepted shows that the refused character used up no room.
  rig.host.type(repeat('a', 254) + "\x82\xa0");
  rig.host.press(Key::Home);
  rig.host.type("b");  // exactly 255
  rig.host.press(Key::Enter);
  EXPECT_EQ(rig.answer(), "b" + repeat('a', 254));
  EXPECT_EQ(Screen(rig.host.output).bells, 1);
}

TEST(ConsoleLineEditor, ScreenShowsTheAnswerWrappedAt80Columns) {
  ConsoleRig rig(true, true);
  rig.host.type(repeat('a', 75));  // 9 + 75 columns: 4 go to the second row
  rig.host.press(Key::Home);
  // Inserting at the start pushes a character over the row boundary, so the editor has to redraw
  // both rows.
  rig.host.type("X");
  rig.host.press(Key::End);
  rig.host.type("Z");
  rig.host.press(Key::Enter);
  Bytes answer = "X" + repeat('a', 75) + "Z";
  EXPECT_EQ(rig.answer(), answer);
  Screen screen(rig.host.output);
  EXPECT_FALSE(screen.overflowed);
  // The prompt takes 9 of the 80 columns, leaving 71 for the answer; the other 6 of its 77
  // characters belong on the second row.
  EXPECT_EQ(screen.row(0), "bmp-name:" + answer.substr(0, 71));
  EXPECT_EQ(screen.row(1), answer.substr(71));
  EXPECT_EQ(screen.rowCount(), 2);
}

TEST(ConsoleLineEditor, DoubleByteCharacterAtTheLastColumnGoesToTheNextRow) {
  ConsoleRig rig(true, true);
  const Bytes kanji = "\x8a\xbf";
  rig.host.type(repeat('a', 70) + kanji + "z");  // 9 + 70 = 79: one column left on the row
  rig.host.press(Key::Home);
  // Now 9 + 69 = 78 columns are used and the double-byte character would fit on the first row. The
  // "b" typed next forces it down again, and neither step may leave remains on the screen.
  rig.host.press(Key::Delete);
  rig.host.type("b");  // the edit keeps the layout
  rig.host.press(Key::Enter);
  EXPECT_EQ(rig.answer(), "b" + repeat('a', 69) + kanji + "z");
  Screen screen(rig.host.output);
  EXPECT_FALSE(screen.overflowed);
  // The unused last column is blank, or never written, and row() trims it either way.
  EXPECT_EQ(screen.row(0), "bmp-name:b" + repeat('a', 69));
  EXPECT_EQ(screen.row(1), kanji + "z");
}

TEST(ConsoleLineEditor, OutputAfterTheAnswerStartsOnTheNextRow) {
  ConsoleRig rig(true, true);
  rig.host.type(repeat('a', 100));
  // Leaves the cursor on the first row while the text reaches into the second. A line end written
  // from there would let "next" overwrite the tail of the answer.
  rig.host.press(Key::Home);
  rig.host.press(Key::Enter);
  EXPECT_EQ(rig.answer(), repeat('a', 100));
  rig.console->printText("next");
  Screen screen(rig.host.output);
  EXPECT_EQ(screen.row(0), "bmp-name:" + repeat('a', 71));
  EXPECT_EQ(screen.row(1), repeat('a', 29));
  EXPECT_EQ(screen.row(2), "next");
}

TEST(ConsoleLineEditor, RedoFromStartWithAnEmptyRow) {
  ConsoleRig rig(true, true);
  // The comma makes the parse refuse the line, so the editor runs a second time within the same
  // call and must start with an empty line.
  rig.host.type("pic ,");
  rig.host.press(Key::Enter);
  rig.host.type("pic");
  rig.host.press(Key::Enter);
  EXPECT_EQ(rig.answer(), "pic");
  Screen screen(rig.host.output);
  EXPECT_EQ(screen.row(0), "bmp-name:pic ,");
  EXPECT_EQ(screen.row(1), "");
  EXPECT_EQ(screen.row(2), "Redo from start");
  EXPECT_EQ(screen.row(3), "bmp-name:pic");
}

TEST(ConsoleLineEditor, BreakAtTheEndOfTheLineThenClosingPrompt) {
  ConsoleRig rig(true, true);
  rig.host.type("pic");
  // The cursor stands on the "p" when the break comes; the marker must still go behind the text
  // and not over it.
  rig.host.press(Key::Home);
  rig.host.press(Key::Break);
  rig.host.type("k");  // the key for the closing prompt
  rig.host.type("left over");
  EXPECT_EQ(rig.answer(), std::nullopt);
  EXPECT_EQ(rig.exitStatus, 0);
  EXPECT_FALSE(rig.host.keyInputActive);
  EXPECT_EQ(rig.host.keys.size(), 9u);  // exactly one key was read
  Screen screen(rig.host.output);
  EXPECT_EQ(screen.row(0), "bmp-name:pic*Break*");
  EXPECT_EQ(screen.row(1), "Hit any key to return to system");
  EXPECT_EQ(screen.rowCount(), 2);
  // Compared as raw bytes because the Screen cannot show the line end after the closing prompt.
  const Bytes tail = "*Break*\r\nHit any key to return to system\r\n";
  ASSERT_GE(rig.host.output.size(), tail.size());
  EXPECT_EQ(rig.host.output.substr(rig.host.output.size() - tail.size()), tail);
}

TEST(ConsoleLineEditor, BreakWithOutputRedirectedHasNoClosingPrompt) {
  ConsoleRig rig(true, false);
  rig.host.type("pic");
  rig.host.press(Key::Left);
  rig.host.press(Key::Break);
  rig.host.type("k");
  EXPECT_EQ(rig.answer(), std::nullopt);
  EXPECT_EQ(rig.exitStatus, 0);
  EXPECT_EQ(rig.host.output, "bmp-name:pic*Break*");
  // The "k" is still queued: without the closing prompt no key is waited for.
  EXPECT_EQ(rig.host.keys.size(), 1u);
}

TEST(ConsoleLineEditor, OutputRedirectedGetsTheFinishedLineOnly) {
  ConsoleRig rig(true, false);
  rig.host.type("pc");
  rig.host.press(Key::Left);
  rig.host.type("i");
  rig.host.press(Key::Enter);
  EXPECT_EQ(rig.answer(), "pic");
  // No cursor sequences and no trace of the first state "pc": the edits stay in memory until
  // Enter.
  EXPECT_EQ(rig.host.output, "bmp-name:pic\r\n");
}

TEST(ConsoleLineEditor, EndOfInputFailsWithReport) {
  ConsoleRig rig(true, false);
  rig.host.type("pic");
  EXPECT_EQ(rig.answer(), std::nullopt);
  EXPECT_EQ(rig.exitStatus, 255);
  // Key input has to be switched off on the failing path too, not only after Enter.
  EXPECT_FALSE(rig.host.keyInputActive);
  // A search instead of a full match: what stands before the report is left open here.
  EXPECT_TRUE(std::regex_search(rig.host.output,
                                std::regex("\r\nInput past end of file" + Bytes(kReportLine))))
      << rig.host.output;
}

// --- Printing ---

TEST(ConsoleScreenOutput, WrapsAt80Columns) {
  struct Case {
    Bytes text;
    Bytes written;
  };
  const Bytes kanji = "\x8a\xbf";
  // The line end is written only when the next character needs it, so exactly 80 columns end
  // without one, and 160 columns plus "b" give two. A double-byte character needs two free columns
  // and otherwise moves down whole.
  const Case cases[] = {
      {repeat('a', 80), repeat('a', 80)},  // the last column is used
      {repeat('a', 85), repeat('a', 80) + "\r\n" + repeat('a', 5)},
      {repeat('a', 79) + kanji, repeat('a', 79) + "\r\n" + kanji},  // one column left: blank
      {repeat('a', 78) + kanji + "b", repeat('a', 78) + kanji + "\r\nb"},
      {repeat('a', 80) + "\a", repeat('a', 80) + "\a"},  // the bell takes no column
      {repeat('a', 160) + "b", repeat('a', 80) + "\r\n" + repeat('a', 80) + "\r\nb"},
  };
  for (const Case& c : cases) {
    ConsoleRig rig(true, true);
    rig.console->printText(c.text);
    EXPECT_EQ(rig.host.output, c.written) << c.text.size();
  }
}

TEST(ConsoleScreenOutput, ColumnCarriesAcrossItemsAndLineEndsReset) {
  ConsoleRig rig(true, true);
  rig.console->printText(repeat('a', 70));
  // Ten columns are left after the 70, so on a terminal a number is split between its digits like
  // any other text.
  rig.console->printNumber(-1234567890);  // "-1234567890 ": 12 columns, two on the next row
  rig.console->endLine();
  // Fits without a break only if endLine set the column back to 0; counting on from column 2 would
  // break the row after 78 characters.
  rig.console->printText(repeat('b', 80));
  EXPECT_EQ(rig.host.output, repeat('a', 70) + "-123456789\r\n0 \r\n" + repeat('b', 80));
}

TEST(ConsoleRedirectedOutput, LineEndBeforeAnItemOnlyPastTheWidth) {
  struct Case {
    size_t first;
    bool lineEndAdded;
  };
  // The width is looked at before an item and never inside one. Exactly 80 still lets the next
  // item follow; from 81 on it starts a new line, and the 200 bytes themselves stay in one piece.
  const Case cases[] = {{79, false}, {80, false}, {81, true}, {200, true}};
  for (const Case& c : cases) {
    ConsoleRig rig(false, false);
    rig.console->printText(repeat('a', c.first));
    rig.console->printText("b");
    EXPECT_EQ(rig.host.output, repeat('a', c.first) + (c.lineEndAdded ? "\r\n" : "") + "b")
        << c.first;
  }
}

TEST(ConsoleRedirectedOutput, ItemsAreNeverBrokenAndNumbersCountToo) {
  ConsoleRig rig(false, false);
  const Bytes kanji = "\x8a\xbf";
  rig.console->printText(repeat('a', 79) + kanji + repeat('c', 10));  // one item, unbroken
  rig.console->printNumber(5);                                        // column 91: a line end first
  // The added line end restarted the count, so this number stands at column 3 and follows
  // directly. Its leading blank and the trailing one of the 5 make the two blanks in the output.
  rig.console->printNumber(6);
  rig.console->endLine();
  rig.console->printText("x");
  EXPECT_EQ(rig.host.output, repeat('a', 79) + kanji + repeat('c', 10) + "\r\n 5  6 \r\nx");
}

TEST(ConsoleRedirectedOutput, RatioFieldLine) {
  ConsoleRig rig(false, false);
  rig.console->printText("[");
  // The call adds the closing "%] )" and the line end itself. A value too wide for five
  // characters, such as -123.4, carries an extra "%" in front in addition to the closing one.
  rig.console->printRatioField(37.55);
  rig.console->printRatioField(-123.4);
  EXPECT_EQ(rig.host.output, "[ 37.6%] )\r\n%-123.4%] )\r\n");
}

TEST(ConsoleProgramEnd, EndProgramPrintsNothingAndExitsZero) {
  ConsoleRig rig(false, false);
  // If endProgram returned normally, the status would stay empty and the comparison with 0 would
  // fail.
  try {
    rig.console->endProgram();
  } catch (const ProcessExit& e) {
    rig.exitStatus = e.status;
  }
  EXPECT_EQ(rig.exitStatus, 0);
  EXPECT_EQ(rig.host.output, "");
}

TEST(ConsoleEnvironment, ReadsThroughTheHost) {
  ConsoleRig rig(false, false);
  // The host is filled after the console was built, so the test also shows that these values are
  // read at the call and not kept from construction.
  rig.host.tail = "  Foo.bmp";
  rig.host.env = {"tmp=x", "TMP=C:\\WORK"};
  rig.host.time = {23, 59, 59, 50};
  EXPECT_EQ(rig.console->commandTail(), "FOO.BMP");
  EXPECT_EQ(rig.console->environmentValue("TMP"), "C:\\WORK");
  EXPECT_EQ(rig.console->environmentValue("USER"), "");
  EXPECT_EQ(rig.console->timeStamp(), "24:00:00");
}

}  // namespace
}  // namespace veldrix
