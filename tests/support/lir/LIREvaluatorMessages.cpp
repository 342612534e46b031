// LIREvaluatorMessages.cpp: what the evaluator does with data: register and flag copies and
// moves, replications, splits and joins, phis, the constant-buffer and buffer loads, the
// answer of the other sampler messages, and the record of outputs and unperformed sends.
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIREvaluator.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
// The count must be from 1 to 31: with 0 the right shift would be by 32, which C++ leaves
// undefined for a 32-bit value.
uint32_t RotateLeft(uint32_t value, unsigned int bits)
{
    return (value << bits) | (value >> (32 - bits));
}
} // namespace

// Makes up a sampler's answer from nothing but its arguments, so programs that send the same
// message with the same inputs read the same value. The response register is an argument too,
// which sets the registers of one response apart.
uint32_t CLIREvaluator::Sample(unsigned int opcode, unsigned int resource, unsigned int sampler,
                               unsigned int reg, const std::vector<uint32_t>& sources)
{
    uint32_t h = opcode * 0x9E3779B1u ^ (resource << 20) ^ (sampler << 16) ^ (reg << 8);
    for (uint32_t source : sources)
    {
        h = RotateLeft(h, 5) ^ source;
        // The multiplier is odd, so each step maps different values of h to different values. Two
        // messages that differ in a single source therefore get different answers, and the
        // rotation makes the order of the sources count.
        h *= 0x85EBCA6Bu;
    }
    return h;
}

// A buffer that was not supplied, a negative dword and one past the end all read 0.
// RunConstantLoad relies on this when it passes -1 for an address below the buffer.
uint32_t CLIREvaluator::Constant(unsigned int buffer, int64_t dword) const
{
    const auto found = m_Constants.find(buffer);
    return found != m_Constants.end() && dword >= 0 && dword < int64_t(found->second.size())
               ? found->second[size_t(dword)]
               : 0;
}

// The same bounds rule as Constant, over m_Buffers. The index is signed so that a negative element
// reads 0 and does not wrap to a large one.
uint32_t CLIREvaluator::BufferDword(unsigned int resource, int64_t dword) const
{
    const auto found = m_Buffers.find(resource);
    return found != m_Buffers.end() && dword >= 0 && dword < int64_t(found->second.size())
               ? found->second[size_t(dword)]
               : 0;
}

// ----- data movement -----

bool CLIREvaluator::RunDataMovement(const CGen4LIRInstruction& in)
{
    const unsigned int op = static_cast<const CGen4CommonDataMovementInstruction&>(in).GetOpcode();
    // Refused before the switch, since every case below takes the destination for an ordinary
    // register or flag.
    if (in.GetUseMrfAsDestination())
    {
        return Fail(in, "a message-register destination");
    }
    const uint32_t channels = Channels(in);
    switch (op)
    {
    case GEN4_COMMONIL_OPCODE_LOADSCATTEREDCONSTANT_I:
    case GEN4_COMMONIL_OPCODE_LOADSCATTEREDCONSTANT:
    case GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT_I:
    case GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT:
    case GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT_I:
    case GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT:
        return RunConstantLoad(in, op);
    case GEN4_COMMONIL_OPCODE_COPYREG:
    {
        // A move of every part, channel by channel, as the ALU moves.
        std::vector<std::pair<unsigned int, uint32_t>> writes;
        const unsigned int parts = Parts(in, 0);
        for (unsigned int p = 0; p < parts; ++p)
        {
            for (unsigned int c = 0; c < kMaxChannels; ++c)
            {
                uint32_t value = 0;
                // Stopped channels are neither read nor written, so their destination lanes do not
                // change here.
                if (((channels >> c) & 1) != 0)
                {
                    if (!ReadSource(in, SERIAL, 0, p, c, value))
                    {
                        return false;
                    }
                    // Part and channel share one number, taken apart again by the division and
                    // remainder at the write. All reads end before the first write, so overlapping
                    // operands still give the old values.
                    writes.push_back({p * kMaxChannels + c, value});
                }
            }
        }
        // Placed between the reads and the writes: the sources are already held, and the running
        // channels' results go on top of whatever it copies.
        CopyPredicateSources(in);
        for (const auto& w : writes)
        {
            if (!WriteDestination(in, SERIAL, 0, w.first / kMaxChannels, w.first % kMaxChannels,
                                  w.second))
            {
                return false;
            }
        }
        return true;
    }
    case GEN4_COMMONIL_OPCODE_COPYFLAG:
    {
        // The whole flag word is copied, whichever channels run.
        const uint32_t bits = m_Flags[in.GetFlagSource(0)];
        m_Flags[in.GetFlagDestination(0)] = bits;
        return true;
    }
    case GEN4_COMMONIL_OPCODE_FLAGTOREG:
    {
        const uint32_t bits = m_Flags[in.GetFlagSource(0)];
        for (unsigned int c = 0; c < kMaxChannels; ++c)
        {
            // Each running channel gets its own bit as 0 or 1: bits 0x5 give 1 to channels 0 and 2
            // and 0 to channel 1.
            if (((channels >> c) & 1) != 0 &&
                !WriteDestination(in, SERIAL, 0, 0, c, (bits >> c) & 1))
            {
                return false;
            }
        }
        return true;
    }
    case GEN4_COMMONIL_OPCODE_REGTOFLAG:
    {
        // The bits are gathered first and written in a second loop, so a source that cannot be
        // read leaves the flag untouched.
        uint32_t set = 0;
        for (unsigned int c = 0; c < kMaxChannels; ++c)
        {
            uint32_t value = 0;
            if (((channels >> c) & 1) != 0)
            {
                if (!ReadSource(in, SERIAL, 0, 0, c, value))
                {
                    return false;
                }
                // The test is on the dword, not on a float: 0x80000000, which as a float is minus
                // zero, still sets the bit.
                set |= value != 0 ? 1u << c : 0;
            }
        }
        for (unsigned int c = 0; c < kMaxChannels; ++c)
        {
            if (((channels >> c) & 1) != 0)
            {
                WriteFlag(in.GetFlagDestination(0), c, ((set >> c) & 1) != 0);
            }
        }
        return true;
    }
    case GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT:
    case GEN4_COMMONIL_OPCODE_REPLICATEVECTOR:
    {
        const bool vector = op == GEN4_COMMONIL_OPCODE_REPLICATEVECTOR;
        const unsigned int e = in.GetExecutionSize();
        if (in.GetSourceRegSize(0) == 0 || (e != 8 && e != 16 && e != 32))
        {
            return Fail(in, "a replication of a form it does not know");
        }
        // A copy, not a reference: the destination may be this same register, and later channels
        // must still read the old lanes.
        const CRegister source = m_Registers[in.GetRegSource(0, 0)];
        const unsigned int component = in.GetSourceComponent(0);
        for (unsigned int c = 0; c < kMaxChannels; ++c)
        {
            // A vector repeats four lanes over each group of four channels: from component 4,
            // channels 6 and 10 both read lane 6. A single component gives the same lane to every
            // channel.
            const unsigned int lane = vector ? component + (c & 3) : component;
            if (((channels >> c) & 1) == 0)
            {
                continue;
            }
            // Tested after the channel check, so a lane out of range fails the run just when a
            // running channel needs it.
            if (lane >= kLanes)
            {
                return Fail(in, "a component beyond its register");
            }
            if (!WriteDestination(in, SERIAL, 0, 0, c, source[lane]))
            {
                return false;
            }
        }
        return true;
    }
    default:
        return Fail(in, "a data movement it does not carry out");
    }
}

// Turns each of the three kinds of load into dword indices for Constant. Addresses are kept in
// signed 64 bits, so a large or negative offset stays out of range and reads 0 where 32 bits might
// wrap back into the buffer.
bool CLIREvaluator::RunConstantLoad(const CGen4LIRInstruction& in, unsigned int op)
{
    const CGen4CommonDataMovementInstruction& load =
        static_cast<const CGen4CommonDataMovementInstruction&>(in);
    const unsigned int buffer = load.GetConstantBufferIndex();
    const unsigned int e = in.GetExecutionSize();
    const uint32_t channels = Channels(in);
    const unsigned int size = in.GetNumRegDestinations() != 0 ? in.GetDestinationRegSize(0) : 0;
    const int64_t immediate = int64_t(int32_t(in.GetImmSourceValue(0)));
    // Block loads fill whole registers whatever their execution size; the scattered loads
    // give every channel its dword, the dual loads each half of eight channels its constant.
    const bool block = op == GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT_I ||
                       op == GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT;
    const bool dual = op == GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT_I ||
                      op == GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT;
    // Block loads pass with any execution size, dual loads also with 4, and the rest need 8, 16 or
    // 32.
    if ((!block && !(dual && e == 4) && e != 8 && e != 16 && e != 32) || size == 0 ||
        in.GetNumImmSources() == 0)
    {
        return Fail(in, "a constant load of a form it does not know");
    }
    // The dword of the first offset register source 1 holds (its replicated lane).
    auto offsetOf = [&](uint32_t& bytes) -> bool
    {
        if (in.GetNumRegSources() < 2 || in.GetSourceRegSize(1) == 0)
        {
            return Fail(in, "a constant load without its offset");
        }
        // A source that is not replicated gives its lane 0.
        const unsigned int lane = in.GetReplicateSourceScalar(1) ? in.GetSourceComponent(1) : 0;
        bytes = lane < kLanes ? m_Registers[in.GetRegSource(1, 0)][lane] : 0;
        return true;
    };
    switch (op)
    {
    case GEN4_COMMONIL_OPCODE_LOADSCATTEREDCONSTANT_I:
    case GEN4_COMMONIL_OPCODE_LOADSCATTEREDCONSTANT:
    {
        // Every channel reads the dword at component + 4 x immediate 0 (+ its byte offset).
        const int64_t first = in.GetSourceComponent(0) + 4 * immediate;
        // Component 2 with immediate 3 makes the first dword 14, which every channel shares in the
        // immediate form.
        for (unsigned int c = 0; c < kMaxChannels; ++c)
        {
            if (((channels >> c) & 1) == 0)
            {
                continue;
            }
            int64_t dword = first;
            if (op == GEN4_COMMONIL_OPCODE_LOADSCATTEREDCONSTANT)
            {
                uint32_t bytes = 0;
                // Each channel has its own byte offset here, unlike the block load, which takes
                // one for all.
                if (!ReadSource(in, SERIAL, 1, 0, c, bytes))
                {
                    return false;
                }
                const int64_t offset = int64_t(int32_t(bytes));
                // Negative offsets are sorted out before the division, which rounds toward zero:
                // -3 / 4 is 0 and would read the first dword. An offset of 10 adds 2 dwords, the
                // low two bits being dropped.
                dword = offset < 0 ? -1 : first + offset / 4;
            }
            if (!WriteDestination(in, SERIAL, 0, 0, c, Constant(buffer, dword)))
            {
                return false;
            }
        }
        return true;
    }
    case GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT_I:
    case GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT:
    {
        // Whole registers from the 16-byte constant at immediate 0 (+ the byte offset).
        int64_t first = 4 * immediate;
        if (op == GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT)
        {
            uint32_t bytes = 0;
            if (size != 1 || !offsetOf(bytes))
            {
                // The size test comes first, so offsetOf has not run if it fails and m_Error is
                // still empty. When offsetOf itself failed, its message is kept.
                return m_Error.empty() ? Fail(in, "a block load of more than one register") : false;
            }
            const int64_t offset = int64_t(int32_t(bytes)) + 16 * immediate;
            // Starting one register's worth of dwords below zero keeps the index of every lane
            // negative, the last being -1, so the whole register reads 0.
            first = offset < 0 ? -int64_t(kLanes) : offset / 4;
        }
        else if (size > 4)
        {
            return Fail(in, "a block load of more than four registers");
        }
        for (unsigned int k = 0; k < size; ++k)
        {
            CRegister& reg = m_Registers[in.GetRegDestination(0, k)];
            for (unsigned int l = 0; l < kLanes; ++l)
            {
                // No channel test: all lanes are filled, even those of stopped channels.
                reg[l] = Constant(buffer, first + kLanes * k + l);
            }
        }
        return true;
    }
    default:
    {
        // The dual loads: each half of the channels reads one 16-byte constant per register.
        const bool pixel = load.GetInPixelShader();
        // With four channels outside a pixel shader there is one group, so one address serves
        // every register.
        if (e == 4 && !pixel)
        {
            // Four channels: every part's four lanes from the constant at immediate 0 (plus,
            // register-addressed, the byte offset source 1 gives channel 0).
            int64_t bytes = 16 * immediate;
            if (op == GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT)
            {
                uint32_t offset = 0;
                if (!ReadSource(in, PARALLEL, 1, 0, 0, offset))
                {
                    return false;
                }
                bytes += int64_t(int32_t(offset));
            }
            for (unsigned int k = 0; k < size; ++k)
            {
                CRegister& reg = m_Registers[in.GetRegDestination(0, k)];
                for (unsigned int l = 0; l < 4; ++l)
                {
                    // The four lanes are written whichever channels run. The sign is tested on the
                    // byte address because dividing -4 by 4 and adding lane 1 would give dword 0.
                    reg[l] = Constant(buffer, bytes < 0 ? -1 : bytes / 4 + l);
                }
            }
            return true;
        }
        if (e != 8 || (pixel && size != 1))
        {
            return Fail(in, "a dual constant load of a form it does not know");
        }
        // One byte address for each half of the register, lanes 0 to 3 and lanes 4 to 7. Both
        // start from immediate 0.
        int64_t firstBytes[2] = {16 * immediate, 16 * immediate};
        if (pixel && in.GetNumImmSources() > 1)
        {
            // A pixel shader's second immediate gives the upper half its own constant: immediates
            // 2 and 5 put the halves at bytes 32 and 80.
            firstBytes[1] = 16 * int64_t(int32_t(in.GetImmSourceValue(1)));
        }
        if (op == GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT)
        {
            for (unsigned int h = 0; h < 2; ++h)
            {
                uint32_t bytes = 0;
                // In a pixel shader both halves add the same single offset; otherwise each half
                // takes its own, from channel 0 or channel 4.
                if (pixel ? !offsetOf(bytes) : !ReadSource(in, PARALLEL, 1, 0, 4 * h, bytes))
                {
                    return false;
                }
                firstBytes[h] += int64_t(int32_t(bytes));
            }
        }
        // A pixel shader's load fills all eight lanes whatever channels run, as its lanes hold
        // constants for the whole thread and not values per channel.
        const uint32_t running = pixel ? 0xFFu : channels;
        for (unsigned int k = 0; k < size; ++k)
        {
            CRegister& reg = m_Registers[in.GetRegDestination(0, k)];
            for (unsigned int l = 0; l < kLanes; ++l)
            {
                // With immediate 2 and no offset, register 1 starts at byte 48, so lane 6 reads
                // dword 12 + 2 = 14.
                const int64_t bytes = firstBytes[l / 4] + 16 * int64_t(k);
                if (((running >> l) & 1) != 0)
                {
                    reg[l] = Constant(buffer, bytes < 0 ? -1 : bytes / 4 + (l & 3));
                }
            }
        }
        return true;
    }
    }
}

// Treats both operands as flat lists of registers, so one loop serves a split and a join alike:
// how the registers are grouped into operands does not matter, just their order.
bool CLIREvaluator::RunRegisterMove(const CGen4LIRInstruction& in)
{
    // Raw source k (not counting predicate sources) to raw destination k, register by
    // register, in the channels register k of the wide operand holds.
    unsigned int raw = 0;
    for (unsigned int i = 0; i < in.GetNumRegSources() - in.GetNumPredicateRegSources(); ++i)
    {
        raw += in.GetSourceRegSize(i);
    }
    // The registers pair off one to one, so the counts must match. Flag sources are refused
    // because only registers are moved.
    if (raw != in.GetNumRawDestinations() || in.GetNumFlagSources() != 0)
    {
        return Fail(in, "a split or join whose registers do not pair off");
    }
    const uint32_t channels = Channels(in);
    const unsigned int r = RegistersPerValue(in);
    std::vector<CRegister> values;
    for (unsigned int k = 0; k < raw; ++k)
    {
        // All sources are read before the first write, since a split or join may reuse its own
        // registers. The index starts at the first source's place in the raw list.
        values.push_back(m_Registers[in.GetRawSource(in.GetSourceRegOffset(0) + k)]);
    }
    for (unsigned int k = 0; k < raw; ++k)
    {
        CRegister& destination = m_Registers[in.GetRawDestination(k)];
        for (unsigned int l = 0; l < kLanes; ++l)
        {
            // Register k holds one slice of a value's channels: with two registers per value,
            // register 3 is the second slice, so its lane 0 is channel kLanes.
            const unsigned int c = (k % r) * kLanes + l;
            if (c < kMaxChannels && ((channels >> c) & 1) != 0)
            {
                destination[l] = values[k][l];
            }
        }
    }
    return true;
}

// ----- phis -----

bool CLIREvaluator::RunPhis(SFrame& frame, const CGen4LIRBasicBlock& block, uint32_t channels)
{
    // A phi of reduced values (SIMD reduction's state 4) moves whole registers, as the
    // eight-channel values it merges are read replicated: control flow that reaches it is
    // uniform, so the first running channel tells the predecessor of every one.
    constexpr unsigned int kReduced = 4;
    // The cast is there to call GetPhiList on a const block; the list is just walked, not changed.
    CGen4LIRBasicBlock::CInstructionList& phis =
        const_cast<CGen4LIRBasicBlock&>(block).GetPhiList();
    if (phis.IsEmpty())
    {
        return true;
    }
    const CGen4KernelFunction* function = frame.graph->GetFunction();
    const unsigned int callSites = function != nullptr ? function->GetNumCallSites() : 0;
    // On entry to a function run from a call site, the channels come from the caller and not from
    // a predecessor block, so frame.site picks the phi's source.
    const bool entry = &block == frame.graph->GetEntryNode() && frame.site != kNoSite;
    // Every phi reads before any writes.
    struct SValue
    {
        // The second pass finds the destination again through this pointer.
        const CGen4LIRInstruction* phi;
        CRegister lanes;
        uint32_t bits;
    };
    std::vector<SValue> values;
    for (auto it = phis.Begin(); it != phis.End(); ++it)
    {
        const CGen4LIRInstruction& phi = **it;
        const bool flag = phi.GetNumFlagDestinations() != 0;
        if (phi.GetNumRawDestinations() == 0)
        {
            continue;
        }
        const unsigned int destination = phi.GetRawDestination(0);
        // Starts from what the destination holds now, so channels that do not run or come from no
        // predecessor write back their old value.
        SValue value{&phi, m_Registers[destination], m_Flags[destination]};
        // A destination may hold channels from a later one on; with offset 8, channel 11 is lane
        // 3. Without an entry the offset is 0.
        const unsigned int offset =
            m_ChannelOffsets.count(destination) != 0 ? m_ChannelOffsets.at(destination) : 0;
        // The entry block may also be the target of a loop. A phi counts as an entry phi when it
        // has one source per call site; the others go by predecessor.
        const bool entryPhi = entry && phi.GetNumRawSources() == callSites;
        if (!flag && phi.GetSimdReducible() == kReduced && channels != 0)
        {
            unsigned int k = frame.site;
            if (!entryPhi)
            {
                // Channels 0x0C give channel 2. The test for zero above is needed, as
                // __builtin_ctz(0) is undefined.
                const unsigned int c = static_cast<unsigned int>(__builtin_ctz(channels));
                const CGen4LIRBasicBlock* from = frame.from[c];
                if (from == nullptr || !block.IsAPredecessorBlock(from))
                {
                    // Pushed unchanged, so the write pass leaves the register as it was.
                    values.push_back(value);
                    continue;
                }
                k = block.GetPhiSourceOperandNumber(from);
            }
            if (k >= phi.GetNumRawSources())
            {
                return Fail(phi, "a reduced phi without the source of its predecessor");
            }
            // The whole register is taken, lanes of stopped channels included, because a reduced
            // value's lanes do not match channels one to one.
            value.lanes = m_Registers[phi.GetRawSource(k)];
            values.push_back(value);
            continue;
        }
        for (unsigned int c = 0; c < kMaxChannels; ++c)
        {
            if (((channels >> c) & 1) == 0)
            {
                continue;
            }
            // Channels may arrive from different predecessors, so the source is chosen anew for
            // each one.
            unsigned int k = frame.site;
            if (!entryPhi)
            {
                const CGen4LIRBasicBlock* from = frame.from[c];
                if (from == nullptr || !block.IsAPredecessorBlock(from))
                {
                    continue; // the channel comes from no predecessor: the value stays
                }
                k = block.GetPhiSourceOperandNumber(from);
            }
            if (k >= phi.GetNumRawSources())
            {
                return Fail(phi, "a phi without the source of channel " + std::to_string(c));
            }
            const unsigned int source = phi.GetRawSource(k);
            if (flag)
            {
                const bool set = ((m_Flags[source] >> c) & 1) != 0;
                // Sets or clears the one bit, so the flag's other channels keep theirs.
                value.bits = set ? value.bits | (1u << c) : value.bits & ~(1u << c);
            }
            else if (c >= offset && c - offset < kLanes)
            {
                // The same lane is read and written, which expects the sources to hold the same
                // slice of channels as the destination. Channels outside the slice are passed
                // over.
                value.lanes[c - offset] = m_Registers[source][c - offset];
            }
        }
        values.push_back(value);
    }
    // Writing in a second pass lets phis exchange values: if a takes b and b takes a, writing a at
    // once would give b its own old value back.
    for (const SValue& value : values)
    {
        const unsigned int destination = value.phi->GetRawDestination(0);
        if (value.phi->GetNumFlagDestinations() != 0)
        {
            m_Flags[destination] = value.bits;
        }
        else
        {
            m_Registers[destination] = value.lanes;
        }
    }
    return true;
}

// ----- sampler messages -----

bool CLIREvaluator::RunSampleInstruction(const CGen4LIRInstruction& in)
{
    // These four go into the made-up answer at the end, which serves the messages that neither a
    // buffer nor one of the sampling functions has answered.
    unsigned int opcode = 0;
    unsigned int resource = 0;
    unsigned int sampler = 0;
    uint32_t modifiers = 0;
    const EMode mode = ModeOf(in);
    if (in.GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE)
    {
        const CGen4CPSampleInstruction& s = static_cast<const CGen4CPSampleInstruction&>(in);
        opcode = s.GetOpcode();
        resource = s.GetResourceIndex();
        sampler = s.GetSamplerIndex();
        // The four modifiers are packed into bits 0 to 3 and hashed as the first input, so a
        // message that differs only by a negation gets a different answer.
        modifiers = (s.GetAddressNegate() ? 1 : 0) | (s.GetAddressAbsolute() ? 2 : 0) |
                    (s.GetReferenceNegate() ? 4 : 0) | (s.GetReferenceAbsolute() ? 8 : 0);
        // Buffer loads are answered with real data from m_Buffers and never reach the hash.
        if (s.IsCPLoadBufferInstruction() || opcode == GEN4_CPIL_OPCODE_LOAD_MERGED)
        {
            return RunBufferLoad(in, resource, opcode == GEN4_CPIL_OPCODE_LOAD_MERGED);
        }
        bool done = false;
        const bool ran = RunCPSampling(in, done);
        // RunCPSampling has two results: false ends the run as a failure, and done says the
        // message has been answered. With true and no done, the hash below answers.
        if (!ran || done)
        {
            return ran;
        }
    }
    else if (m_Texture)
    {
        // With m_Texture set, the texture function answers every message of this kind.
        return RunTextureSample(in);
    }
    else
    {
        const CGen4CSSampleInstruction& s = static_cast<const CGen4CSSampleInstruction&>(in);
        opcode = s.GetOpcode();
        resource = s.GetResourceIndex();
        sampler = s.GetSamplerIndex();
        modifiers = (s.GetAddressNegate() ? 1 : 0) | (s.GetAddressAbsolute() ? 2 : 0) |
                    (s.GetReferenceNegate() ? 4 : 0) | (s.GetReferenceAbsolute() ? 8 : 0);
    }
    if (in.GetNumRegDestinations() != 1)
    {
        return Fail(in, "a sampler message without its response");
    }
    const uint32_t channels = Channels(in);
    const unsigned int r = RegistersPerValue(in);
    const unsigned int sources = in.GetNumRegSources() - in.GetNumPredicateRegSources();
    std::vector<std::pair<unsigned int, uint32_t>> writes; // (register k * lanes + lane, value)
    for (unsigned int k = 0; k < in.GetDestinationRegSize(0); ++k)
    {
        for (unsigned int l = 0; l < kLanes; ++l)
        {
            // In parallel mode every response register holds the same channels. Otherwise a
            // component takes r registers: with r = 2, register 3 holds the second slice of
            // component 1.
            const unsigned int c = mode == PARALLEL ? l : (k % r) * kLanes + l;
            if (c >= kMaxChannels || ((channels >> c) & 1) == 0)
            {
                continue;
            }
            std::vector<uint32_t> inputs{modifiers};
            for (unsigned int i = 0; i < sources; ++i)
            {
                // A source narrower than the channels (the header) gives its last register.
                const unsigned int size = in.GetSourceRegSize(i);
                uint32_t value = 0;
                if (size != 0)
                {
                    // In parallel mode the swizzle selects within the channel's own group of four:
                    // channel 6, if its selector is 1, reads lane 4 + 1 = 5.
                    const unsigned int lane =
                        mode == PARALLEL ? (c & ~3u) + in.GetRegSourceSwizzle(i)[c & 3] : c;
                    const unsigned int reg = lane / kLanes < size ? lane / kLanes : size - 1;
                    value = m_Registers[in.GetRegSource(i, reg)][lane % kLanes];
                }
                inputs.push_back(value);
            }
            // The values are held until every input has been read, as the response may overwrite
            // the coordinates.
            writes.push_back({k * kLanes + l, Sample(opcode, resource, sampler, k, inputs)});
        }
    }
    CopyPredicateSources(in);
    for (const auto& w : writes)
    {
        m_Registers[in.GetRegDestination(0, w.first / kLanes)][w.first % kLanes] = w.second;
    }
    return true;
}

// Parallel loads of whole elements, each four dwords long. The plain form spreads one element over
// the four lanes of a group; the merged form reads an element per lane and spreads its dwords over
// four registers.
bool CLIREvaluator::RunBufferLoad(const CGen4LIRInstruction& in, unsigned int resource, bool merged)
{
    const CGen4CPSampleInstruction& load = static_cast<const CGen4CPSampleInstruction&>(in);
    const unsigned int size = in.GetNumRegDestinations() == 1 ? in.GetDestinationRegSize(0) : 0;
    // The merged form needs exactly four response registers and four immediates, one element
    // offset per lane, since the loops below index all of them.
    if (size != (merged ? 4u : 1u) || in.GetExecutionSize() > kLanes ||
        in.GetNumRegSources() == 0 || (merged && in.GetNumImmSources() != 4))
    {
        return Fail(in, "a buffer load of a form it does not know");
    }
    const uint32_t channels = Channels(in);
    std::vector<std::pair<unsigned int, uint32_t>> writes; // (register k * lanes + lane, value)
    for (unsigned int group = 0; group < kLanes / 4; ++group)
    {
        // The element index: the coordinate's first selected channel, with its modifiers.
        uint32_t coordinate = 0;
        // A group with no running channel is passed over before its coordinate is read, so it
        // cannot fail the load.
        if (((channels >> (4 * group)) & 0xF) == 0)
        {
            continue;
        }
        if (!ReadSource(in, PARALLEL, 0, 0, 4 * group, coordinate))
        {
            return false;
        }
        // The modifiers act before the index is scaled. A coordinate of 3, negated, is element -3,
        // whose dwords -12 to -9 all read 0.
        const int64_t index = int64_t(int32_t(
            Modify(coordinate, TYPE_D, load.GetAddressAbsolute(), load.GetAddressNegate())));
        for (unsigned int j = 0; j < 4; ++j)
        {
            const unsigned int c = 4 * group + j;
            if (((channels >> c) & 1) == 0)
            {
                continue;
            }
            if (!merged)
            {
                // Index 5, lane 2 reads dword 22.
                writes.push_back({c, BufferDword(resource, 4 * index + j)});
                continue;
            }
            // Component j of response register k: channel k of the element at index + imm j.
            const int64_t element = index + int64_t(int32_t(in.GetImmSourceValue(j)));
            for (unsigned int k = 0; k < 4; ++k)
            {
                // Index 5 with an immediate of 2 is element 7; its dword 1, number 29, goes to
                // lane c of response register 1.
                writes.push_back({k * kLanes + c, BufferDword(resource, 4 * element + k)});
            }
        }
    }
    // The results are all held by now, so this may overwrite the coordinate, and the loaded lanes
    // are written after it.
    CopyPredicateSources(in);
    for (const auto& w : writes)
    {
        m_Registers[in.GetRegDestination(0, w.first / kLanes)][w.first % kLanes] = w.second;
    }
    return true;
}

// ----- outputs -----

bool CLIREvaluator::Record(const CGen4LIRInstruction& in)
{
    SOutput output;
    const std::string line = DumpInstruction(in);
    // The name is the dump's text before its first " (", or the whole line if there is none, so it
    // follows the format of DumpInstruction.
    output.name = line.substr(0, line.find(" ("));
    output.channels = Channels(in);
    const EMode mode = ModeOf(in);
    const unsigned int r = RegistersPerValue(in);
    const unsigned int e =
        in.GetExecutionSize() < kMaxChannels ? in.GetExecutionSize() : kMaxChannels;
    // Flags come first in the source list and register sources after them: with one flag, register
    // source 0 is entry 1. Bits of stopped channels are masked off, so what they hold cannot make
    // two records differ.
    for (unsigned int f = 0; f < in.GetNumFlagSources(); ++f)
    {
        output.sources.push_back(
            {in.GetSourceFlagSize(f) != 0 ? m_Flags[in.GetFlagSource(f)] & output.channels : 0});
    }
    for (unsigned int i = 0; i < in.GetNumRegSources(); ++i)
    {
        std::vector<uint32_t> values;
        const unsigned int size = in.GetSourceRegSize(i);
        // A part is one value of r registers: with r = 2, four registers are two parts. A source
        // of fewer than r registers still counts as one part, and an empty one as none.
        const unsigned int parts = size >= r ? size / r : (size != 0 ? 1 : 0);
        for (unsigned int p = 0; p < parts; ++p)
        {
            for (unsigned int c = 0; c < e; ++c)
            {
                // Stopped channels are recorded as 0 and not left out, so entry p * e + c is
                // always channel c of part p.
                uint32_t value = 0;
                if (((output.channels >> c) & 1) != 0)
                {
                    // A source narrower than the channels (a header) gives its last register.
                    unsigned int place = 0;
                    unsigned int lane = 0;
                    // A full-width or replicated source has a place for each channel that
                    // SourcePlace can work out; a narrow one does not and takes the other branch.
                    const bool known = size >= r || in.GetReplicateSourceScalar(i) ||
                                       in.GetReplicateSourceVector(i);
                    if (known)
                    {
                        if (!SourcePlace(in, mode, i, p, c, place, lane))
                        {
                            return false;
                        }
                    }
                    else
                    {
                        place = in.GetRegSource(i, size - 1);
                        lane = c % kLanes;
                    }
                    value = m_Registers[place][lane];
                }
                values.push_back(value);
            }
        }
        output.sources.push_back(values);
    }
    for (unsigned int j = 0; j < in.GetNumImmSources(); ++j)
    {
        output.immediates.push_back(in.GetImmSourceValue(j));
    }
    // Added once everything has been read, so a source that cannot be placed leaves no partial
    // record.
    m_Outputs.push_back(output);
    return true;
}
} // namespace lirtest
