// Command-line parsing with QCommandLineParser and the unattended steps of a screenshot run.
#include "shell/gui/Automation.h"

#include <QAction>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QThread>
#include <QWindow>

#include "formats/Formats.h"
#include "core/Errors.h"
#include "core/OutputFile.h"
#include "shell/gui/Commands.h"
#include "shell/gui/MainFrm.h"
#include "shell/gui/OutputWnd.h"
#include "shell/gui/TavrixDoc.h"

namespace tavrix {

namespace {

// Turns the command line into start options and a list of unattended steps, then carries those
// steps out on the started program. Parsing comes first and needs no main window; the read and the
// selection act on the window's own command and output list, and the screenshot comes last so that
// it shows their result. Failures leave as exceptions, with usage errors thrown through this
// helper.
[[noreturn]] void Refuse(const QString& text) {
    throw CUsageError(text.toStdString());
}

}  // namespace

// Fills both structures as it goes, so after a throw they may be half set and should not be used.
// Options that take a value leave an empty string when absent.
void ParseCommandLine(const QStringList& arguments, SStartOptions& options,
                      SAutomation& automation) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tavrix reads Persian digits and letters."));
    parser.addHelpOption();
    const QCommandLineOption version(QStringList{QStringLiteral("version"), QStringLiteral("V")},
                                     QStringLiteral("Print the version and exit."));
    parser.addOption(version);
    const QCommandLineOption models(QStringLiteral("models"),
                                    QStringLiteral("Load DigitsFa.MCS and CharsFa.MCS from <dir>."),
                                    QStringLiteral("dir"));
    const QCommandLineOption read(QStringLiteral("read"),
                                  QStringLiteral("Run Read Digits or Read Characters."),
                                  QStringLiteral("digits|letters"));
    const QCommandLineOption select(
        QStringLiteral("select"), QStringLiteral("Select line <n> of the output list (1 = first)."),
        QStringLiteral("n"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save the main window to <png> and exit."),
                                        QStringLiteral("png"));
    parser.addOptions({models, read, select, screenshot});
    parser.addPositionalArgument(QStringLiteral("image"), QStringLiteral("Page image to open."),
                                 QStringLiteral("[image]"));
    // parse() returns its errors, whereas process() would print them and end the program itself.
    if (!parser.parse(arguments)) Refuse(parser.errorText());
    // Help, and then the version, return before the other values are checked, so "--help --select
    // 0" still prints the help.
    if (parser.isSet(QStringLiteral("help"))) {
        automation.help = parser.helpText();
        return;
    }
    if (parser.isSet(version)) {
        automation.help = QStringLiteral("tavrix-gui %1\n").arg(QLatin1String(formats::ProgramVersion()));
        return;
    }

    const QStringList images = parser.positionalArguments();
    if (images.size() > 1) Refuse(QStringLiteral("Only one image can be opened."));
    options.imagePath = images.isEmpty() ? QString() : images.front();
    options.modelsDir = parser.value(models);
    // Tests for the option and not for its value, so an empty "--read=" is refused too. The
    // comparison is exact: "Digits" does not pass.
    if (parser.isSet(read)) {
        automation.read = parser.value(read);
        if (automation.read != QLatin1String("digits") &&
            automation.read != QLatin1String("letters"))
            Refuse(QStringLiteral("--read takes \"digits\" or \"letters\", not \"%1\".")
                       .arg(automation.read));
    }
    if (parser.isSet(select)) {
        // A word or a number too large for int clears ok, while "0" converts well and is caught by
        // the lower bound, since 0 stands for no selection.
        bool ok = false;
        automation.select = parser.value(select).toInt(&ok);
        if (!ok || automation.select < 1)
            Refuse(QStringLiteral("--select takes a line number from 1 on, not \"%1\".")
                       .arg(parser.value(select)));
    }
    automation.screenshot = parser.value(screenshot);
    // An empty name would otherwise count as no screenshot and start an interactive run.
    if (parser.isSet(screenshot) && automation.screenshot.isEmpty())
        Refuse(QStringLiteral("--screenshot needs a file name."));
    // The picture must not replace the page it shows.
    if (!automation.screenshot.isEmpty() && !options.imagePath.isEmpty())
        RefuseOutputOverInput(QFile::encodeName(automation.screenshot).toStdString(),
                              "--screenshot", {QFile::encodeName(options.imagePath).toStdString()});
    if (!automation.screenshot.isEmpty()) {
        options.interactiveErrors = false;
        options.persistSettings = false;
        options.restoreWorkspace = false;
    }
}

// The order matters: the image is checked before the read, and line N is counted in the list as
// the read leaves it.
void ApplyAutomation(CTavrixApp& app, const SAutomation& automation) {
    CMainFrame* frame = app.MainFrame();
    if (!frame) throw CTavrixError("The main window does not exist.");
    const QString& image = app.Options().imagePath;
    // The image was to be opened at start; a document still without a path shows that this failed.
    if (!image.isEmpty() && app.Document()->GetPathName().isEmpty())
        throw CImageError(
            QStringLiteral("The image \"%1\" could not be opened.").arg(image).toStdString());
    if (!automation.read.isEmpty()) {
        const bool digits = automation.read == QLatin1String("digits");
        // Without its model set a read would show a line of class -1 for every region.
        try {
            app.Document()->Reader().CheckSet(digits ? EReadCommand::Digits
                                                     : EReadCommand::Characters);
        } catch (const CModelSetError& e) {
            // Keeps the exception type but puts the option in front, as in "--read digits: ...",
            // and adds how to name the directory.
            throw CModelSetError("--read " + automation.read.toStdString() + ": " + e.what() +
                                 " (--models DIR names the directory of the sets)");
        }
        QAction* command = frame->Command(digits ? cmd::kReadDigits : cmd::kReadCharacters);
        // trigger() returns nothing, so a disabled command has to be found beforehand.
        if (!command->isEnabled())
            Refuse(QStringLiteral("--read needs an image that could be opened."));
        command->trigger();
    }
    if (automation.select > 0) {
        COutputList* list = frame->OutputWnd()->m_wndOutputList;
        if (automation.select > list->count())
            Refuse(QStringLiteral("--select %1: the output list has %2 lines.")
                       .arg(automation.select)
                       .arg(list->count()));
        // N counts from 1 and rows from 0: with four lines, 4 selects row 3 and 5 was refused
        // above. The current item therefore exists for the scroll, which brings it into the
        // picture.
        list->setCurrentRow(automation.select - 1);
        list->scrollToItem(list->currentItem());
    }
}

void SaveScreenshot(CTavrixApp& app, const QString& path) {
    CMainFrame* frame = app.MainFrame();
    if (!frame) throw CTavrixError("The main window does not exist.");
    frame->show();
    // Let the window be exposed and laid out before it is painted into the grab.
    QElapsedTimer clock;
    clock.start();
    // Runs at least once and ends when the window is exposed and over 100 ms have passed. After
    // 3000 ms it gives up waiting and the grab is made anyway. The 10 ms sleep keeps the wait from
    // using a full processor core.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The window handle can be null until the native window has been created.
        if (frame->windowHandle() && frame->windowHandle()->isExposed() && clock.elapsed() > 100)
            break;
        QThread::msleep(10);
    } while (clock.elapsed() < 3000);
    QCoreApplication::processEvents();
    // save() picks the picture format from the suffix of path, so an unknown suffix ends in this
    // error just as an unwritable file does.
    if (!frame->grab().save(path))
        throw COutputError(
            QStringLiteral("The screenshot \"%1\" could not be written.").arg(path).toStdString());
}

}  // namespace tavrix
