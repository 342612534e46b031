// CGen4StateProcessorStreamConstants.cpp: the constant block the command streamer loads into
// the URB for every unit, with its staged copies of constants that rarely change.
#include <cstddef>
#include <cstring>

#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"
#include "GHAL3D/gen4/state/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/CGen4StateProcessorStream.h"
#include "GHAL3D/gen4/state/CStateProcessorCache.h"
#include "GHAL3D/gen4/state/Gen4StateFields.h"
#include "tSTD/MemCopy.h"

namespace GHAL3D
{
namespace
{
// The constant-dirty bit of the bind-pipeline flags of unit u is bit 49 + u (VS, GS, CLIP,
// SF, WM).
constexpr unsigned int kConstantDirtyBit = 49;
// One index selects a unit's kernel, byte count, staging buffer, draw counters and dirty bit, so
// every per-unit array must keep this same order.
constexpr unsigned int kConstantUnits = 5;
// A constant register is four floats.
constexpr unsigned int kRegisterBytes = 16;

// The bytes a kernel reads: its constant read length in 32-byte rows.
unsigned int ConstantBytes(const CGen4KernelProgram* kernel)
{
    // A missing kernel reads nothing and takes no room in the block. A read length of 3 rows gives
    // 96 bytes.
    return kernel != nullptr ? kernel->GetConstantURBEntryReadLength() *
                                   CGen4StateProcessorStream::kConstantRowBytes
                             : 0;
}
} // namespace

// Copies as much as the kernel reads, not as much as the API block holds. The pointer moves on by
// that full length in every case, in step with the size the caller reserved.
RETVAL CGen4StateProcessorStream::CopyConstantRegisters(size_t registersField,
                                                        const CGen4KernelProgram* kernel,
                                                        unsigned char*& pointer)
{
    SGen4StateProcessorContext* context = CurrentContext();
    const unsigned int bytes = ConstantBytes(kernel);
    if (context != nullptr && bytes != 0)
    {
        // The registers stand in the byte-packed API block; they are copied as bytes.
        const void* registers = ApiBlockMember(*context, registersField);
        const unsigned int kept = kGen4ShaderConstantRegisterCount * kRegisterBytes;
        std::memcpy(pointer, registers, bytes < kept ? bytes : kept);
        // A kernel may read more than the API block keeps. The rest is zeroed, so the copy never
        // runs past the register array and the kernel finds no leftover bytes of the stream.
        if (bytes > kept)
        {
            std::memset(pointer + kept, 0, bytes - kept);
        }
    }
    pointer += bytes;
    return RETVAL_SUCCESS;
}

RETVAL CGen4StateProcessorStream::CopyVertexShaderConstantBufferData(unsigned char*& pointer)
{
    const CStateProcessorCache* cache = StateProcessorCache();
    // Without a cache the kernel is null, which makes the length 0: nothing is copied and the
    // pointer stays where it is.
    return CopyConstantRegisters(offsetof(SGen4ApiState, VertexShaderConstantRegisters),
                                 cache != nullptr ? cache->VertexShaderKernelProgram() : nullptr,
                                 pointer);
}

RETVAL CGen4StateProcessorStream::CopyGeometryShaderConstantBufferData(unsigned char*& pointer)
{
    const CStateProcessorCache* cache = StateProcessorCache();
    return CopyConstantRegisters(offsetof(SGen4ApiState, GeometryShaderConstantRegisters),
                                 cache != nullptr ? cache->GeometryShaderKernelProgram() : nullptr,
                                 pointer);
}

RETVAL CGen4StateProcessorStream::CopyPixelShaderConstantBufferData(unsigned char*& pointer)
{
    const CStateProcessorCache* cache = StateProcessorCache();
    return CopyConstantRegisters(offsetof(SGen4ApiState, PixelShaderConstantRegisters),
                                 cache != nullptr ? cache->PixelShaderKernelProgram() : nullptr,
                                 pointer);
}

RETVAL CGen4StateProcessorStream::CopyClipperConstantBufferData(unsigned char*& pointer)
{
    const CStateProcessorCache* cache = StateProcessorCache();
    const unsigned int bytes =
        ConstantBytes(cache != nullptr ? cache->ClipperKernelProgram() : nullptr);
    // The clipper takes no values from the API block; its rows are reserved and cleared.
    std::memset(pointer, 0, bytes);
    pointer += bytes;
    return RETVAL_SUCCESS;
}

RETVAL CGen4StateProcessorStream::CopySetupConstantBufferData(unsigned char*& pointer)
{
    const CStateProcessorCache* cache = StateProcessorCache();
    const CGen4KernelProgram* kernel = cache != nullptr ? cache->SetupKernelProgram() : nullptr;
    SGen4StateProcessorContext* context = CurrentContext();
    const unsigned int bytes = ConstantBytes(kernel);
    // Clearing first gives every row a defined value, since at most the first one is filled below.
    std::memset(pointer, 0, bytes);
    // The two colours are 16 bytes each and together fill row 0, so they are written only when the
    // kernel reads at least one row and bit 0 of its read mask asks for it. A nonzero length also
    // proves that kernel is not null.
    if (context != nullptr && bytes >= kConstantRowBytes &&
        (kernel->GetConstantURBEntryReadMask() & 1u) != 0)
    {
        std::memcpy(pointer, ApiBlockMember(*context, offsetof(SGen4ApiState, DefaultPrimaryColor)),
                    kRegisterBytes);
        std::memcpy(pointer + kRegisterBytes,
                    ApiBlockMember(*context, offsetof(SGen4ApiState, DefaultSecondaryColor)),
                    kRegisterBytes);
    }
    pointer += bytes;
    return RETVAL_SUCCESS;
}

// Writes one unit's constants either straight into the stream or by way of a staging buffer that
// outlives the draw. In both cases pointer advances by exactly bytes, even when the copy fails,
// and the copy's result is returned.
template <class Copy>
RETVAL CGen4StateProcessorStream::WriteUnitConstants(unsigned int unit, unsigned int bytes,
                                                     bool dirty, unsigned char*& pointer, Copy copy)
{
    // The current draw is counted before the choice is made. If the first draw is dirty and the
    // next two are clean, the tests are 1 > 2, 2 > 2 and 3 > 2, so staging starts with the third.
    ++m_ConstantDraws[unit];
    if (dirty)
    {
        ++m_ConstantDirtyDraws[unit];
    }
    CDataBuffer* staging = m_pStaging[unit];
    RETVAL result = RETVAL_SUCCESS;
    // Constants that changed on fewer than half of the draws are staged, when they fit.
    const bool staged = m_ConstantDraws[unit] > 2 * m_ConstantDirtyDraws[unit] &&
                        staging != nullptr && bytes <= staging->GetSize();
    if (staged)
    {
        // The used size also tells whether the staged copy is valid. It differs from bytes after
        // the buffer was emptied or when another kernel reads a different length, and the
        // constants are then gathered again even though they are not dirty.
        if (dirty || staging->GetUsedSpace() != bytes)
        {
            staging->PutAllSpace();
            unsigned char* copyTo = static_cast<unsigned char*>(staging->GetSpace(bytes));
            result = copy(copyTo);
        }
        if (bytes != 0)
        {
            tSTD::FastMemCopyWC(pointer, staging->GetLinearAddress(), bytes);
        }
    }
    else
    {
        // A direct write bypasses the staged copy, which may now be out of date. Emptying it
        // forces a refill on the next staged draw that has constants.
        if (staging != nullptr)
        {
            staging->PutAllSpace();
        }
        // The copy functions advance the pointer they are given. A separate cursor keeps pointer
        // from moving twice, as it is advanced once below for both paths.
        unsigned char* copyTo = pointer;
        result = copy(copyTo);
    }
    pointer += bytes;
    // Restarting both counters lets the choice follow recent draws instead of the whole past.
    // After a restart, a clean first draw is staged at once, because 1 > 0.
    if (m_ConstantDraws[unit] > kConstantCounterWindow)
    {
        m_ConstantDraws[unit] = 0;
        m_ConstantDirtyDraws[unit] = 0;
    }
    return result;
}

// Sizes the constants of all units, reserves one block for them, writes them one after another and
// only then points the command at the block. Without a context it answers RETVAL_UNSUPPORTED and
// changes nothing.
RETVAL CGen4StateProcessorStream::GetCommandStreamerUnitState()
{
    SGen4StateProcessorContext* context = CurrentContext();
    if (context == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    CStateProcessorCache* cache = StateProcessorCache();
    const CGen4KernelProgram* kernels[kConstantUnits] = {};
    if (cache != nullptr)
    {
        kernels[0] = cache->VertexShaderKernelProgram();
        kernels[1] = cache->GeometryShaderKernelProgram();
        kernels[2] = cache->ClipperKernelProgram();
        kernels[3] = cache->SetupKernelProgram();
        kernels[4] = cache->PixelShaderKernelProgram();
    }
    unsigned int bytes[kConstantUnits] = {};
    // The sum is kept in 64 bits so that it cannot wrap before it is compared with the 32-bit
    // limit below.
    uint64_t total = 0;
    for (unsigned int unit = 0; unit < kConstantUnits; ++unit)
    {
        bytes[unit] = ConstantBytes(kernels[unit]);
        total += bytes[unit];
    }
    const G4HDL::S3DHardwareCapabilities& caps = m_pGen4->HwCaps();
    if (total == 0)
    {
        m_pGen4->SetConstantBufferEnable(false);
        // One alignment unit of length encodes as 0: the pointer dword becomes 0.
        m_pGen4->SetConstantBufferPointer(nullptr,
                                          caps.GetWord(G4HDL::HWCAPS_CONSTANT_BUFFER_ALIGNMENT));
        // With no constants to load, the command streamer gets only the minimum URB entries of the
        // hardware record, not the allocation stored in the context.
        m_pGen4->SetCommandStreamerURBEntryInfo(caps.GetWord(G4HDL::HWCAPS_MIN_CS_URB_ENTRIES),
                                                caps.GetWord(G4HDL::HWCAPS_MIN_CS_URB_ENTRY_SIZE));
        // Clearing inUse allows the heap-full path of a later call to hand the block back.
        m_General.inUse = false;
        return RETVAL_SUCCESS;
    }

    unsigned char* cpu = nullptr;
    unsigned char* offset = nullptr;
    // A total beyond 32 bits is refused before the cast could cut it. On success cpu is where the
    // constants are written and offset is what the command receives.
    RETVAL result = total > 0xFFFFFFFFu
                        ? RETVAL_UNSUPPORTED
                        : GetGeneralStateStreamSpace(GENERAL_STATE_STREAM_TYPE_0,
                                                     static_cast<unsigned int>(total), cpu, offset);
    if (Succeeded(result))
    {
        const uint64_t bindFlags = context->Gen4.BindPipelineDirtyFlags;
        // Unit 3, the setup unit, is tested at bit 52.
        const auto dirty = [bindFlags](unsigned int unit)
        { return (bindFlags >> (kConstantDirtyBit + unit) & 1u) != 0; };
        unsigned char* pointer = cpu;
        // The units are packed without gaps in index order. Lengths of 64, 0, 0, 32 and 96 bytes
        // place them at 0, 64, 64, 64 and 96, for a total of 192. A unit of 0 bytes is still
        // counted as a draw.
        result = WriteUnitConstants(0, bytes[0], dirty(0), pointer,
                                    [this](unsigned char*& p)
                                    { return CopyVertexShaderConstantBufferData(p); });
        // The first failure skips the remaining units, and result keeps its code.
        if (Succeeded(result))
        {
            result = WriteUnitConstants(1, bytes[1], dirty(1), pointer,
                                        [this](unsigned char*& p)
                                        { return CopyGeometryShaderConstantBufferData(p); });
        }
        if (Succeeded(result))
        {
            result = WriteUnitConstants(2, bytes[2], dirty(2), pointer,
                                        [this](unsigned char*& p)
                                        { return CopyClipperConstantBufferData(p); });
        }
        if (Succeeded(result))
        {
            result = WriteUnitConstants(3, bytes[3], dirty(3), pointer,
                                        [this](unsigned char*& p)
                                        { return CopySetupConstantBufferData(p); });
        }
        if (Succeeded(result))
        {
            result = WriteUnitConstants(4, bytes[4], dirty(4), pointer,
                                        [this](unsigned char*& p)
                                        { return CopyPixelShaderConstantBufferData(p); });
        }
    }
    // The command is changed only once every unit has been written, so after a failure it does not
    // point at a half-filled block.
    if (Succeeded(result))
    {
        m_pGen4->SetConstantBufferEnable(true);
        m_pGen4->SetConstantBufferPointer(offset, static_cast<unsigned int>(total));
        m_pGen4->SetCommandStreamerURBEntryInfo(
            context->Gen4.URBAllocation[GEN4_URB_UNIT_CS][GEN4_URB_ALLOCATION_ENTRIES],
            context->Gen4.URBAllocation[GEN4_URB_UNIT_CS][GEN4_URB_ALLOCATION_ENTRY_SIZE]);
        m_General.inUse = true;
    }
    // The heap-full code is tested as a bit, so it is found even when other bits are set. This
    // path only makes room and does not try again; the failure is still returned to the caller.
    if ((result & RETVAL_HEAP_FULL) != 0)
    {
        // The block is given up only while no constant-buffer command refers to it; inUse stays
        // true from the last successful call until a draw without constants.
        if (!m_General.inUse && m_General.block != nullptr)
        {
            HandBack(m_General.block);
        }
        if (cache != nullptr)
        {
            // Dropping the least recently used pipeline is the second way to free space, and it is
            // taken whether or not a block was handed back.
            cache->FreeLeastRecentlyUsedPipeline();
        }
    }
    return result;
}
} // namespace GHAL3D
