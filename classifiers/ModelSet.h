// CMCS: a model set of up to 40 member classifiers loaded from an "MCS 1.0" file, their
// class labels and the five combination rules that turn the members' outputs into one
// SClassifierResult, one feature vector at a time or in batches, and the check of a set
// against what a reader feeds it. The two process-wide sets are g_DigitsSet and g_CharsSet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "classifiers/Classifier.h"
#include "classifiers/Kernels.h"

namespace tavrix {

inline constexpr int kMaxSetMembers = 40;
inline constexpr int kMaxLabelUnits = 24;     // UTF-16 code units of one label
inline constexpr int kMaxLabels = 255;        // the label count is one byte
inline constexpr int kMaxSetClasses = 32767;  // the class count is a signed 16-bit field

// The combined output buffer of the older forms of the averaging rules, shared by every set
// and rewritten by each of their calls. It holds the largest class count any set can have
// (a loader refuses members with more outputs), so no set writes past it.
extern double g_dCombined[kMaxSetClasses];

// Working memory of the re-entrant rules of CMCS. One object serves one call at a time;
// keeping one per thread and passing it to every call saves an allocation per call. It
// only grows.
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
    using Rule = void (CMCS::*)(const double* x, SClassifierResult* r);

    // 0 CombineAverage, 1 and 2 CombineWeighted, 3 CombineVote, 4 CombineBest.
    Rule m_Rules[5];
    std::unique_ptr<BaseClassifier> m_pMembers[kMaxSetMembers];  // slots >= m_nMembers empty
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
    // member count outside 1..40, member kind other than 'M' (perceptron) or 'C'
    // (convolutional), a record that fails its checks, members that read other feature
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
    bool AddMember(std::unique_ptr<BaseClassifier> member);
    // Replaces the label table.
    void SetLabels(const std::vector<std::string>& labels);

    // Rows classified together by ClassifyBatch: each member's weights are read once per
    // block of this many rows, whose inputs and activations stay in the core's cache.
    static constexpr int kBatchRows = 64;

    // The re-entrant rules. Classifies n >= 0 feature vectors (row r: the members'
    // GetInputCount() values at X + r * xStride) with the rule of slot 0..4 (the rules
    // below: 0 average, 1 and 2 weighted, 3 vote, 4 best) into results[0 .. n-1], the same
    // results bit for bit as that rule gives for each row alone (NaNs aside, see
    // BaseClassifier::ForwardBatch). For rules 0-2, row r's
    // combined vector of m_nClasses values is written at outputs + r * m_nClasses and
    // results[r].outputs points there; with outputs null the vectors are formed in scratch
    // and outputs is null. Rules 3 and 4 write no vector. scratch may be null (a local one
    // is used). Reads only the loaded set: many threads may classify with one set at once,
    // each with its own outputs and scratch, while nothing modifies the set.
    void ClassifyBatch(int slot, const double* X, int n, std::ptrdiff_t xStride,
                       SClassifierResult* results, double* outputs,
                       CSetScratch* scratch = nullptr) const;
    // The same for one vector x.
    void Combine(int slot, const double* x, SClassifierResult* r, double* outputs,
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

    // The older forms of the combination rules, kept for the document flow: they work in
    // g_dCombined (r.outputs points there for rules 0-2) and in a scratch of the calling
    // thread, so they are not re-entrant. Each first sets r to classIndex -1, output -1, an
    // empty label, confidence 0 and no output vector; a set without members or classes
    // (or, for the weighted rule, with a weight sum of 0) leaves r so. x holds
    // GetInputCount() values.
    // Averages the members' outputs; the first class above 0.9 stops the search.
    void CombineAverage(const double* x, SClassifierResult* r);
    // Average weighted by each member's m_dWeight, divided by m_dWeightSum; early stop as
    // for the average.
    void CombineWeighted(const double* x, SClassifierResult* r);
    // Majority vote of the members' arg-max classes (ties to the lowest class);
    // output = confidence = the winner's output averaged over all members.
    void CombineVote(const double* x, SClassifierResult* r);
    // The single member with the largest winning output (first among equals).
    void CombineBest(const double* x, SClassifierResult* r);
    // Calls the rule in slot 0..4 of m_Rules.
    void Combine(int slot, const double* x, SClassifierResult* r);

    // m1 (m1 - m2) (1 - m3) with m1 >= m2 >= m3 the three largest positive values of v[0..n-1]
    // (missing places count 0).
    static double ComputeConfidence(const double* v, int n);

  private:
    enum class ERule { kAverage, kWeighted, kVote, kBest };
    static ERule RuleOfSlot(int slot);
    void ClassifyRows(ERule rule, const double* X, int n, std::ptrdiff_t xStride,
                      SClassifierResult* results, double* outputs, CSetScratch* scratch) const;
    void InitResult(SClassifierResult* r) const;
    void LookUpLabel(SClassifierResult* r) const;
    void LoadFrom(std::istream& in);
};

extern CMCS g_DigitsSet;
extern CMCS g_CharsSet;

}  // namespace tavrix
