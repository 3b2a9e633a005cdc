// The C.UTF-8 locale as the thread's LC_CTYPE for the life of the object, as the host has it in
// a UTF-8 locale (wcwidth and the C library's conversions depend on it), for the tests that
// work out what a UTF-8 terminal shows.
#pragma once

#include <locale.h>

namespace veldrix {

class Utf8Locale {
 public:
  Utf8Locale() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {
    if (locale_) previous_ = uselocale(locale_);
  }
  ~Utf8Locale() {
    if (!locale_) return;
    uselocale(previous_);
    freelocale(locale_);
  }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

  // False when the system has no C.UTF-8 locale (the thread's locale is then unchanged).
  bool ok() const { return locale_ != nullptr; }

 private:
  locale_t locale_;
  locale_t previous_ = nullptr;
};

}  // namespace veldrix
