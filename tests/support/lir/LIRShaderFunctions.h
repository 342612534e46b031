// LIRShaderFunctions.h: lirtest::SShaderWithFunctions, a vertex shader with shader functions of
// chosen numbers and a call graph from its main function, for the tests that build kernel
// function lists (one kernel function per live shader function):
//
//   lirtest::SShaderWithFunctions s({0, 7, 9}, {1});   // indexes 0 (main), 1 and 2; main
//                                                      // calls index 1, so 0 and 1 are live
//   CGen4KernelFunctionList::Create(platform, s.get(), controls, &decomposer, list);
#pragma once

#include <vector>

#include "GHAL3D/shader/CShaderFunction.h"
#include "GHAL3D/shader/CVertexShader.h"

namespace lirtest
{
struct SShaderWithFunctions
{
    GHAL3D::CVertexShader* shader = nullptr;
    std::vector<GHAL3D::CShaderFunction*> functions;

    // Functions of the numbers at indexes 0, 1, ... (index 0 the main function); the main
    // function calls the functions at the indexes in `called`, and the call-graph analysis
    // from it marks the functions it reaches live.
    SShaderWithFunctions(std::vector<unsigned int> numbers, std::vector<unsigned int> called);
    ~SShaderWithFunctions();
    SShaderWithFunctions(const SShaderWithFunctions&) = delete;
    SShaderWithFunctions& operator=(const SShaderWithFunctions&) = delete;

    const GHAL3D::CShader* get() const { return shader; }
    GHAL3D::CVertexShader* operator->() const { return shader; }
};
} // namespace lirtest
