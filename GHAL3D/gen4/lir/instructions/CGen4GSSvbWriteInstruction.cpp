// CGen4GSSvbWriteInstruction.cpp: creation, layout, answers and the value-numbering key of the
// streamed-vertex-buffer write.
#include "GHAL3D/gen4/lir/instructions/CGen4GSSvbWriteInstruction.h"

#include <cstring>

#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"
#include "GHAL3D/gen4/lir/instructions/LIRHashKeyCreation.h"

namespace GHAL3D
{
namespace
{
// Initialize and IsOutputInstruction both ask this, so an opcode that gets a layout is also one
// that counts as output.
bool IsSvbWrite(unsigned int opcode)
{
    return opcode == GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE ||
           opcode == GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE_WITH_BTP;
}
} // namespace

RETVAL
CGen4GSSvbWriteValueNumberingHashKey::Create(CGen4GSSvbWriteValueNumberingHashKey*& key)
{
    return SGen4LIRValueNumberingHashKey::Create(GEN4_LIR_INSTRUCTION_TYPE_GS_SVB_WRITE, key);
}

bool CGen4GSSvbWriteValueNumberingHashKey::Fits(const CGen4LIRInstruction& in)
{
    // This is the only bound on the copy loops of CreateHashKey. Sixteen entries give 32 sources
    // and fit; seventeen give 34 and do not.
    return in.GetNumRawSources() <= kRawSources && in.GetNumRegSources() <= kRegSources;
}

bool CGen4GSSvbWriteValueNumberingHashKey::operator==(
    const SGen4LIRValueNumberingHashKey& other) const
{
    // Reads 293 bytes from other, so other must be a key of this same kind. The fields are packed
    // and start zeroed, so no padding or unset entry can make equal writes differ.
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

int CGen4GSSvbWriteValueNumberingHashKey::Compare(const SGen4LIRValueNumberingHashKey& other) const
{
    // Orders by bytes in memory, not by field values; the sign serves only as a consistent sort
    // order.
    return std::memcmp(this, &other, sizeof(*this));
}

// The flags arrive in the order bit 1, bit 0, bit 2: passing true, false, false gives a message
// control of 2, not 1.
CGen4GSSvbWriteInstruction::CGen4GSSvbWriteInstruction(GEN4_GSIL_OPCODE opcode,
                                                       unsigned int executionSize, bool controlBit1,
                                                       bool controlBit0, bool controlBit2)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_GS_SVB_WRITE, executionSize), m_Opcode(opcode),
      m_ControlBit1(controlBit1 ? 1 : 0), m_ControlBit0(controlBit0 ? 1 : 0),
      m_ControlBit2(controlBit2 ? 1 : 0)
{
}

RETVAL CGen4GSSvbWriteInstruction::Create(PLATFORM platform, GEN4_GSIL_OPCODE opcode,
                                          unsigned int executionSize, unsigned int sourceCount,
                                          bool controlBit1, bool controlBit0, bool controlBit2,
                                          CGen4GSSvbWriteInstruction*& out)
{
    return CreateForFamilies(
        platform, 3, 9, out,
        [=]
        {
            return new CGen4GSSvbWriteInstruction(opcode, executionSize, controlBit1, controlBit0,
                                                  controlBit2);
        },
        sourceCount);
}

RETVAL CGen4GSSvbWriteInstruction::Initialize(unsigned int sourceCount)
{
    // Tested before AllocateLayout, so a refused opcode allocates nothing.
    if (!IsSvbWrite(m_Opcode))
    {
        return 2;
    }
    SOperandLayout layout;
    layout.regSources = sourceCount;
    const RETVAL result = AllocateLayout(layout);
    // The low bit of a RETVAL marks success: 1 passes, 2 and 8 do not.
    if ((result & 1) == 0)
    {
        return result;
    }
    // With no sources the conversion still fills one message register with the empty-write index,
    // hence the minimum of 1. Otherwise this is an upper bound: four sources count 4, while their
    // two entries fill at most two registers.
    SetNumMrfRegSources(sourceCount != 0 ? sourceCount : 1);
    return result;
}

bool CGen4GSSvbWriteInstruction::IsOutputInstruction() const
{
    return IsSvbWrite(m_Opcode);
}

bool CGen4GSSvbWriteInstruction::SupportsLocalValueNumbering() const
{
    return CGen4GSSvbWriteValueNumberingHashKey::Fits(*this) &&
           CGen4LIRInstruction::SupportsLocalValueNumbering();
}

RETVAL CGen4GSSvbWriteInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    CGen4GSSvbWriteValueNumberingHashKey* own = nullptr;
    const RETVAL made =
        CreateOwnHashKey(*this, CGen4GSSvbWriteValueNumberingHashKey::Fits(*this), key, own);
    if ((made & 1) == 0)
    {
        return made;
    }
    own->m_Opcode = m_Opcode;
    own->m_StreamVertexBufferIndex = m_StreamVertexBufferIndex;
    // With three entries, raw sources 0 to 5 are filled and 6 to 31 keep the zeros from Create.
    for (unsigned int k = 0; k < GetNumRawSources(); ++k)
    {
        own->m_RawSources[k] = GetRawSource(k);
    }
    for (unsigned int i = 0; i < GetNumRegSources(); ++i)
    {
        own->m_RegSourceSizes[i] = GetSourceRegSize(i);
    }
    return 1;
}

void CGen4GSSvbWriteInstruction::PrintCFG(CText&) const {}

void CGen4GSSvbWriteInstruction::Print(CRegisterSets*) const {}
} // namespace GHAL3D
