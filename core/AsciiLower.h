// Names typed by users (option values, file extensions) compared without case.
#pragma once

#include <string>
#include <string_view>

namespace tavrix {

// text with A-Z made a-z; every other byte as it is, whatever the locale.
inline std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

}  // namespace tavrix
