// CGen4LIRInterferenceGraph.cpp: creation of the interference graph, node marking and queries,
// the counting and record passes over the edges, degrees and the ordering helper.
#include "GHAL3D/gen4/lir/regalloc/CGen4LIRInterferenceGraph.h"

#include <cstring>

#include "tSTD/CQueue.h"

namespace GHAL3D
{
RETVAL CGen4LIRInterferenceGraph::Create(unsigned int n, CGen4LIRInterferenceGraph*& out)
{
    return CompleteCreate(new CGen4LIRInterferenceGraph(n, nullptr), out);
}

RETVAL CGen4LIRInterferenceGraph::Create(unsigned int n, tSTD::CBitSet<CAllocator>& matrix,
                                         CGen4LIRInterferenceGraph*& out)
{
    return CompleteCreate(new CGen4LIRInterferenceGraph(n, &matrix), out);
}

RETVAL CGen4LIRInterferenceGraph::Initialize()
{
    const uint64_t n = m_NumLiveRanges;
    const uint64_t bits = n * (n == 0 ? 0 : n - 1) / 2;
    if (bits > 0xFFFFFFFFull)
    {
        return 2;
    }
    m_PairWords = static_cast<uint32_t>((bits + 31) / 32);
    if (!m_Lent)
    {
        m_Matrix.Create(static_cast<unsigned int>(bits));
    }
    else if (m_Matrix.GetSize() < bits)
    {
        // Clear storage, so it is made afresh (zero-filled) rather than grown by copying, with
        // room for the live ranges the spill code of later cycles adds.
        uint64_t room = n + n / 2;
        room = room > kMaxLiveRanges ? kMaxLiveRanges : room;
        m_Matrix.Create(0);
        m_Matrix.Create(static_cast<unsigned int>(room * (room - 1) / 2));
    }
    m_Nodes.CreateArray(m_NumLiveRanges);
    if ((m_Lent ? m_Matrix.GetSize() < bits : m_Matrix.GetSize() != bits) ||
        m_Nodes.GetSize() != m_NumLiveRanges)
    {
        return 8;
    }
    // A new matrix is zero-filled by Create, a lent one clear.
    for (unsigned int id = 0; id < m_NumLiveRanges; ++id)
    {
        CNode* node = nullptr;
        const RETVAL result = CNode::Create(node);
        if ((result & 1) == 0)
        {
            return result;
        }
        m_Nodes.SetElement(id, node); // within the size: cannot fail
    }
    if (m_NumLiveRanges != 0)
    {
        m_pClasses = new CClass[m_NumLiveRanges];
        if (m_pClasses == nullptr)
        {
            return 8;
        }
        for (unsigned int id = 0; id < m_NumLiveRanges; ++id)
        {
            m_pClasses[id].SetValue(id);
        }
    }
    return 1;
}

CGen4LIRInterferenceGraph::~CGen4LIRInterferenceGraph()
{
    if (m_Lent)
    {
        ClearSetBits();
    }
    for (unsigned int id = 0; id < m_Nodes.GetSize(); ++id)
    {
        CNode* node = m_Nodes.GetElement(id);
        CNode::Delete(node);
    }
    tSTD::SafeDeleteArray(m_pClasses);
}

// ----- node marking -----

void CGen4LIRInterferenceGraph::AddRegNode(unsigned int id, unsigned char size)
{
    CNode* node = GetNode(id);
    if (node == nullptr || size > CNode::kMaxSize)
    {
        return;
    }
    node->AddRegSize(size);
    if (size > m_LargestRegSize)
    {
        m_LargestRegSize = size;
    }
}

void CGen4LIRInterferenceGraph::AddFlagNode(unsigned int id)
{
    if (CNode* node = GetNode(id))
    {
        node->AddFlagSize(1);
    }
}

void CGen4LIRInterferenceGraph::AddUnknownNode(unsigned int id)
{
    if (CNode* node = GetNode(id))
    {
        node->AddUnknownSize(1);
    }
}

void CGen4LIRInterferenceGraph::SetNodeLeaderId(unsigned int id, unsigned int leader)
{
    if (CNode* node = GetNode(id))
    {
        node->SetLeaderId(leader);
    }
}

// ----- queries -----

bool CGen4LIRInterferenceGraph::IsNode(unsigned int id) const
{
    const CNode* node = GetNode(id);
    return node != nullptr && node->IsNode();
}

bool CGen4LIRInterferenceGraph::IsRegNode(unsigned int id) const
{
    const CNode* node = GetNode(id);
    return node != nullptr && node->IsRegNode();
}

bool CGen4LIRInterferenceGraph::IsFlagNode(unsigned int id) const
{
    const CNode* node = GetNode(id);
    return node != nullptr && node->IsFlagNode();
}

bool CGen4LIRInterferenceGraph::IsLeaderNode(unsigned int id) const
{
    const CNode* node = GetNode(id);
    return node != nullptr && node->GetLeaderId() == id;
}

bool CGen4LIRInterferenceGraph::IsSupportedNodeSize(unsigned int id, unsigned int size) const
{
    const CNode* node = GetNode(id);
    return node != nullptr && node->IsSupportedNodeSize(size);
}

unsigned char CGen4LIRInterferenceGraph::GetMaxSupportedNodeSize(unsigned int id) const
{
    const CNode* node = GetNode(id);
    return node != nullptr ? node->GetMaxSupportedNodeSize() : 0;
}

unsigned int CGen4LIRInterferenceGraph::GetAlignment(unsigned int id) const
{
    const CNode* node = GetNode(id);
    return node != nullptr ? node->GetAlignment() : 0;
}

unsigned int CGen4LIRInterferenceGraph::GetDegree(unsigned int id) const
{
    const CNode* node = GetNode(id);
    return node != nullptr ? node->GetDegree() : 0;
}

unsigned int CGen4LIRInterferenceGraph::GetEstimatedPressure(unsigned int id) const
{
    const CNode* node = GetNode(id);
    return node != nullptr ? node->GetEstimatedPressure() : 0;
}

unsigned int CGen4LIRInterferenceGraph::GetNumAdjacencies(unsigned int id) const
{
    const CNode* node = GetNode(id);
    return node != nullptr ? node->GetNumAdjacencies() : 0;
}

unsigned int CGen4LIRInterferenceGraph::GetNeighborFromAdjacency(unsigned int id,
                                                                 unsigned int k) const
{
    const CNode* node = GetNode(id);
    return node != nullptr ? node->GetNeighborFromAdjacency(k) : 0;
}

unsigned char CGen4LIRInterferenceGraph::GetNeighborWeightFromAdjacency(unsigned int id,
                                                                        unsigned int k) const
{
    const CNode* node = GetNode(id);
    return node != nullptr ? node->GetNeighborWeightFromAdjacency(k) : 0;
}

unsigned char CGen4LIRInterferenceGraph::GetNeighborSizeFromAdjacency(unsigned int id,
                                                                      unsigned int k) const
{
    const CNode* node = GetNode(id);
    return node != nullptr ? node->GetNeighborSizeFromAdjacency(k) : 0;
}

bool CGen4LIRInterferenceGraph::Interferes(unsigned int a, unsigned int b) const
{
    return a == b || IsPairSet(a, b);
}

bool CGen4LIRInterferenceGraph::IsInfiniteSpillCost(unsigned int id, const CMarkArray& marks) const
{
    const unsigned int size = GetMaxSupportedNodeSize(id);
    if (size == 0 || uint64_t(id) + size > marks.GetSize())
    {
        return false;
    }
    for (unsigned int i = id; i < id + size; ++i)
    {
        if (!marks.GetElement(i))
        {
            return false;
        }
    }
    return true;
}

unsigned int CGen4LIRInterferenceGraph::GetRepresentative(unsigned int id) const
{
    if (m_pClasses == nullptr || id >= m_NumLiveRanges)
    {
        return id;
    }
    return m_pClasses[id].Find()->GetValue();
}

unsigned char CGen4LIRInterferenceGraph::CalculateEdgeWeight(unsigned char a, unsigned char b) const
{
    if (a == 0)
    {
        return b; // no caller passes size 0; read as a single register
    }
    if (a <= 2)
    {
        return static_cast<unsigned char>(b + b % a);
    }
    const bool bothEven = (a & 1) == 0 && (b & 1) == 0;
    return static_cast<unsigned char>(a + b - (bothEven ? 2 : 1));
}

// ----- the matrix -----

bool CGen4LIRInterferenceGraph::IsPairSet(unsigned int a, unsigned int b) const
{
    return a != b && HasPairBit(a, b) && m_Matrix.IsSet(PairBit(a, b));
}

bool CGen4LIRInterferenceGraph::SetPair(unsigned int a, unsigned int b, bool& wasClear)
{
    wasClear = false;
    if (!HasPairBit(a, b))
    {
        return false;
    }
    const unsigned int bit = PairBit(a, b);
    if (m_Matrix.IsSet(bit))
    {
        return true;
    }
    // Set grows the matrix for a bit beyond its end; a growth that fails leaves it clear.
    if (!m_Matrix.Set(bit))
    {
        return false;
    }
    NoteSetBit(bit);
    wasClear = true;
    return true;
}

void CGen4LIRInterferenceGraph::NoteSetBit(unsigned int bit)
{
    if (bit >= m_SetBitsEnd)
    {
        m_SetBitsEnd = bit + 1;
    }
    if (m_SetBitsOverflow)
    {
        return;
    }
    // A lent matrix may hold more than this graph's pairs: its log is bounded by the words of
    // those pairs, as for a matrix of the graph's own.
    const uint32_t words = m_Lent ? m_PairWords : m_Matrix.GetWordCount();
    if (m_NumSetBits >= words / 16 || !m_SetBits.SetElement(m_NumSetBits, bit))
    {
        m_SetBitsOverflow = true;
        return;
    }
    ++m_NumSetBits;
}

// ----- counting pass -----

RETVAL CGen4LIRInterferenceGraph::AddInterferenceEdge(unsigned int a, unsigned int b)
{
    if (a == b)
    {
        return 1;
    }
    bool added = false;
    if (!SetPair(a, b, added))
    {
        return 8;
    }
    if (added)
    {
        if (CNode* node = GetNode(a))
        {
            node->AddEdge();
        }
        if (CNode* node = GetNode(b))
        {
            node->AddEdge();
        }
    }
    return 1;
}

RETVAL CGen4LIRInterferenceGraph::AddInterferenceEdges(const CLiveSet& live, unsigned int id)
{
    for (unsigned int position = live.GetCount(); position-- > 0;)
    {
        const RETVAL result = AddInterferenceEdge(live.GetElement(position), id);
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    return 1;
}

RETVAL CGen4LIRInterferenceGraph::Reset()
{
    RETVAL result = 1;
    for (unsigned int id = m_Nodes.GetSize(); id-- > 0;)
    {
        CNode* node = m_Nodes.GetElement(id);
        if (node != nullptr && (node->Reset() & 1) == 0)
        {
            result = 8;
            break;
        }
    }
    ClearSetBits();
    return result;
}

void CGen4LIRInterferenceGraph::ClearSetBits()
{
    if (m_SetBitsOverflow)
    {
        // Every bit set lies below the end noted, and the set holds it.
        if (m_SetBitsEnd != 0)
        {
            std::memset(m_Matrix.GetWords(), 0, size_t((m_SetBitsEnd + 31) / 32) * 4);
        }
    }
    else
    {
        for (unsigned int k = m_NumSetBits; k-- > 0;)
        {
            m_Matrix.UnSet(m_SetBits.GetElement(k)); // a bit that was set: never grows
        }
    }
    m_NumSetBits = 0;
    m_SetBitsOverflow = false;
    m_SetBitsEnd = 0;
}

// ----- record pass -----

// With a and b two live ids at one program point:
//   1. size of b: the largest size of node b with useNodeSize, else sizes[b]; size of a:
//      sizes[a] (entries beyond the array read 0);
//   2. a size of b of 0: with useNodeSize nothing happens; otherwise b becomes the first id
//      of its group (the nearest id below it with a size entry, none: nothing happens);
//   3. nothing for a = b or a size of a of 0;
//   4. wa = weight(size a, size b), wb = weight(size b, size a);
//   5. a new pair: its bit is set and a gets the record (b, wa, wb, size b), b the record
//      (a, wb, wa, size a);
//   6. a pair already recorded, unless both nodes have a single size: each side's record
//      takes the new weights and size when its new weight is the greater.
RETVAL CGen4LIRInterferenceGraph::AddInterferenceAdjacency(const CSizeArray& sizes, unsigned int a,
                                                           unsigned int b, bool useNodeSize)
{
    unsigned int sizeB = useNodeSize ? GetMaxSupportedNodeSize(b) : sizes.GetElement(b);
    const unsigned int sizeA = sizes.GetElement(a);
    if (sizeB == 0)
    {
        if (useNodeSize)
        {
            return 1;
        }
        unsigned int first = b;
        while (first > 0 && sizes.GetElement(first - 1) == 0)
        {
            --first;
        }
        if (first == 0)
        {
            return 1; // no group starts below b
        }
        b = first - 1;
        sizeB = sizes.GetElement(b);
    }
    if (a == b || sizeA == 0)
    {
        return 1;
    }
    const unsigned char wa =
        CalculateEdgeWeight(static_cast<unsigned char>(sizeA), static_cast<unsigned char>(sizeB));
    const unsigned char wb =
        CalculateEdgeWeight(static_cast<unsigned char>(sizeB), static_cast<unsigned char>(sizeA));
    CNode* nodeA = GetNode(a);
    CNode* nodeB = GetNode(b);
    bool added = false;
    if (!SetPair(a, b, added))
    {
        return 8;
    }
    if (added)
    {
        if (nodeA != nullptr &&
            (nodeA->AddAdjacency(b, wa, wb, static_cast<unsigned char>(sizeB)) & 1) == 0)
        {
            return 8;
        }
        if (nodeB != nullptr &&
            (nodeB->AddAdjacency(a, wb, wa, static_cast<unsigned char>(sizeA)) & 1) == 0)
        {
            return 8;
        }
        return 1;
    }
    const bool singleA = nodeA == nullptr || nodeA->IsSingleSizeNode();
    const bool singleB = nodeB == nullptr || nodeB->IsSingleSizeNode();
    if (singleA && singleB)
    {
        return 1;
    }
    if (nodeA != nullptr)
    {
        nodeA->UpdateAdjacency(b, wa, wb, static_cast<unsigned char>(sizeB));
    }
    if (nodeB != nullptr)
    {
        nodeB->UpdateAdjacency(a, wb, wa, static_cast<unsigned char>(sizeA));
    }
    return 1;
}

RETVAL CGen4LIRInterferenceGraph::AddInterferenceAdjacencies(const CSizeArray& sizes,
                                                             const CLiveSet& live, unsigned int id,
                                                             bool useNodeSize)
{
    for (unsigned int position = live.GetCount(); position-- > 0;)
    {
        const RETVAL result =
            AddInterferenceAdjacency(sizes, live.GetElement(position), id, useNodeSize);
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    return 1;
}

// ----- degrees -----

// For id i from n-1 down to 0: the sum of i's record weights; then, when i's largest size s
// is above 1, for each other id j of its group (i+1 .. i+s-1) and each of j's records from the
// last to the first, a neighbour x that is not i, not already a neighbour of i (its pair bit
// with i set) and not yet taken for i adds weight(s, size of x). Taken neighbours are marked
// by setting their pair bit with i for the time of i's sum, noted on a short stack that
// recycles its nodes; the bits are cleared again before the next id.
RETVAL CGen4LIRInterferenceGraph::CalculateNodeDegrees()
{
    tSTD::CStack<unsigned int, CAllocator> taken;
    RETVAL result = 1;
    for (unsigned int i = m_NumLiveRanges; i-- > 0 && (result & 1) != 0;)
    {
        CNode* node = GetNode(i);
        if (node == nullptr)
        {
            continue;
        }
        node->CalculateDegree();
        const unsigned int size = node->GetMaxSupportedNodeSize();
        for (unsigned int j = i + 1; j < i + size && (result & 1) != 0; ++j)
        {
            const CNode* member = GetNode(j);
            for (unsigned int k = member != nullptr ? member->GetNumAdjacencies() : 0;
                 k-- > 0 && (result & 1) != 0;)
            {
                const unsigned int x = member->GetNeighborFromAdjacency(k);
                if (x == i || IsPairSet(i, x))
                {
                    continue;
                }
                bool marked = false;
                if (!SetPair(i, x, marked))
                {
                    result = 8;
                    break;
                }
                if (!taken.Push(PairBit(i, x)))
                {
                    m_Matrix.UnSet(PairBit(i, x));
                    result = 8;
                    break;
                }
                node->GrowDegree(CalculateEdgeWeight(static_cast<unsigned char>(size),
                                                     GetMaxSupportedNodeSize(x)));
            }
        }
        while (!taken.IsEmpty())
        {
            m_Matrix.UnSet(taken.Pop()); // inside the matrix: never grows
        }
    }
    return result;
}

void CGen4LIRInterferenceGraph::RemoveInterferences(unsigned int id)
{
    const CNode* node = GetNode(id);
    for (unsigned int k = node != nullptr ? node->GetNumAdjacencies() : 0; k-- > 0;)
    {
        if (CNode* neighbor = GetNode(node->GetNeighborFromAdjacency(k)))
        {
            neighbor->RelaxDegree(node->GetNeighborReverseWeightFromAdjacency(k));
        }
    }
}

// ----- ordering -----

int CGen4LIRInterferenceGraph::CGen4LIRInterferenceGraphUtil::Compare(unsigned int a,
                                                                      unsigned int b) const
{
    const unsigned int keyA = m_Keys.GetElement(a);
    const unsigned int keyB = m_Keys.GetElement(b);
    if (keyA != keyB)
    {
        return keyA > keyB ? 1 : -1;
    }
    const unsigned int sizeA = m_pGraph != nullptr ? m_pGraph->GetMaxSupportedNodeSize(a) : 0;
    const unsigned int sizeB = m_pGraph != nullptr ? m_pGraph->GetMaxSupportedNodeSize(b) : 0;
    if (sizeA == sizeB)
    {
        return 0;
    }
    return sizeA < sizeB ? 1 : -1;
}

void CGen4LIRInterferenceGraph::CGen4LIRInterferenceGraphUtil::Sort(unsigned int* ids,
                                                                    int count) const
{
    for (int i = 1; i < count; ++i)
    {
        const unsigned int id = ids[i];
        int j = i;
        while (j > 0 && Compare(ids[j - 1], id) > 0)
        {
            ids[j] = ids[j - 1];
            --j;
        }
        ids[j] = id;
    }
}
} // namespace GHAL3D
