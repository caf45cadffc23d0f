// CTrainHandle: a shared handle on one training thread (a std::thread inside), the part of
// the classifier interface that the owner waits on. Copies refer to the same thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tavrix {

class CTrainHandle {
  public:
    CTrainHandle() = default;

    // Starts body on a new thread; its return value becomes the exit code. Throws
    // std::system_error when the thread cannot be started.
    static CTrainHandle Start(std::function<int()> body);

    // True when the handle refers to a thread (running or ended).
    explicit operator bool() const { return m_pState != nullptr; }
    // True when the thread has ended (its body returned). False for an empty handle.
    bool Finished() const;
    // Waits up to timeout for the thread to end; true when it has ended (or no thread).
    bool WaitFor(std::chrono::milliseconds timeout) const;
    // Waits for the thread to end and returns its exit code; -1 for an empty handle.
    // Must not be called from the thread itself.
    int Join() const;
    // Forgets the thread (other copies still refer to it).
    void Reset() { m_pState.reset(); }

  private:
    struct SState {
        std::thread thread;
        std::mutex mutex;
        std::condition_variable cv;
        bool bDone = false;
        int nExitCode = -1;
        std::once_flag joined;
        ~SState();
    };
    std::shared_ptr<SState> m_pState;
};

}  // namespace tavrix
