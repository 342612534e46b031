// Gen4GeometrySVBIPayload.h: whether a family-4/6 geometry thread's payload carries the
// streamed-vertex-buffer indices. The geometry kernel program tells the geometry unit so, and
// the geometry decomposer reads the payload the unit then delivers: both ask this one rule.
#pragma once

#include <cstdint>

#include "GHAL3D/GhalInterface.h"

namespace GHAL3D
{
// Work-around byte and bit under which line-adjacency topologies get no SVBI payload.
constexpr unsigned int kGen4SVBIAdjacencyWaByte = 20;
constexpr unsigned char kGen4SVBIAdjacencyWaMask = 0x04;

// Families 4 and 6: on when a stream output is bound and the getup mode is off, except that
// under work-around byte 20 bit 2 an API topology of 3 or 8 with an input primitive of 1, 2, 5
// or 6 keeps it off.
inline bool Gen4_5GeometrySVBIPayloadEnable(const void* globalData, bool getupFromGeometryShader,
                                            bool hasStreamOutput, uint32_t apiTopology,
                                            uint32_t inputPrimitive)
{
    if (getupFromGeometryShader || !hasStreamOutput)
    {
        return false;
    }
    if (!GhalWaBit(globalData, kGen4SVBIAdjacencyWaByte, kGen4SVBIAdjacencyWaMask))
    {
        return true;
    }
    const bool adjacencyTopology = apiTopology == 3 || apiTopology == 8;
    const bool lineInput = inputPrimitive == 1 || inputPrimitive == 2 || inputPrimitive == 5 ||
                           inputPrimitive == 6;
    return !(adjacencyTopology && lineInput);
}
} // namespace GHAL3D
