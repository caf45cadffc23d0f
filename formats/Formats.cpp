// The four output formats. JSON goes through nlohmann::json (keys in sorted order, numbers
// in their shortest round-trip form) so the records match the ones the command always wrote,
// with file names that are not UTF-8 escaped losslessly (formats/JsonText.h);
// TSV and ALTO are written by hand.
#include "formats/Formats.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "formats/JsonText.h"
#include "pipeline/Labels.h"
#include "pipeline/PageReader.h"
#include "pipeline/ResultText.h"

#ifndef TAVRIX_VERSION
#define TAVRIX_VERSION "unknown"
#endif

namespace tavrix::formats {

const char* ProgramVersion() {
    return TAVRIX_VERSION;
}

const char* CommandName(EReadCommand command) {
    return command == EReadCommand::Digits ? "digits" : "letters";
}

std::vector<std::string> TextLines(const SPageRecord& page) {
    if (page.shown.strings) return page.strings;
    const EReadCommand command = page.command;
    std::vector<std::string> lines;
    lines.reserve(page.regions.size());
    for (const SRegionRecord& r : page.regions) {
        if (r.noise) {
            lines.emplace_back(kNoiseLine);
            continue;
        }
        std::string line =
            FormatResultLine(command, r.classIndex, r.hasLabel ? r.label.c_str() : nullptr,
                             r.confidence, page.shown.digitLabels);
        if (r.rejected) line += kRejectedMark;
        if (!r.top.empty()) {
            // Digits by their class number unless a script was chosen; letters by label.
            const bool byLabel = command != EReadCommand::Digits || page.shown.digitLabels;
            std::size_t i = 0;
            line += TopClassesText(r.top, [&](int c) {
                const std::string& label = r.topLabels[i++];
                return byLabel ? (label.empty() ? "?" : label) : std::to_string(c);
            });
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string JsonRecord(const SPageRecord& page) {
    nlohmann::json obj = {{"image", page.image},
                          {"command", CommandName(page.command)},
                          {"version", ProgramVersion()},
                          {"models", page.models}};
    if (page.page > 0) obj["page"] = page.page;
    if (page.failed) {
        obj["error"] = {{"kind", ErrorKindName(page.errorKind)}, {"message", page.errorMessage}};
        return formats::JsonText(obj);
    }
    obj["width"] = page.width;
    obj["height"] = page.height;
    if (!page.threshold.empty()) obj["threshold"] = page.threshold;
    nlohmann::json regions = nlohmann::json::array();
    for (const SRegionRecord& r : page.regions) {
        nlohmann::json j = {{"x", r.x},           {"y", r.y},           {"width", r.width},
                            {"height", r.height}, {"pixels", r.pixels}, {"noise", r.noise}};
        if (r.noise) {
            j["class"] = j["label"] = j["confidence"] = j["output"] = nullptr;
        } else {
            j["class"] = r.classIndex;
            j["label"] = r.hasLabel ? nlohmann::json(r.label) : nlohmann::json(nullptr);
            j["confidence"] = r.confidence;
            j["output"] = r.output;
        }
        // The options' fields only when asked for, so that the default record stays as it was.
        if (page.shown.rejection) j["rejected"] = r.rejected;
        if (page.shown.top) {
            nlohmann::json top = nlohmann::json::array();
            for (std::size_t i = 0; i < r.top.size(); ++i)
                top.push_back({{"class", r.top[i].first},
                               {"label", r.topLabels[i].empty() ? nlohmann::json(nullptr)
                                                                : nlohmann::json(r.topLabels[i])},
                               {"output", r.top[i].second}});
            j["top"] = std::move(top);
        }
        if (page.shown.lines) j["line"] = r.line;
        regions.push_back(std::move(j));
    }
    obj["regions"] = std::move(regions);
    if (page.shown.strings) obj["strings"] = page.strings;
    if (!page.warning.empty()) obj["warning"] = page.warning;
    return formats::JsonText(obj);
}

namespace {

// A field of one TSV cell: tabs and line breaks would split the row.
std::string TsvField(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

// A file name as text that holds only valid UTF-8 without control characters: bytes that are
// not part of valid UTF-8, control characters (tab and line breaks among them) and "%"
// itself are written as %XX (XX the byte in upper-case hex), so the name's bytes come back
// by percent-decoding. TSV cells and ALTO's fileName use it.
std::string PercentEscapedName(std::string_view name) {
    std::string kept;
    for (std::size_t k = 0; k < name.size();) {
        const std::size_t n = formats::Utf8SequenceLength(name.substr(k));
        const auto byte = static_cast<unsigned char>(name[k]);
        if (n == 0 || (n == 1 && (byte < 0x20 || byte == 0x7F || byte == '%'))) {
            kept += fmt::format("%{:02X}", unsigned(byte));
            ++k;
            continue;
        }
        kept.append(name.substr(k, n));
        k += n;
    }
    return kept;
}

std::string Xml(const std::string& text);

// A file name for an XML element: XML holds neither bytes that are not UTF-8 nor control
// characters, and file names may have both.
std::string XmlFileName(std::string_view name) {
    return Xml(PercentEscapedName(name));
}

// Text for an XML attribute or element.
std::string Xml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                // Other control characters cannot appear in XML 1.0 at all.
                if (static_cast<unsigned char>(c) < 0x20)
                    out += ' ';
                else
                    out += c;
        }
    }
    return out;
}

// The label a region shows; "?" when its class is outside the label table.
std::string ShownLabel(const SRegionRecord& r) {
    return r.hasLabel ? r.label : "?";
}

// A glyph is one character: the label without the joining mark U+0640 (tatweel) that the
// letter-form labels carry, else its first character.
std::string GlyphContent(const std::string& label) {
    static const std::string kTatweel = "\xD9\x80";
    std::string base = label;
    for (size_t at; (at = base.find(kTatweel)) != std::string::npos;) base.erase(at, 2);
    if (base.empty()) base = label;
    size_t len = 1;
    const auto lead = static_cast<unsigned char>(base[0]);
    if (lead >= 0xF0)
        len = 4;
    else if (lead >= 0xE0)
        len = 3;
    else if (lead >= 0xC0)
        len = 2;
    return base.substr(0, std::min(len, base.size()));
}

// A confidence as ALTO takes it: within [0, 1].
double Unit(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// The box around the regions of page at indices (right and bottom exclusive), as
// left, top, width, height.
std::array<int, 4> SpanOf(const SPageRecord& page, const std::vector<std::size_t>& indices) {
    int left = page.width, top = page.height, right = 0, bottom = 0;
    for (std::size_t k : indices) {
        const SRegionRecord& r = page.regions[k];
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.width);
        bottom = std::max(bottom, r.y + r.height);
    }
    return {left, top, right - left, bottom - top};
}

}  // namespace

std::string TsvHeader(const SProvenance& provenance) {
    const SRecordOptions& shown = provenance.shown;
    std::string columns =
        shown.strings ? "image\tpage\tline\ttext"
                      : "image\tpage\tx\ty\twidth\theight\tpixels\tnoise\tclass\tlabel\tconfidence";
    if (!shown.strings) {
        if (shown.rejection) columns += "\trejected";
        if (shown.lines) columns += "\tline";
        if (shown.top) columns += "\ttop";
        columns += "\tthreshold";
    }
    return fmt::format("# tavrix {}; model set: {}\n{}\n", provenance.version,
                       TsvField(provenance.modelTitle), columns);
}

std::string TsvRows(const SPageRecord& page) {
    if (page.failed) return {};
    std::string out;
    const std::string image = PercentEscapedName(page.image);
    const int pageNumber = page.page > 0 ? page.page : 1;
    if (page.shown.strings) {
        for (std::size_t l = 0; l < page.strings.size(); ++l)
            out += fmt::format("{}\t{}\t{}\t{}\n", image, pageNumber, l, TsvField(page.strings[l]));
        return out;
    }
    for (const SRegionRecord& r : page.regions) {
        out += fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}", image, pageNumber, r.x, r.y, r.width,
                           r.height, r.pixels, r.noise ? 1 : 0);
        if (r.noise)
            out += "\t\t\t";
        else
            out += fmt::format("\t{}\t{}\t{:.6f}", r.classIndex, TsvField(ShownLabel(r)),
                               r.confidence);
        if (page.shown.rejection) out += r.noise ? "\t" : r.rejected ? "\t1" : "\t0";
        if (page.shown.lines) out += fmt::format("\t{}", r.line);
        if (page.shown.top) {
            std::string top;
            for (const auto& [c, o] : r.top)
                top += fmt::format("{}{}:{:.6f}", top.empty() ? "" : " ", c, o);
            out += "\t" + top;
        }
        out += "\t" + TsvField(page.threshold) + '\n';
    }
    return out;
}

std::string AltoDocument(const std::vector<SPageRecord>& pages, const SProvenance& provenance) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<alto xmlns=\"http://www.loc.gov/standards/alto/ns-v4#\" SCHEMAVERSION=\"4.4\">\n"
        "  <Description>\n"
        "    <MeasurementUnit>pixel</MeasurementUnit>\n";
    // One source file for the document when every page comes from the same one.
    const bool oneSource =
        !pages.empty() && std::all_of(pages.begin(), pages.end(), [&](const SPageRecord& p) {
            return p.image == pages.front().image;
        });
    if (oneSource)
        out += fmt::format(
            "    <sourceImageInformation>\n      <fileName>{}</fileName>\n"
            "    </sourceImageInformation>\n",
            XmlFileName(pages.front().image));
    const std::string command = pages.empty() ? "" : CommandName(pages.front().command);
    // One processing step per binarisation, in the order the pages first use them.
    std::vector<std::string> methods;
    for (const SPageRecord& page : pages)
        if (!page.failed &&
            std::find(methods.begin(), methods.end(), page.threshold) == methods.end())
            methods.push_back(page.threshold);
    if (methods.empty()) methods.emplace_back();
    auto stepId = [&](const std::string& method) {
        const auto at = std::find(methods.begin(), methods.end(), method) - methods.begin();
        return at == 0 ? std::string("read") : fmt::format("read{}", at + 1);
    };
    for (const std::string& method : methods)
        out += fmt::format(
            "    <Processing ID=\"{}\">\n"
            "      <processingCategory>contentGeneration</processingCategory>\n"
            "      <processingStepDescription>tavrix {}</processingStepDescription>\n"
            "      <processingStepSettings>model set: {}{}</processingStepSettings>\n"
            "      <processingSoftware>\n"
            "        <softwareName>tavrix</softwareName>\n"
            "        <softwareVersion>{}</softwareVersion>\n"
            "      </processingSoftware>\n"
            "    </Processing>\n",
            stepId(method), Xml(command), Xml(provenance.modelTitle),
            method.empty() ? "" : "; threshold: " + Xml(method), Xml(provenance.version));
    out += "  </Description>\n";
    // Pages of several files: each page's file (and page of it) as a tag its block refers
    // to, and the pages numbered through the document.
    if (!oneSource) {
        out += "  <Tags>\n";
        int tag = 0;
        for (const SPageRecord& page : pages) {
            if (page.failed) continue;
            ++tag;
            out += fmt::format(
                "    <OtherTag ID=\"src{}\" TYPE=\"sourceImage\" LABEL=\"source image\" "
                "VALUE=\"{}\"{}/>\n",
                tag, XmlFileName(page.image),
                page.page > 0 ? fmt::format(" DESCRIPTION=\"page {}\"", page.page) : "");
        }
        out += "  </Tags>\n";
    }
    out += "  <Layout>\n";

    int index = 0;
    for (const SPageRecord& page : pages) {
        if (page.failed) continue;
        ++index;
        const int number = !oneSource ? index : page.page > 0 ? page.page : 1;
        out += fmt::format(
            "    <Page ID=\"p{0}\" PHYSICAL_IMG_NR=\"{1}\" WIDTH=\"{2}\" HEIGHT=\"{3}\" "
            "PROCESSINGREFS=\"{4}\">\n"
            "      <PrintSpace HPOS=\"0\" VPOS=\"0\" WIDTH=\"{2}\" HEIGHT=\"{3}\">\n"
            "        <TextBlock ID=\"p{0}_b1\" HPOS=\"0\" VPOS=\"0\" WIDTH=\"{2}\" "
            "HEIGHT=\"{3}\"{5}>\n",
            index, number, page.width, page.height, stepId(page.threshold),
            oneSource ? "" : fmt::format(" TAGREFS=\"src{}\"", index));
        // The line spans the classified regions; it needs at least one String.
        std::vector<std::size_t> classified;
        for (std::size_t k = 0; k < page.regions.size(); ++k)
            if (!page.regions[k].noise) classified.push_back(k);
        if (!classified.empty()) {
            const auto [left, top, width, height] = SpanOf(page, classified);
            out += fmt::format(
                "          <TextLine ID=\"p{}_l1\" HPOS=\"{}\" VPOS=\"{}\" WIDTH=\"{}\" "
                "HEIGHT=\"{}\">\n",
                index, left, top, width, height);
            for (size_t k = 0; k < page.regions.size(); ++k) {
                const SRegionRecord& r = page.regions[k];
                if (r.noise) continue;
                const std::string label = ShownLabel(r);
                const std::string box =
                    fmt::format("HPOS=\"{}\" VPOS=\"{}\" WIDTH=\"{}\" HEIGHT=\"{}\"", r.x, r.y,
                                r.width, r.height);
                out += fmt::format(
                    "            <String ID=\"p{0}_r{1}\" {2} CONTENT=\"{3}\" WC=\"{4:.4f}\">\n"
                    "              <Glyph ID=\"p{0}_g{1}\" {2} CONTENT=\"{5}\" GC=\"{4:.4f}\"/>\n"
                    "            </String>\n",
                    index, k, box, Xml(label), Unit(r.confidence), Xml(GlyphContent(label)));
            }
            out += "          </TextLine>\n";
        }
        out +=
            "        </TextBlock>\n"
            "      </PrintSpace>\n"
            "    </Page>\n";
    }
    out += "  </Layout>\n</alto>\n";
    return out;
}

namespace {

// "bbox x0 y0 x1 y1" of a box (right and bottom exclusive, as hOCR counts them).
std::string HocrBox(int x, int y, int width, int height) {
    return fmt::format("bbox {} {} {} {}", x, y, x + width, y + height);
}

// hOCR puts a file name in double quotes inside a title attribute.
std::string HocrQuoted(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return "\"" + out + "\"";
}

}  // namespace

std::string HocrDocument(const std::vector<SPageRecord>& pages, const SProvenance& provenance) {
    const std::string command = pages.empty() ? "" : CommandName(pages.front().command);
    std::string out = fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"fa\" lang=\"fa\">\n"
        " <head>\n"
        "  <title>tavrix {}</title>\n"
        "  <meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\"/>\n"
        "  <meta name=\"ocr-system\" content=\"tavrix {}\"/>\n"
        "  <meta name=\"ocr-capabilities\" content=\"ocr_page ocr_line ocrx_word ocrx_cinfo\"/>\n"
        "  <meta name=\"ocr-number-of-pages\" content=\"{}\"/>\n"
        "  <meta name=\"tavrix-model-set\" content=\"{}\"/>\n"
        " </head>\n"
        " <body>\n",
        Xml(command), Xml(provenance.version),
        std::count_if(pages.begin(), pages.end(), [](const SPageRecord& p) { return !p.failed; }),
        Xml(provenance.modelTitle));
    int index = 0;
    for (const SPageRecord& page : pages) {
        if (page.failed) continue;
        ++index;
        const int ppageno = page.page > 0 ? page.page - 1 : 0;
        out += fmt::format(
            "  <div class=\"ocr_page\" id=\"page_{}\" title=\"image {}; {}; ppageno {}; "
            "x_threshold {}\">\n",
            index, Xml(HocrQuoted(PercentEscapedName(page.image))),
            HocrBox(0, 0, page.width, page.height), ppageno, Xml(page.threshold));
        // The lines: the reading order's, or one around every classified region.
        std::vector<std::vector<std::size_t>> lines;
        for (std::size_t k = 0; k < page.regions.size(); ++k) {
            const SRegionRecord& r = page.regions[k];
            if (r.noise) continue;
            const std::size_t l = page.shown.lines && r.line >= 0 ? std::size_t(r.line) : 0;
            if (lines.size() <= l) lines.resize(l + 1);
            lines[l].push_back(k);
        }
        int word = 0, lineNumber = 0;
        for (const std::vector<std::size_t>& line : lines) {
            if (line.empty()) continue;
            ++lineNumber;
            const auto [left, top, width, height] = SpanOf(page, line);
            out += fmt::format("   <span class=\"ocr_line\" id=\"line_{}_{}\" title=\"{}\">\n",
                               index, lineNumber, HocrBox(left, top, width, height));
            for (std::size_t k : line) {
                const SRegionRecord& r = page.regions[k];
                ++word;
                const std::string box = HocrBox(r.x, r.y, r.width, r.height);
                const double percent = 100.0 * Unit(r.confidence);
                // One box and confidence for each character of the label (a letter form
                // such as "ئـ" is two).
                const std::string label = ShownLabel(r);
                std::string boxes, confs;
                for (int c = 0, n = std::max(1, Utf8Length(label)); c < n; ++c) {
                    boxes += (c ? " " : "") + box.substr(5);
                    confs += fmt::format("{}{:.2f}", c ? " " : "", percent);
                }
                out += fmt::format(
                    "    <span class=\"ocrx_word\" id=\"word_{0}_{1}\" title=\"{2}; x_wconf {3:.0f}\">"
                    "<span class=\"ocrx_cinfo\" id=\"char_{0}_{1}\" title=\"x_bboxes {4}; "
                    "x_confs {5}\">{6}</span></span>\n",
                    index, word, box, percent, boxes, confs, Xml(label));
            }
            out += "   </span>\n";
        }
        out += "  </div>\n";
    }
    out += " </body>\n</html>\n";
    return out;
}

}  // namespace tavrix::formats
