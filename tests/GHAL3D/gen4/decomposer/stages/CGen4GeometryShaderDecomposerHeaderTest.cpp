// Tests of the geometry output vertex header and the primitive ID: the header values on the
// LIR evaluator (the render-target array index clamp, the unclamped viewport index, the
// position forms with a negative w, the pass-through kernel's copy of input vertex e - 1's
// header), and the sequences of the clip flags and of the primitive-ID operations.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"
#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/GeometryStageProbe.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/StageSymbolTables.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
namespace ir = gfxtest::ir;
namespace gsreg = lirtest::gsreg;

namespace
{
// Each test builds a small geometry shader in IR, creates a decomposer over it and has one or more
// of its routines append LIR to a list. Most tests then build a graph from that list, preload
// registers with chosen values, run it on the evaluator and compare single lanes of the result
// registers; a few look only at return values, instruction counts or operands. SHeader bundles
// these steps for the vertex-header tests, and its order matters: the header must be created and
// the inputs loaded before Run, and lanes read after it. A RETVAL of 1 is success throughout, and
// 2 is the result expected where an operation is refused.
typedef CGen4GeometryShaderDecomposer GS;
typedef lirtest::TGeometryProbe<CGen4_5GeometryShaderDecomposer> Probe;

uint32_t Bits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// The inverse of Bits. Tests that compare through it compare float values, not patterns, so a lane
// holding -0.0f (0x80000000) also matches an expected 0.
float Float(uint32_t u)
{
    float f = 0;
    std::memcpy(&f, &u, 4);
    return f;
}

// A family-6 geometry decomposer (an application shader: handle 5) over the shader.
struct SHeader
{
    gfxtest::FakeGhalInterface ghal;
    lirtest::SGeometrySymbolTable table;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    lirtest::SProbeScript probe;
    // Stays null until Create fills it. The constructor cannot stop a test, so tests check this
    // pointer before they use it.
    GS* d = nullptr;
    lirtest::BuiltGraph b;
    lirtest::CLIREvaluator e{4};

    // Only bits 0x08 and 0x10 of wa17 are looked at, and each becomes one setting of the fake
    // interface: 0x18 turns both on, the default 0 turns both off.
    explicit SHeader(const ir::SGeometryDecls& decls, unsigned int handle = 5,
                     unsigned int wa17 = 0)
        : shader({}, decls)
    {
        // Both settings are in place before Create, so the decomposer sees them however early it
        // reads them.
        ghal.Set(17, 0x08, (wa17 & 0x08) != 0);
        ghal.Set(17, 0x10, (wa17 & 0x10) != 0);
        key.GeometryShaderHandle = handle;
        // EXPECT and not ASSERT, because a fatal googletest assertion returns from its function
        // and cannot be used in a constructor.
        EXPECT_EQ(Probe::Create(ghal.GlobalData(), PLATFORM{10, 6, 6}, 4, shader.shader, nullptr,
                                &key, table.table, false, false, probe, d),
                  1u);
    }
    // The destructor body runs before any member is destroyed, so the decomposer goes while the
    // table, key, probe script and shader it was created with still exist.
    ~SHeader() { GS::Delete(d); }

    // Output register r holds the four values.
    void Output(unsigned int r, std::vector<uint32_t> v)
    {
        // The vector must have at least four entries, since they are read without a check. The
        // upper four lanes are zeroed.
        e.SetRegister(gsreg::Output(r), {v[0], v[1], v[2], v[3], 0, 0, 0, 0});
    }
    // A failed ASSERT in here leaves only Run, not the calling test, which then goes on to its
    // lane comparisons; the first reported failure is the one to read.
    void Run()
    {
        b.Build();
        ASSERT_EQ(b.result, 1u);
        ASSERT_TRUE(e.Run(*b.graph)) << e.Error() << "\n" << lirtest::DumpList(*b.list.get());
    }
    // Returns the raw word; wrap it in Float for a lane that holds a float.
    uint32_t Lane(unsigned int reg, unsigned int lane) const { return e.Lanes(reg)[lane]; }

    // As the last member it is initialized after all the others, just before the constructor body
    // passes it to Create.
    ir::SBuiltGeometryShader shader;
};
} // namespace

// Loads an index that is negative, too large, in range or exactly at the limit and reads it back
// from the header's low row. No work-around bit is set, so the same runs also check the plain
// position form.
TEST(CGen4GeometryShaderDecomposerHeader, TheRenderTargetArrayIndexIsClampedTheViewportIsNot)
{
    struct SCase
    {
        // Signed on purpose: -5 is 0xFFFFFFFB as a word, and an unsigned clamp would turn it into
        // 2047 instead of the expected 0.
        int32_t index;
        uint32_t expected;
    };
    for (const SCase& c : {SCase{-5, 0}, SCase{3000, 2047}, SCase{7, 7}, SCase{2047, 2047}})
    {
        SCOPED_TRACE(c.index);
        // The masks put each index in a different component: 0x2 is y, so the array index is
        // loaded into lane 1 of output 2, and 0x4 is z, so the viewport index is loaded into lane
        // 2 of output 3.
        SHeader h(ir::SGeometryDecls()
                      .Output(0, SHADER_USAGE_POSITION)
                      .Output(2, SHADER_USAGE_RENDER_TARGET_ARRAY_INDEX, SHADER_MASK(0x2))
                      .Output(3, SHADER_USAGE_VIEWPORT_ARRAY_INDEX, SHADER_MASK(0x4)));
        ASSERT_NE(h.d, nullptr);
        ASSERT_EQ(h.d->CreateVertexHeader(h.b.list.get(), 0), 1u);
        h.Output(0, {Bits(2), Bits(4), Bits(6), Bits(2)});
        h.Output(2, {0, uint32_t(c.index), 0, 0});
        // The viewport value has the opposite sign and three times the size of the array index,
        // giving 15, -9000, -21 and -6141. A clamp applied to it, or a mix-up of the two sources,
        // would therefore show.
        h.Output(3, {0, 0, uint32_t(-3 * c.index), 0});
        // InverseW is not called in this test, so the register the header code multiplies by is
        // loaded by hand. It matches w = 2 in output 0: (2, 4, 6) times 0.5 gives the expected (1,
        // 2, 3).
        h.e.SetRegister(gsreg::kInverseW, {Bits(0.5f), Bits(0.5f), Bits(0.5f), Bits(0.5f)});
        h.Run();
        EXPECT_EQ(h.Lane(gsreg::kVertexURBHeaderLO, 1), c.expected);
        EXPECT_EQ(h.Lane(gsreg::kVertexURBHeaderLO, 2), uint32_t(-3 * c.index));
        // Form A: x, y, z times 1/w, then 1/w.
        EXPECT_EQ(Float(h.Lane(gsreg::kVertexURBHeaderHI, 0)), 1.0f);
        EXPECT_EQ(Float(h.Lane(gsreg::kVertexURBHeaderHI, 1)), 2.0f);
        EXPECT_EQ(Float(h.Lane(gsreg::kVertexURBHeaderHI, 2)), 3.0f);
        EXPECT_EQ(Float(h.Lane(gsreg::kVertexURBHeaderHI, 3)), 0.5f);
        // No clip or cull distance is declared, so creating the header must record no register for
        // them.
        EXPECT_EQ(h.d->GetNumClipCullRegisters(), 0u);
    }
}

// Setting 0x10 selects form B: for a negative w it zeroes x, y and z but keeps 1/w. Setting 0x08
// selects form C, which zeroes all four lanes and raises bit 7 of the header's clip flags. With a
// positive w both give the same row as form A.
TEST(CGen4GeometryShaderDecomposerHeader, FormsBAndCWithANegativeW)
{
    struct SCase
    {
        unsigned int wa;
        float w;
        // Expected lanes of the header's high row: x, y and z after the division, then 1/w.
        std::vector<float> hi;
        // Whether bit 7 must be set in lane 3 of the low row.
        bool flag;
    };
    const SCase cases[] = {
        {0x10, -2.0f, {0, 0, 0, -0.5f}, false}, {0x10, 2.0f, {2, 4, 6, 0.5f}, false},
        {0x08, -2.0f, {0, 0, 0, 0}, true},      {0x08, 2.0f, {2, 4, 6, 0.5f}, false},
        {0x18, -2.0f, {0, 0, 0, 0}, true}, // form C wins
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.wa << " " << c.w);
        SHeader h(ir::SGeometryDecls().Output(0, SHADER_USAGE_POSITION), 5, c.wa);
        ASSERT_NE(h.d, nullptr);
        ASSERT_EQ(h.d->CreateVertexHeader(h.b.list.get(), 0), 1u);
        const float inv = 1.0f / c.w;
        // Scaling by w makes the quotients 2, 4 and 6 for either sign. With w = -2 the register
        // holds (-4, -8, -12, -2), so without the special treatment the row would be (2, 4, 6,
        // -0.5), which differs from the expected rows of both forms.
        h.Output(0, {Bits(2 * c.w), Bits(4 * c.w), Bits(6 * c.w), Bits(c.w)});
        h.e.SetRegister(gsreg::kInverseW, {Bits(inv), Bits(inv), Bits(inv), Bits(inv)});
        // The prolog leaves the header's clip flags 0; a stale bit 7 is cleared again.
        h.e.SetRegister(gsreg::kVertexURBHeaderLO, {0, 0, 0, 0x80});
        h.Run();
        for (unsigned int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(Float(h.Lane(gsreg::kVertexURBHeaderHI, k)), c.hi[k]) << k;
        }
        // Bit 7 is compared only when form C is on. For form B alone the preset 0x80 is not looked
        // at.
        if ((c.wa & 0x08) != 0)
        {
            EXPECT_EQ(h.Lane(gsreg::kVertexURBHeaderLO, 3) & 0x80, c.flag ? 0x80u : 0u);
        }
    }
}

// DecomposeFunction has to run first, because it counts the emits, and that count e picks the
// input vertex whose header is copied. Its output goes to a scratch list, so that the evaluated
// graph holds the header code alone.
TEST(CGen4GeometryShaderDecomposerHeader, AKernelWithoutAShaderCopiesTheInputVertexHeader)
{
    // Both handle values must lead to the copying path, in contrast to the handle 5 that SHeader
    // uses by default.
    for (unsigned int handle : {0u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(handle);
        ir::SBuiltGeometryShader s({ir::Bare(SHADER_OPCODE_EMIT), ir::Bare(SHADER_OPCODE_EMIT)},
                                   ir::SGeometryDecls().Topology(2).MaxVertices(2));
        lirtest::SGeometrySymbolTable t;
        SGen4GeometryShaderKernelProgramCacheKey key{};
        key.GeometryShaderHandle = handle;
        lirtest::SProbeScript probe;
        GS* d = nullptr;
        ASSERT_EQ(Probe::Create(nullptr, PLATFORM{10, 6, 6}, 4, s.shader, nullptr, &key, t.table,
                                false, false, probe, d),
                  1u);
        // Two emits counted: the header of input vertex 1 is passed on.
        lirtest::LIRList scratch;
        ASSERT_EQ(d->DecomposeFunction(s.main, scratch.get()), 1u);
        ASSERT_EQ(d->GetEmittedVertexCount(), 2u);
        lirtest::BuiltGraph b;
        ASSERT_EQ(d->CreateVertexHeader(b.list.get(), 0), 1u);
        b.Build();
        lirtest::CLIREvaluator e(4);
        // Vertex 0 gets a different pattern as a decoy: a copy from the wrong vertex would deliver
        // 1 where 9 and 6 are expected.
        e.SetRegister(gsreg::VertexShaderVertexHeader(0), {1, 1, 1, 1, 0, 0, 0, 0});
        e.SetRegister(gsreg::VertexShaderVertexHeader(1), {9, 8, 7, 6, 0, 0, 0, 0});
        // The second row of the input header follows in the next register and must land in the
        // high row, so lane 1 there is 4.
        e.SetRegister(gsreg::VertexShaderVertexHeader(1) + 1, {5, 4, 3, 2, 0, 0, 0, 0});
        ASSERT_TRUE(e.Run(*b.graph)) << e.Error();
        EXPECT_EQ(e.Lanes(gsreg::kVertexURBHeaderLO)[0], 9u);
        EXPECT_EQ(e.Lanes(gsreg::kVertexURBHeaderLO)[3], 6u);
        EXPECT_EQ(e.Lanes(gsreg::kVertexURBHeaderHI)[1], 4u);
        GS::Delete(d);
    }
}

// Each recorded register owns four flag bits in the order of recording, one per component, and
// only components in its mask count. For the third case, y and z of register 4 are negative and
// give 0x06, x of register 6 gives 0x10, together 0x16.
TEST(CGen4GeometryShaderDecomposerHeader, ClipAndCullDistancesSetTheirFlagBits)
{
    struct SCase
    {
        // All four lanes of the register are given, also the undeclared ones: the -9 and -5 values
        // in the first case must leave the flags at 0.
        std::vector<float> r4;
        std::vector<float> r6;
        uint32_t flags;
    };
    // Register 4 carries x, y, z, register 6 x: bits 0-2 and 4 can be set, nothing else; a
    // distance of exactly 0 sets no bit, a negative one its bit.
    const SCase cases[] = {
        {{1, 2, 3, -9}, {1, -5, -5, -5}, 0x00},
        {{-0.5f, 0, 2, 4}, {0, 1, 1, 1}, 0x01},
        {{0, -1, -0.5f, 0}, {-0.5f, 3, 3, 3}, 0x16},
        {{-1, -1, -1, -1}, {-1, -1, -1, -1}, 0x17},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.flags);
        SHeader h(ir::SGeometryDecls()
                      .Output(0, SHADER_USAGE_POSITION)
                      .Output(4, SHADER_USAGE_CLIP_DISTANCE, SHADER_MASK(0x7))
                      .Output(6, SHADER_USAGE_CULL_DISTANCE, SHADER_MASK(0x1)));
        ASSERT_NE(h.d, nullptr);
        ASSERT_EQ(h.d->CreateVertexHeader(h.b.list.get(), 0), 1u);
        // CreateVertexHeader also records which registers carry distances and with which masks, so
        // these getters are read after it.
        EXPECT_EQ(h.d->GetNumClipCullRegisters(), 2u);
        EXPECT_EQ(h.d->GetClipCullRegister(0), 4u);
        EXPECT_EQ(h.d->GetClipCullMask(0), 0x7u);
        EXPECT_EQ(h.d->GetClipCullRegister(1), 6u);
        EXPECT_EQ(h.d->GetClipCullMask(1), 0x1u);
        h.Output(0, {Bits(1), Bits(1), Bits(1), Bits(1)});
        h.Output(4, {Bits(c.r4[0]), Bits(c.r4[1]), Bits(c.r4[2]), Bits(c.r4[3])});
        h.Output(6, {Bits(c.r6[0]), Bits(c.r6[1]), Bits(c.r6[2]), Bits(c.r6[3])});
        h.Run();
        EXPECT_EQ(h.Lane(gsreg::kVertexURBHeaderLO, 3), c.flags);
    }
    {
        // One register: its distances alone.
        SHeader h(ir::SGeometryDecls()
                      .Output(0, SHADER_USAGE_POSITION)
                      .Output(5, SHADER_USAGE_CLIP_DISTANCE, SHADER_MASK(0xA)));
        // Mask 0xA selects y and w, so with all four lanes negative only bits 1 and 3 may be set.
        ASSERT_EQ(h.d->CreateVertexHeader(h.b.list.get(), 0), 1u);
        h.Output(0, {Bits(1), Bits(1), Bits(1), Bits(1)});
        h.Output(5, {Bits(-1), Bits(-1), Bits(-1), Bits(-1)});
        // This register is filled with negative values beforehand, so that code reading it without
        // having written it could show up as bits beyond 0xA.
        h.e.SetRegister(gsreg::S(1, 0), {Bits(-1), Bits(-1), Bits(-1), Bits(-1), 0, 0, 0, 0});
        h.Run();
        EXPECT_EQ(h.Lane(gsreg::kVertexURBHeaderLO, 3), 0xAu);
    }
    {
        SHeader h(ir::SGeometryDecls()
                      .Output(1, SHADER_USAGE_CLIP_DISTANCE)
                      .Output(2, SHADER_USAGE_CLIP_DISTANCE)
                      .Output(3, SHADER_USAGE_CULL_DISTANCE));
        ASSERT_NE(h.d, nullptr);
        // Three registers with distances are refused with 2, while the blocks above succeed with
        // two and with one.
        EXPECT_EQ(h.d->CreateVertexHeader(h.b.list.get(), 0), 2u);
    }
}

// Pins the length of the sequence for each input primitive and flag. Anyone who changes a sequence
// in OutputPrimitiveID must update the count here and check the values in ThePrimitiveIdValues.
TEST(CGen4GeometryShaderDecomposerHeader, ThePrimitiveIdByInputPrimitive)
{
    struct SCase
    {
        unsigned int input;
        bool passThrough;
        bool workaround;
        RETVAL result;
        // For the refused inputs 5 and 6 this is 0: nothing may have been appended when the call
        // returns 2.
        unsigned int instructions;
    };
    const SCase cases[] = {
        {0, false, false, 1, 1}, {1, false, false, 1, 1}, {2, false, false, 1, 8},
        {2, true, false, 1, 2},  {3, false, false, 1, 1}, {3, false, true, 1, 7},
        {4, false, false, 1, 2}, {5, false, false, 2, 0}, {6, false, false, 2, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.input << c.passThrough << c.workaround);
        ir::SBuiltGeometryShader s({}, ir::SGeometryDecls().Input(c.input));
        lirtest::SGeometrySymbolTable t;
        SGen4GeometryShaderKernelProgramCacheKey key{};
        key.NonOrthogonalState.SetPassThroughPrimitiveIdEnable(c.passThrough);
        key.NonOrthogonalState.SetLineStripAdjPrimIDWorkaroundEnable(c.workaround);
        GS* d = nullptr;
        // These tests use the real decomposer, without a probe, since the instructions themselves
        // are what is counted.
        ASSERT_EQ(GS::Create(nullptr, PLATFORM{10, 6, 6}, 4, s.shader, nullptr, &key, t.table,
                             false, false, d),
                  1u);
        lirtest::LIRList lir;
        EXPECT_EQ(d->OutputPrimitiveID(lir.get()), c.result);
        EXPECT_EQ(lir.size(), c.instructions);
        GS::Delete(d);
    }
}

// The primitive ID on the evaluator: input vertex i delivers 100 + i, the thread header's z
// the topology, the primitive-ID buffer its value.
static uint32_t RunPrimitiveId(unsigned int input, bool passThrough, bool workaround,
                               uint32_t topology, uint32_t buffer, std::vector<uint32_t> ids = {})
{
    ir::SBuiltGeometryShader s({}, ir::SGeometryDecls().Input(input));
    lirtest::SGeometrySymbolTable t;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    key.NonOrthogonalState.SetPassThroughPrimitiveIdEnable(passThrough);
    key.NonOrthogonalState.SetLineStripAdjPrimIDWorkaroundEnable(workaround);
    GS* d = nullptr;
    // The helper returns a value, so fatal assertions cannot be used in it.
    EXPECT_EQ(GS::Create(nullptr, PLATFORM{10, 6, 6}, 4, s.shader, nullptr, &key, t.table, false,
                         false, d),
              1u);
    lirtest::BuiltGraph b;
    EXPECT_EQ(d->OutputPrimitiveID(b.list.get()), 1u);
    // The decomposer is deleted before the graph is built; from here on only the list in b is
    // needed.
    GS::Delete(d);
    b.Build();
    lirtest::CLIREvaluator e(4);
    for (unsigned int i = 0; i < 6; ++i)
    {
        // Vertices that ids does not cover keep their default: with {0, 7, 3}, vertices 3 to 5
        // still deliver 103 to 105.
        const uint32_t id = i < ids.size() ? ids[i] : 100 + i;
        e.SetRegister(gsreg::InputPrimitiveId(i), {id, id, id, id, 0, 0, 0, 0});
    }
    e.SetRegister(gsreg::kPayloadR0, {0, 0, topology, 0, 0, 0, 0, 0});
    e.SetPrimitiveIdBuffer(buffer);
    EXPECT_TRUE(e.Run(*b.graph)) << e.Error() << "\n" << lirtest::DumpList(*b.list.get());
    return e.Lanes(gsreg::kPrimitiveId)[0];
}

TEST(CGen4GeometryShaderDecomposerHeader, ThePrimitiveIdValues)
{
    // With the default IDs the result names the vertex it came from: 100 means vertex 0, 101
    // vertex 1.
    EXPECT_EQ(RunPrimitiveId(0, false, false, 0, 0), 100u);
    EXPECT_EQ(RunPrimitiveId(1, false, false, 0, 0), 101u);
    // A triangle whose thread header reports topology 13 (in its low 5 bits) takes vertex 1.
    EXPECT_EQ(RunPrimitiveId(2, false, false, 13, 0), 101u);
    // 13 + 64 is 77, and 77 & 31 is 13 again, so the higher bits of the lane must be masked off
    // before the comparison.
    EXPECT_EQ(RunPrimitiveId(2, false, false, 13 + 64, 0), 101u);
    EXPECT_EQ(RunPrimitiveId(2, false, false, 4, 0), 102u);
    // With the pass-through flag the greater of vertices 1 and 2.
    EXPECT_EQ(RunPrimitiveId(2, true, false, 13, 0, {0, 7, 3}), 7u);
    // The same two IDs in swapped places; a sequence that picked a fixed vertex would pass only
    // one of the pair.
    EXPECT_EQ(RunPrimitiveId(2, true, false, 13, 0, {0, 3, 7}), 7u);
    // With the work-around off, the 55 in the buffer must be ignored and vertex 2 used.
    EXPECT_EQ(RunPrimitiveId(3, false, false, 0, 55), 102u);
    // The work-around: 0 from vertex 2 stays, otherwise the buffer's value.
    EXPECT_EQ(RunPrimitiveId(3, false, true, 0, 55, {0, 0, 0}), 0u);
    EXPECT_EQ(RunPrimitiveId(3, false, true, 0, 55), 55u);
    // Input 4 takes the greater ID of vertices 2 and 4, again checked with the larger value in
    // either place.
    EXPECT_EQ(RunPrimitiveId(4, false, false, 0, 0, {0, 0, 9, 0, 4}), 9u);
    EXPECT_EQ(RunPrimitiveId(4, false, false, 0, 0, {0, 0, 4, 0, 9}), 9u);
}

TEST(CGen4GeometryShaderDecomposerHeader, WritePrimitiveIdStoresIdPlusOne)
{
    ir::SBuiltGeometryShader s({}, ir::SGeometryDecls().Input(3));
    lirtest::SGeometrySymbolTable t;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    // With the line-strip work-around off, WritePrimitiveID is refused and must leave the list
    // empty.
    GS* off = nullptr;
    ASSERT_EQ(GS::Create(nullptr, PLATFORM{10, 6, 6}, 4, s.shader, nullptr, &key, t.table, false,
                         false, off),
              1u);
    lirtest::LIRList none;
    EXPECT_EQ(off->WritePrimitiveID(true, none.get()), 2u);
    EXPECT_EQ(none.size(), 0u);
    GS::Delete(off);

    // The first decomposer is already deleted, so the key can be changed and used for a second
    // one.
    key.NonOrthogonalState.SetLineStripAdjPrimIDWorkaroundEnable(true);
    GS* d = nullptr;
    ASSERT_EQ(GS::Create(nullptr, PLATFORM{10, 6, 6}, 4, s.shader, nullptr, &key, t.table, false,
                         false, d),
              1u);
    lirtest::BuiltGraph b;
    ASSERT_EQ(d->WritePrimitiveID(true, b.list.get()), 1u);
    // Checked fatally because the write is picked by its position, index 2, further down.
    ASSERT_EQ(b.list.size(), 4u);
    b.Build();
    lirtest::CLIREvaluator e(4);
    e.SetRegister(gsreg::kPrimitiveId, {41, 41, 41, 41, 0, 0, 0, 0});
    ASSERT_TRUE(e.Run(*b.graph)) << e.Error();
    // The buffer holds ID + 1, so that 0 means "nothing written".
    EXPECT_EQ(e.PrimitiveIdBuffer(), 42u);
    ASSERT_EQ(e.Outputs().size(), 1u);
    const CGen4LIRInstruction* write = b.list[2];
    EXPECT_TRUE(write->IsOutputInstruction());
    // The write takes its header from the thread payload and its data from the two registers D(0,
    // 0) and D(0, 1).
    EXPECT_EQ(write->GetRegSource(0, 0), gsreg::kPayloadR0);
    EXPECT_EQ(write->GetRegSource(1, 0), gsreg::D(0, 0));
    EXPECT_EQ(write->GetRegSource(1, 1), gsreg::D(0, 1));
    GS::Delete(d);
}

// The three calls append to one list and run in that order, so the header code can use the 1/w
// that InverseW has just computed. From (2, 4, 6, 4) this gives 1/w = 0.25, x = 2 * 0.25 = 0.5 and
// 0.25 in the last lane, for both families.
TEST(CGen4GeometryShaderDecomposerHeader, InverseWAndTheFamily7Position)
{
    ir::SBuiltGeometryShader s({}, ir::SGeometryDecls().Output(2, SHADER_USAGE_POSITION));
    lirtest::SGeometrySymbolTable t;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    key.GeometryShaderHandle = 5;
    for (unsigned int family : {6u, 7u})
    {
        SCOPED_TRACE(family);
        GS* d = nullptr;
        ASSERT_EQ(GS::Create(nullptr, PLATFORM{10, family, family}, 4, s.shader, nullptr, &key,
                             t.table, false, false, d),
                  1u);
        lirtest::BuiltGraph b;
        ASSERT_EQ(d->Initialize4DNDCSpacePosition(b.list.get()), 1u);
        // The 2 is the output register declared as position; tests with the position in output 0
        // pass 0.
        ASSERT_EQ(d->InverseW(b.list.get(), 2), 1u);
        ASSERT_EQ(d->CreateVertexHeader(b.list.get(), 2), 1u);
        GS::Delete(d);
        b.Build();
        lirtest::CLIREvaluator e(4);
        e.SetRegister(gsreg::Output(2), {Bits(2), Bits(4), Bits(6), Bits(4)});
        // The raw integer 9 is a marker: finding it again for family 6 proves that the row was not
        // written.
        e.SetRegister(gsreg::kVertexURBHeader4DCoordinates, {9, 9, 9, 9, 0, 0, 0, 0});
        ASSERT_TRUE(e.Run(*b.graph)) << e.Error() << "\n" << lirtest::DumpList(*b.list.get());
        for (unsigned int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(Float(e.Lanes(gsreg::kInverseW)[k]), 0.25f);
        }
        EXPECT_EQ(Float(e.Lanes(gsreg::kVertexURBHeaderHI)[0]), 0.5f);
        EXPECT_EQ(Float(e.Lanes(gsreg::kVertexURBHeaderHI)[3]), 0.25f);
        // Family 7 keeps the position itself; the others leave the row alone.
        const uint32_t x4d = e.Lanes(gsreg::kVertexURBHeader4DCoordinates)[0];
        const uint32_t w4d = e.Lanes(gsreg::kVertexURBHeader4DCoordinates)[3];
        EXPECT_EQ(x4d, family == 7 ? Bits(2) : 9u);
        EXPECT_EQ(w4d, family == 7 ? Bits(4) : 9u);
    }
}

// The family-7 header has a third row, which the copy must take over too. One emit is counted, so
// the source is input vertex 0, and its third register is loaded with four different values to
// show a shifted lane.
TEST(CGen4GeometryShaderDecomposerHeader, Family7PassThroughCopiesTheVertex4DRow)
{
    ir::SBuiltGeometryShader s({ir::Bare(SHADER_OPCODE_EMIT)},
                               ir::SGeometryDecls().Topology(0).MaxVertices(1));
    lirtest::SGeometrySymbolTable t;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    lirtest::SProbeScript probe;
    GS* d = nullptr;
    ASSERT_EQ((lirtest::TGeometryProbe<CGen5_75GeometryShaderDecomposer>::Create(
                  nullptr, PLATFORM{10, 7, 7}, 4, s.shader, nullptr, &key, t.table, false, false,
                  probe, d)),
              1u);
    lirtest::LIRList scratch;
    ASSERT_EQ(d->DecomposeFunction(s.main, scratch.get()), 1u);
    lirtest::BuiltGraph b;
    ASSERT_EQ(d->CreateVertexHeader(b.list.get(), 0), 1u);
    GS::Delete(d);
    b.Build();
    lirtest::CLIREvaluator e(4);
    e.SetRegister(gsreg::VertexShaderVertexHeader(0) + 2, {1, 2, 3, 4, 0, 0, 0, 0});
    ASSERT_TRUE(e.Run(*b.graph)) << e.Error();
    EXPECT_EQ(e.Lanes(gsreg::kVertexURBHeader4DCoordinates)[2], 3u);
}
