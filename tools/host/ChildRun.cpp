// ChildRun.cpp: the child process of the run.
#include "tools/host/ChildRun.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gfxhost
{
SharedRunRecord* MapSharedRunRecord()
{
    // The mapping is shared and anonymous, so a process forked later sees the same pages and the
    // parent can read what the child wrote. In a private mapping the child's writes would stay in
    // its own copy.
    void* memory = mmap(nullptr, sizeof(SharedRunRecord), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
    {
        return nullptr;
    }
    std::memset(memory, 0, sizeof(SharedRunRecord));
    return static_cast<SharedRunRecord*>(memory);
}

void UnmapSharedRunRecord(SharedRunRecord* record)
{
    if (record != nullptr)
    {
        munmap(record, sizeof(SharedRunRecord));
    }
}

ChildEnd RunInChild(const std::function<int()>& body, bool quiet)
{
    ChildEnd end;
    // What the parent printed so far must not be written a second time by the child.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0)
    {
        return end;
    }
    if (child == 0)
    {
        if (quiet)
        {
            const int nowhere = open("/dev/null", O_WRONLY);
            if (nowhere >= 0)
            {
                dup2(nowhere, STDOUT_FILENO);
                dup2(nowhere, STDERR_FILENO);
                close(nowhere);
            }
        }
        // Leaving through exit keeps the child out of the parent's code below the fork and still
        // flushes its stdio buffers. The parent gets only the low eight bits of body's result: 3
        // arrives as 3, 256 as 0.
        std::exit(body());
    }
    end.started = true;
    int status = 0;
    pid_t waited = 0;
    do
    {
        // A signal handled in the parent can interrupt the wait with EINTR while the child still
        // runs, so the wait is repeated.
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != child)
    {
        end.started = false;
        return end;
    }
    if (WIFEXITED(status))
    {
        end.exited = true;
        end.status = WEXITSTATUS(status);
    }
    else if (WIFSIGNALED(status))
    {
        end.signal = WTERMSIG(status);
    }
    return end;
}
} // namespace gfxhost
