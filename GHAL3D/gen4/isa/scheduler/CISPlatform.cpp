// CISPlatform.cpp: the scheduler's platform table and its three latency sets.
#include "GHAL3D/gen4/isa/scheduler/CISPlatform.h"

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/isa/scheduler/ISSchedulerTypes.h"
#include "GHAL3D/gen4/lir/CGen4CodeGeneratorContext.h"

namespace GHAL3D
{
namespace ISAScheduler
{
namespace
{
uint32_t AtMost(uint32_t value, uint32_t capacity)
{
    return value < capacity ? value : capacity;
}
} // namespace

CISPlatform::CISPlatform(const CGen4CodeGeneratorContext& context) : m_Table()
{
    const PLATFORM platform = context.Platform();
    m_Table[PLATFORM_WORD0] = platform.FirstWord;
    m_Table[PLATFORM_WORD1] = platform.SecondWord;
    m_Table[PLATFORM_FAMILY] = platform.CoreFamily;
    const G4HDL::S3DKernelHardwareCapabilities& caps = context.KernelHwCaps();
    m_Table[GRF_COUNT] = caps.GetWord(G4HDL::KERNELCAPS_GRF_COUNT);
    m_Table[GRF_GRANULE] = caps.GetWord(G4HDL::KERNELCAPS_GRF_BLOCK_SIZE);
    m_Table[MRF_COUNT] = caps.GetWord(G4HDL::KERNELCAPS_MRF_COUNT);
    m_Table[ARF_COUNT] = 11;
    m_Table[FLAG_COUNT] = 2;
    // Families 6 and 7 and every other family run with the same (Gen4) latencies.
    InitGen4();
    if (m_Table[MRF_COUNT] != 0)
    {
        m_Table[MRF_COUNT] += 8;
    }
    // The graph walks its fixed register arrays up to these counts.
    m_Table[GRF_COUNT] = AtMost(m_Table[GRF_COUNT], kGRFCapacity);
    m_Table[MRF_COUNT] = AtMost(m_Table[MRF_COUNT], kMRFCapacity);
}

void CISPlatform::InitCommon(uint32_t accCommonDependence)
{
    m_Table[ISSUE_CYCLES] = 2;
    m_Table[ACC_COMMON_DEP_LATENCY] = accCommonDependence;
    for (unsigned int f = 0; f < kSharedFunctionCount; ++f)
    {
        m_Table[SEND_LATENCY_FIRST + f] = 200;
    }
    m_Table[SEND_LATENCY_FIRST + 0] = 2;
    m_Table[SEND_LATENCY_FIRST + 1] = 75; // math box
    m_Table[SEND_LATENCY_FIRST + 5] = 2;  // data-port write
    m_Table[SEND_LATENCY_FIRST + 6] = 50; // URB
    m_Table[SEND_LATENCY_FIRST + 7] = 50;
    m_Table[DEFAULT_LATENCY] = 2;
    m_Table[ACC_LATENCY] = 4;
    m_Table[WAR_LATENCY] = 2;
    m_Table[RAW_MRF_LATENCY] = 2;
    m_Table[WAW_MRF_LATENCY] = 2;
}

void CISPlatform::InitGen4()
{
    InitCommon(22);
    m_Table[SEND_RAW_LATENCY] = 22;
    m_Table[SEND_RAW_EXTRA] = 6;
    m_Table[UNUSED_21] = 22;
    m_Table[GRF_LATENCY] = 22;
    m_Table[FLAG_LATENCY] = 22;
    m_Table[ARF_LATENCY] = 22;
    m_Table[WAR_MRF_LATENCY] = 56;
}

void CISPlatform::InitGen6()
{
    InitCommon(14);
    m_Table[SEND_LATENCY_FIRST + 2] = 300; // sampler
    m_Table[SEND_LATENCY_FIRST + 4] = 400; // data-port read
    m_Table[SEND_LATENCY_FIRST + 9] = 60;
    m_Table[SEND_LATENCY_FIRST + 10] = 400;
    m_Table[SEND_RAW_LATENCY] = 14;
    m_Table[SEND_RAW_EXTRA] = 4;
    m_Table[UNUSED_21] = 16;
    m_Table[GRF_LATENCY] = 14;
    m_Table[FLAG_LATENCY] = 14;
    m_Table[ARF_LATENCY] = 14;
    m_Table[WAR_MRF_LATENCY] = 36;
    m_Table[ARF_COUNT] = 12;
}

void CISPlatform::InitGen7()
{
    InitCommon(16);
    m_Table[SEND_LATENCY_FIRST + 2] = 300;
    m_Table[SEND_LATENCY_FIRST + 4] = 400;
    m_Table[SEND_LATENCY_FIRST + 9] = 60;
    m_Table[SEND_LATENCY_FIRST + 10] = 400;
    m_Table[SEND_RAW_LATENCY] = 16;
    m_Table[SEND_RAW_EXTRA] = 4;
    m_Table[UNUSED_21] = 18;
    m_Table[GRF_LATENCY] = 16;
    m_Table[FLAG_LATENCY] = 16;
    m_Table[ARF_LATENCY] = 16;
    m_Table[WAR_MRF_LATENCY] = 40;
    m_Table[ARF_COUNT] = 13;
    m_Table[FLAG_COUNT] = 4;
}

bool CISPlatform::GetSendLatency(unsigned int function, uint32_t& latency) const
{
    if (function >= kSharedFunctionCount)
    {
        return false;
    }
    latency = m_Table[SEND_LATENCY_FIRST + function];
    return true;
}
} // namespace ISAScheduler
} // namespace GHAL3D
