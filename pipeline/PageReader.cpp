// The page reader: loading and checking the two sets, page preparation, extraction with the
// reader's own type lists and the weighted rule computed in per-call buffers.
#include "pipeline/PageReader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <new>

#include "classifiers/ConvGrid.h"
#include "classifiers/ModelSet.h"
#include "core/Errors.h"
#include "core/ImageOps.h"
#include "core/LabelTables.h"
#include "core/OutputFile.h"
#include "core/PerThread.h"
#include "core/TestFaults.h"
#include "features/FeatureExtractor.h"
#include "pipeline/BinaryInput.h"
#include "pipeline/Labels.h"
#include "pipeline/LetterMerging.h"
#include "pipeline/ModelSearch.h"
#include "pipeline/PageScale.h"
#include "pipeline/ReadingOrder.h"
#include "pipeline/ResultText.h"

namespace tavrix {

// The reads go through set, whoever owns the object. owned is filled only by the default
// constructor and stays null when the sets live elsewhere, so destroying the reader then leaves
// them alone.
struct CPageReader::SKind {
    std::unique_ptr<CMCS> owned;
    CMCS* set = nullptr;
    SReadSetup setup;
    std::string fileName;  // how the messages name the set's file
};

namespace {
// The rule the read commands use.
constexpr ECombinationRule kReadRule = ECombinationRule::Weighted;
// What a read that runs out of memory says.
constexpr const char* kPageTooLarge = "the page is too large for the memory available";
}  // namespace

namespace {

// Gives the slot in m_kinds. Both constructors fill both slots, so the lookups dereference them
// without a null test.
constexpr int Index(EReadCommand command) {
    return command == EReadCommand::Digits ? 0 : 1;
}

int ValueCount(const std::vector<unsigned char>& types) {
    int n = 0;
    for (unsigned char t : types) n += FeatureValueCount(t);
    return n;
}

SReadSetup DefaultSetup(EReadCommand command) {
    const bool digits = command == EReadCommand::Digits;
    SReadSetup s;
    s.featureTypes = {1, 12};
    s.featureScale = 2.0f;
    s.featureCount = ValueCount(s.featureTypes);
    s.noiseThreshold = digits ? 5 : 12;
    const char* const* table = digits ? kDigitLabels : kLetterLabels;
    s.labels.assign(table, table + (digits ? kDigitLabelCount : kLetterLabelCount));
    return s;
}

// The input row of one region: its feature vector, then, for a set with a convolutional
// member, its grid.
void RegionRow(CFeatureExtractor& fx, const SReadSetup& setup, bool grid,
               CMatrix<unsigned char>& region, double* out) {
    // With an empty type list no vector is extracted, and the grid, if there is one, starts at the
    // very beginning of the row.
    if (setup.featureCount > 0) {
        fx.Extract(&region);
        std::copy_n(fx.m_vBuffer.begin(), setup.featureCount, out);
    }
    if (grid) MakeConvGrid(region, out + setup.featureCount);
}

// Whether set makes the grid only for the rows that go on to its second stage: it has
// stages, and its first stage reads the features alone.
bool GridOnlyForSecondStage(const CMCS& set, int featureCount) {
    return set.m_Stages.nFirst > 0 && SetReadsGrid(set) && set.FirstStageInputs() <= featureCount;
}

// The rows of n regions (region(i): region i cropped, 1 = ink) at X, stride apart, classified
// with reader's set for command into out. When only the set's second stage reads the grid,
// the rows hold the features alone and the grids of the regions that go on are made for them
// alone, in rows of their own.
template <class RegionAt>
void ReadRegions(const CPageReader& reader, EReadCommand command, int n, const RegionAt& region,
                 double* X, std::ptrdiff_t stride, SRegionResult* out, int* outSecondStage) {
    const SReadSetup& setup = reader.Setup(command);
    const bool later = GridOnlyForSecondStage(reader.Set(command), setup.featureCount);
    {
        const bool grid = SetReadsGrid(reader.Set(command)) && !later;
        CFeatureExtractor fx(setup.featureTypes, setup.featureScale);
        for (int r = 0; r < n; ++r) RegionRow(fx, setup, grid, region(r), X + r * stride);
    }
    const SecondStageRows grids = [&](const int* rows, int m, double* Xs, std::ptrdiff_t s) {
        for (int j = 0; j < m; ++j) MakeConvGrid(region(rows[j]), Xs + j * s + setup.featureCount);
    };
    reader.Classify(command, X, n, stride, out, outSecondStage, later ? &grids : nullptr);
}

}  // namespace

CPageReader::CPageReader() {
    for (EReadCommand c : {EReadCommand::Digits, EReadCommand::Characters}) {
        auto kind = std::make_unique<SKind>();
        kind->owned = std::make_unique<CMCS>();
        kind->set = kind->owned.get();
        kind->setup = DefaultSetup(c);
        kind->fileName = SetFileName(c);
        m_kinds[Index(c)] = std::move(kind);
    }
}

CPageReader::CPageReader(CMCS& digits, CMCS& letters) {
    for (EReadCommand c : {EReadCommand::Digits, EReadCommand::Characters}) {
        auto kind = std::make_unique<SKind>();
        kind->set = c == EReadCommand::Digits ? &digits : &letters;
        kind->setup = DefaultSetup(c);
        kind->fileName = SetFileName(c);
        m_kinds[Index(c)] = std::move(kind);
    }
}

// Defined here because SKind is complete only in this file, and the unique_ptr members need the
// complete type to delete it.
CPageReader::~CPageReader() = default;

const CPageReader::SKind& CPageReader::Kind(EReadCommand command) const {
    return *m_kinds[Index(command)];
}

const CMCS& CPageReader::Set(EReadCommand command) const {
    return *Kind(command).set;
}

const SReadSetup& CPageReader::Setup(EReadCommand command) const {
    return Kind(command).setup;
}

void CPageReader::LoadNamed(EReadCommand command, const std::string& path, const char* name) {
    SKind& kind = *m_kinds[Index(command)];
    kind.fileName = name;
    CMCS& set = *kind.set;
    const std::string notLoaded = fmt::format("ERROR >> File \"{}\" could not be loaded.", name);
    // A set that is there but cannot be read says why (a missing one keeps the plain
    // message); a FIFO or device is refused, not waited for.
    int error = 0;
    if (const std::string why = tavrix::RegularFileProblem(path, &error);
        !why.empty() && error != ENOENT && error != ENOTDIR) {
        set.Clear();
        throw CModelSetError(
            fmt::format("ERROR >> File \"{}\" could not be loaded: {}.", name, why));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        set.Clear();
        throw CModelSetError(notLoaded);
    }
    // A damaged set: the message, then the loader's line naming the file and the field.
    try {
        set.LoadSet(in, path);
    } catch (const CModelSetError& e) {
        throw CModelSetError(notLoaded + '\n' + e.what());
    } catch (const COutOfMemoryError& e) {
        throw COutOfMemoryError(notLoaded + '\n' + e.what());
    } catch (const std::bad_alloc&) {
        throw COutOfMemoryError(notLoaded + "\nout of memory");
    }
    AdoptSetFeatures(command);
    try {
        CheckSet(command);
    } catch (...) {
        set.Clear();
        throw;
    }
}

void CPageReader::AdoptSetFeatures(EReadCommand command) {
    SKind& kind = *m_kinds[Index(command)];
    const CMCS& set = *kind.set;
    // The set's own list when its values are what its first member reads (a set written
    // before sets kept their scale says nothing more: the scale is then the shipped 2.0);
    // otherwise the reader's default stays and the set check says what does not fit.
    std::vector<unsigned char> types(set.m_vFeatures.begin(), set.m_vFeatures.end());
    const float scale = set.m_fFeatureScale > 0 ? set.m_fFeatureScale : 2.0f;
    if (set.m_nMembers < 1) return;
    // A set of networks alone keeps no feature list: its members read the grid alone, and
    // no feature is computed for it.
    if (types.empty()) {
        bool gridOnly = true;
        for (int i = 0; i < set.m_nMembers; ++i) {
            const CMember& m = *set.m_pMembers[i];
            gridOnly = gridOnly && m.Input() == EMemberInput::Grid && m.InputOffset() == 0;
        }
        if (gridOnly) SetFeatures(command, {}, scale);
        return;
    }
    for (unsigned char t : types)
        if (t >= kFeatureTypeCount) return;
    if (ValueCount(types) > kFeatureBufferSize ||
        ValueCount(types) != set.m_pMembers[0]->FeatureValues())
        return;
    SetFeatures(command, types, scale);
}

void CPageReader::Load(const std::vector<std::string>& searchPath) {
    LoadNamed(EReadCommand::Digits, FindModelFile(searchPath, kDigitsSetFile), kDigitsSetFile);
    LoadNamed(EReadCommand::Characters, FindModelFile(searchPath, kCharsSetFile), kCharsSetFile);
}

void CPageReader::Load(const std::vector<std::string>& searchPath, EReadCommand command) {
    LoadNamed(command, FindModelFile(searchPath, SetFileName(command)), SetFileName(command));
}

void CPageReader::LoadSet(EReadCommand command, const std::string& path) {
    LoadNamed(command, path, path.c_str());
}

void CPageReader::LoadFiles(const std::string& digitsPath, const std::string& lettersPath) {
    LoadNamed(EReadCommand::Digits, digitsPath, digitsPath.c_str());
    LoadNamed(EReadCommand::Characters, lettersPath, lettersPath.c_str());
}

void CPageReader::SetFeatures(EReadCommand command, const std::vector<unsigned char>& types,
                              float scale) {
    const CFeatureExtractor check(types, scale);  // throws for a list that does not fit
    (void)check;
    // Reached only when the extractor accepted the list. The three fields change together, so the
    // count keeps matching the types.
    SReadSetup& setup = m_kinds[Index(command)]->setup;
    setup.featureTypes = types;
    setup.featureScale = scale;
    setup.featureCount = ValueCount(types);
}

std::string CPageReader::SetMisfit(EReadCommand command) const {
    const SKind& kind = Kind(command);
    return kind.set->CheckFor(kind.fileName, kind.setup.featureCount,
                              static_cast<int>(kind.setup.labels.size()));
}

void CPageReader::CheckSet(EReadCommand command) const {
    if (std::string misfit = SetMisfit(command); !misfit.empty())
        throw CModelSetError(std::move(misfit));
}

bool CPageReader::Loaded() const {
    return SetMisfit(EReadCommand::Digits).empty() && SetMisfit(EReadCommand::Characters).empty();
}

bool CPageReader::Prepare(EReadCommand command, CPageImage& image, SPreparedPage& outPage) const {
    SReadOptions plain;
    plain.threshold = {EThresholdMode::Fixed, 180};
    plain.lineRemoval = ELineRemoval::Keep;
    return Prepare(command, image, outPage, plain);
}

namespace {

// Labels the page into regions and handles its form lines by mode: those found are erased and
// the page labelled again. When one region still covers most of the page, the lines that
// --remove-lines would find there are counted, for the warning.
bool LabelWithoutLines(CMatrix<unsigned char>& binary, CMatrix<unsigned short>& labels,
                       ELineRemoval mode, CVector<SRegion>& regions, SFormLines& found) {
    if (!LabelRegions(regions, labels, &binary)) return false;
    if (mode != ELineRemoval::Keep) {
        if (!FindFormLines(binary, labels, regions, mode, &found)) return false;
        if (found.removed) {
            CopyForLabelling(binary, labels);
            if (!LabelRegions(regions, labels, &binary)) return false;
        }
    }
    long long largest = 0;
    for (const SRegion& r : regions) largest = std::max(largest, (long long)r.width * r.height);
    if (double(largest) >= kMostOfPage * double(binary.m_nRows) * double(binary.m_nCols)) {
        SFormLines left;
        if (!FindFormLines(binary, labels, regions, ELineRemoval::Keep, &left)) return false;
        found.remaining = left.horizontal + left.vertical;
        if (mode == ELineRemoval::Keep) found.boxGrid = left.boxGrid;
    }
    return true;
}

}  // namespace

bool CPageReader::LabelAndMerge(EReadCommand command, CMatrix<unsigned short>& labels,
                                SPreparedPage& page, std::uint32_t dpi, ELineRemoval lines,
                                EJoinStrokes join) const {
    if (command == EReadCommand::Digits) {
        if (!LabelWithoutLines(page.binary, labels, lines, page.regions, page.formLines))
            return false;
        page.scale = PageScale(MeasurePage(page.binary, page.regions), dpi);
        if (join == EJoinStrokes::On || (join == EJoinStrokes::Automatic && page.formLines.boxGrid))
            return JoinDigitStrokes(page.regions,
                                    PixelsAtScale(Setup(command).noiseThreshold, page.scale));
        return true;
    }
    CVector<SRegion> all;
    if (!LabelWithoutLines(page.binary, labels, lines, all, page.formLines)) return false;
    page.scale = PageScale(MeasurePage(page.binary, all), dpi);
    MergeLetterParts(all, MergeLimitsAtScale(page.scale, Speckled(all, page.scale)));
    return LiveRegions(all, page.regions);
}

bool CPageReader::Prepare(EReadCommand command, CPageImage& image, SPreparedPage& outPage,
                          const SReadOptions& options) const {
    SReadOptions chosen = options;
    if (options.threshold.mode == EThresholdMode::Auto) chosen.threshold = ChooseThreshold(image);
    outPage.threshold = chosen.threshold;
    CMatrix<unsigned short> labels;
    if (chosen.PlainPreparation()) {
        if (!PrepareBinaryInput(image, outPage.binary, labels)) return false;
    } else {
        if (!BinarisePage(image, chosen.threshold, outPage.binary)) return false;
        CopyForLabelling(outPage.binary, labels);
    }
    return LabelAndMerge(command, labels, outPage, image.GetXResolution(), options.lineRemoval,
                         options.joinStrokes);
}

namespace {

// The options' parts of a read that come after the classification, on result in place.
void ApplyReadOptions(const SReadOptions& options, const SReadSetup& setup, SPageResult& result) {
    long long largest = 0;
    for (SRegionResult& r : result.regions) {
        largest = std::max(largest, (long long)r.region.width * r.region.height);
        if (r.noise) continue;
        r.rejected = options.rejectBelow > 0 && IsRejected(r.confidence, options.rejectBelow);
        if (options.topClasses > 0) r.top = TopClasses(r.outputs, options.topClasses);
        if (result.command == EReadCommand::Digits && options.digitScript != EDigitScript::Arabic &&
            r.classIndex >= 0 && r.classIndex < static_cast<int>(setup.labels.size()))
            r.label = DigitLabel(r.classIndex, options.digitScript);
    }
    result.digitScript = options.digitScript;
    result.warning = DescribeLineProblem(result.formLines, result.width, result.height, largest);
    if (result.warning.empty())
        result.warning = DescribeInkProblem(result.width, result.height,
                                            static_cast<int>(result.regions.size()), largest);
    if (!options.readingOrder) return;
    std::vector<SRegion> boxes;
    std::vector<bool> small;
    for (const SRegionResult& r : result.regions) {
        boxes.push_back(r.region);
        small.push_back(r.noise);
    }
    const auto lines =
        FindTextLines(boxes, small,
                      result.command == EReadCommand::Digits ? EReadingDirection::LeftToRight
                                                             : EReadingDirection::RightToLeft);
    std::vector<SRegionResult> ordered;
    ordered.reserve(result.regions.size());
    result.lines.clear();
    for (std::size_t l = 0; l < lines.size(); ++l) {
        std::vector<int>& indices = result.lines.emplace_back();
        for (int k : lines[l]) {
            indices.push_back(static_cast<int>(ordered.size()));
            ordered.push_back(std::move(result.regions[std::size_t(k)]));
            ordered.back().line = static_cast<int>(l);
        }
    }
    result.regions = std::move(ordered);
}

}  // namespace

std::vector<std::string> LineStrings(const SPageResult& page) {
    std::vector<SRegion> boxes;
    std::vector<std::string> texts;
    // Noise is tested first and gives an empty text instead of being skipped, which keeps boxes
    // and texts aligned with the indices stored in page.lines. Without reading order there are no
    // lines and the answer is empty.
    for (const SRegionResult& r : page.regions) {
        boxes.push_back(r.region);
        texts.push_back(r.noise ? "" : (r.rejected || !r.label) ? "?" : r.label);
    }
    std::vector<std::string> strings;
    for (const std::vector<int>& line : page.lines)
        strings.push_back(LineString(boxes, line, texts));
    return strings;
}

void CPageReader::Read(EReadCommand command, CPageImage& image, SPageResult& outPage,
                       const SReadOptions& options) const {
    outPage.regions.clear();
    outPage.lines.clear();
    detail::ThrowRequestedReadFault();  // test builds: the "read:KIND" fault
    try {
        ReadPage(command, image, outPage, options);
    } catch (const COutOfMemoryError&) {
        outPage.regions.clear();  // no part of a page that failed is kept
        outPage.lines.clear();
        throw COutOfMemoryError(kPageTooLarge);
    } catch (...) {
        outPage.regions.clear();
        outPage.lines.clear();
        throw;
    }
}

void CPageReader::ReadPage(EReadCommand command, CPageImage& image, SPageResult& outPage,
                           const SReadOptions& options) const {
    outPage.command = command;
    outPage.modelTitle = Set(command).m_strTitle;
    outPage.width = static_cast<int>(image.GetWidth());
    outPage.height = static_cast<int>(image.GetHeight());
    outPage.warning.clear();
    outPage.formLines = {};
    SPreparedPage page;
    if (!Prepare(command, image, page, options)) throw COutOfMemoryError(kPageTooLarge);
    outPage.threshold = page.threshold;
    outPage.formLines = page.formLines;

    const SReadSetup& setup = Setup(command);
    const int n = page.regions.size();
    outPage.regions.resize(std::size_t(n));
    // The feature vectors of the classified regions, one row each, classified together.
    std::vector<int> classified;
    for (int k = 0; k < n; ++k) {
        SRegionResult& r = outPage.regions[std::size_t(k)];
        r.region = page.regions[k];
        r.noise = r.region.pixels < PixelsAtScale(setup.noiseThreshold, page.scale);
        if (!r.noise) classified.push_back(k);
    }
    // When only the second stage reads the grid, the rows hold the features alone
    // (ReadRegions makes the grids of the rows that go on in rows of their own).
    const bool later = GridOnlyForSecondStage(Set(command), setup.featureCount);
    const std::size_t stride =
        std::size_t(std::max(later ? setup.featureCount : RowLength(command), 1));
    std::vector<double> X(classified.size() * stride);
    CMatrix<unsigned char> region;
    const auto cropped = [&](int i) -> CMatrix<unsigned char>& {
        const SRegion& r = page.regions[classified[std::size_t(i)]];
        Crop(page.binary, r.x, r.y, r.x + r.width, r.y + r.height, &region);
        return region;
    };
    std::vector<SRegionResult> answers(classified.size());
    ReadRegions(*this, command, static_cast<int>(classified.size()), cropped, X.data(),
                std::ptrdiff_t(stride), answers.data(), nullptr);
    for (std::size_t i = 0; i < classified.size(); ++i) {
        SRegionResult& r = outPage.regions[std::size_t(classified[i])];
        r.classIndex = answers[i].classIndex;
        r.output = answers[i].output;
        r.confidence = answers[i].confidence;
        r.label = answers[i].label;
        r.outputs = std::move(answers[i].outputs);
    }
    ApplyReadOptions(options, setup, outPage);
}

// A set that reads the grid alone has a feature count of 0, so its rows are just the grid.
int CPageReader::RowLength(EReadCommand command) const {
    return Setup(command).featureCount + (SetReadsGrid(Set(command)) ? kConvGridValues : 0);
}

void CPageReader::Extract(EReadCommand command, CMatrix<unsigned char>& region, double* out) const {
    const SReadSetup& setup = Setup(command);
    CFeatureExtractor fx(setup.featureTypes, setup.featureScale);
    RegionRow(fx, setup, SetReadsGrid(Set(command)), region, out);
}

// Does the work of Extract for many regions, but builds the extractor and looks for a grid reader
// only once. The stride must be at least RowLength, or rows overwrite each other.
void CPageReader::ExtractRows(EReadCommand command, CMatrix<unsigned char>* const* regions, int n,
                              double* X, std::ptrdiff_t stride) const {
    const SReadSetup& setup = Setup(command);
    const bool grid = SetReadsGrid(Set(command));
    CFeatureExtractor fx(setup.featureTypes, setup.featureScale);
    for (int r = 0; r < n; ++r) RegionRow(fx, setup, grid, *regions[r], X + r * stride);
}

void CPageReader::ReadRows(EReadCommand command, CMatrix<unsigned char>* const* regions, int n,
                           double* X, std::ptrdiff_t stride, SRegionResult* out,
                           int* outSecondStage) const {
    const auto given = [regions](int i) -> CMatrix<unsigned char>& { return *regions[i]; };
    ReadRegions(*this, command, n, given, X, stride, out, outSecondStage);
}

void CPageReader::Classify(EReadCommand command, const double* X, int n, std::ptrdiff_t stride,
                           SRegionResult* out, int* outSecondStage,
                           const SecondStageRows* complete) const {
    if (outSecondStage) *outSecondStage = 0;
    if (n < 1) return;
    const CMCS& set = Set(command);
    const SReadSetup& setup = Setup(command);
    const int K = std::max<int>(set.m_nClasses, 0);
    std::vector<SClassifierResult> results(static_cast<std::size_t>(n));
    std::vector<double> outputs(std::size_t(n) * std::size_t(K));
    struct SReaderScratch;  // the reader's own scratch on each thread
    CSetScratch& scratch = PerThread<CSetScratch, SReaderScratch>();
    set.ClassifyBatch(kReadRule, X, n, stride, results.data(), outputs.data(), &scratch,
                      outSecondStage, complete);
    for (int r = 0; r < n; ++r) {
        const SClassifierResult& c = results[std::size_t(r)];
        SRegionResult& res = out[r];
        res.classIndex = c.classIndex;
        res.output = c.output;
        res.confidence = c.confidence;
        res.label = c.classIndex >= 0 && c.classIndex < static_cast<int>(setup.labels.size())
                        ? setup.labels[std::size_t(c.classIndex)].c_str()
                        : nullptr;
        if (c.outputs)
            res.outputs.assign(c.outputs, c.outputs + K);
        else
            res.outputs.clear();
    }
}

void AppendResultLines(const SPageResult& page, IOutputLines& out) {
    for (const SRegionResult& r : page.regions)
        out.AppendLine(r.noise
                           ? std::string(kNoiseLine)
                           : FormatResultLine(page.command, r.classIndex, r.label, r.confidence));
}

}  // namespace tavrix
