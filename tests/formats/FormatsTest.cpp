// The output formats on small hand-made page records: JSON and TSV against literal texts,
// ALTO validated with xmllint against the schema kept in tests/data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "formats/Formats.h"
#include "tests/support/TempDir.h"

using namespace tavrix;

namespace fs = std::filesystem;
using namespace tavrix::formats;

namespace {

SRegionRecord Noise(int x, int y) {
    SRegionRecord r;
    r.x = x, r.y = y, r.width = 2, r.height = 1, r.pixels = 2, r.noise = true;
    return r;
}

SRegionRecord Classified(int x, int y, int nClass, const char* label, double confidence) {
    SRegionRecord r;
    r.x = x, r.y = y, r.width = 10, r.height = 12, r.pixels = 40, r.classIndex = nClass;
    r.hasLabel = label != nullptr;
    r.label = label ? label : "";
    r.confidence = confidence;
    r.output = 0.5;
    return r;
}

SPageRecord Page(EReadCommand command, int page = 0) {
    SPageRecord p;
    p.image = "in/a b.png";
    p.page = page;
    p.command = command;
    p.models = "Digits <HODA> & co";
    p.width = 40;
    p.height = 30;
    return p;
}

const SProvenance kProvenance{"2.0.0", "Digits <HODA> & co"};

}  // namespace

TEST(Formats, JsonRecordOfPageReadFailedPageAndPageOfMultiPageFile) {
    SPageRecord read = Page(EReadCommand::Digits);
    read.threshold = "sauvola";
    read.regions = {Noise(1, 2), Classified(3, 4, 7, "\xD9\xA7", 0.25)};
    EXPECT_EQ(JsonRecord(read),
              "{\"command\":\"digits\",\"height\":30,\"image\":\"in/a b.png\","
              "\"models\":\"Digits <HODA> & co\",\"regions\":["
              "{\"class\":null,\"confidence\":null,\"height\":1,\"label\":null,\"noise\":true,"
              "\"output\":null,\"pixels\":2,\"width\":2,\"x\":1,\"y\":2},"
              "{\"class\":7,\"confidence\":0.25,\"height\":12,\"label\":\"\xD9\xA7\",\"noise\":"
              "false,\"output\":0.5,\"pixels\":40,\"width\":10,\"x\":3,\"y\":4}],"
              "\"threshold\":\"sauvola\",\"version\":\"2.0.0\",\"width\":40}");

    SPageRecord second = Page(EReadCommand::Characters, 2);
    second.regions = {Classified(0, 0, 40, nullptr, 1.0)};
    EXPECT_EQ(JsonRecord(second),
              "{\"command\":\"letters\",\"height\":30,\"image\":\"in/a b.png\","
              "\"models\":\"Digits <HODA> & co\",\"page\":2,"
              "\"regions\":[{\"class\":40,\"confidence\":1.0,\"height\":12,\"label\":null,"
              "\"noise\":false,\"output\":0.5,\"pixels\":40,\"width\":10,\"x\":0,\"y\":0}],"
              "\"version\":\"2.0.0\",\"width\":40}");

    SPageRecord failed = Page(EReadCommand::Digits);
    failed.failed = true;
    failed.errorKind = EErrorKind::MissingFile;
    failed.errorMessage = "no \"such\" file";
    EXPECT_EQ(JsonRecord(failed),
              "{\"command\":\"digits\",\"error\":{\"kind\":\"missing file\",\"message\":"
              "\"no \\\"such\\\" file\"},\"image\":\"in/a b.png\","
              "\"models\":\"Digits <HODA> & co\",\"version\":\"2.0.0\"}");
}

TEST(Formats, TextLinesOfDigitsAndLetters) {
    SPageRecord digits = Page(EReadCommand::Digits);
    digits.regions = {Classified(0, 0, 7, "\xD9\xA7", 0.9876), Noise(0, 0)};
    EXPECT_EQ(TextLines(digits),
              (std::vector<std::string>{"     7) Confidence = 0.988", "     NOISE"}));
    SPageRecord letters = Page(EReadCommand::Characters);
    // Class 0 is the first letter (one character, five spaces before it); 99 is outside.
    letters.regions = {Classified(0, 0, 0, "\xD8\xA7", 0.5), Classified(0, 0, 99, nullptr, 0.1)};
    const auto lines = TextLines(letters);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 5), "     ");
    EXPECT_EQ(lines[0].substr(7), ") Confidence = 0.500");
    EXPECT_EQ(lines[1], "     ?) Confidence = 0.100");
}

TEST(Formats, TsvHeaderAndRows) {
    SPageRecord page = Page(EReadCommand::Digits, 3);
    page.image = "a\tb.png";
    page.threshold = "normalised";
    page.regions = {Classified(3, 4, 7, "\xD9\xA7", 0.25), Noise(1, 2)};
    EXPECT_EQ(TsvHeader(kProvenance),
              "# tavrix 2.0.0; model set: Digits <HODA> & co\n"
              "image\tpage\tx\ty\twidth\theight\tpixels\tnoise\tclass\tlabel\tconfidence"
              "\tthreshold\n");
    EXPECT_EQ(TsvRows(page),
              "a%09b.png\t3\t3\t4\t10\t12\t40\t0\t7\t\xD9\xA7\t0.250000\tnormalised\n"
              "a%09b.png\t3\t1\t2\t2\t1\t2\t1\t\t\t\tnormalised\n");
    page.failed = true;
    EXPECT_EQ(TsvRows(page), "");
}

// The image cell holds the path with its bytes that are not valid UTF-8, control characters
// and "%" as %XX: one cell on one line, and percent-decoding gives back the bytes.
TEST(Formats, TsvImageCellEscapesTheBytesThatAreNotUtf8AsPercentForms) {
    struct SCase {
        std::string image, cell;
    };
    const SCase cases[] = {
        {"in/a b.png", "in/a b.png"},
        {"\xDB\xB1\xDB\xB2.png", "\xDB\xB1\xDB\xB2.png"},  // Persian digits, valid UTF-8
        {"\xF0\x9F\x98\x80.png", "\xF0\x9F\x98\x80.png"},  // four-byte sequence
        {"a\xFF\xFE.png", "a%FF%FE.png"},
        {"a\tb\nc\rd.png", "a%09b%0Ac%0Dd.png"},
        {"x\x01\x1F\x7F.png", "x%01%1F%7F.png"},
        {"50%.png", "50%25.png"},
        {"%25.png", "%2525.png"},                  // an escape-like name stays apart
        {"cut\xDB.png", "cut%DB.png"},            // a sequence cut short
        {"over\xC0\xAF.png", "over%C0%AF.png"},  // an overlong form of "/"
        {"sur\xED\xA0\x80.png", "sur%ED%A0%80.png"},  // a UTF-16 surrogate
    };
    for (const SCase& c : cases) {
        SPageRecord page = Page(EReadCommand::Digits);
        page.image = c.image;
        page.regions = {Noise(1, 2)};
        EXPECT_EQ(TsvRows(page), c.cell + "\t1\t1\t2\t2\t1\t2\t1\t\t\t\t\n") << c.image;
    }
}

namespace {

// Writes text to a file of a temporary directory and runs xmllint --schema on it; true when
// valid.
bool ValidAlto(const std::string& text) {
    const tavrix::test::CTempDir dir("alto");
    const fs::path file = dir / "alto.xml";
    std::ofstream(file) << text;
    const std::string cmd = "xmllint --noout --schema '" TAVRIX_ALTO_SCHEMA "' '" + file.string() +
                            "' >'" + (dir / "xmllint.txt").string() + "' 2>&1";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace

// A title and a label holding a tab, a newline, '"', '&', '<' and a control character, in
// each format: JSON escapes them, a TSV cell has the tab and the line break as spaces (the
// row stays one row of its columns), ALTO has them as character references and the control
// character, which XML 1.0 cannot hold, as a space.
TEST(Formats, TitlesAndLabelsWithCharactersEachFormatMustEscape) {
    const std::string odd = "t\tn\nq\"a&l<c\x01.";
    SPageRecord page = Page(EReadCommand::Characters);
    page.models = odd;
    page.regions = {Classified(3, 4, 7, odd.c_str(), 0.25)};
    const SProvenance provenance{"2.0.0", odd};

    const std::string json = JsonRecord(page);
    const std::string jsonText = "\"t\\tn\\nq\\\"a&l<c\\u0001.\"";
    EXPECT_NE(json.find("\"label\":" + jsonText), std::string::npos) << json;
    EXPECT_NE(json.find("\"models\":" + jsonText), std::string::npos) << json;

    const std::string tsvText = "t n q\"a&l<c\x01.";
    EXPECT_EQ(TsvHeader(provenance),
              "# tavrix 2.0.0; model set: " + tsvText +
                  "\nimage\tpage\tx\ty\twidth\theight\tpixels\tnoise\tclass\tlabel\tconfidence"
                  "\tthreshold\n");
    EXPECT_EQ(TsvRows(page),
              "in/a b.png\t1\t3\t4\t10\t12\t40\t0\t7\t" + tsvText + "\t0.250000\t\n");

    const std::string alto = AltoDocument({page}, provenance);
    const std::string xmlText = "t&#9;n&#10;q&quot;a&amp;l&lt;c .";
    EXPECT_NE(alto.find("<processingStepSettings>model set: " + xmlText +
                        "</processingStepSettings>"),
              std::string::npos)
        << alto;
    EXPECT_NE(alto.find("CONTENT=\"" + xmlText + "\""), std::string::npos) << alto;
    for (const char c : alto)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
    if (tavrix::test::OnPath("xmllint")) EXPECT_TRUE(ValidAlto(alto)) << alto;
}

TEST(Formats, AltoDocumentIsValidAndHoldsOneGlyphPerClassifiedRegion) {
    if (!tavrix::test::OnPath("xmllint")) GTEST_SKIP() << "no xmllint";
    SPageRecord first = Page(EReadCommand::Characters, 1);
    // A letter form with the joining mark, a confidence above 1, a class outside the table.
    first.regions = {Classified(5, 6, 32, "\xD8\xA6\xD9\x80", 1.5), Noise(0, 0),
                     Classified(20, 8, 99, nullptr, 0.125)};
    SPageRecord failed = Page(EReadCommand::Characters, 2);
    failed.failed = true;
    SPageRecord onlyNoise = Page(EReadCommand::Characters, 3);
    onlyNoise.regions = {Noise(1, 1)};
    // The pages were binarised differently: one processing step each.
    first.threshold = "180";
    onlyNoise.threshold = "normalised";
    const std::string alto = AltoDocument({first, failed, onlyNoise}, kProvenance);

    EXPECT_TRUE(ValidAlto(alto)) << alto;
    EXPECT_NE(alto.find("<fileName>in/a b.png</fileName>"), std::string::npos);
    EXPECT_NE(alto.find("<softwareVersion>2.0.0</softwareVersion>"), std::string::npos);
    EXPECT_NE(alto.find("model set: Digits &lt;HODA&gt; &amp; co"), std::string::npos);
    EXPECT_NE(alto.find("<String ID=\"p1_r0\" HPOS=\"5\" VPOS=\"6\" WIDTH=\"10\" HEIGHT=\"12\" "
                        "CONTENT=\"\xD8\xA6\xD9\x80\" WC=\"1.0000\">"),
              std::string::npos);
    EXPECT_NE(alto.find("CONTENT=\"\xD8\xA6\" GC=\"1.0000\"/>"), std::string::npos);
    EXPECT_NE(alto.find("CONTENT=\"?\" GC=\"0.1250\"/>"), std::string::npos);
    // The line spans both classified regions: x 5 .. 30, y 6 .. 20.
    EXPECT_NE(alto.find("<TextLine ID=\"p1_l1\" HPOS=\"5\" VPOS=\"6\" WIDTH=\"25\" HEIGHT=\"14\">"),
              std::string::npos);
    // The failed page is left out, so the third input page is the document's second.
    EXPECT_NE(alto.find("<Page ID=\"p2\" PHYSICAL_IMG_NR=\"3\""), std::string::npos);
    EXPECT_EQ(alto.find("PHYSICAL_IMG_NR=\"2\""), std::string::npos);
    EXPECT_NE(alto.find("<Processing ID=\"read\">"), std::string::npos);
    EXPECT_NE(alto.find("co; threshold: 180</processingStepSettings>"), std::string::npos);
    EXPECT_NE(alto.find("<Processing ID=\"read2\">"), std::string::npos);
    EXPECT_NE(alto.find("co; threshold: normalised</processingStepSettings>"), std::string::npos);
    EXPECT_NE(alto.find("PHYSICAL_IMG_NR=\"1\" WIDTH=\"40\" HEIGHT=\"30\" PROCESSINGREFS=\"read\""),
              std::string::npos);
    EXPECT_NE(alto.find("PHYSICAL_IMG_NR=\"3\" WIDTH=\"40\" HEIGHT=\"30\" PROCESSINGREFS=\"read2\""),
              std::string::npos);

    // A file name that is not UTF-8, with a control character and a per cent sign: those
    // bytes as %XX, and the document still valid XML.
    SPageRecord odd = Page(EReadCommand::Digits);
    odd.image = std::string("in/\xff\x01 50%.png");
    odd.regions = {Classified(0, 0, 3, "\xD9\xA3", 0.5)};
    const std::string oddAlto = AltoDocument({odd}, kProvenance);
    EXPECT_TRUE(ValidAlto(oddAlto)) << oddAlto;
    EXPECT_NE(oddAlto.find("<fileName>in/%FF%01 50%25.png</fileName>"), std::string::npos);

    // The schema itself refuses what ALTO refuses: a glyph of two characters, a confidence
    // above 1.
    std::string twoChars = alto;
    twoChars.replace(twoChars.find("CONTENT=\"\xD8\xA6\" GC"), 14, "CONTENT=\"ab\" GC");
    EXPECT_FALSE(ValidAlto(twoChars));
    std::string tooSure = alto;
    tooSure.replace(tooSure.find("GC=\"1.0000\""), 11, "GC=\"1.5\"");
    EXPECT_FALSE(ValidAlto(tooSure));
}

// Pages of three files (the second a page of a multi-page file): ALTO numbers the pages
// through the document and names each page's file in a tag its block refers to; hOCR names
// each page's file and its page of the file.
TEST(Formats, AltoAndHocrOfSeveralImagesKeepEachPagesFileAndNumber) {
    SPageRecord a = Page(EReadCommand::Characters), b = Page(EReadCommand::Characters, 2), c = Page(EReadCommand::Characters);
    a.image = "a.png";
    b.image = "scan \"b\".tif";
    c.image = "c.png";
    for (SPageRecord* p : {&a, &b, &c}) p->regions = {Classified(5, 6, 32, "\xD8\xA6\xD9\x80", 0.9)};
    const std::string alto = AltoDocument({a, b, c}, kProvenance);
    if (tavrix::test::OnPath("xmllint")) EXPECT_TRUE(ValidAlto(alto)) << alto;
    EXPECT_EQ(alto.find("<sourceImageInformation>"), std::string::npos);
    for (const char* part :
         {"<OtherTag ID=\"src1\" TYPE=\"sourceImage\" LABEL=\"source image\" VALUE=\"a.png\"/>",
          "<OtherTag ID=\"src2\" TYPE=\"sourceImage\" LABEL=\"source image\" "
          "VALUE=\"scan &quot;b&quot;.tif\" DESCRIPTION=\"page 2\"/>",
          "<OtherTag ID=\"src3\" TYPE=\"sourceImage\" LABEL=\"source image\" VALUE=\"c.png\"/>",
          "<Page ID=\"p1\" PHYSICAL_IMG_NR=\"1\"", "<Page ID=\"p2\" PHYSICAL_IMG_NR=\"2\"",
          "<Page ID=\"p3\" PHYSICAL_IMG_NR=\"3\"", "<TextBlock ID=\"p3_b1\" HPOS=\"0\" VPOS=\"0\" "
          "WIDTH=\"40\" HEIGHT=\"30\" TAGREFS=\"src3\">"})
        EXPECT_NE(alto.find(part), std::string::npos) << part << "\n" << alto;

    const std::string hocr = HocrDocument({a, b, c}, kProvenance);
    for (const char* part :
         {"<meta name=\"ocr-number-of-pages\" content=\"3\"/>",
          "<div class=\"ocr_page\" id=\"page_1\" title=\"image &quot;a.png&quot;; bbox 0 0 40 30; "
          "ppageno 0;",
          "<div class=\"ocr_page\" id=\"page_2\" title=\"image &quot;scan \\&quot;b\\&quot;.tif&quot;; "
          "bbox 0 0 40 30; ppageno 1;",
          "<div class=\"ocr_page\" id=\"page_3\" title=\"image &quot;c.png&quot;;",
          // The region: its box (right and bottom exclusive), 90 %, and a box and confidence
          // for each of the two characters of its label.
          "<span class=\"ocrx_word\" id=\"word_3_1\" title=\"bbox 5 6 15 18; x_wconf 90\">"
          "<span class=\"ocrx_cinfo\" id=\"char_3_1\" title=\"x_bboxes 5 6 15 18 5 6 15 18; "
          "x_confs 90.00 90.00\">\xD8\xA6\xD9\x80</span></span>"})
        EXPECT_NE(hocr.find(part), std::string::npos) << part << "\n" << hocr;
    // Noise and failed pages give nothing; a page without classified regions has no line.
    SPageRecord failed = Page(EReadCommand::Digits, 2), noise = Page(EReadCommand::Digits, 3);
    failed.failed = true;
    noise.regions = {Noise(1, 1)};
    const std::string empty = HocrDocument({failed, noise}, kProvenance);
    EXPECT_EQ(empty.find("page_2"), std::string::npos);
    EXPECT_NE(empty.find("id=\"page_1\""), std::string::npos);
    EXPECT_EQ(empty.find("class=\"ocr_line\""), std::string::npos);
}
