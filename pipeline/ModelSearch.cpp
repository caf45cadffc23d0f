// The model search path: the given directory, or the usual places of a build tree and of an
// installed program.
#include "pipeline/ModelSearch.h"

#include <filesystem>

#include "core/LabelTables.h"

#ifndef TAVRIX_DATADIR
#define TAVRIX_DATADIR "/usr/local/share/tavrix"
#endif

namespace tavrix {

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

std::string DescribeModelSearch(const std::vector<std::string>& searchPath,
                                const std::string& fileName) {
    std::string text = "looked for " + fileName + " in, in order:";
    bool found = false;
    for (std::size_t i = 0; i < searchPath.size(); ++i) {
        std::error_code ec;
        const bool here = fs::is_regular_file(fs::path(searchPath[i]) / fileName, ec);
        text += (i ? ", \"" : " \"") + searchPath[i] + "\"" +
                (here ? (found ? " (found, not used)" : " (found)") : " (not there)");
        found = found || here;
    }
    return text;
}

std::string ModelSearchHelp(const std::vector<std::string>& searchPath,
                            const std::string& fileName) {
    return "tavrix: " + DescribeModelSearch(searchPath, fileName) +
           "\ntavrix: give the directory that holds " + kDigitsSetFile + " and " + kCharsSetFile +
           " with --models DIR\n";
}

}  // namespace tavrix
