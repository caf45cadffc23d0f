// Picture and text dumps: the grey mapping of each display mode, read back from the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Errors.h"
#include "core/PageImage.h"
#include "diagnostics/Dumps.h"
#include "tests/support/PageLoad.h"
#include "tests/support/TempDir.h"

using namespace tavrix;

namespace fs = std::filesystem;

namespace {

// A file of the program's own temporary directory, which goes when the program ends.
fs::path Temp(const std::string& name) {
    // Built on the first call and shared by later ones, so two uses of one name mean the same
    // file.
    static const tavrix::test::CTempDir dir("dump");
    return dir / name;
}

// Reads the first row back through the page loader and takes one channel, which is enough for a
// grey picture. The file is then deleted, so the next case under the same name cannot pass on an
// old picture.
std::vector<int> GreyRow(const fs::path& file) {
    CPageImage img;
    EXPECT_EQ(tavrix::test::LoadError(img, file.string()), "");
    std::vector<int> out;
    for (std::uint32_t x = 0; x < img.GetWidth(); ++x) out.push_back(img.GetPixelColor(x, 0)[0]);
    fs::remove(file);
    return out;
}

}  // namespace

TEST(SaveAsPicture, GreyMappingPerDisplayMode) {
    CMatrix<unsigned char> bytes;
    bytes.init(1, 4, true, 0);
    bytes(0, 1) = 1, bytes(0, 2) = 100, bytes(0, 3) = 255;
    struct Case {
        int mode;
        std::vector<int> expected;
    } byteCases[] = {
        {0, {255, 0, 99, 254}},  // v - 1 modulo 256
        {1, {0, 1, 100, 255}},   // as they are
        {-1, {0, 1, 100, 255}},  // stretched from 0 to 255
    };
    // The modes share the same four cells: 0, 1, 100 and 255. In mode 0 the cell 0 wraps round to
    // 255; in mode -1 the cells already span 0 to 255, so stretching leaves them alone.
    for (const Case& c : byteCases) {
        bytes.m_nImageType = c.mode;
        const fs::path file = Temp("bytes.png");
        ASSERT_NO_THROW(saveAsPicture(bytes, file.string()));
        EXPECT_EQ(GreyRow(file), c.expected) << "mode " << c.mode;
    }

    CMatrix<double> binary;  // a 0/1 matrix stretched: 1 black, 0 white
    binary.init(1, 3, true);
    binary(0, 1) = 1;
    binary.m_nImageType = -1;
    const fs::path file = Temp("double.bmp");
    ASSERT_NO_THROW(saveAsPicture(binary, file.string()));
    EXPECT_EQ(GreyRow(file), (std::vector<int>{255, 0, 255}));

    // Here the stretch runs upwards, unlike the 0/1 matrix: -2 becomes 0, 2 becomes 255, and 0
    // falls at 2 / 4 of 255 = 127.5, which is cut to 127.
    CMatrix<float> ramp;
    ramp.init(1, 3);
    ramp(0, 0) = -2, ramp(0, 1) = 0, ramp(0, 2) = 2;
    ramp.m_nImageType = -1;
    const fs::path tif = Temp("float.tif");
    ASSERT_NO_THROW(saveAsPicture(ramp, tif.string()));
    EXPECT_EQ(GreyRow(tif), (std::vector<int>{0, 127, 255}));

    CMatrix<unsigned char> empty;
    EXPECT_THROW(saveAsPicture(empty, Temp("empty.png").string()), tavrix::CTavrixError);
}

TEST(SaveAsText, RowsAndFormats) {
    CMatrix<unsigned char> bytes;
    bytes.init(2, 3, true, 7);
    bytes(1, 2) = 0;
    const fs::path file = Temp("bytes.txt");
    ASSERT_NO_THROW(saveAsText(bytes, file.string()));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // The default format puts a space after each value, the last in the row included.
    EXPECT_EQ(text.str(), "7 7 7 \n7 7 0 \n");
    fs::remove(file);

    CMatrix<float> f;
    f.init(1, 2);
    f(0, 0) = 0.5f, f(0, 1) = -1.25f;
    // The separator belongs to the format, so the row ends in a comma. Both values are exact in
    // binary, so four decimals show them without rounding.
    ASSERT_NO_THROW(saveAsText(f, file.string(), "%.4f,"));
    std::ifstream in2(file);
    std::stringstream text2;
    text2 << in2.rdbuf();
    EXPECT_EQ(text2.str(), "0.5000,-1.2500,\n");
    fs::remove(file);
    EXPECT_THROW(saveAsText(bytes, "/nonexistent-dir/x.txt"), tavrix::COutputError);
}
