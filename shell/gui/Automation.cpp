// Command-line parsing with QCommandLineParser and the unattended steps of a screenshot run.
#include "shell/gui/Automation.h"

#include <QAction>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QThread>
#include <QWindow>

#include "shell/gui/Commands.h"
#include "shell/gui/MainFrm.h"
#include "shell/gui/OutputWnd.h"
#include "shell/gui/TavrixDoc.h"

namespace tavrix {

bool ParseCommandLine(const QStringList& arguments, SStartOptions& options, SAutomation& automation,
                      QString* error) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tavrix reads Persian digits and letters."));
    parser.addHelpOption();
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
    if (!parser.parse(arguments)) return fail(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        automation.help = parser.helpText();
        return true;
    }

    const QStringList images = parser.positionalArguments();
    if (images.size() > 1) return fail(QStringLiteral("Only one image can be opened."));
    options.imagePath = images.isEmpty() ? QString() : images.front();
    options.modelsDir = parser.value(models);
    if (parser.isSet(read)) {
        automation.read = parser.value(read);
        if (automation.read != QLatin1String("digits") &&
            automation.read != QLatin1String("letters"))
            return fail(QStringLiteral("--read takes \"digits\" or \"letters\", not \"%1\".")
                            .arg(automation.read));
    }
    if (parser.isSet(select)) {
        bool ok = false;
        automation.select = parser.value(select).toInt(&ok);
        if (!ok || automation.select < 1)
            return fail(QStringLiteral("--select takes a line number from 1 on, not \"%1\".")
                            .arg(parser.value(select)));
    }
    automation.screenshot = parser.value(screenshot);
    if (parser.isSet(screenshot) && automation.screenshot.isEmpty())
        return fail(QStringLiteral("--screenshot needs a file name."));
    if (!automation.screenshot.isEmpty()) {
        options.interactiveErrors = false;
        options.persistSettings = false;
        options.restoreWorkspace = false;
    }
    return true;
}

bool ApplyAutomation(CTavrixApp& app, const SAutomation& automation, QString* error) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    CMainFrame* frame = app.MainFrame();
    if (!frame) return fail(QStringLiteral("The main window does not exist."));
    const QString& image = app.Options().imagePath;
    if (!image.isEmpty() && app.Document()->GetPathName().isEmpty())
        return fail(QStringLiteral("The image \"%1\" could not be opened.").arg(image));
    if (!automation.read.isEmpty()) {
        QAction* command = frame->Command(
            automation.read == QLatin1String("digits") ? cmd::kReadDigits : cmd::kReadCharacters);
        if (!command->isEnabled())
            return fail(QStringLiteral("--read needs an image that could be opened."));
        command->trigger();
    }
    if (automation.select > 0) {
        COutputList* list = frame->OutputWnd()->m_wndOutputList;
        if (automation.select > list->count())
            return fail(QStringLiteral("--select %1: the output list has %2 lines.")
                            .arg(automation.select)
                            .arg(list->count()));
        list->setCurrentRow(automation.select - 1);
        list->scrollToItem(list->currentItem());
    }
    return true;
}

bool SaveScreenshot(CTavrixApp& app, const QString& path, QString* error) {
    CMainFrame* frame = app.MainFrame();
    if (!frame) {
        if (error) *error = QStringLiteral("The main window does not exist.");
        return false;
    }
    frame->show();
    // Let the window be exposed and laid out before it is painted into the grab.
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (frame->windowHandle() && frame->windowHandle()->isExposed() && clock.elapsed() > 100)
            break;
        QThread::msleep(10);
    } while (clock.elapsed() < 3000);
    QCoreApplication::processEvents();
    if (!frame->grab().save(path)) {
        if (error) *error = QStringLiteral("The screenshot \"%1\" could not be written.").arg(path);
        return false;
    }
    return true;
}

}  // namespace tavrix
