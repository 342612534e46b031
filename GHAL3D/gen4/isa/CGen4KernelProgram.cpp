// CGen4KernelProgram.cpp: the Gen4 kernel-program facts and their derived values.
#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"

namespace GHAL3D
{
// Derives two values for the unit states: a bit mask from the stored constant URB read range, and
// a scratch size rounded up from the capabilities' minimum. The other methods are plain defaults
// that derived kernel programs can override.
CGen4KernelProgram::CGen4KernelProgram(const void* globalData, PLATFORM platform,
                                       const G4HDL::S3DKernelHardwareCapabilities& kernelCaps)
    : CKernelProgram(globalData, platform), m_KernelCaps(kernelCaps)
{
}

RETVAL CGen4KernelProgram::Disassemble()
{
    return 1;
}

RETVAL CGen4KernelProgram::Initialize()
{
    return CKernelProgram::Initialize();
}

unsigned int CGen4KernelProgram::GetResourceBindingTableIndex(unsigned int)
{
    return 0;
}

unsigned int CGen4KernelProgram::GetConstantBufferBindingTableIndex(unsigned int)
{
    return 0;
}

uint64_t CGen4KernelProgram::GetConstantURBEntryReadMask() const
{
    const unsigned int offset = m_ConstantURBEntryReadOffset;
    const unsigned int length = m_ConstantURBEntryReadLength;
    if (offset >= 64 || length == 0)
    {
        return 0;
    }
    // Shifting a 64-bit value by 64 is undefined, so lengths from 64 up take all ones instead.
    // Offset 4 with length 3 gives 7 << 4 = 0x70.
    const uint64_t bits = length >= 64 ? ~uint64_t(0) : (uint64_t(1) << length) - 1;
    return bits << offset;
}

unsigned int CGen4KernelProgram::AlignPerThreadScratchSpaceSize(unsigned int size) const
{
    if (size == 0)
    {
        return 0;
    }
    // A zero minimum would never grow; the smallest step is then one byte.
    const uint32_t minimum = m_KernelCaps.GetWord(G4HDL::KERNELCAPS_MIN_SCRATCH_SIZE);
    // Held in 64 bits so that doubling past 2^31 cannot wrap to 0 and loop forever. Minimum 1024
    // and size 3000 give 4096.
    uint64_t aligned = minimum == 0 ? 1 : minimum;
    while (aligned < size)
    {
        aligned *= 2;
    }
    return aligned > 0xFFFFFFFFu ? 0 : static_cast<unsigned int>(aligned);
}
} // namespace GHAL3D
