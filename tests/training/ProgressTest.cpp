// Tests of the plain progress display: one line per tenth of a task and per epoch, with the
// epoch of the limit, RMS error, validation error and time left.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "training/Progress.h"

namespace tavrix {
namespace {

std::string Drain(std::FILE* f) {
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += char(c);
    return s;
}

TEST(Progress, PlainModeWritesWholeLines) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        CProgress p(f, CProgress::EMode::Plain);
        for (int i = 0; i <= 100; ++i) p.Task("features", i, 100);
        p.BeginMembers(2, 10);
        p.MemberEpoch(1, 0, 0, 0);
        p.MemberEpoch(1, 3, 0.125, 0.0234);
        p.MemberDone(1, 0.02);
        p.EndMembers();
    }
    const std::string s = Drain(f);
    std::fclose(f);
    EXPECT_NE(s.find("features: 10/100 (10%)"), std::string::npos) << s;
    EXPECT_NE(s.find("features: 90/100 (90%)"), std::string::npos) << s;
    EXPECT_NE(s.find("features: 100 done in"), std::string::npos) << s;
    EXPECT_NE(s.find("member 2/2 [######..............] epoch 3/10, rms 0.1250, "
                     "validation error 2.34%, "),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("left\n"), std::string::npos) << s;
    EXPECT_NE(s.find("done in"), std::string::npos) << s;
    EXPECT_EQ(s.find('\x1b'), std::string::npos) << "no terminal escapes in plain mode";
    EXPECT_EQ(s.find('\r'), std::string::npos);
}

TEST(Progress, FormatsDurations) {
    EXPECT_EQ(CProgress::FormatSeconds(12.4), "12s");
    EXPECT_EQ(CProgress::FormatSeconds(185), "3m05s");
    EXPECT_EQ(CProgress::FormatSeconds(3720), "1h02m");
}

}  // namespace
}  // namespace tavrix
