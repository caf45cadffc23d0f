// The member interface: what each kind says it reads and where, clones that compute and
// write what their originals do, and every shipped set written again byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "SetFixture.h"
#include "classifiers/ConvNet.h"
#include "classifiers/MLP.h"
#include "classifiers/MemberFile.h"
#include "classifiers/QuantConvNet.h"

using namespace tavrix;

namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string RecordBytes(CMember& m) {
    std::ostringstream out(std::ios::binary);
    EXPECT_NO_THROW(WriteMember(m, out, &m.Features()));
    return out.str();
}

const char* const kShippedSets[] = {"DigitsFa.MCS", "CharsFa.MCS", "mlp/DigitsFa.MCS",
                                    "mlp/CharsFa.MCS"};

}  // namespace

TEST(Members, SayWhatTheyReadAndWhere) {
    CMLP mlp;
    ASSERT_TRUE(mlp.Create(12, 3, 0, 0, 4));
    CConvNet conv;
    ASSERT_TRUE(conv.Create(SConvShape{{3}, 5, 4, 337}));
    CQuantConvNet quant;
    ASSERT_TRUE(quant.Create(SConvShape{{2}, 3, 4, 0}));
    CConvNet empty;
    empty.SetInputOffset(7);
    struct SCase {
        const CMember& member;
        unsigned char kind;
        EMemberInput input;
        int offset, length, count, featureValues;
    };
    const SCase cases[] = {
        {mlp, 'M', EMemberInput::Features, 0, 12, 12, 12},
        {conv, 'C', EMemberInput::Grid, 337, 1024, 1361, 337},
        {quant, 'Q', EMemberInput::Grid, 0, 1024, 1024, 0},
        // Never built: reads nothing yet, but its grid's place is known.
        {empty, 'C', EMemberInput::Grid, 7, 0, 0, 7},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << char(c.kind) << ", count " << c.count);
        EXPECT_EQ(c.member.Kind(), c.kind);
        EXPECT_EQ(c.member.Input(), c.input);
        EXPECT_EQ(c.member.ReadsGrid(), c.input != EMemberInput::Features);
        EXPECT_EQ(c.member.InputOffset(), c.offset);
        EXPECT_EQ(c.member.InputLength(), c.length);
        EXPECT_EQ(c.member.GetInputCount(), c.count);
        EXPECT_EQ(c.member.FeatureValues(), c.featureValues);
    }
}

// Every member of the shipped mixed set and a quantised form of its network: the clone is a
// new object of the same kind, gives the same bits one row at a time and in batches, writes
// the same record, and stays as it was when the original changes.
TEST(Members, ClonesComputeAndWriteWhatTheirOriginalsDo) {
    CMCS set;
    ASSERT_GT(set.LoadSet(std::string(TAVRIX_MODELS_DIR) + "/DigitsFa.MCS"), 1);
    const int width = SetInputCount(set), K = set.m_nClasses, n = 5;
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> X(std::size_t(n) * width);
    for (double& v : X) v = u(gen) < 0.5 ? 0.0 : u(gen);

    std::vector<CMember*> members;
    for (int i = 0; i < set.m_nMembers; ++i) members.push_back(set.m_pMembers[i].get());
    std::unique_ptr<CQuantConvNet> quant;
    for (CMember* m : members)
        if (m->Kind() == kConvKind) {
            const double* grids = X.data() + m->InputOffset();  // n grids a row apart
            std::vector<double> packed;
            for (int r = 0; r < n; ++r)
                packed.insert(packed.end(), grids + std::ptrdiff_t(r) * width,
                              grids + std::ptrdiff_t(r) * width + kConvGridValues);
            quant = QuantiseConvNet(static_cast<const CConvNet&>(*m), packed.data(), n);
        }
    ASSERT_NE(quant, nullptr);
    members.push_back(quant.get());

    for (CMember* m : members) {
        SCOPED_TRACE(::testing::Message() << "kind " << char(m->Kind()) << " " << m->Name());
        const std::unique_ptr<CMember> c = m->Clone();
        ASSERT_NE(c, nullptr);
        EXPECT_NE(c.get(), m);
        EXPECT_EQ(c->Kind(), m->Kind());
        EXPECT_EQ(c->Name(), m->Name());
        EXPECT_EQ(c->Weight(), m->Weight());
        const std::string record = RecordBytes(*m);
        EXPECT_EQ(RecordBytes(*c), record);

        std::vector<double> a(std::size_t(n) * K), b(std::size_t(n) * K);
        std::vector<double> scratch(m->BatchScratchSize(n) + 1);
        m->ForwardBatch(X.data(), n, width, a.data(), K, scratch.data());
        c->ForwardBatch(X.data(), n, width, b.data(), K, scratch.data());
        EXPECT_EQ(a, b);
        for (int r = 0; r < n; ++r) {
            const double* one = c->Forward(X.data() + std::ptrdiff_t(r) * width);
            ASSERT_NE(one, nullptr);
            for (int k = 0; k < K; ++k) ASSERT_EQ(one[k], a[std::size_t(r * K + k)]) << r;
        }

        m->SetError(0.5);  // the clone has its own copy
        EXPECT_EQ(RecordBytes(*c), record);
    }
}

TEST(Members, ShippedSetsAreWrittenAgainByteForByte) {
    for (const char* name : kShippedSets) {
        const std::string path = std::string(TAVRIX_MODELS_DIR) + "/" + name;
        const std::string bytes = FileBytes(path);
        CMCS set;
        ASSERT_GT(LoadSetFromString(set, bytes, path), 0) << name;
        EXPECT_TRUE(SaveSetToString(set) == bytes) << name;
    }
}
