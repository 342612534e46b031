// CShader.cpp: creation and destruction of a shader object, its declarations, accessors and
// function table.
#include "GHAL3D/shader/CShader.h"

namespace GHAL3D
{
// Owns the sets, lists and tables that make up one shader and fills them from declaration calls.
// Initialize creates them, and the declaration methods silently drop a call when their set is
// absent or a rule is broken, so callers get no error back. AddFunction and RemoveFunctions keep
// two structures in step: an array that holds the functions by index and a hash table that maps a
// function number to that index. The destructor gives back everything held, including the
// reference AddFunction took on each function.
CShader::~CShader()
{
    CShaderInputDecl::Delete(m_inputDecls);
    CShaderOutputDecl::Delete(m_outputDecls);
    CShaderDecl::Delete(m_temporaryDecls);
    CShaderIndexedTemporaryArrayDecl::Delete(m_indexedTemporaryArrayDecls);
    CShaderResourceDecl::Delete(m_resourceDecls);
    CShaderResourceDecl::Delete(m_uavDecls);
    CShaderDecl::Delete(m_samplerDecls);
    CShaderDecl::Delete(m_constantRegisterDecls);
    CShaderDecl::Delete(m_constantBufferDecls);
    CShaderOutputDecl::Delete(m_inputSignatureDecls);
    CShaderOutputDecl::Delete(m_outputSignatureDecls);
    CShaderInstructionList::Delete(m_instructionList);
    tSTD::SafeDelete(m_functionTable);
    if (m_functions != nullptr)
    {
        for (unsigned int i = m_functions->GetSize(); i-- > 0;)
        {
            CShaderFunction* function = m_functions->GetElement(i);
            CShaderFunction::Delete(function);
        }
        // The array goes only after its elements have been released, since it is the shader's way
        // to reach them.
        tSTD::SafeDelete(m_functions);
    }
    CShaderConstantBufferMap::Delete(m_constantBufferMap);
}

// Each step runs only while the low bit of the result is set, so the first failure skips the
// remaining steps and its code is returned. Whatever was created by then stays in the members for
// the destructor. The input and output register sets are left to the stage class, and the
// signature sets are not created here, so declarations to any of these do nothing while the
// pointer is null.
RETVAL CShader::Initialize()
{
    RETVAL result = CShaderDecl::Create(kTemporaryRegisters, m_temporaryDecls);
    if ((result & 1) != 0)
    {
        result = CShaderIndexedTemporaryArrayDecl::Create(kIndexedTemporaryArrays,
                                                          m_indexedTemporaryArrayDecls);
    }
    if ((result & 1) != 0)
    {
        result = CShaderResourceDecl::Create(kResources, m_resourceDecls);
    }
    if ((result & 1) != 0)
    {
        result = CShaderResourceDecl::Create(kUnorderedAccessViews, m_uavDecls);
    }
    if ((result & 1) != 0)
    {
        result = CShaderDecl::Create(kSamplers, m_samplerDecls);
    }
    if ((result & 1) != 0)
    {
        result = CShaderDecl::Create(kConstantRegisters, m_constantRegisterDecls);
    }
    if ((result & 1) != 0)
    {
        result = CShaderDecl::Create(kConstantBuffers, m_constantBufferDecls);
    }
    if ((result & 1) != 0)
    {
        result = CShaderInstructionList::Create(m_instructionList);
    }
    if ((result & 1) == 0)
    {
        return result;
    }

    m_functionTable = new CFunctionTable(kFunctionTableBuckets);
    // A constructor cannot return an error, so the bucket count shows whether the table really got
    // its buckets.
    if (m_functionTable == nullptr || m_functionTable->GetBucketCount() != kFunctionTableBuckets)
    {
        return 8;
    }
    m_functions = new CFunctionArray;
    if (m_functions == nullptr)
    {
        return 8;
    }

    result = CShaderConstantBufferMap::Create(m_constantBufferMap);
    if ((result & 1) == 0)
    {
        return result;
    }

    bool sized = true;
    CSamplerSet* const samplerSets[] = {&m_cubeSamplers, &m_texture1D2D3DSamplers,
                                        &m_comparisonSamplers};
    for (CSamplerSet* set : samplerSets)
    {
        // Create stands before the && so that every set is attempted even after an earlier one
        // failed; the other order would skip the rest.
        sized = set->Create(kSamplers) && sized;
        set->Clear();
    }
    // A failure clears the success bit and sets 8: a result of 1 becomes 8.
    return sized ? result : ((result & ~RETVAL(1)) | 8);
}

// ----- virtual declarations -----

void CShader::DeclareInput(unsigned int reg, SHADER_USAGE usage, SHADER_MASK mask)
{
    if (m_inputDecls == nullptr)
    {
        return;
    }
    m_inputDecls->Declare(reg);
    m_inputDecls->SetMask(reg, mask);
    for (unsigned int c = 0; c < 4; ++c)
    {
        // Bit c of the mask stands for channel c: a mask of 5 gives the usage to channels 0 and 2
        // and leaves 1 and 3 alone.
        if ((mask >> c) & 1u)
        {
            m_inputDecls->SetUsage(reg, static_cast<SHADER_CHANNEL>(c), usage);
        }
    }
}

void CShader::DeclareOutput(unsigned int reg, SHADER_USAGE usage, unsigned int usageIndex,
                            SHADER_MASK mask)
{
    // Both facts are recorded before the null check, because they describe the shader and not the
    // set.
    if (usage == SHADER_USAGE_CLIP_DISTANCE || usage == SHADER_USAGE_CULL_DISTANCE)
    {
        m_declaresOutputClipCullDistance = true;
    }
    if (usage == SHADER_USAGE_RENDER_TARGET_ARRAY_INDEX)
    {
        m_declaresRTAIndex = true;
    }
    if (m_outputDecls == nullptr)
    {
        return;
    }
    m_outputDecls->Declare(reg);
    m_outputDecls->SetMask(reg, mask);
    for (unsigned int c = 0; c < 4; ++c)
    {
        if ((mask >> c) & 1u)
        {
            // Unlike the input version, the usage index is stored together with the usage, channel
            // by channel.
            m_outputDecls->SetUsage(reg, static_cast<SHADER_CHANNEL>(c), usage, usageIndex);
        }
    }
}

void CShader::DeclareTemporaryRegister(unsigned int reg)
{
    if (m_temporaryDecls != nullptr)
    {
        m_temporaryDecls->Declare(reg);
    }
}

void CShader::DeclareTemporaryRegisters(unsigned int count)
{
    if (m_temporaryDecls == nullptr)
    {
        return;
    }
    // Registers at or beyond the capacity would be ignored one by one.
    const unsigned int end = count < kTemporaryRegisters ? count : kTemporaryRegisters;
    // A count of 40000 stops at 32768, and a count of 0 declares nothing.
    for (unsigned int reg = 0; reg < end; ++reg)
    {
        m_temporaryDecls->Declare(reg);
    }
}

// Does not check the set for null or the slot for range; callers test the pointer first. The slot
// is declared before its types are written.
void CShader::DeclareResourceSlot(CShaderResourceDecl* set, unsigned int slot,
                                  SHADER_RESOURCE_TYPE type, SHADER_RESOURCE_RETURN_TYPE returnType)
{
    set->Declare(slot);
    set->SetResourceType(slot, type);
    set->SetReturnType(slot, returnType);
}

void CShader::DeclareUAVTyped(unsigned int slot, SHADER_RESOURCE_TYPE type,
                              SHADER_RESOURCE_RETURN_TYPE returnType, bool coherent)
{
    // The count is compared before the slot is looked at, so once 8 views exist even a repeated
    // declaration of one of them is dropped. The type bounds keep return types 5 and 6 out, which
    // the raw and structured versions set themselves.
    if (m_uavDecls == nullptr || m_uavDecls->GetCount() >= kUnorderedAccessViews ||
        !AreProperUAVTypedDimensionBounds(type) || !AreProperUAVTypedTypeBounds(returnType))
    {
        return;
    }
    DeclareResourceSlot(m_uavDecls, slot, type, returnType);
    m_uavDecls->SetAccessCoherency(slot, coherent);
}

void CShader::DeclareUAVRaw(unsigned int slot, bool coherent)
{
    if (m_uavDecls == nullptr || m_uavDecls->GetCount() >= kUnorderedAccessViews)
    {
        return;
    }
    DeclareResourceSlot(m_uavDecls, slot, SHADER_RESOURCE_TYPE_BUFFER,
                        SHADER_RESOURCE_RETURN_TYPE_RAW);
    m_uavDecls->SetAccessCoherency(slot, coherent);
}

void CShader::DeclareUAVStructured(unsigned int slot, unsigned int stride, bool coherent)
{
    // The stride must be a non-zero multiple of 4: 12 is accepted, 0 and 10 are dropped before
    // anything is declared.
    if (m_uavDecls == nullptr || m_uavDecls->GetCount() >= kUnorderedAccessViews || stride == 0 ||
        stride % 4 != 0)
    {
        return;
    }
    m_uavDecls->Declare(slot);
    m_uavDecls->SetStride(slot, stride);
    m_uavDecls->SetResourceType(slot, SHADER_RESOURCE_TYPE_BUFFER);
    m_uavDecls->SetReturnType(slot, SHADER_RESOURCE_RETURN_TYPE_STRUCTURED);
    m_uavDecls->SetAccessCoherency(slot, coherent);
}

// ----- declarations -----

void CShader::DeclareIndexedTemporaryArray(unsigned int array, unsigned int size)
{
    if (m_indexedTemporaryArrayDecls != nullptr)
    {
        m_indexedTemporaryArrayDecls->Declare(array);
        m_indexedTemporaryArrayDecls->SetSize(array, size);
    }
}

void CShader::UndeclareIndexedTemporaryArray(unsigned int array)
{
    if (m_indexedTemporaryArrayDecls != nullptr)
    {
        m_indexedTemporaryArrayDecls->UnDeclare(array);
        // The size is reset too, so the array does not keep the one it was last declared with.
        m_indexedTemporaryArrayDecls->SetSize(array, 0);
    }
}

void CShader::DeclareResource(unsigned int slot, SHADER_RESOURCE_TYPE type,
                              SHADER_RESOURCE_RETURN_TYPE returnType)
{
    if (m_resourceDecls != nullptr)
    {
        DeclareResourceSlot(m_resourceDecls, slot, type, returnType);
    }
}

void CShader::DeclareResourceRaw(unsigned int slot)
{
    if (m_resourceDecls != nullptr && m_resourceDecls->GetCount() < kResources)
    {
        DeclareResourceSlot(m_resourceDecls, slot, SHADER_RESOURCE_TYPE_BUFFER,
                            SHADER_RESOURCE_RETURN_TYPE_RAW);
    }
}

void CShader::DeclareResourceStructured(unsigned int slot, unsigned int stride)
{
    // Only a zero stride is refused here; the multiple-of-4 rule applies to views alone.
    if (m_resourceDecls == nullptr || m_resourceDecls->GetCount() >= kResources || stride == 0)
    {
        return;
    }
    m_resourceDecls->Declare(slot);
    m_resourceDecls->SetStride(slot, stride);
    m_resourceDecls->SetResourceType(slot, SHADER_RESOURCE_TYPE_BUFFER);
    m_resourceDecls->SetReturnType(slot, SHADER_RESOURCE_RETURN_TYPE_STRUCTURED);
}

void CShader::DeclareSampler(unsigned int n)
{
    if (m_samplerDecls != nullptr)
    {
        m_samplerDecls->Declare(n);
    }
}

void CShader::DeclareConstantRegister(unsigned int n)
{
    if (m_constantRegisterDecls != nullptr)
    {
        m_constantRegisterDecls->Declare(n);
    }
}

void CShader::DeclareConstantBuffer(unsigned int n)
{
    if (m_constantBufferDecls != nullptr)
    {
        m_constantBufferDecls->Declare(n);
    }
}

// The first range marked in a set sets both bounds: the lowest indexed number starts at 0 and
// would otherwise never move.
void CShader::DeclareIndexedInput(unsigned int first, unsigned int last)
{
    CShaderInputDecl* set = m_inputDecls;
    if (set == nullptr)
    {
        return;
    }
    // Must be read before the loop marks registers, as it has to tell whether an earlier call had
    // already set the bounds.
    const bool hadIndexing = set->HasIndexing();
    // Registers at or beyond the capacity are ignored; the loop stops there (so a last of
    // 0xFFFFFFFF cannot wrap round).
    const unsigned int end = last < set->GetLimit() ? last : set->GetLimit() - 1;
    // The 64-bit counter can pass any 32-bit end, so the loop terminates. The limit is tested in
    // the condition because for an empty set the end computed above wraps to 0xFFFFFFFF.
    for (uint64_t reg = first; set->GetLimit() != 0 && reg <= end; ++reg)
    {
        const unsigned int r = unsigned(reg);
        // IsIndexed is asked only when a record exists. Registers already marked are not counted
        // again: ranges 2 to 4 and then 4 to 5 give a count of 4, not 5.
        if (!set->HasRecordFor(r) || !set->IsIndexed(r))
        {
            set->SetNumIndexedInputRegisters(set->GetNumIndexedInputRegisters() + 1);
        }
        set->SetIndexed(r, true);
    }
    // For a reversed range the loop has marked nothing, and the bounds must stay as they were.
    if (first > last)
    {
        return;
    }
    // The bounds only widen: after 4 to 6, a range of 2 to 5 lowers the minimum to 2 and leaves
    // the maximum at 6.
    if (!hadIndexing || last > set->GetMaxIndexedInputRegisterNum())
    {
        set->SetMaxIndexedInputRegisterNum(last);
    }
    if (!hadIndexing || first < set->GetMinIndexedInputRegisterNum())
    {
        set->SetMinIndexedInputRegisterNum(first);
    }
}

void CShader::DeclareIndexedOutput(unsigned int first, unsigned int last)
{
    CShaderOutputDecl* set = m_outputDecls;
    if (set == nullptr)
    {
        return;
    }
    // Taken before the marking loop for the same reason as with inputs: the first range must set
    // both bounds.
    const bool hadIndexing = set->HasIndexing();
    const unsigned int end = last < set->GetLimit() ? last : set->GetLimit() - 1;
    for (uint64_t reg = first; set->GetLimit() != 0 && reg <= end; ++reg)
    {
        set->SetIndexed(unsigned(reg), true);
    }
    if (first > last)
    {
        return;
    }
    if (!hadIndexing || last > set->GetMaxIndexedOutputRegisterNum())
    {
        set->SetMaxIndexedOutputRegisterNum(last);
    }
    if (!hadIndexing || first < set->GetMinIndexedOutputRegisterNum())
    {
        set->SetMinIndexedOutputRegisterNum(first);
    }
    // Computed after both bounds are updated. Gaps count: ranges 2 to 3 and 6 to 7 give 7 + 1 - 2
    // = 6, although four outputs are marked. The input count would be 4.
    set->SetNumIndexedOutputRegisters(set->GetMaxIndexedOutputRegisterNum() + 1 -
                                      set->GetMinIndexedOutputRegisterNum());
}

namespace
{
// Shared by both signature sets. It works like DeclareOutput, but records no shader-wide facts and
// stores usage index 0 for each masked channel.
void DeclareSignature(CShaderOutputDecl* set, unsigned int reg, SHADER_USAGE usage,
                      SHADER_MASK mask)
{
    if (set == nullptr)
    {
        return;
    }
    set->Declare(reg);
    set->SetMask(reg, mask);
    for (unsigned int c = 0; c < 4; ++c)
    {
        if ((mask >> c) & 1u)
        {
            set->SetUsage(reg, static_cast<SHADER_CHANNEL>(c), usage, 0);
        }
    }
}
} // namespace

void CShader::DeclareInputSignature(unsigned int reg, SHADER_USAGE usage, SHADER_MASK mask)
{
    DeclareSignature(m_inputSignatureDecls, reg, usage, mask);
}

void CShader::DeclareOutputSignature(unsigned int reg, SHADER_USAGE usage, SHADER_MASK mask)
{
    DeclareSignature(m_outputSignatureDecls, reg, usage, mask);
}

// ----- virtual accessors and hooks -----

CShaderResourceDecl* CShader::GetResourceDeclarations() const
{
    return m_resourceDecls;
}

CShaderDecl* CShader::GetSamplerDeclarations() const
{
    return m_samplerDecls;
}

CShaderResourceDecl* CShader::GetTGSMDeclarations() const
{
    return nullptr;
}

CShaderDecl* CShader::GetConstantRegisterDeclarations() const
{
    return m_constantRegisterDecls;
}

CShaderDecl* CShader::GetConstantBufferDeclarations() const
{
    return m_constantBufferDecls;
}

CShaderOutputDecl* CShader::GetInputSignatureDeclarations() const
{
    return m_inputSignatureDecls;
}

CShaderOutputDecl* CShader::GetOutputSignatureDeclarations() const
{
    return m_outputSignatureDecls;
}

CShaderConstantBufferMap* CShader::GetConstantBufferMap() const
{
    return m_constantBufferMap;
}

RETVAL CShader::Compile()
{
    return 1;
}

void CShader::Print() const {}

void CShader::Print(tSTD::CString<CAllocator>&) const {}

void CShader::PrintDecls(tSTD::CString<CAllocator>&) const {}

// ----- function table -----

RETVAL CShader::AddFunction(CShaderFunction* function)
{
    if (function == nullptr)
    {
        return 2;
    }
    const unsigned int index = function->GetFunctionIndex();
    // A second function at a taken index would drop the first one's reference on the floor.
    if (m_functions != nullptr && m_functions->GetElement(index) != nullptr)
    {
        return 2;
    }
    // The reference is taken before anything is stored, so each failure path below has exactly one
    // to release.
    function->Acquire();
    if (m_functions == nullptr || m_functionTable == nullptr)
    {
        function->Release();
        return 8;
    }
    // The main function gets no entry in the number table; it is found through its index.
    const bool entered = !function->IsMainFunction();
    if (entered && !m_functionTable->Add(function->GetFunctionNumber(), index))
    {
        function->Release();
        return 8;
    }
    if (!m_functions->SetElement(index, function))
    {
        // Undoes the table entry, which would otherwise map the number to an index that holds no
        // function. The main function has nothing to undo.
        if (entered)
        {
            unsigned int removed = 0;
            m_functionTable->Remove(function->GetFunctionNumber(), removed);
        }
        function->Release();
        return 8;
    }
    return 1;
}

void CShader::RemoveFunctions()
{
    if (m_functions == nullptr)
    {
        return;
    }
    for (unsigned int i = m_functions->GetSize(); i-- > 0;)
    {
        CShaderFunction* function = m_functions->GetElement(i);
        // Functions are stored at their own index, not appended, so the array may have empty
        // elements.
        if (function == nullptr)
        {
            continue;
        }
        unsigned int removed = 0;
        if (!function->IsMainFunction() && m_functionTable != nullptr)
        {
            // The number is read from the function, so the entry has to go before the reference is
            // released, which may destroy the object.
            m_functionTable->Remove(function->GetFunctionNumber(), removed);
        }
        CShaderFunction::Delete(function);
    }
    // Empties the array but keeps the array object, which AddFunction needs to accept functions
    // again.
    m_functions->Delete();
}

unsigned int CShader::GetFunctionCount() const
{
    // This is the array's size, so empty elements in it are counted too; callers walking the
    // indices must expect null.
    return m_functions != nullptr ? m_functions->GetSize() : 0;
}

CShaderFunction* CShader::GetMainFunction() const
{
    // Relies on the main function having index 0; IsMainFunction is not consulted.
    return GetFunctionByIndex(0);
}

CShaderFunction* CShader::GetFunctionByIndex(unsigned int i) const
{
    return m_functions != nullptr ? m_functions->GetElement(i) : nullptr;
}

CShaderFunction* CShader::GetFunctionByNumber(unsigned int number) const
{
    unsigned int index = 0;
    // Two steps: the table turns the number into an index, then the array gives the function. An
    // unknown number yields null, and the main function cannot be found this way because
    // AddFunction does not enter its number.
    if (m_functionTable == nullptr || !m_functionTable->Get(number, index))
    {
        return nullptr;
    }
    return GetFunctionByIndex(index);
}
} // namespace GHAL3D
