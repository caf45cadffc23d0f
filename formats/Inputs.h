// The inputs of a batch read: IMAGE arguments ("-" for one image on standard input) and the
// paths of a --files-from list, each read page by page into the records the formats write.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "formats/Formats.h"
#include "pipeline/PageReader.h"

namespace tavrix::formats {

// One input: a path, or bytes already read (standard input, a Python bytes object) shown
// under name.
struct SInput {
    std::string name;
    bool inMemory = false;
    std::vector<std::uint8_t> bytes;
};

// A list of paths read as a stream, one entry at a time, so that an endless list costs
// bounded memory: entries end with a newline (a carriage return before it dropped, empty
// lines skipped) or, with nul, with a NUL byte (find -print0, xargs -0). Next throws
// CUsageError naming the list and the entry for a NUL inside a line, an empty NUL-ended
// entry, an entry longer than kMaxEntryBytes and a list that cannot be read.
class CPathListReader {
  public:
    static constexpr std::size_t kMaxEntryBytes = 64 * 1024;
    CPathListReader(std::istream& in, std::string name, bool nul);
    // The next path into outPath; false at the end of the list (outPath then unchanged).
    bool Next(std::string& outPath);

  private:
    std::istream& m_in;
    std::string m_name;
    bool m_nul;
    long long m_entry = 0;
};

// Every byte of in, but no more than one past CPageImage::kMaxStreamBytes (a picture read
// from a stream may not be longer).
std::vector<std::uint8_t> ReadAllBytes(std::istream& in);

// The record of a read page, shown as image (page 0 for a single-image file). The labels are
// the reader's.
// shown says which of the read options' results the record carries.
SPageRecord RecordOf(const SPageResult& result, const std::string& image, int page,
                     const SRecordOptions& shown = {});

// A failed page's record.
SPageRecord ErrorRecord(EReadCommand command, const std::string& image, EErrorKind kind,
                        std::string message);
// The record of a page whose reading threw failure: its kind (core/ErrorKinds.h) and text.
SPageRecord ErrorRecord(EReadCommand command, const std::string& image, std::exception_ptr failure);

// Reads every page of input with reader: one record per page in page order (page numbers
// 1, 2, ... for a file of several pages, 0 for a single image), or one error record when
// the file is missing or cannot be decoded. A page that cannot be decoded or read after the
// first gives an error record of its own and the pages after it are still read. outResults,
// an optional output (null: not wanted), receives each page's full result beside its record
// (empty for a failure); onPage, optional (null: none), is called with every page read
// (number from 1, picture, result). An
// exception while reading a page becomes that page's error record (out of memory, or a
// failure). Safe to call from many threads on one reader.
// Every page is read with options; the records show what shown asks for.
std::vector<SPageRecord> ReadInputPages(
    const CPageReader& reader, EReadCommand command, const SInput& input,
    std::vector<SPageResult>* outResults = nullptr,
    const std::function<void(int, const CPageImage&, const SPageResult&)>* onPage = nullptr,
    const SReadOptions& options = {}, const SRecordOptions& shown = {});

// The title of the model set command reads with.
std::string ModelTitle(const CPageReader& reader, EReadCommand command);

}  // namespace tavrix::formats
