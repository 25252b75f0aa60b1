#pragma once
// The commit of a case's root storage on a worker thread, and what the user interface
// does while the user-interface thread waits for it.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/storage/compound_file.h"

// The user interface's side of a commit wait. While a commit runs nothing may act on
// any document: LockInput disables input to every frame of the application, and Poll
// (every 100 ms) may dispatch only paint, timer and busy-indicator messages.
class ICommitWaitUi {
public:
    virtual ~ICommitWaitUi() = default;
    virtual void LockInput() = 0;
    virtual void Poll() = 0;
    virtual void UnlockInput() = 0;
};
// Installs the interface (not owned); null: waits without polling.
void SetCommitWaitUi(ICommitWaitUi* ui);
ICommitWaitUi* GetCommitWaitUi();

// One running commit.
struct kCommitWorker {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    HRESULT exitCode = kStillActive;
    // Exit code of a commit that has not ended.
    static constexpr HRESULT kStillActive = HRESULT(0x103);
};

// Wait slice of the commit wait.
inline constexpr int kCommitPollMs = 100;
