// Our own reader of TIFF directories and of the EXIF block of a JPEG: offsets and counts
// checked against the bytes before each read, each directory visited once.
#include "core/TiffStructure.h"

#include <algorithm>
#include <unordered_set>

namespace tavrix {

namespace {

// Bounded reads of a TIFF's numbers in its byte order.
class CTiffBytes {
  public:
    CTiffBytes(const std::uint8_t* data, std::size_t size, bool big)
        : m_data(data), m_size(size), m_big(big) {}

    bool Has(std::uint64_t at, std::uint64_t n) const { return at <= m_size && n <= m_size - at; }
    std::uint64_t Get(std::uint64_t at, int n) const {
        std::uint64_t v = 0;
        for (int k = 0; k < n; ++k) {
            const std::uint64_t b = m_data[at + std::uint64_t(m_big ? k : n - 1 - k)];
            v = (v << 8) | b;
        }
        return v;
    }

  private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    bool m_big;
};

struct SHeader {
    bool bigEndian = false, bigTiff = false;
    std::uint64_t first = 0;
};

bool ReadHeader(const std::uint8_t* data, std::size_t size, SHeader& h) {
    if (size < 8) return false;
    if (data[0] == 'I' && data[1] == 'I') {
        h.bigEndian = false;
    } else if (data[0] == 'M' && data[1] == 'M') {
        h.bigEndian = true;
    } else {
        return false;
    }
    const CTiffBytes b(data, size, h.bigEndian);
    const std::uint64_t magic = b.Get(2, 2);
    if (magic == 42) {
        h.first = b.Get(4, 4);
        return true;
    }
    if (magic != 43 || size < 16 || b.Get(4, 2) != 8 || b.Get(6, 2) != 0) return false;
    h.bigTiff = true;
    h.first = b.Get(8, 8);
    return true;
}

// Reads the directory at offset into dir; its next offset into *next. An empty text when it
// can be read, else why not.
std::string ReadDirectory(const CTiffBytes& b, const SHeader& h, std::uint64_t offset,
                          STiffDirectory& dir, std::uint64_t* next) {
    const int countSize = h.bigTiff ? 8 : 2, entrySize = h.bigTiff ? 20 : 12,
              valueSize = h.bigTiff ? 8 : 4;
    if (!b.Has(offset, countSize)) return "lies past the end of the file";
    const std::uint64_t n = b.Get(offset, countSize);
    if (n == 0) return "holds no entry";
    if (n > 0xFFFF || !b.Has(offset + countSize, n * entrySize + valueSize))
        return "runs past the end of the file";
    dir.offset = offset;
    // A size given twice counts at its largest (the budget is checked against the most the
    // decoder may take), an orientation given twice at its first.
    bool sized[4] = {}, oriented = false;
    const auto larger = [&sized](int which, auto& field, auto value) {
        if (!sized[which] || value > field) field = value;
        sized[which] = true;
    };
    for (std::uint64_t k = 0; k < n; ++k) {
        const std::uint64_t e = offset + countSize + k * entrySize;
        const std::uint64_t tag = b.Get(e, 2), type = b.Get(e + 2, 2);
        const std::uint64_t count = b.Get(e + 4, valueSize);
        // The first value, when it is held in the entry itself (a SHORT, LONG or LONG8).
        const int width = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
        if (!width || count == 0 || count * width > std::uint64_t(valueSize)) {
            // BitsPerSample of three or four samples is held elsewhere: its first value.
            if (tag == 258 && type == 3 && count > 0 && count < 16) {
                const std::uint64_t at = b.Get(e + 4 + valueSize, valueSize);
                if (b.Has(at, 2)) larger(2, dir.bitsPerSample, int(b.Get(at, 2)));
            }
            continue;
        }
        const std::uint64_t v = b.Get(e + 4 + valueSize, width);
        const std::uint32_t v32 = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(v);
        switch (tag) {
            case 256:
                larger(0, dir.width, v32);
                break;
            case 257:
                larger(1, dir.height, v32);
                break;
            case 258:
                larger(2, dir.bitsPerSample, int(v & 0xFFFF));
                break;
            case 277:
                larger(3, dir.samplesPerPixel, int(v & 0xFFFF));
                break;
            case 274:
                if (!oriented) dir.orientation = v >= 1 && v <= 8 ? int(v) : 1;
                oriented = true;
                break;
            default:
                break;
        }
    }
    *next = b.Get(offset + countSize + n * entrySize, valueSize);
    return {};
}

}  // namespace

bool ReadFirstTiffDirectory(const std::uint8_t* data, std::size_t size, STiffDirectory& out) {
    out = {};
    SHeader h;
    if (!data || !ReadHeader(data, size, h) || h.first == 0) return false;
    std::uint64_t next = 0;
    return ReadDirectory(CTiffBytes(data, size, h.bigEndian), h, h.first, out, &next).empty();
}

bool ReadTiffStructure(const std::uint8_t* data, std::size_t size, STiffStructure& out) {
    out = {};
    SHeader h;
    if (!data || !ReadHeader(data, size, h)) return false;
    out.bigEndian = h.bigEndian;
    out.bigTiff = h.bigTiff;
    const CTiffBytes b(data, size, h.bigEndian);
    std::unordered_set<std::uint64_t> seen;
    for (std::uint64_t offset = h.first; offset != 0;) {
        const std::string page = "page " + std::to_string(out.pages.size() + 1);
        if (!seen.insert(offset).second) {
            out.rest = "the directory of " + page + " is one read before (a loop)";
            break;
        }
        STiffDirectory dir;
        std::uint64_t next = 0;
        const std::string why = ReadDirectory(b, h, offset, dir, &next);
        if (!why.empty()) {
            out.rest = "the directory of " + page + " " + why;
            break;
        }
        out.pages.push_back(dir);
        offset = next;
    }
    return !out.pages.empty();
}

std::size_t HeaderStartingAt(const STiffStructure& tiff, std::uint64_t offset,
                             std::uint8_t header[16]) {
    const std::size_t n = tiff.bigTiff ? 16 : 8;
    const auto put = [&](std::size_t at, int bytes, std::uint64_t v) {
        for (int k = 0; k < bytes; ++k) {
            const int shift = 8 * (tiff.bigEndian ? bytes - 1 - k : k);
            header[at + std::size_t(k)] = std::uint8_t(v >> shift);
        }
    };
    header[0] = header[1] = tiff.bigEndian ? 'M' : 'I';
    put(2, 2, tiff.bigTiff ? 43 : 42);
    if (tiff.bigTiff) {
        put(4, 2, 8);
        put(6, 2, 0);
        put(8, 8, offset);
    } else {
        put(4, 4, offset);
    }
    return n;
}

int JpegOrientation(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
    std::size_t at = 2;
    // The segments before the scan, each FF, a marker and a length that counts itself.
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return 1;
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return 1;  // the scan or the end: no EXIF
        const std::size_t length = (std::size_t(data[at + 2]) << 8) | data[at + 3];
        if (length < 2 || length > size - at - 2) return 1;
        const std::uint8_t* body = data + at + 4;
        const std::size_t bodySize = length - 2;
        static constexpr std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
        if (marker == 0xE1 && bodySize > 6 && std::equal(kExif, kExif + 6, body)) {
            // Only the first directory (the picture's own) says how it is turned.
            STiffDirectory first;
            return ReadFirstTiffDirectory(body + 6, bodySize - 6, first) ? first.orientation : 1;
        }
        at += 2 + length;
    }
    return 1;
}

}  // namespace tavrix
