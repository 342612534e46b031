// CShaderDirectConstantBufferAccessList.h: GHAL3D::CShaderDirectConstantBufferAccessList, the
// constant-buffer vectors a shader reads with a fixed address, how often and how late: the
// input of the constant-buffer-to-constant-register pass.
//
// One record per vector (buffer number, offset in 16-byte vectors) with the channels read, a
// weight that estimates how much keeping the vector in a constant register is worth, the latest
// instruction position that reads it and the opcode of its readers (0 when they differ). A key
// index maps (buffer, offset, channel) to the record that holds that channel. A read looks up
// every channel of its vector, so reading x and then y of one vector leaves one record with
// both; should records of one vector ever meet, they merge into the last one found and the
// others stay in the array with weight 0. The list also keeps the order in which the pass
// places records (the sorted accesses).
//
// Sorting by weight counts what the chosen records cost in hundredths of a constant register:
// 1 channel 25, 2 channels 50, 3 or 4 channels 100. A 3-channel record and a 1-channel record
// share one register, so the second of such a pair costs only what the register has left (0
// for the single channel, 75 for the three): the pair costs exactly one register.
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/allocator"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/SShaderToken.h"
#include "tSTD/CArray.h"
#include "tSTD/CHashTable.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CShaderDirectConstantBufferAccessList : public tSTD::CObject<CAllocator>
{
public:
    // The key of the index: one channel of one vector.
    struct SShaderDirectConstantBufferAccessType
    {
        uint32_t m_buffer;
        uint32_t m_offset;
        uint32_t m_channel;

        bool operator==(const SShaderDirectConstantBufferAccessType& other) const
        {
            return m_buffer == other.m_buffer && m_offset == other.m_offset &&
                   m_channel == other.m_channel;
        }
    };

    // One vector read.
    struct SShaderDirectConstantBufferAccessData
    {
        uint32_t m_buffer;
        uint32_t m_offset;
        SHADER_MASK m_mask;
        uint32_t m_time;
        float m_weight;
        SHADER_OPCODE m_opcode;
    };

    using CKeyIndex =
        tSTD::CHashTable<SShaderDirectConstantBufferAccessType, unsigned int, CAllocator>;
    using CRecordArray = tSTD::CArray<SShaderDirectConstantBufferAccessData*, CAllocator>;
    using CIndexArray = tSTD::CArray<unsigned int, CAllocator>;
    using CListArray = tSTD::CArray<CShaderDirectConstantBufferAccessList*, CAllocator>;

    static constexpr unsigned int kKeyBuckets = 53;
    // Buffers the block and number-offset walks look at.
    static constexpr unsigned int kBlockBuffers = 16;
    static constexpr unsigned int kBlockOffsets = 8;
    // The weight of a record whose channels are all read elsewhere already.
    static constexpr float kNegligibleWeight = 0.000001f;

    // An empty list holding one reference; on failure out is null and the result says why
    // (8: no memory).
    static RETVAL Create(CShaderDirectConstantBufferAccessList*& out);
    // Releases one reference (destroying the list at zero) and nulls the pointer.
    static void Delete(CShaderDirectConstantBufferAccessList*& list);

    // 8 when the key index has no buckets.
    virtual RETVAL Initialize();

    // Records a read of the mask's channels of (buffer, offset) at instruction `time`: the
    // records holding any channel of the vector are merged into one with the summed weight,
    // the latest time, the united channels and the common opcode (0 when they differ). 1, or
    // 8.
    RETVAL AddAccess(unsigned int buffer, unsigned int offset, SHADER_MASK mask, unsigned int time,
                     float weight, SHADER_OPCODE opcode);
    // Adds every record of `other` with a positive weight, as AddAccess does.
    RETVAL MergeAccessesFrom(const CShaderDirectConstantBufferAccessList* other);
    // Divides every positive weight by the number of channels read (3.5 for three).
    RETVAL RecomputeFinalWeights();
    // Weights for vectors read in blocks of eight consecutive offsets, against the first
    // `count` lists of `others`.
    RETVAL RecomputeBlockReadWeights(const CListArray& others, unsigned int count);
    // Weights for vectors read alone: each positive weight is multiplied by the number of its
    // channels that the first `count` lists of `others` do not read (negligible with none).
    RETVAL RecomputeScatteredReadWeights(const CListArray& others, unsigned int count);
    // Fills the sorted accesses with the heaviest records, heaviest first, while they fit the
    // channel budget and the register budget; a weight below the minimum or not above 0 ends.
    RETVAL PartialSortAccessesByWeight(float minimum, unsigned int channelBudget,
                                       unsigned int registerBudget);
    // Reorders the sorted accesses by time, latest first.
    RETVAL SortSortedAccessesByTime();
    // Fills the sorted accesses with every record of buffers 0 to 15 by buffer, then offset.
    RETVAL SortAccessesByNumberOffset();

    unsigned int GetNumSortedAccesses() const { return m_sortedCount; }
    // The record at a sorted position, or null.
    const SShaderDirectConstantBufferAccessData* GetSortedRecord(unsigned int position) const
    {
        return position < m_sortedCount ? m_records.GetElement(m_sorted.GetElement(position))
                                        : nullptr;
    }
    // The record at a sorted position; every output 0 when there is none. Always 1.
    RETVAL GetSortedAccess(unsigned int position, unsigned int& buffer, unsigned int& offset,
                           SHADER_MASK& mask, unsigned int& time, float& weight,
                           SHADER_OPCODE& opcode) const;
    // The sum of the channel counts of the records with a positive weight.
    unsigned int GetTotalAccessedChannelCount() const;
    // Bit k set when a record with a positive weight reads offset first + k of the buffer
    // (count at most 32).
    uint32_t GetBlockAccessedMask(unsigned int buffer, unsigned int first,
                                  unsigned int count) const;
    // The channels of the records that hold the channels of the vector.
    SHADER_MASK GetChannelAccessedMask(unsigned int buffer, unsigned int offset) const;
    // Prints nothing.
    void DebugPrint(bool, bool) const {}

    unsigned int GetRecordCount() const { return m_records.GetSize(); }
    const SShaderDirectConstantBufferAccessData* GetRecord(unsigned int i) const
    {
        return m_records.GetElement(i);
    }
    unsigned int GetBlockReadCount() const { return m_blockReads; }
    unsigned int GetScatteredChannelCount() const { return m_scatteredChannels; }
    unsigned int GetReadTotal() const { return m_readTotal; }

protected:
    CShaderDirectConstantBufferAccessList() : m_keyIndex(kKeyBuckets) {}
    ~CShaderDirectConstantBufferAccessList() override;

private:
    // The record holding the channel, or -1.
    int64_t FindRecord(unsigned int buffer, unsigned int offset, unsigned int channel) const;
    RETVAL AppendSorted(unsigned int index);

    CKeyIndex m_keyIndex;
    CRecordArray m_records;
    CIndexArray m_sorted;
    unsigned int m_sortedCount = 0;
    unsigned int m_blockReads = 0;
    unsigned int m_scatteredChannels = 0;
    unsigned int m_readTotal = 0;
};
} // namespace GHAL3D
