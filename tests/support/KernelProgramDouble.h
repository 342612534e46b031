// KernelProgramDouble.h: gfxtest::KernelProgramDouble, a Gen4 kernel program whose unit-state
// facts a test sets instead of compiling anything, and gfxtest::KernelProgramSlot, one such
// program with the cache entry that holds it (KernelProgramEntryDouble of StateCacheDouble.h),
// to put into the cache double as a unit's current kernel program.
#pragma once

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"
#include "support/StateCacheDouble.h"

namespace gfxtest
{
class KernelProgramDouble : public GHAL3D::CGen4KernelProgram
{
public:
    explicit KernelProgramDouble(const G4HDL::S3DKernelHardwareCapabilities& caps,
                                 unsigned int urbAllocationSize = 0,
                                 unsigned int constantReadLength = 0)
        : CGen4KernelProgram(nullptr, PLATFORM{10, 7, 7}, caps)
    {
        m_URBAllocationSize = urbAllocationSize;
        m_ConstantURBEntryReadLength = constantReadLength;
    }
    void SetURBAllocationSize(unsigned int size) { m_URBAllocationSize = size; }
    void SetConstantURBEntryReadLength(unsigned int length)
    {
        m_ConstantURBEntryReadLength = length;
    }
};

struct KernelProgramSlot
{
    KernelProgramSlot(const G4HDL::S3DKernelHardwareCapabilities& caps, unsigned int key,
                      unsigned int urbAllocationSize, unsigned int constantReadLength = 0)
        : program(caps, urbAllocationSize, constantReadLength), entry(key, &program)
    {
    }
    KernelProgramDouble program;
    KernelProgramEntryDouble entry;
};
} // namespace gfxtest
