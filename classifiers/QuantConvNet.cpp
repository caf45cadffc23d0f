// The quantised convolutional member: building, its part of the "QNN 1.0" record, the integer
// forward pass (each convolution as a product of the im2col patches of its input maps and its
// packed weights, QuantKernels.h) and the conversion of a trained float network.
#include "classifiers/QuantConvNet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "classifiers/BinaryIO.h"
#include "classifiers/ConvRecord.h"
#include "core/Errors.h"

namespace tavrix {

using tavrix::io::CRecordReader;
using tavrix::io::CRecordWriter;

namespace {

constexpr const char* kRecordName = "QNN";
constexpr int kRegionBlock = 16;  // regions whose flattened maps share a pass of the dense layers
constexpr std::int64_t kSumLimit = 2147483647;  // 2^31 - 1
// PoolBytes multiplies two values below 2^31, so the product is below 2^62. With a shift of at
// most 62, the rounding half is at most 2^61, and the sum of both still fits the unsigned 64-bit
// accumulator.
constexpr int kMaxShift = 62;

std::string Field(const std::string& what) {
    return std::string(kRecordName) + " record: " + what;
}

[[noreturn]] void Fail(const std::string& what) {
    throw CModelSetError(Field(what));
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// Integer loops the compiler may widen for the processor: the same exact arithmetic in every
// build, so the bits do not depend on which one runs.
#define TAVRIX_INT_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define TAVRIX_INT_CLONES
#endif

// dst[o] = the next layer's byte of v = max(a[o], b[o], c[o], d[o]) + bias[o] for o < n: 0
// for v <= 0, else min(255, (v * multiplier[o] + 2^(shift[o]-1)) >> shift[o]) (see
// QuantConvNet.h). The hidden layer passes its sums as all four.
TAVRIX_INT_CLONES
void PoolBytes(const std::int32_t* __restrict a, const std::int32_t* __restrict b,
               const std::int32_t* __restrict c, const std::int32_t* __restrict d,
               const std::int32_t* __restrict bias, const std::int32_t* __restrict multiplier,
               const std::uint8_t* __restrict shift, int n, std::uint8_t* __restrict dst) {
    // The checked bound keeps |sum| + |bias| below 2^31: the addition stays in 32 bits, and
    // the non-negative values and multipliers multiply as unsigned 32-bit numbers into 64.
    for (int o = 0; o < n; ++o) {
        // The bias belongs to the unit and is the same for all four sums, so adding it once after
        // the maximum gives the same value as adding it to each sum first.
        const std::int32_t v = std::max(std::max(a[o], b[o]), std::max(c[o], d[o])) + bias[o];
        const std::uint64_t u = std::uint32_t(v > 0 ? v : 0);
        const std::uint64_t sh = shift[o];
        // Adding half of 2^sh before the shift rounds to nearest, which needs sh >= 1: at 0 the
        // half would vanish. For example u = 1000, multiplier 2^30 and shift 35 stand for 31.25;
        // with the half added that is 31.75, and the shift leaves 31.
        const std::uint64_t q = (u * std::uint32_t(multiplier[o]) + ((std::uint64_t(1) << sh) >> 1)) >> sh;
        dst[o] = std::uint8_t(q < 255 ? q : 255);
    }
}

// Maps a real input to a byte in steps of 1 / levels, rounding halves up: 0.5 with 255 levels
// gives 127.5 and so 128. The cut at 254.5 comes before the conversion to int, so huge or infinite
// values become 255 and never reach that cast.
inline std::uint8_t InputByte(double x, int levels) {
    const double v = x * levels;
    if (!(v > 0.0)) return 0;  // NaN too
    return v >= 254.5 ? 255 : std::uint8_t(int(v + 0.5));
}

// The least of a unit's n weights and the sum of their magnitudes, in blocks short enough for
// 32-bit sums (so that the loops run on whole vectors).
struct SWeightSpan {
    // Starts at 0, so it stays 0 for a unit without negative weights. That is enough for
    // CheckLayer, which only asks whether it lies below -127.
    int least = 0;
    std::int64_t sum = 0;
};

TAVRIX_INT_CLONES
SWeightSpan Span(const std::int8_t* w, std::int64_t n) {
    constexpr std::int64_t kBlock = std::int64_t(1) << 20;  // 128 * 2^20 < 2^31
    SWeightSpan span;
    for (std::int64_t start = 0; start < n; start += kBlock) {
        const std::int64_t end = std::min(n, start + kBlock);
        std::int32_t sum = 0;
        int least = 0;
        for (std::int64_t k = start; k < end; ++k) {
            const int v = w[k];
            least = std::min(least, v);
            sum += v < 0 ? -v : v;
        }
        // The 32-bit block results are folded into the 64-bit total here, so the length of a
        // unit's weights does not limit the sum.
        span.least = std::min(span.least, least);
        span.sum += sum;
    }
    return span;
}

// What is wrong with a layer's values, or "" (ranges, and sums within 32 bits).
std::string CheckLayer(const SConvShape& s, int layer, const SQuantLayer& q) {
    // The counts are compared before anything else because the loop below indexes the vectors by
    // the shape's unit count and fan-in; with a shorter vector it would read past the end.
    const int n = ConvLayerUnits(s, layer);
    const std::int64_t fan = ConvLayerFanIn(s, layer);
    const bool last = layer == int(s.channels.size()) + 1;
    const std::string name = ConvLayerName(s, layer);
    if (std::int64_t(q.weights.size()) != n * fan || std::int64_t(q.biases.size()) != n ||
        (last ? std::int64_t(q.scales.size()) != n
              : std::int64_t(q.multipliers.size()) != n || std::int64_t(q.shifts.size()) != n))
        return name + " holds counts that disagree with the shape";
    for (int u = 0; u < n; ++u) {
        const std::int8_t* w = q.weights.data() + std::size_t(u) * std::size_t(fan);
        const SWeightSpan span = Span(w, fan);
        // -128 is the only int8 value refused. It has no positive counterpart, and QuantiseConvNet
        // clamps its weights to the same symmetric range.
        if (span.least < -127)
            return name + " weights hold -128 at unit " + std::to_string(u) +
                   " (weights are -127 to 127)";
        // Inputs are bytes, so no partial or full sum can exceed 255 times the weights'
        // magnitudes. Nine weights of 127 and a bias of 1000 give 255 * 1143 + 1000 = 292465. The
        // bias is widened before abs because -2^31 has no 32-bit magnitude; that bias alone gives
        // 2^31 and is refused.
        const std::int64_t bound =
            std::abs(std::int64_t(q.biases[std::size_t(u)])) + 255 * span.sum;
        if (bound > kSumLimit)
            return name + " unit " + std::to_string(u) +
                   ": 255 times its |weights| plus |bias| is " + std::to_string(bound) +
                   ", its sums could pass 32 bits";
        if (last) {
            const float c = q.scales[std::size_t(u)];
            // The last layer has no multiplier or shift: its sums become real logits through these
            // scales. Zero is refused as well as negative values, since it would flatten a unit's
            // logit to 0 whatever its input.
            if (!std::isfinite(c) || !(c > 0.0f))
                return name + " scale " + std::to_string(u) + " is not a finite value above 0";
        } else {
            // PoolBytes reinterprets the multiplier as unsigned, so a negative one would turn into
            // a huge factor. Zero is allowed and makes the unit's byte always 0, which is how
            // Create leaves every unit.
            if (q.multipliers[std::size_t(u)] < 0)
                return name + " multiplier " + std::to_string(u) + " is negative";
            const int sh = q.shifts[std::size_t(u)];
            if (sh < 1 || sh > kMaxShift)
                return name + " shift " + std::to_string(u) + " is " + std::to_string(sh) +
                       ", outside 1 to " + std::to_string(kMaxShift);
        }
    }
    return "";
}

// Reads what WriteBlock wrote: a 32-bit count, then the elements. The count must equal the one the
// shape gives, and this is tested before the vector is allocated, so a damaged count cannot decide
// the allocation's size.
template <typename T>
std::vector<T> ReadBlock(CRecordReader& r, std::int64_t expected, const std::string& name) {
    const std::int32_t n = r.Value<std::int32_t>(Field(name + " count"));
    if (n != expected)
        Fail(name + " count " + std::to_string(n) + " disagrees with the shape, which gives " +
             std::to_string(expected));
    r.Require(n, sizeof(T), Field(name));
    std::vector<T> v(static_cast<std::size_t>(n));
    if constexpr (sizeof(T) == 1) {
        r.Bytes(v.data(), n, Field(name));
    } else {
        for (T& x : v) x = r.Value<T>(Field(name));
    }
    return v;
}

// The counterpart of ReadBlock. Single-byte types go out as one run of bytes and wider ones value
// by value through the writer; both functions must choose the same way for a type.
template <typename T>
void WriteBlock(CRecordWriter& w, const std::vector<T>& v) {
    w.Value<std::int32_t>(std::int32_t(v.size()));
    if constexpr (sizeof(T) == 1) {
        w.Bytes(v.data(), std::int64_t(v.size()));
    } else {
        for (const T x : v) w.Value(x);
    }
}

}  // namespace

// Working memory of one pass: the padded input maps (pixel-major, channels within a pixel),
// the patches of the convolution being computed, its sums, and for a block of regions the
// flattened maps, the hidden sums and bytes and the output sums.
struct CQuantConvNet::SWork {
    // mapA and mapB take turns as input and output of a convolution. The buffers keep their
    // capacity between passes, so a reused object stops allocating once it has served the largest
    // layer.
    std::vector<std::uint8_t> mapA, mapB, patches, flat, hidden;
    std::vector<std::int32_t> sums, hiddenSums, outSums;
};

// The constructor and destructor are defaulted here, where SWork is a complete type, because
// destroying m_pWork needs its definition.
CQuantConvNet::CQuantConvNet() = default;
CQuantConvNet::~CQuantConvNet() = default;

// Returns false and leaves the member untouched when the shape is refused. Otherwise all weights
// and biases are 0 and the other fields hold values CheckLayer accepts, so Prepare passes and
// every logit is 0 until the layers are filled in.
bool CQuantConvNet::Create(const SConvShape& shape) {
    if (!ConvShapeProblem(shape).empty()) return false;
    m_Shape = shape;
    m_Layers.assign(shape.channels.size() + 2, SQuantLayer{});
    for (int l = 0; l < LayerCount(); ++l) {
        SQuantLayer& q = m_Layers[std::size_t(l)];
        const int n = ConvLayerUnits(shape, l);
        q.weights.assign(std::size_t(n * ConvLayerFanIn(shape, l)), 0);
        q.biases.assign(std::size_t(n), 0);
        if (l + 1 < LayerCount()) {
            q.multipliers.assign(std::size_t(n), 0);
            q.shifts.assign(std::size_t(n), 1);
        } else {
            q.scales.assign(std::size_t(n), 1.0f);
        }
    }
    m_nInputLevels = kDefaultInputLevels;
    m_dError = 1.0;
    m_dWeight = 0.0;
    Prepare();
    return true;
}

// Must run after the values in m_Layers change: the forward pass takes its weights from m_vPacked
// but its biases, multipliers, shifts and scales straight from m_Layers, so without packing the
// two would disagree. All layers are checked first, so a failure throws before the packed weights
// are touched.
void CQuantConvNet::Prepare() {
    if (m_Shape.channels.empty()) return;
    for (int l = 0; l < LayerCount(); ++l) {
        const std::string wrong = CheckLayer(m_Shape, l, m_Layers[std::size_t(l)]);
        if (!wrong.empty()) Fail(wrong);
    }
    Pack();
}

// Packs without checking the values again, since ReadBody has already put each layer through
// CheckLayer.
void CQuantConvNet::PrepareRead() {
    if (!m_Shape.channels.empty()) Pack();
}

// Rearranges each layer's weights from the stored order, channel by channel, to the order in which
// RunOne lays out its bytes, pixel by pixel with the channels together. The stored weights stay as
// they are, so WriteBody still writes the record's order.
void CQuantConvNet::Pack() {
    const int L = int(m_Shape.channels.size());
    m_vPacked.assign(std::size_t(LayerCount()), qk::SPackedWeights{});
    std::vector<std::int8_t> order;
    int in = 1;
    for (int l = 0; l < LayerCount(); ++l) {
        const SQuantLayer& q = m_Layers[std::size_t(l)];
        const int n = ConvLayerUnits(m_Shape, l);
        const int fan = int(ConvLayerFanIn(m_Shape, l));
        order.assign(q.weights.size(), 0);
        // With in = 2, the weight of channel 1 at kernel position 4 moves from 1 * 9 + 4 = 13 to 4
        // * 2 + 1 = 9 within its unit, which is where that input byte sits in a patch.
        if (l < L) {  // [out][c][ky][kx] -> [out][ky][kx][c]
            for (int o = 0; o < n; ++o)
                for (int c = 0; c < in; ++c)
                    for (int t = 0; t < 9; ++t)
                        order[std::size_t(o * fan + t * in + c)] =
                            q.weights[std::size_t(o * fan + c * 9 + t)];
            in = n;
        } else if (l == L) {  // [unit][c][y][x] -> [unit][y][x][c]
            // Each convolution's pooling halves the side, so L of them leave the grid side shifted
            // right by L. With F = 4 and C = 2, the weight of channel 1 at pixel 5 moves from 1 *
            // 16 + 5 = 21 to 5 * 2 + 1 = 11.
            const int F = kConvGridSide >> L, C = in;
            for (int u = 0; u < n; ++u) {
                const std::int8_t* from = q.weights.data() + std::size_t(u) * std::size_t(fan);
                std::int8_t* to = order.data() + std::size_t(u) * std::size_t(fan);
                for (int p = 0; p < F * F; ++p)
                    for (int c = 0; c < C; ++c) to[p * C + c] = from[c * F * F + p];
            }
        } else {
            // The output layer reads the hidden units' bytes, which have no pixels or channels, so
            // its order is already right.
            order = q.weights;
        }
        qk::PackWeights(order.data(), n, fan, m_vPacked[std::size_t(l)]);
    }
    // These two serve Forward only; ForwardBatch writes to the caller's memory and makes its own
    // SWork.
    m_vOut.assign(std::size_t(m_Shape.nOutputs), 0.0);
    m_pWork = std::make_unique<SWork>();
}

// Copies the values and lets Prepare check and pack them anew, so the copy has its own packed
// weights, output vector and working memory and shares none with the source. An empty network
// gives an empty copy.
std::unique_ptr<CMember> CQuantConvNet::Clone() const {
    auto copy = std::make_unique<CQuantConvNet>();
    copy->CopyMemberPart(*this);
    copy->m_Shape = m_Shape;
    copy->m_nInputLevels = m_nInputLevels;
    copy->m_Layers = m_Layers;
    copy->Prepare();
    return copy;
}

const char* CQuantConvNet::RecordName() const {
    return kRecordName;
}

// ReadBody takes the fields in exactly this order: the input levels as 16 bits, then per layer the
// weights and biases, followed by multipliers and shifts, or by scales for the last layer. A
// change here has to be made there too.
void CQuantConvNet::WriteBody(CRecordWriter& w) const {
    w.Value(std::uint16_t(m_nInputLevels));
    for (int l = 0; l < LayerCount(); ++l) {
        const SQuantLayer& q = m_Layers[std::size_t(l)];
        WriteBlock(w, q.weights);
        WriteBlock(w, q.biases);
        if (l + 1 < LayerCount()) {
            WriteBlock(w, q.multipliers);
            WriteBlock(w, q.shifts);
        } else {
            WriteBlock(w, q.scales);
        }
    }
}

// Works from the shape passed in and collects the layers in a local vector, so a record that fails
// part way leaves the levels and layers of this member as they were. It does not pack: PrepareRead
// or Prepare has to follow before a forward pass.
void CQuantConvNet::ReadBody(CRecordReader& r, const SConvShape& s) {
    const int L = int(s.channels.size());
    const int levels = r.Value<std::uint16_t>(Field("input levels"));
    // InputByte gives at most 255, so more levels would cut off inputs below 1, and 0 levels would
    // turn every input into 0.
    if (levels < 1 || levels > 255)
        Fail("input levels " + std::to_string(levels) + " are outside 1 to 255");

    std::vector<SQuantLayer> layers(std::size_t(L + 2));
    for (int l = 0; l < L + 2; ++l) {
        SQuantLayer& q = layers[std::size_t(l)];
        const std::string name = ConvLayerName(s, l);
        const int n = ConvLayerUnits(s, l);
        q.weights = ReadBlock<std::int8_t>(r, n * ConvLayerFanIn(s, l), name + " weights");
        q.biases = ReadBlock<std::int32_t>(r, n, name + " biases");
        if (l + 1 < L + 2) {
            q.multipliers = ReadBlock<std::int32_t>(r, n, name + " multipliers");
            q.shifts = ReadBlock<std::uint8_t>(r, n, name + " shifts");
        } else {
            q.scales = ReadBlock<float>(r, n, name + " scales");
        }
        const std::string wrong = CheckLayer(s, l, q);
        if (!wrong.empty()) Fail(wrong);
    }
    m_nInputLevels = levels;
    m_Layers = std::move(layers);
}

// Gives the first problem as text instead of throwing, the rates before the layers, and an empty
// string when there is none.
std::string CQuantConvNet::CheckValues() const {
    const std::string rates = CheckRates();
    if (!rates.empty()) return rates;
    for (int l = 0; l < LayerCount(); ++l) {
        const std::string wrong = CheckLayer(m_Shape, l, m_Layers[std::size_t(l)]);
        if (!wrong.empty()) return "holds a value out of range: " + wrong;
    }
    return "";
}

// Takes one grid through all convolutions and leaves the last pooled maps in flat, pixel by pixel
// with channels together, the order Pack gave the hidden layer's weights. Only the maps' own bytes
// are written; the row's padding stays as the caller set it.
void CQuantConvNet::RunOne(const double* grid, SWork& w, std::uint8_t* flat) const {
    const int L = int(m_Shape.channels.size());
    int S = kConvGridSide, C = 1;
    std::vector<std::uint8_t>* in = &w.mapA;
    std::vector<std::uint8_t>* out = &w.mapB;
    // A border of one zero pixel surrounds the map, so the 3 x 3 windows at the edges need no
    // bounds tests and the output keeps the side S. The buffer is cleared each time because it
    // still holds maps of an earlier pass.
    in->assign(std::size_t((S + 2) * (S + 2)), 0);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x)
            (*in)[std::size_t((y + 1) * (S + 2) + x + 1)] = InputByte(grid[y * S + x], m_nInputLevels);
    for (int k = 0; k < L; ++k) {
        const qk::SPackedWeights& pw = m_vPacked[std::size_t(k)];
        const SQuantLayer& q = m_Layers[std::size_t(k)];
        const int O = m_Shape.channels[std::size_t(k)];
        const int P = S + 2, K = 9 * C, KP = pw.nKPad;
        // Patches: row y * S + x holds the 3 x 3 x C inputs of output pixel (y, x).
        w.patches.resize(std::size_t(S) * S * KP);
        for (int y = 0; y < S; ++y)
            for (int x = 0; x < S; ++x) {
                std::uint8_t* row = w.patches.data() + std::size_t(y * S + x) * KP;
                // In the padded map, position (y, x) is the top left corner of the window centred
                // on pixel (y, x). With S = 4 and one channel, P is 6: pixel (0, 0) starts at byte
                // 0 and its centre is byte 7, the grid's first value.
                const std::uint8_t* src = in->data() + std::size_t((y * P + x) * C);
                if (C == 1) {  // the grid: nine bytes, not three copies of three
                    for (int ky = 0; ky < 3; ++ky)
                        for (int kx = 0; kx < 3; ++kx) row[ky * 3 + kx] = src[ky * P + kx];
                } else {
                    for (int ky = 0; ky < 3; ++ky)
                        std::memcpy(row + ky * 3 * C, src + std::size_t(ky * P * C), std::size_t(3 * C));
                }
                // The resize above keeps old bytes, so the tail of the row may hold inputs of
                // another layer. Product is given rows of KP bytes, hence the tail is cleared for
                // each patch.
                std::fill(row + K, row + KP, std::uint8_t(0));
            }
        w.sums.resize(std::size_t(S) * S * pw.nOutPad);
        qk::Product(pw, w.patches.data(), S * S, KP, w.sums.data(), pw.nOutPad);
        // Pooling, bias, ReLU and the next layer's bytes: into its padded map, or the
        // flattened maps after the last convolution.
        const int H = S / 2;
        const bool lastConv = k + 1 == L;
        // The next convolution needs the zero border around its input, but the hidden layer reads
        // the maps without one, so the last convolution writes densely into flat.
        const int pitch = lastConv ? H : H + 2, pad = lastConv ? 0 : 1;
        std::uint8_t* dst = flat;
        if (!lastConv) {
            out->assign(std::size_t(pitch * pitch * O), 0);
            dst = out->data();
        }
        const std::int32_t* Y = w.sums.data();
        const std::ptrdiff_t OP = pw.nOutPad;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < H; ++x) {
                // The sums lie one output pixel per row of OP values, so the 2 x 2 block is found
                // by pixel number. With S = 8, y = 1 and x = 2 the four pixels are 20, 21, 28 and
                // 29.
                const std::int32_t* p00 = Y + std::ptrdiff_t(2 * y * S + 2 * x) * OP;
                const std::int32_t* p01 = p00 + OP;
                const std::int32_t* p10 = p00 + std::ptrdiff_t(S) * OP;
                const std::int32_t* p11 = p10 + OP;
                PoolBytes(p00, p01, p10, p11, q.biases.data(), q.multipliers.data(),
                          q.shifts.data(), O,
                          dst + std::size_t(((y + pad) * pitch + x + pad) * O));
            }
        // Only the pointers change places: the map just written becomes the next input. After the
        // last convolution, which wrote to flat, the swap has no effect on the result.
        std::swap(in, out);
        C = O;
        S = H;
    }
}

void CQuantConvNet::ForwardBatch(const double* x, int n, std::ptrdiff_t stride, double* out,
                                 std::ptrdiff_t yStride, double*) const {
    SWork w;  // per call: the network may serve many threads at once
    ForwardWith(x, n, stride, out, yStride, w);
}

// Runs the convolutions region by region but the two dense layers on up to kRegionBlock regions at
// once; 40 rows go as 16, 16 and 8. All changing state is in w and out, so calls with separate
// ones do not disturb each other. Nothing is written for an empty network or n <= 0.
void CQuantConvNet::ForwardWith(const double* x, int n, std::ptrdiff_t stride, double* out,
                                std::ptrdiff_t yStride, SWork& w) const {
    if (m_Shape.channels.empty() || n <= 0) return;
    const int L = int(m_Shape.channels.size());
    const qk::SPackedWeights& ph = m_vPacked[std::size_t(L)];
    const qk::SPackedWeights& po = m_vPacked[std::size_t(L + 1)];
    const SQuantLayer& qh = m_Layers[std::size_t(L)];
    const SQuantLayer& qo = m_Layers[std::size_t(L + 1)];
    const int D = ph.nKPad, H = m_Shape.nHidden, HP = ph.nOutPad, K = m_Shape.nOutputs;
    // The hidden bytes are the output layer's input rows: its padding past H must be zero.
    const int HR = std::max(HP, po.nKPad);
    w.flat.assign(std::size_t(kRegionBlock) * D, 0);
    // PoolBytes fills only the first H bytes of each row, so the zeros set here stay in the
    // padding through all blocks. The same holds for the padding of w.flat.
    w.hidden.assign(std::size_t(kRegionBlock) * HR, 0);
    w.hiddenSums.resize(std::size_t(kRegionBlock) * HP);
    w.outSums.resize(std::size_t(kRegionBlock) * po.nOutPad);
    for (int r0 = 0; r0 < n; r0 += kRegionBlock) {
        const int nb = std::min(kRegionBlock, n - r0);
        for (int r = 0; r < nb; ++r)
            RunOne(x + (r0 + r) * stride + m_Shape.nInputOffset, w, w.flat.data() + std::size_t(r) * D);
        qk::Product(ph, w.flat.data(), nb, D, w.hiddenSums.data(), HP);
        for (int r = 0; r < nb; ++r) {
            const std::int32_t* s = w.hiddenSums.data() + std::size_t(r) * HP;
            PoolBytes(s, s, s, s, qh.biases.data(), qh.multipliers.data(), qh.shifts.data(), H,
                      w.hidden.data() + std::size_t(r) * HR);
        }
        qk::Product(po, w.hidden.data(), nb, HR, w.outSums.data(), po.nOutPad);
        for (int r = 0; r < nb; ++r) {
            const std::int32_t* s = w.outSums.data() + std::size_t(r) * po.nOutPad;
            double* o = out + std::ptrdiff_t(r0 + r) * yStride;  // the logits, then the outputs
            // Each output unit has its own weight step, so its scale must be applied before the
            // units can be compared. With scale 0.001, sum 5000 and bias -1000 the logit is 4.0.
            for (int j = 0; j < K; ++j)
                o[j] = double(qo.scales[std::size_t(j)]) *
                       double(std::int64_t(s[j]) + qo.biases[std::size_t(j)]);
            Softmax(o, K, o);
        }
    }
}

// Uses the member's own working memory and output vector, so one object can serve only one such
// call at a time, and the values behind the returned pointer last until the next call. Null for an
// empty network.
const double* CQuantConvNet::Forward(const double* x) {
    if (m_Shape.channels.empty()) return nullptr;
    ForwardWith(x, 1, 0, m_vOut.data(), 0, *m_pWork);
    return m_vOut.data();
}

// ---- Conversion of a trained network ---------------------------------------------------

namespace {

// The largest value each layer but the last gives after ReLU (pooled for the convolutions)
// on grid, raised into maxima: the float network's own pass, written plainly.
void LayerMaxima(const CConvNet& net, const double* grid, std::vector<double>& maxima) {
    const SConvShape& s = net.Shape();
    const int L = int(s.channels.size());
    int C = 1, S = kConvGridSide;
    // These maps are kept channel by channel, unlike those of RunOne, so that the float network's
    // weights can be used in their stored order.
    std::vector<double> maps(grid, grid + kConvGridValues);
    for (int k = 0; k < L; ++k) {
        const int O = s.channels[std::size_t(k)];
        const CWeightBlock& w = net.Block(2 * k);
        const CWeightBlock& b = net.Block(2 * k + 1);
        const int H = S / 2;
        std::vector<double> pooled(std::size_t(O) * H * H);
        std::vector<double> conv(std::size_t(S) * S);
        for (int o = 0; o < O; ++o) {
            for (int y = 0; y < S; ++y)
                for (int x = 0; x < S; ++x) {
                    double sum = 0.0;
                    for (int c = 0; c < C; ++c)
                        for (int ky = 0; ky < 3; ++ky)
                            for (int kx = 0; kx < 3; ++kx) {
                                const int yy = y + ky - 1, xx = x + kx - 1;
                                // Skipping positions outside the map equals the zero border of the
                                // integer pass.
                                if (yy < 0 || yy >= S || xx < 0 || xx >= S) continue;
                                sum += double(w[std::size_t(((o * C + c) * 3 + ky) * 3 + kx)]) *
                                       maps[std::size_t((c * S + yy) * S + xx)];
                            }
                    conv[std::size_t(y * S + x)] = sum;
                }
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < H; ++x) {
                    const double* p = conv.data() + 2 * y * S + 2 * x;
                    // Pooling, bias and ReLU come in the same order as in PoolBytes, so the
                    // maximum describes the very value that will be stored as a byte.
                    const double v = std::max(0.0, std::max(std::max(p[0], p[1]),
                                                            std::max(p[S], p[S + 1])) +
                                                       double(b[std::size_t(o)]));
                    pooled[std::size_t((o * H + y) * H + x)] = v;
                    maxima[std::size_t(k)] = std::max(maxima[std::size_t(k)], v);
                }
        }
        maps.swap(pooled);
        C = O;
        S = H;
    }
    const CWeightBlock& w = net.Block(2 * L);
    const CWeightBlock& b = net.Block(2 * L + 1);
    const std::size_t D = maps.size();
    for (int u = 0; u < s.nHidden; ++u) {
        // The sum needs no ReLU here: the maxima start at 0 and are only raised, so negative sums
        // change nothing.
        double sum = b[std::size_t(u)];
        for (std::size_t i = 0; i < D; ++i) sum += double(w[std::size_t(u) * D + i]) * maps[i];
        maxima[std::size_t(L)] = std::max(maxima[std::size_t(L)], sum);
    }
}

// multiplier * 2^-shift ~ ratio, the multiplier in [2^30, 2^31) where the shift allows.
void FixedPoint(double ratio, std::int32_t& multiplier, std::uint8_t& shift, const std::string& layer) {
    if (!(ratio > 0.0) || !std::isfinite(ratio))
        throw CTavrixError(layer + ": its output scale cannot be quantised");
    int e = 0;
    const double f = std::frexp(ratio, &e);  // ratio = f 2^e, f in [0.5, 1)
    // The multiplier is f * 2^31, so the shift must take back 31 - e bits. For ratio 0.003, f is
    // 0.768 and e is -8, which gives shift 39 and multiplier 1649267442. Ratios of 2^30 and more
    // would need a shift below 1 and are refused.
    int sh = 31 - e;
    if (sh < 1) throw CTavrixError(layer + ": its output scale is too large to quantise");
    double m = 0.0;
    // For ratios below 2^-32 the shift stops at its limit and the multiplier gets smaller instead,
    // losing precision; a ratio below 2^-63 rounds to a multiplier of 0.
    if (sh > kMaxShift) {
        sh = kMaxShift;
        m = std::round(std::ldexp(ratio, kMaxShift));
    } else {
        m = std::round(f * 2147483648.0);
        // An f just below 1 can round up to 2^31, which does not fit in 32 signed bits. Halving
        // the multiplier and taking one off the shift keeps the same ratio.
        if (m >= 2147483648.0) {
            m /= 2;
            --sh;
        }
    }
    multiplier = std::int32_t(m);
    shift = std::uint8_t(sh);
}

}  // namespace

// Runs the float network on the n sample grids to find each layer's range, then turns weights,
// biases and scales into integers layer by layer. The samples decide the steps: a value beyond the
// largest one seen is cut to 255 in the integer pass. Throws CTavrixError when a value cannot be
// represented.
std::unique_ptr<CQuantConvNet> QuantiseConvNet(const CConvNet& net, const double* grids, int n) {
    const SConvShape& s = net.Shape();
    if (s.channels.empty()) throw CTavrixError("QNN: the network to quantise is empty");
    const int L = int(s.channels.size());
    std::vector<double> maxima(std::size_t(L + 1), 0.0);
    for (int i = 0; i < n; ++i) LayerMaxima(net, grids + std::ptrdiff_t(i) * kConvGridValues, maxima);

    auto q = std::make_unique<CQuantConvNet>();
    q->Create(s);
    q->SetInputLevels(kDefaultInputLevels);
    double inScale = 1.0 / kDefaultInputLevels;  // the real value of one step of this layer's input
    for (int l = 0; l < L + 2; ++l) {
        SQuantLayer& ql = q->Layer(l);
        const CWeightBlock& w = net.Block(2 * l);
        const CWeightBlock& b = net.Block(2 * l + 1);
        const int units = ConvLayerUnits(s, l);
        const std::int64_t fan = ConvLayerFanIn(s, l);
        const bool last = l == L + 1;
        // The next layer's step: the largest value seen over 255 (any step for a layer that
        // never fires).
        const double outScale = last ? 1.0 : (maxima[std::size_t(l)] > 0 ? maxima[std::size_t(l)] / 255.0 : 1.0);
        const std::string name = ConvLayerName(s, l);
        for (int u = 0; u < units; ++u) {
            double amax = 0.0;
            for (std::int64_t k = 0; k < fan; ++k)
                amax = std::max(amax, std::fabs(double(w[std::size_t(u * fan + k)])));
            // Each unit gets its own weight step, so its largest weight lands on 127 or -127. With
            // a largest magnitude of 0.254 the step is 0.002 and a weight of 0.1 becomes 50. A
            // unit of zero weights takes step 1.0, which avoids dividing by zero.
            const double ws = amax > 0 ? amax / 127.0 : 1.0;
            for (std::int64_t k = 0; k < fan; ++k) {
                const double v = std::round(double(w[std::size_t(u * fan + k)]) / ws);
                ql.weights[std::size_t(u * fan + k)] = std::int8_t(std::clamp(v, -127.0, 127.0));
            }
            const double unit = inScale * ws;  // the real value of one step of the sums
            // The bias is added to the integer sums, so it has to be counted in their steps.
            const double bias = std::round(double(b[std::size_t(u)]) / unit);
            // Written as a negated comparison so that NaN is refused too. The limit makes the cast
            // to 32 bits valid and leaves over 1.1e9 of the sums' range for the weights, which
            // Prepare then checks.
            if (!(std::fabs(bias) <= 1e9))
                throw CTavrixError(name + " unit " + std::to_string(u) +
                                   ": its bias is too large for the sums' steps");
            ql.biases[std::size_t(u)] = std::int32_t(bias);
            if (last)
                ql.scales[std::size_t(u)] = float(unit);
            else
                FixedPoint(unit / outScale, ql.multipliers[std::size_t(u)], ql.shifts[std::size_t(u)],
                           name);
        }
        // The bytes this layer produces are the next layer's inputs, so its output step carries
        // over as their input step; the layers must therefore be converted in order.
        inScale = outScale;
    }
    q->Prepare();  // checks that no sum can pass 32 bits
    q->SetInputOffset(net.InputOffset());
    q->CopyMemberPart(net);
    return q;
}

}  // namespace tavrix
