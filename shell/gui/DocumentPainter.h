// The paint routine of the document: grey background, the page at its natural size, the red
// label under every classified region, the zoom panel of the selected region (magnified twice
// plus one, its label under it, its ink recoloured blue in the page) and the banner line along
// the bottom. The window's view, printing and the command line's annotated picture all use it.
// Needs only Qt GUI; a QGuiApplication must exist while painting (fonts).
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <functional>
#include <string>
#include <vector>

#include "core/Labelling.h"
#include "pipeline/PageReader.h"

class QPainter;

namespace tavrix {

class CPageImage;
class CTavrixDocCore;

inline const QColor kBackgroundColour(204, 204, 204);
inline const QColor kLabelColour(255, 0, 0);
inline const QColor kSelectedInkColour(0, 0, 255);
inline const QColor kBannerColour(240, 240, 240);

inline constexpr const char* kBannerTitle = "Tavrix 2.0 (1392)";
// The two contact texts of the banner, at (width - 165, height - 30) and at
// (width / 2 - 50, height - 30).
inline constexpr const char* kBannerContactRight = "Tavrix Team";
inline constexpr const char* kBannerContactMiddle = "tavrix@example.org";

// Makes Qt draw the program's fonts with the faces installed here: "B Nazanin" as Nazli,
// "Cambria" as Caladea, "Courier New" as Liberation Mono, "MS Shell Dlg" as Liberation Sans.
// Safe to call more than once.
void InstallFontSubstitutions();

// The label font: "B Nazanin", 14 points on a 96 dpi screen (19 pixels).
QFont LabelFont();
// The banner font: "Cambria" bold italic whose cell (ascent + descent) is at most 23 pixels.
QFont BannerFont();

// The page as a QImage, top line first: 1 bit -> Format_Mono with the page's two palette
// colours, 8 bits -> Format_Indexed8 with its palette, 24 bits -> Format_BGR888. A null
// QImage for an invalid page.
QImage PageToQImage(const CPageImage& page);

// What one paint needs besides the document.
struct SPaintRequest {
    // Line of the output list whose region gets the zoom panel; outside 0 .. regions - 1 (for
    // example -1, nothing selected) there is no panel.
    int selection = -1;
    // The window (client area) the panel and the banner are placed in, in painter units.
    QSize client;
    // Scroll position of the page: the page, its labels and its blue ink are drawn moved by
    // -scroll; the panel and the banner keep their places in the window.
    QPoint scroll;
    // The document's page already converted by PageToQImage (a cache), or null to convert here.
    const QImage* page = nullptr;
};

// What the paint routine shows of a page: the picture, its regions and the label drawn
// under each (null: none).
struct SPaintedPage {
    const CPageImage* image = nullptr;
    std::vector<SRegion> regions;
    std::vector<const char*> labels;  // one per region
};

// The document's page, regions and labels (CTavrixDocCore::RegionLabel).
SPaintedPage PaintedPage(const CTavrixDocCore& doc);
// A page read by a reader: the labels of its classified regions, none for noise.
SPaintedPage PaintedPage(const CPageImage& image, const SPageResult& page);

// Paints the page into dc, from (0, 0) to request.client.
void PaintPage(QPainter& dc, const SPaintedPage& page, const SPaintRequest& request);

// Paints the document into dc, from (0, 0) to request.client. Reads the document's page,
// regions and results and the labels of its last read command (CTavrixDocCore::RegionLabel):
// noise regions and classes outside the label table get no label.
void PaintDocument(QPainter& dc, const CTavrixDocCore& doc, const SPaintRequest& request);
// The same with only a selection and a window size (no scroll, no cache).
void PaintDocument(QPainter& dc, const CTavrixDocCore& doc, int selection, QSize client);

// The size RenderDocument paints when none is given: the page widened to at least 640 pixels
// and 60 pixels taller (room for the labels of the last row and the banner); 640 x 480 without
// a page.
QSize DefaultRenderSize(const CTavrixDocCore& doc);
QSize DefaultRenderSize(const SPaintedPage& page);

// The document painted into a new RGB32 picture of size client (DefaultRenderSize when
// client is empty).
QImage RenderDocument(const CTavrixDocCore& doc, int selection = -1, QSize client = {});
QImage RenderPage(const SPaintedPage& page, int selection = -1, QSize client = {});

// For the command line: renders the document (no selection, DefaultRenderSize) and writes it
// to path (the extension picks the format; PNG for ".png"). Creates a QGuiApplication on the
// "offscreen" platform when the process has none. Throws as SaveRenderedPicture does.
void SaveAnnotatedPage(const CTavrixDocCore& doc, const std::string& path);
void SaveAnnotatedPage(const SPaintedPage& page, const std::string& path);
// The picture render makes, saved at path; a QGuiApplication on the "offscreen" platform is
// made first when the process has none, and Qt's own messages then stay off standard error.
// Throws COutputError naming the file (and Qt's warnings of the drawing) when the picture
// is too large or cannot be written, CTavrixError when the process has an application that
// cannot draw.
void SaveRenderedPicture(const std::function<QImage()>& render, const std::string& path);

}  // namespace tavrix
