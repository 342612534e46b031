// CGen4LIRInstruction.cpp: construction, the two operand blocks, the predicate sources and
// raw-operand removal of the LIR instruction base, and the base answers of its virtual
// interface.
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"

#include <cstring>

#include "GHAL3D/gen4/lir/passes/SGen4LIRValueNumberingHashKey.h"
#include "tSTD/CDisjointSet.h"

namespace GHAL3D
{
namespace
{
constexpr uint32_t kAllChannels = 0x0F;

// Whether the four channel bits of a mask are all set.
bool WritesAllChannels(SShaderWriteMask mask)
{
    return (mask.m_value & kAllChannels) == kAllChannels;
}
} // namespace

CGen4LIRInstruction::CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE type, unsigned int executionSize)
    : m_Type(type), m_ExecutionSize(executionSize)
{
}

CGen4LIRInstruction::~CGen4LIRInstruction()
{
    FreeSizeBlock();
    FreeOperandBlock();
}

void CGen4LIRInstruction::FreeSizeBlock()
{
    // The block starts with its first present array: the destination part when there is one.
    CAllocator::Free(m_pDestinationSizes != nullptr ? m_pDestinationSizes : m_pSourceSizes);
    m_pDestinationSizes = m_pDestinationOffsets = nullptr;
    m_pDestinationWriteMasks = m_pDestinationLivenessMasks = nullptr;
    m_pSourceSizes = m_pSourceOffsets = m_pSourceComponents = m_pSourceSwizzles = nullptr;
    m_pReplicateSourceScalar = m_pReplicateSourceVector = nullptr;
    m_SourceEntryCapacity = 0;
}

void CGen4LIRInstruction::FreeOperandBlock()
{
    // Raw sources are present whenever raw destinations are (they have room for them).
    CAllocator::Free(m_pImmSourceValues != nullptr ? static_cast<void*>(m_pImmSourceValues)
                                                   : static_cast<void*>(m_pRawSources));
    m_pImmSourceValues = m_pRawSources = m_pRawDestinations = nullptr;
    m_pLastSsaAssign = nullptr;
    m_RawSourceCapacity = 0;
}

RETVAL CGen4LIRInstruction::AllocateSizeArrays()
{
    const uint64_t destinations = 2 * (uint64_t(m_NumRegDestinations) + m_NumFlagDestinations);
    const uint64_t sources =
        uint64_t(m_NumFlagSources) + m_NumRegSources + m_NumFlagDestinations + m_NumRegDestinations;
    if (destinations == 0 && sources == 0)
    {
        return 1;
    }
    const uint64_t bytes = 16 * destinations + 18 * sources;
    if (destinations > 0xFFFFFFFFu || sources > 0xFFFFFFFFu || bytes != size_t(bytes))
    {
        return 8;
    }
    unsigned char* block = static_cast<unsigned char*>(CAllocator::Malloc(size_t(bytes)));
    if (block == nullptr)
    {
        return 8;
    }
    FreeSizeBlock(); // a second call replaces the first block
    const size_t d = size_t(destinations);
    const size_t s = size_t(sources);
    uint32_t* words = reinterpret_cast<uint32_t*>(block);
    if (d > 0)
    {
        m_pDestinationSizes = words;
        m_pDestinationOffsets = words + d;
        m_pDestinationWriteMasks = words + 2 * d;
        m_pDestinationLivenessMasks = words + 3 * d;
        words += 4 * d;
        std::memset(m_pDestinationSizes, 0, 2 * d * sizeof(uint32_t));
        for (size_t e = 0; e < m_NumFlagDestinations; ++e)
        {
            m_pDestinationSizes[e] = 1;
        }
        for (size_t e = 0; e < d; ++e)
        {
            m_pDestinationWriteMasks[e] = g_cInitShaderWriteMask.m_value;
            m_pDestinationLivenessMasks[e] = g_cInitShaderWriteMask.m_value;
        }
    }
    if (s > 0)
    {
        m_pSourceSizes = words;
        m_pSourceOffsets = words + s;
        m_pSourceComponents = words + 2 * s;
        m_pSourceSwizzles = words + 3 * s;
        m_pReplicateSourceScalar = reinterpret_cast<uint8_t*>(words + 4 * s);
        m_pReplicateSourceVector = m_pReplicateSourceScalar + s;
        std::memset(m_pSourceSizes, 0, 3 * s * sizeof(uint32_t));
        std::memset(m_pReplicateSourceScalar, 0, 2 * s);
        for (size_t e = 0; e < m_NumFlagSources; ++e)
        {
            m_pSourceSizes[e] = 1;
        }
        for (size_t e = 0; e < s; ++e)
        {
            m_pSourceSwizzles[e] = g_cInitShaderSwizzle.m_value;
        }
    }
    m_SourceEntryCapacity = static_cast<uint32_t>(s);
    return 1;
}

RETVAL CGen4LIRInstruction::AllocateOperandArrays()
{
    const unsigned int sourceEntries = m_NumFlagSources + m_NumRegSources;
    for (unsigned int e = 0; e < sourceEntries; ++e)
    {
        m_pSourceOffsets[e] = m_NumRawSources;
        m_NumRawSources += m_pSourceSizes[e];
    }
    const unsigned int destinationEntries = DestinationEntries();
    for (unsigned int e = 0; e < destinationEntries; ++e)
    {
        m_pDestinationOffsets[e] = m_NumRawDestinations;
        m_NumRawDestinations += m_pDestinationSizes[e];
    }
    const uint64_t immediates = m_NumImmSources;
    const uint64_t rawSources = uint64_t(m_NumRawSources) + m_NumRawDestinations;
    const uint64_t rawDestinations = m_NumRawDestinations;
    if (immediates == 0 && rawSources == 0 && rawDestinations == 0)
    {
        return 1;
    }
    const uint64_t bytes = 4 * immediates + 4 * rawSources + 5 * rawDestinations;
    if (rawSources > 0xFFFFFFFFu || bytes != size_t(bytes))
    {
        return 8;
    }
    unsigned char* block = static_cast<unsigned char*>(CAllocator::Malloc(size_t(bytes)));
    if (block == nullptr)
    {
        return 8;
    }
    FreeOperandBlock(); // a second call replaces the first block
    std::memset(block, 0, size_t(bytes));
    uint32_t* words = reinterpret_cast<uint32_t*>(block);
    if (immediates > 0)
    {
        m_pImmSourceValues = words;
        words += immediates;
    }
    if (rawSources > 0)
    {
        m_pRawSources = words;
        words += rawSources;
    }
    if (rawDestinations > 0)
    {
        m_pRawDestinations = words;
        m_pLastSsaAssign = reinterpret_cast<uint8_t*>(words + rawDestinations);
    }
    m_RawSourceCapacity = static_cast<uint32_t>(rawSources);
    return 1;
}

RETVAL CGen4LIRInstruction::AllocateLayout(const SOperandLayout& layout)
{
    m_NumFlagSources = layout.flagSources;
    m_NumRegSources = layout.regSources;
    m_NumFlagDestinations = layout.flagDestinations;
    m_NumRegDestinations = layout.regDestinations;
    const RETVAL sized = AllocateSizeArrays();
    if ((sized & 1) == 0)
    {
        return sized;
    }
    for (unsigned int i = 0; i < layout.regSources; ++i)
    {
        SetSourceRegSize(i, i < kMaxLayoutOperands ? layout.regSourceSizes[i] : 1);
    }
    if (layout.lastRegSourceSize != 0 && layout.regSources != 0)
    {
        SetSourceRegSize(layout.regSources - 1, layout.lastRegSourceSize);
    }
    for (unsigned int i = 0; i < layout.regDestinations; ++i)
    {
        SetDestinationRegSize(i, i < kMaxLayoutOperands ? layout.regDestinationSizes[i] : 1);
    }
    m_NumImmSources = layout.immediates;
    return AllocateOperandArrays();
}

bool CGen4LIRInstruction::AddPredicateRegSource(unsigned int size)
{
    const unsigned int entry = m_NumFlagSources + m_NumRegSources;
    if (m_pSourceSizes == nullptr || entry >= m_SourceEntryCapacity ||
        uint64_t(m_NumRawSources) + size > m_RawSourceCapacity)
    {
        return false;
    }
    m_pSourceSizes[entry] = size;
    m_pSourceOffsets[entry] = m_NumRawSources;
    m_NumRawSources += size;
    ++m_NumRegSources;
    ++m_NumPredicateRegSources;
    return true;
}

bool CGen4LIRInstruction::AddPredicateFlagSource()
{
    const unsigned int flags = m_NumFlagSources;
    const unsigned int entries = flags + m_NumRegSources;
    if (m_pSourceSizes == nullptr || entries >= m_SourceEntryCapacity ||
        m_NumRawSources >= m_RawSourceCapacity)
    {
        return false;
    }
    // The raw position after the last flag source (F when no flag source was emptied).
    const unsigned int position =
        flags == 0 ? 0 : m_pSourceOffsets[flags - 1] + m_pSourceSizes[flags - 1];
    for (unsigned int e = entries; e > flags; --e)
    {
        m_pSourceSizes[e] = m_pSourceSizes[e - 1];
        m_pSourceSwizzles[e] = m_pSourceSwizzles[e - 1];
        m_pSourceOffsets[e] = m_pSourceOffsets[e - 1] + 1;
    }
    for (unsigned int k = m_NumRawSources; k > position; --k)
    {
        m_pRawSources[k] = m_pRawSources[k - 1];
    }
    m_pRawSources[position] = 0;
    m_pSourceSizes[flags] = 1;
    m_pSourceOffsets[flags] = position;
    m_pSourceSwizzles[flags] = g_cInitShaderSwizzle.m_value;
    ++m_NumRawSources;
    ++m_NumFlagSources;
    ++m_NumPredicateFlagSources;
    return true;
}

void CGen4LIRInstruction::RemoveRawRegister(uint32_t* raw, uint8_t* marks, uint32_t& count,
                                            uint32_t* sizes, uint32_t* offsets,
                                            unsigned int entries, unsigned int k)
{
    if (k >= count)
    {
        return;
    }
    --count;
    for (unsigned int j = k; j < count; ++j)
    {
        raw[j] = raw[j + 1];
        if (marks != nullptr)
        {
            marks[j] = marks[j + 1];
        }
    }
    for (unsigned int e = entries; e-- > 0;)
    {
        if (offsets[e] > k || sizes[e] == 0)
        {
            // An empty entry never holds k; it only follows the registers before it down.
            if (offsets[e] > 0)
            {
                --offsets[e];
            }
            continue;
        }
        --sizes[e];
        break;
    }
}

void CGen4LIRInstruction::RemoveRawSource(unsigned int k)
{
    RemoveRawRegister(m_pRawSources, nullptr, m_NumRawSources, m_pSourceSizes, m_pSourceOffsets,
                      m_NumFlagSources + m_NumRegSources, k);
}

void CGen4LIRInstruction::RemoveRawDestination(unsigned int k)
{
    RemoveRawRegister(m_pRawDestinations, m_pLastSsaAssign, m_NumRawDestinations,
                      m_pDestinationSizes, m_pDestinationOffsets, DestinationEntries(), k);
}

void CGen4LIRInstruction::ConvertSourceToSingleRegister(unsigned int i, unsigned int reg,
                                                        unsigned int component)
{
    while (GetSourceRegSize(i) > 1)
    {
        RemoveRawSource(GetSourceRegOffset(i));
    }
    if (GetSourceRegSize(i) == 1)
    {
        SetRegSource(i, 0, reg);
    }
    SetSourceComponent(i, component);
}

RETVAL CGen4LIRInstruction::ConvertSourceToReplicateScalar(unsigned int i, unsigned int reg,
                                                           unsigned int component)
{
    ConvertSourceToSingleRegister(i, reg, component);
    SetReplicateSourceScalar(i, true);
    return 1;
}

RETVAL CGen4LIRInstruction::ConvertSourceToReplicateVector(unsigned int i, unsigned int reg,
                                                           unsigned int component)
{
    ConvertSourceToSingleRegister(i, reg, component);
    SetReplicateSourceVector(i, true);
    return 1;
}

bool CGen4LIRInstruction::GetRawSourceIsFlagReg(unsigned int k) const
{
    for (unsigned int i = 0; i < m_NumFlagSources; ++i)
    {
        if (m_pSourceOffsets[i] == k)
        {
            return true;
        }
    }
    return false;
}

bool CGen4LIRInstruction::GetRawDestinationIsFlagReg(unsigned int k) const
{
    for (unsigned int i = 0; i < m_NumFlagDestinations; ++i)
    {
        if (m_pDestinationOffsets[i] == k)
        {
            return true;
        }
    }
    return false;
}

bool CGen4LIRInstruction::UseMaskMeetsRegDestination(uint32_t useMask) const
{
    for (unsigned int i = 0; i < m_NumRegDestinations; ++i)
    {
        if (GetDestinationRegSize(i) != 0 &&
            (useMask & GetRegDestinationWriteMask(i).m_value & kAllChannels) != 0)
        {
            return true;
        }
    }
    return false;
}

// ----- slots 2 to 32 -----

bool CGen4LIRInstruction::IsOutputInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsNopInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsInitInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsLabelInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsSampleInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsReadScratchRegInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsSimdReducible() const
{
    return false;
}
bool CGen4LIRInstruction::IsSimdReducedSourceAcceptable() const
{
    return false;
}
bool CGen4LIRInstruction::IsFunctionInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsFunctionCallInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsFlowControlInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsPhiInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsCopyInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsJoinInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsSplitInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsMoveImmediateInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsSyncInstruction() const
{
    return false;
}

bool CGen4LIRInstruction::IsNullInstruction(CRegisterSets* sets) const
{
    if (!IsCopyInstruction() && !IsSplitInstruction() && !IsJoinInstruction())
    {
        return false;
    }
    // The raw sources that are not predicate sources, in raw order, pair off with the raw
    // destinations. A replicated source reads one channel of its register into all of them
    // and so moves something even when the registers are equal.
    unsigned int paired = 0;
    const unsigned int flags = m_NumFlagSources - m_NumPredicateFlagSources;
    const unsigned int registers = m_NumRegSources - m_NumPredicateRegSources;
    for (unsigned int e = 0; e < m_NumFlagSources + registers; ++e)
    {
        if (e >= flags && e < m_NumFlagSources)
        {
            continue; // a predicate flag source
        }
        if (e >= m_NumFlagSources)
        {
            const unsigned int i = e - m_NumFlagSources;
            if (GetReplicateSourceScalar(i) || GetReplicateSourceVector(i))
            {
                return false;
            }
        }
        for (unsigned int k = 0; k < m_pSourceSizes[e]; ++k, ++paired)
        {
            if (paired >= m_NumRawDestinations)
            {
                return false;
            }
            unsigned int source = m_pRawSources[m_pSourceOffsets[e] + k];
            unsigned int destination = m_pRawDestinations[paired];
            if (sets != nullptr)
            {
                source = sets[source].Find()->GetValue();
                destination = sets[destination].Find()->GetValue();
            }
            if (source != destination)
            {
                return false;
            }
        }
    }
    return paired == m_NumRawDestinations;
}

bool CGen4LIRInstruction::IsIndexedInputLookupTableInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsLoadIndirectInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsIndexedStoreLoadInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsRegSpillFillInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsFlagSpillFillInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsPredicateInstruction() const
{
    return false;
}

bool CGen4LIRInstruction::IsWriteMaskPredicateInstruction() const
{
    for (unsigned int i = 0; i < m_NumRegDestinations; ++i)
    {
        if (!WritesAllChannels(GetRegDestinationWriteMask(i)))
        {
            return true;
        }
    }
    return false;
}

bool CGen4LIRInstruction::IsConstantBufferLoadInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsIndirectConstantBufferLoadInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsReplicateComponentInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsReplicateVectorInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsCPLoadBufferInstruction() const
{
    return false;
}
bool CGen4LIRInstruction::IsEndOfThreadInstruction() const
{
    return false;
}

// ----- slots 33 to 39 -----

bool CGen4LIRInstruction::ExtendSourceLiveRanges() const
{
    for (unsigned int i = 0; i < m_NumRegSources; ++i)
    {
        if (GetReplicateSourceScalar(i) || GetSourceRegSize(i) > 1)
        {
            return true;
        }
    }
    for (unsigned int i = 0; i < m_NumPredicateRegSources; ++i)
    {
        if (GetPredicateSourceRegSize(i) != 0 &&
            UseMaskMeetsRegDestination(GetPredicateRegUseMask(i).m_value))
        {
            return true;
        }
    }
    for (unsigned int i = 0; i < m_NumPredicateFlagSources; ++i)
    {
        if (GetPredicateSourceFlagSize(i) != 0 &&
            UseMaskMeetsRegDestination(GetPredicateFlagUseMask(i).m_value))
        {
            return true;
        }
    }
    return false;
}

bool CGen4LIRInstruction::SupportsWriteMasks() const
{
    return false;
}
bool CGen4LIRInstruction::IsSIMD() const
{
    return false;
}

bool CGen4LIRInstruction::HasPartialWrites() const
{
    for (unsigned int d = 0; d < m_NumRegDestinations; ++d)
    {
        const uint32_t mask = GetRegDestinationWriteMask(d).m_value;
        if (GetDestinationRegSize(d) == 0 || (mask & kAllChannels) == kAllChannels)
        {
            continue;
        }
        for (unsigned int s = 0; s < m_NumRegSources; ++s)
        {
            const SShaderSwizzle swizzle = GetRegSourceSwizzle(s);
            for (int c = 0; c < 4; ++c)
            {
                if ((mask & (1u << swizzle[c])) == 0)
                {
                    return true;
                }
            }
        }
    }
    return false;
}

bool CGen4LIRInstruction::SupportsLocalValueNumbering() const
{
    if (m_NumRawMrfRegDestinations != 0)
    {
        return false;
    }
    if (IsWriteMaskPredicateInstruction() || UnSupportedFlagInstruction() || IsPhiInstruction() ||
        IsCopyInstruction() || IsSplitInstruction() || IsJoinInstruction() ||
        IsFlowControlInstruction() || IsFunctionInstruction() || IsInitInstruction() ||
        IsLabelInstruction() || IsSyncInstruction() || IsNopInstruction() ||
        IsOutputInstruction() || IsReplicateComponentInstruction() ||
        IsReplicateVectorInstruction() || IsConstantBufferLoadInstruction() ||
        IsIndexedInputLookupTableInstruction() || IsIndexedStoreLoadInstruction() ||
        IsReadScratchRegInstruction())
    {
        return false;
    }
    for (unsigned int k = 0; k < m_NumMrfRegSources && k < 64; ++k)
    {
        if (GetUseMrfAsRawSource(k))
        {
            return false;
        }
    }
    return true;
}

bool CGen4LIRInstruction::SupportsGlobalValueNumbering() const
{
    const bool local = SupportsLocalValueNumbering();
    if (local && IsWriteMaskPredicateInstruction())
    {
        return false;
    }
    if (IsMoveImmediateInstruction() || !local)
    {
        return false;
    }
    return m_NumFlagDestinations == 0;
}

bool CGen4LIRInstruction::UnSupportedFlagInstruction() const
{
    if (m_NumFlagDestinations == 0)
    {
        return false;
    }
    return m_NumFlagDestinations >= 2 || m_NumRegDestinations > 0;
}

// ----- slots 40 to 48 -----

void CGen4LIRInstruction::PrintCFG(CText&) const {}

void CGen4LIRInstruction::Print(CRegisterSets*) const {}

bool CGen4LIRInstruction::IsSourceRegPruneable(unsigned int source, unsigned int) const
{
    const unsigned int first = m_NumRegSources - m_NumPredicateRegSources;
    if (m_NumPredicateRegSources == 0 || source < first || source >= m_NumRegSources)
    {
        return false;
    }
    return (GetPredicateRegUseMask(source - first).m_value & kAllChannels) == 0;
}

bool CGen4LIRInstruction::IsSourceFlagPruneable(unsigned int source) const
{
    const unsigned int first = m_NumFlagSources - m_NumPredicateFlagSources;
    if (m_NumPredicateFlagSources == 0 || source < first || source >= m_NumFlagSources)
    {
        return false;
    }
    return (GetPredicateFlagUseMask(source - first).m_value & kAllChannels) == 0;
}

void CGen4LIRInstruction::FindPruneableSources(const CRegisterSet&, const CRegisterSet&) {}

void CGen4LIRInstruction::Prune(const CRegisterSet&, const CRegisterSet&)
{
    for (unsigned int i = m_NumPredicateRegSources; i-- > 0;)
    {
        const unsigned int size = GetPredicateSourceRegSize(i);
        if ((GetPredicateRegUseMask(i).m_value & kAllChannels) == 0 && size != 0)
        {
            const unsigned int offset = GetSourceRegOffset(GetPredicateSource(i));
            for (unsigned int k = 0; k < size; ++k)
            {
                RemoveRawSource(offset);
            }
        }
    }
    for (unsigned int i = m_NumPredicateFlagSources; i-- > 0;)
    {
        const unsigned int entry = PredicateFlagEntry(i);
        const unsigned int size = GetSourceFlagSize(entry);
        if ((GetPredicateFlagUseMask(i).m_value & kAllChannels) == 0 && size != 0)
        {
            const unsigned int offset = GetSourceFlagOffset(entry);
            for (unsigned int k = 0; k < size; ++k)
            {
                RemoveRawSource(offset);
            }
        }
    }
}

bool CGen4LIRInstruction::IsPrunable(unsigned int, const CRegisterSet&) const
{
    return false;
}

bool CGen4LIRInstruction::IsDestinationRegIntermediate(unsigned int) const
{
    return false;
}

RETVAL CGen4LIRInstruction::OptimizePayloadHeader()
{
    return 1;
}

// ----- slots 49 to 61 -----

RETVAL CGen4LIRInstruction::Convert(CGen4CodeGeneratorContext&) const
{
    return 2;
}

RETVAL CGen4LIRInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    if (key == nullptr)
    {
        return 2;
    }
    key->m_NumImmSources = m_NumImmSources;
    key->m_NumSources = m_NumRegSources + m_NumFlagSources;
    key->m_NumRawSources = m_NumRawSources;
    key->m_NumRawDestinations = m_NumRawDestinations;
    key->m_NumPredicateRegSources = m_NumPredicateRegSources;
    key->m_NumPredicateFlagSources = m_NumPredicateFlagSources;
    key->m_Flags = m_Flags.m_value;
    return 1;
}

RETVAL CGen4LIRInstruction::ConstantFolding(CGen4LIRInstruction*& replacement,
                                            CGen4SSAMappingTable*, CGen4RegImmedMap*)
{
    replacement = nullptr;
    return 1;
}

RETVAL CGen4LIRInstruction::UpdateHashKeyRawSource(SGen4LIRValueNumberingHashKey*, unsigned int,
                                                   unsigned int) const
{
    return 1;
}

bool CGen4LIRInstruction::IsCoalescableInstruction() const
{
    return false;
}

bool CGen4LIRInstruction::GetRegisterCoalesceMapping(unsigned int, unsigned int, unsigned int&,
                                                     unsigned int&) const
{
    return false;
}

unsigned int CGen4LIRInstruction::GetSendPayloadFirstRegIndex() const
{
    return m_MrfRegDestinations[0];
}

bool CGen4LIRInstruction::IsSendPayloadMovRequired(unsigned int, unsigned int) const
{
    return true;
}

SGen4LIRInstructionFlags CGen4LIRInstruction::GetIntermediateDestinationFlags(unsigned int) const
{
    return g_cInitGen4LIRInstructionFlagsNoMask;
}

bool CGen4LIRInstruction::IsGen6MathInst() const
{
    return false;
}

bool CGen4LIRInstruction::SupportsReplicateSource() const
{
    return true;
}

bool CGen4LIRInstruction::IsHeaderRequired() const
{
    return true;
}

RETVAL CGen4LIRInstruction::Initialize()
{
    return 2;
}
} // namespace GHAL3D
