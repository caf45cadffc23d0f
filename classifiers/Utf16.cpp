// UTF-16 <-> UTF-8 by code points: surrogate pairs are joined on the way in and formed on
// the way out; overlong, surrogate and out-of-range UTF-8 sequences are refused.
#include "classifiers/Utf16.h"

namespace tavrix {
namespace {

// Does no range check: Utf16ToUtf8 passes only non-surrogate code points up to 0x10FFFF. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string Utf16ToUtf8(const std::uint16_t* units, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t u = units[i];
        // The test of i + 1 comes before the read of the next unit, so a high surrogate in last
        // place stays in bounds. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            // An unpaired surrogate becomes the replacement character, so this direction cannot
            // fail, but such text does not convert back to the same units.
            u = 0xFFFD;
        }
        AppendUtf8(out, u);
    }
    return out;
}

// Empty text gives an empty vector, not nullopt. A zero byte passes as a zero unit, which SaveSet
// refuses in labels.
std::optional<std::vector<std::uint16_t>> Utf8ToUtf16(const std::string& text) {
    std::vector<std::uint16_t> out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        int len;
        // min is the smallest code point that needs len bytes: C0 80 decodes to 0, below 0x80, and
        // is refused.
        std::uint32_t cp, min;
        if (c < 0x80) {
            len = 1, cp = c, min = 0;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            return std::nullopt;
        }
        // Keeps the continuation loop inside the text when the last sequence is cut short.
        if (i + len > n) return std::nullopt;
        for (int k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return std::nullopt;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction: the top ten bits give D83D, the low ten
            // DE00.
            out.push_back(std::uint16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(std::uint16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(std::uint16_t(cp));
        }
        i += len;
    }
    return out;
}

}  // namespace tavrix
