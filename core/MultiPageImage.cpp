// Multi-page files over Leptonica: TIFF pages are counted with tiffGetCount and decoded with
// pixReadMemTiff; a page after the first reaches CPageImage as an uncompressed one-page TIFF
// in memory, so CPageImage's own checks and conversions apply to every page alike.
#include "core/MultiPageImage.h"

#include <leptonica/allheaders.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/DecodeRoom.h"
#include "core/Errors.h"

namespace tavrix {

namespace {

struct PixDeleter {
    void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

struct LeptFree {
    void operator()(l_uint8* p) const { lept_free(p); }
};

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

bool ReadBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// The format of the bytes, IFF_UNKNOWN when Leptonica does not know it.
int FormatOf(const std::uint8_t* data, std::size_t size) {
    if (size < 12) return IFF_UNKNOWN;
    l_int32 format = IFF_UNKNOWN;
    if (findFileFormatBuffer(data, &format) != 0) return IFF_UNKNOWN;
    return format;
}

int TiffPageCount(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<FILE, FileCloser> f(fmemopen(const_cast<std::uint8_t*>(data), size, "rb"));
    l_int32 n = 0;
    if (!f || tiffGetCount(f.get(), &n) != 0) return 0;
    return n;
}

void Quiet() {
    static const bool once = [] {
        setMsgSeverity(L_SEVERITY_NONE);
        return true;
    }();
    (void)once;
}

}  // namespace

int CountPageImages(const std::uint8_t* data, std::size_t size) {
    Quiet();
    const int format = FormatOf(data, size);
    if (format == IFF_UNKNOWN) throw CImageError("not an image format that can be decoded");
    if (!L_FORMAT_IS_TIFF(format)) return 1;
    const int n = TiffPageCount(data, size);
    if (n < 1) throw CImageError("the TIFF directory cannot be read");
    return n;
}

int CountPageImages(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!ReadBytes(path, bytes)) throw CImageError("the file cannot be opened");
    return CountPageImages(bytes.data(), bytes.size());
}

void LoadPageImage(const std::uint8_t* data, std::size_t size, int index, CPageImage& image) {
    if (index == 0) return image.LoadFromMemory(data, size);
    Quiet();
    image.Destroy();
    // Decoding nothing fails with the page image's own message.
    const auto fail = [&image] { image.LoadFromMemory(nullptr, 0); };
    const int format = FormatOf(data, size);
    if (!L_FORMAT_IS_TIFF(format) || index < 0 || index >= TiffPageCount(data, size)) fail();
    // The page's size is checked before it is decoded, as CPageImage does for page 1.
    l_int32 w = 0, h = 0, bps = 0, spp = 0, res = 0, cmap = 0, comp = 0;
    if (readHeaderMemTiff(data, size, index, &w, &h, &bps, &spp, &res, &cmap, &comp) != 0 ||
        w <= 0 || h <= 0 || std::uint64_t(w) * std::uint64_t(h) > CPageImage::kMaxPixels)
        fail();
    l_uint8* page = nullptr;
    size_t pageSize = 0;
    {
        // The decoded page and its uncompressed copy.
        const CDecodeClaim room(2 * CPageImage::DecodeBytes(w, h, bps, spp, IFF_TIFF));
        errno = 0;
        PixPtr pix(pixReadMemTiff(data, size, index));
        if (!pix) ThrowIfDecoderRanOutOfMemory();
        if (!pix) fail();
        if (pixWriteMemTiff(&page, &pageSize, pix.get(), IFF_TIFF) != 0 || !page) fail();
    }
    const std::unique_ptr<l_uint8, LeptFree> owned(page);
    image.LoadFromMemory(page, pageSize);
}

void LoadPageImage(const std::string& path, int index, CPageImage& image) {
    if (index == 0) return image.Load(path);
    image.Destroy();
    std::vector<std::uint8_t> bytes;
    CPageImage::ReadPictureFile(path, bytes);  // the same messages as for page 1
    LoadPageImage(bytes.data(), bytes.size(), index, image);
}

bool PageImageSize(const std::uint8_t* data, std::size_t size, int index, std::uint32_t* width,
                   std::uint32_t* height) {
    Quiet();
    l_int32 w = 0, h = 0, bps = 0, spp = 0, res = 0, cmap = 0, format = 0;
    const bool ok =
        index == 0 ? data && size > 0 &&
                         pixReadHeaderMem(data, size, &format, &w, &h, &bps, &spp, &cmap) == 0
                   : readHeaderMemTiff(data, size, index, &w, &h, &bps, &spp, &res, &cmap,
                                       &format) == 0;
    if (!ok || w <= 0 || h <= 0) return false;
    *width = std::uint32_t(w);
    *height = std::uint32_t(h);
    return true;
}

void WriteMultiPageTiff(const std::vector<std::string>& pageFiles, const std::string& path) {
    Quiet();
    for (std::size_t k = 0; k < pageFiles.size(); ++k) {
        PixPtr pix(pixRead(pageFiles[k].c_str()));
        if (!pix) throw CImageError("cannot read \"" + pageFiles[k] + "\"");
        const l_int32 comp = pixGetDepth(pix.get()) == 1 ? IFF_TIFF_G4 : IFF_TIFF_ZIP;
        if (pixWriteTiff(path.c_str(), pix.get(), comp, k == 0 ? "w" : "a") != 0)
            throw COutputError("cannot write \"" + path + "\"");
    }
}

}  // namespace tavrix
