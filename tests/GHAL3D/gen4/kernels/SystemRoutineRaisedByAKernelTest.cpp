// SystemRoutineRaisedByAKernelTest.cpp: a kernel that nests its ifs deeper than the hardware
// if-mask stack holds, emitted through the kernel library (which inserts the requests for the
// system routine), run on the EU interpreter with the mask-stack routine behind it. The
// routine spills the full hardware stack at the overflow, the kernel nests on in the emptied
// stack, and the routine refills it at the underflow; every channel then counts the levels it
// entered, as if the stack had been deep enough.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/interpreter/EUTestKernel.h"
#include "GHAL3D/gen4/isa/KernelLibraryTestSupport.h"
#include "GHAL3D/gen4/kernels/SystemRoutineTestSupport.h"
#include "support/eu/EUInterpreter.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace gfxtest::eutest;

namespace gfxtest
{
TEST(SystemRoutineRaisedByAKernel, DeepIfNestingRunsThroughTheMaskStackRoutine)
{
    constexpr unsigned int kLevels = 20;
    for (unsigned int family : {7u, 3u})
    {
        SCOPED_TRACE(family);
        // The kernel through the library, which fills the jumps and inserts the requests.
        const std::vector<uint8_t> kernel = NestedIfKernel(family, kLevels);
        const std::vector<uint8_t> routine = RoutineBytes(family, GEN4_SIP_HANDLE_MASK_STACK);
        CEUInterpreter eu(family);
        LoadNestedIfThread(eu, family);
        ASSERT_TRUE(eu.Load(kernel.data(), kernel.size())) << eu.Error();
        ASSERT_TRUE(eu.LoadSystemRoutine(routine.data(), routine.size())) << eu.Error();
        ASSERT_EQ(eu.Run(), EU_RUN_END_OF_KERNEL) << eu.Error();

        for (unsigned int c = 0; c < 16; ++c)
        {
            EXPECT_EQ(eu.GRF<uint16_t>(10, c), std::min(c + 3, kLevels)) << "channel " << c;
        }
        // Back at the outermost level, with the stacks empty and every channel running.
        EXPECT_EQ(eu.IfDepth(), 0u);
        EXPECT_EQ(eu.IfMask(), 0xFFFFu);
        EXPECT_EQ(eu.ARF<uint32_t>(0x50, 0), 0u);
        EXPECT_FALSE(eu.InSystemRoutine());
        EXPECT_EQ(eu.GRF<uint32_t>(30, 0), 0x12345678u);
        // Two requests, the overflow and the underflow of the if-mask stack; the reasons are
        // cleared after each.
        std::vector<uint32_t> reasons;
        for (const SEUMessage& m : eu.Messages())
        {
            if (m.Kind == EU_MESSAGE_SYSTEM_ROUTINE_REQUEST)
            {
                reasons.push_back(m.Reasons);
            }
        }
        EXPECT_EQ(reasons,
                  (std::vector<uint32_t>{kIfStackReason, kIfStackReason | kUnderflowReason}));
        EXPECT_EQ(eu.GRF<uint32_t>(0, 6) & 0x0F000000u, 0u);
        EXPECT_EQ(eu.ARF<uint32_t>(0x80, 1), 0u);
    }
}

// Without the routine the same kernel stops where the hardware stack is full.
TEST(SystemRoutineRaisedByAKernel, WithoutTheRoutineTheStackOverflows)
{
    const std::vector<uint8_t> kernel = NestedIfKernel(7, 16);
    CEUInterpreter eu(7);
    eu.SetGRF<uint16_t>(20, 0, std::vector<uint16_t>(16, 20));
    ASSERT_TRUE(eu.Load(kernel.data(), kernel.size())) << eu.Error();
    EXPECT_EQ(eu.Run(), EU_RUN_ERROR);
    EXPECT_NE(eu.Error().find("if-mask stack overflow"), std::string::npos) << eu.Error();
}

// The interpreter's routine hook: entry at a request, return to the instruction after it,
// and a routine that runs off its end.
TEST(SystemRoutineRaisedByAKernel, EntryAndReturn)
{
    // The kernel: r5 = 1; raise the routine; r6 = 2. The routine: r7 = 3; return.
    CTestKernel kernel(7);
    kernel.Op(EU_OPCODE_MOV, 1, R(5, UD), ImmUD(1));
    kernel.Op(EU_OPCODE_OR, 1, A(0x80, UD, 1), A(0x80, UD, 1), ImmUD(kSystemRoutineRequest));
    kernel.Op(EU_OPCODE_MOV, 1, R(6, UD), ImmUD(2));
    CTestKernel routine(7);
    routine.Op(EU_OPCODE_MOV, 1, R(7, UD), ImmUD(3));
    routine.Op(EU_OPCODE_AND, 1, A(0x80, UD, 1), A(0x80, UD, 1), ImmUD(0));
    routine.Op(EU_OPCODE_OR, 1, A(0x80, UD), A(0x80, UD), ImmUD(0x8000));
    routine.Op(EU_OPCODE_AND, 1, A(0x80, UD), A(0x80, UD), ImmUD(0x7FFFFFFF));
    const std::vector<SEUInstruction> k = kernel.Code();
    const std::vector<SEUInstruction> r = routine.Code();

    CEUInterpreter eu(7);
    eu.SetTrace(true);
    ASSERT_TRUE(eu.Load(k)) << eu.Error();
    ASSERT_TRUE(eu.LoadSystemRoutine(r.data(), r.size() * 16)) << eu.Error();
    EXPECT_FALSE(eu.LoadSystemRoutine(r.data(), r.size() * 16));
    EXPECT_EQ(eu.SystemRoutineStart(), 48u);
    ASSERT_EQ(eu.Run(), EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_EQ(eu.GRF<uint32_t>(5, 0), 1u);
    EXPECT_EQ(eu.GRF<uint32_t>(6, 0), 2u);
    EXPECT_EQ(eu.GRF<uint32_t>(7, 0), 3u);
    // The return instruction pointer: the instruction after the request.
    EXPECT_EQ(eu.ARF<uint32_t>(0x80, 2), 32u);
    EXPECT_EQ(eu.ARF<uint32_t>(0x80, 0), 0x8000u);
    EXPECT_EQ(ExecutedInstructions(eu), (std::set<unsigned int>{0, 1, 2, 3, 4, 5, 6}));

    // A routine that does not return runs off its end.
    CTestKernel stuck(7);
    stuck.Op(EU_OPCODE_MOV, 1, R(7, UD), ImmUD(3));
    const std::vector<SEUInstruction> s = stuck.Code();
    CEUInterpreter eu2(7);
    ASSERT_TRUE(eu2.Load(k)) << eu2.Error();
    ASSERT_TRUE(eu2.LoadSystemRoutine(s.data(), s.size() * 16));
    EXPECT_EQ(eu2.Run(), EU_RUN_ERROR);
    EXPECT_TRUE(eu2.InSystemRoutine());

    // One that returns to an address that is no instruction stops the run.
    CTestKernel astray(7);
    astray.Op(EU_OPCODE_MOV, 1, A(0x80, UD, 2), ImmUD(7));
    astray.Op(EU_OPCODE_AND, 1, A(0x80, UD), A(0x80, UD), ImmUD(0x7FFFFFFF));
    astray.Op(EU_OPCODE_OR, 1, A(0x80, UD), A(0x80, UD), ImmUD(0x8000));
    const std::vector<SEUInstruction> a = astray.Code();
    CEUInterpreter eu3(7);
    ASSERT_TRUE(eu3.Load(k)) << eu3.Error();
    ASSERT_TRUE(eu3.LoadSystemRoutine(a.data(), a.size() * 16));
    EXPECT_EQ(eu3.Run(), EU_RUN_ERROR);
    EXPECT_NE(eu3.Error().find("no instruction of the kernel"), std::string::npos) << eu3.Error();
}
} // namespace gfxtest
