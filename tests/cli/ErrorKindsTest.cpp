// Every kind of failure from the command line: the exit code and the kind its JSON record
// names, as the README documents them, for each kind of the table (the "read:KIND" test
// fault throws it while a page is read) and for the real failures behind the kinds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "core/ErrorKinds.h"
#include "support/Programs.h"

namespace {

namespace fs = std::filesystem;
using tavrix::test::RunProgram;
using tavrix::test::SRun;

const std::string kPage = std::string(TAVRIX_SOURCE_DIR) + "/samples/digits-page-1.png";

// The kinds as the README and the Python module name them, written out here.
struct SKind {
    const char* record;
    int exitCode;
};
constexpr SKind kKinds[] = {
    {"failure", 1},   {"usage", 2},   {"unreadable image", 3}, {"missing file", 3},
    {"model set", 4}, {"dataset", 5}, {"output", 1},           {"out of memory", 1},
};

class ErrorKinds : public tavrix::test::CTestDirectory {
  protected:
    // tavrix with args in the test's directory, TAVRIX_TEST_FAULT set to fault.
    SRun Run(const std::string& args, const std::string& fault = "") {
        if (!fault.empty()) ::setenv("TAVRIX_TEST_FAULT", fault.c_str(), 1);
        SRun run = RunProgram(m_dir, TAVRIX_EXE, args);
        ::unsetenv("TAVRIX_TEST_FAULT");
        return run;
    }
    // The error kind of the one JSON record of run ("" when it has none).
    static std::string RecordKind(const SRun& run) {
        const nlohmann::json record = nlohmann::json::parse(run.out, nullptr, false);
        if (record.is_discarded() || !record.contains("error")) return "";
        return record["error"]["kind"].get<std::string>();
    }
};

TEST_F(ErrorKinds, TheTableHoldsEachKindOnce) {
    std::set<std::string> records;
    for (const tavrix::SErrorKindInfo& k : tavrix::kErrorKinds) records.insert(k.record);
    EXPECT_EQ(records.size(), std::size(tavrix::kErrorKinds));
    ASSERT_EQ(std::size(tavrix::kErrorKinds), std::size(kKinds));
    for (const SKind& k : kKinds) EXPECT_EQ(records.count(k.record), 1u) << k.record;
}

TEST_F(ErrorKinds, EachKindThrownInAReadGivesItsExitCodeAndRecord) {
    for (const SKind& k : kKinds) {
        const SRun run = Run("digits --json '" + kPage + "'", std::string("read:") + k.record);
        EXPECT_EQ(run.code, k.exitCode) << k.record << "\n" << run.err;
        EXPECT_EQ(RecordKind(run), k.record) << run.out;
        EXPECT_EQ(run.err,
                  "tavrix: cannot read image \"" + kPage + "\": test fault: " + k.record + "\n");
    }
}

TEST_F(ErrorKinds, RealFailuresGiveTheCodeAndRecordOfTheirKind) {
    std::ofstream(m_dir / "junk.png") << "not a picture";
    fs::create_directories(m_dir / "empty");
    struct Case {
        const char* name;
        std::string args, fault;
        int exitCode;
        const char* record;  // "" where the failure stops the run before any page
        const char* inStderr;
    } cases[] = {
        {"a page that is not there", "digits --json missing.png", "", 3, "missing file",
         "\"missing.png\": the file cannot be opened"},
        {"a page that is no picture", "digits --json junk.png", "", 3, "unreadable image",
         "\"junk.png\": not an image format that can be decoded"},
        {"a page that cannot be held", "digits --json '" + kPage + "'", "large-alloc", 1,
         "out of memory", "the page is too large for the memory available"},
        {"a bad argument", "digits --jobs 0 --json '" + kPage + "'", "", 2, "",
         "--jobs: Value 0 not in range"},
        {"no model sets", "digits --models empty --json '" + kPage + "'", "", 4, "",
         "ERROR >> File \"DigitsFa.MCS\" could not be loaded.\n"},
        {"no dataset", "eval digits --data missing.cdb", "", 5, "", "missing.cdb"},
    };
    for (const Case& c : cases) {
        const SRun run = Run(c.args, c.fault);
        EXPECT_EQ(run.code, c.exitCode) << c.name << "\n" << run.err;
        EXPECT_EQ(RecordKind(run), c.record) << c.name << "\n" << run.out;
        EXPECT_NE(run.err.find(c.inStderr), std::string::npos) << c.name << "\n" << run.err;
    }
}

}  // namespace
