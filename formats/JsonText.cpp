// JSON text with file names kept byte for byte: valid UTF-8 runs are escaped by the JSON
// library, each other byte becomes \udcXX.
#include "formats/JsonText.h"

#include <cstdint>
#include <cstdio>

namespace tavrix::formats {

// Serialises a JSON value by walking objects and arrays recursively, sending keys and strings
// through JsonString and leaving other values to the library's dump. JsonString steps through the
// bytes with Utf8SequenceLength, whose argument must not be empty because its first byte is read
// unchecked.
std::size_t Utf8SequenceLength(std::string_view s) {
    const auto b = [&s](std::size_t k) { return std::uint8_t(s[k]); };
    // The bounds test comes first, so a sequence cut off by the end of the text yields 0 instead
    // of a read past it.
    const auto cont = [&](std::size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
    const std::uint8_t c = b(0);
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
        if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && b(1) < 0x90) return 0;   // overlong
        if (c == 0xF4 && b(1) >= 0x90) return 0;  // past U+10FFFF
        return 4;
    }
    return 0;
}

std::string JsonString(std::string_view bytes) {
    std::string out = "\"";
    std::size_t start = 0, k = 0;
    const auto flushValid = [&] {
        if (k > start) {
            // dump() returns the run with its own quotes; the append below leaves out the first
            // and last character.
            const std::string quoted =
                nlohmann::json(std::string(bytes.substr(start, k - start))).dump();
            out.append(quoted, 1, quoted.size() - 2);
        }
    };
    while (k < bytes.size()) {
        const std::size_t n = Utf8SequenceLength(bytes.substr(k));
        if (n > 0) {
            k += n;
            continue;
        }
        flushValid();
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\udc%02x", unsigned(std::uint8_t(bytes[k])));
        out += escape;
        start = ++k;
    }
    flushValid();
    out += '"';
    return out;
}

std::string JsonText(const nlohmann::json& j) {
    if (j.is_string()) return JsonString(j.get_ref<const std::string&>());
    if (j.is_object()) {
        std::string out = "{";
        for (auto it = j.begin(); it != j.end(); ++it) {
            // Anything beyond the opening brace means a member was already written, so a comma is
            // due.
            if (out.size() > 1) out += ',';
            out += JsonString(it.key());
            out += ':';
            out += JsonText(it.value());
        }
        return out + '}';
    }
    if (j.is_array()) {
        std::string out = "[";
        for (const nlohmann::json& v : j) {
            if (out.size() > 1) out += ',';
            out += JsonText(v);
        }
        return out + ']';
    }
    return j.dump();
}

}  // namespace tavrix::formats
