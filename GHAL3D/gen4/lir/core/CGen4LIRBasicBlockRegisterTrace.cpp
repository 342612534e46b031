// CGen4LIRBasicBlockRegisterTrace.cpp: two backward walks over a block that tell where one
// channel of a register came from. FindDefForRegChannel looks through copies and through the
// writes that leave the channel alone (a predicated or partly written destination carries the
// channel's old value in its predicate source); MapRegToRegPlusConst first also looks through
// channel-parallel integer moves and stops at the nearest add of an immediate, so that an
// address can be seen as a register plus a constant. Both cost O(instructions of the block).
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"

namespace GHAL3D
{
namespace
{
typedef CGen4LIRBasicBlock::CIterator CIterator;

enum ETrace
{
    TRACE_NOT_WRITTEN, // the instruction does not write the register
    TRACE_STOP,        // the walk ends with the register as it is
    TRACE_ON,          // the register was replaced; the walk goes on
};

bool WritesChannel(const CGen4LIRInstruction& in, unsigned int d, SHADER_CHANNEL channel)
{
    return ((in.GetRegDestinationWriteMask(d).m_value >> channel) & 1) != 0;
}

// Through a destination that leaves the channel alone: to register k of its predicate source
// when that source carries the channel's old value.
ETrace PassThrough(const CGen4LIRInstruction& in, unsigned int d, unsigned int k,
                   SHADER_CHANNEL channel, unsigned int& reg)
{
    if (d >= in.GetNumPredicateRegSources() || k >= in.GetPredicateSourceRegSize(d) ||
        ((in.GetPredicateRegUseMask(d).m_value >> channel) & 1) == 0)
    {
        return TRACE_STOP;
    }
    reg = in.GetPredicateRegSource(d, k);
    return TRACE_ON;
}

// One instruction of FindDefForRegChannel's walk.
ETrace TraceCopies(const CGen4LIRInstruction& in, SHADER_CHANNEL channel, unsigned int& reg)
{
    for (unsigned int d = 0; d < in.GetNumRegDestinations(); ++d)
    {
        for (unsigned int k = 0; k < in.GetDestinationRegSize(d); ++k)
        {
            if (in.GetRegDestination(d, k) != reg)
            {
                continue;
            }
            if (!WritesChannel(in, d, channel))
            {
                return PassThrough(in, d, k, channel, reg);
            }
            if (!in.IsCopyInstruction() || d >= in.GetNumRegSources() ||
                k >= in.GetSourceRegSize(d))
            {
                return TRACE_STOP;
            }
            reg = in.GetRegSource(d, k);
            return TRACE_ON;
        }
    }
    return TRACE_NOT_WRITTEN;
}

CGen4LIRBasicBlock::CInstructionList& Mutable(const CGen4LIRBasicBlock::CInstructionList& list)
{
    return const_cast<CGen4LIRBasicBlock::CInstructionList&>(list);
}
} // namespace

unsigned int CGen4LIRBasicBlock::FindDefForRegChannel(unsigned int reg, SHADER_CHANNEL channel,
                                                      const CIterator& position) const
{
    CInstructionList& instructions = Mutable(m_Instructions);
    for (CIterator it = position; it != instructions.Begin();)
    {
        --it;
        if (TraceCopies(**it, channel, reg) == TRACE_STOP)
        {
            return reg;
        }
    }
    return reg;
}

unsigned int CGen4LIRBasicBlock::MapRegToRegPlusConst(const CIterator& position, unsigned int& reg,
                                                      SHADER_CHANNEL& channel, int& constant) const
{
    const CGen4LIRInstruction& start = **position;
    constant = 0;
    channel = SHADER_CHANNEL_X;
    reg = start.GetNumRegSources() != 0 && start.GetSourceRegSize(0) != 0 ? start.GetRegSource(0, 0)
                                                                          : 0;
    const SShaderSwizzle swizzle =
        start.GetNumRegSources() != 0 ? start.GetRegSourceSwizzle(0) : SShaderSwizzle();
    if (swizzle.IsReplicate())
    {
        channel = swizzle[0];
    }
    CInstructionList& instructions = Mutable(m_Instructions);
    for (CIterator it = position; it != instructions.Begin();)
    {
        --it;
        const CGen4LIRInstruction& in = **it;
        ETrace trace = TRACE_NOT_WRITTEN;
        bool added = false;
        for (unsigned int d = 0; d < in.GetNumRegDestinations() && trace == TRACE_NOT_WRITTEN; ++d)
        {
            if (in.GetDestinationRegSize(d) != 1 || in.GetRegDestination(d, 0) != reg)
            {
                continue;
            }
            if (!WritesChannel(in, d, channel))
            {
                trace = PassThrough(in, d, 0, channel, reg);
                continue;
            }
            trace = TRACE_STOP;
            if (in.GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_CP_ALU &&
                !in.IsPredicateInstruction())
            {
                const CGen4CPALUInstruction& alu = static_cast<const CGen4CPALUInstruction&>(in);
                const GEN4_CPIL_OPCODE op = alu.GetOpcode();
                const bool plain = in.GetNumRegSources() != 0 && in.GetSourceRegSize(0) != 0 &&
                                   !alu.GetSourceAbsolute(0) && !alu.GetSourceNegate(0);
                const bool add = op == GEN4_CPIL_OPCODE_ADD_I || op == GEN4_CPIL_OPCODE_UADD_I;
                if (plain && (op == GEN4_CPIL_OPCODE_MOV || (add && in.GetNumImmSources() != 0)))
                {
                    channel = in.GetRegSourceSwizzle(0)[channel];
                    reg = in.GetRegSource(0, 0);
                    if (add)
                    {
                        constant = static_cast<int>(in.GetImmSourceValue(0));
                        added = true;
                    }
                    trace = TRACE_ON;
                }
            }
            else if (in.IsCopyInstruction() && d < in.GetNumRegSources() &&
                     in.GetSourceRegSize(d) != 0)
            {
                reg = in.GetRegSource(d, 0);
                trace = TRACE_ON;
            }
        }
        if (trace == TRACE_STOP)
        {
            return reg;
        }
        if (added)
        {
            // Beyond the add only copies and pass-through writes are looked through.
            reg = FindDefForRegChannel(reg, channel, it);
            return reg;
        }
    }
    return reg;
}
} // namespace GHAL3D
