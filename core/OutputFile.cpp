// Temporary file, fsync, rename. The temporary files alive at a moment are kept in a fixed
// table that the interrupt handler can walk without allocating: it removes them and then
// lets the signal end the process as it would have.
#include "core/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "core/Errors.h"
#include "core/TestFaults.h"

namespace tavrix {
namespace {

// Replaces a target file in one step. Building a COutputFile resolves and checks the target,
// creates a hidden temporary file beside it and enters that file's path in the slot table; Write
// appends to it, and Commit moves it into place and frees the slot. Until Commit has succeeded,
// the destructor deletes the temporary file, so an exception at any step needs no cleanup by the
// caller. The free functions at the end check paths before any work starts.
constexpr int kSlots = 64;
constexpr std::size_t kPathMax = 4096;

struct STempSlot {
    std::atomic<bool> bUsed{false};
    char szPath[kPathMax]{};  // zero: clang takes it as a constant initialiser
};
// Constant-initialised: no start-up loop writes into (and so maps) its 64 pages.
constinit STempSlot g_temps[kSlots];
std::mutex g_slotMutex;

// The signal is blocked while its own handler runs, so the raised one stays pending and ends the
// process, by the restored default action, once this returns.
extern "C" void RemoveTempsAndDie(int sig) {
    RemoveTemporaryOutputs();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Installs the handler for the interrupt signals that still have their default action
// (a program that ignores or handles them keeps its choice), and reads the umask; the first
// call does it, the others wait for it. Returns the umask.
mode_t InstallHandlersOnce() {
    static const mode_t kUmask = [] {
        // The umask can be read only by setting it, so it is cleared for a moment and put back at
        // once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
            struct sigaction action {};
            action.sa_handler = RemoveTempsAndDie;
            sigemptyset(&action.sa_mask);
            ::sigaction(sig, &action, nullptr);
        }
        return mask;
    }();
    return kUmask;
}

// Returns -1 when the path does not fit or no slot is free; ReleaseSlot ignores that value. The
// longest path that fits has 4095 characters, plus the closing zero.
int TakeSlot(const std::string& path) {
    if (path.size() >= kPathMax) return -1;
    std::lock_guard lock(g_slotMutex);
    for (int k = 0; k < kSlots; ++k) {
        if (g_temps[k].bUsed.load(std::memory_order_relaxed)) continue;
        std::memcpy(g_temps[k].szPath, path.c_str(), path.size() + 1);
        // Set after the path is copied: the release store pairs with the acquire load in
        // RemoveTemporaryOutputs, which so never sees a half-written path.
        g_temps[k].bUsed.store(true, std::memory_order_release);
        return k;
    }
    return -1;
}

void ReleaseSlot(int slot) {
    if (slot < 0) return;
    std::lock_guard lock(g_slotMutex);
    g_temps[slot].bUsed.store(false, std::memory_order_release);
}

bool FaultRequested(const char* name) {
    return TestFaultRequested(name);
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

}  // namespace

COutputFile::COutputFile(const std::string& target) : m_target(target), m_final(target) {
    InstallHandlersOnce();
    const std::string dir = Resolve();
    const std::string ext = std::filesystem::path(m_final).extension().string();
    std::string name =
        dir + "/." + std::filesystem::path(m_final).stem().string() + "-XXXXXX" + ext;
    // The suffix length tells mkostemps where the six X's end: "out/page.tif" gives
    // "out/.page-XXXXXX.tif" with length 4. The X's are replaced in name itself.
    m_fd = ::mkostemps(name.data(), int(ext.size()), O_CLOEXEC);
    if (m_fd < 0) Fail("cannot create a file in its directory", errno);
    m_temp = name;
    m_slot = TakeSlot(m_temp);
}

void COutputFile::CheckTarget(const std::string& target) {
    // The probe owns no descriptor, path or slot, so its destructor has nothing to undo.
    COutputFile probe;
    probe.m_target = probe.m_final = target;
    const std::string dir = probe.Resolve();
    // Creating a directory entry takes both write and search permission; AT_EACCESS tests the
    // effective user, as the creation itself would.
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        probe.Fail("cannot create a file in its directory", errno);
}

std::string COutputFile::Resolve() {
    namespace fs = std::filesystem;
    if (m_target.empty()) throw CUsageError("the output file name is empty");
    struct stat st {};
    if (::lstat(m_target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        // The weak form also accepts a link whose target does not exist yet.
        const fs::path resolved = fs::weakly_canonical(m_target, ec);
        if (!ec) m_final = resolved.string();
    }
    bool exists = false;
    if (::stat(m_final.c_str(), &st) == 0) {
        exists = true;
        if (S_ISDIR(st.st_mode))
            throw CUsageError(Quoted(m_target) + " is a directory, not a file to write");
        if (!S_ISREG(st.st_mode))
            throw CUsageError(Quoted(m_target) +
                              " is not a regular file (a device, FIFO or socket); tavrix writes "
                              "only regular files");
    }
    // An old file of mode 0640 keeps 0640; a new one under umask 022 gets 0644.
    m_mode = exists ? unsigned(st.st_mode & 07777) : unsigned(0666 & ~InstallHandlersOnce());
    const fs::path final(m_final);
    return final.has_parent_path() ? final.parent_path().string() : ".";
}

COutputFile::~COutputFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_committed && !m_temp.empty()) ::unlink(m_temp.c_str());
    ReleaseSlot(m_slot);
}

void COutputFile::Fail(std::string_view what, int error) const {
    throw COutputError(Quoted(m_target) + ": " + std::string(what) + ": " + std::strerror(error));
}

void COutputFile::Write(std::string_view bytes) {
    const bool interrupt = FaultRequested("interrupt-write");
    const std::size_t half = bytes.size() / 2;
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done. With the test fault
    // on, 10 bytes are split at 5 and SIGINT is raised there, leaving a half-written temporary
    // file.
    while (done < bytes.size()) {
        const std::size_t chunk = interrupt && done < half ? half - done : bytes.size() - done;
        const ssize_t n = ::write(m_fd, bytes.data() + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("cannot write", errno);
        }
        done += std::size_t(n);
        if (interrupt && done == half) std::raise(SIGINT);
    }
}

void COutputFile::Commit() {
    if (FaultRequested("interrupt-commit")) std::raise(SIGINT);
    if (FaultRequested("fail-commit")) Fail("cannot write", EIO);
    if (::fchmod(m_fd, mode_t(m_mode)) != 0) Fail("cannot set the permissions", errno);
    // The data must reach the disk before the rename, or a power cut could leave the new name on
    // an incomplete file.
    if (::fsync(m_fd) != 0) Fail("cannot write", errno);
    const int fd = m_fd;
    // Cleared before the close, so that the destructor does not close the descriptor again when
    // close reports an error.
    m_fd = -1;
    if (::close(fd) != 0) Fail("cannot write", errno);
    if (::rename(m_temp.c_str(), m_final.c_str()) != 0) Fail("cannot replace the file", errno);
    m_committed = true;
    ReleaseSlot(m_slot);
    m_slot = -1;
    // The rename itself is on disk once the directory is.
    const std::string dir = std::filesystem::path(m_final).has_parent_path()
                                ? std::filesystem::path(m_final).parent_path().string()
                                : ".";
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is not reported: the target has already been replaced.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

// Takes no lock, because the thread a signal interrupts may be holding g_slotMutex.
void RemoveTemporaryOutputs() noexcept {
    for (STempSlot& slot : g_temps)
        if (slot.bUsed.load(std::memory_order_acquire)) ::unlink(slot.szPath);
}

void WriteFileSafely(const std::string& target, std::string_view bytes) {
    COutputFile file(target);
    file.Write(bytes);
    file.Commit();
}

void RefuseOutputOverInput(const std::string& output, std::string_view option,
                           const std::vector<std::string>& inputs) {
    struct stat out {};
    if (output.empty() || ::stat(output.c_str(), &out) != 0) return;
    for (const std::string& input : inputs) {
        struct stat in {};
        // Comparing device and inode also catches hard links and different spellings of one path.
        if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            throw CUsageError(std::string(option) + " " + Quoted(output) +
                              " is the same file as the input " + Quoted(input));
    }
}

std::string RegularFileProblem(const std::string& path, int* error) {
    if (error) *error = 0;
    // O_NONBLOCK lets a FIFO without a writer open at once, so that fstat can tell its kind.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errno;
        return std::strerror(errno);
    }
    struct stat st {};
    const int rc = ::fstat(fd, &st);
    // Saved because close may change errno.
    const int statError = errno;
    ::close(fd);
    if (rc != 0) return std::strerror(statError);
    if (S_ISDIR(st.st_mode)) return "it is a directory";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file (a device, FIFO or socket)";
    return {};
}

}  // namespace tavrix
