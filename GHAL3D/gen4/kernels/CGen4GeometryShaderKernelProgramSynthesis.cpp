// CGen4GeometryShaderKernelProgramSynthesis.cpp: the geometry shaders the program writes itself
// in the shader IR when the application bound none: the pass-through shader, which re-emits
// every input primitive, and the primitive-conversion shader, which turns each input primitive
// into the clipper's primitive with the flat-shaded attributes of the provoking vertex.
#include "GHAL3D/gen4/kernels/CGen4GeometryShaderKernelProgram.h"

#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CGen4ShaderCompiler.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/CVertexShader.h"

namespace GHAL3D
{
namespace
{
// Writes small geometry shaders instruction by instruction. Both builders follow one path:
// BeginSynthesisedShader creates the shader the program owns, a shape function turns a topology
// from the key into an input primitive and a vertex count, the registers are declared from the
// vertex shader's outputs or the key's vertex elements, CSynthesisWriter appends the moves and
// emits, and FinishSynthesisedShader compiles the result. Declarations must be complete before
// instructions are added, and instructions before compiling. A step that fails ends the path, and
// its result goes back to the caller.
constexpr RETVAL kSuccess = 1;
constexpr RETVAL kUnsupported = 2;

// The shape a synthesised shader takes for its topology: the input primitive, the vertices it
// emits per invocation and, for the conversion, the provoking vertex.
struct SSynthesisedShape
{
    // False when the topology has no shape; the other fields are then 0 and the builders return
    // kUnsupported.
    bool served;
    uint32_t inputPrimitive;
    unsigned int maxOutputVertices;
    // The input vertex from which all emitted vertices take their flat attributes. Only the
    // conversion reads it.
    unsigned int provokingVertex;
};

SSynthesisedShape PassThroughShape(uint32_t clipperTopology)
{
    // Each range of topologies shares one input primitive and vertex count; value 12, for
    // instance, gives primitive 2 with 3 vertices. Values 9, 17 and 18 fall through to the
    // unserved result and are the ones ConversionShape serves.
    if (clipperTopology <= 1)
    {
        return {true, 0, 1, 0};
    }
    if (clipperTopology <= 8)
    {
        return {true, 1, 2, 0};
    }
    if ((clipperTopology >= 10 && clipperTopology <= 16) || clipperTopology == 19)
    {
        return {true, 2, 3, 0};
    }
    if (clipperTopology == 20)
    {
        return {true, 6, 3, 0};
    }
    return {false, 0, 0, 0};
}

SSynthesisedShape ConversionShape(uint32_t apiTopology)
{
    switch (apiTopology)
    {
    case 9:
        return {true, 1, 2, 1};
    // Topologies 17 and 18 differ only in the provoking vertex, 3 against 2.
    case 17:
        return {true, 5, 4, 3};
    case 18:
        return {true, 5, 4, 2};
    default:
        return {false, 0, 0, 0};
    }
}

// The usage a register is declared with: that of the last channel its mask holds, which is
// what every declaration of the register leaves in the channels.
SHADER_USAGE RegisterUsage(const CShaderOutputDecl& outputs, unsigned int reg, uint32_t mask)
{
    // Stays 0 for an empty mask. Mask 0x5 visits channels 0 and 2 and returns the usage of channel
    // 2.
    SHADER_USAGE usage = static_cast<SHADER_USAGE>(0);
    for (unsigned int c = 0; c < 4; ++c)
    {
        if ((mask & (1u << c)) != 0)
        {
            usage = outputs.GetUsage(reg, static_cast<SHADER_CHANNEL>(c));
        }
    }
    return usage;
}

// Appends instructions until the first the shader refuses; that result is kept.
class CSynthesisWriter
{
public:
    explicit CSynthesisWriter(CGeometryShader& shader) : m_Shader(shader) {}

    // Output reg (mask) from input reg of input vertex `vertex`.
    void Move(unsigned int reg, uint32_t mask, unsigned int vertex)
    {
        CShaderInstruction instruction;
        instruction.Init();
        instruction.SetHeader(Opcode(SHADER_OPCODE_MOV));
        SShaderDestinationRegisterToken destination = g_cInitShaderDestinationRegisterToken;
        destination.SetNumber(reg);
        destination.SetFile(SHADER_REGISTER_FILE_OUTPUT);
        destination.SetWriteMask(SShaderWriteMask(mask));
        instruction.SetDestinationRegister(0, destination);
        SShaderSourceRegisterToken source = g_cInitShaderSourceRegisterToken;
        // The source has the same number as the destination, which works because the builders
        // declare every moved register as both input and output under one number.
        source.SetNumber(reg);
        source.SetFile(SHADER_REGISTER_FILE_INPUT);
        // Marks the source as belonging to one particular input vertex; the vertex number itself
        // is stored in the instruction, not in this token.
        source.SetVertexAccessOffsetEnable(true);
        instruction.SetSourceRegister(0, source);
        instruction.SetSourceVertexAccessOffset(0, vertex);
        Add(instruction);
    }
    void Plain(SHADER_OPCODE opcode)
    {
        CShaderInstruction instruction;
        instruction.Init();
        instruction.SetHeader(Opcode(opcode));
        Add(instruction);
    }
    RETVAL Result() const { return m_Result; }

private:
    static SShaderOpcodeToken Opcode(SHADER_OPCODE opcode)
    {
        SShaderOpcodeToken token = g_cInitShaderOpcodeToken;
        token.SetOpcode(opcode);
        return token;
    }
    void Add(CShaderInstruction& instruction)
    {
        // After a refusal all later instructions are dropped, so a builder can append without
        // checking and read Result() once at the end.
        if (Succeeded(m_Result))
        {
            m_Result = m_Shader.AddInstruction(instruction);
        }
    }

    // Held by reference and not owned, so the shader has to outlive the writer.
    CGeometryShader& m_Shader;
    RETVAL m_Result = kSuccess;
};
} // namespace

// Tells whether the pixel shader takes register reg as one value for the whole primitive. Mode 2
// says so directly, mode 1 leaves it to the defaults in the key, and any other mode gives false,
// as does a register without a record.
bool CGen4GeometryShaderKernelProgram::IsInterpolationModeConstant(
    unsigned int reg, const CShaderInputDecl* inputs) const
{
    if (inputs == nullptr || !inputs->HasRecordFor(reg))
    {
        return false;
    }
    const SHADER_INTERPOLATION_MODE mode = inputs->GetInterpolationMode(reg);
    if (mode == SHADER_INTERPOLATION_MODE(2))
    {
        return true;
    }
    if (mode != SHADER_INTERPOLATION_MODE(1) || !inputs->IsDeclared(reg) || m_pKey == nullptr)
    {
        return false;
    }
    const bool colorConstant = m_pKey->NonOrthogonalState.GetDefaultColorInterpolationMode() ==
                               SHADER_INTERPOLATION_MODE(2);
    const bool textureConstant =
        m_pKey->NonOrthogonalState.GetDefaultTextureCoordinateInterpolationMode() ==
        SHADER_INTERPOLATION_MODE(2);
    // One matching channel decides for the whole register, because a move copies a register from a
    // single vertex. If channel x has usage 12 and the colour default is mode 2, the answer is
    // true whatever the other channels hold.
    for (unsigned int c = 0; c < 4; ++c)
    {
        const uint32_t usage = inputs->GetUsage(reg, static_cast<SHADER_CHANNEL>(c));
        if (((usage == 12 || usage == 13) && colorConstant) || (usage == 8 && textureConstant))
        {
            return true;
        }
    }
    return false;
}

// A build that fails after this step keeps its shader, so a second attempt on the same program is
// refused as well.
RETVAL CGen4GeometryShaderKernelProgram::BeginSynthesisedShader()
{
    // Built once: a program never replaces the shader it owns.
    if (m_pSynthesisedShader != nullptr)
    {
        return kUnsupported;
    }
    const RETVAL result = CGeometryShader::Create(SHADER_VERSION_TYPE(1), m_pSynthesisedShader);
    if (Succeeded(result))
    {
        m_pSynthesisedShader->SetIsPassThrough(true);
    }
    return result;
}

RETVAL CGen4GeometryShaderKernelProgram::FinishSynthesisedShader()
{
    RETVAL result = m_pSynthesisedShader->Compile();
    if (!Succeeded(result))
    {
        return result;
    }
    CGen4ShaderCompiler* compiler = nullptr;
    result = CGen4ShaderCompiler::Create(compiler);
    if (!Succeeded(result))
    {
        return result;
    }
    result = compiler->Compile(m_pSynthesisedShader, g_cInitShaderCompilerControls);
    // Deleted before the result is looked at, so a failed compile does not leak the compiler.
    CGen4ShaderCompiler::Delete(compiler);
    return result;
}

RETVAL CGen4GeometryShaderKernelProgram::CreatePassThroughGeometryShader()
{
    // The declarations come from the vertex shader's outputs; without one there is nothing to
    // pass through.
    if (m_pVertexShader == nullptr || m_pKey == nullptr)
    {
        return kUnsupported;
    }
    RETVAL result = BeginSynthesisedShader();
    if (!Succeeded(result))
    {
        return result;
    }
    // One topology both selects the shape and is declared as the output, since primitives pass
    // unchanged. The conversion takes these from two different fields of the key.
    const uint32_t clipper = m_pKey->NonOrthogonalState.GetClipperPrimitiveTopology();
    const SSynthesisedShape shape = PassThroughShape(clipper);
    if (!shape.served)
    {
        return kUnsupported;
    }
    CGeometryShader& shader = *m_pSynthesisedShader;
    shader.DeclareInputPrimitive(static_cast<GSHADER_INPUT_PRIMITIVE_TYPE>(shape.inputPrimitive));
    shader.DeclareOutputTopology(static_cast<PRIMITIVE_TOPOLOGY_TYPE>(clipper));
    shader.DeclareMaxOutputVertexCount(shape.maxOutputVertices);

    const CShaderOutputDecl* outputs = m_pVertexShader->GetOutputRegisterDeclarations();
    const unsigned int count = DeclaredCount(outputs);
    for (unsigned int r = 0; r < count; ++r)
    {
        if (outputs->IsDeclared(r))
        {
            const SHADER_MASK mask = outputs->GetMask(r);
            const SHADER_USAGE usage = RegisterUsage(*outputs, r, mask);
            shader.DeclareInput(r, usage, mask);
            shader.DeclareOutput(r, usage, r, mask);
        }
    }
    // The inputs form one block: the gaps below the highest are declared as generic vectors.
    for (unsigned int r = 0; r + 1 < count; ++r)
    {
        if (!outputs->IsDeclared(r))
        {
            shader.DeclareInput(r, static_cast<SHADER_USAGE>(0), SHADER_MASK_XYZW);
        }
    }

    CSynthesisWriter writer(shader);
    // Output vertex j copies input vertex j. Two declared registers and 3 vertices give three
    // rounds of two moves and an emit, then the cut and the end: 11 instructions.
    for (unsigned int j = 0; j < shape.maxOutputVertices; ++j)
    {
        for (unsigned int r = 0; r < count; ++r)
        {
            if (outputs->IsDeclared(r))
            {
                writer.Move(r, outputs->GetMask(r), j);
            }
        }
        writer.Plain(SHADER_OPCODE_EMIT);
    }
    writer.Plain(SHADER_OPCODE_CUT);
    writer.Plain(SHADER_OPCODE_END);
    result = writer.Result();
    return Succeeded(result) ? FinishSynthesisedShader() : result;
}

RETVAL CGen4GeometryShaderKernelProgram::CreatePrimitiveConversion(bool fromVertexShader)
{
    if (m_pKey == nullptr || (fromVertexShader && m_pVertexShader == nullptr))
    {
        return kUnsupported;
    }
    RETVAL result = BeginSynthesisedShader();
    if (!Succeeded(result))
    {
        return result;
    }
    const SSynthesisedShape shape =
        ConversionShape(m_pKey->NonOrthogonalState.GetPrimitiveTopology());
    if (!shape.served)
    {
        return kUnsupported;
    }
    CGeometryShader& shader = *m_pSynthesisedShader;
    shader.DeclareInputPrimitive(static_cast<GSHADER_INPUT_PRIMITIVE_TYPE>(shape.inputPrimitive));
    shader.DeclareOutputTopology(m_pKey->NonOrthogonalState.GetClipperPrimitiveTopology());
    shader.DeclareMaxOutputVertexCount(shape.maxOutputVertices);

    // The registers moved, with their masks.
    uint32_t masks[SGen4GeometryShaderKernelProgramCacheKey::MAX_VERTEX_ELEMENTS +
                   CGeometryShader::kOutputRegisters] = {};
    // One past the highest register to move. Registers below it with a mask of 0 are gaps and are
    // skipped.
    unsigned int count = 0;
    if (fromVertexShader)
    {
        const CShaderOutputDecl* outputs = m_pVertexShader->GetOutputRegisterDeclarations();
        count = DeclaredCount(outputs);
        for (unsigned int r = 0; r < count && r < sizeof(masks) / sizeof(masks[0]); ++r)
        {
            if (outputs->IsDeclared(r))
            {
                const SHADER_MASK mask = outputs->GetMask(r);
                const SHADER_USAGE usage = RegisterUsage(*outputs, r, mask);
                shader.DeclareInput(r, usage, mask);
                shader.DeclareOutput(r, usage, r, mask);
                masks[r] = mask;
            }
        }
    }
    else
    {
        const SGen4GeometryShaderKernelProgramCacheKey::SGSVertexElements& elements =
            m_pKey->VertexElements;
        const unsigned int highest = elements.GetMaxIndex();
        // GetMaxIndex is inclusive, hence the <=. With elements 0 and 2 bound, count ends at 3 and
        // masks[1] stays 0.
        for (unsigned int e = 0;
             e <= highest && e < SGen4GeometryShaderKernelProgramCacheKey::MAX_VERTEX_ELEMENTS; ++e)
        {
            if (elements.Elements[e].GetBound())
            {
                const SHADER_USAGE usage = elements.Elements[e].GetUsage(SHADER_CHANNEL_X);
                shader.DeclareInput(e, usage, SHADER_MASK_XYZW);
                shader.DeclareOutput(e, usage, e, SHADER_MASK_XYZW);
                masks[e] = SHADER_MASK_XYZW;
                count = e + 1;
            }
        }
    }
    // The declared count can be larger than the array. The loop above stopped at its end, and the
    // move loop below, which indexes masks up to count, must stop there too.
    if (count > sizeof(masks) / sizeof(masks[0]))
    {
        count = sizeof(masks) / sizeof(masks[0]);
    }

    // Without a pixel shader this is null, IsInterpolationModeConstant answers false, and each
    // vertex keeps its own values.
    const CShaderInputDecl* pixelInputs =
        m_pPixelShader != nullptr ? m_pPixelShader->GetInputRegisterDeclarations() : nullptr;
    CSynthesisWriter writer(shader);
    for (unsigned int j = 0; j < shape.maxOutputVertices; ++j)
    {
        for (unsigned int r = 0; r < count; ++r)
        {
            if (masks[r] != 0)
            {
                const bool flat = IsInterpolationModeConstant(r, pixelInputs);
                // For topology 17 a flat register is read from vertex 3 for all four emitted
                // vertices, while the others are read from vertices 0 to 3 in turn.
                writer.Move(r, masks[r], flat ? shape.provokingVertex : j);
            }
        }
        writer.Plain(SHADER_OPCODE_EMIT);
    }
    writer.Plain(SHADER_OPCODE_END);
    result = writer.Result();
    return Succeeded(result) ? FinishSynthesisedShader() : result;
}

RETVAL CGen4GeometryShaderKernelProgram::CreatePrimitiveConversionGeometryShaderFromVertexShader()
{
    // Returns kUnsupported when no vertex shader is bound; it does not fall back to the vertex
    // elements.
    return CreatePrimitiveConversion(true);
}

RETVAL CGen4GeometryShaderKernelProgram::CreatePrimitiveConversionGeometryShaderFromVertexElements()
{
    return CreatePrimitiveConversion(false);
}

RETVAL CGen4GeometryShaderKernelProgram::CreatePrimitiveConversionGeometryShader()
{
    // The outputs of a bound vertex shader take precedence; the key's vertex elements describe the
    // input only when there is none.
    return CreatePrimitiveConversion(m_pVertexShader != nullptr);
}
} // namespace GHAL3D
