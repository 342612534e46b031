// g575_shared.h: share groups: the driver's per-group record GLDSharedRec, its creation and
// destruction, its recursive mutex and locking rule, and the completion tests against the
// device status page.
//
// Locking rule: while the locking flag is off the group has one context and nothing locks.
// Once the group gets its second context the flag is set for good, and every entry that
// touches objects or records of the group holds the mutex around that work
// (g575LockShared/g575UnlockShared). The mutex is recursive, so functions called under it may
// take it again.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/device/g575_device.h"
#include "Platform/Host/HostInterface.h"
#include "Platform/Host/PixelLibrary.h"
#include "Platform/Kernel/KernelConnection.h"
#include "Platform/Kernel/KernelObjects.h"

struct GLDContextRec;
struct GLDPipelineProgramRec;
struct GLDTextureRec;

constexpr uint32_t kG575ZeroTextureKinds = 7;

struct GLDSharedRec
{
    GfxKernelConnection connection; // share-group connection (kind 4); owns the group's objects
    pthread_mutex_t mutex;          // recursive
    void* hostShared;               // the host's share-group record
    GLDDeviceRec* device;
    uint8_t locking;            // set when the group gets its second context, never cleared
    uint32_t contextCount;      // 1 at creation, one more per context created, never decremented
    uint32_t chipConfiguration; // the device's configuration word 0
    uint32_t word0;
    GLDHostPixelProcessor pixelProcessor;
    uint32_t zeroStamps[3]; // the stamp triple of no program: code, parameter, state, all 0
    // Stamp counters (code, parameter, state): each stamp is drawn by incrementing its
    // counter, so 0 never names a real stamp (g575DrawStamp).
    uint32_t codeStamp;
    uint32_t parameterStamp;
    uint32_t stateStamp;
    GLDPipelineProgramRec* programs; // newest pipeline program of the group
    // The group's live contexts, newest first, threaded through GLDContextRec::groupNext and
    // groupPrevious; changed under the mutex whatever the locking flag says.
    GLDContextRec* contexts;
    GLDTextureRec* zeroTextures[2][kG575ZeroTextureKinds];
    uint8_t* statusPage; // device status page; the completed timestamp is its u32 at byte 128
};

extern "C"
{
    // Creates the share group for the displays of the mask: 0 with the record, 10006 (no
    // device drives exactly those displays), 10014 (null output), 10015 (kernel connection
    // or method failed) or 10016 (out of memory), with the output null on error.
    GFX_EXPORT int32_t gldCreateShared(GLDSharedRec** shared, uint32_t displayMask,
                                       void* hostShared);
    // Destroys a share group (nothing for null); returns 0.
    GFX_EXPORT int32_t gldDestroyShared(GLDSharedRec* shared);
    GFX_EXPORT void glrInitializeHardwareShared(GLDSharedRec* shared, uint8_t* statusPage);
    GFX_EXPORT void glrDestroyHardwareShared(GLDSharedRec* shared);
    // 1 when the kernel object is idle (only the driver's own hold, and its last GPU use done),
    // else 0. Kinds without GPU use of their CPU-side memory are always idle.
    GFX_EXPORT uint32_t glrCheckSharedObject(GLDSharedRec* shared, const sIOClientShared* object);
    // 1 when the timestamp has completed: (int32)(timestamp - completed) <= 0, with the
    // completed timestamp of the group's device status page.
    GFX_EXPORT uint32_t glrCheckTimeStampShared(GLDSharedRec* shared, uint32_t timestamp);
}

// The completed timestamp of the group's device status page.
uint32_t g575CompletedTimestamp(const GLDSharedRec* shared);

// The timestamp that tells when the GPU has finished with an object's CPU-side memory: the use
// timestamp of kind 6, the staging timestamp of kinds 2 and 9; null for every other kind.
const uint32_t* g575ObjectTimestamp(const sIOClientShared* object);

// Takes the group's mutex when its locking flag is on, and says whether it did;
// g575UnlockShared undoes exactly that (the flag may have come on in between). Both do nothing
// for null.
bool g575LockShared(GLDSharedRec* shared);
void g575UnlockShared(GLDSharedRec* shared, bool locked);

// Draws the next stamp from one of the group's counters. A counter that wraps skips 0, which
// stands for no stamp.
uint32_t g575DrawStamp(uint32_t& counter);

// Counts one more context of the group, holding the mutex whatever the flag: the group locks
// from its second context on.
void g575SharedAddContext(GLDSharedRec* shared);
