// LIREvaluatorGeometryBuffering.cpp: the geometry thread's FF_SYNC message, the indexed moves
// of its run-time vertex buffer and the test of its run-time cut set (see LIREvaluator.h).
#include "GHAL3D/gen4/lir/instructions/CGen4GSDataContainerInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSURBInstruction.h"
#include "support/lir/LIREvaluator.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
constexpr unsigned int kVec4Lanes = 4;
constexpr unsigned int kRegisterBytes = 16;
// 128 bytes, so RunBitSet can test bits 0 to 1023.
constexpr unsigned int kBitSetBytes = 8 * kRegisterBytes;
} // namespace

// Tells which instructions RunGeometryBuffering may be given. The two must agree: that function
// looks at the class of a URB message and not at its opcode, so it takes each one for an FF_SYNC.
bool CLIREvaluator::IsGeometryBuffering(const CGen4LIRInstruction& in)
{
    if (const auto* urb = dynamic_cast<const CGen4GSURBInstruction*>(&in))
    {
        return urb->GetOpcode() == GEN4_GSIL_FF_SYNC;
    }
    // The bit set's write (17) is not run here.
    const auto* container = dynamic_cast<const CGen4GSDataContainerInstruction*>(&in);
    return container != nullptr && container->GetOpcode() != GEN4_GSIL_SETBITSET;
}

bool CLIREvaluator::RunGeometryBuffering(const CGen4LIRInstruction& in)
{
    if (dynamic_cast<const CGen4GSURBInstruction*>(&in) != nullptr)
    {
        return RunFFSync(in);
    }
    // The cast is unchecked and relies on IsGeometryBuffering having accepted the instruction.
    switch (static_cast<const CGen4GSDataContainerInstruction&>(in).GetOpcode())
    {
    case GEN4_GSIL_STOREOUTPUTDATA:
        return RunOutputData(in, true);
    case GEN4_GSIL_LOADOUTPUTDATA:
        return RunOutputData(in, false);
    case GEN4_GSIL_GETBITSET:
        return RunBitSet(in);
    default:
        return Fail(in, "a data container instruction it does not know");
    }
}

// The response comes from m_FFSyncHandle and m_FFSyncIndices, so whoever sets those members
// decides what the thread sees.
bool CLIREvaluator::RunFFSync(const CGen4LIRInstruction& in)
{
    if (Channels(in) == 0)
    {
        return true;
    }
    // The counts are exact: a source beyond the header pair, even an appended predicate source, is
    // refused.
    if (in.GetNumRegSources() != 1 || in.GetSourceRegSize(0) != 2 ||
        in.GetNumRegDestinations() != 1 || in.GetDestinationRegSize(0) != 2)
    {
        return Fail(in, "an FF_SYNC without its header and response pairs");
    }
    if (!Record(in))
    {
        return false;
    }
    SFFSync sync;
    for (unsigned int d = 0; d < 8; ++d)
    {
        // The header is read in full before the response is written, as both may use the same
        // registers. Dword 6 is part 1, lane 2.
        sync.header[d] = Lane(in.GetRegSource(0, d / kVec4Lanes), d % kVec4Lanes);
    }
    sync.allocate = static_cast<const CGen4GSURBInstruction&>(in).GetAllocate();
    m_FFSyncs.push_back(sync);
    CRegister& first = Register(in.GetRegDestination(0, 0));
    CRegister& second = Register(in.GetRegDestination(0, 1));
    // The handle and the first three indices fill the first register; the fourth index takes lane
    // 0 of the second, whose other lanes keep their values.
    first[0] = m_FFSyncHandle;
    for (unsigned int i = 0; i < 3; ++i)
    {
        first[1 + i] = m_FFSyncIndices[i];
    }
    second[0] = m_FFSyncIndices[3];
    return true;
}

// A store has the value in source 0, the byte offset in source 1 and the block in source 2; a load
// has the block in source 0 and the offset in source 1. Neither looks at single channels: if one
// of the low four runs, the whole register moves.
bool CLIREvaluator::RunOutputData(const CGen4LIRInstruction& in, bool store)
{
    if ((Channels(in) & 0xF) == 0)
    {
        return true;
    }
    const unsigned int block = store ? 2 : 0;
    if (in.GetNumRegSources() < (store ? 3u : 2u) || in.GetNumImmSources() == 0 ||
        (!store && in.GetNumRegDestinations() == 0))
    {
        return Fail(in, "an indexed move without its operands");
    }
    const uint32_t bytes = Lane(in.GetRegSource(1, 0), 0);
    if (bytes % kRegisterBytes != 0)
    {
        return Fail(in, "an indexed move at an offset inside a register");
    }
    // Offset 48 with immediate 2 is element 5. The sum is 64 bits wide so that it cannot wrap:
    // 0x0FFFFFFF + 0xF0000001 would be 0 in 32 bits and pass the check below.
    const uint64_t element = uint64_t(bytes / kRegisterBytes) + in.GetImmSourceValue(0);
    if (element >= in.GetSourceRegSize(block))
    {
        return Fail(in, "an indexed move past its block");
    }
    // The element picks an operand of the block, so the block's registers need not be numbered in
    // a row.
    const unsigned int slot = in.GetRegSource(block, static_cast<unsigned int>(element));
    if (store)
    {
        Register(slot) = Lanes(in.GetRegSource(0, 0));
    }
    else
    {
        Register(in.GetRegDestination(0, 0)) = Lanes(slot);
    }
    return true;
}

// Finds the byte of the set that holds the bit, masks it and writes the result to the lanes that
// both run and are in the write mask.
bool CLIREvaluator::RunBitSet(const CGen4LIRInstruction& in)
{
    const uint32_t channels = Channels(in);
    if ((channels & 0xF) == 0)
    {
        return true;
    }
    if (in.GetNumRegSources() != 3 || in.GetSourceRegSize(1) != 8 ||
        in.GetNumRegDestinations() != 1)
    {
        return Fail(in, "a bit-set instruction without its operands");
    }
    // The low two swizzle bits pick the lane that holds the index.
    const unsigned int selector = in.GetRegSourceSwizzle(0).m_value & 3;
    const uint32_t v = Lane(in.GetRegSource(0, 0), selector);
    if (v / 8 >= kBitSetBytes)
    {
        return Fail(in, "a bit past the bit set");
    }
    // Index 300 is byte 37: register 2, lane 1, shift 8.
    const unsigned int byte = v / 8;
    const unsigned int reg = byte / kRegisterBytes;
    const unsigned int lane = (byte % kRegisterBytes) / 4;
    const unsigned int shift = 8 * (byte % 4);
    // The test: byte v mod 8 of the bit-position pair (lanes 0 and 1 of source 2).
    const unsigned int position = v % 8;
    // Index 300 has position 4, so its mask is the lowest byte of lane 1.
    const uint32_t positions = Lane(in.GetRegSource(2, 0), position / 4);
    const uint32_t mask = (positions >> (8 * (position % 4))) & 0xFFu;
    // The result is the masked byte, not 0 or 1: byte 0x30 under mask 0x10 gives 0x10. A program
    // should therefore test it against zero. It is worked out before the loop, so the destination
    // may be one of the sources.
    const uint32_t value = ((Lane(in.GetRegSource(1, reg), lane) >> shift) & 0xFFu) & mask;
    const uint32_t write = in.GetRegDestinationWriteMask(0).m_value;
    for (unsigned int c = 0; c < kVec4Lanes; ++c)
    {
        if (((channels >> c) & 1) != 0 && ((write >> c) & 1) != 0)
        {
            Register(in.GetRegDestination(0, 0))[c] = value;
        }
    }
    return true;
}
} // namespace lirtest
