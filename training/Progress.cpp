// The progress display. Terminal mode redraws with carriage returns and cursor-up escapes
// (at most ten times a second for a task); plain mode writes whole lines only.
#include "training/Progress.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace tavrix {

// Reports counted tasks and the members of a training on one stream, either redrawn in place or as
// whole lines, by the mode settled here. One mutex guards the task clock, the member table and the
// output. There is a single task clock, so tasks must follow one another. Member calls count only
// between BeginMembers and EndMembers, because an index outside the table is ignored.
// RedrawMembers takes no lock, so its callers must hold the mutex.
CProgress::CProgress(std::FILE* out, EMode mode) : m_pOut(out), m_eMode(mode) {
    if (m_eMode == EMode::Auto) m_eMode = isatty(fileno(out)) ? EMode::Terminal : EMode::Plain;
}

// Rounding comes before the unit is chosen, so 59.6 gives "1m00s". From an hour up the seconds are
// dropped: 3725 gives "1h02m". Negative times count as 0.
std::string CProgress::FormatSeconds(double seconds) {
    const long s = std::lround(std::max(0.0, seconds));
    if (s >= 3600) return fmt::format("{}h{:02}m", s / 3600, (s / 60) % 60);
    if (s >= 60) return fmt::format("{}m{:02}s", s / 60, s % 60);
    return fmt::format("{}s", s);
}

std::string CProgress::Bar(double fraction, int width) {
    // The clamp keeps full between 0 and width, so the count of dots cannot go negative.
    const int full = int(std::clamp(fraction, 0.0, 1.0) * width + 0.5);
    return "[" + std::string(std::size_t(full), '#') + std::string(std::size_t(width - full), '.') +
           "]";
}

void CProgress::Task(const std::string& what, std::int64_t done, std::int64_t total) {
    if (m_eMode == EMode::Silent) return;
    std::lock_guard lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    // A step of -1 means that no task is running; a count of 0 also restarts the clock.
    if (m_nTaskStep < 0 || done == 0) {
        m_taskStart = now;
        m_nTaskStep = 0;
    }
    const double elapsed = std::chrono::duration<double>(now - m_taskStart).count();
    const double fraction = total > 0 ? double(done) / double(total) : 1.0;
    // Assumes a steady pace: a quarter done after 10 s leaves 10 * 0.75 / 0.25 = 30 s.
    const double left = fraction > 0 ? elapsed * (1 - fraction) / fraction : 0;
    // A total of 0 also ends here, at once. Resetting the step to -1 makes the next call start a
    // new clock.
    if (done >= total) {
        fmt::print(m_pOut, "{}{}: {} done in {} ({:.0f} a second){}\n",
                   m_eMode == EMode::Terminal ? "\r" : "", what, total, FormatSeconds(elapsed),
                   elapsed > 0 ? double(total) / elapsed : 0.0,
                   m_eMode == EMode::Terminal ? "\x1b[K" : "");
        m_nTaskStep = -1;
    } else if (m_eMode == EMode::Terminal) {
        // The first draw of a task skips the time limit so that its bar shows at once.
        if (now - m_lastDraw < std::chrono::milliseconds(100) && done != 0) return;
        m_lastDraw = now;
        fmt::print(m_pOut, "\r{} {} {}/{}, {} left\x1b[K", what, Bar(fraction, 30), done, total,
                   FormatSeconds(left));
    } else {
        // Counts whole tenths, so 37 of 250 is step 1 and prints as 10%. Step 0 prints nothing.
        const std::int64_t step = total > 0 ? done * 10 / total : 10;
        if (step <= m_nTaskStep) return;
        m_nTaskStep = step;
        fmt::print(m_pOut, "{}: {}/{} ({}%), {} left\n", what, done, total, step * 10,
                   FormatSeconds(left));
    }
    std::fflush(m_pOut);
}

void CProgress::BeginMembers(int count, int epochLimit) {
    std::lock_guard lock(m_mutex);
    m_members.assign(std::size_t(count), SMember{});
    m_nEpochLimit = epochLimit;
    m_bMembersDrawn = false;
}

std::string CProgress::SMember::Line(int index, int count, int limit) const {
    std::string text = fmt::format("member {}/{} ", index + 1, count);
    if (!bStarted) return text + "waiting";
    const double elapsed =
        std::chrono::duration<double>((bDone ? end : std::chrono::steady_clock::now()) - start)
            .count();
    // The mean time per epoch is applied to the epochs left: 5 of 20 in 50 s leaves 10 * 15 = 150
    // s.
    const double left = nEpoch > 0 && !bDone ? elapsed / nEpoch * (limit - nEpoch) : 0;
    text += fmt::format("{} epoch {}/{}", Bar(limit > 0 ? double(nEpoch) / limit : 1, 20), nEpoch,
                        limit);
    if (nEpoch > 0)
        text += fmt::format(", rms {:.4f}, validation error {:.2f}%", dRms, 100 * dValidation);
    text += bDone ? fmt::format(", done in {}", FormatSeconds(elapsed))
                  : fmt::format(", {} left", FormatSeconds(left));
    return text;
}

void CProgress::RedrawMembers() {
    const int count = int(m_members.size());
    // Each member's line ends in a line break, so going up by count lands on the first one; before
    // the first draw there is nothing to go back over.
    if (m_bMembersDrawn) fmt::print(m_pOut, "\x1b[{}A", count);
    for (int k = 0; k < count; ++k)
        fmt::print(m_pOut, "\r{}\x1b[K\n", m_members[std::size_t(k)].Line(k, count, m_nEpochLimit));
    m_bMembersDrawn = true;
    std::fflush(m_pOut);
}

void CProgress::MemberEpoch(int member, int epoch, double rms, double validationError) {
    if (m_eMode == EMode::Silent) return;
    std::lock_guard lock(m_mutex);
    if (member < 0 || member >= int(m_members.size())) return;
    SMember& m = m_members[std::size_t(member)];
    // A call with epoch 0 starts the member's clock without recording any figures, and in plain
    // mode it prints nothing.
    if (!m.bStarted) {
        m.bStarted = true;
        m.start = std::chrono::steady_clock::now();
    }
    if (epoch > 0) {
        m.nEpoch = epoch;
        m.dRms = rms;
        m.dValidation = validationError;
    }
    if (m_eMode == EMode::Terminal) {
        RedrawMembers();
    } else if (epoch > 0) {
        fmt::print(m_pOut, "{}\n", m.Line(member, int(m_members.size()), m_nEpochLimit));
        std::fflush(m_pOut);
    }
}

void CProgress::MemberDone(int member, double validationError) {
    if (m_eMode == EMode::Silent) return;
    std::lock_guard lock(m_mutex);
    if (member < 0 || member >= int(m_members.size())) return;
    SMember& m = m_members[std::size_t(member)];
    m.bDone = true;
    // The end time freezes the elapsed time, which would otherwise grow with each redraw of the
    // other members.
    m.end = std::chrono::steady_clock::now();
    m.dValidation = validationError;
    if (m_eMode == EMode::Terminal) {
        RedrawMembers();
    } else {
        fmt::print(m_pOut, "{}\n", m.Line(member, int(m_members.size()), m_nEpochLimit));
        std::fflush(m_pOut);
    }
}

void CProgress::EndMembers() {
    std::lock_guard lock(m_mutex);
    // Emptying the table makes late member calls fall out at their index check.
    m_members.clear();
    m_bMembersDrawn = false;
}

void CProgress::Note(const std::string& text) {
    if (m_eMode == EMode::Silent) return;
    std::lock_guard lock(m_mutex);
    fmt::print(m_pOut, "{}\n", text);
    std::fflush(m_pOut);
}

}  // namespace tavrix
