// The document's state, its model loading and its commands.
#include "shell/core/DocumentCore.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "classifiers/ModelSet.h"
#include "core/Error.h"
#include "features/FeatureExtractor.h"
#include "pipeline/Labels.h"

#ifndef TAVRIX_DATADIR
#define TAVRIX_DATADIR "/usr/local/share/tavrix"
#endif

namespace fs = std::filesystem;

std::vector<std::string> ModelSearchPath(const std::string& modelsDir) {
    if (!modelsDir.empty()) return {modelsDir};
    std::vector<std::string> dirs{"."};
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        dirs.push_back(exe.parent_path().string());
        // An installed program in <prefix>/bin finds <prefix>/share/tavrix.
        dirs.push_back((exe.parent_path().parent_path() / "share" / "tavrix").string());
    }
    dirs.push_back(TAVRIX_DATADIR);
    return dirs;
}

std::string FindModelFile(const std::vector<std::string>& searchPath, const std::string& fileName) {
    for (const std::string& dir : searchPath) {
        std::error_code ec;
        const fs::path candidate = fs::path(dir) / fileName;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return (fs::path(searchPath.empty() ? "." : searchPath.front()) / fileName).string();
}

CTavrixDocCore::CTavrixDocCore(IOutputLines* out, const std::vector<std::string>& searchPath)
    : m_pOut(out) {
    g_pLabels = g_DigitLabels;
    g_nLabelCount = kDigitLabelCount;
    if (g_DigitsSet.m_nMembers >= 1) {
        m_bModelsLoaded = g_CharsSet.m_nMembers >= 1;
        return;
    }
    const struct {
        CMCS& set;
        const char* file;
    } sets[] = {{g_DigitsSet, kDigitsSetFile}, {g_CharsSet, kCharsSetFile}};
    for (const auto& s : sets) {
        s.set.LoadSet(FindModelFile(searchPath, s.file));
        if (s.set.m_nMembers < 1) {
            m_strModelError = std::string("ERROR >> File \"") + s.file + "\" could not be loaded.";
            tavrix::ReportError(m_strModelError, "Error");
            return;
        }
    }
    SetFeatureTypes({1, 12});
    g_FeatureExtractor.m_fScale = 2.0f;
    m_bModelsLoaded = true;
}

bool CTavrixDocCore::OnOpenDocument(const std::string& path) {
    {
        std::ifstream probe(path, std::ios::binary);
        if (!probe) return false;
    }
    if (m_image.IsValid()) m_image.Destroy();
    m_image.Load(path);
    if (m_pOut) m_pOut->Clear();
    if (!m_vRegions.m_bShared) m_vRegions.release();
    return true;
}

void CTavrixDocCore::OnReadDigits() {
    Read(EReadCommand::Digits);
}
void CTavrixDocCore::OnReadCharacters() {
    Read(EReadCommand::Characters);
}

void CTavrixDocCore::Read(EReadCommand command) {
    if (!OnUpdateRead()) return;
    m_lastCommand = command;
    COutputLineList discard;
    RunReadCommand(command, m_image, m_vRegions, m_vResults, m_pOut ? *m_pOut : discard);
    if (onInvalidate) onInvalidate();
}
