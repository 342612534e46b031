// IndirectTemporaryRemoval.cpp: indexed temporary arrays addressed only with constant offsets
// become plain temporaries.
//
// A temporary token with the indirect-offset enable names element `offset` of the array whose
// number it carries. Every such element (array a, offset o) gets one fresh temporary, shared by
// all functions of the shader, and each access is rewritten to it; the array's declaration is
// then removed. An array that some token addresses through a register (the indirect-register
// or vertex-access-register enable) is register-indexed: all its accesses stay as they are,
// and so does its declaration.
//
// Elements are found through a slot table of 4096 slots per declared array number, slot
// a * 4096 + o. An offset outside 0 to 4095 (a negative one included) has no slot of its own
// array, so the array it indexes is treated as register-indexed and kept. A fresh temporary
// that cannot be declared (every number taken) fails the pass with 2, as does an element of
// an array beyond the highest declared one.
//
// The functions are rewritten together: their new lists replace the old ones only when every
// function was rewritten, so a failure leaves each function reading and writing the registers
// it did before (temporaries declared on the way stay declared).
//
// Cost: the table takes 4096 entries (and bits) per declared array number for one run; each
// function is scanned once and copied once, and its list is replaced only when a token was
// rewritten. New temporaries are numbered in the order elements are first met: functions by
// index, instructions in order, sources before destinations.
#include "GHAL3D/shader/CShaderCompiler.h"
#include "GHAL3D/shader/optimiser/ShaderPassSupport.h"

namespace GHAL3D
{
using namespace ShaderPass;

namespace
{
constexpr unsigned int kSlotsPerArray = 4096;

using CListArray = tSTD::CArray<CShaderInstructionList*, CAllocator>;

bool IsTemporary(const SShaderSourceRegisterToken& token)
{
    return token.GetFile() == SHADER_REGISTER_FILE_TEMP;
}

bool IsTemporary(const SShaderDestinationRegisterToken& token)
{
    return token.GetFile() == SHADER_REGISTER_FILE_TEMP;
}

// Whether the offset names a slot of its own array.
bool IsSlotOffset(int64_t offset)
{
    return offset >= 0 && offset < int64_t(kSlotsPerArray);
}

// What the scan marks and the rewrite replaces, for one run.
struct SElementTables
{
    CShaderCompiler::CCountArray* map;
    CShaderCompiler::CFlagSet* assigned;
    CShaderCompiler::CFlagSet* registerIndexed;
    unsigned int slotCount;
};

bool IsMarked(const CShaderCompiler::CFlagSet* registerIndexed, unsigned int array)
{
    return registerIndexed->IsSet(array);
}

RETVAL Mark(CShaderCompiler::CFlagSet* registerIndexed, unsigned int array)
{
    if (registerIndexed->IsSet(array))
    {
        return 1;
    }
    // An array beyond the declared ones grows the set.
    return registerIndexed->Set(array) ? RETVAL(1) : RETVAL(8);
}

// Marks the array of an index token (the index register or vertex-access register of a source,
// or the index register of a destination) when it is addressed through a register itself or
// with an offset outside its slots.
RETVAL ScanIndexToken(CShaderCompiler::CFlagSet* registerIndexed,
                      const SShaderSourceRegisterToken& token, int64_t offset)
{
    if (!IsTemporary(token))
    {
        return 1;
    }
    if (token.GetIndirectRegisterEnable() || token.GetVertexAccessRegisterEnable() ||
        (token.GetIndirectOffsetEnable() && !IsSlotOffset(offset)))
    {
        return Mark(registerIndexed, token.GetNumber());
    }
    return 1;
}

RETVAL ScanInstruction(CShaderCompiler::CFlagSet* registerIndexed, const CShaderInstruction& in)
{
    const SShaderOpcodeToken& header = in.GetHeader();
    RETVAL result = 1;
    for (unsigned int j = 0; j < header.GetSourceRegisterCount() && Succeeded(result); ++j)
    {
        const SShaderSourceRegisterToken& token = in.GetSourceRegister(j);
        if (IsTemporary(token) &&
            (token.GetIndirectRegisterEnable() || token.GetVertexAccessRegisterEnable() ||
             (token.GetIndirectOffsetEnable() && !IsSlotOffset(in.GetSourceIndirectOffset(j)))))
        {
            result = Mark(registerIndexed, token.GetNumber());
        }
        if (Succeeded(result) && token.GetIndirectRegisterEnable())
        {
            result = ScanIndexToken(registerIndexed, in.GetSourceIndirectRegister(j),
                                    in.GetSourceIndirectRegisterOffset(j));
        }
        if (Succeeded(result) && token.GetVertexAccessRegisterEnable())
        {
            result = ScanIndexToken(registerIndexed, in.GetSourceVertexAccessRegister(j),
                                    in.GetSourceVertexAccessRegisterOffset(j));
        }
    }
    for (unsigned int k = 0; k < header.GetDestinationRegisterCount() && Succeeded(result); ++k)
    {
        const SShaderDestinationRegisterToken& token = in.GetDestinationRegister(k);
        if (IsTemporary(token) && (token.GetIndirectRegisterEnable() ||
                                   (token.GetIndirectOffsetEnable() &&
                                    !IsSlotOffset(in.GetDestinationIndirectOffset(k)))))
        {
            result = Mark(registerIndexed, token.GetNumber());
        }
        if (Succeeded(result) && token.GetIndirectRegisterEnable())
        {
            result = ScanIndexToken(registerIndexed, in.GetDestinationIndirectRegister(k),
                                    in.GetDestinationIndirectRegisterOffset(k));
        }
    }
    return result;
}

// The temporary of element (array, offset), given one when it has none yet: 1; 2 when the
// element has no slot or no temporary can be declared.
RETVAL ElementTemporary(CShader* shader, const SElementTables& tables, unsigned int array,
                        int64_t offset, unsigned int& temporary)
{
    const unsigned int slot = array * kSlotsPerArray + static_cast<uint32_t>(offset);
    if (tables.assigned->IsSet(slot))
    {
        temporary = tables.map->GetElement(slot);
        return 1;
    }
    if (slot >= tables.slotCount)
    {
        return 2;
    }
    const RETVAL result = DeclareNewTemporary(shader, 0, temporary);
    if (!Succeeded(result))
    {
        return result;
    }
    // Both tables hold the slot already: storing into them cannot fail.
    tables.map->SetElement(slot, temporary);
    tables.assigned->Set(slot);
    return 1;
}

// When the token names a constant-offset element of an unmarked array, hands `store` the token
// rewritten to the element's temporary and sets `changed`.
template <class Token, class Store>
RETVAL ReplaceToken(CShader* shader, const SElementTables& tables, Token token, int64_t offset,
                    Store&& store, bool& changed)
{
    if (!IsTemporary(token) || !token.GetIndirectOffsetEnable() ||
        IsMarked(tables.registerIndexed, token.GetNumber()))
    {
        return 1;
    }
    unsigned int temporary = 0;
    const RETVAL result = ElementTemporary(shader, tables, token.GetNumber(), offset, temporary);
    if (Succeeded(result))
    {
        token.SetNumber(temporary);
        token.SetIndirectOffsetEnable(false);
        store(token);
        changed = true;
    }
    return result;
}

// Rewrites every element access of the instruction it can; `changed` is set when one was.
RETVAL RewriteInstruction(CShader* shader, const SElementTables& tables, CShaderInstruction& in,
                          bool& changed)
{
    using SSource = SShaderSourceRegisterToken;
    const SShaderOpcodeToken& header = in.GetHeader();
    RETVAL result = 1;
    for (unsigned int j = 0; j < header.GetSourceRegisterCount() && Succeeded(result); ++j)
    {
        const SSource token = in.GetSourceRegister(j);
        result = ReplaceToken(
            shader, tables, token, in.GetSourceIndirectOffset(j),
            [&](const SSource& t) { in.SetSourceRegister(j, t); }, changed);
        if (Succeeded(result) && token.GetIndirectRegisterEnable())
        {
            result = ReplaceToken(
                shader, tables, in.GetSourceIndirectRegister(j),
                in.GetSourceIndirectRegisterOffset(j),
                [&](const SSource& t) { in.SetSourceIndirectRegister(j, t); }, changed);
        }
        if (Succeeded(result) && token.GetVertexAccessRegisterEnable())
        {
            result = ReplaceToken(
                shader, tables, in.GetSourceVertexAccessRegister(j),
                in.GetSourceVertexAccessRegisterOffset(j),
                [&](const SSource& t) { in.SetSourceVertexAccessRegister(j, t); }, changed);
        }
    }
    for (unsigned int k = 0; k < header.GetDestinationRegisterCount() && Succeeded(result); ++k)
    {
        // A destination that is itself replaced has no index register to look at.
        bool replaced = false;
        result = ReplaceToken(
            shader, tables, in.GetDestinationRegister(k), in.GetDestinationIndirectOffset(k),
            [&](const SShaderDestinationRegisterToken& t) { in.SetDestinationRegister(k, t); },
            replaced);
        changed = changed || replaced;
        if (Succeeded(result) && !replaced &&
            in.GetDestinationRegister(k).GetIndirectRegisterEnable())
        {
            result = ReplaceToken(
                shader, tables, in.GetDestinationIndirectRegister(k),
                in.GetDestinationIndirectRegisterOffset(k),
                [&](const SSource& t) { in.SetDestinationIndirectRegister(k, t); }, changed);
        }
    }
    return result;
}
} // namespace

RETVAL CShaderCompiler::FuncIndirectTemporaryRemovalScan(CShader*, CShaderFunction* function,
                                                         CFlagSet* registerIndexed)
{
    const CShaderInstructionList* list = function->GetInstructionList();
    const unsigned int count = list != nullptr ? list->GetInstructionCount() : 0;
    RETVAL result = 1;
    CShaderInstruction in;
    for (unsigned int i = 0; i < count && Succeeded(result); ++i)
    {
        result = list->GetInstruction(i, in);
        if (Succeeded(result))
        {
            result = ScanInstruction(registerIndexed, in);
        }
    }
    return result;
}

RETVAL CShaderCompiler::ListIndirectTemporaryRemoval(CShader* shader, CShaderInstructionList* in,
                                                     CShaderInstructionList* out, CCountArray* map,
                                                     CFlagSet* assigned, CFlagSet* registerIndexed,
                                                     unsigned int slotCount, bool& changed)
{
    const SElementTables tables = {map, assigned, registerIndexed, slotCount};
    return RewriteInstructions(
        in, out, changed,
        [&](CShaderInstruction& instruction, bool& rewritten)
        { return RewriteInstruction(shader, tables, instruction, rewritten); });
}

RETVAL CShaderCompiler::FuncIndirectTemporaryRemoval(CShader* shader, CShaderFunction* function,
                                                     CCountArray* map, CFlagSet* assigned,
                                                     CFlagSet* registerIndexed,
                                                     unsigned int slotCount)
{
    if (function->GetInstructionList() == nullptr)
    {
        return 1;
    }
    return RebuildFunctionList(
        function,
        [&](CShaderInstructionList* in, CShaderInstructionList* out, bool& changed)
        {
            return ListIndirectTemporaryRemoval(shader, in, out, map, assigned, registerIndexed,
                                                slotCount, changed);
        });
}

RETVAL CShaderCompiler::IndirectTemporaryRemoval(CShader* shader)
{
    if (!shader->HasDynamicallyIndexedTempRegisters() &&
        !shader->HasStaticallyIndexedTempRegisters())
    {
        return 1;
    }
    const CShaderIndexedTemporaryArrayDecl* arrays = shader->GetIndexedTemporaryArrayDeclarations();
    const unsigned int highest = arrays != nullptr ? arrays->GetMaxNumber() : 0;
    const unsigned int arrayCount = highest + 1;
    const unsigned int slotCount = arrayCount * kSlotsPerArray;
    CCountArray map(slotCount);
    CFlagSet assigned(slotCount);
    CFlagSet registerIndexed(arrayCount);
    if (map.GetSize() != slotCount || assigned.GetSize() != slotCount ||
        registerIndexed.GetSize() != arrayCount)
    {
        return 8;
    }

    const unsigned int functions = shader->GetFunctionCount();
    RETVAL result = 1;
    for (unsigned int f = 0; f < functions && Succeeded(result); ++f)
    {
        CShaderFunction* function = shader->GetFunctionByIndex(f);
        result = function != nullptr
                     ? FuncIndirectTemporaryRemovalScan(shader, function, &registerIndexed)
                     : RETVAL(1);
    }
    // An element read in one function and written in another must be the same register in
    // both: every function is rewritten into a list of its own first, and the lists replace
    // the old ones only when all of them were made.
    CListArray rewritten;
    for (unsigned int f = 0; f < functions && Succeeded(result); ++f)
    {
        CShaderFunction* function = shader->GetFunctionByIndex(f);
        CShaderInstructionList* in = function != nullptr ? function->GetInstructionList() : nullptr;
        if (in == nullptr)
        {
            continue;
        }
        CShaderInstructionList* out = nullptr;
        result = CShaderInstructionList::Create(out);
        bool changed = false;
        if (Succeeded(result))
        {
            result = ListIndirectTemporaryRemoval(shader, in, out, &map, &assigned,
                                                  &registerIndexed, slotCount, changed);
        }
        if (Succeeded(result) && changed)
        {
            result = IndexList(out);
        }
        if (Succeeded(result) && changed && !rewritten.SetElement(f, out))
        {
            result = 8;
        }
        if (!Succeeded(result) || !changed)
        {
            CShaderInstructionList::Delete(out);
        }
    }
    for (unsigned int f = 0; f < rewritten.GetSize(); ++f)
    {
        CShaderInstructionList* list = rewritten.GetElement(f);
        if (list == nullptr)
        {
            continue;
        }
        if (Succeeded(result))
        {
            CShaderFunction* function = shader->GetFunctionByIndex(f);
            CShaderInstructionList* old = function->GetInstructionList();
            CShaderInstructionList::Delete(old);
            function->SetInstructionList(list);
        }
        else
        {
            CShaderInstructionList::Delete(list);
        }
    }
    if (!Succeeded(result))
    {
        return result;
    }
    // Every array left without an indexed access goes, also one that no instruction uses.
    for (unsigned int a = 0; a <= highest && arrays != nullptr; ++a)
    {
        if (!registerIndexed.IsSet(a) && arrays->IsDeclared(a))
        {
            shader->UndeclareIndexedTemporaryArray(a);
        }
    }
    return 1;
}
} // namespace GHAL3D
