// Safe writing of output files. Everything the program writes (model sets, annotated pages,
// sample files, dumps) goes to a temporary file in the target's directory, is flushed to disk
// and then renamed over the target, so the target is either the old file or the complete new
// one: a failed write, an exception or an interrupt (SIGINT, SIGTERM, SIGHUP) leaves the old
// file as it was and removes the temporary file. Only regular files are ever replaced: a
// target that is a directory, a device, a FIFO or a socket is refused, never opened. The
// temporary file is hidden, beside the target: ".STEM-XXXXXX.EXT" for "STEM.EXT", mode 0600
// until it is renamed; only an end that runs no code (SIGKILL, a power cut) can leave it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

class COutputFile {
  public:
    // Creates the temporary file beside target (a symbolic link is followed: the file it
    // names is replaced, the link stays). Throws CUsageError when target exists and is not a
    // regular file, COutputError when the temporary file cannot be created.
    explicit COutputFile(const std::string& target);
    // Throws what the constructor would for target (the kind of file it is, a directory
    // that takes no new file), without creating anything: for a command that works long
    // before it writes, so that its temporary file exists only while it writes.
    static void CheckTarget(const std::string& target);
    // Removes the temporary file unless Commit succeeded.
    ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    const std::string& Target() const { return m_target; }
    // The temporary file, for writers that open a file by name. It ends with the target's
    // extension, for writers that choose the format from it.
    const std::string& TempPath() const { return m_temp; }

    // Appends bytes to the temporary file. Throws COutputError with the system's reason.
    void Write(std::string_view bytes);
    // Flushes the temporary file to disk, gives it the old file's permissions (or the
    // usual ones of a new file) and renames it over the target. Throws COutputError, and
    // the target is then as it was.
    void Commit();

  private:
    COutputFile() = default;  // for CheckTarget: nothing created
    [[noreturn]] void Fail(std::string_view what, int error) const;
    // m_final (target with its links resolved) and m_mode, after the checks of CheckTarget;
    // returns the directory the temporary file goes to.
    std::string Resolve();

    std::string m_target;  // as given, for messages
    std::string m_final;   // the file renamed over: target with its links resolved
    std::string m_temp;
    int m_fd = -1;
    int m_slot = -1;
    unsigned m_mode = 0;
    bool m_committed = false;
};

// Removes the temporary files of every COutputFile not yet committed. Safe in a signal
// handler and at std::terminate, where no destructor runs.
void RemoveTemporaryOutputs() noexcept;

// Writes bytes to target through a COutputFile.
void WriteFileSafely(const std::string& target, std::string_view bytes);

// Throws CUsageError when output names the same file as one of inputs (same device and
// inode, links followed), naming the option that gave output. Paths that do not exist yet
// cannot be the same file and are skipped.
void RefuseOutputOverInput(const std::string& output, std::string_view option,
                           const std::vector<std::string>& inputs);

// Why the file at path cannot be read as a regular file: the system's reason when it cannot
// be opened ("No such file or directory", "Permission denied"), or that it is a directory or
// a device, FIFO or socket. Empty when it can be read. Never blocks (a FIFO is not waited
// for). Used to refuse such inputs before any reader opens them. *error, when given, gets
// the errno of a failed opening (ENOENT for a missing file), else 0.
std::string RegularFileProblem(const std::string& path, int* error = nullptr);

}  // namespace tavrix
