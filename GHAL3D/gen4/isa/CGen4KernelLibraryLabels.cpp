// CGen4KernelLibraryLabels.cpp: label resolution of a finished kernel: label ids in branch
// jump fields become jump counts, and branches whose distance does not fit the 16-bit field
// become long jumps through the instruction pointer.
//
// A long jump keeps the branch (its condition and pop count) and points it 2 instructions on:
//     <branch> +2          taken: lands on the add
//     jmpi +1              falling through: passes the add
//     add ip, ip, bytes    the real distance, in bytes, which fits 32 bits
// Discovery repeats whole passes until nothing changes, because every long jump adds two
// instructions to the distances it lies between; each pass skips branches already made long,
// so it ends after at most one pass per branch (in practice one or two). The stream is
// patched in place unless a long jump exists; only then is it rebuilt once through a
// temporary stream.
#include "GHAL3D/gen4/isa/CGen4KernelLibrary.h"
#include "GHAL3D/gen4/isa/EUStreamEntry.h"

#include <cstring>

#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"

using namespace G4HDL;

namespace GHAL3D
{
unsigned int g_CompilerForceLongJumpPolicy = 2;

namespace
{
constexpr unsigned int kInstructionSize = sizeof(SEUInstruction);
constexpr uint32_t kJumpMask = 0xFFFF;
constexpr uint32_t kFixUpFlag = 0x80000000u;
// The pop count and everything else above the jump, without the fix-up flag.
constexpr uint32_t kKeptBits = 0x7FFF0000u;
// A long jump inserts two instructions after its branch.
constexpr unsigned int kLongJumpInstructions = 2;
constexpr unsigned int kLongJumpBytes = kLongJumpInstructions * kInstructionSize;

bool IsLabelledBranch(unsigned int opcode)
{
    switch (opcode)
    {
    case EU_OPCODE_JMPI:
    case EU_OPCODE_IF:
    case EU_OPCODE_IFF:
    case EU_OPCODE_ELSE:
    case EU_OPCODE_WHILE:
    case EU_OPCODE_BREAK:
    case EU_OPCODE_CONT:
        return true;
    default:
        return false;
    }
}

// "jmpi (1) ip ip bytes" or "add (1) ip ip bytes", one channel, no mask.
void BuildIpJump(CGen4EUInstructionEncoder_Align1& encoder, EU_OPCODE opcode, int immediate)
{
    encoder.Init();
    encoder.SetOpCode(opcode);
    encoder.SetExecutionSize(1);
    encoder.SetMaskControl(EU_MASK_CONTROL_NOMASK);
    encoder.SetDst(EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_IP, 0, EU_REGISTER_TYPE_D);
    encoder.SetSrc(0, EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_IP, 0,
                   EU_REGISTER_TYPE_D);
    encoder.SetSrcRegion(0, 0, 1, 0);
    encoder.SetSrcImmediate(1, immediate, EU_REGISTER_TYPE_D);
}

bool Append(CKernelLibrary::CKernelStream& stream, const void* bytes, unsigned int size)
{
    if (size == 0)
    {
        return true;
    }
    void* space = stream.GetSpace(size);
    if (space == nullptr)
    {
        return false;
    }
    std::memcpy(space, bytes, size);
    return true;
}
} // namespace

RETVAL CGen4KernelLibrary::ResolveJIPorUIP(unsigned int labelId, unsigned int offset, int& jump)
{
    unsigned int labelOffset = 0;
    if (!FindLabelOffset(labelId, labelOffset))
    {
        jump = 0;
        return 2;
    }
    jump = static_cast<int>((int64_t(labelOffset) - int64_t(offset)) / 16 * 2);
    return 1;
}

RETVAL CGen4KernelLibrary::ResolveLabels(CGen4CodeGeneratorContext* context)
{
    if (!UseLabels())
    {
        return 1;
    }
    CKernelStream* stream = GetOutputStream();
    if (stream == nullptr)
    {
        return 2;
    }
    const unsigned int size = stream->GetUsedSpace();
    const unsigned int end = size - size % kInstructionSize; // whole instructions only
    if (end == 0)
    {
        return 1;
    }
    const bool gen6 = IsGen6Family();
    const int64_t unit = KernelCap(KERNELCAPS_JUMP_UNIT);
    const int64_t minJump = m_KernelCaps.GetInt64(KERNELCAPS_MIN_JUMP);
    const int64_t maxJump = m_KernelCaps.GetInt64(KERNELCAPS_MAX_JUMP);
    RETVAL result = 1;

    // 1. Long-jump discovery.
    unsigned char* base = nullptr;
    bool added = !gen6;
    while (added && Succeeded(result))
    {
        added = false;
        base = static_cast<unsigned char*>(stream->GetLinearAddress());
        if (base == nullptr)
        {
            return 8;
        }
        for (unsigned int o = 0; o < end && Succeeded(result); o += kInstructionSize)
        {
            const unsigned char* instruction = base + o;
            const unsigned int opcode = LoadWord(instruction, 0) & 0x7F;
            const uint32_t d3 = LoadWord(instruction, 3);
            unsigned int target = 0;
            unsigned int listed = 0;
            if (!IsLabelledBranch(opcode))
            {
                continue;
            }
            if (!FindLabelOffset(d3 & kJumpMask, target))
            {
                // A branch to a label that was never recorded has no target: left as it is,
                // it would jump by its label id. The kernel fails before anything changes.
                ApplyStatus2(result);
                break;
            }
            if (m_LongJumpTable.Get(o, listed))
            {
                continue;
            }
            const int64_t t = int64_t(target) + ((d3 & kFixUpFlag) != 0 ? kInstructionSize : 0);
            int64_t n = t / kInstructionSize - int64_t(o / kInstructionSize) -
                        (opcode == EU_OPCODE_JMPI ? 1 : 0);
            // Long jumps between branch and target lengthen the distance.
            const int64_t low = t < int64_t(o) ? t : int64_t(o);
            const int64_t high = t < int64_t(o) ? int64_t(o) : t;
            for (unsigned int e = 0; e < m_LongJumpList.GetSize(); ++e)
            {
                const int64_t at = m_LongJumpList.GetElement(e);
                if (low <= at && at < high)
                {
                    n += t > int64_t(o) ? kLongJumpInstructions : -int64_t(kLongJumpInstructions);
                }
            }
            int64_t scaled = 0;
            bool outOfRange =
                __builtin_mul_overflow(n, unit, &scaled) || scaled < minJump || scaled > maxJump;
            if (g_CompilerForceLongJumpPolicy == 1)
            {
                outOfRange = true;
            }
            else if (g_CompilerForceLongJumpPolicy == 0 && outOfRange)
            {
                ApplyStatus2(result);
                break;
            }
            if (!outOfRange)
            {
                continue;
            }
            const unsigned int position = m_LongJumpList.GetSize();
            if (!m_LongJumpTable.Add(o, position))
            {
                result = 8;
                break;
            }
            if (!m_LongJumpList.SetElement(position, o))
            {
                m_LongJumpTable.Remove(o, listed);
                result = 8;
                break;
            }
            added = true;
        }
    }
    if (!Succeeded(result))
    {
        return result;
    }

    // 2. Labels behind a long jump move by its two instructions. A label on a branch that
    // becomes long stays on that branch.
    if (m_LongJumpList.GetSize() != 0)
    {
        for (unsigned int r = 0; r < m_LabelOffsets.GetSize(); ++r)
        {
            const unsigned int label = m_LabelOffsets.GetElement(r);
            unsigned int moved = label;
            for (unsigned int e = 0; e < m_LongJumpList.GetSize(); ++e)
            {
                if (m_LongJumpList.GetElement(e) < label)
                {
                    moved += kLongJumpBytes;
                }
            }
            m_LabelOffsets.SetElement(r, moved); // within the size: never allocates
        }
    }

    // 3. Rewrite.
    base = static_cast<unsigned char*>(stream->GetLinearAddress());
    if (base == nullptr)
    {
        return 8;
    }
    CKernelStream* rebuilt = nullptr;
    CGen4EUInstructionEncoder_Align1* encoder = nullptr;
    unsigned int copied = 0;   // old bytes already in the rebuilt stream
    unsigned int inserted = 0; // instructions inserted so far
    for (unsigned int o = 0; o < end && Succeeded(result); o += kInstructionSize)
    {
        unsigned char* instruction = base + o;
        const unsigned int opcode = LoadWord(instruction, 0) & 0x7F;
        if (gen6 && opcode != EU_OPCODE_JMPI)
        {
            int jump = 0;
            switch (opcode)
            {
            case 34:
            case 36:
            case 37:
            case 38:
            case 39:
            case 46:
            {
                // The label id in bits 63:48 becomes the distance in 8-byte units.
                const uint32_t d1 = LoadWord(instruction, 1);
                unsigned int labelOffset = 0;
                if (!FindLabelOffset(d1 >> 16, labelOffset))
                {
                    ApplyStatus2(result);
                    break;
                }
                jump = static_cast<int>((int64_t(labelOffset) - o) / 16 * 2);
                StoreWord(instruction, 1, (d1 & 0xFFFF) | (uint32_t(jump) << 16));
                break;
            }
            case 44:
            {
                const uint32_t d3 = LoadWord(instruction, 3);
                result = ResolveJIPorUIP(d3 & 0xFFFF, o, jump);
                if (Succeeded(result))
                {
                    StoreWord(instruction, 3, (d3 & 0xFFFF0000u) | (uint32_t(jump) & 0xFFFF));
                }
                break;
            }
            case 40:
            case 41:
            {
                uint32_t d3 = LoadWord(instruction, 3);
                // A missing first label leaves that field as it is.
                if (Succeeded(ResolveJIPorUIP(d3 & 0xFFFF, o, jump)))
                {
                    d3 = (d3 & 0xFFFF0000u) | (uint32_t(jump) & 0xFFFF);
                }
                result = ResolveJIPorUIP(d3 >> 16, o, jump);
                if (Succeeded(result))
                {
                    d3 = (d3 & 0xFFFF) | (uint32_t(jump) << 16);
                }
                StoreWord(instruction, 3, d3);
                break;
            }
            default:
                break;
            }
            continue;
        }

        const uint32_t d3 = LoadWord(instruction, 3);
        unsigned int labelOffset = 0;
        if (!IsLabelledBranch(opcode))
        {
            continue;
        }
        if (!FindLabelOffset(d3 & kJumpMask, labelOffset))
        {
            // Only a jmpi of families 8 and 9 gets here: the discovery of the other families
            // has already refused the kernel.
            ApplyStatus2(result);
            break;
        }
        const int64_t targetIndex =
            (int64_t(labelOffset) + ((d3 & kFixUpFlag) != 0 ? kInstructionSize : 0)) /
            kInstructionSize;
        const int64_t newIndex = int64_t(o / kInstructionSize) + inserted;
        const int64_t d = targetIndex - newIndex;
        unsigned int listed = 0;
        if (gen6 || !m_LongJumpTable.Get(o, listed))
        {
            const int64_t count = (d - (opcode == EU_OPCODE_JMPI ? 1 : 0)) * unit;
            // jmpi adds its whole immediate to the instruction pointer: its count is
            // sign-extended over the dword (a backward jump must not become a long forward
            // one where no compaction rewrites it). The other branches keep their pop count.
            const uint32_t field = opcode == EU_OPCODE_JMPI && !gen6
                                       ? uint32_t(int32_t(int16_t(uint16_t(count & kJumpMask))))
                                       : (d3 & kKeptBits) | (uint32_t(count) & kJumpMask);
            StoreWord(instruction, 3, field);
            continue;
        }

        // A long jump: the bytes since the last one, the branch pointed at the add, the skip
        // and the add.
        if (rebuilt == nullptr)
        {
            rebuilt = new CKernelStream();
            if (rebuilt == nullptr)
            {
                result = 8;
                break;
            }
            rebuilt->Acquire();
            result = CGen4EUInstructionEncoder_Align1::Create(Platform(), encoder);
            if (!Succeeded(result))
            {
                break;
            }
        }
        SEUInstruction branch;
        std::memcpy(&branch, instruction, sizeof(branch));
        const int64_t toAdd = (opcode == EU_OPCODE_JMPI ? 1 : 2) * unit;
        branch.DW[3] = (d3 & kKeptBits) | (uint32_t(toAdd) & kJumpMask);
        if (!Append(*rebuilt, base + copied, o - copied) ||
            !Append(*rebuilt, &branch, kInstructionSize))
        {
            result = 8;
            break;
        }
        BuildIpJump(*encoder, EU_OPCODE_JMPI, static_cast<int>(unit));
        const unsigned int skipIndex = rebuilt->GetUsedSpace() / kInstructionSize;
        if (!Append(*rebuilt, encoder->GetInstructionPointer(), kInstructionSize))
        {
            result = 8;
            break;
        }
        if (context != nullptr)
        {
            context->UpdateBBBoundaries(skipIndex);
        }
        BuildIpJump(*encoder, EU_OPCODE_ADD, static_cast<int>((d - 2) * kInstructionSize));
        if (!Append(*rebuilt, encoder->GetInstructionPointer(), kInstructionSize))
        {
            result = 8;
            break;
        }
        if (context != nullptr)
        {
            context->UpdateBBBoundaries(skipIndex + 1);
        }
        inserted += kLongJumpInstructions;
        m_InstructionCount += kLongJumpInstructions;
        copied = o + kInstructionSize;
    }

    // 4. The rebuilt stream replaces the old contents. Its bytes are taken in one piece
    // before the output grows, so a failure leaves the output's size as it was.
    if (rebuilt != nullptr && Succeeded(result))
    {
        if (!Append(*rebuilt, base + copied, size - copied))
        {
            result = 8;
        }
        else if (rebuilt->GetUsedSpace() < size)
        {
            ApplyStatus2(result);
        }
        else
        {
            const unsigned int grown = rebuilt->GetUsedSpace() - size;
            const unsigned char* bytes =
                static_cast<const unsigned char*>(rebuilt->GetLinearAddress());
            void* tail = bytes != nullptr ? stream->GetSpace(grown) : nullptr;
            if (tail == nullptr)
            {
                result = 8;
            }
            else
            {
                // The old contents stay one block at base; the growth is a block of its own.
                std::memcpy(base, bytes, size);
                std::memcpy(tail, bytes + size, grown);
            }
        }
    }
    CGen4EUInstructionEncoder_Align1::Delete(encoder);
    if (rebuilt != nullptr)
    {
        rebuilt->Release();
    }
    return result;
}
} // namespace GHAL3D
