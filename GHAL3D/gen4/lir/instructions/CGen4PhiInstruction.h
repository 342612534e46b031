// CGen4PhiInstruction.h: GHAL3D::CGen4PhiInstruction (instruction kind 25), the SSA phi of a
// register or a flag: one source per predecessor of its block, source i the value that
// reaches it from predecessor i, and one destination, the merged value. SSA construction makes
// them and fills them in; the phi virtual register names the register whose versions the phi
// merges and stays as it is when the operands become SSA values. A phi has no conversion
// (Convert gives 2), so none may be left in a block when the kernel is converted.
#pragma once

#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"

namespace GHAL3D
{
enum GEN4_SSAIL_OPCODE : uint32_t
{
    GEN4_SSAIL_OPCODE_REGISTER_PHI = 0, // register sources and destination of size 1
    GEN4_SSAIL_OPCODE_FLAG_PHI = 1,     // flag sources and destination
};

class CGen4PhiInstruction : public CGen4LIRInstruction
{
public:
    // Families 3 to 9 only (8 and out null otherwise, or when memory runs out); 2 and out null
    // for an opcode other than 0 and 1.
    static RETVAL Create(PLATFORM platform, GEN4_SSAIL_OPCODE opcode, unsigned int sources,
                         unsigned int virtualRegister, CGen4PhiInstruction*& out);
    static void Delete(CGen4PhiInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_SSAIL_OPCODE GetOpcode() const { return m_Opcode; }
    unsigned int GetPhiVirtualRegister() const { return m_PhiVirtualRegister; }

    bool IsSimdReducible() const override;
    bool IsSimdReducedSourceAcceptable() const override;
    bool IsPhiInstruction() const override;
    void PrintCFG(CText& text) const override;
    void Print(CRegisterSets* sets) const override;

    // Slot 62: the operands for the number of sources; 2 for another opcode, 8 without memory.
    using CGen4LIRInstruction::Initialize;
    virtual RETVAL Initialize(unsigned int sources);

protected:
    CGen4PhiInstruction(GEN4_SSAIL_OPCODE opcode, unsigned int virtualRegister)
        : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_PHI, 0), m_Opcode(opcode),
          m_PhiVirtualRegister(virtualRegister)
    {
    }

private:
    GEN4_SSAIL_OPCODE m_Opcode;
    unsigned int m_PhiVirtualRegister;
};
} // namespace GHAL3D
