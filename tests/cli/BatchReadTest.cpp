// tavrix digits|letters over batches: lists and standard input, multi-page TIFFs, one JSON
// record per input page in input order whatever --jobs, failures as error records, the
// TSV and ALTO formats, and the usage errors. Pages are the shipped samples, read with the
// shipped model sets beside the program; each page's record in a batch must be the one the
// page gives alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/MultiPageImage.h"
#include "core/PageImage.h"
#include "support/TempDir.h"
#include "support/TextFiles.h"

using namespace tavrix;

namespace fs = std::filesystem;

namespace {

// Starts the built program through the shell for each check, with its streams redirected to files
// in a directory of the running test, then judges the exit code and the text read back. Most
// expectations are not written out: the same program reads a page alone, and that record is what a
// batch must reproduce. The fixture also builds the inputs, such as path lists and a TIFF joined
// from sample pages. Each run overwrites the output files of the one before, so results are handed
// on as strings.
const fs::path kSamples = fs::path(TAVRIX_SOURCE_DIR) / "samples";

struct SRun {
    int code;
    std::string out, err;
};

class BatchReadTest : public tavrix::test::CTestDirectory {
  protected:
    void SetUp() override {
        m_digits1 = (kSamples / "digits-page-1.png").string();
        m_digits2 = (kSamples / "digits-page-2.png").string();
        m_letters = (kSamples / "letters-page-1.png").string();
    }

    // Runs tavrix with args in the test's directory; input, when given, is standard input.
    SRun Run(const std::string& args, const fs::path& input = {}) {
        const fs::path out = m_dir / "stdout", err = m_dir / "stderr";
        // The arguments pass through the shell as they stand, so callers put single quotes around
        // paths themselves, and no path may contain a single quote. Because of the cd, relative
        // names in arguments and lists are looked up in the test's directory.
        std::string cmd = "cd '" + m_dir.string() + "' && '" TAVRIX_EXE "' " + args;
        // With no input given, a read of standard input meets its end at once instead of waiting
        // on the terminal.
        cmd += input.empty() ? " </dev/null" : " <'" + input.string() + "'";
        cmd += " >'" + out.string() + "' 2>'" + err.string() + "'";
        // The result is a wait status, not the exit code: an exit with 3 commonly comes back as
        // 768, from which WEXITSTATUS takes the 3.
        const int status = std::system(cmd.c_str());
        return {WEXITSTATUS(status), Slurp(out), Slurp(err)};
    }

    // The one JSON record a page gives alone.
    std::string Alone(const std::string& kind, const std::string& path) {
        const SRun run = Run(kind + " --json '" + path + "'");
        // A fatal ASSERT cannot be used in a function that returns a value, so a failure is
        // recorded here and the caller goes on. The returned text keeps its final newline.
        EXPECT_EQ(run.code, 0) << run.err;
        return run.out;
    }

    // Each call replaces the same list.txt. The stream closes on return, so the list is complete
    // before the program opens it.
    fs::path WriteList(const std::vector<std::string>& paths) {
        std::ofstream list(m_dir / "list.txt");
        for (const auto& p : paths) list << p << '\n';
        return m_dir / "list.txt";
    }

    // The first and third pages are the same picture, so only the page number tells their records
    // apart.
    fs::path ThreePageTiff() {
        const fs::path tiff = m_dir / "three.tif";
        EXPECT_NO_THROW(WriteMultiPageTiff({m_digits1, m_digits2, m_digits1}, tiff.string()));
        return tiff;
    }

    std::string m_digits1, m_digits2, m_letters;
};

nlohmann::json Parse(const std::string& line) { return nlohmann::json::parse(line); }

}  // namespace

TEST_F(BatchReadTest, ListWithMissingAndDamagedFilesGivesOneRecordPerInputInOrderForAnyJobs) {
    // The PNG signature is right but what follows is not a picture, so the file opens and then
    // fails to decode, unlike the missing one.
    std::ofstream(m_dir / "damaged.png") << "\x89PNG\r\n\x1a\n truncated";
    const std::vector<std::string> paths = {m_digits1, "missing.png", m_digits2, "damaged.png",
                                            m_digits1, m_digits2,     m_digits2};
    const fs::path list = WriteList(paths);
    const std::string one = Alone("digits", m_digits1), two = Alone("digits", m_digits2);

    std::string first;
    // One job, fewer jobs than the seven inputs, and more jobs than inputs.
    for (const char* jobs : {"1", "3", "8"}) {
        SCOPED_TRACE(jobs);
        const SRun run = Run(std::string("digits --json --jobs ") + jobs + " --files-from '" +
                             list.string() + "'");
        EXPECT_EQ(run.code, 3);  // some input could not be read
        const auto lines = Lines(run.out);
        ASSERT_EQ(lines.size(), paths.size());
        // The split lines have lost their newline, which the record of the page alone still has.
        EXPECT_EQ(lines[0] + "\n", one);
        EXPECT_EQ(lines[2] + "\n", two);
        EXPECT_EQ(lines[6] + "\n", two);
        auto missing = Parse(lines[1]);
        EXPECT_FALSE(missing["models"].get<std::string>().empty());  // the shipped set's title
        // The title depends on the model set, so it is only required to be non-empty. With it
        // removed, the comparison is exact: an extra field in the error record would fail.
        missing.erase("models");
        EXPECT_EQ(missing, Parse(R"({"command":"digits","image":"missing.png","error":)"
                                 R"({"kind":"missing file","message":"the file cannot be opened"},)"
                                 R"("version":"2.0.0"})"));
        EXPECT_EQ(Parse(lines[3])["error"]["kind"], "unreadable image");
        EXPECT_EQ(Parse(lines[3])["image"], "damaged.png");
        EXPECT_NE(run.err.find("\"missing.png\""), std::string::npos);
        EXPECT_NE(run.err.find("\"damaged.png\""), std::string::npos);
        // The output with one job becomes the reference for the other two counts, byte for byte.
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
    // The name is the one permitted difference, so it is replaced before the whole records are
    // compared.
    fromStdin["image"] = m_letters;
    EXPECT_EQ(fromStdin, Parse(alone));
    EXPECT_EQ(lines[2] + "\n", alone);

    // --files-from -: CRLF line ends and empty lines are taken in stride.
    std::ofstream(m_dir / "crlf.txt") << m_letters << "\r\n\r\n" << m_letters << "\r\n";
    const SRun list = Run("letters --json --files-from -", m_dir / "crlf.txt");
    ASSERT_EQ(list.code, 0) << list.err;
    // Two records, not three: the empty line between the names counts as no input.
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
        // This equality also shows that a single-page file's record has no page field, since the
        // field was erased from this side only.
        EXPECT_EQ(record, Parse(Alone("digits", pages[k])));
    }
    const SRun text = Run("digits '" + tiff.string() + "'");
    const auto textLines = Lines(text.out);
    EXPECT_EQ(textLines[0], "==> " + tiff.string() + " (page 1) <==");
    // Counting exact matches catches a header that is repeated as well as one that is lost.
    EXPECT_EQ(std::count(textLines.begin(), textLines.end(),
                         "==> " + tiff.string() + " (page 3) <=="),
              1);
}

// A page of a multi-page file that fails keeps its page number in every format and in its
// message: the middle page of three is too large for the memory budget, the small pages
// around it are read.
TEST_F(BatchReadTest, AFailedPageOfAMultiPageFileKeepsItsPageNumber) {
    const fs::path small = m_dir / "small.png";
    {
        CPageImage page;
        page.Create(64, 64, 1);  // palette (black, white): bit set = white
        for (std::uint32_t y = 0; y < 64; ++y) {
            std::uint8_t* row = page.GetBits(y);
            std::fill_n(row, page.GetEffWidth(), 0xFF);
            if (y >= 20 && y < 40) row[3] = 0;
        }
        ASSERT_NO_THROW(page.Save(small.string()));
    }
    const fs::path tiff = m_dir / "mixed.tif";
    ASSERT_NO_THROW(WriteMultiPageTiff({small.string(), m_digits1, small.string()}, tiff.string()));
    const std::string args = " --memory-budget 2 '" + tiff.string() + "'";

    const SRun json = Run("digits --json" + args);
    EXPECT_EQ(json.code, 3) << json.err;
    const auto lines = Lines(json.out);
    ASSERT_EQ(lines.size(), 3u) << json.out;
    for (int k = 0; k < 3; ++k) {
        const nlohmann::json record = Parse(lines[std::size_t(k)]);
        EXPECT_EQ(record["page"], k + 1) << lines[std::size_t(k)];
        EXPECT_EQ(record.contains("error"), k == 1) << lines[std::size_t(k)];
    }
    EXPECT_NE(json.err.find("cannot read image \"" + tiff.string() + "\" (page 2): "),
              std::string::npos)
        << json.err;
    const SRun text = Run("digits" + args);
    EXPECT_EQ(text.code, 3);
    for (int k = 1; k <= 3; ++k)
        EXPECT_NE(text.out.find("==> " + tiff.string() + " (page " + std::to_string(k) + ") <==\n"),
                  std::string::npos)
            << text.out;
}

// ALTO is one document for the pages that were read: none at all when every page failed;
// the source file named only when every page comes from it.
TEST_F(BatchReadTest, AltoOfFailedPagesAndOfSeveralFiles) {
    const SRun failed =
        Run("digits --format alto missing.png '" + (m_dir / "none.png").string() + "'");
    EXPECT_EQ(failed.code, 3);
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(failed.err.find("cannot read image \"missing.png\""), std::string::npos);

    const SRun some = Run("digits --format alto missing.png '" + m_digits1 + "'");
    EXPECT_EQ(some.code, 3);
    EXPECT_NE(some.out.find("PHYSICAL_IMG_NR=\"1\""), std::string::npos) << some.out;

    const fs::path tiff = ThreePageTiff();
    const SRun one = Run("digits --format alto '" + tiff.string() + "'");
    EXPECT_EQ(one.code, 0) << one.err;
    EXPECT_NE(one.out.find("<fileName>" + tiff.string() + "</fileName>"), std::string::npos);

    const SRun two = Run("digits --format alto '" + m_digits1 + "' '" + m_digits2 + "'");
    EXPECT_EQ(two.code, 0) << two.err;
    EXPECT_EQ(two.out.find("<fileName>"), std::string::npos) << two.out.substr(0, 600);
    EXPECT_NE(two.out.find("PHYSICAL_IMG_NR"), std::string::npos);
}

TEST_F(BatchReadTest, TsvRowsPerRegionAndAltoValidAgainstTheSchema) {
    const SRun json = Run("digits --json '" + m_digits1 + "'");
    const size_t regions = Parse(Lines(json.out)[0])["regions"].size();
    const SRun tsv = Run("digits --format tsv '" + m_digits1 + "' '" + m_digits2 + "'");
    ASSERT_EQ(tsv.code, 0) << tsv.err;
    const auto rows = Lines(tsv.out);
    EXPECT_EQ(rows[0].rfind("# tavrix ", 0), 0u);
    EXPECT_NE(rows[0].find("model set: "), std::string::npos);
    EXPECT_EQ(rows[1],
              "image\tpage\tx\ty\twidth\theight\tpixels\tnoise\tclass\tlabel\tconfidence\tthreshold");
    EXPECT_EQ(rows[2].substr(0, m_digits1.size() + 3), m_digits1 + "\t1\t");
    // The sample page is read at the fixed level.
    EXPECT_EQ(rows[2].substr(rows[2].rfind('\t')), "\t180");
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
    // No x.png exists in the test's directory. An unreadable input would end with 3, so the
    // expected 2 shows that the arguments are refused first.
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

// Lists: NUL-ended names with -0 read as the newline list does; a NUL in a line list, an
// empty NUL-ended entry, an entry past the length bound (a stream of zeros) and a directory
// as the list are usage errors naming the list and the entry, the pages before a bad entry
// read and written.
TEST_F(BatchReadTest, NulListsAndListsThatGoWrong) {
    const std::string want = Run("digits --json --files-from '" + WriteList({m_digits1, m_digits2}).string() + "'").out;
    ASSERT_EQ(Lines(want).size(), 2u);
    {
        std::ofstream(m_dir / "list0", std::ios::binary) << m_digits1 << '\0' << m_digits2 << '\0';
    }
    const SRun nul = Run("digits --json -0 --files-from list0");
    EXPECT_EQ(nul.code, 0) << nul.err;
    EXPECT_EQ(nul.out, want);
    EXPECT_EQ(Run("digits --json --null --files-from - ", m_dir / "list0").out, want);

    const SRun mixed = Run("digits --json --files-from list0");
    EXPECT_EQ(mixed.code, 2);
    EXPECT_EQ(mixed.out, "");
    EXPECT_NE(mixed.err.find("--files-from \"list0\": line 1 holds a NUL byte"), std::string::npos)
        << mixed.err;
    {
        std::ofstream(m_dir / "gap0", std::ios::binary) << m_digits1 << '\0' << '\0' << m_digits2 << '\0';
        std::ofstream(m_dir / "long", std::ios::binary)
            << m_digits1 << '\n' << std::string(70000, 'x') << '\n' << m_digits2 << '\n';
    }
    const SRun gap = Run("digits --json -0 --files-from gap0");
    EXPECT_EQ(gap.code, 2);
    EXPECT_EQ(Lines(gap.out).size(), 1u);  // the page before the empty entry
    EXPECT_NE(gap.err.find("entry 2 is empty"), std::string::npos) << gap.err;
    const SRun tooLong = Run("digits --json --files-from long");
    EXPECT_EQ(tooLong.code, 2);
    EXPECT_EQ(Lines(tooLong.out).size(), 1u);
    EXPECT_NE(tooLong.err.find("line 2 is longer than 65536 bytes"), std::string::npos) << tooLong.err;
    const SRun zeros = Run("digits --json -0 --files-from /dev/zero");
    EXPECT_EQ(zeros.code, 2);
    EXPECT_NE(zeros.err.find("entry 1 is empty"), std::string::npos) << zeros.err;
    const SRun folder = Run("digits --files-from .");
    EXPECT_EQ(folder.code, 2);
    EXPECT_NE(folder.err.find("\".\" is a directory"), std::string::npos) << folder.err;
}

// The list is read as its pages are: through a FIFO, the first page's record comes out while
// the list is still open, and the run ends when the list does.
TEST_F(BatchReadTest, AListIsReadAsItsPagesAre) {
    const fs::path fifo = m_dir / "list.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path out = m_dir / "stream.out";
    const std::string cmd = "'" TAVRIX_EXE "' digits --json --jobs 2 --files-from '" +
                            fifo.string() + "' > '" + out.string() + "' 2> '" + (m_dir / "stream.err").string() + "' &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    {
        std::ofstream list(fifo);
        list << m_digits1 << '\n' << m_digits2 << '\n' << std::flush;
        bool seen = false;
        for (int k = 0; k < 300 && !seen; ++k) {  // up to 30 s
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            seen = Lines(Slurp(out)).size() >= 1;
        }
        EXPECT_TRUE(seen) << "no record while the list was open";
        list << m_digits1 << '\n';
    }
    for (int k = 0; k < 300 && Lines(Slurp(out)).size() < 3; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Lines(Slurp(out)).size(), 3u);
}
