// The library's own threads, stopped when the process ends. A host may end without closing the
// library (the console never does), and a thread still running while the process tears down its
// statics would use them after they are gone (a std::thread still joinable aborts the process).
// The list of one kind of runner is created when the first one starts, after the host's objects
// that own channels, so it is destroyed before them and stops what still runs.
#pragma once

#include <atomic>
#include <mutex>
#include <set>

namespace travik {

template <typename Runner, void (Runner::*Stop)()> class StoppedAtExit {
public:
    // A runner started (true) or stopped (false). Ignored once the process has begun to end.
    static void track(Runner* runner, bool running)
    {
        if (exiting().load())
            return;
        Registry& all = registry();
        std::lock_guard lock(all.mutex);
        if (running)
            all.runners.insert(runner);
        else
            all.runners.erase(runner);
    }

private:
    struct Registry {
        std::mutex mutex;
        std::set<Runner*> runners;

        ~Registry()
        {
            exiting() = true;
            std::lock_guard lock(mutex);
            for (Runner* runner : runners)
                (runner->*Stop)();
            runners.clear();
        }
    };

    static std::atomic<bool>& exiting()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }

    static Registry& registry()
    {
        static Registry instance;
        return instance;
    }
};

} // namespace travik
