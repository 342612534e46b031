// CGen4BackEndSteps.cpp: the entry points of the back-end driver, each forwarding to the
// operation it is named after.
#include "GHAL3D/gen4/lir/core/CGen4BackEndSteps.h"

#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"

namespace GHAL3D
{
CGen4BackEndSteps& CGen4BackEndSteps::Real()
{
    static CGen4BackEndSteps steps;
    return steps;
}

RETVAL CGen4BackEndSteps::ComputeDominance(CGen4LIRControlFlowGraph& graph)
{
    return graph.ComputeDominance();
}

RETVAL CGen4BackEndSteps::ComputeReverseDominance(CGen4LIRControlFlowGraph& graph)
{
    return graph.ComputeReverseDominance();
}

RETVAL CGen4BackEndSteps::ComputeDominanceFrontiers(CGen4LIRControlFlowGraph& graph)
{
    return graph.ComputeDominanceFrontiers();
}

RETVAL CGen4BackEndSteps::ComputeKillSets(CList& list, unsigned int n)
{
    return list.ComputeKillSets(n);
}

RETVAL CGen4BackEndSteps::ComputeLivenessSets(CList& list, unsigned int n, bool channels)
{
    return list.ComputeLivenessSets(n, channels);
}

RETVAL CGen4BackEndSteps::RemoveDeadInstructions(CList& list)
{
    return list.RemoveDeadInstructions();
}

RETVAL CGen4BackEndSteps::InsertInitInstructions(CList& list, unsigned int firstRegister,
                                                 unsigned int firstFlag)
{
    return list.InsertInitInstructions(firstRegister, firstFlag);
}

RETVAL CGen4BackEndSteps::ComputeDefUseSets(CList& list, unsigned int n)
{
    return list.ComputeDefUseSets(n);
}

RETVAL CGen4BackEndSteps::CreateRegInstMapping(CGen4SSAMappingTable& table, unsigned int n)
{
    return table.CreateRegInstMapping(n);
}

RETVAL CGen4BackEndSteps::VirtualRegistersToValues(CList& list, unsigned int executionSize,
                                                   unsigned int n, CGen4ShaderSymbolTable* symbols,
                                                   CGen4SSAMappingTable* table)
{
    return list.VirtualRegistersToValues(executionSize, n, symbols, table);
}

void CGen4BackEndSteps::RefreshSSAMappingTable(CList& list, CGen4SSAMappingTable* table)
{
    list.RefreshSSAMappingTable(table);
}

RETVAL CGen4BackEndSteps::ResetInstructionId(CList& list, CGen4SSAMappingTable* table)
{
    table->ResetNumInstructions();
    return list.ResetInstructionId();
}

RETVAL CGen4BackEndSteps::RefreshSSARegDefMappingTable(CList& list, unsigned int n,
                                                       CGen4SSAMappingTable* table)
{
    return list.RefreshSSARegDefMappingTable(n, table);
}

RETVAL CGen4BackEndSteps::DetectScalars(CList& list, CGen4SSAMappingTable* ssa,
                                        CGen4ShaderSymbolTable* symbols)
{
    return list.DetectScalars(ssa, symbols);
}

RETVAL CGen4BackEndSteps::DoSimdReduction(CList& list, CGen4SSAMappingTable* ssa)
{
    return list.DoSimdReduction(ssa);
}

RETVAL CGen4BackEndSteps::OptimizeIndirectConstantBufferLoads(CList& list,
                                                              CGen4ShaderSymbolTable* symbols,
                                                              CGen4SSAMappingTable* ssa,
                                                              unsigned int mode)
{
    return list.OptimizeIndirectConstantBufferLoads(symbols, ssa, mode);
}

RETVAL CGen4BackEndSteps::MergeRegisterCopies(CList& list, unsigned int n,
                                              unsigned int executionSize)
{
    return list.MergeRegisterCopies(n, executionSize);
}

RETVAL CGen4BackEndSteps::SSACopyPropagation(CList& list)
{
    return list.SSACopyPropagation();
}

RETVAL CGen4BackEndSteps::PatternMatchReplace(CList& list, CGen4SSAMappingTable* table)
{
    return list.PatternMatchReplace(table);
}

RETVAL CGen4BackEndSteps::OptimizeConstantBufferLoads(
    CList& list, unsigned int n, unsigned int executionSize, CGen4ShaderSymbolTable* symbols,
    const G4HDL::S3DKernelHardwareCapabilities& caps, bool mergeImmediateLoads,
    bool mergeIndexedLoads)
{
    return list.OptimizeConstantBufferLoads(n, executionSize, symbols, caps, mergeImmediateLoads,
                                            mergeIndexedLoads);
}

RETVAL CGen4BackEndSteps::OptimizeReplicateInstructions(CList& list, unsigned int n)
{
    return list.OptimizeReplicateInstructions(n);
}

RETVAL CGen4BackEndSteps::ConstantFolding(CList& list, CGen4SSAMappingTable* table)
{
    return list.ConstantFolding(table);
}

RETVAL CGen4BackEndSteps::ValueNumbering(CList& list, unsigned int executionSize, bool& changed)
{
    return list.ValueNumbering(executionSize, changed);
}

RETVAL CGen4BackEndSteps::OptimizeFmov(CList& list, unsigned int n)
{
    return list.OptimizeFmov(n);
}

RETVAL CGen4BackEndSteps::MergeLoadBufferInstruction(CList& list, CGen4ShaderDecomposer* decomposer,
                                                     CGen4ShaderSymbolTable* symbols)
{
    return list.MergeLoadBufferInstruction(decomposer, symbols);
}

RETVAL CGen4BackEndSteps::ReorderInstructions(CList& list, unsigned int n,
                                              unsigned int executionSize, unsigned int grfBudget,
                                              CGen4ShaderSymbolTable* symbols)
{
    return list.ReorderInstructions(n, executionSize, grfBudget, symbols);
}

RETVAL CGen4BackEndSteps::LoopInvariantCodeMotion(CList& list, CGen4ShaderSymbolTable* symbols,
                                                  CGen4SSAMappingTable* ssa, unsigned int granule,
                                                  unsigned int budget)
{
    return list.LoopInvariantCodeMotion(symbols, ssa, granule, budget);
}

RETVAL CGen4BackEndSteps::AllocateMrfRegisters(CList& list, bool writeThrough, bool spillAllowed,
                                               bool spilled, CGen4EURegisterAllocator* allocator,
                                               unsigned int n, unsigned int executionSize,
                                               const G4HDL::S3DKernelHardwareCapabilities& caps)
{
    return list.AllocateMrfRegisters(writeThrough, spillAllowed, spilled, allocator, n,
                                     executionSize, caps);
}

RETVAL CGen4BackEndSteps::Renumber(CList& list, CGen4ShaderSymbolTable* symbols,
                                   CLiveRangeSets* sets)
{
    return list.Renumber(symbols, sets);
}

RETVAL CGen4BackEndSteps::BuildCoalesce(CList& list, CGen4ShaderSymbolTable* symbols,
                                        CLiveRangeSets* sets, CGen4LIRInterferenceGraph* graph)
{
    return list.BuildCoalesce(symbols, sets, graph);
}

RETVAL CGen4BackEndSteps::RenameWithLiveRanges(CList& list, unsigned int liveRangeCount,
                                               CLiveRangeSets* sets, CPayloadList& endOfThread)
{
    return list.RenameWithLiveRanges(liveRangeCount, sets, endOfThread);
}

RETVAL CGen4BackEndSteps::SpillCosts(CList& list, CCostArray& costs, CInfiniteCostArray& infinite,
                                     unsigned int* maxPressure)
{
    return list.SpillCosts(costs, infinite, maxPressure);
}

RETVAL CGen4BackEndSteps::SimplifySelect(
    CList& list, CGen4ShaderSymbolTable* symbols, unsigned int registerColors,
    unsigned int flagColors, const CCostArray& costs, const CInfiniteCostArray& infinite,
    const CPayloadList& endOfThread, CColorArray& colors, CSpilledSet& spilled,
    bool& registerSpilled, bool& flagSpilled, CGen4LIRInterferenceGraph* graph,
    unsigned int* colorsUsed, bool rotatingStart, unsigned int reservedColors)
{
    return list.SimplifySelect(symbols, registerColors, flagColors, costs, infinite, endOfThread,
                               colors, spilled, registerSpilled, flagSpilled, graph, colorsUsed,
                               rotatingStart, reservedColors);
}

RETVAL CGen4BackEndSteps::SpillCode(CList& list, CGen4ShaderDecomposer* decomposer,
                                    CGen4ShaderSymbolTable* symbols,
                                    CGen4LIRInterferenceGraph* graph, const CSpilledSet& spilled)
{
    return list.SpillCode(decomposer, symbols, graph, spilled);
}

RETVAL CGen4BackEndSteps::RenameWithRegisters(CList& list, CColorArray& colors)
{
    return list.RenameWithRegisters(colors);
}

RETVAL CGen4BackEndSteps::SpillCodeCleanup(CList& list, CGen4ShaderDecomposer* decomposer,
                                           unsigned int flagCount, unsigned int registerCount)
{
    return list.SpillCodeCleanup(decomposer, flagCount, registerCount);
}
} // namespace GHAL3D
