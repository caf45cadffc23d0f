// Reading an options file line by line into its settings; the checks of the keys and values
// against the commands are in cli/CommandLine.cpp.
#include "cli/OptionsFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "core/Errors.h"

namespace tavrix::cli {

namespace {

constexpr std::size_t kMaxOptionsFileBytes = 1 << 20;

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
    throw tavrix::CUsageError("options file \"" + path + "\": " + why);
}

}  // namespace

std::string Where(const SOptionsFile& file, int line) {
    return file.path + ":" + std::to_string(line) + ": ";
}

SOptionsFile ReadOptionsFile(const std::string& path, bool optional,
                             const std::vector<std::string>& sections) {
    SOptionsFile file{path, {}};
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (optional && (errno == ENOENT || errno == ENOTDIR)) return file;
        Refuse(path, std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) Refuse(path, "it is a directory");
    std::ifstream in(path, std::ios::binary);
    if (!in) Refuse(path, std::string("cannot be read: ") + std::strerror(errno));
    std::string text;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, std::size_t(in.gcount()));
        if (text.size() > kMaxOptionsFileBytes) Refuse(path, "it is larger than 1 MiB");
    }
    if (in.bad()) Refuse(path, "cannot be read");
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);

    std::istringstream lines(text);
    std::string section;
    std::map<std::pair<std::string, std::string>, int> seen;  // (section, key): its line
    int number = 0;
    for (std::string raw; std::getline(lines, raw);) {
        ++number;
        const std::string line = Trimmed(raw);
        const auto fail = [&](const std::string& why) {
            throw tavrix::CUsageError(Where(file, number) + why);
        };
        if (line.find('\0') != std::string::npos) fail("a NUL character in the line");
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            if (line.back() != ']') fail("a section is written [COMMAND]");
            section = Trimmed(line.substr(1, line.size() - 2));
            if (section.empty()) fail("a section is written [COMMAND]");
            if (std::find(sections.begin(), sections.end(), section) == sections.end()) {
                std::string names;
                for (const std::string& name : sections)
                    names += (names.empty() ? "" : ", ") + name;
                fail("[" + section + "]: no such command; the sections are " + names);
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) fail("\"" + line + "\" is not a setting KEY = VALUE");
        SOptionSetting setting{number, section, Trimmed(line.substr(0, equals)),
                               Trimmed(line.substr(equals + 1))};
        if (setting.key.empty()) fail("a setting without a key");
        if (setting.value.size() >= 2 && setting.value.front() == '"' &&
            setting.value.back() == '"')
            setting.value = setting.value.substr(1, setting.value.size() - 2);
        else if (setting.value.empty())
            fail(setting.key + ": no value");
        const auto [at, fresh] = seen.emplace(std::pair{section, setting.key}, number);
        if (!fresh)
            fail(setting.key + ": given twice (first on line " + std::to_string(at->second) + ")");
        file.settings.push_back(std::move(setting));
    }
    return file;
}

std::string UserOptionsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/tavrix/options";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return std::string(home) + "/.config/tavrix/options";
    return {};
}

}  // namespace tavrix::cli
