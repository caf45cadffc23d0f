// The PDF reader over poppler (rendering) and qpdf (what a page holds). poppler says nothing
// of the images a page paints, so qpdf reads each page's content for the largest image it
// paints and where: a page that one image fills (a scan) is rendered at that image's own
// resolution, its box set to the image's rectangle first where it differs (the file is then
// written anew in memory by qpdf) so that the image's pixels fall one to one on the rendered
// pixels; a bilevel scan is rendered without antialiasing, so it comes back as the same
// pixels. Only the operators q, Q, cm and Do are followed, with a bounded state stack; qpdf
// repairs what it can of a damaged file and gives up with an exception on the rest, and then
// the page is rendered as poppler finds it.
#define POINTERHOLDER_TRANSITION 4
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <vector>

#include "core/PdfApi.h"

namespace tavrix {

namespace {

constexpr double kDefaultDpi = 300;

// What a page shows when one image fills it.
struct SScan {
    bool found = false;
    double xDpi = 0, yDpi = 0;
    int kind = 0;  // as SPdfPage::kind
};

struct SDocument {
    std::shared_ptr<Buffer> rewritten;  // the file with the scans' boxes set, when any was
    std::unique_ptr<poppler::document> doc;
    std::vector<SScan> scans;  // by page, when qpdf could read the file
};

using Matrix = std::array<double, 6>;

Matrix Multiply(const Matrix& m, const Matrix& c) {
    return {m[0] * c[0] + m[1] * c[2],        m[0] * c[1] + m[1] * c[3],
            m[2] * c[0] + m[3] * c[2],        m[2] * c[1] + m[3] * c[3],
            m[4] * c[0] + m[5] * c[2] + c[4], m[4] * c[1] + m[5] * c[3] + c[5]};
}

// The largest image the page's own content paints, with the matrix it is painted under.
class CImageFinder : public QPDFObjectHandle::ParserCallbacks {
  public:
    explicit CImageFinder(QPDFObjectHandle xobjects) : m_xobjects(std::move(xobjects)) {}

    void handleObject(QPDFObjectHandle object) override {
        if (!object.isOperator()) {
            SOperand operand;
            if (object.isNumber()) {
                operand.number = true;
                operand.value = object.getNumericValue();
            } else if (object.isName()) {
                operand.name = object.getName();
            }
            if (m_operands.size() == kOperands) m_operands.erase(m_operands.begin());
            m_operands.push_back(std::move(operand));
            return;
        }
        const std::string op = object.getOperatorValue();
        if (op == "q") {
            if (m_stack.size() < kDepth) m_stack.push_back(m_ctm);
        } else if (op == "Q") {
            if (!m_stack.empty()) {
                m_ctm = m_stack.back();
                m_stack.pop_back();
            }
        } else if (op == "cm" && m_operands.size() >= 6) {
            Matrix m;
            bool numbers = true;
            for (int k = 0; k < 6; ++k) {
                const SOperand& o = m_operands[m_operands.size() - 6 + k];
                numbers = numbers && o.number && std::isfinite(o.value);
                m[k] = o.value;
            }
            if (numbers) m_ctm = Multiply(m, m_ctm);
        } else if (op == "Do" && !m_operands.empty() && !m_operands.back().name.empty()) {
            Painted(m_operands.back().name);
        }
        m_operands.clear();
    }
    void handleEOF() override {}

    bool found = false;
    Matrix matrix{};
    long long width = 0, height = 0;
    int kind = 0;

  private:
    static constexpr std::size_t kOperands = 6, kDepth = 256;
    struct SOperand {
        bool number = false;
        double value = 0;
        std::string name;
    };

    void Painted(const std::string& name) {
        if (!m_xobjects.isDictionary()) return;
        QPDFObjectHandle image = m_xobjects.getKey(name);
        if (!image.isStream()) return;
        QPDFObjectHandle dict = image.getDict();
        if (!dict.getKey("/Subtype").isNameAndEquals("/Image")) return;
        QPDFObjectHandle w = dict.getKey("/Width"), h = dict.getKey("/Height");
        if (!w.isInteger() || !h.isInteger()) return;
        const long long iw = w.getIntValue(), ih = h.getIntValue();
        if (iw <= 0 || ih <= 0 || iw > (1 << 20) || ih > (1 << 20)) return;
        if (found && iw * ih <= width * height) return;
        QPDFObjectHandle mask = dict.getKey("/ImageMask"), bits = dict.getKey("/BitsPerComponent");
        QPDFObjectHandle space = dict.getKey("/ColorSpace");
        if (space.isArray() && space.getArrayNItems() > 0) space = space.getArrayItem(0);
        const bool bilevel =
            (mask.isBool() && mask.getBoolValue()) ||
            (bits.isInteger() && bits.getIntValue() == 1 && !space.isNameAndEquals("/Indexed"));
        const bool grey = space.isNameAndEquals("/DeviceGray") || space.isNameAndEquals("/CalGray");
        found = true;
        matrix = m_ctm;
        width = iw;
        height = ih;
        kind = bilevel ? 2 : grey ? 1 : 0;
    }

    QPDFObjectHandle m_xobjects;
    Matrix m_ctm{1, 0, 0, 1, 0, 0};
    std::vector<Matrix> m_stack;
    std::vector<SOperand> m_operands;
};

struct SRect {
    double x0, y0, x1, y1;
    double Area() const { return std::max(0.0, x1 - x0) * std::max(0.0, y1 - y0); }
};

// The scan of page, when one image fills it; its box is then set to the image's rectangle.
SScan FindScan(QPDFPageObjectHelper& page, bool* changed) {
    SScan scan;
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    if (!resources.isDictionary()) return scan;
    CImageFinder finder(resources.getKey("/XObject"));
    page.parseContents(&finder);
    if (!finder.found) return scan;
    const Matrix& m = finder.matrix;
    // Upright and unskewed only.
    if (std::abs(m[1]) > 1e-6 * std::abs(m[0]) || std::abs(m[2]) > 1e-6 * std::abs(m[3]) ||
        std::abs(m[0]) < 1e-3 || std::abs(m[3]) < 1e-3)
        return scan;
    const SRect image{std::min(m[4], m[4] + m[0]), std::min(m[5], m[5] + m[3]),
                      std::max(m[4], m[4] + m[0]), std::max(m[5], m[5] + m[3])};
    QPDFObjectHandle boxObject = page.getCropBox(false, false);
    if (!boxObject.isRectangle()) return scan;
    const QPDFObjectHandle::Rectangle r = boxObject.getArrayAsRectangle();
    const SRect box{std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
                    std::max(r.lly, r.ury)};
    const SRect both{std::max(image.x0, box.x0), std::max(image.y0, box.y0),
                     std::min(image.x1, box.x1), std::min(image.y1, box.y1)};
    // The image fills the page: nine tenths of the page at least, a little more at most.
    if (box.Area() <= 0 || both.Area() < 0.9 * box.Area() || image.Area() > 1.2 * box.Area())
        return scan;
    scan.xDpi = double(finder.width) * 72 / (image.x1 - image.x0);
    scan.yDpi = double(finder.height) * 72 / (image.y1 - image.y0);
    if (!(scan.xDpi >= 1 && scan.xDpi <= 1e5 && scan.yDpi >= 1 && scan.yDpi <= 1e5)) return {};
    scan.found = true;
    scan.kind = finder.kind;
    // A page whose box is the image's already (as a scanner writes it) stays as it is.
    const double off = std::max({std::abs(image.x0 - box.x0), std::abs(image.y0 - box.y0),
                                 std::abs(image.x1 - box.x1), std::abs(image.y1 - box.y1)});
    if (off < 1e-3) return scan;
    const QPDFObjectHandle::Rectangle rect(image.x0, image.y0, image.x1, image.y1);
    page.getObjectHandle().replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(rect));
    page.getObjectHandle().replaceKey("/CropBox", QPDFObjectHandle::newFromRectangle(rect));
    *changed = true;
    return scan;
}

// The scans of every page, and the file with their boxes set (null when no box changed).
// Empty when qpdf cannot read the file.
std::vector<SScan> FindScans(const std::uint8_t* data, std::size_t size,
                             std::shared_ptr<Buffer>* rewritten) {
    std::vector<SScan> scans;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("page", reinterpret_cast<const char*>(data), size);
        bool changed = false;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            try {
                scans.push_back(FindScan(page, &changed));
            } catch (const std::exception&) {
                scans.emplace_back();  // a page whose content cannot be parsed: as it is
            }
        }
        if (changed) {
            QPDFWriter writer(pdf);
            writer.setOutputMemory();
            writer.setDecodeLevel(qpdf_dl_none);
            writer.setCompressStreams(false);
            writer.write();
            *rewritten = writer.getBufferSharedPointer();
        }
    } catch (...) {
        scans.clear();
        rewritten->reset();
    }
    return scans;
}

int Fail(char* why, std::size_t whySize, const std::string& text) {
    if (why && whySize) {
        const std::size_t n = std::min(text.size(), whySize - 1);
        std::memcpy(why, text.data(), n);
        why[n] = '\0';
    }
    return 0;
}

void Quiet(const std::string&, void*) {}

void* Open(const std::uint8_t* data, std::size_t size, char* why, std::size_t whySize) {
    try {
        // Once for the process: poppler prints none of its own messages.
        static const bool kQuiet = [] {
            poppler::set_debug_error_function(Quiet, nullptr);
            return true;
        }();
        (void)kQuiet;
        if (size > std::size_t(INT_MAX)) {
            Fail(why, whySize, "the PDF is larger than 2 GiB");
            return nullptr;
        }
        auto document = std::make_unique<SDocument>();
        document->scans = FindScans(data, size, &document->rewritten);
        const char* bytes = reinterpret_cast<const char*>(data);
        int length = int(size);
        if (document->rewritten) {
            bytes = reinterpret_cast<const char*>(document->rewritten->getBuffer());
            length = int(document->rewritten->getSize());
        }
        document->doc.reset(poppler::document::load_from_raw_data(bytes, length));
        if (!document->doc) {
            Fail(why, whySize, "the PDF is damaged: its pages cannot be found");
            return nullptr;
        }
        if (document->doc->is_locked()) {
            Fail(why, whySize, "the PDF is encrypted: it cannot be read without its password");
            return nullptr;
        }
        if (document->doc->pages() < 1) {
            Fail(why, whySize, "the PDF has no page");
            return nullptr;
        }
        if (int(document->scans.size()) != document->doc->pages()) document->scans.clear();
        return document.release();
    } catch (const std::bad_alloc&) {
        Fail(why, whySize, "out of memory while opening the PDF");
    } catch (const std::exception& e) {
        Fail(why, whySize, std::string("the PDF cannot be read: ") + e.what());
    }
    return nullptr;
}

void Close(void* document) {
    delete static_cast<SDocument*>(document);
}

int PageCount(const void* document) {
    return static_cast<const SDocument*>(document)->doc->pages();
}

bool Rotated(const poppler::page& page) {
    const auto o = page.orientation();
    return o == poppler::page::landscape || o == poppler::page::seascape;
}

int Describe(const void* raw, int index, double dpi, SPdfPage* out, char* why,
             std::size_t whySize) {
    const auto* document = static_cast<const SDocument*>(raw);
    try {
        if (index < 0 || index >= document->doc->pages())
            return Fail(why, whySize, "the PDF has no page " + std::to_string(index + 1));
        const std::unique_ptr<poppler::page> page(document->doc->create_page(index));
        if (!page) return Fail(why, whySize, "the page cannot be read from the PDF");
        const SScan scan = document->scans.empty() ? SScan{} : document->scans[std::size_t(index)];
        SPdfPage p;
        p.kind = scan.found ? scan.kind : 0;
        p.xDpi = dpi > 0 ? dpi : scan.found ? scan.xDpi : kDefaultDpi;
        p.yDpi = dpi > 0 ? dpi : scan.found ? scan.yDpi : kDefaultDpi;
        const poppler::rectf box = page->page_rect(poppler::crop_box);
        double w = std::abs(box.width()), h = std::abs(box.height());
        // A page turned a quarter: the device's width is the box's height.
        if (Rotated(*page)) {
            std::swap(w, h);
            std::swap(p.xDpi, p.yDpi);
        }
        const double pw = std::round(w * p.xDpi / 72), ph = std::round(h * p.yDpi / 72);
        if (!(pw >= 1 && ph >= 1)) return Fail(why, whySize, "the page has no size");
        if (pw > 1e9 || ph > 1e9) return Fail(why, whySize, "the page is too large");
        p.width = std::uint32_t(pw);
        p.height = std::uint32_t(ph);
        *out = p;
        return 1;
    } catch (const std::exception& e) {
        return Fail(why, whySize, std::string("the page cannot be read: ") + e.what());
    }
}

int Render(const void* raw, int index, const SPdfPage* p, PdfRowSink sink, void* context, char* why,
           std::size_t whySize) {
    const auto* document = static_cast<const SDocument*>(raw);
    try {
        const std::unique_ptr<poppler::page> page(document->doc->create_page(index));
        if (!page) return Fail(why, whySize, "the page cannot be read from the PDF");
        poppler::page_renderer renderer;
        renderer.set_paper_color(0xffffffff);
        // A bilevel scan keeps its pixels; anything else is drawn smooth.
        renderer.set_render_hints(p->kind == 2
                                      ? 0u
                                      : unsigned(poppler::page_renderer::antialiasing |
                                                 poppler::page_renderer::text_antialiasing));
        renderer.set_image_format(p->kind == 2 ? poppler::image::format_gray8
                                               : poppler::image::format_bgr24);
        // A hair below the resolution, so that the image's edges, worked out in floating
        // point, do not round to a pixel more than the image has.
        constexpr double kUnder = 1 - 1e-9;
        const poppler::image image =
            renderer.render_page(page.get(), p->xDpi * kUnder, p->yDpi * kUnder);
        if (!image.is_valid()) return Fail(why, whySize, "the page cannot be rendered");
        const std::size_t channels = p->kind == 2 ? 1 : 3;
        // Rows and columns the renderer's rounding left out are white.
        std::vector<std::uint8_t> row(std::size_t(p->width) * channels, 255);
        const std::size_t used = std::min<std::size_t>(image.width(), p->width) * channels;
        for (std::uint32_t y = 0; y < p->height; ++y) {
            if (y < std::uint32_t(image.height())) {
                std::memcpy(row.data(), image.const_data() + std::size_t(y) * image.bytes_per_row(),
                            used);
            } else {
                std::fill(row.begin(), row.end(), std::uint8_t(255));
            }
            if (p->kind == 1)  // grey: the renderer's three equal components, one kept
                for (std::uint32_t x = 0; x < p->width; ++x) row[x] = row[3 * std::size_t(x)];
            sink(context, y, row.data());
        }
        return 1;
    } catch (const std::bad_alloc&) {
        return Fail(why, whySize, "out of memory while rendering the page");
    } catch (const std::exception& e) {
        return Fail(why, whySize, std::string("the page cannot be rendered: ") + e.what());
    }
}

const SPdfApi kApi{kPdfApiVersion, Open, Close, PageCount, Describe, Render};

}  // namespace

}  // namespace tavrix

extern "C" const tavrix::SPdfApi* tavrix_pdf_api() {
    return &tavrix::kApi;
}
