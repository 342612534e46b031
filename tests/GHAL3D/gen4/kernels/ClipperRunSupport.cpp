// ClipperRunSupport.cpp: payloads, kernels and URB vertices of clipper runs on the EU
// interpreter, and the plain reference of clipping and vertex assembly.
#include "GHAL3D/gen4/kernels/ClipperRunSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "GHAL3D/shader/CShaderDecl.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace gfxtest
{
namespace
{
// Indexed by plane. The signs turn both bounds of a channel into one test, a value of 0 or less
// being inside: with w = 1 and x = 0.5, plane 0 gives (-1 - 0.5) × 1 = -1.5 and plane 1 gives (1 -
// 0.5) × -1 = -0.5. The last two entries zero planes 6 and 7, which no clip loop visits.
const float kPlaneSigns[8] = {1, -1, 1, -1, 1, -1, 0, 0};
} // namespace

uint32_t Bits(float f)
{
    // memcpy keeps the exact bit pattern; reading the float through a uint32_t pointer would break
    // the aliasing rules.
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

float Float(uint32_t bits)
{
    float f = 0;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

Row FloatRow(std::initializer_list<float> values)
{
    Row row = {};
    unsigned int i = 0;
    for (float v : values)
    {
        // Values past the eighth are ignored, and a shorter list leaves the remaining dwords zero.
        if (i < 8)
        {
            row[i++] = Bits(v);
        }
    }
    return row;
}

std::array<float, 8> ClipConstants::Extents() const
{
    // The order is the plane number, two planes per channel: x low, x high, y low, y high, z low,
    // z high. With the defaults z runs from 0 to w, while x and y run from -w to w.
    return {extents[0], extents[1], extents[2], extents[3],
            common[4],  common[5],  common[6],  common[7]};
}

namespace
{
void SetRow(CEUInterpreter& eu, unsigned int reg, unsigned int sub, const uint32_t* dwords,
            unsigned int count)
{
    for (unsigned int d = 0; d < count; ++d)
    {
        eu.SetGRF<uint32_t>(reg, sub + d, {dwords[d]});
    }
}

void SetFloats(CEUInterpreter& eu, unsigned int reg, unsigned int sub, const float* values,
               unsigned int count)
{
    for (unsigned int d = 0; d < count; ++d)
    {
        eu.SetGRF<float>(reg, sub + d, {values[d]});
    }
}
} // namespace

void LoadPayload(CEUInterpreter& eu, const CTestClipperProgram& p, const Row& header,
                 const std::vector<ClipConstants>& viewports,
                 const std::vector<std::vector<Row>>& vertices)
{
    SetRow(eu, p.m_ThreadHeader.RegisterNumber, 0, header.data(), 8);
    for (unsigned int v = 0; v < viewports.size(); ++v)
    {
        // Viewport 3, for example, fills row 3 of block A and the upper half (dwords 4 to 7) of
        // row 1 of block B.
        const ClipConstants& c = viewports[v];
        // Block A: one row per viewport; block B: two viewports per row.
        SetFloats(eu, p.m_ViewportConstantsA.RegisterNumber + v, 0, c.scale, 4);
        SetFloats(eu, p.m_ViewportConstantsA.RegisterNumber + v, 4, c.offset, 4);
        SetFloats(eu, p.m_ViewportConstantsB.RegisterNumber + v / 2, 4 * (v & 1), c.extents, 4);
    }
    if (!viewports.empty())
    {
        // The common row exists once and is taken from viewport 0, so the z extents in the other
        // entries of viewports never reach the thread.
        SetFloats(eu, p.m_CommonConstants.RegisterNumber, 0, viewports[0].common, 8);
    }
    for (unsigned int i = 0; i < vertices.size(); ++i)
    {
        for (unsigned int r = 0; r < vertices[i].size(); ++r)
        {
            // The rows of a vertex occupy consecutive registers from the one the plan gives it, so
            // vertices must not hold more entries than the plan has input vertices.
            SetRow(eu, p.m_InputVertex[i].RegisterNumber + r, 0, vertices[i][r].data(), 8);
        }
    }
}

RETVAL FinishKernel(CTestClipperProgram& p)
{
    // The low bit of a RETVAL marks success here. Each pass runs only after the one before it
    // succeeded, so the caller gets the first failing result, or else that of compaction.
    RETVAL result = p.m_pLibrary->ResolveLabels();
    if ((result & 1) != 0)
    {
        result = p.m_pLibrary->OptimizeDependencies();
    }
    if ((result & 1) != 0)
    {
        result = p.m_pLibrary->InstructionCompaction();
    }
    return result;
}

std::vector<uint8_t> KernelBytes(CKernelStream& stream)
{
    std::vector<uint8_t> bytes(stream.GetUsedSpace());
    for (unsigned int i = 0; i < bytes.size(); ++i)
    {
        // Asking for one byte at a time makes no assumption that the stream's storage is
        // contiguous; a byte without an address reads as zero.
        const void* p = stream.GetSegmentAddress(i, 1);
        bytes[i] = p != nullptr ? *static_cast<const uint8_t*>(p) : 0;
    }
    // Compaction leaves the stream's size and zero-fills behind the kernel; no instruction is
    // eight zero bytes.
    while (bytes.size() >= 8 &&
           std::all_of(bytes.end() - 8, bytes.end(), [](uint8_t b) { return b == 0; }))
    {
        // Cutting eight bytes at a time matches the size of a compacted instruction, so a kernel
        // ending in one keeps it: 48 bytes with 24 in use shrink in three steps.
        bytes.resize(bytes.size() - 8);
    }
    return bytes;
}

std::vector<URBVertex> URBVertices(const std::vector<SEUMessage>& messages)
{
    // Writes gather in current until one completes. Rows still waiting when the messages end
    // belong to no finished vertex and are not returned.
    std::vector<URBVertex> out;
    URBVertex current;
    for (const SEUMessage& m : messages)
    {
        // A write of no rows that does not complete only allocates a handle.
        if (m.Kind != EU_MESSAGE_URB_WRITE || m.EndOfThread || (m.Rows() == 0 && !m.Complete))
        {
            continue;
        }
        for (unsigned int r = 0; r < m.Rows(); ++r)
        {
            Row row = {};
            for (unsigned int d = 0; d < 8; ++d)
            {
                // Register 0 of the message is its header, so data row r sits at r + 1.
                row[d] = m.Dword(r + 1, d);
            }
            current.rows[m.UrbOffset + r] = row;
        }
        // Each write overwrites the handle and header, which leaves those of the completing write
        // when the vertex is stored.
        current.handle = m.Handle();
        for (unsigned int d = 0; d < 8; ++d)
        {
            current.header[d] = m.Dword(0, d);
        }
        ++current.messages;
        if (m.Complete)
        {
            out.push_back(current);
            // Starting afresh keeps rows of this vertex from showing up in the next one.
            current = URBVertex();
        }
    }
    return out;
}

void ExpectURBWrites(const std::vector<SEUMessage>& all, const std::vector<URBWrite>& writes,
                     uint32_t handle)
{
    // Only writes that end the thread are filtered out here. A write that merely allocates a
    // handle stays in the list and is counted, unlike in URBVertices.
    std::vector<SEUMessage> messages;
    for (const SEUMessage& m : all)
    {
        if (m.Kind == EU_MESSAGE_URB_WRITE && !m.EndOfThread)
        {
            messages.push_back(m);
        }
    }
    // The fatal check guards the indexing below. It leaves only this function, so the calling test
    // goes on.
    ASSERT_EQ(messages.size(), writes.size());
    for (unsigned int m = 0; m < writes.size(); ++m)
    {
        SCOPED_TRACE(::testing::Message() << "write " << m);
        const SEUMessage& msg = messages[m];
        EXPECT_EQ(msg.MessageRegister, 2u);
        EXPECT_EQ(msg.Rows(), writes[m].rows);
        EXPECT_EQ(msg.UrbOffset, writes[m].offset);
        EXPECT_EQ(msg.Complete, writes[m].completes);
        EXPECT_EQ(msg.Used, writes[m].completes);
        EXPECT_EQ(msg.Allocate, writes[m].completes);
        EXPECT_EQ(msg.ResponseLength, writes[m].completes ? 1u : 0u);
        EXPECT_EQ(msg.Handle(), handle) << "the handle in the header";
    }
}

KernelRun RunKernel(const CTestClipperProgram& p, unsigned int family, const Row& header,
                    const std::vector<ClipConstants>& viewports,
                    const std::vector<std::vector<Row>>& vertices)
{
    KernelRun run;
    CEUInterpreter eu(family);
    const std::vector<uint8_t> kernel = KernelBytes(*p.GetProgram());
    if (!eu.Load(kernel.data(), kernel.size()))
    {
        // On a failed load the result keeps its initial EU_RUN_ERROR and there are no messages or
        // vertices, so a test should look at result and error first.
        run.error = eu.Error();
        return run;
    }
    LoadPayload(eu, p, header, viewports, vertices);
    run.result = eu.Run();
    run.error = eu.Error();
    run.messages = eu.Messages();
    run.vertices = URBVertices(run.messages);
    for (unsigned int d = 0; d < 8; ++d)
    {
        // Read from the register file after the run, which shows where the kernel left its lists
        // even if it wrote no vertex.
        run.listPointers[d] = eu.GRF<uint32_t>(p.m_ListPointers.RegisterNumber, d);
    }
    return run;
}

RefRecord InputRecord(const float position[4], unsigned int vertex,
                      const std::array<float, 8>& extents)
{
    RefRecord r;
    for (unsigned int c = 0; c < 4; ++c)
    {
        r.d[c] = position[c];
    }
    // A record holds the position in 0 to 3, the weights in 4 to 6, the edge flag in 7 and the
    // plane values in 8 to 15. vertex must therefore be 0 to 2; 3 would land on the edge flag.
    r.d[4 + vertex] = 1.0f; // the weight of the vertex itself
    r.d[7] = 1.0f;          // the edge flag
    // Needs the position already in place, as the plane values are derived from it.
    ComputeDistances(r, extents);
    return r;
}

void ComputeDistances(RefRecord& r, const std::array<float, 8>& extents)
{
    for (unsigned int c = 0; c < 8; ++c)
    {
        // c / 2 picks the channel: x for planes 0 and 1, y for 2 and 3, z for 4 and 5. For x = -2,
        // w = 1 and the default extents, plane 0 gives (-1 + 2) × 1 = 1, outside, and plane 1
        // gives (1 + 2) × -1 = -3, inside.
        r.d[8 + c] = (extents[c] * r.d[3] - r.d[c / 2]) * kPlaneSigns[c];
    }
}

RefRecord IntersectRecords(const RefRecord& inside, const RefRecord& outside, unsigned int plane,
                           const std::array<float, 8>& extents)
{
    const float dA = inside.d[8 + plane];
    const float dB = outside.d[8 + plane];
    // The callers pass dA <= 0 and dB > 0, so the divisor is never zero and t starts at 0 for a
    // record lying on the plane. From x = 0.5 to x = -2 on plane 0: dA = -1.5, dB = 1, t = 0.6,
    // and the new x is 0.5 - 2.5 × 0.6 = -1.
    const float t = dA * (1.0f / (dA - dB));
    RefRecord r;
    for (unsigned int c = 0; c < 8; ++c)
    {
        // Weights and edge flag are interpolated along with the position, so the weights of a new
        // record still add up to 1 within rounding.
        r.d[c] = inside.d[c] + (outside.d[c] - inside.d[c]) * t;
    }
    ComputeDistances(r, extents);
    return r;
}

std::vector<RefRecord> ClipPolygon(std::vector<RefRecord> polygon, unsigned int active,
                                   const std::array<float, 8>& extents, unsigned int fill)
{
    for (unsigned int plane = 0; plane < 6; ++plane)
    {
        if (((active >> plane) & 1) == 0)
        {
            continue;
        }
        // The pass reads polygon and appends to a separate list, because current and next are
        // references into polygon and must stay valid until the walk ends.
        std::vector<RefRecord> out;
        const size_t n = polygon.size();
        for (size_t i = 0; i < n; ++i)
        {
            const RefRecord& current = polygon[i];
            // The modulo closes the polygon with the edge from the last record to the first. An
            // empty polygon never gets here.
            const RefRecord& next = polygon[(i + 1) % n];
            // A value of exactly 0 counts as inside. A record on the plane followed by an outside
            // one is kept and also yields an intersection at t = 0, so coincident records can
            // occur.
            const bool currentInside = current.d[8 + plane] <= 0.0f;
            const bool nextInside = next.d[8 + plane] <= 0.0f;
            if (currentInside)
            {
                out.push_back(current);
                if (!nextInside)
                {
                    RefRecord r = IntersectRecords(current, next, plane, extents);
                    if (fill == 1 || fill == 2)
                    {
                        // The edge that starts at an exit point runs along the clip plane and is
                        // no edge of the primitive, so it must not be drawn in line fill.
                        r.d[7] = 0.0f;
                    }
                    out.push_back(r);
                }
            }
            else if (nextInside)
            {
                RefRecord r = IntersectRecords(next, current, plane, extents);
                if (fill == 1)
                {
                    // The part from the entry point to next is the rest of the original edge, so
                    // it takes the flag of that edge's outside start.
                    r.d[7] = current.d[7];
                }
                else if (fill == 2)
                {
                    r.d[7] = 0.0f;
                }
                out.push_back(r);
            }
        }
        if (out.size() < 3)
        {
            // Fewer than three records enclose no area, so the remaining planes are skipped. With
            // no active plane this test is never reached and the input returns unchanged.
            return {};
        }
        polygon = out;
    }
    return polygon;
}

std::vector<RefRecord> ClipLineRecords(std::vector<RefRecord> line, unsigned int active,
                                       const std::array<float, 8>& extents)
{
    for (unsigned int plane = 0; plane < 6 && line.size() == 2; ++plane)
    {
        if (((active >> plane) & 1) == 0)
        {
            continue;
        }
        const bool inside0 = line[0].d[8 + plane] <= 0.0f;
        const bool inside1 = line[1].d[8 + plane] <= 0.0f;
        if (!inside0 && !inside1)
        {
            return {};
        }
        if (inside0 && !inside1)
        {
            // Replacing the endpoint in place keeps the line's direction, and later planes test
            // the shortened line.
            line[1] = IntersectRecords(line[0], line[1], plane, extents);
        }
        else if (!inside0)
        {
            // Endpoint 1 must be inside here, since both being outside has already returned. The
            // intersection again starts from the inside record.
            line[0] = IntersectRecords(line[1], line[0], plane, extents);
        }
    }
    return line;
}

RefRecord ToScreenSpace(RefRecord r, const ClipConstants& c)
{
    const float inverse = 1.0f / r.d[3];
    for (unsigned int i = 0; i < 3; ++i)
    {
        // With the default constants, x = 1 and w = 2 give 1 × 320 / 2 + 320 = 480, and slot 3
        // becomes 0.5. Weights, edge flag and plane values stay as they were, so the latter still
        // describe the clip-space position.
        r.d[i] = r.d[i] * c.scale[i] * inverse + c.offset[i];
    }
    r.d[3] = inverse;
    return r;
}

RefRecord ToClipSpace(RefRecord r, const ClipConstants& c)
{
    // Slot 3 holds 1 / w on entry. For x = 480 and slot 3 = 0.5, w is 2 and x returns to (480 -
    // 320) × 2 / 320 = 1. No scale may be zero, and the plane values are not computed again.
    const float w = 1.0f / r.d[3];
    for (unsigned int i = 0; i < 3; ++i)
    {
        r.d[i] = (r.d[i] - c.offset[i]) * w / c.scale[i];
    }
    r.d[3] = w;
    return r;
}

uint32_t HardwareClipFlags(unsigned int active)
{
    // Planes 0 to 3 are reported in bits 25 down to 22, planes 4 and 5 in bits 27 and 26.
    static const unsigned int kBit[6] = {25, 24, 23, 22, 27, 26};
    uint32_t word = 0;
    for (unsigned int plane = 0; plane < 6; ++plane)
    {
        if (((active >> plane) & 1) != 0)
        {
            // Planes 0 and 4 (active 0x11) give bits 25 and 27, 0x0A000000. Bits of active above
            // plane 5 are ignored.
            word |= 1u << kBit[plane];
        }
    }
    return word;
}

ExpectedRow RawRow(const Row& row)
{
    ExpectedRow out;
    for (unsigned int d = 0; d < 8; ++d)
    {
        // isFloat and any stay false, so each dword is compared bit for bit.
        out[d].bits = row[d];
    }
    return out;
}

std::vector<ExpectedRow> ExpectedVertex(const SGen4ClipperKernelProgramCacheKey& key,
                                        const RefRecord& record,
                                        const std::vector<std::vector<Row>>& inputs,
                                        unsigned int firstElementRow, unsigned int vertexCount,
                                        bool screenSpace, unsigned int provoking)
{
    const unsigned int count = key.VertexElements.GetCount();
    // Two elements share a row: five elements from row 1 on make 1 + 3 = 4 rows. Rows between the
    // first and firstElementRow stay at exact zeros, for the caller to set where something else is
    // expected.
    std::vector<ExpectedRow> rows(firstElementRow + (count + 1) / 2);
    if ((count & 1) != 0)
    {
        for (unsigned int d = 4; d < 8; ++d)
        {
            rows.back()[d].any = true;
        }
    }
    for (unsigned int d = 0; d < 4; ++d)
    {
        rows[0][d].bits = inputs[0][0][d];
    }
    const float w = screenSpace ? 1.0f : 1.0f / record.d[3];
    for (unsigned int c = 0; c < 4; ++c)
    {
        // A clip-space position (1, 0, 1, 2) becomes (0.5, 0, 0.5, 0.5), slot 3 holding 1 / w. A
        // screen-space record already has this form and is taken as it is.
        const float v = screenSpace ? record.d[c] : (c == 3 ? w : record.d[c] * w);
        rows[0][4 + c] = Expected{Bits(v), true};
    }
    for (unsigned int k = 0; k < count; ++k)
    {
        const SGen4ClipperKernelProgramCacheKey::SVertexElementDescriptor& e =
            key.VertexElements.Elements[k];
        // Element 3 with firstElementRow 2 lies in the upper half of row 3. Inputs and output
        // share this layout, so the same row and half index both.
        const unsigned int row = firstElementRow + k / 2;
        const unsigned int half = 4 * (k & 1);
        for (unsigned int c = 0; c < 4; ++c)
        {
            Expected& out = rows[row][half + c];
            // The usage of channel X decides for the whole element, and this test comes first, so
            // the position comes from the record whatever its output type.
            if (e.GetUsage(SHADER_CHANNEL_X) == SHADER_USAGE_POSITION)
            {
                out = Expected{Bits(record.d[c]), true};
            }
            else if (e.GetOutputType() ==
                     SGen4ClipperKernelProgramCacheKey::CLIPPER_OUTPUT_TYPE_COPY)
            {
                // Copied as bits, because the element may hold integers that must arrive
                // unchanged.
                out.bits = inputs[0][row][half + c];
            }
            else if (e.GetInterpolationMode() != SHADER_INTERPOLATION_MODE_CONSTANT)
            {
                float sum = 0.0f;
                for (unsigned int i = 0; i < vertexCount; ++i)
                {
                    // Only weight slots 4 to 6 exist, so vertexCount must not exceed 3.
                    sum += record.d[4 + i] * Float(inputs[i][row][half + c]);
                }
                out = Expected{Bits(sum), true};
            }
            else
            {
                // The test inputs put small integers here, which read as floats are so tiny that
                // the tolerance could not tell two vertices apart; the exact comparison can.
                out.bits = inputs[provoking][row][half + c];
            }
        }
    }
    return rows;
}

void ExpectVertexRows(const URBVertex& actual, const std::vector<ExpectedRow>& expected)
{
    // An equal count together with finding each row below proves that the offsets are 0 to n - 1
    // without gaps or extras.
    ASSERT_EQ(actual.rows.size(), expected.size()) << "rows written";
    for (unsigned int r = 0; r < expected.size(); ++r)
    {
        const auto it = actual.rows.find(r);
        ASSERT_NE(it, actual.rows.end()) << "row " << r << " at its own offset";
        for (unsigned int d = 0; d < 8; ++d)
        {
            const Expected& e = expected[r][d];
            const uint32_t a = it->second[d];
            if (e.any)
            {
                continue;
            }
            if (e.isFloat)
            {
                const float want = Float(e.bits);
                // Relative above 1 and absolute below: 480 allows 0.048, while 0.5 allows 0.0001.
                const float tolerance = 1e-4f * std::fmax(1.0f, std::fabs(want));
                EXPECT_NEAR(Float(a), want, tolerance) << "row " << r << " dword " << d;
            }
            else
            {
                EXPECT_EQ(a, e.bits) << "row " << r << " dword " << d;
            }
        }
    }
}
namespace clipper_inputs
{
KeyBuilder ClipperPathKey(const ClipperLayout& l, unsigned int topology, unsigned int fill)
{
    KeyBuilder key;
    if (l.edgeFlag)
    {
        key.Elements({AllChannels(kPosition), AllChannels(kColor), AllChannels(kTexture),
                      AllChannels(kFlat), AllChannels(kEdgeFlag)})
            .Output(4, 0, 0);
    }
    else
    {
        key.Elements({AllChannels(kPosition), AllChannels(kColor), AllChannels(kTexture),
                      AllChannels(kFlat)});
    }
    // The Output indices follow the element order above, which ClipperInputs mirrors in its rows:
    // position and colour, texture and flat, then the edge flag. Change them together.
    key.Topology(topology)
        .FrontFill(fill)
        .Cull(1)
        .ClipEnables(true, true)
        .PositionSpace(l.screenSpace ? 1 : 0)
        .Has4DNDC(l.Has4DNDC())
        .Output(0, 1, 3)
        .Output(1, 1, 3)
        .Output(2, 0, 0)
        .Output(3, 1, 2);
    return key;
}

std::vector<std::vector<Row>> ClipperInputs(const ClipperLayout& l,
                                            const std::vector<ClipperPosition>& positions,
                                            const std::vector<uint32_t>& edgeFlags)
{
    std::vector<std::vector<Row>> out;
    for (unsigned int i = 0; i < positions.size(); ++i)
    {
        const ClipperPosition& p = positions[i];
        std::vector<Row> rows;
        Row header = {};
        for (unsigned int d = 0; d < 8; ++d)
        {
            // Each marker names its vertex and dword, 0xA012 being vertex 1, dword 2, so a
            // misplaced copy can be traced to its source.
            header[d] = 0xA000 + 16 * i + d;
        }
        if (l.screenSpace)
        {
            header[7] = Bits(p[3]);
        }
        rows.push_back(header);
        if (l.HeaderRows() == 2)
        {
            rows.push_back(Row{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7});
        }
        const float f = float(i + 1);
        // The colour grows with the vertex number, so wrong weights or swapped vertices change the
        // sum. Vertex 1 has 0.2, 0.4, 0.6, 8.
        rows.push_back(FloatRow({p[0], p[1], p[2], p[3], 0.1f * f, 0.2f * f, 0.3f * f, 4.0f * f}));
        rows.push_back(Row{0xC00 + i, 0xC10 + i, 0xC20 + i, 0xC30 + i, 0xD00 + i, 0xD10 + i,
                           0xD20 + i, 0xD30 + i});
        if (l.edgeFlag)
        {
            // Vertices beyond the list get flag 1, so an empty list marks every edge.
            const uint32_t flag = i < edgeFlags.size() ? edgeFlags[i] : 1;
            rows.push_back(Row{flag, flag, flag, flag, 0, 0, 0, 0});
        }
        out.push_back(rows);
    }
    return out;
}

Row ClipperHeader(uint32_t word2)
{
    return Row{0x55, 0x11, word2, 0x33, 0x44, 0x66, 0x77, 0x88};
}

const std::vector<ClipperPosition> kClipperInside = {
    {0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 0.5f, 1.0f}};
// Built from kClipperInside, so it must stay below it: objects in one source file are initialized
// in order of definition.
const std::vector<ClipperPosition> kClipperMirrored = {kClipperInside[0], kClipperInside[2],
                                                       kClipperInside[1]};
// Plane 0 replaces vertex 0 by two points at x = -1, at t = 0.6 towards it from vertex 1 and t =
// 0.5 from vertex 2, which leaves four records.
const std::vector<ClipperPosition> kClipperOneClip = {
    {-2.0f, 0.1f, 0.4f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 0.7f, 1.0f}};
// Plane 0 leaves four records, two of them at (-1, -1.2) and (-1, -0.75). Only the first is still
// beyond plane 2, which replaces it by two points and so makes five.
const std::vector<ClipperPosition> kClipperTwoClips = {
    {-2.0f, -2.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 0.5f, 1.0f}};
} // namespace clipper_inputs
} // namespace gfxtest
