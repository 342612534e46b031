// CGen4GeometryShaderDecomposerFunction.cpp: the layout of one geometry shader function (prolog,
// body or copy-shader sequence, epilog, the per-instruction finishing pass), the routing of IR
// instructions with the emit look-ahead of families 3 to 6 and without it on family 7, the
// flow-control mirror the look-ahead reads, and the static primitive count of the getup mode.
//
// The look-ahead costs one scan of the rest of the list per emit or cut, so a function of n
// instructions with e emits is decomposed in O(n e) reads; the lists are short.
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"

#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4GeometryShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CShaderFunction.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"

namespace GHAL3D
{
namespace
{
// Even, so Succeeded reads it as a failure, as it does the 8 that CalculateNumPrimitives returns
// when its stack cannot take another entry.
constexpr RETVAL kUnsupported = 2;

bool Succeeded(RETVAL result)
{
    // Only bit 0 decides: 1 is success, while 2 and 8 are failures. Comparing a result with 0
    // would therefore misread it.
    return (result & 1) != 0;
}

unsigned int OpcodeOf(const CShaderInstruction& instruction)
{
    return instruction.GetHeader().GetOpcode();
}

unsigned int CountOf(const CShaderInstructionList* instructions)
{
    // A null list counts as empty, so the loops bounded by this count never dereference it.
    return instructions != nullptr ? instructions->GetInstructionCount() : 0;
}
} // namespace

// ----- the function layout -----

RETVAL CGen4GeometryShaderDecomposer::DecomposeFunction(CShaderFunction* function,
                                                        CGen4LIRInstructionList* list)
{
    // The function is recorded before the main-function question is asked. A null function is
    // tolerated further down: its list is null and its count 0.
    m_pCurrentFunction = function;
    const bool main = DecomposingMainFunction();
    CShaderInstructionList* instructions =
        function != nullptr ? function->GetInstructionList() : nullptr;
    const unsigned int count = CountOf(instructions);
    const unsigned int maxVertices = MaxOutputVertexCount();

    // The flag is only ever raised here, never cleared, and it has to be settled before the body
    // is decomposed, because each emit and cut chooses its form from it.
    if (main && !m_HasFlowControl)
    {
        m_HasFlowControl = DetermineHasFlowControl(instructions);
    }
    RETVAL result = 1;
    if (main && m_GetupFromGeometryShader)
    {
        // The count comes before the prolog, so a shader whose primitives cannot be counted
        // returns with nothing added to the list by this call.
        result = CalculateNumPrimitives(instructions);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    if (main)
    {
        result = AddProlog(list);
    }
    if (Succeeded(result))
    {
        // In pass-through mode the body is skipped for every function. The main function gets the
        // fixed copy sequence instead, and the others add nothing.
        if (!m_PayloadPassThrough)
        {
            // No body when the shader cannot emit one whole primitive.
            if (maxVertices != 0 && m_VerticesPerPrimitive <= maxVertices)
            {
                for (unsigned int i = 0; i < count && Succeeded(result); ++i)
                {
                    result = Decompose(i, instructions, list);
                }
            }
        }
        else if (main)
        {
            result = CreateCopyShader(instructions, list);
        }
    }
    // The copy sequence already closes with an end-of-thread URB write, so it takes no epilog. The
    // m_EpilogEmitted test keeps a second epilog out when one was written along with the body.
    if (Succeeded(result) && main && !m_PayloadPassThrough && !m_EpilogEmitted)
    {
        result = AddEpilog(list);
    }
    if (Succeeded(result) && list != nullptr)
    {
        // The finishing pass waits until prolog, body and epilog are all in the list, so that it
        // covers every one of them. A failed decomposition leaves its instructions unfinished.
        for (unsigned int i = 0; i < list->GetNumInstructions(); ++i)
        {
            CGen4LIRInstruction* in = list->GetInstruction(i);
            in->AddUnwrittenDestinationsAsSources();
            in->OptimizePayloadHeader();
            in->AssignIntermediateDestinationRegisters(GeometrySymbolTable());
        }
    }
    return result;
}

// The source instructions are ignored, since the sequence is the same for every shader: a stream
// output write, the primitive information, then one URB write that ends the thread. The first
// failure stops it.
RETVAL CGen4GeometryShaderDecomposer::CreateCopyShader(CShaderInstructionList*,
                                                       CGen4LIRInstructionList* list)
{
    RETVAL result = StreamOutputBufferWrite(0, 0, false, false, true, list);
    if (!Succeeded(result))
    {
        return result;
    }
    // The old primitive information is masked out before the new bits are set, so no earlier type
    // or flag survives. Start and end are set together, which makes this single write a complete
    // primitive.
    m_PrimitiveInfo = (m_PrimitiveInfo & ~kPrimitiveInfoMask) | kPrimEnd | kPrimStart |
                      (1u << kPrimitiveTypeShift);
    result = WriteUrbPrimitiveInfo(list);
    if (!Succeeded(result))
    {
        return result;
    }
    // Only the low four flag bits are replaced; higher ones keep their value. This must precede
    // UrbWrite, which is the last step of the sequence.
    m_UrbWriteFlags = (m_UrbWriteFlags & ~0xFu) | kUrbComplete | kUrbUsed | kUrbEndOfThread;
    return UrbWrite(true, list);
}

// ----- the flow-control mirror -----

namespace
{
// One instruction's step of the flow-control mirror; savedIfDepth is the if depth of the copy
// taken at the last emit or cut (an else at or above it is seen).
void DecodeFlow(const CShaderInstruction& instruction, unsigned int savedIfDepth,
                unsigned int& ifDepth, unsigned int& loopDepth, bool& breakSeen, bool& callSeen,
                bool& continueSeen, bool& inSubroutine, bool& elseSeen)
{
    // Works only on the references it is given, so the same step can advance the live state or a
    // scratch copy. Opcodes not listed, emits and cuts among them, change nothing.
    switch (OpcodeOf(instruction))
    {
    case 78:
    case 79:
    case 80:
    case 81:
        ++ifDepth;
        break;
    case 82:
        // With the last emit at if depth 1, an else met at depth 1 belongs to the if around that
        // emit and is recorded. The else of an if opened later sits at depth 2 and is ignored,
        // because both of its arms come after the emit.
        if (ifDepth <= savedIfDepth)
        {
            elseSeen = true;
        }
        break;
    case 83:
        // An unbalanced end never wraps the depth round.
        if (ifDepth > 0)
        {
            --ifDepth;
        }
        break;
    case 84:
    case 100:
    case 102:
    case 104:
        ++loopDepth;
        break;
    case 85:
    case 101:
    case 103:
    case 105:
        if (loopDepth > 0)
        {
            --loopDepth;
        }
        // A break or continue reaches no further than the end of its loop, so both marks are
        // dropped when a loop closes.
        breakSeen = false;
        continueSeen = false;
        break;
    case 86:
    case 87:
        continueSeen = true;
        break;
    case 88:
    case 89:
    case 90:
        breakSeen = true;
        break;
    case 91:
    case 92:
        // No case here clears this mark or elseSeen. They stay set until a caller resets them.
        callSeen = true;
        break;
    case 93:
        inSubroutine = true;
        break;
    case 94:
    case 95:
        inSubroutine = false;
        break;
    default:
        break;
    }
}
} // namespace

void CGen4GeometryShaderDecomposer::FlowControlDecode(const CShaderInstruction& instruction,
                                                      unsigned int& ifDepth,
                                                      unsigned int& loopDepth, bool& breakSeen,
                                                      bool& callSeen, bool& continueSeen,
                                                      bool& inSubroutine, bool& elseSeen) const
{
    // The reference depth for an else is the saved one, so the result depends on m_Saved being
    // refreshed after each emit or cut.
    DecodeFlow(instruction, m_Saved.ifDepth, ifDepth, loopDepth, breakSeen, callSeen, continueSeen,
               inSubroutine, elseSeen);
}

// True as soon as one emit or cut sits in an open if or loop, follows a break, continue or call,
// or lies in a subroutine. An if that closes before the first emit brings the depth from 1 back to
// 0 and does not count, so such a shader keeps the static path.
bool CGen4GeometryShaderDecomposer::DetermineHasFlowControl(CShaderInstructionList* instructions)
{
    if (m_pGeometryShader == nullptr || !m_pGeometryShader->HasFlowControl())
    {
        return false;
    }
    // The scan advances a copy, because m_Live must still describe the start of the function when
    // the body is decomposed afterwards.
    SFlowState copy = m_Live;
    copy.callSeen = false;
    copy.elseSeen = false;
    const unsigned int count = CountOf(instructions);
    for (unsigned int i = 0; i < count; ++i)
    {
        CShaderInstruction in;
        if (!Succeeded(instructions->GetInstruction(i, in)))
        {
            // An unreadable instruction ends the scan with the answer false; no error is passed on
            // to the caller.
            break;
        }
        if (IsEmitOrCut(OpcodeOf(in)))
        {
            if (copy.loopDepth != 0 || copy.ifDepth != 0 || copy.continueSeen || copy.breakSeen ||
                copy.inSubroutine || copy.callSeen)
            {
                return true;
            }
            continue;
        }
        FlowControlDecode(in, copy.ifDepth, copy.loopDepth, copy.breakSeen, copy.callSeen,
                          copy.continueSeen, copy.inSubroutine, copy.elseSeen);
    }
    return false;
}

// Needs only the shader and no decomposer state. Its test must stay in step with the one in
// DetermineHasFlowControl: a condition changed in one scan alone would make the two answers
// differ.
bool CGen5_75GeometryShaderDecomposer::AddressesBufferedVerticesAtRunTime(
    const CGeometryShader* shader)
{
    if (shader == nullptr)
    {
        return false;
    }
    // Initialize sets the flag for more than one function; DecomposeFunction, for the main
    // function, when the mirror finds an emit or cut under flow control (the same scan as
    // DetermineHasFlowControl's, from the cleared state).
    if (shader->GetFunctionCount() > 1)
    {
        return true;
    }
    if (!shader->HasFlowControl())
    {
        return false;
    }
    const CShaderFunction* main = shader->GetMainFunction();
    // A shader without a main function object is scanned through its own instruction list.
    CShaderInstructionList* instructions =
        main != nullptr ? main->GetInstructionList() : shader->GetInstructionList();
    SFlowState state;
    const unsigned int count = CountOf(instructions);
    for (unsigned int i = 0; i < count; ++i)
    {
        CShaderInstruction in;
        if (!Succeeded(instructions->GetInstruction(i, in)))
        {
            break;
        }
        if (IsEmitOrCut(OpcodeOf(in)))
        {
            if (state.loopDepth != 0 || state.ifDepth != 0 || state.continueSeen ||
                state.breakSeen || state.inSubroutine || state.callSeen)
            {
                return true;
            }
            continue;
        }
        // The saved if depth of 0 influences elseSeen alone, which the test above does not read,
        // so it cannot alter the answer.
        DecodeFlow(in, 0, state.ifDepth, state.loopDepth, state.breakSeen, state.callSeen,
                   state.continueSeen, state.inSubroutine, state.elseSeen);
    }
    return false;
}

// ----- the static primitive count -----

RETVAL CGen4GeometryShaderDecomposer::CalculateNumPrimitives(CShaderInstructionList* instructions)
{
    m_NumPrimitives = 0;
    const unsigned int maxVertices = MaxOutputVertexCount();
    const unsigned int v = m_VerticesPerPrimitive;
    // Too few vertices for one primitive is a success with a count of 0. The v == 0 test also
    // protects the divisions below.
    if (maxVertices == 0 || maxVertices < v || v == 0)
    {
        return 1;
    }
    const bool strip = IsStripTopology(OutputTopology());
    CLabelStack open;
    // Vertices emitted since the last cut.
    unsigned int pending = 0;
    RETVAL result = 1;
    bool aborted = false;
    const unsigned int count = CountOf(instructions);
    for (unsigned int i = 0; i < count && !aborted; ++i)
    {
        CShaderInstruction in;
        result = instructions->GetInstruction(i, in);
        if (!Succeeded(result))
        {
            break;
        }
        const unsigned int op = OpcodeOf(in);
        const unsigned int top = open.IsEmpty() ? 0 : open.Top();
        switch (op)
        {
        case 78:
        case 79:
        case 80:
        case 81:
        case 84:
        case 96:
        case 100:
        case 102:
        case 104:
            if (!open.Push(op))
            {
                result = 8;
                aborted = true;
            }
            break;
        case 83:
            // An end pops only an opener of its own kind; a mismatched end is ignored, and the
            // opener it leaves behind makes the count fail after the loop.
            if (top >= 78 && top <= 81)
            {
                open.Pop();
            }
            break;
        case 85:
        case 99:
        case 101:
        case 103:
        case 105:
            // Pairs each end with its opener: 85 with 84, 99 with 96, and 101, 103 and 105 with
            // the opcode just below, for example 103 with 102.
            if (!open.IsEmpty() && top == (op == 85 ? 84u : op == 99 ? 96u : op - 1))
            {
                open.Pop();
            }
            break;
        case 134:
        case 135:
        case 136:
            if (!open.IsEmpty())
            {
                // An emit or cut inside an open construct cannot be counted statically.
                m_NumPrimitives = 0;
                result = kUnsupported;
                aborted = true;
                break;
            }
            if (op != 134)
            {
                ++pending;
                // In a strip, each vertex from the v-th on completes one more primitive: with v =
                // 3, five vertices count at the third, fourth and fifth, giving 3.
                if (strip && pending >= v)
                {
                    ++m_NumPrimitives;
                }
            }
            if (op != 135)
            {
                if (!strip)
                {
                    // Separate primitives are counted when the run ends, and the remainder is
                    // dropped: 7 vertices with v = 3 give 2.
                    m_NumPrimitives += pending / v;
                }
                pending = 0;
            }
            break;
        default:
            break;
        }
    }
    if (!aborted && !strip)
    {
        // Covers a final run with no cut after it. Strips were already counted vertex by vertex.
        m_NumPrimitives += pending / v;
    }
    if (!open.IsEmpty())
    {
        while (!open.IsEmpty())
        {
            open.Pop();
        }
        // A construct still open makes the count unsupported even if every instruction was read.
        // Only the 8 of a failed push is kept.
        if (result != 8)
        {
            result = kUnsupported;
        }
    }
    return result;
}

// ----- the routing of instructions -----

RETVAL CGen4GeometryShaderDecomposer::Decompose(unsigned int index,
                                                CShaderInstructionList* instructions,
                                                CGen4LIRInstructionList* list)
{
    if (m_pChannelParallelDecomposer == nullptr || index >= CountOf(instructions))
    {
        return kUnsupported;
    }
    CShaderInstruction instruction;
    RETVAL result = instructions->GetInstruction(index, instruction);
    const unsigned int op = OpcodeOf(instruction);
    if (Succeeded(result))
    {
        if (!IsEmitOrCut(op))
        {
            result = m_pChannelParallelDecomposer->Decompose(index, instructions, list);
            if (Succeeded(result))
            {
                // The mirror moves only after the instruction was decomposed successfully, so at
                // an emit m_Live describes exactly the instructions before it.
                FlowControlDecode(instruction, m_Live.ifDepth, m_Live.loopDepth, m_Live.breakSeen,
                                  m_Live.callSeen, m_Live.continueSeen, m_Live.inSubroutine,
                                  m_Live.elseSeen);
            }
            return result;
        }
        result = DecomposeEmitOrCut(index, instruction, instructions, list);
    }
    // The reset has to follow DecomposeEmitOrCut, which still reads the length of the strip being
    // ended.
    if (op == 134 || op == 136)
    {
        m_StripVertexCount = 0;
    }
    return result;
}

// Looks ahead for the next emit or cut on the same branch and turns the answer into two flags for
// the emit: a cut follows, or another vertex follows. Both flags clear selects the last-vertex
// form. The flags are then corrected for the vertex limit, the instruction is written, and the
// state is saved for the next call.
RETVAL CGen4GeometryShaderDecomposer::DecomposeEmitOrCut(unsigned int index,
                                                         const CShaderInstruction& instruction,
                                                         CShaderInstructionList* instructions,
                                                         CGen4LIRInstructionList* list)
{
    const unsigned int op = OpcodeOf(instruction);
    const unsigned int count = CountOf(instructions);
    const unsigned int v = m_VerticesPerPrimitive;
    const unsigned int maxVertices = MaxOutputVertexCount();
    if (!m_HasFlowControl && (op == 135 || op == 136) && m_EmittedVertexCount >= maxVertices)
    {
        // Without flow control the emit that reaches the maximum vertex count writes the last
        // vertex of the thread (and, with rasterization, ends the thread there): an emit past
        // the maximum is dropped, where its last-vertex form would end the thread once more.
        return 1;
    }

    // Scan on with copies of the live mirror until an emit or cut of this branch answers.
    SFlowState copy = m_Live;
    bool cutFollows = false;
    bool emitFollows = false;
    bool ifClosed = false;
    bool loopClosed = false;
    RETVAL read = 1;
    bool scanned = false;
    unsigned int lastOpcode = 0;
    unsigned int next = index + 1;
    while (next < count)
    {
        CShaderInstruction later;
        read = instructions->GetInstruction(next, later);
        ++next;
        scanned = true;
        // Tested before the new instruction is decoded, so it sees a loop opened by the ones
        // before it. The raised check holds for the instruction written below and is replaced once
        // that succeeds.
        if (m_Saved.loopDepth < copy.loopDepth)
        {
            m_PendingCheck = true;
        }
        if (!Succeeded(read))
        {
            emitFollows = false;
            break;
        }
        lastOpcode = OpcodeOf(later);
        // Take emit A, emit B, else, emit C, endif, cut, all inside one if. For B the saved depth
        // is 1, so the else is recorded and C, in the other arm, is passed over. The endif drops
        // the copy to depth 0, ifClosed is set, and the cut answers.
        const bool sameBranch = !copy.elseSeen || ifClosed;
        if (lastOpcode == 135 || lastOpcode == 136)
        {
            // Opcode 136 counts as a following emit, since its vertex comes before its cut.
            if (sameBranch)
            {
                emitFollows = true;
            }
        }
        else if (lastOpcode == 134)
        {
            if (sameBranch)
            {
                cutFollows = true;
                emitFollows = false;
            }
        }
        else
        {
            FlowControlDecode(later, copy.ifDepth, copy.loopDepth, copy.breakSeen, copy.callSeen,
                              copy.continueSeen, copy.inSubroutine, copy.elseSeen);
        }
        // The copy falling below the live depth means that the construct around this emit has
        // ended, not merely one opened after it.
        if (m_Live.loopDepth > copy.loopDepth)
        {
            loopClosed = true;
        }
        if (m_Live.ifDepth > copy.ifDepth)
        {
            ifClosed = true;
        }
        if (cutFollows || emitFollows)
        {
            break;
        }
    }
    if (op == 135 && !cutFollows && !emitFollows)
    {
        // The last emit of a list ends its primitive.
        cutFollows = OutputTopology() != 0;
    }
    if (Succeeded(read) && (cutFollows || emitFollows))
    {
        // Between this emit and the answer the path crosses a branch, loop, call or subroutine, so
        // what follows in the list need not follow at run time. Completion is then deferred to the
        // next emit or cut. With one vertex per primitive there is nothing to defer.
        const bool crossed = m_Live.ifDepth < copy.ifDepth || m_Saved.loopDepth != copy.loopDepth ||
                             m_Saved.continueSeen != copy.continueSeen ||
                             m_Saved.breakSeen != copy.breakSeen || ifClosed || loopClosed ||
                             copy.callSeen || copy.inSubroutine || copy.elseSeen;
        if (crossed && v > 1)
        {
            m_DeferredCompletion = true;
        }
    }
    if (cutFollows && !m_HasFlowControl && (!scanned || lastOpcode != 136))
    {
        // A cut with no vertex after it ends nothing.
        bool more = false;
        // Starts just past the cut that answered the scan. If the list holds no further emit or
        // cut, both flags end up clear and the emit takes its last-vertex form.
        for (unsigned int j = next; j < count && !more; ++j)
        {
            CShaderInstruction later;
            if (!Succeeded(instructions->GetInstruction(j, later)))
            {
                break;
            }
            more = IsEmitOrCut(OpcodeOf(later));
        }
        if (!more)
        {
            cutFollows = false;
        }
    }
    if (!m_HasFlowControl && (op == 135 || op == 136))
    {
        const unsigned int e = m_EmittedVertexCount;
        const unsigned int s = m_StripVertexCount;
        // The last vertex the shader may emit, or one past the last whole primitive, ends it.
        if (uint64_t(e) + 1 >= maxVertices ||
            (s < v && maxVertices - (v != 0 ? maxVertices % v : 0) < e))
        {
            cutFollows = false;
            emitFollows = false;
        }
    }
    // A failed look-ahead returns before anything is written and before the saved state is
    // refreshed.
    if (!Succeeded(read))
    {
        return read;
    }
    RETVAL result = 1;
    if (op == 135)
    {
        result = DecomposeEmitInstruction(cutFollows, emitFollows, instruction, list);
    }
    else if (op == 136)
    {
        // With flow control the end cannot be known here, so the emit is always followed by its
        // cut. Without it, an emit-and-cut that nothing follows becomes a plain last-vertex emit
        // and writes no cut.
        if (m_HasFlowControl || cutFollows || emitFollows)
        {
            result = DecomposeEmitInstruction(true, false, instruction, list);
            if (Succeeded(result))
            {
                result = DecomposeCutInstruction(instruction, list);
            }
        }
        else
        {
            result = DecomposeEmitInstruction(false, false, instruction, list);
        }
    }
    else
    {
        result = DecomposeCutInstruction(instruction, list);
    }
    if (Succeeded(result))
    {
        // The deferral is handed to the next emit or cut as its pending check and then cleared, so
        // the order of these two lines matters.
        m_PendingCheck = m_DeferredCompletion;
        m_DeferredCompletion = false;
        // This snapshot is what the next look-ahead compares with, and its if depth decides which
        // else is recorded. A failed instruction leaves the old one in place.
        m_Saved.ifDepth = m_Live.ifDepth;
        m_Saved.loopDepth = m_Live.loopDepth;
        m_Saved.breakSeen = m_Live.breakSeen;
        m_Saved.continueSeen = m_Live.continueSeen;
        m_Saved.callSeen = m_Live.callSeen;
        m_Saved.inSubroutine = m_Live.inSubroutine;
        // An else matters only relative to the last emit or cut, so the mark starts afresh here.
        // The other live marks describe the position in the code and carry on.
        m_Live.elseSeen = false;
    }
    return result;
}

// The route without look-ahead: each instruction is translated on its own, m_Live is not advanced,
// and an emit passes no knowledge of what follows it.
RETVAL CGen5_75GeometryShaderDecomposer::Decompose(unsigned int index,
                                                   CShaderInstructionList* instructions,
                                                   CGen4LIRInstructionList* list)
{
    if (m_pChannelParallelDecomposer == nullptr || index >= CountOf(instructions))
    {
        return kUnsupported;
    }
    CShaderInstruction instruction;
    RETVAL result = instructions->GetInstruction(index, instruction);
    const unsigned int op = OpcodeOf(instruction);
    if (Succeeded(result))
    {
        switch (op)
        {
        case 135:
            result = DecomposeEmitInstruction(false, false, instruction, list);
            break;
        case 136:
            // The vertex goes out before the cut, and a failed emit suppresses the cut.
            result = DecomposeEmitInstruction(true, false, instruction, list);
            if (Succeeded(result))
            {
                result = DecomposeCutInstruction(instruction, list);
            }
            break;
        case 134:
            result = DecomposeCutInstruction(instruction, list);
            break;
        default:
            result = m_pChannelParallelDecomposer->Decompose(index, instructions, list);
            break;
        }
    }
    // Done after the switch, so the emit and cut code still sees the old strip length.
    if (op == 134 || op == 136)
    {
        m_StripVertexCount = 0;
    }
    return result;
}
} // namespace GHAL3D
