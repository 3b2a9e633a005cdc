#include "console/console.h"

#include <cstdlib>
#include <deque>
#include <optional>

#include "console/answer_line.h"
#include "console/console_format.h"
#include "dos/shift_jis.h"
#include "fileslots/failure_report.h"

namespace veldrix {

namespace {

// A cursor movement of the terminal: n rows up ('A') or n columns right ('C').
Bytes cursorMove(int n, char direction) {
  return "\x1b[" + std::to_string(n) + direction;
}

}  // namespace

Console::Console(Host& host, FileSlots& slots)
    : host_(host),
      slots_(slots),
      stdinRedirected_(!host.stdinIsConsole()),
      stdoutRedirected_(!host.stdoutIsConsole()) {}

Bytes Console::commandTail() {
  return normaliseCommandTail(host_.commandTail());
}

Bytes Console::environmentValue(const Bytes& name) {
  return findEnvironmentValue(host_.environment(), name);
}

Bytes Console::timeStamp() {
  return formatTimeStamp(host_.timeOfDay());
}

// Every byte the console prints goes out here: held file writes first, so that whatever the
// program wrote is in the files when a line appears.
void Console::write(const Bytes& bytes) {
  slots_.flushAll();
  host_.writeOutput(bytes);
}

void Console::put(const Bytes& bytes) {
  if (stdoutRedirected_) {
    write(bytes);
    column_ += static_cast<int>(bytes.size());
    return;
  }
  Bytes out;
  for (size_t i = 0; i < bytes.size();) {
    Bytes character = bytes.substr(i, unitLength(bytes, i));
    i += character.size();
    int width = screenColumns(character);
    // A character that would pass the last column goes to the next row; a double-byte
    // character that finds one column left leaves it blank.
    if (width > 0 && column_ + width > kScreenWidth) {
      out += "\r\n";
      column_ = shownColumn_ = 0;
    }
    out += character;
    column_ += width;
    shownColumn_ += host_.consoleColumns(character);
  }
  write(out);
}

void Console::beforePrintedItem() {
  // Redirected output breaks a line only once it has already passed the screen width.
  if (stdoutRedirected_ && column_ > kScreenWidth) endLine();
}

void Console::printText(const Bytes& text) {
  beforePrintedItem();
  put(text);
}

void Console::printNumber(int32_t n) {
  beforePrintedItem();
  put(formatNumber(n));
}

void Console::endLine() {
  write("\r\n");
  column_ = shownColumn_ = 0;
}

void Console::printRatioField(double value) {
  beforePrintedItem();
  put(formatRatioField(value) + "%] )");
  endLine();
}

Bytes Console::readAnswer(const Bytes& prompt) {
  for (;;) {
    printText(prompt);
    std::optional<Bytes> answer = parseAnswer(typeLine());
    if (answer) return *answer;
    endLine();
    printText("Redo from start");
    endLine();
  }
}

void Console::endProgram() {
  slots_.closeAll();
  host_.exitProcess(0);
  std::abort();  // a host's exit does not return
}

void Console::bell() {
  write("\a");
}

Bytes Console::typeLine() {
  if (stdinRedirected_) return typeRedirectedLine();
  return typeLineOnScreen(!stdoutRedirected_);
}

// Redirected input: every byte is a typed key. A carriage return ends the line, and so does a
// line feed that does not follow one; a tab becomes blanks up to the next multiple of 8.
Bytes Console::typeRedirectedLine() {
  Bytes line;
  std::deque<Key> pending;
  auto next = [&]() {
    if (pending.empty()) return host_.readKey();
    Key k = pending.front();
    pending.pop_front();
    return k;
  };
  auto type = [&](const Bytes& character) {
    if (line.size() + character.size() > kAnswerLimit) return bell();
    line += character;
    put(character);
  };
  for (;;) {
    Key key = next();
    if (key.kind == Key::EndOfInput) slots_.fail(kInputPastEndOfFile);
    unsigned char byte = key.byte;
    bool afterReturn = lastInputWasReturn_;
    lastInputWasReturn_ = byte == '\r';
    if (byte == '\r') break;
    if (byte == '\n') {
      if (afterReturn) continue;
      break;
    }
    if (byte == 0x03) breakOff(line, false);
    if (byte == '\t') {
      for (size_t n = 8 - line.size() % 8; n > 0; --n) type(" ");
    } else if (isLeadByte(byte)) {
      Key second = next();
      if (second.kind == Key::Char && second.byte != '\r' && second.byte != '\n') {
        type(Bytes{static_cast<char>(byte), static_cast<char>(second.byte)});
      } else {
        type(Bytes(1, static_cast<char>(byte)));
        pending.push_back(second);
      }
    } else {
      type(Bytes(1, static_cast<char>(byte)));
    }
  }
  endLine();
  return line;
}

// Keys from the console. With `showEdits` the line is kept up to date on the screen; otherwise
// (standard output redirected) it is written once, when Enter ends it.
Bytes Console::typeLineOnScreen(bool showEdits) {
  AnswerLine line(kAnswerLimit);
  answerColumn_ = column_;
  answerShown_ = shownColumn_;
  cursorRow_ = 0;
  host_.beginKeyInput();
  std::optional<Key> pending;
  for (;;) {
    Key key = pending ? *pending : host_.readKey();
    pending.reset();
    bool changed = true;
    switch (key.kind) {
      case Key::Char:
        if (key.byte == '\t') {
          for (size_t n = 8 - line.cursor() % 8; n > 0; --n) {
            if (!line.insert(" ")) bell();
          }
        } else {
          Bytes character(1, static_cast<char>(key.byte));
          if (isLeadByte(key.byte)) {
            Key second = host_.readKey();
            if (second.kind == Key::Char) {
              character += static_cast<char>(second.byte);
            } else {
              pending = second;
            }
          }
          if (!line.insert(character)) bell(), changed = false;
        }
        break;
      case Key::Left: line.left(); break;
      case Key::Right: line.right(); break;
      case Key::Home: line.home(); break;
      case Key::End: line.end(); break;
      case Key::Backspace: line.backspace(); break;
      case Key::Delete: line.deleteAtCursor(); break;
      case Key::Escape: line.clear(); break;
      case Key::Enter:
        host_.endKeyInput();
        if (showEdits) {
          redraw(line.text(), line.text().size());
        } else {
          put(line.text());
        }
        endLine();
        return line.text();
      case Key::Break: host_.endKeyInput(); breakOff(line.text(), showEdits);
      case Key::EndOfInput: host_.endKeyInput(); slots_.fail(kInputPastEndOfFile);
      case Key::Ignored: changed = false; break;
    }
    if (changed && showEdits) redraw(line.text(), line.cursor());
  }
}

// Ctrl+C: "*Break*" at the end of the answer line, then the end of the program with status 0.
void Console::breakOff(const Bytes& line, bool onScreen) {
  if (onScreen) {
    redraw(line, line.size());
  } else if (!stdinRedirected_) {
    put(line);  // typed without being shown
  }
  put("*Break*");
  closingPrompt(host_);
  slots_.closeAll();
  host_.exitProcess(0);
  std::abort();  // a host's exit does not return
}

// Rewrites the answer from its first character and puts the terminal cursor at `cursor`.
void Console::redraw(const Bytes& text, size_t cursor) {
  Bytes out;
  if (cursorRow_ > 0) out += cursorMove(cursorRow_, 'A');
  out += "\r";
  if (answerShown_ > 0) out += cursorMove(answerShown_, 'C');
  out += "\x1b[J";  // clear to the end of the screen
  Position at{0, answerColumn_, answerShown_};
  Position target{-1, 0, 0};
  for (size_t i = 0; i < text.size();) {
    Bytes character = text.substr(i, unitLength(text, i));
    int width = screenColumns(character);
    if (width > 0 && at.column + width > kScreenWidth) {
      out += "\r\n";
      at = {at.row + 1, 0, 0};
    }
    if (i == cursor) target = at;
    out += character;
    at.column += width;
    at.shown += host_.consoleColumns(character);
    i += character.size();
  }
  if (target.row < 0) target = at;
  if (at.row > target.row) out += cursorMove(at.row - target.row, 'A');
  out += "\r";
  if (target.shown > 0) out += cursorMove(target.shown, 'C');
  write(out);
  cursorRow_ = target.row;
  column_ = target.column;
  shownColumn_ = target.shown;
}

}  // namespace veldrix
