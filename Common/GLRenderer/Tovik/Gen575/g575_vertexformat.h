// g575_vertexformat.h: vertex formats and vertex loading: the routines that describe the
// layouts of the front end's vertex buffers to the state processor, and the loaders that write
// one host vertex in the immediate-mode layout.
//
// The immediate-mode layout is chosen by a 16-bit attribute mask: the position (element 0, four
// floats) first, then for mask bits 8 to 13 the primary and secondary colours and four further
// attributes, then for bits 0 to 7 the texture coordinate sets, each at the running offset
// (g575VertexLayout holds the table). The array layout gives every attribute of the vertex
// descriptor that program management built from the vertex program a slot of four words. The
// loaders write every attribute the applied mask declares, at its element's offset, so the
// vertex written is the vertex declared: bit 10's four components from the record, bits 11 and
// 12 widened to (v, 0, 0, 1), bit 13 (the edge flag) as one float.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/g575_context.h"

// The attribute mask of the loaders' fast case: the primary colour alone.
constexpr uint16_t kG575ColorOnlyMask = 0x100;

// Programs the immediate-mode layout of the wanted attribute mask, unless it is the one
// programmed already (neither the array layout nor the vertex program's layout in use, and the
// wanted mask the applied one).
void SetGHALVertexFormat(GLDContextRec* ctx);
// Rebuilds the array descriptor from the vertex descriptor: the new vertex size in 32-bit words,
// 0 when the host binds no vertex array (the layout is not in use).
uint32_t updateArrayDescriptorFromVertexDescriptor(GLDContextRec* ctx);
// Programs the array layout of the array descriptor.
void SetGHALVertexFormatFromArrayDescriptor(GLDContextRec* ctx);

// The vertex-emit routines: one vertex of the applied attribute mask at dst; the address just
// behind it. The second takes both colours from `colourSource` (the provoking vertex of a
// flat-shaded primitive).
void* glrTovikLoadVertexElements(GLDContextRec* ctx, void* dst, const GLDVertex* v);
void* glrTovikLoadVertexElementsWithColor(GLDContextRec* ctx, void* dst, const GLDVertex* v,
                                          const GLDVertex* colourSource);
