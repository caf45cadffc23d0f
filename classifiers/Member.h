// CMember: what a model set asks of each of its members to read with it. It says which part of
// the set's input vector it reads (EMemberInput and where), computes its outputs one row at a
// time or in batches, checks its stored numbers and copies itself. Training is the trainable
// kinds' own interface (Trainable.h) and the records are read and written per kind
// (MemberFile.h), dispatched on the record's kind byte.
//
// The set's input vector is the feature values of its perceptrons, then the region's grid
// (ConvGrid.h) when a member reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/Vector.h"

namespace tavrix {

namespace kernels {
struct SPanelInput;
}

// What a member reads from the set's input vector: the feature values from its start, the
// grid that follows a number of them, or both (the feature values and the grid after them).
enum class EMemberInput : std::uint8_t { Features, Grid, FeaturesAndGrid };

class CMember {
  public:
    CMember(const CMember&) = delete;
    CMember& operator=(const CMember&) = delete;
    virtual ~CMember();

    // The kind byte that starts the member's record in a set file ('M', 'C', 'Q').
    virtual unsigned char Kind() const = 0;
    // What the member reads, and where: its values are InputLength() values of the set input
    // from InputOffset() on, and it needs GetInputCount() = InputOffset() + InputLength()
    // values (0 for a member never built or loaded).
    virtual EMemberInput Input() const = 0;
    virtual int InputOffset() const { return 0; }
    virtual int GetInputCount() const = 0;
    int InputLength() const {
        const int n = GetInputCount() - InputOffset();
        return n > 0 ? n : 0;
    }
    bool ReadsGrid() const { return Input() != EMemberInput::Features; }
    // The feature values of the set input the member is made for: those it reads, or those
    // its grid follows.
    int FeatureValues() const;

    // Layer sizes (0 for a member never built or loaded).
    virtual int GetHiddenCount() const = 0;
    virtual int GetOutputCount() const = 0;

    // The output vector for the set input x (GetInputCount() values); valid until the next
    // call. Null for a member never built or loaded.
    virtual const double* Forward(const double* x) = 0;
    // The index of the largest output of Forward (ties to the lowest index); *pMax receives
    // that output and *pCopy a copy of the output vector when given. -1 (nothing written)
    // for a member without outputs.
    int Classify(const double* x, double* pMax, CVector<double>* pCopy);

    // The re-entrant forward pass, used by the model set's batched rules: the number of
    // doubles of scratch that ForwardBatch needs for n rows (n >= 1).
    virtual std::size_t BatchScratchSize(int n) const = 0;
    // The outputs of n >= 1 input rows (row r: GetInputCount() values at
    // X + r * xStride) written to Y + r * yStride (GetOutputCount() values each), bit for bit
    // those of Forward on the same row (where a NaN comes out, its sign and payload may
    // differ: which of two NaNs an operation passes on is not kept). Reads only the member's
    // weights and works in scratch (BatchScratchSize(n) doubles, not overlapping X or Y): a
    // loaded member may be used by many threads at once, each with its own scratch, while
    // nothing modifies it.
    virtual void ForwardBatch(const double* X, int n, std::ptrdiff_t xStride, double* Y,
                              std::ptrdiff_t yStride, double* scratch) const = 0;
    // A member whose batched pass reads the first values of each row through panels
    // (kernels::SPanelInput) can be handed them made already, so that members reading the
    // same rows make them once: the number of those values, 0 (the default) for none.
    virtual int PanelInputCount() const { return 0; }
    // ForwardBatch of n >= 2 rows with in made by kernels::PreparePanels from the same X, n,
    // xStride and PanelInputCount() columns; the same bits, the same rules for threads. The
    // default passes in by.
    virtual void ForwardPanels(const double* X, int n, std::ptrdiff_t xStride,
                               const kernels::SPanelInput& in, double* Y, std::ptrdiff_t yStride,
                               double* scratch) const;
    // "" when every stored number the outputs depend on (weights, biases) and the
    // error rate are finite, else what is wrong, e.g. "holds a weight that is not finite
    // (layer 1, neuron 3, input 7)".
    virtual std::string CheckValues() const = 0;

    // A member of the same kind that gives the same outputs and writes the same record: the
    // weights, the error rate, vote weight, name and feature list (no training state).
    virtual std::unique_ptr<CMember> Clone() const = 0;
    // The error rate e, stored in the record.
    double Error() const { return m_dError; }
    void SetError(double e) { m_dError = e; }
    // The vote weight of the weighted rule (a perceptron's is ln(1/e) after loading).
    double Weight() const { return m_dWeight; }
    void SetWeight(double w) { m_dWeight = w; }
    // The member's name (UTF-8; not stored in the record).
    const std::string& Name() const { return m_strName; }
    void SetName(std::string name) { m_strName = std::move(name); }
    // The feature types the member was trained on, as its record keeps them.
    const CVector<unsigned char>& Features() const { return m_vFeatures; }
    void SetFeatures(CVector<unsigned char> features) { m_vFeatures = std::move(features); }
    // Copies error rate, vote weight, name and feature list from src, of any kind.
    void CopyMemberPart(const CMember& src);

  protected:
    CMember() = default;

    // Read and written by the kinds' records.
    double m_dError = 1.0;
    double m_dWeight = 1.0;
    std::string m_strName;
    CVector<unsigned char> m_vFeatures;
};

}  // namespace tavrix
