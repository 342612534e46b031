// CGen4LIRControlFlowGraphConstantBufferMerging.cpp: constant-buffer load merging. The constants
// of a buffer are cut into windows of N entries; the loads whose offsets fall into one window
// (and, for register-indexed loads, use one index register and swizzle) are served by a single
// load from the lowest entry used to the highest, whose registers the old loads' readers then
// read instead. An immediate-offset block load holds two entries per register, so an entry at
// an odd distance from the merged load's first one lies in the upper half (16 bytes) of its
// register and its readers read four components further on; a register-indexed dual load
// holds one entry per register, for both halves of the channels.
//
// The dominator tree is walked depth first, so a load may reuse a merged load of a block that
// dominates it; candidates are undone whenever a subtree is done, so that no merged load is
// reused outside the path it dominates. The redirections are collected as one replacement per
// old register and applied to every reader in a separate walk once every function is merged.
// Cost: O(loads * candidates) for the merging, O(raw sources) for the redirection.
#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/lir/passes/CGen4ConstantBufferBlock.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonSplitJoinInstruction.h"
#include "tSTD/CHashTable.h"

namespace GHAL3D
{
namespace
{
typedef CGen4LIRBasicBlock::CConstantBufferBlockList CBlockList;
typedef CGen4LIRBasicBlock::CReplacementStack CReplacementStack;
typedef CGen4LIRBasicBlock::CSizeList CSizeList;
typedef CGen4LIRBasicBlock::CIterator CIterator;
// A register of a merged load to the split output that carries it.
typedef CGen4LIRBasicBlock::CReplacementMap CSplitMap;

constexpr unsigned int kSplitMapBuckets = 53;
constexpr unsigned int kMaxWindow = 32;
constexpr unsigned int kUpperHalf = 4;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

unsigned int Largest(const CSizeList& sizes)
{
    unsigned int largest = 0;
    for (unsigned int i = 0; i < sizes.GetSize(); ++i)
    {
        largest = sizes.GetElement(i) > largest ? sizes.GetElement(i) : largest;
    }
    return largest;
}

unsigned int Last(const CSizeList& sizes)
{
    return sizes.GetSize() != 0 ? sizes.GetElement(sizes.GetSize() - 1) : 0;
}

// The list holds count sizes of the record (at most `room`): 1, or 8.
RETVAL CopySizes(const uint32_t* sizes, uint32_t count, unsigned int room, CSizeList& out)
{
    for (unsigned int i = 0; i < count && i < room; ++i)
    {
        if (!out.SetElement(i, sizes[i]))
        {
            return 8;
        }
    }
    return 1;
}

unsigned int LowestBit(uint32_t mask)
{
    return static_cast<unsigned int>(__builtin_ctz(mask));
}

unsigned int HighestBit(uint32_t mask)
{
    return 31u - static_cast<unsigned int>(__builtin_clz(mask));
}

// The load as a handled constant-buffer load of the kind the flags ask for, or null. A dual
// load of the pixel form reads a second offset in its second half that a merged load of the
// other form would lose, so it is left alone.
const CGen4CommonDataMovementInstruction* HandledLoad(const CGen4LIRInstruction* in, bool immediate,
                                                      bool indexed)
{
    if (in == nullptr || !in->IsConstantBufferLoadInstruction() ||
        in->GetLIRInstructionType() != GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT)
    {
        return nullptr;
    }
    const bool registerIndexed = in->IsIndirectConstantBufferLoadInstruction();
    if (registerIndexed ? !indexed : !immediate)
    {
        return nullptr;
    }
    const CGen4CommonDataMovementInstruction* load =
        static_cast<const CGen4CommonDataMovementInstruction*>(in);
    if (load->GetInPixelShader() || load->GetNumImmSources() == 0 ||
        load->GetNumRegDestinations() == 0 || load->GetNumRegSources() < (registerIndexed ? 2 : 1))
    {
        return nullptr;
    }
    return load;
}

// A candidate for the load with its key filled in: 1, or the failure (out null).
RETVAL MakeCandidate(const CGen4CommonDataMovementInstruction& load, unsigned int window,
                     CGen4ConstantBufferBlock*& out)
{
    RETVAL result = CGen4ConstantBufferBlock::Create(window, out);
    if (!Succeeded(result))
    {
        return result;
    }
    SGen4ConstantBufferLoadKey* key = &out->GetConstantBufferLoadKey();
    result = load.IsIndirectConstantBufferLoadInstruction()
                 ? load.CreateConstantBufferLoadKey(window, load.GetRegSource(1, 0),
                                                    load.GetRegSourceSwizzle(1), key)
                 : load.CreateConstantBufferLoadKey(window, key);
    if (!Succeeded(result))
    {
        CGen4ConstantBufferBlock::Delete(out);
    }
    return result;
}

// The first available candidate of the key's window; null when there is none.
CBlockList::CIterator FindBlock(CBlockList& available, const SGen4ConstantBufferLoadKey& key)
{
    for (auto it = available.Begin(); it != available.End(); ++it)
    {
        if (key.IsSameBlock((*it)->GetConstantBufferLoadKey()))
        {
            return it;
        }
    }
    return available.End();
}

// Whether the instruction is a split whose raw sources are exactly the load's raw
// destinations, in order.
bool SplitsLoad(const CGen4LIRInstruction* in, const CGen4LIRInstruction& load)
{
    if (in == nullptr || !in->IsSplitInstruction() ||
        in->GetNumRawSources() != load.GetNumRawDestinations())
    {
        return false;
    }
    for (unsigned int k = 0; k < in->GetNumRawSources(); ++k)
    {
        if (in->GetRawSource(k) != load.GetRawDestination(k))
        {
            return false;
        }
    }
    return true;
}

// Takes back what every undo record added to its candidate and deletes the records; a
// candidate no slot of which is read any more leaves the available list.
void DrainUndo(CBlockList& available, CBlockList& undo, unsigned int immediateLimit,
               unsigned int indexedLimit)
{
    for (auto it = undo.Begin(); it != undo.End(); ++it)
    {
        const SGen4ConstantBufferLoadKey& record = (*it)->GetConstantBufferLoadKey();
        auto found = FindBlock(available, record);
        if (found != available.End())
        {
            CGen4ConstantBufferBlock* block = *found;
            SGen4ConstantBufferLoadKey& key = block->GetConstantBufferLoadKey();
            unsigned int limit = key.m_RegisterIndexed != 0 ? indexedLimit : immediateLimit;
            limit = limit < block->GetWindowSize() ? limit : block->GetWindowSize();
            bool empty = true;
            for (unsigned int slot = 0; slot < block->GetWindowSize(); ++slot)
            {
                if (slot < limit && ((record.m_SlotMask >> slot) & 1) != 0 &&
                    key.m_pSlotCounts[slot] != 0 && --key.m_pSlotCounts[slot] == 0)
                {
                    key.m_SlotMask &= ~(1u << slot);
                }
                empty = empty && key.m_pSlotCounts[slot] == 0;
            }
            if (empty)
            {
                available.Remove(found);
                CGen4ConstantBufferBlock::Delete(block);
            }
        }
        CGen4ConstantBufferBlock::Delete(*it);
    }
    undo.Clear();
}

void DeleteAll(CBlockList& blocks)
{
    for (auto it = blocks.Begin(); it != blocks.End(); ++it)
    {
        CGen4ConstantBufferBlock::Delete(*it);
    }
    blocks.Clear();
}
} // namespace

// ----- the list -----

RETVAL CGen4KernelFunctionList::OptimizeConstantBufferLoads(
    unsigned int registerCount, unsigned int executionSize, CGen4ShaderSymbolTable* symbols,
    const G4HDL::S3DKernelHardwareCapabilities& caps, bool mergeImmediateLoads,
    bool mergeIndexedLoads)
{
    CReplacementStack* stacks = nullptr;
    if (registerCount != 0)
    {
        stacks = new CReplacementStack[registerCount];
        if (stacks == nullptr)
        {
            return 8;
        }
    }
    CGen4LIRBasicBlock::CSet upper(registerCount);
    RETVAL result = upper.GetSize() == registerCount ? RETVAL(1) : RETVAL(8);
    if (Succeeded(result))
    {
        result = ForEachFunction(
            [&](CGen4KernelFunction& function)
            {
                CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
                return graph == nullptr
                           ? RETVAL(1)
                           : graph->MergeConstantBufferLoads(registerCount, executionSize, symbols,
                                                             caps.GetDataPortCapabilities(), stacks,
                                                             upper, function.GetInstructionList(),
                                                             mergeImmediateLoads,
                                                             mergeIndexedLoads);
            });
    }
    if (Succeeded(result))
    {
        result = ForEachFunction(
            [&](CGen4KernelFunction& function)
            {
                CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
                return graph == nullptr
                           ? RETVAL(1)
                           : graph->RemapConstantBufferLoads(stacks, upper, registerCount);
            });
    }
    delete[] stacks;
    return result;
}

// ----- the graph -----

RETVAL CGen4LIRControlFlowGraph::MergeConstantBufferLoads(
    unsigned int registerCount, unsigned int executionSize, CGen4ShaderSymbolTable* symbols,
    const G4HDL::S3DDataPortCapabilities& port, CGen4LIRBasicBlock::CReplacementStack* stacks,
    CSet& upper, CGen4LIRInstructionList* list, bool mergeImmediateLoads, bool mergeIndexedLoads)
{
    if (symbols == nullptr || list == nullptr)
    {
        return 2;
    }
    CSizeList first;
    CSizeList second;
    RETVAL result = CopySizes(port.BlockSizes, port.NumBlockSizes, 3, first);
    if (Succeeded(result))
    {
        result = CopySizes(port.DualBlockSizes, port.NumDualBlockSizes, 2, second);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    const unsigned int immediateLimit = Largest(first);
    const unsigned int indexedLimit = Largest(second);
    CBlockList available;
    CBlockList undo;
    result = WalkTree(
        m_pEntry, false,
        [&](CGen4LIRBasicBlock* block)
        {
            return block->MergeConstantBufferLoads(executionSize, stacks, registerCount, symbols,
                                                   upper, available, undo, first, second, list,
                                                   mergeImmediateLoads, mergeIndexedLoads);
        },
        [&](CGen4LIRBasicBlock*) -> RETVAL
        {
            DrainUndo(available, undo, immediateLimit, indexedLimit);
            return 1;
        });
    DeleteAll(undo);
    DeleteAll(available);
    return result;
}

RETVAL
CGen4LIRControlFlowGraph::RemapConstantBufferLoads(CGen4LIRBasicBlock::CReplacementStack* stacks,
                                                   const CSet& upper, unsigned int registerCount)
{
    return ForEachBlockFromTheLast(
        [&](CGen4LIRBasicBlock& block)
        { return block.RemapConstantBufferLoads(stacks, upper, registerCount); });
}

// ----- the block -----

RETVAL CGen4LIRBasicBlock::MergeConstantBufferLoads(
    unsigned int executionSize, CReplacementStack* stacks, unsigned int registerCount,
    CGen4ShaderSymbolTable* symbols, CSet& upper, CConstantBufferBlockList& available,
    CConstantBufferBlockList& undo, const CSizeList& first, const CSizeList& second,
    CGen4LIRInstructionList* list, bool mergeImmediateLoads, bool mergeIndexedLoads)
{
    const unsigned int immediateWindow = Largest(first);
    const unsigned int indexedWindow = Last(second);
    auto windowOf = [&](const CGen4CommonDataMovementInstruction& load)
    { return load.IsIndirectConstantBufferLoadInstruction() ? indexedWindow : immediateWindow; };
    auto handled = [&](const CGen4LIRInstruction* in) -> const CGen4CommonDataMovementInstruction*
    {
        const CGen4CommonDataMovementInstruction* load =
            HandledLoad(in, mergeImmediateLoads, mergeIndexedLoads);
        if (load == nullptr)
        {
            return nullptr;
        }
        // A window must have a slot and fit the 32-bit slot mask.
        const unsigned int window = windowOf(*load);
        return window != 0 && window <= kMaxWindow ? load : nullptr;
    };

    // Gather: every handled load into the candidate of its window.
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
    {
        const CGen4CommonDataMovementInstruction* load = handled(*it);
        if (load == nullptr)
        {
            continue;
        }
        CGen4ConstantBufferBlock* candidate = nullptr;
        const RETVAL result = MakeCandidate(*load, windowOf(*load), candidate);
        if (!Succeeded(result))
        {
            return result;
        }
        const SGen4ConstantBufferLoadKey& key = candidate->GetConstantBufferLoadKey();
        auto found = FindBlock(available, key);
        if (found == available.End())
        {
            if (!available.Add(candidate))
            {
                CGen4ConstantBufferBlock::Delete(candidate);
                return 8;
            }
            continue;
        }
        SGen4ConstantBufferLoadKey& block = (*found)->GetConstantBufferLoadKey();
        for (unsigned int slot = 0; slot < candidate->GetWindowSize(); ++slot)
        {
            if (((key.m_SlotMask >> slot) & 1) == 0)
            {
                continue;
            }
            if (block.m_pSlotCounts[slot] == 0)
            {
                block.m_Materialised = 0; // a slot the provider does not hold
            }
            ++block.m_pSlotCounts[slot];
        }
        block.m_SlotMask |= key.m_SlotMask;
        block.m_Offset = key.m_Offset < block.m_Offset ? key.m_Offset : block.m_Offset;
        CGen4ConstantBufferBlock::Delete(candidate);
    }

    // Rewrite: materialise and redirect.
    CSplitMap splits(kSplitMapBuckets);
    if (splits.GetBucketCount() == 0)
    {
        return 8;
    }
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End();)
    {
        CGen4LIRInstruction* in = *it;
        CIterator next = it;
        ++next;
        const CGen4CommonDataMovementInstruction* load = handled(in);
        if (load == nullptr)
        {
            it = next;
            continue;
        }
        const bool indexed = load->IsIndirectConstantBufferLoadInstruction();
        const unsigned int window = windowOf(*load);
        CGen4ConstantBufferBlock* record = nullptr;
        RETVAL result = MakeCandidate(*load, window, record);
        if (!Succeeded(result))
        {
            return result;
        }
        if (!undo.Add(record))
        {
            CGen4ConstantBufferBlock::Delete(record);
            return 8;
        }
        const SGen4ConstantBufferLoadKey& own = record->GetConstantBufferLoadKey();
        auto found = FindBlock(available, own);
        if (found == available.End())
        {
            it = next;
            continue;
        }
        SGen4ConstantBufferLoadKey& block = (*found)->GetConstantBufferLoadKey();
        CGen4LIRInstruction* following = next != m_Instructions.End() ? *next : nullptr;
        const bool split = SplitsLoad(following, *in);
        if (block.m_Materialised == 0 && block.m_SlotMask != 0)
        {
            const unsigned int t = LowestBit(block.m_SlotMask);
            const unsigned int span = HighestBit(block.m_SlotMask) - t + 1;
            block.m_Offset =
                static_cast<int32_t>(t + window * block.m_BlockNumber + (block.m_BlockNumber < 0));
            unsigned int registers = indexed ? (span == 3 ? 4 : span) : (span + 1) / 2;
            registers *= executionSize == 4 ? 2 : 1;
            if (block.m_Offset == static_cast<int32_t>(in->GetImmSourceValue(0)) &&
                registers <= in->GetNumRawDestinations())
            {
                // The load reads the whole run itself.
                block.m_FirstRegister =
                    split ? following->GetRawDestination(0) : in->GetRegDestination(0, 0);
            }
            else
            {
                result = MaterialiseBlock(*load, block, executionSize, registers, symbols, list, it,
                                          splits);
                if (!Succeeded(result))
                {
                    return result;
                }
            }
            block.m_Materialised = 1;
            block.m_FirstSlot = t;
        }
        // The first register of the load's own slots.
        const uint32_t shifted = block.m_FirstSlot < 32 ? own.m_SlotMask >> block.m_FirstSlot : 0;
        if (shifted != 0 && block.m_Materialised != 0)
        {
            const unsigned int s = LowestBit(shifted) + 1;
            unsigned int target = block.m_FirstRegister;
            if (executionSize == 4)
            {
                target += indexed ? 2 * s - 2 : s - 1;
            }
            else
            {
                target += indexed ? s - 1 : (s + 1) / 2 - 1;
            }
            const bool upperHalf = !indexed && (s % 2) == 0 && executionSize != 4;
            const CGen4LIRInstruction* redirected = split ? following : in;
            for (unsigned int i = 0; i < redirected->GetNumRawDestinations(); ++i)
            {
                const unsigned int r = redirected->GetRawDestination(i);
                unsigned int replacement = target + i;
                unsigned int output = 0;
                if (splits.Get(replacement, output))
                {
                    replacement = output;
                }
                if (!(upperHalf ? upper.Set(r) : upper.UnSet(r)))
                {
                    return 8;
                }
                if (r < registerCount)
                {
                    if (!stacks[r].IsEmpty())
                    {
                        stacks[r].Pop();
                    }
                    if (!stacks[r].Push(replacement))
                    {
                        return 8;
                    }
                }
            }
        }
        // Steps over what was inserted after the load.
        it = next;
    }
    return 1;
}

RETVAL CGen4LIRBasicBlock::MaterialiseBlock(const CGen4CommonDataMovementInstruction& load,
                                            SGen4ConstantBufferLoadKey& block,
                                            unsigned int executionSize, unsigned int registers,
                                            CGen4ShaderSymbolTable* symbols,
                                            CGen4LIRInstructionList* list,
                                            const CIterator& position, CReplacementMap& splits)
{
    const bool indexed = load.IsIndirectConstantBufferLoadInstruction();
    CGen4CommonDataMovementInstruction* merged = nullptr;
    RETVAL result = CGen4CommonDataMovementInstruction::Create(
        m_Platform,
        indexed ? GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT : GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT_I,
        executionSize, registers, merged);
    if (!Succeeded(result))
    {
        return result;
    }
    result = list->AddInstruction(merged);
    if (!Succeeded(result))
    {
        return result; // the list released it
    }
    block.m_FirstRegister = symbols->GetNumValues();
    for (unsigned int k = 0; k < registers; ++k)
    {
        merged->SetRegDestination(0, k, symbols->AllocateValue());
    }
    for (unsigned int k = 0; k < merged->GetSourceRegSize(0) && k < load.GetSourceRegSize(0); ++k)
    {
        merged->SetRegSource(0, k, load.GetRegSource(0, k));
    }
    if (indexed)
    {
        merged->SetRegSource(1, 0, block.m_IndexRegister);
        merged->SetRegSourceSwizzle(1, SShaderSwizzle(block.m_IndexSwizzle));
    }
    else
    {
        merged->SetSourceComponent(0, load.GetSourceComponent(0));
    }
    merged->SetConstantBufferIndex(block.m_ConstantBuffer);
    merged->SetImmSourceValue(0, static_cast<unsigned int>(block.m_Offset));
    merged->SetFlags(load.GetFlags());
    result = AddInstructionAfter(position, merged);
    if (!Succeeded(result) || registers < 2)
    {
        return result;
    }
    CGen4CommonSplitInstruction* split = nullptr;
    result = CGen4CommonSplitInstruction::Create(m_Platform, GEN4_COMMONIL_OPCODE_SPLITREG,
                                                 executionSize, registers, 1, split);
    if (!Succeeded(result))
    {
        return result;
    }
    result = list->AddInstruction(split);
    if (!Succeeded(result))
    {
        return result;
    }
    for (unsigned int k = 0; k < registers; ++k)
    {
        const unsigned int value = symbols->AllocateValue();
        split->SetRegSource(0, k, block.m_FirstRegister + k);
        split->SetRegDestination(k, 0, value);
        if (!splits.Add(block.m_FirstRegister + k, value))
        {
            return 8;
        }
    }
    // The registers hold constants, not channels: every lane moves.
    split->SetNoMask(true);
    CIterator after = position;
    ++after;
    return AddInstructionAfter(after, split);
}

RETVAL CGen4LIRBasicBlock::RemapConstantBufferLoads(CReplacementStack* stacks, const CSet& upper,
                                                    unsigned int registerCount)
{
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
    {
        CGen4LIRInstruction* in = *it;
        for (unsigned int k = 0; k < in->GetNumRawSources(); ++k)
        {
            const unsigned int r = in->GetRawSource(k);
            if (r >= registerCount || stacks[r].IsEmpty())
            {
                continue;
            }
            in->SetRawSource(k, stacks[r].Top());
            if (r >= upper.GetSize() || !upper.IsSet(r))
            {
                continue;
            }
            // The operand that holds the register reads the upper half.
            for (unsigned int i = 0; i < in->GetNumRegSources(); ++i)
            {
                const unsigned int offset = in->GetSourceRegOffset(i);
                if (k >= offset && k < offset + in->GetSourceRegSize(i))
                {
                    in->SetSourceComponent(i, in->GetSourceComponent(i) + kUpperHalf);
                    break;
                }
            }
        }
    }
    return 1;
}
} // namespace GHAL3D
