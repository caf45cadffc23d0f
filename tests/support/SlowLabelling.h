// The labelling pass read literally, for comparisons: plain vectors of ints, every merge
// rewriting rows of the matrix upward until a row without the freed label, as the pass was
// first written. Slow (a merge can cost the whole matrix) but plain to check by eye.
#pragma once

#include <algorithm>
#include <vector>

namespace tavrix::test {

using Page = std::vector<std::vector<int>>;

// Labels L (0 background, 1 ink) in place with the final labels; returns the highest label
// handed out (1 when none was).
inline int SlowPass(Page& L) {
    const int H = (int)L.size(), W = H ? (int)L[0].size() : 0;
    int t = 1, p = -1;
    auto merge = [&](int i, int j, int e) {
        int v = L[i][j], lo = std::min(e, v), hi = std::max(e, v);
        int s = (i + 1 < H) ? i + 1 : i;
        for (int k = s; k >= 0; --k) {
            int n = 0;
            for (int c = 0; c < W; ++c)
                if (L[k][c] == hi) L[k][c] = lo, ++n;
            if (k < s && n == 0) break;
        }
        return lo;
    };
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            int d = L[i][j];
            if (d == 0) continue;
            int e = d;
            if (j + 1 < W && L[i][j + 1] > 1)
                e = L[i][j + 1];
            else if (i + 1 < H && j >= 1 && L[i + 1][j - 1] > 1)
                e = L[i + 1][j - 1];
            int f = e;
            if (d > 1 && e != d) {
                p = std::max(d, e);
                f = merge(i, j, e);
            }
            int label;
            if (f >= 2)
                label = f;
            else if (p > 0)
                label = p, p = -1;
            else
                label = ++t;
            L[i][j] = label;
            auto paint = [&](int r, int c) {
                if (r < H && c >= 0 && c < W && L[r][c] != 0) L[r][c] = label;
            };
            paint(i, j + 1);
            if (i + 1 < H) paint(i + 1, j + 1), paint(i + 1, j - 1), paint(i + 1, j);
        }
    return t;
}

}  // namespace tavrix::test
