// Text lines grown from the left by fitted courses through the regions' centres; strings of
// the lines with spaces at wide gaps.
#include "pipeline/ReadingOrder.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/Median.h"

namespace tavrix {

namespace {

// At most about 8.5 degrees of skew is followed.
constexpr double kMaxSlope = 0.15;

double CentreX(const SRegion& r) {
    return r.x + r.width / 2.0;
}
double CentreY(const SRegion& r) {
    return r.y + r.height / 2.0;
}

// The middle value of a copy of v; 0 for none.
double MiddleOf(std::vector<double> v) {
    return v.empty() ? 0.0 : Median(v);
}

// A line being grown: its members and the running sums of the least-squares fit of the
// centres' y on x over the members that set its course (those with a height entry).
struct SLine {
    std::vector<int> members;
    std::vector<double> heights;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;

    void Add(int index, const SRegion& r) {
        members.push_back(index);
        heights.push_back(r.height);
        const double x = CentreX(r), y = CentreY(r);
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    double Slope() const {
        const double n = double(heights.size());
        if (n < 3) return 0.0;
        const double den = n * sxx - sx * sx;
        if (den <= 0) return 0.0;
        return std::clamp((n * sxy - sx * sy) / den, -kMaxSlope, kMaxSlope);
    }
    // Where the line's course passes at column x.
    double At(double x) const {
        const double n = double(heights.size());
        return sy / n + Slope() * (x - sx / n);
    }
    double Height() const { return MiddleOf(heights); }
};

}  // namespace

std::vector<std::vector<int>> FindTextLines(std::span<const SRegion> regions,
                                            const std::vector<bool>& small,
                                            EReadingDirection direction) {
    const int n = int(regions.size());
    auto isSmall = [&](int k) { return k < int(small.size()) && small[std::size_t(k)]; };
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return CentreX(regions[std::size_t(a)]) < CentreX(regions[std::size_t(b)]);
    });

    // Characters of at least half the median height find the lines; smaller ones (a zero, a
    // dot, a broken-off piece) and noise then join the line that passes closest to them.
    std::vector<double> heights;
    for (int k = 0; k < n; ++k)
        if (!isSmall(k)) heights.push_back(regions[std::size_t(k)].height);
    const double minor = 0.5 * MiddleOf(heights);
    auto isMinor = [&](int k) { return regions[std::size_t(k)].height < minor; };

    std::vector<SLine> lines;
    // The line whose course passes closest to r's centre, and how close it passes.
    auto closest = [&](const SRegion& r, double* distance) {
        int best = -1;
        for (int l = 0; l < int(lines.size()); ++l) {
            const double d = std::abs(CentreY(r) - lines[std::size_t(l)].At(CentreX(r)));
            if (best < 0 || d < *distance) best = l, *distance = d;
        }
        return best;
    };
    // Major characters join a line within half a character height of its course, minor ones
    // within 0.8 of the line's height.
    auto grow = [&](bool majors) {
        for (int k : order) {
            if (isSmall(k) || isMinor(k) == majors) continue;
            const SRegion& r = regions[std::size_t(k)];
            double d = 0;
            const int l = closest(r, &d);
            const double reach =
                l < 0    ? 0
                : majors ? 0.5 * std::max<double>(r.height, lines[std::size_t(l)].Height())
                         : 0.8 * lines[std::size_t(l)].Height();
            if (l >= 0 && d <= reach) {
                // Minor characters take no part in the line's course.
                if (majors)
                    lines[std::size_t(l)].Add(k, r);
                else
                    lines[std::size_t(l)].members.push_back(k);
            } else {
                lines.emplace_back();
                lines.back().Add(k, r);
            }
        }
    };
    grow(true);
    grow(false);
    for (int k : order) {
        if (!isSmall(k)) continue;
        const SRegion& r = regions[std::size_t(k)];
        double d = 0;
        const int l = closest(r, &d);
        if (l >= 0)
            lines[std::size_t(l)].members.push_back(k);
        else
            lines.emplace_back().members.push_back(k);  // a page of noise only
    }

    // Lines from the top, compared where they cross the middle of the page.
    double left = 0, right = 0;
    for (int k = 0; k < n; ++k) {
        const SRegion& r = regions[std::size_t(k)];
        left = k ? std::min(left, double(r.x)) : r.x;
        right = k ? std::max(right, double(r.x + r.width)) : r.x + r.width;
    }
    const double middle = (left + right) / 2;
    std::vector<std::pair<double, std::vector<int>>> placed;
    for (SLine& line : lines) {
        const double y =
            line.heights.empty() ? CentreY(regions[std::size_t(line.members[0])]) : line.At(middle);
        std::stable_sort(line.members.begin(), line.members.end(), [&](int a, int b) {
            const double xa = CentreX(regions[std::size_t(a)]),
                         xb = CentreX(regions[std::size_t(b)]);
            return direction == EReadingDirection::LeftToRight ? xa < xb : xa > xb;
        });
        placed.emplace_back(y, std::move(line.members));
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::vector<int>> result;
    for (auto& p : placed) result.push_back(std::move(p.second));
    return result;
}

std::string LineString(std::span<const SRegion> regions, const std::vector<int>& line,
                       const std::vector<std::string>& texts) {
    std::vector<int> shown;
    std::vector<double> heights;
    for (int k : line)
        if (k >= 0 && k < int(texts.size()) && !texts[std::size_t(k)].empty()) {
            shown.push_back(k);
            heights.push_back(regions[std::size_t(k)].height);
        }
    const double wide = kWordGap * MiddleOf(heights);
    std::string text;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const SRegion& r = regions[std::size_t(shown[i])];
        if (i > 0) {
            const SRegion& p = regions[std::size_t(shown[i - 1])];
            const int gap = std::max(r.x, p.x) - std::min(r.x + r.width, p.x + p.width);
            if (gap > wide) text += ' ';
        }
        text += texts[std::size_t(shown[i])];
    }
    return text;
}

}  // namespace tavrix
