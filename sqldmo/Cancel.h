// Stopping the work of a thread from another one. The thread that runs a job makes a flag its
// own with CancelScope; the connections it opens while the scope lasts watch the flag. Another
// thread sets the flag and calls wakeCancelled(): a read that waits on the server gives up
// within about a second (db-lib's interrupt handler), and a login in progress has its socket
// shut down at once. The work then fails with errors::Cancelled.
#pragma once

#include <atomic>

namespace sqldmo {

class CancelScope {
public:
    explicit CancelScope(const std::atomic<bool>* flag);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    const std::atomic<bool>* previous_;
};

// The flag of the calling thread's scope, or null.
const std::atomic<bool>* currentCancelFlag() noexcept;

// True when the calling thread's flag is set.
bool cancelRequested() noexcept;

// After a flag was set: cuts short a login made under it (safe from any thread).
void wakeCancelled(const std::atomic<bool>* flag) noexcept;

}  // namespace sqldmo
