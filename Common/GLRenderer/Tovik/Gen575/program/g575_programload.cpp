// g575_programload.cpp: choosing, bringing up to date and binding the programs of the two
// stages before a draw; the rebuild of a program's stream through the host's linearizer and
// the translation of a variant on a key miss.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_programload.h"

#include <cstdlib>

#include "Common/GLRenderer/Tovik/Gen575/buffer/g575_bufferobject.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_primgroup.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shader.h"
#include "GHAL3D/CPublicStateProcessor.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "Platform/Host/HostLinearizer.h"

// Turns the host's change bits into bound vertex and fragment programs, with the vertex stage
// loaded before the fragment stage. For each stage a program is picked, its stream rebuilt if its
// text changed, and a variant looked up or translated under a key made from the context's state.
// Triples of stamps (code, parameters, state) carry the news of a change: program against cached
// entry decides whether to translate, entry against bound triple decides whether to bind. A stage
// that cannot run its own program takes a fixed-function one, and for most causes decided here a
// bit in `hw.fallback` says why. The stream comes from the host or from the linearizer, whose
// output the program record owns.
G575ProgramServices g575DefaultProgramServices()
{
    G575ProgramServices services;
    services.getConstantBuffer = &g575GetConstantBuffer;
    services.updatePrimitiveGroups = &g575UpdatePrimitiveGroups;
    services.choosePrimitiveGroup = &g575ChoosePrimitiveGroup;
    // std::getenv returns `char*`, so its address does not convert to a pointer to a function
    // returning `const char*`. The captureless lambda does.
    services.environment = [](const char* name) -> const char* { return std::getenv(name); };
    return services;
}

// One table for the process, built on the first call and handed out by mutable reference, so a
// replaced entry takes effect at the next call through it. `environment` may be null; the two
// primitive-group entries are called without a check and must be set.
G575ProgramServices& g575ProgramServices()
{
    static G575ProgramServices services = g575DefaultProgramServices();
    return services;
}

namespace
{
// Fallback-word bits set by the front end that send a stage to its fixed-function program.
constexpr uint32_t kVertexFrontEndFallback = 0x1E0 | 0xF00000; // bits 5-8 and 20-23
constexpr uint32_t kFragmentFrontEndFallback = 0xF80000;       // bits 19-23
// Bits 0, 2, 3, 4 and 24: the vertex stage's own verdicts, withdrawn at the start of each load and
// decided again. They do not overlap the front end's bits above, so clearing them never loses a
// front-end request.
constexpr uint32_t kVertexStageBits = 0x1 | 0x4 | 0x8 | 0x10 | 0x1000000;
constexpr uint32_t kFragmentStageBits = 0x10000 | 0x20000 | 0x40000 | 0x10000000;
// Change-record bits (fourth word) that load each stage, and the uniform-block bit.
constexpr uint32_t kLoadVertex = 0x400000 | 0x800000 | 0x10000000 | 0x80000000;
constexpr uint32_t kLoadFragment = 0x1000000 | 0x10000000 | 0x80000000;
// This bit is also in both load masks, so a uniform-block change alone loads both stages. That is
// what lets the linked pair's modification flags be cleared at the end of the same call.
constexpr uint32_t kLoadUniformBlocks = 0x10000000;
// The fallback word's bits 0-23: the vertex stage does not run a program of its own.
constexpr uint32_t kAnyStageFallback = 0xFFFFFF;
// Bit 19 is left out here and bit 6 is left out of the vertex class below. A word with only those
// bits set is judged by glrUpdateForDisableCodeChange as if no stage fell back.
constexpr uint32_t kFragmentFallbackClass = 0x70000 | 0xF00000; // bits 16-18, 20-23
constexpr uint32_t kVertexFallbackClass = 0x3F | 0xFF80;        // bits 0-5, 7-15
constexpr uint32_t kSecondFixedVertexBits = 0xFF0000;           // bits 16-23

const GLDHostCurrentObjectRec* CurrentObjects(const GLDContextRec* ctx)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    return host == nullptr ? nullptr : host->currentObjects;
}

// `program` must not be null. A false result gives token 0 in UpdateInline and selects the "no
// stream" reason rather than "no variant" when a stage falls back.
bool HasStream(const GLDPipelineProgramRec* program)
{
    return program->hostProgram != nullptr && program->hostProgram->stream != nullptr;
}

// Change bits between a stamp triple and the one bound before.
uint32_t ChangeBits(const uint32_t* now, const uint32_t* before)
{
    // Stamps are compared for inequality, not for age, so going back to a program with older
    // stamps counts as a change too. Example: now {7, 3, 9} against before {7, 4, 9} gives
    // kG575ChangeParameters alone.
    return (now[0] != before[0] ? kG575ChangeCode : 0u) |
           (now[1] != before[1] ? kG575ChangeParameters : 0u) |
           (now[2] != before[2] ? kG575ChangeState : 0u);
}

void CopyStamps(uint32_t* to, const uint32_t* from)
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// Retains `next` and releases the cache in `slot` when they differ, then stores `next`.
void SwapCache(GLDContextRec* ctx, ShaderInfoCacheRec*& slot, ShaderInfoCacheRec* next)
{
    // A slot holds one reference to the cache it points to. With the same cache on both sides that
    // reference is already held, so the count is left alone.
    if (next == slot)
    {
        return;
    }
    if (next != nullptr)
    {
        glrRetainVendCtxPipeProg(ctx, next);
    }
    if (slot != nullptr)
    {
        glrReleaseVendCtxPipeProg(ctx, slot);
    }
    slot = next;
}

// The temporaries plus address registers of a stream (0 for a stream the reader refuses).
uint32_t RegisterCount(const PPStream* stream, uint64_t bytes)
{
    G575PPStreamReader reader;
    if (stream == nullptr || reader.Open(stream, bytes) != kG575PPOK)
    {
        // Zero never exceeds the linearizer's limit, so a stream that cannot be read is not sent
        // through the pass for large programs; its translation is left to deal with it.
        return 0;
    }
    return reader.Count(kG575PPTemporaries) + reader.AddressRegisterCount();
}

// The host's stream becomes current again; a linearized stream is freed.
void RestartFromHostStream(GLDSharedRec* shared, GLDPipelineProgramRec* program)
{
    // `currentStream` may point at the linearized stream being freed here, so it must be set to
    // the host's stream before anyone reads it again. `hostProgram` must not be null, which
    // UpdateInline ensures by calling the rebuild only when HasStream holds.
    glrDeleteSysPipelineProgram(shared, program);
    const GLDHostProgramRec* host = program->hostProgram;
    program->currentStream = host->stream;
    program->currentBytes = host->streamBytes;
}

bool LinearizerOff()
{
    // Only the presence of the variable counts, whatever its value. It is looked up at each
    // rebuild, so setting it later does not touch streams already linearized. With no
    // `environment` service the linearizer stays on.
    const char* (*environment)(const char*) = g575ProgramServices().environment;
    return environment != nullptr && environment("__SHDR_LINEARIZER_OFF") != nullptr;
}

// The linearizer's stream for the current one; false (nothing changed) when there is none.
bool Linearize(GLDPipelineProgramRec* program, uint32_t options, PPStream** out, uint64_t* outBytes)
{
    *out =
        gfxHostLinearizeProgram(program->currentStream, program->currentBytes, options, outBytes);
    return *out != nullptr;
}

void AdoptLinearized(GLDPipelineProgramRec* program, PPStream* stream, uint64_t bytes)
{
    // `linearizedStream` is the owning pointer and `currentStream` merely an alias of it. An
    // earlier linearized stream must have been freed before this call, since its only owning
    // pointer is overwritten here.
    program->linearizedStream = stream;
    program->linearizedBytes = bytes;
    program->currentStream = stream;
    program->currentBytes = bytes;
}

// Steps 1-3 of bringing a variant entry up to date: the modification flags consumed (the stream
// rebuilt and the stamps drawn). The program's token afterwards.
typedef uint64_t (*ShrUpdate)(GLDSharedRec*, const GLDHostLinkedProgramRec*, GLDPipelineProgramRec*,
                              uint64_t, uint32_t);
typedef ShaderInfoCacheRec* (*CtxUpdate)(GLDContextRec*, const GLDHostLinkedProgramRec*,
                                         GLDPipelineProgramRec*, uint64_t, ShaderInfoCacheRec*,
                                         uint32_t);

// A null result and the zero triple go together: each early return leaves `*stamps` on the shared
// zeros, so to the caller the stage looks like one with no program. Only the last return points it
// at the entry's own triple. The pointer refers to live records, which is why UpdateChoice copies
// the values at once.
ShaderInfoCacheRec* UpdateInline(GLDContextRec* ctx, const GLDHostLinkedProgramRec* linked,
                                 GLDPipelineProgramRec* program, const uint32_t** stamps,
                                 uint32_t variantStamp, ShrUpdate shr, CtxUpdate update)
{
    GLDSharedRec* shared = ctx->shared;
    *stamps = shared->zeroStamps;
    // The linked pair has one modification word for both of its stages. It is only read here, and
    // only the program's own flags are cleared; clearing the pair's as well would hide the change
    // from the fragment stage, which is loaded second.
    const uint32_t flags =
        program->modificationFlags | (linked != nullptr ? linked->pair.modification : 0u);
    program->modificationFlags = 0;
    if ((flags & kG575ProgramTextChanged) != 0)
    {
        const uint64_t token =
            HasStream(program) ? shr(shared, linked, program, program->sharedToken, flags) : 0;
        // Successful rebuilds all return the same constant token, so this usually differs only on
        // the first success, or when a rebuild fails and the token drops to 0.
        if (token != program->sharedToken)
        {
            glrRetainVendShrPipeProg(shared, token);
            glrReleaseVendShrPipeProg(shared, program->sharedToken);
            program->sharedToken = token;
        }
        // Drawn even if the token stayed the same: as success always gives the same token, the new
        // stamp is the only sign to cached entries that the stream behind it was rebuilt and must
        // be translated again.
        program->stamps[kG575CodeStamp] = g575DrawStamp(shared->codeStamp);
    }
    if ((flags & kG575ProgramParametersChanged) != 0)
    {
        program->stamps[kG575ParameterStamp] = g575DrawStamp(shared->parameterStamp);
    }
    // Token 0 stays until the text changes again, so a failed rebuild is not retried at every
    // draw.
    if (program->sharedToken == 0)
    {
        return nullptr;
    }
    GLDCachedProgramRec* entry = glrGetCachedProgram(ctx, program);
    if (entry == nullptr)
    {
        return nullptr;
    }
    // State belongs to the context, not to the program: the vertex stage passes `stateStamps[1]`,
    // the fragment stage `stateStamps[0]`. The value has to be in the program's triple before the
    // comparison, or a state change in this context would go unnoticed.
    program->stamps[kG575StateStamp] = variantStamp;
    uint32_t change = ChangeBits(program->stamps, entry->stamps);
    if (entry->cache == nullptr)
    {
        // Without a cache there are no variants to choose among, so a new state alone asks for
        // nothing. Example: program {5, 2, 9} against an entry {5, 2, 8} whose translation failed
        // gives 0, and the update is skipped instead of translating the same code again.
        change &= ~kG575ChangeState;
    }
    if (change != 0)
    {
        ShaderInfoCacheRec* updated =
            update(ctx, linked, program, program->sharedToken, entry->cache, change);
        // A failure in a cache the entry had already leaves that cache as it is, with its
        // other variants and the failed one under its key (so that key is not translated
        // again): the entry keeps it, and only this use goes without a variant.
        if (updated != nullptr || entry->cache == nullptr)
        {
            SwapCache(ctx, entry->cache, updated);
        }
    }
    // Copied after a failure as well, so the entry counts as up to date and the failed translation
    // is not repeated until one of the stamps moves.
    CopyStamps(entry->stamps, program->stamps);
    // Only a translated variant can run; the stage falls back for any other.
    const ShaderInfoRec* current = entry->cache != nullptr ? entry->cache->current : nullptr;
    if (current == nullptr || current->status != kG575VariantTranslated)
    {
        return nullptr;
    }
    *stamps = entry->stamps;
    return entry->cache;
}

G575VariantKeyState KeyState(const GLDContextRec* ctx)
{
    G575VariantKeyState s = {};
    const GLDHostStateRec* host = g575HostState(ctx);
    const G575DispatchState& d = ctx->hw.dispatch;
    // The word as it stands at this moment. The stage loaders clear and set their fallback bits
    // before they update a program, so a key made during a load reflects that load's decision.
    // Without host state, the fields filled from it below stay zero.
    s.fallback = ctx->hw.fallback;
    s.framebufferObject = ctx->drawFramebuffer != nullptr;
    s.groupKind2 = d.antialiasedPoints != 0;
    s.textureClampMask = d.unitTextureFlags;
    s.drawBufferMask = d.colorOutputs;
    if (host != nullptr)
    {
        s.clipPlaneEnables = host->clipPlaneEnable;
        s.colorClamp[0] = host->vertexColorClamp[0] != 0;
        s.colorClamp[1] = host->vertexColorClamp[1] != 0;
        s.programPointSize = host->programPointSize != 0;
        s.pointSprite = host->pointSprite != 0;
        s.coordinateReplace = host->coordinateReplace;
    }
    return s;
}

// A new variant filed under the key and made current; null when memory is exhausted.
ShaderInfoRec* NewVariant(ShaderInfoCacheRec* cache, GLDPipelineProgramRec* program, uint64_t key)
{
    ShaderInfoRec* variant = createShader(program);
    if (variant == nullptr)
    {
        return nullptr;
    }
    // A successful insert hands the variant to the cache; only a refused one is still owned here
    // and has to be freed.
    if (!g575InsertVariant(cache, key, variant))
    {
        freeShader(variant);
        return nullptr;
    }
    // Made current before its translation is tried. If that fails in a cache that is kept,
    // UpdateInline finds this variant with its failed status and reports none, rather than running
    // the one used before.
    cache->current = variant;
    return variant;
}

// The fog option of a fragment program's stream; false when it asks for signed fog together
// with exponential or linear fog, which is not translated.
bool FogOption(const GLDPipelineProgramRec* program, uint16_t* fog)
{
    G575PPStreamReader reader;
    *fog = 0;
    if (program->currentStream == nullptr ||
        reader.Open(program->currentStream, program->currentBytes) != kG575PPOK)
    {
        return true; // the translation refuses the stream itself
    }
    bool signedFog = false;
    for (uint32_t i = 0; i < reader.Count(kG575PPOptions); ++i)
    {
        G575PPOptionWord option;
        if (reader.Option(i, option) != kG575PPOK)
        {
            continue;
        }
        switch (option.Code())
        {
        case kG575PPOptionFogExp:
        case kG575PPOptionFogExp2:
        // The last of these options in the stream wins. Signed fog is only noted, since it may
        // come before or after the option it is combined with; the verdict waits until the loop
        // has seen them all.
        case kG575PPOptionFogLinear:
            *fog = static_cast<uint16_t>(option.Code());
            break;
        case kG575PPOptionFogSigned:
            signedFog = true;
            break;
        default:
            break;
        }
    }
    // kG575PPOptionFogExp2 is not refused: signed with Exp2 returns true and stores Exp2, signed
    // with Linear returns false, and signed alone returns true with `*fog` at 0.
    return !(signedFog && (*fog == kG575PPOptionFogExp || *fog == kG575PPOptionFogLinear));
}

// Creates the translated shader in the state processor: the handle, 0 on failure. The shader
// is released either way (the state processor keeps its own reference).
uint32_t CreateHandle(GLDContextRec* ctx, ShaderInfoRec* variant, GHAL3D::CShader* shader,
                      bool fragment)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    uint32_t handle = 0;
    // Bit 0 of Compile's result is the one that counts. Without it, or without a state processor,
    // the handle stays 0 and the variant's native counts are not written.
    if ((shader->Compile() & 1u) != 0 && sp != nullptr)
    {
        handle = fragment ? sp->CreatePixelShader(static_cast<GHAL3D::CPixelShader*>(shader))
                          : sp->CreateVertexShader(static_cast<GHAL3D::CVertexShader*>(shader));
        const GHAL3D::CShaderDecl* temporaries = shader->GetTemporaryRegisterDeclarations();
        const GHAL3D::CShaderDecl* inputs = shader->GetInputRegisterDeclarations();
        // The counts are taken now because the shader object is deleted below. They are recorded
        // even if the state processor returned handle 0. The address registers are the exception:
        // they are counted from the stream, not from the shader.
        variant->nativeInstructions = shader->GetInstructionCount();
        variant->nativeTemporaries = temporaries != nullptr ? temporaries->GetCount() : 0;
        variant->nativeParameters = variant->constantRecordCount;
        variant->nativeAttributes = inputs != nullptr ? inputs->GetCount() : 0;
        const GLDPipelineProgramRec* program = variant->program;
        G575PPStreamReader reader;
        variant->nativeAddressRegisters =
            program->currentStream != nullptr &&
                    reader.Open(program->currentStream, program->currentBytes) == kG575PPOK
                ? reader.AddressRegisterCount()
                : 0;
    }
    // Each kind is deleted through its own class, so `fragment` must agree with the kind of shader
    // that PPStreamToGHAL made for the variant; the casts do not check it.
    if (fragment)
    {
        GHAL3D::CPixelShader* pixel = static_cast<GHAL3D::CPixelShader*>(shader);
        GHAL3D::CPixelShader::Delete(pixel);
    }
    else
    {
        GHAL3D::CVertexShader* vertex = static_cast<GHAL3D::CVertexShader*>(shader);
        GHAL3D::CVertexShader::Delete(vertex);
    }
    return handle;
}

// The shared part of the two glrUpdateCtxSys* functions.
ShaderInfoCacheRec* UpdateCtx(GLDContextRec* ctx, GLDPipelineProgramRec* program,
                              ShaderInfoCacheRec* cache, uint32_t change, bool fragment)
{
    const uint64_t key = fragment ? g575ContextFragmentKey(ctx) : g575ContextVertexKey(ctx);
    bool created = false;
    ShaderInfoRec* variant = nullptr;
    // The change bits are tried in order of reach: code, then parameters, then state. The first
    // two throw away every variant, the last keeps them and only looks for the one under the new
    // key. Only a code change may create a cache.
    if ((change & kG575ChangeCode) != 0)
    {
        if (cache != nullptr)
        {
            // The cache object is emptied rather than replaced, as the cached entry, and possibly
            // the context's bound slot, still point at it.
            clearShaderCache(ctx, cache);
        }
        else
        {
            cache = createShaderCache(ctx, program->hostProgram->stage);
            if (cache == nullptr)
            {
                return nullptr;
            }
            created = true;
        }
        variant = NewVariant(cache, program, key);
    }
    else if (cache == nullptr)
    {
        return nullptr;
    }
    else if ((change & kG575ChangeParameters) != 0)
    {
        clearShaderCache(ctx, cache);
        variant = NewVariant(cache, program, key);
    }
    else
    {
        // Most state changes keep the key: the current variant is tried before the map.
        variant = cache->current != nullptr && cache->current->key == key
                      ? cache->current
                      : g575FindVariant(cache, key);
        if (variant != nullptr)
        {
            cache->current = variant;
            return cache; // found: not translated again, whatever its status
        }
        variant = NewVariant(cache, program, key);
        change |= kG575ChangeCode;
    }
    if (variant != nullptr)
    {
        if (variant->shaderHandle != 0)
        {
            g575DeleteShader(ctx, cache->stage, variant->shaderHandle);
            variant->shaderHandle = 0;
        }
        variant->key = key;
        variant->textureInstructions = 0;
        // Marked failed in advance, so every way out without a shader handle leaves the right
        // status behind. In a cache that is kept, the next lookup of this key finds the failed
        // variant and does not translate it again.
        variant->status = kG575VariantFailed;
        uint16_t fog = 0;
        const bool translatable = !fragment || FogOption(program, &fog);
        variant->fogOption = fog;
        GHAL3D::CShader* shader = translatable ? PPStreamToGHAL(variant) : nullptr;
        if (shader != nullptr)
        {
            variant->shaderHandle = CreateHandle(ctx, variant, shader, fragment);
        }
        if (variant->shaderHandle != 0)
        {
            variant->status = kG575VariantTranslated;
            return cache;
        }
    }
    // A cache made in this call has not been handed to anyone, so it is destroyed here. An older
    // one still belongs to the entry and must survive, though the result is null in both cases.
    if (created)
    {
        destroyShaderCache(ctx, cache);
    }
    return nullptr;
}

// Step 2 and 3's choice of the program a stage runs.
struct StageChoice
{
    // `linked` is set only when the program comes from the linked pair, and must be reset when a
    // fixed-function program replaces it; otherwise the pair's modification flags would be applied
    // to that program. `change` is relative to what was bound before the last UpdateChoice.
    GLDPipelineProgramRec* program = nullptr;
    const GLDHostLinkedProgramRec* linked = nullptr;
    ShaderInfoCacheRec* cache = nullptr;
    uint32_t change = 0;
};

typedef ShaderInfoCacheRec* (*InlineUpdate)(GLDContextRec*, const GLDHostLinkedProgramRec*,
                                            GLDPipelineProgramRec*, const uint32_t**);

// Updates the chosen program and compares its stamps with the stage's bound ones, which then
// take its stamps. A missing program compares as the zero triple.
void UpdateChoice(GLDContextRec* ctx, StageChoice& c, uint32_t* bound, InlineUpdate update)
{
    // Example: with {4, 2, 7} bound and no usable variant, all three change bits are set and the
    // bound triple becomes zeros. A second call that also finds nothing then compares zeros with
    // zeros and reports no change.
    const uint32_t* stamps = ctx->shared->zeroStamps;
    c.cache = c.program != nullptr ? update(ctx, c.linked, c.program, &stamps) : nullptr;
    c.change = ChangeBits(stamps, bound);
    CopyStamps(bound, stamps);
}

void LoadVertexStage(GLDContextRec* ctx, GLDHostChangeRec* changes, bool uniformBlocksOK)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    const GLDHostCurrentObjectRec* objects = CurrentObjects(ctx);
    const GLDHostLinkedProgramRec* linked = objects != nullptr ? objects->linkedProgram : nullptr;
    uint32_t& fallback = ctx->hw.fallback;
    // The word from before this load serves twice: for the front end's requests, and at the end to
    // tell whether the set of fallbacks changed at all.
    const uint32_t remembered = fallback;
    fallback &= ~kVertexStageBits;
    StageChoice c;
    bool direct = true;
    bool bound = false;
    if (host != nullptr && host->programMode != 0)
    {
        fallback |= kG575FallbackVertexMode;
    }
    else if ((remembered & kVertexFrontEndFallback) == 0)
    {
        bool fixed = false;
        // A linked program takes over only the stages it contains. One without a vertex stage
        // leaves the separately chosen vertex program in place, so the two stages can come from
        // different sources.
        if (linked != nullptr && (linked->info.flags & kGLDLinkedVertexStage) != 0)
        {
            if (!uniformBlocksOK || linked->info.vertexFallback != 0)
            {
                fallback |= kG575FallbackLinkedVertex;
                fixed = true;
            }
            else if ((linked->info.flags & kGLDLinkedVertexFallback) != 0)
            {
                fallback |= kG575FallbackLinkedVertexFlag;
                fixed = true;
            }
            else
            {
                c.program = linked->pair.vertex;
                c.linked = linked;
            }
        }
        else
        {
            c.program = objects != nullptr ? objects->vertexProgram : nullptr;
        }
        if (!fixed && c.program != nullptr)
        {
            UpdateChoice(ctx, c, ctx->boundVertexStamps, &glrUpdateVertexProgramInline);
            bound = c.cache != nullptr;
            if (!bound)
            {
                fallback |= HasStream(c.program) ? kG575FallbackVertexNoVariant
                                                 : kG575FallbackVertexNoStream;
                direct = false;
            }
        }
    }
    if (!bound)
    {
        // Zeroing the bound triple makes any nonzero stamp of the fixed-function program count as
        // a change, so it is bound again with the clip settings that go with the new fallback
        // word. When the stage's own program was tried and failed, UpdateChoice has already left
        // zeros, hence the `direct` test.
        if (direct && ctx->boundVertexStamps[kG575CodeStamp] != 0)
        {
            CopyStamps(ctx->boundVertexStamps, ctx->shared->zeroStamps);
        }
        c.program = objects != nullptr ? objects->fixedVertexProgram : nullptr;
        c.linked = nullptr;
        UpdateChoice(ctx, c, ctx->boundVertexStamps, &glrUpdateVertexProgramInline);
        // The zero triples on both sides give no change bits, so without this the cache of the
        // program that ran before would stay bound.
        if (c.program == nullptr && ctx->boundVertexCache != nullptr)
        {
            c.change |= kG575ChangeCode; // no program at all: the stage is unbound
        }
    }
    // Any change rebinds: a parameter change alone clears the cache's variants, so the bound
    // variant recorded before may be gone.
    if ((c.change & (kG575ChangeCode | kG575ChangeParameters | kG575ChangeState)) != 0)
    {
        // The bind stores a bare pointer to the cache's current variant, and the reference taken
        // by SwapCache keeps that cache. Binding first also moves the context off the old variant
        // before the old cache is released.
        glrBindSysVertexProgram(ctx, c.linked, c.program, c.cache, changes, c.change);
        SwapCache(ctx, ctx->boundVertexCache, c.cache);
    }
    // Written even when nothing was bound anew: the vertex layout is made from the inputs of the
    // program in slot 0, so the slot has to name the one that really runs, fixed-function or not.
    ctx->currentPrograms[0] = c.program;
    if (fallback != remembered)
    {
        glrUpdateForDisableCodeChange(ctx, remembered);
    }
}

void LoadFragmentStage(GLDContextRec* ctx, GLDHostChangeRec* changes, bool uniformBlocksOK)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    const GLDHostCurrentObjectRec* objects = CurrentObjects(ctx);
    const GLDHostLinkedProgramRec* linked = objects != nullptr ? objects->linkedProgram : nullptr;
    uint32_t& fallback = ctx->hw.fallback;
    const uint32_t remembered = fallback;
    fallback &= ~kFragmentStageBits;
    StageChoice c;
    bool direct = true;
    bool bound = false;
    // Only mode 2 takes the fragment stage off its own program, while any nonzero mode does so for
    // the vertex stage. In mode 1 a fixed-function vertex program can therefore feed the
    // application's fragment program.
    if (host != nullptr && host->programMode == 2)
    {
        fallback |= kG575FallbackFragmentMode;
    }
    else if ((remembered & kFragmentFrontEndFallback) == 0)
    {
        bool fixed = false;
        if (linked != nullptr && (linked->info.flags & kGLDLinkedFragmentStage) != 0)
        {
            if (!uniformBlocksOK)
            {
                fallback |= kG575FallbackLinkedFragment;
                fixed = true;
            }
            else
            {
                c.program = linked->pair.fragment;
                c.linked = linked;
            }
        }
        else
        {
            c.program = objects != nullptr ? objects->fragmentProgram : nullptr;
        }
        if (!fixed && c.program != nullptr)
        {
            UpdateChoice(ctx, c, ctx->boundFragmentStamps, &glrUpdateFragmentProgramInline);
            bound = c.cache != nullptr;
            if (!bound)
            {
                fallback |= HasStream(c.program) ? kG575FallbackFragmentNoVariant
                                                 : kG575FallbackFragmentNoStream;
                direct = false;
            }
        }
    }
    if (!bound)
    {
        if (direct && ctx->boundFragmentStamps[kG575CodeStamp] != 0)
        {
            CopyStamps(ctx->boundFragmentStamps, ctx->shared->zeroStamps);
        }
        c.program = objects != nullptr ? objects->fixedFragmentProgram : nullptr;
        c.linked = nullptr;
        UpdateChoice(ctx, c, ctx->boundFragmentStamps, &glrUpdateFragmentProgramInline);
        if (c.program == nullptr && ctx->boundFragmentCache != nullptr)
        {
            c.change |= kG575ChangeCode;
        }
    }
    if ((c.change & (kG575ChangeCode | kG575ChangeParameters | kG575ChangeState)) != 0)
    {
        glrBindSysFragmentProgram(ctx, c.linked, c.program, c.cache, changes);
        SwapCache(ctx, ctx->boundFragmentCache, c.cache);
    }
    ctx->currentPrograms[2] = c.program;

    // While the fragment stage falls back, the vertex stage runs the second fixed-function
    // vertex program.
    GLDPipelineProgramRec* second =
        objects != nullptr ? objects->secondFixedVertexProgram : nullptr;
    // Overrules the choice made by LoadVertexStage, so it must come after it. The bound vertex
    // stamps are replaced too, and the next vertex load compares against this program. The bind
    // does not wait for a change bit, because the program itself differs; a null `second` unbinds
    // the vertex stage.
    if ((fallback & kSecondFixedVertexBits) != 0 && ctx->currentPrograms[0] != second)
    {
        StageChoice v;
        v.program = second;
        UpdateChoice(ctx, v, ctx->boundVertexStamps, &glrUpdateVertexProgramInline);
        glrBindSysVertexProgram(ctx, nullptr, second, v.cache, changes, 0);
        SwapCache(ctx, ctx->boundVertexCache, v.cache);
        ctx->currentPrograms[0] = second;
    }
    if (fallback != remembered)
    {
        glrUpdateForDisableCodeChange(ctx, remembered);
    }
}

// True when the linked program's uniform blocks need not, or can, be loaded.
bool UniformBlocksLoad(uint32_t w, const GLDHostLinkedProgramRec* linked)
{
    // False affects only stages taken from the linked program, as the loaders consult the result
    // nowhere else. A program with blocks but no changed buffers passes the last test without a
    // load being tried.
    if ((w & kLoadUniformBlocks) == 0 || linked == nullptr || linked->info.uniformBlockCount == 0)
    {
        return true;
    }
    if (linked->info.uniformBlockFallback != 0)
    {
        return false;
    }
    // Uniform buffer objects are not supported: the load always fails (0).
    return (linked->pair.modification & kGLDLinkedUniformBuffersChanged) == 0 ||
           glrLoadSysUniformBufferObjects() != 0;
}
} // namespace

uint64_t g575ContextVertexKey(const GLDContextRec* ctx)
{
    return g575VertexVariantKey(KeyState(ctx));
}

uint64_t g575ContextFragmentKey(const GLDContextRec* ctx)
{
    return g575FragmentVariantKey(KeyState(ctx));
}

void glrLoadCurrentPipelinePrograms(GLDContextRec* ctx, GLDHostChangeRec* changes)
{
    if (ctx == nullptr || changes == nullptr || ctx->shared == nullptr)
    {
        return;
    }
    const GLDHostCurrentObjectRec* objects = CurrentObjects(ctx);
    GLDHostLinkedProgramRec* linked = objects != nullptr ? objects->linkedProgram : nullptr;
    // Worked out once, before either stage, so both get the same answer and the pair's
    // modification flags are read before they are cleared below.
    const bool uniformBlocksOK = UniformBlocksLoad(changes->words[3], linked);
    if ((changes->words[3] & kLoadVertex) != 0)
    {
        LoadVertexStage(ctx, changes, uniformBlocksOK);
    }
    // Read again: the primitive-group choice of the vertex stage may have added bits.
    const uint32_t w = changes->words[3];
    if ((w & kLoadFragment) != 0)
    {
        LoadFragmentStage(ctx, changes, uniformBlocksOK);
    }
    // Cleared last, once both stages have merged these flags into their own. The same bit forces
    // both loads, so neither stage can miss them.
    if ((w & kLoadUniformBlocks) != 0 && linked != nullptr)
    {
        linked->pair.modification = 0;
    }
}

ShaderInfoCacheRec* glrUpdateVertexProgramInline(GLDContextRec* ctx,
                                                 const GLDHostLinkedProgramRec* linked,
                                                 GLDPipelineProgramRec* program,
                                                 const uint32_t** stamps)
{
    return UpdateInline(ctx, linked, program, stamps, ctx->stateStamps[1],
                        &glrUpdateShrSysVertexProgram, &glrUpdateCtxSysVertexProgram);
}

ShaderInfoCacheRec* glrUpdateFragmentProgramInline(GLDContextRec* ctx,
                                                   const GLDHostLinkedProgramRec* linked,
                                                   GLDPipelineProgramRec* program,
                                                   const uint32_t** stamps)
{
    return UpdateInline(ctx, linked, program, stamps, ctx->stateStamps[0],
                        &glrUpdateShrSysFragmentProgram, &glrUpdateCtxSysFragmentProgram);
}

uint64_t glrUpdateShrSysVertexProgram(GLDSharedRec* shared, const GLDHostLinkedProgramRec*,
                                      GLDPipelineProgramRec* program, uint64_t, uint32_t)
{
    // Every rebuild begins again from the host's stream; otherwise a text change would be lost
    // behind the old linearized copy.
    RestartFromHostStream(shared, program);
    if (LinearizerOff())
    {
        return kG575SharedProgramToken;
    }
    PPStream* stream = nullptr;
    uint64_t bytes = 0;
    if (program->hostProgram->target == kGLDTargetVertexShader)
    {
        if (!Linearize(program, kG575LinearizeShader, &stream, &bytes))
        {
            return 0;
        }
        AdoptLinearized(program, stream, bytes);
    }
    // Measured on the current stream, which for a shader is the output of the first pass. A count
    // equal to the limit still passes; one more brings the second pass.
    if (RegisterCount(program->currentStream, program->currentBytes) <= kG575LinearizeLargeAbove)
    {
        return kG575SharedProgramToken;
    }
    if (!Linearize(program, kG575LinearizeLarge, &stream, &bytes))
    {
        return 0;
    }
    // The second pass reads `currentStream`, which may be the first pass's output, so that stream
    // can be freed only now that the new one exists. If the pass fails, the earlier stream stays
    // with the program until the next rebuild.
    glrDeleteSysPipelineProgram(shared, program);
    AdoptLinearized(program, stream, bytes);
    return kG575SharedProgramToken;
}

uint64_t glrUpdateShrSysFragmentProgram(GLDSharedRec* shared, const GLDHostLinkedProgramRec*,
                                        GLDPipelineProgramRec* program, uint64_t, uint32_t)
{
    RestartFromHostStream(shared, program);
    if (LinearizerOff() || program->hostProgram->target != kGLDTargetFragmentShader)
    {
        return kG575SharedProgramToken;
    }
    PPStream* stream = nullptr;
    uint64_t bytes = 0;
    if (!Linearize(program, kG575LinearizeShader, &stream, &bytes))
    {
        // Unlike the vertex version, a failure here leaves no current stream at all, so readers of
        // it must allow for null, as FogOption does.
        program->currentStream = nullptr;
        program->currentBytes = 0;
        return 0;
    }
    AdoptLinearized(program, stream, bytes);
    return kG575SharedProgramToken;
}

ShaderInfoCacheRec* glrUpdateCtxSysVertexProgram(GLDContextRec* ctx, const GLDHostLinkedProgramRec*,
                                                 GLDPipelineProgramRec* program, uint64_t,
                                                 ShaderInfoCacheRec* cache, uint32_t change)
{
    return UpdateCtx(ctx, program, cache, change, false);
}

ShaderInfoCacheRec* glrUpdateCtxSysFragmentProgram(GLDContextRec* ctx,
                                                   const GLDHostLinkedProgramRec*,
                                                   GLDPipelineProgramRec* program, uint64_t,
                                                   ShaderInfoCacheRec* cache, uint32_t change)
{
    return UpdateCtx(ctx, program, cache, change, true);
}

void glrBindSysVertexProgram(GLDContextRec* ctx, const GLDHostLinkedProgramRec*,
                             GLDPipelineProgramRec*, ShaderInfoCacheRec* cache, const void*,
                             uint32_t)
{
    // Unbinding clears only the context's record. The state processor keeps its position space and
    // clip tests until the next bind with a cache.
    if (cache == nullptr)
    {
        ctx->boundVertexVariant = nullptr;
        ctx->boundVertexStatus = 0;
        return;
    }
    ctx->boundVertexVariant = cache->current;
    ctx->boundVertexStatus = cache->current != nullptr ? cache->current->status : 0;
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    if (sp == nullptr)
    {
        return;
    }
    // A stage that falls back draws window-space vertices: nothing clips them.
    const bool fallback = (ctx->hw.fallback & kAnyStageFallback) != 0;
    // The fallback word must be settled before the bind, as it is read here and not afterwards.
    // Example: word 0 gives position space 0 with guard-band and Z tests on; word 0x4 gives space
    // 1 with both off. Bits 24 and above do not count.
    sp->SetVertexPositionSpace(static_cast<GHAL3D::VERTEXSTATE_POSITION_SPACE>(fallback ? 1 : 0));
    sp->SetClipGuardBandTestEnable(!fallback);
    sp->SetClipViewportXYTestEnable(false);
    sp->SetClipViewportZTestEnable(!fallback);
}

void glrBindSysFragmentProgram(GLDContextRec* ctx, const GLDHostLinkedProgramRec*,
                               GLDPipelineProgramRec*, ShaderInfoCacheRec* cache, const void*)
{
    ShaderInfoRec* variant = cache != nullptr ? cache->current : nullptr;
    ctx->boundFragmentVariant = variant;
    ctx->boundFragmentStatus = variant != nullptr ? variant->status : 0;
}

void glrUpdateForDisableCodeChange(GLDContextRec* ctx, uint32_t)
{
    const uint32_t fallback = ctx->hw.fallback;
    const uint32_t configuration = ctx->hw.dispatch.groupConfiguration;
    bool acceptable = false;
    // The fragment class is tested first and wins when both classes are present. Example: 0x10004
    // accepts only configuration 1, and 0x4 accepts 2, 4 or 8, so with 0x4 and a current
    // configuration of 16 the groups are updated.
    if ((fallback & kFragmentFallbackClass) != 0)
    {
        acceptable = configuration == 1;
    }
    else if ((fallback & kVertexFallbackClass) != 0)
    {
        acceptable = configuration == 2 || configuration == 4 || configuration == 8;
    }
    else
    {
        acceptable = configuration == 16 || configuration == 32 || configuration == 64 ||
                     configuration == 128 || configuration == 256;
    }
    if (acceptable)
    {
        return;
    }
    const G575ProgramServices& services = g575ProgramServices();
    // A zero result ends it: no group is chosen, and `programResult` is left as it was.
    if (services.updatePrimitiveGroups(ctx) != 0)
    {
        services.choosePrimitiveGroup(ctx);
        ctx->hw.dispatch.programResult = kG575ProgramResultGroupsChanged;
    }
}

void glrUpdateSysTexturesForCtxProgram(GLDContextRec* ctx, GLDPipelineProgramRec*)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    // Redrawing the stamps when the planes have not moved would make both stages look up their
    // variants again for nothing.
    if (host == nullptr || ctx->shared == nullptr || host->clipPlaneEnable == ctx->clipPlaneEnables)
    {
        return;
    }
    ctx->clipPlaneEnables = host->clipPlaneEnable;
    // The enabled clip planes are part of the key state, and a new stamp is what gets the key made
    // again at each stage's next update. A variant already filed under the resulting key is reused
    // without translation.
    ctx->stateStamps[0] = g575DrawStamp(ctx->shared->stateStamp);
    ctx->stateStamps[1] = g575DrawStamp(ctx->shared->stateStamp);
}
