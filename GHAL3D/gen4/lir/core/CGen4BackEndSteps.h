// CGen4BackEndSteps.h: GHAL3D::CGen4BackEndSteps, the entry points through which the back-end
// driver (CGen4KernelFunctionList::VirtualRegistersToRegisters) calls every pass, dataflow step
// and allocation step. Each member forwards to the real operation; the kernel function list
// holds the shared instance (Real()) unless a caller hands it another one, so a test can put a
// recorder in its place that notes every call with its arguments, forwards it, and can make any
// one of them fail.
#pragma once

#include "GHAL3D/allocator"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"

namespace GHAL3D
{
class CGen4BackEndSteps
{
public:
    typedef CGen4KernelFunctionList CList;
    typedef CList::CLiveRangeSets CLiveRangeSets;
    typedef CList::CPayloadList CPayloadList;
    typedef CList::CColorArray CColorArray;
    typedef CList::CCostArray CCostArray;
    typedef CList::CInfiniteCostArray CInfiniteCostArray;
    typedef tSTD::CSparseSet<CAllocator> CSpilledSet;

    // The instance that forwards every call unchanged.
    static CGen4BackEndSteps& Real();

    virtual ~CGen4BackEndSteps() = default;

    // Dominance of one function's graph.
    virtual RETVAL ComputeDominance(CGen4LIRControlFlowGraph& graph);
    virtual RETVAL ComputeReverseDominance(CGen4LIRControlFlowGraph& graph);
    virtual RETVAL ComputeDominanceFrontiers(CGen4LIRControlFlowGraph& graph);

    // The dataflow step over n registers.
    virtual RETVAL ComputeKillSets(CList& list, unsigned int n);
    virtual RETVAL ComputeLivenessSets(CList& list, unsigned int n, bool channels);
    virtual RETVAL RemoveDeadInstructions(CList& list);
    virtual RETVAL InsertInitInstructions(CList& list, unsigned int firstRegister,
                                          unsigned int firstFlag);
    virtual RETVAL ComputeDefUseSets(CList& list, unsigned int n);

    // SSA construction and the mapping table.
    virtual RETVAL CreateRegInstMapping(CGen4SSAMappingTable& table, unsigned int n);
    virtual RETVAL VirtualRegistersToValues(CList& list, unsigned int executionSize, unsigned int n,
                                            CGen4ShaderSymbolTable* symbols,
                                            CGen4SSAMappingTable* table);
    // The whole rebuild of the mapping table (constant folding reads it).
    virtual void RefreshSSAMappingTable(CList& list, CGen4SSAMappingTable* table);
    // The definitions with their places, after the instruction numbering restarted.
    virtual RETVAL ResetInstructionId(CList& list, CGen4SSAMappingTable* table);
    virtual RETVAL RefreshSSARegDefMappingTable(CList& list, unsigned int n,
                                                CGen4SSAMappingTable* table);

    // The optimisation passes.
    virtual RETVAL DetectScalars(CList& list, CGen4SSAMappingTable* ssa,
                                 CGen4ShaderSymbolTable* symbols);
    virtual RETVAL DoSimdReduction(CList& list, CGen4SSAMappingTable* ssa);
    virtual RETVAL OptimizeIndirectConstantBufferLoads(CList& list, CGen4ShaderSymbolTable* symbols,
                                                       CGen4SSAMappingTable* ssa,
                                                       unsigned int mode);
    virtual RETVAL MergeRegisterCopies(CList& list, unsigned int n, unsigned int executionSize);
    virtual RETVAL SSACopyPropagation(CList& list);
    virtual RETVAL PatternMatchReplace(CList& list, CGen4SSAMappingTable* table);
    virtual RETVAL OptimizeConstantBufferLoads(CList& list, unsigned int n,
                                               unsigned int executionSize,
                                               CGen4ShaderSymbolTable* symbols,
                                               const G4HDL::S3DKernelHardwareCapabilities& caps,
                                               bool mergeImmediateLoads, bool mergeIndexedLoads);
    virtual RETVAL OptimizeReplicateInstructions(CList& list, unsigned int n);
    virtual RETVAL ConstantFolding(CList& list, CGen4SSAMappingTable* table);
    virtual RETVAL ValueNumbering(CList& list, unsigned int executionSize, bool& changed);
    virtual RETVAL OptimizeFmov(CList& list, unsigned int n);
    virtual RETVAL MergeLoadBufferInstruction(CList& list, CGen4ShaderDecomposer* decomposer,
                                              CGen4ShaderSymbolTable* symbols);
    virtual RETVAL ReorderInstructions(CList& list, unsigned int n, unsigned int executionSize,
                                       unsigned int grfBudget, CGen4ShaderSymbolTable* symbols);
    virtual RETVAL LoopInvariantCodeMotion(CList& list, CGen4ShaderSymbolTable* symbols,
                                           CGen4SSAMappingTable* ssa, unsigned int granule,
                                           unsigned int budget);

    // Message registers, live ranges and colouring.
    virtual RETVAL AllocateMrfRegisters(CList& list, bool writeThrough, bool spillAllowed,
                                        bool spilled, CGen4EURegisterAllocator* allocator,
                                        unsigned int n, unsigned int executionSize,
                                        const G4HDL::S3DKernelHardwareCapabilities& caps);
    virtual RETVAL Renumber(CList& list, CGen4ShaderSymbolTable* symbols, CLiveRangeSets* sets);
    virtual RETVAL BuildCoalesce(CList& list, CGen4ShaderSymbolTable* symbols, CLiveRangeSets* sets,
                                 CGen4LIRInterferenceGraph* graph);
    virtual RETVAL RenameWithLiveRanges(CList& list, unsigned int liveRangeCount,
                                        CLiveRangeSets* sets, CPayloadList& endOfThread);
    virtual RETVAL SpillCosts(CList& list, CCostArray& costs, CInfiniteCostArray& infinite,
                              unsigned int* maxPressure);
    virtual RETVAL SimplifySelect(CList& list, CGen4ShaderSymbolTable* symbols,
                                  unsigned int registerColors, unsigned int flagColors,
                                  const CCostArray& costs, const CInfiniteCostArray& infinite,
                                  const CPayloadList& endOfThread, CColorArray& colors,
                                  CSpilledSet& spilled, bool& registerSpilled, bool& flagSpilled,
                                  CGen4LIRInterferenceGraph* graph, unsigned int* colorsUsed,
                                  bool rotatingStart, unsigned int reservedColors);
    virtual RETVAL SpillCode(CList& list, CGen4ShaderDecomposer* decomposer,
                             CGen4ShaderSymbolTable* symbols, CGen4LIRInterferenceGraph* graph,
                             const CSpilledSet& spilled);
    virtual RETVAL RenameWithRegisters(CList& list, CColorArray& colors);
    virtual RETVAL SpillCodeCleanup(CList& list, CGen4ShaderDecomposer* decomposer,
                                    unsigned int flagCount, unsigned int registerCount);
};
} // namespace GHAL3D
