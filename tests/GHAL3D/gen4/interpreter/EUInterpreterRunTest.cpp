// Tests of the interpreter's run control on hand-made images: the errors that stop a run
// (each names the instruction's offset, the reason and its disassembly line), loading and
// restarting, the step limit and resuming, compacted instructions expanded before they run, and the
// trace.
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "EUTestKernel.h"
#include "GHAL3D/gen4/isa/CBasicInstCompaction.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace gfxtest;
using namespace gfxtest::eutest;

namespace
{
// One kernel that must stop with an error. Build adds its instructions and Setup prepares the
// registers; the message is checked in two parts, so that a row need not spell out the whole
// disassembly line.
struct ErrorCase
{
    const char* Name;
    std::function<void(CTestKernel&)> Build;
    std::function<void(CEUInterpreter&)> Setup;
    const char* Start;    // the error starts with this
    const char* Contains; // and contains this
};

// Builds a math message descriptor in which the function is the one thing that varies. Taking the
// enumeration type lets a row cast in a code such as 9 to reach the error for unknown functions.
uint32_t Math(CTestKernel& k, EU_MATHBOX_FUNCTION f)
{
    return k.Descriptors().Mathbox(2, 1, f, EU_MATHBOX_INTEGER_TYPE_SIGNED,
                                   EU_MATHBOX_PRECISION_FULL, EU_MATHBOX_SATURATE_CONTROL_NONE,
                                   EU_MATHBOX_DATA_TYPE_DEFAULT);
}

// Several rows sit right at a limit. The indirect source starts at 127 * 32 + 16 = 4080, so its
// fifth dword is the first past the GRF, at 128 * 32 = 4096; m16 starts at 16 * 32 = 512, the
// first byte past the MRF.
const ErrorCase kErrorCases[] = {
    {"unsupported opcode",
     [](CTestKernel& k)
     {
         // A valid instruction comes first, so the reported offset must be 0x0010, that of the
         // second one, and cannot be a constant 0.
         k.Op(EU_OPCODE_MOV, 8, R(2, UD), R(3, UD));
         k.Op(EU_OPCODE_RSR, 8, R(2, UD), R(3, UD), R(4, UD));
     },
     [](CEUInterpreter&) {}, "0x0010: unsupported opcode (opcode 10): ", "rsr"},
    {"sampler message without a sampler",
     [](CTestKernel& k) { k.Send(8, R(2, UD), 1, 2, 0x02100000); }, [](CEUInterpreter&) {},
     "0x0000: sampler message without a sampler: ", "send"},
    {"source beyond the GRF",
     [](CTestKernel& k) { k.Op(EU_OPCODE_MOV, 8, R(2, UD), Ind(0, 0, UD)); },
     [](CEUInterpreter& eu) { eu.SetARF<uint16_t>(0x10, 0, {127 * 32 + 16}); },
     "0x0000: source element outside the GRF (byte 4096): ", "mov"},
    {"destination beyond the MRF",
     [](CTestKernel& k) { k.Op(EU_OPCODE_MOV, 8, M(16, UD), ImmUD(0)); }, [](CEUInterpreter&) {},
     "0x0000: destination element outside the MRF (byte 512): ", "m16"},
    {"jump out of the kernel",
     [](CTestKernel& k) { k.Op(EU_OPCODE_JMPI, 1, Ip(), Ip(), ImmD(100)); }, [](CEUInterpreter&) {},
     "0x0000: jump to 0x", "jmpi"},
    {"jump into an instruction",
     [](CTestKernel& k)
     {
         // Writing ip is a jump: 0 + 8 lands in the middle of this 16-byte instruction. The
         // kernel's instructions start at 0 and 16, so 8 is rejected although it lies inside the
         // image.
         k.Op(EU_OPCODE_ADD, 1, Ip(), Ip(), ImmD(8)).SetMaskControl(EU_MASK_CONTROL_NOMASK);
         k.Op(EU_OPCODE_NOP, 1, Null(), Null());
     },
     [](CEUInterpreter&) {}, "0x0000: jump to 0x8, which is no instruction of the kernel: ", "add"},
    {"half-float destination",
     [](CTestKernel& k) { k.Op(EU_OPCODE_MOV, 1, R(2, EU_REGISTER_TYPE_HF), R(3, UD)); },
     [](CEUInterpreter&) {}, "0x0000: half-float destination: ", "mov"},
    {"logic operation on floats",
     [](CTestKernel& k) { k.Op(EU_OPCODE_AND, 1, R(2, F), R(3, F), R(4, F)); },
     [](CEUInterpreter&) {}, "0x0000: logic operation on float operands: ", "and"},
    {"sel without a predicate",
     [](CTestKernel& k) { k.Op(EU_OPCODE_SEL, 1, R(2, F), R(3, F), R(4, F)); },
     [](CEUInterpreter&) {},
     "0x0000: sel without a predicate or a minimum/maximum modifier: ", "sel"},
    {"32 channels", [](CTestKernel& k) { k.Op(EU_OPCODE_MOV, 32, R(2, UD), R(3, UD)); },
     [](CEUInterpreter&) {}, "0x0000: execution size code 5 (more than 16 channels): ", "(32)"},
    {"unknown math function",
     [](CTestKernel& k) { k.Send(1, R(2, F), 1, 1, Math(k, EU_MATHBOX_FUNCTION(9))); },
     [](CEUInterpreter&) {}, "0x0000: math function 9: ", "send"},
    {"integer division by zero",
     [](CTestKernel& k)
     { k.Send(1, R(2, D), 1, 1, Math(k, EU_MATHBOX_FUNCTION_INT_DIV_QUOTIENT)); },
     // The dividend 5 in operand 1, the divisor 0 in operand 0.
     [](CEUInterpreter& eu) { eu.SetMRF<int32_t>(2, 0, {5}); },
     "0x0000: integer division by zero in channel 0: ", "send"},
    {"data-port write beyond the scratch array",
     [](CTestKernel& k)
     {
         k.Send(16, Null(), 0, 5,
                k.Descriptors().DataPortWrite(2, 0, true, false, false,
                                              EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_BLOCK, 2, 0));
     },
     [](CEUInterpreter& eu)
     {
         // The write starts inside the array but ends at 48 + 32 = 80, past its 64 bytes, so the
         // check has to cover the end of the block and not just its start.
         eu.SetScratchSize(64);
         eu.SetMRF<uint32_t>(0, 2, {48});
     },
     "0x0000: data-port write of bytes 48+32 outside the 64-byte scratch array: ", "send"},
};
} // namespace

TEST(EUInterpreterRun, ErrorsNameTheInstruction)
{
    for (const ErrorCase& c : kErrorCases)
    {
        SCOPED_TRACE(c.Name);
        CTestKernel k(7);
        c.Build(k);
        CEUInterpreter eu(7);
        c.Setup(eu);
        ASSERT_EQ(k.Run(eu), EU_RUN_ERROR);
        // rfind with position 0 can match at the very beginning alone, which makes this a prefix
        // test.
        EXPECT_EQ(eu.Error().rfind(c.Start, 0), 0u) << eu.Error();
        // The search begins behind the prefix, so a mnemonic that is already part of the reason,
        // such as the "sel" of "sel without a predicate", does not count; it must appear in the
        // rest of the message.
        EXPECT_NE(eu.Error().find(c.Contains, std::strlen(c.Start)), std::string::npos)
            << eu.Error();
        EXPECT_EQ(eu.Run(), EU_RUN_ERROR) << "a failed thread stays failed";
    }
}

TEST(EUInterpreterRun, Loading)
{
    CTestKernel k(7);
    k.Op(EU_OPCODE_MOV, 1, R(2, UD), ImmUD(1));
    k.Op(EU_OPCODE_MOV, 1, R(3, UD), ImmUD(2));
    // Two 16-byte instructions and four bytes left over, which is what the first load must reject
    // at offset 0x0020.
    std::vector<uint8_t> bytes(36, 0);
    std::memcpy(bytes.data(), k.Code().data(), 32);

    CEUInterpreter eu(7);
    EXPECT_FALSE(eu.Load(bytes.data(), bytes.size()));
    EXPECT_EQ(eu.Error(), "0x0020: partial instruction of 4 bytes");
    // A rejected load leaves nothing to run, and the run reports an error instead of ending
    // normally on an empty kernel.
    EXPECT_EQ(eu.Run(), EU_RUN_ERROR);

    // The same interpreter accepts a good image after the failed one, so the error does not
    // outlive the next load.
    ASSERT_TRUE(eu.Load(bytes.data(), 32)) << eu.Error();
    EXPECT_EQ(eu.Run(), EU_RUN_END_OF_KERNEL);
    EXPECT_EQ(eu.Steps(), 2u);
    // At the end of the kernel the instruction pointer stands just behind the last instruction, at
    // the size of the image.
    EXPECT_EQ(eu.Ip(), 32u);
    EXPECT_EQ(eu.GRF<uint32_t>(3, 0), 2u);

    CEUInterpreter none(7);
    EXPECT_EQ(none.Run(), EU_RUN_ERROR);
    EXPECT_EQ(none.Error(), "no kernel loaded");

    // These bytes loaded well above, so the family is what gets refused. That happens in Load; the
    // constructor accepts the number.
    CEUInterpreter other(5);
    EXPECT_FALSE(other.Load(bytes.data(), 32));
    EXPECT_EQ(other.Error(), "no EU decoder for core family 5");
}

// Restart runs the image the last Load copied from its first instruction, as a Load of the same
// bytes would: the steps, the log and a placed system routine start again, the registers stay.
TEST(EUInterpreterRun, RestartRunsTheCopiedImageAgainAsALoadWould)
{
    CTestKernel k(7);
    // Adding r2 to itself counts the runs: each pass over this instruction leaves one more in r2,
    // which a plain move could not show.
    k.Op(EU_OPCODE_ADD, 1, R(2, UD), R(2, UD), ImmUD(1));
    k.Op(EU_OPCODE_MOV, 1, R(3, UD), ImmUD(2));
    std::vector<uint8_t> bytes(36, 0);
    std::memcpy(bytes.data(), k.Code().data(), 32);

    CEUInterpreter eu(7);
    EXPECT_FALSE(eu.Restart()) << "nothing loaded";
    EXPECT_EQ(eu.Run(), EU_RUN_ERROR);
    EXPECT_FALSE(eu.Load(bytes.data(), bytes.size()));
    EXPECT_FALSE(eu.Restart()) << "the last load failed";

    ASSERT_TRUE(eu.Load(bytes.data(), 32)) << eu.Error();
    // One step executes the add and stops before the mov, so r2 is 1 and the restart happens in
    // the middle of the kernel.
    EXPECT_EQ(eu.Run(1), EU_RUN_STEP_LIMIT);
    // The image is the copy: the caller's bytes changing does not change it.
    std::memset(bytes.data(), 0, bytes.size());
    ASSERT_TRUE(eu.Restart());
    EXPECT_EQ(eu.Steps(), 0u);
    EXPECT_EQ(eu.Ip(), 0u);
    EXPECT_EQ(eu.Run(), EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_EQ(eu.Steps(), 2u);
    EXPECT_EQ(eu.GRF<uint32_t>(2, 0), 2u) << "both runs added to the kept register";
    EXPECT_EQ(eu.GRF<uint32_t>(3, 0), 2u);

    // A system routine placed behind the kernel goes with the restart, and can be placed again.
    const std::vector<SEUInstruction> routine = k.Code();
    // The size is in bytes, hence the multiplication; the kernel's own two instructions serve as
    // the routine.
    ASSERT_TRUE(eu.LoadSystemRoutine(routine.data(), routine.size() * sizeof(SEUInstruction)));
    ASSERT_TRUE(eu.Restart());
    // The routine's start is the size of the kernel, 2 * 16 = 32, the same offset at which the run
    // below has to end.
    EXPECT_EQ(eu.SystemRoutineStart(), 32u);
    EXPECT_EQ(eu.Run(), EU_RUN_END_OF_KERNEL) << "the run ends at the kernel's end";
    EXPECT_EQ(eu.Ip(), 32u);
    EXPECT_TRUE(eu.LoadSystemRoutine(routine.data(), routine.size() * sizeof(SEUInstruction)))
        << eu.Error();
}

TEST(EUInterpreterRun, StepLimitAndResume)
{
    CTestKernel k(3);
    k.Op(EU_OPCODE_ADD, 1, R(2, UD), R(2, UD), ImmUD(1));
    // The loop has no exit, so the step limit is the one thing that ends a run.
    k.Op(EU_OPCODE_JMPI, 1, Ip(), Ip(), ImmD(-2)); // back to the add
    CEUInterpreter eu(3);
    ASSERT_EQ(k.Run(eu, 10), EU_RUN_STEP_LIMIT) << eu.Error();
    EXPECT_EQ(eu.Steps(), 10u);
    // Ten steps are five turns of add and jmpi, so r2 has been raised five times.
    EXPECT_EQ(eu.GRF<uint32_t>(2, 0), 5u);
    // The limit counts the steps of this call, while Steps() goes on from the earlier ones. The
    // run resumes at the add, and five steps hold three adds and two jumps: 5 + 3 = 8.
    EXPECT_EQ(eu.Run(5), EU_RUN_STEP_LIMIT);
    EXPECT_EQ(eu.Steps(), 15u);
    EXPECT_EQ(eu.GRF<uint32_t>(2, 0), 8u);
}

TEST(EUInterpreterRun, CompactedInstructionsRunAsTheirNativeForms)
{
    for (unsigned int family : {6u, 7u})
    {
        SCOPED_TRACE(family);
        CTestKernel k(family);
        k.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
        k.Op(EU_OPCODE_ADD, 8, R(4, F), R(2, F), R(3, F));
        // With x in r3 the kernel computes x, then 2x, then 2x * x, so r5 holds 2x squared, from 2
        // for x = 1 to 128 for x = 8. A wrongly expanded instruction would show in that chain.
        k.Op(EU_OPCODE_MUL, 8, R(5, F), R(4, F), R(3, F));
        std::vector<uint8_t> bytes;
        // The first two instructions shrink to 8 bytes each and the mul stays at 16, so the image
        // mixes both sizes and the offsets are 0, 8 and 16.
        for (unsigned int i = 0; i < 2; ++i)
        {
            uint32_t compacted[2] = {};
            // The result is asserted because an instruction without a compact form would leave
            // nothing valid to append.
            ASSERT_TRUE(CGen4InstCompactItem::Compress(k.Code()[i], compacted)) << i;
            const uint8_t* p = reinterpret_cast<const uint8_t*>(compacted);
            bytes.insert(bytes.end(), p, p + 8);
        }
        const uint8_t* native = reinterpret_cast<const uint8_t*>(&k.Code()[2]);
        bytes.insert(bytes.end(), native, native + 16);

        CEUInterpreter eu(family);
        eu.SetGRF<float>(3, 0, {1, 2, 3, 4, 5, 6, 7, 8});
        eu.SetTrace(true);
        ASSERT_TRUE(eu.Load(bytes.data(), bytes.size())) << eu.Error();
        ASSERT_EQ(eu.Run(), EU_RUN_END_OF_KERNEL) << eu.Error();
        EXPECT_EQ(eu.GRF<float>(5, 0, 8), (std::vector<float>{2, 8, 18, 32, 50, 72, 98, 128}));
        EXPECT_EQ(eu.Steps(), 3u);
        // The trace lists each instruction at its offset; the compacted ones say so.
        const std::string& trace = eu.Trace();
        EXPECT_EQ(trace.rfind("0x0000: ", 0), 0u) << trace;
        // An instruction at offset 8 can be listed only if the one before it was taken as 8 bytes
        // long.
        EXPECT_NE(trace.find("0x0008: "), std::string::npos) << trace;
        EXPECT_NE(trace.find("0x0010: "), std::string::npos) << trace;
        EXPECT_NE(trace.find("Compacted"), std::string::npos) << trace;
    }

    // A family without compaction refuses them.
    CTestKernel k(3);
    k.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
    uint32_t compacted[2] = {};
    ASSERT_TRUE(CGen4InstCompactItem::Compress(k.Code()[0], compacted));
    CEUInterpreter eu(3);
    // Loading succeeds here; the refusal comes when the run reaches the instruction, which is why
    // the message names its offset.
    ASSERT_TRUE(eu.Load(compacted, sizeof(compacted)));
    EXPECT_EQ(eu.Run(), EU_RUN_ERROR);
    EXPECT_EQ(eu.Error(), "0x0000: compacted instruction that core family 3 cannot expand");
}

TEST(EUInterpreterRun, LoadStartsAFreshThreadOnTheSameRegisters)
{
    CTestKernel k(7);
    // This send ends the thread, so the run must report the end of the thread and not the end of
    // the kernel, although it is also the last instruction.
    k.Send(8, Null(), 2, 6,
           k.Descriptors().UrbWrite(1, 0, 0, true, true, false, false, EU_URB_SWIZZLE_CONTROL(0),
                                    EU_URB_OPCODE_WRITE));
    CEUInterpreter eu(7);
    // The kernel does not touch r9, so its value shows whether the second load keeps the
    // registers.
    eu.SetGRF<uint32_t>(9, 0, {42});
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_THREAD) << eu.Error();
    EXPECT_EQ(eu.Messages().size(), 1u);
    EXPECT_EQ(eu.Run(), EU_RUN_END_OF_THREAD) << "an ended thread stays ended";
    // k.Run loads the kernel again, which brings the ended thread back to life; calling eu.Run
    // alone, as above, does not.
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_THREAD) << eu.Error();
    EXPECT_EQ(eu.Messages().size(), 1u) << "the log starts again";
    EXPECT_EQ(eu.GRF<uint32_t>(9, 0), 42u);
}

TEST(EUInterpreterRun, RegisterAccessOutsideTheFileIsAnError)
{
    CTestKernel k(7);
    k.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
    CEUInterpreter eu(7);
    // Loaded first, so that the failing run further down can be blamed on the register access and
    // not on a missing kernel.
    ASSERT_TRUE(eu.Load(k.Code()));
    // r128 is past the 128 registers of the GRF: nothing is written, a read gives zero.
    eu.SetGRF<uint32_t>(128, 0, {7});
    EXPECT_EQ(eu.GRF<uint32_t>(128, 0), 0u);
    EXPECT_EQ(eu.Error(), "register access outside the register file: file 1 register 128 bytes "
                          "0+4");
    // A bad access from the test's side stops the thread like an error in the kernel does, even
    // though the loaded instruction is valid.
    EXPECT_EQ(eu.Run(), EU_RUN_ERROR);
    // A new load starts a sound thread.
    ASSERT_TRUE(eu.Load(k.Code()));
    EXPECT_EQ(eu.Run(), EU_RUN_END_OF_KERNEL) << eu.Error();
}

TEST(EUInterpreterRun, ResetRegistersGivesTheNextThreadFreshRegisters)
{
    CEUInterpreter eu(7);
    eu.SetGRF<uint32_t>(5, 3, {9});
    eu.SetMRF<uint32_t>(2, 0, {8});
    eu.SetFlag(0, 0x00FF);
    eu.SetDispatchMask(0x000F);
    // No kernel is needed for this. The registers set above cover the GRF, the MRF, a flag and the
    // dispatch mask, so a file left out of the reset would show.
    eu.ResetRegisters();
    EXPECT_EQ(eu.GRF<uint32_t>(5, 3), 0u);
    EXPECT_EQ(eu.MRF<uint32_t>(2, 0), 0u);
    EXPECT_EQ(eu.Flag(0), 0u);
    // The mask registers do not go to zero: fresh means all sixteen channels on, since a zero mask
    // would keep every masked instruction of the next thread from writing.
    EXPECT_EQ(eu.ARF<uint16_t>(0x40, 0), 0xFFFFu);
    EXPECT_EQ(eu.IfMask(), 0xFFFFu);
}
