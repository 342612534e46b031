// g575_primitive.h: primitive submission and pipeline sync.
//
// Every primitive the front end draws ends in GHALSendPrimitive: the topology and the vertex
// range go to the layer, the pipeline is bound and the state the GPU lacks is written
// (glrQuorlSyncState), then the primitive command, and the vertex buffer's write offset moves
// past the primitive's vertices.
//
// Binding: BindPipeline's result asks for a flush (4), for system memory (8) or video memory
// (16) to be freed before it is tried again; each remedy is tried at most three times, and the
// binding stops as soon as it is bound or cannot be bound with no remedy applied. State: only
// what changed is synced, unless the command buffer was replaced (forced-dirty bit 31) or a
// flush was asked for, when the whole state is sent; state that does not fit the current
// buffer goes into a fresh one, once, and a send that does not fit even there fails. The size
// a sync or send reserves is an upper bound: what it does not write goes back to the
// transport. A failed sync writes nothing, keeps the forced-dirty word (so the next one sends
// everything) and drops the primitive.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"

// Topologies the front end draws with (the layer's PRIMITIVE_TOPOLOGY_TYPE values).
enum : uint32_t
{
    kG575PointList = 0,
    kG575LineList = 2,
    kG575LineStrip = 4,
    kG575TriangleList = 10,
    kG575TriangleStrip = 12,
    kG575TriangleFan = 15,
    kG575QuadList = 17,
    kG575QuadStrip = 18,
    kG575Polygon = 19,
    kG575RectangleList = 21,
};

// Draws vertexCount vertices of the topology from the vertex buffer's first vertex on (access
// type 0: sequential). Nothing is written, and the vertices stay where they are, when the
// state cannot be synced or the command has no room.
void GHALSendPrimitive(GLDContextRec* ctx, unsigned int accessType, unsigned int topology,
                       unsigned int vertexCount);
// Draws the vertices as consecutive four-vertex polygons (a count past the last whole four is
// not drawn), syncing the state once: the command-buffer position after the last primitive,
// null when none was written.
unsigned char* GHALSendPrimitiveConverted(GLDContextRec* ctx, unsigned int vertexCount);
// Binds the pipeline and writes the state the GPU needs, the whole state with sendAll: 1, or 0
// when it could not (nothing written then).
int glrQuorlSyncState(GLDContextRec* ctx, bool sendAll);
