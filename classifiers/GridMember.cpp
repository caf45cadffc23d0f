// What the grid-reading members share: their shape's checks and counts, where they read,
// and the head of their records.
#include "classifiers/GridMember.h"

#include <cmath>

#include "classifiers/ConvRecord.h"
#include "core/Errors.h"

namespace tavrix {

// The side starts at 32 and is halved once per convolution, so channels {8, 16} give 32 >> 2 = 8
// and 16 * 8 * 8 = 1024 values. At least one convolution is required, because back() on an empty
// list is undefined.
std::int64_t ConvFlatCount(const SConvShape& s) {
    const int f = kConvGridSide >> s.channels.size();  // the side of the maps after all poolings
    return std::int64_t(s.channels.back()) * f * f;
}

int ConvLayerUnits(const SConvShape& s, int layer) {
    const int L = int(s.channels.size());
    if (layer < L) return s.channels[std::size_t(layer)];
    return layer == L ? s.nHidden : s.nOutputs;
}

// Biases are not counted. The first convolution reads the grid as a single channel, so its units
// weigh 9 inputs; with channels {8, 16} the second convolution's units weigh 8 * 9 = 72.
std::int64_t ConvLayerFanIn(const SConvShape& s, int layer) {
    const int L = int(s.channels.size());
    if (layer < L) return std::int64_t(layer == 0 ? 1 : s.channels[std::size_t(layer - 1)]) * 9;
    return layer == L ? ConvFlatCount(s) : s.nHidden;
}

std::string ConvLayerName(const SConvShape& s, int layer) {
    const int L = int(s.channels.size());
    if (layer < L) return "convolution " + std::to_string(layer);
    return layer == L ? "hidden layer" : "output layer";
}

// Reports the first fault found, so the text names one field even if several are out of range. The
// limits also keep each number within the u16 field that WriteConvRecordHead gives it.
std::string ConvShapeProblem(const SConvShape& s) {
    const int L = int(s.channels.size());
    if (L < 1 || L > kMaxConvLayers)
        return "convolution count " + std::to_string(L) + " is outside 1 to " +
               std::to_string(kMaxConvLayers);
    for (int k = 0; k < L; ++k)
        if (s.channels[std::size_t(k)] < 1 || s.channels[std::size_t(k)] > kMaxConvChannels)
            return "convolution " + std::to_string(k) + " has " +
                   std::to_string(s.channels[std::size_t(k)]) + " channels, outside 1 to " +
                   std::to_string(kMaxConvChannels);
    if (s.nHidden < 1 || s.nHidden > kMaxConvHidden)
        return "hidden units " + std::to_string(s.nHidden) + " are outside 1 to " +
               std::to_string(kMaxConvHidden);
    if (s.nOutputs < 1 || s.nOutputs > 32767)
        return "output count " + std::to_string(s.nOutputs) + " is outside 1 to 32767";
    if (s.nInputOffset < 0 || s.nInputOffset > 65535)
        return "input offset " + std::to_string(s.nInputOffset) + " is outside 0 to 65535";
    return "";
}

// With channels {8, 16}, 64 hidden units and 10 outputs: 32 * 32 * 8 * 1 * 9 = 73728, plus 16 * 16
// * 16 * 8 * 9 = 294912, plus 64 * 1024 = 65536, plus 10 * 64 = 640, in all 434816.
std::int64_t ConvMultiplyAdds(const SConvShape& s) {
    std::int64_t n = 0;
    int in = 1, side = kConvGridSide;
    for (const int c : s.channels) {
        n += std::int64_t(side) * side * c * in * 9;
        in = c;
        // Halved only after the convolution is counted: a convolution keeps the side of its maps,
        // and the pooling behind it shrinks them for the next one.
        side /= 2;
    }
    return n + std::int64_t(s.nHidden) * ConvFlatCount(s) + std::int64_t(s.nOutputs) * s.nHidden;
}

// The length the set input needs to reach the end of the grid, counting the values before the
// offset as well.
int CGridMember::GetInputCount() const {
    return Built() ? m_Shape.nInputOffset + kConvGridValues : 0;
}

// The test also protects ConvFlatCount, which needs a last convolution to exist.
std::int64_t CGridMember::MultiplyAdds() const {
    return Built() ? ConvMultiplyAdds(m_Shape) : 0;
}

int CGridMember::Save(std::ostream& file, const CVector<unsigned char>* features) {
    if (!Built()) throw CTavrixError(std::string(RecordName()) + " not initialized");
    io::CRecordWriter w(file);
    // A three-letter name makes this seven bytes, exactly what ReadConvRecordHead takes as the
    // magic.
    const std::string magic = std::string(RecordName()) + " 1.0";
    io::WriteConvRecordHead(w, magic, m_Shape, m_dError, m_dWeight, features, m_vFeatures);
    WriteBody(w);
    // The stream's state is asked for once, after the body, so a failure may leave part of a
    // record behind.
    if (!w.Good()) throw COutputError(std::string(RecordName()) + " record: write failed");
    return int(m_Shape.channels.size());
}

int CGridMember::Load(std::istream& file) {
    io::CRecordReader r(file);
    io::SConvRecordHead head = io::ReadConvRecordHead(r, std::string(RecordName()) + " record");
    // m_Shape still describes the old network here, so ReadBody must size its reads by the shape
    // passed in. Members are replaced only after it returns; a throw from the head or the body
    // therefore leaves them as they were.
    ReadBody(r, head.shape);
    // The record is whole: the rest of the head is taken too (nothing here can fail).
    m_Shape = std::move(head.shape);
    m_dError = head.dError;
    m_dWeight = head.dWeight;
    m_vFeatures = std::move(head.features);
    // Comes last because the working layouts are to be built for the new shape, which m_Shape
    // holds only from here on.
    PrepareRead();
    return int(m_Shape.channels.size());
}

// The texts have no subject, so the caller puts one in front. Only finiteness is tested here,
// while ReadConvRecordHead also refuses a negative weight.
std::string CGridMember::CheckRates() const {
    if (!std::isfinite(m_dError)) return "stores an error rate that is not a finite number";
    if (!std::isfinite(m_dWeight)) return "stores a vote weight that is not a finite number";
    return "";
}

namespace io {

// The reads must follow the order and widths of WriteConvRecordHead exactly, since the fields
// carry no tags and a change on one side would shift everything after it.
SConvRecordHead ReadConvRecordHead(CRecordReader& r, const std::string& record) {
    auto field = [&record](const std::string& what) { return record + ": " + what; };
    auto fail = [&field](const std::string& what) { throw CModelSetError(field(what)); };
    SConvRecordHead h;
    char magic[7];
    r.Bytes(magic, sizeof magic, field("magic"));  // any seven bytes are accepted
    SConvShape& s = h.shape;
    s.nInputOffset = r.Value<std::uint16_t>(field("input offset"));
    const int side = r.Value<std::uint16_t>(field("grid side"));
    if (side != kConvGridSide)
        fail("grid side " + std::to_string(side) + " is not " + std::to_string(kConvGridSide));
    const int L = r.Value<std::uint16_t>(field("convolution count"));
    // Tested before the loop, so that a damaged count cannot drive up to 65535 channel reads;
    // ConvShapeProblem judges the remaining numbers once they are all in.
    if (L < 1 || L > kMaxConvLayers)
        fail("convolution count " + std::to_string(L) + " is outside 1 to " +
             std::to_string(kMaxConvLayers));
    for (int k = 0; k < L; ++k)
        s.channels.push_back(
            r.Value<std::uint16_t>(field("channels of convolution " + std::to_string(k))));
    s.nHidden = r.Value<std::uint16_t>(field("hidden units"));
    s.nOutputs = r.Value<std::uint16_t>(field("output count"));
    const std::string wrong = ConvShapeProblem(s);
    if (!wrong.empty()) fail(wrong);
    h.dError = r.Value<double>(field("error rate"));
    h.dWeight = r.Value<double>(field("vote weight"));
    if (!std::isfinite(h.dError)) fail("error rate is not finite");
    // The finiteness test is needed beside the comparison, because NaN < 0.0 is false and would
    // pass.
    if (!std::isfinite(h.dWeight) || h.dWeight < 0.0)
        fail("vote weight " + std::to_string(h.dWeight) + " is not a finite value of at least 0");
    const std::int32_t nf = r.Value<std::int32_t>(field("feature-list length"));
    // Precedes init, so that memory is requested only for a length that Require has let through.
    r.Require(nf, 1, field("feature list"));
    if (!h.features.init(nf)) fail("feature list cannot be allocated");
    r.Bytes(h.features.m_pData, nf, field("feature list"));
    return h;
}

void WriteConvRecordHead(CRecordWriter& w, const std::string& magic, const SConvShape& shape,
                         double error, double weight, const CVector<unsigned char>* features,
                         CVector<unsigned char>& kept) {
    w.Bytes(magic.data(), std::int64_t(magic.size()));
    // The casts keep the low 16 bits without complaint, so 65536 would be stored as 0; the shape
    // must already be within the limits of ConvShapeProblem.
    w.Value(std::uint16_t(shape.nInputOffset));
    w.Value(std::uint16_t(kConvGridSide));
    w.Value(std::uint16_t(shape.channels.size()));
    for (const int c : shape.channels) w.Value(std::uint16_t(c));
    w.Value(std::uint16_t(shape.nHidden));
    w.Value(std::uint16_t(shape.nOutputs));
    w.Value(error);
    w.Value(weight);
    WriteFeatureList(w, features, kept);
}

}  // namespace io

}  // namespace tavrix
