// Allocation caps shared by the containers: element counts above these are refused as an
// allocation failure before the allocator is asked (a hostile file cannot make us try a
// block of many gigabytes).
#pragma once

#include <cstdint>

namespace tavrix::detail {
inline constexpr std::int64_t kMaxElements = std::int64_t(1) << 31;
inline constexpr std::int64_t kMaxVectorElements = std::int64_t(1) << 30;
}  // namespace tavrix::detail
