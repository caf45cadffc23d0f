// The account of where a model set was looked for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pipeline/ModelSearch.h"

using namespace tavrix;

namespace fs = std::filesystem;

TEST(DescribeModelSearch, NamesEveryDirectoryInOrder) {
    const fs::path root = fs::temp_directory_path() / ("forms-search-" + std::to_string(getpid()));
    for (const char* d : {"a", "b", "c"}) fs::create_directories(root / d);
    std::ofstream(root / "b" / "DigitsFa.MCS") << "x";
    std::ofstream(root / "c" / "DigitsFa.MCS") << "x";
    const std::vector<std::string> path = {(root / "a").string(), (root / "b").string(),
                                           (root / "c").string()};
    EXPECT_EQ(DescribeModelSearch(path, "DigitsFa.MCS"),
              "looked for DigitsFa.MCS in, in order: \"" + path[0] + "\" (not there), \"" +
                  path[1] + "\" (found), \"" + path[2] + "\" (found, not used)");
    EXPECT_EQ(DescribeModelSearch({path[0]}, "CharsFa.MCS"),
              "looked for CharsFa.MCS in, in order: \"" + path[0] + "\" (not there)");
    fs::remove_all(root);
}
