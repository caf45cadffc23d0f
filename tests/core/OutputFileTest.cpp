// Safe output files: the target is the old file or the complete new one, never anything
// between; only regular files are replaced; an output that is an input is refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "core/Errors.h"
#include "core/OutputFile.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace tavrix;

namespace {

// Runs the output file class and its two helper checks against real files, links, FIFOs and a
// device inside the fixture's m_dir. A case puts known contents down with Put, acts on the target,
// then uses Read to see which version it holds and Names to catch a temporary left behind. Writing
// to an output does not touch the target until Commit; going out of scope without it must leave
// the old file. The interrupt case writes in a forked child, so the signal ends that process and
// not the test run.
class OutputFileTest : public tavrix::test::CTestDirectory {
  protected:
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    // A file that cannot be opened reads as an empty string, so the callers compare against
    // non-empty contents.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The unnamed stream is closed at the end of the statement, so the text is in the file before
    // the caller's next line.
    static void Put(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Names in the directory, so that a left-over temporary file shows.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir)) names.push_back(e.path().filename());
        // Directory iteration has no fixed order; sorting lets callers compare with a list written
        // in ascending order.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(OutputFileTest, ReplacesTheTargetKeepingItsPermissionsAndLinks) {
    const std::string target = Path("set.MCS");
    Put(target, "old");
    ::chmod(target.c_str(), 0640);
    // The link's text is relative and resolves against the link's own directory, so it names the
    // target above.
    fs::create_symlink("set.MCS", m_dir / "link.MCS");

    COutputFile out(Path("link.MCS"));
    EXPECT_EQ(fs::path(out.TempPath()).extension(), ".MCS");  // writers that pick by extension
    EXPECT_EQ(fs::path(out.TempPath()).parent_path(), m_dir);
    out.Write("new ");
    out.Write("contents");
    EXPECT_EQ(Read(target), "old");  // nothing changes before the commit
    out.Commit();

    EXPECT_EQ(Read(target), "new contents");
    EXPECT_TRUE(fs::is_symlink(m_dir / "link.MCS"));
    // 0640 differs from the 0644 a new file gets under the common umask 022, so a mode that was
    // not carried over shows here.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.MCS", "set.MCS"}));
}

TEST_F(OutputFileTest, AFailureBeforeTheCommitLeavesTheOldFileAndNoTemporary) {
    const std::string target = Path("page.png");
    Put(target, "old bytes");
    try {
        // Declared inside the try block, so unwinding has destroyed it before the checks below
        // run.
        COutputFile out(target);
        out.Write("half of the new");
        throw std::runtime_error("the writer failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Read(target), "old bytes");
    EXPECT_EQ(Names(), std::vector<std::string>{"page.png"});

    // A writer that goes through the temporary file's name and fails likewise.
    {
        COutputFile out(target);
        Put(out.TempPath(), "partial");
    }
    EXPECT_EQ(Read(target), "old bytes");
    EXPECT_EQ(Names(), std::vector<std::string>{"page.png"});
}

TEST_F(OutputFileTest, AnInterruptWhileWritingRemovesTheTemporaryAndKeepsTheOldFile) {
    const std::string target = Path("set.MCS");
    Put(target, "old set");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        COutputFile out(target);
        out.Write("the first half");
        ::raise(SIGINT);
        // Reached only if the signal did not end the child; the commit and the normal exit would
        // then fail the parent's checks.
        out.Write(" and the rest");
        out.Commit();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Cleaning up must still let the signal kill the process: a handler that ended with an
    // ordinary exit code would fail here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(Read(target), "old set");
    EXPECT_EQ(Names(), std::vector<std::string>{"set.MCS"});
}

// The device is a null device made in the test's directory (as root; without root the
// FIFO and the directory are the cases), never the machine's own.
TEST_F(OutputFileTest, OnlyRegularFilesAreReplaced) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_directory(m_dir / "sub");
    std::vector<std::string> targets{Path("fifo"), Path("sub")}, names{"fifo", "sub"};
    // An empty result means the device was made; otherwise it is the reason, printed below.
    const std::string noDevice =
        tavrix::test::MakeCharDevice(m_dir / "null", tavrix::test::kNullMinor);
    if (noDevice.empty()) {
        targets.push_back(Path("null"));
        names = {"fifo", "null", "sub"};
    } else {
        std::cout << "no device case: " << noDevice << "\n";
    }
    for (const std::string& target : targets) {
        // Braces matter: with parentheses the statement would declare a new variable called
        // target.
        EXPECT_THROW(COutputFile{target}, CUsageError) << target;
        // A deleted target would pass this too; the comparison of names below shows that each is
        // still there.
        EXPECT_FALSE(fs::is_regular_file(target)) << target;
    }
    EXPECT_TRUE(fs::is_fifo(m_dir / "fifo"));
    if (noDevice.empty()) EXPECT_TRUE(fs::is_character_file(m_dir / "null"));
    EXPECT_EQ(Names(), names);
    EXPECT_THROW(COutputFile{Path("missing/x.png")}, COutputError);
}

TEST_F(OutputFileTest, AnOutputThatIsAnInputIsRefusedThroughLinks) {
    const std::string input = Path("data.cdb");
    Put(input, "samples");
    fs::create_symlink("data.cdb", m_dir / "soft.cdb");
    // A hard link has no link text to follow, so only the identity of the file can reveal it.
    fs::create_hard_link(input, m_dir / "hard.cdb");
    Put(Path("other.cdb"), "samples");  // same contents, another file
    struct {
        std::string output;
        bool refused;
    } cases[] = {
        {input, true},
        {Path("soft.cdb"), true},
        {Path("hard.cdb"), true},
        {Path("other.cdb"), false},
        {Path("new.MCS"), false},
    };
    for (const auto& c : cases) {
        if (c.refused) {
            try {
                // The absent input comes first, so it must neither stop the search nor be the one
                // named in the message.
                RefuseOutputOverInput(c.output, "-o", {Path("absent"), input});
                ADD_FAILURE() << c.output << " was not refused";
            } catch (const CUsageError& e) {
                EXPECT_EQ(
                    std::string(e.what()),
                    "-o \"" + c.output + "\" is the same file as the input \"" + input + "\"");
            }
        } else {
            EXPECT_NO_THROW(RefuseOutputOverInput(c.output, "-o", {input})) << c.output;
        }
    }
}

TEST_F(OutputFileTest, RegularFileProblemSaysWhy) {
    Put(Path("file"), "x");
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    // An empty reason means a regular file. "file/below" uses a regular file as a directory, which
    // the system reports differently from a missing name.
    struct {
        std::string path, why;
    } cases[] = {
        {Path("file"), ""},
        {Path("missing"), "No such file or directory"},
        {m_dir.string(), "it is a directory"},
        {Path("fifo"), "it is not a regular file (a device, FIFO or socket)"},
        {"/dev/zero", "it is not a regular file (a device, FIFO or socket)"},
        {Path("file/below"), "Not a directory"},
    };
    for (const auto& c : cases) EXPECT_EQ(RegularFileProblem(c.path), c.why) << c.path;
}

}  // namespace
