// Batch inputs: path lists, standard input, and the pages of one input file read into
// records, failures included, so a batch always has one record per input page.
#include "formats/Inputs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <fmt/format.h>

#include "classifiers/ModelSet.h"
#include "core/ErrorKinds.h"
#include "core/Errors.h"
#include "core/MultiPageImage.h"

namespace tavrix::formats {

// Turns the inputs of a batch into page records. Paths come one at a time from a list, and each
// path or in-memory buffer is opened as a page file whose pages are decoded and read in order. A
// page that was read goes through RecordOf, a failed one through an ErrorRecord overload, and
// ReadInputPages then fills in the model title where a record has none. Faults in a path list are
// thrown as CUsageError, while image errors end up as records.
CPathListReader::CPathListReader(std::istream& in, std::string name, bool nul)
    : m_in(in), m_name(std::move(name)), m_nul(nul) {}

// Blank lines are counted in m_entry although they are skipped, so messages give the real line
// number. The lines "a.png\r", "" and an unterminated "b.png" yield a.png as entry 1 and b.png as
// entry 3; the call after that returns false.
bool CPathListReader::Next(std::string& outPath) {
    const char end = m_nul ? '\0' : '\n';
    for (;;) {
        std::string entry;
        bool ended = false;
        // c is an int so that the byte 0xFF stays distinct from the end-of-file value.
        for (int c; (c = m_in.get()) != std::char_traits<char>::eof();) {
            if (char(c) == end) {
                ended = true;
                break;
            }
            // Reached only in line mode, because with m_nul a zero byte has already ended the
            // entry above. The counter still holds the entries finished so far, hence the + 1.
            if (c == 0)
                throw CUsageError(fmt::format(
                    "--files-from \"{}\": line {} holds a NUL byte (a list of NUL-ended names "
                    "needs --null)",
                    m_name, m_entry + 1));
            // Tested before the byte is added: an entry of exactly 65536 bytes passes and the next
            // byte throws. A carriage return counts too, as it is dropped only later.
            if (entry.size() >= kMaxEntryBytes)
                throw CUsageError(fmt::format("--files-from \"{}\": {} {} is longer than {} bytes",
                                              m_name, m_nul ? "entry" : "line", m_entry + 1,
                                              kMaxEntryBytes));
            entry += char(c);
        }
        // get() reports a read error and the end of the list alike; without this test a list cut
        // short by an error would pass for a complete one.
        if (m_in.bad())
            throw CUsageError(fmt::format("--files-from \"{}\": cannot be read", m_name));
        // Text after the last terminator still counts as an entry; only an end with nothing before
        // it finishes the list.
        if (!ended && entry.empty()) return false;
        ++m_entry;
        // Only one carriage return goes, and before the empty test, so a line holding just "\r"
        // counts as blank.
        if (!m_nul && !entry.empty() && entry.back() == '\r') entry.pop_back();
        if (entry.empty()) {
            if (m_nul)
                throw CUsageError(
                    fmt::format("--files-from \"{}\": entry {} is empty", m_name, m_entry));
            continue;  // a blank line
        }
        outPath = std::move(entry);
        return true;
    }
}

std::vector<std::uint8_t> ReadAllBytes(std::istream& in) {
    // At most one byte past the stream limit of a picture: enough to tell it was passed.
    std::vector<std::uint8_t> bytes;
    char chunk[1 << 16];
    // A size equal to the limit still reads on, since only a further byte shows that the stream is
    // too long.
    while (bytes.size() <= CPageImage::kMaxStreamBytes && in) {
        in.read(chunk, sizeof chunk);
        // The last read usually comes up short and sets the stream's fail state, which ends the
        // loop; gcount() still tells how many bytes of the chunk are real.
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    }
    // The last chunk can overshoot by up to 65535 bytes. The cut leaves one byte too many on
    // purpose, which the size test in ReadPagesOf relies on.
    if (bytes.size() > CPageImage::kMaxStreamBytes + 1)
        bytes.resize(CPageImage::kMaxStreamBytes + 1);
    return bytes;
}

SPageRecord RecordOf(const SPageResult& result, const std::string& image, int page,
                     const SRecordOptions& shown) {
    SPageRecord rec;
    rec.image = image;
    rec.page = page;
    rec.command = result.command;
    rec.models = result.modelTitle;
    rec.width = result.width;
    rec.height = result.height;
    rec.regions.reserve(result.regions.size());
    for (const SRegionResult& r : result.regions) {
        SRegionRecord out;
        out.x = r.region.x;
        out.y = r.region.y;
        out.width = r.region.width;
        out.height = r.region.height;
        out.pixels = r.region.pixels;
        out.noise = r.noise;
        // A noise region keeps the record's defaults, such as class -1 and no label.
        if (!r.noise) {
            out.classIndex = r.classIndex;
            out.hasLabel = r.label != nullptr;
            if (r.label) out.label = r.label;
            out.confidence = r.confidence;
            out.output = r.output;
            out.rejected = r.rejected;
            out.top = r.top;
            for (const auto& [c, output] : r.top) {
                const char* label =
                    ClassLabel(result.command == EReadCommand::Digits, c, result.digitScript);
                // An empty string stands in for a missing label so that topLabels[i] keeps
                // belonging to top[i].
                out.topLabels.emplace_back(label ? label : "");
            }
        }
        out.line = r.line;
        rec.regions.push_back(std::move(out));
    }
    rec.shown = shown;
    // The strings are built only on request; the other option results are copied regardless, with
    // shown stored beside them.
    if (shown.strings) rec.strings = LineStrings(result);
    rec.warning = result.warning;
    rec.threshold = ThresholdText(result.threshold);
    return rec;
}

SPageRecord ErrorRecord(EReadCommand command, const std::string& image, EErrorKind kind,
                        std::string message) {
    SPageRecord rec;
    rec.image = image;
    rec.command = command;
    rec.failed = true;
    rec.errorKind = kind;
    rec.errorMessage = std::move(message);
    return rec;
}

// Rethrows the exception to get at its type, so failure must not be null. The text is chosen here,
// the kind separately by ErrorKindOf from the same pointer.
SPageRecord ErrorRecord(EReadCommand command, const std::string& image,
                        std::exception_ptr failure) {
    std::string message;
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        message = "out of memory while reading the page";
    } catch (...) {
        message = CurrentExceptionText();
    }
    return ErrorRecord(command, image, ErrorKindOf(failure), std::move(message));
}

namespace {

// The record of a page whose header was fine but whose decoding failed: the decoder gives
// no reason, so the failure counts as out of memory when the decoded page (four bytes a
// pixel at most) cannot be allocated now, and as an unreadable image otherwise.
SPageRecord DecodeFailure(EReadCommand command, const std::string& name, const CPageFile& file,
                          int index, std::string why) {
    std::uint32_t w = 0, h = 0;
    // Widened to 64 bits before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass the
    // limit.
    if (file.PageSize(index, w, h) && std::uint64_t(w) * h <= CPageImage::kMaxPixels) {
        // A page of 1000 x 2000 pixels probes for 8,000,000 bytes.
        void* probe = std::malloc(std::size_t(w) * h * 4);
        if (!probe)
            return ErrorRecord(command, name, EErrorKind::OutOfMemory,
                               "out of memory while decoding the picture");
        std::free(probe);
    }
    return ErrorRecord(command, name, EErrorKind::UnreadableImage, std::move(why));
}

}  // namespace

namespace {

std::vector<SPageRecord> ReadPagesOf(
    const CPageReader& reader, EReadCommand command, const SInput& input,
    std::vector<SPageResult>* results,
    const std::function<void(int, const CPageImage&, const SPageResult&)>* onPage,
    const SReadOptions& options, const SRecordOptions& shown) {
    std::vector<SPageRecord> records;
    if (results) results->clear();
    std::vector<std::uint8_t> fileBytes;
    const std::vector<std::uint8_t>* bytes = &input.bytes;
    if (!input.inMemory) {
        std::error_code ec;  // set when the name cannot be looked at (a loop of links)
        // Only a lookup that succeeds and finds nothing counts as a missing file. When the lookup
        // itself fails, the attempt to open the file below decides the error.
        if (!std::filesystem::exists(input.name, ec) && !ec) {
            records.push_back(ErrorRecord(command, input.name, EErrorKind::MissingFile,
                                          "the file cannot be opened"));
            return records;
        }
        // Opened once: a pipe or FIFO can be read only once, and a stream is read up to
        // the picture's stream limit.
        try {
            CPageImage::ReadPictureFile(input.name, fileBytes);
        } catch (const CImageError&) {
            records.push_back(ErrorRecord(command, input.name, std::current_exception()));
            return records;
        }
        bytes = &fileBytes;
    }
    if (input.inMemory && bytes->size() > CPageImage::kMaxStreamBytes) {
        records.push_back(ErrorRecord(command, input.name, EErrorKind::UnreadableImage,
                                      "the stream holds more than 256 MiB, the most a picture "
                                      "read from a stream may have"));
        return records;
    }
    std::unique_ptr<CPageFile> file;
    try {
        file = std::make_unique<CPageFile>(bytes->data(), bytes->size(), options.dpi);
    } catch (const CImageError& e) {
        records.push_back(ErrorRecord(command, input.name, EErrorKind::UnreadableImage,
                                      bytes->empty() ? "the file is empty" : e.what()));
        return records;
    }
    const int pages = file->PageCount();
    // A file whose later pages cannot be found is a file of several pages.
    const bool several = pages > 1 || !file->Rest().empty();
    for (int k = 0; k < pages; ++k) {
        // Two pages are numbered 1 and 2 and a lone page 0, but a lone page followed by an
        // unreadable rest is numbered 1.
        const int number = several ? k + 1 : 0;
        SPageResult result;
        CPageImage image;
        bool read = false;
        try {
            bool decoded = false;
            // The inner try singles out decoding errors for DecodeFailure; whatever else is thrown
            // while decoding or reading goes to the outer handler.
            try {
                file->LoadPage(k, image);
                decoded = true;
            } catch (const CImageError& e) {
                records.push_back(DecodeFailure(command, input.name, *file, k, e.what()));
            }
            if (decoded) {
                reader.Read(command, image, result, options);
                records.push_back(RecordOf(result, input.name, number, shown));
                // Set last, so that a throw from Read or RecordOf leaves the page to the handler,
                // which adds its error record.
                read = true;
            }
        } catch (...) {
            records.push_back(ErrorRecord(command, input.name, std::current_exception()));
        }
        if (read) {
            // Called outside the try, so an exception from the callback leaves this function
            // instead of becoming a page record. It must also come before the move below empties
            // result.
            if (onPage) (*onPage)(k + 1, image, result);
            if (results) results->push_back(std::move(result));
            continue;
        }
        // ErrorRecord leaves the page at 0, so the number is added here; the empty result keeps
        // results in step with records.
        records.back().page = number;
        if (results) results->emplace_back();
    }
    if (!file->Rest().empty()) {
        // Never a silent end: the pages after the break are there, unread.
        records.push_back(ErrorRecord(command, input.name, EErrorKind::UnreadableImage,
                                      "the rest of the file cannot be read: " + file->Rest()));
        // With three pages found before the break, this record gets page 4.
        records.back().page = pages + 1;
    }
    // Adds an empty result for the record of the unread rest, which the loop did not cover.
    if (results) results->resize(records.size());
    return records;
}

}  // namespace

std::vector<SPageRecord> ReadInputPages(
    const CPageReader& reader, EReadCommand command, const SInput& input,
    std::vector<SPageResult>* outResults,
    const std::function<void(int, const CPageImage&, const SPageResult&)>* onPage,
    const SReadOptions& options, const SRecordOptions& shown) {
    std::vector<SPageRecord> records =
        ReadPagesOf(reader, command, input, outResults, onPage, options, shown);
    // Every record names the model set, the failed ones too.
    const std::string title = ModelTitle(reader, command);
    // Pages that were read already carry the title from their result. Filling the gaps here spares
    // each early return of ReadPagesOf from doing it.
    for (SPageRecord& rec : records)
        if (rec.models.empty()) rec.models = title;
    return records;
}

std::string ModelTitle(const CPageReader& reader, EReadCommand command) {
    return reader.Set(command).m_strTitle;
}

}  // namespace tavrix::formats
