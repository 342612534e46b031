// CGen4KernelFunctionList.h: GHAL3D::CGen4KernelFunctionList, the LIR of one shader compile,
// and GHAL3D::CGen4KernelFunction, one of its functions: the LIR of one live shader function,
// its instruction list (which owns the instructions) and its control-flow graph.
//
// A shader kernel program creates the list after its symbol table, code-generator context and
// decomposer; creating it decomposes every live shader function and builds its graph. The
// back-end driver then runs the dataflow, SSA and optimisation passes over the functions (each
// pass a triple: the list walks the functions, the graph the blocks, the block does the work),
// the kernel program calls Convert, the emission walk, and finally Delete.
//
// A kernel function keeps the index of its shader function, so the main function is at index
// 0. A shader function that is not live gets no kernel function and leaves its entry empty
// (null); every walk of the list skips empty entries (ForEachFunction), and the element count
// is one more than the highest index holding a function.
#pragma once

#include "G4HDL/Platform.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/allocator"
#include "GHAL3D/gen4/lir/core/SKernelCompilerControls.h"
#include "tSTD/CArray.h"
#include "tSTD/CBitSet.h"
#include "tSTD/CDisjointSet.h"
#include "tSTD/CObject.h"
#include "tSTD/CSparseSet.h"

namespace G4HDL
{
struct S3DKernelHardwareCapabilities;
} // namespace G4HDL

namespace GHAL3D
{
class CGen4BackEndSteps;
class CGen4CodeGeneratorContext;
class CGen4EURegisterAllocator;
class CGen4KernelFunctionList;
class CGen4LIRControlFlowGraph;
class CGen4LIRInterferenceGraph;
class CGen4LIRInstructionList;
class CGen4SSAMappingTable;
class CGen4ShaderDecomposer;
class CGen4ShaderSymbolTable;
class CShader;
class CShaderFunction;

// The largest GRF register count a pixel kernel may be given (no limit unless set lower).
extern unsigned int g_MaxGRFRegisterCount;

class CGen4KernelFunction : public tSTD::CObject<CAllocator>
{
public:
    typedef tSTD::CBitSet<CAllocator> CSet;
    typedef tSTD::CArray<unsigned int, CAllocator> CNameMap;
    // Register allocation: the union-find forest of values or live ranges (the number at a
    // root names the live range of its whole set) and the end-of-thread payload list.
    typedef tSTD::CDisjointSet<unsigned int, CAllocator> CLiveRangeSets;
    typedef tSTD::CArray<unsigned int, CAllocator> CPayloadList;
    typedef tSTD::CArray<unsigned int, CAllocator> CColorArray;

    // A function holding the caller's reference, decomposed and with its graph built: 1, or
    // the first failure (8 without memory, the decomposer's or the graph's result), with out
    // null and nothing left behind.
    static RETVAL Create(PLATFORM platform, CGen4KernelFunctionList* list,
                         CShaderFunction* shaderFunction, CGen4ShaderDecomposer* decomposer,
                         CGen4KernelFunction*& out);
    static void Delete(CGen4KernelFunction*& function) { DeleteObject(function); }

    // Creates the instruction list and the graph, decomposes the shader function (or, without
    // one, an empty kernel) into the list and builds the graph from it; each failure is
    // returned at once. 2 without a decomposer.
    virtual RETVAL Initialize(CGen4ShaderDecomposer* decomposer);

    // True without a shader function, else the shader function's flag.
    bool IsMainFunction() const;
    // The shader function's flag and call-site count; false and 0 without one.
    bool IsRecursive() const;
    unsigned int GetNumCallSites() const;

    CGen4KernelFunctionList* GetFunctionList() const { return m_pList; }
    CShaderFunction* GetShaderFunction() const { return m_pShaderFunction; }
    CGen4LIRInstructionList* GetInstructionList() const { return m_pInstructions; }
    CGen4LIRControlFlowGraph* GetControlFlowGraph() const { return m_pGraph; }
    PLATFORM GetPlatform() const { return m_Platform; }

    CSet& GetKillSet() { return m_Kill; }
    const CSet& GetKillSet() const { return m_Kill; }
    CSet& GetStaticDefsSet() { return m_StaticDefs; }
    CSet& GetStaticUsesSet() { return m_StaticUses; }
    CSet& GetDynamicDefsSet() { return m_DynamicDefs; }
    CSet& GetDynamicUsesSet() { return m_DynamicUses; }
    CSet& GetRegLiveInSet() { return m_RegLiveIn; }
    CSet& GetFlagLiveInSet() { return m_FlagLiveIn; }
    CSet& GetRegLiveOutSet() { return m_RegLiveOut; }
    CSet& GetFlagLiveOutSet() { return m_FlagLiveOut; }

    // ----- dataflow sets (CGen4LIRControlFlowGraphKillSets.cpp, ...Liveness.cpp, ...DefUse.cpp)

    // The kill set, then every block's from the last to the first, lose their bits: 1.
    RETVAL ClearKillSets();
    // The kill set gets n bits, keeping its bits (one that grew beyond n with an operand
    // naming a register beyond the count keeps its size): 1, or 8 when it cannot.
    RETVAL ResizeKillSets(unsigned int n);
    // The four live sets, then every block's from the last to the first, lose their bits: 1.
    RETVAL ClearLivenessSets();
    // The four live sets get n bits, as the kill set: 1 (at once when they have them), or 8.
    RETVAL ResizeLivenessSets(unsigned int n);
    // The four def/use sets afresh with n bits, the blocks' sets, the static sets as their
    // union, the dynamic sets a copy of them: 1, or the first failure.
    RETVAL ComputeStaticDefUseSets(unsigned int n);
    // The dynamic sets take the union with the dynamic sets of every function the shader
    // function calls (its callees, from the last to the first); nothing without a shader
    // function: 1, or 8 when a set cannot grow.
    RETVAL AddCalleeDefUseSets();
    // The blocks' def/use sets again, now with the callees' final dynamic sets.
    RETVAL UpdateBlockDefUseSets(unsigned int n);

    // ----- SSA construction (CGen4LIRControlFlowGraphSSA.cpp) -----

    // The graph's construction with copy folding when this is the single function of the list
    // and its graph has one block; afterwards the nine sets have zero bits. The graph's result.
    RETVAL VirtualRegistersToValues(unsigned int executionSize, unsigned int n,
                                    CGen4ShaderSymbolTable* symbols, CGen4SSAMappingTable* table,
                                    bool singleFunction);
    // The canonical exit name map: element r the value the function's exit gives register r
    // (0xFFFFFFFF for none). Create releases an existing map and makes one of n zero elements:
    // 1, or 8 and no map. It lives while SSA construction runs; Delete releases it (nothing
    // without one), and so does the destructor when one is left.
    RETVAL CreateCanonicalExitNameMap(unsigned int n);
    void DeleteCanonicalExitNameMap();
    CNameMap* GetCanonicalExitNameMap() const { return m_pCanonicalExitNameMap; }
    void ResetCalleeCounter() { m_CalleeCounter = 0; }
    void IncrementCalleeCounter() { ++m_CalleeCounter; }
    unsigned int GetCalleeCounter() const { return m_CalleeCounter; }

    // ----- live ranges (CGen4LIRControlFlowGraphLiveRanges.cpp) -----

    // The graph's operands and sets in live-range numbers (see the list), then the kill,
    // static defs, static uses, dynamic defs, dynamic uses, register and flag live-in and
    // register and flag live-out sets, whatever the graph gave. The graph's failure, else 8
    // when a set could not be renamed, else 1.
    RETVAL RenameWithLiveRanges(unsigned int liveRangeCount, CLiveRangeSets* sets, CSet& scratch,
                                CPayloadList& endOfThreadPayloads);
    // A set of value numbers becomes the set of their live ranges: nothing for a set of no
    // bits; otherwise scratch is cleared, receives the live range of every member (growing
    // when one lies beyond it) and is copied into the set, which takes its size. 1, or 8 when
    // scratch cannot grow or the set cannot take its size.
    static RETVAL RenameSetWithLiveRanges(CLiveRangeSets* sets, CSet& set, CSet& scratch);

    // ----- renaming with registers (CGen4LIRControlFlowGraphRegisters.cpp) -----

    // The graph's operands in colours (1 without a graph), then the nine sets emptied
    // whatever the graph gave; the graph's result.
    RETVAL RenameWithRegisters(CColorArray& colors);

    // ----- the SSA optimisation passes of one function (1 without a graph) -----

    // The graph's scalar detection, and its SIMD reduction with the function's list
    // (CGen4LIRControlFlowGraphScalars.cpp).
    RETVAL DetectScalars(CGen4SSAMappingTable* ssa, CGen4ShaderSymbolTable* symbols);
    RETVAL DoSimdReduction(CGen4SSAMappingTable* ssa);
    // The indirect constant-buffer load optimisation
    // (CGen4LIRControlFlowGraphIndirectConstantBuffer.cpp): the graph's detection; when it
    // found a group, the graph's NoMask marks of the thread-uniform instructions; then, while
    // the results succeed, the rewrite with the function's list. The latest result.
    RETVAL OptimizeIndirectConstantBufferLoads(CGen4ShaderSymbolTable* symbols,
                                               CGen4SSAMappingTable* ssa, unsigned int mode);

    // Forwards to the graph's check of the SSA mapping table (true without a graph).
    bool ValidateRegisterDependency(const CGen4SSAMappingTable* table, bool print) const;
    // Forwards to the graph, which ignores it.
    void SetInstructionIndexes(unsigned int* indexes);
    void Print() const {}
    void PrintCFG() const {}

protected:
    CGen4KernelFunction(PLATFORM platform, CGen4KernelFunctionList* list,
                        CShaderFunction* shaderFunction)
        : m_pList(list), m_pShaderFunction(shaderFunction), m_Platform(platform)
    {
    }
    // The instruction list first, then the graph (which releases its blocks), a canonical exit
    // name map left behind, then the sets.
    ~CGen4KernelFunction() override;

    CNameMap* m_pCanonicalExitNameMap = nullptr;

private:
    CGen4KernelFunction(const CGen4KernelFunction&) = delete;
    CGen4KernelFunction& operator=(const CGen4KernelFunction&) = delete;

    CGen4KernelFunctionList* m_pList;
    CShaderFunction* m_pShaderFunction;
    CGen4LIRInstructionList* m_pInstructions = nullptr;
    CGen4LIRControlFlowGraph* m_pGraph = nullptr;
    CSet m_Kill;
    CSet m_StaticDefs;
    CSet m_StaticUses;
    CSet m_DynamicDefs;
    CSet m_DynamicUses;
    CSet m_RegLiveIn;
    CSet m_FlagLiveIn;
    CSet m_RegLiveOut;
    CSet m_FlagLiveOut;
    unsigned int m_CalleeCounter = 0;
    PLATFORM m_Platform;
};

class CGen4KernelFunctionList : public tSTD::CObject<CAllocator>
{
public:
    typedef tSTD::CArray<CGen4KernelFunction*, CAllocator> CFunctionArray;
    typedef tSTD::CBitSet<CAllocator> CSet;
    typedef CGen4KernelFunction::CLiveRangeSets CLiveRangeSets;
    typedef CGen4KernelFunction::CPayloadList CPayloadList;
    typedef CGen4KernelFunction::CColorArray CColorArray;
    typedef tSTD::CArray<float, CAllocator> CCostArray;
    typedef tSTD::CArray<bool, CAllocator> CInfiniteCostArray;

    // A list holding the caller's reference with every live function of the shader decomposed
    // and its graph built: 1, or the first failure with out null and nothing left behind.
    static RETVAL Create(PLATFORM platform, const CShader* shader,
                         const SKernelCompilerControls& controls, CGen4ShaderDecomposer* decomposer,
                         CGen4KernelFunctionList*& out);
    static void Delete(CGen4KernelFunctionList*& list) { DeleteObject(list); }

    // Without a shader: one function without a shader function at index 0. A shader without
    // functions: an empty list. Otherwise one kernel function per live shader function at its
    // index; the first failing creation (8 when the array cannot grow) ends the walk with its
    // result.
    virtual RETVAL Initialize(const CShader* shader, CGen4ShaderDecomposer* decomposer);

    // One more than the highest index holding a function.
    unsigned int GetFunctionCount() const { return m_Functions.GetSize(); }
    // Null out of range and for an empty entry.
    CGen4KernelFunction* GetFunctionByIndex(unsigned int i) const
    {
        return m_Functions.GetElement(i);
    }
    // Element 0; null for an empty list.
    CGen4KernelFunction* GetMainFunction() const { return m_Functions.GetElement(0); }
    // The first function from index 1 on whose shader function has the number; null when none
    // has it (and always with fewer than two functions). The main function is never looked
    // at. A caller that finds nothing fails with 2.
    CGen4KernelFunction* GetFunctionByNumber(unsigned int number) const;

    // Calls op(function) for every function in index order, skipping empty entries; the first
    // result without bit 0 ends the walk and is returned. 1 for an empty list.
    template <class Op> RETVAL ForEachFunction(Op op) const { return WalkFunctions(op, false); }
    // The same from the last index to the first.
    template <class Op> RETVAL ForEachFunctionFromTheLast(Op op) const
    {
        return WalkFunctions(op, true);
    }

    // Filled by the liveness computation with the flags read as plain flag sources.
    CSet& GetFlagSet() { return m_FlagSet; }

    // ----- the dataflow step (CGen4LIRControlFlowGraphKillSets.cpp, ...Liveness.cpp,
    // ...DefUse.cpp), over n registers; each loop stops at the first failure and returns it.
    // The back-end driver runs them in this order: kill sets (liveness reads the callees' kill
    // sets), liveness (the dead-instruction removal removes what it marks; the init insertion
    // reads the entry block's live-in sets), RemoveDeadInstructions, InsertInitInstructions,
    // def/use sets (last, so that they see the inits and what survived).

    // Kill sets of every function other than the main function and of its blocks: cleared,
    // then computed until no function's kill set changes. 1; 8 when the scratch set cannot be
    // made; the first failure.
    RETVAL ComputeKillSets(unsigned int n);
    // Live-in and live-out sets of every block and function, dead marks and pruning: the
    // flag set and the live sets are cleared, then every function's graph is computed until
    // no callee live-out set and no called function's live-in set changes, then once more as
    // the final pass, in which the instructions prune their sources. 1; 8 when the flag set or
    // the ten working sets cannot be made; the first failure.
    RETVAL ComputeLivenessSets(unsigned int n, bool writeMaskLiveness);
    // Static and dynamic def/use sets of every function (from the last index to the first),
    // the dynamic ones closed over the call graph, then the blocks' sets again with the
    // callees' final dynamic sets. 1, or the first failure.
    RETVAL ComputeDefUseSets(unsigned int n);
    // The main function's graph's InsertInitInstructions with its instruction list: 1 for an
    // empty list.
    RETVAL InsertInitInstructions(unsigned int firstRegister, unsigned int firstFlag);

    // ----- SSA construction (CGen4LIRControlFlowGraphSSA.cpp) -----

    // Turns every function's n virtual registers into SSA values allocated from the symbol
    // table, recording every definition and use in the mapping table. Registers that one
    // function defines and another (or a recursive function itself) reads or writes cross
    // calls: every called function gets an entry phi per such register it uses or defines,
    // with one source per call site, and for each it defines a canonical exit name and an
    // exit copy that gives it; a call then passes the caller's names to the phis and
    // continues with the callee's exit names. Then each function inserts its phis and
    // renames, in index order. The canonical exit name maps go at the end, even after a
    // failure. 1, or the first failure (8 when a working set or a map cannot be made; 2
    // without a symbol table or mapping table).
    RETVAL VirtualRegistersToValues(unsigned int executionSize, unsigned int n,
                                    CGen4ShaderSymbolTable* symbols, CGen4SSAMappingTable* table);

    // ----- dead-instruction removal (CGen4LIRControlFlowGraphDeadInstructions.cpp) -----

    // Every function's graph's RemoveDeadInstructions in index order: 1.
    RETVAL RemoveDeadInstructions();

    // ----- the SSA optimisation passes, each one walk of every function; the first failing
    // result ends the walk and is returned (1 for an empty list) -----

    // Copy propagation (CGen4LIRControlFlowGraphCopyPropagation.cpp), functions in index
    // order.
    RETVAL SSACopyPropagation();
    // Value numbering (CGen4LIRControlFlowGraphValueNumbering.cpp), functions in index order;
    // changed is set when an instruction was found to recompute a value (never cleared).
    RETVAL ValueNumbering(unsigned int executionSize, bool& changed);
    // Constant folding (CGen4LIRControlFlowGraphConstantFolding.cpp), from the last function
    // to the first.
    RETVAL ConstantFolding(CGen4SSAMappingTable* table);
    // Pattern replacement (CGen4LIRControlFlowGraphPatternReplacement.cpp), from the last
    // function to the first.
    RETVAL PatternMatchReplace(CGen4SSAMappingTable* table);

    // ----- register allocation: live ranges (CGen4LIRControlFlowGraphLiveRanges.cpp) and
    // graph building with coalescing (CGen4LIRControlFlowGraphBuild.cpp,
    // CGen4LIRControlFlowGraphCoalesce.cpp) -----

    // Joins every phi's destination with all its sources into one live range and removes the
    // phis: the marks (one per value of the symbol table, all set) keep one member per set;
    // every root first carries its element's number, the graphs join the phis' values (in
    // list order), then each marked value's set gets the next live range of the symbol table,
    // in increasing value order. A value joined with a payload register keeps that register's
    // number; two distinct payload registers are never joined. 1; 2 without a symbol table or
    // sets, or for a phi that would join two payload registers; 8 when the marks cannot be
    // made.
    RETVAL Renumber(CGen4ShaderSymbolTable* symbols, CLiveRangeSets* sets);
    // Every function's operands and dataflow sets from values to live ranges (functions in
    // index order, the first failure ending the walk), with a scratch set of liveRangeCount
    // bits; every end-of-thread instruction met appends its first payload unit to the list.
    // 1; 2 without sets; 8 when the scratch set cannot be made, a set cannot be renamed or the
    // payload list cannot grow (the renaming is still done in full).
    RETVAL RenameWithLiveRanges(unsigned int liveRangeCount, CLiveRangeSets* sets,
                                CPayloadList& endOfThreadPayloads);
    // Builds the interference graph of the live ranges (graph: one node per live range, made
    // for this call) and coalesces the ranges that copies, predicated writes, splits, joins
    // and in-place writes connect, as the three coalescing switches of the controls allow:
    // one counting pass, then record passes each followed by the coalescing passes still
    // pending, until a pass merges nothing. Every merge is made in the sets (the live ranges
    // of the rename that follows) and in the graph; copies left moving nothing leave their
    // blocks. 1; 2 without a symbol table, sets or graph; 8 when the live sets or the point
    // sizes cannot be sized, or the graph cannot store an edge, a record or a merge (merges
    // made stay made).
    RETVAL BuildCoalesce(CGen4ShaderSymbolTable* symbols, CLiveRangeSets* sets,
                         CGen4LIRInterferenceGraph* graph);

    // ----- colouring (CGen4LIRControlFlowGraphSpillCosts.cpp, CGen4LIRInterferenceGraphColor.cpp,
    // CGen4LIRControlFlowGraphRegisters.cpp) -----

    // Every function's graph's SpillCosts in list order, the first failure ending the walk:
    // adds to the costs, sets infinite flags and raises *maxPressure (not measured when null).
    RETVAL SpillCosts(CCostArray& costs, CInfiniteCostArray& infinite, unsigned int* maxPressure);
    // One colouring attempt of the interference graph with registerColors GRF and flagColors
    // flag colours (see CGen4LIRInterferenceGraphColor.cpp): colours every live range it can,
    // adds the nodes of those it cannot to spilled and sets the matching spilled flag, and
    // raises *colorsUsed to the highest colour + size given, moved or pinned. 1 (even with
    // live ranges spilled); 2 for a leader of neither kind or without a symbol table or
    // graph; 8 when a work set cannot be made (nothing coloured).
    RETVAL SimplifySelect(CGen4ShaderSymbolTable* symbols, unsigned int registerColors,
                          unsigned int flagColors, const CCostArray& costs,
                          const CInfiniteCostArray& infinite, const CPayloadList& endOfThread,
                          CColorArray& colors, tSTD::CSparseSet<CAllocator>& spilled,
                          bool& registerSpilled, bool& flagSpilled,
                          CGen4LIRInterferenceGraph* graph, unsigned int* colorsUsed,
                          bool rotatingStart, unsigned int reservedColors);
    // Spill code for the live ranges of spilled (CGen4LIRControlFlowGraphSpillCode.cpp): a
    // virtual scratch register for every register of a spilled register live range, a
    // register live range (GetRegSize new numbers) for every spilled flag, then every
    // function's graph in list order, the first failure ending the walk. 1 with nothing done
    // for an empty set; 2 without a decomposer, symbol table or graph, or for a spilled live
    // range of neither kind; 8 when the work arrays cannot be made (nothing changed).
    RETVAL SpillCode(CGen4ShaderDecomposer* decomposer, CGen4ShaderSymbolTable* symbols,
                     CGen4LIRInterferenceGraph* graph, const tSTD::CSparseSet<CAllocator>& spilled);
    // Every function's operands from live ranges to the colours of the last successful
    // colouring, in index order, the first failure ending the walk; afterwards the dataflow
    // sets are empty. 1, or 2 when an operand names a live range without a colour.
    RETVAL RenameWithRegisters(CColorArray& colors);
    // After a later cycle's colouring (CGen4LIRControlFlowGraphSpillCodeCleanup.cpp): every
    // function's graph in index order with its instruction list, the first failure ending the
    // walk. Within each block a reload of a scratch slot or flag register that a register or
    // flag of the block still holds becomes a move from it, or goes when it is in place.
    RETVAL SpillCodeCleanup(CGen4ShaderDecomposer* decomposer, unsigned int flagCount,
                            unsigned int registerCount);

    // ----- the back-end driver (CGen4KernelFunctionListBackEnd.cpp) -----

    // The whole back end of one compile: dominance, the dataflow sets, SSA construction, the
    // optimisation passes the controls switch on, message-register allocation, live ranges,
    // then colouring cycles with spill code until every live range has a register. spilled is
    // set when colouring failed with the whole budget, registersUsed is the GRF count the
    // kernel needs, flagRegistersUsed the flag colour count once a cycle coloured. 1, or the
    // first failure; 2 as well when the cycles stop making progress (a cycle that would spill
    // only what earlier spill code made, or too many cycles). Everything it makes is released
    // before it returns.
    RETVAL VirtualRegistersToRegisters(CGen4EURegisterAllocator* allocator, bool spillAllowed,
                                       CGen4ShaderDecomposer* decomposer,
                                       CGen4ShaderSymbolTable* symbols,
                                       const G4HDL::S3DKernelHardwareCapabilities& caps,
                                       unsigned int grfBudget, unsigned int granule,
                                       unsigned int flagColors, bool& spilled,
                                       unsigned int& registersUsed,
                                       unsigned int& flagRegistersUsed);
    // The colouring cycles a compile may run before the driver gives up with 2.
    static constexpr unsigned int kMaxColoringCycles = 16;
    // The entry points the driver calls its steps through (CGen4BackEndSteps::Real() unless
    // set; null restores it).
    void SetBackEndSteps(CGen4BackEndSteps* steps) { m_pSteps = steps; }
    CGen4BackEndSteps& GetBackEndSteps() const;

    // Register sizes and copy merging (CGen4LIRControlFlowGraphRegisterSizes.cpp), on the SSA
    // form of a list of more than one function: the sizes of registerCount entries are found
    // in every function, then, until a round merges nothing, spread through the phis to a
    // fixpoint and every called function's exit copies of a multi-register value merged into
    // one copy of executionSize channels. 1; 8 when the sizes cannot be made; the first
    // failure.
    RETVAL MergeRegisterCopies(unsigned int registerCount, unsigned int executionSize);

    // Message-register allocation (CGen4LIRControlFlowGraphMrfAllocation.cpp): every
    // function's graph in index order, the first failure ending the walk. writeThrough is bit
    // 0x40 of control byte 0; spillAllowed and spilled the driver's spilling flags; the
    // register count the payload plus the values. 1 for an empty list.
    RETVAL AllocateMrfRegisters(bool writeThrough, bool spillAllowed, bool spilled,
                                CGen4EURegisterAllocator* allocator, unsigned int registerCount,
                                unsigned int executionSize,
                                const G4HDL::S3DKernelHardwareCapabilities& caps);

    // Scalar detection and SIMD reduction (CGen4LIRControlFlowGraphScalars.cpp), functions in
    // index order. SIMD reduction returns the last function's result.
    RETVAL DetectScalars(CGen4SSAMappingTable* ssa, CGen4ShaderSymbolTable* symbols);
    RETVAL DoSimdReduction(CGen4SSAMappingTable* ssa);
    // The indirect constant-buffer load optimisation in the mode (1 to 5; 0 behaves as 3), in
    // index order: 2, changing nothing, for modes 6 and 7; otherwise the first failing
    // function's result, or the last one's.
    RETVAL OptimizeIndirectConstantBufferLoads(CGen4ShaderSymbolTable* symbols,
                                               CGen4SSAMappingTable* ssa, unsigned int mode);
    // Constant-buffer load merging (CGen4LIRControlFlowGraphConstantBufferMerging.cpp) over
    // registerCount registers (the symbol table's values when the run starts): every
    // function's graph merges the loads the flags name (immediate-offset block loads,
    // register-indexed dual loads), then, when every merge succeeded, every graph redirects
    // the readers. 1; 8 when memory runs out; a failing creation's result.
    RETVAL OptimizeConstantBufferLoads(unsigned int registerCount, unsigned int executionSize,
                                       CGen4ShaderSymbolTable* symbols,
                                       const G4HDL::S3DKernelHardwareCapabilities& caps,
                                       bool mergeImmediateLoads, bool mergeIndexedLoads);
    // Replicate folding (CGen4LIRControlFlowGraphReplicateFmov.cpp): the replicates of every
    // function are found, then the readers of every function read their sources replicated.
    // 1, or 8 when the tables cannot get valueCount entries.
    RETVAL OptimizeReplicateInstructions(unsigned int valueCount);
    // Float-move folding, function by function in index order: 1, or the first failure (8).
    RETVAL OptimizeFmov(unsigned int valueCount);
    // Instruction reordering (CGen4LIRControlFlowGraphReordering.cpp), function by function in
    // index order with each function's list: 1, or the first failure.
    RETVAL ReorderInstructions(unsigned int registerCount, unsigned int executionSize,
                               unsigned int grfBudget, CGen4ShaderSymbolTable* symbols);
    // Load-buffer merging (CGen4LIRControlFlowGraphLoadBufferMerging.cpp), function by function
    // in index order, each with its own instruction list: 1, or the first failure.
    RETVAL MergeLoadBufferInstruction(CGen4ShaderDecomposer* decomposer,
                                      CGen4ShaderSymbolTable* symbols);
    // Loop-invariant code motion (CGen4LIRControlFlowGraphLoopInvariant.cpp), function by
    // function in index order, each with its own instruction list: 1, or the first failure.
    RETVAL LoopInvariantCodeMotion(CGen4ShaderSymbolTable* symbols, CGen4SSAMappingTable* ssa,
                                   unsigned int granule, unsigned int budget);
    const CShader* GetShader() const { return m_pShader; }
    const SKernelCompilerControls& GetControls() const { return m_Controls; }
    SKernelCompilerControls& GetControls() { return m_Controls; }
    PLATFORM GetPlatform() const { return m_Platform; }

    // The emission walk: the context's boundary list is reset, then every function's graph
    // converts its blocks in creation order, each block recording one boundary; the first
    // failure ends the walk with its result. 1 for an empty list.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const;
    // Every function's graph ResetInstructionId in index order; the first failure ends it.
    RETVAL ResetInstructionId();

    // ----- the SSA mapping table (CGen4LIRGraphSSAMapping.cpp) -----

    // Rebuilds the table from the instructions: every record loses its instruction and every
    // use list is emptied, then, for each function from the last to the first, each block in
    // index order and each of its instructions front to back, the instruction becomes a user
    // of every raw source and the definition of every raw destination (keeping the records'
    // positions and blocks). Failures of the table are not looked at.
    void RefreshSSAMappingTable(CGen4SSAMappingTable* table) const;
    // Rebuilds the definitions alone, in the same order, with each instruction's place in its
    // block; instructions without an id get the next ones. 1, or the first failure (10).
    RETVAL RefreshSSARegDefMappingTable(unsigned int n, CGen4SSAMappingTable* table) const;
    // The functions are checked one by one through CGen4KernelFunction; this does nothing.
    bool ValidateRegisterDependency(const CGen4SSAMappingTable* table, bool print) const;
    void Print() const {}
    void PrintCFG() const {}

protected:
    CGen4KernelFunctionList(PLATFORM platform, const SKernelCompilerControls& controls)
        : m_Controls(controls), m_Platform(platform)
    {
    }
    // Releases the functions from the last index to the first.
    ~CGen4KernelFunctionList() override;

private:
    CGen4KernelFunctionList(const CGen4KernelFunctionList&) = delete;
    CGen4KernelFunctionList& operator=(const CGen4KernelFunctionList&) = delete;

    // The walk of ForEachFunction, in index order or from the last index.
    template <class Op> RETVAL WalkFunctions(Op& op, bool fromTheLast) const
    {
        const unsigned int count = m_Functions.GetSize();
        for (unsigned int n = 0; n < count; ++n)
        {
            CGen4KernelFunction* function = m_Functions.GetElement(fromTheLast ? count - 1 - n : n);
            if (function == nullptr)
            {
                continue;
            }
            const RETVAL result = op(*function);
            if ((result & 1) == 0)
            {
                return result;
            }
        }
        return 1;
    }

    // Creates the function and stores it at the index: 1, or the failure.
    RETVAL AddFunction(unsigned int index, CShaderFunction* shaderFunction,
                       CGen4ShaderDecomposer* decomposer);

    CFunctionArray m_Functions;
    CSet m_FlagSet;
    CGen4BackEndSteps* m_pSteps = nullptr;
    const CShader* m_pShader = nullptr;
    SKernelCompilerControls m_Controls;
    PLATFORM m_Platform;
};
} // namespace GHAL3D
