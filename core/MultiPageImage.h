// Files that hold several page images: the pages of a TIFF and of a PDF and the frames of a
// GIF, how many there are, and one page decoded (or rendered) into a CPageImage. Every
// other format Leptonica reads counts as one page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/PageImage.h"

namespace tavrix {

struct SPdfApi;

// The pages of one file held in memory (the bytes must stay there while the object lives).
// Opening reads the file's page structure once; a page is decoded only when asked for. Not
// for several threads at once; one object per thread.
class CPageFile {
  public:
    // dpi: the resolution the pages of a PDF are rendered at; 0 for that of the scanned
    // image a page holds, 300 where it holds none. Throws CImageError, saying why, when the
    // file cannot be read, its format is not recognised, its TIFF directory is damaged, or
    // the PDF is damaged, encrypted with a password or has no page.
    CPageFile(const std::uint8_t* data, std::size_t size, double dpi = 0);
    ~CPageFile();
    CPageFile(const CPageFile&) = delete;
    CPageFile& operator=(const CPageFile&) = delete;

    // The pages found. A TIFF whose chain of directories breaks (a GIF whose blocks do)
    // counts the pages before the break, and Rest says why the pages after it could not be
    // found (empty when the file ends as it should). A frame of a GIF is read as it is
    // stored: one that only redraws part of the picture is that part.
    int PageCount() const;
    const std::string& Rest() const;
    bool IsPdf() const;
    // Decodes page index (0-based) into image; page 0 of a picture decodes exactly as
    // CPageImage::LoadFromMemory does, and a PDF page is rendered after its size is checked
    // against the memory budget. Throws CImageError as those do, for an index past the last
    // page too, and leaves image empty.
    void LoadPage(int index, CPageImage& image) const;
    // The width and height page index declares (a PDF page: its rendered size), without
    // decoding it, into outWidth and outHeight; false when that cannot be told.
    bool PageSize(int index, std::uint32_t& outWidth, std::uint32_t& outHeight) const;

  private:
    struct SImpl;
    std::unique_ptr<SImpl> m;
};

// The number of page images in the file at path (or in size bytes at data), as CPageFile
// counts them. Throws CImageError, saying why, when it cannot be told.
int CountPageImages(const std::string& path);
int CountPageImages(const std::uint8_t* data, std::size_t size);

// Decodes page `index` (0-based) of the file at path (or of the bytes at data) into image,
// as CPageFile::LoadPage does.
void LoadPageImage(const std::string& path, int index, CPageImage& image);
void LoadPageImage(const std::uint8_t* data, std::size_t size, int index, CPageImage& image);

// The width and height page `index` declares in its header, without decoding it, into
// outWidth and outHeight; false when the header cannot be read.
bool PageImageSize(const std::uint8_t* data, std::size_t size, int index, std::uint32_t& outWidth,
                   std::uint32_t& outHeight);

// Whether the bytes are a PDF ("%PDF-" within their first kilobyte).
bool IsPdfData(const std::uint8_t* data, std::size_t size);

// The PDF reader the pages of a PDF go through. A program that links the reader
// (tavrix_pdfread) hands it over here; otherwise the reader's module is opened beside the
// program when the first PDF comes (core/Module.h).
void SetPdfApi(const SPdfApi* api);

// Writes the pictures of the files pageFiles, in order, as the pages of one TIFF at path
// (each page losslessly compressed). Throws CImageError naming a picture that cannot be
// read, COutputError when the file cannot be written.
void WriteMultiPageTiff(const std::vector<std::string>& pageFiles, const std::string& path);

}  // namespace tavrix
