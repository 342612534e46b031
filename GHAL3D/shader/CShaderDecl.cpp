// CShaderDecl.cpp: declaring, undeclaring and compressing register sets, and the per-register
// records of the input, output, resource and indexed temporary array sets.
#include "GHAL3D/shader/CShaderDecl.h"

#include <cstring>

namespace GHAL3D
{
namespace ShaderDeclBits
{
// Goes bit by bit so that a field may straddle bytes. The usage of channel 1 in an input record
// starts at bit 15: its lowest bit is the top bit of byte 1 and the other five are the low bits of
// byte 2.
uint32_t Get(const uint8_t* bytes, unsigned int first, unsigned int width)
{
    uint32_t value = 0;
    for (unsigned int k = 0; k < width; ++k)
    {
        const unsigned int bit = first + k;
        value |= uint32_t((bytes[bit >> 3] >> (bit & 7)) & 1u) << k;
    }
    return value;
}

// Value bits at or above width are never looked at, which is what keeps a setter inside its field:
// 70 written to a 6-bit field is stored as 6.
void Put(uint8_t* bytes, unsigned int first, unsigned int width, uint32_t value)
{
    for (unsigned int k = 0; k < width; ++k)
    {
        const unsigned int bit = first + k;
        const uint8_t mask = uint8_t(1u << (bit & 7));
        if ((value >> k) & 1u)
        {
            bytes[bit >> 3] |= mask;
        }
        else
        {
            // Zero bits must be cleared explicitly, or the field would keep ones from its earlier
            // value.
            bytes[bit >> 3] &= uint8_t(~mask);
        }
    }
}
} // namespace ShaderDeclBits

namespace
{
using CDeclaredBits = CShaderDecl::CDeclaredBits;

constexpr unsigned int kChannels = 4;

// The highest set bit in [floor, from] (from may lie beyond the set); found is false when
// there is none.
unsigned int HighestSet(const CDeclaredBits& bits, unsigned int from, unsigned int floor,
                        bool& found)
{
    found = false;
    const unsigned int size = bits.GetSize();
    // An empty set has to leave here, since size - 1 below would wrap round.
    if (size == 0 || from < floor)
    {
        return 0;
    }
    unsigned int top = from < size ? from : size - 1;
    const uint32_t* words = bits.GetWords();
    while (true)
    {
        const unsigned int w = top / 32;
        const unsigned int b = top % 32;
        // Keeps bits 0 to b of the word; b = 4 gives 0x1F. Bit 31 is handled apart because
        // shifting a 32-bit value by 32 is undefined.
        const uint32_t below = b == 31 ? 0xFFFFFFFFu : ((1u << (b + 1)) - 1);
        const uint32_t word = words[w] & below;
        if (word != 0)
        {
            // The word is non-zero here, as __builtin_clz requires. Word 1 holding 0x10 has 27
            // leading zeros, giving bit 32 + 31 - 27 = 36.
            const unsigned int bit = w * 32 + 31 - unsigned(__builtin_clz(word));
            // The word may also contain bits below floor. If its highest set bit is one of those,
            // the range holds none.
            found = bit >= floor;
            return found ? bit : 0;
        }
        // Stops once this word has covered floor. The test for word 0 also keeps the step below
        // from wrapping.
        if (w == 0 || w * 32 <= floor)
        {
            return 0;
        }
        top = w * 32 - 1;
    }
}

// The lowest bit in [from, end) whose value equals `set`; end when there is none. Bits beyond
// the storage read as clear.
unsigned int LowestWithValue(const CDeclaredBits& bits, unsigned int from, unsigned int end,
                             bool set)
{
    // Positions are kept in 64 bits so that stepping to the next word cannot wrap when end is
    // close to the 32-bit maximum.
    const uint64_t size = bits.GetSize();
    const uint32_t* words = bits.GetWords();
    for (uint64_t i = from; i < end;)
    {
        if (i >= size)
        {
            return set ? end : unsigned(i);
        }
        const uint64_t w = i / 32;
        // Inverting the word turns the search for a clear bit into a search for a set one, so both
        // cases share the code below.
        uint32_t word = set ? words[w] : ~words[w];
        // Drops the bits before i. This matters in the first word only, as later rounds start at a
        // multiple of 32.
        word &= 0xFFFFFFFFu << (i % 32);
        if (word != 0)
        {
            const uint64_t bit = w * 32 + unsigned(__builtin_ctz(word));
            // The last word can reach past end, so a hit there counts as no hit.
            return bit < end ? unsigned(bit) : end;
        }
        i = (w + 1) * 32;
    }
    return end;
}
} // namespace

RETVAL CShaderDecl::Create(unsigned int limit, CShaderDecl*& out)
{
    return CreateSet(limit, out);
}

CShaderDecl::~CShaderDecl()
{
    tSTD::SafeDelete(m_declared);
}

void CShaderDecl::Compress()
{
    // The length comes from the highest declared register, not from the count: with only register
    // 9 declared, 10 bits are kept.
    CompressBits(CompressedLength());
}

void CShaderDecl::Print(SHADER_REGISTER_FILE, tSTD::CString<CAllocator>&) const {}

RETVAL CShaderDecl::Initialize()
{
    return InitializeBits();
}

RETVAL CShaderDecl::InitializeBits()
{
    m_declared = new CDeclaredBits(m_limit);
    // Storage of any size other than the limit counts as a failure. The pointer is left set, and
    // the destructor frees it.
    if (m_declared == nullptr || m_declared->GetSize() != m_limit)
    {
        return 8;
    }
    return 1;
}

void CShaderDecl::CompressBits(unsigned int n)
{
    if (n == 0)
    {
        tSTD::SafeDelete(m_declared);
        return;
    }
    if (m_declared != nullptr)
    {
        // When the smaller storage cannot be had the larger one stays; it reads the same.
        m_declared->Create(n);
    }
}

void CShaderDecl::Declare(unsigned int i)
{
    // The IsSet test makes a repeated declaration harmless; without it the count would rise twice
    // for one register.
    if (m_declared == nullptr || i >= m_limit || m_declared->IsSet(i))
    {
        return;
    }
    // Beyond a compressed storage the set grows to i + 1 bits first.
    if (!m_declared->Set(i))
    {
        // Leaving before the updates below keeps count, min and max in step with the bits actually
        // stored.
        return;
    }
    m_max = i > m_max ? i : m_max;
    // m_min starts at the limit, so the first declared register always replaces it.
    m_min = i < m_min ? i : m_min;
    ++m_count;
}

void CShaderDecl::UnDeclare(unsigned int i)
{
    if (m_declared == nullptr || i >= m_limit)
    {
        return;
    }
    // The count drops only for a register that was declared, so undeclaring twice cannot take it
    // below the true number.
    if (m_declared->IsSet(i))
    {
        m_declared->UnSet(i);
        --m_count;
    }
    bool found = false;
    // The search starts at the old maximum, since nothing above it is set, and may stop at 1
    // because register 0 and an empty set both give 0. With 0, 3 and 40 declared, removing 40
    // gives 3, and removing 3 then gives 0.
    const unsigned int max = HighestSet(*m_declared, m_max, 1, found);
    m_max = found ? max : 0;
    if (m_min < m_limit)
    {
        // Nothing below the old minimum is set, so the search can start there. When the set has
        // become empty it returns the limit, the value m_min had at construction.
        m_min = LowestWithValue(*m_declared, m_min, m_limit, true);
    }
}

bool CShaderDecl::IsDeclared(unsigned int i) const
{
    return m_declared != nullptr && m_declared->IsSet(i);
}

unsigned int CShaderDecl::GetNextUndeclared(unsigned int i) const
{
    if (m_declared == nullptr || i >= m_limit)
    {
        return i;
    }
    // Registers past a compressed storage count as undeclared: with 0 to 31 declared, 32 bits
    // stored and a limit of 64, a call with 0 returns 32.
    return LowestWithValue(*m_declared, i, m_limit, false);
}

// ----- sets with records -----

template <class Record> CShaderRecordDecl<Record>::~CShaderRecordDecl()
{
    // Frees the records only; the base destructor runs afterwards and frees the bits.
    tSTD::SafeDelete(m_records);
}

template <class Record> RETVAL CShaderRecordDecl<Record>::Initialize()
{
    const RETVAL result = InitializeBits();
    // Bit 0 of a RETVAL marks success: 1 has it, 8 does not.
    if ((result & 1) == 0)
    {
        return result;
    }
    m_records = new CRecordArray(GetLimit());
    if (m_records == nullptr || m_records->GetSize() != GetLimit())
    {
        return 8;
    }
    return 1;
}

template <class Record> void CShaderRecordDecl<Record>::Compress()
{
    // Taken once so that bits and records are cut to the same length.
    const unsigned int n = CompressedLength();
    CompressBits(n);
    if (n == 0)
    {
        tSTD::SafeDelete(m_records);
        return;
    }
    if (m_records == nullptr)
    {
        return;
    }
    // A fresh array of exactly n records; its free-index queue starts empty. When it cannot
    // be made the old array stays.
    CRecordArray* records = new CRecordArray(n);
    if (records == nullptr || records->GetSize() != n)
    {
        tSTD::SafeDelete(records);
        return;
    }
    for (unsigned int i = 0; i < n; ++i)
    {
        // n can exceed the old array's size, because Declare grows the bits but not the records.
        // Such registers read as zero records and are stored as such.
        records->SetElement(i, m_records->GetElement(i));
    }
    // The old array is released only after every record has been copied out of it.
    tSTD::SafeDelete(m_records);
    m_records = records;
}

template <class Record> Record CShaderRecordDecl<Record>::ReadRecord(unsigned int i) const
{
    if (m_records == nullptr)
    {
        // Value-initialisation zeroes the record, so each getter built on this returns 0 once the
        // array is gone.
        return Record();
    }
    return m_records->GetElement(i);
}

// The member bodies are in this source file, so other files can link only against the kinds
// instantiated here. A new record type needs its own line.
template class CShaderRecordDecl<SShaderInputDeclType>;
template class CShaderRecordDecl<SShaderOutputDeclType>;
template class CShaderRecordDecl<SShaderResourceDeclType>;
template class CShaderRecordDecl<SShaderIndexedTemporaryArrayDeclType>;

// ----- input and output sets -----

template <class Record>
void CShaderIORegisterDecl<Record>::SetMask(unsigned int i, SHADER_MASK mask)
{
    // Channels accumulate: mask 3 followed by mask 4 leaves 7. The explicit this is required
    // because the base class depends on the template parameter.
    this->EditRecord(i, [&](Record& r) { r.SetMask(r.GetMask() | (mask & 0xFu)); });
}

template <class Record> SHADER_MASK CShaderIORegisterDecl<Record>::GetMask(unsigned int i) const
{
    return static_cast<SHADER_MASK>(this->ReadRecord(i).GetMask());
}

template <class Record> void CShaderIORegisterDecl<Record>::SetIndexed(unsigned int i, bool indexed)
{
    const bool written = this->EditRecord(i, [&](Record& r) { r.SetIndexed(indexed); });
    // A register at or beyond the limit writes no record and so must not raise the set-wide flag.
    if (written && indexed)
    {
        m_hasIndexing = 1;
    }
}

template <class Record> bool CShaderIORegisterDecl<Record>::IsIndexed(unsigned int i) const
{
    return this->ReadRecord(i).IsIndexed();
}

template class CShaderIORegisterDecl<SShaderInputDeclType>;
template class CShaderIORegisterDecl<SShaderOutputDeclType>;

void CShaderInputDecl::SetUsage(unsigned int i, SHADER_CHANNEL c, SHADER_USAGE usage)
{
    // Channel 4 would start at bit 9 + 24 = 33, where the usage index of channel 0 lives, so the
    // check protects the neighbouring field.
    if (c < kChannels)
    {
        EditRecord(i, [&](SShaderInputDeclType& r) { r.SetUsage(c, usage); });
    }
}

SHADER_USAGE CShaderInputDecl::GetUsage(unsigned int i, SHADER_CHANNEL c) const
{
    return c < kChannels ? static_cast<SHADER_USAGE>(ReadRecord(i).GetUsage(c)) : SHADER_USAGE_NONE;
}

void CShaderInputDecl::SetUsageIndex(unsigned int i, SHADER_CHANNEL c, unsigned int index)
{
    // Here channel 4 would cover bits 65 to 72, and the 9-byte record ends at bit 71.
    if (c < kChannels)
    {
        // The field has 8 bits, so an index of 257 reads back as 1.
        EditRecord(i, [&](SShaderInputDeclType& r) { r.SetUsageIndex(c, index); });
    }
}

unsigned int CShaderInputDecl::GetUsageIndex(unsigned int i, SHADER_CHANNEL c) const
{
    return c < kChannels ? ReadRecord(i).GetUsageIndex(c) : 0;
}

void CShaderInputDecl::SetInterpolationMode(unsigned int i, SHADER_INTERPOLATION_MODE mode)
{
    EditRecord(i, [&](SShaderInputDeclType& r) { r.SetInterpolationMode(mode); });
}

SHADER_INTERPOLATION_MODE CShaderInputDecl::GetInterpolationMode(unsigned int i) const
{
    return static_cast<SHADER_INTERPOLATION_MODE>(ReadRecord(i).GetInterpolationMode());
}

void CShaderOutputDecl::SetUsage(unsigned int i, SHADER_CHANNEL c, SHADER_USAGE usage,
                                 unsigned int index)
{
    if (c < kChannels)
    {
        EditRecord(i,
                   [&](SShaderOutputDeclType& r)
                   {
                       r.SetUsage(c, usage);
                       // Output records have 6 bits for the index, against 8 in input records: 65
                       // reads back as 1.
                       r.SetUsageIndex(c, index);
                   });
    }
}

SHADER_USAGE CShaderOutputDecl::GetUsage(unsigned int i, SHADER_CHANNEL c) const
{
    return c < kChannels ? static_cast<SHADER_USAGE>(ReadRecord(i).GetUsage(c)) : SHADER_USAGE_NONE;
}

unsigned int CShaderOutputDecl::GetUsageIndex(unsigned int i, SHADER_CHANNEL c) const
{
    return c < kChannels ? ReadRecord(i).GetUsageIndex(c) : 0;
}

// ----- resource set -----

namespace
{
uint32_t ReadWord(const uint8_t (&bytes)[4])
{
    uint32_t value;
    // The words lie at odd offsets (1, 5 and 9), so they are copied bytewise instead of being read
    // through a misaligned pointer. The copy uses the processor's byte order, which matches the
    // record layout on a little-endian one.
    std::memcpy(&value, bytes, 4);
    return value;
}

void WriteWord(uint8_t (&bytes)[4], uint32_t value)
{
    std::memcpy(bytes, &value, 4);
}
} // namespace

void CShaderResourceDecl::SetResourceType(unsigned int i, SHADER_RESOURCE_TYPE type)
{
    // The upper half of the byte, with the return type in it, is kept, so the two type setters can
    // be called in either order.
    EditRecord(i, [&](SShaderResourceDeclType& r)
               { r.m_types = uint8_t((r.m_types & 0xF0u) | (type & 0xFu)); });
}

SHADER_RESOURCE_TYPE CShaderResourceDecl::GetResourceType(unsigned int i) const
{
    return static_cast<SHADER_RESOURCE_TYPE>(ReadRecord(i).m_types & 0xFu);
}

void CShaderResourceDecl::SetReturnType(unsigned int i, SHADER_RESOURCE_RETURN_TYPE type)
{
    // 0x8F clears bits 4 to 6 only. A byte of 0x04 given return type 5 becomes 0x54.
    EditRecord(i, [&](SShaderResourceDeclType& r)
               { r.m_types = uint8_t((r.m_types & 0x8Fu) | ((type & 0x7u) << 4)); });
}

SHADER_RESOURCE_RETURN_TYPE CShaderResourceDecl::GetReturnType(unsigned int i) const
{
    return static_cast<SHADER_RESOURCE_RETURN_TYPE>((ReadRecord(i).m_types >> 4) & 0x7u);
}

void CShaderResourceDecl::SetStride(unsigned int i, unsigned int stride)
{
    EditRecord(i, [&](SShaderResourceDeclType& r) { WriteWord(r.m_stride, stride); });
}

unsigned int CShaderResourceDecl::GetResourceStride(unsigned int i) const
{
    // ReadRecord returns a temporary copy, which lives until the end of this statement; ReadWord
    // takes the value out before then.
    return ReadWord(ReadRecord(i).m_stride);
}

void CShaderResourceDecl::SetByteOrStructCount(unsigned int i, unsigned int count)
{
    EditRecord(i, [&](SShaderResourceDeclType& r) { WriteWord(r.m_byteOrStructCount, count); });
}

unsigned int CShaderResourceDecl::GetByteOrStructCount(unsigned int i) const
{
    return ReadWord(ReadRecord(i).m_byteOrStructCount);
}

void CShaderResourceDecl::SetTGSMOffset(unsigned int i, unsigned int offset)
{
    EditRecord(i, [&](SShaderResourceDeclType& r) { WriteWord(r.m_tgsmOffset, offset); });
}

unsigned int CShaderResourceDecl::GetTGSMOffset(unsigned int i) const
{
    return ReadWord(ReadRecord(i).m_tgsmOffset);
}

void CShaderResourceDecl::SetAccessCoherency(unsigned int i, bool coherent)
{
    // Only bit 0 changes; the other seven bits of the byte are carried over.
    EditRecord(
        i, [&](SShaderResourceDeclType& r)
        { r.m_accessCoherency = uint8_t((r.m_accessCoherency & 0xFEu) | (coherent ? 1u : 0u)); });
}

bool CShaderResourceDecl::GetAccessCoherency(unsigned int i) const
{
    return (ReadRecord(i).m_accessCoherency & 1u) != 0;
}

// ----- indexed temporary array set -----

void CShaderIndexedTemporaryArrayDecl::SetSize(unsigned int i, unsigned int size)
{
    // The size fills the whole 32-bit record, so no masking is needed. Writing it does not declare
    // the register.
    EditRecord(i, [&](SShaderIndexedTemporaryArrayDeclType& r) { r.m_size = size; });
}

unsigned int CShaderIndexedTemporaryArrayDecl::GetSize(unsigned int i) const
{
    return ReadRecord(i).m_size;
}
} // namespace GHAL3D
