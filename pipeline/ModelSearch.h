// Where the two model sets are looked for, shared by the window, the read commands and the
// trainer's evaluation.
#pragma once

#include <string>
#include <vector>

namespace tavrix {

// Where the model sets are looked for: modelsDir alone when it is given; otherwise the
// current directory, the directory of the running executable and the installed data
// directory, in that order.
std::vector<std::string> ModelSearchPath(const std::string& modelsDir);

// The first directory of searchPath holding fileName, joined with it; the bare file name in
// the first directory when none holds it.
std::string FindModelFile(const std::vector<std::string>& searchPath, const std::string& fileName);

// Where fileName was looked for, for a message about a missing or damaged set: "looked for
// F in, in order: \"d1\" (not there), \"d2\" (found), ..." over the whole of searchPath; a
// path that is there but of the wrong kind is named as such ("a file, not a directory",
// "F there is a directory, not a file").
std::string DescribeModelSearch(const std::vector<std::string>& searchPath,
                                const std::string& fileName);

// The lines (each ending in a line break, each starting "tavrix: ") that follow the message
// of a model set that failed to load: where fileName (the set's file, e.g. "CharsFa.MCS")
// was looked for and the hint to give the directory with --models.
std::string ModelSearchHelp(const std::vector<std::string>& searchPath,
                            const std::string& fileName);

}  // namespace tavrix
