// g575_primbuffer.h: primitive buffers (render dispatch slots 23 and 24), through which the
// host writes vertices, already in the GPU vertex layout, straight into the context's vertex
// buffer and then says which primitive it wrote.
//
// Begin hands out the write address and a number of vertices (a multiple of 12; a line loop
// keeps room for one vertex more, its closing copy) and switches the clipping and scissor
// between two configurations: the guard band for most primitives, the viewport clip for wide
// or smooth lines and points. End draws what was written. Begin and End nest once: a second
// Begin before End gets nothing. End trusts no count of the host: it draws at most what Begin
// granted, the line loop's closing copy stays in the room Begin kept, and an End without an
// open Begin draws nothing.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "tSTD/Export.h"

// GL primitive modes the host names in Begin and End.
enum : uint32_t
{
    kG575ModePoints = 0,
    kG575ModeLines = 1,
    kG575ModeLineLoop = 2,
    kG575ModeLineStrip = 3,
    kG575ModeTriangles = 4,
    kG575ModeTriangleStrip = 5,
    kG575ModeTriangleFan = 6,
    kG575ModeQuads = 7,
    kG575ModeQuadStrip = 8,
    kG575ModePolygon = 9,
    kG575PrimitiveModes = 10,
};

// Topology of each mode.
extern const uint32_t PrimArray[kG575PrimitiveModes];

extern "C"
{
    // Slot 23: the write address (null when a primitive buffer is open already or there is no
    // vertex space), with the vertices the host may write in *vertexCount (0 with null).
    GFX_EXPORT void* glrTovikBeginPrimitiveBuffer(GLDContextRec* ctx, unsigned int mode,
                                                  unsigned int* vertexCount);
    // Slot 24: draws the vertices written since Begin.
    GFX_EXPORT void glrTovikEndPrimitiveBuffer(GLDContextRec* ctx, uint64_t unused,
                                               unsigned int mode, unsigned int vertexCount);
}
void* glrBeginPrimitiveBufferUseDataBuffer(GLDContextRec* ctx, unsigned int mode,
                                           unsigned int* vertexCount);
void glrEndPrimitiveBufferUseDataBuffer(GLDContextRec* ctx, uint64_t unused, unsigned int mode,
                                        unsigned int vertexCount);

// Reserves room for at least minVertices: the write address with the vertices it holds and the
// write offset; null, writing nothing, while a fetch is in progress or without vertex space.
// Sets the fetch-in-progress flag.
void* g575PrefetchPrimitiveBuffer(DataBufferManager* m, GLDContextRec* ctx,
                                  unsigned int minVertices, unsigned int* count,
                                  unsigned int* offset);
// Clears the fetch-in-progress flag.
void g575CompleteFetchPrimitiveBuffer(DataBufferManager* m, GLDContextRec* ctx, unsigned int);
