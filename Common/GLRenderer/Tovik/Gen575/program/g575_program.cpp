// g575_program.cpp: the pipeline-program entries: creation, modification, unbinding,
// destruction and the native-resource queries, and the plain program records.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_programload.h"
#include "Platform/Host/HostLinearizer.h"
#include "tSTD/Alloc.h"

namespace
{
// Frees the host-linearized copy and keeps the record usable afterwards. It takes no lock itself:
// glrModifySysPipelineProgram calls it under the group's lock, gldDestroyPipelineProgram only once
// the record is out of the program list.
void FreeLinearizedStream(GLDPipelineProgramRec* program)
{
    if (program->linearizedStream != nullptr)
    {
        gfxHostFreeLinearizedProgram(program->linearizedStream);
        // The translator must not read the freed stream: the host's own one is current again.
        if (program->currentStream == program->linearizedStream)
        {
            // Reads the host program's record, so that record must still be alive whenever the
            // current stream is the linearized one, also during destruction.
            const GLDHostProgramRec* host = program->hostProgram;
            // Pointer and byte count change together, because the constant upload uses
            // currentBytes as the bound for reads through currentStream.
            program->currentStream = host != nullptr ? host->stream : nullptr;
            program->currentBytes = host != nullptr ? host->streamBytes : 0;
        }
        program->linearizedStream = nullptr;
        program->linearizedBytes = 0;
    }
}

// Releases the stage's bound cache (after the bind hook has dropped its variant) and forgets
// it with its stamps.
void UnbindStage(GLDContextRec* ctx, GLDPipelineProgramRec* program, bool fragment)
{
    // A reference to the context's own field, so the null assigned to it below clears the binding
    // itself and not a local copy.
    ShaderInfoCacheRec*& cache = fragment ? ctx->boundFragmentCache : ctx->boundVertexCache;
    if (cache == nullptr)
    {
        return;
    }
    // gldDestroyPipelineProgram gets here with the group's lock already held, so g575LockShared
    // has to accept a nested call from the same thread.
    const bool locked = g575LockShared(ctx->shared);
    if (fragment)
    {
        glrBindSysFragmentProgram(ctx, nullptr, program, nullptr, nullptr);
    }
    else
    {
        glrBindSysVertexProgram(ctx, nullptr, program, nullptr, nullptr, 0);
    }
    // Gives back the reference the binding held. The cache may be gone after this call, so nothing
    // below reads through it; only fields of the context are reset.
    glrReleaseVendCtxPipeProg(ctx, cache);
    uint32_t* stamps = fragment ? ctx->boundFragmentStamps : ctx->boundVertexStamps;
    stamps[0] = stamps[1] = stamps[2] = 0;
    cache = nullptr;
    // The bound variant lived in the cache, which the release may have freed.
    (fragment ? ctx->boundFragmentVariant : ctx->boundVertexVariant) = nullptr;
    g575UnlockShared(ctx->shared, locked);
}
// Unbinds the program from every stage slot of the context that names it.
void UnbindEverywhere(GLDContextRec* ctx, GLDPipelineProgramRec* program)
{
    if (ctx == nullptr)
    {
        return;
    }
    // Each pass copies the slot's pointer before the unbind clears it. One
    // gldUnbindPipelineProgram call clears a single slot, the first that matches, so a program in
    // slots 0 and 2 loses slot 0 on the first pass and slot 2 on the third.
    for (GLDPipelineProgramRec* current : ctx->currentPrograms)
    {
        if (current == program)
        {
            gldUnbindPipelineProgram(ctx, program);
        }
    }
}
} // namespace

extern "C" int32_t gldCreatePipelineProgram(GLDSharedRec* shared, GLDPipelineProgramRec** out,
                                            const GLDHostProgramRec* hostProgram)
{
    if (out == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    *out = nullptr;
    if (shared == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    GLDPipelineProgramRec* program = static_cast<GLDPipelineProgramRec*>(
        gfxAllocMem(sizeof(GLDPipelineProgramRec), __FILE__, __LINE__));
    if (program == nullptr)
    {
        return kGLDErrorNoMemory;
    }
    // The zero fill is what makes the list links, the variant list, the streams and the token
    // start out empty; only the fields set below differ from zero.
    std::memset(program, 0, sizeof(*program));
    program->hostProgram = hostProgram;
    program->modificationFlags = kG575ProgramFlagsAtCreation;

    const bool locked = g575LockShared(shared);
    // Pushes the record at the head. Its own previous link stays null from the zero fill, which is
    // how gldDestroyPipelineProgram later recognises a head record.
    program->next = shared->programs;
    if (shared->programs != nullptr)
    {
        shared->programs->previous = program;
    }
    shared->programs = program;
    g575UnlockShared(shared, locked);
    *out = program;
    return 0;
}

extern "C" int32_t gldModifyPipelineProgram(GLDSharedRec* shared, GLDPipelineProgramRec* program,
                                            uint32_t flags)
{
    if (program == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    // Flags only accumulate here. A new record has 0x3, and ORing in 0x4 gives 0x7, so the text
    // bit is still set and a linearized stream would be dropped even though this call reported
    // parameters only.
    program->modificationFlags |= flags;
    glrModifySysPipelineProgram(shared, program);
    return 0;
}

extern "C" void glrModifySysPipelineProgram(GLDSharedRec* shared, GLDPipelineProgramRec* program)
{
    // The flag is tested but not cleared, so the code that consumes it before a draw still sees
    // the change. Without a linearized stream there is nothing stale to free and the lock is not
    // taken.
    if (program == nullptr || (program->modificationFlags & kG575ProgramTextChanged) == 0 ||
        program->linearizedStream == nullptr)
    {
        return;
    }
    const bool locked = g575LockShared(shared);
    FreeLinearizedStream(program);
    g575UnlockShared(shared, locked);
}

extern "C" int32_t gldUnbindPipelineProgram(GLDContextRec* ctx, GLDPipelineProgramRec* program)
{
    if (ctx == nullptr || program == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    // Slot 0 is paired with the vertex binding and slot 2 with the fragment binding. Slot 1 has no
    // bound cache in the context, so clearing its pointer is enough. A program that is current in
    // no slot is left alone and still returns 0.
    if (program == ctx->currentPrograms[0])
    {
        UnbindStage(ctx, program, false);
        ctx->currentPrograms[0] = nullptr;
    }
    else if (program == ctx->currentPrograms[1])
    {
        ctx->currentPrograms[1] = nullptr;
    }
    else if (program == ctx->currentPrograms[2])
    {
        UnbindStage(ctx, program, true);
        ctx->currentPrograms[2] = nullptr;
    }
    return 0;
}

extern "C" int32_t gldDestroyPipelineProgram(GLDSharedRec* shared, GLDPipelineProgramRec* program)
{
    if (shared == nullptr || program == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    glrReleaseVendShrPipeProg(shared, program->sharedToken);
    program->sharedToken = 0;

    // Held across the unbinding, the deletion of the variants and the unlinking, so other holders
    // of the lock never see a half-dismantled record.
    const bool locked = g575LockShared(shared);
    // No context keeps the program bound: every context of the group, and every context with
    // a variant entry of it (each entry names its own), drops its stage bindings first.
    for (GLDCachedProgramRec* entry = program->cacheHead; entry != nullptr; entry = entry->next)
    {
        UnbindEverywhere(entry->context, program);
    }
    for (GLDContextRec* ctx = shared->contexts; ctx != nullptr; ctx = ctx->groupNext)
    {
        UnbindEverywhere(ctx, program);
    }
    // Each entry releases its cache with its own context, so every shader handle goes back
    // to the state processor that made it.
    while (program->cacheCount != 0 && program->cacheHead != nullptr)
    {
        glrDeleteCachedProgram(program, program->cacheHead);
    }
    // A record with a predecessor is bypassed through it. One without is the head, and the list
    // start moves on only if it really names this record.
    if (program->previous != nullptr)
    {
        program->previous->next = program->next;
    }
    else if (shared->programs == program)
    {
        shared->programs = program->next;
    }
    if (program->next != nullptr)
    {
        program->next->previous = program->previous;
    }
    g575UnlockShared(shared, locked);

    // Must come before the record is freed, since the pointer to the linearized stream is stored
    // in the record.
    glrDeleteSysPipelineProgram(shared, program);
    gfxFreeMem(program, __FILE__, __LINE__);
    return 0;
}

extern "C" void glrDeleteSysPipelineProgram(GLDSharedRec*, GLDPipelineProgramRec* program)
{
    if (program != nullptr)
    {
        FreeLinearizedStream(program);
    }
}

extern "C" int32_t gldGetPipelineProgramInfo(GLDContextRec* ctx, GLDPipelineProgramRec* program,
                                             uint32_t name, uint32_t* value)
{
    if (ctx == nullptr || program == nullptr || value == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    // Stays null for a missing host program and for the geometry stage, in which case the query
    // succeeds with the value 0.
    ShaderInfoCacheRec* cache = nullptr;
    const GLDHostProgramRec* host = program->hostProgram;
    if (host != nullptr)
    {
        const bool locked = g575LockShared(ctx->shared);
        glrUpdateSysTexturesForCtxProgram(ctx, program);
        // The update calls hand back the stamps through this pointer; the query has no use for
        // them.
        const uint32_t* stamps = nullptr;
        if (host->stage == kGLDStageFragment)
        {
            cache = glrUpdateFragmentProgramInline(ctx, nullptr, program, &stamps);
        }
        else if (host->stage != kGLDStageGeometry)
        {
            // Every stage other than fragment and geometry takes the vertex path.
            cache = glrUpdateVertexProgramInline(ctx, nullptr, program, &stamps);
        }
        g575UnlockShared(ctx->shared, locked);
    }
    *value = 0;
    if (cache != nullptr)
    {
        glrGetSysPipelineProgramInfo(ctx, program, cache, name, value);
    }
    return 0;
}

extern "C" void glrGetSysPipelineProgramInfo(GLDContextRec*, GLDPipelineProgramRec*,
                                             ShaderInfoCacheRec* cache, uint32_t name,
                                             uint32_t* value)
{
    if (value == nullptr)
    {
        return;
    }
    *value = 0;
    // Only the cache's current variant is consulted, so the same query can give another answer
    // after an update selects a different variant.
    const ShaderInfoRec* v = cache != nullptr ? cache->current : nullptr;
    if (v == nullptr)
    {
        return;
    }
    switch (name)
    {
    case kG575InfoNativeInstructions:
        *value = v->nativeInstructions;
        break;
    // Derived, not stored: 20 native instructions of which 5 are texture instructions give 15. The
    // texture count must not exceed the total, or the unsigned difference wraps.
    case kG575InfoNativeAluInstructions:
        *value = v->nativeInstructions - v->textureInstructions;
        break;
    case kG575InfoNativeTexInstructions:
        *value = v->textureInstructions;
        break;
    case kG575InfoNativeTexIndirections:
        *value = v->textureIndirections;
        break;
    case kG575InfoNativeTemporaries:
        *value = v->nativeTemporaries;
        break;
    case kG575InfoNativeParameters:
        *value = v->nativeParameters;
        break;
    case kG575InfoNativeAttributes:
        *value = v->nativeAttributes;
        break;
    case kG575InfoNativeAddressRegisters:
        *value = v->nativeAddressRegisters;
        break;
    // An unknown name keeps the 0 stored above, and the caller gets no separate error for it.
    default:
        break;
    }
}

extern "C" void glrCleanContextFromProgram(GLDContextRec* ctx, GLDPipelineProgramRec* program)
{
    if (program == nullptr)
    {
        return;
    }
    for (GLDCachedProgramRec* entry = program->cacheHead; entry != nullptr; entry = entry->next)
    {
        if (entry->context == ctx)
        {
            // The search has to stop here: the entry is gone after the call, so its next link can
            // no longer be followed.
            glrDeleteCachedProgram(program, entry);
            return;
        }
    }
}

void g575ReleaseStageBindings(GLDContextRec* ctx)
{
    if (ctx == nullptr)
    {
        return;
    }
    // Works on the vertex binding first, then the fragment one. Unlike UnbindStage it calls no
    // bind hook, takes no lock and leaves currentPrograms as it is.
    for (const bool fragment : {false, true})
    {
        ShaderInfoCacheRec*& cache = fragment ? ctx->boundFragmentCache : ctx->boundVertexCache;
        // The bound variant lives in the cache, which the release may free.
        (fragment ? ctx->boundFragmentVariant : ctx->boundVertexVariant) = nullptr;
        (fragment ? ctx->boundFragmentStatus : ctx->boundVertexStatus) = 0;
        uint32_t* stamps = fragment ? ctx->boundFragmentStamps : ctx->boundVertexStamps;
        // Variant, status and stamps are reset even when no cache is bound, so the stage ends in
        // the same state either way.
        stamps[0] = stamps[1] = stamps[2] = 0;
        if (cache != nullptr)
        {
            glrReleaseVendCtxPipeProg(ctx, cache);
            cache = nullptr;
        }
    }
}

extern "C" void glrRetainVendShrPipeProg(GLDSharedRec*, uint64_t) {}

extern "C" void glrReleaseVendShrPipeProg(GLDSharedRec*, uint64_t) {}

extern "C" uint8_t vertexShaderState(GLDContextRec* ctx)
{
    // The variant pointer decides whether the status counts: UnbindStage clears the variant but
    // leaves the old status byte in place.
    return ctx != nullptr && ctx->boundVertexVariant != nullptr ? ctx->boundVertexStatus : 0;
}

extern "C" uint8_t pixelShaderState(GLDContextRec* ctx)
{
    return ctx != nullptr && ctx->boundFragmentVariant != nullptr ? ctx->boundFragmentStatus : 0;
}

extern "C" int32_t gldCreateProgram(void*, GLDProgramRec** out, uint64_t first, uint64_t second)
{
    if (out == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    GLDProgramRec* program =
        static_cast<GLDProgramRec*>(gfxAllocMem(sizeof(GLDProgramRec), __FILE__, __LINE__));
    *out = program;
    // The output has already received the allocation result, so on failure the caller finds null
    // there together with the error code.
    if (program == nullptr)
    {
        return kGLDErrorNoMemory;
    }
    // The memory is not zero-filled; these two stores initialise the whole record.
    program->values[0] = first;
    program->values[1] = second;
    return 0;
}

extern "C" int32_t gldDestroyProgram(void*, GLDProgramRec* program)
{
    // A null record is accepted and also reports success.
    if (program != nullptr)
    {
        gfxFreeMem(program, __FILE__, __LINE__);
    }
    return 0;
}
