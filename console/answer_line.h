// The line being typed at a prompt: at most 255 bytes, a cursor between characters, and the
// usual one-line editing. A double-byte character moves and is deleted as one unit.
#pragma once

#include <vector>

#include "host/host.h"

namespace veldrix {

class AnswerLine {
 public:
  explicit AnswerLine(size_t limit) : limit_(limit) {}

  const Bytes& text() const { return text_; }
  size_t cursor() const { return cursor_; }

  // Inserts one character at the cursor; false (and no change) when the line would grow past
  // its limit.
  bool insert(const Bytes& character);
  void left();
  void right();
  void home() { cursor_ = 0; }
  void end() { cursor_ = text_.size(); }
  void backspace();
  void deleteAtCursor();
  void clear();

 private:
  size_t previousStart() const;

  size_t limit_;
  Bytes text_;
  size_t cursor_ = 0;
};

}  // namespace veldrix
