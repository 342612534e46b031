// g575_context.h: the driver's per-context record, GLDContextRec.
//
// The host receives the record from context creation and passes it back on every
// per-context entry. This header holds the part of the record the front end uses so far: the
// identity and host links, the GL error word, the capability record of the context's state
// processor and the programs bound per stage. Context creation sets the fields; the rest of the
// record (drawable, command buffers, hardware state) joins it with the code that owns it.
#pragma once

#include <cstdint>

#include "Platform/Host/HostInterface.h"
#include "Platform/Kernel/KernelConnection.h"

namespace GHAL3D
{
class CPublicStateProcessor;
struct SStateProcessorCaps;
} // namespace GHAL3D
struct GLDPipelineProgramRec;
struct ShaderInfoCacheRec;
struct ShaderInfoRec;

struct GLDContextRec
{
    // Identity and host links.
    uint32_t displayIndex;          // lowest display of the pixel format's display mask
    GfxKernelConnection connection; // context connection (kind 1)
    uint8_t cacheLineSize;
    uint8_t doubleBuffered;
    uint8_t swapRevert;
    uint8_t parameter701;
    GLDSharedRec* shared;
    void* hostContext;
    GLDHostConfigRec* hostConfig; // null until context creation fills it
    void* hostState;
    uint8_t flags[3];
    uint8_t backingStore;
    uint32_t chipConfiguration; // the share group's copy of configuration word 0
    uint32_t memoryWord;        // the device's configuration word 2
    uint64_t words[2];

    // The first GL error recorded since the host last read it; 0 = none.
    uint32_t glError;

    // The capability record of the context's state processor; null until the hardware
    // abstraction is brought up (the record then reads as zeroes, as the state processor's
    // does before its family fills it).
    const GHAL3D::SStateProcessorCaps* stateCaps;

    // Programs: what each stage runs and the variant it is bound to (g575_program.h).
    GLDPipelineProgramRec* currentPrograms[3]; // 0 vertex, 1 never set by the driver, 2 fragment
    ShaderInfoCacheRec* boundVertexCache;      // each bound cache holds one reference
    ShaderInfoCacheRec* boundFragmentCache;
    uint32_t boundVertexStamps[3]; // code, parameter and state stamp of the bound variant
    uint32_t boundFragmentStamps[3];
    ShaderInfoRec* boundVertexVariant;
    ShaderInfoRec* boundFragmentVariant;
    uint8_t boundVertexStatus; // the bound variant's status when it was bound
    uint8_t boundFragmentStatus;
    // The public state processor of the context's hardware abstraction context, where the
    // program caches give back the shader handles of their variants; null until the hardware
    // abstraction is brought up (no shader handle exists before).
    GHAL3D::CPublicStateProcessor* stateProcessor;
};
