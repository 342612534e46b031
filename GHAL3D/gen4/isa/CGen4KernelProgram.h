// CGen4KernelProgram.h: GHAL3D::CGen4KernelProgram, the kernel-program base of the Gen4
// family: the facts the GPU pipeline's unit states need about a kernel.
//
// The concrete kernel programs (clipper, setup, system routine, and the pixel, vertex and
// geometry shaders) derive from it and write the facts directly while they compile; the state
// processors and state caches read them back through the getters.
#pragma once

#include <cstdint>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/isa/CKernelProgram.h"

namespace GHAL3D
{
class CGen4KernelProgram : public CKernelProgram
{
public:
    // The capabilities are held by reference: the state processor that owns them outlives
    // its kernel programs.
    CGen4KernelProgram(const void* globalData, PLATFORM platform,
                       const G4HDL::S3DKernelHardwareCapabilities& kernelCaps);
    ~CGen4KernelProgram() override = default;

    // Returns 1.
    RETVAL Disassemble() override;
    // The base Initialize.
    RETVAL Initialize() override;
    // Both return 0 here; the shader kernel programs override them.
    virtual unsigned int GetResourceBindingTableIndex(unsigned int resource);
    virtual unsigned int GetConstantBufferBindingTableIndex(unsigned int buffer);
    // The binding-table indices of the surfaces the pixel and geometry-shader kernels reach
    // besides their resources and constant buffers: colour buffer k (the k-th written render
    // target), stream-output declaration k, the stream index buffer of the k-th declared
    // stream-output slot, and the stream-output statistics. All 0 here; the shader kernel
    // programs that have such surfaces override them.
    virtual unsigned int GetColorBufferBindingTableIndex(unsigned int) const { return 0; }
    virtual unsigned int GetStreamOutputDeclarationBindingTableIndex(unsigned int) const
    {
        return 0;
    }
    virtual unsigned int GetStreamBufferIndexBindingTableIndex(unsigned int) const { return 0; }
    virtual unsigned int GetStreamOutputStatisticsBindingTableIndex() const { return 0; }

    unsigned int GetBindingTableEntryCount() const { return m_BindingTableEntryCount; }
    unsigned int GetConstantURBEntryReadOffset() const { return m_ConstantURBEntryReadOffset; }
    unsigned int GetConstantURBEntryReadLength() const { return m_ConstantURBEntryReadLength; }
    unsigned int GetURBAllocationSize() const { return m_URBAllocationSize; }
    unsigned int GetURBPayloadStartRegister() const { return m_URBPayloadStartRegister; }
    unsigned int GetURBEntryReadOffset() const { return m_URBEntryReadOffset; }
    unsigned int GetURBEntryReadLength() const { return m_URBEntryReadLength; }
    unsigned int GetGRFRegisterCount() const { return m_GRFRegisterCount; }
    unsigned int GetPerThreadScratchSpaceSize() const { return m_PerThreadScratchSpaceSize; }
    bool GetNeedsSystemThread() const { return m_NeedsSystemThread; }
    unsigned int GetSystemThreadBindingTableEntryCount() const
    {
        return m_SystemThreadBindingTableEntryCount;
    }
    unsigned int GetSystemThreadBindingTableIndex() const
    {
        return m_SystemThreadBindingTableIndex;
    }

    // Consecutive bits, as many as the constant URB read length, from the bit numbered by the
    // read offset; bits that would lie beyond bit 63 are left out.
    uint64_t GetConstantURBEntryReadMask() const;

    // 0 for size 0; otherwise the minimum per-thread scratch size, doubled until it is at
    // least size. 0 as well when no such size fits 32 bits (above 2^31 with the minimum of
    // 1024): the request is refused rather than doubled past the word.
    unsigned int AlignPerThreadScratchSpaceSize(unsigned int size) const;

    const G4HDL::S3DKernelHardwareCapabilities& KernelHwCaps() const { return m_KernelCaps; }

protected:
    const G4HDL::S3DKernelHardwareCapabilities& m_KernelCaps;
    unsigned int m_BindingTableEntryCount = 0;
    unsigned int m_ConstantURBEntryReadOffset = 0;
    unsigned int m_ConstantURBEntryReadLength = 0;
    unsigned int m_URBAllocationSize = 0;
    unsigned int m_URBPayloadStartRegister = 0;
    unsigned int m_URBEntryReadOffset = 0;
    unsigned int m_URBEntryReadLength = 0;
    unsigned int m_GRFRegisterCount = 0;
    unsigned int m_PerThreadScratchSpaceSize = 0;
    bool m_NeedsSystemThread = false;
    unsigned int m_SystemThreadBindingTableEntryCount = 1;
    unsigned int m_SystemThreadBindingTableIndex = 0;
};
} // namespace GHAL3D
