// Storage on transparent huge pages for the large element blocks of a model set.
//
// A fresh page of memory costs a fault (a few microseconds on a virtual machine), so the
// 2 MB of weights a set holds cost about 500 faults when they come from the heap. While a
// CHugeArenaScope lives on a thread, the blocks of at least kArenaMinBlock bytes that
// CMatrix and CVector of plain element types allocate on that thread come instead from one
// mapping aligned to 2 MB and marked for huge pages, so that each whole 2 MB of it costs
// one fault. Where the kernel gives no huge pages the mapping is made of ordinary pages and
// behaves as the heap would; where the mapping cannot be had, or is full, the blocks come
// from the heap. Either way no value changes: a block is a block.
//
// The containers still own their blocks: a block is given back by the container that holds
// it, from any thread, and the mapping is unmapped as soon as its scope has ended and its
// last block has been given back (a set that is cleared or reloaded frees its arena).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace tavrix {

class CHugeArenaScope {
  public:
    // Opens an arena of capacity bytes for this thread's allocations until the scope ends,
    // rounded up to whole pages, and to a whole huge page when the last part is at least
    // a quarter of one. Nothing is mapped below kArenaMinCapacity or when the mapping fails; the
    // blocks then come from the heap.
    explicit CHugeArenaScope(std::int64_t capacity);
    ~CHugeArenaScope();
    CHugeArenaScope(const CHugeArenaScope&) = delete;
    CHugeArenaScope& operator=(const CHugeArenaScope&) = delete;

    // True when this scope has a mapping.
    bool Mapped() const { return m_nSlot >= 0; }

  private:
    int m_nSlot = -1;
    int m_nPrevious = -1;
};

// Sets up the process's heap (the main thread's) for programs that read a page or two and
// end: large blocks come from the heap, not each from a mapping of its own, and stay with
// the process when freed, so that a freed block serves the next; the heap grows 16 MB at a
// time, on huge pages where the kernel gives them. Made first in main, before any other
// thread starts, and kept to its end (the object holds the filler block that keeps the
// heap's blocks on whole huge pages). Under an address-space or data limit it only makes
// every thread allocate from that heap. Without glibc, or under AddressSanitizer, it does
// nothing; no value changes.
class CHugePageHeap {
  public:
    CHugePageHeap();
    ~CHugePageHeap();
    CHugePageHeap(const CHugePageHeap&) = delete;
    CHugePageHeap& operator=(const CHugePageHeap&) = delete;

  private:
    void* volatile m_pFiller = nullptr;  // volatile: the block is kept by the compiler too
};

namespace detail {

inline constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;
// Blocks below this size stay on the heap (biases, row tables, small working buffers).
inline constexpr std::size_t kArenaMinBlock = 16 * 1024;
// Below a quarter of a huge page no arena is mapped: the heap serves as well.
inline constexpr std::int64_t kArenaMinCapacity = std::int64_t(kHugePageBytes / 4);

// Arenas whose mapping is still alive (open, or holding blocks).
extern std::atomic<int> g_nLiveArenas;

// A block of bytes from this thread's open arena (aligned to 64 bytes, zeroed), or null:
// no arena open on this thread, or not room enough.
void* ArenaAllocate(std::size_t bytes);
// Gives back p when it is an arena block; false (nothing done) when it is not.
bool ArenaReleaseSlow(void* p);
inline bool ArenaRelease(void* p) {
    if (!p || g_nLiveArenas.load(std::memory_order_acquire) == 0) return false;
    return ArenaReleaseSlow(p);
}
// True when p lies in a live arena (for tests).
bool InArena(const void* p);

}  // namespace detail

// A standard allocator that takes large blocks from the thread's open arena, as CMatrix and
// CVector do, and everything else from the heap. All its objects are interchangeable.
template <typename T>
struct CArenaAllocator {
    using value_type = T;
    CArenaAllocator() noexcept = default;
    template <typename U>
    CArenaAllocator(const CArenaAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n <= std::size_t(-1) / sizeof(T) && n * sizeof(T) >= detail::kArenaMinBlock)
            if (void* p = detail::ArenaAllocate(n * sizeof(T))) return static_cast<T*>(p);
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (!detail::ArenaRelease(p)) std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const CArenaAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace tavrix
