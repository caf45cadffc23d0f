// CMCS: a model set of up to 40 member classifiers loaded from an "MCS 1.0" file, their
// class labels and the five combination rules that turn the members' outputs into one
// SClassifierResult, one feature vector at a time or in batches, and the check of a set
// against what a reader feeds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "classifiers/Classifier.h"
#include "classifiers/Kernels.h"
#include "classifiers/Member.h"
#include "classifiers/Stages.h"

namespace tavrix {

inline constexpr int kMaxSetMembers = 40;
inline constexpr int kMaxLabelUnits = 24;     // UTF-16 code units of one label
inline constexpr int kMaxLabels = 255;        // the label count is one byte
inline constexpr int kMaxSetClasses = 32767;  // the class count is a signed 16-bit field

// The combination rules, by the numbers of their old rule slots, in which 2 was a second slot
// of the weighted rule.
enum class ECombinationRule : std::uint8_t { Average = 0, Weighted = 1, Vote = 3, Best = 4 };
// The rule of slot 0 .. 4 (1 and 2 both the weighted rule).
ECombinationRule CombinationRuleOfSlot(int slot);

// Working memory of the rules of CMCS. One object serves one call at a time; keeping one
// per thread and passing it to every call saves an allocation per call. It only grows.
class CSetScratch {
  public:
    double* Doubles(std::size_t n) {
        if (m_vBuffer.size() < n) m_vBuffer.resize(n);
        return m_vBuffer.data();
    }
    // The perceptrons' first-layer input of a block of rows, made once for all of them.
    kernels::SPanelInput& Panels() { return m_Panels; }

  private:
    std::vector<double> m_vBuffer;
    kernels::SPanelInput m_Panels;
};

class CMCS {
  public:
    std::unique_ptr<CMember> m_pMembers[kMaxSetMembers];  // slots >= m_nMembers empty
    std::int32_t m_nSetCode = 0;  // the set file's one-byte code, kept
    std::int16_t m_nMembers = 0;
    std::int16_t m_nClasses = 0;         // the first member's output count
    std::string m_strTitle;              // the set file's closing text (UTF-8), kept
    double m_dErrorSum = 0.0;            // sum of the members' error rates
    double m_dWeightSum = 0.0;           // sum of the members' weights; divisor of rule 1/2
    CVector<std::string> m_vLabels;      // UTF-8 label per class index (at most 255)
    CVector<unsigned char> m_vFeatures;  // feature-type list of the set file, kept
    // The block scale the members were trained with, kept in the reserved block of the file
    // ("TXSC" and a little-endian float32); 0 when the file does not say (read with 2.0).
    float m_fFeatureScale = 0.0f;
    // The set's two stages (Stages.h), kept in the stage record after the title; nFirst 0
    // for a set without stages.
    SSetStages m_Stages;

    CMCS();
    ~CMCS();
    CMCS(const CMCS&) = delete;
    CMCS& operator=(const CMCS&) = delete;

    // Loads the set file at path (UTF-8 file name) and returns m_nMembers (1..40). Throws
    // CModelSetError "Model set \"path\" cannot be opened: reason" when it cannot be
    // opened (the set is unchanged), "Model set \"path\" could not be read: what" when it
    // is damaged (see Read; the set is left empty). Member kinds: 'M' (perceptron), 'C'
    // (convolutional) and 'Q' (quantised convolutional).
    int LoadSet(const std::string& path);
    // The same from an open binary stream; name is used in the messages.
    int LoadSet(std::istream& in, const std::string& name);
    // Replaces the set by the "MCS 1.0" file read from in. When the file is damaged (short,
    // member count outside 1..40, a member kind that is none of MemberFile.h's, a record
    // that fails its checks, members that read other feature
    // values or give other outputs than the first (a convolutional member reads its grid
    // after the perceptrons' feature values; see ConvGrid.h), a label longer than 24 units,
    // a negative length) the set is left empty and CModelSetError says what was wrong (the
    // field, no file name); when it cannot be held, COutOfMemoryError or std::bad_alloc.
    void Read(std::istream& in);

    // Writes the set as an "MCS 1.0" file that LoadSet reads back to the same members,
    // labels (converted back to UTF-16LE), feature list, set code and title; the reserved
    // block is written as zeros. Throws CModelSetError ("Model set \"name\" could not be
    // written: " and why) when the set has no members or a label or the title does not fit
    // its field or a member cannot be stored, writing nothing; COutputError when the file
    // cannot be written (the old one is then kept).
    void SaveSet(const std::string& path);
    void SaveSet(std::ostream& out, const std::string& name);

    // Empties the set: no members, counts and sums 0, no labels, features or title.
    void Clear();
    // Appends a member built in memory. The first member fixes m_nClasses; later ones must
    // read the same feature values and have the same output count. Adds its error rate and weight
    // to the sums. Returns false (the member is dropped) when the set is full or the counts
    // disagree.
    bool AddMember(std::unique_ptr<CMember> member);
    // Replaces the label table.
    void SetLabels(const std::vector<std::string>& labels);
    // Makes members 1 .. nFirst the first stage and level its confidence level (Stages.h);
    // nFirst 0 removes the stages. Throws CUsageError with StageProblem's text when they do
    // not fit the set.
    void SetStages(int nFirst, double level);

    // Rows classified together by ClassifyBatch: each member's weights are read once per
    // block of this many rows, whose inputs and activations stay in the core's cache.
    static constexpr int kBatchRows = 64;

    // The combination rules. Classifies n >= 0 feature vectors (row r: the members'
    // GetInputCount() values at X + r * xStride) with rule into results[0 .. n-1], the same
    // results bit for bit as that rule gives for each row alone (NaNs aside, see
    // CMember::ForwardBatch). Each result starts as classIndex -1, output -1, an empty label,
    // confidence 0 and no output vector; a set without members or classes (or, for the
    // weighted rule, with a weight sum of 0) leaves it so. The rules:
    //   average: the members' outputs averaged; the first class above 0.9 stops the search
    //     for the winner.
    //   weighted: the average weighted by each member's Weight(), divided by m_dWeightSum;
    //     early stop as for the average.
    //   vote: majority of the members' arg-max classes (ties to the lowest class);
    //     output = confidence = the winner's output averaged over all members.
    //   best: the single member with the largest winning output (first among equals).
    // For the averaging rules, row r's combined vector of m_nClasses values is written at
    // outputs + r * m_nClasses and results[r].outputs points there; with outputs null the
    // vectors are formed in scratch and outputs is null. Vote and best write no vector.
    // scratch may be null (a local one is used). Reads only the loaded set: many threads may
    // classify with one set at once, each with its own outputs and scratch, while nothing
    // modifies the set.
    // A set with stages (m_Stages) answers the weighted rule in two steps: the first
    // stage's weighted rule on every row, then, in one batch, all members' on the rows whose
    // first-stage confidence is below the level (those rows get the bits of the set without
    // stages); the other rules use all members. *secondStage, when given, receives the
    // number of rows all members read (n for a set without stages). With complete given and
    // stages, the rows need to hold only the FirstStageInputs() values the first stage reads:
    // complete fills the rest of the rows that go on; without stages it is not called.
    void ClassifyBatch(ECombinationRule rule, const double* X, int n, std::ptrdiff_t xStride,
                       SClassifierResult* results, double* outputs, CSetScratch* scratch = nullptr,
                       int* secondStage = nullptr, const SecondStageRows* complete = nullptr) const;
    // The values at the start of a row that the first stage reads (the largest input count
    // of its members); 0 for a set without stages.
    int FirstStageInputs() const;
    // The sum of the first nMembers (0 .. m_nMembers) members' weights, added in member order.
    double WeightSumOf(int nMembers) const;
    // The weighted rule over the first nMembers (1 .. m_nMembers) members alone, stages
    // aside, on n rows as ClassifyBatch; no output vectors.
    void ClassifyWithMembers(int nMembers, const double* X, int n, std::ptrdiff_t xStride,
                             SClassifierResult* results, CSetScratch* scratch = nullptr) const;
    // The same for one vector x.
    void Combine(ECombinationRule rule, const double* x, SClassifierResult* r, double* outputs,
                 CSetScratch* scratch = nullptr) const;

    // Checks the set against the reader that feeds it: every perceptron takes
    // nFeatureValues inputs (the configured features' value count) and every
    // convolutional member reads its grid right after that many values, every member gives
    // nClasses outputs (the command's label table), and its weights, biases and error rate
    // are finite. Returns "" when it passes, else the
    // whole message for the user, naming the file, the 1-based member and the field, e.g.
    //     ERROR >> File "X.MCS": member 2 takes 500 inputs, the features give 337.
    // A set without members fails too.
    std::string CheckFor(const std::string& file, int nFeatureValues, int nClasses) const;
    // CheckFor, throwing tavrix::CModelSetError with the message when the set fails.
    void RequireFor(const std::string& file, int nFeatureValues, int nClasses) const;

    // m1 (m1 - m2) (1 - m3) with m1 >= m2 >= m3 the three largest positive values of v[0..n-1]
    // (missing places count 0).
    static double ComputeConfidence(const double* v, int n);

  private:
    // The rule over the first nMembers members, whose weights sum to weightSum.
    void CombineRows(ECombinationRule rule, int nMembers, double weightSum, const double* X, int n,
                     std::ptrdiff_t xStride, SClassifierResult* results, double* outputs,
                     CSetScratch* scratch) const;
    // The weighted rule in two stages (Stages.cpp).
    void ClassifyStaged(const double* X, int n, std::ptrdiff_t xStride, SClassifierResult* results,
                        double* outputs, CSetScratch* scratch, int* secondStage,
                        const SecondStageRows* complete) const;
    void InitResult(SClassifierResult* r) const;
    void LookUpLabel(SClassifierResult* r) const;
    void LoadFrom(std::istream& in);
};

}  // namespace tavrix
