// CISPlatform.cpp: the scheduler's platform table and its three latency sets.
#include "GHAL3D/gen4/isa/scheduler/CISPlatform.h"

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/isa/scheduler/ISSchedulerTypes.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"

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

// What the three latency sets write besides their shared entries.
struct CISPlatform::SLatencySet
{
    uint32_t accCommonDependence; // index 4
    uint32_t sampler, dataPortRead, function9, function10;
    uint32_t sendRaw, sendRawExtra, unused21;
    uint32_t dependence; // RAW and WAW through a GRF, a flag or another architecture register
    uint32_t warMrf;
    uint32_t arfCount, flagCount; // 0: left as they are
};

void CISPlatform::InitSet(const SLatencySet& set)
{
    m_Table[ISSUE_CYCLES] = 2;
    m_Table[ACC_COMMON_DEP_LATENCY] = set.accCommonDependence;
    for (unsigned int f = 0; f < kSharedFunctionCount; ++f)
    {
        m_Table[SEND_LATENCY_FIRST + f] = 200;
    }
    m_Table[SEND_LATENCY_FIRST + 0] = 2;
    m_Table[SEND_LATENCY_FIRST + 1] = 75; // math box
    m_Table[SEND_LATENCY_FIRST + 2] = set.sampler;
    m_Table[SEND_LATENCY_FIRST + 4] = set.dataPortRead;
    m_Table[SEND_LATENCY_FIRST + 5] = 2;  // data-port write
    m_Table[SEND_LATENCY_FIRST + 6] = 50; // URB
    m_Table[SEND_LATENCY_FIRST + 7] = 50;
    m_Table[SEND_LATENCY_FIRST + 9] = set.function9;
    m_Table[SEND_LATENCY_FIRST + 10] = set.function10;
    m_Table[DEFAULT_LATENCY] = 2;
    m_Table[SEND_RAW_LATENCY] = set.sendRaw;
    m_Table[SEND_RAW_EXTRA] = set.sendRawExtra;
    m_Table[UNUSED_21] = set.unused21;
    m_Table[GRF_LATENCY] = set.dependence;
    m_Table[ACC_LATENCY] = 4;
    m_Table[FLAG_LATENCY] = set.dependence;
    m_Table[ARF_LATENCY] = set.dependence;
    m_Table[WAR_LATENCY] = 2;
    m_Table[WAR_MRF_LATENCY] = set.warMrf;
    m_Table[RAW_MRF_LATENCY] = 2;
    m_Table[WAW_MRF_LATENCY] = 2;
    if (set.arfCount != 0)
    {
        m_Table[ARF_COUNT] = set.arfCount;
    }
    if (set.flagCount != 0)
    {
        m_Table[FLAG_COUNT] = set.flagCount;
    }
}

void CISPlatform::InitGen4()
{
    InitSet({22, 200, 200, 200, 200, 22, 6, 22, 22, 56, 0, 0});
}

void CISPlatform::InitGen6()
{
    InitSet({14, 300, 400, 60, 400, 14, 4, 16, 14, 36, 12, 0});
}

void CISPlatform::InitGen7()
{
    InitSet({16, 300, 400, 60, 400, 16, 4, 18, 16, 40, 13, 4});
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
