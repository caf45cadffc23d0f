// tavrix-gui: the desktop program. `tavrix-gui IMAGE` opens IMAGE; the options of
// Automation.h run a read command and save a screenshot without a user.
#include <QApplication>
#include <cstdio>

#include "shell/gui/Automation.h"
#include "shell/gui/TavrixApp.h"

using namespace tavrix;

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    SStartOptions options;
    SAutomation automation;
    QString error;
    if (!ParseCommandLine(QCoreApplication::arguments(), options, automation, &error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 2;
    }
    if (!automation.help.isEmpty()) {
        std::printf("%s", automation.help.toUtf8().constData());
        return 0;
    }
    CTavrixApp app;
    if (!app.InitInstance(options)) return 1;
    if (!ApplyAutomation(app, automation, &error)) {
        std::fprintf(stderr, "tavrix-gui: %s\n", error.toUtf8().constData());
        return 1;
    }
    if (!automation.screenshot.isEmpty()) {
        const bool saved = SaveScreenshot(app, automation.screenshot, &error);
        if (!saved) std::fprintf(stderr, "tavrix-gui: %s\n", error.toUtf8().constData());
        app.ExitInstance();
        return saved ? 0 : 1;
    }
    const int result = QApplication::exec();
    app.ExitInstance();
    return result;
}
