// CGen4GeometryShaderDecomposerEmit.cpp: the emit and cut of a geometry shader.
//
// Families 3 to 6 write every emitted vertex to the URB inside the emit. A vertex's entry can
// only be completed once it is known whether the strip goes on, so the dispatcher's look-ahead
// tells the emit whether a cut or another emit follows; where flow control hides that, the
// vertex is written without completion and a header-only write completes it later (the next
// emit, a cut or the epilog), and the bookkeeping moves into the Control register at run time:
// x the primitive-info word, y the vertices emitted, z the vertices of the current strip, w 1
// when no written vertex awaits completion.
//
// Family 7 only builds the header and buffers the vertex; it records where strips end and
// counts primitives, and emits the epilog (which writes every buffered vertex) once the
// maximum output vertex count is reached.
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryLIRSequence.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSDataContainerInstruction.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CStreamOutput.h"

#include <vector>

namespace GHAL3D
{
namespace
{
using geometry::CSequence;
using geometry::Replicate;
using geometry::Succeeded;

constexpr RETVAL kUnsupported = 2;
constexpr RETVAL kOutOfMemory = 8;
constexpr unsigned int kRunTimeExecutionSize = 4;
constexpr unsigned int kWriteMaskX = 0x1;
constexpr unsigned int kWriteMaskYZ = 0x6;
constexpr unsigned int kWriteMaskZ = 0x4;
constexpr unsigned int kChannelY = 1;
constexpr unsigned int kChannelZ = 2;
constexpr unsigned int kChannelW = 3;
constexpr unsigned int kNoStreamOutputRegister = 0xFFFFFFFFu;

// Control() channel c compared with an immediate into F(0), then IF on F(0).
void IfControl(CSequence& s, unsigned int channel, SHADER_COMPARISON comparison, unsigned int value)
{
    CGen4CPComparisonInstruction* test =
        s.Compare(GEN4_CPIL_OPCODE_UCMP_I, comparison, kRunTimeExecutionSize);
    if (test != nullptr)
    {
        test->SetRegSource(0, 0, s.T().Control());
        test->SetRegSourceSwizzle(0, Replicate(channel));
        test->SetImmSourceValue(0, value);
    }
    s.Append(test);
    s.If();
}

// destination.mask <- source + value (unsigned immediate).
void AddUnsigned(CSequence& s, unsigned int destination, unsigned int source, unsigned int mask,
                 unsigned int value)
{
    CGen4CPALUInstruction* add = s.Alu(GEN4_CPIL_OPCODE_UADD_I);
    if (add != nullptr)
    {
        add->SetRegDestination(0, 0, destination);
        add->SetRegDestinationWriteMask(0, SShaderWriteMask(mask));
        add->SetRegSource(0, 0, source);
        add->SetImmSourceValue(0, value);
    }
    s.Append(add);
}

// Control().z <- 0.
void ClearStripCount(CSequence& s)
{
    CGen4CPALUInstruction* move = s.Alu(GEN4_CPIL_OPCODE_MOV_I);
    if (move != nullptr)
    {
        move->SetRegDestination(0, 0, s.T().Control());
        move->SetRegDestinationWriteMask(0, SShaderWriteMask(kWriteMaskZ));
        move->SetImmSourceValue(0, 0u);
    }
    s.Append(move);
}

// Bit Control().y - 1 of the run-time cut set set: the strip ends after the last vertex
// emitted.
void SetRunTimeCut(CSequence& s, PLATFORM platform)
{
    const CGen4GeometryShaderSymbolTable& t = s.T();
    CGen4CPALUInstruction* index = s.Alu(GEN4_CPIL_OPCODE_ADD_I);
    if (index != nullptr)
    {
        index->SetRegDestination(0, 0, t.D(0, 0));
        index->SetRegSource(0, 0, t.Control());
        index->SetRegSourceSwizzle(0, Replicate(kChannelY));
        index->SetImmSourceValue(0, 0xFFFFFFFFu);
    }
    s.Append(index);
    if (!s.Ok())
    {
        return;
    }
    CGen4GSDataContainerInstruction* set = nullptr;
    s.Set(CGen4GSDataContainerInstruction::Create(platform, GEN4_GSIL_SETBITSET,
                                                  kRunTimeExecutionSize, 1, set));
    if (set == nullptr)
    {
        return;
    }
    set->SetRegSource(0, 0, t.D(0, 0));
    for (unsigned int k = 0; k < CGen4GSDataContainerInstruction::kBitSetRegisters; ++k)
    {
        set->SetRegSource(1, k, t.BitSet(k));
        set->SetRegDestination(0, k, t.BitSet(k));
    }
    set->SetRegSource(2, 0, t.BitPos());
    s.Append(set);
}
} // namespace

unsigned int CGen4GeometryShaderDecomposer::PositionOutput(bool& found) const
{
    found = false;
    const CShaderOutputDecl* outputs =
        GeometryShader() != nullptr ? GeometryShader()->GetOutputRegisterDeclarations() : nullptr;
    if (outputs == nullptr || outputs->GetCount() == 0)
    {
        return 0;
    }
    for (unsigned int r = 0; r <= outputs->GetMaxNumber(); ++r)
    {
        if (!outputs->IsDeclared(r))
        {
            continue;
        }
        bool position = true;
        for (unsigned int c = 0; c < 4; ++c)
        {
            position = position && outputs->GetUsage(r, static_cast<SHADER_CHANNEL>(c)) ==
                                       SHADER_USAGE_POSITION;
        }
        if (position)
        {
            found = true;
            return r;
        }
    }
    return 0;
}

RETVAL CGen4GeometryShaderDecomposer::BufferStreamOutputVertex(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable& t = *GeometrySymbolTable();
    const CStreamOutput* so = GetStreamOutput();
    // The distinct streamed registers, in entry order.
    std::vector<unsigned int> registers;
    try
    {
        for (unsigned int e = 0; e < so->GetNumEntries(); ++e)
        {
            const SStreamOutputDeclaration* d = so->GetStreamOutputDeclaration(e);
            if (d == nullptr || d->m_register == kNoStreamOutputRegister)
            {
                continue;
            }
            bool seen = false;
            for (unsigned int r : registers)
            {
                seen = seen || r == d->m_register;
            }
            if (!seen)
            {
                registers.push_back(d->m_register);
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
    RETVAL result = 1;
    for (unsigned int r : registers)
    {
        result = LoadRegister(list, SHADER_REGISTER_FILE_OUTPUT, r, r);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    // The buffered vertices move one place down and the staged registers become the newest.
    const unsigned int v = m_VerticesPerPrimitive;
    CSequence s(Platform(), GetExecutionSize(), t, list);
    for (unsigned int r : registers)
    {
        // Past the buffered table every entry is register 0, the thread header.
        if (r >= t.GetNumBufferedOutputRegistersAndHeader() || v == 0)
        {
            return kUnsupported;
        }
        if (v > 1)
        {
            s.Copy(t.BufferedVertices(0, r), t.BufferedVertices(1, r));
        }
        if (v > 2)
        {
            s.Copy(t.BufferedVertices(1, r), t.BufferedVertices(2, r));
        }
        s.Copy(t.BufferedVertices(v - 1, r), t.S(r, 0));
    }
    if (s.Ok())
    {
        s.Set(StreamOutput(list));
    }
    return s.Result();
}

RETVAL CGen4GeometryShaderDecomposer::RunTimeEndOfThread(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable& t = *GeometrySymbolTable();
    const unsigned int saved = m_UrbWriteFlags;
    CSequence s(Platform(), GetExecutionSize(), t, list);
    IfControl(s, kChannelY, SHADER_COMPARISON_GE, MaxOutputVertexCount());
    if (s.Ok() && GetStreamOutput() != nullptr)
    {
        s.Set(WriteSVBI(false, list));
    }
    if (s.Ok() && m_PrimitiveIdWorkaround && GeometryShader() != nullptr &&
        GeometryShader()->DeclaresInputPrimitiveId())
    {
        s.Set(WritePrimitiveID(true, list));
    }
    if (s.Ok())
    {
        s.Set(SetPrimEnd(true, list));
    }
    if (s.Ok())
    {
        s.Set(WriteUrbPrimitiveInfo(list));
    }
    IfControl(s, kChannelW, SHADER_COMPARISON_EQ, 0);
    if (s.Ok())
    {
        m_UrbWriteFlags = kUrbComplete | kUrbEndOfThread | (m_RasterizationEnable ? kUrbUsed : 0u);
        s.Set(UrbWrite(false, list));
    }
    s.Flow(GEN4_COMMONIL_OPCODE_ELSE);
    if (s.Ok())
    {
        m_UrbWriteFlags = kUrbComplete | kUrbEndOfThread;
        s.Set(UrbWrite(false, list));
    }
    s.Flow(GEN4_COMMONIL_OPCODE_ENDIF);
    s.Flow(GEN4_COMMONIL_OPCODE_ENDIF);
    // Whether or not a step failed, later writes see the flags of before.
    m_UrbWriteFlags = saved;
    return s.Result();
}

RETVAL CGen4GeometryShaderDecomposer::DecomposeEmitInstruction(bool cutFollows, bool emitFollows,
                                                               const CShaderInstruction&,
                                                               CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* table = GeometrySymbolTable();
    if (list == nullptr || table == nullptr)
    {
        return kUnsupported;
    }
    const CGen4GeometryShaderSymbolTable& t = *table;
    ++m_EmittedVertexCount;
    ++m_StripVertexCount;
    bool hasPosition = false;
    const unsigned int position = PositionOutput(hasPosition);
    CSequence s(Platform(), GetExecutionSize(), t, list);
    // 1/w of the position, for the vertex header.
    if (hasPosition && Platform().CoreFamily < 8)
    {
        s.Set(InverseW(list, position));
    }
    if (m_HasFlowControl)
    {
        AddUnsigned(s, t.Control(), t.Control(), kWriteMaskYZ, 1);
    }
    if (s.Ok() && GetStreamOutput() != nullptr)
    {
        s.Set(BufferStreamOutputVertex(list));
    }
    if (m_RasterizationEnable)
    {
        // A vertex written earlier without completion is completed by a header-only write,
        // which also allocates the entry of this one.
        if (m_PendingCheck)
        {
            IfControl(s, kChannelW, SHADER_COMPARISON_EQ, 0);
            if (s.Ok())
            {
                s.Set(WriteUrbPrimitiveInfo(list));
            }
            if (s.Ok())
            {
                m_UrbWriteFlags |= kUrbComplete | kUrbAllocate;
                s.Set(UrbWrite(false, list));
            }
            if (s.Ok())
            {
                s.Set(SetPrimStart(false, list));
            }
            if (s.Ok())
            {
                s.Set(SetUrbWriteComplete(true, list));
            }
            s.Flow(GEN4_COMMONIL_OPCODE_ENDIF);
        }
        // The vertex that reaches the maximum count ends the strip.
        if (m_HasFlowControl && m_VerticesPerPrimitive > 1)
        {
            IfControl(s, kChannelY, SHADER_COMPARISON_GE, MaxOutputVertexCount());
            if (s.Ok())
            {
                s.Set(SetPrimEnd(true, list));
            }
            s.Flow(GEN4_COMMONIL_OPCODE_ENDIF);
        }
        auto header = [&]()
        {
            if (s.Ok())
            {
                s.Set(WriteUrbPrimitiveInfo(list));
            }
            if (s.Ok())
            {
                s.Set(CreateVertexHeader(list, position));
            }
        };
        if (m_DeferredCompletion)
        {
            header();
            m_UrbWriteFlags &= ~(kUrbComplete | kUrbAllocate);
            if (s.Ok())
            {
                s.Set(SetUrbWriteComplete(false, list));
            }
            if (s.Ok())
            {
                s.Set(UrbWrite(true, list));
            }
        }
        else if (emitFollows)
        {
            header();
            m_UrbWriteFlags |= kUrbComplete | kUrbAllocate;
            if (s.Ok())
            {
                s.Set(UrbWrite(true, list));
            }
            // The next vertex continues the strip, also after a failure.
            m_PrimitiveInfo &= ~kPrimStart;
            if (s.Ok() && m_HasFlowControl)
            {
                s.Set(SetPrimStart(false, list));
            }
        }
        else if (cutFollows)
        {
            m_PrimitiveInfo |= kPrimEnd;
            if (s.Ok() && m_HasFlowControl)
            {
                s.Set(SetPrimEnd(true, list));
            }
            header();
            m_UrbWriteFlags |= kUrbComplete | kUrbAllocate;
            if (s.Ok())
            {
                s.Set(UrbWrite(true, list));
            }
            // The next vertex starts a new strip, also after a failure.
            m_PrimitiveInfo = (m_PrimitiveInfo & ~kPrimEnd) | kPrimStart;
            if (s.Ok() && m_HasFlowControl)
            {
                s.Set(SetPrimStart(true, list));
            }
            if (s.Ok() && m_HasFlowControl)
            {
                s.Set(SetPrimEnd(false, list));
            }
        }
        else if (m_HasFlowControl)
        {
            header();
            m_UrbWriteFlags |= kUrbComplete | kUrbAllocate;
            if (s.Ok())
            {
                s.Set(UrbWrite(true, list));
            }
            if (s.Ok())
            {
                s.Set(SetUrbWriteComplete(true, list));
            }
        }
        else
        {
            // The last vertex of the thread: it completes its entry and ends the thread.
            m_PrimitiveInfo |= kPrimEnd;
            if (s.Ok())
            {
                s.Set(WriteUrbPrimitiveInfo(list));
            }
            if (s.Ok() && GetStreamOutput() != nullptr)
            {
                s.Set(WriteSVBI(false, list));
            }
            if (s.Ok() && m_PrimitiveIdWorkaround && GeometryShader() != nullptr &&
                GeometryShader()->DeclaresInputPrimitiveId())
            {
                s.Set(WritePrimitiveID(true, list));
            }
            if (s.Ok())
            {
                s.Set(CreateVertexHeader(list, position));
            }
            m_UrbWriteFlags = (m_UrbWriteFlags & ~kUrbAllocate) | kUrbComplete | kUrbEndOfThread;
            if (s.Ok())
            {
                s.Set(UrbWrite(true, list));
            }
        }
    }
    if (s.Ok() && m_HasFlowControl)
    {
        s.Set(RunTimeEndOfThread(list));
    }
    return s.Result();
}

RETVAL CGen4GeometryShaderDecomposer::DecomposeCutInstruction(const CShaderInstruction&,
                                                              CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* table = GeometrySymbolTable();
    if (list == nullptr || table == nullptr)
    {
        return kUnsupported;
    }
    CSequence s(Platform(), GetExecutionSize(), *table, list);
    if (m_RasterizationEnable && m_PendingCheck)
    {
        // The vertex still awaiting completion ends the strip.
        IfControl(s, kChannelW, SHADER_COMPARISON_EQ, 0);
        if (s.Ok())
        {
            s.Set(SetPrimEnd(true, list));
        }
        if (s.Ok())
        {
            s.Set(WriteUrbPrimitiveInfo(list));
        }
        if (s.Ok())
        {
            m_UrbWriteFlags |= kUrbComplete | kUrbAllocate;
            s.Set(UrbWrite(false, list));
        }
        if (s.Ok())
        {
            s.Set(SetPrimStart(true, list));
        }
        if (s.Ok())
        {
            s.Set(SetPrimEnd(false, list));
        }
        if (s.Ok())
        {
            s.Set(SetUrbWriteComplete(true, list));
        }
        s.Flow(GEN4_COMMONIL_OPCODE_ENDIF);
    }
    if (GetStreamOutput() != nullptr)
    {
        ClearStripCount(s);
    }
    return s.Result();
}

// ----- family 7 -----

RETVAL CGen5_75GeometryShaderDecomposer::DecomposeEmitInstruction(bool, bool,
                                                                  const CShaderInstruction&,
                                                                  CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* table = GeometrySymbolTable();
    if (list == nullptr || table == nullptr)
    {
        return kUnsupported;
    }
    const CGen4GeometryShaderSymbolTable& t = *table;
    ++m_EmittedVertexCount;
    ++m_StripVertexCount;
    bool hasPosition = false;
    const unsigned int position = PositionOutput(hasPosition);
    CSequence s(Platform(), GetExecutionSize(), t, list);
    if (hasPosition)
    {
        s.Set(InverseW(list, position));
    }
    if (s.Ok() && m_RasterizationEnable)
    {
        s.Set(CreateVertexHeader(list, position));
    }
    if (s.Ok())
    {
        s.Set(StoreOutputVertices(list));
    }
    // Primitive counting.
    if (m_HasFlowControl)
    {
        AddUnsigned(s, t.Control(), t.Control(), kWriteMaskYZ, 1);
        IfControl(s, kChannelZ, SHADER_COMPARISON_GE, m_VerticesPerPrimitive);
        AddUnsigned(s, t.NumGeometryShaderPrimitives(), t.NumGeometryShaderPrimitives(),
                    kWriteMaskX, 1);
        s.Flow(GEN4_COMMONIL_OPCODE_ENDIF);
    }
    else if (s.Ok() && m_StripVertexCount >= m_VerticesPerPrimitive)
    {
        ++m_StaticPrimitiveCount;
    }
    // End of output: the epilog writes every buffered vertex once the last allowed one is in.
    if (!s.Ok())
    {
        return s.Result();
    }
    if (!m_HasFlowControl)
    {
        if (m_EmittedVertexCount != MaxOutputVertexCount())
        {
            return 1;
        }
        m_EpilogEmitted = true;
        return AddEpilog(list);
    }
    IfControl(s, kChannelY, SHADER_COMPARISON_GE, MaxOutputVertexCount());
    SetRunTimeCut(s, Platform());
    if (s.Ok())
    {
        s.Set(AddEpilog(list));
    }
    s.Flow(GEN4_COMMONIL_OPCODE_ENDIF);
    return s.Result();
}

RETVAL CGen5_75GeometryShaderDecomposer::DecomposeCutInstruction(const CShaderInstruction&,
                                                                 CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* table = GeometrySymbolTable();
    if (list == nullptr || table == nullptr)
    {
        return kUnsupported;
    }
    if (!m_HasFlowControl)
    {
        // The strip ends after the last vertex emitted; before any emit there is none.
        if (m_EmittedVertexCount != 0 && !m_StaticCutSet.Set(m_EmittedVertexCount - 1))
        {
            return kOutOfMemory;
        }
        return 1;
    }
    CSequence s(Platform(), GetExecutionSize(), *table, list);
    ClearStripCount(s);
    IfControl(s, kChannelY, SHADER_COMPARISON_GT, 0);
    SetRunTimeCut(s, Platform());
    s.Flow(GEN4_COMMONIL_OPCODE_ENDIF);
    return s.Result();
}
} // namespace GHAL3D
