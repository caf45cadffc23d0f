// The page reader: loading and checking the two sets, page preparation, extraction with the
// reader's own type lists and the weighted rule computed in per-call buffers.
#include "pipeline/PageReader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>

#include "classifiers/ConvGrid.h"
#include "classifiers/ConvNet.h"
#include "classifiers/Kernels.h"
#include "classifiers/MLP.h"
#include "classifiers/ModelSet.h"
#include "core/ImageOps.h"
#include "core/LabelTables.h"
#include "features/FeatureExtractor.h"
#include "pipeline/BinaryInput.h"
#include "pipeline/Labels.h"
#include "pipeline/LetterMerging.h"
#include "pipeline/ModelSearch.h"
#include "pipeline/ReadingOrder.h"
#include "pipeline/ResultText.h"

namespace tavrix {

struct CPageReader::SKind {
    std::unique_ptr<CMCS> owned;
    CMCS* set = nullptr;
    SReadSetup setup;
};

namespace {

constexpr int Index(EReadCommand command) {
    return command == EReadCommand::Digits ? 0 : 1;
}

SReadSetup DefaultSetup(EReadCommand command) {
    const bool digits = command == EReadCommand::Digits;
    SReadSetup s;
    s.featureTypes = {1, 12};
    s.featureScale = 2.0f;
    s.featureCount = 0;
    for (unsigned char t : s.featureTypes) s.featureCount += FeatureValueCount(t);
    s.noiseThreshold = digits ? 5 : 12;
    const char* const* table = digits ? g_DigitLabels : g_LetterLabels;
    s.labels.assign(table, table + (digits ? kDigitLabelCount : kLetterLabelCount));
    return s;
}

// The input row of one region: its feature vector, then, for a set with a convolutional
// member, its grid.
void RegionRow(CFeatureExtractor& fx, const SReadSetup& setup, bool grid,
               CMatrix<unsigned char>& region, double* out) {
    fx.Extract(&region);
    std::copy_n(fx.m_vBuffer.begin(), setup.featureCount, out);
    if (grid) MakeConvGrid(region, out + setup.featureCount);
}

// The feature values a member reads from a row: all its inputs for a perceptron, those
// before its grid for a convolutional member.
int FeaturePart(const BaseClassifier& m) {
    if (const auto* c = dynamic_cast<const CConvNet*>(&m)) return c->InputOffset();
    return m.GetInputCount();
}

// The outputs of one member for n rows (row r at X + r * stride) into Y (n rows of the
// member's outputs), computed in buffers of the caller's: for a perceptron with the layer
// routine of its own forward pass, so the same bits.
std::mutex g_sharedForwardMutex;

void MemberForward(BaseClassifier& member, const double* X, int n, std::ptrdiff_t stride, double* Y,
                   std::vector<double>& a, std::vector<double>& b) {
    const int K = member.GetOutputCount();
    if (const auto* conv = dynamic_cast<const CConvNet*>(&member)) {
        conv->ForwardBatch(X, n, stride, Y);
        return;
    }
    const auto* mlp = dynamic_cast<const CMLP*>(&member);
    if (!mlp) {
        // A kind of member whose forward pass has only its own buffer: one caller at a time.
        std::lock_guard<std::mutex> lock(g_sharedForwardMutex);
        for (int r = 0; r < n; ++r) std::copy_n(member.Forward(X + r * stride), K, Y + r * K);
        return;
    }
    for (int r = 0; r < n; ++r) {
        const double* in = X + r * stride;
        for (int k = 0; k + 1 < mlp->m_nLayers; ++k) {
            const CMatrix<double>& W = mlp->m_W[k];
            const bool last = k + 2 == mlp->m_nLayers;
            std::vector<double>& next = (k % 2 == 0) ? a : b;
            if (!last && next.size() < std::size_t(W.m_nRows)) next.resize(std::size_t(W.m_nRows));
            double* dst = last ? Y + std::ptrdiff_t(r) * K : next.data();
            kernels::LayerForward(W.m_pData, in, mlp->m_B[k].m_pData, dst, 0, W.m_nRows, W.m_nCols,
                                  mlp->m_dClamp);
            in = dst;
        }
    }
}

}  // namespace

CPageReader::CPageReader() {
    for (EReadCommand c : {EReadCommand::Digits, EReadCommand::Characters}) {
        auto kind = std::make_unique<SKind>();
        kind->owned = std::make_unique<CMCS>();
        kind->set = kind->owned.get();
        kind->setup = DefaultSetup(c);
        m_kinds[Index(c)] = std::move(kind);
    }
}

CPageReader::CPageReader(CMCS& digits, CMCS& letters) {
    for (EReadCommand c : {EReadCommand::Digits, EReadCommand::Characters}) {
        auto kind = std::make_unique<SKind>();
        kind->set = c == EReadCommand::Digits ? &digits : &letters;
        kind->setup = DefaultSetup(c);
        m_kinds[Index(c)] = std::move(kind);
    }
}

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

std::string CPageReader::LoadKind(EReadCommand command, const std::string& path, const char* name) {
    CMCS& set = *m_kinds[Index(command)]->set;
    const std::string failed = fmt::format("ERROR >> File \"{}\" could not be loaded", name);
    if (set.LoadSet(path) < 1) {
        set.Clear();
        return failed + ".";
    }
    const std::string why = CheckSet(command);
    if (!why.empty()) {
        set.Clear();
        return failed + ": " + why + ".";
    }
    return "";
}

std::string CPageReader::Load(const std::vector<std::string>& searchPath) {
    std::string error =
        LoadKind(EReadCommand::Digits, FindModelFile(searchPath, kDigitsSetFile), kDigitsSetFile);
    if (error.empty())
        error = LoadKind(EReadCommand::Characters, FindModelFile(searchPath, kCharsSetFile),
                         kCharsSetFile);
    return error;
}

std::string CPageReader::LoadFiles(const std::string& digitsPath, const std::string& lettersPath) {
    std::string error = LoadKind(EReadCommand::Digits, digitsPath, digitsPath.c_str());
    if (error.empty()) error = LoadKind(EReadCommand::Characters, lettersPath, lettersPath.c_str());
    return error;
}

std::string CPageReader::CheckSet(EReadCommand command) const {
    const CMCS& set = Set(command);
    const SReadSetup& setup = Setup(command);
    if (set.m_nMembers < 1) return "the set has no members";
    const int labels = static_cast<int>(setup.labels.size());
    for (int i = 0; i < set.m_nMembers; ++i) {
        const BaseClassifier& m = *set.m_pMembers[i];
        if (FeaturePart(m) != setup.featureCount)
            return fmt::format("member {} {} {} {}, the features give {}", i + 1,
                               dynamic_cast<const CConvNet*>(&m) ? "reads" : "takes",
                               FeaturePart(m),
                               dynamic_cast<const CConvNet*>(&m) ? "feature values" : "inputs",
                               setup.featureCount);
        if (m.GetOutputCount() != labels)
            return fmt::format("member {} gives {} outputs, the {} need {}", i + 1,
                               m.GetOutputCount(),
                               command == EReadCommand::Digits ? "digits" : "letters", labels);
    }
    return "";
}

bool CPageReader::Loaded() const {
    return CheckSet(EReadCommand::Digits).empty() && CheckSet(EReadCommand::Characters).empty();
}

bool CPageReader::Prepare(EReadCommand command, CPageImage& image, SPreparedPage* page) const {
    CMatrix<unsigned short> labels;
    if (!PrepareBinaryInput(image, page->binary, labels)) return false;
    return LabelAndMerge(command, labels, page);
}

bool CPageReader::LabelAndMerge(EReadCommand command, CMatrix<unsigned short>& labels,
                                SPreparedPage* page) {
    if (command == EReadCommand::Digits) return LabelRegions(page->regions, labels);
    CVector<SRegion> all;
    if (!LabelRegions(all, labels)) return false;
    const int merged = MergeLetterParts(all);
    if (!page->regions.init(all.size() - merged)) return false;
    int k = 0;
    for (const SRegion& r : all)
        if (r.nStatus >= 0) page->regions[k++] = r;
    return true;
}

bool CPageReader::Prepare(EReadCommand command, CPageImage& image, SPreparedPage* page,
                          const SReadOptions& options) const {
    if (options.PlainPreparation()) return Prepare(command, image, page);
    if (!BinarisePage(image, options.threshold, page->binary)) return false;
    if (options.bRemoveLines && !RemoveFormLines(page->binary)) return false;
    CMatrix<unsigned short> labels;
    if (!labels.init(page->binary.m_nRows, page->binary.m_nCols)) return false;
    labels.m_nImageType = 0;
    for (int y = 0; y < page->binary.m_nRows; ++y)
        std::copy_n(page->binary[y], page->binary.m_nCols, labels[y]);
    return LabelAndMerge(command, labels, page);
}

namespace {

// The options' parts of a read that come after the classification.
void ApplyReadOptions(const SReadOptions& options, const SReadSetup& setup, SPageResult* result) {
    long long largest = 0;
    for (SRegionResult& r : result->regions) {
        largest = std::max(largest, (long long)r.region.nWidth * r.region.nHeight);
        if (r.noise) continue;
        r.rejected = options.dRejectBelow > 0 && IsRejected(r.dConfidence, options.dRejectBelow);
        if (options.nTopClasses > 0) r.top = TopClasses(r.outputs, options.nTopClasses);
        if (result->command == EReadCommand::Digits &&
            options.digitScript != EDigitScript::Arabic && r.nClass >= 0 &&
            r.nClass < static_cast<int>(setup.labels.size()))
            r.label = DigitLabel(r.nClass, options.digitScript);
    }
    result->warning = DescribeInkProblem(result->width, result->height,
                                         static_cast<int>(result->regions.size()), largest);
    if (!options.bReadingOrder) return;
    std::vector<SRegion> boxes;
    std::vector<bool> small;
    for (const SRegionResult& r : result->regions) {
        boxes.push_back(r.region);
        small.push_back(r.noise);
    }
    const auto lines =
        FindTextLines(boxes, small,
                      result->command == EReadCommand::Digits ? EReadingDirection::LeftToRight
                                                              : EReadingDirection::RightToLeft);
    std::vector<SRegionResult> ordered;
    ordered.reserve(result->regions.size());
    result->lines.clear();
    for (std::size_t l = 0; l < lines.size(); ++l) {
        std::vector<int>& indices = result->lines.emplace_back();
        for (int k : lines[l]) {
            indices.push_back(static_cast<int>(ordered.size()));
            ordered.push_back(std::move(result->regions[std::size_t(k)]));
            ordered.back().line = static_cast<int>(l);
        }
    }
    result->regions = std::move(ordered);
}

}  // namespace

std::vector<std::string> LineStrings(const SPageResult& page) {
    std::vector<SRegion> boxes;
    std::vector<std::string> texts;
    for (const SRegionResult& r : page.regions) {
        boxes.push_back(r.region);
        texts.push_back(r.noise ? "" : (r.rejected || !r.label) ? "?" : r.label);
    }
    std::vector<std::string> strings;
    for (const std::vector<int>& line : page.lines)
        strings.push_back(LineString(boxes, line, texts));
    return strings;
}

bool CPageReader::Read(EReadCommand command, CPageImage& image, SPageResult* result,
                       const SReadOptions& options) const {
    result->command = command;
    result->width = static_cast<int>(image.GetWidth());
    result->height = static_cast<int>(image.GetHeight());
    result->regions.clear();
    result->lines.clear();
    result->warning.clear();
    SPreparedPage page;
    if (!Prepare(command, image, &page, options)) return false;

    const SReadSetup& setup = Setup(command);
    const int n = page.regions.size();
    result->regions.resize(std::size_t(n));
    // The feature vectors of the classified regions, one row each, classified together.
    std::vector<int> classified;
    for (int k = 0; k < n; ++k) {
        SRegionResult& r = result->regions[std::size_t(k)];
        r.region = page.regions[k];
        r.noise = r.region.nPixels < setup.noiseThreshold;
        if (!r.noise) classified.push_back(k);
    }
    const bool grid = SetReadsGrid(Set(command));
    const std::size_t stride = std::size_t(RowLength(command));
    std::vector<double> X(classified.size() * stride);
    CFeatureExtractor fx(setup.featureTypes, setup.featureScale);
    CMatrix<unsigned char> region;
    for (std::size_t i = 0; i < classified.size(); ++i) {
        const SRegion& r = page.regions[classified[i]];
        crop(page.binary, r.nX, r.nY, r.nX + r.nWidth, r.nY + r.nHeight, &region);
        RegionRow(fx, setup, grid, region, X.data() + i * stride);
    }
    std::vector<SRegionResult> answers(classified.size());
    Classify(command, X.data(), static_cast<int>(classified.size()), std::ptrdiff_t(stride),
             answers.data());
    for (std::size_t i = 0; i < classified.size(); ++i) {
        SRegionResult& r = result->regions[std::size_t(classified[i])];
        r.nClass = answers[i].nClass;
        r.dOutput = answers[i].dOutput;
        r.dConfidence = answers[i].dConfidence;
        r.label = answers[i].label;
        r.outputs = std::move(answers[i].outputs);
    }
    ApplyReadOptions(options, setup, result);
    return true;
}

int CPageReader::RowLength(EReadCommand command) const {
    return Setup(command).featureCount + (SetReadsGrid(Set(command)) ? kConvGridValues : 0);
}

void CPageReader::Extract(EReadCommand command, CMatrix<unsigned char>& region, double* out) const {
    const SReadSetup& setup = Setup(command);
    CFeatureExtractor fx(setup.featureTypes, setup.featureScale);
    RegionRow(fx, setup, SetReadsGrid(Set(command)), region, out);
}

void CPageReader::Classify(EReadCommand command, const double* X, int n, std::ptrdiff_t stride,
                           SRegionResult* out) const {
    constexpr double kEarlyDecision = 0.9;
    const CMCS& set = Set(command);
    const SReadSetup& setup = Setup(command);
    const int M = set.m_nMembers, K = set.m_nClasses;
    const bool answers = M >= 1 && K >= 1 && set.m_dWeightSum != 0.0;
    for (int r = 0; r < n; ++r) {
        out[r].nClass = -1;
        out[r].dOutput = -1.0;
        out[r].dConfidence = 0.0;
        out[r].label = nullptr;
        out[r].outputs.clear();
        if (answers) out[r].outputs.assign(std::size_t(K), 0.0);
    }
    if (!answers || n < 1) return;
    // Each member over all rows at once; its weighted outputs added to every row's sums in
    // member order, as the set's own rule adds them.
    std::vector<double> Y(std::size_t(n) * std::size_t(K)), a, b;
    for (int i = 0; i < M; ++i) {
        MemberForward(*set.m_pMembers[i], X, n, stride, Y.data(), a, b);
        const double w = set.m_pMembers[i]->m_dWeight;
        for (int r = 0; r < n; ++r) {
            double* v = out[r].outputs.data();
            const double* y = Y.data() + std::ptrdiff_t(r) * K;
            for (int c = 0; c < K; ++c) v[c] += y[c] * w;
        }
    }
    for (int r = 0; r < n; ++r) {
        SRegionResult& res = out[r];
        double* v = res.outputs.data();
        bool searching = true;
        for (int c = 0; c < K; ++c) {
            v[c] = v[c] / set.m_dWeightSum;
            if (searching && v[c] > res.dOutput) {
                res.nClass = c;
                res.dOutput = v[c];
                searching = v[c] <= kEarlyDecision;
            }
        }
        if (res.nClass >= 0 && res.nClass < static_cast<int>(setup.labels.size()))
            res.label = setup.labels[std::size_t(res.nClass)].c_str();
        res.dConfidence = CMCS::ComputeConfidence(v, K);
    }
}

std::string FormatResultLine(EReadCommand command, const SRegionResult& result) {
    if (command == EReadCommand::Digits)
        return fmt::format("{:6d}) Confidence = {:5.3f}", result.nClass, result.dConfidence);
    const std::string label = result.label ? result.label : "?";
    const int pad = std::max(0, 6 - Utf8Length(label));
    return fmt::format("{}{}) Confidence = {:5.3f}", std::string(pad, ' '), label,
                       result.dConfidence);
}

void AppendResultLines(const SPageResult& page, IOutputLines& out) {
    for (const SRegionResult& r : page.regions)
        out.AppendLine(r.noise ? std::string(kNoiseLine) : FormatResultLine(page.command, r));
}

}  // namespace tavrix

std::string FormatResultLine(EReadCommand command, const SClassifierResult& result) {
    tavrix::SRegionResult r;
    r.nClass = result.nClass;
    r.dConfidence = result.dConfidence;
    if (result.nClass >= 0 && result.nClass < kLetterLabelCount)
        r.label = g_LetterLabels[result.nClass];
    return tavrix::FormatResultLine(command, r);
}
