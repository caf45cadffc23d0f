// The shared datasets the data tests read, and what such a test does when a file is missing:
// it is reported as skipped with the missing path named, or it fails when the run has said
// the data must be there (TAVRIX_REQUIRE_DATA=1, as the CI run does).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace tavrix::test {

// A file of the shared data folder, by its path inside the folder.
inline std::filesystem::path DataFile(const std::string& relative) {
    return std::filesystem::path(TAVRIX_TEST_DATA_DIR) / relative;
}

inline bool DataRequired() {
    const char* v = std::getenv("TAVRIX_REQUIRE_DATA");
    return v != nullptr && *v != 0 && std::strcmp(v, "0") != 0;
}

}  // namespace tavrix::test

// Skips the running test (or fails it when the data is required) unless `file` exists.
// Use in a test body or a fixture's SetUp.
#define TAVRIX_NEED_DATA(file)                                                                 \
    do {                                                                                       \
        const std::filesystem::path tavrixNeeded_ = (file);                                    \
        if (!std::filesystem::exists(tavrixNeeded_)) {                                         \
            if (::tavrix::test::DataRequired())                                                \
                FAIL() << "missing data " << tavrixNeeded_ << " (TAVRIX_REQUIRE_DATA is set)"; \
            GTEST_SKIP() << "missing data " << tavrixNeeded_;                                  \
        }                                                                                      \
    } while (0)
