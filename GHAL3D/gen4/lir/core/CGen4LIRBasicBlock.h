// CGen4LIRBasicBlock.h: GHAL3D::CGen4LIRBasicBlock, one basic block of a kernel function's
// control-flow graph: its instructions in execution order (pointers; the function's
// instruction list owns them), its phis, its predecessor and successor edges in the order they
// were added, its depths of nesting, its traversal numbers and the records the later analyses
// fill in (dominator trees and frontier, kill, def/use and liveness sets, the scalar flag).
// The dominance steps and the checks of the SSA mapping table are in
// CGen4LIRControlFlowGraphDominance.cpp and CGen4LIRGraphSSAMapping.cpp; the dataflow sets in
// CGen4LIRControlFlowGraphKillSets.cpp, ...Liveness.cpp and ...DefUse.cpp; SSA construction in
// CGen4LIRControlFlowGraphSSA.cpp and ...Renaming.cpp; dead-instruction removal in
// CGen4LIRControlFlowGraphDeadInstructions.cpp.
//
// Every edge is stored on both sides; nothing stops an edge from being added twice. A block's
// id is its index in the graph's block array.
#pragma once

#include "G4HDL/Platform.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/allocator"
#include "tSTD/CArray.h"
#include "tSTD/CBitSet.h"
#include "tSTD/CDisjointSet.h"
#include "tSTD/CHashTable.h"
#include "tSTD/CLinkedList.h"
#include "GHAL3D/shader/SShaderToken.h"
#include "tSTD/CObject.h"
#include "tSTD/CQueue.h"
#include "tSTD/CSparseSet.h"

namespace GHAL3D
{
struct OptDCBInstRef;
class CGen4CodeGeneratorContext;
class CGen4ConstantBufferBlock;
class CGen4LoadBufferBlock;
class CGen4CommonDataMovementInstruction;
class CGen4CPALUInstruction;
class CGen4CPComparisonInstruction;
class CGen4CSALUInstruction;
class CGen4CSComparisonInstruction;
class CGen4LIRControlFlowGraph;
class CGen4LIRInstruction;
class CGen4LIRInstructionList;
class CGen4EURegisterAllocator;
struct SGen4MrfAllocationState;
class CGen4LIRInterferenceGraph;
class CGen4LIRValueNumberingHashTable;
class CGen4RegImmedMap;
class CGen4SSAMappingTable;
class CGen4ShaderDecomposer;
class CGen4ShaderSymbolTable;
struct SGen4ConstantBufferLoadKey;

class CGen4LIRBasicBlock : public tSTD::CObject<CAllocator>
{
public:
    typedef tSTD::CLinkedList<CGen4LIRInstruction*, CAllocator> CInstructionList;
    typedef CInstructionList::CIterator CIterator;
    typedef tSTD::CArray<CGen4LIRBasicBlock*, CAllocator> CBlockArray;
    typedef tSTD::CBitSet<CAllocator> CSet;
    // The names of one register during SSA renaming; the top is the current one.
    typedef tSTD::CStack<unsigned int, CAllocator> CNameStack;
    // The replacement map of copy propagation and value numbering: a replaced register to the
    // register that replaces it (53 buckets, the newest entry of a key first).
    typedef tSTD::CHashTable<unsigned int, unsigned int, CAllocator> CReplacementMap;
    static constexpr unsigned int kReplacementMapBuckets = 53;
    // Register allocation: the union-find forest of values or live ranges (the number at a
    // root names the live range of its whole set), the end-of-thread payload list, and the
    // live sets and point-size array of graph building.
    typedef tSTD::CDisjointSet<unsigned int, CAllocator> CLiveRangeSets;
    typedef tSTD::CArray<unsigned int, CAllocator> CPayloadList;
    // Instruction reordering: the block index of each register's definition.
    typedef tSTD::CArray<unsigned int, CAllocator> CPositionArray;
    // One colour per live range: a register live range's GRF number, a flag live range's
    // flag register number.
    typedef tSTD::CArray<unsigned int, CAllocator> CColorArray;
    // Spill costs and infinite-cost flags, one per live range.
    typedef tSTD::CArray<float, CAllocator> CCostArray;
    typedef tSTD::CArray<bool, CAllocator> CInfiniteCostArray;
    typedef tSTD::CSparseSet<CAllocator> CLiveSet;
    typedef tSTD::CArray<unsigned char, CAllocator> CSizeArray;
    // Coalescing of splits: per live-range id up to kSlots ids a split pairs it with (part k
    // and the source's register k; kNoPartner in an unused slot), each with its mark
    // (kMarkApart when graph building met the two live at once elsewhere than at the split's
    // own write), and per id its marks: kMarkMany when it has more partners than slots,
    // kMarkMerged once a merge has grown its class since that build.
    struct SSplitPairs
    {
        static constexpr unsigned int kSlots = 4;
        static constexpr uint32_t kNoPartner = 0xFFFFFFFFu;
        static constexpr unsigned char kMarkApart = 1;
        static constexpr unsigned char kMarkMany = 2;
        static constexpr unsigned char kMarkMerged = 4;
        tSTD::CArray<uint32_t, CAllocator> partner;    // kSlots per id
        tSTD::CArray<unsigned char, CAllocator> apart; // kSlots per id
        tSTD::CArray<unsigned char, CAllocator> marks; // one per id
    };
    // Spill code: one entry per live-range number (a virtual scratch register, or the first
    // number of the register live range holding a flag; 0 elsewhere).
    typedef tSTD::CArray<unsigned int, CAllocator> CSlotArray;

    // The working sets of one liveness computation, made once by the list and handed down to
    // every graph and block: the register live set L and its channel sets Lx, Ly, Lz, Lw, the
    // flag live set F and its channel sets Fx, Fy, Fz, Fw. A register (flag) is in L (F)
    // exactly when it is in one of its channel sets.
    struct SLivenessSets
    {
        CSet reg;
        CSet regChannel[4];
        CSet flag;
        CSet flagChannel[4];
        // Scratch of the live-out step: one successor's live-in registers and flags, made
        // once here rather than for every block a round visits.
        CSet successorReg;
        CSet successorFlag;

        // Every set n bits, cleared: whether all twelve have them.
        bool Create(unsigned int n);
    };

    // The traversal number of a block no walk has reached.
    static constexpr unsigned int kNoTraversalId = 0xFFFFFFFFu;

    // A block holding the caller's reference: 1, or 8 (out null) without memory.
    static RETVAL Create(PLATFORM platform, unsigned int id, unsigned int localIfDepth,
                         unsigned int ifDepth, unsigned int loopDepth, CGen4LIRBasicBlock*& out);
    static void Delete(CGen4LIRBasicBlock*& block) { DeleteObject(block); }

    // Nothing to prepare: 1.
    virtual RETVAL Initialize();

    // ----- instructions -----

    // Append at the end, insert before the iterator's node, insert after it: 1, or 8 when no
    // list node can be had (the block is then unchanged).
    RETVAL AddInstruction(CGen4LIRInstruction* instruction);
    RETVAL AddInstructionBefore(const CIterator& position, CGen4LIRInstruction* instruction);
    RETVAL AddInstructionAfter(const CIterator& position, CGen4LIRInstruction* instruction);
    // Unlinks the instruction at the iterator only when it is marked dead (and drops it from
    // the phi list when it is a phi); the instruction itself is not released. Always 1.
    RETVAL RemoveInstruction(const CIterator& position);

    CInstructionList& GetInstructionList() { return m_Instructions; }
    const CInstructionList& GetInstructionList() const { return m_Instructions; }
    unsigned int GetNumInstructions() const { return m_Instructions.GetCount(); }
    // The first and the last instruction; null for an empty block.
    CGen4LIRInstruction* GetFirstInstruction() const;
    CGen4LIRInstruction* GetLastInstruction() const;
    CInstructionList& GetPhiList() { return m_Phis; }
    const CInstructionList& GetPhiList() const { return m_Phis; }

    // The last instruction's label (immediate source 0); 0 for an empty block or a last
    // instruction without an immediate.
    unsigned int GetDestinationLabel() const;
    // The destination-label count of a last instruction of kind 5 that is flow control; 0
    // otherwise and for an empty block.
    unsigned int GetNumDestinationLabels() const;
    // Whether a flow-control instruction of the block (kind 3 or 5) starts, or ends, a loop.
    bool HasLoopInstruction() const;
    bool HasEndLoopInstruction() const;

    // Every instruction's id to 0, front to back: 1.
    RETVAL ResetInstructionId();
    // No effect.
    void SetInstructionIndexes(unsigned int*) {}
    // Converts the instructions front to back; the first failure ends the block with its
    // result and no boundary; otherwise the context's AddBBBoundary (8 when the boundary
    // cannot be stored).
    RETVAL Convert(CGen4CodeGeneratorContext& context) const;
    void Print() const {}
    void PrintCFG() const {}

    // ----- edges -----

    // Append to the array: 1, or 8 when it cannot grow.
    RETVAL AddPredecessorBlock(CGen4LIRBasicBlock* block);
    RETVAL AddSuccessorBlock(CGen4LIRBasicBlock* block);
    // Searched from the last predecessor to the first.
    bool IsAPredecessorBlock(const CGen4LIRBasicBlock* block) const;
    bool IsJoinNode() const { return GetNumPredecessorBlocks() > 1; }
    bool IsBranchNode() const { return GetNumSuccessorBlocks() > 1; }
    bool IsCriticalEdge() const { return IsJoinNode() && IsBranchNode(); }
    unsigned int GetNumPredecessorBlocks() const { return m_Predecessors.GetSize(); }
    // Null out of range, as every indexed getter.
    CGen4LIRBasicBlock* GetPredecessorBlock(unsigned int i) const
    {
        return m_Predecessors.GetElement(i);
    }
    unsigned int GetNumSuccessorBlocks() const { return m_Successors.GetSize(); }
    CGen4LIRBasicBlock* GetSuccessorBlock(unsigned int i) const
    {
        return m_Successors.GetElement(i);
    }

    // ----- numbering and depths -----

    unsigned int GetId() const { return m_Id; }
    unsigned int GetForwardId() const { return m_ForwardId; }
    void SetForwardId(unsigned int id) { m_ForwardId = id; }
    unsigned int GetBackwardId() const { return m_BackwardId; }
    void SetBackwardId(unsigned int id) { m_BackwardId = id; }
    unsigned int GetLocalIfDepth() const { return m_LocalIfDepth; }
    unsigned int GetIfDepth() const { return m_IfDepth; }
    unsigned int GetLoopDepth() const { return m_LoopDepth; }
    void SetLoopDepth(unsigned int depth) { m_LoopDepth = depth; }
    unsigned int GetScalar() const { return m_Scalar; }
    void SetScalar(unsigned int scalar) { m_Scalar = scalar; }
    PLATFORM GetPlatform() const { return m_Platform; }

    // ----- dominance -----

    // One step of the graph's iteration: the immediate dominator becomes the meeting point of
    // the predecessors that have one (the entry stays its own); changed is set when it moved.
    // The reverse form does the same over the successors towards the exit. Always 1.
    RETVAL ComputeDominance(CGen4LIRBasicBlock* entry, bool& changed);
    RETVAL ComputeReverseDominance(CGen4LIRBasicBlock* exit, bool& changed);
    // A join block enters itself into the frontier set (of numBlocks bits) of every block on
    // the dominator-tree path from each predecessor up to, not including, its own immediate
    // dominator. The entry, whose only dominator is itself, counts as a join as soon as it has
    // a predecessor (the start of the function is another way in), and its paths run up to
    // the root itself, included. 1, or 8 when a set cannot be sized.
    RETVAL ComputeDominanceFrontierSet(unsigned int numBlocks);
    // Appends the child: 1, or 8 when the array cannot grow.
    RETVAL AddDominatorTreeBlock(CGen4LIRBasicBlock* child);
    RETVAL AddReverseDominatorTreeBlock(CGen4LIRBasicBlock* child);
    void SetImmediateDominator(CGen4LIRBasicBlock* block) { m_pImmediateDominator = block; }
    void SetReverseImmediateDominator(CGen4LIRBasicBlock* block)
    {
        m_pReverseImmediateDominator = block;
    }

    // ----- checks of the SSA mapping table -----

    // Whether the table names the instruction as the definition of every register it writes,
    // and as a user of every register it reads; the block form asks both of every instruction
    // (the use check only when the definition check holds). True for an empty block.
    bool ValidateRegDefMapping(const CGen4SSAMappingTable* table,
                               const CGen4LIRInstruction* instruction, bool print) const;
    bool ValidateRegUseMapping(const CGen4SSAMappingTable* table,
                               const CGen4LIRInstruction* instruction, bool print) const;
    bool ValidateRegisterDependency(const CGen4SSAMappingTable* table, bool print) const;

    // ----- dataflow sets (CGen4LIRControlFlowGraphKillSets.cpp, ...Liveness.cpp, ...DefUse.cpp)

    // The kill set from the predecessors' kill sets (intersected word by word; a predecessor
    // whose set has fewer words constrains only the words it has, so one not yet computed
    // constrains nothing) and the block's own writes, calls adding their callee's kill set;
    // scratch is the working set and gives the size. changed is set when the kill set moved.
    // 1; 8 when a set cannot be sized; 2 for a call whose callee cannot be found.
    RETVAL ComputeKillSets(CSet& scratch, CGen4LIRControlFlowGraph* graph, bool& changed,
                           bool& unused);
    // The kill set loses its bits (zero bits): 1.
    RETVAL ClearKillSets();
    // One backward walk over the block with the working sets (see CGen4LIRControlFlowGraph's
    // ComputeLivenessSets): live-out from the successors (a successor's phi sources that
    // belong to another predecessor left out), then every instruction from the last to the
    // first: liveness masks and predicate use masks, dead marks, pruning, kills, calls and
    // sources; then the live-in sets. blockChanged is set when a live-in set moved, listChanged
    // when a callee's live-out set grew. 1; 8 when a set cannot be sized (the walk still runs,
    // nothing is stored); 2 for a call whose callee cannot be found.
    RETVAL ComputeLivenessSets(SLivenessSets& sets, bool writeMaskLiveness, bool finalPass,
                               bool mainFunction, bool exitBlock, CGen4LIRControlFlowGraph* graph,
                               bool& blockChanged, bool& listChanged);
    // The four live sets lose their bits: 1.
    RETVAL ClearLivenessSets();
    // The defs and uses sets, n bits, afresh: every raw destination and raw source register
    // of every instruction, and for a call the callee's dynamic defs and uses. 1; 8 when a set
    // cannot be sized (the sets are still filled as far as they go); 2 for a call whose
    // callee cannot be found.
    RETVAL ComputeDefUseSets(CGen4LIRControlFlowGraph* graph, unsigned int n);
    // defs |= the block's defs and uses |= its uses (each target grows to the block's size
    // first): 1, or 8 when a target cannot grow.
    RETVAL AddDefUseSets(CSet& defs, CSet& uses);
    // One init instruction at the very front of the block for every register at or above the
    // first register in the register live-in set (from the highest down, so they end in
    // ascending order), then likewise for the flags at or above the first flag, flag inits
    // ending in front; each is owned by the list, leaves the live-in set and enters the defs
    // set. 1, or the first failure (8; the inits inserted so far stay).
    RETVAL InsertInitInstructions(CGen4LIRInstructionList* list, unsigned int firstRegister,
                                  unsigned int firstFlag);

    // ----- SSA construction (CGen4LIRControlFlowGraphSSA.cpp, ...Renaming.cpp) -----

    // The last position k whose predecessor is the block, 0 when there is none: the source of
    // this block's phis that belongs to that predecessor.
    unsigned int GetPhiSourceOperandNumber(const CGen4LIRBasicBlock* predecessor) const;
    // Links the phi into the block. append false: at the front of the phi list and of the
    // instruction list. append true: at the end of the phi list, and in the instruction list
    // after the first two instructions and the phis directly following them. 1, or 8 when a
    // list node cannot be had (the block is then unchanged). The phi stays owned by its list.
    RETVAL AddPhiInstruction(CGen4LIRInstruction* phi, bool append);
    // From the last instruction to the first, each raw destination below n whose register is
    // not yet done gets its last-SSA-assign mark and is done. 1.
    RETVAL FindLastSsaAssignments(CGen4LIRControlFlowGraph* graph, unsigned int n, CSet& done);
    // Renames the block's instructions with the name stacks (see CGen4LIRControlFlowGraph's
    // RenameWithValues), filling the successors' phi sources, and then gives the seven
    // dataflow sets zero bits. pushed names the registers this block pushed a name for. The
    // list owns the definitions inserted for missing entry-phi sources. 1, or the first
    // failure: 8 without memory, 2 for a call whose callee cannot be found, an entry-phi or
    // phi source index beyond the phi's sources, or a register not below n; the mapping
    // table's failure.
    RETVAL RenameWithValues(unsigned int executionSize, unsigned int n, CNameStack* stacks,
                            CGen4ShaderSymbolTable* symbols, CGen4LIRControlFlowGraph* graph,
                            CSet& pushed, CGen4LIRInstructionList* list,
                            CGen4SSAMappingTable* table, bool copyFolding);
    // A register copy (COPYREG of `size` registers: destination + k <- source + k) before the
    // block's last instruction (at the end of an empty block), owned by the list. 1, or 8 (a
    // copy that cannot be linked stays owned by the list), or the creation's failure.
    RETVAL AddExitCopyInstruction(CGen4LIRInstructionList* list, unsigned int executionSize,
                                  unsigned int size, unsigned int destination, unsigned int source);
    // The same copy before the position, returned in out (null on failure).
    RETVAL CreateCopyInstruction(CGen4LIRInstructionList* list, unsigned int executionSize,
                                 unsigned int size, unsigned int destination, unsigned int source,
                                 const CIterator& position,
                                 CGen4CommonDataMovementInstruction*& out);
    // A definition of the value as 0 (a channel-serial move of immediate 0) before the
    // position, owned by the list and returned in out (null on failure); failures as above.
    RETVAL AddDefInstruction(CGen4LIRInstructionList* list, unsigned int value,
                             const CIterator& position, unsigned int executionSize,
                             CGen4LIRInstruction*& out);

    // ----- register allocation: live ranges (CGen4LIRControlFlowGraphLiveRanges.cpp) -----

    // Every phi of the phi list (in list order) joins its destination with its sources, from
    // the last source to the first (see the .cpp), and leaves the phi list and the block; the
    // phi stays owned by its list. 1, or 2 for a phi that would join two distinct payload
    // registers or names a number that is no value of the symbol table (the block's later
    // phis are then left as they are).
    RETVAL Renumber(CGen4ShaderSymbolTable* symbols, CLiveRangeSets* sets, CSet& marks);
    // From the last instruction to the first: every raw destination, then every raw source,
    // becomes its live range; an end-of-thread instruction appends its first payload unit to
    // the list. Then the register and flag live-in, register and flag live-out, kill, defs and
    // uses sets are renamed. 1, or 8 when the list could not grow or a set could not be
    // renamed (the renaming still goes on to the end). The graph is not used.
    RETVAL RenameWithLiveRanges(CLiveRangeSets* sets, CSet& scratch,
                                CGen4LIRControlFlowGraph* graph, CPayloadList& endOfThreadPayloads);

    // ----- register allocation: spill costs (CGen4LIRControlFlowGraphSpillCosts.cpp) -----

    // The backward walk of one block adding to the reload counts R (groups of uses that meet
    // a register or flag pressure drop, or the block's top, before their definition) and the
    // store counts W (definitions, and the values live into the entry block), and setting the
    // infinite flag of spill code's values, of dead definitions and of definitions used only
    // before the next pressure drop without spanning one. Nothing is live at the end of the
    // main function's exit block. The register pressure is measured when maxPressure is not
    // null. 1, or 8 when the pressure copy of the live-out set cannot be made.
    RETVAL SpillCosts(bool entry, bool exit, bool mainFunction, CInfiniteCostArray& infinite,
                      CCostArray& reloads, CCostArray& stores, CLiveSet& liveRegisters,
                      CLiveSet& liveFlags, CLiveSet& usedRegisters, CLiveSet& usedFlags,
                      CSet& spanned, unsigned int* maxPressure);

    // ----- register allocation: spill code (CGen4LIRControlFlowGraphSpillCode.cpp) -----

    // From the last instruction to the first (spill code inserted is not visited), skipping
    // null instructions: after every spilled register or flag destination the store of its
    // registers (the later destination's directly after the instruction), before every
    // spilled register or flag source a load into fresh live ranges that the instruction then
    // reads. The first failure ends the walk; what was inserted stays. mainFunction: the
    // block is not in a subroutine, which runs with its caller's channels.
    RETVAL SpillCode(const CSlotArray& slots, const CSlotArray& flagRegisters,
                     const CLiveSet& spilled, CGen4LIRInterferenceGraph* graph,
                     CGen4ShaderDecomposer* decomposer, CGen4ShaderSymbolTable* symbols,
                     CGen4LIRInstructionList* list, bool mainFunction = true);
    // Whether the block may run with channels disabled: inside an if or a loop, in a
    // subroutine, or in scalar code. Spills and fills there move only the running channels.
    bool MayRunWithChannelsOff(bool mainFunction) const
    {
        return m_IfDepth > 0 || m_LoopDepth > 0 || !mainFunction || m_Scalar != 0;
    }
    // The store of count numbers from r before position (the instruction after the
    // definition, or the block's end): the decomposer's InsertRegSpill for a register node, a
    // flag-to-register move for a flag node; it takes the flags of the instruction at the
    // position, or the defining instruction's at the block's end. 1 for a count of 0; 2 for a
    // node of neither kind; the hook's or the move's failure (8 when the block cannot take it).
    RETVAL InsertSpill(CGen4LIRInterferenceGraph* graph, const CSlotArray& slots,
                       const CSlotArray& flagRegisters, CIterator& position, unsigned int r,
                       unsigned int count, CGen4ShaderDecomposer* decomposer,
                       CGen4ShaderSymbolTable* symbols, CGen4LIRInstructionList* list,
                       bool mainFunction = true);
    // The load of count numbers from r before the instruction at position into count new live
    // ranges (one new flag for a flag node), which every source of the instruction starting
    // at r then reads; a failure leaves the sources unchanged. Results as InsertSpill.
    RETVAL InsertFill(CGen4LIRInterferenceGraph* graph, const CSlotArray& slots,
                      const CSlotArray& flagRegisters, CIterator& position, unsigned int r,
                      unsigned int count, CGen4ShaderDecomposer* decomposer,
                      CGen4ShaderSymbolTable* symbols, CGen4LIRInstructionList* list,
                      bool mainFunction = true);

    // ----- register allocation: spill-code cleanup
    // (CGen4LIRControlFlowGraphSpillCodeCleanup.cpp) -----

    // On hardware numbers (flags 0..flagCount-1, GRF registers 0..registerCount-1): a flag
    // pass, then a register pass, front to back. A reload (register-to-flag move, scratch
    // fill of n registers from slot s) whose value a flag, or n consecutive registers holding
    // s .. s+n-1, still hold becomes a move from them made before it (from the list, with the
    // decomposer's execution size), or goes when the value is in place; the reload's own
    // destination then holds it. A spill makes its registers hold its slots (and nothing else
    // holds those slots), any other write forgets what the written registers and flags held,
    // and a call forgets everything. 1; 2 without a decomposer or list; 8 when a table cannot
    // be made; a failing move's result ends the walk, the reload it was for kept.
    RETVAL SpillCodeCleanup(CGen4ShaderDecomposer* decomposer, CGen4LIRInstructionList* list,
                            unsigned int flagCount, unsigned int registerCount);

    // ----- register allocation: renaming with registers
    // (CGen4LIRControlFlowGraphRegisters.cpp) -----

    // From the last instruction to the first, every raw destination and then every raw source
    // becomes its live range's colour; then the seven dataflow sets are emptied. 1, or 2 when
    // an operand names a live range the colour array does not hold (that operand is left as
    // it is, the rest is renamed).
    RETVAL RenameWithRegisters(CColorArray& colors);
    // Every intermediate register destination of a non-zero size takes fresh consecutive SSA
    // values of the symbol table; the other destinations keep their registers. 1.
    RETVAL AllocateIntermediateDestinationRegisters(CGen4LIRInstruction* instruction,
                                                    CGen4ShaderSymbolTable* symbols);

    // ----- register allocation: graph building and coalescing
    // (CGen4LIRControlFlowGraphBuild.cpp, CGen4LIRControlFlowGraphCoalesce.cpp) -----

    // One backward walk over the block with the live sets of register and flag live ranges
    // (every number read through the sets' representatives): the counting pass marks the
    // nodes and counts the edges, the record pass records them weighted by the point sizes
    // kept up to date on the way; the end-of-thread instructions met are counted. The exit
    // flag is not used. The point sizes must read 0 from the first id up to the graph's count
    // when the walk starts, and do so again when it returns 1 (only the entries of the ids it
    // made live are cleared, so that a block costs its instructions, not the ids). 1, or 8
    // when the graph cannot store an edge or a record or the point sizes cannot be written.
    // With pairs (RecordSplitPairs) every pair whose two ids are live at a definition of
    // one of them, other than the split's write of the part, is marked apart.
    RETVAL Build(bool entry, bool exit, bool counting, CGen4LIRControlFlowGraph* graph,
                 CLiveRangeSets* sets, CLiveSet& registers, CLiveSet& flags, CSizeArray& sizes,
                 unsigned int& endOfThreadCount, CGen4LIRInterferenceGraph* interference,
                 SSplitPairs* pairs = nullptr);
    // One walk from the last instruction to the first merging the live ranges of the
    // instructions the flags select (copies and predicated writes, splits, joins, in-place
    // writes) when their checks allow it, in the sets and in the graph; a copy left moving
    // nothing is unlinked. changed is set when a merge really joined two live ranges.
    // A split whose part interferes with its source register merges only when pairs (from
    // the last Build) show the two met nowhere else and neither class has grown since;
    // without pairs such a split stays. Each merge marks the surviving class merged. 1, or 8
    // when the graph cannot store a merge (the sets then stay apart too).
    RETVAL Coalesce(bool copies, bool splits, bool joins, bool inPlace, bool endOfThreadAllowed,
                    CGen4ShaderSymbolTable* symbols, CLiveRangeSets* sets,
                    CGen4LIRInterferenceGraph* interference, bool& changed,
                    SSplitPairs* pairs = nullptr);
    // Every split's raw destination k and raw source k (their representatives, when distinct
    // and below the arrays' size) become each other's partner.
    void RecordSplitPairs(CLiveRangeSets* sets, SSplitPairs& pairs);

    // ----- register allocation: register sizes and copy merging
    // (CGen4LIRControlFlowGraphRegisterSizes.cpp) -----

    // Every register of every register source group (and the flag of every flag source) has
    // its entry raised to the group's size. 1.
    RETVAL FindRegisterSizes(CSizeArray& sizes);
    // Every phi's sources have their entries raised to the entry of its destination; changed
    // is set when one was raised. 1.
    RETVAL PropagateRegisterSizes(CSizeArray& sizes, bool& changed);
    // The exit block of a called function: every run of z single-register copies d+k <- s+k
    // (k = 0 .. z-1, z the entry of d, at least 2) becomes one copy of z registers, appended
    // to the list and linked where the run stood; the run's copies leave the block (still
    // owned by the list) and the entries of s .. s+z-1 are raised to z (changed set when one
    // was). A run that is not complete (a follower that is not the next register's copy, or
    // the block's end) is left as it is. 1, or the creation's or the list's failure (8), with
    // the run left as it was.
    RETVAL MergeRegisterCopies(unsigned int executionSize, CSizeArray& sizes, bool& changed,
                               CGen4LIRInstructionList* list);

    // ----- message-register allocation (CGen4LIRControlFlowGraphMrfAllocation.cpp) -----

    // The block's sends placed from its last instruction to its first with the graph's state,
    // and with writeThrough their payload values written by their producers where allowed;
    // at the end every binding is dropped and the write-through operands removed. 1; 8 when
    // the exclusion set cannot be made; 2 for a send of an unknown opcode or one that does not
    // fit (the walk stops there; the end steps other than the removal still run).
    RETVAL AllocateMrfRegisters(bool writeThrough, bool spillAllowed, bool spilled,
                                CGen4EURegisterAllocator* allocator, unsigned int registerCount,
                                SGen4MrfAllocationState& state);
    // Pops reg's pending binding (its unit leaves the in-use set, the budget gains 1, reg
    // leaves the bound set); nothing for a register without one.
    void ClearAllocatedMrfRegister(unsigned int reg, SGen4MrfAllocationState& state);
    // The same, and the send of the binding moves payload slot k itself again (k below 64).
    void ClearAllocatedMrfRegisterAndInstruction(unsigned int reg, SGen4MrfAllocationState& state);
    // The first unit of a payload of n units: forward from the allocator's next unit, then
    // from the lowest free unit, dropping every binding when nothing fits; a payload larger
    // than the capacity goes to unit u with every binding dropped and permitted cleared. 1, or
    // 2 when the payload does not fit between u and the last unit.
    RETVAL PlaceMrfPayload(unsigned int n, SGen4MrfAllocationState& state,
                           CGen4EURegisterAllocator* allocator, unsigned int& first,
                           bool& permitted);

    // ----- dead-instruction removal (CGen4LIRControlFlowGraphDeadInstructions.cpp) -----

    // Unlinks every instruction marked dead (a phi from the phi list as well), front to back
    // in one walk; the instructions stay owned by their list and keep the mark. 1.
    RETVAL RemoveDeadInstructions();

    // ----- copy propagation (CGen4LIRControlFlowGraphCopyPropagation.cpp) -----

    // The per-instruction rule on every instruction of the block, in order (the list is not
    // used): 1, or 8 when a map entry cannot be stored.
    RETVAL SSACopyPropagation(CReplacementMap* map, const CSet& webs,
                              CGen4LIRInstructionList* list, bool singleBlock);
    // The per-instruction rule. A copy has its sources resolved through the map and, when it
    // truly moves register k to register k (as many raw sources as raw destinations, no
    // replicated source, no component offset, no predicate source), records each destination
    // as replaced by its resolved source, unless that source is in webs (a value a phi reads
    // or writes: the copy stays between the phi web and its readers). Any other instruction
    // has its sources resolved, a phi never, an output instruction or one below eight channels
    // only in a graph of one block. 1, or 8 when an entry cannot be stored.
    RETVAL SSACopyPropagation(CReplacementMap* map, const CSet& webs,
                              CGen4LIRInstruction* instruction, bool singleBlock);
    // The register that finally replaces r: the map followed from r until a register without
    // an entry (at most as many steps as the map has entries, so a cycle cannot hang).
    static unsigned int ResolveReplacement(const CReplacementMap* map, unsigned int r);
    // Whether the instruction is a copy that moves raw source k into raw destination k and
    // nothing else: as many raw sources as raw destinations, no replicated source, no
    // component offset, no predicate source.
    static bool IsPlainCopy(const CGen4LIRInstruction& copy);

    // ----- value numbering (CGen4LIRControlFlowGraphValueNumbering.cpp) -----

    // The three phases: the values flowing into this block's phis leave the table; each
    // instruction has its sources rewritten, then is looked up by its key: a new one is added
    // under its value number (its first destination register), a found one becomes one
    // register copy per register destination, placed after it (or, writing only a flag, no
    // copy) and is marked dead, its destinations entering the map; finally the entries of
    // local-only instructions leave the table and the dead instructions leave the block. The
    // result of the walk (1 for an empty block; the first failure ends it).
    RETVAL ValueNumbering(unsigned int executionSize, CGen4LIRValueNumberingHashTable* table,
                          CReplacementMap* map, const CSet& webs, CGen4LIRInstructionList* list,
                          bool singleBlock, bool& changed);

    // ----- constant folding (CGen4LIRControlFlowGraphConstantFolding.cpp) -----

    // Every instruction's ConstantFolding in order; a replacement goes into the list, takes
    // the instruction's place in the block and its mappings, and the instruction is marked
    // dead. 1, or the first failure.
    RETVAL ConstantFolding(CGen4LIRInstructionList* list, CGen4SSAMappingTable* table,
                           CGen4RegImmedMap* map);

    // ----- pattern replacement (CGen4LIRControlFlowGraphPatternReplacement.cpp) -----

    // Every instruction is offered to its pattern; a built instruction goes into the list and
    // takes the matched one's place and mappings. 1, or the first failure.
    RETVAL PatternMatchReplace(CGen4LIRInstructionList* list, CGen4SSAMappingTable* table);
    // The five patterns; each sets out (where it has one) to null, or to the new instruction
    // it built. A pattern that does not match answers 1 and changes nothing.
    RETVAL CPPowerMatchReplace(const CGen4CPALUInstruction* exponent, CGen4SSAMappingTable* table,
                               CGen4LIRInstruction*& out) const;
    RETVAL CSPowerMatchReplace(const CGen4CSALUInstruction* exponent, CGen4SSAMappingTable* table,
                               CGen4LIRInstruction*& out) const;
    RETVAL CSSelectMatchReplace(const CGen4CSALUInstruction* conjunction,
                                CGen4SSAMappingTable* table, CGen4LIRInstruction*& out) const;
    RETVAL CSCreateSelectInstruction(const CGen4CSALUInstruction& conjunction,
                                     const CGen4CSALUInstruction& maskMove,
                                     CGen4SSAMappingTable* table, CGen4LIRInstruction*& out) const;
    RETVAL Gen4CPComparisonMatchReplace(const CGen4CPComparisonInstruction* comparison,
                                        CGen4SSAMappingTable* table) const;
    RETVAL Gen4CSComparisonMatchReplace(const CGen4CSComparisonInstruction* comparison,
                                        CGen4SSAMappingTable* table) const;
    // The comparison's first user reads flag f instead of the comparison's result, in the
    // operands that held it.
    RETVAL Gen4ComparisonReplace(const CGen4LIRInstruction& comparison, unsigned int flag,
                                 CGen4SSAMappingTable* table) const;
    // Whether register source i of the first instruction and register destination j (or
    // register source j) of the second have the same size and the same raw registers in order
    // (two empty operands are equal).
    static bool _is_eq_reg_src_dst(const CGen4LIRInstruction* first, unsigned int i,
                                   const CGen4LIRInstruction* second, unsigned int j);
    static bool _is_eq_reg_src_src(const CGen4LIRInstruction* first, unsigned int i,
                                   const CGen4LIRInstruction* second, unsigned int j);

    // ----- scalar detection and SIMD reduction (CGen4LIRControlFlowGraphScalars.cpp) -----

    // A block's dominator list: its id, its immediate dominator's, and so on up to the entry
    // (the block that is its own immediate dominator); a chain that breaks (a block no walk
    // reached) ends where it breaks.
    typedef tSTD::CArray<unsigned int, CAllocator> CDominatorList;
    // The scalar lattice's bottom: not uniform.
    static constexpr unsigned int kNotUniform = 0xFFFFFFFFu;

    // The list of this block: 1, or 8 when the array cannot grow.
    RETVAL BuildDominatorList(CDominatorList& list) const;
    // The inner of two regions that both lie on the list: a when a = b; otherwise the one of a
    // and b met first when the other one is met too; bottom when either is missing (always
    // for an empty list).
    static unsigned int meet(unsigned int a, unsigned int b, const CDominatorList& list);
    // The meet over an instruction's sources (register sources in order, each raw register,
    // then the flag sources), through their defining instructions' Scalar values: sources
    // without a definition and definitions of value 0 add nothing; bottom (or 0xFFFFFFFE)
    // ends the walk with that value.
    static unsigned int meets(const CGen4LIRInstruction& instruction,
                              const CGen4SSAMappingTable* ssa, const CDominatorList& list);
    // One pass of the transfer over the instructions, counting every Scalar that changed: the
    // classes that are never uniform become bottom, the pixel thread header read (pixel ALU
    // opcode 0) 0, every other instruction not already bottom the deeper of its sources' meet
    // and this block's region (bottom when they do not nest), and a candidate (SimdReducible
    // 1) when that is 0 and its class can be reduced. The value of the block's last
    // flow-control instruction (0 without one), or bottom below eleven ifs or loops. result
    // (when given) is 1, or 8 when the dominator list cannot be built (nothing changed then).
    unsigned int DetectBlockScalars(CGen4SSAMappingTable* ssa, unsigned int* counter,
                                    RETVAL* result = nullptr);
    // NoMask on every instruction whose Scalar is 0: 1.
    RETVAL MarkScalarInstructionsNomask();
    // The backward walk of the verification from the end of the block (resume null) or from
    // resume itself (when the block holds it; resume is returned unchanged otherwise): the
    // instructions that must stay at full width become 2 and make their sources' definitions
    // 3. The revisit candidate the walk could not find in this block, or null when the walk
    // reached the block's start.
    CGen4LIRInstruction* VerifySimdReductionCandidates(CGen4SSAMappingTable* ssa,
                                                       CGen4LIRInstruction* resume);
    // Every source's definition not verified yet (SimdReducible not 2) becomes 3; the one of
    // the highest-numbered source above the instruction's first destination (defined later,
    // along a loop) is returned to be revisited, the instruction itself when there is none.
    CGen4LIRInstruction* TurnOffSimdReducibleForAllSources(CGen4LIRInstruction* instruction,
                                                           CGen4SSAMappingTable* ssa);
    // The rewrite: every candidate whose sources all come from no definition or from reduced
    // ones is replaced by its eight-channel form; every other reader of a reduced value reads
    // its channel 0 replicated, a phi then becoming reduced itself. 1, or 8 when memory runs
    // out.
    RETVAL DoSimdReduction(CGen4SSAMappingTable* ssa, CGen4LIRInstructionList* list);

    // ----- the indirect constant-buffer loads (CGen4LIRControlFlowGraphIndirectConstantBuffer.cpp)

    typedef tSTD::CLinkedList<OptDCBInstRef*, CAllocator> CDCBInstRefList;
    // A record of every scattered constant load of the block, in order, appended to loads:
    // the immediate-offset ones, and the register-indexed ones whose index is a channel-serial
    // multiply by 16 of a base register (looked through copies) written to exactly the
    // index's registers. 1, or 8 when a record or its node cannot be had.
    RETVAL DetectIndirectConstantBufferLoads(CDCBInstRefList& loads, CGen4SSAMappingTable* ssa);

    // ----- constant-buffer load merging (CGen4LIRControlFlowGraphConstantBufferMerging.cpp) ----

    // One replacement of a redirected register (a stack that holds at most one entry).
    typedef tSTD::CStack<unsigned int, CAllocator> CReplacementStack;
    typedef tSTD::CLinkedList<CGen4ConstantBufferBlock*, CAllocator> CConstantBufferBlockList;
    typedef tSTD::CArray<unsigned int, CAllocator> CSizeList;
    // The block's part of the merging: a gather pass folds every handled load into an
    // available candidate of its window (or makes one), then a rewrite pass materialises each
    // candidate at the first load that needs it (that load itself when it reads the whole
    // run, else a new merged load after it, with a split into one value per register) and
    // redirects every handled load's destinations (or those of the split that follows it) to
    // the registers of its slots, pushing one replacement per register below registerCount;
    // upper marks the replacements that lie in the upper half of their register. Each
    // handled load leaves an undo record. A load is handled when it is a constant-buffer load
    // of the kind the flags ask for and not a dual load of the pixel form. 1, or the first
    // failure (8 when memory runs out).
    RETVAL MergeConstantBufferLoads(unsigned int executionSize, CReplacementStack* stacks,
                                    unsigned int registerCount, CGen4ShaderSymbolTable* symbols,
                                    CSet& upper, CConstantBufferBlockList& available,
                                    CConstantBufferBlockList& undo, const CSizeList& first,
                                    const CSizeList& second, CGen4LIRInstructionList* list,
                                    bool mergeImmediateLoads, bool mergeIndexedLoads);
    // Every raw source of a register below registerCount with a replacement reads the
    // replacement, and the operand holding it reads 4 components on when the replacement is
    // an upper half: 1.
    RETVAL RemapConstantBufferLoads(CReplacementStack* stacks, const CSet& upper,
                                    unsigned int registerCount);

    // ----- replicate and float-move folding (CGen4LIRControlFlowGraphReplicateFmov.cpp) -----

    typedef tSTD::CArray<unsigned int, CAllocator> CRegisterTable;
    typedef tSTD::CArray<CGen4LIRInstruction*, CAllocator> CInstructionTable;
    // Every replicate's destination registers are recorded with the replicate's source
    // register and component, in the component or the vector set. Always 1 (a register whose
    // entry cannot be written stays unrecorded).
    RETVAL FindReplicateInstructions(CRegisterTable& source, CRegisterTable& component,
                                     CSet& componentSet, CSet& vectorSet);
    // Every register source (predicate sources aside) whose first register a replicate wrote
    // reads the replicate's source register replicated, with its component; copies, splits,
    // joins, syncs, nops, phis, the input lookups and readers of message registers are left
    // alone. The conversions' result (1).
    RETVAL RemapReplicateInstructions(const CRegisterTable& source, const CRegisterTable& component,
                                      const CSet& componentSet, const CSet& vectorSet);
    // The gather of float-move folding, from the last instruction to the first: fmovs[r] names
    // the saturating float move that may absorb register r when the move reads r, no
    // instruction visited before it in the walk reads r (readLater), and r is not in
    // readElsewhere (the registers something other than such a move reads, in any block).
    // Always 1.
    RETVAL GatherFmov(CGen4LIRInstructionList* list, CInstructionTable& fmovs, CSet& readLater,
                      const CSet& readElsewhere);
    // The rewrite, first to last: a channel-serial instruction all of whose destination
    // registers are absorbed gets the saturate modifier, and every reader of an absorbing
    // move's destination reads the instruction's destination instead. Always 1.
    RETVAL OptimizeFmov(CGen4LIRInstructionList* list, CInstructionTable& fmovs);

    // ----- load-buffer merging (CGen4LIRControlFlowGraphLoadBufferMerging.cpp) -----

    // Groups the block's buffer loads (resources of type 1) by resource, address register and
    // channel, and address modifiers, the address read as a register plus a constant
    // (MapRegToRegPlusConst); every run of two to four loads of a group is replaced by one
    // merged load of their four offsets, a split of its four registers and four one-channel
    // moves per load. A symbol table whose register size is above 1 leaves the loads alone:
    // the merged load's registers beyond the fourth would have no values. 1; 8 without
    // memory (what was inserted before stays); a failing creation's result.
    RETVAL MergeLoadBufferInstruction(CGen4ShaderDecomposer* decomposer,
                                      CGen4ShaderSymbolTable* symbols,
                                      CGen4LIRInstructionList* list);
    // Loads first .. end - 1 of the group by one merged load, its split and the moves.
    RETVAL MergeLoadBufferChunk(const CGen4LoadBufferBlock& group, unsigned int first,
                                unsigned int end, unsigned int executionSize,
                                CGen4ShaderSymbolTable* symbols, CGen4LIRInstructionList* list);

    // ----- instruction reordering (CGen4LIRControlFlowGraphReordering.cpp) -----

    // Moves the block's samples, constant-buffer loads, joins, second-kind channel-serial ALU
    // instructions and splits up to just after their last source's definition (the label or
    // phi before them at the highest), the loads only while the register sources of the loads
    // met stay below the budget, and sinks the producers of a render-target write's sources
    // to just before it when nothing passed reads their results. positions holds the block
    // index of each register's definition on entry (0 live in, 0xFFFFFFFF not available);
    // reads gathers every register read. 1; 2 for a node without an instruction; 8 when a
    // node or a table entry cannot be had.
    RETVAL ReorderInstructions(unsigned int budget, CPositionArray& positions, CSet& reads,
                               CGen4ShaderSymbolTable* symbols, CGen4LIRInstructionList* list);
    // The sinking before the render-target write at the position and index.
    RETVAL SinkRenderTargetProducers(const CIterator& write, unsigned int idx,
                                     unsigned int barrier, CPositionArray& positions, CSet& reads);

    // ----- loop-invariant code motion (CGen4LIRControlFlowGraphLoopInvariant.cpp) -----

    // Walks the body block from its first instruction and hoists every invariant instruction
    // not yet done while the pressure is below the limit (MoveLoopInvariant); once it reaches
    // the limit the rest is walked over. 1, or the first failure.
    RETVAL MoveLoopInvariantCode(CGen4LIRBasicBlock* header, CIterator& loopPosition,
                                 CSet& done, CSet& copies, CSet& moved,
                                 CRegisterTable& newRegister, CSet& invariant, unsigned int limit,
                                 unsigned int& pressure, CGen4LIRInstructionList* list,
                                 CGen4ShaderSymbolTable* symbols, CGen4SSAMappingTable* ssa);
    // Hoists the instruction at the cursor, after the invariant instructions it reads that
    // are not yet hoisted, to just before the LOOP instruction at loopPosition in the header,
    // each leaving a COPYREG per register destination in its place (an instruction hoisted
    // out of an inner loop before moves on alone). An instruction whose hoisting would raise
    // the pressure above the limit, or that reads a rejected one, is rejected. The cursor
    // moves to the instruction after the hoisted one and its copies. 1; 2 for a source
    // without a definition; 8 or 10 when a copy, a node or a mapping cannot be had.
    RETVAL MoveLoopInvariant(CIterator& cursor, CGen4LIRBasicBlock* header,
                             CIterator& loopPosition, CSet& done, CSet& copies, CSet& moved,
                             CRegisterTable& newRegister, CSet& invariant, unsigned int limit,
                             unsigned int& pressure, CGen4LIRInstructionList* list,
                             CGen4ShaderSymbolTable* symbols, CGen4SSAMappingTable* ssa);

    // ----- register tracing (CGen4LIRBasicBlockRegisterTrace.cpp) -----

    // The register that last supplied the channel of reg before the position, within the
    // block: the walk goes back through copies (to the copied register) and through writes
    // that leave the channel alone (to the predicate source that carries its old value), and
    // stops at any other write of the channel or at the block's start.
    unsigned int FindDefForRegChannel(unsigned int reg, SHADER_CHANNEL channel,
                                      const CIterator& position) const;
    // Source 0 of the channel-parallel instruction at the position as a register plus a
    // constant: back through copies, integer moves and pass-through writes to the nearest
    // add of an immediate (its immediate the constant), then on as FindDefForRegChannel.
    // The register, also stored in reg, with the channel (source 0's repeated selector, else
    // x, followed through the moves' swizzles) and the constant (0 without an add).
    unsigned int MapRegToRegPlusConst(const CIterator& position, unsigned int& reg,
                                      SHADER_CHANNEL& channel, int& constant) const;

    // ----- what the analyses fill in -----

    CGen4LIRBasicBlock* GetImmediateDominator() const { return m_pImmediateDominator; }
    CGen4LIRBasicBlock* GetReverseImmediateDominator() const
    {
        return m_pReverseImmediateDominator;
    }
    unsigned int GetNumDominatorTreeBlocks() const { return m_DominatorTree.GetSize(); }
    CGen4LIRBasicBlock* GetDominatorTreeBlock(unsigned int i) const
    {
        return m_DominatorTree.GetElement(i);
    }
    unsigned int GetNumReverseDominatorTreeBlocks() const
    {
        return m_ReverseDominatorTree.GetSize();
    }
    CGen4LIRBasicBlock* GetReverseDominatorTreeBlock(unsigned int i) const
    {
        return m_ReverseDominatorTree.GetElement(i);
    }
    CSet& GetDominanceFrontierSet() { return m_DominanceFrontier; }
    CSet& GetRegLiveInSet() { return m_RegLiveIn; }
    CSet& GetFlagLiveInSet() { return m_FlagLiveIn; }
    CSet& GetRegLiveOutSet() { return m_RegLiveOut; }
    CSet& GetFlagLiveOutSet() { return m_FlagLiveOut; }
    CSet& GetKillSet() { return m_Kill; }
    CSet& GetDefsSet() { return m_Defs; }
    CSet& GetUsesSet() { return m_Uses; }

protected:
    CGen4LIRBasicBlock(PLATFORM platform, unsigned int id, unsigned int localIfDepth,
                       unsigned int ifDepth, unsigned int loopDepth)
        : m_Id(id), m_LocalIfDepth(localIfDepth), m_IfDepth(ifDepth), m_LoopDepth(loopDepth),
          m_Platform(platform)
    {
    }
    // The lists let go of their nodes (not of the instructions), then the sets and arrays go.
    ~CGen4LIRBasicBlock() override = default;

private:
    CGen4LIRBasicBlock(const CGen4LIRBasicBlock&) = delete;
    CGen4LIRBasicBlock& operator=(const CGen4LIRBasicBlock&) = delete;

    // Whether an instruction of the block answers the predicate of a loop start or end.
    bool HasLoopInstruction(bool end) const;
    // The merged load of the candidate's run (registers new values from the symbol table, the
    // first one the candidate's first register) after the load at the position, and, for
    // more than one register, a split into one new value per register after it, each merged
    // register entered in splits with its output: 1, or the first failure.
    RETVAL MaterialiseBlock(const CGen4CommonDataMovementInstruction& load,
                            SGen4ConstantBufferLoadKey& block, unsigned int executionSize,
                            unsigned int registers, CGen4ShaderSymbolTable* symbols,
                            CGen4LIRInstructionList* list, const CIterator& position,
                            CReplacementMap& splits);
    // The power instruction P (opcode power) replacing the exponent E, logarithm L and
    // product M, into out: of E's execution size, destination size and predication, with x
    // (L's source 0) and y (M's source 1), E's destination, write mask, saturate, flag
    // sources, predicate inverse, flags and predicate sources. 1 with out null when P's layout
    // does not take those sources; the creation's failure otherwise.
    template <class T, class Opcode>
    RETVAL CreatePowerInstruction(const T& exponent, const T& logarithm, const T& product,
                                  Opcode power, CGen4LIRInstruction*& out) const;

    unsigned int m_Id;
    unsigned int m_ForwardId = kNoTraversalId;
    unsigned int m_BackwardId = kNoTraversalId;
    unsigned int m_LocalIfDepth;
    unsigned int m_IfDepth;
    unsigned int m_LoopDepth;
    CInstructionList m_Instructions;
    CInstructionList m_Phis;
    CBlockArray m_Predecessors;
    CBlockArray m_Successors;
    CBlockArray m_DominatorTree;
    CBlockArray m_ReverseDominatorTree;
    CGen4LIRBasicBlock* m_pImmediateDominator = nullptr;
    CGen4LIRBasicBlock* m_pReverseImmediateDominator = nullptr;
    CSet m_DominanceFrontier;
    CSet m_RegLiveIn;
    CSet m_FlagLiveIn;
    CSet m_RegLiveOut;
    CSet m_FlagLiveOut;
    CSet m_Kill;
    CSet m_Defs;
    CSet m_Uses;
    unsigned int m_Scalar = 0;
    PLATFORM m_Platform;
};
} // namespace GHAL3D
