// The command line of tavrix-gui and its unattended runs:
//   tavrix-gui [--models DIR] [--read digits|letters] [--select N] [--screenshot OUT.png] [IMAGE]
// opens IMAGE, runs the read command, selects line N (1 = the first line) of the output list
// and, with --screenshot, saves a grab of the whole main window to OUT.png and ends.
#pragma once

#include <QString>
#include <QStringList>

#include "shell/gui/TavrixApp.h"

namespace tavrix {

struct SAutomation {
    QString read;        // "digits", "letters" or empty
    int select = 0;      // line to select, counted from 1; 0: none
    QString screenshot;  // where to save the grab; empty: run interactively
    QString help;        // --help, --version: the text to print; nothing else runs
};

// Parses the arguments (the program name first). Throws CUsageError for an unknown option, a
// missing or bad value or more than one image. A screenshot run writes no settings, ignores
// the stored window layout and reports errors on standard error instead of in boxes.
void ParseCommandLine(const QStringList& arguments, SStartOptions& options,
                      SAutomation& automation);

// Runs the read command and the selection of automation on the started app. Throws
// CImageError when the image given could not be opened, CUsageError when a read is asked
// without a valid image or line N does not exist, CTavrixError without a main window.
void ApplyAutomation(CTavrixApp& app, const SAutomation& automation);

// Lays out and paints the main window, then saves its grab to path. Throws COutputError when
// the picture cannot be written, CTavrixError without a main window.
void SaveScreenshot(CTavrixApp& app, const QString& path);

}  // namespace tavrix
