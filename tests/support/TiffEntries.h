// A classic little-endian TIFF's directories as the tests see them, read the plain way:
// where each page's directory is, where its entries and its next offset are, so that a test
// can damage one page of a file written by Leptonica.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrix::test {

inline std::uint32_t Le(const std::string& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = (v << 8) | std::uint8_t(b[at + std::size_t(k)]);
    return v;
}

inline void PutLe(std::string& b, std::size_t at, int n, std::uint32_t v) {
    for (int k = 0; k < n; ++k) b[at + std::size_t(k)] = char((v >> (8 * k)) & 0xFF);
}

// Where the directory at dir keeps its next offset.
inline std::size_t NextOffsetAt(const std::string& b, std::uint32_t dir) {
    return dir + 2 + 12 * std::size_t(Le(b, dir, 2));
}

// The offsets of the directories of the file's pages, in order ("II", 42 only).
inline std::vector<std::uint32_t> TiffDirectories(const std::string& b) {
    std::vector<std::uint32_t> dirs;
    for (std::uint32_t at = Le(b, 4, 4); at != 0 && dirs.size() < 1000;) {
        dirs.push_back(at);
        at = Le(b, NextOffsetAt(b, at), 4);
    }
    return dirs;
}

// Sets the value of tag in the directory at dir (a SHORT or LONG held in the entry); false
// when the directory has no such entry.
inline bool SetTag(std::string& b, std::uint32_t dir, int tag, std::uint32_t value) {
    for (std::uint32_t k = 0; k < Le(b, dir, 2); ++k) {
        const std::size_t e = dir + 2 + 12 * std::size_t(k);
        if (Le(b, e, 2) != std::uint32_t(tag)) continue;
        PutLe(b, e + 8, Le(b, e + 2, 2) == 3 ? 2 : 4, value);
        return true;
    }
    return false;
}

}  // namespace tavrix::test
