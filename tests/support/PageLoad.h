// Loading page pictures in tests and benchmarks: the text of the CImageError a load throws,
// or nothing, so a test shows the reason when a load it expects fails (and an error of
// another kind, not caught here, fails the test) and a benchmark skips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Errors.h"
#include "core/PageImage.h"

namespace tavrix::test {

// Empty when path loads into image, else the CImageError's text.
inline std::string LoadError(CPageImage& image, const std::string& path) {
    try {
        image.Load(path);
        return {};
    } catch (const CImageError& e) {
        return e.what();
    }
}

// The same for size bytes at data.
inline std::string LoadError(CPageImage& image, const std::uint8_t* data, std::size_t size) {
    try {
        image.LoadFromMemory(data, size);
        return {};
    } catch (const CImageError& e) {
        return e.what();
    }
}

}  // namespace tavrix::test
