// Where the read commands write their result lines: the output pane of the window, or
// standard output on the command line.
#pragma once

#include <string>
#include <vector>

namespace tavrix {

class IOutputLines {
  public:
    virtual ~IOutputLines() = default;
    // Adds text (UTF-8) as the new last line.
    virtual void AppendLine(const std::string& text) = 0;
    // Removes every line.
    virtual void Clear() = 0;
};

// Keeps the lines in memory (tests, the command line's JSON output).
class COutputLineList : public IOutputLines {
  public:
    void AppendLine(const std::string& text) override { m_lines.push_back(text); }
    void Clear() override { m_lines.clear(); }
    std::vector<std::string> m_lines;
};

}  // namespace tavrix
