// The command tail: the text after the program name, as MS-DOS hands it to a program.
#pragma once

#include <vector>

#include "dos/dos_types.h"

namespace veldrix {

// The command tail of a program started with `arguments` (in the program's character set): a
// blank before each argument, the arguments as they are (a blank within one stays, nothing is
// quoted), nothing at all when there is no argument. Without the carriage return that ends it.
Bytes commandTailOf(const std::vector<Bytes>& arguments);

}  // namespace veldrix
