// LIREvaluatorScratch.cpp: the evaluator's scratch memory: the block scratch reads and writes
// of the data-movement instruction, the register allocator's spills and fills among them (also
// its spill of the running channels), over one array of dwords per run.
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/regalloc/Gen4SpillForms.h"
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

bool IsDualRead(unsigned int op)
{
    return op == GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG_I ||
           op == GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG;
}

bool IsDualWrite(unsigned int op)
{
    return op == GEN4_COMMONIL_OPCODE_WRITEDUALSCRATCHREG_I ||
           op == GEN4_COMMONIL_OPCODE_WRITEDUALSCRATCHREG;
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
    // A block write of the program (not the allocator's spill) with no channel running does
    // not run, as on the EU, where the branch jumps over an arm no channel takes: its
    // whole-register store must not overwrite what the arm that ran stored.
    if (write && !spill && Channels(in) == 0)
    {
        return true;
    }
    // Every scratch write but the allocator's spill is an output of the program.
    if (in.IsOutputInstruction() && !spill && !Record(in))
    {
        return false;
    }
    if (IsDualRead(op) || IsDualWrite(op))
    {
        return RunDualScratch(in, IsDualRead(op));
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
    // lanes of each (the register-addressed write the four lanes at its byte offset); the
    // other block forms are not used there.
    const bool halves = op == GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_FILL_I || spill ||
                        op == GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I ||
                        op == GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG;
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

namespace lirtest
{
bool CLIREvaluator::RunDualScratch(const CGen4LIRInstruction& in, bool read)
{
    const unsigned int op = static_cast<const CGen4CommonDataMovementInstruction&>(in).GetOpcode();
    const bool registerOffsets = op == GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG ||
                                 op == GEN4_COMMONIL_OPCODE_WRITEDUALSCRATCHREG;
    const unsigned int e = in.GetExecutionSize();
    // The data operand: the read's destination, the write's last source.
    const unsigned int data = read ? 0 : (registerOffsets ? 2 : 1);
    const unsigned int size =
        read ? (in.GetNumRegDestinations() != 0 ? in.GetDestinationRegSize(0) : 0)
             : (in.GetNumRegSources() > data ? in.GetSourceRegSize(data) : 0);
    if ((e != 8 && e != 4) || size == 0 || (e == 8 && size != 1) || in.GetNumImmSources() == 0 ||
        (registerOffsets && (in.GetNumRegSources() < 2 || in.GetSourceRegSize(1) == 0)))
    {
        return Fail(in, "a dual scratch message of a form it does not model");
    }
    const uint32_t channels = Channels(in);
    const int64_t unit = e == 4 ? 16 : 32;
    const int64_t immediate = int64_t(in.GetImmSourceValue(0)) * unit;
    // The byte offset of one 16-byte block: the immediate, the block's place (the second half
    // of an eight-channel register, the next part of a four-channel register-addressed read)
    // and, register-addressed, the dword of its half in the offset register.
    auto blockBytes = [&](unsigned int block, int64_t& bytes) -> bool
    {
        bytes = immediate;
        if (e == 8 || registerOffsets)
        {
            bytes += 16 * int64_t(block);
        }
        if (registerOffsets)
        {
            const unsigned int lane = e == 8 ? 4 * block : 0;
            bytes += int64_t(int32_t(m_Registers[in.GetRegSource(1, 0)][lane]));
        }
        return bytes >= 0 && bytes % 16 == 0;
    };
    // Eight channels: the two halves of the one register; four: each part's four lanes.
    const unsigned int blocks = e == 8 ? 2 : (read ? size : 1);
    for (unsigned int b = 0; b < blocks; ++b)
    {
        // A block moves when a channel it carries runs.
        const uint32_t carried = e == 8 ? 0xFu << (4 * b) : 0xFu;
        if ((channels & carried) == 0)
        {
            continue;
        }
        int64_t bytes = 0;
        if (!blockBytes(b, bytes))
        {
            return Fail(in, "a dual scratch offset off its 16-byte blocks");
        }
        const unsigned int k = e == 8 ? 0 : b;
        const unsigned int firstLane = e == 8 ? 4 * b : 0;
        const unsigned int reg = read ? in.GetRegDestination(0, k) : in.GetRegSource(data, k);
        for (unsigned int l = 0; l < 4; ++l)
        {
            const uint32_t dword = uint32_t(bytes / 4 + l);
            if (read)
            {
                m_Registers[reg][firstLane + l] = ScratchDword(dword);
            }
            else
            {
                m_Scratch[dword] = m_Registers[reg][firstLane + l];
            }
        }
    }
    return true;
}
} // namespace lirtest

namespace lirtest
{
namespace
{
constexpr uint32_t kClobbered = 0x7FBADBADu;
} // namespace

// The spill of the running channels: register k's lane l goes where the block spill puts it,
// (slot + k) x 32 bytes (16 for the half registers of four-channel code) + 4 l, when the
// channel it carries runs (channel 8 (k mod r) + l of a value of r registers per channel
// group). Not an output of the program.
bool CLIREvaluator::RunScatteredSpill(const CGen4LIRInstruction& in)
{
    const unsigned int e = in.GetExecutionSize();
    const unsigned int size = in.GetSourceRegSize(2);
    if ((e != 4 && e != 8 && e != 16) || size == 0 || in.GetNumImmSources() == 0 ||
        in.GetSecondHalf())
    {
        return Fail(in, "a spill of the running channels of a form it does not model");
    }
    const unsigned int r = RegistersPerValue(in);
    const uint32_t channels = Channels(in);
    // Four-channel registers are half registers: four lanes, in 16-byte units.
    const unsigned int lanes = e == 4 ? 4 : kLanes;
    const uint64_t first = uint64_t(in.GetImmSourceValue(0)) * lanes;
    for (unsigned int k = 0; k < size; ++k)
    {
        const CRegister& reg = m_Registers[in.GetRegSource(2, k)];
        for (unsigned int l = 0; l < lanes; ++l)
        {
            if (((channels >> (8 * (k % r) + l)) & 1) != 0)
            {
                m_Scratch[uint32_t(first + lanes * uint64_t(k) + l)] = reg[l];
            }
        }
    }
    // The spilled registers hold nothing known after the spill: whatever reads their
    // running channels after it reads a value of no use.
    for (unsigned int k = 0; k < size; ++k)
    {
        CRegister& reg = m_Registers[in.GetRegSource(2, k)];
        for (unsigned int l = 0; l < lanes; ++l)
        {
            if (((channels >> (8 * (k % r) + l)) & 1) != 0)
            {
                reg[l] = kClobbered;
            }
        }
    }
    return true;
}
} // namespace lirtest
