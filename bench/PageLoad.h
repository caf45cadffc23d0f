// Loading the benchmarks' pages: a page that cannot be read makes the benchmark skip with
// an error instead of ending the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Errors.h"
#include "core/PageImage.h"

namespace tavrix::bench {

// Loads path into image; false when it cannot be read.
inline bool TryLoad(CPageImage& image, const std::string& path) {
    try {
        image.Load(path);
        return true;
    } catch (const CImageError&) {
        return false;
    }
}

// Decodes size bytes at data into image; false when they cannot be decoded.
inline bool TryLoad(CPageImage& image, const std::uint8_t* data, std::size_t size) {
    try {
        image.LoadFromMemory(data, size);
        return true;
    } catch (const CImageError&) {
        return false;
    }
}

}  // namespace tavrix::bench
