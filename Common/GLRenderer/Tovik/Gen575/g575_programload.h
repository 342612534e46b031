// g575_programload.h: bringing a program's variant for the context up to date and binding it
// to a stage, as the program entries call them.
//
// Until programs are translated these hooks do nothing and find no variant: a program then
// has no usable variant in any context, and its stages are bound to none.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/g575_shadercache.h"

struct GLDPipelineProgramRec;
// The host's linked program (its info and pair records).
struct GLDHostLinkedProgramRec;

// Records the cache's current variant as the context's bound vertex variant (clears it
// without a cache) and sets the clipper for it.
void glrBindSysVertexProgram(GLDContextRec* ctx, const GLDHostLinkedProgramRec* linked,
                             GLDPipelineProgramRec* program, ShaderInfoCacheRec* cache,
                             const void* stateChange, uint32_t change);
// The same for the fragment stage.
void glrBindSysFragmentProgram(GLDContextRec* ctx, const GLDHostLinkedProgramRec* linked,
                               GLDPipelineProgramRec* program, ShaderInfoCacheRec* cache,
                               const void* stateChange);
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
// Refreshes the context's copy of the host's clip-plane enable word and the variant stamps.
void glrUpdateSysTexturesForCtxProgram(GLDContextRec* ctx, GLDPipelineProgramRec* program);
// Programs the vertex elements of the layout made from the bound vertex program's inputs, and
// sets the context's program-layout flag (vertexLayoutCurrent) and vertex size. Nothing yet:
// without translated programs the immediate-mode layout stays programmed.
void SetGHALVertexFormatFromVertexProgram(GLDContextRec* ctx);

// ----- what the dispatch and hardware-state updates call of program management -----
// Until programs are loaded for the current state these do nothing: no variant is made current
// (the stages stay bound to none), no descriptor is rebuilt, no constant is loaded and no
// shader id is traced.
struct GLDHostChangeRec;
// Brings the bound programs' variants up to date for the current state and binds them.
void glrLoadCurrentPipelinePrograms(GLDContextRec* ctx, GLDHostChangeRec* changes);
// Rebuilds the context's vertex descriptor from the bound vertex program's inputs.
void glrUpdateVertexDescriptorFromVertexProgram(GLDContextRec* ctx);
// Loads the current vertex or fragment variant's constants into the state processor.
void updateVertexShaderConstants(GLDContextRec* ctx);
void updatePixelShaderConstants(GLDContextRec* ctx);
// Remembers a shader id for the current command buffer's trace record.
void g575MarloAddShaderId(GLDContextRec* ctx, uint32_t id);
// Sets the constants that emulate the depth texture mode of a unit and the context's first
// depth-texture mode word.
void g575SetDepthTextureModeConstants(GLDContextRec* ctx, uint16_t depthTextureMode, int unit);
