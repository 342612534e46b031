// CGen4LIRControlFlowGraphIndirectConstantBuffer.cpp: the grouping of scattered constant
// loads. Channel-serial code reads one component of a constant vector per scattered load (one
// address and one dword per channel); loads of the same buffer, addressing kind, base register
// and execution size that read components of one or two vectors are served by one block load
// (one vector) or one dual load (two vectors) and a replicate per load that broadcasts the
// component it wanted.
//
// Detection walks the dominator tree in pre-order with explicit stacks, keeping the groups of
// the blocks on the current path in a working list, newest last; a load only ever joins a
// group of a block that dominates it, so the merged load, which takes the place of the
// group's first load, dominates every replicate reading it. How far a load may reach is the
// mode's choice (see MatchDCBContext). A group is opened only by a load uniform over the whole
// thread, whose position every channel reaches together. Detection costs O(loads * groups on
// the path); the rewrite O(loads).
#include <new>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/passes/OptDCBContext.h"
#include "GHAL3D/gen4/lir/core/SKernelCompilerControls.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"

namespace GHAL3D
{
namespace
{
typedef CGen4LIRControlFlowGraph::OptDCBContext OptDCBContext;
typedef CGen4LIRBasicBlock::CDCBInstRefList CDCBInstRefList;
typedef CGen4LIRBasicBlock::CIterator CIterator;

// Stands in as the base of loads that have no index register. Two such loads compare equal on base
// in MatchDCBContext, so they group on buffer, offset, opcode and execution size alone.
constexpr uint32_t kNoBaseRegister = 0xFFFFFFFFu;
constexpr unsigned int kIndexScale = 16;
constexpr unsigned int kDualExecutionSize = 8;
constexpr unsigned int kBlockExecutionSize = 1;
// Distance from a component of the first vector to the same component of the second, both in the
// channel mask and in a replicate's source component. Component 2 of the second vector is bit 6 of
// the mask and component 6 of the merged value.
constexpr unsigned int kSecondHalf = 4;
constexpr unsigned int kLastComponent = 3;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// A failed mapping update means memory ran out.
RETVAL MappingResult(RETVAL result)
{
    return Succeeded(result) ? RETVAL(1) : RETVAL(8);
}

const CGen4CommonDataMovementInstruction* AsDataMovement(const CGen4LIRInstruction* in)
{
    return in != nullptr &&
                   in->GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT
               ? static_cast<const CGen4CommonDataMovementInstruction*>(in)
               : nullptr;
}

// Besides the opcode, this checks each operand that the callers go on to read without a test of
// their own: register source 0, destination 0 and immediate source 0.
bool IsIndexMultiply(const CGen4LIRInstruction* in)
{
    return in != nullptr && in->GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_CS_ALU &&
           static_cast<const CGen4CSALUInstruction*>(in)->GetOpcode() == GEN4_CSIL_OPCODE_MUL_I &&
           in->GetNumRegSources() != 0 && in->GetSourceRegSize(0) != 0 &&
           in->GetNumRegDestinations() != 0 && in->GetNumImmSources() != 0;
}

// Whether register source 1 of the load names exactly the registers of the multiply's
// destination.
bool IndexIsMultiply(const CGen4LIRInstruction& load, const CGen4LIRInstruction& multiply)
{
    const unsigned int size = load.GetSourceRegSize(1);
    // Two empty operands would pass the loop below without a single comparison, so size zero is
    // refused first.
    if (size == 0 || size != multiply.GetDestinationRegSize(0))
    {
        return false;
    }
    for (unsigned int k = 0; k < size; ++k)
    {
        if (load.GetRegSource(1, k) != multiply.GetRegDestination(0, k))
        {
            return false;
        }
    }
    return true;
}

// Whether some instruction still reads a register of the instruction's first destination.
bool HasUsers(const CGen4LIRInstruction& in, const CGen4SSAMappingTable* ssa)
{
    for (unsigned int k = 0; k < in.GetDestinationRegSize(0); ++k)
    {
        if (ssa->GetRegUseInstMappingSize(in.GetRegDestination(0, k)) != 0)
        {
            return true;
        }
    }
    return false;
}

// The opcode that passes here takes its index from register source 1. The other opcodes accepted
// by collection are treated as having an immediate offset only, and the rewrite picks the merged
// opcode by the same test.
bool IsRegisterIndexed(uint32_t opcode)
{
    return opcode == GEN4_COMMONIL_OPCODE_LOADSCATTEREDCONSTANT;
}

// A replicate of component `component` of `value` into the load's destination, running as
// the load ran, owned by the list: 1, or the failure (out null).
RETVAL MakeReplicate(PLATFORM platform, unsigned int executionSize, const CGen4LIRInstruction& load,
                     unsigned int value, unsigned int component, CGen4LIRInstructionList* list,
                     CGen4CommonDataMovementInstruction*& out)
{
    const unsigned int size = load.GetDestinationRegSize(0);
    RETVAL result = CGen4CommonDataMovementInstruction::Create(
        platform, GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, executionSize, size, out);
    if (!Succeeded(result))
    {
        return result;
    }
    for (unsigned int k = 0; k < size; ++k)
    {
        // The replicate defines the very registers the load defined, so the load's readers need no
        // change. It also means the load's SSA mappings have to be removed before the replicate's
        // are restored.
        out->SetRegDestination(0, k, load.GetRegDestination(0, k));
    }
    out->SetRegSource(0, 0, value);
    out->SetSourceComponent(0, component);
    out->SetSimdReducible(load.GetSimdReducible());
    out->SetFlags(load.GetFlags());
    // From here the list owns the replicate. A caller that fails later must not delete it.
    result = list->AddInstruction(out);
    if (!Succeeded(result))
    {
        out = nullptr; // the list released it
    }
    return result;
}
} // namespace

// ----- the list and the function -----

RETVAL CGen4KernelFunctionList::OptimizeIndirectConstantBufferLoads(CGen4ShaderSymbolTable* symbols,
                                                                    CGen4SSAMappingTable* ssa,
                                                                    unsigned int mode)
{
    // An unknown mode is refused before any function is touched, because MatchDCBContext tests
    // single mode numbers and would give a larger one an arbitrary reach.
    if (mode > INDIRECTCBOPTIMIZATION_MODE_LAST_SUPPORTED)
    {
        return 2;
    }
    return ForEachFunction(
        [symbols, ssa, mode](CGen4KernelFunction& function)
        { return function.OptimizeIndirectConstantBufferLoads(symbols, ssa, mode); });
}

RETVAL CGen4KernelFunction::OptimizeIndirectConstantBufferLoads(CGen4ShaderSymbolTable* symbols,
                                                                CGen4SSAMappingTable* ssa,
                                                                unsigned int mode)
{
    if (m_pGraph == nullptr)
    {
        return 1;
    }
    RETVAL result = m_pGraph->DetectIndirectConstantBufferLoads(ssa, mode);
    // The marking runs between detection and rewrite, while the blocks still hold the scattered
    // loads and the groups only point at them.
    if (Succeeded(result) && m_pGraph->DCBApplied())
    {
        result = m_pGraph->MarkScalarInstructionsNomask();
    }
    if (Succeeded(result))
    {
        // Detection frees the groups itself when it fails; the rewrite frees them always.
        result = m_pGraph->OptimizeIndirectConstantBufferLoads(symbols, m_pInstructions, ssa);
    }
    return result;
}

// ----- the records -----

void CGen4LIRControlFlowGraph::DeleteDCBContext(OptDCBContext*& context)
{
    if (context == nullptr)
    {
        return;
    }
    // The packed record's pointer is copied out rather than bound to a reference.
    OptDCBContext::CLoadList* loads = context->m_pLoads;
    // The records are freed, not the instructions they point to. Those belong to the function's
    // instruction list.
    if (loads != nullptr)
    {
        for (auto it = loads->Begin(); it != loads->End(); ++it)
        {
            delete *it;
        }
        delete loads;
    }
    delete context;
    context = nullptr;
}

void CGen4LIRControlFlowGraph::DeleteDCBContexts(CDCBContextList*& list)
{
    if (list == nullptr)
    {
        return;
    }
    for (auto it = list->Begin(); it != list->End(); ++it)
    {
        // Each deleted entry is set to null in place, and the list pointer is cleared at the end,
        // so a second call with the same pointer does nothing.
        DeleteDCBContext(*it);
    }
    tSTD::SafeDelete(list);
}

// ----- collection -----

RETVAL CGen4LIRBasicBlock::DetectIndirectConstantBufferLoads(CDCBInstRefList& loads,
                                                             CGen4SSAMappingTable* ssa)
{
    // Records the candidate loads of this block in instruction order, which later makes a group's
    // first record the earliest load in its block. The block is not changed. On failure the
    // records made so far stay in the list, and the caller frees them.
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
    {
        const CGen4CommonDataMovementInstruction* load = AsDataMovement(*it);
        // The opcode test relies on the order of the enumeration: values up to and including
        // LOADSCATTEREDCONSTANT count as candidates. The component limit of 3 also keeps the bit 1
        // << component inside one half of the channel mask.
        if (load == nullptr || load->GetOpcode() > GEN4_COMMONIL_OPCODE_LOADSCATTEREDCONSTANT ||
            load->GetNumImmSources() == 0 || load->GetNumRegDestinations() == 0 ||
            load->GetNumRegSources() == 0 || load->GetSourceComponent(0) > kLastComponent)
        {
            // A component beyond w reads another vector than its offset names.
            continue;
        }
        uint32_t base = kNoBaseRegister;
        if (IsRegisterIndexed(load->GetOpcode()))
        {
            if (load->GetNumRegSources() < 2 || load->GetSourceRegSize(1) == 0 || ssa == nullptr)
            {
                continue;
            }
            // The register a load reads holds an index already multiplied, and each load may have
            // its own multiply. Comparing the multiply's source instead lets loads with different
            // index registers but the same unscaled index share a group.
            const CGen4LIRInstruction* multiply =
                ssa->GetRegDefInstMapping(load->GetRegSource(1, 0));
            if (!IsIndexMultiply(multiply))
            {
                continue;
            }
            // The base is followed back through register copies to the value first copied. If b is
            // a copy of a, a multiply of b and a multiply of a both give base a, and their loads
            // can be grouped.
            base = multiply->GetRegSource(0, 0);
            // SSA copies cannot form a cycle; the bound only guards a table that would.
            for (unsigned int steps = 0; steps < m_Instructions.GetCount() + 1; ++steps)
            {
                const CGen4CommonDataMovementInstruction* copy =
                    AsDataMovement(ssa->GetRegDefInstMapping(base));
                if (copy == nullptr || copy->GetOpcode() != GEN4_COMMONIL_OPCODE_COPYREG ||
                    copy->GetNumRegSources() == 0 || copy->GetSourceRegSize(0) == 0)
                {
                    break;
                }
                base = copy->GetRegSource(0, 0);
            }
            // An index counts only if it is scaled by exactly kIndexScale and if all its
            // registers, not just the first one looked up, come from this multiply. Otherwise an
            // equal base would not prove an equal address.
            if (multiply->GetImmSourceValue(0) != kIndexScale || !IndexIsMultiply(*load, *multiply))
            {
                continue;
            }
        }
        OptDCBInstRef* ref = new (std::nothrow) OptDCBInstRef;
        if (ref == nullptr)
        {
            return 8;
        }
        ref->m_pBlockList = &m_Instructions;
        // The position is kept as a list node, not as an instruction pointer. The rewrite
        // exchanges the instruction inside the node, so the positions held by other records stay
        // valid.
        ref->m_Position.m_Node = it;
        ref->m_ExecutionSize = static_cast<uint8_t>(load->GetExecutionSize());
        ref->m_Component = static_cast<uint8_t>(load->GetSourceComponent(0));
        ref->m_ConstantBuffer = load->GetConstantBufferIndex();
        ref->m_Offset = load->GetImmSourceValue(0);
        ref->m_BaseRegister = base;
        ref->m_Opcode = load->GetOpcode();
        if (!loads.Add(loads.End(), ref))
        {
            delete ref;
            return 8;
        }
    }
    return 1;
}

// ----- grouping -----

CGen4LIRControlFlowGraph::OptDCBContext*
CGen4LIRControlFlowGraph::MatchDCBContext(CDCBContextList& contexts, const OptDCBInstRef* load,
                                          CGen4SSAMappingTable*, unsigned int localGroups,
                                          unsigned int mode) const
{
    // Finds a group for the load and updates that group's masks and offsets, but leaves adding the
    // load to the caller. The search runs from the newest group back, so the nearest match wins.
    // In modes 1 and 2 a load can only join a group opened in its own block.
    const bool ownBlockOnly = mode == 1 || mode == 2;
    const uint32_t bit = 1u << load->m_Component;
    unsigned int visited = 0;
    for (auto it = contexts.End(); it != contexts.Begin();)
    {
        --it;
        // The newest localGroups entries are those opened by the current block. The count advances
        // for every entry looked at, including those skipped further down, or older groups would
        // pass as local.
        const bool local = visited++ < localGroups;
        if (!local && ownBlockOnly)
        {
            // Entries before this one are older still and so not local either, which is why the
            // search can end here.
            break;
        }
        OptDCBContext* group = *it;
        if (group->m_ConstantBuffer != load->m_ConstantBuffer ||
            group->m_BaseRegister != load->m_BaseRegister ||
            group->m_ExecutionSize != load->m_ExecutionSize || group->m_Opcode != load->m_Opcode)
        {
            continue;
        }
        // While the kind is 0 the group covers one vector, and m_SecondOffset holds the mask of
        // components read, not an offset. It becomes a real offset only when the kind turns to 1.
        if (group->m_Kind == 0)
        {
            if (group->m_FirstOffset == load->m_Offset)
            {
                group->m_SecondOffset |= bit;
                return group;
            }
            // Here the group turns dual. Say it has first offset 16 and has read components 0 and
            // 2, so m_SecondOffset is 5. A load of component 1 at offset 32 makes the mask 5 | (2
            // << 4) = 0x25 and the second offset 32. The old mask must be saved before the offset
            // overwrites it. Mode 1 never does this, and only mode 5 does it to a group of a
            // dominating block.
            if (mode == 5 || (local && mode != 1))
            {
                group->m_Kind = 1;
                group->m_ChannelMask = static_cast<uint8_t>(group->m_SecondOffset & 0xF);
                group->m_SecondOffset = load->m_Offset;
                group->m_ChannelMask |= static_cast<uint8_t>(bit << kSecondHalf);
                return group;
            }
            continue;
        }
        // A dual group of a dominating block is open to further loads in modes 4 and 5 only,
        // although other modes that look beyond the block may still join its single-vector groups.
        if (!local && mode != 4 && mode != 5)
        {
            continue;
        }
        if (group->m_FirstOffset == load->m_Offset)
        {
            group->m_ChannelMask |= static_cast<uint8_t>(bit);
            return group;
        }
        // A dual group has room for two offsets. A load that matches neither moves on to the next
        // older group.
        if (group->m_SecondOffset == load->m_Offset)
        {
            group->m_ChannelMask |= static_cast<uint8_t>(bit << kSecondHalf);
            return group;
        }
    }
    return nullptr;
}

RETVAL CGen4LIRControlFlowGraph::DetectIndirectConstantBufferLoads(CGen4SSAMappingTable* ssa,
                                                                   unsigned int mode)
{
    // Groups left from an earlier run are dropped first. During the walk the working list owns the
    // groups on the current path, and m_pDCBContexts receives them as each block is left.
    DeleteDCBContexts(m_pDCBContexts);
    m_pDCBContexts = new CDCBContextList;
    if (m_pDCBContexts == nullptr)
    {
        return 8;
    }
    CDCBContextList working;
    // Per block on the path, the number of groups it opened.
    tSTD::CStack<unsigned int, CAllocator> created;

    // One load of the current block: into a group, into a new group, or dropped.
    auto handle = [&](OptDCBInstRef* ref) -> RETVAL
    {
        // The handler takes over the record: it ends up in a group or is deleted, on each path
        // out.
        const unsigned int local = created.Top();
        OptDCBContext* group = MatchDCBContext(working, ref, ssa, local, mode);
        if (group != nullptr)
        {
            if (!group->m_pLoads->Add(group->m_pLoads->End(), ref))
            {
                delete ref;
                return 8;
            }
            return 1;
        }
        // This test comes after the matching, so a load with the scalar mark can still join an
        // existing group; it just cannot open one.
        if ((*ref->m_Position.m_Node)->GetScalar() != 0)
        {
            delete ref;
            return 1;
        }
        group = new (std::nothrow) OptDCBContext;
        if (group == nullptr)
        {
            delete ref;
            return 8;
        }
        group->m_ConstantBuffer = ref->m_ConstantBuffer;
        group->m_BaseRegister = ref->m_BaseRegister;
        group->m_ExecutionSize = ref->m_ExecutionSize;
        group->m_Kind = 0;
        group->m_Opcode = ref->m_Opcode;
        group->m_FirstOffset = ref->m_Offset;
        // The mask of a new group starts with the one component read, for instance 4 for component
        // 2.
        group->m_SecondOffset = 1u << ref->m_Component;
        group->m_ChannelMask = 0;
        group->m_pLoads = new OptDCBContext::CLoadList;
        // If this fails the group does not hold the record yet, so both are deleted. When the next
        // step fails the group already owns the record, and deleting it separately would free it
        // twice.
        if (group->m_pLoads == nullptr || !group->m_pLoads->Add(ref))
        {
            delete ref;
            DeleteDCBContext(group);
            return 8;
        }
        if (!working.Add(working.End(), group))
        {
            DeleteDCBContext(group);
            return 8;
        }
        // Replaces the count on top of the stack by one more. Should the push fail, the group is
        // already in the working list and is freed after the walk.
        created.Pop();
        return created.Push(local + 1) ? RETVAL(1) : RETVAL(8);
    };
    auto enter = [&](CGen4LIRBasicBlock* block) -> RETVAL
    {
        // Each block entered pushes its own count, starting at zero, and leave pops it. The top
        // therefore belongs to the block being handled, even after child blocks have come and
        // gone.
        if (!created.Push(0))
        {
            return 8;
        }
        CDCBInstRefList loads;
        RETVAL result = block->DetectIndirectConstantBufferLoads(loads, ssa);
        // The list is emptied even after a failure, since the records have no other owner at this
        // point.
        while (!loads.IsEmpty())
        {
            OptDCBInstRef* ref = *loads.Begin();
            loads.Remove(loads.Begin());
            if (Succeeded(result))
            {
                result = handle(ref);
            }
            else
            {
                delete ref;
            }
        }
        return result;
    };
    // The block's subtree is done: its groups leave the path, the newest first.
    auto leave = [&](CGen4LIRBasicBlock*) -> RETVAL
    {
        // The popped count says how many entries at the end of the working list belong to this
        // block. Taking them off lets sibling blocks, which this block does not dominate, start
        // without its groups.
        for (unsigned int n = created.Pop(); n != 0; --n)
        {
            auto last = working.End();
            --last;
            // The group is added to the result list before it leaves the working list, so a failed
            // addition leaves it with exactly one owner.
            if (!m_pDCBContexts->Add(m_pDCBContexts->End(), *last))
            {
                return 8;
            }
            working.Remove(last);
        }
        return 1;
    };
    const RETVAL result = WalkTree(m_pEntry, false, enter, leave);
    // After a complete walk the working list is empty and this loop does nothing. After a failure
    // it frees the groups of the blocks that were never left.
    for (auto it = working.Begin(); it != working.End(); ++it)
    {
        DeleteDCBContext(*it);
    }
    if (!Succeeded(result))
    {
        DeleteDCBContexts(m_pDCBContexts);
    }
    return result;
}

// ----- the rewrite -----

RETVAL CGen4LIRControlFlowGraph::OptimizeIndirectConstantBufferLoads(
    CGen4ShaderSymbolTable* symbols, CGen4LIRInstructionList* list, CGen4SSAMappingTable* ssa)
{
    RETVAL result = 1;
    // Missing arguments matter only when there is something to rewrite. Even then the groups are
    // freed below before the 2 is returned.
    if (m_pDCBContexts != nullptr && !m_pDCBContexts->IsEmpty() &&
        (symbols == nullptr || list == nullptr || ssa == nullptr))
    {
        result = 2;
    }
    while (Succeeded(result) && m_pDCBContexts != nullptr && !m_pDCBContexts->IsEmpty())
    {
        auto first = m_pDCBContexts->Begin();
        OptDCBContext* group = *first;
        result = RewriteDCBContext(*group, symbols, list, ssa);
        DeleteDCBContext(group);
        // The group is deleted whether or not its rewrite succeeded. A failure ends the loop, and
        // the groups still waiting are freed after it without being applied.
        m_pDCBContexts->Remove(first);
    }
    DeleteDCBContexts(m_pDCBContexts);
    return result;
}

RETVAL CGen4LIRControlFlowGraph::RewriteDCBContext(const OptDCBContext& group,
                                                   CGen4ShaderSymbolTable* symbols,
                                                   CGen4LIRInstructionList* list,
                                                   CGen4SSAMappingTable* ssa)
{
    // Turns the first load's node into the merged load, with a replicate in a new node behind it,
    // and each further load's node into a replicate. Up to the insertion of that first replicate
    // the block is untouched, so an earlier failure leaves the old code in place.
    if (group.m_pLoads == nullptr || group.m_pLoads->IsEmpty())
    {
        return 1;
    }
    auto loads = group.m_pLoads->Begin();
    const OptDCBInstRef& first = **loads;
    CGen4LIRInstruction* firstLoad = *first.m_Position.m_Node;
    const bool dual = group.m_Kind == 1;
    const bool indexed = IsRegisterIndexed(group.m_Opcode);
    GEN4_COMMONIL_OPCODE opcode =
        indexed ? GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT : GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT_I;
    if (dual)
    {
        opcode = indexed ? GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT
                         : GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT_I;
    }
    CGen4CommonDataMovementInstruction* merged = nullptr;
    RETVAL result = CGen4CommonDataMovementInstruction::Create(
        m_Platform, opcode, dual ? kDualExecutionSize : kBlockExecutionSize, 1, merged);
    if (!Succeeded(result))
    {
        return result;
    }
    // Once added, the merged load belongs to the list, so the later error returns do not delete
    // it.
    result = list->AddInstruction(merged);
    if (!Succeeded(result))
    {
        return result; // the list released it
    }
    merged->SetImmSourceValue(0, group.m_FirstOffset);
    if (dual)
    {
        merged->SetInPixelShader(true);
        merged->SetImmSourceValue(1, group.m_SecondOffset);
        merged->SetChannelMask(group.m_ChannelMask);
    }
    else
    {
        // In a single-vector group the mask of components read is still in m_SecondOffset.
        merged->SetChannelMask(static_cast<uint8_t>(group.m_SecondOffset & 0xF));
    }
    // One new value receives the whole merged result, and each replicate of the group reads its
    // component from it.
    const unsigned int value = symbols->AllocateValue();
    merged->SetConstantBufferIndex(group.m_ConstantBuffer);
    merged->SetRegDestination(0, 0, value);
    merged->SetRegSource(0, 0, firstLoad->GetRegSource(0, 0));
    if (indexed)
    {
        // The merged load takes only the first register of the index, and with it still reads the
        // first load's multiply. That is why this multiply is not considered for removal, unlike
        // those of the later loads.
        merged->SetRegSource(1, 0, firstLoad->GetRegSource(1, 0));
    }
    merged->SetSimdReducible(firstLoad->GetSimdReducible());
    merged->SetFlags(firstLoad->GetFlags());

    CGen4CommonDataMovementInstruction* replicate = nullptr;
    // The load that opened the group set m_FirstOffset, so its component is in the first half and
    // needs no shift, even in a dual group.
    result = MakeReplicate(m_Platform, group.m_ExecutionSize, *firstLoad, value, first.m_Component,
                           list, replicate);
    if (!Succeeded(result))
    {
        return result;
    }
    // The position after the node is taken first, because the node itself is about to hold the
    // merged load. The replicate must follow it, as it reads the value the merged load defines.
    CIterator after = first.m_Position.m_Node;
    ++after;
    if (!first.m_pBlockList->Add(after, replicate))
    {
        return 8;
    }
    firstLoad->MarkDead();
    // The old load's mappings go before the new ones are restored: the replicate defines the same
    // registers, and removing them later could take the replicate's entries away.
    result = MappingResult(firstLoad->RemoveSSAMappings(ssa));
    *first.m_Position.m_Node = merged;
    if (Succeeded(result))
    {
        result = MappingResult(merged->RestoreSSAMappings(ssa));
    }
    if (Succeeded(result))
    {
        result = MappingResult(replicate->RestoreSSAMappings(ssa));
    }
    for (++loads; Succeeded(result) && loads != group.m_pLoads->End(); ++loads)
    {
        const OptDCBInstRef& ref = **loads;
        CGen4LIRInstruction* load = *ref.m_Position.m_Node;
        // The two offsets of a dual group differ, since it only turned dual on an offset unlike
        // the first. Comparing with the second offset therefore settles the half: component 1 at
        // the second offset is read as component 5.
        const bool second = dual && load->GetImmSourceValue(0) == group.m_SecondOffset;
        result = MakeReplicate(m_Platform, group.m_ExecutionSize, *load, value,
                               ref.m_Component + (second ? kSecondHalf : 0), list, replicate);
        if (!Succeeded(result))
        {
            break;
        }
        // The load's node receives the replicate in place, so no list insertion is needed here and
        // the replicate runs where the load did.
        load->MarkDead();
        // The load's own use of the index has to leave the table before HasUsers is asked below,
        // or the multiply would seem to be still in use.
        result = MappingResult(load->RemoveSSAMappings(ssa));
        // The decomposer puts the multiply that computes a load's index right before it; it
        // goes with the load once nothing else reads it.
        if (Succeeded(result) && indexed && ref.m_Position.m_Node != ref.m_pBlockList->Begin())
        {
            CIterator before = ref.m_Position.m_Node;
            --before;
            CGen4LIRInstruction* multiply = *before;
            // The node before the load may hold anything, including a replicate placed by this
            // rewrite. The multiply is dropped only if it computes this load's index and no
            // instruction still reads its result, so one shared with another load stays.
            if (IsIndexMultiply(multiply) && IndexIsMultiply(*load, *multiply) &&
                !HasUsers(*multiply, ssa))
            {
                multiply->MarkDead();
                result = MappingResult(multiply->RemoveSSAMappings(ssa));
            }
        }
        *ref.m_Position.m_Node = replicate;
        if (Succeeded(result))
        {
            result = MappingResult(replicate->RestoreSSAMappings(ssa));
        }
    }
    return result;
}
} // namespace GHAL3D
