// Multi-page files over Leptonica and the PDF reader. A TIFF's directories are read once, in
// one pass, by our own bounded reader (core/TiffStructure.h): every page is known with its
// header before any is decoded, and page k is decoded from its own directory (through a view
// of the file in which it is the first page) rather than by walking the k before it. A page
// after the first reaches CPageImage as an uncompressed one-page TIFF in memory, so
// CPageImage's own checks and conversions apply to every page alike. PDF pages are rendered
// by the PDF reader (core/PdfApi.h) straight into the page's rows. The frames of a GIF are
// found in one pass over its blocks; frame k is decoded from a GIF of that frame alone (the
// file's header, the frame, a trailer), as Leptonica decodes only a GIF's first frame.
#include "core/MultiPageImage.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/DecodeRoom.h"
#include "core/Errors.h"
#include "core/LeptonicaHandles.h"
#include "core/Module.h"
#include "core/PdfApi.h"
#include "core/TiffStructure.h"

namespace tavrix {

namespace {

using lept::PixPtr;

struct LeptFree {
    void operator()(l_uint8* p) const { lept_free(p); }
};

// The format of the bytes, IFF_UNKNOWN when Leptonica does not know it.
int FormatOf(const std::uint8_t* data, std::size_t size) {
    // findFileFormatBuffer is given no length and looks at the first 12 bytes, so shorter input
    // must stop here.
    if (size < 12) return IFF_UNKNOWN;
    l_int32 format = IFF_UNKNOWN;
    if (findFileFormatBuffer(data, &format) != 0) return IFF_UNKNOWN;
    return format;
}

// The bytes of a TIFF read through a header of our own (HeaderStartingAt): the file as a
// stream whose first page is the page at one directory.
struct SPageView {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t header[16];
    std::size_t headerSize;
    std::size_t at = 0;
};

ssize_t ViewRead(void* cookie, char* buffer, std::size_t n) {
    auto& v = *static_cast<SPageView*>(cookie);
    if (v.at >= v.size) return 0;
    n = std::min(n, v.size - v.at);
    std::memcpy(buffer, v.data + v.at, n);
    for (std::size_t k = v.at; k < v.headerSize && k < v.at + n; ++k)
        buffer[k - v.at] = char(v.header[k]);
    v.at += n;
    return ssize_t(n);
}

int ViewSeek(void* cookie, off64_t* offset, int whence) {
    auto& v = *static_cast<SPageView*>(cookie);
    const off64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? off64_t(v.at)
                                              : off64_t(v.size);
    const off64_t to = base + *offset;
    if (to < 0) return -1;
    v.at = std::size_t(to);
    *offset = to;
    return 0;
}

int ViewClose(void*) {
    return 0;
}

// The page of the TIFF whose directory is at offset, decoded as Leptonica decodes a first
// page: through a view of the file in which it is the first, so that no directory before it
// is read (libtiff walks every directory from the first to place one it is sent to).
PIX* DecodeTiffPage(const std::uint8_t* data, std::size_t size, const STiffStructure& tiff,
                    std::uint64_t offset) {
    SPageView view{data, size, {}, 0};
    view.headerSize = HeaderStartingAt(tiff, offset, view.header);
    if (size < view.headerSize) return nullptr;
    FILE* stream =
        fopencookie(&view, "r", cookie_io_functions_t{ViewRead, nullptr, ViewSeek, ViewClose});
    if (!stream) return nullptr;
    PIX* pix = pixReadStreamTiff(stream, 0);
    std::fclose(stream);
    return pix;
}

// The frames of a GIF, found in one bounded pass over its blocks without decoding any. A
// frame is its image descriptor, colour table and picture data; the header and global colour
// table before the first frame are shared.
struct SGifFrame {
    std::size_t start = 0, end = 0;
    std::uint32_t width = 0, height = 0;
};

struct SGifStructure {
    std::size_t headerEnd = 0;
    std::vector<SGifFrame> frames;
    std::string rest;  // why the blocks after the last frame could not be read
};

// The size of a colour table whose flag and size bits are in packed; 0 when it has none.
std::size_t GifColourTable(std::uint8_t packed) {
    return (packed & 0x80) ? std::size_t(3) << ((packed & 7) + 1) : 0;
}

// Skips the data sub-blocks from at (size byte, bytes, ..., a size of 0); false when they
// run past the end.
bool SkipGifSubBlocks(const std::uint8_t* data, std::size_t size, std::size_t& at) {
    while (at < size) {
        const std::size_t n = data[at++];
        if (n == 0) return true;
        if (n > size - at) return false;
        at += n;
    }
    return false;
}

void ReadGifStructure(const std::uint8_t* data, std::size_t size, SGifStructure& gif) {
    gif = {};
    if (size < 13 || std::memcmp(data, "GIF8", 4) != 0) return;
    std::size_t at = 13 + GifColourTable(data[10]);
    if (at > size) return;
    gif.headerEnd = at;
    const auto stop = [&gif](const std::string& why) {
        if (!gif.frames.empty()) gif.rest = why;
    };
    while (at < size) {
        const std::string next = "frame " + std::to_string(gif.frames.size() + 1);
        if (data[at] == 0x3B) return;  // the trailer
        if (data[at] == 0x21) {        // an extension: its label, then sub-blocks
            at += 2;
            if (at > size || !SkipGifSubBlocks(data, size, at))
                return stop("the block before " + next + " runs past the end of the file");
            continue;
        }
        if (data[at] != 0x2C) return stop("the block before " + next + " is of no known kind");
        SGifFrame frame;
        frame.start = at;
        if (size - at < 11) return stop(next + " runs past the end of the file");
        frame.width = std::uint32_t(data[at + 5] | data[at + 6] << 8);
        frame.height = std::uint32_t(data[at + 7] | data[at + 8] << 8);
        at += 10 + GifColourTable(data[at + 9]) + 1;  // + the code size of the picture data
        if (at > size || !SkipGifSubBlocks(data, size, at))
            return stop(next + " runs past the end of the file");
        frame.end = at;
        gif.frames.push_back(frame);
    }
}

// The GIF whose one frame is frame k of gif: the shared header, the frame, the trailer.
std::vector<std::uint8_t> GifFrameFile(const std::uint8_t* data, const SGifStructure& gif,
                                       std::size_t k) {
    const SGifFrame& f = gif.frames[k];
    std::vector<std::uint8_t> bytes(data, data + gif.headerEnd);
    bytes.insert(bytes.end(), data + f.start, data + f.end);
    bytes.push_back(0x3B);
    return bytes;
}

std::atomic<const SPdfApi*> g_pdfApi{nullptr};

// The PDF reader: the one handed over, else the module's, opened once.
const SPdfApi& PdfApi() {
    if (const SPdfApi* api = g_pdfApi.load()) return *api;
    struct SLoaded {
        const SPdfApi* api = nullptr;
        std::string why;
    };
    static const SLoaded kLoaded = [] {
        using Entry = const SPdfApi* (*)();
        const SModuleEntry module = LoadModuleEntry(
            kPdfModuleFile, kPdfEntryName, "PDF reader",
            "this installation of tavrix cannot read PDFs: the PDF reader is not in ");
        if (!module.entry) return SLoaded{nullptr, module.why};
        const SPdfApi* api = reinterpret_cast<Entry>(module.entry)();
        if (!api || api->version != kPdfApiVersion)
            return SLoaded{nullptr, "the PDF reader is of another version than the program"};
        return SLoaded{api, {}};
    }();
    if (!kLoaded.api) throw CImageError(kLoaded.why);
    return *kLoaded.api;
}

struct SPdfRows {
    CPageImage* image;
    int kind;
    std::uint32_t width;
};

void PutPdfRow(void* context, std::uint32_t y, const std::uint8_t* pixels) {
    const auto& to = *static_cast<SPdfRows*>(context);
    std::uint8_t* row = to.image->GetBits(to.image->GetHeight() - 1 - y);
    if (!row) return;
    if (to.kind == 0) {
        std::memcpy(row, pixels, std::size_t(to.width) * 3);  // blue, green, red already
    } else if (to.kind == 1) {
        std::memcpy(row, pixels, to.width);
    } else {
        // Bilevel: bit 1 is black, as Leptonica decodes a bilevel picture.
        std::memset(row, 0, to.image->GetEffWidth());
        for (std::uint32_t x = 0; x < to.width; ++x)
            if (pixels[x] < 128) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
    }
}

}  // namespace

bool IsPdfData(const std::uint8_t* data, std::size_t size) {
    static constexpr char kMagic[] = "%PDF-";
    const std::size_t n = std::min<std::size_t>(size, 1024);
    if (!data || n < 5) return false;
    for (std::size_t k = 0; k + 5 <= n; ++k)
        if (std::memcmp(data + k, kMagic, 5) == 0) return true;
    return false;
}

void SetPdfApi(const SPdfApi* api) {
    g_pdfApi = api;
}

struct CPageFile::SImpl {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    double dpi = 0;
    int pages = 0;
    int format = IFF_UNKNOWN;
    const SPdfApi* pdf = nullptr;
    void* document = nullptr;
    STiffStructure tiff;
    SGifStructure gif;  // frames of a GIF of more than one

    const std::string& Rest() const { return gif.frames.empty() ? tiff.rest : gif.rest; }

    ~SImpl() {
        if (document) pdf->close(document);
    }
};

CPageFile::CPageFile(const std::uint8_t* data, std::size_t size, double dpi)
    : m(std::make_unique<SImpl>()) {
    lept::QuietLeptonica();
    m->data = data;
    m->size = size;
    m->dpi = dpi;
    if (IsPdfData(data, size)) {
        m->pdf = &PdfApi();
        char why[512] = "";
        m->document = m->pdf->open(data, size, why, sizeof why);
        if (!m->document) throw CImageError(why);
        m->pages = m->pdf->pageCount(m->document);
        return;
    }
    m->format = FormatOf(data, size);
    if (m->format == IFF_UNKNOWN) throw CImageError("not an image format that can be decoded");
    if (m->format == IFF_GIF) {
        // Every frame a page (Leptonica reads the first alone); a GIF of one frame is
        // read as any one-page picture.
        ReadGifStructure(data, size, m->gif);
        if (m->gif.frames.size() < 2 && m->gif.rest.empty()) m->gif = {};
        m->pages = m->gif.frames.empty()
                       ? 1
                       : int(std::min<std::size_t>(m->gif.frames.size(), INT32_MAX));
        return;
    }
    if (!L_FORMAT_IS_TIFF(m->format)) {
        m->pages = 1;
        return;
    }
    // One pass over the directories: every page found, and why the chain ends early.
    if (!ReadTiffStructure(data, size, m->tiff))
        throw CImageError("the TIFF directory cannot be read");
    m->pages = int(std::min<std::size_t>(m->tiff.pages.size(), INT32_MAX));
}

CPageFile::~CPageFile() = default;

int CPageFile::PageCount() const {
    return m->pages;
}

bool CPageFile::IsPdf() const {
    return m->document != nullptr;
}

const std::string& CPageFile::Rest() const {
    return m->Rest();
}

void CPageFile::LoadPage(int index, CPageImage& image) const {
    image.Destroy();
    // Decoding nothing fails with the page image's own message.
    const auto fail = [&image] { image.LoadFromMemory(nullptr, 0); };
    if (index < 0 || index >= m->pages) {
        if (m->document) throw CImageError("the PDF has no page " + std::to_string(index + 1));
        fail();
    }
    if (m->document) {
        SPdfPage page;
        char why[512] = "";
        if (!m->pdf->describe(m->document, index, m->dpi, &page, why, sizeof why))
            throw CImageError(why);
        // The renderer's picture of the page and its copy, checked before the rendering.
        const int spp = page.kind == 0 ? 3 : 1;
        CPageImage::CheckHeader(page.width, page.height, 8, spp + 1, IFF_PNG, 0);
        const CDecodeClaim room(
            CPageImage::DecodeBytes(page.width, page.height, 8, spp + 1, IFF_PNG));
        image.Create(page.width, page.height, page.kind == 0 ? 24 : page.kind == 1 ? 8 : 1);
        if (page.kind == 2) {
            image.SetPaletteColor(0, 255, 255, 255);
            image.SetPaletteColor(1, 0, 0, 0);
        }
        SPdfRows rows{&image, page.kind, page.width};
        if (!m->pdf->render(m->document, index, &page, PutPdfRow, &rows, why, sizeof why)) {
            image.Destroy();
            throw CImageError(why);
        }
        // The resolution it was rendered at, as a scanned file says its own.
        image.SetResolution(std::uint32_t(std::lround(page.xDpi)),
                            std::uint32_t(std::lround(page.yDpi)));
        return;
    }
    if (!m->gif.frames.empty()) {
        // Checked from the frame's own size, then decoded alone.
        const SGifFrame& frame = m->gif.frames[std::size_t(index)];
        CPageImage::CheckHeader(frame.width, frame.height, 8, 1, IFF_GIF, 0);
        const std::vector<std::uint8_t> one = GifFrameFile(m->data, m->gif, std::size_t(index));
        return image.LoadFromMemory(one.data(), one.size());
    }
    if (index == 0) return image.LoadFromMemory(m->data, m->size);
    // The page's size is checked before it is decoded, as CPageImage does for page 1, from
    // the page's own directory; the page is decoded from that directory on, without
    // walking the ones before it.
    const STiffDirectory& dir = m->tiff.pages[std::size_t(index)];
    CPageImage::CheckHeader(dir.width, dir.height, dir.bitsPerSample, dir.samplesPerPixel,
                            IFF_TIFF, 0);
    l_uint8* page = nullptr;
    size_t pageSize = 0;
    {
        // The decoded page, turned upright, and its uncompressed copy.
        const CDecodeClaim room(3 * CPageImage::DecodeBytes(dir.width, dir.height,
                                                            dir.bitsPerSample, dir.samplesPerPixel,
                                                            IFF_TIFF));
        errno = 0;
        PixPtr pix(DecodeTiffPage(m->data, m->size, m->tiff, dir.offset));
        if (!pix) ThrowIfDecoderRanOutOfMemory();
        if (pix) pix = lept::UprightTiffPage(std::move(pix), dir.orientation, dir.samplesPerPixel);
        if (!pix) fail();
        if (pixWriteMemTiff(&page, &pageSize, pix.get(), IFF_TIFF) != 0 || !page) fail();
    }
    const std::unique_ptr<l_uint8, LeptFree> owned(page);
    image.LoadFromMemory(page, pageSize);
}

bool CPageFile::PageSize(int index, std::uint32_t& outWidth, std::uint32_t& outHeight) const {
    if (index < 0 || index >= m->pages) return false;
    if (m->document) {
        SPdfPage page;
        char why[512] = "";
        if (!m->pdf->describe(m->document, index, m->dpi, &page, why, sizeof why)) return false;
        outWidth = page.width;
        outHeight = page.height;
        return true;
    }
    // The size the page's own header declares; false when it has no pixels.
    const auto declared = [&](std::uint32_t width, std::uint32_t height) {
        if (width == 0 || height == 0) return false;
        outWidth = width;
        outHeight = height;
        return true;
    };
    if (!m->gif.frames.empty()) {
        const SGifFrame& frame = m->gif.frames[std::size_t(index)];
        return declared(frame.width, frame.height);
    }
    if (!m->tiff.pages.empty()) {
        const STiffDirectory& dir = m->tiff.pages[std::size_t(index)];
        return declared(dir.width, dir.height);
    }
    l_int32 w = 0, h = 0, bps = 0, spp = 0, cmap = 0, format = 0;
    return pixReadHeaderMem(m->data, m->size, &format, &w, &h, &bps, &spp, &cmap) == 0 && w > 0 &&
           h > 0 && declared(std::uint32_t(w), std::uint32_t(h));
}

int CountPageImages(const std::uint8_t* data, std::size_t size) {
    return CPageFile(data, size).PageCount();
}

int CountPageImages(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    CPageImage::ReadPictureFile(path, bytes);
    return CountPageImages(bytes.data(), bytes.size());
}

void LoadPageImage(const std::uint8_t* data, std::size_t size, int index, CPageImage& image) {
    if (index == 0 && !IsPdfData(data, size)) return image.LoadFromMemory(data, size);
    image.Destroy();
    CPageFile file(data, size);
    file.LoadPage(index, image);
}

void LoadPageImage(const std::string& path, int index, CPageImage& image) {
    image.Destroy();
    std::vector<std::uint8_t> bytes;
    CPageImage::ReadPictureFile(path, bytes);  // the same messages as for page 1
    LoadPageImage(bytes.data(), bytes.size(), index, image);
}

bool PageImageSize(const std::uint8_t* data, std::size_t size, int index, std::uint32_t& outWidth,
                   std::uint32_t& outHeight) {
    lept::QuietLeptonica();
    if (!data || size == 0) return false;
    try {
        return CPageFile(data, size).PageSize(index, outWidth, outHeight);
    } catch (const CImageError&) {
        return false;
    }
}

void WriteMultiPageTiff(const std::vector<std::string>& pageFiles, const std::string& path) {
    lept::QuietLeptonica();
    for (std::size_t k = 0; k < pageFiles.size(); ++k) {
        PixPtr pix(pixRead(pageFiles[k].c_str()));
        if (!pix) throw CImageError("cannot read \"" + pageFiles[k] + "\"");
        const l_int32 comp = pixGetDepth(pix.get()) == 1 ? IFF_TIFF_G4 : IFF_TIFF_ZIP;
        if (pixWriteTiff(path.c_str(), pix.get(), comp, k == 0 ? "w" : "a") != 0)
            throw COutputError("cannot write \"" + path + "\"");
    }
}

}  // namespace tavrix
