// CGridMember: what the members that read the region's 32 x 32 grid (ConvGrid.h) from the
// set's input vector share: the convolutional network (ConvNet.h) and its quantised form
// (QuantConvNet.h) have the same shape (SConvShape), read the grid at the same place, and
// start their records with the same head (ConvRecord.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "classifiers/ConvGrid.h"
#include "classifiers/Member.h"

namespace tavrix {

inline constexpr int kMaxConvLayers = 4;
inline constexpr int kMaxConvChannels = 512;
inline constexpr int kMaxConvHidden = 4096;

// The shape of a network: channels per convolution, hidden units, outputs, and where its
// grid starts in the set input.
struct SConvShape {
    std::vector<int> channels;
    int nHidden = 0;
    int nOutputs = 0;
    int nInputOffset = 0;
};

// Multiply-adds of one forward pass of a network of this shape.
std::int64_t ConvMultiplyAdds(const SConvShape& shape);
// What is wrong with a shape (a count out of range), or "".
std::string ConvShapeProblem(const SConvShape& shape);
// The hidden layer's input count: the last convolution's channels times the side of its
// pooled maps squared.
std::int64_t ConvFlatCount(const SConvShape& shape);

namespace io {
class CRecordWriter;
struct SConvRecordHead;
}  // namespace io

class CGridMember : public CMember {
  public:
    const SConvShape& Shape() const { return m_Shape; }
    // The grid's kConvGridValues values start at InputOffset() in the set input: after the
    // feature values that the set's perceptrons read (0 .. 65535).
    EMemberInput Input() const override { return EMemberInput::Grid; }
    int InputOffset() const override { return m_Shape.nInputOffset; }
    // Moves the grid in the set input (0 .. 65535; other values are ignored).
    void SetInputOffset(int offset) {
        if (offset >= 0 && offset <= 65535) m_Shape.nInputOffset = offset;
    }
    int GetInputCount() const override;
    int GetHiddenCount() const override { return m_Shape.nHidden; }
    int GetOutputCount() const override { return m_Shape.nOutputs; }
    // Multiply-adds of one forward pass (0 for a network never built or loaded).
    std::int64_t MultiplyAdds() const;
    // The batched pass keeps its working memory per call: no scratch from the caller.
    std::size_t BatchScratchSize(int) const override { return 0; }

  protected:
    CGridMember() = default;
    bool Built() const { return !m_Shape.channels.empty(); }
    // The head of the record: magic, shape, error rate, vote weight and feature list (with
    // features: as WriteFeatureList, kept as the member's own list).
    void WriteHead(io::CRecordWriter& w, const char (&magic)[7],
                   const CVector<unsigned char>* features);
    // Takes shape, error rate, vote weight and feature list from a head read whole.
    void TakeHead(io::SConvRecordHead&& head);
    // What CheckValues says of the error rate and the vote weight, or "".
    std::string CheckRates() const;

    SConvShape m_Shape;
};

}  // namespace tavrix
