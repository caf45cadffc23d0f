// The document's state, its model loading and its commands, carried out by its reader.
#include "shell/core/DocumentCore.h"

#include <fstream>

#include "classifiers/ModelSet.h"
#include "core/ErrorKinds.h"
#include "core/Errors.h"
#include "core/MultiPageImage.h"
#include "pipeline/ResultText.h"

namespace tavrix {

CTavrixDocCore::CTavrixDocCore(IOutputLines* out, const std::vector<std::string>& searchPath)
    : m_pOut(out) {
    try {
        m_reader.Load(searchPath);
    } catch (...) {
        // The window goes on without the read commands; its box says why.
        m_strModelError = ShowFailure(std::current_exception(), "Error");
        return;
    }
    m_bModelsLoaded = true;
}

bool CTavrixDocCore::OnOpenDocument(const std::string& path) {
    {
        std::ifstream probe(path, std::ios::binary);
        if (!probe) return false;
    }
    if (m_image.IsValid()) m_image.Destroy();
    m_nPage = 0;
    m_file.reset();
    try {
        CPageImage::ReadPictureFile(path, m_fileBytes);
        m_file =
            std::make_unique<CPageFile>(m_fileBytes.data(), m_fileBytes.size(), m_readOptions.dpi);
    } catch (const tavrix::CImageError&) {
        // A file that opens but holds no picture this program decodes is an empty page: the
        // read commands stay disabled.
        m_file.reset();
        m_fileBytes.clear();
    }
    if (!OpenPage(0)) Cleared();  // no page: an empty one, cleared as a page shown is
    return true;
}

bool CTavrixDocCore::OpenPage(int index) {
    if (index < 0 || index >= PageCount()) return false;
    m_nPage = index;
    try {
        m_file->LoadPage(index, m_image);
    } catch (const tavrix::CImageError&) {
        m_image.Destroy();  // shown as an empty page
    }
    Cleared();
    return true;
}

void CTavrixDocCore::Cleared() {
    if (m_pOut) m_pOut->Clear();
    if (!m_vRegions.m_bShared) m_vRegions.release();
    m_page.regions.clear();
}

void CTavrixDocCore::OnReadDigits() {
    Read(EReadCommand::Digits);
}
void CTavrixDocCore::OnReadCharacters() {
    Read(EReadCommand::Characters);
}

const char* CTavrixDocCore::RegionLabel(int k) const {
    if (k < 0 || k >= m_vRegions.size() || k >= m_vResults.size()) return nullptr;
    const tavrix::SReadSetup& setup = m_reader.Setup(m_lastCommand);
    if (k < static_cast<int>(m_page.regions.size())) {
        // The read's own noise (its threshold at the page's scale) and, for a digit script
        // other than the table's, its own labels.
        const tavrix::SRegionResult& r = m_page.regions[static_cast<std::size_t>(k)];
        if (r.noise) return nullptr;
        if (m_readOptions.digitScript != tavrix::EDigitScript::Arabic) return r.label;
    } else if (m_vRegions[k].pixels < setup.noiseThreshold) {
        return nullptr;
    }
    const int c = m_vResults[k].classIndex;
    if (c < 0 || c >= static_cast<int>(setup.labels.size())) return nullptr;
    return setup.labels[static_cast<std::size_t>(c)].c_str();
}

void CTavrixDocCore::Read(EReadCommand command) {
    if (!OnUpdateRead()) return;
    m_lastCommand = command;
    bool read = true;
    try {
        m_reader.Read(command, m_image, m_page, m_readOptions);
    } catch (...) {
        read = false;  // the page stays without regions; the box says why
        ShowFailure(std::current_exception(), "Error");
    }
    const int n = read ? static_cast<int>(m_page.regions.size()) : 0;
    if (!m_vRegions.init(n) || !m_vResults.init(n)) {
        m_vRegions.release();
        m_vResults.release();
        ShowFailure(std::make_exception_ptr(COutOfMemoryError()), "Error");
    } else {
        const CMCS& set = m_reader.Set(command);
        for (int k = 0; k < n; ++k) {
            const tavrix::SRegionResult& r = m_page.regions[static_cast<std::size_t>(k)];
            m_vRegions[k] = r.region;
            const char* setLabel = r.classIndex >= 0 && r.classIndex < set.m_vLabels.size()
                                       ? set.m_vLabels[r.classIndex].c_str()
                                       : "";
            m_vResults[k] = r.noise
                                ? SClassifierResult{-1, -1.0, "", 0.0, nullptr}
                                : SClassifierResult{r.classIndex, r.output, setLabel, r.confidence,
                                                    r.outputs.empty() ? nullptr : r.outputs.data()};
        }
        if (read && m_pOut)
            for (const std::string& line : ResultLines()) m_pOut->AppendLine(line);
    }
    if (onInvalidate) onInvalidate();
}

std::vector<std::string> CTavrixDocCore::ResultLines() const {
    // Digits in another script than the table's show their label, as the letters do.
    const bool labelled = m_page.command == EReadCommand::Digits &&
                          m_readOptions.digitScript != tavrix::EDigitScript::Arabic;
    std::vector<std::string> lines;
    for (const tavrix::SRegionResult& r : m_page.regions)
        lines.push_back(r.noise ? std::string(kNoiseLine)
                                : tavrix::FormatResultLine(m_page.command, r.classIndex, r.label,
                                                           r.confidence, labelled));
    return lines;
}

}  // namespace tavrix
