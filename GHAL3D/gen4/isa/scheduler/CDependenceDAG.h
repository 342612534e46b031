// CDependenceDAG.h: GHAL3D::ISAScheduler::CDependenceDAG, the dependence graph of one basic
// block: its nodes and edges, the platform table and the one instruction decoder that every
// instruction information of the graph decodes through; how it is built from the block's
// instructions (bundling, then one backward walk that links every node to the later nodes
// that depend on it); and the list scheduling that turns it into the block's new order.
//
// The graph owns its nodes (node list, program order once built) and its edges (edge list,
// newest first); the nodes' edge lists, the roots list and the order list only point at
// them. AddEdge merges every request for the same successor, edge type and register kind
// into one edge that collects the registers, so the first request of such a triple fixes the
// edge's latency. Every operation that allocates answers 8 when an allocation fails.
//
// The role files: CDependenceDAG.cpp (the object, edges and register bookkeeping),
// CDependenceDAGBundle.cpp (bundling), CDependenceDAGBuild.cpp (the edge walk),
// CDependenceDAGSchedule.cpp (list scheduling), CDependenceDAGAntiDependencies.cpp
// (anti-dependence renaming) and SchedulerDumps.cpp (the block's dump file).
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/scheduler/CISLinkedList.h"
#include "GHAL3D/gen4/isa/scheduler/COpndInfo.h"
#include "GHAL3D/gen4/isa/scheduler/ISSchedulerTypes.h"

namespace GHAL3D
{
class CGen4EUInstructionDecoder;

namespace ISAScheduler
{
class CADep;
class CBasicBlock;
class CDagNode;
class CEdge;
class CInstInfo;
class CISPlatform;
class CScheduler;

class CDependenceDAG : public CISPooledObject
{
public:
    typedef CISLinkedList<CDagNode*> CNodeList;
    typedef CISLinkedList<CEdge*> CEdgeList;
    typedef CISLinkedList<CInstInfo*> CBundle;

    // An empty graph for the platform, with its decoder and without a block, holding the
    // caller's reference: 1; 8 when the memory cannot be had, or the decoder's failure for a
    // family it does not serve (out is then null). Such a graph holds nodes a caller makes.
    static RETVAL Create(CISPoolAllocator& allocator, const CISPlatform& platform,
                         CDependenceDAG*& out);
    // An empty graph of the block (its platform table, instructions and scheduled list),
    // holding the caller's reference: 1, or 8 (null) when the memory cannot be had. Build
    // makes the decoder.
    static RETVAL Create(CISPoolAllocator& allocator, CBasicBlock& block, CDependenceDAG*& out);
    // Releases one reference (destroying at the last) and nulls the pointer.
    static void Delete(CDependenceDAG*& graph);

    CDependenceDAG(CISPoolAllocator& allocator, const CISPlatform& platform, CBasicBlock* block);
    // Empties the order and roots lists, releases every node of the node list and every edge
    // of the edge list, the build data and the decoder.
    ~CDependenceDAG() override;

    // Makes the decoder for the platform's PLATFORM words (nothing when it exists).
    RETVAL Initialize();

    // An edge from `from` to `to`: register reg joins an edge of the same successor, type
    // and register kind (the latency is then not used); otherwise a new edge is appended to
    // from's successors, put in front of to's predecessors and in front of the graph's edges.
    // 1; 8 with the graph unchanged when memory runs out; 2 for a value that is no edge type.
    RETVAL AddEdge(CDagNode* from, CDagNode* to, EdgeType type, uint32_t latency,
                   RegisterType regType, uint32_t reg);
    // Unlinks the edge from both nodes and the graph and releases the graph's reference.
    void RemoveEdge(CEdge* edge);

    // ----- construction (CDependenceDAGBuild.cpp) -----

    // Builds the graph of the block: the decoder, the nodes (Bundle, in program order), then
    // from the last node to the first every node's edges to the later nodes that depend on
    // it, and the roots. A node any member of which uses indirect register addressing or is
    // an instruction the instruction information cannot model clears the block's schedule
    // flag: the graph is still built, and the block keeps its order. 1; 2 without a block;
    // 8 when memory runs out; the decoder's failure for a family it does not serve. The
    // reader lists are released in every case; after a failure the graph is only fit to be
    // deleted.
    RETVAL Build();

    // Renaming asks for it; it also switches general-register usage tracking on.
    void SetOptAntiDependencies(bool on) { m_OptAntiDependencies = on ? 1 : 0; }
    bool GetOptAntiDependencies() const { return m_OptAntiDependencies != 0; }
    // The maximum used GRF becomes n and registers 0 to n are marked used (n is kept below
    // the capacity of 128).
    void SetMaxUsedGRF(uint32_t n);
    uint32_t GetMaxUsedGRF() const { return m_MaxUsedGRF; }
    bool IsUsedGRF(uint32_t r) const { return r < kGRFCapacity && m_UsedGRF[r] != 0; }
    // Marks a register used without changing the maximum, and records whether it is local to
    // this graph (not used by the block that follows); for CBasicBlock::MergeUsedGRFs.
    void MarkUsedGRF(uint32_t r, bool local);
    bool IsLocalGRF(uint32_t r) const { return r < kGRFCapacity && m_LocalGRF[r] != 0; }
    // With the optimise flag set: every register of the range is marked used and raises the
    // maximum used GRF.
    void UpdateGrfUsage(CRegIterator regs);

    // ----- bundling (CDependenceDAGBundle.cpp) -----

    // The node for the instruction at index together with the instructions that join its
    // bundle: an accumulator chain, a run of dependency-control bits (from the node's last
    // member, so a run that starts at the end of an accumulator chain stays whole), or an
    // a0.0 descriptor computation with its sends. The members are marked, and index moves past them
    // (or back to the first instruction the accumulator scan looked at and left for the next node).
    // 1; when the first node cannot be made, null and the failure with bit 3 set and bit 0
    // clear; when a later step fails, that failure with the node as far as it got. Needs the
    // build data of Build (the block, the decoder and the marks).
    RETVAL Bundle(uint32_t& index, CDagNode*& node);
    // The a0.0 step: previous is the node's first instruction, next the one at index; added
    // tells whether anything joined.
    RETVAL BundleSendWithA0(uint32_t& index, CDagNode* node, const G4HDL::SEUInstruction* previous,
                            G4HDL::SEUInstruction* next, bool& added);
    // The dependency-control step, same conventions.
    RETVAL BundleNoDDClkChk(uint32_t& index, CDagNode* node, const G4HDL::SEUInstruction* previous,
                            G4HDL::SEUInstruction* next, bool& added);
    // Makes the instruction's information and adds it to the node with the bundle kind; on
    // success it marks the instruction, moves index on and sets added. The caller runs
    // CInstInfo::Initialize on info.
    RETVAL BundleNext(uint32_t& index, CDagNode* node, G4HDL::SEUInstruction* instruction,
                      BundleType type, bool& added, CInstInfo*& info);

    // The pairwise tests of bundling, A the earlier bundle and B the later one, every member
    // of A against every member of B; each answers the first dependence code it finds, 0 for
    // none. The accumulator tests: 16 for two accumulator writes at least one of which is
    // implicit; 15 for two explicit accumulator destinations that overlap; 4 for an
    // accumulator write read by B with at least one implicit operand; 3 for an explicit
    // accumulator destination read by an explicit accumulator source that overlaps it.
    static uint32_t IsImplicitWAW(const CBundle& a, const CBundle& b);
    static uint32_t IsWAW(const CBundle& a, const CBundle& b);
    static uint32_t IsImplicitRAW(const CBundle& a, const CBundle& b);
    static uint32_t IsRAW(const CBundle& a, const CBundle& b);
    // The register dependences of the two bundles in three passes (RAW, WAW, WAR), with the
    // send tests of the message descriptors; the first hit of the first pass that hits.
    static uint32_t CheckCommonDeps(const CBundle& a, const CBundle& b);

    // ----- list scheduling (CDependenceDAGSchedule.cpp) -----

    // Fills the block's scheduled list with every node, in an order that keeps every edge:
    // the delays along the longest latency paths, then critical-path list scheduling with gap
    // filling. 1; 2 without a block; 8 when a list entry cannot be had (the scheduled list
    // then holds the nodes placed so far).
    RETVAL ListSchedule();
    // The depth-first walk from the node: every node reached is appended to the order list
    // after all of its successors. 1, or 8.
    RETVAL Order(CDagNode* node);
    // A new walk (the generation counter moves on) from every root in roots-list order. 1, or
    // 8 (the walk stops at the first failure).
    RETVAL TopologicalSort();
    // The delay of every node of the order list: its latency for a node without successors,
    // else the largest distance to a successor plus that successor's delay.
    void ComputeNodeDelays();
    // The start times of program order and GetCyclesNonScheduled.
    void ComputeNonScheduledCycles();
    // The next node to place: the ready node with the largest delay; among several, the first
    // (ready-list order) that can start at the cycle, else the first. 1, or 8 (out null).
    RETVAL CriticalPathHeu(CNodeList& ready, uint32_t cycle, CDagNode*& out);
    // Appends the node to the roots list: 1, or 8.
    RETVAL AppendRoot(CDagNode* node);

    void UpdateCyclesScheduled(uint32_t cycle);
    void UpdateCyclesNonScheduled(uint32_t cycle);
    uint32_t GetCyclesScheduled() const { return m_CyclesScheduled; }
    uint32_t GetCyclesNonScheduled() const { return m_CyclesNonScheduled; }

    // ----- renaming (CDependenceDAGAntiDependencies.cpp) -----

    static constexpr uint32_t kNoFreeGRF = 65535;

    // The rename loop: the register pool, then candidate search and renaming until no
    // register is free, no candidate is left or the removal count reaches word 7 of the
    // debug controls. True when the switch is on and at least one rename succeeded.
    bool OptimizeAntiDependencies();
    // The register pool: the limit becomes the granule boundary above the maximum used GRF
    // (platform entry 31; a granule of 0 gives 0), the free registers are those below it
    // whose used flag is clear.
    void SetupRegisterPool();
    // The most profitable removable write-after-read edge on the critical path, with its
    // rename chain built, holding one reference for the caller; null when there is none or a
    // list entry of the search cannot be had.
    CADep* FindBestAntiDependence();
    // Free registers for the footprint old (same kind, stride and count; an even start for a
    // multi-register footprint at an even start; every register below the limit), marked
    // used; false when none fit.
    bool FindRegisterReplacement(CRegIterator old, CRegIterator& out);
    // FindRegisterReplacement, then the candidate's Rename; false when either fails (the
    // registers found stay taken).
    bool RenameAntiDependence(CADep& adep);
    uint32_t GetADepsRemoved() const { return m_ADepsRemoved; }
    uint32_t GetRenameLimit() const { return m_RenameLimit; }
    uint32_t GetFreeGRFCount() const { return m_FreeGRFCount; }
    uint32_t GetLowestFreeGRF() const { return m_LowestFreeGRF; }
    // Some instruction of the graph uses indirect register addressing: the registers it
    // reaches are unknown, so no register of the kernel may be taken as free.
    bool HasIndirectOperands() const { return m_HasIndirectOperands != 0; }

    // ----- dumps (SchedulerDumps.cpp) -----

    // Writes the dump file of the scheduler's current block (the graph's own nodes and
    // edges, the current block's cycle counts and scheduled list).
    void DumpKernel(const CScheduler& scheduler) const;

    const CISPlatform* GetPlatformData() const { return m_pPlatform; }
    CGen4EUInstructionDecoder* GetDecoder() const { return m_pDecoder; }
    CBasicBlock* GetBasicBlock() const { return m_pBlock; }
    CNodeList& GetNodes() { return m_Nodes; }
    const CNodeList& GetNodes() const { return m_Nodes; }
    CEdgeList& GetEdges() { return m_Edges; }
    const CEdgeList& GetEdges() const { return m_Edges; }
    CNodeList& GetRoots() { return m_Roots; }
    const CNodeList& GetRoots() const { return m_Roots; }
    CNodeList& GetOrder() { return m_Order; }
    const CNodeList& GetOrder() const { return m_Order; }
    uint32_t GetEdgeCount() const { return m_EdgeCount; }

private:
    // Clears every writer.
    void InitDagBuildData();
    // Empties and releases every reader list.
    void DeleteDagBuildData();
    // Creates the list when the pointer is null: 1, or 8.
    RETVAL LiveListInitialize(CNodeList*& list);

    RETVAL AddNodeEdges(CDagNode* node, CDagNode* lastBarrier);
    RETVAL AddNodeDeps(CDagNode* node);
    RETVAL AddBarrierEdgeToLiveNodes(CDagNode* barrier);
    // Edges from node to the later readers of every register of the range (readerType) and to
    // its later writer (writerType), with the latencies the earlier instruction gives; either
    // table may be null.
    RETVAL AddEdges(CDagNode* node, const CInstInfo& instruction, CRegIterator regs,
                    CNodeList** readers, EdgeType readerType, CDagNode** writers,
                    EdgeType writerType);
    // Adds node to the reader list of every register of the range (once).
    RETVAL LiveRegsAdd(CDagNode* node, CRegIterator regs, CNodeList** readers);
    // Empties the reader lists of the range (keeping node when it was among them) and makes
    // node the writer of every register.
    RETVAL LiveRegsRemove(CDagNode* node, CRegIterator regs, CNodeList** readers,
                          CDagNode** writers);

    // The accumulator scan of Bundle: joins the chain of the node's accumulator write to it.
    RETVAL BundleAccumulatorChain(uint32_t& index, CDagNode* node);
    // Marks the instruction as a member of a node.
    void Mark(uint32_t index);
    bool IsMarked(uint32_t index) const;
    // The block's instruction at index.
    G4HDL::SEUInstruction* Instruction(uint32_t index) const;
    uint32_t InstructionCount() const;

    // The iterative form of Order's walk.
    RETVAL OrderFrom(CDagNode* root);
    // The scheduled list of the block.
    CNodeList* ScheduledList() const;

    const CISPlatform* m_pPlatform;
    CBasicBlock* m_pBlock;
    CEdgeList m_Edges;
    CNodeList m_Nodes;
    CNodeList m_Roots;
    CNodeList m_Order;
    uint32_t m_OrderGeneration = 0;
    uint32_t m_EdgeCount = 0;

    // The build data: reader lists (created when first needed) and the nearest later
    // writers, one table per register kind, the data port and the URB counting as one
    // pseudo-register each.
    CNodeList* m_GRFReaders[3][kGRFCapacity] = {};
    CNodeList* m_ARFReaders[kARFCapacity] = {};
    CNodeList* m_FlagReaders[kFlagCapacity] = {};
    CNodeList* m_DataPortReads[1] = {};
    CNodeList* m_URBMessages[1] = {};
    CDagNode* m_GRFWriters[kGRFCapacity] = {};
    CDagNode* m_MRFWriters[kMRFCapacity] = {};
    CDagNode* m_ARFWriters[kARFCapacity] = {};
    CDagNode* m_FlagWriters[kFlagCapacity] = {};
    CDagNode* m_DataPortWriter[1] = {};
    CDagNode* m_URBWriter[1] = {};

    uint8_t m_OptAntiDependencies = 0;
    uint32_t m_ADepsRemoved = 0;
    uint32_t m_RenameLimit = 0;
    uint32_t m_LowestFreeGRF = kNoFreeGRF;
    uint32_t m_FreeGRFCount = 0;
    uint32_t m_CriticalPathMark = 0;
    uint8_t m_HasIndirectOperands = 0;
    uint8_t m_UsedGRF[kGRFCapacity] = {};
    uint8_t m_LocalGRF[kGRFCapacity] = {};
    uint32_t m_MaxUsedGRF = 0;
    uint32_t m_CyclesNonScheduled = 0;
    uint32_t m_CyclesScheduled = 0;
    CGen4EUInstructionDecoder* m_pDecoder = nullptr;
    uint8_t* m_pBundleMarks = nullptr;
};
} // namespace ISAScheduler
} // namespace GHAL3D
