// HostFramework.cpp: the stand-in host's display arrays and recording callbacks.
#include "Platform/Host/HostFramework.h"

#include <mutex>

namespace PlatformHost
{
namespace
{
// Records what the present and attach callbacks receive and replies with results chosen
// beforehand. The setters, callbacks and getters share this one process-wide state, and each takes
// its lock for the whole call. A result must therefore be set before the call it is meant for, and
// a reset drops both the recordings and the chosen results. The display arrays and the default
// state record are separate and take no lock.
struct CallbackState
{
    std::mutex lock;
    std::vector<PresentCall> presents;
    std::vector<AttachCall> attaches;
    int32_t presentResult = 0;
    int32_t attachResult = 0;
    uint32_t nextSurfaceId = 1;
};

CallbackState& Callbacks()
{
    // Built on first use, so a callback can run before this file's other statics would matter; the
    // language makes that first construction thread-safe.
    static CallbackState state;
    return state;
}
} // namespace

bool HostDisplays::SetDisplay(uint32_t index, uint32_t service, uint8_t flag)
{
    // Guards the shift below as well as the arrays, since shifting a 32-bit value by 32 is
    // undefined.
    if (index >= kGLDMaxDisplays)
    {
        return false;
    }
    services[index] = service;
    flags[index] = flag;
    // Index 3 sets 0x8. Setting a display again replaces its service and flag, and its mask bit
    // stays set.
    mask |= 1u << index;
    return true;
}

GLDHostStateRec DefaultHostState()
{
    // The empty braces zero the whole record, program storage included.
    GLDHostStateRec state{};
    state.shadeModel = kGLDShadeSmooth;
    return state;
}

void ResetCallbacks()
{
    CallbackState& state = Callbacks();
    std::lock_guard<std::mutex> guard(state.lock);
    state.presents.clear();
    state.attaches.clear();
    state.presentResult = 0;
    state.attachResult = 0;
    state.nextSurfaceId = 1;
}

void SetPresentResult(int32_t result)
{
    CallbackState& state = Callbacks();
    std::lock_guard<std::mutex> guard(state.lock);
    state.presentResult = result;
}

void SetAttachResult(int32_t result)
{
    CallbackState& state = Callbacks();
    std::lock_guard<std::mutex> guard(state.lock);
    state.attachResult = result;
}

std::vector<PresentCall> PresentCalls()
{
    CallbackState& state = Callbacks();
    std::lock_guard<std::mutex> guard(state.lock);
    // The copy is made before the guard releases the lock, so later callbacks cannot change what
    // the caller holds.
    return state.presents;
}

std::vector<AttachCall> AttachCalls()
{
    CallbackState& state = Callbacks();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.attaches;
}

extern "C" int32_t HostPresentCallback(uint32_t firstWord, uint32_t secondWord, uint32_t surfaceId,
                                       const int32_t* rectangle, uint32_t drawableHeight,
                                       uint32_t flag)
{
    CallbackState& state = Callbacks();
    std::lock_guard<std::mutex> guard(state.lock);
    // The values follow PresentCall's field order. The null test is kept as a flag so that a
    // missing rectangle differs from one of four zeros.
    PresentCall call = {firstWord,    secondWord,     surfaceId, rectangle != nullptr,
                        {0, 0, 0, 0}, drawableHeight, flag};
    if (rectangle != nullptr)
    {
        for (int i = 0; i < 4; ++i)
        {
            call.rectangle[i] = rectangle[i];
        }
    }
    state.presents.push_back(call);
    return state.presentResult;
}

extern "C" int32_t HostSurfaceAttachCallback(uint32_t firstWord, uint32_t secondWord,
                                             uint32_t* surfaceIdField, uint32_t modeBits,
                                             uint32_t service)
{
    CallbackState& state = Callbacks();
    std::lock_guard<std::mutex> guard(state.lock);
    // Recorded before the result is looked at, so failed attaches are listed too.
    state.attaches.push_back(AttachCall{firstWord, secondWord, modeBits, service});
    // A number is used up only when one is handed out: two empty fields get 1 and 2, and attaching
    // the first again keeps 1.
    if (state.attachResult == 0 && surfaceIdField != nullptr && *surfaceIdField == 0)
    {
        *surfaceIdField = state.nextSurfaceId++;
    }
    return state.attachResult;
}
} // namespace PlatformHost
