// Tests of the setup kernels' compile drivers and the code they emit, read back as listings:
// the emitted order of a whole kernel, the register plan of each kernel on each family, the
// refusals, the raw appends, the barycentric value registers, the flat-shading jump tables
// and the attribute order list with its bound, the two-sided gather conditions, the
// perspective rule, the position's Z and 1/W, the point sprites, and every kernel under
// allocation failure. Expected listings and values are worked out by hand from the kernels'
// rules; the run-time results are checked in CGen4SetupKernelCoefficientsTest.cpp.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/kernels/SetupTestSupport.h"
#include "support/AllocFailure.h"
#include "support/eu/EUInterpreter.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace gfxtest::setup_usage;
using gfxtest::Channels;
using gfxtest::CTestSetupProgram;
using gfxtest::Grf;
using gfxtest::Interpolated;
using gfxtest::SetupKeyBuilder;
using gfxtest::SetupProgramFixture;
using gfxtest::Unused;
using gfxtest::Usage;

namespace
{
constexpr unsigned int NONE = CGen4SetupKernelProgram::SETUP_NO_POST_UNIT_ELEMENT;

const unsigned int kFamilies[] = {3, 4, 6, 7};

// A program with its library, ready for a driver: Make and InitializeLibrary.
CTestSetupProgram& Ready(SetupProgramFixture& f, const SGen4SetupKernelProgramCacheKey& key,
                         unsigned int family = 7)
{
    CTestSetupProgram& program = f.Make(key, family);
    EXPECT_EQ(program.InitializeLibrary(), 1u);
    return program;
}

// A program with its layout and the driver's registers up to the inverse determinant, as
// the drivers allocate them (the vertex data at payload + constant register).
CTestSetupProgram& Laid(SetupProgramFixture& f, const SGen4SetupKernelProgramCacheKey& key,
                        unsigned int vertices = 3, unsigned int family = 7)
{
    CTestSetupProgram& program = Ready(f, key, family);
    unsigned int coordinates = 0;
    EXPECT_EQ(program.PrepareAttributeLayout(nullptr, coordinates), 1u);
    CGen4EURegisterAllocator& allocator = *program.m_pLibrary->RegisterAllocator();
    allocator.AllocateGRFRegisters(program.m_pLibrary->GetPayloadRegisterCount());
    if (program.m_ConstantURBReadLength == 1)
    {
        program.m_ConstantRegister = allocator.AllocateGRFRegister();
    }
    program.m_VertexDataRegister =
        allocator.AllocateGRFRegisters(vertices * program.GetVertexRegisterStride());
    allocator.AllocateGRFRegister();
    return program;
}

unsigned int CountLines(const std::vector<std::string>& lines, const std::string& start)
{
    unsigned int n = 0;
    for (const std::string& line : lines)
    {
        n += line.compare(0, start.size(), start) == 0 ? 1 : 0;
    }
    return n;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines)
    {
        if (l == line)
        {
            return true;
        }
    }
    return false;
}

// Position, a perspective texture coordinate and a constant colour with its back colour.
// (The programs keep a pointer to their key: one key for every test.)
const SetupKeyBuilder& OrderKey()
{
    static const SetupKeyBuilder key =
        SetupKeyBuilder()
            .Outputs({Usage(P), Usage(T), Usage(C), Usage(BC)})
            .Inputs({Unused(), Interpolated(T, 3), Interpolated(C, 2)})
            .TwoSided()
            .Geometry(2);
    return key;
}
} // namespace

TEST(CGen4SetupKernelDrivers, TheTriangleKernelInItsOrder)
{
    // Family 7: payload r0-r3, vertex data r4-r9 (4 slots, stride 2: position and texture
    // coordinate in r4, colour and back colour in r5 of vertex 0), the inverse determinant
    // r10, the barycentric values r11-r13, D1 r14, D2 r15, T r16, W0-W2 r17-r19. The colour's
    // slot 2 is constant: one register (mask 0x0F) per copy, n = 1, so the jump table scales
    // 2n + 1 = 3, 4n + 1 = 5 and 2n = 2 by the jump distance scale 2.
    SetupProgramFixture f;
    CTestSetupProgram& program = Ready(f, OrderKey());
    ASSERT_EQ(program.CompileTriangleSetupKernel(), 1u);
    const std::vector<std::string> expected = {
        // The determinant inversion.
        "send (8) r10.0<1>:f m1 r1.0<8;8,1>:f 0x01 0x02100001 { Align1 }",
        // The barycentric values.
        "mov (8) r11.0<1>:f 0x00000000:vf { Align1 }",
        "mov (8) r12.0<1>:f 0x00300030:vf { Align1 }",
        "mov (1) r12.0<1>:f r2.3<0;1,0>:f { Align1 }",
        "mov (8) r13.0<1>:f 0x30003000:vf { Align1 }",
        "mov (1) r13.1<1>:f r2.5<0;1,0>:f { Align1 }",
        // The jump table: provoking vertex 0, 1, 2.
        "mul (1) r1.1<1>:ud r1.1<0;1,0>:ud 0x00000006:ud { Align1 }",
        "jmpi (1) ip:d ip:d r1.1<0;1,0>:d { Align1 }",
        "mov (4) r7.0<1>:f r5.0<4;4,1>:f { Align1 }",
        "mov (4) r9.0<1>:f r5.0<4;4,1>:f { Align1 }",
        "jmpi (1) ip:d ip:d 0x0000000A:d { Align1 }",
        "mov (4) r5.0<1>:f r7.0<4;4,1>:f { Align1 }",
        "mov (4) r9.0<1>:f r7.0<4;4,1>:f { Align1 }",
        "jmpi (1) ip:d ip:d 0x00000004:d { Align1 }",
        "mov (4) r5.0<1>:f r9.0<4;4,1>:f { Align1 }",
        "mov (4) r7.0<1>:f r9.0<4;4,1>:f { Align1 }",
        // Pair 0: position and texture coordinate, per vertex first then second half.
        "mov (4) r17.0<1>:f r4.0<4;4,1>:f { Align1 }",
        "mov (4) r17.4<1>:f r4.4<4;4,1>:f { Align1 }",
        "mov (4) r18.0<1>:f r6.0<4;4,1>:f { Align1 }",
        "mov (4) r18.4<1>:f r6.4<4;4,1>:f { Align1 }",
        "mov (4) r19.0<1>:f r8.0<4;4,1>:f { Align1 }",
        "mov (4) r19.4<1>:f r8.4<4;4,1>:f { Align1 }",
        "mov (2) r17.2<1>:f r2.0<2;2,1>:f { Align1 }",
        "mov (2) r18.2<1>:f r2.2<2;2,1>:f { Align1 }",
        "mov (2) r19.2<1>:f r2.4<2;2,1>:f { Align1 }",
        // Perspective mask 0xF0 of a pair mask 255: set, multiply, nothing to restore.
        "mov (1) f0.0<1>:uw 0x00F0:uw { Align1 }",
        "(+f0.0.xyzw ) mul (8) r17.0<1>:f r17.0<8;8,1>:f r2.1<0;1,0>:f { Align1 }",
        "(+f0.0.xyzw ) mul (8) r18.0<1>:f r18.0<8;8,1>:f r2.3<0;1,0>:f { Align1 }",
        "(+f0.0.xyzw ) mul (8) r19.0<1>:f r19.0<8;8,1>:f r2.5<0;1,0>:f { Align1 }",
        // The plane equation and the write at offset 0.
        "add (8) r14.0<1>:f r18.0<8;8,1>:f -r17.0<8;8,1>:f { Align1 }",
        "add (8) r15.0<1>:f r19.0<8;8,1>:f -r17.0<8;8,1>:f { Align1 }",
        "mul (8) null.0<1>:f r14.0<8;8,1>:f r1.6<0;1,0>:f { Align1 }",
        "mac (8) r16.0<1>:f r15.0<8;8,1>:f -r1.5<0;1,0>:f { Align1 }",
        "mul (8) m2.0<1>:f r16.0<8;8,1>:f r10.2<0;1,0>:f { Align1 }",
        "mul (8) null.0<1>:f r15.0<8;8,1>:f r1.3<0;1,0>:f { Align1 }",
        "mac (8) r16.0<1>:f r14.0<8;8,1>:f -r1.4<0;1,0>:f { Align1 }",
        "mul (8) m3.0<1>:f r16.0<8;8,1>:f r10.2<0;1,0>:f { Align1 }",
        "mov (8) m4.0<1>:f r17.0<8;8,1>:f { Align1 }",
        "send (8) null.0<1>:f m1 r0.0<8;8,1>:f 0x06 0x08084000 { Align1 }",
        // Pair 1: the colour alone, two-sided: the back colour lies in slot 3 (r5.4).
        "and.nz.f0.0 (4) null.0<1>:d r1.0<0;1,0>:d 0x00020000:d { Align1 }",
        "mov (4) r17.0<1>:f r5.0<4;4,1>:f { Align1 }",
        "(+f0.0.xyzw ) mov (4) r17.0<1>:f r5.4<4;4,1>:f { Align1 }",
        "and.nz.f0.0 (4) null.0<1>:d r1.0<0;1,0>:d 0x00020000:d { Align1 }",
        "mov (4) r18.0<1>:f r7.0<4;4,1>:f { Align1 }",
        "(+f0.0.xyzw ) mov (4) r18.0<1>:f r7.4<4;4,1>:f { Align1 }",
        "and.nz.f0.0 (4) null.0<1>:d r1.0<0;1,0>:d 0x00020000:d { Align1 }",
        "mov (4) r19.0<1>:f r9.0<4;4,1>:f { Align1 }",
        "(+f0.0.xyzw ) mov (4) r19.0<1>:f r9.4<4;4,1>:f { Align1 }",
        // Pair mask 15; a constant colour is not multiplied.
        "mov (1) f0.0<1>:uw 0x000F:uw { Align1 }",
        "(+f0.0.xyzw ) add (8) r14.0<1>:f r18.0<8;8,1>:f -r17.0<8;8,1>:f { Align1 }",
        "(+f0.0.xyzw ) add (8) r15.0<1>:f r19.0<8;8,1>:f -r17.0<8;8,1>:f { Align1 }",
        "(+f0.0.xyzw ) mul (8) null.0<1>:f r14.0<8;8,1>:f r1.6<0;1,0>:f { Align1 }",
        "(+f0.0.xyzw ) mac (8) r16.0<1>:f r15.0<8;8,1>:f -r1.5<0;1,0>:f { Align1 }",
        "(+f0.0.xyzw ) mul (8) m2.0<1>:f r16.0<8;8,1>:f r10.2<0;1,0>:f { Align1 }",
        "(+f0.0.xyzw ) mul (8) null.0<1>:f r15.0<8;8,1>:f r1.3<0;1,0>:f { Align1 }",
        "(+f0.0.xyzw ) mac (8) r16.0<1>:f r14.0<8;8,1>:f -r1.4<0;1,0>:f { Align1 }",
        "(+f0.0.xyzw ) mul (8) m3.0<1>:f r16.0<8;8,1>:f r10.2<0;1,0>:f { Align1 }",
        "(+f0.0.xyzw ) mov (8) m4.0<1>:f r17.0<8;8,1>:f { Align1 }",
        // The last write, at offset 3, ends the thread.
        "send (8) null.0<1>:f m1 r0.0<8;8,1>:f 0x26 0x0808C030 { Align1 }",
    };
    EXPECT_EQ(f.Lines(), expected);
    EXPECT_EQ(program.GetGRFRegisterCount(), 20u);
    EXPECT_EQ(program.m_URBAllocationSize, 6u);

    // Families 3, 4 and 6 scale the jumps by 1; family 3 writes every 4 rows.
    for (unsigned int family : {3u, 4u, 6u})
    {
        SetupProgramFixture g;
        CTestSetupProgram& other = Ready(g, OrderKey(), family);
        ASSERT_EQ(other.CompileTriangleSetupKernel(), 1u);
        const std::vector<std::string> lines = g.Lines();
        ASSERT_GT(lines.size(), 13u);
        EXPECT_EQ(lines[6], "mul (1) r1.1<1>:ud r1.1<0;1,0>:ud 0x00000003:ud { Align1 }");
        EXPECT_EQ(lines[10], "jmpi (1) ip:d ip:d 0x00000005:d { Align1 }");
        EXPECT_EQ(lines[13], "jmpi (1) ip:d ip:d 0x00000002:d { Align1 }");
        EXPECT_EQ(other.m_URBAllocationSize, family == 3 ? 8u : 6u);
    }
}

TEST(CGen4SetupKernelDrivers, RegisterPlan)
{
    typedef CGen4SetupKernelProgram Program;
    struct Row
    {
        const char* name;
        SetupKeyBuilder key;
        Program::SETUP_KERNEL kernel;
        unsigned int readLength;     // the vertex register stride
        unsigned int constantLength; // 0 or 1
        unsigned int working;        // the coefficient routine's registers
        unsigned int defaults;       // the default value register
    };
    const SetupKeyBuilder plain =
        SetupKeyBuilder().Outputs({Usage(P), Usage(T)}).Inputs({Unused(), Interpolated(T, 5)});
    const SetupKeyBuilder colour =
        SetupKeyBuilder().Outputs({Usage(P)}).Inputs({Unused(), Interpolated(C, 5)});
    const SetupKeyBuilder wide = SetupKeyBuilder()
                                     .Outputs({Usage(P), Usage(T), Usage(T), Usage(T), Usage(T)})
                                     .Inputs({Unused(), Interpolated(T, 5), Interpolated(T, 5)});
    const Row rows[] = {
        // Payload, V x stride vertex data, the inverse determinant, 3 barycentric registers,
        // D1, D2, T, W0-W2 (triangles and points) or D, E, W0, W1 (lines).
        {"triangle", SetupKeyBuilder(plain).Geometry(2), Program::SETUP_KERNEL_TRIANGLE, 1, 0, 6,
         0},
        {"line", SetupKeyBuilder(plain).Geometry(1), Program::SETUP_KERNEL_LINE, 1, 0, 4, 0},
        {"point", SetupKeyBuilder(plain).Geometry(0), Program::SETUP_KERNEL_POINT, 1, 0, 6, 0},
        // A default colour: the constant register before the vertex data, and the default
        // value register after the inverse determinant.
        {"triangle with a default colour", SetupKeyBuilder(colour).Geometry(2),
         Program::SETUP_KERNEL_TRIANGLE, 1, 1, 6, 1},
        {"line with a default colour", SetupKeyBuilder(colour).Geometry(1),
         Program::SETUP_KERNEL_LINE, 1, 1, 4, 1},
        // Sprites: six registers more after the working registers.
        {"point sprites", SetupKeyBuilder(plain).Sprite(0).Geometry(0), Program::SETUP_KERNEL_POINT,
         1, 0, 12, 0},
        {"five slots", SetupKeyBuilder(wide).Geometry(2), Program::SETUP_KERNEL_TRIANGLE, 3, 0, 6,
         0},
        {"five slots on a line", SetupKeyBuilder(wide).Geometry(1), Program::SETUP_KERNEL_LINE, 3,
         0, 4, 0},
    };
    for (unsigned int family : kFamilies)
    {
        for (const Row& row : rows)
        {
            const std::string where = std::string(row.name) + ", family " + std::to_string(family);
            SetupProgramFixture f;
            CTestSetupProgram& program = f.Make(row.key, family);
            ASSERT_EQ(program.SelectCompileDriver(), row.kernel) << where;
            ASSERT_EQ(program.Initialize(), 1u) << where;
            const unsigned int payload = family == 7 ? 4 : 3;
            const unsigned int vertices = row.kernel == Program::SETUP_KERNEL_LINE ? 2 : 3;
            EXPECT_EQ(program.GetURBPayloadStartRegister(), payload) << where;
            EXPECT_EQ(program.GetURBEntryReadLength(), row.readLength) << where;
            EXPECT_EQ(program.GetURBEntryReadOffset(), 1u) << where;
            EXPECT_EQ(program.GetConstantURBEntryReadLength(), row.constantLength) << where;
            EXPECT_EQ(program.m_VertexDataRegister, payload + row.constantLength) << where;
            if (row.constantLength == 1)
            {
                EXPECT_EQ(program.m_ConstantRegister, payload) << where;
            }
            EXPECT_EQ(program.GetGRFRegisterCount(), payload + row.constantLength +
                                                         vertices * row.readLength + 1 +
                                                         row.defaults + 3 + row.working)
                << where;
        }
    }
}

TEST(CGen4SetupKernelDrivers, KeysWithoutAKernelAreRefusedBeforeAnyCode)
{
    // No attribute slot at all: 2 before anything is allocated.
    {
        SetupProgramFixture f;
        const SetupKeyBuilder key = SetupKeyBuilder().Inputs({Interpolated(C, 5)}).Geometry(2);
        CTestSetupProgram& program = Ready(f, key);
        EXPECT_EQ(program.CompileTriangleSetupKernel(), 2u);
        EXPECT_EQ(program.CompileLineSetupKernel(), 2u);
        EXPECT_EQ(program.CompilePointSetupKernel(), 2u);
        EXPECT_EQ(f.Count(), 0u);
        EXPECT_EQ(program.GetGRFRegisterCount(), 0u);
    }
    // A list of more than 32 records: 2 with nothing emitted, the payload's GRF count kept.
    SetupKeyBuilder key;
    key.Output(0, Usage(P)).Barycentric().Geometry(1);
    for (unsigned int e = 1; e < 32; ++e)
    {
        key.Output(e, Usage(T, e)).Input(e, Interpolated(T, 5));
    }
    for (unsigned int family : kFamilies)
    {
        SetupProgramFixture f;
        CTestSetupProgram& program = f.Make(key, family);
        EXPECT_EQ(program.Initialize(), 2u);
        EXPECT_EQ(f.Count(), 0u);
        EXPECT_EQ(program.GetGRFRegisterCount(), family == 7 ? 4u : 3u);
        EXPECT_EQ(program.GetURBEntryReadLength(), 16u);
    }
}

TEST(CGen4SetupKernelDrivers, RawAppendsBypassTheLibrarySink)
{
    // The determinant inversion, the Z and 1/W moves and the provoking-vertex multiply are
    // appended to the program's stream directly: the library does not count them.
    SetupProgramFixture f;
    CTestSetupProgram& program = Ready(f, OrderKey());
    CGen4SetupKernelLibrary& library = *program.m_pLibrary;
    ASSERT_EQ(program.InvertDeterminant(Grf(10, 2), Grf(1, 2)), 1u);
    ASSERT_EQ(program.CopyZInvW(Grf(17), Grf(2, 2), 6), 1u);
    ASSERT_EQ(program.ChangeProvVtxToRelativeAddress(Grf(1, 1), 4), 1u);
    EXPECT_EQ(f.Count(), 3u);
    EXPECT_EQ(library.GetInstructionCount(), 0u);
    EXPECT_EQ(f.Lines(), (std::vector<std::string>{
                             "send (8) r10.0<1>:f m1 r1.0<8;8,1>:f 0x01 0x02100001 { Align1 }",
                             "mov (2) r17.6<1>:f r2.2<2;2,1>:f { Align1 }",
                             "mul (1) r1.1<1>:ud r1.1<0;1,0>:ud 0x00000008:ud { Align1 }",
                         }));
    // An idiom goes through the sink.
    ASSERT_EQ(program.BarycentricSetupCopy(Grf(12), Grf(2), 0, 3), 1u);
    EXPECT_EQ(library.GetInstructionCount(), 1u);
    EXPECT_EQ(f.Lines().back(), "mov (1) r12.0<1>:f r2.3<0;1,0>:f { Align1 }");
}

TEST(CGen4SetupKernelDrivers, TheCoefficientRoutinesDoNotReadTheTextureCoordinates)
{
    // A null list with a count: each routine builds its code as the driver's would.
    for (unsigned int kernel = 0; kernel < 3; ++kernel)
    {
        SetupProgramFixture f;
        CTestSetupProgram& program = Laid(f, OrderKey(), kernel == 1 ? 2 : 3);
        // The register Laid allocated last.
        const SKernelProgramRegister inverseDet =
            Grf(program.m_pLibrary->RegisterAllocator()->GetGRFRegisterCount() - 1, 2);
        const unsigned int attributes = program.GetAttributeCount();
        const RETVAL result =
            kernel == 0 ? program.CalculateTriangleInterpolationCoefficients(attributes, 2, nullptr,
                                                                             5, inverseDet)
            : kernel == 1 ? program.CalculateLineInterpolationCoefficients(attributes, 2, nullptr,
                                                                           5, inverseDet)
                          : program.CalculatePointInterpolationCoefficients(attributes, 2, nullptr,
                                                                            5, inverseDet);
        EXPECT_EQ(result, 1u) << kernel;
        EXPECT_EQ(CountLines(f.Lines(), "send (8) null.0<1>:f m1 r0.0<8;8,1>:f"), 2u) << kernel;
    }
}

TEST(CGen4SetupKernelDrivers, BarycentricValueRegisters)
{
    for (bool barycentric : {false, true})
    {
        SetupKeyBuilder key = OrderKey();
        if (barycentric)
        {
            key.Barycentric();
        }
        SetupProgramFixture f;
        CTestSetupProgram& program = Laid(f, key);
        // The next three registers: r11, r12, r13.
        ASSERT_EQ(program.GenerateBaryCoordinates(), 1u);
        EXPECT_EQ(f.Count(), 5u);
        EXPECT_EQ(program.m_pLibrary->RegisterAllocator()->GetGRFRegisterCount(), 14u);
        if (barycentric)
        {
            EXPECT_TRUE(program.m_ActiveElements[1].IsBarycentric);
            EXPECT_EQ(program.m_ActiveElements[1].SourceRegister, 11u);
            EXPECT_EQ(program.m_ActiveElements[1].SourceSubRegister, 0u);
        }
        gfxtest::CEUInterpreter eu(7);
        ASSERT_TRUE(eu.Load(gfxtest::Instructions(*program.GetProgram()))) << eu.Error();
        eu.SetGRF<float>(2, 0, {9.0f, 0.5f, 9.0f, 0.25f, 9.0f, 4.0f});
        eu.SetGRF<float>(11, 0, std::vector<float>(24, 7.0f));
        ASSERT_EQ(eu.Run(), gfxtest::EU_RUN_END_OF_KERNEL) << eu.Error();
        EXPECT_EQ(eu.GRF<float>(11, 0, 8), std::vector<float>(8, 0.0f));
        EXPECT_EQ(eu.GRF<float>(12, 0, 8),
                  (std::vector<float>{0.25f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f}));
        EXPECT_EQ(eu.GRF<float>(13, 0, 8),
                  (std::vector<float>{0.0f, 4.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}));
    }
}

TEST(CGen4SetupKernelDrivers, FlatCopiesFollowTheRegisterMasks)
{
    // Slots 0-6: the position, then inputs 1-6 with modes 2, 2, 3, 2, 1 (a colour: the colour
    // default 2), 2. Register masks r0 0xF0, r1 0x0F, r2 0xFF, r3 0x0F; input 7 is constant
    // too, but the previous stage writes no slot 7.
    const SetupKeyBuilder key =
        SetupKeyBuilder()
            .Outputs({Usage(P), Usage(T), Usage(T), Usage(T), Usage(T), Usage(C), Usage(T)})
            .Inputs({Unused(), Interpolated(T, 2), Interpolated(T, 2), Interpolated(T, 3),
                     Interpolated(T, 2), Interpolated(C, 1), Interpolated(T, 2),
                     Interpolated(T, 2)})
            .InterpolationDefaults(2, 5, 5);
    SetupProgramFixture f;
    CTestSetupProgram& program = Ready(f, key);
    SGen4SetupAttributeOrderList list;
    EXPECT_EQ(program.BuildAttributeOrderList(list), 7u);
    EXPECT_EQ(program.CaluculateProvVtxInstructionsRequired(7, 4, list), 4u);
    EXPECT_EQ(program.CaluculateProvVtxInstructionsRequired(7, 0, list), 0u);
    ASSERT_EQ(program.CopyProvokingVertexAttributes(7, 4, list, Grf(30), Grf(20)), 1u);
    EXPECT_EQ(f.Lines(), (std::vector<std::string>{
                             "mov (4) r30.4<1>:f r20.4<4;4,1>:f { Align1 }",
                             "mov (4) r31.0<1>:f r21.0<4;4,1>:f { Align1 }",
                             "mov (8) r32.0<1>:f r22.0<8;8,1>:f { Align1 }",
                             "mov (4) r33.0<1>:f r23.0<4;4,1>:f { Align1 }",
                         }));
    // An odd count of 5: the last register's second half (slot 5, constant in the list) is
    // never copied.
    SetupProgramFixture g;
    CTestSetupProgram& odd = Ready(g, key);
    EXPECT_EQ(odd.CaluculateProvVtxInstructionsRequired(5, 3, list), 3u);
    ASSERT_EQ(odd.CopyProvokingVertexAttributes(5, 3, list, Grf(30), Grf(20)), 1u);
    EXPECT_EQ(g.Lines().back(), "mov (4) r32.0<1>:f r22.0<4;4,1>:f { Align1 }");
}

TEST(CGen4SetupKernelDrivers, JumpTables)
{
    struct Row
    {
        const char* name;
        SetupKeyBuilder key;
        unsigned int flatRegisters; // n
    };
    const Row rows[] = {
        {"no constant attribute",
         SetupKeyBuilder().Outputs({Usage(P), Usage(T)}).Inputs({Unused(), Interpolated(T, 3)}), 0},
        {"the position with the default mode is never constant",
         SetupKeyBuilder()
             .Outputs({Usage(P), Usage(T)})
             .Inputs({Interpolated(P, 1), Interpolated(T, 5)}),
         0},
        {"a default that resolves to 2 is constant",
         SetupKeyBuilder().Outputs({Usage(P), Usage(T)}).Inputs({Unused(), Interpolated(16, 1)}),
         1},
        {"three registers",
         SetupKeyBuilder()
             .Outputs({Usage(P), Usage(T), Usage(T), Usage(T), Usage(T)})
             .Inputs({Unused(), Interpolated(T, 2), Interpolated(T, 2), Interpolated(T, 5),
                      Interpolated(T, 2)}),
         3},
    };
    for (unsigned int family : kFamilies)
    {
        const unsigned int j = family == 7 ? 2 : 1;
        for (const Row& row : rows)
        {
            const std::string where = std::string(row.name) + ", family " + std::to_string(family);
            const unsigned int n = row.flatRegisters;
            for (unsigned int geometry : {2u, 1u})
            {
                SetupProgramFixture f;
                CTestSetupProgram& program = Ready(f, row.key, family);
                const unsigned int attributes = program.GetAttributeCount();
                const unsigned int stride = program.GetVertexRegisterStride();
                const RETVAL result =
                    geometry == 2 ? program.CopyProvokingVertexTriangle(
                                        attributes, stride, Grf(1, 1), Grf(10), Grf(20), Grf(30))
                                  : program.CopyProvokingVertexLine(attributes, stride, Grf(1, 1),
                                                                    Grf(10), Grf(20));
                ASSERT_EQ(result, 1u) << where;
                const std::vector<std::string> lines = f.Lines();
                if (n == 0)
                {
                    EXPECT_TRUE(lines.empty()) << where;
                    continue;
                }
                auto imm = [](unsigned int value)
                {
                    char text[16];
                    std::snprintf(text, sizeof(text), "0x%08X", value);
                    return std::string(text);
                };
                const std::string mul = "mul (1) r1.1<1>:ud r1.1<0;1,0>:ud ";
                const std::string jump = "jmpi (1) ip:d ip:d ";
                if (geometry == 2)
                {
                    ASSERT_EQ(lines.size(), 6 * n + 4) << where;
                    EXPECT_EQ(lines[0], mul + imm((2 * n + 1) * j) + ":ud { Align1 }") << where;
                    EXPECT_EQ(lines[1], jump + "r1.1<0;1,0>:d { Align1 }") << where;
                    EXPECT_EQ(lines[2 + 2 * n], jump + imm((4 * n + 1) * j) + ":d { Align1 }")
                        << where;
                    EXPECT_EQ(lines[3 + 4 * n], jump + imm(2 * n * j) + ":d { Align1 }") << where;
                }
                else
                {
                    ASSERT_EQ(lines.size(), 2 * n + 3) << where;
                    EXPECT_EQ(lines[0], mul + imm((n + 1) * j) + ":ud { Align1 }") << where;
                    EXPECT_EQ(lines[2 + n], jump + imm(n * j) + ":d { Align1 }") << where;
                }
            }
        }
    }
}

TEST(CGen4SetupKernelDrivers, TheAttributeOrderListIsBounded)
{
    // 34 outputs, inputs 1-31 constant: 34 slots, and the list names outputs 0-31. Slots 32
    // and 33 (outputs 32 and 33) have no entry and are not constant: r16 is not copied.
    SetupKeyBuilder all;
    all.Output(0, Usage(P));
    for (unsigned int e = 1; e < 34; ++e)
    {
        all.Output(e, Usage(T));
    }
    for (unsigned int i = 1; i < 32; ++i)
    {
        all.Input(i, Interpolated(T, 2));
    }
    {
        SetupProgramFixture f;
        CTestSetupProgram& program = Ready(f, all);
        SGen4SetupAttributeOrderList list;
        ASSERT_EQ(program.BuildAttributeOrderList(list), 32u);
        for (unsigned int e = 0; e < 32; ++e)
        {
            EXPECT_EQ(list.Element[e], e);
        }
        ASSERT_EQ(program.GetAttributeCount(), 34u);
        ASSERT_EQ(program.GetVertexRegisterStride(), 17u);
        EXPECT_EQ(program.CaluculateProvVtxInstructionsRequired(34, 17, list), 16u);
        ASSERT_EQ(program.CopyProvokingVertexAttributes(34, 17, list, Grf(60), Grf(40)), 1u);
        const std::vector<std::string> lines = f.Lines();
        ASSERT_EQ(lines.size(), 16u);
        EXPECT_EQ(lines.front(), "mov (4) r60.4<1>:f r40.4<4;4,1>:f { Align1 }");
        EXPECT_EQ(lines.back(), "mov (8) r75.0<1>:f r55.0<8;8,1>:f { Align1 }");
        // The whole kernel builds.
        SetupProgramFixture g;
        EXPECT_EQ(g.Make(all).Initialize(), 1u);
    }

    // A primitive id only the pixel shader names takes the first slot: the 32 outputs after
    // it fill the list up to output 30, and output 31's slot 32 has no entry.
    SetupKeyBuilder id;
    id.Output(0, Usage(P)).Input(0, Interpolated(PID, 2));
    for (unsigned int e = 1; e < 32; ++e)
    {
        id.Output(e, Usage(T)).Input(e, Interpolated(T, 2));
    }
    {
        SetupProgramFixture f;
        CTestSetupProgram& program = Ready(f, id);
        SGen4SetupAttributeOrderList list;
        ASSERT_EQ(program.BuildAttributeOrderList(list), 32u);
        EXPECT_EQ(list.Element[0], 0u) << "the input reading the primitive id";
        for (unsigned int s = 1; s < 32; ++s)
        {
            EXPECT_EQ(list.Element[s], s - 1);
        }
        ASSERT_EQ(program.GetAttributeCount(), 33u);
        EXPECT_EQ(program.CaluculateProvVtxInstructionsRequired(33, 17, list), 16u);
    }

    // Two inputs reading a primitive id the previous stage does not write: one leading slot
    // each, as the slot table counts them.
    const SetupKeyBuilder two = SetupKeyBuilder()
                                    .Outputs({Usage(P), Usage(T)})
                                    .Inputs({Unused(), Interpolated(T, 2),
                                             Channels(T, PID, 0, 0, 2), Interpolated(PID, 5)});
    SetupProgramFixture f;
    CTestSetupProgram& program = Ready(f, two);
    SGen4SetupAttributeOrderList list;
    ASSERT_EQ(program.BuildAttributeOrderList(list), 4u);
    EXPECT_EQ(list.Element[0], 2u);
    EXPECT_EQ(list.Element[1], 3u);
    EXPECT_EQ(list.Element[2], 0u);
    EXPECT_EQ(list.Element[3], 1u);
    EXPECT_EQ(list.Element[4], SGen4SetupAttributeOrderList::SETUP_NO_ELEMENT);
    EXPECT_EQ(program.GetAttributeCount(), 4u);
    // Slot 0 (input 2, mode 2) and slot 3 (input 1, mode 2) are constant.
    EXPECT_EQ(program.CaluculateProvVtxInstructionsRequired(4, 2, list), 2u);
}

TEST(CGen4SetupKernelDrivers, TwoSidedColourConditions)
{
    typedef CGen4SetupKernelProgram Program;
    struct Row
    {
        const char* name;
        SetupKeyBuilder key;
        unsigned int tests; // back-facing tests per vertex
    };
    // Slots: position, colour, secondary colour, texture coordinate, back colour.
    const SetupKeyBuilder base =
        SetupKeyBuilder()
            .Outputs({Usage(P), Usage(C), Usage(S), Usage(T), Usage(BC)})
            .Inputs({Unused(), Interpolated(C, 5), Interpolated(S, 5), Interpolated(T, 5)});
    const Row rows[] = {
        {"both colours", SetupKeyBuilder(base).TwoSided(), 2},
        {"two-sided colour off", base, 0},
        {"a colour input is one by its channel x",
         SetupKeyBuilder(base).Input(1, Channels(T, C, C, C, 5)).TwoSided(), 1},
        {"the barycentric record and the position have no pixel-shader input",
         SetupKeyBuilder(base).TwoSided().Barycentric(), 2},
    };
    for (const Row& row : rows)
    {
        for (Program::SETUP_KERNEL kernel :
             {Program::SETUP_KERNEL_TRIANGLE, Program::SETUP_KERNEL_LINE,
              Program::SETUP_KERNEL_POINT})
        {
            SetupProgramFixture f;
            CTestSetupProgram& program = Ready(f, row.key);
            const unsigned int vertices = kernel == Program::SETUP_KERNEL_LINE ? 2 : 3;
            const RETVAL result =
                kernel == Program::SETUP_KERNEL_TRIANGLE ? program.CompileTriangleSetupKernel()
                : kernel == Program::SETUP_KERNEL_LINE   ? program.CompileLineSetupKernel()
                                                         : program.CompilePointSetupKernel();
            ASSERT_EQ(result, 1u) << row.name;
            EXPECT_EQ(
                CountLines(f.Lines(), "and.nz.f0.0 (4) null.0<1>:d r1.0<0;1,0>:d 0x00020000:d"),
                row.tests * vertices)
                << row.name << ", kernel " << kernel;
        }
    }

    // Where the colours come from (family 7, stride 3: vertex v's data at r4 + 3v, the
    // working registers r20-r22; the colour in slot 1, its back colour in slot 4, the
    // secondary colour without a back colour its own slot 2). Triangles: each vertex's own;
    // points: vertex 0's three times.
    for (Program::SETUP_KERNEL kernel :
         {Program::SETUP_KERNEL_TRIANGLE, Program::SETUP_KERNEL_POINT})
    {
        SetupProgramFixture f;
        const SetupKeyBuilder key = SetupKeyBuilder(base).TwoSided();
        CTestSetupProgram& program = Ready(f, key);
        ASSERT_EQ(kernel == Program::SETUP_KERNEL_TRIANGLE ? program.CompileTriangleSetupKernel()
                                                           : program.CompilePointSetupKernel(),
                  1u);
        const std::vector<std::string> lines = f.Lines();
        for (unsigned int v = 0; v < 3; ++v)
        {
            const unsigned int data = kernel == Program::SETUP_KERNEL_TRIANGLE ? 4 + 3 * v : 4;
            const std::string w = "r" + std::to_string(20 + v);
            EXPECT_TRUE(HasLine(lines, "mov (4) " + w + ".4<1>:f r" + std::to_string(data) +
                                           ".4<4;4,1>:f { Align1 }"))
                << kernel << ", vertex " << v;
            EXPECT_TRUE(HasLine(lines, "(+f0.0.xyzw ) mov (4) " + w + ".4<1>:f r" +
                                           std::to_string(data + 2) + ".0<4;4,1>:f { Align1 }"))
                << kernel << ", vertex " << v;
            EXPECT_TRUE(HasLine(lines, "(+f0.0.xyzw ) mov (4) " + w + ".0<1>:f r" +
                                           std::to_string(data + 1) + ".0<4;4,1>:f { Align1 }"))
                << kernel << ", vertex " << v << ": the secondary colour's own location";
        }
    }
}

TEST(CGen4SetupKernelDrivers, PerspectiveMask)
{
    // Outputs: 0 position, 1 (t, t, t, fog), 2 fog coordinates, 3 secondary colours, 4 a
    // texture coordinate. Inputs: 0 not declared, 1 mode 3, 2 mode 4, 3 a position with mode
    // 3, 4 the default mode, 5 mode 5, 6 mode 2, 7 (c, c, s, s) with the default mode, 8 the
    // same with mode 3, 9 mode 5.
    const SetupKeyBuilder base =
        SetupKeyBuilder()
            .Outputs({Usage(P), Channels(T, T, T, F), Usage(FC), Usage(S), Usage(T)})
            .Inputs({Unused(), Interpolated(T, 3), Interpolated(T, 4), Interpolated(P, 3),
                     Interpolated(T, 1), Interpolated(T, 5), Interpolated(T, 2),
                     Channels(C, C, S, S, 1), Channels(C, C, S, S, 3), Interpolated(T, 5)});
    struct Row
    {
        const char* name;
        unsigned int pairMask, preA, postA, preB, postB;
        int fogIndex; // -1: fog off
        unsigned int colourMode, textureMode, fogMode;
        unsigned int mask;
    };
    const Row rows[] = {
        {"a perspective first attribute", 15, 4, 1, 0, NONE, -1, 5, 5, 3, 0x0F},
        {"the other perspective mode", 15, 4, 2, 0, NONE, -1, 5, 5, 3, 0x0F},
        {"the position is never multiplied", 15, 0, 3, 0, NONE, -1, 5, 5, 3, 0x00},
        {"the default mode decides: perspective", 15, 4, 4, 0, NONE, -1, 5, 3, 5, 0x0F},
        {"the default mode decides: linear", 15, 4, 4, 0, NONE, -1, 5, 5, 5, 0x00},
        {"linear and constant inputs", 255, 4, 5, 4, 6, -1, 5, 5, 3, 0x00},
        {"no input", 255, 0, NONE, 4, 1, -1, 5, 5, 3, 0xF0},
        {"a pair of one has no second attribute", 15, 4, 5, 4, 1, -1, 5, 5, 3, 0x00},
        {"a default secondary colour's w follows the fog mode", 15, 3, 7, 0, NONE, -1, 5, 5, 3,
         0x08},
        {"the same in the second attribute", 255, 4, 5, 3, 7, -1, 5, 5, 3, 0x80},
        {"and is not multiplied under a linear fog mode", 15, 3, 7, 0, NONE, -1, 3, 5, 5, 0x07},
        {"a secondary colour with its own mode", 15, 3, 8, 0, NONE, -1, 5, 5, 5, 0x0F},
        {"fog read by no input: the fog channel of its source", 15, 1, 0, 0, NONE, 0, 5, 5, 3,
         0x08},
        {"a fog coordinate in every channel", 15, 2, 0, 0, NONE, 0, 5, 5, 4, 0x0F},
        {"an all-secondary-colour source carries fog in w", 15, 3, 0, 0, NONE, 0, 5, 5, 3, 0x08},
        {"a linear fog mode multiplies no fog channel", 15, 1, 0, 0, NONE, 0, 5, 5, 5, 0x00},
        {"fog off", 15, 1, 0, 0, NONE, -1, 5, 5, 3, 0x00},
        {"the first attribute's fog rule needs an undeclared input", 15, 1, 9, 0, NONE, 9, 5, 5, 3,
         0x00},
        {"the second attribute's applies to a declared one as well", 255, 4, 5, 1, 9, 9, 5, 5, 3,
         0x80},
        {"... and to an undeclared one", 255, 4, 5, 2, 0, 0, 5, 5, 3, 0xF0},
    };
    for (const Row& row : rows)
    {
        SetupKeyBuilder key = base;
        key.InterpolationDefaults(row.colourMode, row.textureMode, row.fogMode);
        if (row.fogIndex >= 0)
        {
            key.Fog(unsigned(row.fogIndex));
        }
        SetupProgramFixture f;
        CTestSetupProgram& program = f.Make(key);
        EXPECT_EQ(program.PerspectiveCorrectionMask(row.preA, row.postA, row.preB, row.postB,
                                                    row.pairMask),
                  row.mask)
            << row.name;
    }
}

TEST(CGen4SetupKernelDrivers, PerspectiveMultiplyFlags)
{
    struct Row
    {
        const char* name;
        unsigned int mask, pairMask;
        std::vector<std::string> lines;
    };
    const std::string mul0 = "mul (8) r17.0<1>:f r17.0<8;8,1>:f r2.1<0;1,0>:f { Align1 }";
    const std::string mul1 = "mul (8) r18.0<1>:f r18.0<8;8,1>:f r2.3<0;1,0>:f { Align1 }";
    const std::string pred = "(+f0.0.xyzw ) ";
    const Row rows[] = {
        {"nothing to multiply", 0, 15, {}},
        {"the pair mask: its predicate stays", 15, 15, {pred + mul0, pred + mul1}},
        {"every channel of a pair of two", 255, 255, {mul0, mul1}},
        {"some channels of a pair of two",
         0xF0,
         255,
         {"mov (1) f0.0<1>:uw 0x00F0:uw { Align1 }", pred + mul0, pred + mul1}},
        {"some channels of a pair of one: the pair mask comes back",
         0x08,
         15,
         {"mov (1) f0.0<1>:uw 0x0008:uw { Align1 }", pred + mul0, pred + mul1,
          "mov (1) f0.0<1>:uw 0x000F:uw { Align1 }"}},
        {"every channel for a pair of one",
         255,
         15,
         {mul0, mul1, "mov (1) f0.0<1>:uw 0x000F:uw { Align1 }"}},
    };
    for (const Row& row : rows)
    {
        SetupProgramFixture f;
        CTestSetupProgram& program = Ready(f, OrderKey());
        ASSERT_EQ(program.PerspectiveCorrectionLine(
                      Grf(17), Grf(18), Grf(2, 1), Grf(2, 3), row.mask, row.pairMask,
                      row.pairMask == 255 ? EU_PREDICATE_CONTROL_ALIGN1_NONE
                                          : EU_PREDICATE_CONTROL_ALIGN1_NORMAL),
                  1u);
        EXPECT_EQ(f.Lines(), row.lines) << row.name;
    }
    // The triangle and point forms multiply three registers and one.
    SetupProgramFixture f;
    CTestSetupProgram& program = Ready(f, OrderKey());
    ASSERT_EQ(program.PerspectiveCorrectionTriangle(Grf(17), Grf(18), Grf(19), Grf(2, 1), Grf(2, 3),
                                                    Grf(2, 5), 255, 255,
                                                    EU_PREDICATE_CONTROL_ALIGN1_NONE),
              1u);
    ASSERT_EQ(program.PerspectiveCorrectionPoint(Grf(17), Grf(2, 1), 255, 255,
                                                 EU_PREDICATE_CONTROL_ALIGN1_NONE),
              1u);
    EXPECT_EQ(f.Count(), 4u);
}

TEST(CGen4SetupKernelDrivers, ThePositionTakesZAndInverseWInEitherHalf)
{
    // Outputs 0 and 3 both carry the position; the last one is the position record's. Input 3
    // is fed by output 0, so the second pair holds a position in its second half.
    const SetupKeyBuilder key =
        SetupKeyBuilder()
            .Outputs({Usage(P), Usage(T), Usage(T), Usage(P)})
            .Inputs({Unused(), Interpolated(T, 5), Interpolated(T, 5), Interpolated(T, 5)})
            .Bind(1, 1)
            .Bind(2, 2)
            .Bind(3, 0)
            .Geometry(2);
    SetupProgramFixture f;
    CTestSetupProgram& program = Ready(f, key);
    ASSERT_EQ(program.CompileTriangleSetupKernel(), 1u);
    const std::vector<std::string> lines = f.Lines();
    for (unsigned int v = 0; v < 3; ++v)
    {
        const std::string w = "r" + std::to_string(17 + v);
        const std::string z = "r2." + std::to_string(2 * v) + "<2;2,1>:f { Align1 }";
        EXPECT_TRUE(HasLine(lines, "mov (2) " + w + ".2<1>:f " + z)) << v;
        EXPECT_TRUE(HasLine(lines, "mov (2) " + w + ".6<1>:f " + z)) << v;
    }
    EXPECT_EQ(CountLines(lines, "mov (2) "), 6u);

    // Lines: vertices 0 and 1; points: vertex 0's Z and 1/W at all three positions.
    SetupProgramFixture g;
    CTestSetupProgram& line = Ready(g, key);
    ASSERT_EQ(line.CompileLineSetupKernel(), 1u);
    EXPECT_EQ(CountLines(g.Lines(), "mov (2) "), 4u);
    SetupProgramFixture h;
    CTestSetupProgram& point = Ready(h, key);
    ASSERT_EQ(point.CompilePointSetupKernel(), 1u);
    EXPECT_EQ(CountLines(h.Lines(), "mov (2) "), 6u);
    EXPECT_EQ(CountLines(h.Lines(), "mov (2) r17.6<1>:f r2.0<2;2,1>:f"), 1u);
    EXPECT_EQ(CountLines(h.Lines(), "mov (2) r19.6<1>:f r2.0<2;2,1>:f"), 1u);
}

TEST(CGen4SetupKernelDrivers, PointSprites)
{
    // Records: 0 the position, 1 coordinate 3 (sprites, origin 0), 2 coordinate 5 (sprites,
    // origin 1), 3 coordinate 19 (no coordinate of the sprite bits: bit 3 of it must not
    // count), 4 a colour input fed by a coordinate-3 output.
    const SetupKeyBuilder key =
        SetupKeyBuilder()
            .Outputs({Usage(P), Usage(T, 3), Usage(T, 5), Usage(T, 19), Usage(T, 3)})
            .Inputs({Unused(), Interpolated(T, 5), Interpolated(T, 5), Interpolated(T, 5),
                     Interpolated(C, 5)})
            .Sprite(3, 0)
            .Sprite(5, 1)
            .Geometry(0);
    // Family 7: payload r0-r3, vertex data r4-r12 (stride 3), r13; set A r14-r16, set B
    // r17-r19.
    SetupProgramFixture f;
    CTestSetupProgram& program = Laid(f, key);
    bool active = false;
    ASSERT_EQ(program.PointSprites(3, &active), 1u);
    EXPECT_TRUE(active);
    const std::vector<std::string> expected = {
        "mov (8) r7.0<1>:f r4.0<8;8,1>:f { Align1 }",
        "mov (8) r10.0<1>:f r4.0<8;8,1>:f { Align1 }",
        "mov (8) r8.0<1>:f r5.0<8;8,1>:f { Align1 }",
        "mov (8) r11.0<1>:f r5.0<8;8,1>:f { Align1 }",
        "mov (8) r9.0<1>:f r6.0<8;8,1>:f { Align1 }",
        "mov (8) r12.0<1>:f r6.0<8;8,1>:f { Align1 }",
        "mov (4) r14.0<1>:f 0x30000000:vf { Align1 }",
        "mov (4) r15.0<1>:f 0x30003030:vf { Align1 }",
        "mov (4) r16.0<1>:f 0x30003000:vf { Align1 }",
        "mov (4) r17.0<1>:f 0x30003000:vf { Align1 }",
        "mov (4) r18.0<1>:f 0x30000030:vf { Align1 }",
        "mov (4) r19.0<1>:f 0x30000000:vf { Align1 }",
    };
    EXPECT_EQ(f.Lines(), expected);
    auto redirected = [&program](unsigned int r, unsigned int reg)
    {
        const SGen4SetupActiveElement& e = program.m_ActiveElements[r];
        return e.SourceRegister == reg && e.SourceSubRegister == 0 && e.SourceIsAbsoluteRegister &&
               e.AddVertexIndexToRegister && !e.UseDefaultValue;
    };
    ASSERT_EQ(program.m_ActiveElementCount, 5u);
    EXPECT_TRUE(redirected(1, 14));
    EXPECT_TRUE(redirected(2, 17));
    for (unsigned int r : {0u, 3u, 4u})
    {
        EXPECT_FALSE(program.m_ActiveElements[r].SourceIsAbsoluteRegister) << r;
    }
    EXPECT_EQ(program.m_ActiveElements[3].SourceRegister, 1u);
    EXPECT_EQ(program.m_ActiveElements[3].SourceSubRegister, 4u);

    // Sprites only for a coordinate no input reads: the copies and the six registers, and no
    // record redirected.
    SetupKeyBuilder unread = key;
    unread.key.NonOrthogonalState.SetTextureCoordinatePointSpriteEnable(3, false);
    unread.key.NonOrthogonalState.SetTextureCoordinatePointSpriteEnable(5, false);
    unread.Sprite(7);
    SetupProgramFixture g;
    CTestSetupProgram& other = Laid(g, unread);
    ASSERT_EQ(other.PointSprites(3, nullptr), 1u);
    EXPECT_EQ(g.Lines(), expected);
    for (unsigned int r = 0; r < other.m_ActiveElementCount; ++r)
    {
        EXPECT_FALSE(other.m_ActiveElements[r].SourceIsAbsoluteRegister) << r;
    }

    // No sprites: nothing.
    unread.key.NonOrthogonalState.SetTextureCoordinatePointSpriteEnable(7, false);
    SetupProgramFixture h;
    CTestSetupProgram& none = Laid(h, unread);
    active = true;
    ASSERT_EQ(none.PointSprites(3, &active), 1u);
    EXPECT_FALSE(active);
    EXPECT_EQ(h.Count(), 0u);
}

TEST(CGen4SetupKernelDrivers, EveryKernelUnderAllocationFailure)
{
    const SetupKeyBuilder defaults =
        SetupKeyBuilder()
            .Outputs({Usage(P), Usage(T)})
            .Inputs({Unused(), Interpolated(T, 5), Interpolated(C, 3)});
    const SetupKeyBuilder keys[] = {
        OrderKey(),
        SetupKeyBuilder(OrderKey()).Geometry(1),
        SetupKeyBuilder(OrderKey()).Geometry(0).Sprite(0),
        SetupKeyBuilder(defaults).Barycentric().PrimaryOverride().Geometry(2),
    };
    for (unsigned int family : kFamilies)
    {
        for (const SetupKeyBuilder& key : keys)
        {
            const uint64_t failed = gfxtest::ForEachAllocationFailure(
                [&key, family](gfxtest::AllocFailurePoint& p)
                {
                    gfxtest::FakeGhalInterface wa;
                    CGen4SetupKernelProgram* out = nullptr;
                    p.Arm();
                    const RETVAL result = CGen4SetupKernelProgram::Create(
                        wa.GlobalData(), gfxtest::KernelFamily(family),
                        gfxtest::KernelCapsOf(family), nullptr, nullptr, nullptr, &key.key, nullptr,
                        out);
                    const bool fired = p.Disarm();
                    EXPECT_TRUE(result == 1u || (fired && result == 8u)) << result;
                    EXPECT_EQ(out != nullptr, result == 1u);
                    CGen4SetupKernelProgram::Delete(out);
                });
            EXPECT_GT(failed, 0u) << family;
        }
    }
}
