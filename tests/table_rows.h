// Table-driven tests: a row with a `label` prints as that label when a case fails.
#pragma once

#include <ostream>

namespace veldrix {

template <typename Row>
auto operator<<(std::ostream& os, const Row& row) -> decltype(row.label, os) {
  return os << row.label;
}

}  // namespace veldrix
