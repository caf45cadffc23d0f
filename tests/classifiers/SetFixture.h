// Shared pieces of the model-set tests: a fixture that collects what reaches the error
// hook, sets of constant-output members, and set files assembled by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "classifiers/ModelSet.h"
#include "core/Error.h"
#include "tests/support/TestSets.h"
#include "tests/support/Thrown.h"

namespace tavrix {

class ErrorHookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_previous =
            tavrix::SetErrorHandler([this](std::string_view text, std::string_view caption) {
                m_messages.emplace_back(text);
                m_captions.emplace_back(caption);
            });
    }
    void TearDown() override { tavrix::SetErrorHandler(m_previous); }

    std::vector<std::string> m_messages;
    std::vector<std::string> m_captions;

  private:
    tavrix::ErrorHandler m_previous;
};

// Adds one constant member per entry to set.
inline void AddConstantMembers(CMCS& set, int nInputs,
                               const std::vector<SConstantMember>& members) {
    for (const SConstantMember& m : members)
        ASSERT_TRUE(set.AddMember(MakeConstantMLP(nInputs, m.outputs, m.dError)));
}

inline std::string SaveSetToString(CMCS& set) {
    std::ostringstream out(std::ios::binary);
    EXPECT_NO_THROW(set.SaveSet(out, "memory"));
    return out.str();
}

inline int LoadSetFromString(CMCS& set, const std::string& bytes,
                             const std::string& name = "test.MCS") {
    std::istringstream in(bytes, std::ios::binary);
    return set.LoadSet(in, name);
}

// The CModelSetError's text when bytes do not load as a set, or "" when they do.
inline std::string LoadFailure(CMCS& set, const std::string& bytes,
                               const std::string& name = "test.MCS") {
    return tavrix::test::ThrownText<CModelSetError>([&] { LoadSetFromString(set, bytes, name); });
}

// Little-endian pieces of a hand-made set file.
inline void AppendLE(std::string& s, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
}
// s with v written little-endian over its bytes at .. at + bytes - 1.
inline std::string PatchLE(std::string s, std::size_t at, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
    return s;
}

// "MCS 1.0", the reserved block, set code, feature list and member count, then the given
// member records, labels (as UTF-16 units) and title.
inline std::string HandMadeSet(const std::vector<std::string>& records, int memberCount,
                               const std::vector<std::vector<std::uint16_t>>& labels,
                               const std::vector<std::uint16_t>& title) {
    std::string s = "MCS 1.0";
    s += std::string(400, '\0');
    AppendLE(s, 3, 1);
    AppendLE(s, 2, 4);
    s += char(1);
    s += char(12);
    AppendLE(s, std::uint16_t(memberCount), 2);
    for (const auto& r : records) s += r;
    AppendLE(s, labels.size(), 1);
    for (const auto& l : labels) {
        AppendLE(s, l.size(), 2);
        for (const auto u : l) AppendLE(s, u, 2);
    }
    AppendLE(s, title.size(), 2);
    for (const auto u : title) AppendLE(s, u, 2);
    return s;
}

// The "MLP 1.0" record of a constant member.
inline std::string ConstantRecord(int nInputs, const std::vector<double>& outputs, double e) {
    auto m = MakeConstantMLP(nInputs, outputs, e);
    std::ostringstream out(std::ios::binary);
    EXPECT_GE(m->Save(out, nullptr), 2);
    return out.str();
}

}  // namespace tavrix
