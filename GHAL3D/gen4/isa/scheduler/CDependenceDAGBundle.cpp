// CDependenceDAGBundle.cpp: bundling, the division of a block's instructions into graph
// nodes before any edge exists.
//
// Three kinds of sequence become one node, because the hardware passes something between
// their members that the graph does not model:
//   - an accumulator chain: an instruction that writes the accumulator and the following
//     instructions up to the last one that reads that value (implicit accumulator operands
//     make no edges), independent instructions inside the run included;
//   - a run of dependency-control bits: an instruction with "NoDDClr" and the following ones
//     with "NoDDChk", which must not be pulled apart or reordered;
//   - an a0.0 descriptor computation followed by the sends that take their descriptor from
//     a0.0, and further pairs of an a0.0 increment and a send; the descriptor is resolved here
//     and given to the sends.
// The accumulator scan makes a scratch node with full instruction information for every
// instruction it looks at, so its cost grows with the distance to the end of the chain; it
// ends at the first instruction that overwrites the accumulator without reading it.
#include "GHAL3D/gen4/isa/scheduler/CDependenceDAG.h"

#include "GHAL3D/gen4/isa/scheduler/CBasicBlock.h"
#include "GHAL3D/gen4/isa/scheduler/CDagNode.h"
#include "GHAL3D/gen4/isa/scheduler/CISPlatform.h"
#include "GHAL3D/gen4/isa/scheduler/CInstInfo.h"
#include "GHAL3D/gen4/isa/scheduler/SendMsgDescriptor.h"

namespace GHAL3D
{
namespace ISAScheduler
{
using namespace G4HDL;

namespace
{
constexpr uint32_t kAddressRegister = EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS; // a0.0
constexpr OpndRegType kSources[3] = {OPND_SRC0, OPND_SRC1, OPND_SRC2};
// The accumulator codes with an implicit operand on at least one side.
constexpr uint32_t kImplicitAccRAW = uint32_t(DEP_RAW_ACC) + 1; // 4
constexpr uint32_t kImplicitAccWAW = uint32_t(DEP_WAW_ACC) + 1; // 16

// The failure word of a node that could not be made: bit 3 added, bit 0 cleared.
RETVAL NodeFailure(RETVAL result)
{
    return (result | 8) & ~RETVAL(1);
}

// The information's own failure: only a failed allocation (bit 3) counts; an instruction that
// cannot be decoded stays a member, marked as one the scheduler cannot model.
bool InitializeFailed(RETVAL result)
{
    return (result & 8) != 0;
}

bool IsAccumulator(const COpndInfo& o)
{
    return o.IsInUse() && o.GetRegFile() == EU_REGISTER_FILE_ARF &&
           o.GetArchRegType() == EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR;
}

// An operand that names a register (in use, not an immediate).
bool NamesRegister(const COpndInfo& o)
{
    return o.IsInUse() && o.GetRegFile() != EU_REGISTER_FILE_IMM && o.GetRegisterType() != IMM;
}

bool SameFile(const COpndInfo& a, const COpndInfo& b)
{
    return NamesRegister(a) && NamesRegister(b) && a.GetRegFile() == b.GetRegFile();
}

// Operands a send test compares: the same file, not the architecture file.
bool SendComparable(const COpndInfo& a, const COpndInfo& b)
{
    return SameFile(a, b) && a.GetRegFile() != EU_REGISTER_FILE_ARF;
}

bool ReadsAccumulatorSource(const CInstInfo& b)
{
    for (OpndRegType s : kSources)
    {
        if (IsAccumulator(b.GetOperandInfo(s)))
        {
            return true;
        }
    }
    return false;
}

// ----- the three passes of CheckCommonDeps over one pair, a earlier than b -----

uint32_t CommonRAW(const CInstInfo& a, const CInstInfo& b)
{
    const COpndInfo& dst = a.GetOperandInfo(OPND_DST);
    const COpndInfo& msg = a.GetOperandInfo(OPND_MSG);
    for (OpndRegType s : kSources)
    {
        const COpndInfo& src = b.GetOperandInfo(s);
        uint32_t code = DEP_NONE;
        if (!a.IsSend())
        {
            if (SameFile(dst, src))
            {
                code = DoInterfere(dst, src, RETDEP_RAW, false);
            }
        }
        else
        {
            if (SendComparable(dst, src))
            {
                code = DoInterfereSend(&a, nullptr, dst, src, RETDEP_RAW, b.IsCompressed());
            }
            if (code == DEP_NONE && SendComparable(msg, src))
            {
                code = DoInterfereSend(&a, nullptr, msg, src, RETDEP_RAW, b.IsCompressed());
            }
        }
        if (code != DEP_NONE)
        {
            return code;
        }
    }
    return DEP_NONE;
}

uint32_t CommonWAW(const CInstInfo& a, const CInstInfo& b)
{
    const COpndInfo& aDst = a.GetOperandInfo(OPND_DST);
    const COpndInfo& bDst = b.GetOperandInfo(OPND_DST);
    if (!a.IsSend() && !b.IsSend())
    {
        return SameFile(aDst, bDst) ? DoInterfere(aDst, bDst, RETDEP_WAW, false) : DEP_NONE;
    }
    if (a.IsSend() != b.IsSend())
    {
        const CInstInfo& send = a.IsSend() ? a : b;
        const CInstInfo& other = a.IsSend() ? b : a;
        const COpndInfo& otherDst = other.GetOperandInfo(OPND_DST);
        uint32_t code = DEP_NONE;
        if (SendComparable(send.GetOperandInfo(OPND_DST), otherDst))
        {
            code = DoInterfereSend(&send, nullptr, send.GetOperandInfo(OPND_DST), otherDst,
                                   RETDEP_WAW, other.IsCompressed());
        }
        if (code == DEP_NONE && SendComparable(send.GetOperandInfo(OPND_MSG), otherDst))
        {
            code = DoInterfereSend(&send, nullptr, send.GetOperandInfo(OPND_MSG), otherDst,
                                   RETDEP_WAW, other.IsCompressed());
        }
        return code;
    }
    // Two sends: their responses overlap whichever starts first.
    uint32_t code = DEP_NONE;
    if (SendComparable(aDst, bDst))
    {
        code = DoInterfereSend(&a, &b, aDst, bDst, RETDEP_WAW, false);
        if (code == DEP_NONE)
        {
            code = DoInterfereSend(&b, &a, bDst, aDst, RETDEP_WAW, false);
        }
    }
    const COpndInfo& aMsg = a.GetOperandInfo(OPND_MSG);
    const COpndInfo& bMsg = b.GetOperandInfo(OPND_MSG);
    if (code == DEP_NONE && SendComparable(aMsg, bMsg))
    {
        code = DoInterfereSend(&a, &b, aMsg, bMsg, RETDEP_WAW, false);
    }
    return code;
}

uint32_t CommonWAR(const CInstInfo& a, const CInstInfo& b)
{
    const COpndInfo& dst = b.GetOperandInfo(OPND_DST);
    const COpndInfo& msg = b.GetOperandInfo(OPND_MSG);
    for (OpndRegType s : kSources)
    {
        const COpndInfo& src = a.GetOperandInfo(s);
        uint32_t code = DEP_NONE;
        if (b.IsSend())
        {
            if (SendComparable(dst, src))
            {
                code = DoInterfereSend(&b, nullptr, dst, src, RETDEP_WAR, a.IsCompressed());
            }
            if (code == DEP_NONE && SendComparable(msg, src))
            {
                code = DoInterfereSend(&b, nullptr, msg, src, RETDEP_WAR, a.IsCompressed());
            }
        }
        else if (SameFile(src, dst))
        {
            code = DoInterfere(src, dst, RETDEP_WAR, false);
        }
        if (code != DEP_NONE)
        {
            return code;
        }
    }
    return DEP_NONE;
}

typedef uint32_t (*PairTest)(const CInstInfo& a, const CInstInfo& b);

// The first hit of the test over every member of a against every member of b.
uint32_t FirstHit(const CDependenceDAG::CBundle& a, const CDependenceDAG::CBundle& b, PairTest test)
{
    for (CDependenceDAG::CBundle::CConstIterator i = a.Begin(); i != a.End(); ++i)
    {
        for (CDependenceDAG::CBundle::CConstIterator j = b.Begin(); j != b.End(); ++j)
        {
            const uint32_t code = test(**i, **j);
            if (code != 0)
            {
                return code;
            }
        }
    }
    return 0;
}

uint32_t ImplicitWAWPair(const CInstInfo& a, const CInstInfo& b)
{
    const bool aDst = IsAccumulator(a.GetOperandInfo(OPND_DST));
    const bool aImplicit = IsAccumulator(a.GetOperandInfo(OPND_ACC_WRITE));
    const bool bDst = IsAccumulator(b.GetOperandInfo(OPND_DST));
    const bool bImplicit = IsAccumulator(b.GetOperandInfo(OPND_ACC_WRITE));
    const bool hit = (aDst && bImplicit) || (aImplicit && bDst) || (aImplicit && bImplicit);
    return hit ? kImplicitAccWAW : 0;
}

uint32_t WAWPair(const CInstInfo& a, const CInstInfo& b)
{
    const COpndInfo& aDst = a.GetOperandInfo(OPND_DST);
    const COpndInfo& bDst = b.GetOperandInfo(OPND_DST);
    return IsAccumulator(aDst) && IsAccumulator(bDst) &&
                   (aDst.GetFootprint() & bDst.GetFootprint()) != 0
               ? uint32_t(DEP_WAW_ACC)
               : 0;
}

uint32_t ImplicitRAWPair(const CInstInfo& a, const CInstInfo& b)
{
    const bool aDst = IsAccumulator(a.GetOperandInfo(OPND_DST));
    const bool aImplicit = IsAccumulator(a.GetOperandInfo(OPND_ACC_WRITE));
    const bool bImplicitRead = IsAccumulator(b.GetOperandInfo(OPND_ACC_READ));
    const bool hit = (aDst && bImplicitRead) || (aImplicit && bImplicitRead) ||
                     (aImplicit && ReadsAccumulatorSource(b));
    return hit ? kImplicitAccRAW : 0;
}

uint32_t RAWPair(const CInstInfo& a, const CInstInfo& b)
{
    const COpndInfo& dst = a.GetOperandInfo(OPND_DST);
    if (!IsAccumulator(dst))
    {
        return 0;
    }
    for (OpndRegType s : kSources)
    {
        const COpndInfo& src = b.GetOperandInfo(s);
        if (IsAccumulator(src) && (src.GetFootprint() & dst.GetFootprint()) != 0)
        {
            return uint32_t(DEP_RAW_ACC);
        }
    }
    return 0;
}

// ----- raw fields of the dependency-control and a0.0 steps -----

bool HasNoDDClr(const SEUInstruction& i)
{
    return (i.Get(EU_FIELD_DEPENDENCY_CONTROL) & EU_DEPENDENCY_CONTROL_NODDCLR) != 0;
}

bool HasNoDDChk(const SEUInstruction& i)
{
    return (i.Get(EU_FIELD_DEPENDENCY_CONTROL) & EU_DEPENDENCY_CONTROL_NODDCHK) != 0;
}

// A send that takes its descriptor from a0.0.
bool IsA0Send(const SEUInstruction& i)
{
    const uint32_t opcode = i.Get(EU_FIELD_OPCODE);
    return (opcode == EU_OPCODE_SEND || opcode == EU_OPCODE_SENDC) &&
           i.Get(EU_FIELD_SRC1_REGISTER_FILE) == EU_REGISTER_FILE_ARF &&
           i.Get(EUSourceField(EU_FIELD_SRC_REGISTER_NUMBER, 1)) == kAddressRegister;
}

// A one-channel add into a0.0 with an immediate source 1.
bool SetsA0FromImmediate(const SEUInstruction& i)
{
    return i.Get(EU_FIELD_OPCODE) == EU_OPCODE_ADD && i.Get(EU_FIELD_EXECUTION_SIZE) == 0 &&
           i.Get(EU_FIELD_DST_REGISTER_FILE) == EU_REGISTER_FILE_ARF &&
           i.Get(EU_FIELD_DST_REGISTER_NUMBER) == kAddressRegister &&
           i.Get(EU_FIELD_SRC1_REGISTER_FILE) == EU_REGISTER_FILE_IMM;
}

// The first a0.0 computation: the descriptor from a byte-typed general register.
bool LoadsDescriptor(const SEUInstruction& i)
{
    const uint32_t type = i.Get(EU_FIELD_SRC0_REGISTER_TYPE);
    return i.Get(EU_FIELD_SRC0_REGISTER_FILE) == EU_REGISTER_FILE_GRF &&
           (type == EU_REGISTER_TYPE_UB || type == EU_REGISTER_TYPE_B);
}

// A later one: a0.0 incremented (source 0 the address register, of a dword or float type).
bool IncrementsA0(const SEUInstruction& i)
{
    if (i.Get(EU_FIELD_SRC0_REGISTER_FILE) != EU_REGISTER_FILE_ARF)
    {
        return false;
    }
    const bool named = i.Get(EU_FIELD_SRC_ADDRESS_MODE) != 0
                           ? i.Get(EUField{72, 68}) == 1
                           : i.Get(EU_FIELD_SRC_REGISTER_NUMBER) == kAddressRegister;
    const uint32_t type = i.Get(EU_FIELD_SRC0_REGISTER_TYPE);
    return named && (type == EU_REGISTER_TYPE_UD || type == EU_REGISTER_TYPE_D ||
                     type == EU_REGISTER_TYPE_F);
}
} // namespace

// ----- the pairwise tests -----

uint32_t CDependenceDAG::IsImplicitWAW(const CBundle& a, const CBundle& b)
{
    return FirstHit(a, b, &ImplicitWAWPair);
}

uint32_t CDependenceDAG::IsWAW(const CBundle& a, const CBundle& b)
{
    return FirstHit(a, b, &WAWPair);
}

uint32_t CDependenceDAG::IsImplicitRAW(const CBundle& a, const CBundle& b)
{
    return FirstHit(a, b, &ImplicitRAWPair);
}

uint32_t CDependenceDAG::IsRAW(const CBundle& a, const CBundle& b)
{
    return FirstHit(a, b, &RAWPair);
}

uint32_t CDependenceDAG::CheckCommonDeps(const CBundle& a, const CBundle& b)
{
    for (PairTest pass : {&CommonRAW, &CommonWAW, &CommonWAR})
    {
        const uint32_t code = FirstHit(a, b, pass);
        if (code != 0)
        {
            return code;
        }
    }
    return 0;
}

// ----- the marks and the block's instructions -----

void CDependenceDAG::Mark(uint32_t index)
{
    if (m_pBundleMarks != nullptr && index < InstructionCount())
    {
        m_pBundleMarks[index] = 1;
    }
}

bool CDependenceDAG::IsMarked(uint32_t index) const
{
    return m_pBundleMarks != nullptr && index < InstructionCount() && m_pBundleMarks[index] != 0;
}

SEUInstruction* CDependenceDAG::Instruction(uint32_t index) const
{
    return m_pBlock != nullptr ? m_pBlock->GetISAInstruction(index) : nullptr;
}

uint32_t CDependenceDAG::InstructionCount() const
{
    return m_pBlock != nullptr ? m_pBlock->GetNumInstructions() : 0;
}

// ----- Bundle and its steps -----

RETVAL CDependenceDAG::Bundle(uint32_t& index, CDagNode*& node)
{
    node = nullptr;
    const uint32_t n = InstructionCount();
    if (index >= n)
    {
        return 2;
    }
    CDagNode* first = nullptr;
    RETVAL result = CDagNode::Create(GetPoolAllocator(), index, Instruction(index), *this, first);
    if ((result & 1) == 0)
    {
        return NodeFailure(result);
    }
    node = first;
    Mark(index);
    ++index;
    // An instruction with indirect register addressing is always a node of its own.
    if (first->IsIndirect() || (index < n && IsMarked(index)))
    {
        return result;
    }
    if (first->GetFirstInstruction()->WritesAcc())
    {
        result = BundleAccumulatorChain(index, first);
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    if (index < n)
    {
        // A dependency-control run goes on from the node's last member: after an accumulator
        // chain that is the chain's last instruction, which may have "NoDDClr" for the
        // instruction after it; the run must not be pulled apart.
        const SEUInstruction* last = first->GetLastInstruction()->GetISAInstruction();
        bool added = false;
        result = BundleNoDDClkChk(index, first, last, Instruction(index), added);
        // An a0.0 bundle starts with the node's one instruction and the one right after it.
        if ((result & 1) != 0 && !added && index < n && first->GetBundle().GetCount() == 1)
        {
            result = BundleSendWithA0(index, first, last, Instruction(index), added);
        }
    }
    return result;
}

RETVAL CDependenceDAG::BundleAccumulatorChain(uint32_t& index, CDagNode* node)
{
    const CISPlatform& T = *m_pPlatform;
    const uint32_t n = InstructionCount();
    CNodeList scratch(GetPoolAllocator());
    // The chain's reference: node, or the scratch node of the newest member that rewrote the
    // accumulator without a common dependence.
    CDagNode* leader = node;
    bool skipped = false;
    uint32_t firstSkipped = 0;
    RETVAL result = 1;
    while (index < n)
    {
        CDagNode* x = nullptr;
        RETVAL r = CDagNode::Create(GetPoolAllocator(), index, Instruction(index), *this, x);
        if ((r & 1) == 0)
        {
            result = NodeFailure(r);
            break;
        }
        const CBundle& l = leader->GetBundle();
        const CBundle& xb = x->GetBundle();
        const bool waw = IsImplicitWAW(l, xb) == kImplicitAccWAW || IsWAW(l, xb) == DEP_WAW_ACC;
        const bool raw = IsImplicitRAW(l, xb) == kImplicitAccRAW || IsRAW(l, xb) == DEP_RAW_ACC;
        const uint32_t common = CheckCommonDeps(l, xb);
        if (waw && !raw)
        {
            // An overwrite of the accumulator ends the chain; x starts the next node.
            CDagNode::Delete(x);
            break;
        }
        if (!raw)
        {
            if (!skipped)
            {
                skipped = true;
                firstSkipped = index;
            }
        }
        else
        {
            // x reads the chain's value: it joins, with every instruction skipped since the
            // last member, so that the bundle stays a run of consecutive instructions.
            bool ok = true;
            if (skipped)
            {
                for (CNodeList::CIterator it = scratch.Begin(); it != scratch.End() && ok; ++it)
                {
                    CDagNode* p = *it;
                    if (p->GetInstNum() < firstSkipped)
                    {
                        continue;
                    }
                    r = node->AddToBundle(p->GetFirstInstruction(), BUNDLE_ACC);
                    if ((r & 1) == 0)
                    {
                        result = r;
                        ok = false;
                        break;
                    }
                    node->SetLatency(node->GetLatency() + T[CISPlatform::DEFAULT_LATENCY]);
                    p->DontDeleteInstInfo();
                    Mark(p->GetInstNum());
                }
            }
            if (ok)
            {
                const uint32_t before = node->GetLatency();
                r = node->AddToBundle(x->GetFirstInstruction(), BUNDLE_ACC);
                if ((r & 1) == 0)
                {
                    result = r;
                    ok = false;
                }
                else
                {
                    x->DontDeleteInstInfo();
                    Mark(index);
                    if (common != DEP_NONE && common != DEP_WAR && common != DEP_WAR_INDIRECT &&
                        common != DEP_WAR_SEND)
                    {
                        node->SetLatency(before + T[CISPlatform::ACC_COMMON_DEP_LATENCY]);
                    }
                }
            }
            skipped = false;
            if (!ok)
            {
                CDagNode::Delete(x);
                break;
            }
            if (waw && common == DEP_NONE)
            {
                leader = x;
            }
        }
        if (!scratch.Add(scratch.End(), x))
        {
            CDagNode::Delete(x);
            result = 8;
            break;
        }
        ++index;
    }
    // Every scratch node goes, with the information it still owns.
    LinkedListRemoveAll<CNodeList, CDagNode>(scratch, true);
    if (skipped)
    {
        // The skipped instructions after the last member start the next node.
        index = firstSkipped;
    }
    return result;
}

RETVAL CDependenceDAG::BundleNext(uint32_t& index, CDagNode* node, SEUInstruction* instruction,
                                  BundleType type, bool& added, CInstInfo*& info)
{
    info = nullptr;
    RETVAL result = CInstInfo::Create(GetPoolAllocator(), instruction, *this, info);
    if ((result & 1) == 0)
    {
        return result;
    }
    result = node->AddToBundle(info, type);
    if ((result & 1) == 0)
    {
        CInstInfo::Delete(info);
        return result;
    }
    Mark(index);
    ++index;
    added = true;
    return 1;
}

RETVAL CDependenceDAG::BundleNoDDClkChk(uint32_t& index, CDagNode* node,
                                        const SEUInstruction* previous, SEUInstruction* next,
                                        bool& added)
{
    added = false;
    const uint32_t n = InstructionCount();
    RETVAL result = 1;
    while (HasNoDDClr(*previous) && HasNoDDChk(*next))
    {
        CInstInfo* info = nullptr;
        result = BundleNext(index, node, next, BUNDLE_WAW, added, info);
        if ((result & 1) == 0)
        {
            break;
        }
        const RETVAL decoded = info->Initialize();
        // The member was added before it was decoded: its barrier kind is known only now.
        node->CheckBarrier();
        if (InitializeFailed(decoded))
        {
            result = decoded;
            break;
        }
        if (index >= n)
        {
            break;
        }
        previous = next;
        next = Instruction(index);
    }
    return result;
}

RETVAL CDependenceDAG::BundleSendWithA0(uint32_t& index, CDagNode* node,
                                        const SEUInstruction* previous, SEUInstruction* next,
                                        bool& added)
{
    added = false;
    const uint32_t n = InstructionCount();
    RETVAL result = 1;
    uint32_t descriptor = 0;
    for (bool firstPair = true;; firstPair = false)
    {
        if (!IsA0Send(*next) || !SetsA0FromImmediate(*previous))
        {
            break;
        }
        if (firstPair)
        {
            // The node's own first instruction computes the descriptor.
            if (!LoadsDescriptor(*previous))
            {
                break;
            }
            descriptor = previous->Get(EU_FIELD_IMMEDIATE);
        }
        else
        {
            if (!IncrementsA0(*previous))
            {
                break;
            }
            CInstInfo* increment = nullptr;
            result = BundleNext(index, node, Instruction(index), BUNDLE_SEND_A0, added, increment);
            if ((result & 1) == 0)
            {
                break;
            }
            const RETVAL decoded = increment->Initialize();
            node->CheckBarrier();
            if (InitializeFailed(decoded))
            {
                result = decoded;
                break;
            }
        }
        CInstInfo* send = nullptr;
        result = BundleNext(index, node, next, BUNDLE_SEND_A0, added, send);
        if ((result & 1) == 0)
        {
            break;
        }
        // Every send of the bundle takes the first computation's descriptor.
        send->ResolveSendA0Indirect(descriptor);
        const RETVAL decoded = send->Initialize();
        node->CheckBarrier();
        if (InitializeFailed(decoded))
        {
            result = decoded;
            break;
        }
        if (index + 1 >= n)
        {
            break;
        }
        previous = Instruction(index);
        next = Instruction(index + 1);
    }
    return result;
}
} // namespace ISAScheduler
} // namespace GHAL3D
