// CPageReader: everything a read of a page needs (the digit and letter model sets, the
// feature types and scale, the label tables and noise thresholds), held by one object whose
// read methods are const and keep their scratch per call, so one loaded reader serves any
// number of threads at once. A read binarises the page, labels its regions, joins letter
// parts (letters only) and classifies every region that is not noise with the weighted rule;
// each result carries its own class, label, confidence, noise flag and output vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Binarise.h"
#include "core/Labelling.h"
#include "core/Matrix.h"
#include "core/PageImage.h"
#include "core/Vector.h"
#include "pipeline/DigitScript.h"
#include "pipeline/OutputLines.h"
#include "pipeline/ReadCommands.h"

namespace tavrix {

class CMCS;

// What one kind of read (digits or letters) uses besides its model set.
struct SReadSetup {
    std::vector<unsigned char> featureTypes;  // in block order: {1, 12}
    float featureScale = 2.0f;
    int featureCount = 0;             // values of the types together: 337
    int noiseThreshold = 0;           // fewer ink pixels than this: noise (5, 12)
    std::vector<std::string> labels;  // UTF-8 label per class index
};

// Per-call choices of a read. The defaults read as the window's commands do.
struct SReadOptions {
    // How the page becomes ink and background: the fixed level 180 unless chosen.
    SThreshold threshold;
    // Erase form lines (box outlines, underlines, rules) before the regions are labelled.
    bool bRemoveLines = false;
    // Regions whose confidence is below this are marked rejected (0: none is).
    double dRejectBelow = 0.0;
    // How many of the best classes each classified region keeps (0: none).
    int nTopClasses = 0;
    // Regions in reading order, grouped into text lines (SPageResult::lines).
    bool bReadingOrder = false;
    // The script of the digit labels.
    EDigitScript digitScript = EDigitScript::Arabic;
    // The resolution the pages of a PDF are rendered at, in dots an inch; 0: that of the
    // scanned image a page holds, 300 for a page that holds none.
    double dDpi = 0;

    // True when the page is binarised and labelled as the window's commands do it.
    bool PlainPreparation() const {
        return threshold.mode == EThresholdMode::Fixed && threshold.nLevel == 180 && !bRemoveLines;
    }
};

// One region of a read page and what it was read as.
struct SRegionResult {
    SRegion region{};             // box, ink pixel count, final label, status
    bool noise = false;           // fewer pixels than the noise threshold: not classified
    std::int32_t nClass = -1;     // -1 for noise and for a set that gives no answer
    double dOutput = -1.0;        // the winner's combined output
    double dConfidence = 0.0;     // m1 (m1 - m2) (1 - m3) of the combined outputs
    const char* label = nullptr;  // entry of the reader's label table; null for noise or
                                  // a class outside the table
    std::vector<double> outputs;  // the combined output per class; empty for noise
    bool rejected = false;        // confidence below the read's reject level
    std::vector<std::pair<int, double>> top;  // the best classes and their outputs
    int line = -1;                            // text line (reading order only)
};

// One read page: the command, the picture's size and its regions in labelling order (or in
// reading order, when asked, with the text lines as lists of region indices).
struct SPageResult {
    EReadCommand command = EReadCommand::Digits;
    int width = 0;
    int height = 0;
    std::vector<SRegionResult> regions;
    std::vector<std::vector<int>> lines;
    // Why the binarisation looks wrong (no regions, or one covering most of the page), or "".
    std::string warning;
    // The script the digit labels are in.
    EDigitScript digitScript = EDigitScript::Arabic;
    // The title of the model set that read the page.
    std::string modelTitle;
};

// Each text line of a page read in reading order as one string: the labels of its regions
// ("?" for a rejected region or a class without a label; noise left out), the characters of
// one number or word joined and a space between two.
std::vector<std::string> LineStrings(const SPageResult& page);

// The binarised page (1 = ink) and the regions a read classifies (letters: after merging).
struct SPreparedPage {
    CMatrix<unsigned char> binary;
    CVector<SRegion> regions;
};

class CPageReader {
  public:
    // A reader with two empty sets of its own; Load fills them.
    CPageReader();
    // A reader on sets that live elsewhere (the window's process-wide sets); they must
    // outlive the reader and stay unchanged while it reads.
    CPageReader(CMCS& digits, CMCS& letters);
    ~CPageReader();
    CPageReader(const CPageReader&) = delete;
    CPageReader& operator=(const CPageReader&) = delete;

    // Loads "DigitsFa.MCS", then "CharsFa.MCS", each from the first directory of
    // searchPath that holds it, and checks them (CheckSet). Returns "" when both are in
    // place; otherwise the message for the first that failed (the second is then not
    // opened) and that set is left empty: "ERROR >> File \"DigitsFa.MCS\" could not be
    // loaded." for a file that cannot be opened or read, CheckSet's message for one whose
    // members do not fit. A damaged file is also reported by the set's loader through the
    // error hook. A set is read with the feature types (and block scale) it keeps when
    // they give the values its members read; otherwise with {1, 12} and 2.0.
    std::string Load(const std::vector<std::string>& searchPath);
    // The same for command's set alone (a process that reads one kind needs one set).
    std::string Load(const std::vector<std::string>& searchPath, EReadCommand command);
    // The same from two explicit files (the messages name the file as given).
    std::string LoadFiles(const std::string& digitsPath, const std::string& lettersPath);
    // Loads and checks command's set alone from path; the message names path.
    std::string LoadSet(EReadCommand command, const std::string& path);

    // Makes types and scale the features of command's reads (the set must match them
    // before it is read with). Throws tavrix::CTavrixError, changing nothing, for a number
    // that is no type or a list of more than 1000 values. Not while other threads read.
    void SetFeatures(EReadCommand command, const std::vector<unsigned char>& types, float scale);

    // "" when command's set has members, each reads the setup's feature count (a
    // convolutional member: before its grid), gives one output per label and holds finite
    // numbers only; otherwise the message naming the file (as loaded; the bare file name
    // before any load), the member (1-based) and what does not fit, e.g.
    //     ERROR >> File "DigitsFa.MCS": member 2 takes 500 inputs, the features give 337.
    std::string CheckSet(EReadCommand command) const;
    // True when both sets hold members that pass CheckSet.
    bool Loaded() const;

    const CMCS& Set(EReadCommand command) const;
    const SReadSetup& Setup(EReadCommand command) const;

    // Thresholds image in place, converts it to the 0/1 matrix and labels its regions
    // (letters: joins their parts). False after the allocation error has been reported.
    bool Prepare(EReadCommand command, CPageImage& image, SPreparedPage* page) const;
    // The same with the options' binarisation and line removal; image is left unchanged
    // unless the options ask for the plain preparation.
    bool Prepare(EReadCommand command, CPageImage& image, SPreparedPage* page,
                 const SReadOptions& options) const;

    // Prepare, then for each region in order either a noise result or crop, extract and
    // classify; then the options' rejection, best classes, digit script and reading order.
    // image is thresholded in place by the plain preparation. Returns false (result emptied) when
    // a working matrix or vector could not be allocated on the way; the error has been
    // reported.
    bool Read(EReadCommand command, CPageImage& image, SPageResult* result,
              const SReadOptions& options = {}) const;

    // The number of values of one region's input row for command's set: the feature count,
    // plus the convolutional grid when a member of the set reads it.
    int RowLength(EReadCommand command) const;
    // The input row of one cropped region (1 = ink): its feature vector with command's types
    // and scale, then the grid when the set reads it; RowLength(command) values to out.
    void Extract(EReadCommand command, CMatrix<unsigned char>& region, double* out) const;
    // The input rows of n cropped regions at once (row r at X + r * stride).
    void ExtractRows(EReadCommand command, CMatrix<unsigned char>* const* regions, int n, double* X,
                     std::ptrdiff_t stride) const;

    // Classifies n input rows (row r: RowLength(command) values at X + r * stride) with
    // command's set and the weighted rule into out[0 .. n-1] (class, output, confidence,
    // label, outputs; region and noise untouched), all rows through each member together.
    // Bit for bit the set's CombineWeighted on each row alone.
    void Classify(EReadCommand command, const double* X, int n, std::ptrdiff_t stride,
                  SRegionResult* out) const;

    // Reads command's set with the feature types (and block scale) it keeps, when they give
    // the values its members read; Load does this for every set it loads.
    void AdoptSetFeatures(EReadCommand command);

  private:
    struct SKind;
    // Labels the 0/1 page held in labels (and in page's binary matrix) into page's regions
    // (letters: joins their parts).
    static bool LabelAndMerge(EReadCommand command, CMatrix<unsigned short>& labels,
                              SPreparedPage* page);
    std::string LoadNamed(EReadCommand command, const std::string& path, const char* name);
    const SKind& Kind(EReadCommand command) const;
    // Read without the check of the errors reported on the way.
    bool ReadReported(EReadCommand command, CPageImage& image, SPageResult* result,
                      const SReadOptions& options) const;

    std::unique_ptr<SKind> m_kinds[2];
};

// The result lines of a read page, one per region: kNoiseLine, or FormatResultLine.
void AppendResultLines(const SPageResult& page, IOutputLines& out);
// The result line of one classified region (letters show its label, "?" without one).
std::string FormatResultLine(EReadCommand command, const SRegionResult& result);

}  // namespace tavrix
