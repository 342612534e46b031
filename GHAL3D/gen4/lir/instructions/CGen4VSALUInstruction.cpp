// CGen4VSALUInstruction.cpp: creation, layout and value-numbering key of the vertex-stage ALU
// instruction.
#include "GHAL3D/gen4/lir/instructions/CGen4VSALUInstruction.h"

#include <cstring>

#include "GHAL3D/gen4/lir/LIRInstructionCreate.h"

namespace GHAL3D
{
bool SGen4VSALUValueNumberingHashKey::operator==(const SGen4VSALUValueNumberingHashKey& other) const
{
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

CGen4VSALUInstruction::CGen4VSALUInstruction(GEN4_VSIL_OPCODE opcode, unsigned int executionSize)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_VS_ALU, executionSize), m_Opcode(opcode)
{
}

RETVAL CGen4VSALUInstruction::Create(PLATFORM platform, GEN4_VSIL_OPCODE opcode,
                                     unsigned int executionSize, CGen4VSALUInstruction*& out)
{
    return CreateForFamilies(platform, 3, 9, out,
                             [=] { return new CGen4VSALUInstruction(opcode, executionSize); });
}

RETVAL CGen4VSALUInstruction::Initialize()
{
    if (m_Opcode != GEN4_VSIL_OPCODE_POINTSIZEFLOATTOFIXED)
    {
        return 2;
    }
    SOperandLayout layout;
    layout.regSources = 1;
    layout.regDestinations = 1;
    return AllocateLayout(layout);
}

bool CGen4VSALUInstruction::SupportsLocalValueNumbering() const
{
    return SupportsOperandHashKey<SGen4VSALUValueNumberingHashKey>(*this);
}

RETVAL CGen4VSALUInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    return CreateOperandHashKey<SGen4VSALUValueNumberingHashKey>(
        *this, GEN4_LIR_INSTRUCTION_TYPE_VS_ALU, key,
        [&](SGen4VSALUValueNumberingHashKey& own) { own.m_Opcode = m_Opcode; });
}
} // namespace GHAL3D
