// CGen4LIRInterferenceGraph.h: GHAL3D::CGen4LIRInterferenceGraph, the interference graph of one
// colouring cycle of the register allocator, its nodes GHAL3D::CGen4LIRInterferenceGraphNode
// with their adjacency records, and the ordering helper
// CGen4LIRInterferenceGraph::CGen4LIRInterferenceGraphUtil.
//
// The nodes are the live-range numbers of the compile (ids; register and flag live ranges share
// one numbering, payload registers first). A value of k consecutive registers occupies k
// consecutive ids, so every node records the sizes in which its live range occurs (a mask of
// sizes 1 to 31 and the largest one) and the first id of its group (its leader), and every
// edge is weighted by the sizes of its two ends: the weight is what the neighbour takes away
// from the registers this node can still be given.
//
// Two structures hold the edges:
//   - a triangular bit matrix, one bit per unordered pair of distinct ids: the pair bit of
//     ids m > k is m(m-1)/2 + k, computed with the even factor halved first so that 32-bit
//     arithmetic suffices for every graph the matrix can hold (n up to 92,682); a test of two
//     ids is one bit lookup;
//   - per node, packed adjacency records (neighbour, weight, reverse weight, neighbour size),
//     contiguous in the order they were added, from which degrees and pressures are summed.
// A build makes two passes over the program: a counting pass (AddInterferenceEdge(s)) sets
// pair bits and counts each node's distinct neighbours; Reset turns the counts into record
// storage and clears the matrix; a record pass (AddInterferenceAdjacency/ies) sets the bits
// again and appends or strengthens the weighted records, keeping per pair the largest weight
// seen over all program points. Coalescing merges a node into another and joins their
// classes in a union-find forest; the builder then records the graph again.
//
// Every storage failure is reported with 8 and never leaves an interference out silently: a
// pair bit that cannot be set (the matrix cannot grow) fails the operation that needed it, a
// record pass that finds more neighbours than were counted grows the node's storage instead of
// writing past it, and a merge whose records cannot be stored leaves both nodes and their
// classes apart. Graph-level markings and queries ignore ids without a node (id >= n), which
// answer 0 or false; pair bits themselves are not limited to ids below n (the matrix grows).
#pragma once

#include <cstddef>
#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/allocator"
#include "tSTD/CArray.h"
#include "tSTD/CBitSet.h"
#include "tSTD/CDisjointSet.h"
#include "tSTD/CObject.h"
#include "tSTD/CSparseSet.h"

namespace GHAL3D
{
class CGen4LIRInterferenceGraph;
class CGen4ShaderSymbolTable;

class CGen4LIRInterferenceGraphNode : public tSTD::CObject<CAllocator>
{
public:
    enum NODE_KIND : uint32_t
    {
        NODE_KIND_NONE = 0,
        NODE_KIND_REGISTER = 1,
        NODE_KIND_FLAG = 2,
    };
    static constexpr uint32_t kNoLeader = 0xFFFFFFFFu;
    // Sizes are 1 to 31: the supported-size mask has one bit per size.
    static constexpr unsigned int kMaxSize = 31;

#pragma pack(push, 1)
    // One neighbour of the node: its id, what it adds to this node's degree (weight), what
    // this node adds to its degree (the weight of its record for this node), and its size
    // when the weight was taken.
    struct SAdjacency
    {
        uint32_t neighbor;
        uint8_t weight;
        uint8_t reverseWeight;
        uint8_t neighborSize;
    };
#pragma pack(pop)

    // A node with no kind, no size but size 0, no leader and no records holding the caller's
    // reference: 1, or 8 (out null) without memory.
    static RETVAL Create(CGen4LIRInterferenceGraphNode*& out);
    static void Delete(CGen4LIRInterferenceGraphNode*& node)
    {
        DeleteObject(node);
    }
    // Nothing to prepare: 1.
    virtual RETVAL Initialize();

    // ----- kinds and sizes (sizes above kMaxSize are ignored) -----
    // Register kind; the size joins the supported sizes.
    void AddRegSize(unsigned char size);
    // Flag kind; the size joins the supported sizes.
    void AddFlagSize(unsigned char size);
    // The kind stays; the size joins the supported sizes.
    void AddUnknownSize(unsigned char size);
    void SetLeaderId(unsigned int leader)
    {
        m_LeaderId = leader;
    }

    // ----- counts and degree -----
    void AddEdge()
    {
        ++m_EdgeCount;
    }
    void GrowDegree(unsigned int weight)
    {
        m_Degree += weight;
    }
    void RelaxDegree(unsigned int weight)
    {
        m_Degree -= weight;
    }
    // The degree becomes the sum of the record weights.
    void CalculateDegree();

    // Before a record pass: no records, the edge count counted since the last Reset becomes
    // the reserved count and storage for that many records is made (storage never shrinks).
    // 1, or 8 when the storage cannot be had (the old storage is then gone and the capacity
    // 0).
    RETVAL Reset();
    // Appends a record (record and edge counts + 1), growing the storage when it is full: 1,
    // or 8 with nothing appended.
    RETVAL AddAdjacency(unsigned int neighbor, unsigned char weight, unsigned char reverseWeight,
                        unsigned char size);
    // In the neighbour's first record, replaces the three values when the weight is greater
    // than the stored one; nothing without a record.
    void UpdateAdjacency(unsigned int neighbor, unsigned char weight, unsigned char reverseWeight,
                         unsigned char size);
    // Merges other into this node: the kind when this one has none, the records (this node's
    // then other's, or other's then this node's when other's storage is the larger and holds
    // both), with unionSizes the supported sizes; other is then cleared (no kind, sizes, counts,
    // records or leader). 1, or 8 with neither node changed when the merged records cannot be
    // stored. The third argument is not used.
    RETVAL Coalesce(CGen4LIRInterferenceGraphNode& other, bool unionSizes, bool unused);

    // ----- queries -----
    bool IsNode() const
    {
        return m_Kind != NODE_KIND_NONE;
    }
    bool IsRegNode() const
    {
        return m_Kind == NODE_KIND_REGISTER;
    }
    bool IsFlagNode() const
    {
        return m_Kind == NODE_KIND_FLAG;
    }
    bool IsSupportedNodeSize(unsigned int size) const
    {
        return size <= kMaxSize && (m_SupportedSizes & (1u << size)) != 0;
    }
    // No size, or exactly one size besides size 0.
    bool IsSingleSizeNode() const
    {
        const uint32_t sizes = m_SupportedSizes - 1;
        return (sizes & (sizes - 1)) == 0;
    }
    unsigned int GetDegree() const
    {
        return m_Degree;
    }
    unsigned int GetEstimatedPressure() const
    {
        return m_MaxSupportedSize + m_Degree;
    }
    // 1 when the largest size is odd, 2 when it is even.
    unsigned int GetAlignment() const
    {
        return 2u - (m_MaxSupportedSize & 1u);
    }
    unsigned char GetMaxSupportedNodeSize() const
    {
        return m_MaxSupportedSize;
    }
    unsigned int GetLeaderId() const
    {
        return m_LeaderId;
    }
    NODE_KIND GetKind() const
    {
        return static_cast<NODE_KIND>(m_Kind);
    }
    uint32_t GetSupportedSizeMask() const
    {
        return m_SupportedSizes;
    }
    unsigned int GetEdgeCount() const
    {
        return m_EdgeCount;
    }
    unsigned int GetReservedEdgeCount() const
    {
        return m_ReservedEdgeCount;
    }
    unsigned int GetAdjacencyCapacity() const
    {
        return m_AdjacencyCapacity;
    }
    unsigned int GetNumAdjacencies() const
    {
        return m_NumAdjacencies;
    }
    // Record k (0 for k not below the record count).
    unsigned int GetNeighborFromAdjacency(unsigned int k) const
    {
        return k < m_NumAdjacencies ? m_pAdjacencies[k].neighbor : 0;
    }
    unsigned char GetNeighborWeightFromAdjacency(unsigned int k) const
    {
        return k < m_NumAdjacencies ? m_pAdjacencies[k].weight : 0;
    }
    unsigned char GetNeighborReverseWeightFromAdjacency(unsigned int k) const
    {
        return k < m_NumAdjacencies ? m_pAdjacencies[k].reverseWeight : 0;
    }
    unsigned char GetNeighborSizeFromAdjacency(unsigned int k) const
    {
        return k < m_NumAdjacencies ? m_pAdjacencies[k].neighborSize : 0;
    }

    // Prints nothing.
    void Print(unsigned int, const CGen4LIRInterferenceGraph&) const {}

protected:
    CGen4LIRInterferenceGraphNode() = default;
    // Frees the record storage.
    ~CGen4LIRInterferenceGraphNode() override;

private:
    CGen4LIRInterferenceGraphNode(const CGen4LIRInterferenceGraphNode&) = delete;
    CGen4LIRInterferenceGraphNode& operator=(const CGen4LIRInterferenceGraphNode&) = delete;

    void AddSize(unsigned char size);
    // Storage for `capacity` records holding the first `count` of the old ones; false, with
    // nothing changed, without memory.
    bool Reallocate(unsigned int capacity, unsigned int count);
    void FreeAdjacencies();

    uint32_t m_AdjacencyCapacity = 0;
    uint32_t m_NumAdjacencies = 0;
    SAdjacency* m_pAdjacencies = nullptr;
    uint32_t m_Kind = NODE_KIND_NONE;
    uint32_t m_Degree = 0;
    uint32_t m_ReservedEdgeCount = 0;
    uint32_t m_EdgeCount = 0;
    uint8_t m_MaxSupportedSize = 0;
    uint32_t m_SupportedSizes = 1;
    uint32_t m_LeaderId = kNoLeader;
};

static_assert(sizeof(CGen4LIRInterferenceGraphNode::SAdjacency) == 7,
              "an adjacency record is one 32-bit id and three bytes, packed");
static_assert(offsetof(CGen4LIRInterferenceGraphNode::SAdjacency, weight) == 4, "weight");
static_assert(offsetof(CGen4LIRInterferenceGraphNode::SAdjacency, reverseWeight) == 5,
              "reverse weight");
static_assert(offsetof(CGen4LIRInterferenceGraphNode::SAdjacency, neighborSize) == 6,
              "neighbour size");

class CGen4LIRInterferenceGraph : public tSTD::CObject<CAllocator>
{
public:
    typedef CGen4LIRInterferenceGraphNode CNode;
    typedef tSTD::CArray<CNode*, CAllocator> CNodeArray;
    typedef tSTD::CArray<unsigned char, CAllocator> CSizeArray;
    typedef tSTD::CArray<bool, CAllocator> CMarkArray;
    typedef tSTD::CArray<unsigned int, CAllocator> CKeyArray;
    typedef tSTD::CSparseSet<CAllocator> CLiveSet;
    typedef tSTD::CDisjointSet<unsigned int, CAllocator> CClass;

    // The largest id whose pair bits with every smaller id fit in 32 bits (and the largest
    // node count whose matrix does).
    static constexpr unsigned int kMaxPairId = 92681;
    static constexpr unsigned int kMaxLiveRanges = kMaxPairId + 1;

    // Orders ids by a key per id: ascending key, and among equal keys the larger size first.
    class CGen4LIRInterferenceGraphUtil
    {
    public:
        CGen4LIRInterferenceGraphUtil(CGen4LIRInterferenceGraph* graph, CKeyArray& keys)
            : m_pGraph(graph), m_Keys(keys)
        {
        }
        // Any two ids overlap: true.
        bool Overlap(unsigned int, unsigned int) const { return true; }
        // With key(x) the key of x (0 beyond the keys) and size(x) the largest size of its
        // node (0 without one): 1 when key(a) > key(b), -1 when key(a) < key(b); on equal keys
        // 1 when size(a) < size(b), 0 when equal, -1 when size(a) > size(b).
        int Compare(unsigned int a, unsigned int b) const;
        // Stable insertion sort into ascending Compare order; nothing for count < 2.
        void Sort(unsigned int* ids, int count) const;

    private:
        CGen4LIRInterferenceGraph* m_pGraph;
        CKeyArray& m_Keys;
    };

    // A graph of n live ranges holding the caller's reference, after Initialize: 1; 2 when
    // n(n-1)/2 does not fit in 32 bits; 8 without memory; a failing node creation's result.
    // On failure out is null and nothing is left allocated.
    static RETVAL Create(unsigned int n, CGen4LIRInterferenceGraph*& out);
    // The same graph on a matrix it borrows, so that the colouring cycles of one compile
    // share one matrix: the lent set must be clear; the graph sizes it to hold at least
    // n(n-1)/2 bits (when it is smaller its storage is made afresh, with room for half as many
    // live ranges again, which costs nothing until bits there are set) and leaves it clear at
    // its deletion, having cleared only the bits it set (as Reset does: those of its log, or
    // the words up to the highest bit set when more were set than the log holds). The answers
    // are those of a graph with its own matrix.
    static RETVAL Create(unsigned int n, tSTD::CBitSet<CAllocator>& matrix,
                         CGen4LIRInterferenceGraph*& out);
    static void Delete(CGen4LIRInterferenceGraph*& graph) { DeleteObject(graph); }
    // Sizes the matrix to n(n-1)/2 clear bits (2 first when that does not fit in 32 bits,
    // before anything is allocated), makes the n nodes and the n classes (each its own root,
    // with value its id).
    virtual RETVAL Initialize();

    // The pair bit of two distinct ids, in 32-bit arithmetic: with m the larger and k the
    // smaller, ((m-1)/2)*m + k for odd m and (m-1)*(m/2) + k for even m. Exact whenever the
    // pair has a bit (HasPairBit).
    static unsigned int PairBit(unsigned int a, unsigned int b)
    {
        const unsigned int m = a > b ? a : b;
        const unsigned int k = a > b ? b : a;
        return (m & 1u) != 0 ? ((m - 1) / 2) * m + k : (m - 1) * (m / 2) + k;
    }
    // Whether two distinct ids have a pair bit a bit set can hold (below 2^32 - 1): always
    // for ids up to kMaxPairId.
    static bool HasPairBit(unsigned int a, unsigned int b)
    {
        const unsigned int m = a > b ? a : b;
        const unsigned int k = a > b ? b : a;
        return m <= kMaxPairId || uint64_t(m) * (m - 1) / 2 + k < 0xFFFFFFFFull;
    }

    // ----- node marking (ids without a node are ignored) -----
    // Register kind and the size (the graph's largest register size follows).
    void AddRegNode(unsigned int id, unsigned char size);
    // Flag kind and size 1.
    void AddFlagNode(unsigned int id);
    // Size 1, the kind unchanged.
    void AddUnknownNode(unsigned int id);
    void SetNodeLeaderId(unsigned int id, unsigned int leader);

    // ----- queries (0 or false for an id without a node) -----
    bool IsNode(unsigned int id) const;
    bool IsRegNode(unsigned int id) const;
    bool IsFlagNode(unsigned int id) const;
    bool IsLeaderNode(unsigned int id) const;
    bool IsSupportedNodeSize(unsigned int id, unsigned int size) const;
    unsigned char GetMaxSupportedNodeSize(unsigned int id) const;
    unsigned int GetAlignment(unsigned int id) const;
    unsigned int GetDegree(unsigned int id) const;
    unsigned int GetEstimatedPressure(unsigned int id) const;
    unsigned int GetNumAdjacencies(unsigned int id) const;
    unsigned int GetNeighborFromAdjacency(unsigned int id, unsigned int k) const;
    unsigned char GetNeighborWeightFromAdjacency(unsigned int id, unsigned int k) const;
    unsigned char GetNeighborSizeFromAdjacency(unsigned int id, unsigned int k) const;
    unsigned int GetNumLiveRanges() const { return m_NumLiveRanges; }
    // The largest register size any node was given.
    unsigned char GetLargestRegisterSize() const { return m_LargestRegSize; }
    // True for a = b; otherwise the pair bit (false beyond the matrix).
    bool Interferes(unsigned int a, unsigned int b) const;
    // With s the largest size of the node: whether marks id .. id+s-1 all lie inside the
    // array and are all true; false for s = 0 or an id without a node.
    bool IsInfiniteSpillCost(unsigned int id, const CMarkArray& marks) const;
    // The node of an id, null without one.
    CNode* GetNode(unsigned int id) const
    {
        return id < m_NumLiveRanges ? m_Nodes.GetElement(id) : nullptr;
    }
    // The coalescing classes, one element per id (null before Initialize); the value at a
    // root is the id that represents its class.
    CClass* GetCoalescingClasses() const { return m_pClasses; }
    // The id that represents the class of id (id itself when it has no class element).
    unsigned int GetRepresentative(unsigned int id) const;

    // ----- edges -----
    // Counting pass: sets the pair bit of a and b and, when it was clear, counts the edge on
    // both nodes; nothing for a = b. 1, or 8 when the bit cannot be set (nothing counted).
    RETVAL AddInterferenceEdge(unsigned int a, unsigned int b);
    // AddInterferenceEdge(x, id) for every member x of live, from the last member to the
    // first; the first failure ends the walk.
    RETVAL AddInterferenceEdges(const CLiveSet& live, unsigned int id);
    // Turns every node's edge count into reserved record storage, from id n-1 down to 0 (the
    // first failure leaves the nodes below it as they are), and clears the matrix in every
    // case: 1, or 8.
    RETVAL Reset();
    // Record pass for a and b at one program point (sizes: the point-size array); see the
    // algorithm at the definition. 1, or 8 when a pair bit or a record cannot be stored.
    RETVAL AddInterferenceAdjacency(const CSizeArray& sizes, unsigned int a, unsigned int b,
                                    bool useNodeSize);
    RETVAL AddInterferenceAdjacencies(const CSizeArray& sizes, const CLiveSet& live,
                                      unsigned int id, bool useNodeSize);
    // Every node's degree: the sum of its record weights plus, for the leader of a group, the
    // weights of the neighbours of its group's other ids that it does not have itself, each
    // once. The matrix is the same afterwards. 1, or 8 when the temporary marks cannot be
    // stored.
    RETVAL CalculateNodeDegrees();
    // For every record of the node, from the last to the first, the neighbour's degree loses
    // the record's reverse weight.
    void RemoveInterferences(unsigned int id);
    // The weight a neighbour of size b adds to the degree of a node of size a.
    unsigned char CalculateEdgeWeight(unsigned char a, unsigned char b) const;

    // ----- sizes per program point (only the caller's array is written) -----
    // Recomputes sizes[first .. last-1] from the live registers and flags: 1, or 8 when the
    // array cannot grow.
    RETVAL CalculateSizes(unsigned int first, unsigned int last, const CLiveSet& regs,
                          const CLiveSet& flags, CSizeArray& sizes) const;
    // Updates the entries of one group after `size` ids from id became live (value = size)
    // or dead (value = 0): 1, or 8 when the array cannot grow.
    RETVAL UpdateSizes(unsigned int id, unsigned int value, unsigned int size, const CLiveSet& regs,
                       const CLiveSet& flags, CSizeArray& sizes) const;

    // ----- coalescing -----
    // Merges node remove into node keep: keep gets the pair bits of remove's neighbours'
    // representatives (one more edge for each new bit); with unionSizes or retainSizes the
    // nodes are merged (CGen4LIRInterferenceGraphNode::Coalesce, sizes unioned or kept); then
    // remove's class joins keep's. 1 (also for ids without nodes, or keep = remove, which
    // change nothing); 8 when a pair bit or the merged records cannot be stored, with the
    // classes left apart.
    RETVAL Coalesce(unsigned int keep, unsigned int remove, bool unionSizes, bool retainSizes);
    RETVAL CoalesceAndUnionSizes(unsigned int keep, unsigned int remove)
    {
        return Coalesce(keep, remove, true, false);
    }
    RETVAL CoalesceAndRetainSizes(unsigned int keep, unsigned int remove)
    {
        return Coalesce(keep, remove, false, true);
    }

    // ----- colouring (CGen4LIRInterferenceGraphColor.cpp) -----

    typedef tSTD::CArray<unsigned int, CAllocator> CColorArray;
    typedef tSTD::CArray<float, CAllocator> CCostArray;
    typedef tSTD::CBitSet<CAllocator> CColorSet;
    // 0xFFFFFFFF for a live range of infinite spill cost, else the node's degree (the costs
    // are not read).
    unsigned int MinimizingSelectHeuristic(unsigned int id, const CCostArray& costs,
                                           const CMarkArray& infinite) const;
    // The first base colour from start (then from 0) below limit - size + 1, a multiple of
    // the alignment, that no coloured neighbour's colours overlap; written into the colour
    // array unless probing. The limit when there is none, or when size exceeds the limit.
    unsigned int ColorNode(unsigned int id, unsigned int limit, unsigned int size,
                           unsigned int alignment, CColorSet& scratch, CColorArray& colors,
                           unsigned int start, bool probe) const;
    // Moves coloured neighbours of the live range out of a window of colours wide enough for
    // it; the window's first colour, or the limit when no window could be made (or memory
    // was short), nothing then moved.
    unsigned int CompactAssignedColors(unsigned int id, unsigned int size, CColorArray& colors,
                                       const CColorSet& forbidden, unsigned int limit,
                                       const CGen4ShaderSymbolTable* symbols) const;

    // Checks and prints that have no effect.
    void CheckConsistency() const {}
    void CheckSizeConsistency(const CLiveSet&, const CLiveSet&, const CSizeArray&) const {}
    void Print() const {}

protected:
    CGen4LIRInterferenceGraph(unsigned int n, tSTD::CBitSet<CAllocator>* lent)
        : m_NumLiveRanges(n), m_Matrix(lent != nullptr ? *lent : m_OwnMatrix),
          m_Lent(lent != nullptr)
    {
    }
    // Releases every node, then the classes; the arrays go with the object; a borrowed
    // matrix is left clear.
    ~CGen4LIRInterferenceGraph() override;

private:
    CGen4LIRInterferenceGraph(const CGen4LIRInterferenceGraph&) = delete;
    CGen4LIRInterferenceGraph& operator=(const CGen4LIRInterferenceGraph&) = delete;

    // Sets the pair bit of a and b; wasClear tells whether it was clear. False when the bit
    // cannot be set.
    bool SetPair(unsigned int a, unsigned int b, bool& wasClear);
    bool IsPairSet(unsigned int a, unsigned int b) const;
    void NoteSetBit(unsigned int bit);
    // Clears the bits set since the last clearing: those of the log, or, past it, every word
    // up to the last one a bit was set in.
    void ClearSetBits();

    uint32_t m_NumLiveRanges;
    uint8_t m_LargestRegSize = 0;
    tSTD::CBitSet<CAllocator> m_OwnMatrix;
    // The matrix in use: the graph's own, or the one it borrows.
    tSTD::CBitSet<CAllocator>& m_Matrix;
    bool m_Lent;
    // The matrix bits set since the last Reset, so that Reset clears those bits rather than
    // the whole quadratic matrix; past a sixteenth of the matrix's word count (or when the
    // log cannot grow) the log stops and Reset clears every word.
    tSTD::CArray<unsigned int, CAllocator> m_SetBits;
    uint32_t m_NumSetBits = 0;
    bool m_SetBitsOverflow = false;
    // One past the highest bit set since the last clearing (0: none).
    uint32_t m_SetBitsEnd = 0;
    // The words of the graph's n(n-1)/2 pair bits.
    uint32_t m_PairWords = 0;
    CNodeArray m_Nodes;
    CClass* m_pClasses = nullptr;
};
} // namespace GHAL3D
