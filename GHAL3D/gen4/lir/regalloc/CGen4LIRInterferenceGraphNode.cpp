// CGen4LIRInterferenceGraphNode.cpp: one node of the interference graph: its sizes, counts and
// degree, and its adjacency record storage, reserved from the counting pass, grown when a
// record pass finds more neighbours, and merged by coalescing.
#include "GHAL3D/gen4/lir/regalloc/CGen4LIRInterferenceGraph.h"

#include <cstring>

namespace GHAL3D
{
namespace
{
// The capacity a full record storage grows to.
constexpr uint32_t kFirstGrowth = 4;
} // namespace

RETVAL CGen4LIRInterferenceGraphNode::Create(CGen4LIRInterferenceGraphNode*& out)
{
    return CompleteCreate(new CGen4LIRInterferenceGraphNode(), out);
}

RETVAL CGen4LIRInterferenceGraphNode::Initialize()
{
    return 1;
}

CGen4LIRInterferenceGraphNode::~CGen4LIRInterferenceGraphNode()
{
    FreeAdjacencies();
}

// Leaves m_AdjacencyCapacity and m_NumAdjacencies as they were, so a caller that keeps the node in
// use must set the capacity to match the storage it then has.
void CGen4LIRInterferenceGraphNode::FreeAdjacencies()
{
    CAllocator::Deallocate(m_pAdjacencies);
    m_pAdjacencies = nullptr;
}

// The capacity must be at least count. The old records are copied before their storage is freed,
// and a failed allocation returns before anything changes, so the node then keeps its records and
// capacity.
bool CGen4LIRInterferenceGraphNode::Reallocate(unsigned int capacity, unsigned int count)
{
    SAdjacency* storage =
        static_cast<SAdjacency*>(CAllocator::Allocate(size_t(capacity) * sizeof(SAdjacency)));
    if (storage == nullptr)
    {
        return false;
    }
    // With no records to keep, m_pAdjacencies may be null, as it is when Reset calls, and must not
    // reach memcpy.
    if (count != 0)
    {
        std::memcpy(storage, m_pAdjacencies, size_t(count) * sizeof(SAdjacency));
    }
    FreeAdjacencies();
    m_pAdjacencies = storage;
    m_AdjacencyCapacity = capacity;
    return true;
}

// Bit n of m_SupportedSizes stands for size n: adding 1 and then 2 gives the mask 6 and a largest
// size of 2. The size is a shift count, so callers check it against kMaxSize first.
void CGen4LIRInterferenceGraphNode::AddSize(unsigned char size)
{
    if (size > m_MaxSupportedSize)
    {
        m_MaxSupportedSize = size;
    }
    m_SupportedSizes |= 1u << size;
}

// A size above kMaxSize is dropped whole, without setting the kind. The kind follows the latest
// accepted call, while sizes accumulate across register, flag and unknown calls.
void CGen4LIRInterferenceGraphNode::AddRegSize(unsigned char size)
{
    if (size <= kMaxSize)
    {
        m_Kind = NODE_KIND_REGISTER;
        AddSize(size);
    }
}

void CGen4LIRInterferenceGraphNode::AddFlagSize(unsigned char size)
{
    if (size <= kMaxSize)
    {
        m_Kind = NODE_KIND_FLAG;
        AddSize(size);
    }
}

void CGen4LIRInterferenceGraphNode::AddUnknownSize(unsigned char size)
{
    if (size <= kMaxSize)
    {
        AddSize(size);
    }
}

// The degree is the sum of the record weights, not the number of neighbours: weights 1, 2 and 2
// give 5. It goes stale when records change, until this runs again.
void CGen4LIRInterferenceGraphNode::CalculateDegree()
{
    uint32_t degree = 0;
    for (uint32_t k = 0; k < m_NumAdjacencies; ++k)
    {
        degree += m_pAdjacencies[k].weight;
    }
    m_Degree = degree;
}

// Turns the edges counted since the last reset into the reservation for the next pass. With 10
// counted, a capacity of 16 is kept, while a capacity of 4 is replaced by exactly 10.
RETVAL CGen4LIRInterferenceGraphNode::Reset()
{
    m_NumAdjacencies = 0;
    m_ReservedEdgeCount = m_EdgeCount;
    m_EdgeCount = 0;
    if (m_ReservedEdgeCount <= m_AdjacencyCapacity)
    {
        return 1;
    }
    // Nothing is kept: the old storage goes first, so a failure leaves none.
    FreeAdjacencies();
    // If the allocation below fails, a capacity of 0 makes the next AddAdjacency grow the storage
    // instead of writing through a null pointer.
    m_AdjacencyCapacity = 0;
    return Reallocate(m_ReservedEdgeCount, 0) ? 1 : 8;
}

// Appends without looking for an existing record of the same neighbour. On failure the records and
// both counts are unchanged.
RETVAL CGen4LIRInterferenceGraphNode::AddAdjacency(unsigned int neighbor, unsigned char weight,
                                                   unsigned char reverseWeight, unsigned char size)
{
    if (m_NumAdjacencies == m_AdjacencyCapacity)
    {
        // More neighbours than the counting pass saw: grow rather than write past the end.
        const uint32_t capacity = m_AdjacencyCapacity < kFirstGrowth  ? kFirstGrowth
                                  : m_AdjacencyCapacity > 0x7FFFFFFFu ? 0xFFFFFFFFu
                                                                      : m_AdjacencyCapacity * 2;
        // Capacity runs 0, 4, 8, 16 and so on. Where doubling would overflow it jumps to the
        // 32-bit maximum, and once there the equality test reports failure.
        if (capacity == m_AdjacencyCapacity || !Reallocate(capacity, m_NumAdjacencies))
        {
            return 8;
        }
    }
    SAdjacency& record = m_pAdjacencies[m_NumAdjacencies++];
    record.neighbor = neighbor;
    record.weight = weight;
    record.reverseWeight = reverseWeight;
    record.neighborSize = size;
    ++m_EdgeCount;
    return 1;
}

// Only a strictly larger weight replaces the first matching record, and its three values change
// together so that they describe the same overlap. A neighbour without a record is ignored.
void CGen4LIRInterferenceGraphNode::UpdateAdjacency(unsigned int neighbor, unsigned char weight,
                                                    unsigned char reverseWeight, unsigned char size)
{
    for (uint32_t k = 0; k < m_NumAdjacencies; ++k)
    {
        SAdjacency& record = m_pAdjacencies[k];
        if (record.neighbor == neighbor)
        {
            if (weight > record.weight)
            {
                record.weight = weight;
                record.reverseWeight = reverseWeight;
                record.neighborSize = size;
            }
            return;
        }
    }
}

// Moves the records of other into this node and empties other. The lists are joined without
// merging duplicates, so a shared neighbour has two records. This node's m_Degree and leader are
// not updated here.
RETVAL CGen4LIRInterferenceGraphNode::Coalesce(CGen4LIRInterferenceGraphNode& other,
                                               bool unionSizes, bool)
{
    if (&other == this)
    {
        return 1;
    }
    const uint64_t sum = uint64_t(m_NumAdjacencies) + other.m_NumAdjacencies;
    if (sum > 0xFFFFFFFFull)
    {
        return 8;
    }
    const uint32_t total = static_cast<uint32_t>(sum);
    // New storage is needed only when neither node can hold the total: counts 3 and 5 with
    // capacities 4 and 8 fit in the storage of other. A failure here leaves both nodes intact.
    if (total > m_AdjacencyCapacity && total > other.m_AdjacencyCapacity &&
        !Reallocate(total, m_NumAdjacencies))
    {
        return 8;
    }
    if (other.m_AdjacencyCapacity > m_AdjacencyCapacity)
    {
        // Other's storage is the larger one and holds both: its records, then this node's.
        if (m_NumAdjacencies != 0)
        {
            std::memcpy(other.m_pAdjacencies + other.m_NumAdjacencies, m_pAdjacencies,
                        size_t(m_NumAdjacencies) * sizeof(SAdjacency));
        }
        // The storages are swapped, so freeing other below releases this node's old, smaller block
        // and each block has one owner.
        SAdjacency* const storage = m_pAdjacencies;
        const uint32_t capacity = m_AdjacencyCapacity;
        m_pAdjacencies = other.m_pAdjacencies;
        m_AdjacencyCapacity = other.m_AdjacencyCapacity;
        other.m_pAdjacencies = storage;
        other.m_AdjacencyCapacity = capacity;
    }
    else if (other.m_NumAdjacencies != 0)
    {
        std::memcpy(m_pAdjacencies + m_NumAdjacencies, other.m_pAdjacencies,
                    size_t(other.m_NumAdjacencies) * sizeof(SAdjacency));
    }
    m_NumAdjacencies = total;
    // The next Reset takes its reservation from this count, so it must cover the merged list.
    m_EdgeCount = total;
    other.FreeAdjacencies();
    other.m_AdjacencyCapacity = 0;
    other.m_NumAdjacencies = 0;

    if (m_Kind != other.m_Kind && m_Kind == NODE_KIND_NONE)
    {
        m_Kind = other.m_Kind;
    }
    if (unionSizes)
    {
        if (other.m_MaxSupportedSize > m_MaxSupportedSize)
        {
            m_MaxSupportedSize = other.m_MaxSupportedSize;
        }
        m_SupportedSizes |= other.m_SupportedSizes;
    }
    other.m_Kind = NODE_KIND_NONE;
    other.m_Degree = 0;
    other.m_ReservedEdgeCount = 0;
    other.m_EdgeCount = 0;
    other.m_MaxSupportedSize = 0;
    other.m_SupportedSizes = 0;
    other.m_LeaderId = kNoLeader;
    return 1;
}
} // namespace GHAL3D
