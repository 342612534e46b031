// Tests of the function instructions: creation and operand layout per opcode, the predicates,
// the EU sequences of SETIPSTACK, CALL, FUNC and RET read back through the disassembler (with
// the stack handling the context asks for, and a context whose registers are half registers),
// a kernel of nested calls run on the EU interpreter, and creation and conversion under
// allocation failure.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../isa/KernelLibraryTestSupport.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFunctionInstruction.h"
#include "support/AllocFailure.h"
#include "support/eu/EUInterpreter.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRConvertListing.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace lirtest;

namespace
{
// Used for creating the instructions and also for disassembling the stream in Lines.
const PLATFORM kFamily7 = {10, 7, 7};
typedef CGen4CommonFunctionInstruction CFunction;

// The stream's code from instruction first on, one instruction a line.
std::string Lines(const gfxtest::CKernelStream& stream, unsigned int first = 0)
{
    return DisassembledLines(stream, first, kFamily7);
}

// The pointer word names the next free slot. CALL copies it to a0.7 before raising it by 4, so the
// return address goes into the slot that was free. The stored value is ip plus 32, two
// instructions of 16 bytes past the add, which is the one behind the jmpi. The 0x4D is the jump
// label 77 passed to Call.
const char* const kCallAt20 = "mov       (1) a0.7<1>:uw  r20.0<0;1,0>:uw  { Align1, NoMask }\n"
                              "add       (1) r20.0<1>:w   r20.0<0;1,0>:w  0x0004:w   "
                              "{ Align1, NoMask }\n"
                              "add       (1) r[a0.7,0]<1>:ud  ip:ud 0x00000020:ud  "
                              "{ Align1, NoMask }\n"
                              "jmpi       (1) ip:d   ip:d  0x0000004D:d   { Align1, NoMask }\n";
// 0xFFFC is -4 as a signed word. The newest return address lies 4 bytes below the free slot, so
// a0.7 is set to that place, the pointer is lowered by the same amount, and the jump is made by
// loading ip through a0.7.
const char* const kReturnAt20 = "add       (1) a0.7<1>:w   r20.0<0;1,0>:w  0xFFFC:w   "
                                "{ Align1, NoMask }\n"
                                "add       (1) r20.0<1>:w   r20.0<0;1,0>:w  0xFFFC:w   "
                                "{ Align1, NoMask }\n"
                                "mov       (1) ip:d   r[a0.7,0]<0;1,0>:ud  { Align1, NoMask }\n";
} // namespace

TEST(CGen4CommonFunctionInstruction, OperandsAndPredicatesPerOpcode)
{
    struct Case
    {
        // The size is part of the key because it changes the operand count: CALL and RET have ten
        // register sources at size 4, but five at 8 and 16.
        unsigned int opcode, executionSize;
        RETVAL result;
        // Also the expected raw source count, since there are no flag sources. SETIPSTACK, opcode
        // 51, takes a single register.
        unsigned int sources, immediates;
        bool call, start, ret;
    };
    const Case cases[] = {
        {51, 8, 1, 1, 1, false, false, false}, {52, 4, 1, 10, 1, true, false, false},
        {52, 8, 1, 5, 1, true, false, false},  {52, 16, 1, 5, 1, true, false, false},
        {53, 8, 1, 0, 0, false, true, false},  {54, 4, 1, 10, 1, false, false, true},
        {54, 16, 1, 5, 1, false, false, true}, {50, 8, 2, 0, 0, false, false, false},
        {55, 8, 2, 0, 0, false, false, false}, {43, 8, 2, 0, 0, false, false, false},
    };
    for (const Case& k : cases)
    {
        // Opcodes 52 and 54 occur with several sizes, so the trace names both values.
        SCOPED_TRACE(std::to_string(k.opcode) + " at " + std::to_string(k.executionSize));
        CGen4LIRFunctionInstruction* function = nullptr;
        ASSERT_EQ(CFunction::Create(kFamily7, static_cast<GEN4_COMMONIL_OPCODE>(k.opcode),
                                    k.executionSize, 1, 9, function),
                  k.result);
        // Opcodes outside this class, such as 43, a break in the flow-control tests, give 2 and
        // leave the pointer null, so the queries below must be skipped.
        if (k.result != 1)
        {
            EXPECT_EQ(function, nullptr);
            continue;
        }
        EXPECT_EQ(function->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_COMMON_FUNCTION);
        EXPECT_EQ(static_cast<CFunction*>(function)->GetOpcode(), k.opcode);
        EXPECT_EQ(function->GetLabel(), 9u);
        EXPECT_EQ(function->GetNumRegSources(), k.sources);
        EXPECT_EQ(function->GetNumRawSources(), k.sources);
        for (unsigned int i = 0; i < k.sources; ++i)
        {
            EXPECT_EQ(function->GetSourceRegSize(i), 1u);
        }
        EXPECT_EQ(function->GetNumImmSources(), k.immediates);
        // The counts are unsigned, so a sum of zero means that each of the three is zero.
        EXPECT_EQ(function->GetNumFlagSources() + function->GetNumRegDestinations() +
                      function->GetNumFlagDestinations(),
                  0u);
        // True for all four opcodes although they have no register destinations, and the opposite
        // of what the flow-control instructions answer.
        EXPECT_TRUE(function->IsOutputInstruction());
        EXPECT_TRUE(function->IsFunctionInstruction());
        EXPECT_EQ(function->IsFunctionCallInstruction(), k.call);
        EXPECT_EQ(function->IsFunctionStartInstruction(), k.start);
        EXPECT_EQ(function->IsFunctionReturnInstruction(), k.ret);
        EXPECT_FALSE(function->IsFlowControlInstruction());
        CFunction::Delete(function);
        EXPECT_EQ(function, nullptr);
    }

    // A refused family gives 8 here, where a refused opcode gave 2.
    for (unsigned int family : {2u, 8u, 9u})
    {
        CGen4LIRFunctionInstruction* function = nullptr;
        EXPECT_EQ(CFunction::Create(PLATFORM{10, 7, family}, GEN4_COMMONIL_OPCODE_CALL, 8, 1, 0,
                                    function),
                  8u);
        EXPECT_EQ(function, nullptr);
    }
}

TEST(CGen4CommonFunctionInstruction, SetIPStackCallAndReturnSequences)
{
    // The stack at GRF 20, two registers: the pointer word 0 of r20 starts at 32 * 20 + 4.
    gfxtest::ContextFixture f;
    LIRList list{SetIPStack(20), Call(3, 77, 20, 2), Ret(3, 20, 2)};
    // At size 8 CALL and RET have five register operands but the stack has two registers, so r21
    // fills the remaining places. The immediates are the stack register 20 (0x14) for SETIPSTACK
    // and the jump label 77 (0x4D) for CALL.
    EXPECT_EQ(list.Dump(), "SETIPSTACK (8) <- r20, #0x14\n"
                           "CALL (8) <- r20, r21, r21, r21, r21, #0x4D {Label(3)}\n"
                           "RET (8) <- r20, r21, r21, r21, r21, #0x0 {Label(3)}\n");
    ASSERT_EQ(list[0]->Convert(*f.library), 1u);
    // 0x284 is 644, that is 32 * 20 + 4. The first dword of r20 holds the pointer itself, so the
    // empty stack begins one dword later.
    EXPECT_EQ(Lines(*f.stream), "mov       (1) r20.0<1>:uw 0x00000284:ud  { Align1, NoMask }\n");
    ASSERT_EQ(list[1]->Convert(*f.library), 1u);
    // The listing starts at 1 because SETIPSTACK took instruction 0. CALL then fills 1 to 4 and
    // RET 5 to 7, which gives the total of 8.
    EXPECT_EQ(Lines(*f.stream, 1), kCallAt20);
    ASSERT_EQ(list[2]->Convert(*f.library), 1u);
    EXPECT_EQ(Lines(*f.stream, 5), kReturnAt20);
    EXPECT_EQ(f.Count(), 8u);
}

TEST(CGen4CommonFunctionInstruction, StackPointerInTheUpperHalfOfARegister)
{
    // Half registers: register 41 is dword 4 of GRF 20. The pointer is the word at byte 16
    // (word 8) and the empty stack the dword after it: 32 * 20 + 4 * 4 + 4 = 660.
    gfxtest::GeometryContextFixture g;
    // The context is used only after its creation is confirmed.
    ASSERT_EQ(g.created, 1u);
    // Register 41 at 16 bytes each starts at byte 656, which is 32 * 20 + 16. Both conversions
    // must agree on this place, as SETIPSTACK writes the pointer that CALL reads: each shows
    // r20.8, and the start value 660 is 0x294.
    LIRList list{SetIPStack(41), Call(2, 5, 41, 1)};
    ASSERT_EQ(list[0]->Convert(*g.context), 1u);
    ASSERT_EQ(list[1]->Convert(*g.context), 1u);
    EXPECT_EQ(Lines(*g.stream),
              "mov       (1) r20.8<1>:uw 0x00000294:ud  { Align1, NoMask }\n"
              "mov       (1) a0.7<1>:uw  r20.8<0;1,0>:uw  { Align1, NoMask }\n"
              "add       (1) r20.8<1>:w   r20.8<0;1,0>:w  0x0004:w   { Align1, NoMask }\n"
              "add       (1) r[a0.7,0]<1>:ud  ip:ud 0x00000020:ud  { Align1, NoMask }\n"
              "jmpi       (1) ip:d   ip:d  0x00000005:d   { Align1, NoMask }\n");
}

TEST(CGen4CommonFunctionInstruction, StackHandlingOfFunctionEntryAndReturn)
{
    // FUNC emits the overflow handling of the stacks that can overflow, RET the underflow
    // handling before its three instructions; each is what the context's own request emits.
    typedef RETVAL (CGen4CodeGeneratorContext::*Request)(bool);
    struct Case
    {
        bool ifStack, loopStack;
        // Pointers to the context's member functions, so one loop can make the expected text for
        // each combination of stacks. They are null when neither stack can overflow.
        Request overflow, underflow;
    };
    const Case cases[] = {
        {true, true, &CGen4CodeGeneratorContext::AddILStackOverflow,
         &CGen4CodeGeneratorContext::AddILStackUnderflow},
        {true, false, &CGen4CodeGeneratorContext::AddIStackOverflow,
         &CGen4CodeGeneratorContext::AddIStackUnderflow},
        {false, true, &CGen4CodeGeneratorContext::AddLStackOverflow,
         &CGen4CodeGeneratorContext::AddLStackUnderflow},
        {false, false, nullptr, nullptr},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(std::string(k.ifStack ? "if stack " : "") + (k.loopStack ? "loop stack" : ""));
        // Both stay empty in the last case, which then expects FUNC to emit nothing and RET to
        // emit just its three instructions.
        std::string overflow, underflow;
        if (k.overflow != nullptr)
        {
            gfxtest::ContextFixture reference;
            ASSERT_EQ((reference.library->*k.overflow)(true), 1u);
            overflow = Lines(*reference.stream);
            // A second context gives the underflow code a stream of its own, so its listing holds
            // nothing of the overflow code.
            gfxtest::ContextFixture second;
            ASSERT_EQ((second.library->*k.underflow)(true), 1u);
            underflow = Lines(*second.stream);
            // Guards the comparison below: with an empty reference, a FUNC that emits nothing
            // would pass.
            ASSERT_FALSE(overflow.empty());
        }
        gfxtest::ContextFixture f;
        // The flags belong to the context, not to the instructions, and are read during
        // conversion, so they must be set before the first Convert.
        f.library->SetFuncIStackOverflow(k.ifStack);
        f.library->SetFuncLStackOverflow(k.loopStack);
        LIRList list{Func(3), Ret(3, 20, 2)};
        ASSERT_EQ(list[0]->Convert(*f.library), 1u);
        EXPECT_EQ(Lines(*f.stream), overflow);
        // The length of the overflow code differs from case to case, so the start of RET's part is
        // taken from the stream; it is 0 when FUNC emitted nothing.
        const unsigned int afterFunc = f.Count();
        ASSERT_EQ(list[1]->Convert(*f.library), 1u);
        EXPECT_EQ(Lines(*f.stream, afterFunc), underflow + kReturnAt20);
    }
}

TEST(CGen4CommonFunctionInstruction, ConvertWithoutStream)
{
    gfxtest::ContextFixture f;
    // The fixture keeps its stream object, which the last check reads to show that nothing was
    // written.
    f.library->SetStream(nullptr);
    LIRList list{SetIPStack(20), Call(3, 77, 20, 2), Ret(3, 20, 2), Func(3)};
    EXPECT_EQ(list[0]->Convert(*f.library), 2u);
    EXPECT_EQ(list[1]->Convert(*f.library), 2u);
    EXPECT_EQ(list[2]->Convert(*f.library), 2u);
    EXPECT_EQ(list[3]->Convert(*f.library), 1u) << "FUNC with neither stack flag needs nothing";
    // The same FUNC is converted again. With a stack flag set it has code to emit, so the absent
    // stream now matters and the result changes from 1 to 2.
    f.library->SetFuncLStackOverflow(true);
    EXPECT_EQ(list[3]->Convert(*f.library), 2u);
    EXPECT_EQ(f.stream->GetUsedSpace(), 0u);
}

// A kernel with a call from the main function to A and from A to B, run on the interpreter:
// each function runs once, every return comes back behind its call, the stack holds both
// return addresses at their places and its pointer is back where SETIPSTACK put it.
TEST(CGen4CommonFunctionInstruction, NestedCallsReturnBehindTheirCalls)
{
    // Jump labels, passed as the second argument of Call. They are separate from the function
    // numbers 1 and 2 in the first argument.
    constexpr unsigned int kA = 100, kB = 200, kEnd = 300;
    gfxtest::ContextFixture f;
    CGen4CodeGeneratorContext& c = *f.library;
    CGen4EUInstructionEncoder_Align1& e = *c.Align1Encoder();
    // Writes a distinct value to dword 0 of its own register, leaving a mark that shows which
    // parts of the kernel ran. Init comes first because the encoder is shared by the emitted
    // instructions.
    auto mov = [&](unsigned int reg, unsigned int value)
    {
        e.Init();
        e.SetOpCode(EU_OPCODE_MOV);
        e.SetExecutionSize(1);
        e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
        e.SetDst(EU_REGISTER_FILE_GRF, reg, 0, EU_REGISTER_TYPE_UD);
        e.SetSrcImmediate(0, value, EU_REGISTER_TYPE_UD);
        return c.AddInstruction(e.GetInstructionPointer());
    };
    // Has the same form as the last instruction of CALL: a jmpi whose immediate holds the label
    // until ResolveLabels runs.
    auto jump = [&](unsigned int label)
    {
        e.Init();
        e.SetOpCode(EU_OPCODE_JMPI);
        e.SetExecutionSize(1);
        e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
        e.SetDst(EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_IP, 0, EU_REGISTER_TYPE_D);
        e.SetSrc(0, EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_IP, 0, EU_REGISTER_TYPE_D);
        e.SetSrcImmediate(1, label, EU_REGISTER_TYPE_D);
        return c.AddInstruction(e.GetInstructionPointer());
    };
    // The stack covers three registers from r20, and each Call and Ret must name the same ones.
    LIRList main{SetIPStack(20), Call(1, kA, 20, 3)};
    LIRList a{Label(kA), Func(1), Call(2, kB, 20, 3), Ret(1, 20, 3)};
    LIRList b{Label(kB), Func(2), Ret(2, 20, 3), Label(kEnd)};
    ASSERT_EQ(main[0]->Convert(c), 1u); // 0
    ASSERT_EQ(main[1]->Convert(c), 1u); // 1-4
    ASSERT_EQ(mov(30, 1), 1u);          // 5
    // Without this jump the main function would run on into A after its call returned, and A's
    // return would then find no address of its own on the stack.
    ASSERT_EQ(jump(kEnd), 1u);          // 6
    // Label emits no instruction; it marks the position of the next one. Func emits none here
    // either, as neither stack flag is set, so A's mov is instruction 7.
    ASSERT_EQ(a[0]->Convert(c), 1u);    // A at 7
    ASSERT_EQ(a[1]->Convert(c), 1u);
    ASSERT_EQ(mov(31, 2), 1u);       // 7
    ASSERT_EQ(a[2]->Convert(c), 1u); // 8-11
    ASSERT_EQ(mov(32, 3), 1u);       // 12
    ASSERT_EQ(a[3]->Convert(c), 1u); // 13-15
    ASSERT_EQ(b[0]->Convert(c), 1u); // B at 16
    ASSERT_EQ(b[1]->Convert(c), 1u);
    ASSERT_EQ(mov(33, 4), 1u);       // 16
    ASSERT_EQ(b[2]->Convert(c), 1u); // 17-19
    ASSERT_EQ(b[3]->Convert(c), 1u); // the end at 20
    // Must follow the last Label, since the calls and the jump refer to labels placed after them.
    ASSERT_EQ(c.ResolveLabels(), 1u);
    // Main takes 1 + 4 + 1 + 1 = 7, A takes 1 + 4 + 1 + 3 = 9 and B takes 1 + 3 = 4.
    ASSERT_EQ(f.Count(), 20u);

    gfxtest::CEUInterpreter eu(7);
    ASSERT_TRUE(eu.Load(f.stream->GetLinearAddress(), f.stream->GetUsedSpace())) << eu.Error();
    // kEnd lies directly behind the last instruction, so the main function's jump leaves the
    // loaded code, which must count as the end of the kernel.
    ASSERT_EQ(eu.Run(1000), gfxtest::EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_EQ(eu.GRF<uint32_t>(30, 0), 1u);
    EXPECT_EQ(eu.GRF<uint32_t>(31, 0), 2u);
    EXPECT_EQ(eu.GRF<uint32_t>(32, 0), 3u);
    EXPECT_EQ(eu.GRF<uint32_t>(33, 0), 4u);
    // Two calls raised the pointer from 644 to 652 and two returns lowered it again.
    EXPECT_EQ(eu.GRF<uint16_t>(20, 0), 32u * 20 + 4) << "the stack is empty again";
    // The add of this call is instruction 3, so it stores 3 * 16 + 32 = 80, the address of
    // instruction 5. The value can still be read after the return, because RET lowers the pointer
    // without clearing the slot.
    EXPECT_EQ(eu.GRF<uint32_t>(20, 1), 5u * 16) << "the main function's return address";
    // The nested call has its add at instruction 10: 10 * 16 + 32 = 192, the address of
    // instruction 12.
    EXPECT_EQ(eu.GRF<uint32_t>(20, 2), 12u * 16) << "A's return address";
    // SETIPSTACK, the call of A, A's mov and call of B, B's mov and return, A's second mov and
    // return, the main function's mov and jump.
    EXPECT_EQ(eu.Steps(), 1u + 4 + (1 + 4) + (1 + 3) + (1 + 3) + (1 + 1));
}

TEST(CGen4CommonFunctionInstruction, UnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CGen4LIRFunctionInstruction* function = nullptr;
            // From here to Disarm the window holds only Create; its result must be 8 with a null
            // pointer, or 1.
            p.Arm();
            const RETVAL result =
                CFunction::Create(kFamily7, GEN4_COMMONIL_OPCODE_CALL, 8, 1, 3, function);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(function, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
            }
            CFunction::Delete(function);
        });
    // The stream's first segment: a CALL that cannot emit its first instruction emits
    // nothing more.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            gfxtest::ContextFixture f;
            // With this flag RET emits the underflow handling ahead of its return sequence, so its
            // conversion takes the longer path too.
            f.library->SetFuncLStackOverflow(true);
            LIRList list{Call(3, 77, 20, 2), Ret(3, 20, 2)};
            p.Arm();
            RETVAL result = list[0]->Convert(*f.library);
            // The success code 1 is odd, while 2 and 8 are even, so bit 0 tells success from
            // failure. RET is converted only after a successful CALL; otherwise the CALL's own
            // code is kept for the check below.
            if ((result & 1) != 0)
            {
                result = list[1]->Convert(*f.library);
            }
            if (p.Disarm())
            {
                // Whichever of the two conversions met the failure, its 8 must arrive here
                // unchanged.
                EXPECT_EQ(result, 8u);
            }
            else
            {
                EXPECT_EQ(result, 1u);
            }
        });
}
