// CShaderDirectConstantBufferAccessList.cpp: recording, merging, weighting and sorting the
// direct constant-buffer reads of a shader.
#include "GHAL3D/shader/CShaderDirectConstantBufferAccessList.h"

#include "GHAL3D/ObjectLifetime.h"
#include "tSTD/CBitSet.h"

namespace GHAL3D
{
namespace
{
using SRecord = CShaderDirectConstantBufferAccessList::SShaderDirectConstantBufferAccessData;
using SKey = CShaderDirectConstantBufferAccessList::SShaderDirectConstantBufferAccessType;

// Only the low four bits count, one per channel, so higher bits in a mask cannot raise a weight or
// a price.
unsigned int ChannelCount(uint32_t mask)
{
    return static_cast<unsigned int>(__builtin_popcount(mask & 0xFu));
}

unsigned int BitCount(uint32_t bits)
{
    return static_cast<unsigned int>(__builtin_popcount(bits));
}

// Costs in hundredths of a register.
constexpr unsigned int kRegisterCost = 100;
// Four channels at 25 add up to the 100 of one register, which lets the costs stay in exact
// integers.
constexpr unsigned int kChannelCost = 25;
} // namespace

RETVAL CShaderDirectConstantBufferAccessList::Create(CShaderDirectConstantBufferAccessList*& out)
{
    return CompleteCreate(new CShaderDirectConstantBufferAccessList, out);
}

void CShaderDirectConstantBufferAccessList::Delete(CShaderDirectConstantBufferAccessList*& list)
{
    DeleteObject(list);
}

RETVAL CShaderDirectConstantBufferAccessList::Initialize()
{
    // Bit 0 of a result marks success: 1 has it and 8 does not, which is what the `(result & 1)`
    // tests in this class rely on.
    return m_keyIndex.GetBucketCount() != 0 ? RETVAL(1) : RETVAL(8);
}

CShaderDirectConstantBufferAccessList::~CShaderDirectConstantBufferAccessList()
{
    // The list owns its records. Those merged away with weight 0 still sit in the array, so this
    // loop frees them as well. They are plain data and need no destructor call.
    for (unsigned int i = 0; i < m_records.GetSize(); ++i)
    {
        CAllocator::Free(m_records.GetElement(i));
    }
}

int64_t CShaderDirectConstantBufferAccessList::FindRecord(unsigned int buffer, unsigned int offset,
                                                          unsigned int channel) const
{
    unsigned int index = 0;
    // The newest entry of a channel names the record that holds it now.
    if (!m_keyIndex.Get(SKey{buffer, offset, channel}, index) || index >= m_records.GetSize())
    {
        return -1;
    }
    // The 64-bit return type keeps -1 distinct from every unsigned record index.
    return index;
}

// Folds the new read and whatever is already recorded for the vector into one record, then repairs
// the key index. Example: x read at time 3 with weight 1 creates record 0; y read at time 9 with
// weight 1 finds record 0 through channel 0, and leaves it with mask 0x3, time 9 and weight 2.
RETVAL CShaderDirectConstantBufferAccessList::AddAccess(unsigned int buffer, unsigned int offset,
                                                        SHADER_MASK mask, unsigned int time,
                                                        float weight, SHADER_OPCODE opcode)
{
    float sum = weight;
    uint32_t united = mask & 0xFu;
    unsigned int latest = time;
    SHADER_OPCODE common = opcode;
    int64_t receiver = -1;
    // Every channel of the vector is looked up, so all reads of one vector end in one record.
    for (unsigned int c = 0; c < 4; ++c)
    {
        const int64_t found = FindRecord(buffer, offset, c);
        // Channels of one vector usually name the same record, so a repeat of the last one found
        // is skipped.
        if (found < 0 || found == receiver)
        {
            continue;
        }
        SRecord* record = m_records.GetElement(static_cast<unsigned int>(found));
        sum += record->m_weight;
        // Clearing the weight once it is in the sum does two jobs: a record met again through a
        // later channel adds nothing, and a record that loses out in the merge stays behind as
        // dead. The receiver gets its full weight back when it is rewritten below.
        record->m_weight = 0;
        latest = record->m_time > latest ? record->m_time : latest;
        united |= record->m_mask;
        // Once two opcodes differ, the value stays SHADER_OPCODE_NONE, because no later match can
        // bring an opcode back.
        common = record->m_opcode == common ? common : SHADER_OPCODE_NONE;
        receiver = found;
    }
    if (receiver < 0)
    {
        SRecord* record = static_cast<SRecord*>(CAllocator::Allocate(sizeof(SRecord)));
        if (record == nullptr)
        {
            return 8;
        }
        // The new record goes into the slot just past the current end, so its index is the old
        // size.
        receiver = m_records.GetSize();
        if (!m_records.SetElement(static_cast<unsigned int>(receiver), record))
        {
            // The array has not taken the record, so the destructor would not reach it and it must
            // be freed here.
            CAllocator::Free(record);
            return 8;
        }
    }
    const unsigned int index = static_cast<unsigned int>(receiver);
    SRecord* record = m_records.GetElement(index);
    *record = SRecord{buffer, offset, static_cast<SHADER_MASK>(united), latest, sum, common};
    // Every channel the record now holds names it, the merged-away records' channels too.
    for (unsigned int c = 0; c < 4; ++c)
    {
        // Channels that already name the receiver are left alone, so repeated reads of a vector do
        // not pile up entries in the index.
        if (((united >> c) & 1u) != 0 && FindRecord(buffer, offset, c) != receiver &&
            !m_keyIndex.Add(SKey{buffer, offset, c}, index))
        {
            return 8;
        }
    }
    return 1;
}

RETVAL CShaderDirectConstantBufferAccessList::MergeAccessesFrom(
    const CShaderDirectConstantBufferAccessList* other)
{
    RETVAL result = 1;
    for (unsigned int i = 0; i < other->GetRecordCount() && (result & 1) != 0; ++i)
    {
        const SRecord* r = other->GetRecord(i);
        // Records with weight 0 have been merged into another record of `other`, which already
        // carries their channels and weight.
        if (r->m_weight > 0)
        {
            // The loop condition stops at the first failure. Reads added up to that point stay in
            // this list.
            result =
                AddAccess(r->m_buffer, r->m_offset, r->m_mask, r->m_time, r->m_weight, r->m_opcode);
        }
    }
    return result;
}

RETVAL CShaderDirectConstantBufferAccessList::RecomputeFinalWeights()
{
    for (unsigned int i = 0; i < m_records.GetSize(); ++i)
    {
        SRecord* r = m_records.GetElement(i);
        const unsigned int n = ChannelCount(r->m_mask);
        if (r->m_weight > 0 && n != 0)
        {
            // Works in place, so a second call divides again. Example: weight 7 with three
            // channels becomes 2, while weight 8 with four channels also becomes 2.
            r->m_weight /= n == 3 ? 3.5f : float(n);
        }
    }
    return 1;
}

// Gathers the live records, groups them by block of eight offsets, and scales each group by how
// many of its offsets the other lists do not read. This list must not be among `others`, or its
// own reads would count as read elsewhere.
RETVAL CShaderDirectConstantBufferAccessList::RecomputeBlockReadWeights(const CListArray& others,
                                                                        unsigned int count)
{
    // The records of buffers below 16 with a positive weight, by (buffer, block).
    CIndexArray order;
    unsigned int n = 0;
    auto blockOf = [this](unsigned int i)
    {
        const SRecord* r = m_records.GetElement(i);
        // The buffer fills the upper 32 bits, so records order by buffer first and block second.
        // Offset 19 of buffer 1 gives buffer 1, block 2.
        return (uint64_t(r->m_buffer) << 32) | (r->m_offset / kBlockOffsets);
    };
    for (unsigned int i = 0; i < m_records.GetSize(); ++i)
    {
        const SRecord* r = m_records.GetElement(i);
        if (r->m_weight <= 0 || r->m_buffer >= kBlockBuffers)
        {
            continue;
        }
        // Running out of memory can only end the call in this gathering pass, before any weight
        // has changed.
        if (!order.SetElement(n, i))
        {
            return 8;
        }
        // Insertion by block keeps the records of a block in index order.
        for (unsigned int j = n++; j > 0 && blockOf(order.GetElement(j - 1)) > blockOf(i); --j)
        {
            order.SetElement(j, order.GetElement(j - 1));
            order.SetElement(j - 1, i);
        }
    }
    for (unsigned int first = 0; first < n;)
    {
        const uint64_t block = blockOf(order.GetElement(first));
        unsigned int end = first;
        uint32_t here = 0;
        unsigned int perOffset[kBlockOffsets] = {};
        for (; end < n && blockOf(order.GetElement(end)) == block; ++end)
        {
            const unsigned int k = m_records.GetElement(order.GetElement(end))->m_offset % 8;
            here |= 1u << k;
            // Counts the records at each offset so that they can split that offset's share between
            // them.
            ++perOffset[k];
        }
        const unsigned int buffer = static_cast<unsigned int>(block >> 32);
        // The cast keeps the low 32 bits, the block number; times eight it is the first offset of
        // the block.
        const unsigned int base = static_cast<unsigned int>(block) * kBlockOffsets;
        uint32_t elsewhere = 0;
        for (unsigned int i = 0; i < count && i < others.GetSize(); ++i)
        {
            const CShaderDirectConstantBufferAccessList* other = others.GetElement(i);
            elsewhere |= other != nullptr ? other->GetBlockAccessedMask(buffer, base, 8) : 0;
        }
        const uint32_t fresh = here & ~elsewhere;
        const unsigned int c = BitCount(fresh);
        // With nothing new the block is loaded already: every record becomes negligible.
        float factor = 0;
        float factorAt45 = 0;
        unsigned int low = 0;
        // A non-zero count also guarantees that `all` is non-zero, which the two bit scans need,
        // as their result is undefined for 0.
        if (c != 0)
        {
            const uint32_t all = fresh | elsewhere;
            low = static_cast<unsigned int>(__builtin_ctz(all));
            const uint32_t shifted = all >> low;
            const unsigned int high = 31u - static_cast<unsigned int>(__builtin_clz(shifted));
            // Positions are relative to the lowest offset read by anyone. Offsets 2, 3 and 6, all
            // new, give `all` 0x4C, low 2, shifted 0x13 and high 4. Then h is 1, the record at
            // offset 6 gets factor 1 and the other two get 1/2.
            if (high == 4 || high == 5)
            {
                const unsigned int h = BitCount(shifted & 0x30u);
                factorAt45 = 1.0f / float(h);
                // h also counts offsets read elsewhere, so it can reach or exceed c; the fallback
                // to 1 avoids a division by zero or an unsigned wrap.
                factor = 1.0f / float(c > h ? c - h : 1);
                m_blockReads += 1;
                m_readTotal += 2;
            }
            else
            {
                factor = factorAt45 = 1.0f / float(c);
                m_blockReads += 1;
                m_readTotal += 1;
            }
        }
        for (unsigned int i = first; i < end; ++i)
        {
            SRecord* r = m_records.GetElement(order.GetElement(i));
            const unsigned int k = r->m_offset % 8;
            const unsigned int position = k - low;
            // With c non-zero, low is at most k, so the position does not wrap. Where the span
            // does not end at 4 or 5, both factors are equal and the choice makes no difference.
            const float f = c != 0 && (position == 4 || position == 5) ? factorAt45 : factor;
            const float w = r->m_weight * f / float(perOffset[k]);
            // The tiny positive value keeps the record alive for the masks and channel counts,
            // which ignore weight 0.
            r->m_weight = w > 0 ? w : kNegligibleWeight;
        }
        // The first record always matches its own block, so end has moved on and the loop makes
        // progress.
        first = end;
    }
    return 1;
}

RETVAL
CShaderDirectConstantBufferAccessList::RecomputeScatteredReadWeights(const CListArray& others,
                                                                     unsigned int count)
{
    for (unsigned int i = 0; i < m_records.GetSize(); ++i)
    {
        SRecord* r = m_records.GetElement(i);
        if (r->m_weight <= 0)
        {
            continue;
        }
        uint32_t elsewhere = 0;
        for (unsigned int j = 0; j < count && j < others.GetSize(); ++j)
        {
            const CShaderDirectConstantBufferAccessList* other = others.GetElement(j);
            elsewhere |=
                other != nullptr ? other->GetChannelAccessedMask(r->m_buffer, r->m_offset) : 0u;
        }
        // Example: a record of weight 2 reading all four channels, with x read by another list,
        // leaves k at 3. Its weight becomes 6 and both counters grow by 3.
        const unsigned int k = ChannelCount(r->m_mask & ~elsewhere);
        if (k == 0)
        {
            r->m_weight = kNegligibleWeight;
            continue;
        }
        r->m_weight *= float(k);
        m_scatteredChannels += k;
        m_readTotal += k;
    }
    return 1;
}

RETVAL CShaderDirectConstantBufferAccessList::AppendSorted(unsigned int index)
{
    if (!m_sorted.SetElement(m_sortedCount, index))
    {
        return 8;
    }
    // The count rises only after the store succeeded. Slots at or past it may hold leftovers from
    // an earlier sort and must not be read.
    ++m_sortedCount;
    return 1;
}

// Repeatedly picks the heaviest unselected record, prices it, and appends it if both budgets
// allow. Each pick scans all records, so the time grows with the square of the list in the worst
// case.
RETVAL CShaderDirectConstantBufferAccessList::PartialSortAccessesByWeight(
    float minimum, unsigned int channelBudget, unsigned int registerBudget)
{
    m_sortedCount = 0;
    const unsigned int n = m_records.GetSize();
    if (n == 0)
    {
        return 1;
    }
    tSTD::CBitSet<CAllocator> selected(n);
    // A set of the wrong size is treated as a failed allocation.
    if (selected.GetSize() != n)
    {
        return 8;
    }
    unsigned int channels = 0;
    uint64_t cost = 0;
    const uint64_t costBudget = uint64_t(kRegisterCost) * registerBudget;
    // Registers a 3-channel record left one channel free in, and single channels that a
    // 3-channel record may still join.
    unsigned int spareChannels = 0;
    unsigned int loneChannels = 0;
    // Starting from the last index makes the first circular scan begin at record 0.
    unsigned int previous = n - 1;
    for (;;)
    {
        // The heaviest record left; among equal weights the first one after the previous
        // selection.
        int64_t best = -1;
        for (unsigned int step = 1; step <= n; ++step)
        {
            const unsigned int i = (previous + step) % n;
            if (selected.IsSet(i))
            {
                continue;
            }
            if (best < 0 || m_records.GetElement(i)->m_weight >
                                m_records.GetElement(static_cast<unsigned int>(best))->m_weight)
            {
                best = i;
            }
        }
        if (best < 0)
        {
            return 1;
        }
        const unsigned int index = static_cast<unsigned int>(best);
        const SRecord* r = m_records.GetElement(index);
        // The negated test also ends the selection on a NaN weight, and on weight 0 when the
        // minimum is 0 or less.
        if (r->m_weight < minimum || !(r->m_weight > 0))
        {
            return 1;
        }
        const unsigned int k = ChannelCount(r->m_mask);
        unsigned int price = kRegisterCost;
        if (k == 1)
        {
            // Example: three channels and then one cost 100 + 0, and in the opposite order 25 +
            // 75, so either way the pair fits a register budget of 1.
            price = spareChannels != 0 ? 0 : kChannelCost;
        }
        else if (k == 2)
        {
            price = 2 * kChannelCost;
        }
        else if (k == 3)
        {
            price = loneChannels != 0 ? kRegisterCost - kChannelCost : kRegisterCost;
        }
        channels += k;
        cost += price;
        // Filling a budget exactly is allowed. The first record that does not fit ends the
        // selection, even if a lighter one further on would fit.
        if (channels > channelBudget || cost > costBudget)
        {
            return 1;
        }
        if (k == 1)
        {
            // The pairing counts change only for accepted records: a single channel takes a spare
            // slot or waits for a three-channel record, and the branch below does the reverse.
            spareChannels != 0 ? --spareChannels : ++loneChannels;
        }
        else if (k == 3)
        {
            loneChannels != 0 ? --loneChannels : ++spareChannels;
        }
        const RETVAL result = AppendSorted(index);
        if ((result & 1) == 0)
        {
            return result;
        }
        selected.Set(index);
        previous = index;
    }
}

// Exchanges entries in place, so it works on whatever selection was made before. Times 3, 9, 5
// become 9, 3, 5 and then 9, 5, 3. Records with equal times may end up in any order among
// themselves.
RETVAL CShaderDirectConstantBufferAccessList::SortSortedAccessesByTime()
{
    for (unsigned int i = 0; i < m_sortedCount; ++i)
    {
        for (unsigned int j = i + 1; j < m_sortedCount; ++j)
        {
            const unsigned int a = m_sorted.GetElement(i);
            const unsigned int b = m_sorted.GetElement(j);
            if (m_records.GetElement(a)->m_time < m_records.GetElement(b)->m_time)
            {
                m_sorted.SetElement(i, b);
                m_sorted.SetElement(j, a);
            }
        }
    }
    return 1;
}

// Replaces any earlier selection. Weights are not looked at, so records merged away with weight 0
// are listed too.
RETVAL CShaderDirectConstantBufferAccessList::SortAccessesByNumberOffset()
{
    m_sortedCount = 0;
    auto key = [this](unsigned int i)
    {
        const SRecord* r = m_records.GetElement(i);
        return (uint64_t(r->m_buffer) << 32) | r->m_offset;
    };
    for (unsigned int i = 0; i < m_records.GetSize(); ++i)
    {
        if (m_records.GetElement(i)->m_buffer >= kBlockBuffers)
        {
            continue;
        }
        const RETVAL result = AppendSorted(i);
        if ((result & 1) == 0)
        {
            return result;
        }
        // Moves the new entry down past larger keys. The strict comparison keeps records with
        // equal keys in index order.
        for (unsigned int j = m_sortedCount - 1; j > 0 && key(m_sorted.GetElement(j - 1)) > key(i);
             --j)
        {
            m_sorted.SetElement(j, m_sorted.GetElement(j - 1));
            m_sorted.SetElement(j - 1, i);
        }
    }
    return 1;
}

RETVAL CShaderDirectConstantBufferAccessList::GetSortedAccess(
    unsigned int position, unsigned int& buffer, unsigned int& offset, SHADER_MASK& mask,
    unsigned int& time, float& weight, SHADER_OPCODE& opcode) const
{
    const SRecord* r = GetSortedRecord(position);
    const SRecord none = {0, 0, SHADER_MASK_NONE, 0, 0.0f, SHADER_OPCODE_NONE};
    // Both choices are existing objects, so the reference binds without a copy; `none` lives until
    // the function returns.
    const SRecord& out = r != nullptr ? *r : none;
    buffer = out.m_buffer;
    offset = out.m_offset;
    mask = out.m_mask;
    time = out.m_time;
    weight = out.m_weight;
    opcode = out.m_opcode;
    return 1;
}

unsigned int CShaderDirectConstantBufferAccessList::GetTotalAccessedChannelCount() const
{
    unsigned int total = 0;
    for (unsigned int i = 0; i < m_records.GetSize(); ++i)
    {
        const SRecord* r = m_records.GetElement(i);
        // Skipping weight 0 keeps channels of merged-away records from being counted twice.
        total += r->m_weight > 0 ? ChannelCount(r->m_mask) : 0;
    }
    return total;
}

uint32_t CShaderDirectConstantBufferAccessList::GetBlockAccessedMask(unsigned int buffer,
                                                                     unsigned int first,
                                                                     unsigned int count) const
{
    uint32_t mask = 0;
    // Limits the shift below to 31, the highest bit of the mask.
    const unsigned int span = count < 32 ? count : 32;
    for (unsigned int i = 0; i < m_records.GetSize(); ++i)
    {
        const SRecord* r = m_records.GetElement(i);
        // The test against `first` must come before the subtraction, which would wrap for smaller
        // offsets. With first 8, offset 11 sets bit 3.
        if (r->m_weight > 0 && r->m_buffer == buffer && r->m_offset >= first &&
            r->m_offset - first < span)
        {
            mask |= 1u << (r->m_offset - first);
        }
    }
    return mask;
}

SHADER_MASK CShaderDirectConstantBufferAccessList::GetChannelAccessedMask(unsigned int buffer,
                                                                          unsigned int offset) const
{
    uint32_t mask = 0;
    for (unsigned int c = 0; c < 4; ++c)
    {
        const int64_t found = FindRecord(buffer, offset, c);
        if (found >= 0)
        {
            // Adds the whole mask of the record found, not just channel c. The weight is not
            // tested here, and a vector with no entry in the index yields 0.
            mask |= m_records.GetElement(static_cast<unsigned int>(found))->m_mask;
        }
    }
    return static_cast<SHADER_MASK>(mask);
}
} // namespace GHAL3D
