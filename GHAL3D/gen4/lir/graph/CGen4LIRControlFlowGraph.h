// CGen4LIRControlFlowGraph.h: GHAL3D::CGen4LIRControlFlowGraph, the control-flow graph of one
// kernel function: its instruction list cut into basic blocks joined by edges, with the
// forward and backward depth-first traversal orders.
//
// Build walks the list once. The LIR's flow control is structured (if, else, endif, loop
// start, loop end, break, continue) with numbered labels, so the edges follow from the
// structure: a label starts a block (falling through from the block before it), an if, else or
// endif ends one, a loop end adds the back edge to the block of its label (the loop head) and a
// break or continue ends its block with a fall-through edge and a jump edge to the block of its
// label, added when that label is met later in the list, or at once when it stood earlier.
// Nothing else ends a block: calls, returns and end-of-thread sends stay inside theirs.
//
// The edges each form gives (blocks by role, edges in the order they are added):
//   if A endif         if-block -> A-first, join; A-last -> join; join <- A-last, if-block
//   if A else B endif  if-block -> A-first, B-first; A-last -> B-first, join;
//                      B-first <- if-block, A-last; B-last -> join; join <- B-last, A-last
//   L: loop ... end L  the block of L (which also holds the loop start) is the head; the
//                      loop end's block -> head; the loop end stays in its block
//   break to L         the break's block -> next block, block of L
//
// Numbering: the forward walk, from the entry over successor edges taken last to first, gives
// each block it finishes the number of blocks minus the number finished before it, so with
// every block reachable the forward ids are the reverse post-order positions counted from 1
// (the entry has 1). The backward walk does the same from the exit over predecessor edges.
// Blocks a walk never reaches keep kNoTraversalId and stay out of its list. Each walk is
// iterative (two explicit stacks) and visits every edge once: O(blocks + edges).
//
// The graph owns one reference of each block; after Build the block array, the edges and the
// traversal lists stay as they are, and only the blocks' contents change.
#pragma once

#include "G4HDL/Platform.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/allocator"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "tSTD/CArray.h"
#include "tSTD/CBitSet.h"
#include "tSTD/CLinkedList.h"
#include "tSTD/CObject.h"
#include "tSTD/CQueue.h"

namespace G4HDL
{
struct S3DDataPortCapabilities;
struct S3DKernelHardwareCapabilities;
} // namespace G4HDL

namespace GHAL3D
{
class CGen4CodeGeneratorContext;
class CGen4EURegisterAllocator;
class CGen4KernelFunction;
class CGen4LIRInstructionList;
class CGen4SSAMappingTable;
class CGen4LIRInterferenceGraph;
class CGen4ShaderDecomposer;
class CGen4ShaderSymbolTable;
struct LoopElement;

class CGen4LIRControlFlowGraph : public tSTD::CObject<CAllocator>
{
public:
    // A group of indirect constant-buffer loads, made and freed by that optimisation.
    struct OptDCBContext;
    typedef tSTD::CLinkedList<OptDCBContext*, CAllocator> CDCBContextList;
    typedef tSTD::CArray<CGen4LIRBasicBlock*, CAllocator> CBlockArray;
    typedef tSTD::CArray<unsigned int, CAllocator> CTraversalList;
    typedef tSTD::CBitSet<CAllocator> CVisitedSet;
    typedef tSTD::CBitSet<CAllocator> CSet;
    typedef CGen4LIRBasicBlock::SLivenessSets SLivenessSets;
    typedef CGen4LIRBasicBlock::CLiveRangeSets CLiveRangeSets;
    typedef CGen4LIRBasicBlock::CPayloadList CPayloadList;
    typedef CGen4LIRBasicBlock::CColorArray CColorArray;
    typedef CGen4LIRBasicBlock::CCostArray CCostArray;
    typedef CGen4LIRBasicBlock::CInfiniteCostArray CInfiniteCostArray;

    // An empty graph holding the caller's reference: 1, or 8 (out null) without memory.
    static RETVAL Create(PLATFORM platform, CGen4KernelFunction* function,
                         CGen4LIRControlFlowGraph*& out);
    static void Delete(CGen4LIRControlFlowGraph*& graph) { DeleteObject(graph); }

    // Nothing to prepare: 1.
    virtual RETVAL Initialize();

    // Cuts the list into blocks (see the header comment) and numbers them. The flag asks for
    // instruction-pointer based flow control, which no decomposer uses; it is read as false.
    // 1; 2 for an else or endif without an open if, a loop end whose label was not met or
    // without an open loop, or a flow-control instruction of no known form; 8 when memory
    // runs out; a failing block creation's result. After a failure the graph keeps the blocks
    // made so far, and its entry, exit and numbering are not to be used.
    RETVAL Build(const CGen4LIRInstructionList* list, bool ipBasedFlowControl);

    // The walks of the header comment from a start block, with a visited set the caller
    // sized to the block count and cleared: 1, or 8 when memory runs out.
    RETVAL ComputeForwardTraversalIds(CGen4LIRBasicBlock* start, CVisitedSet& visited);
    RETVAL ComputeBackwardTraversalIds(CGen4LIRBasicBlock* start, CVisitedSet& visited);
    unsigned int GetNumForwardTraversalIds() const { return m_ForwardTraversal.GetSize(); }
    unsigned int GetNumBackwardTraversalIds() const { return m_BackwardTraversal.GetSize(); }
    // The id of the i-th block in reverse post-order (i = 0 is the start); 0 for i not below
    // the count.
    unsigned int GetForwardTraversalId(unsigned int i) const;
    unsigned int GetBackwardTraversalId(unsigned int i) const;

    // Appends the block at index GetNumBasicBlocks(), taking over the caller's reference: 1,
    // or 8 after releasing the block when the array cannot grow.
    RETVAL AddBasicBlock(CGen4LIRBasicBlock* block);
    unsigned int GetNumBasicBlocks() const { return m_Blocks.GetSize(); }
    // Null out of range.
    CGen4LIRBasicBlock* GetBasicBlock(unsigned int i) const { return m_Blocks.GetElement(i); }
    // Calls op(block) for every block in index order (ForEachBlock) or from the last index to
    // the first, skipping empty entries; the first result without bit 0 ends the walk and is
    // returned, 1 otherwise.
    template <class Op> RETVAL ForEachBlock(Op op) const
    {
        for (unsigned int i = 0; i < GetNumBasicBlocks(); ++i)
        {
            CGen4LIRBasicBlock* block = GetBasicBlock(i);
            const RETVAL result = block != nullptr ? op(*block) : RETVAL(1);
            if ((result & 1) == 0)
            {
                return result;
            }
        }
        return 1;
    }
    template <class Op> RETVAL ForEachBlockFromTheLast(Op op) const
    {
        for (unsigned int i = GetNumBasicBlocks(); i-- > 0;)
        {
            CGen4LIRBasicBlock* block = GetBasicBlock(i);
            const RETVAL result = block != nullptr ? op(*block) : RETVAL(1);
            if ((result & 1) == 0)
            {
                return result;
            }
        }
        return 1;
    }
    CGen4LIRBasicBlock* GetEntryNode() const { return m_pEntry; }
    CGen4LIRBasicBlock* GetExitNode() const { return m_pExit; }
    CGen4KernelFunction* GetFunction() const { return m_pFunction; }
    PLATFORM GetPlatform() const { return m_Platform; }
    // Whether Build met a loop start.
    bool HasLoop() const { return m_HasLoop; }

    // The indirect constant-buffer groups; the optimisation that makes them frees them.
    CDCBContextList* GetDCBContexts() const { return m_pDCBContexts; }
    void SetDCBContexts(CDCBContextList* list) { m_pDCBContexts = list; }
    bool DCBApplied() const { return m_pDCBContexts != nullptr && !m_pDCBContexts->IsEmpty(); }

    // ----- dominance (CGen4LIRControlFlowGraphDominance.cpp) -----

    // The immediate dominators and the dominator tree, by the iterative intersection over the
    // forward traversal (reverse post-order) until nothing changes; the entry is fixed as its
    // own immediate dominator first, so a loop back to the entry still gives every reachable
    // block its dominator. Tree children stand in decreasing block id; blocks the forward walk
    // never reached get no dominator and stay out of the tree. Each round costs
    // O(blocks + edges) finger moves, and a structured graph needs few rounds. 1, 2 for a
    // graph never built, or 8 when a child array cannot grow.
    RETVAL ComputeDominance();
    // The same over the backward traversal and the successors, from the exit (itself fixed as
    // its own reverse immediate dominator, so a loop end in the last block still gives the
    // full post-dominator tree).
    RETVAL ComputeReverseDominance();
    // Every block's frontier set, from the last block to the first: 1, or 8.
    RETVAL ComputeDominanceFrontiers();
    // Pushes the blocks on the caller's stack (which is not emptied first) in dominator-tree
    // pre-order from the entry, children in increasing block id: its top then holds the last
    // block visited. 1, 2 for a graph never built, or 8 when a stack cannot grow.
    RETVAL ComputePreorderDominance(tSTD::CStack<CGen4LIRBasicBlock*, CAllocator>& stack) const;

    // The kernel function a call instruction calls: the function of its list whose shader
    // function has the call's number. Null for an instruction that is not a call of a function
    // instruction, for a graph without a function, and when no function has the number.
    CGen4KernelFunction* FindCallee(const CGen4LIRInstruction& call) const;

    // ----- dataflow sets -----
    //
    // Registers and flags share one numbering, and every set is a bit set indexed by it and
    // sized to the register count n the caller passes. The graph level of each operation walks
    // the blocks, the block level does the work; the kernel function list walks the functions.

    // Kill sets (CGen4LIRControlFlowGraphKillSets.cpp): the function's kill set gets n bits;
    // then the blocks in forward traversal order until no block kill set changes (scratch is
    // the blocks' working set, of n bits); then, when the exit block's kill set differs from
    // the function's, the function's set takes the union with it and listChanged is set.
    // 1, or the first failure (8, or 2 for a call without a callee); 2 without a function.
    RETVAL ComputeKillSets(CSet& scratch, unsigned int n, bool& listChanged);

    // Liveness (CGen4LIRControlFlowGraphLiveness.cpp): the function's live sets get n bits;
    // then the blocks in backward traversal order until no block live-in set changes (the
    // exit block of a function other than the main function starts from the function's
    // live-out sets); then, when the entry block's live-in sets differ from the function's,
    // the function's take the union with them and, unless this is the main function,
    // listChanged is set. The final pass lets the instructions prune their sources; the others
    // only let them find what could be pruned. writeMaskLiveness computes per-channel liveness
    // masks for the instructions that support write masks. 1, or the first failure.
    //
    // The walk of one instruction I, with the working sets holding what is live after it:
    //   1. the source channel mask M: all channels, or, with writeMaskLiveness for an
    //      instruction that supports write masks and writes no message register, the union
    //      of its destinations' effective masks (write mask and the liveness mask: the channels
    //      live afterwards), each destination's predicate source getting the channels live
    //      afterwards that it does not write (all when predicated) as its use mask;
    //   2. I is dead when no destination is live in a channel it writes (or, with a predicate
    //      source naming another register, in any channel) and it is no flow control, output,
    //      indexed store or load, label, nop or message-register write: it is marked dead and
    //      nothing else happens;
    //   3. pruning (final pass) or finding what can be pruned, with what is live after I;
    //   4. every destination is killed, whatever its masks;
    //   5. a call adds what is live after it to the callee's live-out sets and kills the
    //      callee's kill set;
    //   6. sources become live: ordinary ones in the channels their swizzle reads for the
    //      channels of M, predicate ones in their use mask's channels, unless pruneable;
    //      ordinary flag sources also enter the list's flag set;
    //   7. a call adds the callee's live-in sets; I is marked live.
    RETVAL ComputeLivenessSets(SLivenessSets& sets, unsigned int n, bool writeMaskLiveness,
                               bool finalPass, bool mainFunction, bool& listChanged);

    // Def/use sets (CGen4LIRControlFlowGraphDefUse.cpp): every block's, from the last block to
    // the first; the first failure ends the walk.
    RETVAL ComputeDefUseSets(unsigned int n);
    // defs |= every block's defs, uses |= every block's uses, from the last block to the first.
    RETVAL AddDefUseSets(CSet& defs, CSet& uses);
    // The block operation on the entry block: 1 for a graph without one.
    RETVAL InsertInitInstructions(CGen4LIRInstructionList* list, unsigned int firstRegister,
                                  unsigned int firstFlag);

    // ----- SSA construction (CGen4LIRControlFlowGraphSSA.cpp, ...Renaming.cpp) -----
    //
    // Needs the dataflow sets over the n virtual registers and the dominator tree and
    // frontiers. Every phi, copy and definition made here is appended to the function's
    // instruction list, which owns it, before it is linked into its block.

    // InsertPhiInstructions, then RenameWithValues.
    RETVAL VirtualRegistersToValues(unsigned int executionSize, unsigned int n,
                                    CGen4ShaderSymbolTable* symbols, CGen4LIRInstructionList* list,
                                    CGen4SSAMappingTable* table, bool copyFolding);
    // Pruned phi placement: for each register from n - 1 down to 0, the iterated dominance
    // frontier of the blocks defining it (a work list and a placed set over block ids, taken
    // by descending id) gets a register phi where the register is live in, or a flag phi where
    // it is a live-in flag, with one source per predecessor, at the front of the block. 1, or
    // the first failure (8).
    RETVAL InsertPhiInstructions(unsigned int n, CGen4LIRInstructionList* list);
    // Renaming over the dominator tree (explicit stacks, no recursion) with one name stack per
    // register: a register live into the function starts named by itself; each definition
    // gets a new value from the symbol table (the definitions marked as a function's last
    // assignment its canonical exit name); each use takes the current name, and the mapping
    // table records every definition and use. With copyFolding, a copy's destination takes
    // its source's name and the copy is removed. 1, or the first failure (8 without memory, 2
    // for a block's pushed set that cannot be made, the blocks' failures).
    RETVAL RenameWithValues(unsigned int executionSize, unsigned int n,
                            CGen4ShaderSymbolTable* symbols, CGen4LIRInstructionList* list,
                            CGen4SSAMappingTable* table, bool copyFolding);
    // A register phi of register r with one source per call site, destination r, at the end
    // of the entry block's phis. 1, or the failure; 2 without a function or entry.
    RETVAL AddEntryPhiInstruction(unsigned int r, unsigned int callSites);
    // The exit block's AddExitCopyInstruction with the function's list; 2 without them.
    RETVAL AddExitCopyInstruction(unsigned int executionSize, unsigned int size,
                                  unsigned int destination, unsigned int source);

    // ----- register allocation: live ranges (CGen4LIRControlFlowGraphLiveRanges.cpp) -----

    // The block operations on every block from the highest index down to 0; the first
    // failing block ends the walk with its result. The count is not used.
    RETVAL Renumber(CGen4ShaderSymbolTable* symbols, CLiveRangeSets* sets, CSet& marks);
    RETVAL RenameWithLiveRanges(unsigned int liveRangeCount, CLiveRangeSets* sets, CSet& scratch,
                                CPayloadList& endOfThreadPayloads);

    // The spill costs of the graph's live ranges (CGen4LIRControlFlowGraphSpillCosts.cpp): the
    // blocks from the last to the first share the work sets sized by the cost array's length;
    // then cost[i] += 2 R[i] + 2 W[i]. 1, or 8 (the costs unchanged) when a work set cannot be
    // made, or a block's failure.
    RETVAL SpillCosts(CCostArray& costs, CInfiniteCostArray& infinite, unsigned int* maxPressure);

    // Spill code (CGen4LIRControlFlowGraphSpillCode.cpp): every block's SpillCode from the
    // last in the block array to the first, the first failure ending the walk.
    RETVAL SpillCode(const CGen4LIRBasicBlock::CSlotArray& slots,
                     const CGen4LIRBasicBlock::CSlotArray& flagRegisters,
                     const CGen4LIRBasicBlock::CLiveSet& spilled,
                     CGen4LIRInterferenceGraph* graph, CGen4ShaderDecomposer* decomposer,
                     CGen4ShaderSymbolTable* symbols, CGen4LIRInstructionList* list,
                     bool mainFunction = true);

    // Every block's RenameWithRegisters from the last block to the first, the first failing
    // block ending the walk (CGen4LIRControlFlowGraphRegisters.cpp).
    RETVAL RenameWithRegisters(CColorArray& colors);
    // Every block's SpillCodeCleanup from the last block to the first, the first failing
    // block ending the walk (CGen4LIRControlFlowGraphSpillCodeCleanup.cpp).
    RETVAL SpillCodeCleanup(CGen4ShaderDecomposer* decomposer, CGen4LIRInstructionList* list,
                            unsigned int flagCount, unsigned int registerCount);

    // Register sizes and copy merging (CGen4LIRControlFlowGraphRegisterSizes.cpp): the block
    // operations on every block from the highest index down to 0, and the merging on the exit
    // block alone, with the function's instruction list (2 for a graph without a function).
    RETVAL FindRegisterSizes(CGen4LIRBasicBlock::CSizeArray& sizes);
    RETVAL PropagateRegisterSizes(CGen4LIRBasicBlock::CSizeArray& sizes, bool& changed);
    RETVAL MergeRegisterCopies(unsigned int executionSize, CGen4LIRBasicBlock::CSizeArray& sizes,
                               bool& changed);

    // Message-register allocation (CGen4LIRControlFlowGraphMrfAllocation.cpp): the pass state
    // for the capabilities' message registers (word 4, in units of half registers at execution
    // size 4) and registerCount register numbers, then the blocks in post-dominator-tree
    // pre-order from the exit, children from the last to the first; the first failing block
    // ends the walk. 1; 2 without an allocator; 8 when the state cannot be made.
    RETVAL AllocateMrfRegisters(bool writeThrough, bool spillAllowed, bool spilled,
                                CGen4EURegisterAllocator* allocator, unsigned int registerCount,
                                unsigned int executionSize,
                                const G4HDL::S3DKernelHardwareCapabilities& caps);

    // ----- dead-instruction removal (CGen4LIRControlFlowGraphDeadInstructions.cpp) -----

    // Every block's RemoveDeadInstructions, from the last block to the first.
    RETVAL RemoveDeadInstructions();

    // ----- the SSA optimisation passes -----

    // The blocks in dominator-tree pre-order from the entry (as ComputePreorderDominance
    // visits them, the entry first), appended to order: 1, 2 for a graph never built, or 8.
    RETVAL DominatorTreePreorder(CBlockArray& order) const;
    // The values the phis of the graph's kernel (every function of its list, or the graph
    // alone without one) read or write, as webs: 1, or 8 when the set cannot grow.
    RETVAL PhiWebValues(CGen4LIRBasicBlock::CSet& webs) const;
    // Copy propagation: a replacement map for the graph, the blocks in dominator-tree
    // pre-order, each with the single-block flag set when the graph has one block; copies of
    // phi web values are kept (PhiWebValues). 1, or 8 when the map or the walk cannot get
    // memory, or the first block failure.
    RETVAL SSACopyPropagation(CGen4LIRInstructionList* list);
    // Value numbering: a scoped table and a replacement map for the graph, the blocks in
    // dominator-tree pre-order, each opening a scope that closes when its subtree is done (a
    // key is seen exactly in the blocks its block dominates). Instructions left without a
    // definition there (a removed flag-only instruction) have their remaining readers
    // rewritten at the end. 1, or the first failure (8 without memory).
    RETVAL ValueNumbering(unsigned int executionSize, CGen4LIRInstructionList* list, bool& changed);
    // Constant folding: a register-immediate map shared by the blocks, the blocks in forward
    // traversal order. 1; 8 when the map cannot be made; 2 for a traversal id naming no
    // block; the first block failure. The map goes in every case.
    RETVAL ConstantFolding(CGen4LIRInstructionList* list, CGen4SSAMappingTable* table);
    // Pattern replacement: the blocks in forward traversal order. 1; 2 for a traversal id
    // naming no block; the first block failure.
    RETVAL PatternMatchReplace(CGen4LIRInstructionList* list, CGen4SSAMappingTable* table);

    // Scalar detection (CGen4LIRControlFlowGraphScalars.cpp): the payload registers lose
    // their definitions and the users of those that are not constant registers become not
    // uniform; then iterations over the blocks in index order, each block's transfer followed
    // by the propagation of its region to its dominator-tree children (a block whose flow
    // control does not carry its own region starts regions of its own in the children other
    // than its reconvergence block, and a loop left or continued on a condition narrower than
    // its head's region becomes a region of its own from the head), until nothing changes. 1;
    // 0 when the twelfth iteration is reached; 8 when memory runs out.
    RETVAL DetectScalars(CGen4SSAMappingTable* ssa, CGen4ShaderSymbolTable* symbols);
    // One iteration without the payload step; the number of changes (result, when given, 1 or
    // 8).
    unsigned int DetectDominanceTreeScalars(CGen4SSAMappingTable* ssa, RETVAL* result = nullptr);
    // Every block's MarkScalarInstructionsNomask in index order: 1.
    RETVAL MarkScalarInstructionsNomask();
    // SIMD reduction: the verification walk over the blocks from the last (0 when a revisit
    // candidate lies in no later block: nothing is rewritten), then every block's rewrite in
    // index order. 1, 0, or 8 when memory runs out.
    RETVAL DoSimdReduction(CGen4SSAMappingTable* ssa, CGen4LIRInstructionList* list);

    // The indirect constant-buffer loads (CGen4LIRControlFlowGraphIndirectConstantBuffer.cpp).
    //
    // Detection: the graph's list of groups is made (a list left from before is freed first),
    // then the dominator tree is walked in pre-order from the entry, children from the last
    // to the first, and every scattered constant load of a block is offered to the groups
    // (MatchDCBContext); one no group takes opens a group of its own when it is uniform over
    // the thread (Scalar 0), and is dropped otherwise. A block's groups enter the graph's list
    // when its subtree is done, its newest first. 1, or 8 when memory runs out, every record,
    // group and the list then freed and the list pointer null.
    RETVAL DetectIndirectConstantBufferLoads(CGen4SSAMappingTable* ssa, unsigned int mode);
    // The group of contexts that takes the load, searched from the newest: the first
    // localGroups of them are the current block's. A group matches on the buffer, the base
    // register, the execution size and the opcode; it takes a load of its offset (or of one
    // of its two offsets) when it is the block's own or the mode lets it reach further (modes
    // 3 to 5 search dominating blocks' groups; 4 and 5 let a two-offset group take loads
    // there; 5 lets a one-offset group take a second offset anywhere, 2 to 4 only in its own
    // block, 1 never). The group's channel mask gets the load's component; the caller appends
    // the load. Null when none takes it. Mode 0 (and any mode above 5) behaves as mode 3.
    OptDCBContext* MatchDCBContext(CDCBContextList& contexts, const OptDCBInstRef* load,
                                   CGen4SSAMappingTable* ssa, unsigned int localGroups,
                                   unsigned int mode) const;
    // The rewrite: each group, from the first, becomes one block load (one offset, execution
    // size 1) or one dual load of the pixel form (two offsets, execution size 8) of a new
    // value in the first load's place, followed by one replicate of the component each load
    // read into that load's destination (component + 4 for the second offset), each
    // replicate running on the channels its load ran on; the loads, and the index multiplies
    // of the later register-indexed ones when nothing else reads them, are marked dead. The groups
    // and the list go in every case and the pointer is null afterwards. 1 (also without a list), or
    // the first failing creation's result (8 when memory runs out).
    RETVAL OptimizeIndirectConstantBufferLoads(CGen4ShaderSymbolTable* symbols,
                                               CGen4LIRInstructionList* list,
                                               CGen4SSAMappingTable* ssa);
    // Deletes every record of the group, its load list and the group, and nulls the pointer;
    // the list form does so for every group and then the list.
    static void DeleteDCBContext(OptDCBContext*& context);
    static void DeleteDCBContexts(CDCBContextList*& list);

    // Constant-buffer load merging (CGen4LIRControlFlowGraphConstantBufferMerging.cpp): the
    // window sizes from the data port's lists (the largest block size for immediate-offset
    // loads, the last dual-block size for register-indexed ones), then a depth-first walk of
    // the dominator tree from the entry, children from the last to the first, with every
    // block's merge; whenever a block's subtree is done the undo records drain, so a
    // candidate stays available only along the chain of blocks visited since the last drain.
    // There is one replacement stack per register below the register count. 1, or the first
    // failure (8 when memory runs out).
    RETVAL MergeConstantBufferLoads(unsigned int registerCount, unsigned int executionSize,
                                    CGen4ShaderSymbolTable* symbols,
                                    const G4HDL::S3DDataPortCapabilities& port,
                                    CGen4LIRBasicBlock::CReplacementStack* stacks, CSet& upper,
                                    CGen4LIRInstructionList* list, bool mergeImmediateLoads,
                                    bool mergeIndexedLoads);
    // Every block's remap, from the last block to the first.
    RETVAL RemapConstantBufferLoads(CGen4LIRBasicBlock::CReplacementStack* stacks,
                                    const CSet& upper, unsigned int registerCount);

    // Replicate and float-move folding (CGen4LIRControlFlowGraphReplicateFmov.cpp). The find
    // and the remap of replicate folding over the blocks in index order, stopping at the
    // first failure.
    RETVAL FindReplicateInstructions(CGen4LIRBasicBlock::CRegisterTable& source,
                                     CGen4LIRBasicBlock::CRegisterTable& component,
                                     CSet& componentSet, CSet& vectorSet);
    RETVAL RemapReplicateInstructions(const CGen4LIRBasicBlock::CRegisterTable& source,
                                      const CGen4LIRBasicBlock::CRegisterTable& component,
                                      const CSet& componentSet, const CSet& vectorSet);
    // Float-move folding: a channel-serial instruction whose every result register is read
    // only by saturating float moves (candidates: unpredicated, no source modifier, no
    // message-register destination) computes the saturated value itself, and the moves'
    // readers read it. A move folds only where nothing but such moves reads the register in
    // any block, so that no reader on any path loses the unsaturated value. The gather walks
    // the post-dominator tree from the exit, the rewrite the dominator tree from the entry.
    // 1, or 8 when a table cannot get valueCount entries or a walk runs out of memory.
    RETVAL OptimizeFmov(unsigned int valueCount, CGen4LIRInstructionList* list);

    // Instruction reordering (CGen4LIRControlFlowGraphReordering.cpp) with half the GRF
    // budget, the blocks in pre-order over the dominator tree (the children from the last to
    // the first), each starting from its live-in sets over registerCount registers. The
    // execution size is not used. 1; 8 when the working state cannot be had; a block's failure.
    RETVAL ReorderInstructions(unsigned int registerCount, unsigned int executionSize,
                               unsigned int grfBudget, CGen4ShaderSymbolTable* symbols,
                               CGen4LIRInstructionList* list);

    // Load-buffer merging (CGen4LIRControlFlowGraphLoadBufferMerging.cpp): every block in index
    // order; the first failure ends the walk and is returned.
    RETVAL MergeLoadBufferInstruction(CGen4ShaderDecomposer* decomposer,
                                      CGen4ShaderSymbolTable* symbols,
                                      CGen4LIRInstructionList* list);

    // ----- loop-invariant code motion (CGen4LIRControlFlowGraphLoopInvariant.cpp) -----

    typedef tSTD::CLinkedList<CGen4LIRBasicBlock*, CAllocator> CLoopBlockList;
    typedef tSTD::CArray<unsigned int, CAllocator> CRegisterMap;

    // Hoists the instructions whose results do not change from one iteration of a structured
    // loop to the next to just before the loop's LOOP instruction, inner loops first, while
    // the loop's register pressure stays within one limit (the highest loop pressure raised
    // to a multiple of the granule, at most the budget). A hoisted instruction writes new
    // values; a COPYREG at its old place copies them to the registers it wrote, so the loop
    // and the code after it read what they read before. Works on the SSA form with every
    // instruction numbered and the mapping table's definitions current, over live-out sets
    // of the values. 1; 2 for a granule of 0, a LOOP without an ENDLOOP after it, a loop
    // without a body block or LOOP instruction, or a source (not a payload register) without
    // a definition (what was hoisted stays); 10 when a working container does not get its
    // size or a loop element cannot be had; 8 when a copy or a list node cannot be had.
    RETVAL LoopInvariantCodeMotion(CGen4LIRInstructionList* list, CGen4ShaderSymbolTable* symbols,
                                   CGen4SSAMappingTable* ssa, unsigned int granule,
                                   unsigned int budget);
    // The limit of the loops' pressure: the highest pressure raised to the next multiple of
    // the granule (in unsigned 32-bit arithmetic), at most the budget. The granule is not 0.
    static unsigned int LoopPressureLimit(unsigned int maxPressure, unsigned int granule,
                                          unsigned int budget);
    // Classifies one instruction of a body block of the loop's depth: isInvariant tells
    // whether it reads only values defined outside the loop or by instructions classified
    // invariant for it, and may move at all. A source defined in a block of the loop's depth
    // or deeper that was not classified for this loop (a value of a nested loop) makes the
    // reader variant: hoisted, it would read a register before its only definition. 1; 2,
    // marking nothing, when a source that is not a payload register has no definition; 10
    // when a set cannot grow.
    RETVAL ComputeLoopInvariant(CSet& invariant, CSet& visited, bool writesScratch,
                                CGen4LIRInstruction* inst, unsigned int depth, bool& isInvariant,
                                CGen4ShaderSymbolTable* symbols, CGen4SSAMappingTable* ssa);
    // The register pressure of the blocks: per block, the live-out registers and, walking
    // backwards, one more for each phi and each source not yet live, one less for each live
    // destination; the highest count met. result becomes 10 when a working set cannot be had.
    unsigned int ComputeMaxRegisterUse(CLoopBlockList* blocks, CGen4ShaderSymbolTable* symbols,
                                       RETVAL& result);
    // The classification of every instruction of the loop's blocks; found tells whether one
    // is invariant. 1, or the first failure.
    RETVAL FindLoopInvariantCode(LoopElement* loop, CSet& invariant, bool& found,
                                 CGen4ShaderSymbolTable* symbols, CGen4SSAMappingTable* ssa);
    // The motion out of one loop, block by block, starting from its pressure. 1, 2 for a
    // header without a LOOP instruction, or the first block's failure.
    RETVAL MoveLoopInvariantCode(LoopElement* loop, CSet& copies, CSet& moved,
                                 CRegisterMap& newRegister, CSet& invariant, unsigned int limit,
                                 unsigned int& pressure, CGen4LIRInstructionList* list,
                                 CGen4ShaderSymbolTable* symbols, CGen4SSAMappingTable* ssa);

    // ----- the SSA mapping table (CGen4LIRGraphSSAMapping.cpp) -----

    // The blocks' checks in index order until one fails; true when all hold.
    bool ValidateRegisterDependency(const CGen4SSAMappingTable* table, bool print) const;

    // Every block's ResetInstructionId, from the last block to the first; the first failure
    // ends the walk.
    RETVAL ResetInstructionId();
    void SetInstructionIndexes(unsigned int* indexes);
    // The blocks in index order; the first failing block ends the walk with its result.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const;
    void Print() const {}
    void PrintCFG() const {}

protected:
    CGen4LIRControlFlowGraph(PLATFORM platform, CGen4KernelFunction* function)
        : m_Platform(platform), m_pFunction(function)
    {
    }
    // Frees an indirect constant-buffer list still attached, releases the blocks in index
    // order, then the arrays go.
    ~CGen4LIRControlFlowGraph() override;

private:
    CGen4LIRControlFlowGraph(const CGen4LIRControlFlowGraph&) = delete;
    CGen4LIRControlFlowGraph& operator=(const CGen4LIRControlFlowGraph&) = delete;

    class CBuilder;
    friend class CBuilder;

    // One walk: over successors (forward) or predecessors (backward).
    RETVAL ComputeTraversalIds(CGen4LIRBasicBlock* start, CVisitedSet& visited, bool forward);
    // The iteration and the tree of ComputeDominance (forward) or ComputeReverseDominance.
    RETVAL ComputeDominators(bool forward);
    // One round of scalar detection over the blocks, adding every change to the count: 1, or
    // 8 when memory runs out.
    RETVAL DetectScalarsIteration(CGen4SSAMappingTable* ssa, unsigned int& changes);
    // When the block ends with a loop exit whose value is not the region of a loop holding
    // the block, that loop's head becomes a region of its own (a change).
    void MarkDivergentLoops(const CGen4LIRBasicBlock& block, unsigned int& changes);
    // A depth-first walk of the dominator tree (or, reverse, of the post-dominator tree)
    // below root, children from the last to the first, with explicit stacks: enter(block) on
    // first reaching a block, leave(block) once its subtree is done. 1 (also without a root),
    // the first result of either without the success bit, or 8 when a stack cannot grow.
    template <class Enter, class Leave>
    static RETVAL WalkTree(CGen4LIRBasicBlock* root, bool reverse, Enter enter, Leave leave)
    {
        tSTD::CStack<CGen4LIRBasicBlock*, CAllocator> blocks;
        tSTD::CStack<unsigned int, CAllocator> remaining;
        auto visit = [&](CGen4LIRBasicBlock* block) -> RETVAL
        {
            const unsigned int children = reverse ? block->GetNumReverseDominatorTreeBlocks()
                                                  : block->GetNumDominatorTreeBlocks();
            if (!blocks.Push(block) || !remaining.Push(children))
            {
                return 8;
            }
            return enter(block);
        };
        RETVAL result = root != nullptr ? visit(root) : RETVAL(1);
        while ((result & 1) != 0 && !blocks.IsEmpty())
        {
            CGen4LIRBasicBlock* top = blocks.Top();
            const unsigned int left = remaining.Pop();
            if (left == 0)
            {
                result = leave(top);
                blocks.Pop();
                continue;
            }
            // The popped node is back in the list's pool, so this push allocates nothing.
            if (!remaining.Push(left - 1))
            {
                return 8;
            }
            result = visit(reverse ? top->GetReverseDominatorTreeBlock(left - 1)
                                   : top->GetDominatorTreeBlock(left - 1));
        }
        return result;
    }
    // The rewrite of one group: 1, or the first failure.
    RETVAL RewriteDCBContext(const OptDCBContext& context, CGen4ShaderSymbolTable* symbols,
                             CGen4LIRInstructionList* list, CGen4SSAMappingTable* ssa);

    bool m_HasLoop = false;
    PLATFORM m_Platform;
    CDCBContextList* m_pDCBContexts = nullptr;
    CGen4KernelFunction* m_pFunction;
    CBlockArray m_Blocks;
    CGen4LIRBasicBlock* m_pEntry = nullptr;
    CGen4LIRBasicBlock* m_pExit = nullptr;
    CTraversalList m_ForwardTraversal;
    CTraversalList m_BackwardTraversal;
};
} // namespace GHAL3D
