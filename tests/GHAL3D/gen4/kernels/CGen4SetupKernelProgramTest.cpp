// Tests of the setup kernel program: creation and release, the constructor's values, the
// choice of the compile driver by geometry and fill modes, Initialize's results with the
// unit-state facts it sets whatever the outcome, the getters the unit states read, and
// creation under allocation failure.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/kernels/CGen4SetupKernelLibrary.h"
#include "GHAL3D/gen4/kernels/SetupTestSupport.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace gfxtest::setup_usage;
using gfxtest::CTestSetupProgram;
using gfxtest::Grf;
using gfxtest::SetupKeyBuilder;
using gfxtest::SetupProgramFixture;
using gfxtest::Unused;
using gfxtest::Usage;

namespace
{

const unsigned int kFamilies[] = {3, 4, 6, 7};

// Position, a texture coordinate and a colour, bound to inputs 0 and 1.
SetupKeyBuilder PlainKey()
{
    return SetupKeyBuilder()
        .Outputs({Usage(P), Usage(T), Usage(C)})
        .Inputs({Usage(T), Usage(C)})
        .Bind(0, 1)
        .Bind(1, 2);
}

RETVAL CreateFor(unsigned int family, const SGen4SetupKernelProgramCacheKey* key,
                 CGen4SetupKernelProgram*& out)
{
    gfxtest::FakeGhalInterface wa;
    return CGen4SetupKernelProgram::Create(wa.GlobalData(), gfxtest::KernelFamily(family),
                                           gfxtest::KernelCapsOf(family), nullptr, nullptr, nullptr,
                                           key, nullptr, out);
}
} // namespace

TEST(CGen4SetupKernelProgram, ConstructorValues)
{
    const SetupKeyBuilder key = PlainKey();
    SetupProgramFixture f;
    CTestSetupProgram& program = f.Make(key);
    EXPECT_EQ(program.m_pKey, &key.key);
    EXPECT_EQ(&program.Key(), &key.key);
    EXPECT_EQ(program.m_pLibrary, nullptr);
    EXPECT_EQ(program.m_ConstantColorCount, 0u);
    EXPECT_EQ(program.m_ConstantURBReadLength, 0u);
    EXPECT_EQ(program.m_ConstantRegister, 0u);
    EXPECT_EQ(program.m_VertexDataRegister, 0u);
    EXPECT_EQ(program.m_ElementCursor, 0u);
    EXPECT_EQ(program.m_ActiveElementCount, 0u);
    for (unsigned int e = 0; e < 32; ++e)
    {
        EXPECT_EQ(program.m_ElementSlot[e], 0u);
        EXPECT_EQ(program.m_ActiveElements[e].PostUnitElementIndex, 0u);
    }
    // The payload: r1.2 determinant, r1.1 provoking vertex, r1.3-r1.6 the deltas, r2.0-r2.5
    // Z and 1/W of the three vertices.
    EXPECT_EQ(program.m_Determinant, Grf(1, 2));
    EXPECT_EQ(program.m_ProvokingVertex, Grf(1, 1));
    EXPECT_EQ(program.m_DeltaX0, Grf(1, 3));
    EXPECT_EQ(program.m_DeltaX2, Grf(1, 4));
    EXPECT_EQ(program.m_DeltaY0, Grf(1, 5));
    EXPECT_EQ(program.m_DeltaY2, Grf(1, 6));
    EXPECT_EQ(program.m_Z0, Grf(2, 0));
    EXPECT_EQ(program.m_InverseW0, Grf(2, 1));
    EXPECT_EQ(program.m_Z1, Grf(2, 2));
    EXPECT_EQ(program.m_InverseW1, Grf(2, 3));
    EXPECT_EQ(program.m_Z2, Grf(2, 4));
    EXPECT_EQ(program.m_InverseW2, Grf(2, 5));
    // The base facts before Initialize.
    EXPECT_EQ(program.GetBindingTableEntryCount(), 0u);
    EXPECT_EQ(program.GetSystemThreadBindingTableEntryCount(), 1u);

    // A program made without a key reads an all-zero key.
    SetupProgramFixture g;
    gfxtest::FakeGhalInterface wa;
    CTestSetupProgram* none = new CTestSetupProgram(wa.GlobalData(), gfxtest::KernelFamily(7),
                                                    gfxtest::KernelCapsOf(7), nullptr);
    none->Acquire();
    EXPECT_NE(none->m_pKey, nullptr);
    EXPECT_EQ(none->GetAttributeCount(), 0u);
    none->Release();
}

TEST(CGen4SetupKernelProgram, GettersOfTheUnitStates)
{
    const SetupKeyBuilder key = PlainKey();
    SetupProgramFixture f;
    CTestSetupProgram& program = f.Make(key);
    EXPECT_EQ(program.GetResourceBindingTableIndex(0), 1u);
    EXPECT_EQ(program.GetResourceBindingTableIndex(5), 6u);
    EXPECT_EQ(program.ComputeBindingTableEntryCount(), 1u);
    EXPECT_EQ(program.GeometryShaderKernelProgram(), nullptr);
    EXPECT_EQ(program.AttributeUsageMask(0, 0), 0xFFu);
    EXPECT_EQ(program.AttributeUsageMask(7, 31), 0xFFu);
    EXPECT_EQ(program.GetConstantURBEntryReadOffset(), 0u);
    EXPECT_EQ(program.GetConstantBufferBindingTableIndex(3), 0u);
}

TEST(CGen4SetupKernelProgram, TheDriverFollowsGeometryAndFillModes)
{
    typedef CGen4SetupKernelProgram Program;
    struct Row
    {
        unsigned int geometry, front, back;
        Program::SETUP_KERNEL kernel;
        unsigned int vertices;
    };
    const Row rows[] = {
        {0, 0, 0, Program::SETUP_KERNEL_POINT, 1},    {0, 1, 2, Program::SETUP_KERNEL_POINT, 1},
        {1, 0, 0, Program::SETUP_KERNEL_LINE, 2},     {1, 2, 2, Program::SETUP_KERNEL_LINE, 2},
        {2, 0, 0, Program::SETUP_KERNEL_TRIANGLE, 3}, {2, 1, 1, Program::SETUP_KERNEL_LINE, 2},
        {2, 2, 2, Program::SETUP_KERNEL_POINT, 1},    {2, 0, 1, Program::SETUP_KERNEL_NONE, 3},
        {2, 1, 0, Program::SETUP_KERNEL_NONE, 3},     {2, 2, 0, Program::SETUP_KERNEL_NONE, 3},
        {2, 1, 2, Program::SETUP_KERNEL_NONE, 3},     {2, 3, 3, Program::SETUP_KERNEL_NONE, 3},
        {3, 0, 0, Program::SETUP_KERNEL_NONE, 3},
    };
    for (const Row& row : rows)
    {
        SetupKeyBuilder key = PlainKey().Geometry(row.geometry).Fill(row.front, row.back);
        SetupProgramFixture f;
        CTestSetupProgram& program = f.Make(key);
        const std::string where = "geometry " + std::to_string(row.geometry) + " fill " +
                                  std::to_string(row.front) + "/" + std::to_string(row.back);
        EXPECT_EQ(program.SelectCompileDriver(), row.kernel) << where;
        EXPECT_EQ(program.PrimitiveVertexCount(), row.vertices) << where;
        // A key without a kernel compiles to 2 with nothing emitted and does not even build
        // the layout.
        const bool none = row.kernel == Program::SETUP_KERNEL_NONE;
        EXPECT_EQ(program.Initialize(), none ? 2u : 1u) << where;
        EXPECT_EQ(f.Count() == 0, none) << where;
        EXPECT_EQ(program.m_ActiveElementCount, row.kernel == Program::SETUP_KERNEL_NONE ? 0u : 3u)
            << where;
    }
}

TEST(CGen4SetupKernelProgram, InitializeSetsTheUnitStateFactsWhateverTheOutcome)
{
    struct Row
    {
        const char* name;
        SetupKeyBuilder key;
        unsigned int records;
        unsigned int constantReadLength;
        RETVAL result;
    };
    const Row rows[] = {
        {"every input written", PlainKey(), 3, 0, 1},
        {"a missing colour reads the constant register",
         SetupKeyBuilder().Outputs({Usage(P)}).Inputs({Unused(), Usage(C)}), 2, 1, 1},
        {"one default colour reads both halves: the length is still 1",
         SetupKeyBuilder()
             .Outputs({Usage(P), Usage(C)})
             .Inputs({Unused(), Usage(C)})
             .PrimaryOverride(),
         2, 1, 1},
        {"no output at all: nothing is built", SetupKeyBuilder().Inputs({Usage(C)}), 0, 0, 2},
    };
    for (unsigned int family : kFamilies)
    {
        for (const Row& row : rows)
        {
            SetupProgramFixture f;
            CTestSetupProgram& program = f.Make(row.key, family);
            EXPECT_EQ(program.Initialize(), row.result) << row.name;
            EXPECT_EQ(f.Count() == 0, row.result == 2u) << row.name;
            EXPECT_NE(program.m_pLibrary, nullptr) << row.name;
            EXPECT_EQ(program.m_ActiveElementCount, row.records) << row.name;
            EXPECT_EQ(program.GetBindingTableEntryCount(), 1u) << row.name;
            EXPECT_EQ(program.GetURBEntryReadOffset(), 1u) << row.name;
            EXPECT_EQ(program.m_ConstantURBEntryReadOffset, 0u) << row.name;
            EXPECT_EQ(program.m_ConstantURBEntryReadLength, row.constantReadLength) << row.name;
            EXPECT_EQ(program.GetConstantURBEntryReadLength(), row.constantReadLength) << row.name;
            // The constant URB read mask follows: bit 0 when the default colours are read.
            EXPECT_EQ(program.GetConstantURBEntryReadMask(), row.constantReadLength) << row.name;
        }
    }
}

TEST(CGen4SetupKernelProgram, CreateReportsInitializesResult)
{
    const SetupKeyBuilder key = PlainKey();
    for (unsigned int family : kFamilies)
    {
        CGen4SetupKernelProgram* out = nullptr;
        EXPECT_EQ(CreateFor(family, &key.key, out), 1u) << family;
        ASSERT_NE(out, nullptr) << family;
        EXPECT_EQ(out->GetRefCount(), 1u);
        EXPECT_GT(out->GetProgram()->GetUsedSpace(), 0u);
        CGen4SetupKernelProgram::Delete(out);
        EXPECT_EQ(out, nullptr);
    }
    // A key without a kernel: 2 and nothing is kept.
    {
        const SetupKeyBuilder mixed = PlainKey().Geometry(2).Fill(0, 1);
        CGen4SetupKernelProgram* out = reinterpret_cast<CGen4SetupKernelProgram*>(0x1);
        EXPECT_EQ(CreateFor(7, &mixed.key, out), 2u);
        EXPECT_EQ(out, nullptr);
    }
    // The library refuses a family it has no class for.
    for (unsigned int family : {5u, 8u})
    {
        CGen4SetupKernelProgram* out = nullptr;
        EXPECT_EQ(CreateFor(family, &key.key, out), 2u) << family;
        EXPECT_EQ(out, nullptr);
    }
    // No key: nothing is made.
    CGen4SetupKernelProgram* out = reinterpret_cast<CGen4SetupKernelProgram*>(0x1);
    EXPECT_EQ(CreateFor(7, nullptr, out), 2u);
    EXPECT_EQ(out, nullptr);
    // Delete nulls; a null pointer is only nulled.
    CGen4SetupKernelProgram::Delete(out);
    EXPECT_EQ(out, nullptr);
}

TEST(CGen4SetupKernelProgram, DeleteDropsOneReference)
{
    const SetupKeyBuilder key = PlainKey();
    SetupProgramFixture f;
    CTestSetupProgram& program = f.Make(key);
    program.Acquire();
    CGen4SetupKernelProgram* p = &program;
    CGen4SetupKernelProgram::Delete(p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(program.GetRefCount(), 1u);
}

TEST(CGen4SetupKernelProgram, CreateUnderAllocationFailure)
{
    const SetupKeyBuilder key = PlainKey();
    for (unsigned int family : kFamilies)
    {
        const uint64_t failed = gfxtest::ForEachAllocationFailure(
            [&key, family](gfxtest::AllocFailurePoint& p)
            {
                gfxtest::FakeGhalInterface wa;
                CGen4SetupKernelProgram* out = nullptr;
                p.Arm();
                const RETVAL result = CGen4SetupKernelProgram::Create(
                    wa.GlobalData(), gfxtest::KernelFamily(family), gfxtest::KernelCapsOf(family),
                    nullptr, nullptr, nullptr, &key.key, nullptr, out);
                // A refused allocation fails the creation with 8, except the compaction's own
                // working lists (the kernel then stays uncompacted), after which the kernel is
                // built as without a failure.
                const bool fired = p.Disarm();
                EXPECT_TRUE(result == 1u || (fired && result == 8u)) << result;
                EXPECT_EQ(out != nullptr, result == 1u);
                CGen4SetupKernelProgram::Delete(out);
            });
        EXPECT_GT(failed, 0u) << family;
    }
}

TEST(CGen4SetupKernelProgram, InitializeUnderAllocationFailure)
{
    // The instruction stream, the library and its parts; the program is kept by the test.
    const SetupKeyBuilder key = PlainKey();
    gfxtest::ForEachAllocationFailure(
        [&key](gfxtest::AllocFailurePoint& p)
        {
            SetupProgramFixture f;
            CTestSetupProgram& program = f.Make(key, 3);
            p.Arm();
            const RETVAL result = program.Initialize();
            const bool fired = p.Disarm();
            EXPECT_TRUE(result == 1u || (fired && result == 8u)) << result;
            // The GRF count is recorded whether or not the driver got to its end.
            if (program.m_pLibrary != nullptr && program.m_pLibrary->RegisterAllocator() != nullptr)
            {
                EXPECT_EQ(program.GetGRFRegisterCount(),
                          program.m_pLibrary->RegisterAllocator()->GetGRFRegisterCount());
            }
        });
}
