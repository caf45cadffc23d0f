// Fuzzes the page-picture decoder and the conversion to binary matrices and regions.
#include <cstddef>
#include <cstdint>

#include "core/Errors.h"
#include "core/Labelling.h"
#include "core/PageImage.h"

using namespace tavrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Pictures whose header asks for more than this are refused before decoding, as the
    // program refuses those past its budget: a few bytes can announce a picture of hundreds
    // of megabytes, and clearing that much memory for each such input was most of the run.
    static const bool budget = [] {
        CPageImage::SetMemoryBudget(std::uint64_t(64) << 20);
        return true;
    }();
    (void)budget;
    CPageImage image;
    try {
        image.LoadFromMemory(data, size);
    } catch (const tavrix::CImageError&) {
        return 0;  // refused with a reason: the decoder's answer to bad input
    }
    if (std::uint64_t(image.GetWidth()) * image.GetHeight() > 4'000'000) return 0;
    image.Threshold(180);
    CMatrix<unsigned short> labels;
    labels.init(image.GetHeight(), image.GetWidth());
    for (std::uint32_t y = 0; y < image.GetHeight(); ++y) {
        const std::uint8_t* row = image.GetBits(image.GetHeight() - 1 - y);
        for (std::uint32_t x = 0; x < image.GetWidth(); ++x)
            labels(y, x) = (row[x / 8] & (0x80 >> (x % 8))) ? 0 : 1;
    }
    CVector<SRegion> regions;
    LabelRegions(regions, labels);
    return 0;
}
