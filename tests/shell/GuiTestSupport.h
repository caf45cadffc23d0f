// Helpers for the desktop program's tests: a temporary folder, synthetic one-bit pages with
// ink rectangles at known places, model sets of constant networks with a known winning class,
// a catcher that records and closes every modal box, and a started program.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "core/PageImage.h"
#include "shell/gui/TavrixApp.h"

namespace tavrix::test {

// A white one-bit page of size w x h with the given rectangles in black.
CPageImage MakePage(int w, int h, const std::vector<QRect>& ink);
// Writes a white one-bit page of size w x h with the given rectangles in black to path (PNG).
// Returns false when it cannot be written.
bool WritePage(const QString& path, int w, int h, const std::vector<QRect>& ink);

// Writes "DigitsFa.MCS" (10 classes, class digitClass wins with 0.95) and/or "CharsFa.MCS"
// (36 classes, class letterClass wins with 0.95) into dir: one constant network each, 337
// inputs (the shipped feature vector).
bool WriteDigitSet(const QString& dir, int digitClass = 2);
bool WriteLetterSet(const QString& dir, int letterClass = 1);

// Removes everything from the program's settings store.
void ClearSettings();

// One modal box seen by CModalCatcher.
struct SSeenBox {
    QString className;  // "QMessageBox", "tavrix::CAboutDlg", ...
    QString title;
    QString text;  // a message box's text
    int icon = 0;  // a message box's QMessageBox::Icon
};

// While it lives, every 20 ms: the active modal widget (a message box or dialog) is recorded
// and closed (rejected), so code that shows one runs to its end.
class CModalCatcher {
  public:
    CModalCatcher();
    ~CModalCatcher();
    std::vector<SSeenBox> boxes;

  private:
    void Poll();
    QTimer m_timer;
};

// A program started with models from modelsDir and image (may be empty).
struct SStartedApp {
    std::unique_ptr<CTavrixApp> app;
    bool started = false;
};
SStartedApp StartApp(const QString& modelsDir, const QString& image = {},
                     bool persistSettings = true);

// The colour of a pixel as (r, g, b).
inline QRgb Rgb(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFF;
}
// Number of pixels in rect (clipped to image) whose colour is exactly rgb.
int CountColour(const QImage& image, const QRect& rect, QRgb rgb);
// Number of pixels in rect that are clearly red (label text, also its smoothed edges).
int CountRed(const QImage& image, const QRect& rect);

}  // namespace tavrix::test
