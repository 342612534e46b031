// CGen4PrivateStateProcessorUnitState.cpp: the setters of the vertex-shader, strips-and-fans,
// windower and colour-calculator unit records, the system-routine requests, and the
// pipelined-pointer, constant-buffer and command-streamer URB commands.
#include <cstring>

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4UnitStateEncoding.h"

namespace GHAL3D
{
namespace
{
// Bits 31:6 hold a kernel or a constant-buffer offset, 31:10 a scratch offset, 31:5 a sampler,
// viewport or unit-record offset.
constexpr unsigned int kKernelPointerLow = 6;
constexpr unsigned int kScratchPointerLow = 10;
constexpr unsigned int kStatePointerLow = 5;
constexpr unsigned int kColorCalculatorPointerLow = 6;
constexpr unsigned int kConstantBufferPointerLow = 6;

void StoreFlag(uint32_t& dword, unsigned int bit, bool value)
{
    dword = WithBitField(dword, bit, bit, value ? 1u : 0u);
}

// The windower's kernel slots: kernel 0 in DW0, kernels 1 to 3 in DW8 to DW10 (family 7).
constexpr unsigned int kWindowerKernelSlotDwords[] = {0, 8, 9, 10};
} // namespace

G4HDL::S3DStateContext* CGen4PrivateStateProcessor::CurrentHardwareImages() const
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    return context != nullptr ? &context->Hardware : nullptr;
}

// ----- vertex shader -----

void CGen4PrivateStateProcessor::SetVertexShaderKernelPointer(const void* offset)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t* dw = hw->VertexShaderUnit.DW;
        if (StorePointer(dw[0], kKernelPointerLow, offset,
                         m_HwCaps.Kernel.GetWord(G4HDL::KERNELCAPS_KERNEL_ALIGNMENT)))
        {
            StoreFlag(dw[6], 0, offset != nullptr);
        }
    }
}

void CGen4PrivateStateProcessor::SetVertexShaderBindingTableEntryCount(unsigned int count)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->VertexShaderUnit.DW[1];
        dw = WithBitField(dw, 25, 18, EncodeBindingTableEntryCount(count));
    }
}

void CGen4PrivateStateProcessor::SetVertexShaderScratchSpacePointer(const void* offset)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StorePointer(hw->VertexShaderUnit.DW[2], kScratchPointerLow, offset,
                     m_HwCaps.GetWord(G4HDL::HWCAPS_SCRATCH_SPACE_ALIGNMENT));
    }
}

void CGen4PrivateStateProcessor::SetVertexShaderScratchSpacePerThread(unsigned int bytes)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->VertexShaderUnit.DW[2];
        dw = WithBitField(dw, 3, 0, ScratchSpaceCode(bytes));
    }
}

void CGen4PrivateStateProcessor::SetVertexShaderURBEntryInfo(unsigned int entries,
                                                             unsigned int size)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->VertexShaderUnit.DW[4];
        dw = WithBitField(dw, 17, 11, entries);
        dw = WithBitField(dw, 23, 19, size - 1);
    }
}

void CGen4PrivateStateProcessor::SetVertexShaderSamplerStatePointer(const void* offset)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StorePointer(hw->VertexShaderUnit.DW[5], kStatePointerLow, offset,
                     m_HwCaps.GetWord(G4HDL::HWCAPS_SAMPLER_STATE_ALIGNMENT));
    }
}

void CGen4PrivateStateProcessor::SetVertexShaderSamplerCount(unsigned int count)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->VertexShaderUnit.DW[5];
        dw = WithBitField(dw, 2, 0, EncodeSamplerCount(count));
    }
}

void CGen4PrivateStateProcessor::SetVertexShaderVertexCacheEnable(bool enable)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreFlag(hw->VertexShaderUnit.DW[6], 1, !enable);
    }
}

void CGen4PrivateStateProcessor::SetVertexShaderStackOverflow(bool overflow)
{
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        context->Gen4.SystemRoutineRequests[GEN4_SYSTEM_ROUTINE_REQUEST_VERTEX_SHADER] = overflow;
    }
}

void CGen4PrivateStateProcessor::SetGeometryShaderStackOverflow(bool overflow)
{
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        context->Gen4.SystemRoutineRequests[GEN4_SYSTEM_ROUTINE_REQUEST_GEOMETRY_SHADER] = overflow;
    }
}

// ----- strips and fans -----

void CGen4PrivateStateProcessor::SetStripsFansKernelPointer(const void* offset)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StorePointer(hw->StripsFansUnit.DW[0], kKernelPointerLow, offset,
                     m_HwCaps.Kernel.GetWord(G4HDL::KERNELCAPS_KERNEL_ALIGNMENT));
    }
}

void CGen4PrivateStateProcessor::SetStripsFansGRFRegisterCount(unsigned int count)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->StripsFansUnit.DW[0];
        dw = WithBitField(dw, 3, 1, RegisterBlocks(count));
    }
}

void CGen4PrivateStateProcessor::SetStripsFansSingleProgramFlow(bool enable)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreFlag(hw->StripsFansUnit.DW[1], 31, enable);
    }
}

void CGen4PrivateStateProcessor::SetStripsFansBindingTableEntryCount(unsigned int count)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->StripsFansUnit.DW[1];
        dw = WithBitField(dw, 25, 18, EncodeBindingTableEntryCount(count));
    }
}

void CGen4PrivateStateProcessor::SetStripsFansScratchSpacePointer(const void* offset)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StorePointer(hw->StripsFansUnit.DW[2], kScratchPointerLow, offset,
                     m_HwCaps.GetWord(G4HDL::HWCAPS_SCRATCH_SPACE_ALIGNMENT));
    }
}

void CGen4PrivateStateProcessor::SetStripsFansScratchSpacePerThread(unsigned int bytes)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->StripsFansUnit.DW[2];
        dw = WithBitField(dw, 3, 0, ScratchSpaceCode(bytes));
    }
}

void CGen4PrivateStateProcessor::SetStripsFansConstantURBEntryReadLocation(unsigned int offset,
                                                                           unsigned int length)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->StripsFansUnit.DW[3];
        dw = WithBitField(dw, 30, 25, length);
        dw = WithBitField(dw, 23, 18, offset);
    }
}

void CGen4PrivateStateProcessor::SetStripsFansVertexURBEntryReadLocation(unsigned int offset,
                                                                         unsigned int length)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->StripsFansUnit.DW[3];
        dw = WithBitField(dw, 16, 11, length);
        dw = WithBitField(dw, 9, 4, offset);
    }
}

void CGen4PrivateStateProcessor::SetStripsFansURBPayloadStartRegister(unsigned int reg)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->StripsFansUnit.DW[3];
        dw = WithBitField(dw, 3, 0, reg);
    }
}

void CGen4PrivateStateProcessor::SetStripsFansMaximumThreads(unsigned int threads)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->StripsFansUnit.DW[4];
        dw = WithBitField(dw, 30, 25, threads - 1);
    }
}

void CGen4PrivateStateProcessor::SetStripsFansURBEntryInfo(unsigned int entries, unsigned int size)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->StripsFansUnit.DW[4];
        dw = WithBitField(dw, 18, 11, entries);
        dw = WithBitField(dw, 24, 19, size - 1);
    }
}

void CGen4PrivateStateProcessor::SetStripsFansStatisticsEnable(bool enable)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreFlag(hw->StripsFansUnit.DW[4], 10, enable);
    }
}

void CGen4PrivateStateProcessor::SetStripsFansViewportStatePointer(const void* offset)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StorePointer(hw->StripsFansUnit.DW[5], kStatePointerLow, offset,
                     m_HwCaps.GetWord(G4HDL::HWCAPS_VIEWPORT_STATE_ALIGNMENT));
    }
}

// ----- windower -----

void CGen4PrivateStateProcessor::SetWindowerKernelPointer(unsigned int, const void* offset)
{
    WriteWindowerKernelPointer(0, offset);
}

void CGen4PrivateStateProcessor::SetWindowerGRFRegisterCount(unsigned int, unsigned int count)
{
    WriteWindowerGRFRegisterCount(0, count);
}

bool CGen4PrivateStateProcessor::WriteWindowerKernelPointer(unsigned int kernel, const void* offset)
{
    G4HDL::S3DStateContext* hw = CurrentHardwareImages();
    const uint32_t alignment = m_HwCaps.Kernel.GetWord(G4HDL::KERNELCAPS_KERNEL_ALIGNMENT);
    const uintptr_t value = reinterpret_cast<uintptr_t>(offset);
    if (hw == nullptr || kernel >= sizeof(kWindowerKernelSlotDwords) / sizeof(unsigned int) ||
        alignment == 0 || value > 0xFFFFFFFFu)
    {
        return false;
    }
    // The windower's kernels start where the kernel cache placed them; no remainder test.
    uint32_t& dw = hw->WindowerUnit.DW[kWindowerKernelSlotDwords[kernel]];
    dw = WithBitField(dw, 31, kKernelPointerLow, static_cast<uint32_t>(value / alignment));
    return true;
}

bool CGen4PrivateStateProcessor::WriteWindowerGRFRegisterCount(unsigned int kernel,
                                                               unsigned int count)
{
    G4HDL::S3DStateContext* hw = CurrentHardwareImages();
    if (hw == nullptr || kernel >= sizeof(kWindowerKernelSlotDwords) / sizeof(unsigned int))
    {
        return false;
    }
    uint32_t& dw = hw->WindowerUnit.DW[kWindowerKernelSlotDwords[kernel]];
    dw = WithBitField(dw, 3, 1, RegisterBlocks(count));
    return true;
}

void CGen4PrivateStateProcessor::SetWindowerBindingTableEntryCount(unsigned int count)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->WindowerUnit.DW[1];
        dw = WithBitField(dw, 25, 18, EncodeBindingTableEntryCount(count));
    }
}

void CGen4PrivateStateProcessor::SetWindowerDepthCoefficientURBReadOffset(unsigned int offset)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->WindowerUnit.DW[1];
        dw = WithBitField(dw, 13, 8, offset);
    }
}

void CGen4PrivateStateProcessor::SetWindowerSoftwareExceptionEnable(bool enable)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreFlag(hw->WindowerUnit.DW[1], 1, enable);
    }
}

void CGen4PrivateStateProcessor::SetWindowerScratchSpacePointer(const void* offset)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StorePointer(hw->WindowerUnit.DW[2], kScratchPointerLow, offset,
                     m_HwCaps.GetWord(G4HDL::HWCAPS_SCRATCH_SPACE_ALIGNMENT));
    }
}

void CGen4PrivateStateProcessor::SetWindowerScratchSpacePerThread(unsigned int bytes)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->WindowerUnit.DW[2];
        dw = WithBitField(dw, 3, 0, ScratchSpaceCode(bytes));
    }
}

void CGen4PrivateStateProcessor::SetWindowerConstantURBEntryReadLocation(unsigned int offset,
                                                                         unsigned int length)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->WindowerUnit.DW[3];
        dw = WithBitField(dw, 30, 25, length);
        dw = WithBitField(dw, 23, 18, offset);
    }
}

void CGen4PrivateStateProcessor::SetWindowerSetupURBEntryReadLocation(unsigned int offset,
                                                                      unsigned int length)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->WindowerUnit.DW[3];
        dw = WithBitField(dw, 17, 11, length);
        dw = WithBitField(dw, 9, 4, offset);
    }
}

void CGen4PrivateStateProcessor::SetWindowerURBPayloadStartRegister(unsigned int reg)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->WindowerUnit.DW[3];
        dw = WithBitField(dw, 3, 0, reg);
    }
}

void CGen4PrivateStateProcessor::SetWindowerSamplerStatePointer(const void* offset)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StorePointer(hw->WindowerUnit.DW[4], kStatePointerLow, offset,
                     m_HwCaps.GetWord(G4HDL::HWCAPS_SAMPLER_STATE_ALIGNMENT));
    }
}

void CGen4PrivateStateProcessor::SetWindowerSamplerCount(unsigned int count)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->WindowerUnit.DW[4];
        dw = WithBitField(dw, 4, 2, EncodeSamplerCount(count));
    }
}

void CGen4PrivateStateProcessor::SetWindowerStatisticsEnable(bool enable)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreFlag(hw->WindowerUnit.DW[4], 0, enable);
    }
}

void CGen4PrivateStateProcessor::SetWindowerMaximumThreads(unsigned int threads)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->WindowerUnit.DW[5];
        dw = WithBitField(dw, 31, 25, threads - 1);
    }
}

void CGen4PrivateStateProcessor::SetWindowerKernelKillsPixel(bool kills)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreFlag(hw->WindowerUnit.DW[5], 22, kills);
    }
}

void CGen4PrivateStateProcessor::SetWindowerKernelComputesDepth(bool computes)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreFlag(hw->WindowerUnit.DW[5], 21, computes);
    }
}

void CGen4PrivateStateProcessor::SetWindowerKernelUsesSourceDepth(bool uses)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreFlag(hw->WindowerUnit.DW[5], 20, uses);
    }
}

void CGen4PrivateStateProcessor::SetWindowerThreadDispatchEnable(bool enable)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreFlag(hw->WindowerUnit.DW[5], 19, enable);
    }
}

void CGen4PrivateStateProcessor::SetWindowerPixelDispatchEnables(bool enable8, bool enable16,
                                                                 bool enable32)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->WindowerUnit.DW[5];
        StoreFlag(dw, 0, enable8);
        StoreFlag(dw, 1, enable16);
        StoreFlag(dw, 2, enable32);
    }
}

void CGen4PrivateStateProcessor::SetWindowerStackOverflow(bool overflow)
{
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        context->Gen4.SystemRoutineRequests[GEN4_SYSTEM_ROUTINE_REQUEST_WINDOWER] = overflow;
    }
}

bool CGen4PrivateStateProcessor::HasSystemInstructionKernelProgram() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return false;
    }
    for (unsigned int r = 0; r < GEN4_SYSTEM_ROUTINE_REQUEST_COUNT; ++r)
    {
        if (context->Gen4.SystemRoutineRequests[r] != 0)
        {
            return true;
        }
    }
    return false;
}

// ----- colour calculator -----

void CGen4PrivateStateProcessor::SetColorCalculatorViewportStatePointer(const void* offset)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StorePointer(hw->ColorCalculatorUnit.DW[4], kStatePointerLow, offset,
                     m_HwCaps.GetWord(G4HDL::HWCAPS_VIEWPORT_STATE_ALIGNMENT));
    }
}

void CGen4PrivateStateProcessor::SetColorCalculatorStatisticsEnable(bool enable)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreFlag(hw->ColorCalculatorUnit.DW[5], 15, enable);
    }
}

// ----- codes -----

uint32_t CGen4PrivateStateProcessor::RegisterBlocks(unsigned int count) const
{
    return EncodeGRFRegisterBlocks(count,
                                   m_HwCaps.Kernel.GetWord(G4HDL::KERNELCAPS_GRF_BLOCK_SIZE));
}

uint32_t CGen4PrivateStateProcessor::ScratchSpaceCode(unsigned int bytes) const
{
    return EncodeScratchSpacePerThread(bytes,
                                       m_HwCaps.Kernel.GetWord(G4HDL::KERNELCAPS_MIN_SCRATCH_SIZE),
                                       m_HwCaps.Kernel.GetWord(G4HDL::KERNELCAPS_MAX_SCRATCH_SIZE),
                                       m_HwCaps.GetWord(G4HDL::HWCAPS_SCRATCH_SPACE_ALIGNMENT));
}

// ----- pipelined pointers -----

bool CGen4PrivateStateProcessor::SetPipelinedStatePointer(unsigned int dword, unsigned int low,
                                                          const void* offset,
                                                          unsigned int alignmentWord)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr || !StorePointer(context->Hardware.PipelinedPointers.DW[dword], low,
                                            offset, m_HwCaps.GetWord(alignmentWord)))
    {
        return false;
    }
    context->SetDirectStateDirty(DIRECT_STATE_DIRTY_PIPELINED_POINTERS);
    return true;
}

void CGen4PrivateStateProcessor::SetPipelinedStateVertexShaderPointer(const void* offset)
{
    SetPipelinedStatePointer(1, kStatePointerLow, offset, G4HDL::HWCAPS_VS_UNIT_STATE_ALIGNMENT);
}

void CGen4PrivateStateProcessor::SetPipelinedStateGeometryShaderPointer(const void* offset)
{
    if (SetPipelinedStatePointer(2, kStatePointerLow, offset,
                                 G4HDL::HWCAPS_GS_UNIT_STATE_ALIGNMENT))
    {
        StoreFlag(CurrentSWStateContext()->Hardware.PipelinedPointers.DW[2], 0, offset != nullptr);
    }
}

void CGen4PrivateStateProcessor::SetPipelinedStateClipperPointer(const void* offset)
{
    if (!SetPipelinedStatePointer(3, kStatePointerLow, offset,
                                  G4HDL::HWCAPS_CLIP_UNIT_STATE_ALIGNMENT))
    {
        return;
    }
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    uint32_t& dw = context->Hardware.PipelinedPointers.DW[3];
    StoreFlag(dw, 0, offset != nullptr);
    // Switching the clipper on or off makes the next state sync send what a URB-fence change
    // sends.
    const SGen4StateProcessorContext* lastSent = LastSentSWStateContext();
    if (lastSent != nullptr &&
        BitField(dw, 0, 0) != BitField(lastSent->Hardware.PipelinedPointers.DW[3], 0, 0))
    {
        context->Gen4.ClipToggle = 1;
    }
}

void CGen4PrivateStateProcessor::SetPipelinedStateStripsFansPointer(const void* offset)
{
    SetPipelinedStatePointer(4, kStatePointerLow, offset, G4HDL::HWCAPS_SF_UNIT_STATE_ALIGNMENT);
}

void CGen4PrivateStateProcessor::SetPipelinedStateWindowerPointer(const void* offset)
{
    SetPipelinedStatePointer(5, kStatePointerLow, offset, G4HDL::HWCAPS_WM_UNIT_STATE_ALIGNMENT);
}

void CGen4PrivateStateProcessor::SetPipelinedStateColorCalculatorPointer(const void* offset)
{
    SetPipelinedStatePointer(6, kColorCalculatorPointerLow, offset,
                             G4HDL::HWCAPS_CC_UNIT_STATE_ALIGNMENT);
}

void CGen4PrivateStateProcessor::SetPipelinedStatePointersCommand(const void* record)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr || record == nullptr)
    {
        return;
    }
    std::memcpy(&context->Hardware.PipelinedPointers, record,
                sizeof(context->Hardware.PipelinedPointers));
    context->SetDirectStateDirty(DIRECT_STATE_DIRTY_PIPELINED_POINTERS);
}

// ----- descriptor dwords as the unit-state keys hold them -----

namespace
{
// Dword `index` of an image of `count` dwords with `cleared` taken out of DW4 and DW5; 0 past
// the image.
uint32_t KeyDword(const uint32_t* image, unsigned int count, unsigned int index, uint32_t dw4Cleared,
                  uint32_t dw5Cleared)
{
    if (index >= count)
    {
        return 0;
    }
    const uint32_t cleared = index == 4 ? dw4Cleared : index == 5 ? dw5Cleared : 0;
    return image[index] & ~cleared;
}

constexpr uint32_t kUnitURBFields = BitFieldMask(17, 11) | BitFieldMask(23, 19);
} // namespace

unsigned int CGen4PrivateStateProcessor::GetVertexShaderStateDescriptorData(unsigned int index) const
{
    const G4HDL::S3DStateContext* hw = CurrentHardwareImages();
    return hw != nullptr ? KeyDword(hw->VertexShaderUnit.DW, 7, index,
                                    kUnitURBFields | BitFieldMask(31, 25), 0)
                         : 0;
}

unsigned int
CGen4PrivateStateProcessor::GetGeometryShaderStateDescriptorData(unsigned int index) const
{
    const G4HDL::S3DStateContext* hw = CurrentHardwareImages();
    return hw != nullptr ? KeyDword(hw->GeometryShaderUnit.DW, 7, index,
                                    kUnitURBFields | BitFieldMask(25, 25), 0)
                         : 0;
}

unsigned int CGen4PrivateStateProcessor::GetClipperStateDescriptorData(unsigned int index) const
{
    const G4HDL::S3DStateContext* hw = CurrentHardwareImages();
    return hw != nullptr
               ? KeyDword(hw->ClipperUnit.DW, 11, index,
                          kUnitURBFields | BitFieldMask(25, 25) | BitFieldMask(10, 9),
                          BitFieldMask(15, 13))
               : 0;
}

unsigned int
CGen4PrivateStateProcessor::GetColorCalculatorStateDescriptorData(unsigned int index) const
{
    const G4HDL::S3DStateContext* hw = CurrentHardwareImages();
    return hw != nullptr ? KeyDword(hw->ColorCalculatorUnit.DW, 8, index, 0, BitFieldMask(15, 15))
                         : 0;
}

// ----- constant buffer and command-streamer URB -----

void CGen4PrivateStateProcessor::SetConstantBufferEnable(bool enable)
{
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        StoreFlag(context->Hardware.ConstantBuffer.DW[0], 8, enable);
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_CONSTANT_BUFFER);
    }
}

void CGen4PrivateStateProcessor::SetConstantBufferPointer(const void* offset, unsigned int bytes)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return;
    }
    uint32_t& dw = context->Hardware.ConstantBuffer.DW[1];
    if (!StorePointer(dw, kConstantBufferPointerLow, offset,
                      m_HwCaps.GetWord(G4HDL::HWCAPS_CONSTANT_BUFFER_ALIGNMENT)))
    {
        return;
    }
    dw = WithBitField(dw, 5, 0, EncodeConstantBufferLength(bytes));
    context->SetDirectStateDirty(DIRECT_STATE_DIRTY_CONSTANT_BUFFER);
}

void CGen4PrivateStateProcessor::SetCommandStreamerURBEntryInfo(unsigned int entries,
                                                                unsigned int size)
{
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        uint32_t& dw = context->Hardware.CommandStreamerUnit.DW[1];
        dw = WithBitField(dw, 2, 0, entries);
        dw = WithBitField(dw, 8, 4, size - 1);
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_COMMAND_STREAMER_URB);
    }
}
} // namespace GHAL3D
