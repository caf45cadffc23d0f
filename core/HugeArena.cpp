#include "core/HugeArena.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define TAVRIX_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVRIX_ARENA_ASAN 1
#endif
#endif
#ifdef TAVRIX_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#define TAVRIX_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TAVRIX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TAVRIX_POISON(p, n) ((void)(p), (void)(n))
#define TAVRIX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace tavrix {
namespace detail {

std::atomic<int> g_nLiveArenas{0};

namespace {

constexpr std::size_t kBlockAlign = 64;
constexpr int kSlots = 32;

// One mapping. begin and end are read without the lock, as a filter: a slot is cleared
// before its mapping goes, so a live block never matches a slot it does not belong to
// (the match is confirmed under the lock anyway).
struct SArena {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::size_t nUsed = 0;     // bytes handed out from begin on
    std::int64_t nBlocks = 0;  // blocks not yet given back
    bool bOpen = false;        // its scope still lives
};

SArena g_arenas[kSlots];
// Slots at this index and past it have never held an arena: a release looks no further.
std::atomic<int> g_nSlotEnd{0};
std::mutex g_mutex;
thread_local int t_nOpenSlot = -1;

std::size_t PageBytes() {
    static const std::size_t page = [] {
        const long n = ::sysconf(_SC_PAGESIZE);
        return n > 0 ? std::size_t(n) : std::size_t(4096);
    }();
    return page;
}

// Unmaps slot i's mapping when its scope has ended and no block is left; under g_mutex.
void RetireIfDone(int i) {
    SArena& a = g_arenas[i];
    if (a.bOpen || a.nBlocks != 0) return;
    const std::uintptr_t begin = a.begin.load(std::memory_order_relaxed);
    const std::uintptr_t end = a.end.load(std::memory_order_relaxed);
    a.begin.store(0, std::memory_order_release);
    a.end.store(0, std::memory_order_release);
    a.nUsed = 0;
    g_nLiveArenas.fetch_sub(1, std::memory_order_acq_rel);
    TAVRIX_UNPOISON(reinterpret_cast<void*>(begin), end - begin);
    ::munmap(reinterpret_cast<void*>(begin), end - begin);
}

int FindSlot(const void* p) {
    const auto u = reinterpret_cast<std::uintptr_t>(p);
    const int end = g_nSlotEnd.load(std::memory_order_acquire);
    for (int i = 0; i < end; ++i) {
        const std::uintptr_t begin = g_arenas[i].begin.load(std::memory_order_acquire);
        if (begin != 0 && u >= begin && u < g_arenas[i].end.load(std::memory_order_acquire))
            return i;
    }
    return -1;
}

}  // namespace

void* ArenaAllocate(std::size_t bytes) {
    const int i = t_nOpenSlot;
    if (i < 0 || bytes == 0) return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    SArena& a = g_arenas[i];
    const std::uintptr_t begin = a.begin.load(std::memory_order_relaxed);
    const std::size_t size = a.end.load(std::memory_order_relaxed) - begin;
    const std::size_t rounded = (bytes + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
    if (rounded < bytes || rounded > size - a.nUsed) return nullptr;
    void* p = reinterpret_cast<void*>(begin + a.nUsed);
    a.nUsed += rounded;
    ++a.nBlocks;
    TAVRIX_UNPOISON(p, bytes);
    return p;
}

bool ArenaReleaseSlow(void* p) {
    if (FindSlot(p) < 0) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    const int i = FindSlot(p);
    if (i < 0) return false;
    // The block's size is not known here; poisoning its first byte is enough to catch most
    // uses after release under AddressSanitizer without touching the next block.
    TAVRIX_POISON(p, 1);
    --g_arenas[i].nBlocks;
    RetireIfDone(i);
    return true;
}

bool InArena(const void* p) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return FindSlot(p) >= 0;
}

}  // namespace detail

CHugePageHeap::CHugePageHeap() {
#if defined(__GLIBC__) && !defined(TAVRIX_ARENA_ASAN)
    using detail::kHugePageBytes;
    constexpr int kMib = 1 << 20;
    // A process under an address-space or data limit keeps glibc's other settings: the pads
    // would spend its limit, and with them a thread's allocations that fail near the limit
    // have been seen to end the process (an abort in the C library) where the defaults give
    // an out-of-memory error. Its threads share the main heap: a thread's own heap, which
    // glibc makes when threads allocate at once, has been seen to hand out a damaged block
    // when it cannot grow near the limit (a crash in the caller, about one run in fifty of
    // a limit sweep on a loaded machine; none in 750 runs with one heap).
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) {
            (void)::mallopt(M_ARENA_MAX, 1);
            return;
        }
    }
    if (::mallopt(M_MMAP_THRESHOLD, 32 * kMib) == 0) return;  // glibc's largest
    (void)::mallopt(M_TRIM_THRESHOLD, 128 * kMib);
    (void)::mallopt(M_TOP_PAD, 16 * kMib);
    // Below a 2 MB boundary the heap can never be huge pages, and a page touched before it
    // is marked stays small: a filler block that is never used (only its header and the free
    // top's header after it are written, both below the boundary) and freed only at the end
    // takes the heap from its top to a boundary at least 2 MB on. Larger than the free top, it
    // grows the heap by itself and the pad at once; from the boundary on, the heap is marked
    // for huge pages.
    const auto before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    if (before == std::uintptr_t(-1)) return;
    const std::uintptr_t boundary =
        ((before + kHugePageBytes - 1) & ~(kHugePageBytes - 1)) + kHugePageBytes;
    m_pFiller = std::malloc(boundary - before - 8192);
    if (!m_pFiller) return;
    const auto after = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    if (after == std::uintptr_t(-1)) return;
    const std::uintptr_t end = after & ~(kHugePageBytes - 1);
    if (end > boundary)
        (void)::madvise(reinterpret_cast<void*>(boundary), end - boundary, MADV_HUGEPAGE);
#endif
}

CHugePageHeap::~CHugePageHeap() {
    std::free(m_pFiller);
}

CHugeArenaScope::CHugeArenaScope(std::int64_t capacity) {
    using namespace detail;
    m_nPrevious = t_nOpenSlot;
    t_nOpenSlot = -1;
    if (capacity < kArenaMinCapacity || capacity > (std::int64_t(1) << 40)) return;
    const std::size_t page = PageBytes();
    std::size_t size = (std::size_t(capacity) + page - 1) / page * page;
    // A last part of at least a quarter of a huge page is made a whole one: one fault in
    // place of 128 to 512, for at most three quarters of a huge page never used.
    if (size % kHugePageBytes >= kHugePageBytes / 4)
        size = (size / kHugePageBytes + 1) * kHugePageBytes;
    // Map a huge page more than needed, then cut both ends so the arena starts on a 2 MB
    // boundary: only whole aligned 2 MB ranges can be huge pages.
    const std::size_t span = size + kHugePageBytes;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return;
    const auto rawBegin = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t begin = (rawBegin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    if (begin > rawBegin) ::munmap(raw, begin - rawBegin);
    const std::uintptr_t rawEnd = rawBegin + span;
    if (rawEnd > begin + size) ::munmap(reinterpret_cast<void*>(begin + size), rawEnd - (begin + size));
    // Where huge pages are off or unknown to the kernel this fails and the arena is made of
    // ordinary pages.
    (void)::madvise(reinterpret_cast<void*>(begin), size, MADV_HUGEPAGE);
    TAVRIX_POISON(reinterpret_cast<void*>(begin), size);

    std::lock_guard<std::mutex> lock(g_mutex);
    for (int i = 0; i < kSlots; ++i) {
        SArena& a = g_arenas[i];
        if (a.begin.load(std::memory_order_relaxed) != 0) continue;
        a.nUsed = 0;
        a.nBlocks = 0;
        a.bOpen = true;
        if (g_nSlotEnd.load(std::memory_order_relaxed) <= i)
            g_nSlotEnd.store(i + 1, std::memory_order_release);
        a.end.store(begin + size, std::memory_order_release);
        a.begin.store(begin, std::memory_order_release);
        g_nLiveArenas.fetch_add(1, std::memory_order_acq_rel);
        m_nSlot = i;
        t_nOpenSlot = i;
        return;
    }
    // Every slot taken: no arena for this scope.
    TAVRIX_UNPOISON(reinterpret_cast<void*>(begin), size);
    ::munmap(reinterpret_cast<void*>(begin), size);
}

CHugeArenaScope::~CHugeArenaScope() {
    detail::t_nOpenSlot = m_nPrevious;
    if (m_nSlot < 0) return;
    std::lock_guard<std::mutex> lock(detail::g_mutex);
    detail::g_arenas[m_nSlot].bOpen = false;
    detail::RetireIfDone(m_nSlot);
}

}  // namespace tavrix
