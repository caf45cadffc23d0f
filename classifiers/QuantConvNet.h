// CQuantConvNet: the convolutional member (ConvNet.h) in integers. The same shape and the
// same order of operations (3 x 3 convolutions with zero padding, 2 x 2 max pooling, bias,
// ReLU; a hidden layer with ReLU; a softmax over the outputs), with 8-bit weights and
// activations and 32-bit sums:
//
// - the grid value x becomes the byte clamp(round(x * levels), 0, 255) (levels 240 makes the
//   grid's sixteenths exact);
// - every layer's weights are signed bytes (-127 .. 127) with one scale per output channel or
//   unit (folded into the stored numbers below, so none is stored as such); its biases are
//   32-bit integers in the units of the sums;
// - a convolution's or the hidden layer's output v = (pooled) sum + bias becomes the next
//   layer's byte 0 when v <= 0, else min(255, (v * multiplier + 2^(shift-1)) >> shift), per
//   channel (64-bit product, shift 1 .. 62): the ratio of the channel's scale to the next
//   layer's activation scale as a fixed-point number;
// - the output layer's sums plus biases become logits times a float scale per output, then
//   the softmax in double precision.
//
// Everything up to the logits is integer arithmetic, which is exact in any order, so the
// kernels of QuantKernels.h give the same bits. Every record is checked so that no sum can
// pass 32 bits: 255 times the sum of an output's |weights| plus |bias| stays below 2^31.
//
// The "QNN 1.0" record (member kind 'Q', little-endian):
//   7 bytes magic, u16 input offset, u16 grid side (32), u16 convolution count Lc (1..4),
//   u16 channels of each convolution, u16 hidden units, u16 outputs,
//   f64 error rate, f64 vote weight (finite, >= 0), i32 feature-list length and its bytes,
//   u16 input levels (1 .. 255),
//   per convolution k and then the hidden layer (units n: channels[k], or hidden):
//     i32 weight count and that many i8 (the orders of "CNN 1.0": [out][in][ky][kx],
//     [unit][channel][y][x]), i32 bias count (n) and i32 values, i32 multiplier count (n)
//     and i32 values (0 .. 2^31 - 1), i32 shift count (n) and u8 values (1 .. 62),
//   output layer: i32 weight count (outputs x hidden) and i8 values, i32 bias count and i32
//     values, i32 scale count (outputs) and f32 values (finite, > 0).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "classifiers/ConvNet.h"
#include "classifiers/QuantKernels.h"

namespace tavrix {

// The member kind byte of a quantised convolutional record in a set file.
inline constexpr unsigned char kQuantConvKind = 'Q';
inline constexpr int kDefaultInputLevels = 240;

// One layer's stored numbers (see above): multipliers and shifts for the convolutions and
// the hidden layer, scales for the output layer.
struct SQuantLayer {
    std::vector<std::int8_t> weights;
    std::vector<std::int32_t> biases;
    std::vector<std::int32_t> multipliers;
    std::vector<std::uint8_t> shifts;
    std::vector<float> scales;
};

class CQuantConvNet : public CGridMember {
  public:
    CQuantConvNet();
    ~CQuantConvNet() override;

    // Builds a network of the given shape with all weights and biases zero, multipliers 0,
    // shifts 1, scales 1, error rate 1 and weight 0. False (unchanged) when the shape is out
    // of range.
    bool Create(const SConvShape& shape);
    unsigned char Kind() const override { return kQuantConvKind; }
    int InputLevels() const { return m_nInputLevels; }
    // 1 .. 255 (other values are ignored).
    void SetInputLevels(int levels) {
        if (levels >= 1 && levels <= 255) m_nInputLevels = levels;
    }
    // Layers 0 .. Lc-1 the convolutions, Lc the hidden layer, Lc+1 the output layer.
    int LayerCount() const { return int(m_Layers.size()); }
    SQuantLayer& Layer(int i) { return m_Layers[std::size_t(i)]; }
    const SQuantLayer& Layer(int i) const { return m_Layers[std::size_t(i)]; }
    // Call after changing layers through Layer(). Throws CModelSetError when a value is out
    // of its range or a sum could pass 32 bits (the network is then unusable until fixed).
    void Prepare() override;
    std::unique_ptr<CMember> Clone() const override;

    const double* Forward(const double* x) override;
    // As CConvNet::ForwardBatch: per-call working memory, safe on many threads at once.
    void ForwardBatch(const double* X, int n, std::ptrdiff_t xStride, double* Y,
                      std::ptrdiff_t yStride, double* scratch = nullptr) const override;
    std::string CheckValues() const override;

  private:
    // The "QNN 1.0" record after its head (Save and Load, GridMember.h). A damaged one is
    // refused (CModelSetError) when a count disagrees with the shape, a value is outside its
    // range or a sum could pass 32 bits.
    const char* RecordName() const override;
    void WriteBody(io::CRecordWriter& w) const override;
    void ReadBody(io::CRecordReader& r, const SConvShape& s) override;
    void PrepareRead() override;
    // The weights in the products' order (m_vPacked) and the working memory, from layers
    // already checked.
    void Pack();

    struct SWork;
    void RunOne(const double* grid, SWork& w, std::uint8_t* flat) const;
    void ForwardWith(const double* X, int n, std::ptrdiff_t xStride, double* Y,
                     std::ptrdiff_t yStride, SWork& w) const;

    int m_nInputLevels = kDefaultInputLevels;
    std::vector<SQuantLayer> m_Layers;
    // The weights in the order the products read them (made by Prepare): the convolutions'
    // inputs as [ky][kx][channel], the hidden layer's as [y][x][channel], the maps being
    // stored channel by channel within each pixel.
    std::vector<qk::SPackedWeights> m_vPacked;
    std::vector<double> m_vOut;
    std::unique_ptr<SWork> m_pWork;  // Forward's working memory
};

// The quantised form of net: weight scales per output from the largest |weight|, activation
// scales per layer from the largest value each layer gives on the n calibration grids at
// grids, grids + 1024, ... (kConvGridValues values each, as MakeConvGrid gives them; the
// samples the network was trained on serve). Error rate, vote weight, name, input offset
// and feature list are copied. Throws CTavrixError when net is not built or a layer's sums
// could not be kept within 32 bits.
std::unique_ptr<CQuantConvNet> QuantiseConvNet(const CConvNet& net, const double* grids, int n);

}  // namespace tavrix
