// The command line of tavrix-gui: parsing, and whole screenshot runs of the built program
// on the offscreen platform.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "GuiTestSupport.h"
#include "core/Errors.h"
#include "formats/Formats.h"
#include "shell/gui/Automation.h"

using namespace tavrix;

using namespace tavrix::test;

namespace {

// One command line without the program name, and the outcome it must have; errorPart is compared
// only when ok is false, so the rows that parse leave it empty.
struct SParseCase {
    QStringList args;
    bool ok;
    const char* errorPart;  // a part of the message when not ok
};

TEST(ParseCommandLineTest, OptionsAndTheirErrors) {
    const SParseCase cases[] = {
        {{}, true, ""},
        {{"page.png"}, true, ""},
        {{"--models", "m", "--read", "digits", "--select", "3", "--screenshot", "o.png", "p.png"},
         true,
         ""},
        {{"--read", "letters"}, true, ""},
        {{"--read", "words"}, false, "words"},
        {{"--select", "0"}, false, "0"},
        {{"--select", "x"}, false, "x"},
        {{"a.png", "b.png"}, false, "one image"},
        {{"--colour"}, false, "colour"},
        {{"--screenshot"}, false, "screenshot"},
    };
    // Each row gets fresh options, so nothing set by an earlier command line can carry over into
    // the next.
    for (const SParseCase& c : cases) {
        SStartOptions options;
        SAutomation automation;
        std::string error;
        bool ok = true;
        try {
            // The program name goes first, as in argv. Only CUsageError counts as a refusal; an
            // exception of another type leaves the test body and fails the test.
            ParseCommandLine(QStringList{"tavrix-gui"} + c.args, options, automation);
        } catch (const tavrix::CUsageError& e) {
            ok = false;
            error = e.what();
        }
        const std::string name = c.args.join(' ').toStdString();
        EXPECT_EQ(ok, c.ok) << name << ": " << error;
        // The message has to name what was wrong: "--read words" must produce a text containing
        // "words", not just any error.
        if (!c.ok) EXPECT_NE(error.find(c.errorPart), std::string::npos) << name << ": " << error;
    }
    SStartOptions options;
    SAutomation automation;
    // Fatal on purpose: the field checks below mean nothing if the parse stopped halfway.
    ASSERT_NO_THROW(ParseCommandLine({"tavrix-gui", "--models", "m", "--read", "digits", "--select",
                                      "3", "--screenshot", "o.png", "p.png"},
                                     options, automation));
    EXPECT_EQ(options.modelsDir, QStringLiteral("m"));
    EXPECT_EQ(options.imagePath, QStringLiteral("p.png"));
    EXPECT_EQ(automation.read, QStringLiteral("digits"));
    EXPECT_EQ(automation.select, 3);
    EXPECT_EQ(automation.screenshot, QStringLiteral("o.png"));
    // A screenshot run leaves the user's settings and layout alone and shows no boxes.
    EXPECT_FALSE(options.persistSettings);
    EXPECT_FALSE(options.restoreWorkspace);
    EXPECT_FALSE(options.interactiveErrors);
}

// Both options leave their text in automation.help. The page.png after the option must not reach
// imagePath, which shows that the rest of the line is not acted on.
TEST(ParseCommandLineTest, VersionAndHelpPrintTheirTextAndRunNothing) {
    for (const char* option : {"--version", "-V", "--help"}) {
        SStartOptions options;
        SAutomation automation;
        ASSERT_NO_THROW(ParseCommandLine({"tavrix-gui", option, "page.png"}, options, automation))
            << option;
        EXPECT_TRUE(options.imagePath.isEmpty()) << option;
        const std::string text = automation.help.toStdString();
        // The help is only searched for one option, so its wording may change; the version line
        // must match in full, including the newline.
        if (std::string(option) == "--help")
            EXPECT_NE(text.find("--screenshot"), std::string::npos) << text;
        else
            EXPECT_EQ(text, std::string("tavrix-gui ") + formats::ProgramVersion() + "\n");
    }
}

// Gives each test its own folder with both model sets and a page, and runs the built program there
// as a separate process. The folder goes away with the fixture.
class ScreenshotRunTest : public ::testing::Test {
  protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can rely on the
    // models and the page being there.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_models = m_dir.filePath("models");
        ASSERT_TRUE(QDir().mkpath(m_models));
        ASSERT_TRUE(WriteDigitSet(m_models));
        ASSERT_TRUE(WriteLetterSet(m_models));
        m_page = m_dir.filePath("page.png");
        // The three rectangles have different areas (600, 375 and 360 pixels), so a count of
        // coloured pixels tells which region was selected.
        ASSERT_TRUE(
            WritePage(m_page, 300, 200,
                      {QRect(30, 40, 20, 30), QRect(100, 40, 15, 25), QRect(160, 40, 12, 30)}));
    }
    // Returns the exit code, or -1 when the program did not start or was not done within 60
    // seconds. On -1 err keeps its old content; otherwise it is replaced, so one QString can serve
    // several runs.
    int Run(const QStringList& args, QString* err = nullptr) {
        QProcess process;
        // Starts from the environment of the tests and replaces two entries. The platform is
        // offscreen even if the caller chose another for the tests, and the settings go below
        // m_dir, where a test can look for them.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TAVRIX_GUI_EXE), args);
        if (!process.waitForFinished(60000)) return -1;
        if (err) *err = QString::fromUtf8(process.readAllStandardError());
        return process.exitCode();
    }
    QTemporaryDir m_dir;
    QString m_models, m_page;
};

TEST_F(ScreenshotRunTest, ReadsSelectsAndSavesTheWholeWindow) {
    const QString out = m_dir.filePath("shot.png");
    QString err;
    // Fatal, because the picture is only worth examining after a run that succeeded; the program's
    // standard error explains a failure.
    ASSERT_EQ(Run({"--models", m_models, "--read", "digits", "--select", "3", "--screenshot", out,
                   m_page},
                  &err),
              0)
        << err.toStdString();
    const QImage shot(out);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(1024, 768));
    // The third region (12 x 30 = 360 pixels) is blue somewhere in the window.
    EXPECT_EQ(CountColour(shot, shot.rect(), 0x0000FF), 360);
    // Red comes from the label text, so this shows that the read took place. It is a lower bound
    // because the number of smoothed text pixels depends on the font.
    EXPECT_GT(CountRed(shot, shot.rect()), 30);
    // Looks in the folder that Run passes as XDG_CONFIG_HOME: a screenshot run must not have
    // created a settings file.
    EXPECT_FALSE(QDir(m_dir.filePath("config"))
                     .exists("Local AppWizard-Generated Applications/Tavrix.conf"));
}

// The exit codes are told apart: 1 for a run that started and failed, 2 for a command line that is
// refused.
TEST_F(ScreenshotRunTest, ProblemsEndTheRunWithAMessage) {
    const QString out = m_dir.filePath("shot.png");
    QString err;
    EXPECT_EQ(Run({"--read", "digits", "--screenshot", out}, &err), 1);  // no image
    EXPECT_TRUE(err.contains("--read")) << err.toStdString();
    // 9 is a valid number to the parser, but the page has only three rectangles, so the run fails
    // with 1 and not 2.
    EXPECT_EQ(Run({"--models", m_models, "--select", "9", "--screenshot", out, m_page}, &err), 1);
    EXPECT_TRUE(err.contains("9")) << err.toStdString();
    EXPECT_EQ(Run({"--read", "sums"}, &err), 2);
    // A missing image: the file error on standard error, not a box that waits for a user.
    EXPECT_EQ(Run({"--models", m_models, "--screenshot", out, m_dir.filePath("gone.png")}, &err),
              1);
    EXPECT_TRUE(err.contains("gone.png")) << err.toStdString();
    // Without model sets the error goes to standard error and the run still succeeds.
    EXPECT_EQ(Run({"--models", m_dir.filePath("none"), "--screenshot", out}, &err), 0);
    EXPECT_TRUE(err.contains("ERROR >> File \"DigitsFa.MCS\" could not be loaded."))
        << err.toStdString();
    EXPECT_FALSE(QImage(out).isNull());
}

}  // namespace

// The screenshot never replaces the page it shows; a read without its model set says so and
// the run fails, with no screenshot.
TEST_F(ScreenshotRunTest, RefusesToWriteOverThePageOrToReadWithoutModels) {
    // The bytes are compared before and after. The file is closed in between because QFile refuses
    // to open a file that is already open; reopening also starts again at the first byte.
    QFile page(m_page);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray before = page.readAll();
    page.close();
    QString err;
    EXPECT_EQ(Run({"--models", m_models, "--screenshot", m_page, m_page}, &err), 2);
    EXPECT_TRUE(err.contains("is the same file as the input")) << err.toStdString();
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll(), before);

    const QString empty = m_dir.filePath("empty"), out = m_dir.filePath("shot.png");
    ASSERT_TRUE(QDir().mkpath(empty));
    // Any code but 0 is accepted here. A -1 from Run would pass too, but err would then still hold
    // the previous message and the next check would fail.
    EXPECT_NE(Run({"--models", empty, "--read", "digits", "--screenshot", out, m_page}, &err), 0);
    EXPECT_TRUE(err.contains("--read digits:")) << err.toStdString();
    // The folder is new for each test, so a file of this name could only come from the run above.
    EXPECT_FALSE(QFile::exists(out));
}
