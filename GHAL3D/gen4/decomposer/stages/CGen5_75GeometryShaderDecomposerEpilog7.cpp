// CGen5_75GeometryShaderDecomposerEpilog7.cpp: the family-7 geometry epilog. The thread
// synchronises with the fixed-function unit, then walks its buffered vertices in emit order:
// each is read back, handed to stream output and written to the URB with its PrimStart and
// PrimEnd marks, a recorded cut ending the strip at its vertex. The walk is unrolled at compile
// time when the emitted-vertex count is known, and is a run-time loop over the run-time count
// otherwise. A closing URB write ends the thread unless the last vertex's own write did.
#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryLIRSequence.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSDataContainerInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4LabelInstruction.h"

namespace GHAL3D
{
namespace
{
using geometry::CSequence;
using geometry::Replicate;
using geometry::Succeeded;

constexpr RETVAL kUnsupported = 2;
constexpr unsigned int kWriteMaskZ = 0x4;
constexpr unsigned int kAllChannels = 0xF;
// The work-around that has the epilog allocate the URB handle the FF_SYNC did not.
constexpr unsigned int kLateAllocateWaByte = 57;
constexpr unsigned char kLateAllocateWaMask = 0x04;
typedef CGen4GeometryShaderDecomposer GS;

void MoveImmediate(CSequence& s, unsigned int destination, unsigned int mask, uint32_t value)
{
    CGen4CPALUInstruction* move = s.Alu(GEN4_CPIL_OPCODE_MOV_I);
    if (move != nullptr)
    {
        move->SetRegDestination(0, 0, destination);
        move->SetRegDestinationWriteMask(0, SShaderWriteMask(mask));
        move->SetImmSourceValue(0, value);
    }
    s.Append(move);
}

// destination (mask) = source.channel + 1, unsigned.
void Increment(CSequence& s, unsigned int destination, unsigned int mask, unsigned int source,
               unsigned int channel)
{
    CGen4CPALUInstruction* add = s.Alu(GEN4_CPIL_OPCODE_UADD_I);
    if (add != nullptr)
    {
        add->SetRegDestination(0, 0, destination);
        add->SetRegDestinationWriteMask(0, SShaderWriteMask(mask));
        add->SetRegSource(0, 0, source);
        add->SetRegSourceSwizzle(0, Replicate(channel));
        add->SetImmSourceValue(0, 1);
    }
    s.Append(add);
}

// F(0) = a.channelA (comparison) b.channelB, unsigned.
void CompareRegisters(CSequence& s, unsigned int executionSize, SHADER_COMPARISON comparison,
                      unsigned int a, unsigned int channelA, unsigned int b, unsigned int channelB)
{
    CGen4CPComparisonInstruction* test =
        s.Compare(GEN4_CPIL_OPCODE_UCMP, comparison, executionSize);
    if (test != nullptr)
    {
        test->SetRegSource(0, 0, a);
        test->SetRegSourceSwizzle(0, Replicate(channelA));
        test->SetRegSource(1, 0, b);
        test->SetRegSourceSwizzle(1, Replicate(channelB));
    }
    s.Append(test);
}

void Label(CSequence& s, PLATFORM platform, CGen4LIRInstructionList* list, unsigned int label)
{
    if (!s.Ok())
    {
        return;
    }
    CGen4LabelInstruction* in = nullptr;
    s.Set(CGen4LabelInstruction::Create(platform, in));
    if (in != nullptr)
    {
        in->SetImmSourceValue(0, label);
        s.Set(list->AddInstruction(in));
    }
}

// A flow-control instruction, to the label where its form names one, on F(0) for the _F
// forms.
void Jump(CSequence& s, PLATFORM platform, unsigned int executionSize,
          CGen4LIRInstructionList* list, GEN4_COMMONIL_OPCODE opcode, bool flag,
          unsigned int label)
{
    if (!s.Ok())
    {
        return;
    }
    CGen4CommonFlowControlInstruction* flow = nullptr;
    s.Set(CGen4CommonFlowControlInstruction::Create(platform, opcode, executionSize, 1, flow));
    if (flow != nullptr)
    {
        if (flag)
        {
            flow->SetFlagSource(0, s.T().F(0));
            flow->SetPredicateInverse(false);
        }
        if (flow->GetNumImmSources() != 0)
        {
            flow->SetImmSourceValue(0, label);
        }
        s.Set(list->AddInstruction(flow));
    }
}
} // namespace

RETVAL CGen5_75GeometryShaderDecomposer::AddEpilog(CGen4LIRInstructionList* list)
{
    RETVAL result = list != nullptr && GeometrySymbolTable() != nullptr ? 1 : kUnsupported;
    if (Succeeded(result))
    {
        m_UrbWriteFlags = kUrbComplete | kUrbUsed | kUrbAllocate;
        m_PrimitiveInfo = (m_PrimitiveInfo | kPrimStart) & ~kPrimEnd;
        m_StripVertexCount = 1;
        m_UrbVertexCursor = 0;
        m_UrbHeaderCursor = 0;
        if (!m_SVBIPostIncrementMode)
        {
            result = FFSync(list);
        }
    }
    bool threadEnded = false;
    if (Succeeded(result))
    {
        result = HasFlowControl() ? RunTimeWalk(list) : StaticWalk(list, threadEnded);
    }
    if (Succeeded(result))
    {
        result = CloseEpilog(list, threadEnded);
    }
    // A further epilog of the same compile starts from the same state, after a failure too.
    m_VertexCursor = 0;
    m_HeaderCursor = 0;
    m_NoAllocation = false;
    return result;
}

RETVAL CGen5_75GeometryShaderDecomposer::StaticWalk(CGen4LIRInstructionList* list,
                                                    bool& threadEnded)
{
    const bool so = GetStreamOutput() != nullptr;
    const bool raster = GetRasterizationEnable();
    const unsigned int count = GetEmittedVertexCount();
    RETVAL result = 1;
    for (unsigned int v = 0; v < count && Succeeded(result); ++v)
    {
        result = ReadBufferedVertex(v, list);
        if (Succeeded(result) && so)
        {
            result = StreamOutput(list);
        }
        if (!Succeeded(result))
        {
            break;
        }
        if (m_StaticCutSet.IsSet(v))
        {
            // A cut after this vertex: it ends its strip, the next one starts a new one.
            m_StripVertexCount = 1;
            if (raster)
            {
                m_PrimitiveInfo |= kPrimEnd;
                result = WriteUrbPrimitiveInfo(list);
                if (Succeeded(result))
                {
                    result = UrbWrite(true, list);
                }
                m_PrimitiveInfo = (m_PrimitiveInfo | kPrimStart) & ~kPrimEnd;
            }
            continue;
        }
        ++m_StripVertexCount;
        if (!raster)
        {
            continue;
        }
        const bool last = v + 1 == count;
        if (last)
        {
            m_PrimitiveInfo |= kPrimEnd;
        }
        result = WriteUrbPrimitiveInfo(list);
        if (Succeeded(result) && so && last)
        {
            result = WriteSVBI(true, list);
        }
        if (Succeeded(result) && last)
        {
            if (so && !m_SVBIPostIncrementMode)
            {
                result = SetNumSOPrimsWritten(list);
            }
            // The last vertex's own write completes the entry and ends the thread.
            m_UrbWriteFlags = kUrbComplete | kUrbUsed | kUrbEndOfThread;
            threadEnded = true;
        }
        if (Succeeded(result))
        {
            result = UrbWrite(true, list);
        }
        m_PrimitiveInfo &= ~kPrimStart;
    }
    return result;
}

RETVAL CGen5_75GeometryShaderDecomposer::RunTimeWalk(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    const bool so = GetStreamOutput() != nullptr;
    const bool raster = GetRasterizationEnable();
    const unsigned int control = t->Control();
    const unsigned int counter = t->OutputCounter();
    const unsigned int d00 = t->D(0, 0);
    const unsigned int e = GetExecutionSize();
    CSequence s(Platform(), e, *t, list);

    // 1, 2: a strip starts; the loop over the run-time emitted-vertex count.
    MoveImmediate(s, control, kWriteMaskZ, 1);
    MoveImmediate(s, counter, kAllChannels, 0);
    s.Set(s.Ok() ? PushLoopLabels() : s.Result());
    Jump(s, Platform(), e, list, GEN4_COMMONIL_OPCODE_LOOP, false, 0);
    Label(s, Platform(), list, GetLoopLabel());

    // 3: out of the loop once every emitted vertex is written.
    CompareRegisters(s, e, SHADER_COMPARISON_GE, counter, 0, control, 1);
    Jump(s, Platform(), e, list, GEN4_COMMONIL_OPCODE_BREAK_F, true, GetBreakLabel());

    // 4: the vertex at the counter, and its stream output.
    if (s.Ok())
    {
        s.Set(ReadBufferedVertex(0, list));
    }
    if (s.Ok() && so)
    {
        s.Set(StreamOutput(list));
    }

    // 5: whether a cut followed the vertex.
    if (s.Ok())
    {
        CGen4GSDataContainerInstruction* bit = nullptr;
        s.Set(CGen4GSDataContainerInstruction::Create(Platform(), GEN4_GSIL_GETBITSET, e, 1, bit));
        if (bit != nullptr)
        {
            bit->SetRegDestination(0, 0, d00);
            bit->SetRegSource(0, 0, counter);
            bit->SetRegSourceSwizzle(0, Replicate(0));
            for (unsigned int i = 0; i < CGen4GSDataContainerInstruction::kBitSetRegisters; ++i)
            {
                bit->SetRegSource(1, i, t->BitSet(i));
            }
            bit->SetRegSource(2, 0, t->BitPos());
            s.Append(bit);
        }
    }
    CGen4CPComparisonInstruction* cut =
        s.Compare(GEN4_CPIL_OPCODE_UCMP_I, SHADER_COMPARISON_NE, e);
    if (cut != nullptr)
    {
        cut->SetRegSource(0, 0, d00);
        cut->SetRegSourceSwizzle(0, Replicate(0));
        cut->SetImmSourceValue(0, 0u);
    }
    s.Append(cut);

    // 6: the vertex ends its strip.
    s.If();
    MoveImmediate(s, control, kWriteMaskZ, 1);
    if (raster && s.Ok())
    {
        s.Set(SetPrimEnd(true, list));
        s.Set(s.Ok() ? WriteUrbPrimitiveInfo(list) : s.Result());
        s.Set(s.Ok() ? UrbWrite(true, list) : s.Result());
        s.Set(s.Ok() ? SetPrimStart(true, list) : s.Result());
        s.Set(s.Ok() ? SetPrimEnd(false, list) : s.Result());
    }
    // 7: the strip goes on; the last emitted vertex carries PrimEnd.
    s.Flow(GEN4_COMMONIL_OPCODE_ELSE);
    Increment(s, control, kWriteMaskZ, control, 2);
    if (raster)
    {
        Increment(s, d00, kAllChannels, counter, 0);
        CompareRegisters(s, e, SHADER_COMPARISON_EQ, d00, 0, control, 1);
        s.If();
        s.Set(s.Ok() ? SetPrimEnd(true, list) : s.Result());
        s.Flow(GEN4_COMMONIL_OPCODE_ENDIF);
        s.Set(s.Ok() ? WriteUrbPrimitiveInfo(list) : s.Result());
        s.Set(s.Ok() ? UrbWrite(true, list) : s.Result());
        s.Set(s.Ok() ? SetPrimStart(false, list) : s.Result());
    }
    // 8: the next vertex.
    s.Flow(GEN4_COMMONIL_OPCODE_ENDIF);
    Increment(s, counter, kAllChannels, counter, 0);
    Label(s, Platform(), list, GetContinueLabel());
    Jump(s, Platform(), e, list, GEN4_COMMONIL_OPCODE_ENDLOOP, false, GetLoopLabel());
    Label(s, Platform(), list, GetBreakLabel());
    s.Set(s.Ok() ? PopLoopLabels() : s.Result());
    return s.Result();
}

RETVAL CGen5_75GeometryShaderDecomposer::CloseEpilog(CGen4LIRInstructionList* list,
                                                     bool threadEnded)
{
    RETVAL result = 1;
    if (m_NoAllocation && GhalWaBit(GlobalData(), kLateAllocateWaByte, kLateAllocateWaMask))
    {
        // The handle the synchronisation did not allocate: a header-only write that allocates
        // without completing the entry.
        m_UrbWriteFlags = (m_UrbWriteFlags & ~(kUrbComplete | kUrbUsed)) | kUrbAllocate;
        result = UrbWrite(false, list);
    }
    if (!Succeeded(result) || threadEnded)
    {
        return result;
    }
    const bool endsStrip = !GetRasterizationEnable() || GetEmittedVertexCount() == 0;
    if (!HasFlowControl())
    {
        // The compile-time word is moved into the header whole: it goes first, so that the
        // count of written primitives merged into the same dword after it stays in the write.
        if (endsStrip)
        {
            m_PrimitiveInfo |= kPrimEnd;
        }
        result = WriteUrbPrimitiveInfo(list);
    }
    if (Succeeded(result) && GetStreamOutput() != nullptr)
    {
        if (!m_SVBIPostIncrementMode)
        {
            result = SetNumSOPrimsWritten(list);
        }
        if (Succeeded(result))
        {
            result = WriteSVBI(true, list);
        }
    }
    if (Succeeded(result) && HasFlowControl())
    {
        if (endsStrip)
        {
            // The run-time word is the one the write carries.
            m_PrimitiveInfo |= kPrimEnd;
            result = SetPrimEnd(true, list);
        }
        if (Succeeded(result))
        {
            result = WriteUrbPrimitiveInfo(list);
        }
    }
    if (!Succeeded(result))
    {
        return result;
    }
    m_UrbWriteFlags = (m_SVBIPostIncrementMode ? 0u : kUrbComplete) | kUrbEndOfThread;
    return UrbWrite(false, list);
}
} // namespace GHAL3D
