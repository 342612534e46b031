// GeometryProgramTestSupport.h: what the geometry kernel program's tests share: vertex and
// pixel shaders made of declarations alone, application geometry shaders from IR programs,
// keys with their topologies, and a program object kept alive outside Create.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/KernelLibraryTestSupport.h"
#include "GHAL3D/gen4/kernels/CGen4GeometryShaderKernelProgram.h"
#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CGen4ShaderCompiler.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "support/FakeGhalInterface.h"
#include "support/shader/ShaderIRBuilder.h"

namespace geometrytest
{
using namespace GHAL3D;

// One declared register: number, usage and mask (and, for pixel inputs, the interpolation
// mode).
struct SDecl
{
    // In SVertexOutputs this number is used twice, as the register and as the third argument of
    // DeclareOutput; SPixelInputs uses it both to declare the input and to find it again when
    // setting the mode.
    unsigned int reg;
    uint32_t usage;
    uint32_t mask = SHADER_MASK_XYZW;
    // Read only by SPixelInputs; SVertexOutputs ignores it, so a vertex output can leave it at 0.
    uint32_t mode = 0;
};

// A vertex shader that only declares its outputs.
struct SVertexOutputs
{
    CVertexShader* shader = nullptr;
    // The constructor takes ownership of the shader that Create hands back through the reference
    // parameter, and the destructor gives it back through Delete. Callers may borrow the pointer
    // only while this object lives.
    explicit SVertexOutputs(const std::vector<SDecl>& outputs)
    {
        // EXPECT is used because googletest's ASSERT macros return from the enclosing function and
        // so cannot be used in a constructor.
        EXPECT_EQ(CVertexShader::Create(SHADER_VERSION_TYPE(1), shader), 1u);
        for (const SDecl& d : outputs)
        {
            shader->DeclareOutput(d.reg, SHADER_USAGE(d.usage), d.reg, SHADER_MASK(d.mask));
        }
    }
    ~SVertexOutputs() { CVertexShader::Delete(shader); }
    // Copying is disabled because two copies would hold the same pointer and each destructor would
    // delete it.
    SVertexOutputs(const SVertexOutputs&) = delete;
    SVertexOutputs& operator=(const SVertexOutputs&) = delete;
};

// A pixel shader that only declares its inputs with their interpolation modes.
struct SPixelInputs
{
    CPixelShader* shader = nullptr;
    explicit SPixelInputs(const std::vector<SDecl>& inputs)
    {
        EXPECT_EQ(CPixelShader::Create(SHADER_VERSION_TYPE(1), shader), 1u);
        for (const SDecl& d : inputs)
        {
            shader->DeclareInput(d.reg, SHADER_USAGE(d.usage), SHADER_MASK(d.mask));
            // DeclareInput takes no interpolation mode, so a second call sets it on the
            // declarations, under the same register number.
            shader->GetInputRegisterDeclarations()->SetInterpolationMode(
                d.reg, SHADER_INTERPOLATION_MODE(d.mode));
        }
    }
    ~SPixelInputs() { CPixelShader::Delete(shader); }
    SPixelInputs(const SPixelInputs&) = delete;
    SPixelInputs& operator=(const SPixelInputs&) = delete;
};

// What an application geometry shader declares besides its program.
struct SApplicationGeometryDecls
{
    uint32_t inputPrimitive = 2;
    unsigned int maxOutputVertices = 3;
    // The braces make a vector with one element, register 0, not an empty vector. A test that
    // wants no inputs has to assign an empty list; the same goes for the outputs.
    std::vector<unsigned int> inputs{0};
    std::vector<unsigned int> outputs{0};
    // Constants and temporaries are lists of register numbers and may have gaps, unlike the
    // resources and constant buffers below.
    std::vector<unsigned int> constants;
    std::vector<unsigned int> temporaries;
    bool primitiveId = false;
    // A count, not a list: 2 declares resources 0 and 1, and 0 declares none. The constant buffers
    // work the same way.
    unsigned int resources = 0;
    unsigned int constantBuffers = 0;
};

// An application geometry shader: declared, written, compiled and optimised.
struct SGeometryShader
{
    CGeometryShader* shader = nullptr;
    // Works in a fixed order: declarations first, then the instructions, then the shader's own
    // Compile, and last the Gen4 compiler, which is run on that same shader object.
    SGeometryShader(const gfxtest::ir::Program& program, const SApplicationGeometryDecls& d)
    {
        EXPECT_EQ(CGeometryShader::Create(SHADER_VERSION_TYPE(1), shader), 1u);
        shader->DeclareInputPrimitive(GSHADER_INPUT_PRIMITIVE_TYPE(d.inputPrimitive));
        // The output topology is the same for every shader built here; only the input primitive
        // and the vertex limit come from the declarations.
        shader->DeclareOutputTopology(PRIMITIVE_TOPOLOGY_TYPE(12));
        shader->DeclareMaxOutputVertexCount(d.maxOutputVertices);
        for (unsigned int r : d.inputs)
        {
            shader->DeclareInput(r, SHADER_USAGE(0), SHADER_MASK_XYZW);
        }
        for (unsigned int r : d.outputs)
        {
            // Register 0 gets usage 1 and every other output usage 0, so outputs {0, 2} are
            // declared with usages 1 and 0.
            shader->DeclareOutput(r, SHADER_USAGE(r == 0 ? 1 : 0), r, SHADER_MASK_XYZW);
        }
        for (unsigned int c : d.constants)
        {
            shader->DeclareConstantRegister(c);
        }
        for (unsigned int t : d.temporaries)
        {
            shader->DeclareTemporaryRegister(t);
        }
        for (unsigned int i = 0; i < d.resources; ++i)
        {
            shader->DeclareResource(i, SHADER_RESOURCE_TYPE(4), SHADER_RESOURCE_RETURN_TYPE(0));
        }
        for (unsigned int i = 0; i < d.constantBuffers; ++i)
        {
            shader->DeclareConstantBuffer(i);
        }
        if (d.primitiveId)
        {
            shader->DeclarePrimitiveID();
        }
        for (CShaderInstruction& instruction : gfxtest::ir::Instructions(program))
        {
            EXPECT_EQ(shader->AddInstruction(instruction), 1u);
        }
        EXPECT_EQ(shader->Compile(), 1u);
        // The compiler is needed only during construction and is deleted at once, while the shader
        // stays with this object.
        CGen4ShaderCompiler* compiler = nullptr;
        EXPECT_EQ(CGen4ShaderCompiler::Create(compiler), 1u);
        EXPECT_EQ(compiler->Compile(shader, g_cInitShaderCompilerControls), 1u);
        CGen4ShaderCompiler::Delete(compiler);
    }
    ~SGeometryShader() { CGeometryShader::Delete(shader); }
    SGeometryShader(const SGeometryShader&) = delete;
    SGeometryShader& operator=(const SGeometryShader&) = delete;
};

// Builds a key in which only the two topologies are chosen by the test. They are separate
// arguments so that a test can make them differ.
inline SGen4GeometryShaderKernelProgramCacheKey KeyOf(uint32_t apiTopology,
                                                      uint32_t clipperTopology)
{
    SGen4GeometryShaderKernelProgramCacheKey key = {};
    key.NonOrthogonalState.SetPrimitiveTopology(PRIMITIVE_TOPOLOGY_TYPE(apiTopology));
    key.NonOrthogonalState.SetClipperPrimitiveTopology(PRIMITIVE_TOPOLOGY_TYPE(clipperTopology));
    return key;
}

// The family class of a program, made and held outside Create.
inline CGen4GeometryShaderKernelProgram*
NewProgram(unsigned int family, const void* globalData, const CVertexShader* vs,
           const CGeometryShader* gs, const CStreamOutput* so, const CPixelShader* ps,
           const SGen4GeometryShaderKernelProgramCacheKey* key)
{
    // Platform and capabilities are both looked up from the same family index, so the program gets
    // a matching pair.
    const PLATFORM platform = gfxtest::KernelFamily(family);
    const G4HDL::S3DKernelHardwareCapabilities& caps = gfxtest::KernelCapsOf(family);
    CGen4GeometryShaderKernelProgram* program = nullptr;
    // Family 3 and family 7 have classes of their own; any other number, such as 4 or 6, falls
    // through to the Gen4_5 class without an error.
    if (family == 3)
    {
        program = new CGen4_0GeometryShaderKernelProgram(globalData, platform, caps, false, vs, gs,
                                                         so, ps, key);
    }
    else if (family == 7)
    {
        program = new CGen5_75GeometryShaderKernelProgram(globalData, platform, caps, false, vs, gs,
                                                          so, ps, key);
    }
    else
    {
        program = new CGen4_5GeometryShaderKernelProgram(globalData, platform, caps, false, vs, gs,
                                                         so, ps, key);
    }
    // The reference is taken here, before the pointer is returned, so the caller receives a
    // program that is already held and has to give that reference up itself.
    program->Acquire();
    return program;
}
} // namespace geometrytest
