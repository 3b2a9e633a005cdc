// Table-driven tests: a row with a `label` prints as that label when a case fails.
#pragma once

#include <cctype>
#include <ostream>
#include <string>

namespace veldrix {

template <typename Row>
auto operator<<(std::ostream& os, const Row& row) -> decltype(row.label, os) {
  return os << row.label;
}

// Parameterised tests: a table row's test name is its label, each character that is not a
// letter or digit an underscore.
template <typename Info>
std::string testNameOfLabel(const Info& info) {
  std::string name = info.param.label;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

}  // namespace veldrix
