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

#include "classifiers/Stages.h"
#include "core/Binarise.h"
#include "core/FormLines.h"
#include "core/Labelling.h"
#include "core/Matrix.h"
#include "core/PageImage.h"
#include "core/Vector.h"
#include "pipeline/DigitScript.h"
#include "pipeline/OutputLines.h"
#include "pipeline/ReadCommands.h"
#include "pipeline/StrokeJoining.h"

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
    // How the page becomes ink and background: chosen for each page unless set (the fixed
    // level 180 where it serves the page, as on the sample pages).
    SThreshold threshold{EThresholdMode::Auto, 180};
    // Form lines (box outlines, grids, underlines, rules): erased before the regions are
    // labelled when the page has them, always, or never.
    ELineRemoval lineRemoval = ELineRemoval::Automatic;
    // Regions whose confidence is below this are marked rejected (0: none is).
    double rejectBelow = 0.0;
    // How many of the best classes each classified region keeps (0: none).
    int topClasses = 0;
    // Regions in reading order, grouped into text lines (SPageResult::lines).
    bool readingOrder = false;
    // The script of the digit labels.
    EDigitScript digitScript = EDigitScript::Arabic;
    // Digits: join the strokes of one handwritten digit that lie within one character's cell.
    EJoinStrokes joinStrokes = EJoinStrokes::Off;
    // The resolution the pages of a PDF are rendered at, in dots an inch; 0: that of the
    // scanned image a page holds, 300 for a page that holds none.
    double dpi = 0;

    // True when the page is binarised and labelled by the plain preparation, the fixed level
    // 180 (automatic preparation may choose it for a page too).
    bool PlainPreparation() const {
        return threshold.mode == EThresholdMode::Fixed && threshold.level == 180;
    }
};

// One region of a read page and what it was read as.
struct SRegionResult {
    SRegion region{};             // box, ink pixel count, final label, status
    bool noise = false;           // fewer pixels than the noise threshold: not classified
    std::int32_t classIndex = -1;  // -1 for noise and for a set that gives no answer
    double output = -1.0;          // the winner's combined output
    double confidence = 0.0;       // m1 (m1 - m2) (1 - m3) of the combined outputs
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
    // The binarisation that read the page (never Auto: what it chose for the page).
    SThreshold threshold;
    // The page's form lines (whether it had a box grid, and what was erased).
    SFormLines formLines;
};

// Each text line of a page read in reading order as one string: the labels of its regions
// ("?" for a rejected region or a class without a label; noise left out), the characters of
// one number or word joined and a space between two.
std::vector<std::string> LineStrings(const SPageResult& page);

// The binarised page (1 = ink) and the regions a read classifies (letters: after merging).
struct SPreparedPage {
    CMatrix<unsigned char> binary;
    CVector<SRegion> regions;
    // The page's scale against the datasets' pages (pipeline/PageScale.h); the noise
    // thresholds and the letter merging follow it.
    double scale = 1.0;
    SThreshold threshold;  // the binarisation used (never Auto: what it chose)
    SFormLines formLines;  // the form lines found (and, unless kept, erased from binary)
};

class CPageReader {
  public:
    // A reader with two empty sets of its own; Load fills them.
    CPageReader();
    // A reader on sets that live elsewhere (a set being trained or evaluated); they must
    // outlive the reader and stay unchanged while it reads.
    CPageReader(CMCS& digits, CMCS& letters);
    ~CPageReader();
    CPageReader(const CPageReader&) = delete;
    CPageReader& operator=(const CPageReader&) = delete;

    // Loads "DigitsFa.MCS", then "CharsFa.MCS", each from the first directory of
    // searchPath that holds it, and checks them (CheckSet). When one fails (the second is
    // then not opened) that set is left empty and CModelSetError is thrown with the
    // message: "ERROR >> File \"DigitsFa.MCS\" could not be loaded." for a file that cannot
    // be opened, the same with ": " and the reason before the full stop for one that is
    // not a regular file, that line and the loader's ("Model set \"path\" could not be read:
    // " and the field) for one that is damaged, CheckSet's message for one whose members do
    // not fit; COutOfMemoryError with the same two lines when the set cannot be held. A set is read
    // with the feature types (and block scale) it keeps when they give the values its
    // members read; otherwise with {1, 12} and 2.0.
    void Load(const std::vector<std::string>& searchPath);
    // The same for command's set alone (a process that reads one kind needs one set).
    void Load(const std::vector<std::string>& searchPath, EReadCommand command);
    // The same from two explicit files (the messages name the file as given).
    void LoadFiles(const std::string& digitsPath, const std::string& lettersPath);
    // Loads and checks command's set alone from path; the message names path.
    void LoadSet(EReadCommand command, const std::string& path);

    // Makes types and scale the features of command's reads (the set must match them
    // before it is read with). Throws tavrix::CTavrixError, changing nothing, for a number
    // that is no type or a list of more than 1000 values. Not while other threads read.
    void SetFeatures(EReadCommand command, const std::vector<unsigned char>& types, float scale);

    // Returns when command's set has members, each reads the setup's feature count (a
    // convolutional member: before its grid), gives one output per label and holds finite
    // numbers only; otherwise throws CModelSetError with the message naming the file (as
    // loaded; the bare file name before any load), the member (1-based) and what does not
    // fit, e.g.
    //     ERROR >> File "DigitsFa.MCS": member 2 takes 500 inputs, the features give 337.
    void CheckSet(EReadCommand command) const;
    // True when both sets hold members that pass CheckSet.
    bool Loaded() const;

    const CMCS& Set(EReadCommand command) const;
    const SReadSetup& Setup(EReadCommand command) const;

    // Thresholds image in place at the fixed level, converts it to the 0/1 matrix, labels its
    // regions into outPage and measures its scale (letters: joins their parts); form lines are
    // kept. Throws COutOfMemoryError (or std::bad_alloc) when a working matrix cannot be
    // allocated.
    bool Prepare(EReadCommand command, CPageImage& image, SPreparedPage& outPage) const;
    // The same with the options' binarisation and line removal; image is left unchanged
    // unless the plain preparation reads it (asked for, or chosen by automatic preparation).
    // False when the picture library cannot binarise the page or take its lines out (out of
    // memory).
    bool Prepare(EReadCommand command, CPageImage& image, SPreparedPage& outPage,
                 const SReadOptions& options) const;

    // Prepare, then for each region in order either a noise result or crop, extract and
    // classify; then the options' rejection, best classes, digit script and reading order.
    // image is thresholded in place by the plain preparation. The result goes to outPage
    // (a reused result is emptied first). When a working matrix or vector cannot be allocated
    // on the way, outPage's regions and lines are emptied and COutOfMemoryError ("the page is
    // too large for the memory available") or std::bad_alloc is thrown; so is any other
    // failure of the read.
    void Read(EReadCommand command, CPageImage& image, SPageResult& outPage,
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
    // Bit for bit the set's weighted rule (CMCS::Combine) on each row alone. A set with stages
    // reads every row with its first stage and the rows below its level with all members, in
    // one batch; *outSecondStage, when given, receives the number of those rows (n without
    // stages). complete, when given, makes the values of the rows that go on that the first
    // stage does not read (CMCS::ClassifyBatch).
    void Classify(EReadCommand command, const double* X, int n, std::ptrdiff_t stride,
                  SRegionResult* out, int* outSecondStage = nullptr,
                  const SecondStageRows* complete = nullptr) const;
    // ExtractRows and Classify of n cropped regions (rows in X, stride apart); a set with
    // stages whose first stage reads the features alone gets the grid only of the regions
    // that go on to its second stage. The same results as ExtractRows and Classify.
    void ReadRows(EReadCommand command, CMatrix<unsigned char>* const* regions, int n, double* X,
                  std::ptrdiff_t stride, SRegionResult* out, int* outSecondStage = nullptr) const;

    // Reads command's set with the feature types (and block scale) it keeps, when they give
    // the values its members read; Load does this for every set it loads.
    void AdoptSetFeatures(EReadCommand command);

  private:
    struct SKind;
    // Labels the 0/1 page held in labels (and in page's binary matrix) into page's regions, in
    // place, with its form lines handled as lines asks, and measures its scale (dpi: the
    // file's header resolution, 0 for none); letters: joins their parts, digits: their strokes
    // when join says so (automatic: on a box grid).
    bool LabelAndMerge(EReadCommand command, CMatrix<unsigned short>& labels, SPreparedPage& page,
                       std::uint32_t dpi, ELineRemoval lines,
                       EJoinStrokes join = EJoinStrokes::Off) const;
    void LoadNamed(EReadCommand command, const std::string& path, const char* name);
    const SKind& Kind(EReadCommand command) const;
    // What does not fit in command's set (CheckSet's message), or "" when it fits.
    std::string SetMisfit(EReadCommand command) const;
    // Read, leaving outPage as far as it came when it throws.
    void ReadPage(EReadCommand command, CPageImage& image, SPageResult& outPage,
                  const SReadOptions& options) const;

    std::unique_ptr<SKind> m_kinds[2];
};

// The result lines of a read page, one per region: kNoiseLine, or FormatResultLine
// (pipeline/ResultText.h).
void AppendResultLines(const SPageResult& page, IOutputLines& out);

}  // namespace tavrix
