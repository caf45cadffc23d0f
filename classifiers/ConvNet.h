// CConvNet: the convolutional member of a model set. It reads a region's 32 x 32 grey grid
// (ConvGrid.h) and runs three (one to four) 3 x 3 convolutions with zero padding, each
// followed by its bias, 2 x 2 max pooling and ReLU, then one hidden layer with ReLU and
// one output per class through a softmax, so its outputs lie in [0, 1] and sum to 1.
// Batch normalisation of training is folded into the convolution weights and biases.
//
// Its input is a slice of the set's input vector: the grid's 1024 values start at
// InputOffset(), after the feature values the perceptrons of a mixed set read, so
// GetInputCount() is InputOffset() + 1024 (GridMember.h).
//
// The "CNN 1.0" record (little-endian):
//   7 bytes magic, u16 input offset, u16 grid side (32), u16 convolution count Lc (1..4),
//   u16 channels of each convolution, u16 hidden units, u16 outputs,
//   f64 error rate, f64 vote weight (finite, >= 0; used as is by the weighted rule),
//   i32 feature-list length and its bytes,
//   per convolution k: i32 weight count (channels[k] x channels[k-1] x 9, [out][in][ky][kx],
//     channels[-1] = 1) and that many f32, i32 bias count (channels[k]) and that many f32,
//   hidden layer: i32 weight count (hidden x channels[Lc-1] x side'^2, [out][channel][y][x]
//     with side' = 32 / 2^Lc) and f32 values, i32 bias count (hidden) and f32 values,
//   output layer: i32 weight count (outputs x hidden) and f32 values, i32 bias count and f32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "classifiers/GridMember.h"
#include "core/HugeArena.h"

namespace tavrix {

// The member kind byte of a convolutional record in a set file.
inline constexpr unsigned char kConvKind = 'C';

// A block of stored weights: loaded with a model set, it lies in the set's arena.
using CWeightBlock = std::vector<float, CArenaAllocator<float>>;

class CConvNet : public CGridMember {
  public:
    CConvNet() = default;

    // Builds a network of the given shape with all weights and biases zero, error rate 1
    // and weight 0. Returns false (the network unchanged) when the shape is out of range.
    bool Create(const SConvShape& shape);
    unsigned char Kind() const override { return kConvKind; }

    // The stored weights in record order: the convolutions' weights and biases, then the
    // hidden and the output layer's; index 2k is a weight block, 2k+1 its biases.
    CWeightBlock& Block(int i) { return m_Blocks[std::size_t(i)]; }
    const CWeightBlock& Block(int i) const { return m_Blocks[std::size_t(i)]; }
    int BlockCount() const { return int(m_Blocks.size()); }
    // Call after changing blocks through Block(): the working layouts are made anew from
    // the blocks at the next pass.
    void Prepare() override;

    std::unique_ptr<CMember> Clone() const override;

    // Softmax outputs for the set input x (the grid at x + InputOffset()); valid until the
    // next call. Null for a network never built or loaded.
    const double* Forward(const double* x) override;
    // Outputs of n set inputs at X, X + xStride, ... into Y, Y + yStride, ..., the same
    // values as n calls of Forward. Uses no state of the network but its weights (its
    // working memory is allocated per call), so several threads may call it at once; needs
    // no scratch from the caller. Throws std::bad_alloc when that memory cannot be had.
    void ForwardBatch(const double* X, int n, std::ptrdiff_t xStride, double* Y,
                      std::ptrdiff_t yStride, double* scratch = nullptr) const override;
    std::string CheckValues() const override;

  private:
    // The "CNN 1.0" record after its head (Save and Load, GridMember.h). A damaged one is
    // refused when a count disagrees with the shape or a weight is not finite.
    const char* RecordName() const override;
    void WriteBody(io::CRecordWriter& w) const override;
    void ReadBody(io::CRecordReader& r, const SConvShape& s) override;

    struct SLayout;
    void RunOne(const double* grid, float* work, float* flat) const;
    // ForwardBatch with the working memory in buffer (grown as needed).
    void ForwardWith(const double* X, int n, std::ptrdiff_t xStride, double* Y,
                     std::ptrdiff_t yStride, std::vector<float>& buffer) const;
    std::int64_t WorkFloats() const;

    std::vector<CWeightBlock> m_Blocks;
    // The dense layers' weights transposed, as the batched pass reads them: room taken by
    // Prepare (beside the weights, in their arena while a set loads), the values written
    // at the first pass (a read that finds no region never needs them), once even when
    // several threads start at the same moment.
    struct STransposed {
        std::once_flag once;
        CWeightBlock hidden;  // [input][unit]
        CWeightBlock output;  // [hidden][output]
    };
    const STransposed& Transposed() const;
    std::unique_ptr<STransposed> m_pTransposed;
    std::vector<double> m_vOut;    // Forward's result
    std::vector<float> m_vWork;    // Forward's working memory
};

}  // namespace tavrix
