// CInstInfoAntiDependence.cpp: what anti-dependence renaming asks of an instruction (does it
// touch a register range, does its write cover its destination) and the rewriting of its
// operand ranges and register-number fields.
#include "GHAL3D/gen4/isa/scheduler/CInstInfo.h"

namespace GHAL3D
{
namespace ISAScheduler
{
using namespace G4HDL;

namespace
{
// Whether any register the range yields lies in R.
bool AnyRegisterIn(CRegIterator range, const CRegIterator& R)
{
    // The range comes in by value, so this walk uses up a copy and the operand's own range keeps
    // its start and count.
    uint32_t reg = 0;
    while (range.GetNextRegister(reg))
    {
        if (R.ContainsRegister(reg))
        {
            return true;
        }
    }
    return false;
}
} // namespace

bool CInstInfo::ADepAnalyzeDestination(const CRegIterator& R, bool& partial) const
{
    const COpndInfo& dst = m_Operands[OPND_DST];
    // ContainsRegister compares numbers alone, so without the GRF test message register 5 would
    // match general register 5.
    if (!dst.IsInUse() || dst.GetRegisterType() != GRF)
    {
        return false;
    }
    // A whole match needs equal kind, start, step and count. It leaves partial as it was, and
    // nothing here clears the flag, so the caller sets it to false beforehand.
    if (dst.GetRegIterator() == R)
    {
        return true;
    }
    if (AnyRegisterIn(dst.GetRegIterator(), R))
    {
        partial = true;
        return true;
    }
    return false;
}

bool CInstInfo::ADepAnalyzeSource(const CRegIterator& R, bool& partial, bool hit[3]) const
{
    bool result = false;
    // The source slots number 0 to 2, so the slot value also indexes hit.
    for (unsigned int s = OPND_SRC0; s <= OPND_SRC2; ++s)
    {
        hit[s] = false;
        const COpndInfo& source = m_Operands[s];
        if (!source.IsInUse() || source.GetRegisterType() != GRF)
        {
            continue;
        }
        if (source.GetRegIterator() == R)
        {
            hit[s] = true;
            result = true;
        }
        else if (AnyRegisterIn(source.GetRegIterator(), R))
        {
            partial = true;
            hit[s] = true;
            return true;
        }
    }
    return result;
}

bool CInstInfo::ADepAnalyzeRegOverlap(const CRegIterator& A, CRegIterator B, bool whole,
                                      bool& partial)
{
    bool inside = false;
    bool outside = false;
    uint32_t reg = 0;
    // With A covering registers 4 to 7 and B covering 6 to 9, 6 and 7 set inside while 8 and 9 set
    // outside, giving true with partial set. An empty B gives false.
    while (B.GetNextRegister(reg))
    {
        if (A.ContainsRegister(reg))
        {
            inside = true;
        }
        else
        {
            outside = true;
        }
    }
    if (!inside)
    {
        return false;
    }
    if (!whole || outside)
    {
        partial = true;
    }
    return true;
}

bool CInstInfo::DoesFullDstOverwrite() const
{
    if (IsPredicated())
    {
        return false;
    }
    // A send's destination count comes from its response length and not from the execution size,
    // so the size comparison below would not describe it.
    if (IsSend())
    {
        return true;
    }
    // Registers are 32 bytes wide. Two registers need 64 bytes: 16 channels of 4 bytes fill them,
    // 16 channels of 2 bytes write only 32 and leave part of the old contents alive.
    const uint64_t count = m_Operands[OPND_DST].GetRegIterator().GetRemaining();
    const uint64_t elementSize = COpndInfo::ElementSize(Field(EU_FIELD_DST_REGISTER_TYPE));
    return count * 32 <= elementSize * m_ExecSize;
}

RETVAL CInstInfo::ADepRenameDst(const CRegIterator& oldRange, const CRegIterator& newRange)
{
    COpndInfo& dst = m_Operands[OPND_DST];
    dst.ADepRename(oldRange, newRange);
    // The number is read back from the range after the move, so the instruction and the record
    // name the same first register.
    m_pInstruction->Set(EU_FIELD_DST_REGISTER_NUMBER, dst.GetRegIterator().GetCurrentReg() & 0xFF);
    return 1;
}

RETVAL CInstInfo::ADepRenameSrc(OpndRegType slot, const CRegIterator& oldRange,
                                const CRegIterator& newRange)
{
    if (slot != OPND_SRC0 && slot != OPND_SRC1 && slot != OPND_SRC2)
    {
        return 0;
    }
    COpndInfo& source = m_Operands[slot];
    source.ADepRename(oldRange, newRange);
    if (slot == OPND_SRC2)
    {
        // Outside the three-source format source 2 has no register-number field.
        return 0;
    }
    m_pInstruction->Set(EUSourceField(EU_FIELD_SRC_REGISTER_NUMBER, slot),
                        source.GetRegIterator().GetCurrentReg() & 0xFF);
    return 1;
}
} // namespace ISAScheduler
} // namespace GHAL3D
