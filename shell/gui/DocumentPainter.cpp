// The document's paint routine. The page is converted row by row into a QImage (bottom-up
// rows become top-down) and drawn unscaled; the zoom panel is the library's crop drawn with
// nearest-neighbour stretching; the blue ink is an overlay built from the page's black pixels.
#include "shell/gui/DocumentPainter.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "core/AsciiLower.h"
#include "core/Errors.h"
#include "shell/core/DocumentCore.h"

namespace tavrix {
namespace {

// Draws text with the top left corner of its line at pos (GDI's default text alignment).
void DrawTextTopLeft(QPainter& dc, QPointF pos, const QString& text) {
    // drawText() places the baseline, not the top, so the ascent is added: top 100 with ascent 15
    // gives baseline 115. The metrics are taken for the painter's device so that they match what
    // is drawn.
    const QFontMetricsF metrics(dc.font(), dc.device());
    dc.drawText(QPointF(pos.x(), pos.y() + metrics.ascent()), text);
}

// The black pixels of region's box in page as opaque blue, the others transparent.
QImage SelectedInk(const CPageImage& page, const SRegion& region) {
    QImage ink(region.width, region.height, QImage::Format_ARGB32);
    if (ink.isNull()) return ink;
    ink.fill(Qt::transparent);
    const QRgb blue = kSelectedInkColour.rgba();
    for (int y = 0; y < region.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(ink.scanLine(y));
        for (int x = 0; x < region.width; ++x) {
            const CPageImage::Rgb c = page.GetPixelColor(region.x + x, region.y + y);
            if (c[0] == 0 && c[1] == 0 && c[2] == 0) line[x] = blue;
        }
    }
    return ink;
}

void PaintZoomPanel(QPainter& dc, const SPaintedPage& painted, const SPaintRequest& request) {
    const SRegion& region = painted.regions[std::size_t(request.selection)];
    const int wc = request.client.width();
    const int hc = request.client.height();
    // Twice the region's size plus one pixel, 10 pixels from the right, 50 from the bottom.
    const QRect panel(wc - 2 * region.width - 11, hc - 2 * region.height - 51, 2 * region.width + 1,
                      2 * region.height + 1);
    CPageImage cropped;
    if (painted.image->Crop(region.x, region.y, region.x + region.width, region.y + region.height,
                            cropped)) {
        dc.drawImage(panel, PageToQImage(cropped));
    }
    if (const char* label = painted.labels[std::size_t(request.selection)])
        DrawTextTopLeft(dc, QPointF(panel.left() + region.width, hc - 50),
                        QString::fromUtf8(label));
    dc.drawImage(QPoint(region.x, region.y) - request.scroll, SelectedInk(*painted.image, region));
}

// Positions are taken from the client size and ignore the scroll offset, so the banner stays at
// the bottom of the window. Font and pen remain changed, and PaintPage restores them.
void PaintBanner(QPainter& dc, QSize client) {
    const int wc = client.width();
    const int y = client.height() - 30;
    dc.setFont(BannerFont());
    dc.setPen(kBannerColour);
    DrawTextTopLeft(dc, QPointF(10, y), QString::fromUtf8(kBannerTitle));
    DrawTextTopLeft(dc, QPointF(wc - 165, y), QString::fromUtf8(kBannerContactRight));
    DrawTextTopLeft(dc, QPointF(wc / 2 - 50, y), QString::fromUtf8(kBannerContactMiddle));
}

}  // namespace

void InstallFontSubstitutions() {
    // The initialiser of a static local runs once, so the font functions can call this each time
    // at no cost.
    static const bool once = [] {
        QFont::insertSubstitution(QStringLiteral("B Nazanin"), QStringLiteral("Nazli"));
        QFont::insertSubstitution(QStringLiteral("Cambria"), QStringLiteral("Caladea"));
        QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
        QFont::insertSubstitution(QStringLiteral("MS Shell Dlg"),
                                  QStringLiteral("Liberation Sans"));
        return true;
    }();
    (void)once;
}

QFont LabelFont() {
    InstallFontSubstitutions();
    QFont font(QStringLiteral("B Nazanin"));
    // 14 * 96 / 72 is 18.67, hence 19.
    font.setPixelSize(19);  // 14 points at 96 dots per inch, rounded
    return font;
}

QFont BannerFont() {
    InstallFontSubstitutions();
    // The font is measured on the first call and then reused. Measuring needs a QGuiApplication,
    // so the first call must come after one exists.
    static const QFont banner = [] {
        QFont font(QStringLiteral("Cambria"));
        font.setBold(true);
        font.setItalic(true);
        // A cell height of 23: the largest pixel size whose ascent + descent fits.
        for (int size = 23; size > 6; --size) {
            font.setPixelSize(size);
            // height() is ascent plus descent. If no size fits, the loop ends with 7 set.
            if (QFontMetricsF(font).height() <= 23.0) break;
        }
        return font;
    }();
    return banner;
}

// Returns a null image for an invalid page, a depth other than 1, 8 or 24, or a failed allocation.
// The result is a full copy and does not depend on page afterwards.
QImage PageToQImage(const CPageImage& page) {
    if (!page.IsValid()) return {};
    const int width = static_cast<int>(page.GetWidth());
    const int height = static_cast<int>(page.GetHeight());
    QImage::Format format;
    std::size_t rowBytes;
    switch (page.GetBpp()) {
        case 1:
            format = QImage::Format_Mono;
            // Eight pixels share a byte and a started byte counts in full: a width of 10 needs (10
            // + 7) / 8 = 2 bytes.
            rowBytes = (std::size_t(width) + 7) / 8;
            break;
        case 8:
            format = QImage::Format_Indexed8;
            rowBytes = std::size_t(width);
            break;
        case 24:
            // This format has blue first in memory, so 24-bit rows can be copied without swapping
            // channels.
            format = QImage::Format_BGR888;
            rowBytes = std::size_t(width) * 3;
            break;
        default:
            return {};
    }
    QImage out(width, height, format);
    if (out.isNull()) return out;
    if (format != QImage::Format_BGR888) {
        // Indices without a palette entry show black, as the page's own pixel colours do.
        QList<QRgb> table(format == QImage::Format_Mono ? 2 : 256, qRgb(0, 0, 0));
        // Both limits matter: an 8-bit page with 16 colours fills entries 0 .. 15 and leaves the
        // other 240 black.
        for (int i = 0; i < table.size() && i < static_cast<int>(page.GetNumColors()); ++i) {
            std::uint8_t r, g, b;
            if (page.GetPaletteColor(static_cast<std::uint8_t>(i), &r, &g, &b))
                table[i] = qRgb(r, g, b);
        }
        out.setColorTable(table);
    }
    // With 100 rows, output row 0 takes page row 99. Only rowBytes are copied because QImage pads
    // its lines to 4 bytes: 10 pixels of 24 bits are 30 bytes in a line of 32.
    for (int y = 0; y < height; ++y)
        std::memcpy(out.scanLine(y), page.GetBits(static_cast<std::uint32_t>(height - 1 - y)),
                    rowBytes);
    return out;
}

SPaintedPage PaintedPage(const CTavrixDocCore& doc) {
    SPaintedPage painted;
    // Only the address is kept, so doc must outlive the returned value.
    painted.image = &doc.m_image;
    painted.regions.assign(doc.m_vRegions.begin(), doc.m_vRegions.end());
    // Each region gets an entry, null or not, because the painting code uses one index for both
    // lists.
    for (int k = 0; k < doc.m_vRegions.size(); ++k) painted.labels.push_back(doc.RegionLabel(k));
    return painted;
}

SPaintedPage PaintedPage(const CPageImage& image, const SPageResult& page) {
    SPaintedPage painted;
    painted.image = &image;
    for (const SRegionResult& r : page.regions) {
        painted.regions.push_back(r.region);
        // Noise keeps its place with a null label, so it goes unlabelled but can still be selected
        // for the zoom panel.
        painted.labels.push_back(r.noise ? nullptr : r.label);
    }
    return painted;
}

void PaintPage(QPainter& dc, const SPaintedPage& painted, const SPaintRequest& request) {
    dc.save();
    dc.setBackgroundMode(Qt::TransparentMode);
    dc.fillRect(QRect(QPoint(0, 0), request.client), kBackgroundColour);
    if (painted.image && painted.image->IsValid()) {
        QImage converted;
        const QImage* page = request.page;
        if (!page || page->isNull()) {
            converted = PageToQImage(*painted.image);
            page = &converted;
        }
        dc.drawImage(-request.scroll, *page);

        dc.setPen(kLabelColour);
        dc.setFont(LabelFont());
        const int n = static_cast<int>(painted.regions.size());
        if (request.selection >= 0 && request.selection < n)
            PaintZoomPanel(dc, painted, request);
        for (int k = 0; k < n; ++k) {
            const char* label = painted.labels[std::size_t(k)];
            if (!label) continue;
            const SRegion& r = painted.regions[std::size_t(k)];
            DrawTextTopLeft(dc, QPointF(r.x + r.width / 2, r.y + r.height) - request.scroll,
                            QString::fromUtf8(label));
        }
    }
    PaintBanner(dc, request.client);
    dc.restore();
}

void PaintDocument(QPainter& dc, const CTavrixDocCore& doc, const SPaintRequest& request) {
    PaintPage(dc, PaintedPage(doc), request);
}

void PaintDocument(QPainter& dc, const CTavrixDocCore& doc, int selection, QSize client) {
    SPaintRequest request;
    request.selection = selection;
    request.client = client;
    PaintDocument(dc, doc, request);
}

QSize DefaultRenderSize(const SPaintedPage& painted) {
    if (!painted.image || !painted.image->IsValid()) return {640, 480};
    // The 60 extra rows keep the banner, which starts 30 above the bottom, off the page: a 500 x
    // 700 page gives 640 x 760 with the banner at 730.
    return {std::max(640, static_cast<int>(painted.image->GetWidth())),
            static_cast<int>(painted.image->GetHeight()) + 60};
}

QSize DefaultRenderSize(const CTavrixDocCore& doc) {
    return DefaultRenderSize(PaintedPage(doc));
}

QImage RenderPage(const SPaintedPage& painted, int selection, QSize client) {
    if (client.isEmpty()) client = DefaultRenderSize(painted);
    QImage out(client, QImage::Format_RGB32);
    // A size that cannot be allocated comes back as a null image, which SaveRenderedPicture turns
    // into an exception.
    if (out.isNull()) return out;
    QPainter dc(&out);
    SPaintRequest request;
    request.selection = selection;
    request.client = client;
    PaintPage(dc, painted, request);
    return out;
}

QImage RenderDocument(const CTavrixDocCore& doc, int selection, QSize client) {
    return RenderPage(PaintedPage(doc), selection, client);
}

void SaveAnnotatedPage(const CTavrixDocCore& doc, const std::string& path) {
    SaveAnnotatedPage(PaintedPage(doc), path);
}

void SaveAnnotatedPage(const SPaintedPage& painted, const std::string& path) {
    // Rendering is passed as a function because fonts need a QGuiApplication, and
    // SaveRenderedPicture makes sure of one before it calls render.
    SaveRenderedPicture([&] { return RenderPage(painted); }, path);
}

namespace {

// Saves picture at path, in the format its extension names. A path on Linux is bytes and
// need not be UTF-8; Qt would turn it into a QString, and bytes that are not UTF-8 cannot
// come back from one (QFile::decodeName gives U+FFFD for them too), so the file is opened by
// its bytes here and Qt writes into the open file.
bool SavePictureAtBytes(const QImage& picture, const std::string& path) {
    const std::string format = std::filesystem::path(path).extension().string();
    if (format.size() < 2) return false;
    const QByteArray name = QByteArray::fromStdString(AsciiLower(format.substr(1)));
    if (!QImageWriter::supportedImageFormats().contains(name)) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    QImageWriter writer(&file, name);
    return writer.write(picture) && file.flush();
}

// Qt's own messages in a process whose QGuiApplication the drawing made (the command line):
// kept off its standard error, where "QStandardPaths: XDG_RUNTIME_DIR not set" and the like
// say nothing to a user who asked for a picture. The warnings of one drawing go into its
// error when it fails; a fatal one is said before Qt ends the process.
std::mutex g_qtMessagesLock;
std::string g_qtMessages;

void KeepQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    const std::string line = text.toStdString();
    if (type == QtFatalMsg) {
        const std::string said = "tavrix: the drawing module: " + line + "\n";
        (void)!::write(STDERR_FILENO, said.data(), said.size());
        return;
    }
    const std::lock_guard lock(g_qtMessagesLock);
    if (g_qtMessages.size() < 2000) g_qtMessages += (g_qtMessages.empty() ? "" : "; ") + line;
}

// The Qt messages kept since the last call, as " (Qt: ...)" or "".
std::string TakeQtMessages() {
    const std::lock_guard lock(g_qtMessagesLock);
    std::string said = g_qtMessages.empty() ? "" : " (Qt: " + g_qtMessages + ")";
    g_qtMessages.clear();
    return said;
}

}  // namespace

void SaveRenderedPicture(const std::function<QImage()>& render, const std::string& path) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QCoreApplication::instance())
            throw CTavrixError("The annotated picture needs a QGuiApplication.");
        // The command line draws no window: the offscreen platform whatever QT_QPA_PLATFORM
        // names (a desktop's "xcb" or "wayland" would end the process without a display).
        qInstallMessageHandler(KeepQtMessage);
        // The process's one application, made once and kept to the end; Qt keeps the
        // arguments it is given, so they live beside it.
        struct SOffscreenApp {
            int argc = 3;
            char name[7] = "tavrix";
            char option[10] = "-platform";
            char platform[10] = "offscreen";
            char* argv[4] = {name, option, platform, nullptr};
            QGuiApplication app{argc, argv};
        };
        static const std::unique_ptr<SOffscreenApp> kApp = std::make_unique<SOffscreenApp>();
    }
    TakeQtMessages();
    const QImage picture = render();
    if (picture.isNull())
        throw COutputError("The annotated picture \"" + path + "\" is too large" +
                           TakeQtMessages() + ".");
    if (!SavePictureAtBytes(picture, path))
        throw COutputError("The annotated picture \"" + path + "\" could not be written" +
                           TakeQtMessages() + ".");
}

}  // namespace tavrix
