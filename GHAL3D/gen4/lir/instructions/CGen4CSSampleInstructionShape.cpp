// CGen4CSSampleInstructionShape.cpp: how the channel-serial sampler message narrows to its live
// result channels, and its (empty) dumps.
//
// With one register per channel the message always answers all four channels' registers, so
// pruning only clears write-mask bits (the header then disables the channels). With two the
// response holds only the enabled channels, so the destination loses the dead channels'
// registers and keeps the live ones in channel order; a kill-pixel destination's fifth part
// moves down with them and is never removed.
#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"

#include "tSTD/CBitSet.h"

namespace GHAL3D
{
void CGen4CSSampleInstruction::PrintCFG(CText&) const {}

void CGen4CSSampleInstruction::Print(CRegisterSets*) const {}

void CGen4CSSampleInstruction::Prune(const CRegisterSet& registers, const CRegisterSet&)
{
    if (GetNumRegDestinations() == 0)
    {
        return;
    }
    const unsigned int rpc = m_RegistersPerChannel;
    const bool compacting = rpc != 1;
    const unsigned int count = GetDestinationRegSize(0);
    uint32_t mask = m_WriteMask;
    unsigned int p = 0;
    for (unsigned int c = 0; c < 4; ++c)
    {
        const uint32_t bit = 1u << c;
        if ((m_WriteMask & bit) == 0)
        {
            p += compacting ? 0 : rpc;
            continue;
        }
        bool live = false;
        for (unsigned int k = 0; k < rpc && p + k < count; ++k)
        {
            const unsigned int r = GetRegDestination(0, p + k);
            live = live || (r < registers.GetSize() && registers.IsSet(r));
        }
        p += rpc;
        if (!live)
        {
            mask &= ~bit;
        }
    }
    if ((mask & 0x0F) == 0 || mask == m_WriteMask)
    {
        return;
    }
    if (compacting)
    {
        unsigned int q = 0;
        for (unsigned int c = 0; c < 4; ++c)
        {
            const uint32_t bit = 1u << c;
            if ((m_WriteMask & bit) == 0)
            {
                continue;
            }
            if ((mask & bit) != 0)
            {
                q += rpc;
                continue;
            }
            for (unsigned int k = 0; k < rpc && q < GetDestinationRegSize(0); ++k)
            {
                RemoveRawDestination(GetDestinationRegOffset(0) + q);
            }
        }
    }
    m_WriteMask = mask;
}
} // namespace GHAL3D
