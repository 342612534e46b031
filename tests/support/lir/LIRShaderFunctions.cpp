// LIRShaderFunctions.cpp: the vertex (or pixel) shader with functions and its call graph.
#include "support/lir/LIRShaderFunctions.h"

#include <gtest/gtest.h>

using namespace GHAL3D;

namespace lirtest
{
namespace
{
// Each entry becomes one pair with caller index 0. Repeats are kept, so {1, 1} gives two call
// sites from main to index 1.
SCallSites FromMain(const std::vector<unsigned int>& called)
{
    SCallSites sites;
    for (unsigned int index : called)
    {
        sites.calls.emplace_back(0, index);
    }
    return sites;
}
} // namespace

SShaderWithFunctions::SShaderWithFunctions(std::vector<unsigned int> numbers,
                                           std::vector<unsigned int> called)
    : SShaderWithFunctions(std::move(numbers), FromMain(called))
{
}

SShaderWithFunctions::SShaderWithFunctions(std::vector<unsigned int> numbers,
                                           const SCallSites& sites, bool pixel)
{
    if (pixel)
    {
        // Just one of the two shader pointers is filled and the other stays null; get() picks the
        // shader by testing pixelShader.
        EXPECT_EQ(CPixelShader::Create(SHADER_VERSION_1, pixelShader), 1u);
    }
    else
    {
        EXPECT_EQ(CVertexShader::Create(SHADER_VERSION_1, shader), 1u);
    }
    CShader* owner = pixel ? static_cast<CShader*>(pixelShader) : shader;
    for (unsigned int i = 0; i < numbers.size(); ++i)
    {
        CShaderFunction* f = nullptr;
        // Position 0 is flagged as the main function; i is the index that call sites use, while
        // numbers[i] is only the function's number.
        EXPECT_EQ(CShaderFunction::Create(i == 0, i, numbers[i], f), 1u);
        functions.push_back(f);
        EXPECT_EQ(owner->AddFunction(f), 1u);
    }
    // The edges wait until every function exists, because a caller may name a callee with a higher
    // index.
    for (const auto& call : sites.calls)
    {
        EXPECT_EQ(functions[call.first]->AddCallee(functions[call.second]), 1u);
        EXPECT_EQ(functions[call.second]->AddCaller(functions[call.first]), 1u);
        // Counted once per pair, so {0, 1} listed twice adds two call sites to index 1.
        functions[call.second]->AddCallSite();
    }
    unsigned int rest = 0, deepest = 0;
    bool recursion = false;
    // Needs at least one entry in numbers, since the walk starts at functions[0].
    functions[0]->AnalyzeCallGraph(0, rest, deepest, recursion);
}

SShaderWithFunctions::~SShaderWithFunctions()
{
    for (CShaderFunction*& f : functions)
    {
        CShaderFunction::Delete(f);
    }
    CVertexShader::Delete(shader);
    CPixelShader::Delete(pixelShader);
}
} // namespace lirtest
