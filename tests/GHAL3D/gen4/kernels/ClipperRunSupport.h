// ClipperRunSupport.h: running clipper code on the EU interpreter, and the plain reference it
// is compared with.
//
// A run: the program of a key is prepared (stream, library, key decoding, register plan), the
// test emits the routines it wants, FinishKernel resolves the labels and runs the dependency
// and compaction passes as the compile driver does, and LoadPayload puts a clip thread's
// payload (header, constants, vertices) at the registers of the program's plan. URBVertices
// groups the URB writes of a run into the vertices they complete.
//
// The reference follows the clipping rule as stated for the kernel, written independently of
// it: a clip-data record per input vertex (position, barycentric weights and edge flag 1,
// plane values (extent × w - position channel) × sign with the signs 1, -1, 1, -1, 1, -1,
// 0, 0), then for every active plane in the order 0 to 5 a walk over the polygon's edges that
// keeps every record whose value is 0 or less and adds the intersection A + t (B - A),
// t = dA / (dA - dB), of every edge that crosses the plane, with the plane values of the new
// record computed again from its position; a polygon of fewer than 3 records is dropped. An
// output vertex is the header of input vertex 0 with the projected position, then the
// elements: the position as the record holds it, copies of vertex 0, the weighted sum of the
// input vertices, or the provoking vertex for flat elements.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "GHAL3D/gen4/kernels/ClipperProgramTestSupport.h"
#include "support/eu/EUInterpreter.h"

namespace gfxtest
{
typedef std::array<uint32_t, 8> Row;

uint32_t Bits(float f);
float Float(uint32_t bits);
Row FloatRow(std::initializer_list<float> values);

// The constant URB data of one viewport: block A (scale, offset), block B (the extents of
// planes 0 to 3) and the common row (dwords 4 to 7 the extents of planes 4 to 7).
struct ClipConstants
{
    float scale[4] = {320.0f, -240.0f, 0.5f, 1.0f};
    float offset[4] = {320.0f, 240.0f, 0.5f, 0.0f};
    float extents[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
    float common[8] = {2.0f, 0.25f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

    // The eight extents ClipExtents holds: block B's four, then the common row's last four.
    std::array<float, 8> Extents() const;
};

// Loads the thread's payload at the registers of the plan: the header, the constants (every
// viewport's when the key has a viewport index, viewport v's values given by viewports[v]),
// and the input vertices, each its VertexURBRows rows.
void LoadPayload(CEUInterpreter& eu, const CTestClipperProgram& p, const Row& header,
                 const std::vector<ClipConstants>& viewports,
                 const std::vector<std::vector<Row>>& vertices);

// Resolves the labels, sets the dependency bits and compacts, as the compile driver does.
GHAL3D::RETVAL FinishKernel(CTestClipperProgram& p);
// The stream's bytes (native and compacted instructions), without the zero fill compaction
// leaves behind the kernel.
std::vector<uint8_t> KernelBytes(CKernelStream& stream);

// One vertex the run wrote to the URB: its rows by URB offset (a later write of a row wins).
struct URBVertex
{
    std::map<unsigned int, Row> rows;
    uint32_t handle = 0;
    Row header = {}; // the URB write header of the completing write
    unsigned int messages = 0;
};
// The writes up to and including each completing write (complete, not ending the thread)
// make one vertex; writes that end the thread and writes that only allocate a handle (no
// rows, not completing) are left out.
std::vector<URBVertex> URBVertices(const std::vector<SEUMessage>& messages);

// The URB writes of a run (the other messages left out) have these rows at these offsets; a
// completing write completes, marks used and allocates with a reply, the others do none of
// it; none ends the thread, and every one carries the handle in its header.
struct URBWrite
{
    unsigned int rows;
    unsigned int offset;
    bool completes;
};
void ExpectURBWrites(const std::vector<SEUMessage>& messages, const std::vector<URBWrite>& writes,
                     uint32_t handle);

// A whole kernel of the program on the interpreter, from its first instruction to the end of
// the thread, with the payload at the registers of its plan.
struct KernelRun
{
    EURunResult result = EU_RUN_ERROR;
    std::string error;
    std::vector<SEUMessage> messages;
    std::vector<URBVertex> vertices;
    Row listPointers = {}; // ListPointers as the run left it
};
KernelRun RunKernel(const CTestClipperProgram& p, unsigned int family, const Row& header,
                    const std::vector<ClipConstants>& viewports,
                    const std::vector<std::vector<Row>>& vertices);

// Reference records and clipping.
struct RefRecord
{
    float d[16] = {};
};
RefRecord InputRecord(const float position[4], unsigned int vertex,
                      const std::array<float, 8>& extents);
void ComputeDistances(RefRecord& r, const std::array<float, 8>& extents);
// The point where the edge from the inside record to the outside one meets the plane:
// inside + t (outside - inside), t = dA / (dA - dB), with the plane values computed again.
RefRecord IntersectRecords(const RefRecord& inside, const RefRecord& outside, unsigned int plane,
                           const std::array<float, 8>& extents);
// The line after the planes of active, endpoint 0 first; empty when it is dropped.
std::vector<RefRecord> ClipLineRecords(std::vector<RefRecord> line, unsigned int active,
                                       const std::array<float, 8>& extents);
// The record's position in screen space (xyz × scale / w + offset, 1 / w) and back.
RefRecord ToScreenSpace(RefRecord r, const ClipConstants& c);
RefRecord ToClipSpace(RefRecord r, const ClipConstants& c);
// The polygon after the planes of active (bit k plane k); empty when it is dropped. In line
// fill (1) an intersection made where an edge enters the inside keeps the edge's start
// flag, the others get 0; in point fill (2) every intersection gets 0.
std::vector<RefRecord> ClipPolygon(std::vector<RefRecord> polygon, unsigned int active,
                                   const std::array<float, 8>& extents, unsigned int fill);
// The header word bits of the planes in active, as the hardware reports them.
uint32_t HardwareClipFlags(unsigned int active);

// One dword of an expected row: compared exactly, or as a float within a small tolerance, or
// not at all (the unused half of a last element register is whatever the register held).
struct Expected
{
    uint32_t bits = 0;
    bool isFloat = false;
    bool any = false;
};
typedef std::array<Expected, 8> ExpectedRow;
ExpectedRow RawRow(const Row& row);

// The rows of the vertex assembled from the record: element k of the key at element row
// firstElementRow + k / 2 of the inputs, the position in clip space (projected in the
// header row) or screen space (copied), the flat elements from input vertex provoking.
// vertexCount input vertices are weighted.
std::vector<ExpectedRow> ExpectedVertex(const GHAL3D::SGen4ClipperKernelProgramCacheKey& key,
                                        const RefRecord& record,
                                        const std::vector<std::vector<Row>>& inputs,
                                        unsigned int firstElementRow, unsigned int vertexCount,
                                        bool screenSpace, unsigned int provoking);

// Compares the URB rows from offset 0 on with the expected rows.
void ExpectVertexRows(const URBVertex& actual, const std::vector<ExpectedRow>& expected);
// The inputs of whole clipper kernels that the interpreter tests (and the scheduler's meaning
// tests) give them: `using namespace gfxtest::clipper_inputs;`.
namespace clipper_inputs
{
// Usages of the key elements.
constexpr unsigned int kPosition = 1;
constexpr unsigned int kColor = 12;
constexpr unsigned int kTexture = 13;
constexpr unsigned int kFlat = 14;
constexpr unsigned int kEdgeFlag = 16;
constexpr unsigned int kViewportIndex = 23;

// Topologies.
constexpr unsigned int kPointList = 0;
constexpr unsigned int kLineList = 2;
constexpr unsigned int kTriangleList = 10;
constexpr unsigned int kPolygon = 19;

// Payload topology codes: a triangle that is not a reversed strip one, and one that is.
constexpr uint32_t kListCode = 0x04;
constexpr uint32_t kReversedCode = 0x0D;
constexpr uint32_t kPolygonEdges = 0x300;

typedef std::array<float, 4> ClipperPosition;

// How the inputs arrive: the 4D NDC row of family 7 is a second header row. Unless a test
// says otherwise, the clip-space keys of family 7 carry it and the screen-space ones do not.
struct ClipperLayout
{
    unsigned int family = 7;
    bool screenSpace = false;
    bool edgeFlag = false; // element 4 carries the edge flag
    std::optional<bool> ndc4D;

    bool Has4DNDC() const { return family == 7 && ndc4D.value_or(!screenSpace); }
    unsigned int HeaderRows() const { return Has4DNDC() ? 2 : 1; }
};

// Position and colour interpolated, a copied texture coordinate, a flat element and, when
// asked for, a copied edge flag; culling off.
KeyBuilder ClipperPathKey(const ClipperLayout& l, unsigned int topology, unsigned int fill);

// The input vertices: a header row of markers (dword 7 holds 1 / w, the position's w slot,
// for screen-space positions), the second header row, the position with a colour, the
// texture and flat elements, and the edge flag.
std::vector<std::vector<Row>> ClipperInputs(const ClipperLayout& l,
                                            const std::vector<ClipperPosition>& positions,
                                            const std::vector<uint32_t>& edgeFlags = {});

// The thread header with word 2 (the primitive's topology code and clip flags).
Row ClipperHeader(uint32_t word2);

// A triangle inside the view volume.
extern const std::vector<ClipperPosition> kClipperInside;
// The same triangle wound the other way.
extern const std::vector<ClipperPosition> kClipperMirrored;
// Vertex 0 beyond plane 0 (x < -w): one pass, the polygon ends in list B.
extern const std::vector<ClipperPosition> kClipperOneClip;
// Vertex 0 beyond planes 0 and 2: five records after two passes.
extern const std::vector<ClipperPosition> kClipperTwoClips;
} // namespace clipper_inputs
} // namespace gfxtest
