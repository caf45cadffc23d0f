// The account of where a model set was looked for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pipeline/ModelSearch.h"
#include "tests/support/TempDir.h"

using namespace tavrix;

namespace fs = std::filesystem;

TEST(DescribeModelSearch, NamesEveryDirectoryInOrder) {
    const test::CTempDir tmp("search");
    const fs::path& root = tmp.path();
    for (const char* d : {"a", "b", "c"}) fs::create_directories(root / d);
    // Directory a exists but holds no set, so its "(not there)" is about the file. Both b and c
    // hold one: the first in path order is the one found, the later one is reported as not used.
    std::ofstream(root / "b" / "DigitsFa.MCS") << "x";
    std::ofstream(root / "c" / "DigitsFa.MCS") << "x";
    const std::vector<std::string> path = {(root / "a").string(), (root / "b").string(),
                                           (root / "c").string()};
    EXPECT_EQ(DescribeModelSearch(path, "DigitsFa.MCS"),
              "looked for DigitsFa.MCS in, in order: \"" + path[0] + "\" (not there), \"" +
                  path[1] + "\" (found), \"" + path[2] + "\" (found, not used)");
    // The same directory with another set name: the text must carry the name asked for.
    EXPECT_EQ(DescribeModelSearch({path[0]}, "CharsFa.MCS"),
              "looked for CharsFa.MCS in, in order: \"" + path[0] + "\" (not there)");
}

// A path that is there but of the wrong kind is named for what it is, never "(not there)".
TEST(DescribeModelSearch, NamesWhatIsThereInsteadOfTheSet) {
    const test::CTempDir tmp("kinds");
    const fs::path& root = tmp.path();
    fs::create_directories(root / "set-is-dir" / "DigitsFa.MCS");
    fs::create_directories(root / "set-is-fifo");
    // A FIFO is neither a directory nor a regular file, and a plain blocking open for reading
    // would wait for a writer, so the answer has to come from the file's type.
    ASSERT_EQ(::mkfifo((root / "set-is-fifo" / "DigitsFa.MCS").c_str(), 0600), 0);
    fs::create_directories(root / "set-is-loop");
    // A relative target resolves from the link's own directory, so this link points to itself.
    fs::create_symlink("DigitsFa.MCS", root / "set-is-loop" / "DigitsFa.MCS");
    std::ofstream(root / "file") << "x";
    // The first link dangles until the second exists, which symlink creation allows; after that,
    // following either one fails with ELOOP.
    fs::create_symlink("loop-b", root / "loop-a");
    fs::create_symlink("loop-a", root / "loop-b");
    // The directory "none" is never created; the loop texts end in the system's own wording for
    // ELOOP.
    const struct {
        const char* dir;
        const char* said;
    } cases[] = {
        {"none", "not there"},
        {"file", "a file, not a directory"},
        {"loop-a", "cannot be looked into: Too many levels of symbolic links"},
        {"set-is-dir", "DigitsFa.MCS there is a directory, not a file"},
        {"set-is-fifo", "DigitsFa.MCS there is not a regular file"},
        {"set-is-loop", "DigitsFa.MCS cannot be looked at: Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        const std::string dir = (root / c.dir).string();
        EXPECT_EQ(DescribeModelSearch({dir}, "DigitsFa.MCS"),
                  "looked for DigitsFa.MCS in, in order: \"" + dir + "\" (" + c.said + ")");
    }
}
