// The text of Windows (UTF-16) in the form the character-set boundary takes outside text
// (UTF-8), both ways without loss: a surrogate that stands alone, which Windows allows in names
// and arguments, becomes the three bytes its code would have in UTF-8 (as WTF-8 does), and comes
// back as itself. Free of any platform header.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veldrix {

std::string utf8FromWide(std::u16string_view wide);

// Nothing when `utf8` holds bytes that are no character (nor a lone surrogate in the form
// above), or a surrogate pair spelled as two three-byte forms (which utf8FromWide never makes).
std::optional<std::u16string> wideFromUtf8(std::string_view utf8);

}  // namespace veldrix
