// Options files of the reading commands: the options a user reads with every time, kept in
// $XDG_CONFIG_HOME/tavrix/options (~/.config/tavrix/options) or in a file given with
// --options. A file holds lines "KEY = VALUE" (KEY an option's long name without "--"),
// "[COMMAND]" opening the settings of one command, comments (# or ;) and blank lines. Which
// keys a command takes and what a value may be are the command line's business
// (cli/CommandLine.cpp); this reads the lines.
#pragma once

#include <string>
#include <vector>

namespace tavrix::cli {

// One "KEY = VALUE" line of an options file.
struct SOptionSetting {
    int line = 0;
    std::string section;  // the [COMMAND] it stands under; empty: before any section
    std::string key;
    std::string value;  // trimmed; one pair of surrounding double quotes taken off
};

struct SOptionsFile {
    std::string path;                      // as given or as found
    std::vector<SOptionSetting> settings;  // in file order
};

// The place of "FILE:LINE: " in a message about a line of file.
std::string Where(const SOptionsFile& file, int line);

// Reads the options file at path; sections: the names a [COMMAND] may give. A file that is
// not there is an empty file when optional (the user's file), else a CUsageError naming it;
// so is a directory, an unreadable file or one over 1 MiB. A line that is no setting,
// section, comment or blank line, a section of no such command, a key given twice under one
// section and a setting without a value are CUsageErrors "FILE:LINE: ...".
SOptionsFile ReadOptionsFile(const std::string& path, bool optional,
                             const std::vector<std::string>& sections);

// The user's options file: $XDG_CONFIG_HOME/tavrix/options when that variable holds an
// absolute path, else $HOME/.config/tavrix/options; empty when neither gives a place.
std::string UserOptionsPath();

}  // namespace tavrix::cli
