// CGen4ShaderDecomposer.h: GHAL3D::CGen4ShaderDecomposer, the interface of every decomposer of
// the shader compiler: the objects that turn shader IR functions into LIR instructions. The
// channel-parallel and channel-serial instruction decomposers and the vertex, geometry and
// pixel stage decomposers derive from it; the rest of the compiler sees only this interface.
//
// This is the part the LIR kernel functions use: decomposing one shader function, or a kernel
// without one, into an instruction list, and the two questions asked before a function's
// control-flow graph is built. Every operation has a neutral default; the decomposers override
// what they do.
#pragma once

#include "G4HDL/Platform.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CGen4LIRInstructionList;
class CGen4ShaderSymbolTable;
class CShaderFunction;

class CGen4ShaderDecomposer : public tSTD::CObject<CAllocator>
{
public:
    // Stores the four fields; the symbol table and the global data stay the kernel program's.
    CGen4ShaderDecomposer(const void* globalData, PLATFORM platform, unsigned int executionSize,
                          const CGen4ShaderSymbolTable* symbolTable)
        : m_pSymbolTable(symbolTable), m_pGlobalData(globalData), m_Platform(platform),
          m_ExecutionSize(executionSize)
    {
    }
    ~CGen4ShaderDecomposer() override = default;

    template <class T> static void Delete(T*& decomposer) { DeleteObject(decomposer); }

    // The resource type of a declared resource (1 a buffer); 0 when it is not declared.
    virtual unsigned int GetShaderResourceType(unsigned int resource) const;
    // Whether flow control jumps by instruction pointer rather than structurally; false.
    virtual bool UsesIPBasedFlowControl() const;
    // Appends the LIR of one shader function to the list (a stage decomposer adds its prolog
    // and epilog): 1, nothing appended.
    virtual RETVAL DecomposeFunction(CShaderFunction* function, CGen4LIRInstructionList* list);
    // Appends the LIR of a kernel without a shader function: 1, nothing appended.
    virtual RETVAL DecomposeNull(CGen4LIRInstructionList* list);
    // 1.
    virtual RETVAL Initialize();

    // The SIMD width of the instructions the decomposer creates.
    unsigned int GetExecutionSize() const { return m_ExecutionSize; }
    const void* GlobalData() const { return m_pGlobalData; }
    PLATFORM Platform() const { return m_Platform; }
    const CGen4ShaderSymbolTable* SymbolTable() const { return m_pSymbolTable; }

private:
    CGen4ShaderDecomposer(const CGen4ShaderDecomposer&) = delete;
    CGen4ShaderDecomposer& operator=(const CGen4ShaderDecomposer&) = delete;

    const CGen4ShaderSymbolTable* m_pSymbolTable;
    const void* m_pGlobalData;
    PLATFORM m_Platform;
    unsigned int m_ExecutionSize;
};
} // namespace GHAL3D
