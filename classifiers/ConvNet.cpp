// The convolutional member: building, copying, its part of the "CNN 1.0" record and the forward
// pass through the kernels of ConvKernels.cpp.
#include "classifiers/ConvNet.h"

#include <algorithm>
#include <string>

#include "classifiers/BinaryIO.h"
#include "classifiers/ConvKernels.h"
#include "classifiers/ConvRecord.h"
#include "classifiers/Finite.h"
#include "core/Errors.h"

namespace tavrix {

using tavrix::CTavrixError;
using tavrix::io::CRecordReader;
using tavrix::io::CRecordWriter;

namespace {

constexpr int kRegionBlock = 16;  // regions whose flattened maps share a pass of the dense layers

constexpr const char* kRecordName = "CNN";

std::string Field(const std::string& what) {
    return std::string(kRecordName) + " record: " + what;
}

// The value counts of the blocks in record order.
std::vector<std::int64_t> BlockSizes(const SConvShape& s) {
    std::vector<std::int64_t> n;
    // The two layers past the convolutions are the hidden and the output layer. Three convolutions
    // give five layers and so ten blocks, weights at even indices and biases at odd ones.
    for (int layer = 0; layer < int(s.channels.size()) + 2; ++layer) {
        n.push_back(ConvLayerUnits(s, layer) * ConvLayerFanIn(s, layer));
        n.push_back(ConvLayerUnits(s, layer));
    }
    return n;
}

std::string BlockName(const SConvShape& s, int i) {
    return ConvLayerName(s, i / 2) + (i % 2 == 0 ? " weights" : " biases");
}

// In tiles, so that the writes of a large matrix stay within a few cache lines.
void Transpose(const CWeightBlock& w, int rows, int cols, CWeightBlock& t) {
    constexpr int kTile = 32;
    // Stays within the capacity Prepare reserved, so the first pass writes into room that was
    // already taken.
    t.resize(w.size());
    for (int r0 = 0; r0 < rows; r0 += kTile)
        for (int c0 = 0; c0 < cols; c0 += kTile) {
            const int r1 = std::min(rows, r0 + kTile), c1 = std::min(cols, c0 + kTile);
            for (int r = r0; r < r1; ++r)
                for (int c = c0; c < c1; ++c)
                    t[std::size_t(c) * rows + r] = w[std::size_t(r) * cols + c];
        }
}

}  // namespace

bool CConvNet::Create(const SConvShape& shape) {
    // The shape is checked before any field changes, which is what leaves the network as it was on
    // failure.
    if (!ConvShapeProblem(shape).empty()) return false;
    m_Shape = shape;
    m_Blocks.clear();
    for (const std::int64_t n : BlockSizes(shape)) m_Blocks.emplace_back(std::size_t(n), 0.0f);
    m_dError = 1.0;
    m_dWeight = 0.0;
    Prepare();
    return true;
}

// Must not run while another thread is in a pass, since it replaces the object that pass reads. A
// new STransposed is made each time because a once_flag cannot be reset; reusing the old one would
// keep serving the previous weights.
void CConvNet::Prepare() {
    // An unbuilt network keeps a null m_pTransposed; the forward passes return on the same test
    // before they would reach it.
    if (m_Shape.channels.empty()) return;
    const int L = int(m_Shape.channels.size());
    m_pTransposed = std::make_unique<STransposed>();
    // With L convolutions, block 2L holds the hidden layer's weights and 2L + 2 the output
    // layer's: 6 and 8 when L is 3.
    m_pTransposed->hidden.reserve(m_Blocks[std::size_t(2 * L)].size());
    m_pTransposed->output.reserve(m_Blocks[std::size_t(2 * L + 2)].size());
    m_vOut.assign(std::size_t(m_Shape.nOutputs), 0.0);
}

const CConvNet::STransposed& CConvNet::Transposed() const {
    STransposed& t = *m_pTransposed;
    // Threads that arrive together wait here until one has filled both matrices. If the fill
    // throws, the flag stays unset and the next call tries again.
    std::call_once(t.once, [&] {
        const int L = int(m_Shape.channels.size());
        Transpose(m_Blocks[std::size_t(2 * L)], m_Shape.nHidden, int(ConvFlatCount(m_Shape)),
                  t.hidden);
        Transpose(m_Blocks[std::size_t(2 * L + 2)], m_Shape.nOutputs, m_Shape.nHidden, t.output);
    });
    return t;
}

std::unique_ptr<CMember> CConvNet::Clone() const {
    auto copy = std::make_unique<CConvNet>();
    copy->CopyMemberPart(*this);
    copy->m_Shape = m_Shape;
    copy->m_Blocks = m_Blocks;
    // The transposed matrices are not copied; the clone gets its own room and fills it at its own
    // first pass.
    copy->Prepare();
    return copy;
}

void CConvNet::WriteBody(CRecordWriter& w) const {
    for (const auto& block : m_Blocks) {
        w.Value<std::int32_t>(std::int32_t(block.size()));
        for (const float v : block) w.Value(v);
    }
}

// Reads everything into local blocks and moves them in at the end, so a throw midway leaves the
// old weights in place. It neither stores the shape nor calls Prepare.
void CConvNet::ReadBody(CRecordReader& r, const SConvShape& s) {
    const std::vector<std::int64_t> sizes = BlockSizes(s);
    std::vector<CWeightBlock> blocks(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string name = BlockName(s, int(i));
        const std::int32_t n = r.Value<std::int32_t>(Field(name + " count"));
        // Compared before the resize, so a damaged count never decides how much memory is
        // allocated.
        if (n != sizes[i])
            throw CTavrixError(Field(name + " count " + std::to_string(n) +
                                     " disagrees with the shape, which gives " +
                                     std::to_string(sizes[i])));
        r.Require(n, 4, Field(name));
        blocks[i].resize(std::size_t(n));
        r.Floats(blocks[i].data(), n, Field(name));
        if (!AllFinite(blocks[i].data(), blocks[i].size()))
            throw CTavrixError(Field(name + " hold a value that is not finite"));
    }
    m_Blocks = std::move(blocks);
}

// Room for the largest padded input plus the largest convolution output, which may come from
// different layers. Channels 8, 16, 32 need 1156, 2592 and 1600 padded values and 8192, 4096 and
// 2048 output values, so 2592 + 8192 = 10784.
std::int64_t CConvNet::WorkFloats() const {
    std::int64_t padded = 0, conv = 0;
    int in = 1, side = kConvGridSide;
    for (const int c : m_Shape.channels) {
        padded = std::max(padded, std::int64_t(in) * (side + 2) * (side + 2));
        conv = std::max(conv, std::int64_t(c) * side * side);
        in = c;
        side /= 2;
    }
    return padded + conv;
}

// Alternates between two areas of work: each convolution reads padded planes from P and writes Q,
// then pooling writes the next layer's planes back to P, or to flat after the last layer.
void CConvNet::RunOne(const double* grid, float* work, float* flat) const {
    const int L = int(m_Shape.channels.size());
    std::int64_t padded = 0;
    {
        int in = 1, side = kConvGridSide;
        for (const int c : m_Shape.channels) {
            // Has to be the same maximum as in WorkFloats, or Q would run past the room counted
            // there.
            padded = std::max(padded, std::int64_t(in) * (side + 2) * (side + 2));
            in = c;
            side /= 2;
        }
    }
    float* P = work;
    float* Q = work + padded;
    int S = kConvGridSide, P2 = S + 2;
    std::fill(P, P + P2 * P2, 0.0f);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) P[(y + 1) * P2 + x + 1] = float(grid[y * S + x]);
    int in = 1;
    for (int k = 0; k < L; ++k) {
        const int C = m_Shape.channels[std::size_t(k)];
        tavrix::convk::Conv3x3(P, in, S, m_Blocks[std::size_t(2 * k)].data(), C, Q);
        const float* bias = m_Blocks[std::size_t(2 * k + 1)].data();
        const int H = S / 2;
        if (k + 1 < L) {
            const int pitch = H + 2;
            // Pooling with pad 1 writes only the inside of each plane, so this fill supplies the
            // zero border the next convolution relies on. For S = 32, H is 16 and the pitch 18.
            std::fill(P, P + std::int64_t(C) * pitch * pitch, 0.0f);
            tavrix::convk::PoolBiasRelu(Q, C, S, bias, P, pitch * pitch, pitch, 1);
        } else {
            // No border here: the planes lie end to end as [channel][y][x], the input order of the
            // hidden layer's weights.
            tavrix::convk::PoolBiasRelu(Q, C, S, bias, flat, H * H, H, 0);
        }
        in = C;
        S = H;
    }
}

std::string CConvNet::CheckValues() const {
    const std::string rates = CheckRates();
    if (!rates.empty()) return rates;
    for (std::size_t b = 0; b < m_Blocks.size(); ++b)
        if (!AllFinite(m_Blocks[b].data(), m_Blocks[b].size()))
            return std::string("holds a ") + (b % 2 ? "bias" : "weight") +
                   " that is not finite (block " + std::to_string(b + 1) + ")";
    return "";
}

void CConvNet::ForwardBatch(const double* x, int n, std::ptrdiff_t stride, double* out,
                            std::ptrdiff_t yStride, double*) const {
    std::vector<float> buffer;  // per call: the network may serve many threads at once
    ForwardWith(x, n, stride, out, yStride, buffer);
}

void CConvNet::ForwardWith(const double* x, int n, std::ptrdiff_t stride, double* out,
                           std::ptrdiff_t yStride, std::vector<float>& buffer) const {
    // Returns with out untouched.
    if (m_Shape.channels.empty() || n <= 0) return;
    const int L = int(m_Shape.channels.size());
    const int D = int(ConvFlatCount(m_Shape)), H = m_Shape.nHidden, K = m_Shape.nOutputs;
    const std::int64_t work = WorkFloats();
    const std::int64_t need = work + std::int64_t(kRegionBlock) * (D + H + K);
    // The buffer only grows, and the pointers below are taken after this because a resize may move
    // it.
    if (std::int64_t(buffer.size()) < need) buffer.resize(std::size_t(need));
    float* flat = buffer.data() + work;
    float* hidden = flat + std::int64_t(kRegionBlock) * D;
    float* logits = hidden + std::int64_t(kRegionBlock) * H;
    const STransposed& t = Transposed();
    // 40 rows go as blocks of 16, 16 and 8. The convolutions run row by row in the same work area;
    // only the dense layers take the block at once.
    for (int r0 = 0; r0 < n; r0 += kRegionBlock) {
        const int nb = std::min(kRegionBlock, n - r0);
        for (int r = 0; r < nb; ++r)
            RunOne(x + (r0 + r) * stride + m_Shape.nInputOffset, buffer.data(),
                   flat + std::int64_t(r) * D);
        tavrix::convk::DenseT(t.hidden.data(), m_Blocks[std::size_t(2 * L + 1)].data(), flat, nb,
                              D, H, hidden, true);
        // Without ReLU, since the softmax needs the negative values too.
        tavrix::convk::DenseT(t.output.data(), m_Blocks[std::size_t(2 * L + 3)].data(), hidden, nb,
                              H, K, logits, false);
        for (int r = 0; r < nb; ++r)
            Softmax(logits + std::int64_t(r) * K, K, out + std::ptrdiff_t(r0 + r) * yStride);
    }
}

const double* CConvNet::Forward(const double* x) {
    if (m_Shape.channels.empty()) return nullptr;
    // Both strides are 0 because there is one row. The result and working memory are members, so
    // unlike ForwardBatch this must not run on two threads at once.
    ForwardWith(x, 1, 0, m_vOut.data(), 0, m_vWork);
    return m_vOut.data();
}

const char* CConvNet::RecordName() const {
    return kRecordName;
}

}  // namespace tavrix
