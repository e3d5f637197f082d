// The library's own threads, stopped when the process ends. A host may end without closing the
// library (the console never does), and a thread still running while the process tears down its
// statics would use them after they are gone (a std::thread still joinable aborts the process).
// The stop runs from a static object created when the first runner starts, after the host's
// objects that own channels, so it is destroyed before them and stops what still runs.
//
// A host thread may stop and destroy a runner (DeInitAnalyzer) while the process ends: the
// exit-time stop must then neither reach the runner after it is gone nor leave it half-stopped.
// So a runner leaving the list waits while the exit-time stop is stopping it on another thread,
// and the list itself is never destroyed (a host thread may still come by after the stop).
#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace travik {

template <typename Runner, void (Runner::*Stop)()> class StoppedAtExit {
public:
    // A runner started (true) or stopped (false). Stop calls this with false; a runner must be
    // untracked before it is destroyed. A runner that starts once the process has begun to end is
    // not stopped by it.
    static void track(Runner* runner, bool running)
    {
        if (running) {
            static ExitStop exitStop; // destroyed at exit, before what was built before it
        }
        Registry& all = registry();
        std::unique_lock lock(all.mutex);
        if (running) {
            if (!all.exiting)
                all.runners.insert(runner);
            return;
        }
        all.runners.erase(runner);
        if (std::this_thread::get_id() != all.stopper)
            all.stopped.wait(lock, [&all, runner] { return all.stopping != runner; });
    }

private:
    struct Registry {
        std::mutex mutex;
        std::condition_variable stopped;
        std::set<Runner*> runners;
        bool exiting = false;
        std::thread::id stopper;    // the thread running the exit-time stop
        Runner* stopping = nullptr; // the runner it is stopping now
    };

    struct ExitStop {
        ~ExitStop()
        {
            Registry& all = registry();
            std::unique_lock lock(all.mutex);
            all.exiting = true;
            all.stopper = std::this_thread::get_id();
            while (!all.runners.empty()) {
                Runner* runner = *all.runners.begin();
                all.runners.erase(all.runners.begin());
                all.stopping = runner;
                lock.unlock();
                (runner->*Stop)();
                lock.lock();
                all.stopping = nullptr;
                all.stopped.notify_all();
            }
        }
    };

    static Registry& registry()
    {
        static Registry* const instance = new Registry;
        return *instance;
    }
};

} // namespace travik
