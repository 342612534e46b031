// CGen4LIRInstructionList.h: GHAL3D::CGen4LIRInstructionList, the owner of every LIR
// instruction of one kernel function.
//
// The decomposer appends each instruction it creates in program order; the control-flow graph
// is built from the list, after which the basic blocks hold plain pointers while the list keeps
// the ownership. Every pass that creates an instruction appends it here too, so that it is
// destroyed with the others when the kernel function goes. The index of an instruction is the
// order in which it was appended: the program order only until the graph has been built.
// Appending costs amortised constant time (the array doubles its capacity).
#pragma once

#include "G4HDL/Platform.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/allocator"
#include "tSTD/CArray.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CGen4LIRInstruction;

class CGen4LIRInstructionList : public tSTD::CObject<CAllocator>
{
public:
    typedef tSTD::CArray<CGen4LIRInstruction*, CAllocator> CInstructionArray;

    // An empty list holding the caller's reference: 1, or 8 (out null) without memory.
    static RETVAL Create(CGen4LIRInstructionList*& out);
    // Drops the caller's reference (destroying the list, and with it the instructions only it
    // holds, at the last one) and nulls the pointer; nothing for null.
    static void Delete(CGen4LIRInstructionList*& list) { DeleteObject(list); }

    // Returns 1; there is nothing to prepare.
    virtual RETVAL Initialize();

    // Takes over the caller's reference in every case: 1 with the instruction at index
    // GetNumInstructions(), or 8 when the array cannot grow, after releasing the instruction
    // (the list is then unchanged and the caller must not use the pointer again); 2 for a
    // null instruction, with nothing appended.
    RETVAL AddInstruction(CGen4LIRInstruction* instruction);
    unsigned int GetNumInstructions() const { return m_Instructions.GetSize(); }
    // The instruction at index i; null when i is not below the count.
    CGen4LIRInstruction* GetInstruction(unsigned int i) const
    {
        return m_Instructions.GetElement(i);
    }
    // Rotates the instructions at indices first..last to the end of the list, in their old
    // order, the ones after last moving down to start at first. Nothing changes (1) when last
    // is the last index; 2 for a range that is empty or ends beyond the list; 8, with the
    // list unchanged, when the temporary copy cannot be had. No pass calls it.
    RETVAL ReorderInstructions(unsigned int first, unsigned int last);
    // Prints nothing.
    void Print() const {}

protected:
    CGen4LIRInstructionList() = default;
    // Releases every instruction, in index order, then frees the array.
    ~CGen4LIRInstructionList() override;

private:
    CInstructionArray m_Instructions;
};
} // namespace GHAL3D
