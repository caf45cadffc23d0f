// The structure of a TIFF read by ourselves, bounded and in one pass: the chain of its
// directories (one a page) with what the reading needs of each before decoding it, and the
// orientation a JPEG's EXIF segment (a small TIFF) gives. Nothing is read outside the bytes
// given; every directory is visited once, so a hostile chain (a loop, an offset past the end,
// an entry count past the end) ends the chain with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrix {

struct STiffDirectory {
    std::uint64_t offset = 0;  // where the directory starts in the file
    std::uint32_t width = 0, height = 0;
    int bitsPerSample = 1, samplesPerPixel = 1;
    int orientation = 1;  // the Orientation tag, 1 (rows from the top, columns from the left)
};

struct STiffStructure {
    bool bigEndian = false, bigTiff = false;
    std::vector<STiffDirectory> pages;
    // Why the directories after the last page could not be found; empty when the chain ends
    // as a TIFF's does (a next offset of 0).
    std::string rest;
};

// Reads the chain of directories of the TIFF in data (classic or BigTIFF, either byte
// order). False when data is not a TIFF or its first directory cannot be read.
bool ReadTiffStructure(const std::uint8_t* data, std::size_t size, STiffStructure& out);

// The header of a file like this one whose first directory is the one at offset: 8 bytes
// (16 for a BigTIFF) written to header, their number returned. Read in place of the file's
// own header, it makes page k the first page, so that a decoder reads it without walking
// the directories before it.
std::size_t HeaderStartingAt(const STiffStructure& tiff, std::uint64_t offset,
                             std::uint8_t header[16]);

// The first directory alone (the first page), without following the chain.
bool ReadFirstTiffDirectory(const std::uint8_t* data, std::size_t size, STiffDirectory& out);

// The EXIF Orientation of a JPEG (1 to 8), 1 when it has none or it cannot be read.
int JpegOrientation(const std::uint8_t* data, std::size_t size);

}  // namespace tavrix
