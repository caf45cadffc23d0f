// Files that hold several page images (the pages of a TIFF): how many there are, and one
// page decoded into a CPageImage. Every other format Leptonica reads counts as one page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/PageImage.h"

namespace tavrix {

// The number of page images in the file at path (or in size bytes at data): the page count
// of a TIFF, 1 for any other format Leptonica recognises. Throws CImageError, saying why, when
// the file cannot be read, its format is not recognised or its TIFF directory is damaged.
int CountPageImages(const std::string& path);
int CountPageImages(const std::uint8_t* data, std::size_t size);

// Decodes page `index` (0-based) of the file at path (or of the bytes at data) into image.
// Page 0 decodes exactly as CPageImage::Load / LoadFromMemory does. Throws CImageError as
// those do, for an index past the last page too, and leaves image empty.
void LoadPageImage(const std::string& path, int index, CPageImage& image);
void LoadPageImage(const std::uint8_t* data, std::size_t size, int index, CPageImage& image);

// The width and height page `index` declares in its header, without decoding it; false when
// the header cannot be read.
bool PageImageSize(const std::uint8_t* data, std::size_t size, int index, std::uint32_t* width,
                   std::uint32_t* height);

// Writes the pictures of the files pageFiles, in order, as the pages of one TIFF at path
// (each page losslessly compressed). Throws CImageError naming a picture that cannot be
// read, COutputError when the file cannot be written.
void WriteMultiPageTiff(const std::vector<std::string>& pageFiles, const std::string& path);

}  // namespace tavrix
