// CPageImage: the page picture the user opens, decoded by Leptonica and held the way the
// recognition code reads it: rows counted from the bottom (row 0 = bottom line), each row
// padded to a multiple of 4 bytes, 1, 8 or 24 bits per pixel; one-bit and eight-bit
// pictures carry a palette, one-bit rows hold pixel c in bit 0x80 >> (c % 8) of byte c / 8,
// 24-bit pixels are stored blue, green, red. No Leptonica handle leaves this class.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrix {

class CPageImage {
  public:
    using Rgb = std::array<std::uint8_t, 3>;

    // Pictures larger than this many pixels are refused when loading.
    static constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 28;
    // A picture that does not come from a regular file (a pipe, a FIFO, standard input, a
    // device) is read into memory once and decoded from there; a stream longer than this
    // is refused.
    static constexpr std::uint64_t kMaxStreamBytes = std::uint64_t(256) << 20;
    // Reads the file at path into bytes, opening it once: a regular file whole, anything else
    // up to kMaxStreamBytes. Throws CImageError saying what went wrong (the text names no
    // file: the caller knows which it asked for).
    static void ReadPictureFile(const std::string& path, std::vector<std::uint8_t>& bytes);
    // The memory that reading one page may take, from decoding to the 0/1 matrices of the
    // recognition (see PageBytes): pictures whose header says they would need more are
    // refused when loading. 1 GiB unless SetMemoryBudget says otherwise (for the whole
    // process, from then on).
    static constexpr std::uint64_t kDefaultMemoryBudget = std::uint64_t(1) << 30;
    static void SetMemoryBudget(std::uint64_t bytes);
    static std::uint64_t MemoryBudget();
    // The most memory that decoding a picture of this header and preparing it for the
    // recognition can need at one time, in bytes: the decoder's own copy of the pixels
    // (wholePicture: the decoder holds the whole picture, as for PNG, rather than a few rows),
    // Leptonica's picture and its conversion to 8 or 24 bits (a transparent picture is blended
    // onto white through its alpha channel and a white picture), our rows, then the one-bit
    // picture with the byte and 16-bit matrices. The labelling's tables come on top only on
    // pages of very many regions (about 40 bytes a label handed out, and 4 bytes a pixel
    // past 65 534 labels).
    static std::uint64_t PageBytes(std::uint32_t width, std::uint32_t height, int bitsPerSample,
                                   int samplesPerPixel, bool wholePicture);
    // The part of it that decoding (format: Leptonica's IFF_ code) and making our rows take,
    // claimed before a decode under an address-space limit (core/DecodeRoom.h).
    static std::uint64_t DecodeBytes(std::uint32_t width, std::uint32_t height,
                                     int bitsPerSample, int samplesPerPixel, int format);

    // Checks a page's header against kMaxPixels and the memory budget before it is decoded
    // (format: Leptonica's IFF_ code; extra: bytes already held); throws CImageError when it
    // does not fit. The sizes are as the header gives them, a decoder's signed one or a
    // file's unsigned 32 bits.
    static void CheckHeader(std::int64_t width, std::int64_t height, int bps, int spp, int format,
                            std::uint64_t extra);

    CPageImage() = default;

    // Decodes the file at path (any format Leptonica reads; the format is found from the
    // content). The file is opened once and read into memory (ReadPictureFile), then decoded
    // as LoadFromMemory does. Throws CImageError (CMissingFileError for a file that is not
    // there) naming the file and what went wrong ("cannot read image \"PATH\": the picture
    // cannot be decoded") and leaves the picture empty.
    void Load(const std::string& path);
    // Decodes a picture held in memory, as Load does for a file.
    void LoadFromMemory(const std::uint8_t* data, std::size_t size);
    // Writes the picture; the file extension picks the format (png, bmp, tif, jpg, pnm,
    // gif, webp). Throws COutputError when the picture cannot be written (CUsageError from
    // COutputFile when path is not a regular file); the file at path is then as it was.
    void Save(const std::string& path) const;

    // An empty picture of the given size and depth (1, 8 or 24): pixels 0, palette (black,
    // white) for one bit and the grey ramp for eight. Throws CImageError for another depth,
    // no pixels or more than kMaxPixels, and leaves the picture empty.
    void Create(std::uint32_t width, std::uint32_t height, std::uint16_t bpp);

    bool IsValid() const { return m_nWidth > 0 && m_nHeight > 0; }
    void Destroy();

    // Makes the picture one bit per pixel with the palette (black, white): pixels whose
    // lightness (0.299 R + 0.587 G + 0.114 B, rounded) is above level go to the white
    // entry 1, the others to the black entry 0.
    bool Threshold(int level);

    std::uint32_t GetWidth() const { return m_nWidth; }
    std::uint32_t GetHeight() const { return m_nHeight; }
    std::uint16_t GetBpp() const { return m_nBpp; }
    // Bytes per row, a multiple of 4.
    std::uint32_t GetEffWidth() const { return m_nStride; }
    // The resolution the file's header gives, in pixels per inch (0: the header gives none).
    // Kept by Threshold, Crop and Save.
    std::uint32_t GetXResolution() const { return m_nXRes; }
    std::uint32_t GetYResolution() const { return m_nYRes; }
    void SetResolution(std::uint32_t x, std::uint32_t y) {
        m_nXRes = x;
        m_nYRes = y;
    }
    // First byte of pixel row `row`, counted from the bottom; null outside the picture.
    std::uint8_t* GetBits(std::uint32_t row = 0);
    const std::uint8_t* GetBits(std::uint32_t row = 0) const;

    std::uint32_t GetNumColors() const { return static_cast<std::uint32_t>(m_palette.size()); }
    // Writes the components of palette entry index; false (and nothing written) when the
    // picture has no such entry.
    bool GetPaletteColor(std::uint8_t index, std::uint8_t* r, std::uint8_t* g,
                         std::uint8_t* b) const;
    bool SetPaletteColor(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b);

    // Colour of the pixel at column x and line y counted from the top.
    Rgb GetPixelColor(std::uint32_t x, std::uint32_t y) const;

    // target receives the rectangle left .. right-1, top .. bottom-1 (top-down, clamped to the
    // picture) as a picture of its own with the same depth and palette. False when the
    // clamped rectangle is empty.
    bool Crop(int left, int top, int right, int bottom, CPageImage& target) const;

    // target receives the picture scaled by factor (0.05 ... 4) as 8-bit grey of its
    // lightness, anti-aliased (area-averaged when shrinking), the resolution scaled alike: a
    // page as a scanner at another resolution gives it. Throws CImageError for a factor out
    // of range, an empty picture or a result without pixels.
    void Scale(double factor, CPageImage& target) const;

  private:
    void FromLeptonica(void* pix);  // takes a PIX* and destroys it
    void* ToLeptonica() const;  // a new PIX* the caller destroys

    std::uint32_t m_nWidth = 0;
    std::uint32_t m_nHeight = 0;
    std::uint16_t m_nBpp = 0;
    std::uint32_t m_nStride = 0;
    std::uint32_t m_nXRes = 0;
    std::uint32_t m_nYRes = 0;
    std::vector<std::uint8_t> m_bits;
    std::vector<Rgb> m_palette;
};

}  // namespace tavrix
