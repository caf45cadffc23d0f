// Page picture to binary byte matrix and 16-bit label matrix.
#include "pipeline/BinaryInput.h"

#include <cstring>

#include "core/Errors.h"
#include "core/Labelling.h"

namespace tavrix {

bool ImageToMatrix(const CPageImage* image, CMatrix<unsigned char>* matrix) {
    if (!image || !matrix) return false;
    const int H = static_cast<int>(image->GetHeight()), W = static_cast<int>(image->GetWidth());
    RequireAllocated(matrix->init(H, W, true, 255));
    if (H == 0 || W == 0) return true;
    const unsigned bpp = image->GetBpp();
    if (bpp == 24) {
        for (int r = 0; r < H; ++r) {
            const std::uint8_t* row = image->GetBits(H - 1 - r);
            unsigned char* out = (*matrix)[r];
            for (int c = 0; c < W; ++c) {
                const std::uint8_t* p = row + 3 * c;
                out[c] = static_cast<unsigned char>((p[0] + p[1] + p[2]) / 3.0 + 0.5);
            }
        }
        return true;
    }
    if (bpp == 8) {
        for (int r = 0; r < H; ++r) std::copy_n(image->GetBits(H - 1 - r), W, (*matrix)[r]);
        return true;
    }
    if (bpp != 1) throw CImageError("Invalid Color Format");

    // One bit: entry 0 is light when the last component written for it is non-zero.
    std::uint8_t b = 0;
    image->GetPaletteColor(0, &b, &b, &b);
    const bool entry0Light = b != 0;
    const unsigned char setValue = entry0Light ? 0 : 255;
    if (!entry0Light) std::fill_n(matrix->m_pData, matrix->elementCount(), 0);
    for (int r = 0; r < H; ++r) {
        const std::uint8_t* row = image->GetBits(H - 1 - r);
        unsigned char* out = (*matrix)[r];
        for (int c = 0; c < W; ++c)
            if (row[c >> 3] & (0x80 >> (c & 7))) out[c] = setValue;
    }
    return true;
}

namespace {

// The eight pixels of a one-bit byte as eight bytes of 0/1, the first pixel (bit 0x80) in the
// lowest address.
struct SBitBytes {
    std::uint64_t bytes[256];
    SBitBytes() {
        for (int v = 0; v < 256; ++v) {
            unsigned char out[8];
            for (int b = 0; b < 8; ++b) out[b] = (v >> (7 - b)) & 1;
            std::memcpy(&bytes[v], out, 8);
        }
    }
};

// The one-bit picture straight to 0/1 ink in both matrices: the same values as ImageToMatrix
// followed by the test below 127, without the grey matrix in between. labels arrives all
// zero and takes only the ink; eight bytes of the row without ink are eight zero words of
// binary.
void OneBitToInk(const CPageImage& image, CMatrix<unsigned char>& binary,
                 CMatrix<unsigned short>& labels) {
    static const SBitBytes table;
    std::uint8_t b = 0;
    image.GetPaletteColor(0, &b, &b, &b);
    // Entry 0 light: a set bit is the dark entry, so ink; entry 0 dark: a clear bit is ink.
    const std::uint8_t flip = b != 0 ? 0 : 0xff;
    const std::uint64_t flip8 = flip ? ~std::uint64_t(0) : 0;
    const int H = binary.m_nRows, W = binary.m_nCols, whole = W / 8;
    auto expand = [&](std::uint8_t ink, unsigned char* out, unsigned short* lab, int n) {
        const std::uint64_t v = table.bytes[ink];
        std::memcpy(out, &v, static_cast<std::size_t>(n));
        if (ink)
            for (int k = 0; k < n; ++k) lab[k] = out[k];
    };
    for (int r = 0; r < H; ++r) {
        const std::uint8_t* row = image.GetBits(H - 1 - r);
        unsigned char* out = binary[r];
        unsigned short* lab = labels[r];
        int k = 0;
        for (; k + 8 <= whole; k += 8) {
            std::uint64_t word;
            std::memcpy(&word, row + k, 8);
            if ((word ^ flip8) == 0) {
                std::memset(out + 8 * k, 0, 64);
                continue;
            }
            for (int j = k; j < k + 8; ++j)
                expand(static_cast<std::uint8_t>(row[j] ^ flip), out + 8 * j, lab + 8 * j, 8);
        }
        for (; k < whole; ++k)
            expand(static_cast<std::uint8_t>(row[k] ^ flip), out + 8 * k, lab + 8 * k, 8);
        // The last byte's bits past the row's end are not pixels.
        if (W % 8)
            expand(static_cast<std::uint8_t>((row[whole] ^ flip) & (0xff00 >> (W % 8))),
                   out + 8 * whole, lab + 8 * whole, W % 8);
    }
}

}  // namespace

bool PrepareBinaryInput(CPageImage& image, CMatrix<unsigned char>& binary,
                        CMatrix<unsigned short>& labels) {
    image.Threshold(180);
    const int H = static_cast<int>(image.GetHeight()), W = static_cast<int>(image.GetWidth());
    if (image.GetBpp() == 1 && H > 0 && W > 0) {
        RequireAllocated(binary.init(H, W, false, 0) && labels.init(H, W));
        OneBitToInk(image, binary, labels);
        binary.m_nImageType = 0;
        labels.m_nImageType = 0;
        return true;
    }
    if (!ImageToMatrix(&image, &binary)) return false;
    const std::int64_t n = binary.elementCount();
    for (std::int64_t k = 0; k < n; ++k) binary.m_pData[k] = binary.m_pData[k] < 127 ? 1 : 0;
    binary.m_nImageType = 0;
    CopyForLabelling(binary, labels);
    return true;
}

}  // namespace tavrix
