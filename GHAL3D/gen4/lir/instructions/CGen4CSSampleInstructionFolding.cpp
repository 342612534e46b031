// CGen4CSSampleInstructionFolding.cpp: constant folding of the channel-serial sampler message.
//
// A sample with a level of detail (115-117) or a texel load (129-131) whose level of detail is
// a known immediate becomes the form that carries it as immediate 0 (100-102, 133-135); a
// one-coordinate load whose coordinate is known too becomes 136, carrying the coordinate as
// immediate 1 and only the header as register source. Values are float bits with the address
// modifiers applied (absolute value first, then negation).
#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"

#include "G4HDL/SEUInstruction.h"

namespace GHAL3D
{
namespace
{
// The immediate form of a foldable opcode and its coordinate count; 0 for the others.
unsigned int FoldTarget(unsigned int op, unsigned int& n)
{
    if (op >= 115 && op <= 117)
    {
        n = op - 114;
        return op - 15;
    }
    if (op >= 129 && op <= 131)
    {
        n = op - 128;
        return op + 4;
    }
    n = 0;
    return 0;
}
} // namespace

RETVAL CGen4CSSampleInstruction::ConstantFolding(CGen4LIRInstruction*& replacement,
                                                 CGen4SSAMappingTable*, CGen4RegImmedMap* map)
{
    replacement = nullptr;
    unsigned int n = 0;
    unsigned int target = FoldTarget(m_Opcode, n);
    const unsigned int sources = GetNumRegSources();
    if (target == 0 || GetNumPredicateRegSources() != 0 || sources <= n ||
        sources > kMaxLayoutOperands)
    {
        return 1;
    }
    bool found[kMaxLayoutOperands] = {};
    unsigned int value[kMaxLayoutOperands] = {};
    unsigned int known = 0;
    for (unsigned int i = 0; i < sources; ++i)
    {
        const RETVAL looked = FindImmediate(i, G4HDL::EU_REGISTER_TYPE_F, GetAddressAbsolute(),
                                            GetAddressNegate(), map, found[i], value[i]);
        if ((looked & 1) == 0)
        {
            return looked;
        }
        known += found[i] ? 1 : 0;
    }
    if (known == 0 || !found[n])
    {
        return 1;
    }
    if (known == 2 && found[n - 1] && target == 133)
    {
        target = 136;
    }
    CGen4CSSampleInstruction* made = nullptr;
    const RETVAL created = Create(m_Platform, static_cast<GEN4_CSIL_OPCODE>(target),
                                  GetExecutionSize(), GetSourceRegSize(0), made);
    if ((created & 1) == 0)
    {
        return created;
    }
    // The kept sources in order: all but the level of detail (and a folded coordinate).
    unsigned int j = 0;
    for (unsigned int i = 0; i < sources && j < made->GetNumRegSources(); ++i)
    {
        if (i == n || (target == 136 && i == n - 1))
        {
            continue;
        }
        const unsigned int registers = GetSourceRegSize(i);
        if (GetReplicateSourceScalar(i) && registers > 0)
        {
            made->ConvertSourceToReplicateScalar(j, GetRegSource(i, 0), GetSourceComponent(i));
        }
        else
        {
            for (unsigned int k = 0; k < registers && k < made->GetSourceRegSize(j); ++k)
            {
                made->SetRegSource(j, k, GetRegSource(i, k));
            }
        }
        ++j;
    }
    made->SetAddressNegate(GetAddressNegate());
    made->SetAddressAbsolute(GetAddressAbsolute());
    made->SetImmSourceValue(0, value[n]);
    if (target == 136)
    {
        made->SetImmSourceValue(1, value[n - 1]);
    }
    // The destination as pruned: its registers, and no more of them.
    const unsigned int size = GetDestinationRegSize(0);
    while (made->GetDestinationRegSize(0) > size)
    {
        made->RemoveRawDestination(made->GetDestinationRegOffset(0) + size);
    }
    for (unsigned int k = 0; k < size && k < made->GetDestinationRegSize(0); ++k)
    {
        made->SetRegDestination(0, k, GetRegDestination(0, k));
    }
    made->SetFlags(GetFlags());
    made->SetAddressOffsetImmediate(static_cast<long>(GetAddressOffset(0)),
                                    static_cast<long>(GetAddressOffset(1)),
                                    static_cast<long>(GetAddressOffset(2)));
    made->SetWriteMask(m_WriteMask);
    made->SetResourceIndex(GetResourceIndex());
    made->SetSamplerIndex(GetSamplerIndex());
    replacement = made;
    return 1;
}
} // namespace GHAL3D
