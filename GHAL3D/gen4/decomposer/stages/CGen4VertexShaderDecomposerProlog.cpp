// CGen4VertexShaderDecomposerProlog.cpp: the vertex kernel's prolog (initial values of the
// temporaries and outputs, the scratch mirror of indexed inputs, the call stack), the loads of
// input and output registers into staging registers and the stores back, and the default-depth
// replacement of the position and of the delivered header.
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4VertexShaderEmit.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFunctionInstruction.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CVertexShader.h"

namespace GHAL3D
{
using namespace vertexemit;

// Emits the instructions that start a vertex kernel and that move shader registers through staging
// registers. Loads land in S(s, 0) and stores take their value from D(d, 0), so a modification
// loads into S, works there, copies to D and stores. The prolog builds the initial value once in
// D(0, 0) and fans it out from there, which works only while nothing else writes D(0, 0). An
// indexed register has a scratch copy beside its register, and a store updates both. A RETVAL with
// its low bit set means success, and emission stops at the first failure.
RETVAL CGen4VertexShaderDecomposer::Copy(CGen4LIRInstructionList* list, unsigned int destination,
                                         unsigned int source)
{
    return EmitData(list, GEN4_COMMONIL_OPCODE_COPYREG,
                    [&](CGen4CommonDataMovementInstruction& in)
                    {
                        in.SetRegDestination(0, 0, destination);
                        in.SetRegSource(0, 0, source);
                    });
}

// Overwrites S(1, 0), so a caller that has staged a value must hold it in another row, as
// DefaultDepth does with the position in S(0, 0). Both callers read only z of the result.
RETVAL CGen4VertexShaderDecomposer::ReplicatePointWidthConstants(CGen4LIRInstructionList* list)
{
    const CGen4VertexShaderSymbolTable& t = *m_pVertexSymbolTable;
    return EmitData(list, GEN4_COMMONIL_OPCODE_REPLICATEVECTOR,
                    [&](CGen4CommonDataMovementInstruction& in)
                    {
                        in.SetRegDestination(0, 0, t.S(1, 0));
                        in.SetRegSource(0, 0, t.PointWidthConstants());
                    });
}

RETVAL CGen4VertexShaderDecomposer::AddProlog(CGen4LIRInstructionList* list)
{
    // The shader pointer is not part of this test: without a shader the declaration lists stay
    // null, and only the immediate and, if its size is not zero, the call stack setup are emitted.
    if (list == nullptr || m_pVertexSymbolTable == nullptr ||
        m_pChannelParallelDecomposer == nullptr)
    {
        return kUnsupported;
    }
    const CGen4VertexShaderSymbolTable& t = *m_pVertexSymbolTable;
    const CVertexShader* shader = m_pVertexShader;
    const CShaderDecl* temporaries =
        shader != nullptr ? shader->GetTemporaryRegisterDeclarations() : nullptr;
    const CShaderOutputDecl* outputs =
        shader != nullptr ? shader->GetOutputRegisterDeclarations() : nullptr;
    // A declared register the table has no entry for would be named register 0, the header of
    // every message: refused before anything is emitted.
    if ((temporaries != nullptr && temporaries->GetCount() != 0 &&
         temporaries->GetMaxNumber() >= t.GetNumTemporaries()) ||
        (outputs != nullptr && outputs->GetCount() != 0 &&
         outputs->GetMaxNumber() >= t.GetNumOutputs()))
    {
        // The table needs one entry more than the highest register number: a maximum of 7 passes
        // with 8 entries and is refused with 7. GetCount is tested first, since the maximum of an
        // empty declaration names no register.
        return kUnsupported;
    }
    // 1, 2. (0, 0, 0, 1) as one packed vector immediate into D(0, 0).
    unsigned int word = kInitialValueWord;
    m_pChannelParallelDecomposer->MakeRestrictedVec4f(0.0f, 0.0f, 0.0f, 1.0f, word);
    RETVAL result = EmitALU(list, GEN4_CPIL_OPCODE_VFMOV_I, false,
                            [&](CGen4CPALUInstruction& in)
                            {
                                in.SetRegDestination(0, 0, t.D(0, 0));
                                in.SetImmSourceValue(0, word);
                            });
    // 3. Every declared temporary.
    if (temporaries != nullptr && temporaries->GetCount() != 0)
    {
        // The bound is inclusive and declarations may have gaps: with only 0 and 3 declared the
        // loop visits 0 to 3 and emits two copies. A failure also skips the later steps, which
        // test the same result.
        for (unsigned int i = 0; i <= temporaries->GetMaxNumber() && !Failed(result); ++i)
        {
            if (temporaries->IsDeclared(i))
            {
                result = Copy(list, t.Temporary(i), t.D(0, 0));
            }
        }
    }
    // 4. Every declared output. An indexed output lives in scratch, where the shader's partial
    // writes and the epilog read it: its scratch copy gets the initial value too, so that
    // neither reads scratch nothing wrote.
    if (outputs != nullptr && outputs->GetCount() != 0)
    {
        for (unsigned int i = 0; i <= outputs->GetMaxNumber() && !Failed(result); ++i)
        {
            if (!outputs->IsDeclared(i))
            {
                continue;
            }
            // Row 0 is the D(0, 0) filled above. StoreRegister writes the register and, for an
            // indexed output, the scratch copy too, and it leaves D(0, 0) unchanged for the next
            // output.
            result = StoreRegister(list, 0, SHADER_REGISTER_FILE_OUTPUT, i);
            if (!Failed(result) && IsOutputRegisterIndexed(i))
            {
                // StoreRegister does not record the scratch write it emits, so it is recorded
                // here, after success and only for an indexed output. LoadRegister passes the
                // number of writes to each scratch read it emits.
                AddOutputScratchSpaceWrite();
            }
        }
    }
    // 5. The indexed inputs into their scratch copies (offset = register number).
    const CShaderInputDecl* inputs =
        shader != nullptr ? shader->GetInputRegisterDeclarations() : nullptr;
    if (inputs != nullptr && inputs->HasIndexing() && inputs->GetCount() != 0)
    {
        for (unsigned int i = 0; i <= inputs->GetMaxNumber() && !Failed(result); ++i)
        {
            if (!inputs->IsIndexed(i))
            {
                continue;
            }
            // StoreRegister uses the same offset for an indexed input, so a later store replaces
            // this very copy: input 5 is at offset 5 in both. Outputs sit at
            // GetOutputScratchBase() plus their number instead.
            result = EmitData(list, GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I,
                              [&](CGen4CommonDataMovementInstruction& in)
                              {
                                  in.SetRegSource(0, 0, t.PayloadR0());
                                  in.SetRegSource(1, 0, t.Input(i));
                                  in.SetImmSourceValue(0, i);
                              });
        }
    }
    // 6. The call stack.
    if (!Failed(result) && t.GetIPStackSize() != 0)
    {
        result = Emit<CGen4LIRFunctionInstruction>(
            list,
            [&](CGen4LIRFunctionInstruction*& out)
            {
                return CGen4CommonFunctionInstruction::Create(
                    Platform(), GEN4_COMMONIL_OPCODE_SETIPSTACK, GetExecutionSize(), 1, 0, out);
            },
            [&](CGen4LIRFunctionInstruction& in)
            {
                in.SetRegSource(0, 0, t.GetIPStackLocation());
                in.SetImmSourceValue(0, t.GetIPStackLocation());
            });
    }
    return result;
}

// Stages one register in S(s, 0), where the caller can change it without touching the register
// itself. An input is read from its register even when it is indexed, because StoreRegister keeps
// that register current; an indexed output is read from scratch, because partial writes go there.
RETVAL CGen4VertexShaderDecomposer::LoadRegister(CGen4LIRInstructionList* list,
                                                 SHADER_REGISTER_FILE file, unsigned int reg,
                                                 unsigned int s)
{
    if (list == nullptr || m_pVertexSymbolTable == nullptr ||
        (file != SHADER_REGISTER_FILE_INPUT && file != SHADER_REGISTER_FILE_OUTPUT))
    {
        return kUnsupported;
    }
    const CGen4VertexShaderSymbolTable& t = *m_pVertexSymbolTable;
    // Past the staging rows S(s, 0) names register 0, the header of every URB and scratch
    // message: never write there.
    if (s >= t.GetNumCPScratchSources())
    {
        return kUnsupported;
    }
    if (file == SHADER_REGISTER_FILE_INPUT)
    {
        return Copy(list, t.S(s, 0), t.Input(reg));
    }
    if (!IsOutputRegisterIndexed(reg))
    {
        return Copy(list, t.S(s, 0), t.Output(reg));
    }
    // The number is taken at the time of emission, so the read carries the writes recorded up to
    // this point and none recorded later.
    const unsigned int writes = GetNumOutputScratchSpaceWrites();
    return EmitData(list, GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG_I,
                    [&](CGen4CommonDataMovementInstruction& in)
                    {
                        in.SetRegDestination(0, 0, t.S(s, 0));
                        in.SetRegSource(0, 0, t.PayloadR0());
                        in.SetImmSourceValue(0, t.GetOutputScratchBase() + reg);
                        in.SetNumOutputScratchSpaceWrites(writes);
                    });
}

RETVAL CGen4VertexShaderDecomposer::StoreRegister(CGen4LIRInstructionList* list, unsigned int d,
                                                  SHADER_REGISTER_FILE file, unsigned int reg)
{
    if (list == nullptr || m_pVertexSymbolTable == nullptr ||
        (file != SHADER_REGISTER_FILE_INPUT && file != SHADER_REGISTER_FILE_OUTPUT))
    {
        return kUnsupported;
    }
    const CGen4VertexShaderSymbolTable& t = *m_pVertexSymbolTable;
    const bool input = file == SHADER_REGISTER_FILE_INPUT;
    // Past the table the register would be register 0, the thread header: never stored to.
    if (reg >= (input ? t.GetNumInputs() : t.GetNumOutputs()))
    {
        return kUnsupported;
    }
    bool indexed = false;
    unsigned int offset = reg;
    if (m_pVertexShader != nullptr)
    {
        if (input)
        {
            const CShaderInputDecl* inputs = m_pVertexShader->GetInputRegisterDeclarations();
            indexed = inputs != nullptr && inputs->IsIndexed(reg);
        }
        else
        {
            indexed = IsOutputRegisterIndexed(reg);
            offset = t.GetOutputScratchBase() + reg;
        }
    }
    // The register is written in every case. The scratch write follows only when this copy
    // succeeded, and it takes the value from D(d, 0) rather than from the register just written.
    RETVAL result = Copy(list, input ? t.Input(reg) : t.Output(reg), t.D(d, 0));
    if (!Failed(result) && indexed)
    {
        result = EmitData(list, GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I,
                          [&](CGen4CommonDataMovementInstruction& in)
                          {
                              in.SetRegSource(0, 0, t.PayloadR0());
                              in.SetRegSource(1, 0, t.D(d, 0));
                              in.SetImmSourceValue(0, offset);
                          });
    }
    return result;
}

// Loads, patches and stores one position. It uses S(0, 0), S(1, 0) and D(0, 0), so values a caller
// kept there are lost. LoadRegister refuses a null list or symbol table, which is why the table is
// dereferenced below without another test.
RETVAL CGen4VertexShaderDecomposer::DefaultDepth(CGen4LIRInstructionList* list,
                                                 SHADER_REGISTER_FILE file, unsigned int reg)
{
    RETVAL result = LoadRegister(list, file, reg, 0);
    if (Failed(result))
    {
        return result;
    }
    const CGen4VertexShaderSymbolTable& t = *m_pVertexSymbolTable;
    result = ReplicatePointWidthConstants(list);
    if (!Failed(result))
    {
        // z of the position := z of the constants (the default depth).
        result = EmitALU(list, GEN4_CPIL_OPCODE_FMOV, false,
                         [&](CGen4CPALUInstruction& in)
                         {
                             // The z mask keeps x, y and w of the staged position: (2, 3, 9, 4)
                             // with a default depth of 0.5 becomes (2, 3, 0.5, 4).
                             in.SetRegDestination(0, 0, t.S(0, 0));
                             in.SetRegDestinationWriteMask(0, SShaderWriteMask(kMaskZ));
                             in.SetRegSource(0, 0, t.S(1, 0));
                         });
    }
    if (!Failed(result))
    {
        // StoreRegister reads only from D, so the patched value has to move there first.
        result = Copy(list, t.D(0, 0), t.S(0, 0));
    }
    if (!Failed(result))
    {
        result = StoreRegister(list, 0, file, reg);
    }
    return result;
}

// Works in place on the header register, with no load or store, so it makes its own test of the
// list and the table.
RETVAL CGen4VertexShaderDecomposer::DefaultDepthNull(CGen4LIRInstructionList* list)
{
    if (list == nullptr || m_pVertexSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CGen4VertexShaderSymbolTable& t = *m_pVertexSymbolTable;
    RETVAL result = ReplicatePointWidthConstants(list);
    if (!Failed(result))
    {
        // The delivered header holds 1/w in w: z := default depth / w.
        result = EmitALU(list, GEN4_CPIL_OPCODE_FMUL, false,
                         [&](CGen4CPALUInstruction& in)
                         {
                             // Source w is only read and the mask lets only z be written, so 1/w
                             // stays intact: for a position w of 4 the header holds 0.25, and a
                             // default depth of 0.5 gives z = 0.125.
                             in.SetRegDestination(0, 0, t.VUEHeaderH());
                             in.SetRegDestinationWriteMask(0, SShaderWriteMask(kMaskZ));
                             in.SetRegSource(0, 0, t.VUEHeaderH());
                             in.SetRegSourceSwizzle(0, SShaderSwizzle(kSwizzleW));
                             in.SetRegSource(1, 0, t.S(1, 0));
                             in.SetRegSourceSwizzle(1, SShaderSwizzle(kSwizzleZ));
                         });
    }
    return result;
}
} // namespace GHAL3D
