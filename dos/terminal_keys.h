// Keys from the console. The host hands over the bytes it reads (outside bytes: UTF-8 on a UTF-8
// system); here the bytes of each character are gathered until it is complete and become its
// inside bytes, and, when standard input is a terminal, control bytes and the escape sequences
// of the cursor keys become Keys. A redirected standard input gives each byte as a Char key.
#pragma once

#include <cstddef>

#include "dos/dos_types.h"
#include "dos/outside_charset.h"

namespace veldrix {

// The bytes of standard input, as the host reads them.
class KeyboardBytes {
 public:
  virtual ~KeyboardBytes() = default;
  // The next byte, waiting for it; -1 at the end of input.
  virtual int readByte() = 0;
  // Whether a byte is waiting, or arrives within `milliseconds`.
  virtual bool byteWithin(int milliseconds) = 0;
};

class KeyReader {
 public:
  // How long a terminal may take between the bytes of one character or one key's sequence.
  static constexpr int kSameKeyMilliseconds = 50;

  KeyReader(KeyboardBytes& bytes, OutsideCharset& charset, bool terminal)
      : bytes_(bytes), input_(charset), terminal_(terminal) {}

  Key readKey();
  // Forgets the bytes read and not yet taken as keys (keys thrown away before a prompt).
  void clear();

 private:
  int readInsideByte();
  bool inputWaiting(int milliseconds);
  Key readTerminalKey();

  KeyboardBytes& bytes_;
  ConsoleInputConverter input_;
  bool terminal_;
  Bytes keys_;  // inside bytes converted from the input and not yet read
  size_t keysNext_ = 0;
};

}  // namespace veldrix
