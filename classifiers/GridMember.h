// CGridMember: what the members that read the region's 32 x 32 grid (ConvGrid.h) from the
// set's input vector share: the convolutional network (ConvNet.h) and its quantised form
// (QuantConvNet.h) have the same shape (SConvShape), read the grid at the same place, and
// start their records with the same head (ConvRecord.h).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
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
// The layers of a network of this shape, 0 .. Lc-1 its convolutions, Lc the hidden layer and
// Lc+1 the output layer: the units (output channels) of layer, the inputs each unit weighs (a
// convolution's 3 x 3 x its input channels), and the layer's name in messages ("convolution
// 0", "hidden layer", "output layer").
int ConvLayerUnits(const SConvShape& shape, int layer);
std::int64_t ConvLayerFanIn(const SConvShape& shape, int layer);
std::string ConvLayerName(const SConvShape& shape, int layer);

namespace io {
class CRecordReader;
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
    // Makes the working layouts anew from the stored numbers; call after changing them.
    virtual void Prepare() = 0;

    // Writes the record ("CNN 1.0" or "QNN 1.0"): the head (ConvRecord.h), then the kind's
    // own part. With features, writes that list and makes it the network's own. Returns the
    // convolution count. Throws CTavrixError ("CNN not initialized") for a network never
    // built or loaded, COutputError when the stream fails.
    int Save(std::ostream& file, const CVector<unsigned char>* features);
    // Reads a record of the network's kind and replaces the network with it. Returns the
    // convolution count. Throws CTavrixError or CModelSetError naming
    // the field ("CNN record: ...") when the record is short, a size is out of range, a count
    // disagrees with the shape or a stored value is not one the kind takes (a weight, the
    // error rate or the vote weight that is not finite, ...); the network is then unchanged.
    int Load(std::istream& file);

  protected:
    CGridMember() = default;
    bool Built() const { return !m_Shape.channels.empty(); }
    // What CheckValues says of the error rate and the vote weight, or "".
    std::string CheckRates() const;
    // The softmax of the n logits into out (which may be logits), in double precision: each
    // exp(logit - the largest, the first of equal ones) over their sum.
    template <typename T>
    static void Softmax(const T* logits, int n, double* out) {
        double m = double(logits[0]);
        for (int j = 1; j < n; ++j) m = std::max(m, double(logits[j]));
        double sum = 0.0;
        for (int j = 0; j < n; ++j) sum += (out[j] = std::exp(double(logits[j]) - m));
        for (int j = 0; j < n; ++j) out[j] /= sum;
    }

    // The kind's record: its name ("CNN": the magic is "CNN 1.0", the messages say "CNN
    // record: ..."), and the part after the head. ReadBody reads that part whole for the
    // head's shape s and only then takes it; it throws, changing nothing, when the part is
    // damaged.
    virtual const char* RecordName() const = 0;
    virtual void WriteBody(io::CRecordWriter& w) const = 0;
    virtual void ReadBody(io::CRecordReader& r, const SConvShape& s) = 0;
    // Prepare, for the numbers ReadBody has just checked (a kind whose Prepare checks them
    // again skips that here).
    virtual void PrepareRead() { Prepare(); }

    SConvShape m_Shape;
};

}  // namespace tavrix
