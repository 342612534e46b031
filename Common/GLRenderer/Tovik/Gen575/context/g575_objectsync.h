// g575_objectsync.h: waiting for the GPU's use of a kernel object's storage before the CPU
// touches it.
//
// An object whose use word is above the driver's own hold (0x10000) is named by a command
// buffer the kernel has not executed yet; when that buffer may still be in the context, the
// context is flushed so that the kernel receives it. The GPU is done with the CPU-side memory
// of client memory (kind 6), shared surfaces (kind 2) and out-of-line objects (kind 9) once the
// timestamp of g575ObjectTimestamp has completed; the storage of every other kind is not the
// CPU's to touch, so there is nothing to wait for.
#pragma once

#include <cstdint>

#include "Platform/Kernel/KernelObjects.h"

struct GLDContextRec;

// Mode 0 acts on kinds 9, 6 and 2, mode 1 on kinds 8, 9 and 6, every other mode on every kind;
// when it acts and others hold the object, the context is flushed.
void glrFlushSysObject(GLDContextRec* ctx, const sIOClientShared* object, uint32_t mode);
// 1 when the GPU no longer uses the object's CPU-side memory, else 0 (flushing first when
// others hold it); 1 for kinds without such memory.
uint32_t glrTestSysObject(GLDContextRec* ctx, const sIOClientShared* object);
// Returns when the GPU no longer uses the object's CPU-side memory (context method 7).
void glrFinishSysObject(GLDContextRec* ctx, const sIOClientShared* object);
