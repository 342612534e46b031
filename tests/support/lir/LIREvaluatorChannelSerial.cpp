// LIREvaluatorChannelSerial.cpp: the data movement of channel-serial (pixel) code: the integer
// ramp, the DWord scattered scratch reads, writes and fills, the input lookup table and the
// indirect input load, channel by channel under the execution mask; and the pixel mask that
// the discard and kill forms of the channel-serial comparison clear.
#include "GHAL3D/gen4/lir/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/Gen4SpillForms.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "support/lir/LIREvaluator.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
unsigned int OpcodeOf(const CGen4LIRInstruction& in)
{
    return static_cast<const CGen4CommonDataMovementInstruction&>(in).GetOpcode();
}

// 16 table entries a register: two a dword, low word first.
constexpr unsigned int kEntriesPerRegister = 16;

// The comparison whose flag marks the pixels that stay.
unsigned int Negated(unsigned int comparison)
{
    switch (comparison)
    {
    case SHADER_COMPARISON_GT:
        return SHADER_COMPARISON_LE;
    case SHADER_COMPARISON_EQ:
        return SHADER_COMPARISON_NE;
    case SHADER_COMPARISON_GE:
        return SHADER_COMPARISON_LT;
    case SHADER_COMPARISON_LT:
        return SHADER_COMPARISON_GE;
    case SHADER_COMPARISON_NE:
        return SHADER_COMPARISON_EQ;
    default:
        return SHADER_COMPARISON_GT;
    }
}
} // namespace

CLIREvaluator::CRegister CLIREvaluator::Lanes(unsigned int reg) const
{
    CRegister r{};
    for (unsigned int l = 0; l < kLanes; ++l)
    {
        r[l] = Lane(reg, l);
    }
    return r;
}

bool CLIREvaluator::IsChannelSerialMovement(const CGen4LIRInstruction& in)
{
    if (in.GetLIRInstructionType() != GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT)
    {
        return false;
    }
    switch (OpcodeOf(in))
    {
    case GEN4_COMMONIL_OPCODE_IRAMP_I:
    case GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG_FILL_I:
    case GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG:
    case GEN4_COMMONIL_OPCODE_WRITESCATTEREDSCRATCHREG:
    case GEN4_COMMONIL_OPCODE_LOOKUPTABLE:
    case GEN4_COMMONIL_OPCODE_LOADINDIRECTINPUT:
        return true;
    default:
        return false;
    }
}

bool CLIREvaluator::RunChannelSerialMovement(const CGen4LIRInstruction& in)
{
    if (in.GetUseMrfAsDestination())
    {
        return Fail(in, "a message-register destination");
    }
    const unsigned int op = OpcodeOf(in);
    switch (op)
    {
    case GEN4_COMMONIL_OPCODE_IRAMP_I:
        return RunRamp(in);
    case GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG_FILL_I:
        return RunScatteredFill(in);
    case GEN4_COMMONIL_OPCODE_LOOKUPTABLE:
        return RunLookupTable(in);
    case GEN4_COMMONIL_OPCODE_LOADINDIRECTINPUT:
        return RunIndirectInput(in);
    default:
        return RunScatteredScratch(in, op);
    }
}

bool CLIREvaluator::WriteChannels(const CGen4LIRInstruction& in,
                                  const std::vector<std::pair<unsigned int, uint32_t>>& values)
{
    CopyPredicateSources(in);
    for (const auto& v : values)
    {
        if (!WriteDestination(in, SERIAL, 0, 0, v.first, v.second))
        {
            return false;
        }
    }
    return true;
}

bool CLIREvaluator::RunRamp(const CGen4LIRInstruction& in)
{
    const unsigned int size = in.GetNumRegDestinations() != 0 ? in.GetDestinationRegSize(0) : 0;
    if (size != 1 && size != 2)
    {
        return Fail(in, "a ramp of a size it does not know");
    }
    const uint32_t channels = Channels(in) & (size == 1 ? 0xFFu : 0xFFFFu);
    CopyPredicateSources(in);
    for (unsigned int c = 0; c < kMaxChannels; ++c)
    {
        if (((channels >> c) & 1) != 0 && !WriteDestination(in, SERIAL, 0, 0, c, c))
        {
            return false;
        }
    }
    return true;
}

bool CLIREvaluator::RunScatteredScratch(const CGen4LIRInstruction& in, unsigned int op)
{
    const bool write = op == GEN4_COMMONIL_OPCODE_WRITESCATTEREDSCRATCHREG;
    if (write && IsRunningChannelSpill(in))
    {
        return RunScatteredSpill(in);
    }
    if (write && in.IsOutputInstruction() && !Record(in))
    {
        return false;
    }
    const unsigned int e = in.GetExecutionSize();
    // The data: the read's destination, the write's source 2; the offsets in source 1.
    const unsigned int size =
        write ? (in.GetNumRegSources() > 2 ? in.GetSourceRegSize(2) : 0)
              : (in.GetNumRegDestinations() != 0 ? in.GetDestinationRegSize(0) : 0);
    if (!((e == 8 && size == 1) || (e == 16 && size == 2)) || in.GetNumImmSources() == 0 ||
        in.GetNumRegSources() < 2 || in.GetSourceRegSize(1) == 0)
    {
        return Fail(in, "a scattered scratch message of a form it does not model");
    }
    const uint64_t base = uint64_t(in.GetImmSourceValue(0)) * 32;
    const uint32_t channels = Channels(in);
    std::vector<std::pair<unsigned int, uint32_t>> reads;
    for (unsigned int c = 0; c < e; ++c)
    {
        if (((channels >> c) & 1) == 0)
        {
            continue;
        }
        uint32_t offset = 0;
        if (!ReadSource(in, SERIAL, 1, 0, c, offset))
        {
            return false;
        }
        const uint64_t bytes = base + offset;
        if (bytes % 4 != 0)
        {
            return Fail(in, "a scattered scratch offset off its dwords");
        }
        const uint32_t dword = uint32_t(bytes / 4);
        if (write)
        {
            uint32_t value = 0;
            if (!ReadSource(in, SERIAL, 2, 0, c, value))
            {
                return false;
            }
            m_Scratch[dword] = value;
        }
        else
        {
            reads.push_back({c, ScratchDword(dword)});
        }
    }
    if (write)
    {
        return true;
    }
    return WriteChannels(in, reads);
}

bool CLIREvaluator::RunScatteredFill(const CGen4LIRInstruction& in)
{
    const unsigned int e = in.GetExecutionSize();
    const unsigned int size = in.GetNumRegDestinations() != 0 ? in.GetDestinationRegSize(0) : 0;
    if ((e != 8 && e != 16) || size == 0 || in.GetNumImmSources() == 0 || in.GetSecondHalf())
    {
        return Fail(in, "a scattered fill of a form it does not model");
    }
    const unsigned int r = RegistersPerValue(in);
    const uint32_t channels = Channels(in);
    const uint64_t first = uint64_t(in.GetImmSourceValue(0)) * 8;
    for (unsigned int k = 0; k < size; ++k)
    {
        CRegister& reg = m_Registers[in.GetRegDestination(0, k)];
        for (unsigned int l = 0; l < kLanes; ++l)
        {
            if (((channels >> (8 * (k % r) + l)) & 1) != 0)
            {
                reg[l] = ScratchDword(uint32_t(first + 8 * uint64_t(k) + l));
            }
        }
    }
    return true;
}

bool CLIREvaluator::RunLookupTable(const CGen4LIRInstruction& in)
{
    const unsigned int size = in.GetNumRegDestinations() != 0 ? in.GetDestinationRegSize(0) : 0;
    if (in.GetExecutionSize() != 8 || size == 0 || size > 8)
    {
        return Fail(in, "a lookup table of a form it does not model");
    }
    // Entry u: the place among the sources of the input it addresses, 0 when none.
    std::vector<uint32_t> entries(size * kEntriesPerRegister, 0);
    unsigned int j = 0;
    for (unsigned int input : m_IndexedInputs)
    {
        if (input < entries.size() && j < in.GetNumRegSources())
        {
            entries[input] = j++;
        }
    }
    for (unsigned int k = 0; k < size; ++k)
    {
        CRegister& reg = m_Registers[in.GetRegDestination(0, k)];
        for (unsigned int t = 0; t < kLanes; ++t)
        {
            const unsigned int u = k * kEntriesPerRegister + 2 * t;
            reg[t] = entries[u] | (entries[u + 1] << 16);
        }
    }
    return true;
}

bool CLIREvaluator::RunIndirectInput(const CGen4LIRInstruction& in)
{
    const unsigned int sources = in.GetNumRegSources() - in.GetNumPredicateRegSources();
    if (in.GetExecutionSize() != 8 || sources < 3 || in.GetNumRegDestinations() == 0 ||
        in.GetSourceRegSize(1) == 0)
    {
        return Fail(in, "an indirect input load of a form it does not model");
    }
    const unsigned int inputs = sources - 3;
    const unsigned int tableRegisters = in.GetSourceRegSize(1);
    const uint32_t channels = Channels(in);
    std::vector<std::pair<unsigned int, uint32_t>> reads;
    for (unsigned int c = 0; c < 8; ++c)
    {
        if (((channels >> c) & 1) == 0)
        {
            continue;
        }
        uint32_t index = 0;
        uint32_t offset = 0;
        if (!ReadSource(in, SERIAL, 0, 0, c, index) || !ReadSource(in, SERIAL, 2, 0, c, offset))
        {
            return false;
        }
        // The table's entry at the index's byte offset.
        const unsigned int entry = (index & 0xFFFFu) / 2;
        if ((index & 1) != 0 || entry >= tableRegisters * kEntriesPerRegister)
        {
            return Fail(in, "an index outside its lookup table");
        }
        const uint32_t word =
            m_Registers[in.GetRegSource(1, entry / kEntriesPerRegister)][(entry % 16) / 2];
        const unsigned int place = (entry & 1) != 0 ? word >> 16 : word & 0xFFFFu;
        const unsigned int lane = (offset & 0xFFFFu) / 4;
        if (place >= inputs || (offset & 3) != 0 || lane >= kLanes)
        {
            return Fail(in, "a table entry or offset outside its input registers");
        }
        reads.push_back({c, m_Registers[in.GetRegSource(3 + place, 0)][lane]});
    }
    return WriteChannels(in, reads);
}

bool CLIREvaluator::IsPixelMaskInstruction(const CGen4LIRInstruction& in)
{
    if (in.GetLIRInstructionType() != GEN4_LIR_INSTRUCTION_TYPE_CS_COMPARISON)
    {
        return false;
    }
    const unsigned int op = static_cast<const CGen4CSComparisonInstruction&>(in).GetOpcode();
    return op >= GEN4_CSIL_OPCODE_DISCARD_FCMP && op <= GEN4_CSIL_OPCODE_DISCARD_FALPHATEST;
}

bool CLIREvaluator::RunPixelMask(const CGen4LIRInstruction& in)
{
    const CGen4CSComparisonInstruction& c = static_cast<const CGen4CSComparisonInstruction&>(in);
    if (!Record(in))
    {
        return false;
    }
    const unsigned int op = c.GetOpcode();
    // The pixel-mask register: the last register source of the discards, the first of kills.
    auto clear = [&](unsigned int source, uint32_t keep) -> bool
    {
        if (in.GetNumRegSources() <= source || in.GetSourceRegSize(source) == 0)
        {
            return Fail(in, "a pixel-mask form without its mask register");
        }
        uint32_t& word = m_Registers[in.GetRegSource(source, 0)][0];
        word &= ~(~keep & 0xFFFFu);
        return true;
    };
    if (op == GEN4_CSIL_OPCODE_DISCARD_KILLALL)
    {
        return clear(0, 0);
    }
    if (op == GEN4_CSIL_OPCODE_DISCARD_KILLPIX_PREDICATED)
    {
        if (in.GetNumFlagSources() < 2 || in.GetNumRegDestinations() == 0)
        {
            return Fail(in, "a kill of a form it does not model");
        }
        const auto flag = [&](unsigned int i)
        {
            const auto found = m_Flags.find(in.GetFlagSource(i));
            return found != m_Flags.end() ? found->second : 0u;
        };
        const uint32_t predicate = c.GetPredicateInverse() ? flag(1) : ~flag(1);
        const uint32_t keep = (predicate | flag(0)) & 0xFFFFu;
        uint32_t& d = m_Registers[in.GetRegDestination(0, 0)][0];
        d = (d & 0xFFFF0000u) | keep;
        return clear(0, keep);
    }
    const bool immediate = op >= GEN4_CSIL_OPCODE_DISCARD_FCMP_I;
    if (op > GEN4_CSIL_OPCODE_DISCARD_UCMP_I || in.GetNumFlagDestinations() != 1 ||
        (in.GetExecutionSize() != 8 && in.GetExecutionSize() != 16) ||
        c.GetComparison() == SHADER_COMPARISON_NONE || c.GetComparison() > SHADER_COMPARISON_LE ||
        (immediate && in.GetNumImmSources() == 0))
    {
        return Fail(in, "a pixel-mask form it does not model");
    }
    const unsigned int kind = (op - GEN4_CSIL_OPCODE_DISCARD_FCMP) % 3;
    const EType type = kind == 0 ? TYPE_F : (kind == 1 ? TYPE_D : TYPE_U);
    const SModifiers mods = ModifiersOf(in);
    const uint32_t channels = Channels(in);
    uint32_t keep = 0xFFFFu;
    for (unsigned int ch = 0; ch < in.GetExecutionSize(); ++ch)
    {
        if (((channels >> ch) & 1) == 0)
        {
            continue;
        }
        uint32_t a = 0;
        uint32_t b = 0;
        if (!ReadSource(in, SERIAL, 0, 0, ch, a) ||
            (!immediate && !ReadSource(in, SERIAL, 1, 0, ch, b)))
        {
            return false;
        }
        a = Modify(a, type, (mods.absolute & 1) != 0, (mods.negate & 1) != 0);
        b = immediate ? in.GetImmSourceValue(0)
                      : Modify(b, type, (mods.absolute & 2) != 0, (mods.negate & 2) != 0);
        if (!CompareWords(a, b, type, Negated(c.GetComparison())))
        {
            keep &= ~(1u << ch);
        }
    }
    m_Flags[in.GetFlagDestination(0)] = keep;
    return clear(immediate ? 1 : 2, keep);
}
} // namespace lirtest
