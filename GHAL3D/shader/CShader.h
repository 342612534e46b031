// CShader.h: GHAL3D::CShader, one shader in the shader IR: its declaration sets, the token
// stream of its instructions, the table of its functions, its constant-buffer map and the
// shader-wide facts gathered from its instructions before compilation.
//
// Only the stage classes (CVertexShader, CPixelShader, CGeometryShader) are ever created. A
// builder creates one, declares registers and resources, adds instructions and calls Compile;
// the optimiser then runs PreCompile (every instruction parsed, facts gathered), splits the
// shader into functions (AddFunction), rewrites their lists and runs PostCompile
// (declarations compacted, shader marked compiled); from then on the shader is only read.
//
// Declarations never fail: a declaration that breaks a capacity, count, type or stride rule
// is ignored. This file declares the object; CShader.cpp holds creation, declarations and the
// function table, CShaderAnalysis.cpp the instruction intake and the analysis.
#pragma once

#include <cstdint>

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/allocator"
#include "GHAL3D/shader/CShaderConstantBufferMap.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CShaderFunction.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"
#include "GHAL3D/shader/SShaderToken.h"
#include "tSTD/CArray.h"
#include "tSTD/CBitSet.h"
#include "tSTD/CHashTable.h"
#include "tSTD/CObject.h"
#include "tSTD/CString.h"

namespace GHAL3D
{
// The version a shader is created with; it selects stage limits.
enum SHADER_VERSION_TYPE : uint32_t
{
    SHADER_VERSION_0 = 0,
    SHADER_VERSION_1 = 1,
    SHADER_VERSION_2 = 2,
    SHADER_VERSION_3 = 3,
    SHADER_VERSION_4 = 4,
};

enum SHADER_TYPE : uint32_t
{
    SHADER_TYPE_VERTEX = 0,
    SHADER_TYPE_HULL = 1,
    SHADER_TYPE_DOMAIN = 2,
    SHADER_TYPE_GEOMETRY = 3,
    SHADER_TYPE_PIXEL = 4,
    SHADER_TYPE_COMPUTE = 5,
};

class CShader : public tSTD::CObject<CAllocator>
{
public:
    using CFunctionTable = tSTD::CHashTable<unsigned int, unsigned int, CAllocator>;
    using CFunctionArray = tSTD::CArray<CShaderFunction*, CAllocator>;
    using CSamplerSet = tSTD::CBitSet<CAllocator>;

    // Capacities of the sets every shader creates.
    static constexpr unsigned int kTemporaryRegisters = 32768;
    static constexpr unsigned int kIndexedTemporaryArrays = 4096;
    static constexpr unsigned int kResources = 128;
    static constexpr unsigned int kUnorderedAccessViews = 8;
    static constexpr unsigned int kSamplers = 16;
    static constexpr unsigned int kConstantRegisters = 32;
    static constexpr unsigned int kConstantBuffers = 16;
    static constexpr unsigned int kFunctionTableBuckets = 53;

    // ----- virtual interface, in slot order -----

    ~CShader() override;

    // Input set: declare reg, add the mask's channels and give each of them the usage.
    virtual void DeclareInput(unsigned int reg, SHADER_USAGE usage, SHADER_MASK mask);
    // Usage 19 or 21 sets DeclaresOutputClipCullDistance and 22 DeclaresRTAIndex (with or
    // without an output set); then output set: declare reg, add the mask's channels and give
    // each of them the usage and usage index.
    virtual void DeclareOutput(unsigned int reg, SHADER_USAGE usage, unsigned int usageIndex,
                               SHADER_MASK mask);
    virtual void DeclareTemporaryRegister(unsigned int reg);
    // Declares temporaries 0 to count - 1.
    virtual void DeclareTemporaryRegisters(unsigned int count);
    // Only while fewer than 8 views are declared, for types 1 to 6 and return types 0 to 4.
    virtual void DeclareUAVTyped(unsigned int slot, SHADER_RESOURCE_TYPE type,
                                 SHADER_RESOURCE_RETURN_TYPE returnType, bool coherent);
    // Only while fewer than 8 views are declared: type 1, return type 5.
    virtual void DeclareUAVRaw(unsigned int slot, bool coherent);
    // Only while fewer than 8 views are declared, for a non-zero stride that is a multiple of
    // 4: type 1, return type 6.
    virtual void DeclareUAVStructured(unsigned int slot, unsigned int stride, bool coherent);
    virtual CShaderResourceDecl* GetResourceDeclarations() const;
    virtual CShaderDecl* GetSamplerDeclarations() const;
    // Always null: no shared-memory declarations exist.
    virtual CShaderResourceDecl* GetTGSMDeclarations() const;
    virtual CShaderDecl* GetConstantRegisterDeclarations() const;
    virtual CShaderDecl* GetConstantBufferDeclarations() const;
    virtual CShaderOutputDecl* GetInputSignatureDeclarations() const;
    virtual CShaderOutputDecl* GetOutputSignatureDeclarations() const;
    virtual CShaderConstantBufferMap* GetConstantBufferMap() const;
    // Validates the instruction and appends its tokens to the shader's list; it is not parsed
    // here. 2 for an invalid instruction (or a shader without a list), 8 without memory.
    virtual RETVAL AddInstruction(CShaderInstruction& instruction);
    // Returns 1; compilation happens when the state processor hands the shader on.
    virtual RETVAL Compile();
    // Listing hooks; they print nothing.
    virtual void Print() const;
    virtual void Print(tSTD::CString<CAllocator>& out) const;
    virtual void PrintDecls(tSTD::CString<CAllocator>& out) const;
    // Creates the owned objects; stage classes add their register sets.
    virtual RETVAL Initialize();
    virtual RETVAL ValidateShader();
    // Updates the shader-wide facts from one instruction.
    virtual RETVAL ParseInstruction(const CShaderInstruction& instruction);
    virtual RETVAL ValidateInstruction(const CShaderInstruction& instruction);
    // Returns 0; nothing relies on it.
    virtual unsigned int ValidateTessellationInput(SHADER_REGISTER_FILE file, unsigned int reg);
    // Indexes the instruction list and parses every instruction, then ValidateShader.
    virtual RETVAL PreCompile();
    // Compresses every declaration set, drops an empty function table and array, marks the
    // shader compiled.
    virtual RETVAL PostCompile();

    // ----- declarations -----

    void DeclareIndexedTemporaryArray(unsigned int array, unsigned int size);
    void UndeclareIndexedTemporaryArray(unsigned int array);
    // Declares the slot and sets both types, with no further check.
    void DeclareResource(unsigned int slot, SHADER_RESOURCE_TYPE type,
                         SHADER_RESOURCE_RETURN_TYPE returnType);
    // Only while fewer than 128 resources are declared: type 1, return type 5.
    void DeclareResourceRaw(unsigned int slot);
    // Only while fewer than 128 resources are declared and for a non-zero stride: type 1,
    // return type 6.
    void DeclareResourceStructured(unsigned int slot, unsigned int stride);
    void DeclareSampler(unsigned int n);
    void DeclareConstantRegister(unsigned int n);
    void DeclareConstantBuffer(unsigned int n);
    // Marks inputs first to last indexed; the count of indexed inputs grows by one for each
    // register newly marked, the lowest and highest indexed numbers widen to the range.
    void DeclareIndexedInput(unsigned int first, unsigned int last);
    // Marks outputs first to last indexed; the count of indexed outputs is the span from the
    // lowest to the highest indexed number.
    void DeclareIndexedOutput(unsigned int first, unsigned int last);
    void DeclareInputSignature(unsigned int reg, SHADER_USAGE usage, SHADER_MASK mask);
    void DeclareOutputSignature(unsigned int reg, SHADER_USAGE usage, SHADER_MASK mask);

    static bool AreProperUAVTypedDimensionBounds(SHADER_RESOURCE_TYPE type)
    {
        return type >= 1 && type <= 6;
    }
    static bool AreProperUAVTypedTypeBounds(SHADER_RESOURCE_RETURN_TYPE type) { return type < 5; }

    // ----- instructions -----

    RETVAL AddToken(const void* data, unsigned int size);
    // Decodes instruction i; 1 with out unchanged when there is no such instruction.
    RETVAL GetInstruction(unsigned int i, CShaderInstruction& out) const;
    // Stores the list without taking a reference (the caller hands its reference over); the
    // list held before is not touched, callers remove it first.
    void SetInstructionList(CShaderInstructionList* list) { m_instructionList = list; }
    // Releases the shader's reference on its list and clears the pointer.
    void RemoveInstructionList() { CShaderInstructionList::Delete(m_instructionList); }
    CShaderInstructionList* GetInstructionList() const { return m_instructionList; }
    unsigned int GetInstructionCount() const
    {
        return m_instructionList != nullptr ? m_instructionList->GetInstructionCount() : 0;
    }

    // ----- functions -----

    // Takes a reference on the function and enters it at its function index (and, unless it is
    // the main function, under its number). 2 for a null function or an index already taken;
    // 8 when the table or the array is absent or cannot grow (no reference is kept).
    RETVAL AddFunction(CShaderFunction* function);
    // Releases every function and empties the table and the number map, so a split into
    // functions that failed halfway leaves the shader as it was before.
    void RemoveFunctions();
    unsigned int GetFunctionCount() const;
    CShaderFunction* GetMainFunction() const;
    CShaderFunction* GetFunctionByIndex(unsigned int i) const;
    CShaderFunction* GetFunctionByNumber(unsigned int number) const;

    // ----- accessors -----

    CShaderInputDecl* GetInputRegisterDeclarations() const { return m_inputDecls; }
    CShaderOutputDecl* GetOutputRegisterDeclarations() const { return m_outputDecls; }
    CShaderDecl* GetTemporaryRegisterDeclarations() const { return m_temporaryDecls; }
    CShaderIndexedTemporaryArrayDecl* GetIndexedTemporaryArrayDeclarations() const
    {
        return m_indexedTemporaryArrayDecls;
    }
    CShaderResourceDecl* GetUAViewDeclarations() const { return m_uavDecls; }

    SHADER_VERSION_TYPE GetVersion() const { return m_version; }
    SHADER_TYPE GetType() const { return m_type; }
    bool HasFlowControl() const { return m_hasFlowControl; }
    bool HasPredication() const { return m_hasPredication; }
    bool HasDynamicallyIndexedTempRegisters() const { return m_hasDynamicallyIndexedTemps; }
    bool HasStaticallyIndexedTempRegisters() const { return m_hasStaticallyIndexedTemps; }
    bool HasSamplelOrSamplebInstruction() const { return m_hasSamplelOrSampleb; }
    bool HasEmitOrCutInsideFlowControl() const { return m_hasEmitOrCutInsideFlowControl; }
    bool DeclaresInputPrimitiveId() const { return m_declaresInputPrimitiveId; }
    bool DeclaresOutputClipCullDistance() const { return m_declaresOutputClipCullDistance; }
    bool DeclaresRTAIndex() const { return m_declaresRTAIndex; }
    bool IsCompiled() const { return m_isCompiled; }

    // False for a sampler above 15 or beyond the set.
    bool GetSamplerComparisonEnable(unsigned int s) const { return Test(m_comparisonSamplers, s); }
    bool GetSamplerSamplesCubeTexture(unsigned int s) const { return Test(m_cubeSamplers, s); }
    bool GetSamplerSamples1D2D3DTexture(unsigned int s) const
    {
        return Test(m_texture1D2D3DSamplers, s);
    }

    void SetPrivateData(void* data) { m_privateData = data; }
    void* GetPrivateData() const { return m_privateData; }
    // Client handle and hash code are not kept: the getters return 0.
    unsigned int GetClientHandle() const { return 0; }
    void SetClientHandle(unsigned int) {}
    unsigned long long GetHashCode() const { return 0; }
    void SetHashCode(unsigned long long) {}
    void DumpToFile(tSTD::CString<CAllocator>&) const {}

protected:
    CShader(SHADER_VERSION_TYPE version, SHADER_TYPE type) : m_version(version), m_type(type) {}

    // Allocates a stage object, takes the first reference and initialises it; on failure
    // releases it and leaves out null.
    template <class T> static RETVAL CreateStage(SHADER_VERSION_TYPE version, T*& out)
    {
        return CompleteCreate(new T(version), out);
    }
    template <class T> static void DeleteStage(T*& shader) { DeleteObject(shader); }

    // The version as the vertex and geometry limits compare it.
    int32_t GetSignedVersion() const { return static_cast<int32_t>(m_version); }

    CShaderInputDecl* m_inputDecls = nullptr;
    CShaderOutputDecl* m_outputDecls = nullptr;
    CShaderDecl* m_temporaryDecls = nullptr;
    CShaderIndexedTemporaryArrayDecl* m_indexedTemporaryArrayDecls = nullptr;
    CShaderResourceDecl* m_resourceDecls = nullptr;
    CShaderResourceDecl* m_uavDecls = nullptr;
    CShaderDecl* m_samplerDecls = nullptr;
    CShaderDecl* m_constantRegisterDecls = nullptr;
    CShaderDecl* m_constantBufferDecls = nullptr;
    CShaderOutputDecl* m_inputSignatureDecls = nullptr;
    CShaderOutputDecl* m_outputSignatureDecls = nullptr;
    CShaderInstructionList* m_instructionList = nullptr;
    CFunctionTable* m_functionTable = nullptr;
    CFunctionArray* m_functions = nullptr;
    CShaderConstantBufferMap* m_constantBufferMap = nullptr;
    CSamplerSet m_cubeSamplers;
    CSamplerSet m_texture1D2D3DSamplers;
    CSamplerSet m_comparisonSamplers;
    SHADER_VERSION_TYPE m_version;
    SHADER_TYPE m_type;
    bool m_hasFlowControl = false;
    bool m_hasPredication = false;
    bool m_declaresInputPrimitiveId = false;
    bool m_declaresOutputClipCullDistance = false;
    bool m_declaresRTAIndex = false;
    bool m_hasDynamicallyIndexedTemps = false;
    bool m_hasStaticallyIndexedTemps = false;
    bool m_hasSamplelOrSampleb = false;
    bool m_isCompiled = false;
    bool m_hasEmitOrCutInsideFlowControl = false;
    // Analysis state carried from one parsed instruction to the next.
    bool m_callSeen = false;
    bool m_insideFunctionBody = false;
    uint32_t m_conditionalDepth = 0;
    uint32_t m_loopDepth = 0;
    void* m_privateData = nullptr;

private:
    static bool Test(const CSamplerSet& set, unsigned int s)
    {
        return s < kSamplers && set.IsSet(s);
    }
    // Declares n in the set and fills its record through the resource setters.
    static void DeclareResourceSlot(CShaderResourceDecl* set, unsigned int slot,
                                    SHADER_RESOURCE_TYPE type,
                                    SHADER_RESOURCE_RETURN_TYPE returnType);
};
} // namespace GHAL3D
