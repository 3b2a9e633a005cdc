/*
 * Joins the arguments front to back, so even an empty argument leaves its blank.
 */
#include "dos/command_tail.h"

namespace veldrix {

Bytes commandTailOf(const std::vector<Bytes>& arguments) {
  Bytes tail;
  for (const Bytes& argument : arguments) {
    tail += ' ';
    tail += argument;
  }
  return tail;
}

}  // namespace veldrix
