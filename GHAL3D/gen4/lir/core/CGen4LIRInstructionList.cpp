// CGen4LIRInstructionList.cpp: creation, appending and destruction of the instruction list.
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"

#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"

namespace GHAL3D
{
RETVAL CGen4LIRInstructionList::Create(CGen4LIRInstructionList*& out)
{
    return CompleteCreate(new CGen4LIRInstructionList(), out);
}

RETVAL CGen4LIRInstructionList::Initialize()
{
    return 1;
}

CGen4LIRInstructionList::~CGen4LIRInstructionList()
{
    const unsigned int count = m_Instructions.GetSize();
    for (unsigned int i = 0; i < count; ++i)
    {
        CGen4LIRInstruction* instruction = m_Instructions.GetElement(i);
        CGen4LIRInstruction::Delete(instruction);
        m_Instructions.SetElement(i, nullptr);
    }
}

RETVAL CGen4LIRInstructionList::AddInstruction(CGen4LIRInstruction* instruction)
{
    if (instruction == nullptr)
    {
        return 2;
    }
    if (!m_Instructions.SetElement(m_Instructions.GetSize(), instruction))
    {
        CGen4LIRInstruction::Delete(instruction);
        return 8;
    }
    return 1;
}

RETVAL CGen4LIRInstructionList::ReorderInstructions(unsigned int first, unsigned int last)
{
    const unsigned int count = m_Instructions.GetSize();
    if (first > last || last >= count)
    {
        return 2;
    }
    if (last == count - 1)
    {
        return 1;
    }
    // The moved stretch is copied aside first, so that a failure leaves the list as it was.
    CInstructionArray moved;
    const unsigned int length = last - first + 1;
    for (unsigned int i = 0; i < length; ++i)
    {
        if (!moved.SetElement(i, m_Instructions.GetElement(first + i)))
        {
            return 8;
        }
    }
    // Stores below the size never allocate.
    unsigned int to = first;
    for (unsigned int from = last + 1; from < count; ++from, ++to)
    {
        m_Instructions.SetElement(to, m_Instructions.GetElement(from));
    }
    for (unsigned int i = 0; i < length; ++i, ++to)
    {
        m_Instructions.SetElement(to, moved.GetElement(i));
    }
    return 1;
}
} // namespace GHAL3D
