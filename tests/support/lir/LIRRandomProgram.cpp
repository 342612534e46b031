// LIRRandomProgram.cpp: the random structured programs.
#include "support/lir/LIRRandomProgram.h"

#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "support/lir/LIRControlFamilies.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRPassDriver.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/LIRSplitJoinFamilies.h"

namespace lirtest
{
// Grows a random structured program from one seeded generator. Make sets a budget of statements,
// and Statement and Body call each other to nest ifs and loops while spending it. The budget is
// passed by reference through every depth, which bounds the whole program. The makers draw from
// the same generator, so one added or reordered draw changes everything after it. Instructions and
// label numbers gather in the object and Make does not reset them, so use one object per program.
unsigned int CRandomProgram::Pick(unsigned int n)
{
    // The upper bound is inclusive, and n must be at least 1, since 0 - 1 would wrap around.
    return std::uniform_int_distribution<unsigned int>(0, n - 1)(m_Random);
}

std::vector<Ins> CRandomProgram::Make()
{
    int budget = 4 + int(Pick(24));
    const bool enclosing = Pick(3) == 0;
    // The number is used up even without an enclosing loop; label 1 is then never placed, yet
    // breaks and continues can still name it.
    const unsigned int head = m_NextLabel++;
    if (enclosing)
    {
        Emit(Label(head));
        Emit(Loop());
    }
    while (budget > 0)
    {
        Statement(0, budget);
    }
    if (enclosing)
    {
        Emit(EndLoop(head));
    }
    return m_Lir;
}

void CRandomProgram::Body(int depth, int& budget)
{
    // One to three statements, or none when the budget has run out, so empty branches and loop
    // bodies occur.
    for (unsigned int k = 1 + Pick(3); k > 0 && budget > 0; --k)
    {
        Statement(depth, budget);
    }
}

void CRandomProgram::Statement(int depth, int& budget)
{
    --budget;
    // From depth 4 on only choices 0 to 2 remain (label, break, continue), which ends the nesting.
    const unsigned int choice = depth < 4 ? Pick(8) : Pick(3);
    switch (choice)
    {
    case 0:
        Emit(Label(m_NextLabel++));
        break;
    case 1:
        Emit(Break(AnyLabel()));
        break;
    case 2:
        Emit(Continue(AnyLabel()));
        break;
    case 3:
    case 4:
        Emit(ifFlag ? FlowF(GHAL3D::GEN4_COMMONIL_OPCODE_IF_F, ifFlag(m_Random), "xyzw") : If());
        Body(depth + 1, budget);
        if (Pick(2) == 0)
        {
            Emit(Else());
            Body(depth + 1, budget);
        }
        Emit(EndIf());
        break;
    case 5:
    {
        // Kept in a local because the body may take further labels before the loop end names this
        // one.
        const unsigned int head = m_NextLabel++;
        Emit(Label(head));
        Emit(Loop());
        Body(depth + 1, budget);
        Emit(EndLoop(head));
        break;
    }
    default:
        Emit(plain ? plain(m_Random) : Op("op"));
        break;
    }
}

Ins RandomStatement(std::mt19937& random)
{
    using namespace GHAL3D;
    auto pick = [&random](unsigned int n)
    { return std::uniform_int_distribution<unsigned int>(0, n - 1)(random); };
    // One source in five is a payload register. Destinations come from target or pair instead, so
    // the payload is never overwritten.
    auto single = [&]() { return pick(5) == 0 ? pick(4) : 10 + pick(5); };
    auto target = [&]() { return 10 + pick(5); };
    auto pair = [&]() { return 20 + 2 * pick(2); };
    // Every draw is its own statement: the order in which a call's arguments are evaluated
    // differs between compilers, and the same seed must give the same program with each.
    switch (pick(13))
    {
    case 12:
    {
        const unsigned int opcode =
            pick(2) == 0 ? GEN4_COMMONIL_OPCODE_BREAK_F : GEN4_COMMONIL_OPCODE_CONTINUE_F;
        const unsigned int flag = 26 + pick(2);
        return FlowF(opcode, flag, "xyzw", 8, 1 + pick(6));
    }
    case 0:
    {
        // Reading and writing the same register makes a value that depends on its own earlier one,
        // as a counter in a loop does.
        const unsigned int t = target();
        return CP(GEN4_CPIL_OPCODE_FADD).Dst(R(t)).Src(R(t)).Src(R(single()));
    }
    case 1:
        return CP(GEN4_CPIL_OPCODE_FADD).Dst(R(target())).Src(R(single())).Src(R(single()));
    case 2:
        return CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(target())).Imm(pick(3));
    case 3:
    case 4:
    {
        const unsigned int destination = target();
        return Copy(destination, single());
    }
    case 5:
    {
        const unsigned int destination = pair();
        return Copy(destination, pair(), 2);
    }
    case 6:
        return CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE)
            .FlagDst(F(26 + pick(2)))
            .Src(R(single()))
            .Imm(pick(2));
    case 7:
        return CP(GEN4_CPIL_OPCODE_FMOV).FlagSrc(F(26 + pick(2))).Dst(R(target())).Src(R(single()));
    case 8:
        return CP(GEN4_CPIL_OPCODE_FADD)
            .Dst(R(target()).Mask("xy"))
            .Src(R(single()))
            .Src(R(single()));
    case 9:
    {
        const unsigned int a = target();
        // The next single register, with 14 wrapping to 10, so a and b always differ and stay
        // within 10 to 14.
        const unsigned int b = a == 14 ? 10 : a + 1;
        return pick(2) == 0 ? Split(GEN4_COMMONIL_OPCODE_SPLITREG, 8, pair(), 2, 1, {a, b})
                            : Join(8, pair(), 2, 1, {a, b});
    }
    default:
        return pick(2) == 0 ? Out().Src(R(single())) : Out().Src(R(pair(), 2));
    }
}

std::vector<Ins> RandomStatementProgram(unsigned int seed)
{
    CRandomProgram program(seed);
    program.plain = RandomStatement;
    // The same two flags that the comparisons of RandomStatement write.
    program.ifFlag = [](std::mt19937& random) { return 26 + random() % 2; };
    return program.Make();
}
} // namespace lirtest
