// Sample-file readers and writers. A bounded cursor reads the little-endian fields and
// names the record and field in every error; each record's rows are decoded run by run,
// every run checked against the row width and the bytes left, before the next record starts.
#include "training/SampleFile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/Errors.h"
#include "core/OutputFile.h"

namespace tavrix {
namespace {

// Reads and writes sample files in two layouts, one with 8-bit record fields and one with 16-bit
// fields. ReadSampleFile loads the file, picks the layout from its first bytes and calls the
// matching parser. Each parser fills an SRecordLayout from its header and hands it, with the
// cursor, to the shared ParseRecords. The cursor's file name and context text go into its error
// messages. The encoders start from a zeroed header, append the records and fill in the per-label
// counts last.
constexpr std::size_t kDigitHeaderSize = 1024;
// The digit header has a fixed table of 128 counts, so labels run from 0 to 127.
constexpr int kDigitLabelSlots = 128;
constexpr char kLetterMagic[] = "CDB 5.0";
// Without the closing zero of the string, which is not compared or written.
constexpr std::size_t kLetterMagicSize = 7;

// Reads fields in order from a byte span; every read is checked against the end.
class CCursor {
  public:
    // Keeps views of the bytes and the name, not copies, so both must outlive the cursor.
    CCursor(std::span<const std::uint8_t> bytes, std::string_view name)
        : m_bytes(bytes), m_name(name) {}

    std::size_t Offset() const { return m_pos; }
    // Seek and Need keep m_pos from passing the end, so this subtraction cannot wrap around.
    std::size_t Left() const { return m_bytes.size() - m_pos; }
    // Moves to pos; a position past the end is a short file.
    void Seek(std::size_t pos) {
        // A position equal to the size is allowed: the cursor stands there after the last record.
        if (pos > m_bytes.size())
            Fail(fmt::format("file ends at offset {}, before offset {}", m_bytes.size(), pos));
        m_pos = pos;
    }
    // The text stays in front of later errors until it is replaced, so it has to be set anew when
    // the reading moves on to another part.
    void SetContext(std::string context) { m_context = std::move(context); }

    [[noreturn]] void Fail(std::string_view what) const {
        throw CDatasetError(fmt::format("{}: {}: {}", m_name, m_context, what));
    }

    void Need(std::size_t n, std::string_view field) const {
        // Compared with the bytes left rather than by adding n to the position, so a large n
        // cannot overflow.
        if (Left() < n)
            Fail(fmt::format("file ends inside the {} (offset {}, {} bytes wanted, {} left)", field,
                             m_pos, n, Left()));
    }
    std::uint8_t U8(std::string_view field) {
        Need(1, field);
        return m_bytes[m_pos++];
    }
    std::uint16_t U16(std::string_view field) {
        Need(2, field);
        // Low byte first: the bytes 34 12 (hex) give 0x1234.
        const std::uint16_t v = std::uint16_t(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    std::uint32_t U32(std::string_view field) {
        Need(4, field);
        std::uint32_t v = 0;
        // Goes from the last byte to the first, so the byte at the lowest offset ends up lowest in
        // the value.
        for (int k = 3; k >= 0; --k) v = (v << 8) | m_bytes[m_pos + k];
        m_pos += 4;
        return v;
    }
    const std::uint8_t* Data() const { return m_bytes.data() + m_pos; }

  private:
    std::span<const std::uint8_t> m_bytes;
    std::string_view m_name;
    std::string m_context = "header";
    std::size_t m_pos = 0;
};

// Decodes rows x cols of run lengths from at most `limit` bytes at the cursor into image.
// Returns the number of bytes used.
std::size_t DecodeRuns(CCursor& in, std::size_t limit, int rows, int cols,
                       CMatrix<unsigned char>& image) {
    // Only ink runs are written below, so the image has to start as all background.
    RequireAllocated(image.init(rows, cols, true, 0));
    const std::uint8_t* p = in.Data();
    std::size_t used = 0;
    for (int r = 0; r < rows; ++r) {
        unsigned char* row = image[r];
        int filled = 0;
        // Each row starts anew with a background run, of length 0 if its first pixel is ink. The
        // row 1 1 0 0 1 is stored as 0 2 2 1.
        bool ink = false;
        while (filled < cols) {
            // Tested before each byte is taken. A run of 0 does not move filled but still uses a
            // byte, so a row of zero runs ends here instead of looping on.
            if (used >= limit)
                in.Fail(fmt::format("run lengths end inside row {} (column {} of {})", r, filled,
                                    cols));
            const int run = p[used++];
            // Must come before the memset, which would otherwise write past the end of the row.
            if (filled + run > cols)
                in.Fail(fmt::format("a run of {} at column {} of row {} passes the width {}", run,
                                    filled, r, cols));
            if (ink) std::memset(row + filled, 1, std::size_t(run));
            filled += run;
            ink = !ink;
        }
    }
    return used;
}

void CheckSize(CCursor& in, int width, int height) {
    // Called before the image is allocated, so the sizes in a record cannot ask for more than
    // kMaxSampleSide in either direction.
    if (width <= 0 || height <= 0) in.Fail(fmt::format("empty image ({} x {})", width, height));
    if (width > kMaxSampleSide || height > kMaxSampleSide)
        in.Fail(fmt::format("image of {} x {} is larger than {} in a direction", width, height,
                            kMaxSampleSide));
}

// Compares the labels found with the header's per-label table.
void CheckLabelCounts(CCursor& in, const std::vector<std::uint32_t>& expected,
                      const std::vector<SSample>& samples) {
    std::vector<std::uint32_t> found(expected.size(), 0);
    // Indexed without a check: ParseRecords has already refused labels outside the table that
    // expected comes from.
    for (const SSample& s : samples) ++found[std::size_t(s.nLabel)];
    // The cursor still carries the context of the last record, while a wrong count is a matter of
    // the header.
    in.SetContext("header");
    for (std::size_t k = 0; k < expected.size(); ++k)
        if (found[k] != expected[k])
            in.Fail(fmt::format("the count of label {} is {} but the file holds {} such records", k,
                                expected[k], found[k]));
}

std::uint64_t Sum(const std::vector<std::uint32_t>& v) {
    // Added in 64 bits, since two counts of 0x80000000 would add up to 0 in 32 bits and could pass
    // for a record count of 0.
    std::uint64_t s = 0;
    for (std::uint32_t x : v) s += x;
    return s;
}

// Overwrites two bytes that must already exist in out, unlike AppendU16, which makes it longer.
void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = std::uint8_t(v);
    out[at + 1] = std::uint8_t(v >> 8);
}
void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    // Lowest byte first: 0x0102 is stored as 02 01 00 00.
    for (int k = 0; k < 4; ++k) out[at + std::size_t(k)] = std::uint8_t(v >> (8 * k));
}
void AppendU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

// Run lengths of an image, row by row, starting with background; runs longer than 255 are
// split with zero-length runs of the other colour.
std::vector<std::uint8_t> EncodeRuns(const CMatrix<unsigned char>& image) {
    std::vector<std::uint8_t> runs;
    for (int r = 0; r < image.m_nRows; ++r) {
        const unsigned char* row = image[r];
        int c = 0;
        // A row that begins with ink finds no background pixels in its first pass and so stores a
        // run of 0, which is what DecodeRuns expects.
        bool ink = false;
        while (c < image.m_nCols) {
            int run = 0;
            while (c < image.m_nCols && (row[c] != 0) == ink) ++run, ++c;
            // A run of 600 becomes 255 0 255 0 90; one of exactly 255 stays a single byte. The
            // zeros keep the colours alternating for the decoder.
            while (run > 255) {
                runs.push_back(255);
                runs.push_back(0);
                run -= 255;
            }
            runs.push_back(std::uint8_t(run));
            ink = !ink;
        }
    }
    return runs;
}

}  // namespace

namespace {

// What the two layouts' headers say about their records. Wide layouts store the record
// fields in 16 bits (mark 0xFFFF, label, confidence, sizes); narrow ones in 8.
struct SRecordLayout {
    bool bWide = false;
    // Offset of the first record from the start of the file.
    std::size_t nHeaderSize = 0;
    // 0 here or in nFixedHeight means that each record states its own size.
    int nFixedWidth = 0;
    int nFixedHeight = 0;
    int nImageType = 0;
    std::uint32_t nCount = 0;
    // Its length is the number of labels allowed, so it also sets the range check on the records'
    // labels.
    std::vector<std::uint32_t> perLabel;
};

// Checks the header's counts, then decodes the records that follow the header.
std::vector<SSample> ParseRecords(CCursor& in, const SRecordLayout& layout) {
    if (layout.nImageType != 0)
        in.Fail(fmt::format("image type {} is not binary run lengths", layout.nImageType));
    if (Sum(layout.perLabel) != layout.nCount)
        in.Fail(fmt::format("the per-label counts add up to {}, not to the record count {}",
                            Sum(layout.perLabel), layout.nCount));
    // One zero is enough: then both width and height are read from each record, and the other
    // fixed value is not used.
    const bool sized = layout.nFixedWidth == 0 || layout.nFixedHeight == 0;
    const std::size_t field = layout.bWide ? 2 : 1;
    // mark, label, [confidence], [width, height], byte count
    const std::size_t minRecord = field * (2 + (layout.bWide ? 1 : 0) + (sized ? 2 : 0)) + 2;
    // Skips what is left of the header after the fields the parser has read.
    in.Seek(layout.nHeaderSize);
    // Checked before the vector of nCount samples is made, so a wrong count cannot ask for memory
    // out of proportion to the file. With sizes in the records the smallest one takes 1 * 4 + 2 =
    // 6 bytes in the narrow layout and 2 * 5 + 2 = 12 in the wide one, so 600 bytes hold at most
    // 100 or 50 records.
    if (layout.nCount > in.Left() / minRecord)
        in.Fail(fmt::format("record count {} cannot fit in the {} bytes after the header",
                            layout.nCount, in.Left()));
    const auto readField = [&](std::string_view name) -> int {
        return layout.bWide ? in.U16(name) : in.U8(name);
    };
    const int markValue = layout.bWide ? 0xFFFF : 0xFF;
    const int slots = int(layout.perLabel.size());

    std::vector<SSample> samples(layout.nCount);
    for (std::uint32_t i = 0; i < layout.nCount; ++i) {
        // Set before the first field is read, so the offset named is that of the record's start.
        in.SetContext(fmt::format("record {} (offset {})", i, in.Offset()));
        const int mark = readField("record mark");
        if (mark != markValue)
            in.Fail(
                fmt::format("record mark is 0x{:0{}X}, not 0x{:X}", mark, 2 * field, markValue));
        const int label = readField("label");
        // Also protects CheckLabelCounts, which uses the label as an index.
        if (label >= slots) in.Fail(fmt::format("label {} is outside the {} labels", label, slots));
        // The value is dropped; the read only moves the cursor on to the next field.
        if (layout.bWide) readField("confidence");
        int width = layout.nFixedWidth, height = layout.nFixedHeight;
        if (sized) {
            width = readField("width");
            height = readField("height");
        }
        CheckSize(in, width, height);
        // This count has 16 bits in both layouts, unlike the other fields of a narrow record.
        const std::size_t stored = in.U16("byte count");
        // The letter layout's writer stores two less than the run bytes: its records end
        // where their rows end.
        if (!layout.bWide) in.Need(stored, "run lengths");
        // A narrow record may not read past its stated byte count. A wide one gets all the bytes
        // left, as its count may be two short; decoding stops by itself when the last row is full.
        const std::size_t used =
            DecodeRuns(in, layout.bWide ? in.Left() : stored, height, width, samples[i].image);
        // A wide record may state the exact number or two less: 40 run bytes pass with a count of
        // 40 or 38. A narrow one has to match exactly.
        if (used != stored && !(layout.bWide && used == stored + 2))
            in.Fail(
                fmt::format("the rows take {} run-length bytes, the record says {}", used, stored));
        // DecodeRuns reads from the cursor's data without moving it, so the cursor is moved here
        // by the bytes actually used.
        in.Seek(in.Offset() + used);
        samples[i].nLabel = label;
    }
    // The records must fill the file to its end; the context is replaced first so that the last
    // record is not blamed.
    if (in.Left() != 0) {
        in.SetContext(fmt::format("offset {}", in.Offset()));
        in.Fail(
            fmt::format("{} bytes follow the last of the {} records", in.Left(), layout.nCount));
    }
    CheckLabelCounts(in, layout.perLabel, samples);
    return samples;
}

}  // namespace

std::vector<SSample> ParseDigitSamples(std::span<const std::uint8_t> bytes, std::string_view name) {
    CCursor in(bytes, name);
    // Asks for the whole header at once, so a short file is reported as such and not by one of its
    // fields.
    in.Need(kDigitHeaderSize, "header");
    SRecordLayout layout;
    layout.nHeaderSize = kDigitHeaderSize;
    // From here height is at offset 4, width at 5, the record count at 6 and the 128 counts at 10,
    // which puts the image type at 10 + 512 = 522. Height comes first here, but width comes first
    // in a record.
    in.Seek(4);
    layout.nFixedHeight = in.U8("record height");
    layout.nFixedWidth = in.U8("record width");
    layout.nCount = in.U32("record count");
    layout.perLabel.resize(std::size_t(kDigitLabelSlots));
    for (auto& n : layout.perLabel) n = in.U32("per-label counts");
    layout.nImageType = in.U8("image type");
    return ParseRecords(in, layout);
}

std::vector<SSample> ParseLetterSamples(std::span<const std::uint8_t> bytes,
                                        std::string_view name) {
    CCursor in(bytes, name);
    in.Need(kLetterMagicSize, "magic");
    if (std::memcmp(in.Data(), kLetterMagic, kLetterMagicSize) != 0)
        in.Fail("the file does not start with \"CDB 5.0\"");
    SRecordLayout layout;
    layout.bWide = true;
    // Width is at offset 11, height at 13, the record count at 15, the slot count at 19 and the
    // per-label counts from 21. EncodeLetterSamples writes to the same offsets.
    in.Seek(11);
    layout.nFixedWidth = in.U16("record width");
    layout.nFixedHeight = in.U16("record height");
    layout.nCount = in.U32("record count");
    const int slots = in.U16("label slot count");
    if (slots == 0) in.Fail("label slot count is 0");
    // The header grows with its table: 32 slots give 1024 + 128 = 1152 bytes.
    layout.nHeaderSize = 1024 + 4 * std::size_t(slots);
    // Need counts from the cursor, which already stands at 21, so the bytes read so far are taken
    // off.
    in.Need(layout.nHeaderSize - in.Offset(), "header");
    layout.perLabel.resize(std::size_t(slots));
    for (auto& n : layout.perLabel) n = in.U32("per-label counts");
    layout.nImageType = in.U8("image type");
    return ParseRecords(in, layout);
}

// Nothing tests for the digit layout itself: bytes that do not begin with the letter magic, or are
// fewer than 7, count as Digits and are left to that parser's checks.
ESampleLayout DetectSampleLayout(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kLetterMagicSize &&
                   std::memcmp(bytes.data(), kLetterMagic, kLetterMagicSize) == 0
               ? ESampleLayout::Letters
               : ESampleLayout::Digits;
}

std::vector<std::uint8_t> ReadRegularFile(const std::string& path) {
    const auto fail = [&path](std::string_view what) {
        throw CDatasetError(fmt::format("{}: {}", path, what));
    };
    // Non-blocking, so that a FIFO is refused instead of waited for.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fail(fmt::format("cannot open the file: {}", std::strerror(errno)));
    // Closes the descriptor on every way out, including the exceptions thrown by fail and by the
    // allocation of the buffer.
    struct SCloser {
        int fd;
        ~SCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(fmt::format("cannot read the file: {}", std::strerror(errno)));
    // Opening a directory for reading succeeds on POSIX systems, so it has to be refused here.
    if (S_ISDIR(st.st_mode)) fail("is a directory, not a sample file");
    if (!S_ISREG(st.st_mode)) fail("is not a regular file (a device, FIFO or socket)");
    // The size the file had when opened bounds the read, even if it grows meanwhile.
    std::vector<std::uint8_t> bytes(std::size_t(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        // A read interrupted by a signal has delivered nothing and is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(fmt::format("cannot read the file: {}", std::strerror(errno)));
        // The file has become shorter since fstat; the resize below cuts off the part of the
        // buffer that was not filled.
        if (n == 0) break;
        done += std::size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

std::vector<SSample> ReadSampleFile(const std::string& path, ESampleLayout* layout) {
    const std::vector<std::uint8_t> bytes = ReadRegularFile(path);
    const ESampleLayout found = DetectSampleLayout(bytes);
    // Set before parsing, so the caller learns the layout even when the parser throws.
    if (layout) *layout = found;
    return found == ESampleLayout::Letters ? ParseLetterSamples(bytes, path)
                                           : ParseDigitSamples(bytes, path);
}

std::vector<std::uint8_t> EncodeDigitSamples(const std::vector<const SSample*>& samples) {
    // The zeros left in the header have a meaning for ParseDigitSamples: height and width 0 say
    // that each record carries its own size, and image type 0 is the one it accepts.
    std::vector<std::uint8_t> out(kDigitHeaderSize, 0);
    PutU32(out, 6, std::uint32_t(samples.size()));
    std::vector<std::uint32_t> perLabel(kDigitLabelSlots, 0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const SSample& s = *samples[i];
        // Label and sizes go into single bytes below, and a larger value would be cut without
        // notice. The label also has to fit the table of 128 counts.
        if (s.nLabel < 0 || s.nLabel >= kDigitLabelSlots || s.image.m_nCols < 1 ||
            s.image.m_nCols > 255 || s.image.m_nRows < 1 || s.image.m_nRows > 255)
            throw CTavrixError(
                fmt::format("sample {} (label {}, {} x {}) does not fit the digit "
                            "layout",
                            i, s.nLabel, s.image.m_nCols, s.image.m_nRows));
        const std::vector<std::uint8_t> runs = EncodeRuns(s.image);
        // The count field has 16 bits, so a longer run list could not be stated in the record.
        if (runs.size() > 0xFFFF)
            throw CTavrixError(fmt::format("sample {} needs more than 65,535 run bytes", i));
        ++perLabel[std::size_t(s.nLabel)];
        out.push_back(0xFF);
        out.push_back(std::uint8_t(s.nLabel));
        out.push_back(std::uint8_t(s.image.m_nCols));
        out.push_back(std::uint8_t(s.image.m_nRows));
        AppendU16(out, std::uint32_t(runs.size()));
        out.insert(out.end(), runs.begin(), runs.end());
    }
    // Written last because the counts are complete only after the loop; the table starts at offset
    // 10, where the parser reads it.
    for (int k = 0; k < kDigitLabelSlots; ++k) PutU32(out, 10 + 4 * std::size_t(k), perLabel[k]);
    return out;
}

std::vector<std::uint8_t> EncodeLetterSamples(const std::vector<const SSample*>& samples,
                                              int slots) {
    if (slots < 1 || slots > 0xFFFF)
        throw CTavrixError(fmt::format("label slot count {} is outside 1 .. 65535", slots));
    const std::size_t headerSize = 1024 + 4 * std::size_t(slots);
    std::vector<std::uint8_t> out(headerSize, 0);
    std::memcpy(out.data(), kLetterMagic, kLetterMagicSize);
    PutU32(out, 15, std::uint32_t(samples.size()));
    PutU16(out, 19, std::uint32_t(slots));
    std::vector<std::uint32_t> perLabel(std::size_t(slots), 0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const SSample& s = *samples[i];
        if (s.nLabel < 0 || s.nLabel >= slots || s.image.m_nCols < 1 || s.image.m_nCols > 0xFFFF ||
            s.image.m_nRows < 1 || s.image.m_nRows > 0xFFFF)
            throw CTavrixError(
                fmt::format("sample {} (label {}, {} x {}) does not fit the "
                            "letter layout",
                            i, s.nLabel, s.image.m_nCols, s.image.m_nRows));
        const std::vector<std::uint8_t> runs = EncodeRuns(s.image);
        // The stored count is two less than the run bytes, so it needs at least 2 and can state at
        // most 65,537. A blank image of one row and up to 255 columns has a single run byte and is
        // refused.
        if (runs.size() < 2 || runs.size() - 2 > 0xFFFF)
            throw CTavrixError(
                fmt::format("sample {} needs {} run bytes, outside what a letter "
                            "record stores",
                            i, runs.size()));
        ++perLabel[std::size_t(s.nLabel)];
        AppendU16(out, 0xFFFF);
        AppendU16(out, std::uint32_t(s.nLabel));
        // The confidence field, which ParseRecords reads and drops.
        AppendU16(out, 0);
        AppendU16(out, std::uint32_t(s.image.m_nCols));
        AppendU16(out, std::uint32_t(s.image.m_nRows));
        // Two less than what follows, so 40 run bytes are stated as 38; ParseRecords allows for
        // this difference in the wide layout.
        AppendU16(out, std::uint32_t(runs.size() - 2));
        out.insert(out.end(), runs.begin(), runs.end());
    }
    // The table starts at offset 21, right after the slot count. The image type byte behind it
    // keeps its 0.
    for (int k = 0; k < slots; ++k) PutU32(out, 21 + 4 * std::size_t(k), perLabel[std::size_t(k)]);
    return out;
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    WriteFileSafely(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

}  // namespace tavrix
