// g575_renderTest.cpp: the immediate-mode render functions, the line-strip helpers and the offset
// renderers on a family-7 context of the layer's own classes, through the road's entries: which
// primitives each draws with which vertices (read back from the kernel's vertex buffers), the fill
// modes, flat shading, edge flags, and batches that do not fit a vertex buffer.
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "support/DrawContextFixture.h"

namespace
{
// Bytes of a vertex of the primary-colour layout (the position and the colour).
constexpr uint32_t kVertexBytes = 32;

// One primitive the kernel received: its topology (as the front end set it) and the numbers of
// its vertices (the position's x of each).
struct Drawn
{
    unsigned int topology;
    std::vector<int> vertices;
    bool operator==(const Drawn& other) const
    {
        return topology == other.topology && vertices == other.vertices;
    }
};

std::ostream& operator<<(std::ostream& out, const Drawn& d)
{
    return out << "{" << d.topology << ": " << ::testing::PrintToString(d.vertices) << "}";
}

std::vector<int> Range(int first, int count)
{
    std::vector<int> vertices;
    for (int i = 0; i < count; ++i)
    {
        vertices.push_back(first + i);
    }
    return vertices;
}

class RenderTest : public gfxtest::DrawContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        UseLayout(0x100);
        m_vertices = Numbered(64);
        for (uint32_t i = 0; i < m_vertices.size(); ++i)
        {
            m_pointers.push_back(&m_vertices[i]);
        }
    }

    // The primitives drawn since the test's last look, each with its topology.
    std::vector<Drawn> Primitives(gfxtest::RecordingStateProcessor& rec)
    {
        const gfxtest::KernelPrimitives read = ReadPrimitives(rec, kVertexBytes);
        std::vector<Drawn> drawn;
        for (size_t k = 0; k < read.vertices.size(); ++k)
        {
            drawn.push_back(
                Drawn{k < read.topologies.size() ? read.topologies[k] : ~0u, read.vertices[k]});
        }
        EXPECT_EQ(drawn.size(), read.topologies.size()) << "every primitive reached the kernel";
        return drawn;
    }

    // The colour (red) of vertex `index` of the last vertex buffer.
    float DrawnRed(uint32_t index)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(VertexBuffers().back().address);
        const uint8_t* base = reinterpret_cast<const uint8_t*>((address + 15) & ~uintptr_t(15));
        float red = 0;
        std::memcpy(&red, base + index * kVertexBytes + 16, sizeof(red));
        return red;
    }

    std::vector<GLDVertex> m_vertices;
    std::vector<const GLDVertex*> m_pointers;
};

GFXTEST_INSTANTIATE_ROADS(RenderTest);

// Each render function's primitives, their topologies and vertices, with counts below and above
// the minimum.
TEST_P(RenderTest, EachRendererDrawsItsPrimitives)
{
    GLDContextRec* c = m_drawing;
    const GLDVertex* v = m_vertices.data();
    GLDVertex* mutableV = m_vertices.data();
    const GLDVertex** p = m_pointers.data();
    const std::vector<const GLDVertex*> reversed = {p[2], p[0], p[1]};
    const GLDVertex** r = const_cast<const GLDVertex**>(reversed.data());
    struct Case
    {
        const char* name;
        std::function<void()> draw;
        std::vector<Drawn> drawn;
    };
    const Case cases[] = {
        {"points 3", [&] { m_gld.glrTovikRenderPoints(c, v, 3); }, {{0, {0, 1, 2}}}},
        {"points 0", [&] { m_gld.glrTovikRenderPoints(c, v, 0); }, {}},
        {"points by pointer", [&] { m_gld.glrTovikRenderPointsPtr(c, r, 3); }, {{0, {2, 0, 1}}}},
        {"lines 5", [&] { m_gld.glrTovikRenderLines(c, v, 5); }, {{2, {0, 1, 2, 3}}}},
        {"lines 1", [&] { m_gld.glrTovikRenderLines(c, v, 1); }, {}},
        {"lines by pointer 3", [&] { m_gld.glrTovikRenderLinesPtr(c, r, 3); }, {{2, {2, 0}}}},
        {"line strip 3", [&] { m_gld.glrTovikRenderLineStrip(c, v, 3, 0); }, {{4, {0, 1, 2}}}},
        {"line strip 1", [&] { m_gld.glrTovikRenderLineStrip(c, v, 1, 0); }, {}},
        {"line loop 3", [&] { m_gld.glrTovikRenderLineLoop(c, v, 3, 0); }, {{4, {0, 1, 2, 0}}}},
        {"line strip by pointer 2",
         [&] { m_gld.glrTovikRenderLineStripPtr(c, r, 2, 0); },
         {{4, {2, 0}}}},
        {"triangles 7", [&] { m_gld.glrTovikRenderTriangles(c, v, 7, 2); }, {{10, Range(0, 6)}}},
        {"triangles 2", [&] { m_gld.glrTovikRenderTriangles(c, v, 2, 2); }, {}},
        {"triangle strip 4",
         [&] { m_gld.glrTovikRenderTriangleStrip(c, v, 4, 2); },
         {{12, {0, 1, 2, 3}}}},
        {"triangle strip 2", [&] { m_gld.glrTovikRenderTriangleStrip(c, v, 2, 2); }, {}},
        {"triangle fan 3",
         [&] { m_gld.glrTovikRenderTriangleFan(c, v + 9, v, 3, 2); },
         {{15, {9, 0, 1, 2}}}},
        {"triangle fan 1", [&] { m_gld.glrTovikRenderTriangleFan(c, v + 9, v, 1, 2); }, {}},
        {"polygon 5", [&] { m_gld.glrTovikRenderPolygon(c, v, 5, 2); }, {{19, Range(0, 5)}}},
        {"polygon 2", [&] { m_gld.glrTovikRenderPolygon(c, v, 2, 2); }, {}},
        {"polygon by pointer",
         [&] { m_gld.glrTovikRenderPolygonPtr(c, r, 3, 2); },
         {{19, {2, 0, 1}}}},
        {"quads 9: one primitive each",
         [&] { m_gld.glrTovikRenderQuads(c, mutableV, 9, 2); },
         {{15, {0, 1, 2, 3}}, {15, {4, 5, 6, 7}}}},
        {"quads 3", [&] { m_gld.glrTovikRenderQuads(c, mutableV, 3, 2); }, {}},
        {"quad strip 5",
         [&] { m_gld.glrTovikRenderQuadStrip(c, mutableV, 5, 2); },
         {{12, {0, 1, 2, 3}}}},
        {"quad strip 3", [&] { m_gld.glrTovikRenderQuadStrip(c, mutableV, 3, 2); }, {}},
        {"vertex arrays draw nothing",
         [&]
         {
             EXPECT_EQ(
                 m_gld.glrNoopRenderVertexArray(c, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0), 0);
             m_gld.glrTovikRenderNoop();
         },
         {}},
    };
    gfxtest::RecordingStateProcessor& rec = Record();
    for (const Case& cs : cases)
    {
        SCOPED_TRACE(cs.name);
        cs.draw();
        EXPECT_EQ(Primitives(rec), cs.drawn);
    }
}

// The polygon kinds set both faces' fill mode from the low two bits of the mode word (0 point,
// 1 wireframe, 2 solid, 3 as they are), also when too few vertices draw nothing, and set solid
// again after drawing.
TEST_P(RenderTest, ThePolygonKindsSetTheirFillModesAndReturnToSolid)
{
    struct Case
    {
        unsigned int mode;
        int n;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0,
         3,
         {"SetFrontfaceFillMode(2)", "SetBackfaceFillMode(2)", "SetFrontfaceFillMode(0)",
          "SetBackfaceFillMode(0)"}},
        {1,
         3,
         {"SetFrontfaceFillMode(1)", "SetBackfaceFillMode(1)", "SetFrontfaceFillMode(0)",
          "SetBackfaceFillMode(0)"}},
        {6,
         3,
         {"SetFrontfaceFillMode(0)", "SetBackfaceFillMode(0)", "SetFrontfaceFillMode(0)",
          "SetBackfaceFillMode(0)"}},
        {3, 3, {"SetFrontfaceFillMode(0)", "SetBackfaceFillMode(0)"}},
        {1, 2, {"SetFrontfaceFillMode(1)", "SetBackfaceFillMode(1)"}},
        {3, 2, {}},
    };
    gfxtest::RecordingStateProcessor& rec = Record();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", " << c.n << " records");
        rec.log.events.clear();
        m_gld.glrTovikRenderTriangles(m_drawing, m_vertices.data(), c.n, c.mode);
        EXPECT_EQ(rec.log.StartingAny({"SetFrontfaceFillMode", "SetBackfaceFillMode"}), c.calls);
    }
    // Points, lines and line strips leave the fill modes alone.
    rec.log.events.clear();
    m_gld.glrTovikRenderPoints(m_drawing, m_vertices.data(), 2);
    m_gld.glrTovikRenderLines(m_drawing, m_vertices.data(), 2);
    m_gld.glrTovikRenderLineStrip(m_drawing, m_vertices.data(), 2, 0);
    EXPECT_EQ(rec.log.Count("SetFrontfaceFillMode") + rec.log.Count("SetBackfaceFillMode"), 0u);
}

// With a shade model other than smooth, each quad's colour is its fourth vertex's and each quad
// strip pair's its second vertex's, copied into the host's array; smooth ones are copied as they
// are.
TEST_P(RenderTest, FlatQuadsTakeTheColourOfTheirProvokingVertex)
{
    for (const uint32_t model : {kGLDShadeSmooth, kGLDShadeFlat})
    {
        SCOPED_TRACE(model);
        m_hostState.shadeModel = model;
        const bool flat = model == kGLDShadeFlat;
        std::vector<GLDVertex> quads = Numbered(8);
        m_gld.glrTovikRenderQuads(m_drawing, quads.data(), 8, 2);
        for (uint32_t q = 0; q < 2; ++q)
        {
            EXPECT_EQ(quads[4 * q + 2].color[0], 4 * q + (flat ? 3.5f : 2.5f));
            EXPECT_EQ(
                DrawnRed(m_drawing->hw.dataBufferManager->current->firstVertex - 8 + 4 * q + 2),
                4 * q + (flat ? 3.5f : 2.5f));
            EXPECT_EQ(quads[4 * q + 3].color[0], 4 * q + 3.5f);
        }
        std::vector<GLDVertex> strip = Numbered(4);
        m_gld.glrTovikRenderQuadStrip(m_drawing, strip.data(), 4, 2);
        EXPECT_EQ(strip[0].color[0], flat ? 1.5f : 0.5f);
        EXPECT_EQ(strip[2].color[0], flat ? 3.5f : 2.5f);
        EXPECT_EQ(strip[1].color[0], 1.5f);
    }
}

// The offset renderers: a point for every flagged vertex that is not excluded; the edges that
// start at a flagged vertex as line strips (flags 1, 1, 0, 1 give 0-1-2 and 3-0), a loop flagged
// all round as one loop; the flat forms with the provoking vertex's colour.
TEST_P(RenderTest, TheOffsetRenderersFollowTheEdgeFlags)
{
    GLDContextRec* c = m_drawing;
    std::vector<GLDVertex> loop = Numbered(4);
    loop[2].edgeFlag = 0;
    std::vector<const GLDVertex*> loopPointers;
    for (const GLDVertex& vertex : loop)
    {
        loopPointers.push_back(&vertex);
    }
    std::vector<GLDVertex> points = Numbered(4);
    points[1].edgeFlag = 0;
    points[2].excluded = 1;
    std::vector<const GLDVertex*> pointPointers = {&points[0], &points[1], &points[2], &points[3]};
    std::vector<GLDVertex> whole = Numbered(3);
    std::vector<const GLDVertex*> wholePointers = {&whole[0], &whole[1], &whole[2]};
    const GLDVertex& provoking = m_vertices[40];
    struct Case
    {
        const char* name;
        std::function<void()> draw;
        std::vector<Drawn> drawn;
        bool provokingColour;
    };
    const Case cases[] = {
        {"smooth line loop",
         [&] { m_gld.glrTovikRenderSmoothLineLoopOffset(c, loop.data(), 4, 0); },
         {{4, {0, 1, 2}}, {4, {3, 0}}},
         false},
        {"smooth line loop by pointer",
         [&] { m_gld.glrTovikRenderSmoothLineLoopOffsetPtr(c, loopPointers.data(), 4, 0); },
         {{4, {0, 1, 2}}, {4, {3, 0}}},
         false},
        {"flat line loop",
         [&] { m_gld.glrTovikRenderFlatLineLoopOffset(c, &provoking, loop.data(), 4, 0); },
         {{4, {0, 1, 2}}, {4, {3, 0}}},
         true},
        {"flat line loop by pointer",
         [&]
         { m_gld.glrTovikRenderFlatLineLoopOffsetPtr(c, &provoking, loopPointers.data(), 4, 0); },
         {{4, {0, 1, 2}}, {4, {3, 0}}},
         true},
        {"a loop flagged all round",
         [&] { m_gld.glrTovikRenderSmoothLineLoopOffset(c, whole.data(), 3, 0); },
         {{4, {0, 1, 2, 0}}},
         false},
        {"a loop flagged all round by pointer",
         [&] { m_gld.glrTovikRenderSmoothLineLoopOffsetPtr(c, wholePointers.data(), 3, 0); },
         {{4, {0, 1, 2, 0}}},
         false},
        {"smooth points",
         [&] { m_gld.glrTovikRenderSmoothPointsOffset(c, points.data(), 4); },
         {{0, {0}}, {0, {3}}},
         false},
        {"smooth points by pointer",
         [&] { m_gld.glrTovikRenderSmoothPointsOffsetPtr(c, pointPointers.data(), 4); },
         {{0, {0}}, {0, {3}}},
         false},
        {"flat points",
         [&] { m_gld.glrTovikRenderFlatPointsOffset(c, &provoking, points.data(), 4); },
         {{0, {0}}, {0, {3}}},
         true},
        {"flat points by pointer",
         [&] { m_gld.glrTovikRenderFlatPointsOffsetPtr(c, &provoking, pointPointers.data(), 4); },
         {{0, {0}}, {0, {3}}},
         true},
    };
    gfxtest::RecordingStateProcessor& rec = Record();
    for (const Case& cs : cases)
    {
        SCOPED_TRACE(cs.name);
        cs.draw();
        const uint32_t next = m_drawing->hw.dataBufferManager->current->firstVertex;
        const uint32_t last = next - 1;
        EXPECT_EQ(DrawnRed(last),
                  cs.provokingColour ? 40.5f : cs.drawn.back().vertices.back() + 0.5f);
        EXPECT_EQ(Primitives(rec), cs.drawn);
    }
}

// List kinds that do not fit a vertex buffer are drawn in pieces that fit, cut at primitive
// boundaries, each from a fresh buffer; connected kinds that do not fit are not drawn. The
// buffers hold 24 vertices of the layout.
TEST_P(RenderTest, BatchesAroundTheBufferCapacity)
{
    struct Case
    {
        const char* name;
        std::function<void()> draw;
        std::vector<Drawn> drawn;
    };
    GLDContextRec* c = m_drawing;
    const GLDVertex* v = m_vertices.data();
    GLDVertex* mutableV = m_vertices.data();
    const GLDVertex** p = m_pointers.data();
    const Case cases[] = {
        {"triangles 21", [&] { m_gld.glrTovikRenderTriangles(c, v, 21, 2); }, {{10, Range(0, 21)}}},
        {"triangles 24", [&] { m_gld.glrTovikRenderTriangles(c, v, 24, 2); }, {{10, Range(0, 24)}}},
        {"triangles 26", [&] { m_gld.glrTovikRenderTriangles(c, v, 26, 2); }, {{10, Range(0, 24)}}},
        {"triangles 27",
         [&] { m_gld.glrTovikRenderTriangles(c, v, 27, 2); },
         {{10, Range(0, 24)}, {10, Range(24, 3)}}},
        {"triangles 51",
         [&] { m_gld.glrTovikRenderTriangles(c, v, 51, 2); },
         {{10, Range(0, 24)}, {10, Range(24, 24)}, {10, Range(48, 3)}}},
        {"points 25",
         [&] { m_gld.glrTovikRenderPoints(c, v, 25); },
         {{0, Range(0, 24)}, {0, Range(24, 1)}}},
        {"points by pointer 25",
         [&] { m_gld.glrTovikRenderPointsPtr(c, p, 25); },
         {{0, Range(0, 24)}, {0, Range(24, 1)}}},
        {"lines 27",
         [&] { m_gld.glrTovikRenderLines(c, v, 27); },
         {{2, Range(0, 24)}, {2, Range(24, 2)}}},
        {"quads 28",
         [&] { m_gld.glrTovikRenderQuads(c, mutableV, 28, 2); },
         {{15, Range(0, 4)},
          {15, Range(4, 4)},
          {15, Range(8, 4)},
          {15, Range(12, 4)},
          {15, Range(16, 4)},
          {15, Range(20, 4)},
          {15, Range(24, 4)}}},
        {"line strip 24", [&] { m_gld.glrTovikRenderLineStrip(c, v, 24, 0); }, {{4, Range(0, 24)}}},
        {"line strip 25", [&] { m_gld.glrTovikRenderLineStrip(c, v, 25, 0); }, {}},
        {"line loop 24", [&] { m_gld.glrTovikRenderLineLoop(c, v, 24, 0); }, {}},
        {"triangle strip 25", [&] { m_gld.glrTovikRenderTriangleStrip(c, v, 25, 2); }, {}},
        {"triangle fan 24", [&] { m_gld.glrTovikRenderTriangleFan(c, v, v, 24, 2); }, {}},
        {"polygon 25", [&] { m_gld.glrTovikRenderPolygon(c, v, 25, 2); }, {}},
        {"quad strip 26", [&] { m_gld.glrTovikRenderQuadStrip(c, mutableV, 26, 2); }, {}},
    };
    gfxtest::RecordingStateProcessor& rec = Record();
    for (const uint32_t offset : {0u, 5u})
    {
        ASSERT_TRUE(
            PlatformKernel::SetVertexBufferConfig(kServiceBase, 64 + 24 * kVertexBytes, offset));
        for (const Case& cs : cases)
        {
            SCOPED_TRACE(::testing::Message() << cs.name << ", buffer at " << offset);
            // Each batch starts in a fresh buffer.
            GetNewVertexBufferFromKernel(m_drawing->hw.dataBufferManager, m_drawing, kVertexBytes);
            cs.draw();
            EXPECT_EQ(Primitives(rec), cs.drawn);
        }
    }
}

// No vertex space is handed out, and nothing drawn, without a vertex size, when the kernel
// refuses a vertex buffer, or when it gives one too small to hold anything.
TEST_P(RenderTest, NothingIsDrawnWithoutVertexSpace)
{
    gfxtest::RecordingStateProcessor& rec = Record();
    m_drawing->hw.vertexSize = 0;
    m_gld.glrTovikRenderTriangles(m_drawing, m_vertices.data(), 3, 2);
    EXPECT_EQ(Primitives(rec), std::vector<Drawn>{});
    m_drawing->hw.vertexSize = kVertexBytes;

    PlatformKernel::FailMethod(kGfxConnectionContext, kGfxContextMethodNewVertexBuffer, 1, 5);
    m_gld.glrTovikRenderPoints(m_drawing, m_vertices.data(), 3);
    EXPECT_EQ(Primitives(rec), std::vector<Drawn>{});

    ASSERT_TRUE(PlatformKernel::SetVertexBufferConfig(kServiceBase, 40, 0));
    m_gld.glrTovikRenderPoints(m_drawing, m_vertices.data(), 3);
    EXPECT_EQ(Primitives(rec), std::vector<Drawn>{});

    ASSERT_TRUE(PlatformKernel::SetVertexBufferConfig(kServiceBase, 4096, 0));
    m_gld.glrTovikRenderPoints(m_drawing, m_vertices.data(), 3);
    EXPECT_EQ(Primitives(rec), (std::vector<Drawn>{{0, {0, 1, 2}}}));
}

// A command buffer's bytes with every kernel object its tokens name given as the order in which
// the object was first named (from 1): the kernel's ids count on across the tests of a process.
std::vector<uint8_t> WithObjectsInOrder(const PlatformKernel::SubmittedBuffer& buffer,
                                        std::map<uint32_t, uint32_t>& order)
{
    std::vector<uint8_t> bytes = buffer.bytes;
    for (const PlatformKernel::SubmittedToken& token : buffer.tokens)
    {
        for (uint32_t k = 0; k <= token.payloadWords; ++k)
        {
            const size_t at = size_t{token.offset} + 4 * size_t{k};
            uint32_t word = 0;
            if (at + 4 > bytes.size())
            {
                break;
            }
            std::memcpy(&word, bytes.data() + at, 4);
            for (const uint32_t id : token.objects)
            {
                if (word == id)
                {
                    word = order.emplace(id, static_cast<uint32_t>(order.size() + 1)).first->second;
                    std::memcpy(bytes.data() + at, &word, 4);
                    break;
                }
            }
        }
    }
    return bytes;
}

// Every byte the renderers write, pinned: in four layouts (the primary colour alone; the colour
// and two coordinate sets; the secondary colour and two further attributes; the edge flag, a
// widened attribute and three coordinate sets, an 84-byte vertex), each renderer draws a fixed
// run on the context's own state processor, with vertex buffers small enough that the longest
// batches are cut. The hashes of every command buffer the kernel took back and of every vertex
// buffer, after each draw, must be those recorded from the loaders that wrote one element at a
// time: a faster way of writing vertices or commands may not change a byte. The kernel objects
// the command buffers name are hashed as the order in which they were first named, as their ids
// depend on what the process made before. (A change meant to alter what is written records the
// hashes anew.)
TEST_P(RenderTest, TheBytesWrittenAreTheRecordedOnes)
{
    struct Layout
    {
        uint16_t mask;
        uint64_t commands;
        uint64_t vertices;
    };
    const Layout layouts[] = {{0x0100, 0xC59785B2F8D0F62Aull, 0x45B8E35522668804ull},
                              {0x0103, 0x42660A797505C2D7ull, 0x022DD1B207C1F84Full},
                              {0x0E00, 0xC8821E895A6E8395ull, 0x15C39B35CE75674Bull},
                              {0x2483, 0xBAA1F4DD8B12888Full, 0xED32A6BD7A1A84B2ull}};
    std::vector<GLDVertex> vertices = Numbered(300);
    std::vector<const GLDVertex*> pointers;
    for (uint32_t i = 0; i < vertices.size(); ++i)
    {
        pointers.push_back(&vertices[(i * 7) % vertices.size()]);
    }
    GLDContextRec* c = m_drawing;
    GLDVertex* v = vertices.data();
    const GLDVertex** p = pointers.data();
    const std::function<void()> draws[] = {
        [&] { m_gld.glrTovikRenderTriangles(c, v, 300, 2); },
        [&] { m_gld.glrTovikRenderTriangles(c, v + 5, 7, 0); },
        [&] { m_gld.glrTovikRenderPoints(c, v, 13); },
        [&] { m_gld.glrTovikRenderPointsPtr(c, p, 40); },
        [&] { m_gld.glrTovikRenderLines(c, v + 1, 31); },
        [&] { m_gld.glrTovikRenderLineStrip(c, v, 17, 0); },
        [&] { m_gld.glrTovikRenderLineLoop(c, v + 2, 9, 0); },
        [&] { m_gld.glrTovikRenderTriangleStrip(c, v, 20, 1); },
        [&] { m_gld.glrTovikRenderTriangleFan(c, v + 9, v + 3, 11, 2); },
        [&] { m_gld.glrTovikRenderPolygonPtr(c, p, 6, 2); },
        [&] { m_gld.glrTovikRenderQuads(c, v, 40, 2); },
        [&] { m_gld.glrTovikRenderQuadStrip(c, v, 22, 2); },
        [&] { m_gld.glrTovikRenderTriangles(c, v, 150, 2); },
    };
    ASSERT_TRUE(PlatformKernel::SetVertexBufferConfig(kServiceBase, 64 + 8192, 3));
    const auto add = [](uint64_t& hash, const uint8_t* bytes, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            hash = (hash ^ bytes[i]) * 0x100000001B3ull; // FNV-1a
        }
    };
    for (const Layout& layout : layouts)
    {
        SCOPED_TRACE(::testing::Message() << "mask 0x" << std::hex << layout.mask);
        UseLayout(layout.mask);
        std::map<uint32_t, uint32_t> objects;
        uint64_t commands = 0xCBF29CE484222325ull;
        uint64_t written = 0xCBF29CE484222325ull;
        for (const std::function<void()>& draw : draws)
        {
            draw();
            m_gld.gldFlush(c);
            for (const PlatformKernel::SubmittedBuffer& buffer : PlatformKernel::SubmittedBuffers())
            {
                const std::vector<uint8_t> bytes = WithObjectsInOrder(buffer, objects);
                add(commands, bytes.data(), bytes.size());
            }
            PlatformKernel::ClearSubmittedBuffers();
            for (const PlatformKernel::VertexBufferInfo& buffer : VertexBuffers())
            {
                add(written, buffer.address, buffer.size);
            }
        }
        EXPECT_EQ(commands, layout.commands) << "0x" << std::hex << commands;
        EXPECT_EQ(written, layout.vertices) << "0x" << std::hex << written;
    }
}

// The polygon settings run the pending state callback once, unless they are the immediate-mode
// path's already.
TEST_P(RenderTest, PolygonSettingsRunThePendingCallbackOnce)
{
    static int runs = 0;
    runs = 0;
    EXPECT_EQ(m_drawing->polygonSettingsKind, 3u);
    m_drawing->pendingStateCallback = [](GLDContextRec*) { ++runs; };
    m_gld.glrUpdatePolygonSettings(m_drawing);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(m_drawing->pendingStateCallback, nullptr);
    EXPECT_EQ(m_drawing->polygonSettingsKind, 2u);
    m_drawing->pendingStateCallback = [](GLDContextRec*) { ++runs; };
    m_gld.glrUpdatePolygonSettings(m_drawing);
    EXPECT_EQ(runs, 1) << "kind 2 already";
    m_drawing->pendingStateCallback = nullptr;
}
} // namespace
