// SGen4URBPartition.h: GHAL3D::SGen4URBPartition, a division of the unified return buffer (URB)
// among the five units that keep entries in it, and GHAL3D::FitURBPartition, the greedy fit
// that chooses it for a pipeline.
//
// The URB is one on-chip memory of URBSize / URBRowSize rows. The vertex shader (VS), the
// geometry shader (GS), the clipper (CLIP), the strips-and-fans unit (SF) and the command
// streamer's constant entries (CS) each get one region of consecutive rows, in that order;
// a region holds entries x entry size rows. The fit starts every unit at its largest entry
// count and, while the sum does not fit, squeezes the units in the fixed priority SF, VS, GS,
// CLIP, CS down towards their minimums, then relaxes thread counts and the SF minimum, and
// fails only when nothing is left to relax. What fits with room to spare gives the remainder
// to the SF region (or to the VS region without a setup kernel).
//
// Termination: each squeeze step lowers an entry count or leaves its unit final, the VS steps
// down a finite choice list, and each of the three relaxations runs at most once, so the loop
// takes a few dozen steps at most; kMaxSteps bounds it regardless. No allocation.
#pragma once

#include <cstdint>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/gen4/state/processor/SGen4StateProcessorContext.h"

namespace GHAL3D
{
// What the fit reads of the pipeline being bound.
struct SGen4URBPartitionRequest
{
    // Whether the VS, GS, CLIP and SF units run a kernel (indexed by GEN4_URB_UNIT) and the
    // kernel's URB allocation size in URB allocation units (32 bytes; two per row).
    bool HasKernel[GEN4_URB_UNIT_CS] = {};
    unsigned int KernelAllocationSize[GEN4_URB_UNIT_CS] = {};
    // The constant URB read lengths of the VS, GS, CLIP, SF and pixel kernels added up, and
    // the bounds the constant buffer size is held within (in allocation units).
    unsigned int ConstantReadLengthSum = 0;
    unsigned int ConstantBufferSizeLowerBound = 0;
    unsigned int ConstantBufferSizeUpperBound = 0;
    // Bytes of one vertex as the vertex fetcher delivers it: the VS entry size without a VS
    // kernel.
    unsigned int VertexFetchOutputSize = 0;
    // The API topology and the topology that reaches the clipper (PRIMITIVE_TOPOLOGY_TYPE
    // values), and the API fill modes (0 solid, 1 wireframe, 2 point).
    unsigned int ApiTopology = 0;
    unsigned int ClipperTopology = 0;
    unsigned int FrontfaceFillMode = 0;
    unsigned int BackfaceFillMode = 0;
    bool StreamOutputBound = false;
    // A pixel shader is bound, or the depth test, the stencil test or the depth-buffer resolve
    // is on: a clipper without a kernel then keeps no entries.
    bool PixelWork = false;
};

// One unit's part: rows is entries x entry size, except for the region that took the
// remainder, which keeps all of it.
struct SGen4URBUnitPartition
{
    unsigned int Entries = 0;
    unsigned int EntrySize = 0;
    unsigned int Threads = 0;
    unsigned int Rows = 0;
};

struct SGen4URBPartition
{
    // Indexed by GEN4_URB_UNIT.
    SGen4URBUnitPartition Unit[kGen4UnitCount];
    // Squeeze and relax steps the fit took.
    unsigned int Steps = 0;
};

// A bound the fit never reaches; passing it fails the fit.
constexpr unsigned int kMaxURBPartitionSteps = 256;

// Fits the URB of the capabilities to the request: 1 with the partition written, 2 when no
// partition fits (the partition is then left as it was).
RETVAL FitURBPartition(const G4HDL::S3DHardwareCapabilities& caps,
                       const SGen4URBPartitionRequest& request, SGen4URBPartition& partition);
} // namespace GHAL3D
