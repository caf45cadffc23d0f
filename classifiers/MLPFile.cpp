// The "MLP 1.0" model record: header, the 88-byte parameter block (with its padding
// written as zeros), the feature list and one layer record per slot 0 .. L-1, the last
// being the empty spare slot. Little-endian, IEEE doubles. The reader checks every read
// and every count against the layer sizes before it allocates.
#include <cmath>
#include <string>

#include "classifiers/BinaryIO.h"
#include "classifiers/MLP.h"
#include "core/Errors.h"

namespace tavrix {

using tavrix::CTavrixError;
using tavrix::io::CRecordReader;
using tavrix::io::CRecordWriter;

namespace {

// Writes a network to a binary record and reads it back. Save and Load have to keep the same field
// order, since the fields carry no tags: magic, layer count, all five size slots, error rate, RMS
// error, parameter block, feature list and then the layer records. Load gathers everything in
// local variables and compares the counts with the layer sizes, and touches the object only once
// the whole record has been read. The error texts are built by two small helpers, so each names
// the field where reading stopped.
constexpr char kMagic[7] = {'M', 'L', 'P', ' ', '1', '.', '0'};
constexpr int kParamsBytes = 88;

// Each field goes to a fixed offset instead of the struct being copied as a whole, so equal
// parameters give equal bytes. The fill leaves the gaps at 12..15, 44..47 and 84..87 zero.
void EncodeParams(const SMLPParams& p, unsigned char* b) {
    std::fill(b, b + kParamsBytes, 0);
    CRecordWriter::ToLittle(p.nHidden1, b + 0);
    CRecordWriter::ToLittle(p.nHidden2, b + 4);
    CRecordWriter::ToLittle(p.nHidden3, b + 8);
    CRecordWriter::ToLittle(p.dLearningRate, b + 16);
    CRecordWriter::ToLittle(p.dMinLearningRate, b + 24);
    CRecordWriter::ToLittle(p.dReserved, b + 32);
    CRecordWriter::ToLittle(p.nDecayPeriod, b + 40);
    CRecordWriter::ToLittle(p.dDecayFactor, b + 48);
    CRecordWriter::ToLittle(p.dDecayStep, b + 56);
    CRecordWriter::ToLittle(p.dTargetError, b + 64);
    CRecordWriter::ToLittle(p.fMomentum, b + 72);
    CRecordWriter::ToLittle(p.fFlatSpot, b + 76);
    CRecordWriter::ToLittle(p.nReserved, b + 80);
}

// Mirrors EncodeParams offset by offset, so a change in one needs the same change in the other.
// The gap bytes are not read, and their content in a record does not matter.
SMLPParams DecodeParams(const unsigned char* b) {
    SMLPParams p{};
    p.nHidden1 = CRecordReader::FromLittle<std::int32_t>(b + 0);
    p.nHidden2 = CRecordReader::FromLittle<std::int32_t>(b + 4);
    p.nHidden3 = CRecordReader::FromLittle<std::int32_t>(b + 8);
    p.dLearningRate = CRecordReader::FromLittle<double>(b + 16);
    p.dMinLearningRate = CRecordReader::FromLittle<double>(b + 24);
    p.dReserved = CRecordReader::FromLittle<double>(b + 32);
    p.nDecayPeriod = CRecordReader::FromLittle<std::int32_t>(b + 40);
    p.dDecayFactor = CRecordReader::FromLittle<double>(b + 48);
    p.dDecayStep = CRecordReader::FromLittle<double>(b + 56);
    p.dTargetError = CRecordReader::FromLittle<double>(b + 64);
    p.fMomentum = CRecordReader::FromLittle<float>(b + 72);
    p.fFlatSpot = CRecordReader::FromLittle<float>(b + 76);
    p.nReserved = CRecordReader::FromLittle<std::int32_t>(b + 80);
    return p;
}

std::string Field(const std::string& what) {
    return "MLP record: " + what;
}
// k counts from 0 here, while CheckValues counts layers from 1. With an empty what the text ends
// in a space, and the caller appends the rest of the sentence.
std::string LayerField(int k, const char* what) {
    return Field("layer record " + std::to_string(k) + " " + what);
}

}  // namespace

int CMLP::Save(std::ostream& file, const CVector<unsigned char>* features) {
    if (GetInputCount() == 0 || GetOutputCount() == 0) throw CTavrixError("MLP not initialized");
    // The loop below reads slot m_nLayers - 1 of the weight and bias arrays, which have four
    // slots; five layers would index past their end.
    if (m_nLayers < 2 || m_nLayers > kMaxStoredLayers)
        throw CTavrixError("MLP of " + std::to_string(m_nLayers) +
                           " layers cannot be stored: a record holds 2 to 4 layers");
    CRecordWriter w(file);
    w.Bytes(kMagic, sizeof kMagic);
    w.Value(m_nLayers);
    // All five slots are written whatever the layer count, which keeps the header at a fixed
    // length: 7 + 2 + 10 + 8 + 8 + 88 = 123 bytes before the feature list.
    for (const std::uint16_t s : m_nSizes) w.Value(s);
    w.Value(m_dError);
    w.Value(m_dRmsError);
    unsigned char block[kParamsBytes];
    EncodeParams(m_Params, block);
    w.Bytes(block, kParamsBytes);
    io::WriteFeatureList(w, features, m_vFeatures);
    // A 4-3-2 network writes 3 x 4 weights with 3 biases, then 2 x 3 weights with 2 biases, then
    // the spare slot as three zero counts. In bytes that is 132, 76 and 12.
    for (int k = 0; k < m_nLayers; ++k) {
        w.Value<std::int32_t>(m_W[k].m_nRows);
        w.Value<std::int32_t>(m_W[k].m_nCols);
        w.Doubles(m_W[k].m_pData, m_W[k].elementCount());
        w.Value<std::int32_t>(m_B[k].size());
        w.Doubles(m_B[k].m_pData, m_B[k].size());
    }
    // One test after the last write stands for the whole record. When it throws, part of the
    // record may already be in the stream.
    if (!w.Good()) throw COutputError("MLP record: write failed");
    return m_nLayers;
}

int CMLP::Load(std::istream& file) {
    CRecordReader r(file);
    char magic[7];
    r.Bytes(magic, sizeof magic, Field("magic"));  // any seven bytes are accepted

    const int L = r.Value<std::uint16_t>(Field("layer count"));
    std::uint16_t sizes[kMaxLayers];
    for (auto& s : sizes) s = r.Value<std::uint16_t>(Field("layer sizes"));
    // The count is tested before it is used as an index or a loop limit. The sizes are read first
    // because they follow it in the record in any case.
    if (L < 2 || L > kMaxStoredLayers)
        throw CTavrixError(Field("layer count " + std::to_string(L) + " is outside 2 to 4"));
    for (int k = 0; k < L; ++k)
        if (sizes[k] == 0) throw CTavrixError(Field("layer " + std::to_string(k) + " has size 0"));

    const double e = r.Value<double>(Field("error rate"));
    const double rms = r.Value<double>(Field("RMS error"));
    unsigned char block[kParamsBytes];
    r.Bytes(block, kParamsBytes, Field("parameter block"));

    const std::int32_t n = r.Value<std::int32_t>(Field("feature-list length"));
    // The length comes from the record, so it is checked here before it decides the size of an
    // allocation.
    r.Require(n, 1, Field("feature list"));
    CVector<unsigned char> features;
    if (!features.init(n)) throw COutOfMemoryError(Field("feature list cannot be allocated"));
    r.Bytes(features.m_pData, n, Field("feature list"));

    // Local storage for the new layers: an exception while reading frees them and leaves the
    // present network as it was.
    CMatrix<double> W[kMaxTransitions];
    CVector<double> B[kMaxTransitions];
    for (int k = 0; k < L; ++k) {
        // Slot L-1 is the spare record, which holds nothing.
        const bool spare = k == L - 1;
        // The spare slot must state zero rows, columns and biases; every other slot must state the
        // shape that the two neighbouring layer sizes give.
        const std::int32_t wantRows = spare ? 0 : sizes[k + 1];
        const std::int32_t wantCols = spare ? 0 : sizes[k];
        const std::int32_t rows = r.Value<std::int32_t>(LayerField(k, "rows"));
        const std::int32_t cols = r.Value<std::int32_t>(LayerField(k, "columns"));
        if (rows != wantRows || cols != wantCols)
            throw CTavrixError(LayerField(k, "") + "has " + std::to_string(rows) + " x " +
                               std::to_string(cols) + " weights, the layer sizes give " +
                               std::to_string(wantRows) + " x " + std::to_string(wantCols));
        // The product is formed in 64 bits, since 65535 x 65535 = 4294836225 does not fit in 32.
        r.Require(std::int64_t(rows) * cols, 8, LayerField(k, "weights"));
        if (!spare) {
            if (!W[k].init(rows, cols, false))
                throw COutOfMemoryError(LayerField(k, "weights cannot be allocated"));
            r.Doubles(W[k].m_pData, W[k].elementCount(), LayerField(k, "weights"));
        }
        const std::int32_t nb = r.Value<std::int32_t>(LayerField(k, "bias count"));
        // One bias belongs to each row of weights, so the expected row count serves for both.
        if (nb != wantRows)
            throw CTavrixError(LayerField(k, "") + "has " + std::to_string(nb) +
                               " biases, the layer sizes give " + std::to_string(wantRows));
        if (!spare) {
            if (!B[k].init(nb, false))
                throw COutOfMemoryError(LayerField(k, "biases cannot be allocated"));
            r.Doubles(B[k].m_pData, nb, LayerField(k, "biases"));
        }
    }

    // The record is whole: replace the network with it.
    ReleaseLayers();
    m_nLayers = static_cast<std::uint16_t>(L);
    std::copy(std::begin(sizes), std::end(sizes), std::begin(m_nSizes));
    // Every slot is assigned, including those the record did not fill, which receive empty
    // matrices and vectors.
    for (int k = 0; k < kMaxTransitions; ++k) {
        m_W[k] = std::move(W[k]);
        m_B[k] = std::move(B[k]);
    }
    m_dError = e;
    // The record holds no vote weight, so it is derived from the error rate: 0.05 gives ln 20 =
    // 2.996.
    m_dWeight = VoteWeight(e);
    m_dRmsError = rms;
    m_Params = DecodeParams(block);
    m_vFeatures = std::move(features);
    // Only the activations are set up; the momentum and error-term buffers stay released after a
    // load. The old layers are gone by now, so a failure here leaves the network without any
    // instead of restoring them.
    if (!PrepareBuffers()) {
        ReleaseLayers();
        throw COutOfMemoryError(Field("working buffers cannot be allocated"));
    }
    return L;
}

}  // namespace tavrix
