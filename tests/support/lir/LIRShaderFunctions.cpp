// LIRShaderFunctions.cpp: the vertex shader with functions and its call graph.
#include "support/lir/LIRShaderFunctions.h"

#include <gtest/gtest.h>

using namespace GHAL3D;

namespace lirtest
{
SShaderWithFunctions::SShaderWithFunctions(std::vector<unsigned int> numbers,
                                           std::vector<unsigned int> called)
{
    EXPECT_EQ(CVertexShader::Create(SHADER_VERSION_1, shader), 1u);
    for (unsigned int i = 0; i < numbers.size(); ++i)
    {
        CShaderFunction* f = nullptr;
        EXPECT_EQ(CShaderFunction::Create(i == 0, i, numbers[i], f), 1u);
        functions.push_back(f);
        EXPECT_EQ(shader->AddFunction(f), 1u);
    }
    for (unsigned int index : called)
    {
        EXPECT_EQ(functions[0]->AddCallee(functions[index]), 1u);
        EXPECT_EQ(functions[index]->AddCaller(functions[0]), 1u);
        functions[index]->AddCallSite();
    }
    unsigned int rest = 0, deepest = 0;
    bool recursion = false;
    functions[0]->AnalyzeCallGraph(0, rest, deepest, recursion);
}

SShaderWithFunctions::~SShaderWithFunctions()
{
    for (CShaderFunction*& f : functions)
    {
        CShaderFunction::Delete(f);
    }
    CVertexShader::Delete(shader);
}
} // namespace lirtest
