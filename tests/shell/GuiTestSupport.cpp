// Test helpers for the desktop program.
#include "GuiTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QSettings>

#include "core/Errors.h"
#include "core/LabelTables.h"
#include "core/PageImage.h"
#include "shell/gui/Commands.h"
#include "tests/support/TestSets.h"

namespace tavrix::test {

// Starts with every bit set, which is white, and clears the bits of the ink. Nothing is clipped:
// the rectangles must lie inside the page, or the writes go outside its rows.
CPageImage MakePage(int w, int h, const std::vector<QRect>& ink) {
    CPageImage page;
    page.Create(w, h, 1);
    for (int row = 0; row < h; ++row) std::fill_n(page.GetBits(row), page.GetEffWidth(), 0xFF);
    for (const QRect& r : ink) {
        // QRect's bottom() and right() are the last row and column inside it, hence <=: a top of
        // 40 and a height of 30 give rows 40 to 69.
        for (int y = r.top(); y <= r.bottom(); ++y) {
            std::uint8_t* line = page.GetBits(h - 1 - y);  // rows are stored bottom-up
            // The leftmost pixel is the highest bit of a byte: x = 30 is in byte 3, and 0x80 >> 6
            // = 0x02 is the bit cleared.
            for (int x = r.left(); x <= r.right(); ++x) line[x / 8] &= ~(0x80 >> (x % 8));
        }
    }
    return page;
}

bool WritePage(const QString& path, int w, int h, const std::vector<QRect>& ink) {
    const CPageImage page = MakePage(w, h, ink);
    try {
        page.Save(path.toStdString());
        return true;
    } catch (const CTavrixError&) {
        return false;
    }
}

namespace {

// The winner gets 0.95 and every other class 0.05. It must be in 0..classes-1, and labels must
// hold at least classes entries.
bool WriteSet(const QString& file, int classes, int winner, const char* const* labels) {
    std::vector<double> outputs(classes, 0.05);
    outputs[winner] = 0.95;
    return WriteConstantSet(file.toStdString(), 337, {{outputs, 0.1}},
                            std::vector<std::string>(labels, labels + classes));
}

}  // namespace

bool WriteDigitSet(const QString& dir, int digitClass) {
    return WriteSet(dir + QStringLiteral("/DigitsFa.MCS"), kDigitLabelCount, digitClass,
                    kDigitLabels);
}

bool WriteLetterSet(const QString& dir, int letterClass) {
    return WriteSet(dir + QStringLiteral("/CharsFa.MCS"), kLetterLabelCount, letterClass,
                    kLetterLabels);
}

void ClearSettings() {
    QSettings settings(QString::fromUtf8(text::kSettingsOrganisation),
                       QString::fromUtf8(text::kSettingsApplication));
    settings.clear();
    settings.sync();
}

// A modal box runs its own event loop, and the timer fires inside it; that is how the catcher gets
// its turn while the code under test waits.
CModalCatcher::CModalCatcher() {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start(20);
}

CModalCatcher::~CModalCatcher() {
    m_timer.stop();
}

void CModalCatcher::Poll() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // A dialog that is not visible yet is left for a later tick.
    if (!dialog || !dialog->isVisible()) return;
    SSeenBox seen;
    seen.className = QString::fromLatin1(dialog->metaObject()->className());
    seen.title = dialog->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        seen.text = box->text();
        seen.icon = box->icon();
    }
    // Recorded before it is closed, since rejecting lets the waiting code go on as after a cancel.
    // One box is handled per tick.
    boxes.push_back(seen);
    dialog->reject();
}

// The app is handed back even when InitInstance returned false; callers have to look at started.
SStartedApp StartApp(const QString& modelsDir, const QString& image, bool persistSettings) {
    SStartedApp started;
    started.app = std::make_unique<CTavrixApp>();
    SStartOptions options;
    options.modelsDir = modelsDir;
    options.imagePath = image;
    options.persistSettings = persistSettings;
    started.started = started.app->InitInstance(options);
    return started;
}

int CountColour(const QImage& image, const QRect& rect, QRgb rgb) {
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF)) ++n;
    return n;
}

int CountRed(const QImage& image, const QRect& rect) {
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            // Red must exceed both green and blue by more than 80: a half-blended edge on white
            // (255, 128, 128) counts, a faint one (255, 200, 200) does not.
            if (qRed(c) - qGreen(c) > 80 && qRed(c) - qBlue(c) > 80) ++n;
        }
    return n;
}

}  // namespace tavrix::test
