// The model search path: the given directory, or the usual places of a build tree and of an
// installed program.
#include "pipeline/ModelSearch.h"

#include <filesystem>

#include "core/LabelTables.h"

#ifndef TAVRIX_DATADIR
// Used only when the build does not define the directory itself.
#define TAVRIX_DATADIR "/usr/local/share/tavrix"
#endif

namespace tavrix {

namespace fs = std::filesystem;

std::vector<std::string> ModelSearchPath(const std::string& modelsDir) {
    if (!modelsDir.empty()) return {modelsDir};
    std::vector<std::string> dirs{"."};
    std::error_code ec;
    // The link names the running program on Linux. The error-code form does not throw when it
    // cannot be read; the two directories derived from it are then left out.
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
        // A directory that cannot be examined counts as not holding the file, so the search moves
        // on to the next.
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    // A path is returned even without a hit, so the caller's attempt to load it produces the error
    // message.
    return (fs::path(searchPath.empty() ? "." : searchPath.front()) / fileName).string();
}

namespace {

// What a search directory holds of fileName: "" when it holds the file, else the words for
// the list ("not there", or what is there instead).
std::string WhatIsAt(const std::string& dir, const std::string& fileName) {
    std::error_code ec;
    // A name that is not there gives not_found (with ec set); ec alone is another failure.
    const fs::file_status d = fs::status(dir, ec);
    if (d.type() == fs::file_type::not_found) return "not there";
    if (ec) return "cannot be looked into: " + ec.message();
    if (d.type() != fs::file_type::directory)
        return d.type() == fs::file_type::regular ? "a file, not a directory" : "not a directory";
    const fs::file_status f = fs::status(fs::path(dir) / fileName, ec);
    if (f.type() == fs::file_type::not_found) return "not there";
    if (ec) return fileName + " cannot be looked at: " + ec.message();
    switch (f.type()) {
        case fs::file_type::regular:
            return "";
        case fs::file_type::directory:
            return fileName + " there is a directory, not a file";
        default:
            return fileName + " there is not a regular file";
    }
}

}  // namespace

std::string DescribeModelSearch(const std::vector<std::string>& searchPath,
                                const std::string& fileName) {
    std::string text = "looked for " + fileName + " in, in order:";
    bool found = false;
    for (std::size_t i = 0; i < searchPath.size(); ++i) {
        const std::string what = WhatIsAt(searchPath[i], fileName);
        const bool here = what.empty();
        text += (i ? ", \"" : " \"") + searchPath[i] + "\" (" +
                (here ? (found ? "found, not used" : "found") : what) + ")";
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
