// CGen4GeometryShaderDecomposerUrb.cpp: the URB writes of the geometry kernel on families 3 to
// 6, the primitive info of the message header, the run-time primitive-info setters and the
// epilog that ends the thread.
//
// A URB write message carries the header pair and at most 28 data halves (15 hardware
// registers). A vertex too large for one message is split from its end towards its start, so
// that the flagged message, the one that may complete the entry, allocate a new handle or end
// the thread, goes last and writes the start of the entry.
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryLIRSequence.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSURBInstruction.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CShaderDecl.h"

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
// Halves of one message: 15 hardware registers, the header pair among them.
constexpr unsigned int kMaxMessageHalves = 30;
constexpr unsigned int kPrimTypeMask = 0xFFFFFF83u;
constexpr unsigned int kWriteMaskX = 0x1;
constexpr unsigned int kWriteMaskZ = 0x4;
constexpr unsigned int kWriteMaskW = 0x8;
constexpr unsigned int kRunTimeExecutionSize = 4;
constexpr unsigned int kUrbExecutionSize = 8;
// The work-around that limits a family-7 URB write to 9 hardware registers.
constexpr unsigned int kShortUrbWriteWaByte = 36;
constexpr unsigned char kShortUrbWriteWaMask = 0x02;

// One URB write of the payload halves [first, last) at the row offset, the header pair as its
// last source, appended to the list. Every message carries the used flag; the flagged (final)
// one also the complete, allocate and end-of-thread flags and, with allocate, receives the new
// URB handle into channel x of the header.
RETVAL AppendUrbMessage(PLATFORM platform, unsigned int flags, bool flagged, unsigned int header,
                        const std::vector<unsigned int>& payload, unsigned int first,
                        unsigned int last, unsigned int rowOffset, CGen4LIRInstructionList* list)
{
    typedef CGen4GeometryShaderDecomposer GS;
    const bool allocate = flagged && (flags & GS::kUrbAllocate) != 0;
    const unsigned int sources = last - first + 1;
    CGen4GSURBInstruction* write = nullptr;
    const RETVAL result = CGen4GSURBInstruction::Create(
        platform, GEN4_GSIL_URB_WRITE, kUrbExecutionSize, sources, allocate ? 1 : 0, rowOffset,
        flagged && (flags & GS::kUrbEndOfThread) != 0, flagged && (flags & GS::kUrbComplete) != 0,
        (flags & GS::kUrbUsed) != 0, allocate, G4HDL::EU_URB_SWIZZLE_CONTROL{}, write);
    if (!Succeeded(result))
    {
        return result;
    }
    for (unsigned int i = first; i < last; ++i)
    {
        write->SetRegSource(i - first, 0, payload[i]);
    }
    write->SetRegSource(sources - 1, 0, header);
    write->SetRegSource(sources - 1, 1, header + 1);
    if (allocate)
    {
        write->SetRegDestination(0, 0, header);
        write->SetRegDestination(0, 1, header + 1);
        write->SetRegDestinationWriteMask(0, SShaderWriteMask(kWriteMaskX));
    }
    return list->AddInstruction(write);
}
} // namespace

// ----- URB writes -----

RETVAL CGen4GeometryShaderDecomposer::UrbWrite(bool writeVertex, CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (list == nullptr || t == nullptr)
    {
        return kUnsupported;
    }
    // The entry's halves in order, built once: the header halves, the primitive-ID half, then
    // the declared outputs (or the thread's payload registers) in increasing order.
    std::vector<unsigned int> payload;
    RETVAL loaded = 1;
    try
    {
        if (writeVertex)
        {
            payload.push_back(t->VertexURBHeaderLO());
            payload.push_back(t->VertexURBHeaderHI());
            if (m_PassThroughPrimitiveId)
            {
                payload.push_back(t->PrimitiveId());
            }
            if (GetPayloadPassThrough())
            {
                for (unsigned int r = 0; r < t->GetNumPayloadGRFRegisters(); ++r)
                {
                    payload.push_back(r);
                }
            }
            else
            {
                const CShaderDecl* outputs = GeometryShader() != nullptr
                                                 ? GeometryShader()->GetOutputRegisterDeclarations()
                                                 : nullptr;
                if (outputs != nullptr && outputs->GetCount() != 0)
                {
                    for (unsigned int r = 0; r <= outputs->GetMaxNumber(); ++r)
                    {
                        if (!outputs->IsDeclared(r))
                        {
                            continue;
                        }
                        if (Succeeded(loaded))
                        {
                            loaded = LoadRegister(list, SHADER_REGISTER_FILE_OUTPUT, r, r);
                        }
                        payload.push_back(t->S(r, 0));
                    }
                }
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
    if (!Succeeded(loaded))
    {
        return loaded;
    }

    const unsigned int header = t->URBMessageHeader();
    auto message = [&](unsigned int first, unsigned int last, unsigned int rowOffset,
                       bool flagged)
    {
        return AppendUrbMessage(Platform(), m_UrbWriteFlags, flagged, header, payload, first,
                                last, rowOffset, list);
    };

    // Halves of the write, the header pair included; the later parts first, each starting on
    // a row of the entry.
    unsigned int total = static_cast<unsigned int>(payload.size()) + 2;
    unsigned int end = static_cast<unsigned int>(payload.size());
    while (total > kMaxMessageHalves)
    {
        const unsigned int remainder =
            (total % 2 == 0) ? total - kMaxMessageHalves : total - (kMaxMessageHalves - 1);
        const RETVAL result = message(remainder, end, remainder / 2, false);
        if (!Succeeded(result))
        {
            return result;
        }
        end = remainder;
        total = remainder + 2;
    }
    const RETVAL result = message(0, end, 0, true);
    if (Succeeded(result) && (m_UrbWriteFlags & kUrbEndOfThread) != 0)
    {
        m_ThreadEnded = true;
    }
    return result;
}

RETVAL CGen4GeometryShaderDecomposer::WriteUrbPrimitiveInfo(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (list == nullptr || t == nullptr)
    {
        return kUnsupported;
    }
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    const unsigned int header = t->URBMessageHeader();
    const unsigned int control = t->Control();
    if (!m_HasFlowControl)
    {
        CGen4GSALUInstruction* move = s.Gs(GEN4_GSIL_MOV_IMM, kRunTimeExecutionSize, 2);
        if (move != nullptr)
        {
            move->SetRegDestination(0, 0, header);
            move->SetRegDestination(0, 1, header + 1);
            move->SetRegDestinationWriteMask(0, SShaderWriteMask(kWriteMaskZ));
            move->SetImmSourceValue(0, m_PrimitiveInfo);
        }
        s.Append(move);
        return s.Result();
    }
    s.Join(control, control + 1, control, control + 1);
    CGen4GSALUInstruction* move = s.Gs(GEN4_GSIL_MOV, kRunTimeExecutionSize, 2);
    if (move != nullptr)
    {
        move->SetRegDestination(0, 0, header);
        move->SetRegDestination(0, 1, header + 1);
        move->SetRegDestinationWriteMask(0, SShaderWriteMask(kWriteMaskZ));
        move->SetRegSource(0, 0, control);
        move->SetRegSource(0, 1, control + 1);
        move->SetRegSourceSwizzle(0, Replicate(0));
    }
    s.Append(move);
    s.Split(control, control + 1);
    return s.Result();
}

// ----- the run-time primitive info -----

namespace
{
// Control().x OR or AND an immediate.
void ControlX(CSequence& s, GEN4_GSIL_OPCODE opcode, unsigned int value)
{
    const unsigned int control = s.T().Control();
    CGen4GSALUInstruction* in = s.Gs(opcode, kRunTimeExecutionSize, 1);
    if (in != nullptr)
    {
        in->SetRegDestination(0, 0, control);
        in->SetRegDestinationWriteMask(0, SShaderWriteMask(kWriteMaskX));
        in->SetRegSource(0, 0, control);
        in->SetImmSourceValue(0, value);
    }
    s.Append(in);
}
} // namespace

RETVAL CGen4GeometryShaderDecomposer::SetPrimType(unsigned int type, CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (list == nullptr || t == nullptr)
    {
        return kUnsupported;
    }
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    ControlX(s, GEN4_GSIL_AND_IMM, kPrimTypeMask);
    ControlX(s, GEN4_GSIL_OR_IMM, type * 4);
    return s.Result();
}

RETVAL CGen4GeometryShaderDecomposer::SetPrimStart(bool set, CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (list == nullptr || t == nullptr)
    {
        return kUnsupported;
    }
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    ControlX(s, set ? GEN4_GSIL_OR_IMM : GEN4_GSIL_AND_IMM, set ? kPrimStart : ~kPrimStart);
    return s.Result();
}

RETVAL CGen4GeometryShaderDecomposer::SetPrimEnd(bool set, CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (list == nullptr || t == nullptr)
    {
        return kUnsupported;
    }
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    ControlX(s, set ? GEN4_GSIL_OR_IMM : GEN4_GSIL_AND_IMM, set ? kPrimEnd : ~kPrimEnd);
    return s.Result();
}

RETVAL CGen4GeometryShaderDecomposer::SetUrbWriteComplete(bool value, CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (list == nullptr || t == nullptr)
    {
        return kUnsupported;
    }
    CSequence s(Platform(), kRunTimeExecutionSize, *t, list);
    CGen4CPALUInstruction* move = s.Alu(GEN4_CPIL_OPCODE_MOV_I);
    if (move != nullptr)
    {
        move->SetRegDestination(0, 0, t->Control());
        move->SetRegDestinationWriteMask(0, SShaderWriteMask(kWriteMaskW));
        move->SetImmSourceValue(0, value ? 1u : 0u);
    }
    s.Append(move);
    return s.Result();
}

// ----- the epilog -----

RETVAL CGen4GeometryShaderDecomposer::AddEpilog(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (list == nullptr || t == nullptr)
    {
        return kUnsupported;
    }
    // PrimEnd, the primitive info, and the header-only write that completes the last vertex
    // and ends the thread.
    auto commonEnd = [&]() -> RETVAL
    {
        RETVAL result = SetPrimEnd(true, list);
        if (Succeeded(result))
        {
            result = WriteUrbPrimitiveInfo(list);
        }
        if (!Succeeded(result))
        {
            return result;
        }
        m_UrbWriteFlags = kUrbComplete | kUrbEndOfThread;
        return UrbWrite(false, list);
    };
    auto svbiAndPrimitiveId = [&]() -> RETVAL
    {
        RETVAL result = 1;
        if (GetStreamOutput() != nullptr)
        {
            result = WriteSVBI(false, list);
        }
        if (Succeeded(result) && m_PrimitiveIdWorkaround && GeometryShader() != nullptr &&
            GeometryShader()->DeclaresInputPrimitiveId())
        {
            result = WritePrimitiveID(true, list);
        }
        return result;
    };

    if (!m_HasFlowControl)
    {
        const unsigned int maxVertices = MaxOutputVertexCount();
        if (maxVertices == 0 || maxVertices < m_VerticesPerPrimitive)
        {
            // No primitive can be produced: release the entry and end the thread.
            m_UrbWriteFlags = kUrbComplete | kUrbEndOfThread;
            return UrbWrite(false, list);
        }
        if (m_RasterizationEnable)
        {
            // An emit in its last-vertex form has ended the thread already; a shader whose
            // last vertex never took that form still needs the common end.
            return m_ThreadEnded ? 1 : commonEnd();
        }
        const RETVAL result = svbiAndPrimitiveId();
        return Succeeded(result) ? commonEnd() : result;
    }

    RETVAL result = svbiAndPrimitiveId();
    if (!Succeeded(result))
    {
        return result;
    }
    if (!m_RasterizationEnable)
    {
        return commonEnd();
    }
    result = SetPrimEnd(true, list);
    if (Succeeded(result))
    {
        result = WriteUrbPrimitiveInfo(list);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    // The last written vertex still awaits completion when Control().w is 0: its header-only
    // write completes it as used; otherwise the entry is released unused.
    CSequence s(Platform(), kRunTimeExecutionSize, *t, list);
    CGen4CPComparisonInstruction* test =
        s.Compare(GEN4_CPIL_OPCODE_UCMP_I, SHADER_COMPARISON_EQ, kRunTimeExecutionSize);
    if (test != nullptr)
    {
        test->SetRegSource(0, 0, t->Control());
        test->SetRegSourceSwizzle(0, Replicate(3));
        test->SetImmSourceValue(0, 0u);
    }
    s.Append(test);
    s.If();
    if (s.Ok())
    {
        m_UrbWriteFlags = kUrbComplete | kUrbUsed | kUrbEndOfThread;
        s.Set(UrbWrite(false, list));
    }
    s.Flow(GEN4_COMMONIL_OPCODE_ELSE);
    if (s.Ok())
    {
        m_UrbWriteFlags = kUrbComplete | kUrbEndOfThread;
        s.Set(UrbWrite(false, list));
    }
    s.Flow(GEN4_COMMONIL_OPCODE_ENDIF);
    return s.Result();
}
// ----- family 7: the vertex from its buffered registers, split from the start -----

RETVAL CGen5_75GeometryShaderDecomposer::UrbWrite(bool writeVertex, CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (list == nullptr || t == nullptr)
    {
        return kUnsupported;
    }
    const CShaderDecl* outputs =
        GeometryShader() != nullptr ? GeometryShader()->GetOutputRegisterDeclarations() : nullptr;
    const unsigned int declared = writeVertex && outputs != nullptr ? outputs->GetCount() : 0;
    const bool buffered = HasFlowControl() || UsesScratchBuffering() || GetStreamOutput() != nullptr;
    const unsigned int newest = m_VerticesPerPrimitive > 0 ? m_VerticesPerPrimitive - 1 : 0;

    // The entry's halves in order: the three header registers (the third in both halves of
    // row 1), then the outputs.
    std::vector<unsigned int> payload;
    try
    {
        if (writeVertex)
        {
            if (buffered)
            {
                payload = {t->BufferedVertices(newest, 0), t->BufferedVertices(newest, 1),
                           t->BufferedVertices(newest, 2), t->BufferedVertices(newest, 2)};
            }
            else
            {
                const unsigned int h = m_UrbHeaderCursor;
                payload = {t->OutputBufferedVertexHeaders(h), t->OutputBufferedVertexHeaders(h + 1),
                           t->OutputBufferedVertexHeaders(h + 2),
                           t->OutputBufferedVertexHeaders(h + 2)};
            }
            for (unsigned int i = 0; i < declared; ++i)
            {
                payload.push_back(GetPayloadPassThrough() ? i
                                  : buffered ? t->BufferedVertices(newest, 3 + i)
                                             : t->OutputBufferedVertices(m_UrbVertexCursor + i));
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }

    const unsigned int most =
        GhalWaBit(GlobalData(), kShortUrbWriteWaByte, kShortUrbWriteWaMask) ? 18 : kMaxMessageHalves;
    const unsigned int header = t->URBMessageHeader();
    unsigned int total = static_cast<unsigned int>(payload.size()) + 2;
    unsigned int first = 0;
    unsigned int rowOffset = 0;
    RETVAL result = 1;
    while (total > most && Succeeded(result))
    {
        result = AppendUrbMessage(Platform(), m_UrbWriteFlags, false, header, payload, first,
                                  first + most - 2, rowOffset, list);
        first += most - 2;
        rowOffset += (most - 2) / 2;
        total = total - most + 2;
    }
    if (Succeeded(result))
    {
        result = AppendUrbMessage(Platform(), m_UrbWriteFlags, true, header, payload, first,
                                  static_cast<unsigned int>(payload.size()), rowOffset, list);
    }
    if (Succeeded(result) && writeVertex && !buffered)
    {
        // The registers this vertex took from the output buffer.
        m_UrbHeaderCursor += 3;
        m_UrbVertexCursor += declared;
    }
    return result;
}
} // namespace GHAL3D
