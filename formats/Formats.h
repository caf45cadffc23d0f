// The records of read pages and their output formats: one page's regions and results as
// result lines (text), a JSON Lines record, TSV rows, an ALTO v4 or an hOCR document. The
// command line, the window and the Python module write the same records through these
// functions; the records are filled from the reader's results (formats/Inputs.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/ErrorKinds.h"
#include "pipeline/ReadCommands.h"

namespace tavrix::formats {

// One region of a read page as the records show it (from SRegionResult). A noise region has
// no class, label, confidence or output.
struct SRegionRecord {
    int x = 0, y = 0, width = 0, height = 0;  // box, top-left origin
    int pixels = 0;
    bool noise = false;
    int classIndex = -1;
    bool hasLabel = false;  // false when the class is outside the label table
    std::string label;      // UTF-8
    double confidence = 0.0;
    double output = 0.0;
    // What the read options add (see SRecordOptions).
    bool rejected = false;                    // confidence below the reject level
    int line = -1;                            // text line, in reading order
    std::vector<std::pair<int, double>> top;  // best classes and their combined outputs
    std::vector<std::string> topLabels;       // their labels ("" for none)
};

// Which of the read options' results (SReadOptions) the records show. All off: the records
// as they always were.
struct SRecordOptions {
    bool rejection = false;    // rejectBelow: "rejected" per region, the text mark
    bool top = false;          // topClasses: the best classes per region
    bool lines = false;        // readingOrder: the text line of each region
    bool strings = false;      // readingOrder: the page's text lines as strings (LineStrings)
    bool digitLabels = false;  // digitScript: digit result lines show the label in the
                               // chosen script, not the class
};

// What went wrong with a page that gave no regions: the kinds of core/ErrorKinds.h, named
// in the records by ErrorKindName ("missing file", "unreadable image", "out of memory", ...).
using tavrix::EErrorKind;
using tavrix::ErrorKindName;

// The record of one input page: its regions, or the error that stopped it.
struct SPageRecord {
    std::string image;    // the path as given ("-" for standard input)
    int page = 0;         // 1-based page of a multi-page file; 0 for a single-image file
    EReadCommand command = EReadCommand::Digits;  // named in the records by CommandName
    int width = 0, height = 0;
    std::vector<SRegionRecord> regions;
    bool failed = false;
    EErrorKind errorKind = EErrorKind::UnreadableImage;
    std::string errorMessage;
    SRecordOptions shown;
    std::vector<std::string> strings;  // the text lines, with shown.strings
    std::string warning;               // the reader's warning about the page, or ""
    std::string models;                // the title of the command's model set
    std::string threshold;             // the binarisation that read the page ("180",
                                       // "normalised", "otsu", ...), or "" when unknown
};

// What every format records about the run besides the pages: the program version and the
// title of the model set of the command.
struct SProvenance {
    std::string version;
    std::string modelTitle;
    SRecordOptions shown = {};  // the columns the TSV header names
};

// The program's version, e.g. "2.0.0".
const char* ProgramVersion();

// The name of a kind of read in the records: "digits" or "letters".
const char* CommandName(EReadCommand command);

// The record's result lines, one per region: the read commands' digit or letter lines and
// "     NOISE", with the options' label, " REJECTED" mark and " | c o, ..." best classes;
// with shown.strings the page's strings instead, one a line.
std::vector<std::string> TextLines(const SPageRecord& page);

// The JSON Lines record of a page (no newline). Every record names the program's "version"
// and the title of the command's model set ("models"). A page read: {"command", "height",
// "image", "models", "regions", "version", "width"} with every region's x, y, width, height, pixels, noise, class, label,
// confidence and output (the last four null for noise); "page" is added only for a page of
// a multi-page file. A failed page: {"command", "error": {"kind", "message"}, "image", "models",
// "version"}.
// The options add "rejected", "top" ([{class, label, output}]) and "line" to each region,
// "strings" to the page, and "warning" to a page the reader warned about. A page read also
// names the binarisation that read it, "threshold" (what automatic preparation chose).
std::string JsonRecord(const SPageRecord& page);

// The TSV header: a comment line with the provenance, then the column names
// image, page, x, y, width, height, pixels, noise, class, label, confidence, followed by
// rejected, line and top as the provenance's options show them, and last threshold (the
// binarisation that read the page); with strings, the columns image, page, line, text.
std::string TsvHeader(const SProvenance& provenance);
// One row per region of a page read (page 1 for a single-image file), or one per text line
// with shown.strings; nothing for a failed page. In the image cell, the bytes of the path
// that are not valid UTF-8, control characters (tab and line breaks among them) and "%" are
// written as %XX, as in ALTO's fileName, so percent-decoding gives back the path's bytes.
// The best classes are one cell "c:o c:o ..." (outputs with 6 decimals).
std::string TsvRows(const SPageRecord& page);

// One ALTO v4 document holding the pages read (failed pages are left out): a Page per input
// page numbered by PHYSICAL_IMG_NR (its page of the file when every page comes from one
// file, named in sourceImageInformation; otherwise its place in the document, and a Tags
// entry that its TextBlock refers to names its file and page), one TextBlock and TextLine around its regions and a
// String with one Glyph per classified region (box, label, confidence as WC and GC); noise
// regions give no String. The processing step names the program, its version, the model
// set and the binarisation; pages read by different binarisations refer to one processing
// step each ("read", "read2", ...).
std::string AltoDocument(const std::vector<SPageRecord>& pages, const SProvenance& provenance);

// One hOCR 1.2 document (XHTML) holding the pages read (failed pages are left out): an
// ocr_page per input page whose title names its image file (and its page of a multi-page
// file as ppageno, counted from 0), its box and its place in the document; an ocr_line per
// text line (with reading order; otherwise one around all classified regions); an
// ocrx_word per classified region with its bbox and x_wconf (the confidence in percent),
// holding one ocrx_cinfo with x_bboxes and x_confs. Noise regions give nothing.
std::string HocrDocument(const std::vector<SPageRecord>& pages, const SProvenance& provenance);

}  // namespace tavrix::formats
