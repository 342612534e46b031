// LIRPassPrograms.cpp: the shorthands, the table of programs, their inputs, and the checks
// that a pass keeps their meaning and fails cleanly.
#include "support/lir/LIRPassPrograms.h"

#include <cstring>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "GHAL3D/shader/SShaderToken.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRGraphBuilder.h"

using namespace GHAL3D;

namespace lirtest
{
// Builds LIR programs out of instruction shorthands and uses them to judge a pass by what the
// programs output. A table entry goes through MakeDriver into a fresh driver, ToSSA brings that
// driver into SSA form, and the pass rewrites it in place. Meaning runs a driver on three input
// sets and gives its outputs as text, so keeping the meaning comes down to comparing two strings.
// The failure check compares instruction dumps instead, against a reference driver on which the
// pass ran undisturbed. Drivers are not reused between runs, because a pass leaves its driver
// changed.
Ins CP(unsigned int opcode, unsigned int executionSize)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_ALU, opcode, executionSize);
}

Ins CS(unsigned int opcode, unsigned int executionSize)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, opcode, executionSize);
}

Ins CPCmp(unsigned int opcode, unsigned int condition, unsigned int executionSize)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_COMPARISON, opcode, executionSize).Compare(condition);
}

Ins CSCmp(unsigned int opcode, unsigned int condition, unsigned int executionSize)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_CS_COMPARISON, opcode, executionSize).Compare(condition);
}

Ins DataMovement(unsigned int opcode, unsigned int executionSize)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT, opcode, executionSize);
}

Ins Copy(unsigned int destination, unsigned int source, unsigned int size,
         unsigned int executionSize)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT, GEN4_COMMONIL_OPCODE_COPYREG,
               executionSize)
        .Dst(R(destination, size))
        .Src(R(source, size));
}

Ins OutAt(unsigned int executionSize)
{
    Ins out = Out();
    out.executionSize = executionSize;
    return out;
}

uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    // Copies the representation; a conversion would turn 4.0f into the integer 4 instead of
    // 0x40800000.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

namespace
{
// Virtual registers are numbered after the payload, so a payload of 4 allows registers up to 43
// and one of 8 up to 47.
constexpr unsigned int kVirtuals = 40;
constexpr unsigned int NE = SHADER_COMPARISON_NE;
constexpr unsigned int GT = SHADER_COMPARISON_GT;
constexpr unsigned int GE = SHADER_COMPARISON_GE;

// Copies, a repeated sum, a power pattern and a mask compared with 0, vertex style.
std::vector<Ins> StraightParallel()
{
    // r18 becomes all ones where r2 is not 0, so f20 repeats f19. In lane 1 r2 is 1: both flags
    // are set and r21 gets r1 = 0.5. In lane 0 r2 is 0, and r21 is not written at all. r15 to r17
    // compute exp2(log2(r0) * r1), which is r0 to the power r1.
    return {
        CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(10)).Src(R(0)),
        Copy(11, 10),
        Copy(12, 11),
        CP(GEN4_CPIL_OPCODE_FADD).Dst(R(13)).Src(R(12)).Src(R(1)),
        CP(GEN4_CPIL_OPCODE_FADD).Dst(R(14)).Src(R(12)).Src(R(1)),
        CP(GEN4_CPIL_OPCODE_FLOG2).Dst(R(15)).Src(R(0)),
        CP(GEN4_CPIL_OPCODE_FMUL).Dst(R(16)).Src(R(15)).Src(R(1)),
        CP(GEN4_CPIL_OPCODE_FEXP2).Dst(R(17)).Src(R(16)),
        CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(18)).Imm(0u),
        CPCmp(GEN4_CPIL_OPCODE_ICMP_I, NE).FlagDst(F(19)).Src(R(2)).Imm(0u),
        CP(GEN4_CPIL_OPCODE_MOV_I).FlagSrc(F(19)).Dst(R(18)).Imm(0xFFFFFFFFu),
        CPCmp(GEN4_CPIL_OPCODE_ICMP_I, NE).FlagDst(F(20)).Src(R(18)).Imm(0u),
        CP(GEN4_CPIL_OPCODE_FMOV).FlagSrc(F(20)).Dst(R(21)).Src(R(1)),
        Out().Src(R(13)).Src(R(14)).Src(R(17)).Src(R(21)),
    };
}

// A mask ANDed with a constant and compared with 0, a flag copy and a repeated comparison,
// pixel style.
std::vector<Ins> StraightSerial()
{
    // f14, f16 and f18 all equal f10: f14 tests the mask built from it, f16 copies f14 and f18
    // repeats its comparison. The AND takes its constant 5 from register r12, so a pass has to
    // look through the MOV_I to see it.
    return {
        CSCmp(GEN4_CSIL_OPCODE_ICMP_I, NE).FlagDst(F(10)).Src(R(2)).Imm(0u),
        CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(11)).Imm(0u),
        CS(GEN4_CSIL_OPCODE_MOV_I).FlagSrc(F(10)).Dst(R(11)).Imm(0xFFFFFFFFu),
        CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(12)).Imm(5u),
        CS(GEN4_CSIL_OPCODE_AND).Dst(R(13)).Src(R(11)).Src(R(12)),
        CSCmp(GEN4_CSIL_OPCODE_ICMP_I, NE).FlagDst(F(14)).Src(R(11)).Imm(0u),
        CS(GEN4_CSIL_OPCODE_FMOV).FlagSrc(F(14)).Dst(R(15)).Src(R(0)),
        Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT, GEN4_COMMONIL_OPCODE_COPYFLAG, 8)
            .FlagDst(F(16))
            .FlagSrc(F(14)),
        CS(GEN4_CSIL_OPCODE_FMOV).FlagSrc(F(16)).Dst(R(17)).Src(R(1)),
        // The first comparison again, writing only a flag.
        CSCmp(GEN4_CSIL_OPCODE_ICMP_I, NE).FlagDst(F(18)).Src(R(2)).Imm(0u),
        CS(GEN4_CSIL_OPCODE_FMOV).FlagSrc(F(18)).Dst(R(19)).Src(R(3)),
        Out().Src(R(13)).Src(R(15)).Src(R(17)).Src(R(19)),
    };
}

// Sixteen channels: a sum repeated in a dominated block and in sibling blocks, a mask ANDed
// with a constant, a power pattern, and the values joined after the if.
std::vector<Ins> IfElseSerial()
{
    const unsigned int e = 16;
    // r0 holds 1.5 + lane and passes 4.0 from lane 3 (4.5) on, while r1, the upper half of the
    // pair, ends at 2.0, so both sides of the if have channels. r18, r20 and r26 are written on
    // both sides and need joining after the ENDIF; r12 comes from before the if. log2 of r0 is
    // computed on each side, and neither side dominates the other.
    return {
        CS(GEN4_CSIL_OPCODE_FMOV, e).Dst(R(10, 2)).Src(R(0, 2)),
        CS(GEN4_CSIL_OPCODE_FADD, e).Dst(R(12, 2)).Src(R(10, 2)).Src(R(2, 2)),
        CSCmp(GEN4_CSIL_OPCODE_FCMP_I, GT, e).FlagDst(F(14)).Src(R(0, 2)).Imm(FloatBits(4.0f)),
        CS(GEN4_CSIL_OPCODE_MOV_I, e).Dst(R(16, 2)).Imm(0u),
        CS(GEN4_CSIL_OPCODE_MOV_I, e).FlagSrc(F(14)).Dst(R(16, 2)).Imm(0xFFFFFFFFu),
        FlowF(GEN4_COMMONIL_OPCODE_IF_F, 14, "xyzw", e),
        CS(GEN4_CSIL_OPCODE_FADD, e).Dst(R(18, 2)).Src(R(10, 2)).Src(R(2, 2)),
        CS(GEN4_CSIL_OPCODE_AND_I, e).Dst(R(20, 2)).Src(R(16, 2)).Imm(7u),
        CS(GEN4_CSIL_OPCODE_FLOG2, e).Dst(R(22, 2)).Src(R(0, 2)),
        CS(GEN4_CSIL_OPCODE_FMUL, e).Dst(R(24, 2)).Src(R(22, 2)).Src(R(2, 2)),
        CS(GEN4_CSIL_OPCODE_FEXP2, e).Dst(R(26, 2)).Src(R(24, 2)),
        Flow(GEN4_COMMONIL_OPCODE_ELSE, e),
        CS(GEN4_CSIL_OPCODE_FADD, e).Dst(R(18, 2)).Src(R(2, 2)).Src(R(2, 2)),
        CS(GEN4_CSIL_OPCODE_MOV_I, e).Dst(R(20, 2)).Imm(3u),
        CS(GEN4_CSIL_OPCODE_FLOG2, e).Dst(R(22, 2)).Src(R(0, 2)),
        CS(GEN4_CSIL_OPCODE_FMOV, e).Dst(R(26, 2)).Src(R(22, 2)),
        Flow(GEN4_COMMONIL_OPCODE_ENDIF, e),
        OutAt(e).Src(R(12, 2)).Src(R(18, 2)).Src(R(20, 2)).Src(R(26, 2)),
    };
}

// A counted loop with a continue on odd counts and a break at the vertex's limit (r3),
// with a copy and a repeated move in its body.
std::vector<Ins> LoopParallel()
{
    // r11 sums the even counts. With a limit of 2 the count 1 continues, 2 is added and the break
    // follows: r10 = 2, r11 = 2. With a limit of 3 the count 3 is skipped as odd, giving r10 = 3,
    // r11 = 2. Label 3 stands before the limit test, so a channel that continues is still tested
    // in the same iteration.
    return {
        CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(10)).Imm(0u),
        CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(11)).Imm(0u),
        Loop(),
        Label(1),
        CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(10)).Src(R(10)).Imm(1u),
        CP(GEN4_CPIL_OPCODE_AND_I).Dst(R(12)).Src(R(10)).Imm(1u),
        CPCmp(GEN4_CPIL_OPCODE_ICMP_I, NE).FlagDst(F(13)).Src(R(12)).Imm(0u),
        Copy(14, 10),
        CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(15)).Src(R(1)),
        CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(16)).Src(R(1)),
        FlowF(GEN4_COMMONIL_OPCODE_CONTINUE_F, 13, "xyzw", 8, 3),
        CP(GEN4_CPIL_OPCODE_ADD).Dst(R(11)).Src(R(11)).Src(R(14)),
        Label(3),
        CPCmp(GEN4_CPIL_OPCODE_ICMP, GE).FlagDst(F(17)).Src(R(10)).Src(R(3)),
        FlowF(GEN4_COMMONIL_OPCODE_BREAK_F, 17, "xyzw", 8, 2),
        EndLoop(1),
        Label(2),
        Out().Src(R(10)).Src(R(11)).Src(R(15)).Src(R(16)),
    };
}

// main calls function 7 twice; 7 computes a sum twice and a product.
std::vector<SFunctionScript> TwoFunctions()
{
    // r10 carries the argument and r11 the result, so a pass must respect registers that live
    // across a call. In lane 0 the first call gives (1.5 + 0.25) squared = 3.0625; the second
    // starts from 1.75 and gives 2.0 squared = 4. The copy to r12 must read r11 before the second
    // call overwrites it.
    return {
        {0,
         {
             CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(10)).Src(R(0)),
             CallOf(7),
             Copy(12, 11),
             Out().Src(R(12)),
             CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(0)).Src(R(1)),
             CallOf(7),
             Out().Src(R(11)),
         }},
        {7, Called(7,
                   {
                       CP(GEN4_CPIL_OPCODE_FADD).Dst(R(11)).Src(R(10)).Src(R(1)),
                       CP(GEN4_CPIL_OPCODE_FADD).Dst(R(13)).Src(R(10)).Src(R(1)),
                       CP(GEN4_CPIL_OPCODE_FMUL).Dst(R(11)).Src(R(11)).Src(R(13)),
                   })},
    };
}

bool Succeeded(RETVAL result)
{
    // Success is any odd result; the failure results 8 and 10 are both even.
    return (result & 1) != 0;
}

// Every function's graph.
std::string DumpAll(const CPassDriver& d)
{
    std::string text;
    for (unsigned int f = 0; f < d.List()->GetFunctionCount(); ++f)
    {
        text += DumpFunction(d, f);
    }
    return text;
}
} // namespace

std::vector<SPassProgram> PassPrograms()
{
    // The execution size has to match the one the instructions were built with, hence 16 for the
    // if/else. The last entry has one pair for each of its two calls. Payload and constant
    // registers keep their defaults.
    return {
        {"straight line, channel-parallel", {{0, StraightParallel()}}, {}, 8},
        {"straight line, channel-serial", {{0, StraightSerial()}}, {}, 8},
        {"if/else, sixteen channels", {{0, IfElseSerial()}}, {}, 16},
        {"loop with break and continue", {{0, LoopParallel()}}, {}, 8},
        {"two functions with a call", TwoFunctions(), {{0, 1}, {0, 1}}, 8},
    };
}

std::unique_ptr<CPassDriver> MakeDriver(const SPassProgram& program)
{
    std::unique_ptr<CPassDriver> d;
    if (program.functions.size() == 1 && program.calls.empty())
    {
        d.reset(new CPassDriver(program.functions[0].lir, program.payload, kVirtuals,
                                program.executionSize));
    }
    else
    {
        d.reset(new CPassDriver(program.functions, program.calls, program.payload, kVirtuals,
                                program.executionSize));
    }
    for (unsigned int i = 0; i < program.constantRegisters.size(); ++i)
    {
        d->Symbols()->SetConstantRegister(i, program.constantRegisters[i]);
    }
    // A predicated write leaves the other channels as they were, so the old value has to count as
    // a source. Without it, SSA form would lose the link from the second write of a mask to the
    // MOV_I of 0 before it. This has to happen before ToSSA.
    d->AddUnwrittenDestinationsAsSources();
    return d;
}

void SetPassInputs(CLIREvaluator& e, unsigned int channels, unsigned int set, unsigned int payload)
{
    // Both halves of r2 mix zero and nonzero values, so comparisons with 0 go both ways under each
    // of the three masks.
    CLIREvaluator::CRegister r2 = {0, 1, 0, 3, 0, 0, 5, 1};
    CLIREvaluator::CRegister r3 = {2, 2, 2, 2, 3, 3, 3, 3};
    std::array<float, CLIREvaluator::kLanes> r0{};
    std::array<float, CLIREvaluator::kLanes> r1{};
    for (unsigned int l = 0; l < CLIREvaluator::kLanes; ++l)
    {
        // The values stay positive, which keeps log2 of r0 and r1 defined.
        r0[l] = 1.5f + float(l);
        r1[l] = 0.25f * float(l + 1);
    }
    e.SetRegisterFloat(0, r0);
    e.SetRegisterFloat(1, r1);
    e.SetRegister(2, r2);
    e.SetRegister(3, r3);
    // Shifting a 32-bit 1 by 32 is undefined, so 32 channels take the full mask directly; 8
    // channels give 0xFF and 16 give 0xFFFF.
    const uint32_t all = channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1;
    // For 8 channels these are 0xFF, 0x0F and 0xF0. A set number above 2 wraps around to the first
    // masks.
    const uint32_t masks[3] = {all, 0x0F0F0F0Fu & all, 0xF0F0F0F0u & all};
    e.SetExecutionMask(masks[set % 3]);
    // With a smaller payload r4 to r7 are not all payload registers, so they get no input here.
    if (payload < 8)
    {
        return;
    }
    const CLIREvaluator::CRegister half = {FloatBits(0.5f), FloatBits(0.5f), FloatBits(0.5f),
                                           FloatBits(0.5f), FloatBits(0.5f), FloatBits(0.5f),
                                           FloatBits(0.5f), FloatBits(0.5f)};
    const CLIREvaluator::CRegister two = {2, 2, 2, 2, 2, 2, 2, 2};
    e.SetRegister(4, half);
    e.SetRegister(5, half);
    e.SetRegister(6, two);
    e.SetRegister(7, two);
    std::vector<uint32_t> buffers[2];
    for (unsigned int d = 0; d < 64; ++d)
    {
        // Buffer 0 is all positive and buffer 1 all negative, so a load moved to the wrong buffer
        // changes the output.
        buffers[0].push_back(FloatBits(0.25f * float(d + 1)));
        buffers[1].push_back(FloatBits(-0.5f * float(d + 1)));
    }
    e.SetConstants(0, buffers[0]);
    e.SetConstants(1, buffers[1]);
}

std::string Meaning(const CPassDriver& driver)
{
    std::string text;
    for (unsigned int set = 0; set < 3; ++set)
    {
        // A new evaluator for each set keeps registers and outputs of one run out of the next.
        CLIREvaluator e(driver.ExecutionSize());
        SetPassInputs(e, driver.ExecutionSize(), set, driver.Payload());
        text += "set " + std::to_string(set) + ":\n";
        // An error becomes part of the text, so a pass that makes a program stop fails the
        // comparison. ExpectPassKeepsMeaning also searches for the word "stopped", so the two must
        // stay in step.
        text += e.Run(driver) ? e.OutputText() : "stopped: " + e.Error() + "\n";
    }
    return text;
}

std::string BufferMeaning(const CPassDriver& driver, const std::vector<unsigned int>& resources)
{
    std::vector<uint32_t> dwords;
    for (uint32_t e = 0; e < 64; ++e)
    {
        for (uint32_t c = 0; c < 4; ++c)
        {
            // Each channel value is distinct: element 3, channel 2 holds 302, so a load from a
            // wrong element or channel shows.
            dwords.push_back(100 * e + c);
        }
    }
    std::string text;
    for (unsigned int set = 0; set < 3; ++set)
    {
        CLIREvaluator e(driver.ExecutionSize());
        SetPassInputs(e, driver.ExecutionSize(), set, driver.Payload());
        for (unsigned int resource : resources)
        {
            e.SetBuffer(resource, dwords);
        }
        text += "set " + std::to_string(set) + ":\n";
        text += e.Run(driver) ? e.OutputText() : "stopped: " + e.Error() + "\n";
    }
    return text;
}

unsigned int ExpectPassKeepsMeaning(const char* pass,
                                    const std::function<RETVAL(CPassDriver&)>& run,
                                    EMappings mappings)
{
    return ExpectPassKeepsMeaning(pass, run, mappings, PassPrograms());
}

unsigned int ExpectPassKeepsMeaning(const char* pass,
                                    const std::function<RETVAL(CPassDriver&)>& run,
                                    EMappings mappings, const std::vector<SPassProgram>& programs)
{
    unsigned int changed = 0;
    for (const SPassProgram& program : programs)
    {
        SCOPED_TRACE(std::string(pass) + " on the program: " + program.name);
        std::unique_ptr<CPassDriver> before = MakeDriver(program);
        const std::string meaning = Meaning(*before);
        std::unique_ptr<CPassDriver> d = MakeDriver(program);
        // The order counts: ToSSA runs only if the untouched program was created and ran to its
        // end, and the form is checked only after ToSSA answered 1.
        if (before->Created() != 1 || meaning.find("stopped") != std::string::npos ||
            d->ToSSA() != 1 || CheckSSAForm(*d) != "")
        {
            ADD_FAILURE() << "the program does not run into SSA form:\n" << meaning;
            // A program that cannot be set up fails the test but does not keep the others from
            // being checked; it does not count as changed.
            continue;
        }
        EXPECT_EQ(Meaning(*d), meaning) << "SSA construction changed the meaning";
        // Taken after SSA construction, so that only the pass's own edits count as a change.
        const std::string form = DumpAll(*d);
        EXPECT_EQ(run(*d), 1u);
        changed += DumpAll(*d) != form ? 1 : 0;
        if (mappings == MAPPINGS_REFRESHED)
        {
            // Has to precede CheckSSAForm, which would otherwise see the mappings from before the
            // pass.
            d->List()->RefreshSSAMappingTable(d->Table());
        }
        EXPECT_EQ(Meaning(*d), meaning) << DumpFunction(*d, 0);
        EXPECT_EQ(CheckSSAForm(*d), "") << DumpFunction(*d, 0);
    }
    return changed;
}

void ExpectPassFailsCleanly(const std::function<RETVAL(CPassDriver&)>& run)
{
    ExpectPassFailsCleanly(run, PassPrograms());
}

void ExpectPassFailsCleanly(const std::function<RETVAL(CPassDriver&)>& run,
                            const std::vector<SPassProgram>& programs,
                            const std::function<RETVAL(CPassDriver&)>& prepare,
                            RETVAL containerResult)
{
    uint64_t failures = 0;
    for (const SPassProgram& program : programs)
    {
        SCOPED_TRACE(program.name);
        std::unique_ptr<CPassDriver> reference = MakeDriver(program);
        ASSERT_EQ(reference->ToSSA(), 1u);
        if (prepare)
        {
            ASSERT_EQ(prepare(*reference), 1u);
        }
        ASSERT_EQ(run(*reference), 1u);
        // The full result of the pass, which a run that answers 1 despite a failed allocation must
        // reproduce exactly.
        const std::string done = DumpAll(*reference);
        failures += gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                // Each step needs a new driver, since a failed pass may have stopped halfway
                // through its rewriting.
                std::unique_ptr<CPassDriver> d = MakeDriver(program);
                ASSERT_TRUE(Succeeded(d->ToSSA()));
                if (prepare)
                {
                    ASSERT_EQ(prepare(*d), 1u);
                }
                // Armed only now, so that building the driver, ToSSA and prepare cannot take the
                // failure meant for the pass.
                p.Arm();
                const RETVAL result = run(*d);
                // Disarmed before anything else, because the dumps and messages below allocate
                // too.
                const bool fired = p.Disarm();
                if (result == 1)
                {
                    // Done in full: the failure was one a container does without (an array
                    // without its free-index queue).
                    EXPECT_EQ(DumpAll(*d), done) << "at allocation " << p.Step();
                }
                else
                {
                    // A result other than 1 is accepted only if the injected failure really
                    // happened.
                    EXPECT_TRUE(fired);
                    EXPECT_TRUE(result == 8 || result == containerResult)
                        << "at allocation " << p.Step() << ": " << result;
                }
            });
    }
    // Without a single failure the loop above would have proved nothing about the pass.
    EXPECT_GT(failures, 0u) << "the pass allocates nothing on any program";
}
} // namespace lirtest
