// Fuzzes the multi-page reader: a file's pages found (a TIFF's chain of directories, a PDF's
// pages through the PDF reader, a GIF's frames, any other picture as one page) and every page
// decoded.
#include <cstddef>
#include <cstdint>

#include "core/Errors.h"
#include "core/MultiPageImage.h"
#include "core/PdfApi.h"

using namespace tavrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // As fuzz_page_image: a small budget refuses huge announced pages before decoding. At
    // most a few pages a run, so that a file of thousands of tiny pages stays one run.
    static const bool setup = [] {
        CPageImage::SetMemoryBudget(std::uint64_t(64) << 20);
        SetPdfApi(tavrix_pdf_api());
        return true;
    }();
    (void)setup;
    try {
        const CPageFile file(data, size, 0);
        for (int k = 0; k < file.PageCount() && k < 8; ++k) {
            CPageImage page;
            std::uint32_t w = 0, h = 0;
            (void)file.PageSize(k, w, h);
            try {
                file.LoadPage(k, page);
            } catch (const CImageError&) {
                continue;  // this page refused with a reason; the next may be fine
            }
        }
    } catch (const CImageError&) {
        return 0;
    }
    return 0;
}
