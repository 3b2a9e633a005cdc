// The console on a terminal that shows some double-byte characters in one column, as a UTF-8
// terminal shows "é" carried in a user-defined code: rows break as on the PC-98 screen, and the
// line editor's cursor stands where the terminal shows the text.
#include <gtest/gtest.h>

#include <optional>

#include "console/answer_line.h"
#include "console/console.h"
#include "host/memory_host.h"

namespace veldrix {
namespace {

const Bytes kNarrow = "\xF0\x40";  // a user-defined code: one column on this terminal
const Bytes kKanji = "\x8A\x47";   // two columns everywhere
const Bytes kPrompt = "bmp-name:";

// A memory host whose terminal shows user-defined codes in one column, and which notes how much
// output there was each time a key was read.
class NarrowTerminalHost : public MemoryHost {
 public:
  int consoleColumns(const Bytes& character) override {
    unsigned char lead = character[0];
    if (character.size() == 2 && lead >= 0xF0 && lead <= 0xF9) return 1;
    return screenColumns(character);
  }
  Key readKey() override {
    outputAtKey.push_back(output.size());
    return MemoryHost::readKey();
  }
  std::vector<size_t> outputAtKey;
};

// What the terminal shows after some output: each character in the columns the host gives it,
// and where the cursor is. Knows CR, LF, the bell, ESC [ n A, ESC [ n C and ESC [ J.
class TerminalScreen {
 public:
  TerminalScreen(NarrowTerminalHost& host, const Bytes& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      unsigned char c = bytes[i];
      if (c == 0x1B) {
        i = escape(bytes, i + 1);
        continue;
      }
      Bytes character = bytes.substr(i, unitLength(bytes, i));
      i += character.size();
      if (c == '\r') {
        column = 0;
      } else if (c == '\n') {
        ++row;
      } else if (c != '\a') {
        put(character, host.consoleColumns(character));
      }
    }
  }

  // The characters of a row, left to right.
  Bytes text(int r) const {
    Bytes out;
    if (r < static_cast<int>(rows_.size())) {
      for (const Bytes& cell : rows_[r]) out += cell;
    }
    return out;
  }

  int row = 0;
  int column = 0;
  bool overflowed = false;

 private:
  std::vector<Bytes>& cells(int r) {
    if (r >= static_cast<int>(rows_.size())) rows_.resize(r + 1);
    return rows_[r];
  }
  void put(const Bytes& character, int width) {
    if (column + width > Console::kScreenWidth) overflowed = true;
    std::vector<Bytes>& line = cells(row);
    if (static_cast<int>(line.size()) < column + width) line.resize(column + width);
    line[column] = character;
    for (int k = 1; k < width; ++k) line[column + k].clear();  // the rest of a wide character
    column += width;
  }
  size_t escape(const Bytes& bytes, size_t i) {
    EXPECT_EQ(bytes[i], '[');
    int n = 0;
    for (++i; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
      n = n * 10 + (bytes[i] - '0');
    }
    switch (bytes[i]) {
      case 'A': row -= n; break;
      case 'C': column += n; break;
      case 'J':
        cells(row).resize(std::min<size_t>(cells(row).size(), column));
        rows_.resize(row + 1);
        break;
      default: ADD_FAILURE() << "unexpected sequence " << bytes[i];
    }
    return i + 1;
  }

  std::vector<std::vector<Bytes>> rows_;
};

// One step of typing: the keys, and where the cursor must then stand on the terminal.
struct Step {
  std::optional<Key::Kind> key;  // a key, or else `text` typed
  Bytes text;
  int row;
  int column;
};

struct Rig {
  NarrowTerminalHost host;
  std::optional<FileSlots> slots;
  std::optional<Console> console;

  Rig() {
    host.stdinConsole = host.stdoutConsole = true;
    slots.emplace(host);
    console.emplace(host, *slots);
  }

  // Types the steps and Enter; checks the cursor after every step; returns the answer.
  Bytes type(const std::vector<Step>& steps, const Bytes& prompt = kPrompt) {
    std::vector<size_t> firstKey;  // the index of each step's first key
    for (const Step& step : steps) {
      firstKey.push_back(host.keys.size());
      if (step.key) {
        host.press(*step.key);
      } else {
        host.type(step.text);
      }
    }
    firstKey.push_back(host.keys.size());
    host.press(Key::Enter);
    Bytes answer = console->readAnswer(prompt);
    for (size_t s = 0; s < steps.size(); ++s) {
      // What was on the terminal when the key after the step was read.
      TerminalScreen screen(host, host.output.substr(0, host.outputAtKey[firstKey[s + 1]]));
      EXPECT_FALSE(screen.overflowed) << "step " << s;
      EXPECT_EQ(screen.row, steps[s].row) << "step " << s;
      EXPECT_EQ(screen.column, steps[s].column) << "step " << s;
    }
    return answer;
  }
};

Step typed(const Bytes& text, int row, int column) {
  return {std::nullopt, text, row, column};
}
Step pressed(Key::Kind key, int row, int column) {
  return {key, "", row, column};
}

TEST(ConsoleNarrowCharacters, CursorStandsWhereTheTerminalShowsTheText) {
  Rig rig;
  Bytes answer = rig.type({
      typed("a", 0, 10),
      typed(kNarrow, 0, 11),
      typed(kNarrow, 0, 12),
      typed(kKanji, 0, 14),
      typed("b", 0, 15),
      pressed(Key::Left, 0, 14),
      pressed(Key::Left, 0, 12),
      pressed(Key::Left, 0, 11),
      pressed(Key::Right, 0, 12),
      pressed(Key::Home, 0, 9),
      pressed(Key::Delete, 0, 9),
      pressed(Key::Right, 0, 10),
      pressed(Key::End, 0, 14),
      pressed(Key::Backspace, 0, 13),
      pressed(Key::Backspace, 0, 11),
      typed("c", 0, 12),
  });
  EXPECT_EQ(answer, kNarrow + kNarrow + "c");
  TerminalScreen screen(rig.host, rig.host.output);
  EXPECT_EQ(screen.text(0), kPrompt + kNarrow + kNarrow + "c");
}

TEST(ConsoleNarrowCharacters, RowsBreakAsOnThePc98Screen) {
  Rig rig;
  Bytes narrow35;
  for (int n = 0; n < 35; ++n) narrow35 += kNarrow;
  // 9 + 35 x 2 = 79 screen columns: the next double-byte character goes to the second row,
  // although the terminal shows only 44 columns on the first.
  Bytes answer = rig.type({
      typed(narrow35, 0, 44),
      typed(kNarrow, 1, 1),
      typed("x", 1, 2),
      pressed(Key::Left, 1, 1),
      pressed(Key::Left, 1, 0),
      pressed(Key::Left, 0, 43),
      pressed(Key::Home, 0, 9),
      typed("yz", 0, 11),  // the last character of the first row moves down
      pressed(Key::End, 1, 3),
  });
  EXPECT_EQ(answer, "yz" + narrow35 + kNarrow + "x");
  rig.console->printText("next");
  TerminalScreen screen(rig.host, rig.host.output);
  EXPECT_EQ(screen.text(0), kPrompt + "yz" + narrow35.substr(0, 68));
  EXPECT_EQ(screen.text(1), kNarrow + kNarrow + "x");
  EXPECT_EQ(screen.text(2), "next");
}

TEST(ConsoleNarrowCharacters, AnswerAfterAPromptWithNarrowCharacters) {
  Rig rig;
  // The prompt takes 5 columns of the PC-98 screen and 3 of the terminal.
  Bytes answer = rig.type({typed("ab", 0, 5), pressed(Key::Home, 0, 3)}, "p" + kNarrow + kNarrow);
  EXPECT_EQ(answer, "ab");
}

TEST(ConsoleNarrowCharacters, PrintedTextWrapsByThePc98Screen) {
  Rig rig;
  Bytes text;
  for (int n = 0; n < 41; ++n) text += kNarrow;
  rig.console->printText(text);
  // The same rows as on the PC-98: 40 characters, then one.
  Bytes expected = text.substr(0, 80) + "\r\n" + kNarrow;
  EXPECT_EQ(rig.host.output, expected);
}

}  // namespace
}  // namespace veldrix
