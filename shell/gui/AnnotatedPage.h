// The annotated picture of a read page, for checking a read by eye and for documents: the
// page (enlarged when it is small) with every region's box coloured by its confidence, its
// label and confidence written beside it in letters sized to the page (no two labels over
// each other or over a box), rejected regions marked, noise boxed faintly. No banner and no zoom panel. Needs only Qt GUI; a
// QGuiApplication must exist while drawing (SaveAnnotatedReadPage makes one if needed).
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <string>
#include <vector>

#include "core/PageImage.h"
#include "pipeline/PageReader.h"

namespace tavrix {

// Box colours: confident (at least 0.9), doubtful (at least 0.5), unsure (below 0.5),
// rejected (below the read's reject level; drawn dashed) and noise.
inline const QColor kConfidentColour(0, 140, 0);
inline const QColor kDoubtfulColour(220, 130, 0);
inline const QColor kUnsureColour(210, 0, 0);
inline const QColor kRejectedColour(190, 0, 190);
inline const QColor kNoiseColour(150, 150, 150);

// The colour of a classified region's box.
QColor ConfidenceColour(double confidence, bool rejected);

// How many times the page is enlarged: the smallest whole factor (at most 4) that makes its
// longer side at least 1600 pixels; 1 for larger pages.
int AnnotationScale(int width, int height);
// The pixel height of the labels on a picture whose longer side is `longer` pixels: a
// 70th of it, at least 16 and at most 64.
int AnnotationFontPixels(int longer);

// Where each label plate goes: plate k of size sizes[k] belongs to box owners[k] of boxes
// (every region's box on the drawn picture, noise included). Each plate goes as near its box
// as it can (above, below, beside, then further away) where it overlaps no other plate and no
// box, within the picture of width x height; when no such place is found nearby, where it
// overlaps least. leaders[k] is true when the plate stands away from its box, so that a line
// must show whose it is.
struct SPlatePlacement {
    std::vector<QRect> plates;
    std::vector<bool> leaders;
};
SPlatePlacement PlaceLabelPlates(const std::vector<QRect>& boxes, const std::vector<int>& owners,
                                 const std::vector<QSize>& sizes, int width, int height);

// The page with its regions drawn as above, in RGB32 at AnnotationScale; a null picture for
// an invalid page.
QImage RenderAnnotatedPage(const CPageImage& image, const SPageResult& page);

// RenderAnnotatedPage written to path (the extension picks the format). Creates a
// QGuiApplication on the "offscreen" platform when the process has none. Throws as
// SaveRenderedPicture (DocumentPainter.h) does, naming the file.
void SaveAnnotatedReadPage(const CPageImage& image, const SPageResult& page,
                           const std::string& path);

}  // namespace tavrix
