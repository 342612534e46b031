// LIREvaluatorGeometry.cpp: the geometry-stage instructions the evaluator runs (see
// LIREvaluator.h): the moves, OR and AND of the geometry ALU, the flag copy, the pair compare
// into a flag, the primitive-ID buffer's read and write, the URB write and the bit set.
#include <cmath>
#include <cstring>
#include <vector>

#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSDataContainerInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSURBInstruction.h"
#include "support/lir/LIREvaluator.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
// Immediates and register lanes are held as raw dwords, so the compare below needs their bits read
// as a float, not their number converted: 0x3F800000 gives 1.0. The copy through memcpy avoids
// reading one type through a pointer to another.
float AsFloatBits(uint32_t u)
{
    float f = 0;
    std::memcpy(&f, &u, 4);
    return f;
}
} // namespace

// Each move, OR and AND works on the low four lanes of every destination part; the compare and the
// ID cases do nothing when none of the low four channels runs.
bool CLIREvaluator::RunGSALU(const CGen4LIRInstruction& in)
{
    const CGen4GSALUInstruction& gs = static_cast<const CGen4GSALUInstruction&>(in);
    const uint32_t channels = Channels(in);
    switch (gs.GetOpcode())
    {
    case GEN4_GSIL_MOV_IMM:
    case GEN4_GSIL_OR_IMM:
    case GEN4_GSIL_AND_IMM:
    case GEN4_GSIL_MOV:
    {
        const unsigned int op = gs.GetOpcode();
        // The immediate move has no register source, so neither its swizzle nor its source size
        // may be asked for.
        const bool fromRegister = op != GEN4_GSIL_MOV_IMM;
        const unsigned int parts = in.GetDestinationRegSize(0);
        const uint32_t mask = in.GetRegDestinationWriteMask(0).m_value;
        const uint8_t swizzle = fromRegister ? in.GetRegSourceSwizzle(0).m_value : 0;
        const uint32_t imm = op != GEN4_GSIL_MOV ? in.GetImmSourceValue(0) : 0;
        // Sources first, then the destination's previous value, then the result.
        std::vector<CRegister> sources;
        // Every part is read before any is written, because the ranges may overlap: moving the
        // pair (r1, r2) to (r2, r3) part by part would read r2 after part 0 had replaced it.
        for (unsigned int p = 0; p < parts; ++p)
        {
            // A source of fewer parts gives its last part to the others.
            const unsigned int size = fromRegister ? in.GetSourceRegSize(0) : 0;
            sources.push_back(size != 0 ? Lanes(in.GetRegSource(0, p < size ? p : size - 1))
                                        : CRegister{});
        }
        // Comes after the sources are held and before the destination is read back, so whatever it
        // puts in the destination is what the lanes skipped below keep.
        CopyPredicateSources(in);
        for (unsigned int p = 0; p < parts; ++p)
        {
            const CRegister& source = sources[p];
            CRegister result = Lanes(in.GetRegDestination(0, p));
            for (unsigned int c = 0; c < 4; ++c)
            {
                // A lane changes when its channel runs and the write mask names it: channels 0xF
                // with mask 0x5 change lanes 0 and 2.
                if (((channels >> c) & 1) == 0 || ((mask >> c) & 1) == 0)
                {
                    continue;
                }
                // Two swizzle bits per lane, lowest first: 0xE4 takes each lane from itself, 0x00
                // takes lane 0 for all four.
                const uint32_t value = source[(swizzle >> (2 * c)) & 3];
                result[c] = op == GEN4_GSIL_MOV_IMM   ? imm
                            : op == GEN4_GSIL_OR_IMM  ? value | imm
                            : op == GEN4_GSIL_AND_IMM ? value & imm
                                                      : value;
            }
            Register(in.GetRegDestination(0, p)) = result;
        }
        return true;
    }
    case GEN4_GSIL_FLAGTOREG:
    {
        const uint32_t bits = Flag(in.GetFlagSource(0));
        for (unsigned int c = 0; c < 4; ++c)
        {
            if (((channels >> c) & 1) != 0)
            {
                // Each running lane gets the whole flag word, where the common flag-to-register
                // copy in RunDataMovement gives each channel its own bit.
                Register(in.GetRegDestination(0, 0))[c] = bits;
            }
        }
        return true;
    }
    case GEN4_GSIL_CMPN_GE_IMM:
    {
        if ((channels & 0xF) == 0)
        {
            return true;
        }
        const float imm = AsFloatBits(in.GetImmSourceValue(0));
        // Part k fills flag bits 4k to 4k + 3, so eight parts end at bit 31, the last of the flag
        // word.
        for (unsigned int k = 0; k < in.GetSourceRegSize(0) && k < 8; ++k)
        {
            const CRegister source = Lanes(in.GetRegSource(0, k));
            for (unsigned int l = 0; l < 4; ++l)
            {
                const float value = AsFloatBits(source[l]);
                // A NaN immediate sets every bit compared; a NaN in the source against an ordinary
                // immediate clears its bit, as >= is then false. Part 2, lane 1 lands in bit 9.
                WriteFlag(in.GetFlagDestination(0), 4 * k + l, value >= imm || std::isnan(imm));
            }
        }
        return true;
    }
    case GEN4_GSIL_READ_PRIMITIVE_ID:
        if ((channels & 0xF) != 0)
        {
            for (unsigned int p = 0; p < in.GetDestinationRegSize(0); ++p)
            {
                Register(in.GetRegDestination(0, p)).fill(m_PrimitiveIdBuffer);
            }
        }
        return true;
    case GEN4_GSIL_WRITE_PRIMITIVE_ID:
        if ((channels & 0xF) == 0)
        {
            return true;
        }
        // Recorded before the destinations are filled, since one of them may be a register the
        // record has to read.
        if (!Record(in))
        {
            return false;
        }
        // Lane 0 of source 1 becomes the buffer's value, which later primitive-ID reads return
        // until the next write.
        m_PrimitiveIdBuffer = Lanes(in.GetRegSource(1, 0))[0];
        for (unsigned int d = 0; d < in.GetNumRegDestinations(); ++d)
        {
            for (unsigned int p = 0; p < in.GetDestinationRegSize(d); ++p)
            {
                Register(in.GetRegDestination(d, p)).fill(m_PrimitiveIdBuffer);
            }
        }
        return true;
    default:
        return in.IsOutputInstruction() ? Record(in)
                                        : Fail(in, "a geometry instruction it does not know");
    }
}

// Writes are kept twice: as a general output through Record and, decoded into data, header and
// control bits, in m_GeometryURBWrites.
bool CLIREvaluator::RunGSURB(const CGen4LIRInstruction& in)
{
    const CGen4GSURBInstruction* urb = dynamic_cast<const CGen4GSURBInstruction*>(&in);
    if (urb == nullptr || urb->GetOpcode() != GEN4_GSIL_URB_WRITE)
    {
        return in.IsOutputInstruction() ? Record(in) : Fail(in, "a URB message it does not know");
    }
    if (Channels(in) == 0)
    {
        return true;
    }
    if (!Record(in))
    {
        return false;
    }
    SGeometryURBWrite w;
    w.urbOffset = urb->GetURBOffset();
    w.length = urb->GetMessageLength();
    w.complete = urb->GetComplete();
    w.used = urb->GetUsed();
    w.allocate = urb->GetAllocate();
    w.endOfThread = urb->GetEndOfThread();
    // The message's sources, without the predicate sources the passes append.
    const unsigned int sources = in.GetNumRegSources() - in.GetNumPredicateRegSources();
    // The last remaining source must be the header, two registers of four lanes; those before it
    // are data.
    if (sources == 0 || in.GetSourceRegSize(sources - 1) < 2)
    {
        return Fail(in, "a URB write without its header pair");
    }
    // Each data source gives one vector of four dwords from its first part: five sources make four
    // vectors and the header.
    for (unsigned int i = 0; i + 1 < sources; ++i)
    {
        const CRegister half = Lanes(in.GetRegSource(i, 0));
        w.data.push_back({half[0], half[1], half[2], half[3]});
    }
    for (unsigned int p = 0; p < 2; ++p)
    {
        const CRegister half = Lanes(in.GetRegSource(sources - 1, p));
        for (unsigned int l = 0; l < 4; ++l)
        {
            // Part 1, lane 2 is header dword 6.
            w.header[4 * p + l] = half[l];
        }
    }
    if (w.allocate && in.GetNumRegDestinations() != 0)
    {
        // Handles are handed out in running order, so successive allocations can be told apart.
        // The handle goes to lane 0 of the destination and the other lanes stay as they were.
        w.handle = m_NextURBHandle++;
        Register(in.GetRegDestination(0, 0))[0] = w.handle;
    }
    m_GeometryURBWrites.push_back(w);
    if (w.endOfThread)
    {
        m_EndedChannels |= Channels(in);
    }
    return true;
}

// Copies the whole bit set from source 1 to the destination with one more bit set. Source 0 holds
// the bit's index and source 2 a table of masks, one byte per bit position.
bool CLIREvaluator::RunGSDataContainer(const CGen4LIRInstruction& in)
{
    const CGen4GSDataContainerInstruction& dc =
        static_cast<const CGen4GSDataContainerInstruction&>(in);
    if (dc.GetOpcode() != GEN4_GSIL_SETBITSET)
    {
        return Fail(in, "a data-container instruction it does not know");
    }
    if ((Channels(in) & 0xF) == 0)
    {
        return true;
    }
    const unsigned int registers = CGen4GSDataContainerInstruction::kBitSetRegisters;
    // The sizes are checked first because the loops below index every register of both sets.
    if (in.GetNumRegSources() < 3 || in.GetSourceRegSize(1) < registers ||
        in.GetDestinationRegSize(0) < registers)
    {
        return Fail(in, "a bit set without its eight registers");
    }
    const uint32_t bit = Lanes(in.GetRegSource(0, 0))[0];
    // Eight registers of 16 bytes hold 1024 bits, so 1023 is the last index accepted.
    if (bit >= registers * 16 * 8)
    {
        return Fail(in, "a bit index past the bit set");
    }
    // Byte b of a block of half registers: register b / 16, lane (b % 16) / 4, byte b % 4.
    auto byteOf = [](const CRegister& r, unsigned int b)
    { return (r[(b % 16) / 4] >> (8 * (b % 4))) & 0xFFu; };
    // The mask comes from the program's own table, not from a shift, so a wrong table shows in the
    // result. Bit 13 has position 5: lane 1, second byte of source 2.
    const uint32_t mask = byteOf(Lanes(in.GetRegSource(2, 0)), bit & 7);
    std::vector<CRegister> set;
    // The set is held in full before any write, as the destination may share registers with the
    // source.
    for (unsigned int k = 0; k < registers; ++k)
    {
        set.push_back(Lanes(in.GetRegSource(1, k)));
    }
    const unsigned int byte = bit >> 3;
    // Bit 300 is in byte 37, which is register 2, lane 1, shifted by 8. The OR leaves bits already
    // set as they are.
    set[byte / 16][(byte % 16) / 4] |= mask << (8 * (byte % 4));
    for (unsigned int k = 0; k < registers; ++k)
    {
        Register(in.GetRegDestination(0, k)) = set[k];
    }
    return true;
}
} // namespace lirtest
