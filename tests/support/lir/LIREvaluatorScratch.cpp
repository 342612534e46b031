// LIREvaluatorScratch.cpp: the evaluator's scratch memory: the block scratch reads and writes
// of the data-movement instruction, the register allocator's spills and fills among them, over
// one array of dwords per run.
#include "GHAL3D/gen4/lir/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "support/lir/LIREvaluator.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
bool IsBlockRead(unsigned int op)
{
    return op == GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_FILL_I ||
           op == GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_I ||
           op == GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG;
}

bool IsBlockWrite(unsigned int op)
{
    return op == GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_SPILL_I ||
           op == GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I ||
           op == GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG;
}
} // namespace

bool CLIREvaluator::IsScratchMessage(const CGen4LIRInstruction& in)
{
    if (in.GetLIRInstructionType() != GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT)
    {
        return false;
    }
    const unsigned int op = static_cast<const CGen4CommonDataMovementInstruction&>(in).GetOpcode();
    return op >= GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG_FILL_I &&
           op <= GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG;
}

uint32_t CLIREvaluator::ScratchDword(uint32_t dword) const
{
    const auto found = m_Scratch.find(dword);
    return found != m_Scratch.end() ? found->second : 0;
}

bool CLIREvaluator::RunScratch(const CGen4LIRInstruction& in)
{
    const unsigned int op = static_cast<const CGen4CommonDataMovementInstruction&>(in).GetOpcode();
    const bool read = IsBlockRead(op);
    const bool write = IsBlockWrite(op);
    const bool spill = op == GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_SPILL_I;
    // Every scratch write but the allocator's spill is an output of the program.
    if (in.IsOutputInstruction() && !spill && !Record(in))
    {
        return false;
    }
    if (!read && !write)
    {
        if (in.IsOutputInstruction())
        {
            return true; // a scattered or dual write: recorded, not stored
        }
        return Fail(in, "a scratch read of a form it does not model");
    }
    const unsigned int e = in.GetExecutionSize();
    const bool immediate = op != GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG &&
                           op != GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG;
    // Four-channel code counts its immediate offsets in half registers and moves the four
    // lanes of each; the other block forms are not used there.
    const bool halves = op == GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_FILL_I || spill ||
                        op == GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I;
    if (e == 4 && !halves)
    {
        return Fail(in, "a four-channel block scratch form it does not model");
    }
    const unsigned int lanes = e == 4 ? 4 : kLanes;
    const unsigned int data = read ? 0 : 1; // the data operand: destination 0 or source 1
    const unsigned int size =
        read ? (in.GetNumRegDestinations() != 0 ? in.GetDestinationRegSize(0) : 0)
             : (in.GetNumRegSources() > 1 ? in.GetSourceRegSize(1) : 0);
    uint64_t bytes = 0;
    if (immediate)
    {
        if (in.GetNumImmSources() == 0)
        {
            return Fail(in, "a scratch message without its offset");
        }
        bytes = uint64_t(in.GetImmSourceValue(0)) * (e == 4 ? 16 : 32);
    }
    else
    {
        // The byte offset in the first lane (or the replicated component) of the offset
        // register: source 1 of the read, source 2 of the write.
        const unsigned int offset = read ? 1 : 2;
        if (in.GetNumRegSources() <= offset || in.GetSourceRegSize(offset) == 0)
        {
            return Fail(in, "a scratch message without its offset");
        }
        const unsigned int lane =
            in.GetReplicateSourceScalar(offset) ? in.GetSourceComponent(offset) : 0;
        bytes = lane < kLanes ? m_Registers[in.GetRegSource(offset, 0)][lane] : 0;
    }
    if (size == 0 || bytes % 4 != 0)
    {
        return Fail(in, "a scratch message of a form it does not model");
    }
    // Block messages move whole registers whatever the execution mask, as the data port's
    // block messages do, so that a fill restores every channel the spill saved.
    const uint64_t first = bytes / 4;
    for (unsigned int k = 0; k < size; ++k)
    {
        const unsigned int reg = read ? in.GetRegDestination(data, k) : in.GetRegSource(data, k);
        CRegister& r = m_Registers[reg];
        for (unsigned int l = 0; l < lanes; ++l)
        {
            const uint32_t dword = uint32_t(first + uint64_t(k) * lanes + l);
            if (read)
            {
                r[l] = ScratchDword(dword);
            }
            else
            {
                m_Scratch[dword] = r[l];
            }
        }
    }
    return true;
}
} // namespace lirtest
