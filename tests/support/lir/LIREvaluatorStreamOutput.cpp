// LIREvaluatorStreamOutput.cpp: the stream-output instructions the evaluator runs (see
// LIREvaluator.h): the streamed-vertex-buffer write, the geometry data-port messages over the
// index and statistics test surfaces, and the geometry ALU forms the counters use (or, move,
// the add with carry and the predicated add).
#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSSvbWriteInstruction.h"
#include "support/lir/LIREvaluator.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
// The geometry ALU code here works on groups of four lanes: channel loops, swizzles and each half
// of the statistics array use this width.
constexpr unsigned int kGroup = 4;

bool IsDataPort(unsigned int opcode)
{
    // A range test, so it depends on the data-port opcodes staying contiguous in the enum between
    // these two; RunGeometryDataPort treats one that is neither a write nor a statistics access as
    // an index read.
    return opcode >= GEN4_GSIL_READ_STREAM_BUFFER_INDEX &&
           opcode <= GEN4_GSIL_WRITE_STREAM_OUTPUT_STATISTICS;
}
} // namespace

void CLIREvaluator::StartStreamOutput()
{
    // Each run works on copies, so what its writes change never reaches the initial state and the
    // next start begins from the same values.
    m_SvbiSurfaces = m_InitialSvbiSurfaces;
    m_Statistics = m_InitialStatistics;
    m_SvbWrites.clear();
}

uint32_t CLIREvaluator::StreamBufferIndexSurface(unsigned int k) const
{
    // An index surface that was neither set up nor written reads as 0; the lookup adds no entry.
    const auto found = m_SvbiSurfaces.find(k);
    return found != m_SvbiSurfaces.end() ? found->second : 0;
}

bool CLIREvaluator::IsStreamOutputInstruction(const CGen4LIRInstruction& in)
{
    if (in.GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_GS_SVB_WRITE)
    {
        return true;
    }
    if (in.GetLIRInstructionType() != GEN4_LIR_INSTRUCTION_TYPE_GS_ALU)
    {
        return false;
    }
    const unsigned int op = static_cast<const CGen4GSALUInstruction&>(in).GetOpcode();
    // The moves and the OR are the geometry ALU's (LIREvaluatorGeometry.cpp).
    return IsDataPort(op) || op == GEN4_GSIL_PREDICATED_ADD_IMM ||
           op == GEN4_GSIL_ADD_IMM_OVERFLOW;
}

bool CLIREvaluator::RunStreamOutput(const CGen4LIRInstruction& in)
{
    if (in.GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_GS_SVB_WRITE)
    {
        return RunSvbWrite(in);
    }
    // The cast relies on the type test in IsStreamOutputInstruction, which must have accepted the
    // instruction first.
    const unsigned int op = static_cast<const CGen4GSALUInstruction&>(in).GetOpcode();
    if (IsDataPort(op))
    {
        return RunGeometryDataPort(in, op);
    }
    const uint32_t channels = Channels(in);
    const unsigned int parts = in.GetNumRegDestinations() != 0 ? in.GetDestinationRegSize(0) : 0;
    const uint32_t mask = parts != 0 ? in.GetRegDestinationWriteMask(0).m_value : 0;
    const uint8_t swizzle = in.GetRegSourceSwizzle(0).m_value;
    const uint32_t imm = in.GetNumImmSources() != 0 ? in.GetImmSourceValue(0) : 0;
    for (unsigned int p = 0; p < parts; ++p)
    {
        // A source with fewer parts than the destination supplies its part 0 for the parts it
        // lacks.
        const unsigned int sourcePart = p < in.GetSourceRegSize(0) ? p : 0;
        // The copy keeps the swizzle reading old values when the destination is the same register:
        // lane 0 may be written before channel 1 selects it.
        const CRegister source = Lanes(in.GetRegSource(0, sourcePart));
        for (unsigned int c = 0; c < kGroup; ++c)
        {
            if (((channels >> c) & 1) == 0 || ((mask >> c) & 1) == 0)
            {
                continue;
            }
            // The swizzle holds two bits per channel, channel 0 lowest: 0xE4 gives each channel
            // its own lane, 0x00 gives lane 0 to all four.
            const uint32_t value = source[(swizzle >> (2 * c)) & 3];
            uint32_t result = value;
            switch (op)
            {
            case GEN4_GSIL_PREDICATED_ADD_IMM:
                // A channel whose predicate is false leaves the switch and the loop body at once,
                // so its destination lane keeps its old value.
                if (!FlagBit(in, 0, c, false))
                {
                    continue;
                }
                result = value + imm;
                break;
            default: // GEN4_GSIL_ADD_IMM_OVERFLOW
                result = value + imm;
                // The unsigned sum wrapped exactly when it is below the operand: 0xFFFFFFFF + 2
                // gives 1, so the flag is set; adding 0 leaves it clear. Channels masked off above
                // keep their flag.
                WriteFlag(in.GetFlagDestination(0), c, result < value);
                break;
            }
            Register(in.GetRegDestination(0, p))[c] = result;
        }
    }
    return true;
}

bool CLIREvaluator::RunSvbWrite(const CGen4LIRInstruction& in)
{
    // With no channel running the write leaves no trace, neither a record nor an entry in
    // m_SvbWrites.
    if (Channels(in) == 0)
    {
        return true;
    }
    if (!Record(in))
    {
        return false;
    }
    const CGen4GSSvbWriteInstruction& svb = static_cast<const CGen4GSSvbWriteInstruction&>(in);
    SSvbWrite write;
    write.control = svb.GetMessageControl();
    // Sources come in pairs, index then data, and the pair's position is its surface number. A
    // last source without a partner is ignored: five sources give surfaces 0 and 1.
    for (unsigned int k = 0; 2 * k + 1 < in.GetNumRegSources(); ++k)
    {
        SSvbEntry entry;
        entry.surface = k;
        // The index is lane 0 as it stands; the swizzle applies to the data alone.
        entry.index = Lanes(in.GetRegSource(2 * k, 0))[0];
        const CRegister data = Lanes(in.GetRegSource(2 * k + 1, 0));
        const uint8_t swizzle = in.GetRegSourceSwizzle(2 * k + 1).m_value;
        // All four components are taken, whichever channels run.
        for (unsigned int c = 0; c < kGroup; ++c)
        {
            entry.data[c] = data[(swizzle >> (2 * c)) & 3];
        }
        write.entries.push_back(entry);
    }
    m_SvbWrites.push_back(write);
    return true;
}

bool CLIREvaluator::RunGeometryDataPort(const CGen4LIRInstruction& in, unsigned int opcode)
{
    if (Channels(in) == 0)
    {
        return true;
    }
    const CGen4GSALUInstruction& gs = static_cast<const CGen4GSALUInstruction&>(in);
    const bool write = opcode == GEN4_GSIL_WRITE_STREAM_BUFFER_INDEX ||
                       opcode == GEN4_GSIL_WRITE_STREAM_OUTPUT_STATISTICS;
    const bool statistics = opcode == GEN4_GSIL_READ_STREAM_OUTPUT_STATISTICS ||
                            opcode == GEN4_GSIL_WRITE_STREAM_OUTPUT_STATISTICS;
    if (write)
    {
        // Checked ahead of Record, so a malformed write fails without being recorded.
        if (in.GetNumRegSources() < 2 || in.GetSourceRegSize(1) < 2)
        {
            return Fail(in, "a data-port write without its data pair");
        }
        if (!Record(in))
        {
            return false;
        }
        const CRegister first = Lanes(in.GetRegSource(1, 0));
        const CRegister second = Lanes(in.GetRegSource(1, 1));
        // The surfaces are updated before the response is cleared below, and from copies, so a
        // response overlaying the data pair does no harm.
        if (statistics)
        {
            for (unsigned int l = 0; l < kGroup; ++l)
            {
                // The pair fills eight dwords: the first register entries 0 to 3, the second 4 to
                // 7, so lane 1 of the second lands in entry 5. The read below uses the same
                // layout.
                m_Statistics[l] = first[l];
                m_Statistics[kGroup + l] = second[l];
            }
        }
        else
        {
            // An index surface is a single dword, so the other lanes of the pair are dropped.
            m_SvbiSurfaces[gs.GetStreamVertexBufferIndex()] = first[0];
        }
        // The response carries nothing the kernel reads.
        for (unsigned int d = 0; d < in.GetNumRegDestinations(); ++d)
        {
            for (unsigned int p = 0; p < in.GetDestinationRegSize(d); ++p)
            {
                Register(in.GetRegDestination(d, p)).fill(0);
            }
        }
        return true;
    }
    if (in.GetNumRegDestinations() == 0 || in.GetDestinationRegSize(0) < 2)
    {
        return Fail(in, "a data-port read without its destination pair");
    }
    // Zeroed because an index read sets lane 0 of the first register only; the rest of the pair
    // then reads as 0.
    CRegister first{};
    CRegister second{};
    if (statistics)
    {
        for (unsigned int l = 0; l < kGroup; ++l)
        {
            first[l] = m_Statistics[l];
            second[l] = m_Statistics[kGroup + l];
        }
    }
    else
    {
        first[0] = StreamBufferIndexSurface(gs.GetStreamVertexBufferIndex());
    }
    // Both registers are replaced whole, whatever the write mask or the running channels, once at
    // least one channel runs.
    Register(in.GetRegDestination(0, 0)) = first;
    Register(in.GetRegDestination(0, 1)) = second;
    return true;
}
} // namespace lirtest
