/*
 * Edits a line of Shift-JIS bytes around a cursor kept on a character boundary, which holds as
 * long as insert is given whole characters.
 */
#include "console/answer_line.h"

#include "dos/shift_jis.h"

namespace veldrix {

bool AnswerLine::insert(const Bytes& character) {
  if (text_.size() + character.size() > limit_) return false;
  text_.insert(cursor_, character);
  cursor_ += character.size();
  return true;
}

size_t AnswerLine::previousStart() const {
  size_t start = 0;
  // Walks from the front because a trail byte can look like a character of its own. With "a", one
  // double-byte character and the cursor at 3, `start` ends at 1.
  for (size_t i = 0; i < cursor_; i += unitLength(text_, i)) start = i;
  return start;
}

void AnswerLine::left() {
  if (cursor_ > 0) cursor_ = previousStart();
}

void AnswerLine::right() {
  if (cursor_ < text_.size()) cursor_ += unitLength(text_, cursor_);
}

void AnswerLine::backspace() {
  if (cursor_ == 0) return;
  size_t start = previousStart();
  text_.erase(start, cursor_ - start);
  cursor_ = start;
}

void AnswerLine::deleteAtCursor() {
  if (cursor_ < text_.size()) text_.erase(cursor_, unitLength(text_, cursor_));
}

void AnswerLine::clear() {
  text_.clear();
  cursor_ = 0;
}

}  // namespace veldrix
