// CGen4EURegisterAllocator.cpp: the EU register allocator of hand-built kernels.
#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"

#include "GHAL3D/ObjectLifetime.h"

#include <cstdint>

namespace GHAL3D
{
RETVAL CGen4EURegisterAllocator::Create(unsigned int grfCount, unsigned int mrfCount,
                                        CGen4EURegisterAllocator*& out)
{
    return CompleteCreate(new CGen4EURegisterAllocator(grfCount, mrfCount), out);
}

void CGen4EURegisterAllocator::Delete(CGen4EURegisterAllocator*& p)
{
    DeleteObject(p);
}

CGen4EURegisterAllocator::CGen4EURegisterAllocator(unsigned int grfCount, unsigned int mrfCount)
    : m_GRFCount(grfCount), m_MRFCount(mrfCount)
{
}

RETVAL CGen4EURegisterAllocator::Initialize()
{
    return 1;
}

unsigned int CGen4EURegisterAllocator::AllocateGRFRegister()
{
    return AllocateGRFRegisters(1);
}

unsigned int CGen4EURegisterAllocator::AllocateGRFRegisters(unsigned int n)
{
    // With n of 0 this returns the next number without reserving it, so the following call hands
    // out the same one.
    const unsigned int r = m_NextGRF;
    m_NextGRF = r + n;
    return r;
}

unsigned int CGen4EURegisterAllocator::AllocateAlignedGRFRegisters(unsigned int n,
                                                                   unsigned int alignment)
{
    if (alignment > 1)
    {
        // With next register 5 and alignment 4, rest is 1 and 3 is added, giving 8; registers 5 to
        // 7 are left unused.
        const unsigned int rest = m_NextGRF % alignment;
        if (rest != 0)
        {
            m_NextGRF += alignment - rest;
        }
    }
    return AllocateGRFRegisters(n);
}

unsigned int CGen4EURegisterAllocator::AllocateMRFRegister()
{
    return AllocateMRFRegisters(1);
}

unsigned int CGen4EURegisterAllocator::AllocateMRFRegisters(unsigned int n)
{
    // In 64 bits, so a large request wraps to the minimum instead of wrapping the counter.
    unsigned int r = m_NextMRF;
    uint64_t next = uint64_t(r) + n;
    // With a count of 16, a request for 2 at 14 gives 16 and fits, while one for 3 gives 17 and
    // restarts at the minimum, reusing numbers handed out before.
    if (next > m_MRFCount)
    {
        r = m_MinMRF;
        next = uint64_t(r) + n;
    }
    // A request larger than the whole range still gets the minimum and leaves the counter past the
    // count, so the next request wraps again; the clamp keeps that true when the sum exceeds 32
    // bits.
    m_NextMRF = next > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned int>(next);
    return r;
}

void CGen4EURegisterAllocator::SetNextMRFRegister(unsigned int r)
{
    // r + 1 <= count rather than r <= count - 1, which would accept anything for count 0.
    m_NextMRF = (r >= m_MinMRF && uint64_t(r) + 1 <= m_MRFCount) ? r : m_MinMRF;
}
} // namespace GHAL3D
