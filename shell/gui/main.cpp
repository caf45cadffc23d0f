// tavrix-gui: the desktop program. `tavrix-gui IMAGE` opens IMAGE; the options of
// Automation.h run a read command and save a screenshot without a user.
#include <QApplication>
#include <cstdio>

#include "core/Errors.h"
#include "core/MultiPageImage.h"
#include "core/PdfApi.h"
#include "shell/gui/Automation.h"
#include "shell/gui/TavrixApp.h"

using namespace tavrix;

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    tavrix::SetPdfApi(tavrix_pdf_api());  // linked in
    SStartOptions options;
    SAutomation automation;
    try {
        ParseCommandLine(QCoreApplication::arguments(), options, automation);
    } catch (const tavrix::CTavrixError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    if (!automation.help.isEmpty()) {
        std::printf("%s", automation.help.toUtf8().constData());
        return 0;
    }
    CTavrixApp app;
    if (!app.InitInstance(options)) return 1;
    // The unattended steps report on standard error and end the run.
    try {
        ApplyAutomation(app, automation);
        if (!automation.screenshot.isEmpty()) {
            SaveScreenshot(app, automation.screenshot);
            app.ExitInstance();
            return 0;
        }
    } catch (...) {
        std::fprintf(stderr, "tavrix-gui: %s\n", tavrix::CurrentExceptionText().c_str());
        app.ExitInstance();
        return 1;
    }
    const int result = QApplication::exec();
    app.ExitInstance();
    return result;
}
