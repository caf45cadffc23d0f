// Multi-page files: a TIFF of three different pages written here counts three pages, and
// each page decodes to the picture it was made from; other formats count one page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/Errors.h"
#include "core/MultiPageImage.h"
#include "support/TiffEntries.h"
#include "tests/support/TempDir.h"

using namespace tavrix;

namespace fs = std::filesystem;

namespace {

// A white one-bit page w x h with a black square of side `ink` at the top left.
CPageImage MakePage(int w, int h, int ink) {
    CPageImage page;
    page.Create(w, h, 1);
    // The fill covers the effective width, so the padding bits after the last pixel are set along
    // with the white ones.
    for (std::uint32_t r = 0; r < page.GetHeight(); ++r)
        std::fill_n(page.GetBits(r), page.GetEffWidth(), 0xFF);
    // Row 0 is the bottom line of the picture, so line y counted from the top lies in row height -
    // 1 - y. The leftmost pixel is the most significant bit: for x = 3 the mask is ~(0x80 >> 3) =
    // 0xEF, which turns that one pixel black and keeps its seven neighbours. Nothing checks bounds
    // here, so `ink` must not exceed either side of the page.
    for (int y = 0; y < ink; ++y)
        for (int x = 0; x < ink; ++x)
            page.GetBits(page.GetHeight() - 1 - y)[x / 8] &= std::uint8_t(~(0x80 >> (x % 8)));
    return page;
}

// The number of black pixels, counted through the colours.
int BlackPixels(const CPageImage& page) {
    int n = 0;
    // The colour goes through the palette, so the count does not depend on the depth or on which
    // bit value means black in the decoded page.
    for (std::uint32_t y = 0; y < page.GetHeight(); ++y)
        for (std::uint32_t x = 0; x < page.GetWidth(); ++x)
            n += page.GetPixelColor(x, y) == CPageImage::Rgb{0, 0, 0};
    return n;
}

class MultiPageImage : public tavrix::test::CTestDirectory {
  protected:
    // The pages of kPages written as one TIFF; its path, empty when it cannot be written.
    std::string ThreePageTiff();
};

struct SPageCase {
    int width, height, ink;
};
// Widths, heights and black counts (9, 25 and 49) all differ, so a page delivered under the wrong
// index fails each comparison. Width 17 leaves unused bits at the end of a row, while 64 fills its
// bytes exactly.
constexpr SPageCase kPages[] = {{40, 30, 3}, {64, 20, 5}, {17, 50, 7}};

}  // namespace

std::string MultiPageImage::ThreePageTiff() {
    std::vector<std::string> files;
    try {
        for (const SPageCase& c : kPages) {
            files.push_back((m_dir / ("page" + std::to_string(files.size()) + ".png")).string());
            MakePage(c.width, c.height, c.ink).Save(files.back());
        }
        const std::string tiff = (m_dir / "three.tif").string();
        WriteMultiPageTiff(files, tiff);
        return tiff;
    } catch (const CTavrixError& e) {
        ADD_FAILURE() << e.what();
        return {};
    }
}

TEST_F(MultiPageImage, EveryPageOfATiffDecodesToItsOwnPicture) {
    const std::string tiff = ThreePageTiff();
    ASSERT_FALSE(tiff.empty());

    std::ifstream in(tiff, std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(CountPageImages(tiff), 3);
    EXPECT_EQ(CountPageImages(bytes.data(), bytes.size()), 3);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        for (bool fromMemory : {false, true}) {
            CPageImage page;
            ASSERT_NO_THROW(fromMemory ? LoadPageImage(bytes.data(), bytes.size(), k, page)
                                       : LoadPageImage(tiff, k, page));
            EXPECT_EQ(page.GetWidth(), std::uint32_t(kPages[k].width));
            EXPECT_EQ(page.GetHeight(), std::uint32_t(kPages[k].height));
            EXPECT_EQ(BlackPixels(page), kPages[k].ink * kPages[k].ink);
            EXPECT_EQ(page.GetPixelColor(0, 0), (CPageImage::Rgb{0, 0, 0}));
        }
    }
    CPageImage past;
    for (int index : {3, -1}) {
        past.Create(2, 2, 1);  // a failed load leaves no picture behind
        try {
            LoadPageImage(tiff, index, past);
            ADD_FAILURE() << "page " << index << " was loaded";
        } catch (const tavrix::CImageError& e) {
            EXPECT_STREQ(e.what(), "not a picture this program can decode") << index;
        }
        EXPECT_FALSE(past.IsValid()) << index;
    }
    EXPECT_THROW(LoadPageImage((m_dir / "missing.tif").string(), 1, past), tavrix::CImageError);
}

TEST_F(MultiPageImage, OtherFormatsAreOnePageAndJunkIsNone) {
    const std::string png = (m_dir / "one.png").string();
    ASSERT_NO_THROW(MakePage(10, 10, 2).Save(png));
    EXPECT_EQ(CountPageImages(png), 1);
    CPageImage second;
    EXPECT_THROW(LoadPageImage(png, 1, second), tavrix::CImageError);

    const std::string junk = (m_dir / "junk.png").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // anything reads it. The .png name does not help: the contents decide.
    std::ofstream(junk) << "this is no picture at all";
    // Turns the outcome into text. "(counted)" matches neither expected message, so a count that
    // succeeds by mistake fails the comparison as well.
    const auto countError = [](const std::string& path) -> std::string {
        try {
            CountPageImages(path);
        } catch (const tavrix::CImageError& e) {
            return e.what();
        }
        return "(counted)";
    };
    EXPECT_EQ(countError(junk), "not an image format that can be decoded");
    EXPECT_EQ(countError((m_dir / "missing.tif").string()), "the file cannot be opened");
    // A TIFF header whose first directory lies past the end of the file.
    const std::uint8_t brokenTiff[16] = {'I', 'I', 42, 0, 0xf0, 0xff, 0xff, 0x7f};
    try {
        CountPageImages(brokenTiff, sizeof brokenTiff);
        ADD_FAILURE() << "a TIFF without a readable directory was counted";
    } catch (const tavrix::CImageError& e) {
        EXPECT_STREQ(e.what(), "the TIFF directory cannot be read");
    }
    try {
        // The error must name the page that could not be read, not the TIFF being written.
        WriteMultiPageTiff({junk}, (m_dir / "out.tif").string());
        ADD_FAILURE() << "a page that is no picture was written";
    } catch (const tavrix::CImageError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot read \"" + junk + "\"");
    }
    // The page itself is good here, so the missing target directory is what fails, and that is an
    // output error rather than an image error.
    EXPECT_THROW(WriteMultiPageTiff({png}, (m_dir / "missing" / "out.tif").string()),
                 tavrix::COutputError);
}

// The frames of one-frame GIFs joined into one GIF by the format's layout: the first file's
// header and global colour table, then each file's image descriptor with its global colour
// table as the frame's local one, and its picture data; then the trailer.
std::vector<std::uint8_t> JoinGifFrames(const std::vector<std::vector<std::uint8_t>>& files) {
    std::vector<std::uint8_t> out;
    for (const std::vector<std::uint8_t>& f : files) {
        const std::uint8_t packed = f.at(10);
        const std::size_t table = (packed & 0x80) ? std::size_t(3) << ((packed & 7) + 1) : 0;
        std::size_t at = 13 + table;
        if (out.empty()) out.assign(f.begin(), f.begin() + std::ptrdiff_t(at));
        while (f.at(at) == 0x21) {  // extensions: label, then sub-blocks up to a size of 0
            at += 2;
            while (f.at(at) != 0) at += 1 + f[at];
            ++at;
        }
        EXPECT_EQ(f.at(at), 0x2C);
        EXPECT_EQ(f.back(), 0x3B);
        out.insert(out.end(), f.begin() + std::ptrdiff_t(at), f.begin() + std::ptrdiff_t(at + 9));
        out.push_back(std::uint8_t((f[at + 9] & 0x40) | (table ? 0x80 | (packed & 7) : 0)));
        out.insert(out.end(), f.begin() + 13, f.begin() + 13 + std::ptrdiff_t(table));
        out.insert(out.end(), f.begin() + std::ptrdiff_t(at + 10), f.end() - 1);
    }
    out.push_back(0x3B);
    return out;
}

// Every frame of a GIF is a page, decoded to its own picture; a GIF cut inside a frame
// reads the frames before it and says why the rest cannot be read.
TEST_F(MultiPageImage, EveryFrameOfAGifIsAPage) {
    std::vector<std::vector<std::uint8_t>> frames;
    for (const SPageCase& c : kPages) {
        const std::string path = (m_dir / "frame.gif").string();
        ASSERT_NO_THROW(MakePage(c.width, c.height, c.ink).Save(path));
        std::ifstream in(path, std::ios::binary);
        frames.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    {
        CPageFile one(frames[0].data(), frames[0].size());
        EXPECT_EQ(one.PageCount(), 1);
        EXPECT_EQ(one.Rest(), "");
    }
    const std::vector<std::uint8_t> gif = JoinGifFrames(frames);
    const CPageFile file(gif.data(), gif.size());
    ASSERT_EQ(file.PageCount(), 3);
    EXPECT_EQ(file.Rest(), "");
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        CPageImage page;
        ASSERT_NO_THROW(file.LoadPage(k, page));
        EXPECT_EQ(page.GetWidth(), std::uint32_t(kPages[k].width));
        EXPECT_EQ(page.GetHeight(), std::uint32_t(kPages[k].height));
        EXPECT_EQ(BlackPixels(page), kPages[k].ink * kPages[k].ink);
    }
    // Cut in the middle of the last frame's picture data.
    const std::size_t last = frames[2].size();
    const CPageFile cut(gif.data(), gif.size() - last / 2);
    EXPECT_EQ(cut.PageCount(), 2);
    EXPECT_EQ(cut.Rest(), "frame 3 runs past the end of the file");
    CPageImage second;
    ASSERT_NO_THROW(cut.LoadPage(1, second));
    EXPECT_EQ(BlackPixels(second), kPages[1].ink * kPages[1].ink);
}

// A later page's own header is checked against the memory budget before that page is
// decoded: a page that declares 8192 x 8192 pixels is refused with the size it declares (a
// decode of its few bytes would fail as undecodable instead).
TEST_F(MultiPageImage, ALaterPageIsCheckedAgainstTheBudgetBeforeItsDecode) {
    const std::string tiff = ThreePageTiff();
    ASSERT_FALSE(tiff.empty());
    std::ifstream in(tiff, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::vector<std::uint32_t> dirs = tavrix::test::TiffDirectories(bytes);
    ASSERT_EQ(dirs.size(), 3u);
    ASSERT_TRUE(tavrix::test::SetTag(bytes, dirs[1], 256, 8192));
    ASSERT_TRUE(tavrix::test::SetTag(bytes, dirs[1], 257, 8192));
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::uint64_t budget = CPageImage::MemoryBudget();
    CPageImage::SetMemoryBudget(std::uint64_t(32) << 20);
    CPageFile file(data, bytes.size());
    ASSERT_EQ(file.PageCount(), 3);
    CPageImage page;
    std::string why;
    try {
        file.LoadPage(1, page);
    } catch (const CImageError& e) {
        why = e.what();
    }
    EXPECT_NE(why.find("(8192 x 8192)"), std::string::npos) << why;
    EXPECT_NE(why.find("more than the limit of 32 MiB"), std::string::npos) << why;
    EXPECT_NO_THROW(file.LoadPage(2, page));  // the page after it still decodes
    EXPECT_EQ(page.GetWidth(), 17u);
    CPageImage::SetMemoryBudget(budget);
}
