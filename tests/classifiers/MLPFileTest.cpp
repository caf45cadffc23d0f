// The "MLP 1.0" record: byte layout, Save -> Load -> Save identity for two to four layers,
// the feature list rules, the vote weight from the error rate, and rejection of short,
// inconsistent and oversized records without touching the network.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "classifiers/MLP.h"
#include "core/Errors.h"

using namespace tavrix;

namespace {

// The stream is binary so that newline translation cannot change a record. Save returns the
// network's layer count, hence at least 2 on success. A non-null list also becomes the network's
// own, so this call can change n; a null one writes length 0 and leaves n's list alone.
std::string SaveToString(CMLP& n, const CVector<unsigned char>* features) {
    std::ostringstream out(std::ios::binary);
    EXPECT_GE(n.Save(out, features), 2);
    return out.str();
}

// Returns what Load returns, the layer count, and lets its exceptions through, since the rejection
// tests below depend on catching them.
int LoadFromString(CMLP& n, const std::string& bytes) {
    std::istringstream in(bytes, std::ios::binary);
    return n.Load(in);
}

// Copies the bytes out because fields sit at odd offsets such as 7 and 19, where reading through a
// cast pointer would be misaligned. The caller must keep at + sizeof(T) within the string.
template <typename T>
T Get(const std::string& s, std::size_t at) {
    T v;
    std::memcpy(&v, s.data() + at, sizeof v);
    return v;
}
// Overwrites bytes in place, so the record keeps its length. Callers name T explicitly, because it
// decides how many bytes change.
template <typename T>
void Put(std::string& s, std::size_t at, T v) {
    std::memcpy(s.data() + at, &v, sizeof v);
}

CVector<unsigned char> Features(std::initializer_list<unsigned char> list) {
    CVector<unsigned char> f(static_cast<int>(list.size()));
    int i = 0;
    for (const unsigned char b : list) f[i++] = b;
    return f;
}

// A seeded network with every stored field set away from its default.
std::unique_ptr<CMLP> SampleNet(int in, int h1, int h2, int out) {
    // The fixed seed makes two calls with the same sizes give identical weights; the
    // damaged-record test relies on this. A hidden size of 0 leaves that layer out, so (6, 0, 0,
    // 3) has two layers.
    auto n = std::make_unique<CMLP>();
    n->SetSeed(99u);
    EXPECT_TRUE(n->Create(in, h1, h2, 0, out));
    n->SetError(0.125);
    n->m_dRmsError = 0.0421;
    n->m_Params.nHidden1 = h1;
    n->m_Params.nHidden2 = h2;
    n->m_Params.dLearningRate = 0.17;
    n->m_Params.fMomentum = 0.25f;
    n->m_Params.fFlatSpot = 0.1f;
    n->m_Params.nReserved = -7;
    n->m_Params.dReserved = 2.5;
    return n;
}

}  // namespace

// Saves, loads into a fresh network and saves again, then checks members and outputs as well, so
// that a mismatch points at the field that was lost.
TEST(MLPRecord, SaveLoadSaveIsByteIdentical) {
    struct Case {
        int in, h1, h2, out;
    } cases[] = {{6, 0, 0, 3}, {9, 5, 0, 4}, {7, 6, 5, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.in << "-" << c.h1 << "-" << c.h2 << "-" << c.out);
        auto src = SampleNet(c.in, c.h1, c.h2, c.out);
        const CVector<unsigned char> features = Features({1, 12, 5});
        const std::string first = SaveToString(*src, &features);

        CMLP loaded;
        ASSERT_EQ(LoadFromString(loaded, first), src->m_nLayers);
        // The list passed in is the loaded network's own, so Save has to work when its argument is
        // the vector it keeps.
        const std::string second = SaveToString(loaded, &loaded.Features());
        EXPECT_EQ(first, second);

        EXPECT_EQ(loaded.Error(), 0.125);
        EXPECT_EQ(loaded.m_dRmsError, 0.0421);
        EXPECT_EQ(std::memcmp(&loaded.m_Params.dLearningRate, &src->m_Params.dLearningRate, 8), 0);
        EXPECT_EQ(loaded.m_Params.nReserved, -7);
        EXPECT_EQ(loaded.m_Params.fFlatSpot, 0.1f);
        ASSERT_EQ(loaded.Features().size(), 3);
        EXPECT_EQ(loaded.Features()[1], 12);

        // The inputs run from -1.0 upwards in steps of 0.3, giving both signs. Outputs are
        // compared exactly: the weights come back bit for bit and both networks do the same
        // arithmetic.
        std::vector<double> x(c.in);
        for (int i = 0; i < c.in; ++i) x[i] = 0.3 * i - 1.0;
        const double* a = src->Forward(x.data());
        const double* b = loaded.Forward(x.data());
        for (int k = 0; k < c.out; ++k) EXPECT_EQ(a[k], b[k]);
    }
}

TEST(MLPRecord, LayoutOfAThreeLayerRecord) {
    auto n = SampleNet(81, 100, 0, 10);
    const CVector<unsigned char> features = Features({1, 12});
    std::ostringstream out(std::ios::binary);
    EXPECT_EQ(n->Save(out, &features), 3);
    const std::string s = out.str();
    // The header is 127 bytes plus 2 feature bytes. Record 0 takes 8 + 8 * 8100 + 4 + 8 * 100 =
    // 65612 bytes, record 1 takes 8 + 8 * 1000 + 4 + 8 * 10 = 8092, and the spare record 12.
    ASSERT_EQ(s.size(), 129u + 65612u + 8092u + 12u);

    EXPECT_EQ(s.substr(0, 7), "MLP 1.0");
    // The layer count comes first, then five size slots. Sizes are packed: with no second hidden
    // layer the output size 10 directly follows 100, and the last two slots are zero.
    EXPECT_EQ(Get<std::uint16_t>(s, 7), 3);
    EXPECT_EQ(Get<std::uint16_t>(s, 9), 81);
    EXPECT_EQ(Get<std::uint16_t>(s, 11), 100);
    EXPECT_EQ(Get<std::uint16_t>(s, 13), 10);
    EXPECT_EQ(Get<std::uint16_t>(s, 15), 0);
    EXPECT_EQ(Get<std::uint16_t>(s, 17), 0);
    EXPECT_EQ(Get<double>(s, 19), 0.125);
    EXPECT_EQ(Get<double>(s, 27), 0.0421);
    // Parameter block at 35, 88 bytes, padding written as zeros.
    EXPECT_EQ(Get<std::int32_t>(s, 35), 100);
    EXPECT_EQ(Get<std::int32_t>(s, 35 + 12), 0);
    EXPECT_EQ(Get<double>(s, 35 + 16), 0.17);
    // SampleNet does not set the 0.05 here or the 5, 0.9 and 0.01 below, so these checks also pin
    // the defaults of a new network.
    EXPECT_EQ(Get<double>(s, 35 + 24), 0.05);
    EXPECT_EQ(Get<double>(s, 35 + 32), 2.5);
    EXPECT_EQ(Get<std::int32_t>(s, 35 + 40), 5);
    EXPECT_EQ(Get<std::int32_t>(s, 35 + 44), 0);
    EXPECT_EQ(Get<double>(s, 35 + 48), 0.9);
    EXPECT_EQ(Get<double>(s, 35 + 56), 0.0);
    EXPECT_EQ(Get<double>(s, 35 + 64), 0.01);
    EXPECT_EQ(Get<float>(s, 35 + 72), 0.25f);
    EXPECT_EQ(Get<float>(s, 35 + 76), 0.1f);
    EXPECT_EQ(Get<std::int32_t>(s, 35 + 80), -7);
    EXPECT_EQ(Get<std::int32_t>(s, 35 + 84), 0);
    EXPECT_EQ(Get<std::int32_t>(s, 123), 2);
    EXPECT_EQ(static_cast<unsigned char>(s[127]), 1);
    EXPECT_EQ(static_cast<unsigned char>(s[128]), 12);
    // Record 0: 100 x 81 weights row-major, then 100 biases.
    EXPECT_EQ(Get<std::int32_t>(s, 129), 100);
    EXPECT_EQ(Get<std::int32_t>(s, 133), 81);
    EXPECT_EQ(Get<double>(s, 137), n->m_W[0](0, 0));
    // Element (1, 1) tells the storage orders apart: row-major puts it at index 81 + 1 = 82,
    // column-major would put it at 101.
    EXPECT_EQ(Get<double>(s, 137 + 8 * 82), n->m_W[0](1, 1));
    EXPECT_EQ(Get<std::int32_t>(s, 137 + 8 * 8100), 100);
    EXPECT_EQ(Get<double>(s, 141 + 8 * 8100), n->m_B[0][0]);
    // Record 1 starts after 65612 bytes; the spare record is twelve zero bytes.
    EXPECT_EQ(Get<std::int32_t>(s, 129 + 65612), 10);
    EXPECT_EQ(Get<std::int32_t>(s, 129 + 65612 + 4), 100);
    EXPECT_EQ(s.substr(s.size() - 12), std::string(12, '\0'));
    ASSERT_EQ(n->Features().size(), 2);  // the list written became the network's own
}

// A null list writes length 0 yet keeps the saving network's three features. Loading such a record
// replaces the feature 9 set beforehand with an empty list.
TEST(MLPRecord, WithoutFeatureListWritesLengthZero) {
    auto n = SampleNet(4, 0, 0, 2);
    n->SetFeatures(Features({3, 4, 5}));
    const std::string s = SaveToString(*n, nullptr);
    EXPECT_EQ(Get<std::int32_t>(s, 123), 0);
    EXPECT_EQ(n->Features().size(), 3);
    CMLP loaded;
    loaded.SetFeatures(Features({9}));
    ASSERT_EQ(LoadFromString(loaded, s), 2);
    EXPECT_EQ(loaded.Features().size(), 0);
}

// The weight is ln(1 / e) with e floored at 1e-6: 0.25 gives ln 4, about 1.386, while 0, 1e-9 and
// -0.5 all give ln 1e6, about 13.8.
TEST(MLPRecord, LoadSetsWeightFromErrorRate) {
    struct Case {
        double e, weight;
    } cases[] = {
        {1.0, 0.0},
        {0.25, std::log(4.0)},
        {0.5, std::log(2.0)},
        {0.0, std::log(1e6)},  // floored: no infinite weight
        {1e-9, std::log(1e6)},
        {-0.5, std::log(1e6)},
    };
    auto n = SampleNet(3, 0, 0, 2);
    for (const Case& c : cases) {
        n->SetError(c.e);
        const std::string s = SaveToString(*n, nullptr);
        CMLP loaded;
        LoadFromString(loaded, s);
        // The floor applies to the weight alone; the error rate itself comes back as stored, even
        // -0.5.
        EXPECT_EQ(loaded.Error(), c.e);
        EXPECT_NEAR(loaded.Weight(), c.weight, 1e-12) << "e = " << c.e;
    }
}

// Load does not check the seven magic bytes, and it leaves alone the members the record does not
// carry: name, state, epoch count, clamp and order.
TEST(MLPRecord, AnyMagicLoadsAndLoadKeepsNetworkOwnFields) {
    auto n = SampleNet(5, 3, 0, 2);
    std::string s = SaveToString(*n, nullptr);
    std::memset(s.data(), 0, 7);
    CMLP loaded;
    loaded.SetName("kept");
    loaded.m_nState = kStateTrained;
    loaded.m_nEpochs = 42;
    loaded.m_dClamp = 0.05;
    loaded.m_vOrder.init(2);
    ASSERT_EQ(LoadFromString(loaded, s), 3);
    EXPECT_EQ(loaded.Name(), "kept");
    EXPECT_EQ(loaded.m_nState, kStateTrained);
    EXPECT_EQ(loaded.m_nEpochs, 42);
    EXPECT_EQ(loaded.m_dClamp, 0.05);
    EXPECT_EQ(loaded.m_vOrder.size(), 2);
    std::string again = SaveToString(loaded, nullptr);
    // Save writes its own magic, so the zeroed bytes are copied over it before the whole records
    // are compared.
    std::memcpy(again.data(), s.data(), 7);
    EXPECT_EQ(again, s);
}

TEST(MLPRecord, SaveRefusesNetworksWithoutRecord) {
    CMLP empty;
    std::ostringstream out(std::ios::binary);
    try {
        empty.Save(out, nullptr);
        FAIL() << "no exception";
    } catch (const tavrix::CTavrixError& e) {
        EXPECT_STREQ(e.what(), "MLP not initialized");
    }
    // Three hidden layers make a valid network of five layers, but the record has room for four at
    // most.
    CMLP five;
    ASSERT_TRUE(five.Create(4, 3, 3, 3, 2));
    EXPECT_THROW(five.Save(out, nullptr), tavrix::CTavrixError);
    // Both refusals above used this stream, so its emptiness shows that each came before the first
    // byte was written.
    EXPECT_TRUE(out.str().empty());
    // A stream that fails is an output error, not a count.
    auto n = SampleNet(3, 0, 0, 2);
    std::ostringstream failed(std::ios::binary);
    failed.setstate(std::ios::badbit);
    EXPECT_THROW(n->Save(failed, nullptr), tavrix::COutputError);
}

// Each case changes one field of a good record and expects an exception whose text names the part
// at fault, with the target network still saving to the same bytes.
TEST(MLPRecord, DamagedRecordsAreRejectedAndLeaveNetworkUnchanged) {
    auto src = SampleNet(3, 2, 0, 2);
    const std::string good = SaveToString(*src, nullptr);
    // 3-2-2 network: header 127 bytes; record 0 at 127 (rows, cols, 6 weights, count,
    // 2 biases), record 1 at 127 + 76 (4 weights, 2 biases), spare at 127 + 76 + 60.
    const std::size_t r0 = 127, r1 = r0 + 76, spare = r1 + 60;
    ASSERT_EQ(good.size(), spare + 12);
    struct Case {
        const char* name;
        std::size_t at;
        std::int64_t value;
        int width;  // 2 or 4 bytes
        const char* message;
    } cases[] = {
        {"layer count 1", 7, 1, 2, "layer count 1"},
        {"layer count 5", 7, 5, 2, "layer count 5"},
        {"hidden size 0", 11, 0, 2, "layer 1 has size 0"},
        {"rows", r0, 3, 4, "layer record 0"},
        {"columns", r0 + 4, 2, 4, "layer record 0"},
        {"bias count", r0 + 8 + 48, 3, 4, "biases"},
        {"second rows", r1, 1, 4, "layer record 1"},
        {"spare rows", spare, 1, 4, "layer record 2"},
        {"spare biases", spare + 8, 4, 4, "layer record 2"},
        {"negative features", 123, -1, 4, "negative"},
        {"huge features", 123, 0x7fffffff, 4, "feature list"},
        {"output size grows", 13, 60000, 2, "layer record 1"},
    };
    // A changed size can surface later than where it stands: with output size 60000, record 0
    // still matches its 2 x 3, and the 2 rows of record 1 are the first to disagree.
    for (const Case& c : cases) {
        std::string bad = good;
        if (c.width == 2)
            Put<std::uint16_t>(bad, c.at, static_cast<std::uint16_t>(c.value));
        else
            Put<std::int32_t>(bad, c.at, static_cast<std::int32_t>(c.value));
        // Built with the seed and sizes of src, this network saves to exactly the bytes of good,
        // which therefore serve as the baseline after the failed load.
        auto n = SampleNet(3, 2, 0, 2);
        try {
            LoadFromString(*n, bad);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const tavrix::CTavrixError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.name << ": " << e.what();
        }
        EXPECT_EQ(SaveToString(*n, nullptr), good) << c.name;
    }
}

// Four layers fill all three layer records, so the cuts fall inside real data to the end. Even
// with just the last byte of the last bias gone, the input count must stay 0: nothing may reach
// the network before the whole record has been read.
TEST(MLPRecord, EveryTruncationIsAnError) {
    auto src = SampleNet(4, 3, 2, 2);
    const std::string good = SaveToString(*src, nullptr);
    for (std::size_t len = 0; len < good.size(); ++len) {
        CMLP n;
        EXPECT_THROW(LoadFromString(n, good.substr(0, len)), tavrix::CTavrixError) << len;
        EXPECT_EQ(n.GetInputCount(), 0) << len;
    }
}

TEST(MLPRecord, OversizedLayerIsRefusedBeforeAllocating) {
    // A record that claims 65535 x 65535 weights (32 GiB) in a file of a few hundred bytes.
    auto src = SampleNet(3, 0, 0, 2);
    std::string s = SaveToString(*src, nullptr);
    // The header sizes and the row and column counts of record 0 are changed together. Were they
    // to disagree, the load would stop at the mismatch and never reach the check of the claimed
    // size against the bytes left.
    Put<std::uint16_t>(s, 9, 65535);
    Put<std::uint16_t>(s, 11, 65535);
    Put<std::int32_t>(s, 127, 65535);
    Put<std::int32_t>(s, 131, 65535);
    CMLP n;
    try {
        LoadFromString(n, s);
        FAIL() << "accepted";
    } catch (const tavrix::CTavrixError& e) {
        EXPECT_NE(std::string(e.what()).find("pass the end of the file"), std::string::npos)
            << e.what();
    }
}
