// g575_programload.h: bringing the bound programs' variants up to date before a draw and
// binding them, uploading their constants, the vertex layout made from the vertex program's
// inputs and the shader-id trace.
//
// Program loading (glrLoadCurrentPipelinePrograms) decides per stage which host program runs:
// the current linked program's stage, the bound program or the host's fixed-function one. The
// chosen program's linearized stream is rebuilt when its text changed (the glrUpdateShr*
// functions), its context variant entry is brought up to date (glr*ProgramInline), a variant
// is looked up by its key and translated on a miss (the glrUpdateCtx* functions), and the
// chosen variant is recorded as the bound one (glrBindSys*). A stage that cannot run its
// program records why in the context's fallback word and runs the fixed-function program.
//
// Reference counts: a context variant entry holds one reference on its cache and the stage
// binding another; every change of either retains the new cache before it releases the old.
// A stream from the linearizer is owned by the program record and goes back to the
// linearizer's free; the host's own stream is never freed.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"

struct GLDPipelineProgramRec;
struct GLDHostChangeRec;

// Bits of the context's fallback word (hw.fallback) that program loading owns.
enum : uint32_t
{
    kG575FallbackLinkedVertex = 0x1,         // the linked program's vertex stage may not run
    kG575FallbackVertexNoVariant = 0x4,      // the vertex program yielded no variant
    kG575FallbackLinkedVertexFlag = 0x8,     // the linked program says its vertex stage falls back
    kG575FallbackVertexMode = 0x10,          // the host's program mode word is non-zero
    kG575FallbackVertexNoStream = 0x1000000, // the vertex program has no stream
    kG575FallbackLinkedFragment = 0x10000,   // the linked program's fragment stage may not run
    kG575FallbackFragmentNoVariant = 0x20000,
    kG575FallbackFragmentMode = 0x40000, // the host's program mode word is 2
    kG575FallbackFragmentNoStream = 0x10000000,
};
// The dispatch-result word program loading leaves when the primitive groups changed.
constexpr uint32_t kG575ProgramResultGroupsChanged = 32;
// Option words of the host's linearizer.
constexpr uint32_t kG575LinearizeShader = 1737;
constexpr uint32_t kG575LinearizeLarge = 32;
// Temporaries plus address registers of a vertex program above which it is linearized again.
constexpr uint32_t kG575LinearizeLargeAbove = 98;
// Change bits of a variant brought up to date: code, parameter and state stamp differ.
enum : uint32_t
{
    kG575ChangeCode = 0x1,
    kG575ChangeParameters = 0x4,
    kG575ChangeState = 0x10,
};

// What program loading and the constant upload reach outside program management: the
// constant-buffer space, the primitive-group choice and the environment lookup of the
// linearizer switch. Process-wide; the defaults are the front end's own functions and
// std::getenv, and a test may replace an entry and put it back.
struct G575ProgramServices
{
    int (*getConstantBuffer)(DataBufferManager* manager, GLDContextRec* ctx, uint64_t stage,
                             unsigned int size, uint64_t* address, unsigned int* stateHandle);
    int (*updatePrimitiveGroups)(GLDContextRec* ctx);
    void (*choosePrimitiveGroup)(GLDContextRec* ctx);
    const char* (*environment)(const char* name);
};
G575ProgramServices& g575ProgramServices();
// The defaults.
G575ProgramServices g575DefaultProgramServices();

// ----- loading and binding -----

// Brings the bound programs' variants up to date for the current state and binds them: the
// vertex stage when the change record's fourth word has any of bits 22, 23, 28, 31, the
// fragment stage for bits 24, 28, 31.
void glrLoadCurrentPipelinePrograms(GLDContextRec* ctx, GLDHostChangeRec* changes);
// The program's cache for the context, its variant brought up to date (null when there is no
// usable variant); `stamps` names the entry's stamp triple, or the group's zero triple.
ShaderInfoCacheRec* glrUpdateVertexProgramInline(GLDContextRec* ctx,
                                                 const GLDHostLinkedProgramRec* linked,
                                                 GLDPipelineProgramRec* program,
                                                 const uint32_t** stamps);
ShaderInfoCacheRec* glrUpdateFragmentProgramInline(GLDContextRec* ctx,
                                                   const GLDHostLinkedProgramRec* linked,
                                                   GLDPipelineProgramRec* program,
                                                   const uint32_t** stamps);
// Rebuilds the program's current stream from the host's (through the linearizer unless
// __SHDR_LINEARIZER_OFF is set): the shared token, kG575SharedProgramToken when the stream is
// usable, 0 when the linearizer failed.
uint64_t glrUpdateShrSysVertexProgram(GLDSharedRec* shared, const GLDHostLinkedProgramRec* linked,
                                      GLDPipelineProgramRec* program, uint64_t oldToken,
                                      uint32_t flags);
uint64_t glrUpdateShrSysFragmentProgram(GLDSharedRec* shared, const GLDHostLinkedProgramRec* linked,
                                        GLDPipelineProgramRec* program, uint64_t oldToken,
                                        uint32_t flags);
// Chooses the variant of the current key in the cache (creating the cache on a code change
// without one) and translates it when the change asks for it: the cache to use, or null when
// no usable variant exists.
ShaderInfoCacheRec* glrUpdateCtxSysVertexProgram(GLDContextRec* ctx,
                                                 const GLDHostLinkedProgramRec* linked,
                                                 GLDPipelineProgramRec* program, uint64_t token,
                                                 ShaderInfoCacheRec* cache, uint32_t change);
ShaderInfoCacheRec* glrUpdateCtxSysFragmentProgram(GLDContextRec* ctx,
                                                   const GLDHostLinkedProgramRec* linked,
                                                   GLDPipelineProgramRec* program, uint64_t token,
                                                   ShaderInfoCacheRec* cache, uint32_t change);
// Records the cache's current variant as the context's bound vertex variant (clears it
// without a cache) and sets the position space and clip tests for it.
void glrBindSysVertexProgram(GLDContextRec* ctx, const GLDHostLinkedProgramRec* linked,
                             GLDPipelineProgramRec* program, ShaderInfoCacheRec* cache,
                             const void* stateChange, uint32_t change);
// The same for the fragment stage, without a state-processor call.
void glrBindSysFragmentProgram(GLDContextRec* ctx, const GLDHostLinkedProgramRec* linked,
                               GLDPipelineProgramRec* program, ShaderInfoCacheRec* cache,
                               const void* stateChange);
// Chooses the primitive groups again when the fallback word's class no longer accepts the
// current configuration; a change leaves kG575ProgramResultGroupsChanged in the context.
void glrUpdateForDisableCodeChange(GLDContextRec* ctx, uint32_t oldFallback);
// Refreshes the context's copy of the host's clip-plane enable word; a change draws new
// fragment and vertex variant stamps.
void glrUpdateSysTexturesForCtxProgram(GLDContextRec* ctx, GLDPipelineProgramRec* program);

// The variant keys of the context's current state.
uint64_t g575ContextVertexKey(const GLDContextRec* ctx);
uint64_t g575ContextFragmentKey(const GLDContextRec* ctx);

// ----- constants -----

// Loads the bound vertex or fragment variant's constants: register constants one by one, buffer
// constants into a new slice of constant-buffer space, which is then bound to the stage.
void updateVertexShaderConstants(GLDContextRec* ctx);
void updatePixelShaderConstants(GLDContextRec* ctx);
// Sets the constants that emulate the depth texture mode of a unit (0-15; any other unit is
// ignored) and its two-bit code in the context's depth-mode mask.
void g575SetDepthTextureModeConstants(GLDContextRec* ctx, uint16_t depthTextureMode, int unit);

// ----- vertex layout -----

// Disables the previous layout and programs one element per input of the current vertex
// program (the host's own stream), in declaration order, position in slot 0; fills the vertex
// descriptor and the element copies, sets the layout-current flag and clears the array flag.
void glrUpdateVertexDescriptorFromVertexProgram(GLDContextRec* ctx);
// The same elements without the descriptor and element copies; the vertex size is the
// immediate-mode one, and the applied attribute mask becomes the wanted one.
void SetGHALVertexFormatFromVertexProgram(GLDContextRec* ctx);

// ----- shader-id trace -----

// Remembers a shader id for the current command buffer: once, and at most kG575ShaderIds (the
// command buffer emits them, g575MarloSendShaderIds).
void g575MarloAddShaderId(GLDContextRec* ctx, uint32_t id);
