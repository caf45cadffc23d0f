// Tests of tavrix-render-glyphs as a program: a glyph is written only when the font itself
// draws it. DejaVu Sans Mono (fonts-dejavu-core, installed by scripts/setup.sh) has the
// isolated letters but not the zero-width joiner, so the three joined forms would come out
// as the isolated letter under the joined form's label; DejaVu Sans has all of them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TempDir.h"
#include "training/SampleFile.h"

namespace tavrix {
namespace {

namespace fs = std::filesystem;

class RenderGlyphs : public tavrix::test::CTestDirectory {
  protected:
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // Runs the tool with args; returns its exit code and its standard error in *err.
    int Run(const std::string& args, std::string* err) const {
        const std::string cmd = "QT_QPA_PLATFORM=offscreen " + std::string(TAVRIX_RENDER_EXE) +
                                " " + args + " >" + Path("stdout.txt") + " 2>" + Path("stderr.txt");
        const int status = std::system(cmd.c_str());
        std::ifstream in(Path("stderr.txt"));
        std::stringstream ss;
        ss << in.rdbuf();
        *err = ss.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // How many samples of each letter class the file holds.
    std::array<int, 36> CountLabels(const std::string& file) const {
        std::array<int, 36> n{};
        for (const SSample& s : ReadSampleFile(file)) ++n.at(std::size_t(s.nLabel));
        return n;
    }
};

TEST_F(RenderGlyphs, LeavesOutJoinedFormsAFontDrawsAsTheIsolatedLetter) {
    std::string err;
    ASSERT_EQ(Run("letters -o " + Path("mono.cdb") + " --fonts \"DejaVu Sans Mono\" --sizes 30,40",
                  &err),
              0)
        << err;
    const std::array<int, 36> n = CountLabels(Path("mono.cdb"));
    for (int k = 0; k < 36; ++k) EXPECT_EQ(n[std::size_t(k)], k >= 32 && k != 33 ? 0 : 2) << k;
    EXPECT_NE(err.find("\"DejaVu Sans Mono\": left out 6 glyphs"), std::string::npos) << err;
}

TEST_F(RenderGlyphs, KeepsEveryClassOfAFontThatHasThem) {
    std::string err;
    ASSERT_EQ(Run("letters -o " + Path("sans.cdb") + " --fonts \"DejaVu Sans\" --sizes 30", &err), 0)
        << err;
    const std::array<int, 36> n = CountLabels(Path("sans.cdb"));
    for (int k = 0; k < 36; ++k) EXPECT_EQ(n[std::size_t(k)], 1) << k;
    EXPECT_EQ(err.find("left out"), std::string::npos) << err;
}

TEST_F(RenderGlyphs, RefusesAFontItCannotDraw) {
    const struct {
        const char* fonts;
        const char* message;
    } cases[] = {
        {"No Such Font Family", "no font \"No Such Font Family\""},
        {"DejaVu Sans:heavy", "\"DejaVu Sans:heavy\": the weight is not one of"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(Run("digits -o " + Path("x.cdb") + " --fonts \"" + c.fonts + "\"", &err), 2)
            << c.fonts;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(Path("x.cdb"))) << c.fonts;
    }
}

}  // namespace
}  // namespace tavrix
