// Tests of the operand layer of the channel-parallel decomposer: index registers, indexed
// temporaries, the part bracket and the predicate loaders as LIR text, the register stride per
// family, the register numbers the layer refuses, and every allocation failure.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/CGen4ShaderSymbolTable.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/ChannelParallelBinder.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/StageOwnerDecomposer.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using lirtest::CStageOwnerDecomposer;
namespace ir = gfxtest::ir;

namespace
{
typedef CGen4ChannelParallelShaderDecomposer CP;

// "r<n>".
std::string r(unsigned int n)
{
    return "r" + std::to_string(n);
}
// Flag registers print with an "f", so a flag and a general register of the same number give
// different text.
std::string f(unsigned int n)
{
    return "f" + std::to_string(n);
}
// Immediates print as upper-case hex without padding: 18 gives "#0x12". The longest result, "#0x"
// with eight digits and the terminator, takes 12 of the 16 bytes.
std::string imm(unsigned int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "#0x%X", n);
    return text;
}

// A decomposer of vertex (execution size 8) or geometry (4) code over the binder's table,
// owned by a stage stand-in whose counters start at 5 (temporary) and 9 (output), with
// indexed-temporary arrays of 4, 6 and 3 units.
struct Operands
{
    gfxtest::FakeGhalInterface ghal;
    // Declared before the binder because the binder is constructed with this object's address;
    // destruction runs in reverse, so the owner also outlives the binder.
    CStageOwnerDecomposer owner;
    lirtest::CChannelParallelBinder binder;
    // Stays null when creation fails, which is why a test asserts on it before the first call.
    CP* cp = nullptr;
    lirtest::LIRList list;

    // Static because it runs in the constructor's initializer list, before the binder exists. The
    // array sizes put array 1 four units above array 0 and make 3 the first array number out of
    // range.
    static lirtest::SChannelParallelLayout Layout(unsigned int executionSize)
    {
        lirtest::SChannelParallelLayout layout;
        layout.executionSize = executionSize;
        layout.arrays = {4, 6, 3};
        return layout;
    }

    explicit Operands(unsigned int executionSize = 8, unsigned int family = 7)
        : owner(executionSize), binder(Layout(executionSize), &owner)
    {
        // The 5 comes back in the expected text as TempWrites(5) on each scratch read.
        owner.Counters(5, 9, 0);
        // A fatal assertion cannot be used in a constructor, so a failure here is only recorded
        // and the test has to check the pointer itself.
        EXPECT_EQ(CP::Create(ghal.GlobalData(), PLATFORM{10, family, family}, executionSize,
                             &owner, binder.Table(), cp),
                  1u);
    }
    ~Operands() { CP::Delete(cp); }
    // A copy would delete the same decomposer twice, and its binder would still point at the first
    // object's owner.
    Operands(const Operands&) = delete;
    Operands& operator=(const Operands&) = delete;

    const CGen4ChannelParallelShaderSymbolTable& t() const { return *binder.Table(); }
    // One string per instruction in list order, so comparing the whole vector also checks the
    // number of instructions and their sequence.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (unsigned int i = 0; i < list.size(); ++i)
        {
            lines.push_back(lirtest::DumpInstruction(*list[i]));
        }
        return lines;
    }
};

// Starts from the initial flags, so NoMask is the only difference and its presence in a dump shows
// that the caller's flags were passed on.
SGen4LIRInstructionFlags NoMask()
{
    SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
    flags.SetNoMask(true);
    return flags;
}

// An index-register token: temporary n (its own constant offset when `element`).
SShaderSourceRegisterToken IndexToken(unsigned int n, bool element = false,
                                      SHADER_REGISTER_FILE file = SHADER_REGISTER_FILE_TEMP)
{
    SShaderSourceRegisterToken token = ir::Register(file, n).token;
    // This bit decides how the loader reads the token: clear, the number is a temporary; set, it
    // is an array, and the loader's next argument is the element within it.
    token.SetIndirectOffsetEnable(element);
    return token;
}
} // namespace

TEST(CGen4ChannelParallelOperands, AnIndexRegisterIsCopiedOrReadFromItsArray)
{
    // A plain temporary: one copy into T(0, 0), with the caller's flags.
    Operands v;
    ASSERT_NE(v.cp, nullptr);
    // The offset 7 leaves no trace in the expected copy, because a plain temporary has no element
    // to select.
    EXPECT_EQ(v.cp->LoadIndirectSrcToTempRegister(NoMask(), 0, IndexToken(3), 7, v.list.get()), 1u);
    EXPECT_EQ(v.Lines(), (std::vector<std::string>{"COPYREG (8) " + r(v.t().T(0, 0)) + " <- " +
                                                   r(v.t().Temporary(3)) + " {NoMask}"}));

    // Element 2 of array 1: a scratch read at its base + 2 recording the temporary writes.
    Operands e;
    ASSERT_NE(e.cp, nullptr);
    const unsigned int base = e.t().GetTemporaryScratchBase(1);
    // Array 0 holds 4 units, so array 1 begins 4 higher and its element 2 lies 6 above the base of
    // array 0.
    EXPECT_EQ(base, e.t().GetTemporaryScratchBase(0) + 4);
    EXPECT_EQ(e.cp->LoadIndirectSrcToTempRegister(g_cInitGen4LIRInstructionFlags, 0,
                                                  IndexToken(1, true), 2, e.list.get()),
              1u);
    EXPECT_EQ(e.Lines(), (std::vector<std::string>{"READDUALSCRATCHREG_I (8) " +
                                                   r(e.t().T(0, 0)) + " <- r0, " + imm(base + 2) +
                                                   " {TempWrites(5), MrfSrc(2)}"}));

    // In geometry code the read goes through the part bracket over T(0, 0 .. 1).
    Operands g(4);
    ASSERT_NE(g.cp, nullptr);
    const std::string t0 = r(g.t().T(0, 0));
    const std::string t1 = r(g.t().T(0, 1));
    // Calls the array loader directly with row 0, array 1 and element 2, the same element as
    // above, so the two execution sizes can be compared.
    EXPECT_EQ(g.cp->LoadIndexedTemporaryIndirectOffset(NoMask(), 0, 1, 2, g.list.get()), 1u);
    // The join forms a register pair, the read fills the pair, and the split hands the halves back
    // to T(0, 0) and T(0, 1). The caller's NoMask appears on the read alone. Dropping the leading
    // "r" turns "r12" and "r13" into "r[12,13]".
    EXPECT_EQ(g.Lines(),
              (std::vector<std::string>{
                  "JOINREG (4) r[" + t0.substr(1) + "," + t1.substr(1) + "] <- " + t0 + ", " + t1,
                  "READDUALSCRATCHREG_I (4) r[" + t0.substr(1) + "," + t1.substr(1) +
                      "] <- r[0,1], " + imm(g.t().GetTemporaryScratchBase(1) + 2) +
                      " {NoMask, TempWrites(5), MrfSrc(4)}",
                  "SPLITREG (4) " + t0 + ", " + t1 + " <- r[" + t0.substr(1) + "," + t1.substr(1) +
                      "]"}));
}

TEST(CGen4ChannelParallelOperands, PredicateZeroIsCopiedIntoTheFlagOfTheOperand)
{
    Operands o;
    ASSERT_NE(o.cp, nullptr);
    const CShaderInstruction predicated =
        ir::Mov(ir::DR(0), ir::R(1)).Predicate(ir::Pred(0).X()).Get();
    // Here the 1 is the flag to load; the predicate itself comes from the instruction.
    EXPECT_EQ(o.cp->LoadPredicateRegister(NoMask(), predicated, 1, o.list.get()), 1u);
    const CShaderInstruction sources =
        ir::CIns(SHADER_OPCODE_MOV).S(ir::R(0)).S(ir::Pred(0)).Get();
    // Here the 1 selects the source operand and also the flag that receives it, so both calls end
    // in F(1).
    EXPECT_EQ(o.cp->LoadPredicateSourceRegister(g_cInitGen4LIRInstructionFlags, sources, 1,
                                                o.list.get()),
              1u);
    EXPECT_EQ(o.Lines(), (std::vector<std::string>{
                             "COPYFLAG (8) " + f(o.t().F(1)) + " <- " + f(o.t().Predicate(0)) +
                                 " {NoMask}",
                             "COPYFLAG (8) " + f(o.t().F(1)) + " <- " + f(o.t().Predicate(0)),
                         }));
}

TEST(CGen4ChannelParallelOperands, NumbersOutsideTheTableAreRefusedBeforeAnythingIsEmitted)
{
    // Each of these would name register 0, the payload header, through an accessor's
    // out-of-range answer.
    Operands o;
    ASSERT_NE(o.cp, nullptr);
    const SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
    CGen4LIRInstructionList* list = o.list.get();
    // Index registers: another file, a temporary or array beyond the counts, a T row but 0.
    EXPECT_EQ(o.cp->LoadIndirectSrcToTempRegister(flags, 0,
                                                  IndexToken(0, false, SHADER_REGISTER_FILE_INPUT),
                                                  0, list),
              2u);
    EXPECT_EQ(o.cp->LoadIndirectSrcToTempRegister(flags, 0, IndexToken(8), 0, list), 2u);
    // With the element bit set, 3 is an array number, one past the last of the three arrays; as a
    // plain temporary the same number is accepted.
    EXPECT_EQ(o.cp->LoadIndirectSrcToTempRegister(flags, 0, IndexToken(3, true), 0, list), 2u);
    EXPECT_EQ(o.cp->LoadIndirectSrcToTempRegister(flags, 1, IndexToken(1), 0, list), 2u);
    EXPECT_EQ(o.cp->LoadIndexedTemporaryIndirectOffset(flags, 0, 3, 0, list), 2u);
    EXPECT_EQ(o.cp->LoadIndexedTemporaryIndirectOffset(flags, 2, 0, 0, list), 2u);
    // Predicates: register 1, flag 2 (of source 2), no list.
    const CShaderInstruction one = ir::Mov(ir::DR(0), ir::R(1)).Predicate(ir::Pred(1)).Get();
    EXPECT_EQ(o.cp->LoadPredicateRegister(flags, one, 0, list), 2u);
    const CShaderInstruction zero = ir::Mov(ir::DR(0), ir::R(1)).Predicate(ir::Pred(0)).Get();
    // Predicate 0 is valid, so flag number 2 is the only reason left to refuse.
    EXPECT_EQ(o.cp->LoadPredicateRegister(flags, zero, 2, list), 2u);
    // Source 2 really is predicate 0, which again leaves the flag number as the sole cause.
    const CShaderInstruction third =
        ir::CIns(SHADER_OPCODE_MOV).S(ir::R(0)).S(ir::R(0)).S(ir::Pred(0)).Get();
    EXPECT_EQ(o.cp->LoadPredicateSourceRegister(flags, third, 2, list), 2u);
    EXPECT_EQ(o.cp->LoadPredicateRegister(flags, zero, 0, nullptr), 2u);
    // All the calls given a list share this one, so a single check at the end covers every
    // refusal.
    EXPECT_EQ(o.list.size(), 0u);
}

TEST(CGen4ChannelParallelOperands, TheRegisterStrideIsOneRegisterInDataPortUnits)
{
    struct Case
    {
        unsigned int family;
        unsigned int executionSize;
        // The expected value drops by a factor of 16 from family 8 on: 32 becomes 2 at execution
        // size 8, and 16 becomes 1 at size 4.
        unsigned int stride;
    } const cases[] = {{3, 8, 32}, {4, 4, 16}, {6, 8, 32}, {7, 4, 16}, {8, 8, 2}, {9, 4, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.family);
        // Families 8 and 9 have no class of their own here: the family-7 class on their
        // platform.
        CP* cp = nullptr;
        // Created without an owner or symbol table, since the stride follows from the platform and
        // execution size.
        EXPECT_EQ(CompleteCreate(new CGen5_75ChannelParallelShaderDecomposer(
                                     nullptr, PLATFORM{10, c.family, c.family}, c.executionSize,
                                     nullptr, nullptr),
                                 cp),
                  1u);
        ASSERT_NE(cp, nullptr);
        EXPECT_EQ(cp->GetRegisterStride(), c.stride);
        // No Operands object owns this decomposer, so each pass deletes its own.
        CP::Delete(cp);
    }
}

TEST(CGen4ChannelParallelOperands, EveryAllocationFailureOfTheIndexLoadersGivesEight)
{
    for (unsigned int executionSize : {8u, 4u})
    {
        SCOPED_TRACE(executionSize);
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                // Built afresh for each failure point and before arming, so only allocations made
                // by the loader can fail.
                Operands o(executionSize);
                ASSERT_NE(o.cp, nullptr);
                p.Arm();
                const RETVAL result = o.cp->LoadIndirectSrcToTempRegister(
                    NoMask(), 0, IndexToken(1, true), 2, o.list.get());
                // Disarmed before the checks, which keeps their own allocations out of the
                // experiment and tells whether a failure was delivered.
                const bool failed = p.Disarm();
                EXPECT_EQ(result, failed ? 8u : 1u);
                if (!failed)
                {
                    // Size 8 needs just the scratch read; size 4 adds the join before it and the
                    // split after it.
                    EXPECT_EQ(o.list.size(), executionSize == 8 ? 1u : 3u);
                }
            });
    }
}
