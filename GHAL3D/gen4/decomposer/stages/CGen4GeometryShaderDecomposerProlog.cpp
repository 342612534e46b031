// CGen4GeometryShaderDecomposerProlog.cpp: the first LIR of a geometry kernel's main function.
// It clears the outputs (an output the shader never writes reaches the URB as zeros), writes
// the primitive ID, builds the URB message header from the thread payload, copies indexed input
// registers into scratch, reads the streamed-vertex-buffer indices, clears the vertex header,
// sets up the run-time control word when emits happen under flow control, writes the primitive
// info, clears the buffered stream-output copies and sets up the call stack.
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryLIRSequence.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFunctionInstruction.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CStreamOutput.h"

#include <vector>

namespace GHAL3D
{
namespace
{
using geometry::CSequence;
using geometry::Succeeded;

constexpr RETVAL kUnsupported = 2;
constexpr RETVAL kOutOfMemory = 8;
constexpr unsigned int kRunTimeExecutionSize = 4;
constexpr unsigned int kWriteMaskZ = 0x4;
constexpr unsigned int kWriteMaskW = 0x8;
constexpr unsigned int kNoStreamOutputRegister = 0xFFFFFFFFu;

// Vertices of one input primitive; 0 for an input primitive the kernel cannot read.
unsigned int InputVertices(unsigned int primitive)
{
    static const unsigned int kVertices[] = {1, 2, 3, 4, 6, 4, 3};
    return primitive < sizeof(kVertices) / sizeof(kVertices[0]) ? kVertices[primitive] : 0;
}
} // namespace

RETVAL CGen4GeometryShaderDecomposer::AddProlog(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* table = GeometrySymbolTable();
    if (list == nullptr || table == nullptr)
    {
        return kUnsupported;
    }
    const CGen4GeometryShaderSymbolTable& t = *table;
    const CGeometryShader* shader = GeometryShader();
    const CShaderOutputDecl* outputs =
        shader != nullptr ? shader->GetOutputRegisterDeclarations() : nullptr;
    const bool haveOutputs = outputs != nullptr && outputs->GetCount() != 0;
    CSequence s(Platform(), kRunTimeExecutionSize, t, list);

    // 1-2. D(0, 0) <- (0, 0, 0, 0), then every declared output from it.
    CGen4CPALUInstruction* zero = s.Alu(GEN4_CPIL_OPCODE_VFMOV_I);
    if (zero != nullptr)
    {
        zero->SetRegDestination(0, 0, t.D(0, 0));
        zero->SetImmSourceValue(0, 0u);
    }
    s.Append(zero);
    for (unsigned int i = 0; haveOutputs && i <= outputs->GetMaxNumber() && s.Ok(); ++i)
    {
        if (outputs->IsDeclared(i))
        {
            s.Copy(t.Output(i), t.D(0, 0));
        }
    }
    // 3. The primitive ID.
    if (s.Ok() && shader != nullptr &&
        (shader->DeclaresInputPrimitiveId() || GetPassThroughPrimitiveId()))
    {
        s.Set(OutputPrimitiveID(list));
    }
    // 4. The URB message header: a copy of the thread payload's first register, whole.
    if (s.Ok())
    {
        CGen4CommonDataMovementInstruction* copy = nullptr;
        s.Set(CGen4CommonDataMovementInstruction::Create(Platform(), GEN4_COMMONIL_OPCODE_COPYREG,
                                                         8, 2, copy));
        if (copy != nullptr)
        {
            copy->SetRegDestination(0, 0, t.URBMessageHeader());
            copy->SetRegDestination(0, 1, t.URBMessageHeader() + 1);
            copy->SetRegSource(0, 0, t.PayloadR0());
            copy->SetRegSource(0, 1, t.PayloadR0() + 1);
            copy->GetFlags().SetNoMask(true);
            s.Append(copy);
        }
    }
    // 5. The payload's channel z cleared.
    CGen4GSALUInstruction* clear = s.Gs(GEN4_GSIL_MOV_IMM, kRunTimeExecutionSize, 2);
    if (clear != nullptr)
    {
        clear->SetRegDestination(0, 0, t.PayloadR0());
        clear->SetRegDestination(0, 1, t.PayloadR0() + 1);
        clear->SetRegDestinationWriteMask(0, SShaderWriteMask(kWriteMaskZ));
        clear->SetImmSourceValue(0, 0u);
    }
    s.Append(clear);
    // 6. Indexed inputs into scratch, vertex by vertex (offset = the register's place in the
    // input table).
    const CShaderInputDecl* inputs =
        shader != nullptr ? shader->GetInputRegisterDeclarations() : nullptr;
    const bool indirect = shader != nullptr && shader->UsesIndirectVertexIndexing();
    if (s.Ok() && inputs != nullptr && (inputs->HasIndexing() || indirect))
    {
        const unsigned int vertices =
            InputVertices(static_cast<unsigned int>(shader->GetInputPrimitive()));
        if (vertices == 0)
        {
            return kUnsupported;
        }
        const unsigned int rows = inputs->GetCount() != 0 ? inputs->GetMaxNumber() + 1 : 0;
        for (unsigned int v = 0; v < vertices && s.Ok(); ++v)
        {
            for (unsigned int r = 0; r < rows && s.Ok(); ++r)
            {
                if (!indirect && !inputs->IsIndexed(r))
                {
                    continue;
                }
                const unsigned int k = v * rows + r;
                CGen4CommonDataMovementInstruction* write = nullptr;
                s.Set(CGen4CommonDataMovementInstruction::Create(
                    Platform(), GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I, kRunTimeExecutionSize,
                    1, write));
                if (write != nullptr)
                {
                    for (unsigned int j = 0; j < 2 && j < write->GetSourceRegSize(0); ++j)
                    {
                        write->SetRegSource(0, j, t.PayloadR0() + j);
                    }
                    write->SetRegSource(1, 0, t.Input(k));
                    write->SetImmSourceValue(0, k);
                    s.Append(write);
                }
            }
        }
    }
    // 7. The streamed-vertex-buffer indices.
    if (s.Ok() && GetStreamOutput() != nullptr)
    {
        s.Set(ReadSVBI(list));
    }
    // 8-9. The vertex header starts at 0.
    for (unsigned int header : {t.VertexURBHeaderLO(), t.VertexURBHeaderHI()})
    {
        CGen4CPALUInstruction* move = s.Alu(GEN4_CPIL_OPCODE_MOV_I);
        if (move != nullptr)
        {
            move->SetRegDestination(0, 0, header);
            move->SetImmSourceValue(0, 0u);
        }
        s.Append(move);
    }
    if (s.Ok())
    {
        s.Set(Initialize4DNDCSpacePosition(list));
    }
    // 10. The run-time control word: no flags, PrimStart, the primitive type, and no vertex
    // awaiting completion.
    if (s.Ok() && HasFlowControl())
    {
        CGen4CPALUInstruction* control = s.Alu(GEN4_CPIL_OPCODE_MOV_I);
        if (control != nullptr)
        {
            control->SetRegDestination(0, 0, t.Control());
            control->SetImmSourceValue(0, 0u);
        }
        s.Append(control);
        if (s.Ok())
        {
            s.Set(SetPrimEnd(false, list));
        }
        if (s.Ok())
        {
            s.Set(SetPrimStart(true, list));
        }
        if (s.Ok())
        {
            s.Set(SetPrimType((GetPrimitiveInfo() >> kPrimitiveTypeShift) & 0x1F, list));
        }
        CGen4CPALUInstruction* none = s.Alu(GEN4_CPIL_OPCODE_MOV_I);
        if (none != nullptr)
        {
            none->SetRegDestination(0, 0, t.Control());
            none->SetRegDestinationWriteMask(0, SShaderWriteMask(kWriteMaskW));
            none->SetImmSourceValue(0, 1u);
        }
        s.Append(none);
    }
    // 11. The primitive info.
    if (s.Ok())
    {
        s.Set(WriteUrbPrimitiveInfo(list));
    }
    // 12. The three buffered copies of every streamed output start at 0, each register once.
    const CStreamOutput* so = GetStreamOutput();
    if (s.Ok() && so != nullptr)
    {
        std::vector<unsigned int> registers;
        try
        {
            for (unsigned int e = 0; e < so->GetNumEntries(); ++e)
            {
                const SStreamOutputDeclaration* d = so->GetStreamOutputDeclaration(e);
                if (d == nullptr || d->m_register == kNoStreamOutputRegister || !haveOutputs ||
                    !outputs->IsDeclared(d->m_register))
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
        for (unsigned int j = 0; j < 3 && s.Ok(); ++j)
        {
            for (unsigned int r : registers)
            {
                // Past the buffered table every entry is register 0, the thread header.
                if (r >= t.GetNumBufferedOutputRegistersAndHeader())
                {
                    return kUnsupported;
                }
                CGen4CPALUInstruction* z = s.Alu(GEN4_CPIL_OPCODE_VFMOV_I);
                if (z != nullptr)
                {
                    z->SetRegDestination(0, 0, t.BufferedVertices(j, r));
                    z->SetImmSourceValue(0, 0u);
                }
                s.Append(z);
            }
        }
    }
    // 13. The call stack.
    if (s.Ok() && t.GetIPStackSize() != 0)
    {
        CGen4LIRFunctionInstruction* stack = nullptr;
        s.Set(CGen4CommonFunctionInstruction::Create(Platform(), GEN4_COMMONIL_OPCODE_SETIPSTACK,
                                                     GetExecutionSize(), 1, 0, stack));
        if (stack != nullptr)
        {
            stack->SetRegSource(0, 0, t.GetIPStackLocation());
            stack->SetImmSourceValue(0, t.GetIPStackLocation());
            s.Append(stack);
        }
    }
    return s.Result();
}
} // namespace GHAL3D
