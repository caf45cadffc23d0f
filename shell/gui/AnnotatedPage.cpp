// Drawing of the annotated picture: page, boxes, then the label plates, placed where they
// cover no other plate and no box, on top so that no line crosses a text.
#include "shell/gui/AnnotatedPage.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "shell/gui/DocumentPainter.h"

namespace tavrix {

// Rejection is tested first, so a rejected region keeps its own colour however high its
// confidence. The lower bounds are inclusive: exactly 0.9 is confident and exactly 0.5 is
// doubtful.
QColor ConfidenceColour(double confidence, bool rejected) {
    if (rejected) return kRejectedColour;
    if (confidence >= 0.9) return kConfidentColour;
    if (confidence >= 0.5) return kDoubtfulColour;
    return kUnsureColour;
}

int AnnotationScale(int width, int height) {
    const int longer = std::max(width, height);
    // An empty picture would otherwise divide by zero below.
    if (longer <= 0) return 1;
    // Division rounded up: a longer side of 700 gives (1600 + 699) / 700 = 3, so 2100 pixels; 300
    // would need 6 and is held at 4.
    return std::clamp((1600 + longer - 1) / longer, 1, 4);
}

// A side of 2100 gives letters of 30 pixels; 1000 gives 14, raised to 16.
int AnnotationFontPixels(int longer) { return std::clamp(longer / 70, 16, 64); }

namespace {

// The rectangles placed so far, in buckets of a square grid, for the overlap tests.
class CRectGrid {
  public:
    CRectGrid(int width, int height, int cell)
        : m_cell(std::max(cell, 8)),
          m_cols(std::max(1, (width + m_cell - 1) / m_cell)),
          m_rows(std::max(1, (height + m_cell - 1) / m_cell)),
          m_buckets(std::size_t(m_cols) * std::size_t(m_rows)) {}

    // The index goes into each bucket the rectangle touches, so a later query can meet the same
    // rectangle several times.
    void Add(const QRect& r) {
        const int index = int(m_rects.size());
        m_rects.push_back(r);
        ForCells(r, [&](std::vector<int>& bucket) { bucket.push_back(index); });
    }
    // The area of r covered by the rectangles, each counted once; skip is left out.
    long long Overlap(const QRect& r, int skip = -1) {
        long long area = 0;
        // A new stamp makes every rectangle unseen again without clearing m_seen. Its entries
        // start at 0 and the first stamp is 1, so a fresh entry never looks visited.
        ++m_stamp;
        ForCells(r, [&](std::vector<int>& bucket) {
            for (int i : bucket) {
                if (i == skip || m_seen[std::size_t(i)] == m_stamp) continue;
                m_seen[std::size_t(i)] = m_stamp;
                const QRect common = r & m_rects[std::size_t(i)];
                // Areas are summed per stored rectangle, so a spot covered by two of them weighs
                // twice.
                if (!common.isEmpty()) area += (long long)common.width() * common.height();
            }
        });
        return area;
    }

  private:
    template <class F>
    void ForCells(const QRect& r, F f) {
        // Gives rectangles added since the last call a mark, which Overlap indexes without a
        // check.
        m_seen.resize(m_rects.size(), 0);
        // Parts outside the picture fall into the border cells. Add and Overlap clamp alike, so
        // two rectangles that intersect always share a bucket, even beyond the edge.
        const int c0 = std::clamp(r.left() / m_cell, 0, m_cols - 1);
        const int c1 = std::clamp(r.right() / m_cell, 0, m_cols - 1);
        const int r0 = std::clamp(r.top() / m_cell, 0, m_rows - 1);
        const int r1 = std::clamp(r.bottom() / m_cell, 0, m_rows - 1);
        for (int y = r0; y <= r1; ++y)
            for (int x = c0; x <= c1; ++x) f(m_buckets[std::size_t(y) * m_cols + x]);
    }

    // The declaration order matters: m_cols and m_rows are computed from m_cell, and m_buckets
    // from both.
    int m_cell, m_cols, m_rows;
    std::vector<std::vector<int>> m_buckets;
    std::vector<QRect> m_rects;
    std::vector<unsigned> m_seen;
    unsigned m_stamp = 0;
};

}  // namespace

// Greedy placement: plates are settled in order and never moved again, so a later plate has to
// give way to the earlier ones. owners must be as long as sizes and hold valid indices into boxes.
SPlatePlacement PlaceLabelPlates(const std::vector<QRect>& boxes, const std::vector<int>& owners,
                                 const std::vector<QSize>& sizes, int width, int height) {
    SPlatePlacement out;
    const std::size_t n = sizes.size();
    out.plates.resize(n);
    out.leaders.assign(n, false);
    int cell = 8;
    // Twice the tallest plate, so that a plate touches at most two rows of cells.
    for (const QSize& s : sizes) cell = std::max(cell, s.height() * 2);
    CRectGrid boxGrid(width, height, cell), plateGrid(width, height, cell);
    for (const QRect& b : boxes) boxGrid.Add(b);
    const QRect picture(0, 0, width, height);
    // Rings of places around the box, nearest first: above, below, right, left, and the same
    // shifted along the box's side; then the rings further out.
    constexpr int kRings = 6;
    for (std::size_t k = 0; k < n; ++k) {
        const QRect box = boxes[std::size_t(owners[k])];
        const int w = sizes[k].width(), h = sizes[k].height();
        QRect best;
        // -1 means no place tried yet, so the first candidate is always taken and best is always
        // set. A cost of 0 ends the search.
        long long bestCost = -1;
        int bestRing = 0;
        for (int ring = 0; ring < kRings && bestCost != 0; ++ring) {
            // With h = 20 the vertical gap is 1 in ring 0, 21 in ring 1 and 101 in ring 5.
            const int gapY = 1 + ring * h, gapX = 2 + ring * h;
            const int midY = box.center().y() - h / 2;
            const QPoint places[] = {
                {box.left(), box.top() - gapY - h},         {box.left(), box.bottom() + gapY},
                {box.right() + gapX, midY},                 {box.left() - gapX - w, midY},
                {box.right() - w, box.top() - gapY - h},    {box.right() - w, box.bottom() + gapY},
                {box.left() - w / 2, box.top() - gapY - h}, {box.left() - w / 2, box.bottom() + gapY},
            };
            for (const QPoint& at : places) {
                QRect r(at, QSize(w, h));
                if (!picture.contains(r)) {
                    // Pushed inside the picture; a place that then covers its own box is no use.
                    r.moveLeft(std::clamp(r.left(), 0, std::max(0, width - w)));
                    // The inner max keeps the clamp's bounds in order when the plate is larger
                    // than the picture; it then starts at 0.
                    r.moveTop(std::clamp(r.top(), 0, std::max(0, height - h)));
                }
                // boxGrid also holds the plate's own box, so a place pushed back over it costs its
                // overlap.
                const long long cost = plateGrid.Overlap(r) + boxGrid.Overlap(r);
                // Strictly less, so on equal cost the earlier, nearer place stays.
                if (bestCost < 0 || cost < bestCost) {
                    best = r;
                    bestCost = cost;
                    bestRing = ring;
                    if (cost == 0) break;
                }
            }
        }
        out.plates[k] = best;
        out.leaders[k] = bestRing > 0;
        // Added only once chosen, so the plates still to come avoid it.
        plateGrid.Add(best);
    }
    return out;
}

QImage RenderAnnotatedPage(const CPageImage& image, const SPageResult& page) {
    if (!image.IsValid()) return {};
    InstallFontSubstitutions();
    const int s = AnnotationScale(int(image.GetWidth()), int(image.GetHeight()));
    const QImage source = PageToQImage(image).convertToFormat(QImage::Format_RGB32);
    // Fast transformation repeats pixels instead of blending them, so the enlarged page stays
    // sharp.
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
        QString text;
        QColor colour;
    };
    std::vector<SPlate> plates;
    std::vector<QRect> boxes;
    std::vector<int> owners;
    std::vector<QSize> sizes;
    // Boxes are drawn at once, but plates are only collected: placing them needs the boxes of all
    // regions. plates, owners and sizes grow together and share the index k; boxes also holds
    // noise, hence owners.
    for (const SRegionResult& r : page.regions) {
        const QRect box(r.region.x * s, r.region.y * s, r.region.width * s, r.region.height * s);
        if (r.noise) {
            dc.setPen(QPen(kNoiseColour, 1, Qt::DotLine));
            dc.setBrush(Qt::NoBrush);
            dc.drawRect(box.adjusted(-1, -1, 0, 0));
            boxes.push_back(box.adjusted(-1, -1, 0, 0));
            continue;
        }
        const QColor colour = ConfidenceColour(r.confidence, r.rejected);
        dc.setPen(QPen(colour, pen, r.rejected ? Qt::DashLine : Qt::SolidLine));
        dc.setBrush(Qt::NoBrush);
        // Widened so that the line runs outside the region's pixels. The right and bottom grow by
        // one less because drawRect puts those lines one pixel past the rectangle.
        const QRect drawn = box.adjusted(-pen, -pen, pen - 1, pen - 1);
        dc.drawRect(drawn);
        const QString label = QString::fromUtf8(r.label ? r.label : "?");
        // A label "7" at 0.934 becomes "7 0.93", or "? 7 0.93" when rejected.
        const QString text =
            QStringLiteral("%1%2 %3").arg(r.rejected ? QStringLiteral("? ") : QString(), label,
                                          QString::number(r.confidence, 'f', 2));
        // The box with its pen on both sides: a plate must not cover the line.
        owners.push_back(int(boxes.size()));
        boxes.push_back(drawn.adjusted(-pen, -pen, pen, pen));
        // The 4 extra pixels leave 2 on each side of the centred text.
        sizes.emplace_back(metrics.horizontalAdvance(text) + 4, metrics.height());
        plates.push_back({text, colour});
    }
    const SPlatePlacement placed = PlaceLabelPlates(boxes, owners, sizes, out.width(), out.height());
    for (std::size_t k = 0; k < plates.size(); ++k) {
        const QRect& rect = placed.plates[k];
        if (placed.leaders[k]) {
            // From the plate's nearest point to the box's nearest point.
            const QRect& box = boxes[std::size_t(owners[k])];
            const QPoint c = rect.center();
            // Clamping a point to a rectangle's ranges gives its nearest point there. A plate
            // centred at x = 150 above a box spanning 100 to 200 gets a vertical line at 150.
            const QPoint onBox(std::clamp(c.x(), box.left(), box.right()),
                               std::clamp(c.y(), box.top(), box.bottom()));
            const QPoint onPlate(std::clamp(onBox.x(), rect.left(), rect.right()),
                                 std::clamp(onBox.y(), rect.top(), rect.bottom()));
            dc.setPen(QPen(plates[k].colour, std::max(1, pen / 2)));
            dc.drawLine(onPlate, onBox);
        }
    }
    // A second loop, so that all leaders lie beneath all plates.
    for (std::size_t k = 0; k < plates.size(); ++k) {
        const QRect& rect = placed.plates[k];
        dc.setPen(Qt::NoPen);
        dc.setBrush(QColor(255, 255, 255, 215));
        dc.drawRect(rect);
        dc.setPen(plates[k].colour.darker(130));
        dc.drawText(rect, Qt::AlignCenter, plates[k].text);
    }
    return out;
}

void SaveAnnotatedReadPage(const CPageImage& image, const SPageResult& page,
                           const std::string& path) {
    // Rendering is handed over as a function, not as a finished picture, because drawing needs a
    // QGuiApplication to exist first.
    SaveRenderedPicture([&] { return RenderAnnotatedPage(image, page); }, path);
}

}  // namespace tavrix
