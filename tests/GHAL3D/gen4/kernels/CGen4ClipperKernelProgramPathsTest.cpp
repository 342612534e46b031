// Tests of what the clipper's geometry paths emit for a key: the fragments of the triangle
// path (normal and culling only for unfilled triangles, the depth-bias walks and projections,
// the strip reversal, the winding negation, the output loop of the fill mode), family 7's
// handle protocol once per output, the line clipping without clip enables, the end of the
// thread at the end of every compiled kernel, the twin compile driver, the routines without a
// library and every routine and compile under allocation failure.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4EUKernelDisassembler.h"
#include "GHAL3D/gen4/isa/CGen4InstCompactUncompactor.h"
#include "GHAL3D/gen4/kernels/ClipperRunSupport.h"
#include "GHAL3D/gen4/kernels/ConvertGeometryType.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::AllChannels;
using gfxtest::CTestClipperProgram;
using gfxtest::KeyBuilder;
using gfxtest::Mentions;
using gfxtest::ProgramFixture;

namespace
{
constexpr unsigned int kPosition = 1;
constexpr unsigned int kColor = 12;

// Label numbers as the jumps to them carry them before the labels are resolved.
constexpr unsigned int kEndOfThread = 3591;
constexpr unsigned int kSavePositions = 1146;
constexpr unsigned int kRestorePositions = 1147;
constexpr unsigned int kOffsetKept = 1136;
constexpr unsigned int kDepthBias = 2779;
constexpr unsigned int kClipToScreen = 3109;
constexpr unsigned int kScreenToClip = 1324;
constexpr unsigned int kStripNotReversed = 18270;
constexpr unsigned int kStripReverseLoop = 1141;
constexpr unsigned int kFanLoop = 1887;
constexpr unsigned int kEdgeLoop = 1823;
constexpr unsigned int kEdgeSkipped = 496;
constexpr unsigned int kPointLoop = 2015;
constexpr unsigned int kPointSkipped = 3568;

typedef std::vector<std::pair<unsigned int, unsigned char>> WorkArounds;

KeyBuilder TriangleKey(unsigned int topology, unsigned int fill)
{
    KeyBuilder key;
    key.Topology(topology)
        .FrontFill(fill)
        .Elements({AllChannels(kPosition), AllChannels(kColor)})
        .ClipEnables(true, true);
    return key;
}

// The listing of the prologue and the triangle path, before the labels are resolved.
std::vector<std::string> TriangleListing(const KeyBuilder& key, const WorkArounds& was = {},
                                         unsigned int family = 7, unsigned int* scratch1 = nullptr)
{
    ProgramFixture f;
    for (const auto& wa : was)
    {
        f.wa.Set(wa.first, wa.second);
    }
    CTestClipperProgram& p = f.Make(key, family);
    EXPECT_EQ(p.Prepare(), 1u);
    EXPECT_EQ(p.InitRegisters(), 1u);
    EXPECT_EQ(p.HandleTriangle(), 1u);
    if (scratch1 != nullptr)
    {
        *scratch1 = p.m_Scratch1.RegisterNumber;
    }
    return f.Lines();
}

unsigned int JumpsTo(const std::vector<std::string>& lines, unsigned int label)
{
    char text[48];
    std::snprintf(text, sizeof(text), "jmpi (1) ip:d ip:d 0x%08X:d", label);
    return Mentions(lines, text);
}

std::string RegisterText(unsigned int number)
{
    return "r" + std::to_string(number) + ".";
}

// The FF_SYNC sends of a family-7 listing that do not end the thread: URB sends (shared
// function 6) whose descriptor has opcode 1 and no end-of-thread bit.
unsigned int FFSyncs(const std::vector<std::string>& lines)
{
    unsigned int n = 0;
    for (const std::string& line : lines)
    {
        const size_t at = line.find(" 0x06 0x");
        if (line.rfind("send", 0) != 0 || at == std::string::npos)
        {
            continue;
        }
        const unsigned long descriptor = std::stoul(line.substr(at + 6, 10), nullptr, 16);
        n += (descriptor & 0xF) == 1 && (descriptor & 0x80000000u) == 0 ? 1 : 0;
    }
    return n;
}

// The instruction text without its options.
std::string WithoutOptions(const std::string& line)
{
    return line.substr(0, line.find(" {"));
}

// The compiled kernel of the program, native and compacted instructions alike, one line each
// without the offsets and the options.
std::vector<std::string> CompiledListing(const CTestClipperProgram& p)
{
    const std::vector<uint8_t> bytes = gfxtest::KernelBytes(*p.GetProgram());
    CDisassemblyText text;
    const CGen4InstCompactUncompactor uncompactor;
    EXPECT_EQ(CGen4EUKernelDisassembler::Disassemble(p.Platform(), bytes.data(), bytes.size(), text,
                                                     &uncompactor),
              1u);
    std::vector<std::string> out;
    std::istringstream in(static_cast<const char*>(text));
    std::string line;
    while (std::getline(in, line))
    {
        const size_t colon = line.find(": ");
        const std::string instruction = colon == std::string::npos ? line : line.substr(colon + 2);
        out.push_back(WithoutOptions(gfxtest::FoldBlanks(instruction.c_str())));
    }
    return out;
}
// Whether the library has recorded the label: the lookup the label resolution makes, reached
// through a member pointer of the class that declares it.
bool LabelRecorded(const CKernelLibrary& library, unsigned int id)
{
    struct Probe : CGen4ClipperKernelLibrary
    {
        using CKernelLibrary::FindLabelOffset;
    };
    bool (CKernelLibrary::*find)(unsigned int, unsigned int&) const = &Probe::FindLabelOffset;
    unsigned int offset = 0;
    return (library.*find)(id, offset);
}
} // namespace

TEST(CGen4ClipperKernelProgram, EveryJumpOfEveryKernelHasItsLabel)
{
    // The resolution leaves a jump whose label was never recorded as it is, so the kernel is
    // checked before it: every jmpi of the prologue, the path and the end of the thread names
    // a label the kernel records.
    const unsigned int topologies[] = {0, 1, 2, 4, 9, 10, 12, 13, 14, 16, 19};
    for (unsigned int family : {3u, 7u})
    {
        for (unsigned int set = 0; set < 2; ++set)
        {
            for (unsigned int topology : topologies)
            {
                for (unsigned int fill = 0; fill < 4; ++fill)
                {
                    SCOPED_TRACE(::testing::Message()
                                 << "family " << family << " set " << set << " topology "
                                 << topology << " fill " << fill);
                    ProgramFixture f;
                    KeyBuilder key = TriangleKey(topology, fill);
                    if (set == 1)
                    {
                        f.wa.Set(14, 0x80).Set(17, 0xB8).Set(36, 0x02);
                        key.DepthOffset(true).WA800MHz(true).PositionSpace(fill & 1);
                    }
                    CTestClipperProgram& p = f.Make(key, family);
                    ASSERT_EQ(p.Prepare(), 1u);
                    ASSERT_EQ(p.InitRegisters(), 1u);
                    const unsigned int geometryClass = ConvertGeometryType(topology);
                    const RETVAL path = geometryClass == 2   ? p.HandleTriangle()
                                        : geometryClass == 1 ? p.HandleLine()
                                                             : p.WAHandlePoint();
                    ASSERT_EQ(path, 1u);
                    ASSERT_EQ(p.EndOfThread(), 1u);
                    unsigned int jumps = 0;
                    for (const SEUInstruction& i : gfxtest::Instructions(*p.GetProgram()))
                    {
                        if ((i.DW[0] & 0x7F) != EU_OPCODE_JMPI)
                        {
                            continue;
                        }
                        ++jumps;
                        EXPECT_TRUE(LabelRecorded(*p.m_pLibrary, i.DW[3] & 0xFFFF))
                            << (i.DW[3] & 0xFFFF);
                    }
                    EXPECT_GT(jumps, 0u);
                }
            }
        }
    }
}

TEST(ClipperTrianglePath, SolidTrianglesHaveNoNormalAndNoCulling)
{
    // Fill mode 0: whatever the cull mode and the depth-offset bit, no normal (Scratch1 is
    // never named), no depth-bias walk; the fan's loop. Fill mode 3: the normal and the culling
    // but no output loop at all.
    for (unsigned int cull = 0; cull < 4; ++cull)
    {
        KeyBuilder key = TriangleKey(10, 0);
        key.Cull(cull).DepthOffset(true);
        unsigned int scratch1 = 0;
        const std::vector<std::string> lines = TriangleListing(key, {}, 7, &scratch1);
        EXPECT_EQ(Mentions(lines, RegisterText(scratch1)), 0u) << cull;
        EXPECT_EQ(JumpsTo(lines, kDepthBias), 0u);
        EXPECT_EQ(JumpsTo(lines, kFanLoop), 1u);
        EXPECT_EQ(JumpsTo(lines, kEdgeLoop) + JumpsTo(lines, kPointLoop), 0u);
    }
    unsigned int scratch1 = 0;
    const std::vector<std::string> none = TriangleListing(TriangleKey(10, 3), {}, 7, &scratch1);
    EXPECT_GT(Mentions(none, RegisterText(scratch1)), 0u);
    EXPECT_EQ(JumpsTo(none, kFanLoop) + JumpsTo(none, kEdgeLoop) + JumpsTo(none, kPointLoop), 0u);
    EXPECT_EQ(FFSyncs(none), 0u);
}

TEST(ClipperTrianglePath, EachFillModeHasItsOutputLoop)
{
    struct Case
    {
        unsigned int fill;
        std::vector<unsigned int> loops;
    };
    const Case cases[] = {
        {0, {kFanLoop}}, {1, {kEdgeLoop, kEdgeSkipped}}, {2, {kPointLoop, kPointSkipped}}};
    const unsigned int all[] = {kFanLoop, kEdgeLoop, kEdgeSkipped, kPointLoop, kPointSkipped};
    for (const Case& c : cases)
    {
        for (unsigned int family : {7u, 4u})
        {
            const std::vector<std::string> lines =
                TriangleListing(TriangleKey(10, c.fill), {}, family);
            for (unsigned int label : all)
            {
                const bool ours = std::find(c.loops.begin(), c.loops.end(), label) != c.loops.end();
                EXPECT_EQ(JumpsTo(lines, label), ours ? 1u : 0u)
                    << "fill " << c.fill << " family " << family << " label " << label;
            }
            // Family 7 synchronises once per output, before its loop.
            if (family == 7)
            {
                EXPECT_EQ(FFSyncs(lines), 1u) << c.fill;
            }
        }
    }
}

TEST(ClipperTrianglePath, DepthBiasWalksAndProjections)
{
    // Clip-space positions: the save walk, the projection to screen space, the bias walk, the
    // projection back, the test of the offset and the restore walk. Screen-space positions:
    // the bias walk alone. Under work-around byte 17 bit 7 screen-space positions return to
    // screen space before the bias and stay there.
    struct Case
    {
        const char* name;
        unsigned int positionSpace;
        WorkArounds was;
        unsigned int save, toScreen, toClip, restore;
    };
    const Case cases[] = {
        {"clip space", 0, {}, 1, 1, 1, 1},
        {"screen space", 1, {}, 0, 0, 0, 0},
        {"screen space clipped in clip space", 1, {{17, 0x80}}, 0, 1, 0, 0},
        {"clip space with the work-around", 0, {{17, 0x80}}, 1, 1, 1, 1},
    };
    for (unsigned int fill : {1u, 2u})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << c.name << " fill " << fill);
            KeyBuilder key = TriangleKey(10, fill);
            key.DepthOffset(true).PositionSpace(c.positionSpace);
            const std::vector<std::string> lines = TriangleListing(key, c.was);
            EXPECT_EQ(JumpsTo(lines, kSavePositions), c.save);
            EXPECT_EQ(JumpsTo(lines, kClipToScreen), c.toScreen);
            EXPECT_EQ(JumpsTo(lines, kDepthBias), 1u);
            EXPECT_EQ(JumpsTo(lines, kScreenToClip), c.toClip);
            EXPECT_EQ(JumpsTo(lines, kRestorePositions), c.restore);
            EXPECT_EQ(JumpsTo(lines, kOffsetKept), c.restore);
            // The restore walk is skipped for a non-zero offset.
            EXPECT_EQ(Mentions(lines, "cmp.z.f0.0 (1) null.0<1>:f"), c.restore);
        }
        // Without the depth-offset bit: none of it.
        const std::vector<std::string> plain = TriangleListing(TriangleKey(10, fill));
        EXPECT_EQ(JumpsTo(plain, kSavePositions) + JumpsTo(plain, kDepthBias) +
                      JumpsTo(plain, kClipToScreen) + JumpsTo(plain, kScreenToClip),
                  0u);
    }
}

TEST(ClipperTrianglePath, StripReversalOnlyForSolidStrips)
{
    // The reversal for topologies 12 to 14 drawn solid; the run-time test of the payload's
    // topology (an iff) in the normal of unfilled strip triangles; neither for other
    // topologies.
    for (unsigned int topology : {10u, 11u, 12u, 13u, 14u, 15u, 16u, 19u})
    {
        for (unsigned int fill = 0; fill < 4; ++fill)
        {
            SCOPED_TRACE(::testing::Message() << "topology " << topology << " fill " << fill);
            const bool strip = topology >= 12 && topology <= 14;
            const std::vector<std::string> lines = TriangleListing(TriangleKey(topology, fill));
            EXPECT_EQ(JumpsTo(lines, kStripNotReversed), strip && fill == 0 ? 1u : 0u);
            EXPECT_EQ(JumpsTo(lines, kStripReverseLoop), strip && fill == 0 ? 1u : 0u);
            EXPECT_EQ(Mentions(lines, "iff (1)"), strip && fill != 0 ? 1u : 0u);
        }
    }
}

TEST(ClipperTrianglePath, WindingNegationFollowsThePositionSpace)
{
    // The normal is negated when the front-winding bit is set and the positions are in clip
    // space, or the bit is clear and they are in screen space; a strip adds the run-time
    // negation of its reversed triangles.
    for (unsigned int topology : {10u, 14u})
    {
        for (unsigned int space = 0; space < 2; ++space)
        {
            for (unsigned int winding = 0; winding < 2; ++winding)
            {
                KeyBuilder key = TriangleKey(topology, 1);
                key.PositionSpace(space).FrontWinding(winding);
                unsigned int s1 = 0;
                const std::vector<std::string> lines = TriangleListing(key, {}, 7, &s1);
                const std::string negation = "mov (4) r" + std::to_string(s1) + ".0<1>:f -r" +
                                             std::to_string(s1) + ".0<4;4,1>:f";
                const unsigned int expected =
                    ((winding == 1) == (space == 0) ? 1u : 0u) + (topology == 14 ? 1u : 0u);
                EXPECT_EQ(Mentions(lines, negation), expected)
                    << "topology " << topology << " space " << space << " winding " << winding;
            }
        }
    }
}

TEST(ClipperTrianglePath, CulledTrianglesEndTheThread)
{
    // Unfilled triangles: the keep flag's compare and the jump to the end of the thread.
    for (unsigned int fill = 0; fill < 4; ++fill)
    {
        const std::vector<std::string> lines = TriangleListing(TriangleKey(10, fill));
        const std::vector<std::string> prologue = [&]
        {
            ProgramFixture f;
            CTestClipperProgram& p = f.Make(TriangleKey(10, fill), 7);
            EXPECT_EQ(p.Prepare(), 1u);
            EXPECT_EQ(p.InitRegisters(), 1u);
            EXPECT_EQ(p.ClipTriangle(), 1u);
            return f.Lines();
        }();
        EXPECT_EQ(Mentions(lines, "(-f0.0.xyzw ) jmpi (1) ip:d ip:d 0x00000E07:d") -
                      Mentions(prologue, "(-f0.0.xyzw ) jmpi (1) ip:d ip:d 0x00000E07:d"),
                  fill != 0 ? 1u : 0u)
            << fill;
    }
    EXPECT_EQ(kEndOfThread, 0xE07u);
}

TEST(ClipperOutputs, Family7SynchronisesOncePerOutput)
{
    const std::function<RETVAL(CTestClipperProgram&)> outputs[] = {
        [](CTestClipperProgram& p) { return p.OutputTriangleSolidFill(); },
        [](CTestClipperProgram& p) { return p.OutputTriangleLineFill(); },
        [](CTestClipperProgram& p) { return p.OutputTrianglePointFill(); },
        [](CTestClipperProgram& p) { return p.OutputLine(); },
    };
    for (unsigned int k = 0; k < 4; ++k)
    {
        for (unsigned int family : {7u, 6u})
        {
            ProgramFixture f;
            CTestClipperProgram& p = f.Make(TriangleKey(k == 3 ? 2 : 10, k == 3 ? 0 : k), family);
            ASSERT_EQ(p.Prepare(), 1u);
            ASSERT_EQ(outputs[k](p), 1u);
            const std::vector<std::string> lines = f.Lines();
            // Families 3, 4 and 6 carry the shared function in the descriptor: no send has
            // the family-7 form.
            EXPECT_EQ(FFSyncs(lines), family == 7 ? 1u : 0u) << k;
        }
    }
}

TEST(ClipperLinePath, NoClipEnablesNoClipping)
{
    for (unsigned int enables = 0; enables < 4; ++enables)
    {
        ProgramFixture f;
        KeyBuilder key;
        key.Topology(2).Elements({AllChannels(kPosition)});
        key.ClipEnables((enables & 1) != 0, (enables & 2) != 0);
        CTestClipperProgram& p = f.Make(key, 7);
        ASSERT_EQ(p.Prepare(), 1u);
        ASSERT_EQ(p.ClipLine(), 1u);
        const std::vector<std::string> lines = f.Lines();
        if (enables == 0)
        {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        // The loop starts at plane 0's distance (byte 32) whatever the enables.
        ASSERT_FALSE(lines.empty());
        char move[64];
        std::snprintf(move, sizeof(move), "mov (1) r%u.10<1>:uw 0x0020:uw",
                      p.m_ListCounts.RegisterNumber);
        EXPECT_EQ(WithoutOptions(lines[0]), move);
        EXPECT_EQ(JumpsTo(lines, 193), 1u);
    }
}

TEST(CGen4ClipperKernelProgram, EveryCompiledKernelEndsWithTheEndOfTheThread)
{
    // The last instructions of Initialize's kernel are the end of the thread as EndOfThread
    // emits it on the same plan: the header copy into m2 and the URB write that ends the
    // thread, then on family 7 the header copy and the FF_SYNC that ends it.
    const unsigned int topologies[] = {0, 4, 10, 19};
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        for (bool headerRead : {false, true})
        {
            for (unsigned int topology : topologies)
            {
                for (unsigned int fill : {0u, 1u, 2u, 3u})
                {
                    SCOPED_TRACE(::testing::Message()
                                 << "family " << family << " read " << headerRead << " topology "
                                 << topology << " fill " << fill);
                    const KeyBuilder key = TriangleKey(topology, fill);
                    ProgramFixture whole;
                    whole.wa.Set(14, 0x80, headerRead);
                    CTestClipperProgram& p = whole.Make(key, family);
                    ASSERT_EQ(p.Initialize(), 1u);
                    const std::vector<std::string> kernel = CompiledListing(p);

                    ProgramFixture tail;
                    tail.wa.Set(14, 0x80, headerRead);
                    CTestClipperProgram& q = tail.Make(key, family);
                    ASSERT_EQ(q.Prepare(), 1u);
                    ASSERT_EQ(q.EndOfThread(), 1u);
                    const std::vector<std::string> expected = tail.Lines();
                    ASSERT_EQ(expected.size(), (family == 7 ? 4u : 2u) + (headerRead ? 1u : 0u));
                    ASSERT_GE(kernel.size(), expected.size());
                    for (unsigned int i = 0; i < expected.size(); ++i)
                    {
                        EXPECT_EQ(kernel[kernel.size() - expected.size() + i],
                                  WithoutOptions(expected[i]))
                            << i;
                    }
                }
            }
        }
    }
}

TEST(CGen4ClipperKernelProgram, CompileIsTheDriverOnTheProgramsOwnStreamAndLibrary)
{
    // With the stream and the library made, Compile gives the kernel and the facts that
    // Initialize gives; without them it reports 2 and still sets the two final facts.
    for (unsigned int family : {4u, 7u})
    {
        for (unsigned int topology : {0u, 3u, 12u, 19u, 18u})
        {
            for (unsigned int fill : {0u, 1u, 2u})
            {
                SCOPED_TRACE(::testing::Message() << "family " << family << " topology " << topology
                                                  << " fill " << fill);
                KeyBuilder key = TriangleKey(topology, fill);
                key.DepthOffset(true).WA800MHz(true);
                ProgramFixture a;
                CTestClipperProgram& initialized = a.Make(key, family);
                const RETVAL result = initialized.Initialize();
                ProgramFixture b;
                CTestClipperProgram& compiled = b.Make(key, family);
                ASSERT_EQ(compiled.PrepareLibrary(), 1u);
                EXPECT_EQ(compiled.Compile(), result);
                EXPECT_EQ(gfxtest::KernelBytes(*compiled.GetProgram()),
                          gfxtest::KernelBytes(*initialized.GetProgram()));
                EXPECT_EQ(compiled.GetGRFRegisterCount(), initialized.GetGRFRegisterCount());
                EXPECT_EQ(compiled.GetClipStateMode(), initialized.GetClipStateMode());
                EXPECT_EQ(compiled.GetURBEntryReadLength(), initialized.GetURBEntryReadLength());
                EXPECT_EQ(compiled.GetURBAllocationSize(), initialized.GetURBAllocationSize());
                EXPECT_EQ(compiled.GetBindingTableEntryCount(),
                          initialized.GetBindingTableEntryCount());
            }
        }
    }
    ProgramFixture f;
    CTestClipperProgram& p = f.Make(KeyBuilder().Topology(10).Count(4), 7);
    p.Precompile();
    EXPECT_EQ(p.Compile(), 2u);
    EXPECT_EQ(p.GetBindingTableEntryCount(), 1u);
    EXPECT_EQ(p.GetURBAllocationSize(), 3u);
}

TEST(ClipperRoutines, PathsNeedTheLibrary)
{
    ProgramFixture f;
    CTestClipperProgram& p = f.Make(TriangleKey(10, 1), 7);
    const std::function<RETVAL()> routines[] = {
        [&] { return p.HandleTriangle(); },
        [&] { return p.ComputeTriangleNormal(); },
        [&] { return p.CheckTriangleCulled(); },
        [&] { return p.ComputeDepthBias(); },
        [&] { return p.ApplyDepthBias(); },
        [&] { return p.HandleTriangleStrip(); },
        [&] { return p.CheckPrimitiveReversed(); },
        [&] { return p.OutputTriangleSolidFill(); },
        [&] { return p.OutputTriangleLineFill(); },
        [&] { return p.OutputTrianglePointFill(); },
        [&] { return p.ClipLine(); },
        [&] { return p.OutputLine(); },
        [&] { return p.HandleLine(); },
        [&] { return p.WAHandlePoint(); },
    };
    for (const std::function<RETVAL()>& routine : routines)
    {
        EXPECT_EQ(routine(), 2u);
    }
}

TEST(ClipperRoutines, EveryPathRoutineUnderAllocationFailure)
{
    // After the prologue, each routine armed alone: 8 when an allocation fails, 1 otherwise,
    // nothing leaked.
    struct Case
    {
        unsigned int topology;
        unsigned int fill;
        unsigned int space;
    };
    const Case cases[] = {{10, 0, 0}, {14, 1, 0}, {12, 2, 1}, {19, 3, 0}, {4, 0, 1}, {0, 0, 0}};
    for (const Case& c : cases)
    {
        KeyBuilder key = TriangleKey(c.topology, c.fill);
        key.PositionSpace(c.space).DepthOffset(true).WA800MHz(true).Cull(3).FrontWinding(1);
        const unsigned int geometryClass = ConvertGeometryType(c.topology);
        std::vector<std::function<RETVAL(CTestClipperProgram&)>> routines;
        if (geometryClass == 2)
        {
            routines = {
                [](CTestClipperProgram& p) { return p.HandleTriangle(); },
                [](CTestClipperProgram& p) { return p.ComputeTriangleNormal(); },
                [](CTestClipperProgram& p) { return p.CheckTriangleCulled(); },
                [](CTestClipperProgram& p) { return p.ComputeDepthBias(); },
                [](CTestClipperProgram& p) { return p.ApplyDepthBias(); },
                [](CTestClipperProgram& p) { return p.HandleTriangleStrip(); },
                [](CTestClipperProgram& p) { return p.OutputTriangleSolidFill(); },
                [](CTestClipperProgram& p) { return p.OutputTriangleLineFill(); },
                [](CTestClipperProgram& p) { return p.OutputTrianglePointFill(); },
            };
        }
        else if (geometryClass == 1)
        {
            routines = {
                [](CTestClipperProgram& p) { return p.HandleLine(); },
                [](CTestClipperProgram& p) { return p.ClipLine(); },
                [](CTestClipperProgram& p) { return p.OutputLine(); },
            };
        }
        else
        {
            routines = {[](CTestClipperProgram& p) { return p.WAHandlePoint(); }};
        }
        for (unsigned int r = 0; r < routines.size(); ++r)
        {
            SCOPED_TRACE(::testing::Message() << "topology " << c.topology << " routine " << r);
            gfxtest::ForEachAllocationFailure(
                [&](gfxtest::AllocFailurePoint& point)
                {
                    ProgramFixture f;
                    f.wa.Set(14, 0x80).Set(17, 0xB8).Set(36, 0x02);
                    CTestClipperProgram& p = f.Make(key, 7);
                    ASSERT_EQ(p.Prepare(), 1u);
                    ASSERT_EQ(p.InitRegisters(), 1u);
                    point.Arm();
                    const RETVAL result = routines[r](p);
                    EXPECT_EQ(result, point.Disarm() ? 8u : 1u);
                });
        }
    }
}

TEST(CGen4ClipperKernelProgram, EveryGeometryClassAndFillModeCompilesUnderAllocationFailure)
{
    // A refused dependency view or compaction block costs only the work it would have done;
    // any other refusal fails the compile with 8 and Create makes nothing.
    for (unsigned int topology : {0u, 2u, 10u})
    {
        for (unsigned int fill : {0u, 1u, 2u, 3u})
        {
            if (ConvertGeometryType(topology) != 2 && fill != 0)
            {
                continue;
            }
            SCOPED_TRACE(::testing::Message() << "topology " << topology << " fill " << fill);
            gfxtest::ForEachAllocationFailure(
                [&](gfxtest::AllocFailurePoint& point)
                {
                    gfxtest::FakeGhalInterface wa;
                    wa.Set(14, 0x80).Set(36, 0x02);
                    KeyBuilder key = TriangleKey(topology, fill);
                    key.DepthOffset(true).WA800MHz(true).Cull(1);
                    CGen4ClipperKernelProgram* program = nullptr;
                    point.Arm();
                    const RETVAL result = CGen4ClipperKernelProgram::Create(
                        wa.GlobalData(), gfxtest::KernelFamily(7), gfxtest::KernelCapsOf(7),
                        &key.key, program);
                    if (point.Disarm())
                    {
                        EXPECT_TRUE(result == 8 || result == 1) << result;
                    }
                    else
                    {
                        EXPECT_EQ(result, 1u);
                    }
                    EXPECT_EQ(program != nullptr, result == 1u);
                    CGen4ClipperKernelProgram::Delete(program);
                });
        }
    }
}
