// Small helpers for tests: byte matrices drawn as text ('#' or '1' = ink, anything else
// background), and a capture of the error hook.
#pragma once

#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Matrix.h"

namespace tavrix::test {

template <typename T = unsigned char>
CMatrix<T> FromText(const std::vector<std::string>& rows) {
    CMatrix<T> m;
    const int h = static_cast<int>(rows.size());
    const int w = h ? static_cast<int>(rows[0].size()) : 0;
    if constexpr (std::is_same_v<T, unsigned char>)
        m.init(h, w, true, 0);
    else
        m.init(h, w);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) m(i, j) = (rows[i][j] == '#' || rows[i][j] == '1') ? 1 : 0;
    m.m_nImageType = 0;
    return m;
}

// Collects every message reported while it lives.
class CErrorCapture {
  public:
    CErrorCapture() {
        m_old = SetErrorHandler([this](std::string_view text, std::string_view caption) {
            messages.emplace_back(text);
            captions.emplace_back(caption);
        });
    }
    ~CErrorCapture() { SetErrorHandler(std::move(m_old)); }
    std::vector<std::string> messages;
    std::vector<std::string> captions;

  private:
    ErrorHandler m_old;
};

}  // namespace tavrix::test
