// g575_primitive.h: primitive submission.
//
// Every primitive the front end draws ends in GHALSendPrimitive: the topology and the vertex
// range go to the layer, the pipeline is bound and the state the GPU lacks is written
// (glrQuorlSyncState), then the primitive command, and the vertex buffer's write offset moves
// past the primitive's vertices.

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
