// JSON text of the command line's results. File names on Linux are bytes, not always UTF-8:
// a byte that is not part of valid UTF-8 is written as the escape \udcXX (XX its value in
// hex), the lone low surrogate U+DC80 .. U+DCFF. Valid UTF-8 never yields those code points,
// so the form is lossless; it is the "surrogateescape" form of Python (PEP 383):
// os.fsencode(json.loads(line)["image"]) gives back the file name's bytes.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tavrix::formats {

// The compact text of j (as j.dump()), with the strings escaped as above.
std::string JsonText(const nlohmann::json& j);

// The JSON string literal of bytes, quotes included.
std::string JsonString(std::string_view bytes);

// The length of the valid UTF-8 sequence at the start of s (1 to 4), or 0 when its first byte
// does not begin one (overlong forms, surrogates and values past U+10FFFF are not valid).
std::size_t Utf8SequenceLength(std::string_view s);

}  // namespace tavrix::formats
