// tavrix-render-glyphs: renders the classes of a set kind (Persian digits, or the 36 letters
// and letter forms) in installed fonts, at several sizes, and writes them as a sample file
// (digit or letter layout) that train reads beside the handwriting; or lays them out as a
// page with a truth file, like tavrix-make-page, for checking printed text. Qt draws the
// text (shaping and joining included); nothing else in the project needs it.
//
// A glyph is kept only when the font itself draws it: Qt silently takes a character the font
// lacks from another installed font, and a font without joining forms draws the isolated
// letter for a joined form, which would then carry the joined form's label. Both are left out
// and counted on standard error.
#include <CLI/CLI.hpp>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "core/Error.h"
#include "core/PageImage.h"
#include "training/Augment.h"
#include "training/PageLayout.h"
#include "training/SampleFile.h"
#include "training/SetKind.h"

using namespace tavrix;

namespace {

// The text that shows class k: Persian digits U+06F0 .. U+06F9 (the handwriting's forms of 4,
// 5 and 6); letters in their isolated form, the three joining forms with a zero-width joiner.
QString ClassText(ESetKind kind, int k) {
    if (kind == ESetKind::Digits) return QString(QChar(0x06F0 + k));
    const QChar zwj(0x200D);
    switch (k) {
        case 32:
            return QString(QChar(0x0626)) + zwj;
        case 34:
            return QString(QChar(0x0647)) + zwj;
        case 35:
            return QString(zwj) + QChar(0x0647);
        default:
            return QString::fromStdString(SetLabels(kind)[std::size_t(k)]);
    }
}

// One glyph image (1 = ink), cut to its ink: the text drawn black on white, anti-aliased,
// and thresholded at half grey.
CMatrix<unsigned char> Render(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    const int size = 4 * metrics.height() + 8;
    QImage image(size, size, QImage::Format_Grayscale8);
    image.fill(255);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
    }
    CMatrix<unsigned char> m;
    RequireAllocated(m.init(size, size, true, 0));
    for (int r = 0; r < size; ++r) {
        const uchar* line = image.constScanLine(r);
        for (int c = 0; c < size; ++c) m(r, c) = line[c] < 128;
    }
    return TrimToInk(m);
}

// True when every glyph of `text` comes from `font`'s own family (no fallback font).
bool DrawnByOwnFont(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty()) return false;
    const QString family = QFontInfo(font).family();
    for (const QGlyphRun& run : runs)
        if (run.rawFont().familyName() != family) return false;
    return true;
}

// The isolated letter whose picture a joined form (classes 32, 34, 35) must differ from;
// empty for the other classes.
QString IsolatedForm(ESetKind kind, int k) {
    if (kind != ESetKind::Letters) return {};
    if (k == 32) return QString(QChar(0x0626));
    if (k == 34 || k == 35) return QString(QChar(0x0647));
    return {};
}

bool SameImage(const CMatrix<unsigned char>& a, const CMatrix<unsigned char>& b) {
    if (a.m_nRows != b.m_nRows || a.m_nCols != b.m_nCols) return false;
    for (int r = 0; r < a.m_nRows; ++r)
        for (int c = 0; c < a.m_nCols; ++c)
            if (a(r, c) != b(r, c)) return false;
    return true;
}

std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream ss(list);
    for (std::string item; std::getline(ss, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

// The weights a font may be asked for after its family, "Family:bold", from the lightest, as
// the messages and the help name them.
const std::pair<const char*, QFont::Weight> kWeights[] = {
    {"thin", QFont::Thin},     {"extralight", QFont::ExtraLight}, {"light", QFont::Light},
    {"medium", QFont::Medium}, {"semibold", QFont::DemiBold},     {"bold", QFont::Bold},
    {"extrabold", QFont::ExtraBold}, {"black", QFont::Black}};

// The weight of that name in kWeights, or null.
const QFont::Weight* FindWeight(const std::string& name) {
    for (const auto& [known, weight] : kWeights)
        if (name == known) return &weight;
    return nullptr;
}

// "thin, extralight, ..." for the messages and the help.
std::string WeightNames() {
    std::string names;
    for (const auto& w : kWeights) names += (names.empty() ? "" : ", ") + std::string(w.first);
    return names;
}

// A font from "Family" or "Family:WEIGHT" (one of kWeights).
QFont MakeFont(const std::string& spec, int pixelSize) {
    const auto colon = spec.find(':');
    QFont font(QString::fromStdString(spec.substr(0, colon)));
    font.setPixelSize(pixelSize);
    if (colon != std::string::npos) font.setWeight(*FindWeight(spec.substr(colon + 1)));
    return font;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    CLI::App app{"Render the classes of a set in fonts, as a sample file or a page"};
    std::string kindName, output, page, fonts = "Nazli,Nazli:bold,Titr,Homa,DejaVu Sans";
    std::string sizes = "22,26,30,34,38,44,50,58";
    int columns = 10;
    app.add_option("KIND", kindName, "digits or letters")
        ->required()
        ->check(CLI::IsMember({"digits", "letters"}));
    auto* out = app.add_option("-o,--output", output, "Sample file to write");
    app.add_option("--page", page, "Write a page (PNG, with a .truth file) instead")->excludes(out);
    app.add_option("--fonts", fonts, "Comma-separated font families; Family:WEIGHT for a weight (" + WeightNames() + ")")
        ->capture_default_str();
    app.add_option("--sizes", sizes, "Comma-separated pixel sizes")->capture_default_str();
    app.add_option("--columns", columns, "Places per row of a page")->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    if (output.empty() == page.empty()) {
        std::cerr << "tavrix-render-glyphs: give -o FILE or --page FILE\n";
        return 2;
    }
    QGuiApplication qapp(argc, argv);
    const ESetKind kind = kindName == "letters" ? ESetKind::Letters : ESetKind::Digits;

    std::vector<SSample> samples;
    // Per font: glyphs another font would draw, joined forms drawn as the isolated letter.
    std::map<std::string, std::pair<int, int>> skipped;
    for (const std::string& spec : Split(fonts)) {
        const QString family = QString::fromStdString(spec.substr(0, spec.find(':')));
        if (!QFontDatabase::families().contains(family)) {
            std::cerr << "tavrix-render-glyphs: no font \"" << spec << "\"\n";
            return 2;
        }
        const auto colon = spec.find(':');
        if (colon != std::string::npos && !FindWeight(spec.substr(colon + 1))) {
            std::cerr << "tavrix-render-glyphs: \"" << spec
                      << "\": the weight is not one of " << WeightNames() << "\n";
            return 2;
        }
        for (const std::string& size : Split(sizes)) {
            const QFont font = MakeFont(spec, std::atoi(size.c_str()));
            for (int k = 0; k < ClassCount(kind); ++k) {
                const QString text = ClassText(kind, k);
                if (!DrawnByOwnFont(text, font)) {
                    ++skipped[spec].first;
                    continue;
                }
                SSample s;
                s.nLabel = k;
                s.image = Render(text, font);
                const QString isolated = IsolatedForm(kind, k);
                if (!isolated.isEmpty() && SameImage(s.image, Render(isolated, font))) {
                    ++skipped[spec].second;
                    continue;
                }
                if (!s.image.empty()) samples.push_back(std::move(s));
            }
        }
    }
    for (const auto& [spec, counts] : skipped)
        std::cerr << "tavrix-render-glyphs: \"" << spec << "\": left out " << counts.first
                  << " glyphs the font does not have and " << counts.second
                  << " joined forms it draws as the isolated letter\n";
    try {
        if (!output.empty()) {
            std::vector<const SSample*> p;
            for (const SSample& s : samples) p.push_back(&s);
            WriteFileBytes(
                output, kind == ESetKind::Digits ? EncodeDigitSamples(p) : EncodeLetterSamples(p));
            std::cout << samples.size() << " samples to " << output << '\n';
            return 0;
        }
    } catch (const CTavrixError& e) {
        std::cerr << "tavrix-render-glyphs: " << e.what() << '\n';
        return 1;
    }
    try {
        SPageLayout layout;
        layout.columns = columns;
        FitCells(layout, samples);
        std::vector<const SSample*> p;
        for (const SSample& s : samples) p.push_back(&s);
        CPageImage image;
        const std::string truth = LayOutPage(p, layout, image);
        image.Save(page);
        const std::string truthName = TruthFileName(page);
        if (!(std::ofstream(truthName) << truth)) throw CTavrixError("cannot write " + truthName);
    } catch (const CTavrixError& e) {
        std::cerr << "tavrix-render-glyphs: " << e.what() << '\n';
        return 1;
    }
    std::cout << samples.size() << " glyphs on " << page << '\n';
    return 0;
}
