#pragma once

#ifdef __linux__
#include <pthread.h>
#else
#include <mutex>
#endif

namespace travik {

// The gate's lock. On Linux a thread holding it takes on the priority of a thread waiting for it
// (priority inheritance): the sending thread, at real-time priority, waiting for a call the window
// makes, would otherwise also wait for every ordinary thread that gets ahead of the window.
class GateMutex {
public:
    GateMutex();
    ~GateMutex();
    GateMutex(const GateMutex&) = delete;
    GateMutex& operator=(const GateMutex&) = delete;

    void lock();
    void unlock();

private:
#ifdef __linux__
    pthread_mutex_t mutex_;
#else
    std::mutex mutex_;
#endif
};

} // namespace travik
