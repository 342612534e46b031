// g575_shared.cpp: share-group creation and destruction, locking and completion tests.
//
// Creation asks the kernel for everything it needs before it allocates anything: the
// share-group connection, the go-ahead of method 0 and the address of the device status page
// (method 8). A kernel failure closes the connection again.
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/device/g575_library.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_zerotexture.h"
#include "tSTD/Alloc.h"

namespace
{
// Each step runs only if the one before it succeeded. The attribute object is destroyed on both
// outcomes, which leaves a mutex already made from it unaffected.
bool CreateRecursiveMutex(pthread_mutex_t& mutex)
{
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0)
    {
        return false;
    }
    const bool made = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                      pthread_mutex_init(&mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    return made;
}

uint32_t LoadU32(const uint32_t& word)
{
    // Written by the kernel and the GPU while the driver runs.
    return __atomic_load_n(&word, __ATOMIC_ACQUIRE);
}
} // namespace

extern "C" int32_t gldCreateShared(GLDSharedRec** out, uint32_t displayMask, void* hostShared)
{
    if (out == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    *out = nullptr;
    GLDDeviceRec* device = g575FindDevice(displayMask);
    if (device == nullptr)
    {
        return kGLDErrorNoDevice;
    }
    // From here every failure path has to close this connection. Once the record exists it must be
    // freed as well, because nothing is handed out until the last step.
    GfxKernelConnection connection = 0;
    if (gfxKernelOpen(device->service, kGfxConnectionShareGroup, &connection) != kGfxKernelSuccess)
    {
        return kGLDErrorKernelConnection;
    }
    uint64_t statusPage = 0;
    size_t pageSize = sizeof(statusPage);
    // The && keeps the order: the status page is asked for only after the start method succeeded.
    const bool started =
        gfxKernelCallMethod(connection, kGfxShareMethodStart, nullptr, 0, nullptr, 0, nullptr,
                            nullptr, nullptr, nullptr) == kGfxKernelSuccess &&
        gfxKernelCallMethod(connection, kGfxShareMethodStatusPage, nullptr, 0, nullptr, 0, nullptr,
                            nullptr, &statusPage, &pageSize) == kGfxKernelSuccess;
    // A group without its status page could never tell finished GPU work from pending work.
    if (!started || statusPage == 0)
    {
        gfxKernelClose(connection);
        return kGLDErrorKernelConnection;
    }
    GLDSharedRec* shared =
        static_cast<GLDSharedRec*>(gfxAllocMem(sizeof(GLDSharedRec), __FILE__, __LINE__));
    if (shared == nullptr)
    {
        gfxKernelClose(connection);
        return kGLDErrorNoMemory;
    }
    // Zeroing gives the empty state the rest relies on: null program, context and zero-texture
    // pointers, and stamp counters at 0, so the first stamp drawn is 1.
    std::memset(shared, 0, sizeof(*shared));
    if (!CreateRecursiveMutex(shared->mutex))
    {
        gfxFreeMem(shared, __FILE__, __LINE__);
        gfxKernelClose(connection);
        return kGLDErrorNoMemory;
    }
    shared->connection = connection;
    shared->hostShared = hostShared;
    shared->device = device;
    shared->locking = 0;
    // The group itself counts as one, which is why g575SharedAddContext compares with 2 rather
    // than 1.
    shared->contextCount = 1;
    shared->chipConfiguration = device->configuration[kG575ConfigChip];
    shared->pixelProcessor.defaultData = gfxHostPixelDefaultProcessor();
    glrInitializeHardwareShared(shared,
                                reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(statusPage)));
    *out = shared;
    return 0;
}

extern "C" void glrInitializeHardwareShared(GLDSharedRec* shared, uint8_t* statusPage)
{
    if (shared != nullptr)
    {
        shared->statusPage = statusPage;
    }
}

extern "C" void glrDestroyHardwareShared(GLDSharedRec*) {}

extern "C" int32_t gldDestroyShared(GLDSharedRec* shared)
{
    if (shared == nullptr)
    {
        return 0;
    }
    // The zero textures go while the connection is still open, since the connection owns the
    // group's kernel objects. The record, which holds the mutex and the connection, is freed last.
    g575DestroySharedZeroTextures(shared);
    glrDestroyHardwareShared(shared);
    gfxKernelClose(shared->connection);
    gfxHostPixelReleaseProcessor(&shared->pixelProcessor);
    pthread_mutex_destroy(&shared->mutex);
    gfxFreeMem(shared, __FILE__, __LINE__);
    return 0;
}

uint32_t g575CompletedTimestamp(const GLDSharedRec* shared)
{
    // Returns 0 without a page, which is also a possible timestamp. Callers that must tell the two
    // apart test the page first, as glrCheckTimeStampShared does.
    if (shared == nullptr || shared->statusPage == nullptr)
    {
        return 0;
    }
    const uint32_t* word =
        reinterpret_cast<const uint32_t*>(shared->statusPage + kGfxStatusPageCompletedTimestamp);
    return LoadU32(*word);
}

extern "C" uint32_t glrCheckTimeStampShared(GLDSharedRec* shared, uint32_t timestamp)
{
    // Without a status page nothing is tracked, and nothing can be waited for.
    if (shared == nullptr || shared->statusPage == nullptr)
    {
        return 1;
    }
    // The signed difference survives wrapping of the 32-bit counter. With 0xFFFFFFFE completed,
    // timestamp 5 gives 7 and is still pending; with 5 completed, timestamp 0xFFFFFFFE gives -7
    // and is done. This holds while the two are less than 2^31 apart.
    return static_cast<int32_t>(timestamp - g575CompletedTimestamp(shared)) <= 0 ? 1 : 0;
}

const uint32_t* g575ObjectTimestamp(const sIOClientShared* object)
{
    switch (object->kind)
    {
    case kGfxObjectClientMemory:
        return &object->useTimestamp;
    case kGfxObjectSharedSurface:
    case kGfxObjectOutOfLine:
        return &object->stagingTimestamp;
    default:
        return nullptr;
    }
}

extern "C" uint32_t glrCheckSharedObject(GLDSharedRec* shared, const sIOClientShared* object)
{
    // A null object takes the same path as a kind without a timestamp and reads as idle.
    const uint32_t* timestamp = object == nullptr ? nullptr : g575ObjectTimestamp(object);
    if (timestamp == nullptr)
    {
        return 1;
    }
    // The use word is tested first: any value other than the plain hold means busy, whatever the
    // timestamp says.
    return LoadU32(object->useWord) == kGfxObjectHold &&
                   glrCheckTimeStampShared(shared, LoadU32(*timestamp)) != 0
               ? 1
               : 0;
}

bool g575LockShared(GLDSharedRec* shared)
{
    // The flag is read without the mutex; the acquire load pairs with the release store in
    // g575SharedAddContext.
    if (shared == nullptr || __atomic_load_n(&shared->locking, __ATOMIC_ACQUIRE) == 0)
    {
        return false;
    }
    pthread_mutex_lock(&shared->mutex);
    return true;
}

void g575UnlockShared(GLDSharedRec* shared, bool locked)
{
    // Goes by the caller's saved result and not by the flag. If the flag came on after a
    // g575LockShared that returned false, unlocking here would release a mutex this thread never
    // took.
    if (shared != nullptr && locked)
    {
        pthread_mutex_unlock(&shared->mutex);
    }
}

void g575SharedAddContext(GLDSharedRec* shared)
{
    if (shared == nullptr)
    {
        return;
    }
    pthread_mutex_lock(&shared->mutex);
    ++shared->contextCount;
    // The count starts at 1, so the first context makes it 2 and the second makes it 3, which
    // turns locking on.
    if (shared->contextCount > 2)
    {
        __atomic_store_n(&shared->locking, static_cast<uint8_t>(1), __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock(&shared->mutex);
}

uint32_t g575DrawStamp(uint32_t& counter)
{
    // A counter at 0xFFFFFFFF wraps to 0 and is moved on to 1. The increment is not atomic, so
    // contexts sharing the counter must draw under the group's mutex.
    if (++counter == 0)
    {
        ++counter;
    }
    return counter;
}
