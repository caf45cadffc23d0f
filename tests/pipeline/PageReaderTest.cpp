// The page reader against the sets' own rule and an extractor of its types on the shipped
// pages, its loading and refusals, and two readers with different sets side by side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "classifiers/ConvGrid.h"
#include "classifiers/ConvNet.h"
#include "classifiers/ModelSet.h"
#include "core/ImageOps.h"
#include "core/LabelTables.h"
#include "features/FeatureExtractor.h"
#include "pipeline/BinaryInput.h"
#include "pipeline/LetterMerging.h"
#include "pipeline/PageReader.h"
#include "support/Glyphs.h"
#include "tests/support/PageLoad.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSets.h"
#include "tests/support/Thrown.h"

using namespace tavrix;

namespace fs = std::filesystem;
using tavrix::CPageReader;
using tavrix::SPageResult;

namespace {

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// One constant member: every output 0.1 except `best`, which is 0.8.
std::vector<SConstantMember> Answering(int classes, int best) {
    std::vector<double> outputs(std::size_t(classes), 0.1);
    // The winner must lie in 0..classes-1. Answering(10, 4) gives ten values of 0.1 with 0.8 at
    // index 4.
    outputs[std::size_t(best)] = 0.8;
    return {{outputs, 0.1}};
}

void WriteSets(const fs::path& dir, int digit, int letter, int inputs = 337,
               int letterClasses = kLetterLabelCount) {
    fs::create_directories(dir);
    ASSERT_TRUE(WriteConstantSet((dir / kDigitsSetFile).string(), inputs, Answering(10, digit),
                                 {kDigitLabels, kDigitLabels + 10}));
    ASSERT_TRUE(WriteConstantSet((dir / kCharsSetFile).string(), 337,
                                 Answering(letterClasses, letter),
                                 std::vector<std::string>(std::size_t(letterClasses), "x")));
}

// A white 40 x 20 page with a 4 x 4 ink block (16 pixels) and a single ink pixel.
CPageImage BlockAndSpeck() {
    // The block's 16 pixels reach both noise thresholds (5 for digits, 12 for characters) and the
    // lone pixel reaches neither, so one page shows both outcomes under either command.
    CPageImage page;
    page.Create(40, 20, 8);
    for (std::uint32_t r = 0; r < 20; ++r) std::fill_n(page.GetBits(r), 40, 255);
    for (int y = 5; y < 9; ++y)
        for (int x = 5; x < 9; ++x) page.GetBits(19 - y)[x] = 0;
    page.GetBits(19 - 15)[30] = 0;
    return page;
}

// Arrays of exactly t_failArraysOf bytes cannot be had on this thread while it is set (the
// nothrow form gives null, the other throws), as when memory runs out in the middle of a
// read; t_failedArrays counts the refusals.
thread_local std::size_t t_failArraysOf = 0;
thread_local int t_failedArrays = 0;

bool RefuseArray(std::size_t bytes) {
    if (t_failArraysOf == 0 || bytes != t_failArraysOf) return false;
    ++t_failedArrays;
    return true;
}

// A white page with one ink block of side x side pixels at (10, 10), and a single ink pixel
// far from it.
CPageImage BlockOnPage(int width, int height, int side) {
    CPageImage page;
    page.Create(std::uint32_t(width), std::uint32_t(height), 8);
    for (int r = 0; r < height; ++r) std::fill_n(page.GetBits(std::uint32_t(r)), width, 255);
    for (int y = 10; y < 10 + side; ++y)
        for (int x = 10; x < 10 + side; ++x) page.GetBits(std::uint32_t(height - 1 - y))[x] = 0;
    page.GetBits(std::uint32_t(height - 1 - (height - 5)))[width - 5] = 0;
    return page;
}

}  // namespace

void* operator new[](std::size_t bytes) {
    if (RefuseArray(bytes)) throw std::bad_alloc();
    return ::operator new(bytes);
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept {
    if (RefuseArray(bytes)) return nullptr;
    return ::operator new(bytes, tag);
}
void operator delete[](void* p) noexcept {
    ::operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    ::operator delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    ::operator delete(p);
}

namespace {

// Every region of the shipped pages, read by the reader with the sets of dir, against the
// path the window took before it: an extractor of the reader's types and scale and the set's
// own weighted rule on the whole row (features and grid). *onward counts the regions a staged
// set sends to its second stage.
void ExpectTheSetsOwnRule(const std::string& dir, int* onward = nullptr) {
    CPageReader reader;
    ASSERT_NO_THROW(reader.Load({dir}));
    ASSERT_TRUE(reader.Loaded());
    CMCS sets[2];
    ASSERT_GE(sets[0].LoadSet(dir + "/" + kDigitsSetFile), 1);
    ASSERT_GE(sets[1].LoadSet(dir + "/" + kCharsSetFile), 1);
    CFeatureExtractor fx({1, 12}, 2.0f);

    for (const char* file : {"digits-page-1.png", "digits-page-2.png", "letters-page-1.png"}) {
        for (EReadCommand command : {EReadCommand::Digits, EReadCommand::Characters}) {
            const bool digits = command == EReadCommand::Digits;
            const std::string path = std::string(TAVRIX_SAMPLES_DIR) + "/" + file;
            CPageImage image, again;
            ASSERT_EQ(tavrix::test::LoadError(image, path), "");
            ASSERT_EQ(tavrix::test::LoadError(again, path), "");
            SPageResult page;
            ASSERT_NO_THROW(reader.Read(command, image, page));
            EXPECT_EQ(page.width, int(again.GetWidth()));
            EXPECT_EQ(page.height, int(again.GetHeight()));

            CMatrix<unsigned char> binary;
            CMatrix<unsigned short> labels;
            ASSERT_TRUE(PrepareBinaryInput(again, binary, labels));
            CVector<SRegion> all;
            ASSERT_TRUE(LabelRegions(all, labels));
            if (!digits) MergeLetterParts(all);
            std::vector<SRegion> regions;
            for (const SRegion& r : all)
                if (r.status >= 0) regions.push_back(r);
            ASSERT_EQ(page.regions.size(), regions.size()) << file;
            ASSERT_GT(regions.size(), 90u) << file;

            const int noise = digits ? 5 : 12;
            int classified = 0;
            for (std::size_t k = 0; k < regions.size(); ++k) {
                const SRegion& want = regions[k];
                const tavrix::SRegionResult& got = page.regions[k];
                ASSERT_EQ(std::memcmp(&got.region, &want, sizeof want), 0) << file << " " << k;
                ASSERT_EQ(got.noise, want.pixels < noise) << file << " " << k;
                if (got.noise) {
                    EXPECT_EQ(got.classIndex, -1);
                    EXPECT_EQ(got.label, nullptr);
                    EXPECT_TRUE(got.outputs.empty());
                    continue;
                }
                ++classified;
                CMatrix<unsigned char> region;
                Crop(binary, want.x, want.y, want.x + want.width, want.y + want.height, &region);
                fx.Extract(&region);
                // A set with convolutional members reads the region's grid after the features.
                CMCS& set = sets[digits ? 0 : 1];
                std::vector<double> x(fx.m_vBuffer.m_pData, fx.m_vBuffer.m_pData + 337);
                if (SetReadsGrid(set)) {
                    x.resize(337 + kConvGridValues);
                    MakeConvGrid(region, x.data() + 337);
                }
                SClassifierResult r;
                if (onward && set.m_Stages.nFirst > 0) {
                    set.ClassifyWithMembers(set.m_Stages.nFirst, x.data(), 1, 0, &r);
                    *onward += r.confidence < set.m_Stages.dLevel;
                }
                const std::vector<double> v = CombineOne(set, 1, x.data(), &r);
                ASSERT_EQ(got.classIndex, r.classIndex) << file << " " << k;
                ASSERT_TRUE(SameBits(got.output, r.output)) << file << " " << k;
                ASSERT_TRUE(SameBits(got.confidence, r.confidence)) << file << " " << k;
                ASSERT_EQ(got.outputs.size(), std::size_t(digits ? 10 : 36));
                for (std::size_t c = 0; c < got.outputs.size(); ++c)
                    ASSERT_TRUE(SameBits(got.outputs[c], r.outputs[c])) << file << " " << k;
                const char* table =
                    digits ? kDigitLabels[r.classIndex] : kLetterLabels[r.classIndex];
                EXPECT_STREQ(got.label, table);
            }
            EXPECT_GT(classified, 90) << file;
        }
    }
}

}  // namespace

TEST(PageReader, ShippedPagesMatchTheSetsOwnRuleBitForBit) {
    ExpectTheSetsOwnRule(TAVRIX_MODELS_DIR);
}

// The shipped sets with their perceptrons as a first stage: the reader makes the grid only
// of the regions that go on, and every region still gets the staged rule's answer on its
// whole row.
TEST(PageReader, StagedSetsMatchTheirOwnRuleWithGridsOnlyWhereTheyGoOn) {
    const test::CTempDir dir("reader");
    for (const char* name : {kDigitsSetFile, kCharsSetFile}) {
        CMCS set;
        ASSERT_GE(set.LoadSet(std::string(TAVRIX_MODELS_DIR) + "/" + name), 6);
        set.SetStages(5, 0.9);
        set.SaveSet((dir / name).string());
    }
    int onward = 0;
    ExpectTheSetsOwnRule(dir.path().string(), &onward);
    EXPECT_GT(onward, 20);  // of some 600 regions
    EXPECT_LT(onward, 400);
}

TEST(PageReader, LoadNamesTheSetThatFailsAndLeavesItEmpty) {
    struct Case {
        const char* name;
        bool digits, letters;
        int inputs, letterClasses;
        const char* message;
    } cases[] = {
        {"no digit set", false, true, 337, 36,
         "ERROR >> File \"DigitsFa.MCS\" could not be loaded."},
        {"no letter set", true, false, 337, 36,
         "ERROR >> File \"CharsFa.MCS\" could not be loaded."},
        {"digit members take 100 inputs", true, true, 100, 36,
         "ERROR >> File \"DigitsFa.MCS\": member 1 takes 100 inputs, the features give 337."},
        {"letter members give 10 outputs", true, true, 337, 10,
         "ERROR >> File \"CharsFa.MCS\": member 1 gives 10 outputs, the label table has 36 "
         "classes."},
    };
    for (const Case& c : cases) {
        const test::CTempDir dir("reader");
        WriteSets(dir / "m", 4, 1, c.inputs, c.letterClasses);
        if (!c.digits) fs::remove(dir / "m" / kDigitsSetFile);
        if (!c.letters) fs::remove(dir / "m" / kCharsSetFile);
        tavrix::test::CErrorCapture errors;
        CPageReader reader;
        EXPECT_EQ(tavrix::test::ThrownText<tavrix::CModelSetError>(
                      [&] { reader.Load({(dir / "m").string()}); }),
                  c.message)
            << c.name;
        EXPECT_FALSE(reader.Loaded()) << c.name;
        // The failing set is emptied; after a digit failure the letters are not even opened.
        EXPECT_EQ(reader.Set(EReadCommand::Characters).m_nMembers, 0) << c.name;
        if (c.inputs != 337) {
            EXPECT_EQ(reader.Set(EReadCommand::Digits).m_nMembers, 0) << c.name;
        }
    }
}

// Two readers on sets from different directories read the same page each with its own
// sets, labels and noise threshold.
TEST(PageReader, ReadersWithDifferentSetsGiveTheirOwnAnswers) {
    const test::CTempDir dir("reader");
    WriteSets(dir / "a", 4, 1);
    WriteSets(dir / "b", 7, 35);
    CPageReader a, b;
    ASSERT_NO_THROW(a.Load({(dir / "a").string()}));
    ASSERT_NO_THROW(
        b.LoadFiles((dir / "b" / kDigitsSetFile).string(), (dir / "b" / kCharsSetFile).string()));
    struct Case {
        const CPageReader* reader;
        EReadCommand command;
        int classIndex;
        const char* label;
    } cases[] = {
        {&a, EReadCommand::Digits, 4, "\u0664"},
        {&b, EReadCommand::Digits, 7, "\u0667"},
        {&a, EReadCommand::Characters, 1, "\u0628"},
        {&b, EReadCommand::Characters, 35, "\u0640\u0647"},
    };
    for (const Case& c : cases) {
        CPageImage page = BlockAndSpeck();
        SPageResult result;
        ASSERT_NO_THROW(c.reader->Read(c.command, page, result));
        ASSERT_EQ(result.regions.size(), 2u);
        const tavrix::SRegionResult& block = result.regions[0];
        EXPECT_FALSE(block.noise);
        EXPECT_EQ(block.region.pixels, 16);
        EXPECT_EQ(block.classIndex, c.classIndex);
        EXPECT_STREQ(block.label, c.label);
        // One member: the combined outputs are its outputs, 0.1 but 0.8 at the winner,
        // give or take the logistic's rounding; confidence 0.8 * 0.7 * 0.9.
        ASSERT_EQ(block.outputs.size(), std::size_t(c.command == EReadCommand::Digits ? 10 : 36));
        EXPECT_NEAR(block.outputs[std::size_t(c.classIndex)], 0.8, 1e-12);
        EXPECT_NEAR(block.confidence, 0.8 * 0.7 * 0.9, 1e-12);
        EXPECT_TRUE(result.regions[1].noise);
        EXPECT_EQ(result.regions[1].label, nullptr);
    }
}

// A read that runs out of memory part way (here: the copy of a region to classify, 30 x 30
// bytes, cannot be had) is a failed read with its message, and gives no regions at all:
// not the regions it happened to get, classified from whatever the step was left with.
TEST(PageReader, AReadThatRunsOutOfMemoryGivesNoResultsAndAnError) {
    const test::CTempDir dir("reader");
    WriteSets(dir / "m", 4, 1);
    CPageReader reader;
    ASSERT_NO_THROW(reader.Load({(dir / "m").string()}));
    // The fixed level, which keeps the lone speck as a region of its own.
    SReadOptions fixed;
    fixed.threshold = {EThresholdMode::Fixed, 180};
    {
        CPageImage page = BlockOnPage(100, 80, 30);
        SPageResult result;
        ASSERT_NO_THROW(reader.Read(EReadCommand::Digits, page, result, fixed));
        ASSERT_EQ(result.regions.size(), 2u);  // the block and the speck, read whole
    }
    tavrix::test::CErrorCapture errors;
    CPageImage page = BlockOnPage(100, 80, 30);
    SPageResult result;
    bool read = true;
    std::string thrown;
    t_failArraysOf = 30 * 30;
    t_failedArrays = 0;
    try {
        reader.Read(EReadCommand::Digits, page, result, fixed);
    } catch (const std::exception& e) {
        read = false;
        thrown = e.what();
    }
    t_failArraysOf = 0;
    ASSERT_GT(t_failedArrays, 0) << "the read never asked for the region's copy";
    EXPECT_FALSE(read);
    EXPECT_TRUE(result.regions.empty());
    EXPECT_TRUE(result.lines.empty());
    EXPECT_FALSE(errors.messages.empty() && thrown.empty()) << "the failure was not told";
}

// A feature extractor whose list of types cannot be had (its two bytes refused, as when
// memory runs out as a read starts on a worker thread) throws the out-of-memory error: it
// used to write the types through the null array of the failed vector and crash.
TEST(PageReader, AnExtractorWhoseTypesCannotBeHadThrows) {
    t_failArraysOf = 2;
    t_failedArrays = 0;
    EXPECT_THROW(CFeatureExtractor({1, 12}, 2.0f), COutOfMemoryError);
    EXPECT_THROW(CVector<unsigned char>(2), COutOfMemoryError);
    t_failArraysOf = 0;
    EXPECT_GT(t_failedArrays, 0);
    EXPECT_NO_THROW(CFeatureExtractor({1, 12}, 2.0f));
}

// Noise regions are never classified and so never rejected, whatever the rejection level;
// the classified region below the level is.
TEST(PageReader, NoiseIsNotRejected) {
    const test::CTempDir dir("reader");
    WriteSets(dir / "m", 4, 1);
    CPageReader reader;
    ASSERT_NO_THROW(reader.Load({(dir / "m").string()}));
    for (const double level : {0.6, 0.9, 1.0}) {
        SReadOptions options;
        options.rejectBelow = level;
        CPageImage page = BlockAndSpeck();
        SPageResult result;
        ASSERT_NO_THROW(reader.Read(EReadCommand::Digits, page, result, options));
        ASSERT_EQ(result.regions.size(), 2u);
        EXPECT_FALSE(result.regions[0].noise);
        EXPECT_TRUE(result.regions[0].rejected) << level;  // confidence 0.504
        EXPECT_TRUE(result.regions[1].noise);
        EXPECT_FALSE(result.regions[1].rejected) << level;
    }
}

// The reader takes a set's feature list only when it is one it can compute and it gives what
// the first member reads; otherwise its own list (types 1 and 12, 337 values) stays and the
// set check decides. A set of networks alone without a list reads the grid alone only when
// its networks read nothing before the grid.
TEST(PageReader, ASetsFeatureListIsTakenOnlyWhenItFits) {
    const test::CTempDir dir("reader");
    const std::vector<std::string> digits(kDigitLabels, kDigitLabels + 10);
    const std::vector<SConstantMember> member = Answering(10, 4);
    const auto networks = [&](const std::string& name, int offset) {
        CMCS set;
        auto net = std::make_unique<CConvNet>();
        EXPECT_TRUE(net->Create({{1}, 1, 10, offset}));
        net->SetError(0.1);
        net->SetWeight(1.0);
        EXPECT_TRUE(set.AddMember(std::move(net)));
        set.SetLabels(digits);
        EXPECT_NO_THROW(set.SaveSet((dir / name).string()));
        return (dir / name).string();
    };
    const auto perceptrons = [&](const std::string& name, int inputs,
                                 const std::vector<unsigned char>& types) {
        EXPECT_TRUE(WriteConstantSet((dir / name).string(), inputs, member, digits, types));
        return (dir / name).string();
    };
    const struct {
        const char* what;
        std::string path;
        std::string error;  // a piece of it, or "" for a set that loads
        std::vector<unsigned char> types;
    } cases[] = {
        {"its own list, fitting", perceptrons("own.MCS", 81, {1}), "", {1}},
        {"a type past the last (22)", perceptrons("t22.MCS", 337, {22}), "", {1, 12}},
        {"a type past the last with the member's count",
         perceptrons("t22b.MCS", 81, {22}), "takes 81 inputs, the features give 337", {1, 12}},
        {"the last type (21)", perceptrons("t21.MCS", FeatureValueCount(21), {21}), "", {21}},
        {"a list that is not what the member reads", perceptrons("wrong.MCS", 337, {1}), "",
         {1, 12}},
        {"networks reading the grid alone", networks("grid.MCS", 0), "", {}},
        {"networks reading 337 values before the grid", networks("offset.MCS", 337), "",
         {1, 12}},
        {"networks reading 81 values before the grid", networks("offset81.MCS", 81),
         "reads its grid after 81 feature values, the features give 337", {1, 12}},
    };
    for (const auto& c : cases) {
        tavrix::test::CErrorCapture errors;
        CPageReader reader;
        std::string error;
        try {
            reader.LoadSet(EReadCommand::Digits, c.path);
        } catch (const CModelSetError& e) {
            error = e.what();
        }
        if (c.error.empty())
            EXPECT_EQ(error, "") << c.what;
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        if (!c.error.empty()) continue;
        EXPECT_EQ(reader.Setup(EReadCommand::Digits).featureTypes, c.types) << c.what;
        CPageImage page = BlockAndSpeck();
        SPageResult result;
        EXPECT_NO_THROW(reader.Read(EReadCommand::Digits, page, result)) << c.what;
        EXPECT_EQ(result.regions.size(), 2u) << c.what;
    }
}
