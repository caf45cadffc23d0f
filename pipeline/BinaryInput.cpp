// Page picture to binary byte matrix and 16-bit label matrix.
#include "pipeline/BinaryInput.h"

#include "core/Error.h"

bool ImageToMatrix(const CPageImage* image, CMatrix<unsigned char>* matrix) {
    if (!image || !matrix) return false;
    const int H = static_cast<int>(image->GetHeight()), W = static_cast<int>(image->GetWidth());
    if (!matrix->init(H, W, true, 255)) return false;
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
    if (bpp != 1) tavrix::ReportError("Invalid Color Format", "ERROR");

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

bool PrepareBinaryInput(CPageImage& image, CMatrix<unsigned char>& binary,
                        CMatrix<unsigned short>& labels) {
    image.Threshold(180);
    if (!ImageToMatrix(&image, &binary)) return false;
    const std::int64_t n = binary.elementCount();
    for (std::int64_t k = 0; k < n; ++k) binary.m_pData[k] = binary.m_pData[k] < 127 ? 1 : 0;
    binary.m_nImageType = 0;
    if (!labels.init(binary.m_nRows, binary.m_nCols)) return false;
    labels.m_nImageType = 0;
    std::copy_n(binary.m_pData, n, labels.m_pData);
    return true;
}
