// tavrix digits|letters over batches: lists and standard input, multi-page TIFFs, one JSON
// record per input page in input order whatever --jobs, failures as error records, the
// TSV and ALTO formats, and the usage errors. Pages are the shipped samples, read with the
// shipped model sets beside the program; each page's record in a batch must be the one the
// page gives alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/MultiPageImage.h"
#include "support/TempDir.h"
#include "support/TextFiles.h"

using namespace tavrix;

namespace fs = std::filesystem;

namespace {

const fs::path kSamples = fs::path(TAVRIX_SOURCE_DIR) / "samples";

struct SRun {
    int code;
    std::string out, err;
};

class BatchReadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("tavrix-batch-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
        m_digits1 = (kSamples / "digits-page-1.png").string();
        m_digits2 = (kSamples / "digits-page-2.png").string();
        m_letters = (kSamples / "letters-page-1.png").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs tavrix with args in the test's directory; input, when given, is standard input.
    SRun Run(const std::string& args, const fs::path& input = {}) {
        const fs::path out = m_dir / "stdout", err = m_dir / "stderr";
        std::string cmd = "cd '" + m_dir.string() + "' && '" TAVRIX_EXE "' " + args;
        cmd += input.empty() ? " </dev/null" : " <'" + input.string() + "'";
        cmd += " >'" + out.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(cmd.c_str());
        return {WEXITSTATUS(status), Slurp(out), Slurp(err)};
    }

    // The one JSON record a page gives alone.
    std::string Alone(const std::string& kind, const std::string& path) {
        const SRun run = Run(kind + " --json '" + path + "'");
        EXPECT_EQ(run.code, 0) << run.err;
        return run.out;
    }

    fs::path WriteList(const std::vector<std::string>& paths) {
        std::ofstream list(m_dir / "list.txt");
        for (const auto& p : paths) list << p << '\n';
        return m_dir / "list.txt";
    }

    fs::path ThreePageTiff() {
        const fs::path tiff = m_dir / "three.tif";
        EXPECT_NO_THROW(WriteMultiPageTiff({m_digits1, m_digits2, m_digits1}, tiff.string()));
        return tiff;
    }

    fs::path m_dir;
    std::string m_digits1, m_digits2, m_letters;
};

nlohmann::json Parse(const std::string& line) { return nlohmann::json::parse(line); }

}  // namespace

TEST_F(BatchReadTest, ListWithMissingAndDamagedFilesGivesOneRecordPerInputInOrderForAnyJobs) {
    std::ofstream(m_dir / "damaged.png") << "\x89PNG\r\n\x1a\n truncated";
    const std::vector<std::string> paths = {m_digits1, "missing.png", m_digits2, "damaged.png",
                                            m_digits1, m_digits2,     m_digits2};
    const fs::path list = WriteList(paths);
    const std::string one = Alone("digits", m_digits1), two = Alone("digits", m_digits2);

    std::string first;
    for (const char* jobs : {"1", "3", "8"}) {
        SCOPED_TRACE(jobs);
        const SRun run = Run(std::string("digits --json --jobs ") + jobs + " --files-from '" +
                             list.string() + "'");
        EXPECT_EQ(run.code, 3);  // some input could not be read
        const auto lines = Lines(run.out);
        ASSERT_EQ(lines.size(), paths.size());
        EXPECT_EQ(lines[0] + "\n", one);
        EXPECT_EQ(lines[2] + "\n", two);
        EXPECT_EQ(lines[6] + "\n", two);
        auto missing = Parse(lines[1]);
        EXPECT_FALSE(missing["models"].get<std::string>().empty());  // the shipped set's title
        missing.erase("models");
        EXPECT_EQ(missing, Parse(R"({"command":"digits","image":"missing.png","error":)"
                                 R"({"kind":"missing file","message":"the file cannot be opened"},)"
                                 R"("version":"2.0.0"})"));
        EXPECT_EQ(Parse(lines[3])["error"]["kind"], "unreadable image");
        EXPECT_EQ(Parse(lines[3])["image"], "damaged.png");
        EXPECT_NE(run.err.find("\"missing.png\""), std::string::npos);
        EXPECT_NE(run.err.find("\"damaged.png\""), std::string::npos);
        if (first.empty()) first = run.out;
        EXPECT_EQ(run.out, first);
    }
}

TEST_F(BatchReadTest, StandardInputAsImageOrAsList) {
    const std::string alone = Alone("letters", m_letters);
    // "-" as IMAGE: the same record under the name "-", between the arguments around it.
    const SRun image = Run("letters --json '" + m_digits1 + "' - '" + m_letters + "'", m_letters);
    ASSERT_EQ(image.code, 0) << image.err;
    const auto lines = Lines(image.out);
    ASSERT_EQ(lines.size(), 3u);
    nlohmann::json fromStdin = Parse(lines[1]);
    EXPECT_EQ(fromStdin["image"], "-");
    fromStdin["image"] = m_letters;
    EXPECT_EQ(fromStdin, Parse(alone));
    EXPECT_EQ(lines[2] + "\n", alone);

    // --files-from -: CRLF line ends and empty lines are taken in stride.
    std::ofstream(m_dir / "crlf.txt") << m_letters << "\r\n\r\n" << m_letters << "\r\n";
    const SRun list = Run("letters --json --files-from -", m_dir / "crlf.txt");
    ASSERT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(list.out, alone + alone);
}

TEST_F(BatchReadTest, ThreePageTiffGivesThreeNumberedRecordsAndTextBlocks) {
    const fs::path tiff = ThreePageTiff();
    const SRun json = Run("digits --json '" + tiff.string() + "'");
    ASSERT_EQ(json.code, 0) << json.err;
    const auto lines = Lines(json.out);
    ASSERT_EQ(lines.size(), 3u);
    const std::string pages[] = {m_digits1, m_digits2, m_digits1};
    for (int k = 0; k < 3; ++k) {
        nlohmann::json record = Parse(lines[k]);
        EXPECT_EQ(record["page"], k + 1);
        EXPECT_EQ(record["image"], tiff.string());
        // Apart from its name and page number, a page's record is its source file's.
        record.erase("page");
        record["image"] = pages[k];
        EXPECT_EQ(record, Parse(Alone("digits", pages[k])));
    }
    const SRun text = Run("digits '" + tiff.string() + "'");
    const auto textLines = Lines(text.out);
    EXPECT_EQ(textLines[0], "==> " + tiff.string() + " (page 1) <==");
    EXPECT_EQ(std::count(textLines.begin(), textLines.end(),
                         "==> " + tiff.string() + " (page 3) <=="),
              1);
}

TEST_F(BatchReadTest, TsvRowsPerRegionAndAltoValidAgainstTheSchema) {
    const SRun json = Run("digits --json '" + m_digits1 + "'");
    const size_t regions = Parse(Lines(json.out)[0])["regions"].size();
    const SRun tsv = Run("digits --format tsv '" + m_digits1 + "' '" + m_digits2 + "'");
    ASSERT_EQ(tsv.code, 0) << tsv.err;
    const auto rows = Lines(tsv.out);
    EXPECT_EQ(rows[0].rfind("# tavrix ", 0), 0u);
    EXPECT_NE(rows[0].find("model set: "), std::string::npos);
    EXPECT_EQ(rows[1], "image\tpage\tx\ty\twidth\theight\tpixels\tnoise\tclass\tlabel\tconfidence");
    EXPECT_EQ(rows[2].substr(0, m_digits1.size() + 3), m_digits1 + "\t1\t");
    EXPECT_GT(rows.size(), 2 + regions);

    if (!tavrix::test::OnPath("xmllint")) GTEST_SKIP() << "no xmllint";
    const fs::path tiff = ThreePageTiff();
    const SRun alto = Run("letters --format alto '" + tiff.string() + "'");
    ASSERT_EQ(alto.code, 0) << alto.err;
    std::ofstream(m_dir / "out.xml") << alto.out;
    const std::string check = "xmllint --noout --schema '" TAVRIX_ALTO_SCHEMA "' '" +
                              (m_dir / "out.xml").string() + "' 2>'" + (m_dir / "xmllint.txt").string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << alto.out.substr(0, 2000);
    EXPECT_NE(alto.out.find("PHYSICAL_IMG_NR=\"3\""), std::string::npos);
    EXPECT_NE(alto.out.find("<softwareName>tavrix</softwareName>"), std::string::npos);
}

TEST_F(BatchReadTest, UnusableArgumentsAreUsageErrors) {
    struct SCase {
        const char* args;
        const char* message;
    } cases[] = {
        {"digits - -", "standard input can be read only once"},
        {"digits --files-from - -", "standard input can be read only once"},
        {"digits", "no IMAGE given"},
        {"digits --files-from nosuchlist.txt", "--files-from: cannot open"},
        {"digits --format xml x.png", "--format: \"xml\" is not one of"},
        {"digits --json --format tsv x.png", "disagree"},
        {"digits --jobs -2 x.png", "--jobs"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.args);
        const SRun run = Run(c.args);
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}
