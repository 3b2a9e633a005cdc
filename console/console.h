// Console: where the program meets the user. It reads the command tail and the environment,
// prints texts, numbers, time stamps and the ratio field, asks for an answer at a prompt with a
// one-line editor, and ends the program.
//
// The screen is 80 columns wide; a Shift-JIS double-byte character takes two columns and is
// never split between rows. The program wraps lines itself, so a wider terminal shows the same
// rows. A terminal may show some double-byte characters in one column (the host says which):
// the rows stay as they are, and the line editor puts the cursor by the terminal's columns.
// When standard output is redirected, every byte goes out unchanged and line ends are CR LF.
#pragma once

#include <cstdint>

#include "fileslots/file_slots.h"
#include "host/host.h"

namespace veldrix {

class Console {
 public:
  static constexpr int kScreenWidth = 80;
  static constexpr size_t kAnswerLimit = 255;

  Console(Host& host, FileSlots& slots);

  Bytes commandTail();
  Bytes environmentValue(const Bytes& name);
  Bytes timeStamp();
  void printText(const Bytes& text);
  void printNumber(int32_t n);
  void endLine();
  // The ratio field, then "%] )" and a line end.
  void printRatioField(double value);
  // Prints the prompt, lets the user type one line and returns the answer; asks again after a
  // malformed answer. Ctrl+C ends the program with "*Break*".
  Bytes readAnswer(const Bytes& prompt);
  [[noreturn]] void endProgram();

 private:
  struct Position {
    int row;
    int column;  // on the 80-column screen, which decides where rows break
    int shown;   // on the terminal, where the cursor goes
  };

  void write(const Bytes& bytes);
  // Writes bytes and keeps the column (screen) or the count since the last line end.
  void put(const Bytes& bytes);
  void beforePrintedItem();
  Bytes typeLine();
  Bytes typeRedirectedLine();
  Bytes typeLineOnScreen(bool showEdits);
  [[noreturn]] void breakOff(const Bytes& line, bool onScreen);
  void redraw(const Bytes& line, size_t cursor);
  void bell();

  Host& host_;
  FileSlots& slots_;
  bool stdinRedirected_;
  bool stdoutRedirected_;
  int column_ = 0;                   // screen column, or characters since the last line end
  int shownColumn_ = 0;              // the terminal cursor's column (screen output only)
  bool lastInputWasReturn_ = false;  // redirected input: an LF right after CR is no line end
  // The line editor's view of the answer on the screen.
  int answerColumn_ = 0;  // where the answer starts
  int answerShown_ = 0;   // the same on the terminal
  int cursorRow_ = 0;     // the terminal cursor's row, counted from the answer's first row
};

}  // namespace veldrix
