// Tests of indirect temporary removal: constant-offset elements become temporaries of their
// own, shared by every function; arrays addressed through a register, or with an offset
// outside their 4096 slots, keep their accesses and declarations; index registers that are
// elements are replaced; declarations that cannot be made fail; the same behaviour before and
// after on a table of programs; clean failures without memory.
#include <gtest/gtest.h>

#include "support/shader/ShaderListing.h"
#include "support/shader/ShaderPassChecks.h"
#include "support/shader/ShaderPassFixture.h"

using namespace gfxtest;
using namespace gfxtest::ir;

namespace
{
RETVAL Remove(SSplitShader& s)
{
    return s.compiler->IndirectTemporaryRemoval(s.shader());
}

bool ArrayDeclared(const SSplitShader& s, unsigned int array)
{
    return s.shader()->GetIndexedTemporaryArrayDeclarations()->IsDeclared(array);
}

unsigned int TemporaryCount(const SSplitShader& s)
{
    return s.shader()->GetTemporaryRegisterDeclarations()->GetCount();
}

const SHADER_REGISTER_FILE kTemp = SHADER_REGISTER_FILE_TEMP;

TEST(IndirectTemporaryRemoval, ConstantOffsetElementsBecomeTemporariesOfTheirOwn)
{
    SSplitShader s({Mov(DIndexed(0, 1), In(0)), Mov(DIndexed(1, 0), In(1)),
                    Add(DOut(0), Indexed(0, 1), Indexed(1, 0)), Ret()});
    ASSERT_TRUE(ArrayDeclared(s, 0) && ArrayDeclared(s, 1));
    ASSERT_EQ(Remove(s), 1u);
    EXPECT_EQ(s.Function(0), (Lines{"mov r0, v0", "mov r1, v1", "fadd o0, r0, r1", "ret"}));
    EXPECT_FALSE(ArrayDeclared(s, 0));
    EXPECT_FALSE(ArrayDeclared(s, 1));
    // Element 0 of array 0 was never accessed and got no temporary.
    EXPECT_EQ(TemporaryCount(s), 2u);
}

TEST(IndirectTemporaryRemoval, NumbersElementsInTheOrderTheyAreMet)
{
    // Sources before destinations; after the temporaries the program declares.
    SSplitShader s({Mov(DR(0), In(0)), Add(DIndexed(0, 3), Indexed(0, 1), Indexed(0, 2)),
                    Mov(DOut(0), Indexed(0, 3)), Mov(DOut(1), Indexed(0, 1)), Ret()});
    ASSERT_EQ(Remove(s), 1u);
    EXPECT_EQ(s.Function(0),
              (Lines{"mov r0, v0", "fadd r3, r1, r2", "mov o0, r3", "mov o1, r1", "ret"}));
}

TEST(IndirectTemporaryRemoval, AnElementIsTheSameTemporaryInEveryFunction)
{
    SSplitShader s({Mov(DIndexed(0, 2), In(1)), Call(1), Ret(), Label(1),
                    Mov(DOut(0), Indexed(0, 2).Y()), Ret()});
    ASSERT_EQ(Remove(s), 1u);
    EXPECT_EQ(s.Function(0), (Lines{"mov r0, v1", "call @1", "ret"}));
    EXPECT_EQ(s.Function(1), (Lines{"label @1", "mov o0, r0.yyyy", "ret"}));
}

TEST(IndirectTemporaryRemoval, ARegisterIndexedArrayKeepsEveryAccess)
{
    // Array 0 is indexed through r0.x once; array 1 only ever with constants.
    SSplitShader s({Mov(DR(0), In(0)), Mov(DIndexed(0, 1), In(1)),
                    Mov(DOut(0), Indexed(0, 0).IndexedBy(kTemp, 0, 0)), Mov(DIndexed(1, 0), In(1)),
                    Mov(DOut(1), Indexed(1, 0)), Ret()});
    ASSERT_EQ(Remove(s), 1u);
    EXPECT_EQ(s.Function(0), (Lines{"mov r0, v0", "mov x0[1], v1", "mov o0, x0[0 + r0.x]",
                                    "mov r1, v1", "mov o1, r1", "ret"}));
    EXPECT_TRUE(ArrayDeclared(s, 0));
    EXPECT_FALSE(ArrayDeclared(s, 1));
}

TEST(IndirectTemporaryRemoval, AnIndexRegisterThatIsAnElementBecomesItsTemporary)
{
    // x1[0] indexes array 0 (kept); x1[0] itself is a constant-offset element.
    SSplitShader s({Mov(DIndexed(1, 0), In(0)), Mov(DIndexed(0, 2), In(1)),
                    Mov(DOut(0), Indexed(0, 0).IndexedByElement(1, 0, 0)), Ret()});
    ASSERT_EQ(Remove(s), 1u);
    EXPECT_EQ(s.Function(0), (Lines{"mov r0, v0", "mov x0[2], v1", "mov o0, x0[0 + r0.x]", "ret"}));
    EXPECT_TRUE(ArrayDeclared(s, 0));
    EXPECT_FALSE(ArrayDeclared(s, 1));
}

TEST(IndirectTemporaryRemoval, ADestinationOfAKeptArrayHasItsIndexRegisterReplaced)
{
    SSplitShader s({Mov(DIndexed(1, 3), In(0)),
                    Mov(DIndexed(0, 1).IndexedByElement(1, 3, 1), In(1)),
                    Mov(DOut(0), Indexed(0, 1).IndexedBy(kTemp, 5, 0)), Ret()});
    ASSERT_EQ(Remove(s), 1u);
    // r5 is the program's own temporary; the element takes the lowest free number.
    EXPECT_EQ(s.Function(0),
              (Lines{"mov r0, v0", "mov x0[1 + r0.y], v1", "mov o0, x0[1 + r5.x]", "ret"}));
}

TEST(IndirectTemporaryRemoval, OffsetsOutsideTheArraysSlotsKeepItIndexed)
{
    // Slot arithmetic would send x0[4096] to the slot of x1[0] and x2[-1] to that of x1[4095]:
    // those arrays stay indexed, so the elements stay apart.
    const Program program = {Mov(DIndexed(0, 4096), In(0)),
                             Mov(DIndexed(1, 0), In(1)),
                             Mov(DIndexed(2, -1), In(2)),
                             Mov(DIndexed(1, 4095), In(0).Y()),
                             Mov(DOut(0), Indexed(0, 4096)),
                             Mov(DOut(1), Indexed(1, 0)),
                             Mov(DOut(2), Indexed(2, -1)),
                             Mov(DOut(3), Indexed(1, 4095)),
                             Ret()};
    SSplitShader s(program);
    const auto before = RunAll(s.shader(), StandardInputs());
    ASSERT_EQ(Remove(s), 1u);
    EXPECT_EQ(s.Function(0),
              (Lines{"mov x0[4096], v0", "mov r0, v1", "mov x2[-1], v2", "mov r1, v0.yyyy",
                     "mov o0, x0[4096]", "mov o1, r0", "mov o2, x2[-1]", "mov o3, r1", "ret"}));
    EXPECT_TRUE(ArrayDeclared(s, 0) && ArrayDeclared(s, 2));
    EXPECT_FALSE(ArrayDeclared(s, 1));
    EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), StandardInputs())));
}

TEST(IndirectTemporaryRemoval, FailsWhenNoTemporaryCanBeDeclared)
{
    SSplitShader s({Mov(DIndexed(0, 1), In(0)), Mov(DOut(0), Indexed(0, 1)), Ret()});
    s.shader()->DeclareTemporaryRegisters(CShader::kTemporaryRegisters);
    const CShaderInstructionList* main = s.function(0)->GetInstructionList();
    EXPECT_EQ(Remove(s), 2u);
    EXPECT_EQ(s.function(0)->GetInstructionList(), main);
    EXPECT_TRUE(ArrayDeclared(s, 0));
}

TEST(IndirectTemporaryRemoval, FailsForAnElementOfAnArrayBeyondTheDeclaredOnes)
{
    SSplitShader s(
        {Mov(DIndexed(0, 1), In(0)), Call(1), Ret(), Label(1), Mov(DOut(0), Indexed(3, 0)), Ret()});
    s.shader()->UndeclareIndexedTemporaryArray(3);
    const CShaderInstructionList* lists[] = {s.function(0)->GetInstructionList(),
                                             s.function(1)->GetInstructionList()};
    EXPECT_EQ(Remove(s), 2u);
    // No function is rewritten (the main function's element must stay where function 1 would
    // look for it) and no array is undeclared.
    EXPECT_EQ(s.function(0)->GetInstructionList(), lists[0]);
    EXPECT_EQ(s.function(1)->GetInstructionList(), lists[1]);
    EXPECT_TRUE(ArrayDeclared(s, 0));
}

TEST(IndirectTemporaryRemoval, DeclaredArraysNoOneUsesGoOnlyWhenThePassRuns)
{
    SSplitShader used({Mov(DIndexed(0, 1), In(0)), Mov(DOut(0), Indexed(0, 1)), Ret()});
    used.shader()->DeclareIndexedTemporaryArray(5, 4);
    ASSERT_EQ(Remove(used), 1u);
    EXPECT_FALSE(ArrayDeclared(used, 5));

    // Without any indexed access the pass does nothing at all.
    SSplitShader plain({Mov(DOut(0), In(0)), Ret()});
    plain.shader()->DeclareIndexedTemporaryArray(5, 4);
    const CShaderInstructionList* main = plain.function(0)->GetInstructionList();
    ASSERT_EQ(Remove(plain), 1u);
    EXPECT_TRUE(ArrayDeclared(plain, 5));
    EXPECT_EQ(plain.function(0)->GetInstructionList(), main);
}

TEST(IndirectTemporaryRemoval, OnlyListsWithReplacedTokensAreReplaced)
{
    SSplitShader s({Mov(DR(0), In(0)), Mov(DOut(0), Indexed(0, 0).IndexedBy(kTemp, 0, 0)), Call(1),
                    Ret(), Label(1), Mov(DIndexed(1, 0), In(1)), Mov(DOut(1), Indexed(1, 0)),
                    Ret()});
    const CShaderInstructionList* main = s.function(0)->GetInstructionList();
    ASSERT_EQ(Remove(s), 1u);
    EXPECT_EQ(s.function(0)->GetInstructionList(), main);
    EXPECT_EQ(s.Function(1), (Lines{"label @1", "mov r1, v1", "mov o1, r1", "ret"}));
}

// Programs the pass changes, each run on the standard inputs before and after.
const std::vector<Program>& Programs()
{
    static const std::vector<Program> programs = {
        // elements written and read in straight code, channel by channel
        {Mov(DIndexed(0, 0, 0x3), In(1)), Mov(DIndexed(0, 0, 0xC), In(0)),
         Add(DIndexed(0, 1), Indexed(0, 0), Indexed(0, 0).W()), Mov(DOut(0), Indexed(0, 1)),
         Mov(DOut(1), Indexed(0, 2)), Ret()},
        // an element written in a loop and read after it, in a subroutine
        {Mov(DR(0), ImmI(0)), Mov(DIndexed(2, 5), ImmF(0)), Call(1), Mov(DOut(0), Indexed(2, 5)),
         Ret(), Label(1), Loop(), Add(DIndexed(2, 5, 0x1), Indexed(2, 5).X(), ImmF(1.5f)),
         IAdd(DR(0, 0x1), R(0).X(), ImmI(1)),
         IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_GE, R(0).X(), In(0).Y()), Break(), EndIf(),
         EndLoop(), Ret()},
        // a kept array next to replaced ones, indexed by an element
        {Mov(DIndexed(1, 0), In(0)), Mov(DIndexed(0, 0), In(1)), Mov(DIndexed(0, 1), In(2)),
         Mov(DIndexed(0, 2), In(0)), Mov(DOut(0), Indexed(0, 0).IndexedByElement(1, 0, 0)),
         Mov(DIndexed(0, 1).IndexedByElement(1, 0, 3), In(1).W()), Mov(DOut(1), Indexed(0, 1)),
         Mov(DOut(2), Indexed(1, 0)), Ret()},
        // elements as conditions and as switch selectors
        {Mov(DIndexed(3, 7), In(0)), If(SHADER_CONDITIONAL_NONZERO, Indexed(3, 7).W()),
         Mov(DOut(0), ImmF(1)), EndIf(), Switch(Indexed(3, 7).X()), Case(2), Mov(DOut(1), ImmF(2)),
         Break(), Default(), Mov(DOut(1), Indexed(3, 7).Y()), EndSwitch(), Ret()},
    };
    return programs;
}

TEST(IndirectTemporaryRemoval, ProgramsBehaveAsBefore)
{
    ExpectProgramsBehaveAsBefore(Programs(), Remove, StandardInputs());
}

TEST(IndirectTemporaryRemoval, FailsCleanlyWithoutMemory)
{
    ExpectPassFailsCleanly(Programs()[1], Remove);
    ExpectPassFailsCleanly(Programs()[2], Remove);
}
} // namespace
