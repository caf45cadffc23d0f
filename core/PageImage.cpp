// CPageImage over Leptonica. Leptonica keeps rows top-down in 32-bit words with pixel 0 in
// the most significant bit and 1 = black for bilevel pictures without a colormap; we copy
// rows bottom-up byte by byte (GET_DATA_BYTE) and attach the palette ourselves.
#include "core/PageImage.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/LeptonicaHandles.h"

namespace {

using tavrix::lept::PixPtr;
using tavrix::lept::QuietLeptonica;

std::uint32_t StrideFor(std::uint32_t width, std::uint16_t bpp) {
    return static_cast<std::uint32_t>(((std::uint64_t(width) * bpp + 31) / 32) * 4);
}

int FormatForPath(const std::string& path) {
    std::string ext;
    const auto dot = path.find_last_of('.');
    if (dot != std::string::npos) ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (ext == "png") return IFF_PNG;
    if (ext == "bmp") return IFF_BMP;
    if (ext == "jpg" || ext == "jpeg") return IFF_JFIF_JPEG;
    if (ext == "tif" || ext == "tiff") return IFF_TIFF;
    if (ext == "pnm" || ext == "pbm" || ext == "pgm" || ext == "ppm") return IFF_PNM;
    if (ext == "gif") return IFF_GIF;
    if (ext == "webp") return IFF_WEBP;
    return IFF_UNKNOWN;
}

int Lightness(const CPageImage::Rgb& c) {
    return (c[0] * 299 + c[1] * 587 + c[2] * 114 + 500) / 1000;
}

}  // namespace

void CPageImage::Destroy() {
    m_nWidth = m_nHeight = m_nStride = 0;
    m_nBpp = 0;
    m_bits.clear();
    m_bits.shrink_to_fit();
    m_palette.clear();
}

bool CPageImage::Create(std::uint32_t width, std::uint32_t height, std::uint16_t bpp) {
    Destroy();
    m_strError.clear();
    if (bpp != 1 && bpp != 8 && bpp != 24) {
        m_strError = "unsupported depth";
        return false;
    }
    if (width == 0 || height == 0) return false;
    if (std::uint64_t(width) * height > kMaxPixels) {
        m_strError = "the picture is too large";
        return false;
    }
    m_nWidth = width;
    m_nHeight = height;
    m_nBpp = bpp;
    m_nStride = StrideFor(width, bpp);
    m_bits.assign(std::size_t(m_nStride) * height, 0);
    if (bpp == 1) m_palette = {Rgb{0, 0, 0}, Rgb{255, 255, 255}};
    if (bpp == 8) {
        m_palette.resize(256);
        for (int i = 0; i < 256; ++i)
            m_palette[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    }
    return true;
}

bool CPageImage::Load(const std::string& path) {
    QuietLeptonica();
    Destroy();
    m_strError.clear();
    l_int32 w = 0, h = 0, bps = 0, spp = 0, format = 0;
    if (pixReadHeader(path.c_str(), &format, &w, &h, &bps, &spp, nullptr) != 0) {
        FILE* f = std::fopen(path.c_str(), "rb");
        m_strError = f ? "not a picture this program can decode" : "the file cannot be opened";
        if (f) std::fclose(f);
        return false;
    }
    if (w <= 0 || h <= 0 || std::uint64_t(w) * std::uint64_t(h) > kMaxPixels) {
        m_strError = "the picture is too large or has no pixels";
        return false;
    }
    PIX* pix = pixRead(path.c_str());
    if (!pix) {
        m_strError = "the picture cannot be decoded";
        return false;
    }
    return FromLeptonica(pix);
}

bool CPageImage::LoadFromMemory(const std::uint8_t* data, std::size_t size) {
    QuietLeptonica();
    Destroy();
    m_strError.clear();
    l_int32 w = 0, h = 0, bps = 0, spp = 0, format = 0;
    if (!data || size == 0 ||
        pixReadHeaderMem(data, size, &format, &w, &h, &bps, &spp, nullptr) != 0) {
        m_strError = "not a picture this program can decode";
        return false;
    }
    if (w <= 0 || h <= 0 || std::uint64_t(w) * std::uint64_t(h) > kMaxPixels) {
        m_strError = "the picture is too large or has no pixels";
        return false;
    }
    PIX* pix = pixReadMem(data, size);
    if (!pix) {
        m_strError = "the picture cannot be decoded";
        return false;
    }
    return FromLeptonica(pix);
}

bool CPageImage::FromLeptonica(void* raw) {
    PixPtr pix(static_cast<PIX*>(raw));
    if (pixGetSpp(pix.get()) == 4 && pixGetDepth(pix.get()) == 32)
        pix.reset(pixAlphaBlendUniform(pix.get(), 0xffffff00));  // transparent → white
    int d = pix ? pixGetDepth(pix.get()) : 0;
    if (d == 2 || d == 4) {
        pix.reset(pixConvertTo8(pix.get(), pixGetColormap(pix.get()) ? 1 : 0));
    } else if (d == 16) {
        pix.reset(pixConvert16To8(pix.get(), L_MS_BYTE));
    }
    if (!pix) {
        m_strError = "the picture cannot be converted";
        return false;
    }
    d = pixGetDepth(pix.get());
    const std::uint32_t w = pixGetWidth(pix.get()), h = pixGetHeight(pix.get());
    const std::uint16_t bpp = d == 32 ? 24 : static_cast<std::uint16_t>(d);
    if ((bpp != 1 && bpp != 8 && bpp != 24) || !Create(w, h, bpp)) {
        if (m_strError.empty()) m_strError = "unsupported pixel depth";
        Destroy();
        return false;
    }
    if (d == 1) pixSetPadBits(pix.get(), 0);

    PIXCMAP* cmap = pixGetColormap(pix.get());
    if (cmap) {
        const int n = pixcmapGetCount(cmap);
        m_palette.assign(std::max(n, bpp == 1 ? 2 : 1), Rgb{0, 0, 0});
        for (int i = 0; i < n; ++i) {
            l_int32 r, g, b;
            pixcmapGetColor(cmap, i, &r, &g, &b);
            m_palette[i] = {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
        }
    } else if (bpp == 1) {
        m_palette = {Rgb{255, 255, 255}, Rgb{0, 0, 0}};  // Leptonica: 1 = black
    }

    const l_uint32* data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (std::uint32_t y = 0; y < h; ++y) {
        const l_uint32* line = data + std::size_t(y) * wpl;
        std::uint8_t* row = GetBits(h - 1 - y);
        if (bpp == 24) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const l_uint32 p = line[x];
                row[3 * x + 0] = GET_DATA_BYTE(&p, COLOR_BLUE);
                row[3 * x + 1] = GET_DATA_BYTE(&p, COLOR_GREEN);
                row[3 * x + 2] = GET_DATA_BYTE(&p, COLOR_RED);
            }
        } else {
            const std::uint32_t bytes = (w * bpp + 7) / 8;
            for (std::uint32_t k = 0; k < bytes; ++k) row[k] = GET_DATA_BYTE(line, k);
        }
    }
    return true;
}

void* CPageImage::ToLeptonica() const {
    if (!IsValid()) return nullptr;
    const int d = m_nBpp == 24 ? 32 : m_nBpp;
    PIX* pix = pixCreate(m_nWidth, m_nHeight, d);
    if (!pix) return nullptr;
    // Bilevel pictures go out in Leptonica's own convention (1 = black, no colormap), which
    // its writers expect; a palette of two equally light entries is kept as a colormap.
    bool invert = false, plainBilevel = false;
    if (m_nBpp == 1) {
        const bool light0 = Lightness(m_palette[0]) >= 128, light1 = Lightness(m_palette[1]) >= 128;
        plainBilevel = light0 != light1;
        invert = !light0 && light1;
    }
    if (m_nBpp != 24 && !plainBilevel) {
        PIXCMAP* cmap = pixcmapCreate(m_nBpp);
        for (const Rgb& c : m_palette) pixcmapAddColor(cmap, c[0], c[1], c[2]);
        pixSetColormap(pix, cmap);
    }
    l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (std::uint32_t y = 0; y < m_nHeight; ++y) {
        l_uint32* line = data + std::size_t(y) * wpl;
        const std::uint8_t* row = GetBits(m_nHeight - 1 - y);
        if (m_nBpp == 24) {
            for (std::uint32_t x = 0; x < m_nWidth; ++x)
                composeRGBPixel(row[3 * x + 2], row[3 * x + 1], row[3 * x], line + x);
        } else {
            const std::uint32_t bytes = (m_nWidth * m_nBpp + 7) / 8;
            for (std::uint32_t k = 0; k < bytes; ++k)
                SET_DATA_BYTE(line, k, invert ? std::uint8_t(~row[k]) : row[k]);
        }
    }
    if (m_nBpp == 1) pixSetPadBits(pix, 0);
    return pix;
}

bool CPageImage::Save(const std::string& path) const {
    QuietLeptonica();
    const int format = FormatForPath(path);
    auto* self = const_cast<CPageImage*>(this);
    self->m_strError.clear();
    if (format == IFF_UNKNOWN) {
        self->m_strError = "unknown picture format for " + path;
        return false;
    }
    PixPtr pix(static_cast<PIX*>(ToLeptonica()));
    if (!pix) {
        self->m_strError = "no picture to write";
        return false;
    }
    // JPEG and WebP carry no palette: write them in full colour (or grey).
    if (format == IFF_JFIF_JPEG || format == IFF_WEBP || format == IFF_PNM) {
        PIX* plain = pixRemoveColormap(pix.get(), REMOVE_CMAP_BASED_ON_SRC);
        if (plain) pix.reset(plain);
        if (format != IFF_PNM && pixGetDepth(pix.get()) == 1)
            pix.reset(pixConvertTo8(pix.get(), 0));
    }
    if (format == IFF_TIFF && m_nBpp == 1) {
        if (pixWrite(path.c_str(), pix.get(), IFF_TIFF_G4) == 0) return true;
    }
    if (!pix || pixWrite(path.c_str(), pix.get(), format) != 0) {
        self->m_strError = "cannot write " + path;
        return false;
    }
    return true;
}

std::uint8_t* CPageImage::GetBits(std::uint32_t row) {
    if (!IsValid() || row >= m_nHeight) return nullptr;
    return m_bits.data() + std::size_t(row) * m_nStride;
}

const std::uint8_t* CPageImage::GetBits(std::uint32_t row) const {
    return const_cast<CPageImage*>(this)->GetBits(row);
}

bool CPageImage::GetPaletteColor(std::uint8_t index, std::uint8_t* r, std::uint8_t* g,
                                 std::uint8_t* b) const {
    if (index >= m_palette.size()) return false;
    const Rgb& c = m_palette[index];
    if (r) *r = c[0];
    if (g) *g = c[1];
    if (b) *b = c[2];
    return true;
}

bool CPageImage::SetPaletteColor(std::uint8_t index, std::uint8_t r, std::uint8_t g,
                                 std::uint8_t b) {
    if (index >= m_palette.size()) return false;
    m_palette[index] = {r, g, b};
    return true;
}

CPageImage::Rgb CPageImage::GetPixelColor(std::uint32_t x, std::uint32_t y) const {
    if (x >= m_nWidth || y >= m_nHeight) return {0, 0, 0};
    const std::uint8_t* row = GetBits(m_nHeight - 1 - y);
    switch (m_nBpp) {
        case 24:
            return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
        case 8:
            return row[x] < m_palette.size() ? m_palette[row[x]] : Rgb{0, 0, 0};
        default: {
            const int bit = (row[x / 8] >> (7 - x % 8)) & 1;
            return m_palette[bit];
        }
    }
}

bool CPageImage::Threshold(int level) {
    if (!IsValid()) return false;
    CPageImage out;
    out.Create(m_nWidth, m_nHeight, 1);  // palette (black, white)
    std::vector<bool> lightIndex;
    if (m_nBpp != 24) {
        for (const Rgb& c : m_palette) lightIndex.push_back(Lightness(c) > level);
    }
    for (std::uint32_t r = 0; r < m_nHeight; ++r) {
        const std::uint8_t* src = GetBits(r);
        std::uint8_t* dst = out.GetBits(r);
        for (std::uint32_t x = 0; x < m_nWidth; ++x) {
            bool light;
            if (m_nBpp == 24) {
                light = Lightness({src[3 * x + 2], src[3 * x + 1], src[3 * x]}) > level;
            } else {
                const unsigned index = m_nBpp == 8 ? src[x] : (src[x / 8] >> (7 - x % 8)) & 1;
                light = index < lightIndex.size() && lightIndex[index];
            }
            if (light) dst[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        }
    }
    *this = std::move(out);
    return true;
}

bool CPageImage::Crop(int left, int top, int right, int bottom, CPageImage& target) const {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min<long long>(right, m_nWidth);
    bottom = std::min<long long>(bottom, m_nHeight);
    if (right <= left || bottom <= top || !IsValid()) {
        target.Destroy();
        return false;
    }
    const std::uint32_t w = right - left, h = bottom - top;
    target.Create(w, h, m_nBpp);
    target.m_palette = m_palette;
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* src = GetBits(m_nHeight - 1 - (top + y));
        std::uint8_t* dst = target.GetBits(h - 1 - y);
        if (m_nBpp == 24) {
            std::memcpy(dst, src + 3 * left, 3 * w);
        } else if (m_nBpp == 8) {
            std::memcpy(dst, src + left, w);
        } else {
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint32_t sx = left + x;
                if ((src[sx / 8] >> (7 - sx % 8)) & 1) dst[x / 8] |= std::uint8_t(0x80 >> (x % 8));
            }
        }
    }
    return true;
}
