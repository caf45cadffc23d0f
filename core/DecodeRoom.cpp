/*
 * Keeps one process-wide total of the bytes that running decodes have claimed; a claim's
 * constructor adds to it and its destructor takes the same amount off, so the claim object must
 * live as long as the decode it covers. The room is the limit less the address space mapped now
 * and less that total. What a running decode has already mapped thus counts twice, which errs
 * towards refusing.
 */
#include "core/DecodeRoom.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/Errors.h"

namespace tavrix {

namespace {

std::mutex g_roomMutex;
std::uint64_t g_claimed = 0;  // by the decodes running now

// The address space the process has mapped now (the first field of /proc/self/statm, in
// pages); 0 when it cannot be read. No allocation: this runs when memory is short.
std::uint64_t MappedBytes() {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    const std::uint64_t pages = std::strtoull(text, nullptr, 10);
    return pages * std::uint64_t(::sysconf(_SC_PAGESIZE));
}

}  // namespace

std::string Mebibytes(std::uint64_t bytes) {
    // Adding half a mebibyte before the shift rounds to the nearest: 1.5 MiB gives "2 MiB", 0.4
    // MiB gives "0 MiB".
    return std::to_string((bytes + (std::uint64_t(1) << 19)) >> 20) + " MiB";
}

CDecodeClaim::CDecodeClaim(std::uint64_t bytes) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    const std::uint64_t need = bytes + kDecoderBytes;
    {
        const std::lock_guard<std::mutex> lock(g_roomMutex);
        const std::uint64_t mapped = MappedBytes();
        const std::uint64_t used = mapped + g_claimed;
        // Testing used against the limit first keeps the unsigned subtraction from wrapping. With
        // a limit of 100 MiB, 60 mapped and 20 claimed, a 16 MiB picture needs 20 with the
        // decoder's share and just fits. An unreadable mapping (0) grants the claim unchecked.
        if (mapped == 0 || (used < limit.rlim_cur && need <= limit.rlim_cur - used)) {
            g_claimed += need;
            m_bytes = need;
            return;
        }
    }
    throw COutOfMemoryError(std::string(kDecodeOutOfMemory) + ": it needs about " +
                            Mebibytes(need) + " besides what is in use, under a limit of " +
                            Mebibytes(limit.rlim_cur));
}

void ThrowIfDecoderRanOutOfMemory() {
    if (errno == ENOMEM) throw COutOfMemoryError(kDecodeOutOfMemory);
}

CDecodeClaim::~CDecodeClaim() {
    if (!m_bytes) return;
    const std::lock_guard<std::mutex> lock(g_roomMutex);
    g_claimed -= m_bytes;
}

}  // namespace tavrix
