// The PDF reader's interface: plain functions over plain data, so that the command line can
// open the reader as a module (core/Module.h) only when a PDF comes, and the programs that
// link it (the Python module) can hand it over directly (SetPdfApi in
// core/MultiPageImage.h). Nothing here throws; a failure returns 0 (or null) with its reason
// written into why (at most whySize bytes, ending in a NUL).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrix {

// How a page of a PDF is rendered.
struct SPdfPage {
    std::uint32_t width = 0, height = 0;  // pixels
    double xDpi = 0, yDpi = 0;
    // 0: colour, rows of blue, green, red bytes; 1: grey, one byte a pixel; 2: a bilevel
    // scan, one byte a pixel, 0 or 255 (rendered without antialiasing).
    int kind = 0;
};

// Called with every rendered row, from the top, width pixels as kind says.
using PdfRowSink = void (*)(void* context, std::uint32_t row, const std::uint8_t* pixels);

struct SPdfApi {
    int version;
    // Opens the document held in data (which must stay there until close); null when it
    // cannot be read, is encrypted with a password or has no page.
    void* (*open)(const std::uint8_t* data, std::size_t size, char* why, std::size_t whySize);
    void (*close)(void* document);
    int (*pageCount)(const void* document);
    // The size page index (0-based) is rendered at: at dpi dots an inch when dpi > 0, else
    // at the resolution of the scanned image that fills the page, or 300 when none does.
    int (*describe)(const void* document, int index, double dpi, SPdfPage* page, char* why,
                    std::size_t whySize);
    // Renders page index as described, row by row into sink.
    int (*render)(const void* document, int index, const SPdfPage* page, PdfRowSink sink,
                  void* context, char* why, std::size_t whySize);
};

inline constexpr int kPdfApiVersion = 1;
inline constexpr const char* kPdfModuleFile = "libtavrix_pdf.so";
inline constexpr const char* kPdfEntryName = "tavrix_pdf_api";

}  // namespace tavrix

// The reader's table (core/pdf/), the module's entry.
extern "C" __attribute__((visibility("default"))) const tavrix::SPdfApi* tavrix_pdf_api();
