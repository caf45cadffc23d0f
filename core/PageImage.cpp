// CPageImage over Leptonica. Leptonica keeps rows top-down in 32-bit words with pixel 0 in
// the most significant bit and 1 = black for bilevel pictures without a colormap; we copy
// rows bottom-up byte by byte (GET_DATA_BYTE) and attach the palette ourselves.
#include "core/PageImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "core/AsciiLower.h"
#include "core/DecodeRoom.h"
#include "core/ErrorKinds.h"
#include "core/Errors.h"
#include "core/LeptonicaHandles.h"
#include "core/LibraryMessages.h"
#include "core/OutputFile.h"
#include "core/TiffStructure.h"

namespace tavrix {

namespace {

using tavrix::lept::PixPtr;
using tavrix::lept::QuietLeptonica;
using tavrix::lept::Upright;
using tavrix::lept::UprightTiffPage;

std::uint32_t StrideFor(std::uint32_t width, std::uint16_t bpp) {
    return static_cast<std::uint32_t>(((std::uint64_t(width) * bpp + 31) / 32) * 4);
}

int FormatForPath(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const std::string ext = dot == std::string::npos
                                ? std::string()
                                : AsciiLower(std::string_view(path).substr(dot + 1));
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
    m_nXRes = m_nYRes = 0;
    m_bits.clear();
    m_bits.shrink_to_fit();
    m_palette.clear();
}

void CPageImage::Create(std::uint32_t width, std::uint32_t height, std::uint16_t bpp) {
    Destroy();
    if (bpp != 1 && bpp != 8 && bpp != 24) throw tavrix::CImageError("unsupported depth");
    if (width == 0 || height == 0) throw tavrix::CImageError("the picture has no pixels");
    if (std::uint64_t(width) * height > kMaxPixels)
        throw tavrix::CImageError("the picture is too large");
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
}

namespace {

std::atomic<std::uint64_t> g_memoryBudget{CPageImage::kDefaultMemoryBudget};

// Why a page file could not be opened, from the errno of the opening.
std::string OpenProblem(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "the file cannot be opened";
        case ELOOP:
            return "the file cannot be opened: its name goes through too many symbolic links "
                   "(links that lead round in a loop)";
        case EACCES:
            return "the file cannot be opened: permission denied";
        default:
            return std::string("the file cannot be opened: ") + std::strerror(error);
    }
}

// Reads everything the file at path holds, up to limit bytes (none for 0). Empty error on
// success; running out of memory is an allocation failure (std::bad_alloc), as everywhere in
// a read.
std::string ReadAll(const std::string& path, std::uint64_t limit,
                    std::vector<std::uint8_t>& bytes) {
    struct SFile {
        int fd;
        ~SFile() {
            if (fd >= 0) ::close(fd);
        }
    } file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    bytes.clear();
    if (file.fd < 0) return OpenProblem(errno);
    std::size_t used = 0;
    bytes.resize(std::size_t(1) << 16);
    for (;;) {
        if (used == bytes.size()) {
            if (limit && bytes.size() > limit) {
                bytes.clear();
                return "the stream holds more than " + Mebibytes(limit) +
                       ", the most a picture read from a stream may have";
            }
            std::size_t next = 2 * bytes.size();
            if (limit) next = std::min<std::size_t>(next, limit + 1);
            bytes.resize(next);
        }
        const ssize_t n = ::read(file.fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            bytes.clear();
            return errno == EISDIR ? "it is a directory, not a picture" : "the file cannot be read";
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    bytes.resize(used);
    return {};
}

}  // namespace

void CPageImage::SetMemoryBudget(std::uint64_t bytes) {
    g_memoryBudget = bytes;
}

std::uint64_t CPageImage::MemoryBudget() {
    return g_memoryBudget;
}

namespace {

// Bits a pixel at the peak of decoding a picture (whole: the decoder holds the whole
// picture) and making our rows of it, and at the peak of the whole read, the one-bit picture
// and the matrices of the recognition included.
struct SPeakBits {
    std::uint64_t decode, page;
};

SPeakBits PeakBits(int bitsPerSample, int samplesPerPixel, bool wholePicture) {
    // Bits a pixel in each of the steps; the peak is the largest pair alive at one time.
    const std::uint64_t bps = std::clamp(bitsPerSample, 1, 16);
    const std::uint64_t spp = std::clamp(samplesPerPixel, 1, 4);
    const std::uint64_t raw = wholePicture ? bps * spp : 0;
    const bool alpha = spp == 2 || spp == 4;
    const std::uint64_t decoded = spp >= 2 ? 32 : bps;
    const std::uint64_t converted = alpha                                             ? 32
                                    : (decoded == 2 || decoded == 4 || decoded == 16) ? 8
                                                                                      : 0;
    const std::uint64_t kept = converted ? converted : decoded;
    const std::uint64_t ours = kept == 32 ? 24 : kept == 1 ? 1 : 8;
    const std::uint64_t matrices = 1 + 8 + 16;  // one-bit picture, byte and 16-bit matrices
    // Blending a transparent picture onto white takes its alpha channel and a white picture
    // besides the result.
    const std::uint64_t converting = alpha ? decoded + 8 + 32 + 32 : decoded + converted;
    const std::uint64_t decode = std::max({raw + decoded, converting, kept + ours});
    return {decode, std::max({decode, ours + 1, matrices})};
}

std::uint64_t Bytes(std::uint32_t width, std::uint32_t height, std::uint64_t bits) {
    return (std::uint64_t(width) * height * bits + 7) / 8;
}

bool WholePicture(int format) {
    // JPEG, TIFF and PNM are decoded a few rows at a time; the other decoders hold the whole
    // picture in the file's own depth.
    const bool tiff = (format >= IFF_TIFF && format <= IFF_TIFF_ZIP) || format == IFF_TIFF_JPEG;
    return format != IFF_JFIF_JPEG && format != IFF_PNM && !tiff;
}

}  // namespace

std::uint64_t CPageImage::PageBytes(std::uint32_t width, std::uint32_t height, int bitsPerSample,
                                    int samplesPerPixel, bool wholePicture) {
    return Bytes(width, height, PeakBits(bitsPerSample, samplesPerPixel, wholePicture).page);
}

std::uint64_t CPageImage::DecodeBytes(std::uint32_t width, std::uint32_t height,
                                      int bitsPerSample, int samplesPerPixel, int format) {
    return Bytes(width, height,
                 PeakBits(bitsPerSample, samplesPerPixel, WholePicture(format)).decode);
}

void CPageImage::CheckHeader(std::int64_t w, std::int64_t h, int bps, int spp, int format,
                             std::uint64_t extra) {
    if (w <= 0 || h <= 0 || std::uint64_t(w) * std::uint64_t(h) > kMaxPixels)
        throw tavrix::CImageError("the picture is too large or has no pixels");
    const std::uint64_t need =
        PageBytes(std::uint32_t(w), std::uint32_t(h), bps, spp, WholePicture(format)) + extra;
    if (need > MemoryBudget())
        throw tavrix::CImageError("the picture (" + std::to_string(w) + " x " + std::to_string(h) +
                                  ") needs about " + Mebibytes(need) +
                                  " to read, more than the limit of " + Mebibytes(MemoryBudget()));
}

void CPageImage::ReadPictureFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    struct stat st {};
    bytes.clear();
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) throw tavrix::CMissingFileError(OpenProblem(error));
        throw tavrix::CImageError(OpenProblem(error));
    }
    if (S_ISDIR(st.st_mode)) throw tavrix::CImageError("it is a directory, not a picture");
    const std::string why = ReadAll(path, S_ISREG(st.st_mode) ? 0 : kMaxStreamBytes, bytes);
    if (!why.empty()) throw tavrix::CImageError(why);
}

void CPageImage::Load(const std::string& path) {
    QuietLeptonica();
    Destroy();
    // The file is opened once and decoded from memory: a pipe or a device can be read only
    // once, and the header and the pixels then come from the same bytes.
    try {
        std::vector<std::uint8_t> bytes;
        ReadPictureFile(path, bytes);
        LoadFromMemory(bytes.data(), bytes.size());
    } catch (const tavrix::CImageError& e) {  // of its kind still: missing or unreadable
        tavrix::ThrowErrorOfKind(tavrix::ErrorKindOf(std::current_exception()),
                                 "cannot read image \"" + path + "\": " + e.what());
    }
}

void CPageImage::LoadFromMemory(const std::uint8_t* data, std::size_t size) {
    QuietLeptonica();
    Destroy();
    l_int32 w = 0, h = 0, bps = 0, spp = 0, format = 0;
    tavrix::detail::ClearLibraryMessage();
    if (!data || size == 0 ||
        pixReadHeaderMem(data, size, &format, &w, &h, &bps, &spp, nullptr) != 0)
        throw tavrix::CImageError("not a picture this program can decode" +
                                  tavrix::detail::LibraryMessageSuffix());
    // A JPEG's EXIF orientation (phones write it) is applied here; a TIFF's by Leptonica.
    STiffDirectory first;
    const int orientation = format == IFF_JFIF_JPEG ? JpegOrientation(data, size) : 1;
    const bool tiff = L_FORMAT_IS_TIFF(format) && ReadFirstTiffDirectory(data, size, first);
    // Turning the picture makes a copy of it.
    const std::uint64_t turned = orientation != 1 || (tiff && first.orientation != 1)
                                     ? Bytes(w, h, spp >= 3 ? 32 : std::clamp(bps, 1, 16))
                                     : 0;
    CheckHeader(w, h, bps, spp, format, size + turned);
    const CDecodeClaim room(DecodeBytes(w, h, bps, spp, format) + turned);
    errno = 0;
    PixPtr pix(pixReadMem(data, size));
    if (!pix) ThrowIfDecoderRanOutOfMemory();
    if (pix && orientation != 1) pix = Upright(std::move(pix), orientation);
    if (pix && tiff) pix = UprightTiffPage(std::move(pix), first.orientation, first.samplesPerPixel);
    if (!pix)
        throw tavrix::CImageError("the picture cannot be decoded" +
                                  tavrix::detail::LibraryMessageSuffix());
    FromLeptonica(pix.release());
}

void CPageImage::FromLeptonica(void* raw) {
    PixPtr pix(static_cast<PIX*>(raw));
    if (pixGetSpp(pix.get()) == 4 && pixGetDepth(pix.get()) == 32)
        pix.reset(pixAlphaBlendUniform(pix.get(), 0xffffff00));  // transparent → white
    int d = pix ? pixGetDepth(pix.get()) : 0;
    if (d == 2 || d == 4) {
        pix.reset(pixConvertTo8(pix.get(), pixGetColormap(pix.get()) ? 1 : 0));
    } else if (d == 16) {
        pix.reset(pixConvert16To8(pix.get(), L_MS_BYTE));
    }
    if (!pix) throw tavrix::CImageError("the picture cannot be converted");
    d = pixGetDepth(pix.get());
    const std::uint32_t w = pixGetWidth(pix.get()), h = pixGetHeight(pix.get());
    const std::uint16_t bpp = d == 32 ? 24 : static_cast<std::uint16_t>(d);
    if (bpp != 1 && bpp != 8 && bpp != 24) throw tavrix::CImageError("unsupported pixel depth");
    Create(w, h, bpp);
    SetResolution(std::uint32_t(std::max(pixGetXRes(pix.get()), 0)),
                  std::uint32_t(std::max(pixGetYRes(pix.get()), 0)));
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
            // A word's bytes in Leptonica's order, the most significant first (GET_DATA_BYTE),
            // four at a time; then the last few.
            const std::uint32_t bytes = (w * bpp + 7) / 8, words = bytes / 4;
            for (std::uint32_t k = 0; k < words; ++k) {
                std::uint32_t v = line[k];
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
                v = __builtin_bswap32(v);
#elif !defined(__BYTE_ORDER__)
                const std::uint8_t order[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16),
                                               std::uint8_t(v >> 8), std::uint8_t(v)};
                std::memcpy(&v, order, 4);
#endif
                std::memcpy(row + 4 * k, &v, 4);
            }
            for (std::uint32_t k = 4 * words; k < bytes; ++k) row[k] = GET_DATA_BYTE(line, k);
        }
    }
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
    pixSetResolution(pix, l_int32(m_nXRes), l_int32(m_nYRes));
    return pix;
}

void CPageImage::Save(const std::string& path) const {
    QuietLeptonica();
    const int format = FormatForPath(path);
    if (format == IFF_UNKNOWN) throw tavrix::COutputError("unknown picture format for " + path);
    PixPtr pix(static_cast<PIX*>(ToLeptonica()));
    if (!pix) throw tavrix::COutputError("no picture to write");
    // JPEG and WebP carry no palette: write them in full colour (or grey).
    if (format == IFF_JFIF_JPEG || format == IFF_WEBP || format == IFF_PNM) {
        PIX* plain = pixRemoveColormap(pix.get(), REMOVE_CMAP_BASED_ON_SRC);
        if (plain) pix.reset(plain);
        if (format != IFF_PNM && pixGetDepth(pix.get()) == 1)
            pix.reset(pixConvertTo8(pix.get(), 0));
    }
    // Written safely: the file at path is the old one until the new one is complete.
    tavrix::COutputFile file(path);
    const char* temp = file.TempPath().c_str();
    const bool g4 =
        format == IFF_TIFF && m_nBpp == 1 && pixWrite(temp, pix.get(), IFF_TIFF_G4) == 0;
    if (!g4 && (!pix || pixWrite(temp, pix.get(), format) != 0))
        throw tavrix::COutputError("cannot write " + path);
    file.Commit();
}

std::uint8_t* CPageImage::GetBits(std::uint32_t row) {
    if (!IsValid() || row >= m_nHeight) return nullptr;
    return m_bits.data() + std::size_t(row) * m_nStride;
}

const std::uint8_t* CPageImage::GetBits(std::uint32_t row) const {
    if (!IsValid() || row >= m_nHeight) return nullptr;
    return m_bits.data() + std::size_t(row) * m_nStride;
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
    if (m_nBpp == 1) {
        // In place, the rows keeping their size: bit b goes to the light entry when index b
        // is light, so a row is kept, inverted or set to one colour; the bits and bytes past
        // the last pixel become zero, and the palette (black, white).
        bool light[2] = {};
        for (std::size_t i = 0; i < m_palette.size() && i < 2; ++i)
            light[i] = Lightness(m_palette[i]) > level;
        const std::uint8_t flip = light[0] ? 0xff : 0x00;
        const bool same = light[0] == light[1];
        const std::uint32_t fullBytes = m_nWidth / 8, tailBits = m_nWidth % 8;
        const std::uint8_t tailMask = static_cast<std::uint8_t>(0xff00 >> tailBits);
        for (std::uint32_t r = 0; r < m_nHeight; ++r) {
            std::uint8_t* row = GetBits(r);
            for (std::uint32_t k = 0; k < fullBytes; ++k)
                row[k] = same ? flip : static_cast<std::uint8_t>(row[k] ^ flip);
            std::uint32_t used = fullBytes;
            if (tailBits) {
                const std::uint8_t v = same ? flip : static_cast<std::uint8_t>(row[used] ^ flip);
                row[used++] = v & tailMask;
            }
            std::fill(row + used, row + m_nStride, std::uint8_t(0));
        }
        m_palette = {Rgb{0, 0, 0}, Rgb{255, 255, 255}};
        return true;
    }
    CPageImage out;
    out.Create(m_nWidth, m_nHeight, 1);  // palette (black, white)
    // Palette pictures: which indices are light (indices past the palette are dark).
    bool light[256] = {};
    if (m_nBpp != 24) {
        for (std::size_t i = 0; i < m_palette.size() && i < 256; ++i)
            light[i] = Lightness(m_palette[i]) > level;
    }
    for (std::uint32_t r = 0; r < m_nHeight; ++r) {
        const std::uint8_t* src = GetBits(r);
        std::uint8_t* dst = out.GetBits(r);
        if (m_nBpp == 8) {
            for (std::uint32_t x = 0; x < m_nWidth; ++x)
                if (light[src[x]]) dst[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        } else {
            for (std::uint32_t x = 0; x < m_nWidth; ++x)
                if (Lightness({src[3 * x + 2], src[3 * x + 1], src[3 * x]}) > level)
                    dst[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        }
    }
    out.SetResolution(m_nXRes, m_nYRes);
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
    target.SetResolution(m_nXRes, m_nYRes);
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

void CPageImage::Scale(double factor, CPageImage& target) const {
    QuietLeptonica();
    if (!(factor >= 0.05 && factor <= 4.0))
        throw tavrix::CImageError("a scale factor must lie between 0.05 and 4");
    PixPtr pix(static_cast<PIX*>(ToLeptonica()));
    if (!pix) throw tavrix::CImageError("no picture to scale");
    // Grey of the lightness first: Leptonica's scaling then averages the areas it shrinks
    // (and interpolates where it grows) instead of sampling a one-bit picture.
    PixPtr grey(pixGetDepth(pix.get()) == 32 ? pixConvertRGBToLuminance(pix.get())
                                              : pixConvertTo8(pix.get(), 0));
    PixPtr scaled(grey ? pixScale(grey.get(), float(factor), float(factor)) : nullptr);
    if (!scaled || pixGetWidth(scaled.get()) < 1 || pixGetHeight(scaled.get()) < 1)
        throw tavrix::CImageError("the picture cannot be scaled by this factor");
    const l_int32 xres = pixGetXRes(pix.get()), yres = pixGetYRes(pix.get());
    pixSetResolution(scaled.get(), l_int32(xres * factor + 0.5), l_int32(yres * factor + 0.5));
    if (pixGetColormap(scaled.get()))
        scaled.reset(pixRemoveColormap(scaled.get(), REMOVE_CMAP_TO_GRAYSCALE));
    target.FromLeptonica(scaled.release());
}

}  // namespace tavrix
