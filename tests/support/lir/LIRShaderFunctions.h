// LIRShaderFunctions.h: lirtest::SShaderWithFunctions, a vertex (or pixel) shader with shader
// functions of chosen numbers and a call graph from its main function, for the tests that build kernel
// function lists (one kernel function per live shader function):
//
//   lirtest::SShaderWithFunctions s({0, 7, 9}, {1});   // indexes 0 (main), 1 and 2; main
//                                                      // calls index 1, so 0 and 1 are live
//   CGen4KernelFunctionList::Create(platform, s.get(), controls, &decomposer, list);
//
//   lirtest::SShaderWithFunctions t({0, 7, 9}, SCallSites({{0, 1}, {0, 1}, {1, 2}, {2, 2}}));
//                                   // main calls index 1 from two places, 1 calls 2, and 2
//                                   // calls itself: 2 has two call sites and is recursive
#pragma once

#include <utility>
#include <vector>

#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShaderFunction.h"
#include "GHAL3D/shader/CVertexShader.h"

namespace lirtest
{
// A call graph: one {caller index, callee index} pair per call site.
struct SCallSites
{
    explicit SCallSites(std::vector<std::pair<unsigned int, unsigned int>> c = {})
        : calls(std::move(c))
    {
    }
    std::vector<std::pair<unsigned int, unsigned int>> calls;
};

struct SShaderWithFunctions
{
    GHAL3D::CVertexShader* shader = nullptr; // null when the shader is a pixel shader
    GHAL3D::CPixelShader* pixelShader = nullptr;
    std::vector<GHAL3D::CShaderFunction*> functions;

    // Functions of the numbers at indexes 0, 1, ... (index 0 the main function); the main
    // function calls the functions at the indexes in `called`, and the call-graph analysis
    // from it marks the functions it reaches live.
    SShaderWithFunctions(std::vector<unsigned int> numbers, std::vector<unsigned int> called);
    // The same with any call graph; a pixel shader instead of the vertex shader with `pixel`.
    SShaderWithFunctions(std::vector<unsigned int> numbers, const SCallSites& calls,
                         bool pixel = false);
    ~SShaderWithFunctions();
    SShaderWithFunctions(const SShaderWithFunctions&) = delete;
    SShaderWithFunctions& operator=(const SShaderWithFunctions&) = delete;

    const GHAL3D::CShader* get() const
    {
        return pixelShader != nullptr ? static_cast<const GHAL3D::CShader*>(pixelShader) : shader;
    }
    GHAL3D::CVertexShader* operator->() const { return shader; }
};
} // namespace lirtest
