// g575_program.h: pipeline programs: the driver's record beside each host program
// (GLDPipelineProgramRec), which the host creates, modifies, unbinds, queries and destroys
// through the exported entries here, and the small program records of gldCreateProgram.
//
// A record lives in its share group's program list (newest first) and keeps the variant
// entries of at most four contexts (g575_shadercache.h). Its linearized stream, when it has
// one, was made by the host's program linearizer and goes back to the linearizer's free.
//
// Locking: the entries that change the share group's program list, a program's variant
// entries or its linearized stream hold the group's mutex while its locking flag is on
// (g575LockShared).
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Platform/Host/HostProgram.h"
#include "tSTD/Export.h"

// Modification flags: the host ORs further bits in; these two are consumed before a draw.
enum : uint32_t
{
    kG575ProgramTextChanged = 0x1,
    kG575ProgramParametersChanged = 0x4,
    kG575ProgramFlagsAtCreation = 0x3,
};

// The shared program token while the program has a usable stream for every context.
constexpr uint64_t kG575SharedProgramToken = 8;

// Stamp triples: code, parameter, state.
enum : uint32_t
{
    kG575CodeStamp = 0,
    kG575ParameterStamp = 1,
    kG575StateStamp = 2,
};

// Parameter names answered by glrGetSysPipelineProgramInfo.
enum : uint32_t
{
    kG575InfoNativeInstructions = 0x88A2,
    kG575InfoNativeAluInstructions = 0x8808,
    kG575InfoNativeTexInstructions = 0x8809,
    kG575InfoNativeTexIndirections = 0x880A,
    kG575InfoNativeTemporaries = 0x88A6,
    kG575InfoNativeParameters = 0x88AA,
    kG575InfoNativeAttributes = 0x88AE,
    kG575InfoNativeAddressRegisters = 0x88B2,
};

class G575PPStreamReader;

// Scratch temporaries a translation can hand out (allocTemporaryRegister).
constexpr uint32_t kG575ScratchTemporaries = 10;
// Texture units a program can sample: kG575TextureUnits (g575_context.h).

// Temporary-table types.
enum : uint16_t
{
    kG575TemporaryPlain = 0,
    kG575TemporaryArrayElement = 1,
};

// One entry of the translation's temporary table, per host temporary.
struct G575TemporaryEntry
{
    uint16_t type;     // kG575Temporary*
    uint16_t first;    // array element: the array's first register
    uint16_t position; // array element: its position in the array
};
static_assert(sizeof(G575TemporaryEntry) == 6, "temporary-table entries are 6 bytes");

// Translation option flags.
enum : uint32_t
{
    kG575OptionPositionInvariant = 0x1,
    kG575OptionDrawBuffers = 0x1000,
};

// One per host program; created zero-filled.
struct GLDPipelineProgramRec
{
    const GLDHostProgramRec* hostProgram;
    PPStream* linearizedStream; // owned, from the host's linearizer; null when none
    uint64_t linearizedBytes;
    const PPStream* currentStream; // what the translator reads: the host's or the linearized
    uint64_t currentBytes;
    uint32_t modificationFlags;     // kG575ProgramFlagsAtCreation, then as the host ORs them in
    uint64_t sharedToken;           // kG575SharedProgramToken while usable, else 0
    GLDCachedProgramRec* cacheHead; // variant entries, most recently used first
    GLDCachedProgramRec* cacheTail;
    uint32_t cacheCount;         // never above kG575MaxCachedContexts
    GLDPipelineProgramRec* next; // the share group's program list, newest first
    GLDPipelineProgramRec* previous;
    uint32_t stamps[3]; // code and parameter stamp of the program, the state stamp last seen

    // ----- Translation bookkeeping -----
    // Rewritten by every translation of one of the program's variants (two translations of
    // one program never overlap) and read by the constant binding table and the operand
    // builders (g575_shaderconstants.h, g575_shaderoperands.h). The maps and the temporary
    // table are owned (gfxAllocMem) while a translation runs; cleanupShader frees them.
    const G575PPStreamReader* reader; // the current stream, opened for the translation
    uint32_t optionFlags;             // kG575Option*
    uint8_t hasPositionAttribute;     // a vertex attribute of kind position is declared
    uint8_t writesPosition;           // a vertex result of kind position is declared
    uint8_t clampColor[2];            // variant-key bits 7 and 8: saturate outputs 2 and 3
    uint8_t needsModelViewProjection; // position invariance or FTR
    // Modelview-projection [0] and modelview [1] rows: whether the parameters hold all four,
    // and the record of row 0 (among the parameters or added; -1 when there is none).
    uint8_t rowsComplete[2];
    int32_t firstRowRecord[2];
    uint32_t positionInputRegister; // the IR input and output that carry the position
    uint32_t positionOutputRegister;
    uint32_t* attributeMap; // per host attribute: the IR input register
    uint32_t attributeCount;
    uint32_t* outputMap; // per host result: the IR output register (kG575OutputDropped)
    uint32_t outputCount;
    G575TemporaryEntry* temporaryTable; // per IR temporary below the scratch base
    uint32_t temporaryCount;
    uint32_t addressBase; // host address register n lives in temporary addressBase + n
    uint32_t scratchBase; // first temporary of allocTemporaryRegister
    uint32_t scratchDeclaredMask;
    uint32_t scratchInUseMask;
    uint32_t scratchReleaseMasks[kG575ScratchTemporaries];
    int32_t redirectIndex;           // host result whose writes go to the redirect temporary; -1
    uint32_t redirectTemporary;      // the clip-position temporary
    uint8_t positionInputSubstitute; // reads of one attribute go to a temporary
    int32_t positionInputIndex;
    uint32_t positionInputTemporary;
    uint32_t broadcastTemporary; // receives fragment colour writes copied to several buffers
    int32_t colorRedirect;       // replaces output 0 of a fragment program; -1 when none
    int32_t pointSizeRedirect;   // replaces output 1 of a vertex program; -1 when none
    // Records of the constant binding table that later steps address (-1 when none).
    int32_t rectangleScaleRecord[kG575TextureUnits];
    int32_t depthModeRecord[kG575TextureUnits][2]; // multiplier, addend
    int32_t flipRecord;
    int32_t pointRecord; // the first of the two point constants
};

// Output-map value of a fragment colour whose draw buffer is not enabled: writes are dropped.
constexpr uint32_t kG575OutputDropped = 0xBAD;

// A program record of gldCreateProgram: the two values it was made with.
struct GLDProgramRec
{
    uint64_t values[2];
};

extern "C"
{
    // Creates the record of a host program at the head of the group's program list: 0 with
    // the record, 10014 (no share group or output) or 10016 (out of memory) with the output
    // null.
    GFX_EXPORT int32_t gldCreatePipelineProgram(GLDSharedRec* shared, GLDPipelineProgramRec** out,
                                                const GLDHostProgramRec* hostProgram);
    // ORs the host's flags in and drops a linearized stream the changed text makes stale;
    // 0, or 10014 without a record.
    GFX_EXPORT int32_t gldModifyPipelineProgram(GLDSharedRec* shared,
                                                GLDPipelineProgramRec* program, uint32_t flags);
    // With flag bit 0 set, frees the linearized stream (under the lock).
    GFX_EXPORT void glrModifySysPipelineProgram(GLDSharedRec* shared,
                                                GLDPipelineProgramRec* program);
    // Unbinds the program from the stage of the context it is current in; 0, or 10014
    // without a context or record.
    GFX_EXPORT int32_t gldUnbindPipelineProgram(GLDContextRec* ctx, GLDPipelineProgramRec* program);
    // Deletes every variant entry (each with its own context), unlinks the record from the
    // group and frees it with its linearized stream; 0, or 10014 without a group or record.
    GFX_EXPORT int32_t gldDestroyPipelineProgram(GLDSharedRec* shared,
                                                 GLDPipelineProgramRec* program);
    // Frees the linearized stream, if any.
    GFX_EXPORT void glrDeleteSysPipelineProgram(GLDSharedRec* shared,
                                                GLDPipelineProgramRec* program);
    // Brings the context's variant of the program up to date and answers a native-resource
    // query from it (0 without a usable variant); 0, or 10014 without a context, record or
    // output.
    GFX_EXPORT int32_t gldGetPipelineProgramInfo(GLDContextRec* ctx, GLDPipelineProgramRec* program,
                                                 uint32_t name, uint32_t* value);
    // Answers from the cache's current variant; 0 for other names or no variant.
    GFX_EXPORT void glrGetSysPipelineProgramInfo(GLDContextRec* ctx, GLDPipelineProgramRec* program,
                                                 ShaderInfoCacheRec* cache, uint32_t name,
                                                 uint32_t* value);
    // Deletes the context's variant entry of the program; nothing when it has none.
    GFX_EXPORT void glrCleanContextFromProgram(GLDContextRec* ctx, GLDPipelineProgramRec* program);
    // The shared token needs no bookkeeping: both do nothing.
    GFX_EXPORT void glrRetainVendShrPipeProg(GLDSharedRec* shared, uint64_t token);
    GFX_EXPORT void glrReleaseVendShrPipeProg(GLDSharedRec* shared, uint64_t token);
    // The status of the variant bound to the stage; 0 when none is bound.
    GFX_EXPORT uint8_t vertexShaderState(GLDContextRec* ctx);
    GFX_EXPORT uint8_t pixelShaderState(GLDContextRec* ctx);

    // A record holding the two values (the first argument is not read): 0 with the record,
    // 10014 without an output, 10016 out of memory.
    GFX_EXPORT int32_t gldCreateProgram(void* unused, GLDProgramRec** out, uint64_t first,
                                        uint64_t second);
    // Frees a record of gldCreateProgram; 0.
    GFX_EXPORT int32_t gldDestroyProgram(void* unused, GLDProgramRec* program);
}

// Lets go of the variant caches the context's stages are bound to (the reference each binding
// holds), forgetting the bound variants and their stamps; for a context being destroyed, whose
// bindings would otherwise keep their caches, with every variant, for good. A cache that its
// program's entry still holds lives on until the entry is deleted.
void g575ReleaseStageBindings(GLDContextRec* ctx);
