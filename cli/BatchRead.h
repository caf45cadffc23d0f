// tavrix digits|letters over a batch: IMAGE arguments ("-": one image from standard input)
// and --files-from lists, every page of every file, read on --jobs threads with one loaded
// reader, written in input order as text, JSON Lines, TSV or one ALTO document.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "formats/Formats.h"
#include "pipeline/PageReader.h"

namespace tavrix::cli {

enum class EOutputFormat { Text, Json, Tsv, Alto, Hocr };

using PageCallback =
    std::function<void(int page, const CPageImage& image, const SPageResult& result)>;

struct SBatchOptions {
    std::vector<std::string> images;  // IMAGE arguments, read first, in order
    std::string filesFrom;            // a list of paths, one a line; "-" standard input
    bool nulList = false;             // the list's paths end with NUL, not newline
    EOutputFormat format = EOutputFormat::Text;
    int jobs = 0;  // threads; 0: AvailableProcessors()
    // Called with every page read (its number, 1 for a single image), the page as read and
    // its result, on the thread that read it.
    PageCallback onPage;
    // Progress on err: 1 always (a line every tenth of the inputs, or every 100 when their
    // number is not known), 0 when err is a terminal (a line redrawn in place), -1 never.
    int progress = 0;
    // The reader's options for every page, and which of their results the output shows.
    SReadOptions read;
    formats::SRecordOptions shown;
};

// The format named "text", "json", "tsv", "alto" or "hocr"; false for any other name.
bool ParseOutputFormat(const std::string& name, EOutputFormat* format);
// The names ParseOutputFormat takes, for messages: "text, json, tsv, alto, hocr".
std::string OutputFormatNames();

// Reads the batch and writes it to out, messages to err. Returns the exit code: 0 when
// every page was read, kExitImage when some input or page could not be read (its error
// record is written in its place and the rest goes on), kExitFailure when a page did not fit
// in memory, kExitUsage for unusable arguments (nothing read: no input, standard input
// asked for twice, a list that cannot be opened or is a directory; or a list that goes wrong
// part way, the pages before it read and written). The list is read as its pages are.
int RunBatchRead(const CPageReader& reader, EReadCommand command, const SBatchOptions& options,
                 std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace tavrix::cli
