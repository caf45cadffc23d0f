// Conversion between the UTF-16LE texts of the model-set files and the UTF-8 strings of
// the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrix {

// UTF-16 code units to UTF-8. A unit 0 is kept as a zero byte; an unpaired surrogate
// becomes U+FFFD.
std::string Utf16ToUtf8(const std::uint16_t* units, std::size_t count);

// UTF-8 to UTF-16 code units; std::nullopt when text is not valid UTF-8.
std::optional<std::vector<std::uint16_t>> Utf8ToUtf16(const std::string& text);

}  // namespace tavrix
