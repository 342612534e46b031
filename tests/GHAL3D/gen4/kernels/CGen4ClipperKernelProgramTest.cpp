// Tests of the clipper kernel program: creation and release, the decoding of its key over
// every topology and fill mode, where the position, edge flag and viewport index are found,
// the URB rows of a vertex, the unit-state facts, the work-around clip modes, the compile
// driver's results, the fields set after a failure, the constructor's initial values, and the
// end of the thread of each family.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/kernels/CGen4ClipperKernelLibrary.h"
#include "GHAL3D/gen4/kernels/ClipperProgramTestSupport.h"
#include "GHAL3D/gen4/kernels/ConvertGeometryType.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::CTestClipperProgram;
using gfxtest::Grf;
using gfxtest::KeyBuilder;
using gfxtest::ProgramFixture;

namespace
{
// Shader usage numbers placed in the channels of a key's vertex elements. The values must stay
// apart from each other and from 0, because Element() fills the channels not given with 0 and
// those must match no lookup made here.
constexpr unsigned int kPosition = 1;
constexpr unsigned int kEdgeFlag = 16;
constexpr unsigned int kViewportIndex = 23;
constexpr unsigned int kColor = 12;

// Negative so that it cannot equal a real output-topology kind, which is 0, 1 or 2. Test a row
// against it before casting the kind to unsigned.
constexpr int kUnsupported = -1;

// The topology table: geometry class and output-topology kind of every value of the 5-bit
// field (22 to 31 have no row and no support).
struct TopologyRow
{
    // Selects the row of kFills, so it must stay within 0 to 3.
    unsigned int geometryClass;
    // Signed only to hold kUnsupported. A supported kind is cast to unsigned before it is compared
    // with the program's field.
    int outputTopologyKind;
};
// The index is the topology value itself, so the order of the rows matters. Value 19 is the odd
// one: it belongs to the triangle class 2 but has output kind 0, while its neighbours 17, 18, 20
// and 21 are class 3 and unsupported.
const TopologyRow kTopologies[32] = {
    {0, 0},
    {0, 0},
    {1, 1},
    {1, 1},
    {1, 1},
    {1, 1},
    {1, 1},
    {1, 1},
    {1, 1},
    {1, 1},
    {2, 2},
    {2, 2},
    {2, 2},
    {2, 2},
    {2, 2},
    {2, 2},
    {2, 2},
    {3, kUnsupported},
    {3, kUnsupported},
    {2, 0},
    {3, kUnsupported},
    {3, kUnsupported},
    {3, kUnsupported},
    {3, kUnsupported},
    {3, kUnsupported},
    {3, kUnsupported},
    {3, kUnsupported},
    {3, kUnsupported},
    {3, kUnsupported},
    {3, kUnsupported},
    {3, kUnsupported},
    {3, kUnsupported},
};

// Output class and clip mode by geometry class and front-face fill mode 0 to 3.
struct FillRow
{
    unsigned int outputClass;
    unsigned int clipMode;
};
// Indexed by geometry class first, then fill mode. Only the triangle row varies with the fill:
// topology 10 with fill 2 gives output class 0 and clip mode 1, while topology 4 with fill 2 stays
// at output class 1 and clip mode 0.
const FillRow kFills[4][4] = {
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, // points
    {{1, 0}, {1, 0}, {1, 0}, {1, 0}}, // lines
    {{2, 0}, {1, 1}, {0, 1}, {2, 1}}, // triangles: solid, line, point, other
    {{2, 3}, {2, 3}, {2, 3}, {2, 3}}, // quads and rectangles: reject all
};

// Builds one vertex element from the usages of its channels x, y, z and w. Element(kEdgeFlag)
// therefore puts the edge flag in x and usage 0 in the other three.
gfxtest::KeyElement Element(unsigned int x, unsigned int y = 0, unsigned int z = 0,
                            unsigned int w = 0)
{
    return gfxtest::KeyElement{{x, y, z, w}};
}
} // namespace

TEST(ConvertGeometryType, ClassOfEveryTopology)
{
    // Pins the table's size, so the function has to answer for 22 to 31 without a row to read.
    static_assert(sizeof(g_cConvertGeometryType) / sizeof(g_cConvertGeometryType[0]) == 22,
                  "one row per topology value 0 to 21");
    for (unsigned int topology = 0; topology < 32; ++topology)
    {
        EXPECT_EQ(ConvertGeometryType(topology), kTopologies[topology].geometryClass) << topology;
        // The table ends at index 21. For larger values only the function may be asked, since
        // indexing the table there would read past its end.
        if (topology < 22)
        {
            EXPECT_EQ(g_cConvertGeometryType[topology], kTopologies[topology].geometryClass);
        }
    }
}

// Runs 2 families by 32 topologies by 4 fill modes, which is 256 programs, each decoded by
// Precompile alone.
TEST(CGen4ClipperKernelProgram, KeyDecodingOverEveryTopologyAndFillMode)
{
    for (unsigned int family : {4u, 7u})
    {
        for (unsigned int topology = 0; topology < 32; ++topology)
        {
            for (unsigned int fill = 0; fill < 4; ++fill)
            {
                ProgramFixture f;
                // The back fill is 3 minus the front fill, so the two always differ. For
                // triangles, decoding the wrong face shows at once: front fill 1 expects output
                // class 1, but its back fill 2 would give 0.
                CTestClipperProgram& p = f.Make(
                    KeyBuilder().Topology(topology).FrontFill(fill).BackFill(3 - fill), family);
                const TopologyRow& t = kTopologies[topology];
                const FillRow& r = kFills[t.geometryClass][fill];
                const std::string where =
                    "topology " + std::to_string(topology) + " fill " + std::to_string(fill);
                // Precompile does the decoding, so it has to run before the fields below are read.
                // Its result tells whether the topology has an output kind.
                EXPECT_EQ(p.Precompile(), t.outputTopologyKind != kUnsupported) << where;
                EXPECT_EQ(p.m_GeometryClass, t.geometryClass) << where;
                // For an unsupported topology the output kind is left unchecked, but the classes
                // and the clip mode still are. A refused key must report clip mode 3 even though
                // no program comes of it.
                if (t.outputTopologyKind != kUnsupported)
                {
                    EXPECT_EQ(p.m_OutputTopologyKind, unsigned(t.outputTopologyKind)) << where;
                }
                EXPECT_EQ(p.m_OutputClass, r.outputClass) << where;
                EXPECT_EQ(p.GetClipStateMode(), r.clipMode) << where;
            }
        }
    }
}

// Edge flags need a triangle topology, fill 1 or 2, and either topology 19 or an edge-flag
// element. The depth offset needs a triangle topology, a fill other than 0, and the key's own
// depth-offset switch.
TEST(CGen4ClipperKernelProgram, EdgeFlagsAndDepthOffsetOfTriangles)
{
    struct Case
    {
        unsigned int topology;
        unsigned int fill;
        bool edgeFlagElement;
        bool depthOffset;
        // Expected decision to honour the flags. It is separate from finding the element: topology
        // 4 with an edge-flag element has the flag but does not use it.
        bool useEdgeFlags;
        bool applyDepthOffset;
    };
    const Case cases[] = {
        // A polygon honours edge flags without an edge-flag element, when unfilled.
        {19, 1, false, false, true, false},
        {19, 2, false, true, true, true},
        {19, 0, false, true, false, false},
        {19, 3, false, true, false, true},
        // Other triangles need the element.
        {10, 1, false, false, false, false},
        {10, 1, true, false, true, false},
        {12, 2, true, true, true, true},
        {10, 0, true, true, false, false},
        // Lines and points never do.
        {4, 1, true, true, false, false},
        {0, 2, true, true, false, false},
    };
    for (const Case& c : cases)
    {
        ProgramFixture f;
        KeyBuilder key;
        key.Topology(c.topology).FrontFill(c.fill).DepthOffset(c.depthOffset);
        if (c.edgeFlagElement)
        {
            // The edge flag sits in channel x of the second element. Cases without the flag keep
            // the key builder's own elements.
            key.Elements({Element(kPosition, kPosition, kPosition, kPosition), Element(kEdgeFlag)});
        }
        CTestClipperProgram& p = f.Make(key);
        p.Precompile();
        const std::string where = std::to_string(c.topology) + "/" + std::to_string(c.fill);
        // Follows the presence of the element alone, whatever the topology or fill mode.
        EXPECT_EQ(p.m_HasEdgeFlag, c.edgeFlagElement) << where;
        EXPECT_EQ(p.m_UseEdgeFlags, c.useEdgeFlags) << where;
        EXPECT_EQ(p.m_ApplyDepthOffset, c.applyDepthOffset) << where;
    }
}

// Two elements share a row, rounded up, after one header row, or after two on family 7 when the
// key has the 4D NDC position. Five elements on family 7 with it take 2 + 3 = 5 rows; on family 4
// the same key takes 1 + 3 = 4.
TEST(CGen4ClipperKernelProgram, VertexURBRows)
{
    struct Case
    {
        unsigned int family;
        unsigned int count;
        bool has4DNDC;
        unsigned int rows;
    };
    // The counts cover no elements at all, odd and even numbers, and 34, the number of descriptors
    // the key holds: 34 elements fill 17 rows, giving 18 on family 3 and 19 on family 7.
    const Case cases[] = {
        {7, 0, false, 1}, {7, 1, false, 2}, {7, 2, false, 2},  {7, 5, false, 4},
        {7, 5, true, 5},  {4, 5, true, 4},  {3, 34, true, 18}, {7, 34, true, 19},
    };
    for (const Case& c : cases)
    {
        ProgramFixture f;
        CTestClipperProgram& p =
            f.Make(KeyBuilder().Topology(10).Count(c.count).Has4DNDC(c.has4DNDC), c.family);
        p.Precompile();
        EXPECT_EQ(p.m_ElementCount, c.count);
        EXPECT_EQ(p.m_VertexURBRows, c.rows) << c.family << " " << c.count << " " << c.has4DNDC;
    }
}

// An offset is a row and a channel within it. Element n lies in row n / 2 after the header rows,
// and an odd n starts at channel 4.
TEST(CGen4ClipperKernelProgram, ElementOffsetsTakeTheFirstMatch)
{
    // Position in element 1 channel z and again in element 3 channel x; the edge flag in
    // element 2 channel w; the viewport index in element 4 channel y.
    const KeyBuilder key = KeyBuilder().Topology(10).Elements(
        {Element(kColor, kColor, kColor, kColor), Element(0, 0, kPosition, kPosition),
         Element(0, 0, 0, kEdgeFlag), Element(kPosition), Element(0, kViewportIndex)});
    struct Case
    {
        unsigned int family;
        unsigned int positionSpace;
        bool has4DNDC;
        unsigned int headerRows;
    };
    // Family 7 receives a second header row, the 4D NDC row, when the key has it, whatever
    // the position space; the offsets and VertexURBRows (5 elements: 3 rows after the
    // header rows) count the header rows alike.
    const Case cases[] = {{7, 0, true, 2},  {7, 0, false, 1}, {7, 1, true, 2},
                          {7, 1, false, 1}, {4, 0, true, 1},  {3, 1, false, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << c.family << " " << c.positionSpace << " " << c.has4DNDC);
        ProgramFixture f;
        // The setters change the builder they are called on, so each case works on its own copy of
        // the shared key.
        KeyBuilder k = key;
        CTestClipperProgram& p =
            f.Make(k.PositionSpace(c.positionSpace).Has4DNDC(c.has4DNDC), c.family);
        p.Precompile();
        EXPECT_EQ(p.m_VertexPositionSpace, c.positionSpace);
        EXPECT_EQ(p.m_VertexURBRows, 3 + c.headerRows);
        // Element 1 shares the first row after the header with element 0, so its channel z is 4 +
        // 2 = 6. With two header rows the offset is {2, 6}.
        EXPECT_EQ(p.m_PositionOffset, (SVertexElementOffset{0 + c.headerRows, 4 + 2}));
        EXPECT_TRUE(p.m_HasEdgeFlag);
        // Element 2 opens the second row after the header, so channel w stays 3. The viewport
        // index below, in element 4, opens the third row in the same way.
        EXPECT_EQ(p.m_EdgeFlagOffset, (SVertexElementOffset{1 + c.headerRows, 3}));
        EXPECT_TRUE(p.m_HasViewportIndex);
        EXPECT_EQ(p.m_ViewportIndexOffset, (SVertexElementOffset{2 + c.headerRows, 1}));
        // A start value that no lookup in this key could give, so an unwanted write shows. Usage
        // 17 is in none of the five elements.
        SVertexElementOffset offset = {9, 9};
        EXPECT_FALSE(p.GetVertexElementOffset(static_cast<SHADER_USAGE>(kEdgeFlag + 1), offset));
        EXPECT_EQ(offset, (SVertexElementOffset{9, 9})) << "a missing usage leaves it";
    }
}

TEST(CGen4ClipperKernelProgram, ElementLookupStaysInsideTheCountAndTheKey)
{
    // An element past the count is not found, and a missing position keeps its start value.
    ProgramFixture f;
    // Count has to come after Elements, which sets the count to the number of elements given. Here
    // it cuts the two elements back to one.
    CTestClipperProgram& p =
        f.Make(KeyBuilder().Topology(10).Elements({Element(kColor), Element(kPosition)}).Count(1));
    p.Precompile();
    // Had the position in element 1 been found, the offset would be {1, 4}. Both numbers at 0 show
    // that the lookup left the field alone.
    EXPECT_EQ(p.m_PositionOffset, (SVertexElementOffset{0, 0}));

    // A raw count of 63 walks the 34 descriptors only: the count word itself, read as a
    // 35th descriptor, would name the position in channel x.
    gfxtest::ProgramFixture g;
    KeyBuilder raw;
    // Writes the count word directly, giving a count larger than the descriptor array.
    raw.Topology(10).key.VertexElements.CountWord = 63;
    CTestClipperProgram& q = g.Make(raw);
    q.Precompile();
    // The count is kept as the key gives it and is not clamped. The limit of 34 belongs to the
    // lookup, so other code that uses the count must not take it for an array bound.
    EXPECT_EQ(q.m_ElementCount, 63u);
    SVertexElementOffset offset = {};
    EXPECT_FALSE(q.GetVertexElementOffset(static_cast<SHADER_USAGE>(kPosition), offset));
}

TEST(CGen4ClipperKernelProgram, UnitStateFactsAndWorkAroundClipModes)
{
    struct Case
    {
        unsigned int topology;
        unsigned int fill;
        bool viewportIndex;
        bool workAround;
        unsigned int clipMode;
    };
    // With the work-around on, points get clip mode 4 and the other topologies listed get 1, even
    // 17, which otherwise rejects all with 3. With it off, the modes are those of kFills.
    const Case cases[] = {
        {10, 0, false, false, 0}, {10, 2, true, false, 1},  {0, 2, false, true, 4},
        {1, 0, false, true, 1},   {10, 0, false, true, 1},  {4, 2, true, true, 1},
        {17, 0, false, true, 1},  {17, 0, false, false, 3}, {31, 1, false, false, 3},
    };
    for (const Case& c : cases)
    {
        ProgramFixture f;
        // Set before the program is made, so the setting holds whenever the program reads it.
        f.wa.Set(21, 0x40, c.workAround);
        KeyBuilder key;
        key.Topology(c.topology).FrontFill(c.fill);
        if (c.viewportIndex)
        {
            key.Elements({Element(kPosition, kPosition, kPosition, kPosition), Element(kColor),
                          Element(kViewportIndex)});
        }
        else
        {
            // A second colour stands in for the viewport index so that both kinds of key have
            // three elements. The URB rows then stay at 3, and only the facts that depend on the
            // viewport index differ.
            key.Elements({Element(kPosition, kPosition, kPosition, kPosition), Element(kColor),
                          Element(kColor)});
        }
        CTestClipperProgram& p = f.Make(key);
        // The result is not checked because topologies 17 and 31 fail here. Their unit-state facts
        // must be right all the same.
        p.Initialize();
        const std::string where = std::to_string(c.topology) + "/" + std::to_string(c.fill);
        EXPECT_EQ(p.GetClipStateMode(), c.clipMode) << where;
        EXPECT_EQ(p.GetConstantURBEntryReadOffset(), 0u);
        // The constant read length and the payload start register both depend on whether the key
        // has a viewport index, not on the topology or the clip mode.
        EXPECT_EQ(p.GetConstantURBEntryReadLength(), c.viewportIndex ? 25u : 3u) << where;
        EXPECT_EQ(p.GetURBPayloadStartRegister(), c.viewportIndex ? 12u : 1u) << where;
        EXPECT_EQ(p.GetURBEntryReadOffset(), 0u);
        EXPECT_EQ(p.GetURBEntryReadLength(), 3u) << "three elements in two rows, one header row";
        EXPECT_EQ(p.GetURBAllocationSize(), 3u);
        EXPECT_EQ(p.GetBindingTableEntryCount(), 1u);
    }
}

TEST(CGen4ClipperKernelProgram, CompileResultsOfEveryTopology)
{
    // Points, lines and triangles compile; the other classes fail with 0 before any code.
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        for (unsigned int topology = 0; topology < 32; ++topology)
        {
            ProgramFixture f;
            // Three elements take two rows, which with the header row give the allocation size of
            // 3 expected below for each family.
            CTestClipperProgram& p = f.Make(KeyBuilder().Topology(topology).Count(3), family);
            const RETVAL result = p.Initialize();
            const bool supported = kTopologies[topology].outputTopologyKind != kUnsupported;
            EXPECT_EQ(result, supported ? 1u : 0u) << family << " " << topology;
            // A refused topology must leave the instruction stream empty, not merely return 0.
            EXPECT_EQ(f.Count() != 0, supported);
            EXPECT_NE(p.m_pLibrary, nullptr);
            // Set whatever happened after the library was made.
            EXPECT_EQ(p.GetBindingTableEntryCount(), p.GetSystemThreadBindingTableEntryCount());
            EXPECT_EQ(p.GetURBAllocationSize(), 3u);
        }
    }
}

TEST(CGen4ClipperKernelProgram, CreateKeepsACompiledProgramAndReleasesAFailedOne)
{
    gfxtest::FakeGhalInterface wa;
    // One topology from each supported class, then unsupported ones on both sides of the table's
    // end: 21 has the last row and 22 has none.
    for (unsigned int topology : {0u, 4u, 10u, 17u, 18u, 20u, 21u, 22u, 31u})
    {
        const KeyBuilder key = KeyBuilder().Topology(topology);
        // A non-null start value that is never dereferenced. It shows that Create itself writes
        // null when it fails, rather than leaving the caller's pointer as it was.
        CGen4ClipperKernelProgram* program = reinterpret_cast<CGen4ClipperKernelProgram*>(1);
        const RETVAL result = CGen4ClipperKernelProgram::Create(
            wa.GlobalData(), gfxtest::KernelFamily(7), gfxtest::KernelCapsOf(7), &key.key, program);
        const bool supported = kTopologies[topology].outputTopologyKind != kUnsupported;
        EXPECT_EQ(result, supported ? 1u : 0u) << topology;
        EXPECT_EQ(program != nullptr, supported) << topology;
        // Delete takes the pointer by reference and sets it to null. After a refused topology it
        // is called with null, which it must accept.
        CGen4ClipperKernelProgram::Delete(program);
        EXPECT_EQ(program, nullptr);
    }
    // A null key gives 2, apart from the 0 of an unsupported topology, and also clears the
    // caller's pointer.
    CGen4ClipperKernelProgram* program = reinterpret_cast<CGen4ClipperKernelProgram*>(1);
    EXPECT_EQ(CGen4ClipperKernelProgram::Create(wa.GlobalData(), gfxtest::KernelFamily(7),
                                                gfxtest::KernelCapsOf(7), nullptr, program),
              2u);
    EXPECT_EQ(program, nullptr);
    CGen4ClipperKernelProgram::Delete(program);
    EXPECT_EQ(program, nullptr);
}

TEST(CGen4ClipperKernelProgram, CreateUnderAllocationFailure)
{
    // Topology 10 compiles and 17 is refused, so a failed allocation is tried both on the way to a
    // finished program and on the path that releases a failed one.
    for (unsigned int topology : {10u, 17u})
    {
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                gfxtest::FakeGhalInterface wa;
                const KeyBuilder key = KeyBuilder().Topology(topology).FrontFill(1);
                CGen4ClipperKernelProgram* program = nullptr;
                // The key and the fake interface are built before this point, so only allocations
                // made inside Create can be refused. Disarm comes before the checks for the same
                // reason: the test's own allocations must not fail.
                p.Arm();
                const RETVAL result =
                    CGen4ClipperKernelProgram::Create(wa.GlobalData(), gfxtest::KernelFamily(7),
                                                      gfxtest::KernelCapsOf(7), &key.key, program);
                const bool failed = p.Disarm();
                const RETVAL compiled = topology == 10 ? 1u : 0u;
                // A refused dependency view or compaction block costs nothing but the work it
                // would have done; any other refusal fails with 8.
                if (failed)
                {
                    EXPECT_TRUE(result == 8 || result == compiled) << result;
                }
                else
                {
                    EXPECT_EQ(result, compiled);
                }
                // A program is handed out only with result 1. Both 0 and 8 must leave the pointer
                // null.
                EXPECT_EQ(program != nullptr, result == 1u);
                CGen4ClipperKernelProgram::Delete(program);
            });
    }
}

TEST(CGen4ClipperKernelProgram, FieldsSetAfterAFailedLibraryCreation)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            ProgramFixture f;
            // Made before Arm, so the object always exists and only allocations inside Initialize
            // can fail. Four elements take two rows, plus one header row.
            CTestClipperProgram& program = f.Make(KeyBuilder().Topology(10).Count(4));
            p.Arm();
            const RETVAL result = program.Initialize();
            const bool failed = p.Disarm();
            // A refused allocation may still end in 1 when the memory was optional, but 8 is
            // allowed only when one was refused. The topology is supported, so 0 is never right.
            EXPECT_TRUE(result == 1 || (failed && result == 8)) << result;
            EXPECT_EQ(program.GetBindingTableEntryCount(), 1u);
            if (program.m_pLibrary == nullptr)
            {
                // The stream or the library was refused: the key was never decoded.
                EXPECT_EQ(program.GetURBAllocationSize(), program.m_VertexURBRows);
            }
            else
            {
                EXPECT_EQ(program.GetURBAllocationSize(), 3u);
            }
        });
}

TEST(CGen4ClipperKernelProgram, ConstructorSetsEveryField)
{
    // Built over memory full of a pattern: whatever the constructor does not set shows it.
    alignas(CTestClipperProgram) unsigned char memory[sizeof(CTestClipperProgram)];
    std::memset(memory, 0xA5, sizeof(memory));
    gfxtest::FakeGhalInterface wa;
    // This key would decode to values other than 0, such as geometry class 2, output class 1 and
    // element count 1. The zeros expected below therefore also show that the constructor stores
    // the key without decoding it.
    const KeyBuilder key = KeyBuilder().Topology(10).FrontFill(1).Elements({Element(kPosition)});
    CTestClipperProgram* p = new (memory) CTestClipperProgram(
        wa.GlobalData(), gfxtest::KernelFamily(7), gfxtest::KernelCapsOf(7), &key.key);

    // Compares the bytes of the program's own key with the caller's.
    EXPECT_EQ(std::memcmp(&p->m_Key, &key.key, sizeof(key.key)), 0);
    EXPECT_EQ(p->m_pLibrary, nullptr);
    const SKernelProgramRegister zero = {0, 0, 0};
    for (const SKernelProgramRegister* reg :
         {&p->m_ThreadHeader, &p->m_ViewportConstantsA, &p->m_ViewportConstantsB,
          &p->m_CommonConstants, &p->m_PlaneSigns, &p->m_ViewportTransform, &p->m_ClipExtents,
          &p->m_CommonConstantsLow, &p->m_ListPointers, &p->m_ListCounts, &p->m_Scratch0,
          &p->m_Scratch1, &p->m_HeaderCopy})
    {
        EXPECT_EQ(*reg, zero);
    }
    for (const SKernelProgramRegister& reg : p->m_InputVertex)
    {
        EXPECT_EQ(reg, zero);
    }
    for (const SKernelProgramRegister& reg : p->m_VertexList)
    {
        EXPECT_EQ(reg, zero);
    }
    // All three fields of the null register are 0, like a register not yet assigned. The
    // accumulator and the address register differ from it in the second field only.
    EXPECT_EQ(p->m_NullRegister, (SKernelProgramRegister{0, 0, 0}));
    EXPECT_EQ(p->m_Accumulator, (SKernelProgramRegister{0, 32, 0}));
    EXPECT_EQ(p->m_AddressRegister, (SKernelProgramRegister{0, 16, 0}));
    EXPECT_EQ(p->m_ClipStateMode, 0u);
    EXPECT_EQ(p->m_GeometryClass, 0u);
    EXPECT_EQ(p->m_OutputClass, 0u);
    EXPECT_EQ(p->m_ElementCount, 0u);
    EXPECT_EQ(p->m_VertexURBRows, 0u);
    EXPECT_EQ(p->m_OutputTopologyKind, 0u);
    EXPECT_EQ(p->m_PositionOffset, (SVertexElementOffset{0, 0}));
    EXPECT_EQ(p->m_VertexPositionSpace, 0u);
    EXPECT_FALSE(p->m_HasEdgeFlag);
    EXPECT_EQ(p->m_EdgeFlagOffset, (SVertexElementOffset{0, 0}));
    EXPECT_FALSE(p->m_UseEdgeFlags);
    EXPECT_FALSE(p->m_HasViewportIndex);
    EXPECT_EQ(p->m_ViewportIndexOffset, (SVertexElementOffset{0, 0}));
    EXPECT_FALSE(p->m_ApplyDepthOffset);
    // The base facts.
    EXPECT_EQ(p->GetConstantURBEntryReadOffset(), 0u);
    EXPECT_EQ(p->GetConstantURBEntryReadLength(), 0u);
    // Already 1 before any decoding, while the read lengths around it are still 0.
    EXPECT_EQ(p->GetURBPayloadStartRegister(), 1u);
    EXPECT_EQ(p->GetURBEntryReadOffset(), 0u);
    EXPECT_EQ(p->GetURBEntryReadLength(), 0u);
    EXPECT_EQ(p->GetGRFRegisterCount(), 0u);
    EXPECT_EQ(p->GetBindingTableEntryCount(), 0u);
    EXPECT_EQ(p->GetURBAllocationSize(), 0u);
    // The system thread's count is fixed from the start, whereas the program's own count stays 0
    // until Initialize sets it.
    EXPECT_EQ(p->GetSystemThreadBindingTableEntryCount(), 1u);
    EXPECT_EQ(p->GetProgram(), nullptr);
    // The object was built in a local buffer, so its destructor has to be called by hand and
    // delete must not be used. The checks above are EXPECTs, which do not return early, so this
    // line is reached even when one fails.
    p->~CTestClipperProgram();
}

// Needs no Initialize. The first entry is taken, so resource i gets index i + 1: resource 0 gets 1
// and resource 5 gets 6.
TEST(CGen4ClipperKernelProgram, BindingTableValues)
{
    ProgramFixture f;
    CTestClipperProgram& p = f.Make(KeyBuilder().Topology(10));
    EXPECT_EQ(p.ComputeBindingTableEntryCount(), 1u);
    EXPECT_EQ(p.GetResourceBindingTableIndex(0), 1u);
    EXPECT_EQ(p.GetResourceBindingTableIndex(5), 6u);
    EXPECT_EQ(p.GetConstantBufferBindingTableIndex(5), 0u);
}

namespace
{
// The end of the thread after a jump to its label, with the header copy in r33, listed.
std::vector<std::string> EndOfThreadAfterAJump(unsigned int family, bool headerReadWorkAround,
                                               RETVAL& result)
{
    ProgramFixture f;
    f.wa.Set(14, 0x80, headerReadWorkAround);
    CTestClipperProgram& p = f.Make(KeyBuilder().Topology(10), family);
    // Creates the library that the calls below emit into. ASSERT_EQ cannot be used in a function
    // that returns a value, so the callers assert on the result instead.
    EXPECT_EQ(p.Prepare(), 1u);
    // Assigned by hand so that the listing has a known register, r33, as the source of the header.
    p.m_HeaderCopy = Grf(33);
    // Emitted before the label is placed, so this is a forward jump whose distance is not known
    // yet.
    result = p.m_pLibrary->InsJump(CGen4ClipperKernelProgram::END_OF_THREAD_LABEL, 0);
    if (result == 1)
    {
        result = p.EndOfThread();
    }
    if (result == 1)
    {
        // Has to follow EndOfThread, which places the label. Only then can the distance be written
        // into the jump. A failure in an earlier step skips this one and keeps its own result.
        result = p.m_pLibrary->ResolveLabels();
    }
    return f.Lines();
}

std::string Jump(unsigned int family, unsigned int instructions)
{
    char text[64];
    // The distance counts the instructions skipped after the jump, scaled by the family's jump
    // unit. A distance of 0 goes to the instruction right after the jump.
    std::snprintf(text, sizeof(text), "jmpi (1) ip:d ip:d 0x%08X:d { Align1 }",
                  instructions * gfxtest::KernelCapsOf(family).GetWord(KERNELCAPS_JUMP_UNIT));
    return text;
}

// Listed only when the header-read work-around is on: an extra read of the header copy whose
// result is dropped, placed before the header is moved to m2.
const char kHeaderToNull[] = "mov (8) null.0<1>:ud r33.0<8;8,1>:ud { Align1, NoMask }";
const char kHeaderToM2[] = "mov (8) m2.0<1>:ud r33.0<8;8,1>:ud { Align1, NoMask }";
} // namespace

TEST(CGen4ClipperKernelProgram, EndOfThreadOfFamily7)
{
    // The URB write completes the entry and ends the thread (message length 2, response 0,
    // complete bit 15, header bit 19); the label lies after it, where an FF_SYNC ends the
    // thread of a dropped primitive (message length 1, opcode 1).
    for (bool workAround : {false, true})
    {
        RETVAL result = 0;
        const std::vector<std::string> lines = EndOfThreadAfterAJump(7, workAround, result);
        ASSERT_EQ(result, 1u);
        // The jump passes over the URB write path: the move to m2 and the send, plus the extra
        // header read when the work-around is on. It lands on the second move to m2.
        std::vector<std::string> expected = {Jump(7, workAround ? 3 : 2)};
        if (workAround)
        {
            expected.push_back(kHeaderToNull);
        }
        expected.push_back(kHeaderToM2);
        // The descriptor adds up as 0x04000000 for message length 2, 0x00080000 for the header bit
        // and 0x00008000 for the complete bit.
        expected.push_back("send (8) null.0<1>:ud m2 null 0x26 0x04088000 { Align1 }");
        // The label's path loads m2 again because a jump to it has skipped the first move. The
        // extra header read is not repeated here, even with the work-around on.
        expected.push_back(kHeaderToM2);
        // Message length 1 gives 0x02000000, the header bit 0x00080000 and the opcode 1, with no
        // complete bit.
        expected.push_back("send (8) null.0<1>:ud m2 null 0x26 0x02080001 { Align1 }");
        EXPECT_EQ(lines, expected) << workAround;
    }
}

TEST(CGen4ClipperKernelProgram, EndOfThreadOfTheFirstGenerationFamilies)
{
    // The label opens the tail: every jump to it ends the thread with the URB write.
    for (unsigned int family : {3u, 4u, 6u})
    {
        for (bool workAround : {false, true})
        {
            RETVAL result = 0;
            const std::vector<std::string> lines =
                EndOfThreadAfterAJump(family, workAround, result);
            ASSERT_EQ(result, 1u);
            // The label comes directly after the jump, so the distance is 0 with or without the
            // work-around, and the extra header read lies on the jump's path.
            std::vector<std::string> expected = {Jump(family, 0)};
            if (workAround)
            {
                expected.push_back(kHeaderToNull);
            }
            expected.push_back(kHeaderToM2);
            // A single send serves both the finished and the dropped primitive, so there is no
            // second tail as on family 7.
            expected.push_back("send (8) null.0<1>:ud m2 null 0x86208000 { Align1 }");
            EXPECT_EQ(lines, expected) << family << " " << workAround;
        }
    }
}

TEST(CGen4ClipperKernelProgram, EndOfThreadFailures)
{
    // Without a library (before Initialize) nothing can be emitted.
    ProgramFixture f;
    // The program is made but never prepared, so its library pointer is still null. The call must
    // report 2 rather than use it.
    EXPECT_EQ(f.Make(KeyBuilder().Topology(10)).EndOfThread(), 2u);

    for (unsigned int family : {4u, 7u})
    {
        gfxtest::ForEachAllocationFailure(
            [family](gfxtest::AllocFailurePoint& p)
            {
                ProgramFixture g;
                // Turned on so that the extra header read is also among the instructions whose
                // allocation may be refused.
                g.wa.Set(14, 0x80);
                CTestClipperProgram& program = g.Make(KeyBuilder().Topology(10), family);
                ASSERT_EQ(program.Prepare(), 1u);
                program.m_HeaderCopy = Grf(33);
                // Armed after Prepare, so the library already exists and only what EndOfThread
                // allocates can fail.
                p.Arm();
                const RETVAL result = program.EndOfThread();
                if (p.Disarm())
                {
                    // No allocation is optional here, unlike in Create: each refusal has to come
                    // back as 8.
                    EXPECT_EQ(result, 8u);
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                    // Family 7 emits the header read, two moves to m2 and two sends, which is 5.
                    // Family 4 emits the header read, one move and one send, which is 3. No jump
                    // is emitted in this test.
                    EXPECT_EQ(g.Count(), family == 7 ? 5u : 3u);
                }
            });
    }
}
