#include "gate_mutex.h"

namespace travik {

#ifdef __linux__

GateMutex::GateMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

GateMutex::~GateMutex()
{
    pthread_mutex_destroy(&mutex_);
}

void GateMutex::lock()
{
    pthread_mutex_lock(&mutex_);
}

void GateMutex::unlock()
{
    pthread_mutex_unlock(&mutex_);
}

#else

GateMutex::GateMutex() = default;
GateMutex::~GateMutex() = default;

void GateMutex::lock()
{
    mutex_.lock();
}

void GateMutex::unlock()
{
    mutex_.unlock();
}

#endif

} // namespace travik
