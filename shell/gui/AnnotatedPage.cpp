// Drawing of the annotated picture: page, boxes, then the label plates on top so that no box
// crosses a text.
#include "shell/gui/AnnotatedPage.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "shell/gui/DocumentPainter.h"

namespace tavrix {

// Rejection is tested before the confidence, so a rejected region read at 0.95 still gets the
// rejected colour. Both limits are inclusive: exactly 0.9 counts as confident and exactly 0.5 as
// doubtful.
QColor ConfidenceColour(double confidence, bool rejected) {
    if (rejected) return kRejectedColour;
    if (confidence >= 0.9) return kConfidentColour;
    if (confidence >= 0.5) return kDoubtfulColour;
    return kUnsureColour;
}

// The division rounds up: a longer side of 700 gives 2299 / 700 = 3 and a picture of 2100 pixels,
// while 300 gives 6, cut to 4. An empty size returns 1 before it can divide by zero.
int AnnotationScale(int width, int height) {
    const int longer = std::max(width, height);
    if (longer <= 0) return 1;
    return std::clamp((1600 + longer - 1) / longer, 1, 4);
}

int AnnotationFontPixels(int longer) { return std::clamp(longer / 70, 16, 64); }

QImage RenderAnnotatedPage(const CPageImage& image, const SPageResult& page) {
    if (!image.IsValid()) return {};
    InstallFontSubstitutions();
    const int s = AnnotationScale(int(image.GetWidth()), int(image.GetHeight()));
    const QImage source = PageToQImage(image).convertToFormat(QImage::Format_RGB32);
    // Nearest-neighbour scaling by a whole factor turns each page pixel into an s by s block, so
    // region coordinates multiplied by s land exactly on block edges.
    QImage out = source.scaled(source.width() * s, source.height() * s, Qt::IgnoreAspectRatio,
                               Qt::FastTransformation);
    if (out.isNull()) return {};
    QPainter dc(&out);
    QFont font = LabelFont();
    font.setPixelSize(AnnotationFontPixels(std::max(out.width(), out.height())));
    dc.setFont(font);
    const QFontMetrics metrics(font);
    const int pen = std::max(1, metrics.height() / 10);

    struct SPlate {
        QRect rect;
        QString text;
        QColor colour;
    };
    // Plates are collected in region order; where two overlap, the later region's plate covers the
    // earlier one.
    std::vector<SPlate> plates;
    for (const SRegionResult& r : page.regions) {
        const QRect box(r.region.nX * s, r.region.nY * s, r.region.nWidth * s,
                        r.region.nHeight * s);
        if (r.noise) {
            dc.setPen(QPen(kNoiseColour, 1, Qt::DotLine));
            dc.setBrush(Qt::NoBrush);
            dc.drawRect(box.adjusted(-1, -1, 0, 0));
            continue;
        }
        const QColor colour = ConfidenceColour(r.dConfidence, r.rejected);
        dc.setPen(QPen(colour, pen, r.rejected ? Qt::DashLine : Qt::SolidLine));
        dc.setBrush(Qt::NoBrush);
        // The pen is centred on the outline, so the rectangle is pushed outwards by the pen width
        // to keep the stroke off the region's own pixels.
        dc.drawRect(box.adjusted(-pen, -pen, pen - 1, pen - 1));
        const QString label = QString::fromUtf8(r.label ? r.label : "?");
        // All three values go into one arg call, so a percent sign in a label is not taken for a
        // placeholder. A rejected 7 at 0.42 reads "? 7 0.42".
        const QString text = QStringLiteral("%1%2 %3")
                                 .arg(r.rejected ? QStringLiteral("? ") : QString(), label,
                                      QString::number(r.dConfidence, 'f', 2));
        // Above the box, or below it at the top of the page.
        const int w = metrics.horizontalAdvance(text) + 4, h = metrics.height();
        int y = box.top() - pen - h;
        if (y < 0) y = box.bottom() + pen + 1;
        // The inner max keeps the upper bound from falling below 0 when the text is wider than the
        // picture, which std::clamp does not allow.
        const int x = std::clamp(box.left(), 0, std::max(0, out.width() - w));
        plates.push_back({QRect(x, y, w, h), text, colour});
    }
    for (const SPlate& p : plates) {
        dc.setPen(Qt::NoPen);
        dc.setBrush(QColor(255, 255, 255, 215));
        dc.drawRect(p.rect);
        dc.setPen(p.colour.darker(130));
        dc.drawText(p.rect, Qt::AlignCenter, p.text);
    }
    return out;
}

void SaveAnnotatedReadPage(const CPageImage& image, const SPageResult& page,
                           const std::string& path) {
    // Rendering is passed as a callable, so no font or painter is touched until
    // SaveRenderedPicture runs it; drawing needs a QGuiApplication, which the process may not have
    // yet.
    SaveRenderedPicture([&] { return RenderAnnotatedPage(image, page); }, path);
}

}  // namespace tavrix
