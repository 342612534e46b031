// LIREvaluatorChannelSerial.cpp: the data movement of channel-serial (pixel) code: the integer
// ramp, the DWord scattered scratch reads, writes and fills, the input lookup table and the
// indirect input load, channel by channel under the execution mask; the pixel mask that
// the discard and kill forms of the channel-serial comparison clear; and the channel-serial ALU
// forms that give more than one value per source set: the roundings with their increment flag
// (the one rule of Platform/GPU/EURoundIncrement.h), the full multiplies, the arc-cosine and
// arc-tangent blocks by their results, and the dot products of six or eight sources.
#include <cmath>
#include <cstring>

#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/regalloc/Gen4SpillForms.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "Platform/GPU/EURoundIncrement.h"
#include "support/lir/LIREvaluator.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
// The cast is unchecked, so the caller must already know that the instruction is a common data
// movement.
unsigned int OpcodeOf(const CGen4LIRInstruction& in)
{
    return static_cast<const CGen4CommonDataMovementInstruction&>(in).GetOpcode();
}

float FloatOf(uint32_t bits)
{
    float f = 0;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

uint32_t BitsOf(float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// 16 table entries a register: two a dword, low word first.
constexpr unsigned int kEntriesPerRegister = 16;
} // namespace

// The result is a copy gathered lane by lane through Lane, so changing it does not change the
// register.
CLIREvaluator::CRegister CLIREvaluator::Lanes(unsigned int reg) const
{
    CRegister r{};
    for (unsigned int l = 0; l < kLanes; ++l)
    {
        r[l] = Lane(reg, l);
    }
    return r;
}

// The type is tested before OpcodeOf, whose cast depends on it. The opcodes accepted here must
// stay in step with the switch in RunChannelSerialMovement, where whatever has no case of its own
// runs as scattered scratch.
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

// Expects an instruction that IsChannelSerialMovement has accepted. The default case stands for
// the plain scattered read and write, which share one routine and are told apart there by op.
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

// Takes pairs of channel and value that the caller has finished computing. Keeping all reads
// before the first write matters when a destination register is also a source: an early channel's
// result could otherwise change what a later channel reads. The predicate sources are copied
// first, so the channel values land on top of them.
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

// Each enabled channel receives its own number, so channel 5 gets 5. No source is read for the
// values, which is why they can be written directly instead of being gathered for WriteChannels.
bool CLIREvaluator::RunRamp(const CGen4LIRInstruction& in)
{
    const unsigned int size = in.GetNumRegDestinations() != 0 ? in.GetDestinationRegSize(0) : 0;
    if (size != 1 && size != 2)
    {
        return Fail(in, "a ramp of a size it does not know");
    }
    // One register has room for channels 0 to 7 only. Without the narrower mask a one-register
    // ramp would also try to write channels 8 to 15, beyond its destination.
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
    // A spill of the running channels has its own routine, and it leaves before the Record call
    // and the form checks below.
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
    // The data takes one register for each eight channels: size 1 at width 8, size 2 at width 16.
    // A missing data operand gives size 0 and so fails here too, which lets the loop use source 2
    // or destination 0 without further tests.
    if (!((e == 8 && size == 1) || (e == 16 && size == 2)) || in.GetNumImmSources() == 0 ||
        in.GetNumRegSources() < 2 || in.GetSourceRegSize(1) == 0)
    {
        return Fail(in, "a scattered scratch message of a form it does not model");
    }
    // The immediate counts 32-byte registers and the channel's offset counts bytes. Immediate 2
    // with offset 12 gives byte 76, which is dword 19. The sum is kept in 64 bits so that a large
    // base or offset cannot wrap before the alignment test.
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
            // Stores take effect at once in channel order, so when two channels address the same
            // dword the higher channel's value remains. A failure in a later channel leaves the
            // earlier stores in place.
            m_Scratch[dword] = value;
        }
        else
        {
            // Loaded values wait until every offset has been read, because the destination may be
            // the register that holds the offsets.
            reads.push_back({c, ScratchDword(dword)});
        }
    }
    if (write)
    {
        return true;
    }
    return WriteChannels(in, reads);
}

// Unlike the scattered read, a fill takes no offsets from a register: the immediate gives the
// start, and the destination registers receive consecutive dwords. Lanes whose channel is off keep
// their old contents.
bool CLIREvaluator::RunScatteredFill(const CGen4LIRInstruction& in)
{
    const unsigned int e = in.GetExecutionSize();
    const unsigned int size = in.GetNumRegDestinations() != 0 ? in.GetDestinationRegSize(0) : 0;
    if ((e != 4 && e != 8 && e != 16) || size == 0 || in.GetNumImmSources() == 0 ||
        in.GetSecondHalf())
    {
        return Fail(in, "a scattered fill of a form it does not model");
    }
    const unsigned int r = RegistersPerValue(in);
    const uint32_t channels = Channels(in);
    // Four-channel registers are half registers: four lanes, in 16-byte units.
    const unsigned int lanes = e == 4 ? 4 : kLanes;
    // The immediate counts units of one destination register. Immediate 3 starts at dword 24 with
    // eight lanes and at dword 12 with four; with eight lanes, lane 2 of register 1 then comes
    // from dword 24 + 8 + 2 = 34.
    const uint64_t first = uint64_t(in.GetImmSourceValue(0)) * lanes;
    for (unsigned int k = 0; k < size; ++k)
    {
        CRegister& reg = m_Registers[in.GetRegDestination(0, k)];
        for (unsigned int l = 0; l < lanes; ++l)
        {
            // The mask restarts with each value. When a value spans two registers, registers 0 and
            // 2 follow channels 0 to 7, and registers 1 and 3 follow channels 8 to 15.
            if (((channels >> (8 * (k % r) + l)) & 1) != 0)
            {
                reg[l] = ScratchDword(uint32_t(first + lanes * uint64_t(k) + l));
            }
        }
    }
    return true;
}

// Builds the table that RunIndirectInput reads: it turns an input number into that input's place
// among the sources. It is data common to all channels, so each lane is written whatever the
// execution mask says.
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
        // The place advances only for an input that gets an entry. With indexed inputs 4 and 9 in
        // that order, entry 4 becomes 0 and entry 9 becomes 1; an input beyond the table is passed
        // over and uses up no place.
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
            // Register 1, lane 3 holds entries 22 and 23, with 22 in the low word.
            // RunIndirectInput unpacks by the same layout, so the two must change together.
            const unsigned int u = k * kEntriesPerRegister + 2 * t;
            reg[t] = entries[u] | (entries[u + 1] << 16);
        }
    }
    return true;
}

// Source 0 holds each channel's index, source 1 the lookup table, source 2 the byte offset within
// an input register, and the sources from 3 on are the inputs themselves. Each channel goes from
// index to table entry, from entry to input source, and from offset to lane.
bool CLIREvaluator::RunIndirectInput(const CGen4LIRInstruction& in)
{
    const unsigned int sources = in.GetNumRegSources() - in.GetNumPredicateRegSources();
    if (in.GetExecutionSize() != 8 || sources < 3 || in.GetNumRegDestinations() == 0 ||
        in.GetSourceRegSize(1) == 0)
    {
        return Fail(in, "an indirect input load of a form it does not model");
    }
    // Cannot wrap, because fewer than three sources were refused above. With no inputs at all the
    // count is 0, and the place test below then fails for any enabled channel.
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
        // Entries are two bytes wide, so an odd index would fall between two of them. A
        // one-register table has 16 entries, which makes 30 the last index accepted.
        if ((index & 1) != 0 || entry >= tableRegisters * kEntriesPerRegister)
        {
            return Fail(in, "an index outside its lookup table");
        }
        // Index 18 is entry 9: register 0, lane 4, and, the entry being odd, the high word. If
        // that word holds place 1, the value comes from source 4; an offset of 12 then selects
        // lane 3.
        const uint32_t word =
            m_Registers[in.GetRegSource(1, entry / kEntriesPerRegister)][(entry % 16) / 2];
        const unsigned int place = (entry & 1) != 0 ? word >> 16 : word & 0xFFFFu;
        const unsigned int lane = (offset & 0xFFFFu) / 4;
        if (place >= inputs || (offset & 3) != 0 || lane >= kLanes)
        {
            return Fail(in, "a table entry or offset outside its input registers");
        }
        // Just the first register of each input source is read, which is why the offset must stay
        // within one register's lanes.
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
    // This is a test on the order of the opcode enumeration, and it takes in more than
    // RunPixelMask can run: a form that is neither a kill nor a modelled comparison is accepted
    // here and fails there.
    const unsigned int op = static_cast<const CGen4CSComparisonInstruction&>(in).GetOpcode();
    return op >= GEN4_CSIL_OPCODE_DISCARD_FCMP && op <= GEN4_CSIL_OPCODE_DISCARD_FALPHATEST;
}

// Each supported form works out a keep mask, one bit for each pixel, and hands it to the clear
// helper. The kill forms are dealt with first because the comparison path below reads its type and
// operand kind from the opcode's position. The instruction is recorded before its form is checked.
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
        // Bits are only ever cleared, so a pixel dropped earlier cannot come back, and the upper
        // 16 bits are left alone. With word 0x1234FFFF and keep 0xFFF0 the result is 0x1234FFF0.
        word &= ~(~keep & 0xFFFFu);
        return true;
    };
    if (op == GEN4_CSIL_OPCODE_DISCARD_KILLALL)
    {
        // A keep mask of 0 clears all sixteen pixel bits; the execution mask is not consulted.
        return clear(0, 0);
    }
    if (op == GEN4_CSIL_OPCODE_DISCARD_KILLPIX)
    {
        // The kill mask of an eight-channel message: bit c of lane 0 of source 1 for channel
        // c of the instruction's half.
        if (in.GetNumRegSources() < 2 || in.GetSourceRegSize(1) == 0)
        {
            return Fail(in, "a kill without its kill mask");
        }
        // Kill bits 0x05 in the second half become 0x0500, so channels 8 and 10 are dropped and
        // keep is 0xFAFF.
        const uint32_t kill = (m_Registers[in.GetRegSource(1, 0)][0] & 0xFFu)
                              << (in.GetSecondHalf() ? 8 : 0);
        return clear(0, ~kill & 0xFFFFu);
    }
    if (op == GEN4_CSIL_OPCODE_DISCARD_KILLPIX_PREDICATED)
    {
        if (in.GetNumFlagSources() < 2 || in.GetNumRegDestinations() == 0)
        {
            return Fail(in, "a kill of a form it does not model");
        }
        const auto flag = [&](unsigned int i)
        {
            // A flag with no entry reads as 0; using find avoids creating an entry just by
            // looking.
            const auto found = m_Flags.find(in.GetFlagSource(i));
            return found != m_Flags.end() ? found->second : 0u;
        };
        // Without the inverse, a pixel goes when its bit is set in flag source 1 and clear in flag
        // source 0. Flags 0x00F0 and 0x0030 give keep 0xFF3F, dropping pixels 6 and 7. With the
        // inverse, it goes when both bits are clear.
        const uint32_t predicate = c.GetPredicateInverse() ? flag(1) : ~flag(1);
        const uint32_t keep = (predicate | flag(0)) & 0xFFFFu;
        uint32_t& d = m_Registers[in.GetRegDestination(0, 0)][0];
        // The keep mask is also delivered in the low word of the destination, whose high word is
        // preserved.
        d = (d & 0xFFFF0000u) | keep;
        return clear(0, keep);
    }
    // Depends on the immediate comparisons following the register ones in the opcode enumeration.
    const bool immediate = op >= GEN4_CSIL_OPCODE_DISCARD_FCMP_I;
    if (op > GEN4_CSIL_OPCODE_DISCARD_UCMP_I || in.GetNumFlagDestinations() != 1 ||
        (in.GetExecutionSize() != 8 && in.GetExecutionSize() != 16) ||
        c.GetComparison() == SHADER_COMPARISON_NONE || c.GetComparison() > SHADER_COMPARISON_LE ||
        (immediate && in.GetNumImmSources() == 0))
    {
        return Fail(in, "a pixel-mask form it does not model");
    }
    // Relies on the enumeration listing float, signed and unsigned in that order, first for
    // registers and then for immediates. An opcode four past the first gives 4 % 3 = 1, the signed
    // immediate form.
    const unsigned int kind = (op - GEN4_CSIL_OPCODE_DISCARD_FCMP) % 3;
    const EType type = kind == 0 ? TYPE_F : (kind == 1 ? TYPE_D : TYPE_U);
    const SModifiers mods = ModifiersOf(in);
    const uint32_t channels = Channels(in);
    // Starting from all ones means that a channel that is off never loses its pixel.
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
        // The immediate is compared as it stands; the absolute and negate marks are applied to
        // register operands only.
        b = immediate ? in.GetImmSourceValue(0)
                      : Modify(b, type, (mods.absolute & 2) != 0, (mods.negate & 2) != 0);
        // The pixel goes where the comparison holds (a NaN fails all but not equal).
        if (CompareWords(a, b, type, c.GetComparison()))
        {
            keep &= ~(1u << ch);
        }
    }
    m_Flags[in.GetFlagDestination(0)] = keep;
    // The mask register follows the compared operands: source 1 after a single register and an
    // immediate, source 2 after two registers. The flag destination has already received the same
    // keep mask.
    return clear(immediate ? 1 : 2, keep);
}

// The return value tells whether the opcode is one of those handled here, and done tells whether
// running it succeeded. A handled instruction that fails thus returns true with done false, and on
// a false return done is not touched.
bool CLIREvaluator::RunChannelSerialALU(const CGen4LIRInstruction& in, bool& done)
{
    const unsigned int op = static_cast<const CGen4CSALUInstruction&>(in).GetOpcode();
    switch (op)
    {
    case GEN4_CSIL_OPCODE_FRNDE:
    case GEN4_CSIL_OPCODE_FRNDD:
    case GEN4_CSIL_OPCODE_FRNDU:
    case GEN4_CSIL_OPCODE_FRNDZ:
        done = RunCSRounding(in, op);
        return true;
    case GEN4_CSIL_OPCODE_INTMUL:
    case GEN4_CSIL_OPCODE_UINTMUL:
        done = RunCSFullMultiply(in, op == GEN4_CSIL_OPCODE_INTMUL);
        return true;
    case GEN4_CSIL_OPCODE_FACOS:
    case GEN4_CSIL_OPCODE_FATAN:
        done = RunCSArc(in, op == GEN4_CSIL_OPCODE_FATAN);
        return true;
    case GEN4_CSIL_OPCODE_FDP3:
    case GEN4_CSIL_OPCODE_FDP4:
        done = RunCSDot(in, op == GEN4_CSIL_OPCODE_FDP3 ? 3 : 4);
        return true;
    case GEN4_CSIL_OPCODE_GRADIENT_X:
    case GEN4_CSIL_OPCODE_GRADIENT_Y:
        done = RunCSGradient(in, op == GEN4_CSIL_OPCODE_GRADIENT_X);
        return true;
    default:
        return false;
    }
}

bool CLIREvaluator::RunCSRounding(const CGen4LIRInstruction& in, unsigned int opcode)
{
    // Round down is a plain one-result rounding; the others deliver the value and, in their
    // flag destination, the lanes where 1.0 is still to be added.
    const bool increment = opcode != GEN4_CSIL_OPCODE_FRNDD;
    if (in.GetNumRegDestinations() != 1 || (increment && in.GetNumFlagDestinations() != 1))
    {
        return Fail(in, "a rounding without its destinations");
    }
    const gfxtest::EURounding rounding = opcode == GEN4_CSIL_OPCODE_FRNDD   ? gfxtest::EU_ROUND_DOWN
                                         : opcode == GEN4_CSIL_OPCODE_FRNDE ? gfxtest::EU_ROUND_EVEN
                                         : opcode == GEN4_CSIL_OPCODE_FRNDZ
                                             ? gfxtest::EU_ROUND_TO_ZERO
                                             : gfxtest::EU_ROUND_UP;
    const SModifiers mods = ModifiersOf(in);
    const uint32_t channels = Channels(in);
    std::vector<std::pair<unsigned int, uint32_t>> values;
    uint32_t flags = 0;
    for (unsigned int c = 0; c < kMaxChannels; ++c)
    {
        if (((channels >> c) & 1) == 0)
        {
            continue;
        }
        uint32_t a = 0;
        if (!ReadSource(in, SERIAL, 0, 0, c, a))
        {
            return false;
        }
        a = Modify(a, TYPE_F, (mods.absolute & 1) != 0, (mods.negate & 1) != 0);
        gfxtest::SRoundIncrement r = gfxtest::RoundWithIncrement(rounding, FloatOf(a));
        // Round down takes its final value directly and drops the increment, as it needs no flag
        // destination to carry one.
        if (!increment)
        {
            r.Value = gfxtest::ExactRounding(rounding, FloatOf(a));
            r.Increment = false;
        }
        uint32_t value = BitsOf(r.Value);
        if ((mods.saturate & 1) != 0)
        {
            value = Saturate(value);
        }
        values.push_back({c, value});
        // Increments are gathered by channel number: channels 1 and 3 needing one give 0xA.
        flags |= r.Increment ? 1u << c : 0;
    }
    if (!WriteChannels(in, values))
    {
        return false;
    }
    for (const auto& v : values)
    {
        if (increment)
        {
            // Each channel that ran gets its flag written, including false where no increment is
            // due, so a bit left by an earlier instruction cannot be taken for an increment. This
            // follows the value writes, so a failed write leaves the flags as they were.
            WriteFlag(in.GetFlagDestination(0), v.first, ((flags >> v.first) & 1) != 0);
        }
    }
    return true;
}

// Both halves come from one 64-bit product per channel. Every product is formed before either
// destination is written, since a destination may share a register with an operand.
bool CLIREvaluator::RunCSFullMultiply(const CGen4LIRInstruction& in, bool isSigned)
{
    if (in.GetNumRegDestinations() != 2)
    {
        return Fail(in, "a full multiply without its two destinations");
    }
    const SModifiers mods = ModifiersOf(in);
    const EType type = isSigned ? TYPE_D : TYPE_U;
    const uint32_t channels = Channels(in);
    // Destination 0 the high half of the 64-bit product, destination 1 the low half.
    std::vector<std::pair<unsigned int, uint64_t>> products;
    for (unsigned int c = 0; c < kMaxChannels; ++c)
    {
        if (((channels >> c) & 1) == 0)
        {
            continue;
        }
        uint32_t a = 0;
        uint32_t b = 0;
        if (!ReadSource(in, SERIAL, 0, 0, c, a) || !ReadSource(in, SERIAL, 1, 0, c, b))
        {
            return false;
        }
        a = Modify(a, type, (mods.absolute & 1) != 0, (mods.negate & 1) != 0);
        b = Modify(b, type, (mods.absolute & 2) != 0, (mods.negate & 2) != 0);
        // The signed path widens through int32_t to extend the sign. Operands 0xFFFFFFFF and 2
        // give high 0xFFFFFFFF and low 0xFFFFFFFE when signed (-2), but high 1 and low 0xFFFFFFFE
        // when unsigned.
        products.push_back(
            {c, isSigned ? uint64_t(int64_t(int32_t(a)) * int64_t(int32_t(b))) : uint64_t(a) * b});
    }
    // WriteChannels serves destination 0 alone, so the copy and the two writes per channel are
    // done here, with the copy still ahead of the writes.
    CopyPredicateSources(in);
    for (const auto& product : products)
    {
        if (!WriteDestination(in, SERIAL, 0, 0, product.first, uint32_t(product.second >> 32)) ||
            !WriteDestination(in, SERIAL, 1, 0, product.first, uint32_t(product.second)))
        {
            return false;
        }
    }
    return true;
}

// The result is computed directly with the standard library in radians. An arc-cosine of a value
// outside -1 to 1 gives a NaN.
bool CLIREvaluator::RunCSArc(const CGen4LIRInstruction& in, bool tangent)
{
    // The block's first registers receive the result; the sequence's temporaries after them
    // and its flag are the converter's business and stay as they were. The instruction is
    // made for eight channels, but its sequence covers every channel its source registers
    // hold.
    const unsigned int registers = in.GetNumRegSources() != 0 ? in.GetSourceRegSize(0) : 0;
    if (registers == 0 || registers > 2 || in.GetNumRegDestinations() != 1 ||
        in.GetDestinationRegSize(0) < registers)
    {
        return Fail(in, "an arc block of a form it does not model");
    }
    const unsigned int width = registers * kLanes;
    // The channels follow the source's width, not the execution size: one register gives mask 0xFF
    // and two give 0xFFFF. The test for 32 avoids a shift by the full width of the word, which is
    // undefined.
    const uint32_t channels =
        (in.GetNoMask() ? 0xFFFFFFFFu : m_Mask) & (width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1);
    const SModifiers mods = ModifiersOf(in);
    std::vector<std::pair<unsigned int, uint32_t>> values;
    for (unsigned int c = 0; c < width; ++c)
    {
        if (((channels >> c) & 1) == 0)
        {
            continue;
        }
        // Channel 11 reads lane 3 of the source's second register, and its result goes to the same
        // position in the destination.
        const uint32_t a = Modify(Register(in.GetRegSource(0, c / kLanes))[c % kLanes], TYPE_F,
                                  (mods.absolute & 1) != 0, (mods.negate & 1) != 0);
        uint32_t value = BitsOf(tangent ? std::atan(FloatOf(a)) : std::acos(FloatOf(a)));
        if ((mods.saturate & 1) != 0)
        {
            value = Saturate(value);
        }
        values.push_back({c, value});
    }
    // Results are stored after all reads, so the block may begin in its own source register. Lanes
    // of channels that are off are not written.
    for (const auto& v : values)
    {
        Register(in.GetRegDestination(0, v.first / kLanes))[v.first % kLanes] = v.second;
    }
    return true;
}

// The sources are interleaved pairs, so three components need exactly six sources and four need
// eight, not counting predicates.
bool CLIREvaluator::RunCSDot(const CGen4LIRInstruction& in, unsigned int components)
{
    const unsigned int sources = in.GetNumRegSources() - in.GetNumPredicateRegSources();
    if (sources != 2 * components || in.GetNumRegDestinations() != 1)
    {
        return Fail(in, "a dot product of a form it does not model");
    }
    const SModifiers mods = ModifiersOf(in);
    const uint32_t channels = Channels(in);
    std::vector<std::pair<unsigned int, uint32_t>> values;
    for (unsigned int c = 0; c < kMaxChannels; ++c)
    {
        if (((channels >> c) & 1) == 0)
        {
            continue;
        }
        // The sum of the products of the source pairs (2i, 2i + 1), in order.
        float sum = 0.0f;
        // Pairs (1, 2), (3, 4) and (5, 6) take the sum through 2 and 14 to 44. The order is part
        // of the result, because float addition rounds at each step.
        for (unsigned int i = 0; i < 2 * components; i += 2)
        {
            uint32_t a = 0;
            uint32_t b = 0;
            if (!ReadSource(in, SERIAL, i, 0, c, a) || !ReadSource(in, SERIAL, i + 1, 0, c, b))
            {
                return false;
            }
            // Each source has its own mark bit: for the third pair i is 4, so bits 4 and 5 apply.
            a = Modify(a, TYPE_F, ((mods.absolute >> i) & 1) != 0, ((mods.negate >> i) & 1) != 0);
            b = Modify(b, TYPE_F, ((mods.absolute >> (i + 1)) & 1) != 0,
                       ((mods.negate >> (i + 1)) & 1) != 0);
            const float term = FloatOf(a) * FloatOf(b);
            sum = sum + term;
        }
        uint32_t value = BitsOf(sum);
        if ((mods.saturate & 1) != 0)
        {
            value = Saturate(value);
        }
        values.push_back({c, value});
    }
    return WriteChannels(in, values);
}

bool CLIREvaluator::RunCSGradient(const CGen4LIRInstruction& in, bool x)
{
    // The coarse difference of each block of four channels (a 2x2 quad: top left, top right,
    // bottom left, bottom right): channel 1 less channel 0 along x, channel 0 less channel 2
    // along y, the same for the whole block; the source marks apply to both channels read.
    if (in.GetNumRegDestinations() != 1 || in.GetNumRegSources() == 0)
    {
        return Fail(in, "a gradient of a form it does not model");
    }
    const SModifiers mods = ModifiersOf(in);
    const uint32_t channels = Channels(in);
    std::vector<std::pair<unsigned int, uint32_t>> values;
    for (unsigned int c = 0; c < kMaxChannels; ++c)
    {
        if (((channels >> c) & 1) == 0)
        {
            continue;
        }
        // Rounds down to the first channel of the quad: channel 6 belongs to block 4. Along x it
        // gets channel 5 less channel 4, along y channel 4 less channel 6.
        const unsigned int block = c & ~3u;
        uint32_t a = 0;
        uint32_t b = 0;
        // The two channels read need not be enabled themselves: with channel 6 alone running,
        // channels 4 and 5 still supply its x difference.
        if (!ReadSource(in, SERIAL, 0, 0, block + (x ? 1 : 0), a) ||
            !ReadSource(in, SERIAL, 0, 0, block + (x ? 0 : 2), b))
        {
            return false;
        }
        // Both operands come from source 0, so both use mark bit 0.
        a = Modify(a, TYPE_F, (mods.absolute & 1) != 0, (mods.negate & 1) != 0);
        b = Modify(b, TYPE_F, (mods.absolute & 1) != 0, (mods.negate & 1) != 0);
        uint32_t value = BitsOf(FloatOf(a) - FloatOf(b));
        if ((mods.saturate & 1) != 0)
        {
            value = Saturate(value);
        }
        values.push_back({c, value});
    }
    // Writing is held back until the end because channels 0 to 2 feed the whole quad: with source
    // and destination in one register, an early result would spoil the differences still to be
    // taken.
    return WriteChannels(in, values);
}
} // namespace lirtest
