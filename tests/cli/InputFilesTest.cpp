// Input files end to end. PDF: a PDF of the shipped sample pages, written here with
// Leptonica's PDF writer, reads as the same records as the pages themselves; PDFs that
// cannot be read (damaged, encrypted with a password, without a page) give an error record
// each, exit 3, and the inputs after them are still read. Photos: a phone's JPEG, stored
// turned with an EXIF tag saying so, reads as the upright page. TIFF: every page of a file
// whose directories are damaged gets a record.
#define POINTERHOLDER_TRANSITION 4
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <vector>

#include "support/Programs.h"
#include "support/TiffEntries.h"

namespace fs = std::filesystem;
using tavrix::test::SRun;

namespace {

const fs::path kSamples = fs::path(TAVRIX_SOURCE_DIR) / "samples";
const char* const kPages[] = {"digits-page-1.png", "digits-page-2.png", "letters-page-1.png"};

class PdfInput : public tavrix::test::CTestDirectory {
  protected:
    SRun Run(const std::string& args) { return tavrix::test::RunProgram(m_dir, TAVRIX_EXE, args); }

    // The sample pages as one PDF at res dots an inch (the writer's default encoding: G4
    // for these bilevel pages).
    fs::path WritePdf(const std::string& name, int res) {
        PIXA* pixa = pixaCreate(3);
        for (const char* page : kPages)
            pixaAddPix(pixa, pixRead((kSamples / page).c_str()), L_INSERT);
        const fs::path path = m_dir / name;
        EXPECT_EQ(pixaGetCount(pixa), 3);
        EXPECT_EQ(pixaConvertToPdf(pixa, res, 1.0, L_DEFAULT_ENCODE, 0, "pages", path.c_str()), 0);
        pixaDestroy(&pixa);
        return path;
    }

    // A copy of the PDF at from encrypted with the user password user.
    fs::path Encrypt(const fs::path& from, const std::string& name, const char* user) {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(from.c_str());
        const fs::path path = m_dir / name;
        QPDFWriter writer(pdf, path.c_str());
        writer.setR6EncryptionParameters(user, "owner", true, true, true, true, true, true,
                                         qpdf_r3p_full, true);
        writer.write();
        return path;
    }

    // A sample page as a phone would take it: blue ink on cream paper, in colour, JPEG.
    // turn: stored a quarter turn counter-clockwise, with EXIF orientation 6 (turn it a
    // quarter clockwise to show it).
    fs::path Photo(const std::string& name, bool turn) {
        PIX* page = pixRead((kSamples / kPages[0]).c_str());
        PIX* colour = pixCreate(pixGetWidth(page), pixGetHeight(page), 32);
        for (int y = 0; y < int(pixGetHeight(page)); ++y)
            for (int x = 0; x < int(pixGetWidth(page)); ++x) {
                l_uint32 ink = 0, rgb = 0;
                pixGetPixel(page, x, y, &ink);
                if (ink)
                    composeRGBPixel(30, 40, 140, &rgb);
                else
                    composeRGBPixel(245, 235, 210, &rgb);
                pixSetPixel(colour, x, y, rgb);
            }
        PIX* stored = turn ? pixRotate90(colour, -1) : pixClone(colour);
        l_uint8* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(pixWriteMemJpeg(&data, &size, stored, 90, 0), 0);
        std::string bytes(reinterpret_cast<char*>(data), size);
        lept_free(data);
        for (PIX* p : {page, colour, stored}) pixDestroy(&p);
        if (turn) {
            // APP1 after the start of image: "Exif", then a big-endian TIFF block of one
            // directory with one entry, Orientation (0x0112, SHORT) = 6.
            const std::string exif(
                "\xFF\xE1\x00\x22"
                "Exif\0\0"
                "MM\0\x2A\0\0\0\x08"
                "\0\x01"
                "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0"
                "\0\0\0\0",
                36);
            bytes.insert(2, exif);
        }
        return WriteText(name, bytes);
    }

    fs::path WriteText(const std::string& name, const std::string& text) {
        std::ofstream(m_dir / name, std::ios::binary) << text;
        return m_dir / name;
    }

    // The records of a --json run, each without the fields naming its input.
    static std::vector<nlohmann::json> Records(const std::string& out) {
        std::vector<nlohmann::json> records;
        for (const std::string& line : tavrix::Lines(out)) {
            nlohmann::json r = nlohmann::json::parse(line);
            r.erase("image");
            r.erase("page");
            records.push_back(std::move(r));
        }
        return records;
    }
};

}  // namespace

TEST_F(PdfInput, EveryPageReadsAsThePictureItWasMadeFrom) {
    std::vector<nlohmann::json> alone;
    for (const char* page : kPages) {
        const SRun run = Run("digits --json '" + (kSamples / page).string() + "'");
        ASSERT_EQ(run.code, 0) << run.err;
        alone.push_back(Records(run.out).at(0));
    }
    // 300 dpi, and 97 dpi, whose page box Leptonica rounds to whole points.
    for (const int res : {300, 97}) {
        const fs::path pdf = WritePdf("pages-" + std::to_string(res) + ".pdf", res);
        const SRun run = Run("digits --json " + pdf.filename().string());
        ASSERT_EQ(run.code, 0) << run.err;
        const std::vector<std::string> lines = tavrix::Lines(run.out);
        ASSERT_EQ(lines.size(), 3u) << run.out;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(nlohmann::json::parse(lines[k])["page"], k + 1) << lines[k];
        EXPECT_EQ(Records(run.out), alone) << res;
    }
    // regions reads the first page, as of a multi-page TIFF.
    const SRun regions = Run("regions pages-300.pdf");
    ASSERT_EQ(regions.code, 0) << regions.err;
    EXPECT_EQ(regions.out, Run("regions '" + (kSamples / kPages[0]).string() + "'").out);
    // The text output heads every page as a multi-page file's.
    const SRun text = Run("digits pages-300.pdf");
    EXPECT_NE(text.out.find("==> pages-300.pdf (page 3) <=="), std::string::npos) << text.out;
    // An encrypted PDF that opens without a password reads as the plain one.
    const fs::path open = Encrypt(m_dir / "pages-300.pdf", "open.pdf", "");
    EXPECT_EQ(Records(Run("digits --json open.pdf").out), alone);
    // PDFs read on several threads at once give the records of one thread.
    const std::string many = " pages-300.pdf pages-97.pdf open.pdf pages-300.pdf";
    const SRun one = Run("digits --json --jobs 1" + many),
               four = Run("digits --json --jobs 4" + many);
    ASSERT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(four.out, one.out);
    EXPECT_EQ(tavrix::Lines(one.out).size(), 12u);
    // --dpi sets the resolution: the 300-dpi pages at 150 dpi are half as wide.
    const SRun half = Run("digits --json --dpi 150 pages-300.pdf");
    ASSERT_EQ(half.code, 0) << half.err;
    const auto first = nlohmann::json::parse(tavrix::Lines(half.out).at(0));
    EXPECT_EQ(first["width"], 460);
    EXPECT_EQ(first["height"], 500);
}

TEST_F(PdfInput, AnUnreadablePdfIsAnErrorRecordAndTheOtherInputsAreRead) {
    const fs::path good = WritePdf("good.pdf", 300);
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    struct SCase {
        std::string name, message;
    } cases[] = {
        {WriteText("garbage.pdf", "%PDF-1.4\nno objects at all\n").filename(), "damaged"},
        {WriteText("cut.pdf", bytes.substr(0, 1500)).filename(), "damaged"},
        {Encrypt(good, "locked.pdf", "secret").filename(), "encrypted"},
        {WriteText("empty.pdf",
                   "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                   "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
                   "trailer\n<< /Root 1 0 R >>\n%%EOF\n")
             .filename(),
         "no page"},
    };
    const std::string after = (kSamples / kPages[0]).string();
    for (const SCase& c : cases) {
        const SRun run = Run("digits --json " + c.name + " '" + after + "'");
        EXPECT_EQ(run.code, 3) << c.name;
        const std::vector<std::string> lines = tavrix::Lines(run.out);
        ASSERT_EQ(lines.size(), 2u) << c.name << run.out;
        const auto record = nlohmann::json::parse(lines[0]);
        EXPECT_EQ(record["image"], c.name);
        EXPECT_EQ(record["error"]["kind"], "unreadable image") << c.name;
        EXPECT_NE(record["error"]["message"].get<std::string>().find(c.message), std::string::npos)
            << c.name << ": " << record;
        EXPECT_FALSE(nlohmann::json::parse(lines[1]).contains("error")) << c.name;
        EXPECT_NE(run.err.find(c.name), std::string::npos) << run.err;
    }
}

using PhotoInput = PdfInput;

TEST_F(PhotoInput, AJpegStoredTurnedWithItsExifTagReadsAsTheUprightPage) {
    Photo("upright.jpg", false);
    Photo("turned.jpg", true);
    const SRun upright = Run("digits --json upright.jpg"), turned = Run("digits --json turned.jpg");
    ASSERT_EQ(upright.code, 0) << upright.err;
    ASSERT_EQ(turned.code, 0) << turned.err;
    EXPECT_EQ(Records(turned.out), Records(upright.out));
    // And as the sample page itself reads.
    const SRun page = Run("digits --json '" + (kSamples / kPages[0]).string() + "'");
    EXPECT_EQ(Records(turned.out), Records(page.out));
}

using DamagedTiff = PdfInput;

// A TIFF of five pages, one of them damaged in the middle: every page gets a record, the
// pages after a damaged one are read when the file lets them be found, and a chain of
// directories that breaks ends in a record saying so, never in silence (exit 3 each time).
TEST_F(DamagedTiff, EveryPageGetsARecordAndABrokenChainSaysSo) {
    std::vector<std::string> pages;
    for (int k = 0; k < 5; ++k) pages.push_back((kSamples / kPages[k % 3]).string());
    std::string list;
    for (const std::string& p : pages) list += p + "\n";
    WriteText("pages.txt", list);
    // The five pages alone, for their records.
    const SRun alone = Run("digits --json --files-from pages.txt");
    ASSERT_EQ(alone.code, 0) << alone.err;
    const std::vector<nlohmann::json> want = Records(alone.out);
    // The TIFF, written by Leptonica.
    PIXA* pixa = pixaCreate(5);
    for (const std::string& p : pages) pixaAddPix(pixa, pixRead(p.c_str()), L_INSERT);
    ASSERT_EQ(pixaWriteMultipageTiff((m_dir / "five.tif").c_str(), pixa), 0);
    pixaDestroy(&pixa);
    std::ifstream in(m_dir / "five.tif", std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    const std::vector<std::uint32_t> dirs = tavrix::test::TiffDirectories(good);
    ASSERT_EQ(dirs.size(), 5u);

    struct SCase {
        const char* name;
        std::string bytes;
        std::vector<int> read;  // the pages read (from 1), the others are error records
        std::size_t records;
        const char* message;  // of the first error record
    };
    std::string noWidth = good, manyEntries = good, nextPastEnd = good;
    ASSERT_TRUE(tavrix::test::SetTag(noWidth, dirs[2], 256, 0));
    tavrix::test::PutLe(manyEntries, dirs[2], 2, 0xFFFF);
    tavrix::test::PutLe(nextPastEnd, tavrix::test::NextOffsetAt(good, dirs[2]), 4,
                        std::uint32_t(good.size() + 100));
    const SCase cases[] = {
        {"no-width.tif", noWidth, {1, 2, 4, 5}, 5, "no pixels"},
        {"many-entries.tif",
         manyEntries,
         {1, 2},
         3,
         "the rest of the file cannot be read: the directory of page 3 runs past the end"},
        {"next-past-end.tif",
         nextPastEnd,
         {1, 2, 3},
         4,
         "the rest of the file cannot be read: the directory of page 4 lies past the end"},
    };
    for (const SCase& c : cases) {
        WriteText(c.name, c.bytes);
        const SRun run = Run(std::string("digits --json ") + c.name);
        EXPECT_EQ(run.code, 3) << c.name;
        const std::vector<std::string> lines = tavrix::Lines(run.out);
        ASSERT_EQ(lines.size(), c.records) << c.name << "\n" << run.out;
        bool first = true;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            nlohmann::json r = nlohmann::json::parse(lines[k]);
            EXPECT_EQ(r["page"], k + 1) << c.name;
            const bool read = std::find(c.read.begin(), c.read.end(), int(k + 1)) != c.read.end();
            EXPECT_EQ(!r.contains("error"), read) << c.name << " page " << k + 1;
            if (!read && first) {
                EXPECT_NE(r["error"]["message"].get<std::string>().find(c.message),
                          std::string::npos)
                    << c.name << ": " << r;
                first = false;
            }
            r.erase("image");
            r.erase("page");
            if (read) EXPECT_EQ(r, want[k]) << c.name << " page " << k + 1;
        }
    }
}

// A page turned by the PDF's /Rotate (a quarter clockwise) reads as the picture turned so.
TEST_F(PdfInput, APageTurnedByThePdfReadsAsThePictureTurned) {
    PIX* page = pixRead((kSamples / kPages[2]).c_str());
    PIX* turned = pixRotate90(page, 1);
    ASSERT_EQ(pixWrite((m_dir / "turned.png").c_str(), turned, IFF_PNG), 0);
    l_uint8* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(pixWriteMemPdf(&data, &size, page, 300, "page"), 0);
    for (PIX* p : {page, turned}) pixDestroy(&p);
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("page", reinterpret_cast<const char*>(data), size);
    QPDFObjectHandle first = pdf.getAllPages().at(0);
    first.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
    const fs::path out = m_dir / "turned.pdf";  // the writer keeps the name's pointer
    QPDFWriter writer(pdf, out.c_str());
    writer.write();
    lept_free(data);
    const SRun want = Run("letters --json turned.png"), got = Run("letters --json turned.pdf");
    ASSERT_EQ(got.code, 0) << got.err;
    EXPECT_EQ(Records(got.out), Records(want.out));
    EXPECT_EQ(Records(got.out).at(0)["width"], 1080);
}
