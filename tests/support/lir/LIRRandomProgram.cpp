// LIRRandomProgram.cpp: the random structured programs.
#include "support/lir/LIRRandomProgram.h"

#include "GHAL3D/gen4/lir/Gen4CommonILOpcode.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRGraphBuilder.h"

namespace lirtest
{
unsigned int CRandomProgram::Pick(unsigned int n)
{
    return std::uniform_int_distribution<unsigned int>(0, n - 1)(m_Random);
}

std::vector<Ins> CRandomProgram::Make()
{
    int budget = 4 + int(Pick(24));
    const bool enclosing = Pick(3) == 0;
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
    for (unsigned int k = 1 + Pick(3); k > 0 && budget > 0; --k)
    {
        Statement(depth, budget);
    }
}

void CRandomProgram::Statement(int depth, int& budget)
{
    --budget;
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
} // namespace lirtest
