// g575_objectsync.cpp: flushing, testing and waiting for a kernel object's GPU use.
#include "Common/GLRenderer/Tovik/Gen575/context/g575_objectsync.h"

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"

namespace
{
// Kinds 9, 6 and 2: the kinds whose CPU-side memory the GPU uses.
bool HasCpuMemory(const sIOClientShared* object)
{
    return g575ObjectTimestamp(object) != nullptr;
}

// Flushes the context when anything but the driver's own hold is on the object: a command
// buffer that names it may still be in the context.
void FlushWhenHeld(GLDContextRec* ctx, const sIOClientShared* object)
{
    if (__atomic_load_n(&object->useWord, __ATOMIC_ACQUIRE) != kGfxObjectHold)
    {
        gldFlush(ctx);
    }
}

uint32_t LastUse(const sIOClientShared* object)
{
    return __atomic_load_n(g575ObjectTimestamp(object), __ATOMIC_ACQUIRE);
}
} // namespace

void glrFlushSysObject(GLDContextRec* ctx, const sIOClientShared* object, uint32_t mode)
{
    const uint32_t kind = object->kind;
    const bool acts = mode == 0   ? HasCpuMemory(object)
                      : mode == 1 ? kind == kGfxObjectStandard || kind == kGfxObjectOutOfLine ||
                                        kind == kGfxObjectClientMemory
                                  : true;
    if (acts)
    {
        FlushWhenHeld(ctx, object);
    }
}

uint32_t glrTestSysObject(GLDContextRec* ctx, const sIOClientShared* object)
{
    if (!HasCpuMemory(object))
    {
        return 1;
    }
    FlushWhenHeld(ctx, object);
    return glrCheckTimeStamp(ctx, LastUse(object));
}

void glrFinishSysObject(GLDContextRec* ctx, const sIOClientShared* object)
{
    if (!HasCpuMemory(object))
    {
        return;
    }
    FlushWhenHeld(ctx, object);
    const uint32_t timestamp = LastUse(object);
    if (glrCheckTimeStamp(ctx, timestamp) == 0)
    {
        g575WaitTimestamp(ctx, timestamp);
    }
}
