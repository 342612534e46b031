// ShaderTestInstructions.h: small builders of valid shader IR instructions for the tests of
// the shader objects, and an owner of a shader made for a test.
#pragma once

#include <gtest/gtest.h>

#include "GHAL3D/shader/CShaderInstruction.h"

namespace shadertest
{
using namespace GHAL3D;

inline SShaderSourceRegisterToken Src(SHADER_REGISTER_FILE file, uint32_t number)
{
    SShaderSourceRegisterToken t = g_cInitShaderSourceRegisterToken;
    t.SetFile(file);
    t.SetNumber(number);
    return t;
}

// An index register: one channel, as indirect and vertex-access registers must be.
inline SShaderSourceRegisterToken Index(SHADER_REGISTER_FILE file, uint32_t number,
                                        bool withOffset = false)
{
    SShaderSourceRegisterToken t = Src(file, number);
    SShaderSwizzle x;
    x.Replicate(SHADER_CHANNEL_X);
    t.SetSwizzle(x);
    t.SetIndirectOffsetEnable(withOffset);
    return t;
}

inline SShaderDestinationRegisterToken Dst(SHADER_REGISTER_FILE file, uint32_t number,
                                           uint32_t mask = 0xF, bool saturate = false)
{
    SShaderDestinationRegisterToken t = g_cInitShaderDestinationRegisterToken;
    t.SetFile(file);
    t.SetNumber(number);
    t.SetWriteMask(SShaderWriteMask(mask));
    t.SetSaturateEnable(saturate);
    return t;
}

// The opcode with every operand it takes: destinations TEMP 0, 1; sources TEMP 0, 1, ...;
// comparison and conditional set when the opcode needs them.
inline CShaderInstruction Op(SHADER_OPCODE opcode)
{
    CShaderInstruction in;
    SShaderOpcodeToken header = g_cInitShaderOpcodeToken;
    header.SetOpcode(opcode);
    if (header.HasComparison())
    {
        header.SetComparison(SHADER_COMPARISON_EQ);
    }
    if (header.HasConditional())
    {
        header.SetConditional(SHADER_CONDITIONAL_NONZERO);
    }
    in.SetHeader(header);
    for (unsigned int d = 0; d < header.GetDestinationRegisterCount(); ++d)
    {
        in.SetDestinationRegister(d, Dst(SHADER_REGISTER_FILE_TEMP, d));
    }
    for (unsigned int s = 0; s < header.GetSourceRegisterCount(); ++s)
    {
        in.SetSourceRegister(s, Src(SHADER_REGISTER_FILE_TEMP, s));
    }
    return in;
}

// A sample opcode reading resource r through sampler s.
inline CShaderInstruction Sample(SHADER_OPCODE opcode, uint32_t r, uint32_t s)
{
    CShaderInstruction in = Op(opcode);
    in.SetSourceRegister(1, Src(SHADER_REGISTER_FILE_RESOURCE, r));
    in.SetSourceRegister(2, Src(SHADER_REGISTER_FILE_SAMPLER, s));
    return in;
}

inline CShaderInstruction Mov(const SShaderDestinationRegisterToken& d,
                              const SShaderSourceRegisterToken& s)
{
    CShaderInstruction in = Op(SHADER_OPCODE_MOV);
    in.SetDestinationRegister(0, d);
    in.SetSourceRegister(0, s);
    return in;
}

// Creates a shader of kind T for the test (a failed Create fails the test) and deletes it at
// the end of the scope.
template <class T> struct SShader
{
    T* shader = nullptr;
    explicit SShader(SHADER_VERSION_TYPE version = SHADER_VERSION_1)
    {
        EXPECT_EQ(T::Create(version, shader), 1u);
    }
    ~SShader() { T::Delete(shader); }
    T* operator->() const { return shader; }
};
} // namespace shadertest
