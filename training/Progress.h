// Progress of long runs on stderr: feature extraction, evaluation and the members of a
// training. On a terminal one bar per task or member is redrawn in place; otherwise each
// step is one plain line (every tenth of a task, every epoch of a member). Safe to call
// from several training threads at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace tavrix {

class CProgress {
  public:
    enum class EMode { Auto, Terminal, Plain, Silent };

    // out receives the display; Auto picks Terminal when out is a terminal, else Plain.
    explicit CProgress(std::FILE* out = stderr, EMode mode = EMode::Auto);

    // A counted task ("features", "evaluation"): done of total. The first call starts its
    // clock; done == total ends it with a summary line.
    void Task(const std::string& what, std::int64_t done, std::int64_t total);

    // Starts the display of count members, each allowed epochLimit epochs.
    void BeginMembers(int count, int epochLimit);
    // Member m (0-based) finished epoch (1-based) with the RMS error of that epoch and the
    // error rate on the validation samples; the time left is estimated from its pace.
    void MemberEpoch(int member, int epoch, double rms, double validationError);
    // Member m has ended (its final validation error).
    void MemberDone(int member, double validationError);
    void EndMembers();

    // A line of text between the displays.
    void Note(const std::string& text);

    // "1h02m", "3m05s", "12s".
    static std::string FormatSeconds(double seconds);

  private:
    struct SMember {
        int nEpoch = 0;
        double dRms = 0, dValidation = 0;
        bool bStarted = false, bDone = false;
        std::chrono::steady_clock::time_point start, end;
        std::string Line(int index, int count, int limit) const;
    };
    void RedrawMembers();
    static std::string Bar(double fraction, int width);

    std::FILE* m_pOut;
    EMode m_eMode;
    std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_taskStart;
    std::int64_t m_nTaskStep = -1;
    std::chrono::steady_clock::time_point m_lastDraw;
    std::vector<SMember> m_members;
    int m_nEpochLimit = 0;
    bool m_bMembersDrawn = false;
};

}  // namespace tavrix
