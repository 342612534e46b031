// MutexProbe.h: whether a mutex is free for a thread other than the caller's: a recursive
// mutex the caller holds looks taken from anywhere else.
#pragma once

#include <pthread.h>

#include <thread>

namespace gfxtest
{
inline bool FreeForAnotherThread(pthread_mutex_t& mutex)
{
    bool free = false;
    std::thread other(
        [&]
        {
            if (pthread_mutex_trylock(&mutex) == 0)
            {
                free = true;
                pthread_mutex_unlock(&mutex);
            }
        });
    other.join();
    return free;
}
} // namespace gfxtest
