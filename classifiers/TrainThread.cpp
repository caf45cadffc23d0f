// The training thread handle: the thread keeps its own reference to the shared state, so
// a handle may be dropped while the thread runs; the last reference joins (or detaches,
// when it is the thread itself).
#include "classifiers/TrainThread.h"

namespace tavrix {

CTrainHandle CTrainHandle::Start(std::function<int()> body) {
    CTrainHandle h;
    h.m_pState = std::make_shared<SState>();
    std::shared_ptr<SState> state = h.m_pState;
    std::unique_lock lock(state->mutex);  // the thread waits until its handle is complete
    state->thread = std::thread([state, body = std::move(body)]() mutable {
        { std::lock_guard started(state->mutex); }
        const int code = body();
        {
            std::lock_guard done(state->mutex);
            state->nExitCode = code;
            state->bDone = true;
        }
        state->cv.notify_all();
    });
    return h;
}

bool CTrainHandle::Finished() const {
    if (!m_pState) return false;
    std::lock_guard lock(m_pState->mutex);
    return m_pState->bDone;
}

bool CTrainHandle::WaitFor(std::chrono::milliseconds timeout) const {
    if (!m_pState) return true;
    std::unique_lock lock(m_pState->mutex);
    return m_pState->cv.wait_for(lock, timeout, [this] { return m_pState->bDone; });
}

int CTrainHandle::Join() const {
    if (!m_pState) return -1;
    SState& s = *m_pState;
    std::call_once(s.joined, [&s] {
        if (s.thread.joinable()) s.thread.join();
    });
    std::lock_guard lock(s.mutex);
    return s.nExitCode;
}

CTrainHandle::SState::~SState() {
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

}  // namespace tavrix
