// Tests of the sample-file readers: hand-built records of both layouts with known images,
// encode/decode round trips, a table of damaged files that must each stop with a message
// naming the record and field, and (when present) the real dataset files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Error.h"
#include "tests/support/TestData.h"
#include "tests/training/Pixels.h"
#include "training/SampleFile.h"

namespace tavrix {
namespace {

using test::FromPixels;
using test::Pixels;

using Bytes = std::vector<std::uint8_t>;

// Builds small sample files in memory, with the byte that matters at a known offset, and checks
// what the parsers make of them. Put32 stores header numbers low byte first and does not grow the
// vector, so the header must already have its full size. The two Hand functions return valid
// files, which the tests parse as they are or after one entry of kDamages has altered them. Those
// entries address bytes by position, digit records from 1024 and letter records from 1280, so a
// change to a builder means checking every offset in the table.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = std::uint8_t(v >> (8 * k));
}

// A digit file of two records written byte by byte: label 3, 4 x 2, rows ".##." and "#..#"
// (runs 1 2 1 / 0 1 2 1); label 7, 3 x 1, row "###" (runs 0 3).
Bytes HandDigitFile() {
    // Bytes 4 and 5 stay zero here, so each record carries its own width and height. The total
    // stands at 6 and the count of label k at 10 + 4 * k.
    Bytes b(1024, 0);
    Put32(b, 6, 2);
    Put32(b, 10 + 4 * 3, 1);
    Put32(b, 10 + 4 * 7, 1);
    // Mark, label, width, height, a two-byte run count, then the runs. Every row starts with a
    // background run, so one that begins with ink opens with a zero: "#..#" is 0 1 2 1. The record
    // takes 13 bytes, which puts the next one at 1037.
    const Bytes r1 = {0xFF, 3, 4, 2, 7, 0, 1, 2, 1, 0, 1, 2, 1};
    const Bytes r2 = {0xFF, 7, 3, 1, 2, 0, 0, 3};
    b.insert(b.end(), r1.begin(), r1.end());
    b.insert(b.end(), r2.begin(), r2.end());
    return b;
}

// A letter file (64 slots) of one record: label 33, 3 x 2, rows "#.#" and ".#." (runs
// 0 1 1 1 / 1 1 1), stored count two less than the seven run bytes.
Bytes HandLetterFile(int storedCount = 5) {
    // The label table has 64 four-byte slots, so the first record starts at 1024 + 256 = 1280.
    Bytes b(1024 + 4 * 64, 0);
    const char magic[] = "CDB 5.0";
    std::copy(magic, magic + 7, b.begin());
    Put32(b, 15, 1);
    b[19] = 64;
    Put32(b, 21 + 4 * 33, 1);
    // The offsets the damages use: label at 2, width at 6, height at 8, stored count at 10, and
    // the runs from 12.
    const Bytes r = {0xFF, 0xFF, 33, 0, 0, 0, 3, 0, 2, 0, std::uint8_t(storedCount),
                     0,    0,    1,  1, 1, 1, 1, 1};
    b.insert(b.end(), r.begin(), r.end());
    return b;
}

TEST(SampleFile, ReadsHandBuiltDigitRecords) {
    const auto s = ParseDigitSamples(HandDigitFile(), "hand");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].nLabel, 3);
    EXPECT_EQ(Pixels(s[0].image), ".##./#..#/");
    EXPECT_EQ(s[1].nLabel, 7);
    EXPECT_EQ(Pixels(s[1].image), "###/");
    EXPECT_EQ(DetectSampleLayout(HandDigitFile()), ESampleLayout::Digits);
}

TEST(SampleFile, ReadsHandBuiltLetterRecordWhateverCountConvention) {
    for (int stored : {5, 7}) {  // two less than the run bytes (as the dataset), or exact
        const auto s = ParseLetterSamples(HandLetterFile(stored), "hand");
        ASSERT_EQ(s.size(), 1u) << stored;
        EXPECT_EQ(s[0].nLabel, 33);
        EXPECT_EQ(Pixels(s[0].image), "#.#/.#./");
    }
    EXPECT_EQ(DetectSampleLayout(HandLetterFile()), ESampleLayout::Letters);
}

// A nonzero height and width in the header hold for the whole file, so the run count follows the
// label directly, here 5 for the runs 0 1 1 0 2.
TEST(SampleFile, FixedSizeDigitHeaderOmitsRecordSizes) {
    Bytes b(1024, 0);
    b[4] = 2;  // height
    b[5] = 2;  // width
    Put32(b, 6, 1);
    Put32(b, 10 + 4 * 5, 1);
    const Bytes r = {0xFF, 5, 5, 0, 0, 1, 1, 0, 2};  // runs 0 1 1 -> "#.", 0 2 -> "##"
    b.insert(b.end(), r.begin(), r.end());
    const auto s = ParseDigitSamples(b, "fixed");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(Pixels(s[0].image), "#./##/");
}

TEST(SampleFile, EncodersRoundTripWideRowsAndBothLayouts) {
    std::vector<SSample> samples(3);
    samples[0].nLabel = 1;
    samples[0].image = FromPixels({"#..#", "....", "####"});
    samples[1].nLabel = 9;
    samples[1].image.init(2, 300, true, 1);  // ink runs longer than 255 are split
    samples[1].image(0, 299) = 0;
    samples[2].nLabel = 0;
    samples[2].image = FromPixels({"."});
    std::vector<const SSample*> ptrs;
    for (auto& s : samples) ptrs.push_back(&s);

    // The 300-pixel sample is left out because a digit record keeps its width in one byte; the
    // last check of this test expects the encoder to refuse it.
    const Bytes digits = EncodeDigitSamples({ptrs[0], ptrs[2]});
    const auto d = ParseDigitSamples(digits, "digits");
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(Pixels(d[0].image), Pixels(samples[0].image));
    EXPECT_EQ(d[1].nLabel, 0);

    const Bytes letters = EncodeLetterSamples({ptrs[0], ptrs[1]});
    const auto l = ParseLetterSamples(letters, "letters");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].nLabel, 9);
    EXPECT_EQ(Pixels(l[1].image), Pixels(samples[1].image));
    // Encoding the parsed samples again must give the same bytes, which also catches a loss that
    // comparing labels and pixels would miss.
    EXPECT_EQ(EncodeLetterSamples({&l[0], &l[1]}), letters);
    EXPECT_THROW(EncodeDigitSamples({ptrs[1]}), CTavrixError);  // 300 wide
}

// One way to spoil a valid file. The lambdas capture nothing, so they convert to the plain
// function pointer.
struct SDamage {
    const char* name;
    bool letters;
    void (*damage)(Bytes&);
    const char* expected;  // a part of the message
};

const SDamage kDamages[] = {
    {"short header", false, [](Bytes& b) { b.resize(1000); }, "header"},
    {"image type", false, [](Bytes& b) { b[522] = 1; }, "image type 1"},
    {"count sum", false, [](Bytes& b) { Put32(b, 6, 3); }, "add up to 2"},
    {"huge count", false,
     [](Bytes& b) {
         // The label counts still add up, 0x7FFFFFFF - 2 + 1 + 1 = 0x7FFFFFFF, so the sum check
         // passes and the comparison with the file size has to stop the parser.
         Put32(b, 6, 0x7FFFFFFF);
         Put32(b, 10, 0x7FFFFFFF - 2);
     },
     "cannot fit"},
    {"record mark", false, [](Bytes& b) { b[1024 + 13] = 0xFE; },
     "record 1 (offset 1037): record mark"},
    {"label range", false, [](Bytes& b) { b[1024 + 1] = 200; },
     "record 0 (offset 1024): label 200"},
    {"zero width", false, [](Bytes& b) { b[1024 + 2] = 0; }, "record 0 (offset 1024): empty image"},
    {"run past width", false, [](Bytes& b) { b[1024 + 7] = 4; }, "passes the width 4"},
    {"count too large", false, [](Bytes& b) { b[1024 + 4] = 8; }, "record says 8"},
    {"count too small", false, [](Bytes& b) { b[1024 + 4] = 6; }, "end inside row 1"},
    {"truncated runs", false, [](Bytes& b) { b.pop_back(); }, "record 1"},
    {"trailing bytes", false, [](Bytes& b) { b.push_back(0); }, "1 bytes follow"},
    {"label table", false,
     [](Bytes& b) {
         // Moving the count from label 3 to label 4 keeps the sum at 2, so the error can come only
         // from comparing each label with the records read.
         Put32(b, 10 + 4 * 3, 0);
         Put32(b, 10 + 4 * 4, 1);
     },
     "count of label 3"},
    {"letter magic", true, [](Bytes& b) { b[0] = 'X'; }, "CDB 5.0"},
    {"letter short header", true, [](Bytes& b) { b.resize(10); }, "header: file ends at offset 10"},
    {"letter slots", true, [](Bytes& b) { b[19] = 200; }, "header"},
    {"letter label", true, [](Bytes& b) { b[1280 + 2] = 64; }, "label 64 is outside the 64"},
    {"letter count", true, [](Bytes& b) { b[1280 + 10] = 9; }, "record says 9"},
    {"letter mark", true, [](Bytes& b) { b[1280] = 0; }, "record mark is 0xFF00"},
    {"letter truncated", true, [](Bytes& b) { b.erase(b.end() - 2, b.end()); }, "end inside row 1"},
    {"letter huge size", true,
     [](Bytes& b) {
         // Both bytes of the width are set, giving 65535.
         b[1280 + 6] = 0xFF;
         b[1280 + 7] = 0xFF;
     },
     "larger than 2048"},
};

TEST(SampleFile, DamagedFilesStopWithAMessageNamingTheRecord) {
    for (const SDamage& d : kDamages) {
        // Each case starts from a new valid file, so damages do not add up.
        Bytes b = d.letters ? HandLetterFile() : HandDigitFile();
        d.damage(b);
        try {
            if (d.letters)
                ParseLetterSamples(b, "f.cdb");
            else
                ParseDigitSamples(b, "f.cdb");
            ADD_FAILURE() << d.name << ": no error";
        } catch (const CTavrixError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(d.expected), std::string::npos)
                << d.name << ": message \"" << what << "\" lacks \"" << d.expected << "\"";
            // A search with rfind from position 0 can match at the very start only, so this
            // requires the message to begin with the file name.
            EXPECT_EQ(what.rfind("f.cdb: ", 0), 0u) << d.name << ": " << what;
        }
    }
}

TEST(SampleFile, MissingFileIsAnError) {
    EXPECT_THROW(ReadSampleFile("/nonexistent/x.cdb"), CTavrixError);
}

TEST(SampleFile, ReadsTheDatasets) {
    struct SFile {
        const char* path;
        std::size_t count;
        int label;
        std::size_t labelCount;
    };
    const SFile files[] = {{"hoda/Train 60000.cdb", 60000, 4, 6000},
                           {"hoda/RemainingSamples.cdb", 22352, 2, 1923},
                           {"hcd/letters-train.cdb", 14164, 35, 91}};
    for (const SFile& f : files) {
        const auto path = test::DataFile(f.path);
        TAVRIX_NEED_DATA(path);
        const auto s = ReadSampleFile(path.string());
        EXPECT_EQ(s.size(), f.count) << f.path;
        // The total would still be right if labels were misread, so the samples of one label are
        // counted as well.
        std::size_t n = 0;
        for (const auto& x : s) n += x.nLabel == f.label;
        EXPECT_EQ(n, f.labelCount) << f.path;
    }
}

}  // namespace
}  // namespace tavrix
