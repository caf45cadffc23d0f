// The model set and its "MCS 1.0" file: SaveSet -> LoadSet -> SaveSet identity, the fixed
// offsets, UTF-16LE labels, class count and weight sums, and the checks that leave a
// damaged set empty with a message naming the file (truncations, bit flips, bad counts).
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "SetFixture.h"
#include "classifiers/MLP.h"
#include "tests/support/TempDir.h"

using namespace tavrix;

namespace {

// A file of the program's own temporary directory, which goes when the program ends.
std::string TempPath(const std::string& name) {
    // The directory is made on the first call and shared by later ones, so tests running in one
    // process need different file names.
    static const tavrix::test::CTempDir dir("model-set");
    return (dir / name).string();
}

std::string ReadFile(const std::string& path) {
    // Binary mode keeps line-end translation out of the byte comparisons. A file that cannot be
    // opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A set of two constant members and a trained-shape member, labelled, titled.
void FillSampleSet(CMCS& set) {
    // Four inputs and three outputs, which the third member must match to be accepted. The errors
    // 0.25, 0.5 and the 0.1 set below add up to 0.85.
    AddConstantMembers(set, 4, {{{0.1, 0.7, 0.2}, 0.25}, {{0.3, 0.4, 0.9}, 0.5}});
    auto mlp = std::make_unique<CMLP>();
    mlp->SetSeed(5u);
    ASSERT_TRUE(mlp->Create(4, 6, 0, 0, 3));
    mlp->m_dError = 0.1;
    mlp->m_dWeight = VoteWeight(0.1);
    mlp->m_vFeatures.init(2);
    mlp->m_vFeatures[0] = 1;
    mlp->m_vFeatures[1] = 12;
    // The set takes ownership, so mlp is empty afterwards. A failed ASSERT here leaves this helper
    // but not the test that called it.
    ASSERT_TRUE(set.AddMember(std::move(mlp)));
    // Persian letters, an empty label and a character beyond the 16-bit range.
    set.SetLabels({"\xD8\xA7", "", "\xDB\xB3\xF0\x9D\x9F\x98"});
    // The set has a feature list of its own beside the one stored in the member, and the round
    // trip checks both.
    set.m_vFeatures.init(2);
    set.m_vFeatures[0] = 1;
    set.m_vFeatures[1] = 12;
    set.m_nSetCode = 7;
    set.m_strTitle = "Digits \xDB\xB1\xDB\xB2";
}

}  // namespace

using ModelSetFile = ErrorHookTest;

TEST_F(ModelSetFile, SaveLoadSaveIsByteIdenticalThroughAFile) {
    CMCS set;
    FillSampleSet(set);
    const std::string path = TempPath("roundtrip.MCS");
    ASSERT_NO_THROW(set.SaveSet(path));
    const std::string first = ReadFile(path);

    CMCS loaded;
    EXPECT_EQ(loaded.LoadSet(path), 3);
    // The fields are checked one by one because identical files alone would not reveal something
    // that saving leaves out both times.
    EXPECT_EQ(loaded.m_nMembers, 3);
    EXPECT_EQ(loaded.m_nClasses, 3);
    EXPECT_EQ(loaded.m_nSetCode, 7);
    EXPECT_EQ(loaded.m_strTitle, set.m_strTitle);
    ASSERT_EQ(loaded.m_vLabels.size(), 3);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(loaded.m_vLabels[c], set.m_vLabels[c]) << c;
    ASSERT_EQ(loaded.m_vFeatures.size(), 2);
    EXPECT_EQ(loaded.m_vFeatures[1], 12);
    ASSERT_EQ(loaded.m_pMembers[2]->m_vFeatures.size(), 2);
    EXPECT_DOUBLE_EQ(loaded.m_dErrorSum, 0.85);

    const std::string again = TempPath("roundtrip2.MCS");
    ASSERT_NO_THROW(loaded.SaveSet(again));
    // Comparing the second file with the first shows that loading kept everything that saving
    // writes.
    EXPECT_EQ(ReadFile(again), first);

    const double x[4] = {0.5, -0.25, 1.0, 0.0};
    for (int i = 0; i < 3; ++i) {
        const double* a = set.m_pMembers[i]->Forward(x);
        const double* b = loaded.m_pMembers[i]->Forward(x);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(a[c], b[c]) << i << "," << c;
    }
    EXPECT_TRUE(m_messages.empty());
}

// The header adds up as 7 magic bytes, 400 zero bytes, the set code at 407, a four-byte feature
// count at 408, one byte per feature from 412 and a two-byte member count at 414. With two
// features the first member therefore starts at 416.
TEST_F(ModelSetFile, FixedOffsetsAndUtf16Labels) {
    CMCS set;
    FillSampleSet(set);
    const std::string s = SaveSetToString(set);
    EXPECT_EQ(s.substr(0, 7), "MCS 1.0");
    EXPECT_EQ(s.substr(7, 400), std::string(400, '\0'));
    EXPECT_EQ(s[407], 7);
    // The explicit length is needed because a string built from the bare literal would stop at the
    // first zero byte.
    EXPECT_EQ(s.substr(408, 4), std::string("\x02\0\0\0", 4));
    EXPECT_EQ(s.substr(412, 2), "\x01\x0C");
    EXPECT_EQ(s.substr(414, 2), std::string("\x03\0", 2));
    EXPECT_EQ(s.substr(416, 7), "MLP 1.0");
    // The tail: 3 labels (alef; empty; U+06F3 and the pair D835 DFD8), then the title.
    const std::string tail =
        std::string("\x03", 1) + std::string("\x01\0\x27\x06", 4) + std::string("\0\0", 2) +
        std::string("\x03\0\xF3\x06\x35\xD8\xD8\xDF", 8) + std::string("\x09\0", 2) +
        std::string("D\0i\0g\0i\0t\0s\0 \0\xF1\x06\xF2\x06", 18);
    // Lengths count UTF-16 units, not characters: the third label has two characters but length 3,
    // since U+1D7D8 takes a surrogate pair. The title has 9 units, hence 18 bytes. The size is
    // asserted first because the unsigned subtraction below would wrap on a shorter string.
    ASSERT_GE(s.size(), tail.size());
    EXPECT_EQ(s.substr(s.size() - tail.size()), tail);
}

TEST_F(ModelSetFile, ClassCountLabelsAndWeightSums) {
    std::vector<double> outputs(10, 0.05);
    outputs[3] = 0.8;
    std::vector<std::string> labels;
    for (int c = 0; c < 10; ++c) labels.push_back("L" + std::to_string(c));
    const std::string path = TempPath("ten.MCS");
    ASSERT_TRUE(WriteConstantSet(path, 5, {{outputs, 0.25}, {outputs, 0.5}}, labels));

    CMCS set;
    ASSERT_EQ(set.LoadSet(path), 2);
    EXPECT_EQ(set.m_nClasses, 10);
    EXPECT_DOUBLE_EQ(set.m_dErrorSum, 0.75);
    // ln 8 = ln 4 + ln 2, which is ln(1 / error) summed over the errors 0.25 and 0.5.
    EXPECT_NEAR(set.m_dWeightSum, std::log(8.0), 1e-12);
    const double x[5] = {};
    SClassifierResult r;
    set.CombineWeighted(x, &r);
    EXPECT_EQ(r.classIndex, 3);
    EXPECT_STREQ(r.label, "L3");

    // The same set without labels gives empty label texts.
    const std::string bare = TempPath("bare.MCS");
    ASSERT_TRUE(WriteConstantSet(bare, 5, {{outputs, 0.25}}, {}));
    CMCS unlabelled;
    ASSERT_EQ(unlabelled.LoadSet(bare), 1);
    // r still holds "L3" from the first set, so an empty label here shows that the old text was
    // overwritten.
    unlabelled.CombineWeighted(x, &r);
    EXPECT_EQ(r.classIndex, 3);
    EXPECT_STREQ(r.label, "");
}

TEST_F(ModelSetFile, AnyMagicLoads) {
    CMCS set;
    FillSampleSet(set);
    std::string s = SaveSetToString(set);
    // Only the set's own seven bytes change; the member's magic at 416 stays, because its first
    // byte selects the member kind.
    std::memcpy(s.data(), "XXXXXXX", 7);
    CMCS loaded;
    EXPECT_EQ(LoadSetFromString(loaded, s), 3);
}

TEST_F(ModelSetFile, MissingFileLeavesSetUnchanged) {
    CMCS set;
    FillSampleSet(set);
    // The file is opened before the set is touched, so this failure keeps the old members, unlike
    // damaged contents, which leave the set empty.
    EXPECT_NE(tavrix::test::ThrownText<CModelSetError>([&] {
                  set.LoadSet(TempPath("no-such-file.MCS"));
              }).find("cannot be opened"),
              std::string::npos);
    EXPECT_EQ(set.m_nMembers, 3);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(ModelSetFile, DamagedSetsAreLeftEmptyAndReported) {
    const std::string rec4 = ConstantRecord(4, {0.2, 0.8}, 0.3);
    const std::string rec5 = ConstantRecord(5, {0.2, 0.8}, 0.3);
    const std::string rec4x3 = ConstantRecord(4, {0.2, 0.8, 0.1}, 0.3);
    std::string kindX = rec4;
    kindX[0] = 'X';
    const std::vector<std::uint16_t> label = {0x627};
    // Most rows break one rule and quote the part of the message that identifies it. The count
    // 0xFFFF is read as a signed 16-bit number and so reported as -1, and the byte 'X' is reported
    // as 0x58.
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"member count 0", HandMadeSet({}, 0, {}, {}), "member count 0"},
        {"member count 41", HandMadeSet({rec4}, 41, {}, {}), "member count 41"},
        {"member count -1", HandMadeSet({rec4}, 0xFFFF, {}, {}), "member count -1"},
        {"kind X", HandMadeSet({kindX}, 1, {}, {}), "member 0: kind 0x58"},
        {"inputs differ", HandMadeSet({rec4, rec5}, 2, {}, {}), "member 1: has 5 inputs"},
        {"outputs differ", HandMadeSet({rec4, rec4x3}, 2, {}, {}), "member 1: has 4 inputs and 3"},
        {"more members than records", HandMadeSet({rec4}, 2, {label}, {}), "member 1"},
        {"label too long", HandMadeSet({rec4}, 1, {std::vector<std::uint16_t>(25, 0x41)}, {}),
         "label 0 length 25"},
        {"empty file", "", "magic"},
    };
    for (const Case& c : cases) {
        CMCS set;
        // The set is filled first so that the zero counts below show the old contents being
        // cleared by the failed load.
        FillSampleSet(set);
        const std::string why = LoadFailure(set, c.bytes, "Damaged.MCS");
        EXPECT_EQ(set.m_nMembers, 0) << c.name;
        EXPECT_EQ(set.m_nClasses, 0) << c.name;
        EXPECT_EQ(set.m_vLabels.size(), 0) << c.name;
        ASSERT_NE(why, "") << c.name;
        EXPECT_NE(why.find("\"Damaged.MCS\""), std::string::npos) << why;
        EXPECT_NE(why.find(c.message), std::string::npos) << c.name << ": " << why;
        EXPECT_TRUE(m_messages.empty()) << c.name;
    }
    // Negative label and title lengths, a label count with missing entries.
    std::string negLabel = HandMadeSet({rec4}, 1, {label}, {});
    // With one single-unit label and no title, the last six bytes are label length, unit and title
    // length, two bytes each. These two lines turn the label length into 0xFFFF, which is -1.
    negLabel[negLabel.size() - 6] = '\xFF';
    negLabel[negLabel.size() - 5] = '\xFF';
    std::string negTitle = HandMadeSet({rec4}, 1, {}, {});
    // The last byte is the high half of the title length, so the length becomes 0x8000, which is
    // -32768 as a signed number.
    negTitle[negTitle.size() - 1] = '\x80';
    std::string fewLabels = HandMadeSet({rec4}, 1, {label}, {});
    // The member record starts at 416, so the byte after it is the label count. It now claims five
    // labels where one is stored.
    fewLabels[414 + 2 + rec4.size()] = 5;
    for (const std::string& bad : {negLabel, negTitle, fewLabels}) {
        CMCS set;
        EXPECT_NE(LoadFailure(set, bad), "");
        EXPECT_EQ(set.m_nMembers, 0);
    }
}

TEST_F(ModelSetFile, EveryTruncationIsAnError) {
    CMCS set;
    FillSampleSet(set);
    const std::string good = SaveSetToString(set);
    // Length 0 up to one byte short of the whole file: no ending of the format is optional, not
    // even the last byte of the title.
    for (std::size_t len = 0; len < good.size(); ++len) {
        CMCS loaded;
        ASSERT_NE(LoadFailure(loaded, good.substr(0, len)), "") << len;
        EXPECT_EQ(loaded.m_nMembers, 0) << len;
    }
}

TEST_F(ModelSetFile, BitFlipsNeverCrash) {
    // Every byte of a small set file with each of three bits flipped either loads a set
    // that classifies or is rejected with the set left empty.
    CMCS set;
    AddConstantMembers(set, 3, {{{0.2, 0.9}, 0.25}, {{0.6, 0.3}, 0.5}});
    set.SetLabels({"a", "b"});
    set.m_strTitle = "t";
    const std::string good = SaveSetToString(set);
    const double x[3] = {0.1, 0.2, 0.3};
    int rejected = 0;
    for (std::size_t at = 0; at < good.size(); ++at) {
        // Flipping bit 0, 4 or 7 changes a byte by 1, 16 or 128, which covers small changes as
        // well as the sign bit of a number's top byte.
        for (const int bit : {0, 4, 7}) {
            std::string bad = good;
            bad[at] = char(bad[at] ^ (1 << bit));
            CMCS loaded;
            if (!LoadFailure(loaded, bad).empty()) {
                ++rejected;
                EXPECT_EQ(loaded.m_nMembers, 0);
                continue;
            }
            // A flip may alter the input count and still load, so the buffer takes its size from
            // the loaded set. At most three values come from x and the rest stay at 0.5.
            std::vector<double> input(loaded.m_pMembers[0]->GetInputCount(), 0.5);
            std::copy(x, x + std::min<std::size_t>(3, input.size()), input.begin());
            SClassifierResult r;
            for (int slot = 0; slot < 5; ++slot) loaded.Combine(slot, input.data(), &r);
            EXPECT_LT(r.classIndex, loaded.m_nClasses);
        }
    }
    // Without this check the test would also pass if no flip were ever rejected.
    EXPECT_GT(rejected, 0);
}

TEST_F(ModelSetFile, OversizedCountsAreRefusedBeforeAllocating) {
    const std::string rec = ConstantRecord(2, {0.5, 0.5}, 0.3);
    std::string hugeFeatures = HandMadeSet({rec}, 1, {}, {});
    // The feature count becomes 0x7FFFFFFF, or 2147483647, in a file of far fewer bytes. The
    // expected message shows the count being compared with what is left of the file.
    hugeFeatures.replace(408, 4, std::string("\xFF\xFF\xFF\x7F", 4));
    std::string hugeMemberWeights = HandMadeSet({rec}, 1, {}, {});
    // The member's first layer record claims 65535 x 2 weights.
    hugeMemberWeights.replace(416 + 11, 2, std::string("\xFF\xFF", 2));
    hugeMemberWeights.replace(416 + 127, 4, std::string("\xFF\xFF\0\0", 4));
    for (const std::string& bad : {hugeFeatures, hugeMemberWeights}) {
        CMCS set;
        const std::string why = LoadFailure(set, bad);
        EXPECT_NE(why.find("pass the end of the file"), std::string::npos) << why;
    }
}

TEST_F(ModelSetFile, MoreClassesThanASetHoldsAreRefused) {
    // One input, 40000 outputs: more than the signed 16-bit class count can hold.
    CMLP wide;
    // Create accepts 40000 outputs, so the refusal comes from the set, whose class count ends at
    // 32767. Both ways into a set are tried: loading a record and AddMember.
    ASSERT_TRUE(wide.Create(1, 0, 0, 0, 40000));
    std::ostringstream out(std::ios::binary);
    ASSERT_EQ(wide.Save(&out, nullptr), 2);
    CMCS set;
    const std::string why = LoadFailure(set, HandMadeSet({out.str()}, 1, {}, {}));
    EXPECT_NE(why.find("40000 outputs"), std::string::npos) << why;
    auto member = std::make_unique<CMLP>();
    ASSERT_TRUE(member->Create(1, 0, 0, 0, 40000));
    EXPECT_FALSE(set.AddMember(std::move(member)));
}

TEST_F(ModelSetFile, SaveSetRefusesWhatTheFormatCannotHold) {
    CMCS empty;
    std::ostringstream out(std::ios::binary);
    EXPECT_THROW(empty.SaveSet(out, "empty.MCS"), CModelSetError);
    struct Case {
        const char* name;
        std::string label;
    } cases[] = {
        {"25 units", std::string(25, 'a')},
        {"invalid UTF-8", "\xC3"},
        {"zero character", std::string("a\0b", 3)},
    };
    // The first label is one unit too long, the second is a UTF-8 lead byte without its
    // continuation, and the third has a zero inside, kept by its explicit length.
    for (const Case& c : cases) {
        CMCS set;
        AddConstantMembers(set, 2, {{{0.5}, 0.5}});
        set.SetLabels({c.label});
        std::ostringstream o(std::ios::binary);
        EXPECT_THROW(set.SaveSet(o, "bad.MCS"), CModelSetError) << c.name;
        // An empty stream shows that labels are checked before the first byte is written, so a
        // refused set leaves no partial output.
        EXPECT_TRUE(o.str().empty()) << c.name;
    }
    CMCS set;
    AddConstantMembers(set, 2, {{{0.5}, 0.5}});
    // 24 units is the longest label that passes, next to the 25 refused above.
    set.SetLabels({std::string(24, 'a')});
    EXPECT_NO_THROW(set.SaveSet(out, "ok.MCS"));
    // The set itself is valid here, so the failure is a COutputError about the path and not a
    // CModelSetError.
    EXPECT_NE(tavrix::test::ThrownText<COutputError>([&] {
                  set.SaveSet(TempPath("no-such-dir/x.MCS"));
              }).find("no-such-dir/x.MCS"),
              std::string::npos);
}
