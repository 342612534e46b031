// CGen4ClipperKernelProgram.h: GHAL3D::CGen4ClipperKernelProgram, the EU thread program the
// clip unit runs for every primitive it does not accept or reject by itself.
//
// Everything about the kernel is decided by its cache key (SGen4ClipperKernelProgramCacheKey):
// the topology that reaches the clipper, the fill and cull state, the guard-band and Z clip
// enables and the layout of the vertex elements in the URB. The clipper cache entry creates
// the program from the key, copies the finished instruction stream into the instruction heap,
// and the clip unit state takes the getters' values.
//
// The compile driver (Initialize) runs, each step only while the result so far succeeds:
//   1. the base initialisation (the instruction stream);
//   2. the clipper kernel library on that stream;
//   3. the key decoding (Precompile): geometry class, output class, output-topology kind, the
//      URB rows of a vertex, where the position, edge flag and viewport index lie, the clip
//      mode; an unsupported topology (quads, rectangles, values 22 to 31) makes the result 0;
//   4. the unit-state facts (constant and vertex URB reads, payload start register);
//   5. under work-around byte 21 bit 6 the clip mode becomes 4 (accept all) for point lists
//      and 1 (clip all) for every other topology;
//   6. to 8. the register plan, the prologue and the path of the geometry class;
//   9. the end of the thread (EndOfThread);
//   10. label resolution, dependency bits and instruction compaction.
// Whatever happened after step 2, the binding-table entry count and the URB allocation size
// are set last.
//
// The register plan and the prologue (CGen4ClipperKernelProgramRegisters.cpp), the
// projections and the URB protocol (CGen4ClipperKernelProgramURB.cpp) and the polygon
// clipping with the vertex assembly (CGen4ClipperKernelProgramClipping.cpp) are generated.
// The paths of the three geometry classes (HandleTriangle, ClipLine with OutputLine, and
// WAHandlePoint) are not generated yet and report 2 (unsupported), so every supported
// topology compiles to the result 2 after its prologue.
#pragma once

#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"
#include "GHAL3D/gen4/kernels/SKernelProgramRegister.h"
#include "GHAL3D/gen4/state/SGen4ClipperKernelProgramCacheKey.h"

namespace GHAL3D
{
class CGen4ClipperKernelLibrary;

class CGen4ClipperKernelProgram : public CGen4KernelProgram
{
public:
    // Vertex-list entries: two lists of 9 (triangles), 2 (lines) or 1 (points) records.
    static constexpr unsigned int MAX_VERTEX_LIST_ENTRIES = 18;
    static constexpr unsigned int MAX_INPUT_VERTICES = 3;
    // Every jump to this label ends the thread.
    static constexpr unsigned int END_OF_THREAD_LABEL = 3591;

    // Allocates and constructs the program, takes the first reference and runs Initialize;
    // on a result without bit 0 the program is released and out is null. The result of
    // Initialize is returned unchanged; 8 when the program cannot be allocated, 2 for a null
    // key (nothing is made).
    static RETVAL Create(const void* globalData, PLATFORM platform,
                         const G4HDL::S3DKernelHardwareCapabilities& caps,
                         const SGen4ClipperKernelProgramCacheKey* key,
                         CGen4ClipperKernelProgram*& out);
    // Drops one reference (the program is destroyed at the last) and nulls p.
    static void Delete(CGen4ClipperKernelProgram*& p);

    // Copies the key (a null key reads as all zero).
    CGen4ClipperKernelProgram(const void* globalData, PLATFORM platform,
                              const G4HDL::S3DKernelHardwareCapabilities& caps,
                              const SGen4ClipperKernelProgramCacheKey* key);
    // Releases the library, then the base releases the stream.
    ~CGen4ClipperKernelProgram() override;

    // The compile driver (see above).
    RETVAL Initialize() override;
    // i plus the system-thread binding-table entry count.
    unsigned int GetResourceBindingTableIndex(unsigned int i) override;

    // The key decoding alone: true when the topology is supported.
    bool Precompile();
    unsigned int GetClipStateMode() const { return m_ClipStateMode; }
    // The system-thread binding-table entry count.
    unsigned int ComputeBindingTableEntryCount() const;

    // Where the first vertex element (lowest element, then lowest channel) with the usage
    // lies in a vertex's URB data: register element / 2 + 1 (+ 2 on family 7 while the
    // positions are in clip space), dword 4 × (element & 1) + channel. False, with offset
    // unchanged, when no element has the usage.
    bool GetVertexElementOffset(SHADER_USAGE usage, SVertexElementOffset& offset) const;

    // The end of the thread: on families other than 7 the end label first; under work-around
    // byte 14 bit 7 a move of the header copy to the null register; the header copy into m2
    // and a URB write of it and one row that completes the entry and ends the thread; on
    // family 7 the end label after it, the header copy into m2 again and an FF_SYNC that ends
    // the thread. The first failing result is returned.
    RETVAL EndOfThread();

    // Which end of the current polygon edge is inside the plane being clipped against.
    enum CKP_EDGE_VERTEX : unsigned int
    {
        CKP_EDGE_VERTEX_CURRENT = 0, // the edge leaves the inside
        CKP_EDGE_VERTEX_NEXT = 1,    // the edge enters the inside
    };

protected:
    // The register plan (no instruction): the 34 allocated registers in plan order, then the
    // GRF register count. 2 without a library.
    RETVAL MapRegisters();
    // The kernel prologue: the header copy, the constants of the primitive's viewport, the
    // list pointers and counts, the input projection under work-around byte 17 bit 7, the
    // clip vertex list (InitClipData) and the clip flags.
    RETVAL InitRegisters();
    // One clip-data record per input vertex in list A: position, vertex vector (barycentric
    // weights, edge flag), plane values; a NaN in a position drops the primitive.
    RETVAL InitClipData();
    // The edge-flag value of the edge that starts at input vertex 0, 1 or 2: all ones in
    // Scratch0 when it is drawn, else 0, and the flag set accordingly.
    RETVAL CheckEdgeFlag(unsigned int vertex);

    // The current polygon (in place) from clip to screen space, and back; the incoming
    // positions from screen to clip space. Each sets VertexPositionSpace to the new space.
    RETVAL ProjectClipToScreenSpace();
    RETVAL ProjectScreenToClipSpace();
    RETVAL ProjectInputsScreenToClipSpace();
    // Pieces of the walks over the current list: the compare that sets the flag when list A
    // is current (cmp.z ListCounts.4, 0); the head of a walk (the count into ListCounts.0,
    // the list's base into a0.0, the walk's label, the count down with the flag "records
    // left"); its tail (a0.0 to the next record, with the options given, and the jump back
    // while records are left); and w of the record at a0.0 replaced by its reciprocal.
    RETVAL CompareListSelector();
    RETVAL OpenListWalk(unsigned int label);
    RETVAL CloseListWalk(unsigned int label, unsigned int advanceOptions);
    RETVAL InvertRecordW();

    // Family 7's handle protocol: FF_SYNC, then a fresh handle for a non-negative reply, or
    // the reply with its top bit cleared. header becomes element 0, message m2.
    RETVAL SyncAndAllocate(SKernelProgramRegister& header, SKernelProgramRegister& message);
    // rows rows of the GRF from source on, in URB writes of at most maxRowsPerMessage rows at
    // URB offsets 0, max, 2 max, ...: before each message its rows are moved into m3 on (the
    // header is in m2). Every message is a plain write but, when allocateLast is set, the last
    // one, which completes the entry and allocates the next handle into header. 0 rows emit
    // nothing; a maximum of 0 counts as no split.
    RETVAL WriteURBData(SKernelProgramRegister header, unsigned int rows,
                        unsigned int maxRowsPerMessage, bool allocateLast,
                        SKernelProgramRegister source);
    // One point whose header row carries a NaN (the 800 MHz work-around).
    RETVAL WASendDummyPrimitive();
    // The output topology word ListPointers.5, with the back-face codes of unfilled
    // triangles chosen at run time by the facing value Scratch1.2.
    RETVAL SetOutputTopology();

    // The triangle clipped against the active planes into the current list.
    RETVAL ClipTriangle();
    // The intersection of the current edge with the current plane, written at a0.4.
    RETVAL InterpolateClipData(CKP_EDGE_VERTEX edge);
    // The output vertex of the record at a0.0 built in m3 on and written to the URB; the
    // weights refer to vertexCount input vertices (3 triangles, 2 lines). The caller has put
    // the URB write header into m2.
    RETVAL AssembleVertex(unsigned int vertexCount);

    // The paths of the geometry classes.
    RETVAL ClipLine();
    RETVAL OutputLine();
    RETVAL HandleTriangle();
    RETVAL WAHandlePoint();

    // Instructions built directly in the library's Align1 encoder (no idiom has their form),
    // in the common skeleton: mask control 1, the option bits applied last. A move of an
    // immediate of the type; a compare of src0 (register-indirect through a0.k plus
    // src0Offset for the address register) with a register or an immediate of the type.
    RETVAL EmitMoveImmediate(const SKernelProgramRegister& dst, uint32_t value,
                             G4HDL::EU_REGISTER_TYPE type, unsigned int executionSize,
                             unsigned int options);
    RETVAL EmitCompare(const SKernelProgramRegister& src0, int src0Offset,
                       const SKernelProgramRegister& src1, G4HDL::EU_REGISTER_TYPE type,
                       unsigned int executionSize, G4HDL::EU_CONDITIONAL_MODIFIER cond);
    RETVAL EmitCompareImmediate(const SKernelProgramRegister& src0, int src0Offset, uint32_t value,
                                G4HDL::EU_REGISTER_TYPE type, unsigned int executionSize,
                                G4HDL::EU_CONDITIONAL_MODIFIER cond);

    // Input vertices of the geometry class: 1, 2 or 3.
    unsigned int InputVertexCount() const;
    // Records of one vertex list: 1, 2 or 9.
    unsigned int ListEntries() const;
    // The key's vertex elements that are read (at most the 34 the key holds).
    unsigned int KeyElementCount() const;

    bool IsFamily7() const { return Platform().CoreFamily == 7; }
    bool IsWorkAroundSet(unsigned int byteIndex, unsigned char mask) const;

    // The library (owned) and the key.
    CGen4ClipperKernelLibrary* m_pLibrary = nullptr;
    SGen4ClipperKernelProgramCacheKey m_Key = {};

    // The register plan, in this order.
    SKernelProgramRegister m_ThreadHeader = {};
    SKernelProgramRegister m_ViewportConstantsA = {};
    SKernelProgramRegister m_ViewportConstantsB = {};
    SKernelProgramRegister m_CommonConstants = {};
    SKernelProgramRegister m_InputVertex[MAX_INPUT_VERTICES] = {};
    SKernelProgramRegister m_PlaneSigns = {};
    SKernelProgramRegister m_ViewportTransform = {};
    SKernelProgramRegister m_ClipExtents = {};
    SKernelProgramRegister m_CommonConstantsLow = {};
    SKernelProgramRegister m_ListPointers = {};
    SKernelProgramRegister m_ListCounts = {};
    SKernelProgramRegister m_Scratch0 = {};
    SKernelProgramRegister m_Scratch1 = {};
    SKernelProgramRegister m_VertexList[MAX_VERTEX_LIST_ENTRIES] = {};
    SKernelProgramRegister m_HeaderCopy = {};
    SKernelProgramRegister m_NullRegister = {};
    SKernelProgramRegister m_Accumulator = {};
    SKernelProgramRegister m_AddressRegister = {};

    // The clip unit's clip mode: 0 normal, 1 clip all, 3 reject all, 4 accept all.
    unsigned int m_ClipStateMode = 0;
    // The topology's geometry class: 0 point, 1 line, 2 triangle, 3 other.
    unsigned int m_GeometryClass = 0;
    // What the kernel emits: 0 points, 1 lines, 2 triangles.
    unsigned int m_OutputClass = 0;
    unsigned int m_ElementCount = 0;
    // 256-bit rows of one vertex's URB data as the thread receives it.
    unsigned int m_VertexURBRows = 0;
    // 0 point lists and polygons, 1 the line topologies, 2 the other triangle topologies.
    unsigned int m_OutputTopologyKind = 0;
    SVertexElementOffset m_PositionOffset = {};
    // 1 while the generated code holds the positions in screen space, 0 in clip space.
    unsigned int m_VertexPositionSpace = 0;
    bool m_HasEdgeFlag = false;
    SVertexElementOffset m_EdgeFlagOffset = {};
    // Edge flags are honoured (unfilled triangles).
    bool m_UseEdgeFlags = false;
    bool m_HasViewportIndex = false;
    SVertexElementOffset m_ViewportIndexOffset = {};
    // The triangle paths apply the depth bias.
    bool m_ApplyDepthOffset = false;

private:
    // Step 4 of the driver.
    void SetUnitStateFacts();
    // Step 8 of the driver.
    RETVAL EmitGeometry();
};
} // namespace GHAL3D
