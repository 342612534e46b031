// CGen4LIRControlFlowGraphLoadBufferMerging.cpp: load-buffer merging. Channel-parallel code
// sends one message per buffer load; loads of one basic block that read one buffer at a
// register plus different constants are served, up to four at a time, by one merged load
// that carries the four constants as immediates. Component p of merged register c is channel c
// of the chunk's load p; a split names the four registers, and four one-channel moves per load
// rebuild what the load returned, in place of the load.
//
// The moves of one load are chained through their unwritten channels (each after the first
// reads the one before it as its predicate source), so that every register keeps exactly one
// definition and the SSA form holds. Cost: O(instructions of the block) per load for the
// address trace, O(loads * groups) for the grouping.
#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/passes/CGen4LoadBufferBlock.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonSplitJoinInstruction.h"

namespace GHAL3D
{
namespace
{
typedef CGen4LIRBasicBlock::CIterator CIterator;
typedef tSTD::CLinkedList<CGen4LoadBufferBlock*, CAllocator> CGroupList;

constexpr unsigned int kBufferResource = 1;
constexpr unsigned int kChunk = 4;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// The swizzle that repeats one channel.
SShaderSwizzle Replicate(unsigned int c)
{
    return SShaderSwizzle(c + 4 * c + 16 * c + 64 * c);
}

// A channel-parallel buffer load of a buffer resource, or null.
const CGen4CPSampleInstruction* BufferLoad(const CGen4LIRInstruction& in,
                                           const CGen4ShaderDecomposer& decomposer)
{
    if (in.GetLIRInstructionType() != GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE ||
        !in.IsCPLoadBufferInstruction() || in.GetNumRegSources() < 2 ||
        in.GetNumRegDestinations() == 0)
    {
        return nullptr;
    }
    const CGen4CPSampleInstruction& load = static_cast<const CGen4CPSampleInstruction&>(in);
    return decomposer.GetShaderResourceType(load.GetResourceIndex()) == kBufferResource ? &load
                                                                                        : nullptr;
}

void ReleaseGroups(CGroupList& groups)
{
    for (CGroupList::CIterator it = groups.Begin(); it != groups.End(); ++it)
    {
        CGen4LoadBufferBlock* group = *it;
        CGen4LoadBufferBlock::Delete(group);
    }
    groups.Clear();
}
} // namespace

// ----- the list and the graph -----

RETVAL CGen4KernelFunctionList::MergeLoadBufferInstruction(CGen4ShaderDecomposer* decomposer,
                                                           CGen4ShaderSymbolTable* symbols)
{
    return ForEachFunction(
        [decomposer, symbols](CGen4KernelFunction& function)
        {
            CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
            return graph != nullptr ? graph->MergeLoadBufferInstruction(
                                          decomposer, symbols, function.GetInstructionList())
                                    : RETVAL(1);
        });
}

RETVAL CGen4LIRControlFlowGraph::MergeLoadBufferInstruction(CGen4ShaderDecomposer* decomposer,
                                                            CGen4ShaderSymbolTable* symbols,
                                                            CGen4LIRInstructionList* list)
{
    return ForEachBlock([decomposer, symbols, list](CGen4LIRBasicBlock& block)
                        { return block.MergeLoadBufferInstruction(decomposer, symbols, list); });
}

// ----- the block -----

RETVAL CGen4LIRBasicBlock::MergeLoadBufferInstruction(CGen4ShaderDecomposer* decomposer,
                                                      CGen4ShaderSymbolTable* symbols,
                                                      CGen4LIRInstructionList* list)
{
    if (decomposer == nullptr || symbols == nullptr || list == nullptr)
    {
        return 2;
    }
    if (symbols->GetRegSize() != 1)
    {
        return 1; // the merged message and the moves assume one register per load
    }
    // Grouping, in block order.
    CGroupList groups;
    RETVAL result = 1;
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End() && Succeeded(result);
         ++it)
    {
        const CGen4CPSampleInstruction* load = BufferLoad(**it, *decomposer);
        if (load == nullptr)
        {
            continue;
        }
        unsigned int base = 0;
        SHADER_CHANNEL channel = SHADER_CHANNEL_X;
        int offset = 0;
        MapRegToRegPlusConst(it, base, channel, offset);
        SGen4LoadBufferKey key;
        key.InitializeKey(load->GetResourceIndex(), base, channel, load->GetAddressNegate(),
                          load->GetAddressAbsolute());
        CGen4LoadBufferBlock* group = nullptr;
        for (CGroupList::CIterator g = groups.Begin(); g != groups.End(); ++g)
        {
            if ((*g)->IsSameBlock(&key))
            {
                group = *g;
                break;
            }
        }
        if (group != nullptr)
        {
            result = group->AddLoadInstruction(offset, it);
            continue;
        }
        result = CGen4LoadBufferBlock::Create(&key, group);
        if (Succeeded(result))
        {
            result = group->AddLoadInstruction(offset, it);
        }
        if (Succeeded(result) && !groups.Add(groups.End(), group))
        {
            result = 8;
        }
        if (!Succeeded(result))
        {
            CGen4LoadBufferBlock::Delete(group);
        }
    }
    // Merging, chunk by chunk; a last chunk of one load is left as it is.
    for (CGroupList::CIterator g = groups.Begin(); g != groups.End() && Succeeded(result); ++g)
    {
        const CGen4LoadBufferBlock& group = **g;
        const unsigned int n = group.GetNumLoads();
        for (unsigned int i = 0; i + 1 < n && Succeeded(result); i += kChunk)
        {
            const unsigned int end = i + kChunk < n ? i + kChunk : n;
            result =
                MergeLoadBufferChunk(group, i, end, decomposer->GetExecutionSize(), symbols, list);
        }
    }
    ReleaseGroups(groups);
    return result;
}

RETVAL CGen4LIRBasicBlock::MergeLoadBufferChunk(const CGen4LoadBufferBlock& group,
                                                unsigned int first, unsigned int end,
                                                unsigned int executionSize,
                                                CGen4ShaderSymbolTable* symbols,
                                                CGen4LIRInstructionList* list)
{
    const SGen4LoadBufferKey& key = group.GetKey();
    const CIterator firstPosition = *group.GetPosition(first);
    const CGen4LIRInstruction& firstLoad = **firstPosition;

    // The merged message.
    CGen4CPSampleInstruction* merged = nullptr;
    RETVAL result = CGen4CPSampleInstruction::Create(m_Platform, GEN4_CPIL_OPCODE_LOAD_MERGED,
                                                     executionSize, symbols->GetRegSize(), merged);
    if (!Succeeded(result))
    {
        return result;
    }
    result = list->AddInstruction(merged);
    if (!Succeeded(result))
    {
        return result; // the list released it
    }
    for (unsigned int c = 0; c < kChunk; ++c)
    {
        merged->SetRegDestination(0, c, symbols->AllocateValue());
    }
    merged->SetRegSource(0, 0, key.m_BaseRegister);
    merged->SetRegSourceSwizzle(0, Replicate(key.m_Channel));
    merged->SetRegSource(1, 0, firstLoad.GetRegSource(1, 0));
    for (unsigned int p = 0; p < kChunk; ++p)
    {
        merged->SetImmSourceValue(p, first + p < end ? group.GetOffset(first + p) : 0);
    }
    merged->SetResourceIndex(key.m_ResourceIndex);
    merged->SetAddressAbsolute(key.m_AddressAbsolute != 0);
    merged->SetAddressNegate(key.m_AddressNegate != 0);
    result = AddInstructionBefore(firstPosition, merged);
    if (!Succeeded(result))
    {
        return result;
    }

    // The split of its four registers.
    CGen4CommonSplitInstruction* split = nullptr;
    result = CGen4CommonSplitInstruction::Create(m_Platform, GEN4_COMMONIL_OPCODE_SPLITREG,
                                                 executionSize, kChunk, 1, split);
    if (!Succeeded(result))
    {
        return result;
    }
    result = list->AddInstruction(split);
    if (!Succeeded(result))
    {
        return result;
    }
    for (unsigned int c = 0; c < kChunk; ++c)
    {
        split->SetRegSource(0, c, merged->GetRegDestination(0, c));
        split->SetRegDestination(c, 0, symbols->AllocateValue());
    }
    result = AddInstructionBefore(firstPosition, split);

    // Four one-channel moves per load in place of the load.
    for (unsigned int p = 0; first + p < end && Succeeded(result); ++p)
    {
        const CIterator position = *group.GetPosition(first + p);
        const unsigned int target = (*position)->GetRegDestination(0, 0);
        unsigned int previous = 0;
        for (unsigned int c = 0; c < kChunk && Succeeded(result); ++c)
        {
            CGen4CPALUInstruction* move = nullptr;
            result = CGen4CPALUInstruction::Create(m_Platform, GEN4_CPIL_OPCODE_FMOV, executionSize,
                                                   1, false, move);
            if (!Succeeded(result))
            {
                break;
            }
            result = list->AddInstruction(move);
            if (!Succeeded(result))
            {
                break;
            }
            const unsigned int value = c + 1 < kChunk ? symbols->AllocateValue() : target;
            move->SetRegDestination(0, 0, value);
            move->SetRegDestinationWriteMask(0, SShaderWriteMask(1u << c));
            move->SetRegSource(0, 0, split->GetRegDestination(c, 0));
            move->SetRegSourceSwizzle(0, Replicate(p));
            if (c != 0)
            {
                // The channels written before come from the move before.
                if (!move->AddPredicateRegSource(1))
                {
                    result = 8;
                    break;
                }
                move->SetPredicateRegSource(0, 0, previous);
                move->SetPredicateRegUseMask(0, SShaderWriteMask((1u << c) - 1));
            }
            previous = value;
            result = AddInstructionBefore(position, move);
        }
        if (Succeeded(result))
        {
            m_Instructions.Remove(position);
        }
    }
    return result;
}
} // namespace GHAL3D
