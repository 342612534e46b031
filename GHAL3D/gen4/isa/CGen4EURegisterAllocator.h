// CGen4EURegisterAllocator.h: GHAL3D::CGen4EURegisterAllocator, the register numbering of
// hand-built kernels and payloads.
//
// General registers (GRF) are handed out in increasing order from 0, without an upper bound:
// the GRF count is recorded for the callers, running past it is theirs to avoid. Message
// registers (MRF) are handed out in increasing order from a minimum and wrap back to the
// minimum when a request would run past the MRF count, so MRF allocation never fails; the
// callers use message registers only for the short life of one message.
#pragma once

#include "G4HDL/Platform.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CGen4EURegisterAllocator : public tSTD::CObject<CAllocator>
{
public:
    // Builds the allocator holding the caller's reference and runs Initialize; 8 with out null
    // when memory runs out, Initialize's failure (out null) otherwise.
    static RETVAL Create(unsigned int grfCount, unsigned int mrfCount,
                         CGen4EURegisterAllocator*& out);
    // Drops the caller's reference and nulls p.
    static void Delete(CGen4EURegisterAllocator*& p);

    CGen4EURegisterAllocator(unsigned int grfCount, unsigned int mrfCount);
    ~CGen4EURegisterAllocator() override = default;

    // Returns 1.
    virtual RETVAL Initialize();

    // The next general register, then one more.
    unsigned int AllocateGRFRegister();
    // The next general register, then n more.
    unsigned int AllocateGRFRegisters(unsigned int n);
    // The next general register rounded up to a multiple of alignment (0 and 1 leave it), then
    // n more from there.
    unsigned int AllocateAlignedGRFRegisters(unsigned int n, unsigned int alignment);
    // The next general register, which is the number handed out.
    unsigned int GetGRFRegisterCount() const { return m_NextGRF; }
    unsigned int GetGRFRegisterLimit() const { return m_GRFCount; }

    // The next message register (then one more), or the minimum when the request would run
    // past the MRF count.
    unsigned int AllocateMRFRegister();
    // The first of n consecutive message registers, with the same wrap.
    unsigned int AllocateMRFRegisters(unsigned int n);
    // The next message register.
    unsigned int GetMRFRegisterCount() const { return m_NextMRF; }
    // Next MRF = r when minimum <= r < MRF count, else the minimum.
    void SetNextMRFRegister(unsigned int r);
    void SetMinMRFRegister(unsigned int r) { m_MinMRF = r; }
    void SetNumMRFRegisters(unsigned int n) { m_MRFCount = n; }
    unsigned int GetMinMRFRegister() const { return m_MinMRF; }
    unsigned int GetNumMRFRegisters() const { return m_MRFCount; }

private:
    unsigned int m_GRFCount;
    unsigned int m_MRFCount;
    unsigned int m_MinMRF = 1;
    unsigned int m_NextGRF = 0;
    unsigned int m_NextMRF = 1;
};
} // namespace GHAL3D
