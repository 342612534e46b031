// CGen4LIRInstructionOperations.cpp: the operations of the LIR instruction base that the passes
// share: message-register operand removal, the predicate sources that keep partly written
// destinations alive, the look-up of known immediates for constant folding, the upkeep of the
// SSA mapping table, and the assignment of intermediate registers.
#include <cstdint>

#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/passes/CGen4RegImmedMap.h"
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr uint32_t kAllChannels = 0x0F;
constexpr uint32_t kSignBit = 0x80000000u;

// A register walk that stops (result 0) at the register it looks for.
struct SStopAt
{
    unsigned int reg;
    RETVAL operator()(unsigned int r) const { return r == reg ? 0 : 1; }
};
} // namespace

void CGen4LIRInstruction::RemoveUnusedRegSources()
{
    for (unsigned int k = m_NumRawSources; k-- > 0;)
    {
        if (GetUseMrfAsRawSource(k))
        {
            RemoveRawSource(k);
        }
    }
}

void CGen4LIRInstruction::RemoveUnusedRegDestinations()
{
    if (m_NumRawMrfRegDestinations == 0)
    {
        return;
    }
    for (unsigned int k = m_NumRawDestinations; k-- > 0;)
    {
        RemoveRawDestination(k);
    }
}

void CGen4LIRInstruction::AddUnwrittenDestinationsAsSources()
{
    if (m_NumPredicateRegSources != 0 || m_NumPredicateFlagSources != 0)
    {
        return;
    }
    const bool predicated = IsPredicateInstruction();
    bool partial = predicated;
    for (unsigned int e = 0; e < DestinationEntries() && !partial; ++e)
    {
        partial = (EffectiveMask(e).m_value & kAllChannels) != kAllChannels;
    }
    if (!partial)
    {
        return;
    }
    // The channels whose old value the instruction needs: all of them when it is predicated,
    // otherwise those the destination leaves unwritten.
    auto useMask = [this, predicated](unsigned int e) {
        return SShaderWriteMask(predicated ? kAllChannels
                                           : ~EffectiveMask(e).m_value & kAllChannels);
    };
    const unsigned int flagDestinations = m_NumFlagDestinations;
    for (unsigned int j = 0; j < flagDestinations; ++j)
    {
        if (!AddPredicateFlagSource())
        {
            return;
        }
        SetPredicateFlagSource(j, GetFlagDestination(j));
        SetPredicateFlagUseMask(j, useMask(j));
    }
    for (unsigned int j = 0; j < m_NumRegDestinations; ++j)
    {
        const unsigned int size = GetDestinationRegSize(j);
        if (!AddPredicateRegSource(size))
        {
            return;
        }
        for (unsigned int k = 0; k < size; ++k)
        {
            SetPredicateRegSource(j, k, GetRegDestination(j, k));
        }
        SetPredicateRegUseMask(j, useMask(m_NumFlagDestinations + j));
    }
}

// ----- immediates -----

RETVAL CGen4LIRInstruction::ModifyConstantNegateAbsolute(EU_REGISTER_TYPE type, bool absolute,
                                                         bool negate, unsigned int in,
                                                         unsigned int& out) const
{
    out = in;
    switch (type)
    {
    case EU_REGISTER_TYPE_D:
    {
        uint32_t v = in;
        if (absolute && (v & kSignBit) != 0)
        {
            v = 0u - v; // in 32 bits: the magnitude, and the most negative value stays
        }
        if (negate)
        {
            v = 0u - v;
        }
        out = v;
        return 1;
    }
    case EU_REGISTER_TYPE_F:
    {
        uint32_t v = in;
        if (absolute)
        {
            v &= ~kSignBit;
        }
        if (negate)
        {
            v ^= kSignBit;
        }
        out = v;
        return 1;
    }
    case EU_REGISTER_TYPE_UD:
        return negate ? 2 : 1;
    default:
        return 2;
    }
}

template <class Lookup>
RETVAL CGen4LIRInstruction::FindImmediateWith(unsigned int source, EU_REGISTER_TYPE type,
                                              bool absolute, bool negate, Lookup lookup,
                                              bool& found, unsigned int& value) const
{
    found = false;
    value = 0;
    if (GetSourceRegSize(source) == 0)
    {
        return 1;
    }
    // The first register decides; the others of a multi-register operand are not looked at.
    unsigned int known = 0;
    if (!lookup(GetRegSource(source, 0), known))
    {
        return 1;
    }
    unsigned int modified = 0;
    if (ModifyConstantNegateAbsolute(type, absolute, negate, known, modified) != 1)
    {
        return 2;
    }
    found = true;
    value = modified;
    return 1;
}

RETVAL CGen4LIRInstruction::FindImmediate(unsigned int source, EU_REGISTER_TYPE type, bool absolute,
                                          bool negate, const CGen4RegImmedMap* map, bool& found,
                                          unsigned int& value) const
{
    return FindImmediateWith(
        source, type, absolute, negate,
        [map](unsigned int reg, unsigned int& known)
        {
            bool hit = false;
            if (map != nullptr)
            {
                map->GetRegisterImmedMapping(reg, hit, known);
            }
            return hit;
        },
        found, value);
}

RETVAL CGen4LIRInstruction::FindImmediate(unsigned int source, EU_CHANNEL channel,
                                          EU_REGISTER_TYPE type, bool absolute, bool negate,
                                          const CGen4RegImmedMap* map, bool& found,
                                          unsigned int& value) const
{
    return FindImmediateWith(
        source, type, absolute, negate,
        [map, channel](unsigned int reg, unsigned int& known)
        {
            bool hit = false;
            if (map != nullptr)
            {
                map->GetRegisterChannelImmedMapping(reg, channel, hit, known);
            }
            return hit;
        },
        found, value);
}

// ----- the SSA mapping table -----

RETVAL CGen4LIRInstruction::RemoveSSAMappings(CGen4SSAMappingTable* table)
{
    if (table == nullptr)
    {
        return 2;
    }
    ForEachSourceRegister(
        [this, table](unsigned int reg) -> RETVAL
        {
            if (table->FindRegUseInstMapping(reg, this))
            {
                table->RemoveRegUseInstMapping(reg, this);
            }
            return 1;
        });
    return ForEachDestinationRegister(
        [table](unsigned int reg) {
            return table->SetRegDefInstMapping(reg, nullptr, CGen4SSAMappingTable::CPosition(),
                                               nullptr);
        });
}

RETVAL CGen4LIRInstruction::RestoreSSAMappings(CGen4SSAMappingTable* table)
{
    if (table == nullptr)
    {
        return 1;
    }
    const RETVAL result = ForEachDestinationRegister(
        [this, table](unsigned int reg) { return table->SetRegDefInstMapping(reg, this); });
    if ((result & 1) == 0)
    {
        return result;
    }
    return ForEachSourceRegister([this, table](unsigned int reg)
                                 { return table->AddRegUseInstMapping(reg, this); });
}

bool CGen4LIRInstruction::ReadsRegister(unsigned int reg) const
{
    return ForEachSourceRegister(SStopAt{reg}) != 1;
}

bool CGen4LIRInstruction::WritesRegister(unsigned int reg) const
{
    return ForEachDestinationRegister(SStopAt{reg}) != 1;
}

// ----- intermediate registers -----

template <class Table>
RETVAL CGen4LIRInstruction::AssignIntermediateDestinations(const Table& table)
{
    unsigned int n = 0;
    for (unsigned int j = 0; j < m_NumRegDestinations; ++j)
    {
        if (!IsDestinationRegIntermediate(j))
        {
            continue;
        }
        for (unsigned int k = 0; k < GetDestinationRegSize(j); ++k, ++n)
        {
            SetRegDestination(j, k, table.I(n)); // 0 beyond the 32 intermediate registers
        }
    }
    return 1;
}

RETVAL CGen4LIRInstruction::AssignIntermediateDestinationRegisters(
    const CGen4ChannelParallelShaderSymbolTable* table)
{
    return table != nullptr ? AssignIntermediateDestinations(*table) : 2;
}

RETVAL CGen4LIRInstruction::AssignIntermediateDestinationRegisters(
    const CGen4ChannelSerialShaderSymbolTable* table)
{
    return table != nullptr ? AssignIntermediateDestinations(*table) : 2;
}
} // namespace GHAL3D
