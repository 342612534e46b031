// CGen4StateProcessorStreamBindingTables.cpp: the five binding tables of a draw and the entry
// writers that fill them with surface-state records: the system-routine surface, shader
// resources and constant buffers, colour buffers and the geometry unit's stream-output
// surfaces.
#include <cstring>

#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen4StateProcessorStream.h"
#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CStreamOutput.h"

namespace GHAL3D
{
namespace
{
// A heap without a free block, the second kind of the memory manager's answers.
constexpr RETVAL kSecondHeapFull = 0x20000;
// The binding-table bits of the bind-pipeline flags, by unit.
constexpr unsigned int kBindingTableDirtyBits[kSurfaceStateStreamCount] = {55, 56, 57, 58, 59};

// The stream of a shader stage's surfaces: its unit's.
SURFACE_STATE_STREAM_TYPE StreamOf(SHADER_TYPE type)
{
    // The stages are mapped by name because the surface streams are numbered by fixed-function
    // unit, not by shader type. Whatever is neither geometry nor pixel lands on the vertex stream,
    // so the switch has no path without a result.
    switch (type)
    {
    case SHADER_TYPE_GEOMETRY:
        return SURFACE_STATE_STREAM_TYPE_GS;
    case SHADER_TYPE_PIXEL:
        return SURFACE_STATE_STREAM_TYPE_WM;
    default:
        return SURFACE_STATE_STREAM_TYPE_VS;
    }
}

// The 32-bit format of a stream-output element of 1 to 4 components; 0 for any other count.
SURFACE_FORMAT StreamOutputFormat(unsigned int components)
{
    // Indexed directly by the component count: 1 gives 27 and 4 gives 5. Entry 0 is a filler that
    // keeps the count usable as an index without subtracting one.
    static const uint32_t kFormats[5] = {0, 27, 20, 13, 5};
    return static_cast<SURFACE_FORMAT>(components < 5 ? kFormats[components] : 0);
}

// The kernel programs answer their resource and constant-buffer indices without changing.
unsigned int ResourceIndex(const CGen4KernelProgram* kernel, unsigned int slot)
{
    // The getter is not declared const, so the const is cast away here, in one place, and the
    // entry writers can keep taking a const kernel.
    return const_cast<CGen4KernelProgram*>(kernel)->GetResourceBindingTableIndex(slot);
}
unsigned int ConstantBufferIndex(const CGen4KernelProgram* kernel, unsigned int slot)
{
    return const_cast<CGen4KernelProgram*>(kernel)->GetConstantBufferBindingTableIndex(slot);
}
} // namespace

// Puts one 32-bit entry into a table under construction. The entry goes through the command held
// by m_pGen4: the record offset is set there and then copied out into the table. A null record
// offset is accepted and stored like any other, which is how a refused handle still gets its entry
// written.
RETVAL CGen4StateProcessorStream::StoreEntry(unsigned char* table, unsigned int entries,
                                             unsigned int index, const unsigned char* recordOffset)
{
    // The last bounds check before memory is written. Some callers test the index earlier to avoid
    // reserving a record for nothing, but the stream-output writer relies on this test alone.
    if (table == nullptr || index >= entries)
    {
        return RETVAL_UNSUPPORTED;
    }
    // The set and the get work on one shared pending command, so nothing that changes the
    // binding-table command may come between them.
    m_pGen4->SetBindingTableStateCommand(recordOffset);
    // Index 3 lands at byte 12 of the table. The index is widened first so that the multiplication
    // is done in size_t.
    m_pGen4->GetBindingTableStateCommand(table + size_t{index} * sizeof(uint32_t));
    return RETVAL_SUCCESS;
}

// Takes space for one surface-state record and answers two views of it: the address the CPU writes
// through and the offset that the binding-table entry will hold.
RETVAL CGen4StateProcessorStream::ReserveRecord(SURFACE_STATE_STREAM_TYPE stream,
                                                unsigned int index, unsigned char*& cpu,
                                                unsigned char*& recordOffset)
{
    // Both outputs are cleared first, so a caller never reads a leftover pointer if the stream
    // fails without setting them.
    cpu = nullptr;
    recordOffset = nullptr;
    const RETVAL result = GetSurfaceStateStreamSpace(stream, index, cpu, recordOffset);
    // Success without a CPU address is turned into a failure here, so callers need to test only
    // the result before they write through cpu.
    if (Succeeded(result) && cpu == nullptr)
    {
        return RETVAL_UNSUPPORTED; // no surface-state stream to write the record into
    }
    return result;
}

// Makes the record behind one entry and hands back its offset for StoreEntry. Three kinds of
// handle matter: kRefusedHandle gives success with a null offset and no record, 0 gives a record
// built from a null surface, and any other value is looked up. The caller must store the entry
// itself, and recordOffset stays null on every failure.
RETVAL CGen4StateProcessorStream::WriteSurfaceRecord(SURFACE_STATE_STREAM_TYPE stream,
                                                     unsigned int index, unsigned int handle,
                                                     bool renderTarget, bool file, SHADER_TYPE type,
                                                     unsigned int slot,
                                                     SURFACE_ARRAY_STATE_TYPE arrayType,
                                                     unsigned char*& recordOffset)
{
    recordOffset = nullptr;
    if (handle == kRefusedHandle)
    {
        return RETVAL_SUCCESS;
    }
    unsigned char* cpu = nullptr;
    unsigned char* offset = nullptr;
    // Space comes before filing: if the stream has no room, the function leaves without having
    // touched the relocation bookkeeping.
    RETVAL result = ReserveRecord(stream, index, cpu, offset);
    if (!Succeeded(result))
    {
        return result;
    }
    const CSurfaceState* surface = handle != 0 ? m_pGen4->GetSurfaceState(handle) : nullptr;
    // Only a surface whose record will be appended is filed, so the counts match the records.
    const bool relocated = file && surface != nullptr && surface->GetResource() != nullptr;
    if (relocated)
    {
        // The slots are updated before the record is written and the list after it. A failure here
        // returns early, so the list gets no element for a record that was never filled. The cast
        // relies on streams and fixed-function units sharing their numbering.
        const RETVAL filed = UpdateStreamedResourceSlots(
            type, static_cast<GEN4_FIXED_FUNCTION_UNIT>(stream), slot, arrayType);
        if (!Succeeded(filed))
        {
            return filed;
        }
    }
    // Loads the pending surface command from the surface, or from null. The colour-buffer
    // adjustment that follows edits this pending command, so it has to run after this call and
    // before the command is copied out.
    m_pGen4->SetSurfaceStateCommand(surface, renderTarget);
    // A colour buffer's record has no offset to return when its null size cannot be had.
    const bool sized = !renderTarget || AdjustColorBufferImage(surface, slot);
    m_pGen4->GetSurfaceStateCommand(cpu);
    if (relocated)
    {
        UpdateStreamedResourceList(handle, offset);
    }
    // The adjustment fails only for a null surface, and a null surface is never filed, so this
    // late return leaves no relocation pointing at the rejected record.
    if (!sized)
    {
        return RETVAL_UNSUPPORTED;
    }
    recordOffset = offset;
    return result;
}

// Edits the pending surface command for a render target. A real surface gets its write mask and
// blend enable, or the null type; a missing one borrows its size from the depth-stencil surface.
// True means the record may be used, including when there was nothing to adjust; false means only
// that the depth surface has a kind whose size cannot be taken.
bool CGen4StateProcessorStream::AdjustColorBufferImage(const CSurfaceState* surface,
                                                       unsigned int usage)
{
    const SGen4StateProcessorContext* context = CurrentContext();
    // The range test protects the per-target arrays indexed by usage below. Outside it the command
    // stays as the surface set it.
    if (context == nullptr || usage >= kGen4RenderTargetCount)
    {
        return true;
    }
    const SGen4ApiState& gen4 = context->Gen4;
    if (surface != nullptr)
    {
        // With colour writes off as a whole, the bound surface keeps its record and its entry but
        // is typed as null, so the per-target mask and blend state are not needed.
        if (gen4.ColorWriteEnable != 0)
        {
            const uint8_t* enables = gen4.RenderTargetComponentWriteEnables[usage];
            m_pGen4->SetSurfaceStateRenderTargetComponentWriteEnables(
                SVector4<bool>{enables[0] != 0, enables[1] != 0, enables[2] != 0,
                               enables[3] != 0});
            m_pGen4->SetSurfaceStateColorBlendEnable(gen4.ColorBlendEnables[usage] != 0);
        }
        else
        {
            m_pGen4->SetSurfaceStateType(G4HDL::GFX3DSTATE_SURFACETYPE_NULL);
        }
        return true;
    }
    // The null render target takes the size of the depth-stencil surface.
    const unsigned int depthHandle = context->Public.depthBuffer;
    // Both "no surface" values, 0 and kRefusedHandle, are filtered out before the lookup.
    const CSurfaceState* depth = depthHandle != 0 && depthHandle != kRefusedHandle
                                     ? m_pGen4->GetSurfaceState(depthHandle)
                                     : nullptr;
    // Without a depth surface there is no size to borrow, and the null record is kept as it was
    // first set.
    if (depth == nullptr)
    {
        return true;
    }
    const SURFACE_TYPE kind = depth->GetSurfaceType();
    // This test also guards the static casts below: all three kinds are read as CSurface1DState,
    // and the two that are not 1D as CSurface2DState as well. A new kind may be admitted only if
    // those casts hold for it.
    if (kind != SURFACE_TYPE_1D && kind != SURFACE_TYPE_2D && kind != SURFACE_TYPE_CUBE)
    {
        return false;
    }
    const CSurface1DState* levels = static_cast<const CSurface1DState*>(depth);
    const unsigned int height =
        kind == SURFACE_TYPE_1D ? 1 : static_cast<const CSurface2DState*>(depth)->GetHeight();
    // Both ends of the level range are inclusive, so levels 2 to 5 make 5 + 1 - 2 = 4. A maximum
    // below the minimum gives 0 instead of wrapping around in unsigned arithmetic.
    const unsigned int minimum = levels->GetMinLOD();
    const unsigned int maximum = levels->GetMaxLOD();
    m_pGen4->SetSurfaceStateRenderTargetDimensions(
        levels->GetWidth(), height, 1, maximum >= minimum ? maximum + 1 - minimum : 0, 1,
        levels->GetMinArrayLevel());
    return true;
}

// ----- entry writers -----

RETVAL CGen4StateProcessorStream::GetSystemThreadResourceBindingTableEntries(
    GEN4_FIXED_FUNCTION_UNIT, const CGen4KernelProgram* kernel, unsigned char* table,
    unsigned int entries)
{
    // Each unit's table build calls this first. Without a system routine there is nothing to bind,
    // which counts as success, so the writers that follow still run.
    if (m_pGen4 == nullptr || !m_pGen4->HasSystemInstructionKernelProgram())
    {
        return RETVAL_SUCCESS;
    }
    if (kernel == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const unsigned int index = kernel->GetSystemThreadBindingTableIndex();
    // Tested before the record is reserved, so that an index outside the table costs no stream
    // space.
    if (index >= entries)
    {
        return RETVAL_UNSUPPORTED;
    }
    // The handle starts at 0 and stays so when there is no cache; the entry then refers to a null
    // surface's record instead of being left unwritten.
    unsigned int handle = 0;
    CStateProcessorCache* cache = StateProcessorCache();
    RETVAL result = cache != nullptr ? cache->GetSystemInstructionResource(handle) : RETVAL_SUCCESS;
    if (!Succeeded(result))
    {
        return result;
    }
    unsigned char* record = nullptr;
    result = WriteSurfaceRecord(SURFACE_STATE_STREAM_TYPE_VS, index, handle, false, true,
                                SHADER_TYPE_PIXEL, 0, SURFACE_ARRAY_STATE_TYPE_SYSTEM_INSTRUCTION,
                                record);
    // The entry is stored only once its record exists; otherwise the record's own failure is
    // passed on.
    return Succeeded(result) ? StoreEntry(table, entries, index, record) : result;
}

// Fills one entry for each resource slot the shader declares. The declarations say which slots
// count, the kernel says where each one sits in the table, and the context supplies the bound
// handle. Slot number and table index are therefore independent and must not be swapped.
RETVAL CGen4StateProcessorStream::GetShaderResourceBindingTableEntries(
    SHADER_TYPE type, const CShader* shader, const CGen4KernelProgram* kernel, unsigned char* table,
    unsigned int entries)
{
    const SGen4StateProcessorContext* context = CurrentContext();
    const CShaderDecl* declared = shader != nullptr ? shader->GetResourceDeclarations() : nullptr;
    // A missing shader or declaration list means nothing to bind and is a success, which lets
    // callers pass a null shader. The stage is range-checked because it indexes shaderResources
    // below.
    if (context == nullptr || declared == nullptr || type >= kShaderStageCount)
    {
        return RETVAL_SUCCESS;
    }
    // Reached only when there are declarations to place; without a kernel their table indices are
    // unknown.
    if (kernel == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // GetMaxNumber is the highest slot, not a count, so the bound is inclusive: a maximum of 3
    // visits slots 0 to 3. The second condition keeps the slot inside the context's array whatever
    // the declarations say.
    for (unsigned int slot = 0; slot <= declared->GetMaxNumber() && slot < kShaderResourceSlotCount;
         ++slot)
    {
        if (!declared->IsDeclared(slot))
        {
            continue;
        }
        const unsigned int index = ResourceIndex(kernel, slot);
        if (index >= entries)
        {
            return RETVAL_UNSUPPORTED;
        }
        unsigned char* record = nullptr;
        // A declared slot with handle 0 still gets a null surface's record, and one with
        // kRefusedHandle gets a null entry, so no declared slot keeps whatever the table memory
        // held before.
        RETVAL result =
            WriteSurfaceRecord(StreamOf(type), index, context->Public.shaderResources[type][slot],
                               false, true, type, slot, SURFACE_ARRAY_STATE_TYPE_RESOURCE, record);
        if (Succeeded(result))
        {
            result = StoreEntry(table, entries, index, record);
        }
        // The first failure ends the walk. Entries already stored stay in the table memory, but
        // BuildUnitTable does not publish the table.
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return RETVAL_SUCCESS;
}

// Takes the same path as the shader resources, with the constant-buffer declarations, indices and
// handles. The records are filed under their own array type, so a constant buffer and a resource
// in the same slot number stay apart in the bookkeeping.
RETVAL CGen4StateProcessorStream::GetShaderConstantBufferBindingTableEntries(
    SHADER_TYPE type, const CShader* shader, const CGen4KernelProgram* kernel, unsigned char* table,
    unsigned int entries)
{
    const SGen4StateProcessorContext* context = CurrentContext();
    const CShaderDecl* declared =
        shader != nullptr ? shader->GetConstantBufferDeclarations() : nullptr;
    // As with resources, nothing declared is a success, and the stage is checked before it indexes
    // constantBuffers.
    if (context == nullptr || declared == nullptr || type >= kShaderStageCount)
    {
        return RETVAL_SUCCESS;
    }
    if (kernel == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // Inclusive upper bound again, capped by the number of slots the context holds.
    for (unsigned int slot = 0; slot <= declared->GetMaxNumber() && slot < kConstantBufferSlotCount;
         ++slot)
    {
        if (!declared->IsDeclared(slot))
        {
            continue;
        }
        const unsigned int index = ConstantBufferIndex(kernel, slot);
        // Checked ahead of the reservation, so a bad index takes no record space.
        if (index >= entries)
        {
            return RETVAL_UNSUPPORTED;
        }
        unsigned char* record = nullptr;
        RETVAL result = WriteSurfaceRecord(
            StreamOf(type), index, context->Public.constantBuffers[type][slot], false, true, type,
            slot, SURFACE_ARRAY_STATE_TYPE_CONSTANT_BUFFER, record);
        if (Succeeded(result))
        {
            result = StoreEntry(table, entries, index, record);
        }
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return RETVAL_SUCCESS;
}

// Gives each active output of the pixel shader a colour-buffer entry. Three numbers are in play:
// the output register being walked, the running count that the kernel turns into a table index,
// and the usage index that selects the bound colour buffer.
RETVAL CGen4StateProcessorStream::GetPixelShaderColorBufferBindingTableEntries(
    const CPixelShader* shader, const CGen4KernelProgram* kernel, unsigned char* table,
    unsigned int entries)
{
    const SGen4StateProcessorContext* context = CurrentContext();
    if (context == nullptr || shader == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    if (kernel == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // A shader that writes no render target still has a (null) render target to write to.
    const bool writesNone = shader->GetRenderTargetCount() == 0;
    const bool dualSource = m_pGen4->IsDualSourceBlendEnabled();
    unsigned int written = 0;
    // Inactive outputs do not advance the count: with outputs 0 and 2 active, the kernel is asked
    // for colour buffers 0 and 1. A shader that writes none passes the activity test at register 0
    // and uses count 0.
    for (unsigned int target = 0; target < CPixelShader::kOutputRegisters; ++target)
    {
        if (!writesNone && !shader->GetRenderTargetActive(target))
        {
            continue;
        }
        // The count moves on before the dual-source test below, so a skipped second source still
        // uses up its number and the numbers of later outputs do not shift.
        const unsigned int index = kernel->GetColorBufferBindingTableIndex(written++);
        const unsigned int usage = writesNone ? 0 : shader->GetRenderTargetUsageIndex(target);
        // With dual-source blending the second source is no render target of its own.
        if (usage != 0 && dualSource)
        {
            continue;
        }
        // Comes after the dual-source skip, because a source without an entry may have an index
        // outside the table.
        if (index >= entries)
        {
            return RETVAL_UNSUPPORTED;
        }
        const unsigned int handle = writesNone ? 0 : context->Public.colorBuffers[usage];
        unsigned char* record = nullptr;
        // The usage index is passed as the slot, and serves both the filing and the write-enable
        // lookup in AdjustColorBufferImage. Handle 0 leads there to the null target sized from the
        // depth surface.
        RETVAL result = WriteSurfaceRecord(SURFACE_STATE_STREAM_TYPE_WM, index, handle, true, true,
                                           SHADER_TYPE_PIXEL, usage,
                                           SURFACE_ARRAY_STATE_TYPE_COLOR_BUFFER, record);
        if (Succeeded(result))
        {
            result = StoreEntry(table, entries, index, record);
        }
        // The stand-alone null target needs exactly one entry; without this return, the loop would
        // add one for every remaining output register.
        if (!Succeeded(result) || writesNone)
        {
            return result;
        }
    }
    return RETVAL_SUCCESS;
}

// Writes three groups of entries, all with records in the geometry stream: the statistics buffer
// if enabled, one index buffer per declared slot, and one buffer view per declaration that writes
// a register. Each group has its own index getter in the kernel and its own running count.
RETVAL CGen4StateProcessorStream::GetStreamOutputBindingTableEntries(
    const CStreamOutput* output, const CGen4KernelProgram* kernel, unsigned char* table,
    unsigned int entries)
{
    const SGen4StateProcessorContext* context = CurrentContext();
    if (context == nullptr || output == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    if (kernel == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const SStateProcessorContext& api = context->Public;
    RETVAL result = RETVAL_SUCCESS;

    // The statistics surface (not filed: the kernel driver does not patch it).
    if (m_pGen4->IsHandleEnabled(api.streamOutputStatisticsBuffer))
    {
        // This index is not compared with the table size here; StoreEntry refuses it if it does
        // not fit.
        const unsigned int index = kernel->GetStreamOutputStatisticsBindingTableIndex();
        unsigned char* record = nullptr;
        result = WriteSurfaceRecord(
            SURFACE_STATE_STREAM_TYPE_GS, index, api.streamOutputStatisticsBuffer, false, false,
            SHADER_TYPE_GEOMETRY, 0, SURFACE_ARRAY_STATE_TYPE_RESOURCE, record);
        if (Succeeded(result))
        {
            result = StoreEntry(table, entries, index, record);
        }
        if (!Succeeded(result))
        {
            return result;
        }
    }

    // The index buffer counting what each declared slot's buffer received: the n-th declared
    // slot reads the index buffer of the slot declaration n writes.
    unsigned int declaredSlot = 0;
    for (unsigned int slot = 0; slot < kStreamOutputBufferCount; ++slot)
    {
        if (!output->IsSlotDeclared(slot))
        {
            continue;
        }
        const unsigned int n = declaredSlot++;
        const unsigned int index = kernel->GetStreamBufferIndexBindingTableIndex(n);
        unsigned char* cpu = nullptr;
        unsigned char* record = nullptr;
        // The space is reserved directly, not through WriteSurfaceRecord, because stream-output
        // records are built by a different command that takes a format, a start offset and a
        // pitch.
        result = ReserveRecord(SURFACE_STATE_STREAM_TYPE_GS, index, cpu, record);
        if (!Succeeded(result))
        {
            return result;
        }
        const SStreamOutputDeclaration* declaration = output->GetStreamOutputDeclaration(n);
        const unsigned int countSlot = declaration != nullptr ? declaration->m_slot : slot;
        const CBufferState* counts =
            countSlot < kStreamOutputBufferCount
                ? dynamic_cast<const CBufferState*>(
                      m_pGen4->GetSurfaceState(api.streamOutputBufferIndexBuffers[countSlot]))
                : nullptr;
        // A slot out of range or a surface that is not a buffer arrives here as null. The format
        // is the one StreamOutputFormat gives a single component, read from offset 0 with a pitch
        // of 4 bytes.
        m_pGen4->SetStreamOutputSurfaceStateCommand(counts, static_cast<SURFACE_FORMAT>(27), 0, 4);
        m_pGen4->GetSurfaceStateCommand(cpu);
        result = StoreEntry(table, entries, index, record);
        if (!Succeeded(result))
        {
            return result;
        }
    }

    // The buffer of every declaration that writes a register, at the element's place.
    const bool oneBuffer = output->IsMultipleElementBuffer();
    // Byte position of the current element inside a vertex. It moves only when all elements share
    // one buffer; with separate buffers it stays 0 and each element starts at its own buffer's
    // offset.
    unsigned int elementOffset = 0;
    unsigned int written = 0;
    for (unsigned int e = 0; e < output->GetNumEntries(); ++e)
    {
        const SStreamOutputDeclaration* declaration = output->GetStreamOutputDeclaration(e);
        if (declaration == nullptr)
        {
            continue;
        }
        // The mask is cut to its four component bits so that it cannot index past the lookup
        // table.
        const unsigned int components = g_cNumMaskComponents[declaration->m_mask & 0xFu];
        if (declaration->m_register != CStreamOutput::kNoRegister)
        {
            // Declarations without a register do not advance this count, so the kernel's numbering
            // covers only elements that are really written.
            const unsigned int index =
                kernel->GetStreamOutputDeclarationBindingTableIndex(written++);
            const unsigned int slot = oneBuffer ? 0 : declaration->m_slot;
            // A slot beyond the buffer array is treated as a refused handle: its entry is stored
            // with a null offset and no record is made.
            const unsigned int handle =
                slot < kStreamOutputBufferCount ? api.streamOutputBuffers[slot] : kRefusedHandle;
            unsigned char* record = nullptr;
            const SURFACE_FORMAT format = StreamOutputFormat(components);
            // In a shared buffer, consecutive writes of one element lie a whole vertex stride
            // apart. In a buffer of its own, they lie one element apart: a format size of 96 bits
            // gives a pitch of 12 bytes.
            const unsigned int pitch =
                oneBuffer ? output->GetStreamOutputStrideInBytes() : FormatSize(format) / 8;
            if (handle != kRefusedHandle && pitch == 0)
            {
                // No element size to count the buffer in: refused, with no record.
                return RETVAL_UNSUPPORTED;
            }
            if (handle != kRefusedHandle)
            {
                unsigned char* cpu = nullptr;
                result = ReserveRecord(SURFACE_STATE_STREAM_TYPE_GS, index, cpu, record);
                if (!Succeeded(result))
                {
                    return result;
                }
                const CSurfaceState* surface = m_pGen4->GetSurfaceState(handle);
                // The handle's refusal value doubles as a marker among the offsets, so it must be
                // replaced before any arithmetic uses it.
                unsigned int start = api.streamOutputBufferOffsets[slot];
                if (start == kRefusedHandle)
                {
                    // Appending: behind what the GPU wrote into the buffer.
                    const CResource* resource =
                        surface != nullptr ? surface->GetResource() : nullptr;
                    start = resource != nullptr &&
                                    resource->GetResourceType() == RESOURCE_TYPE_STREAM_BUFFER
                                ? static_cast<const CStreamBufferResource*>(resource)
                                      ->GetLastWriteOffset()
                                : 0;
                }
                // The view starts at the buffer's own offset plus the element's place: a start of
                // 64 and an element at 16 give 80. A surface that is not a buffer is passed as
                // null.
                m_pGen4->SetStreamOutputSurfaceStateCommand(
                    dynamic_cast<const CBufferState*>(surface), format, start + elementOffset,
                    pitch);
                m_pGen4->GetSurfaceStateCommand(cpu);
            }
            result = StoreEntry(table, entries, index, record);
            if (!Succeeded(result))
            {
                return result;
            }
        }
        // Stands outside the register test on purpose of layout: a declaration without a register
        // is a gap that still takes room. In a shared buffer, an element of 4 components, a gap of
        // 1 and a further element sit at bytes 0, 16 and 20.
        if (oneBuffer)
        {
            elementOffset += 4 * components;
        }
    }
    return RETVAL_SUCCESS;
}

// ----- tables -----

template <class Writers>
RETVAL CGen4StateProcessorStream::BuildUnitTable(unsigned int unit, unsigned int dirtyBit,
                                                 bool runs, const CGen4KernelProgram* kernel,
                                                 Writers writers)
{
    // The context is used without a test, because both callers have returned already if it is
    // null. There are three outcomes: a unit whose dirty bit is clear keeps its last table, a unit
    // without entries loses it, and otherwise a new one is built.
    const SGen4StateProcessorContext* context = CurrentContext();
    SStream& stream = m_Surface[unit];
    const uint64_t bindFlags = context->Gen4.BindPipelineDirtyFlags;
    // The shift binds tighter than the mask, so this picks out one bit. The flags must stay 64
    // bits wide, since the table bits begin at 55.
    if ((bindFlags >> dirtyBit & 1u) == 0)
    {
        // The old table is still referred to by its stored offset, so the stream counts as in use
        // exactly when that table has entries.
        stream.inUse = m_TableEntries[unit] != 0;
        return RETVAL_SUCCESS;
    }
    const unsigned int entries =
        runs && kernel != nullptr ? kernel->GetBindingTableEntryCount() : 0;
    // A unit that does not run, has no kernel or has a kernel without entries gets offset 0, which
    // later becomes a null table pointer.
    if (entries == 0)
    {
        m_TableOffset[unit] = 0;
        m_TableEntries[unit] = 0;
        stream.inUse = false;
        return RETVAL_SUCCESS;
    }
    // The stream's blocks stay while the table is being made, also when it fails.
    stream.inUse = true;
    unsigned char* table = nullptr;
    unsigned char* offset = nullptr;
    RETVAL result = GetBindingTableStreamSpace(static_cast<SURFACE_STATE_STREAM_TYPE>(unit),
                                               entries, table, offset);
    if (Succeeded(result))
    {
        result = writers(table, entries);
    }
    if (Succeeded(result))
    {
        // Published only after every writer succeeded. After a failure the members still describe
        // the previous table, never a half-filled one.
        m_TableOffset[unit] = reinterpret_cast<uintptr_t>(offset);
        m_TableEntries[unit] = entries;
    }
    return result;
}

// Builds the geometry unit's table if its dirty bit is set and reports the one now stored. The
// outputs are left untouched when there is no context.
RETVAL CGen4StateProcessorStream::GetGeometryShaderBindingTable(unsigned char*& offset,
                                                                unsigned int& entries)
{
    const SGen4StateProcessorContext* context = CurrentContext();
    if (context == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const CStateProcessorCache* cache = StateProcessorCache();
    const CGen4KernelProgram* kernel =
        cache != nullptr ? cache->GeometryShaderKernelProgram() : nullptr;
    // The shader may be null, for instance when only stream output is active; the resource and
    // constant-buffer writers accept that, so the lambda does not test for it.
    const CShader* shader =
        m_pGen4->GetGeometryShader(context->Public.shaders[SHADER_TYPE_GEOMETRY]);
    const CStreamOutput* output = m_pGen4->GetStreamOutput(context->Public.streamOutput);
    const RETVAL result = BuildUnitTable(
        GEN4_FIXED_FUNCTION_UNIT_GS, kBindingTableDirtyBits[GEN4_FIXED_FUNCTION_UNIT_GS],
        context->Gen4.UnitEnables[GEN4_UNIT_ENABLE_GS_NEEDED] != 0, kernel,
        [&](unsigned char* table, unsigned int count)
        {
            RETVAL r = GetSystemThreadResourceBindingTableEntries(GEN4_FIXED_FUNCTION_UNIT_GS,
                                                                  kernel, table, count);
            if (Succeeded(r))
            {
                r = GetShaderResourceBindingTableEntries(SHADER_TYPE_GEOMETRY, shader, kernel,
                                                         table, count);
            }
            if (Succeeded(r))
            {
                r = GetShaderConstantBufferBindingTableEntries(SHADER_TYPE_GEOMETRY, shader, kernel,
                                                               table, count);
            }
            if (Succeeded(r))
            {
                r = GetStreamOutputBindingTableEntries(output, kernel, table, count);
            }
            return r;
        });
    // Filled in whatever the result, so after a failed build they describe the earlier table.
    // Callers have to check the result before using them.
    offset = reinterpret_cast<unsigned char*>(
        static_cast<uintptr_t>(m_TableOffset[GEN4_FIXED_FUNCTION_UNIT_GS]));
    entries = m_TableEntries[GEN4_FIXED_FUNCTION_UNIT_GS];
    return result;
}

// Builds the tables in the order vertex, geometry, clipper, strips and fans, windower, and stops
// at the first failure. Only when all of them are settled are the pointers passed to m_pGen4.
RETVAL CGen4StateProcessorStream::GetBindingTablePointers()
{
    const SGen4StateProcessorContext* context = CurrentContext();
    if (context == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // Has to come before the first table, because the entry writers file their surfaces while the
    // tables are being built.
    InitStreamedResourceList();
    const CStateProcessorCache* cache = StateProcessorCache();
    const uint8_t* runs = context->Gen4.UnitEnables;
    const CShader* vertexShader =
        m_pGen4->GetVertexShader(context->Public.shaders[SHADER_TYPE_VERTEX]);
    const CPixelShader* pixelShader =
        m_pGen4->GetPixelShader(context->Public.shaders[SHADER_TYPE_PIXEL]);

    // Vertex shader: system routine, then the shader's resources and constant buffers.
    const CGen4KernelProgram* kernel =
        cache != nullptr ? cache->VertexShaderKernelProgram() : nullptr;
    RETVAL result = BuildUnitTable(
        GEN4_FIXED_FUNCTION_UNIT_VS, kBindingTableDirtyBits[GEN4_FIXED_FUNCTION_UNIT_VS],
        runs[GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED] != 0, kernel,
        [&](unsigned char* table, unsigned int count)
        {
            RETVAL r = GetSystemThreadResourceBindingTableEntries(GEN4_FIXED_FUNCTION_UNIT_VS,
                                                                  kernel, table, count);
            if (Succeeded(r) && vertexShader != nullptr)
            {
                r = GetShaderResourceBindingTableEntries(SHADER_TYPE_VERTEX, vertexShader, kernel,
                                                         table, count);
            }
            if (Succeeded(r) && vertexShader != nullptr)
            {
                r = GetShaderConstantBufferBindingTableEntries(SHADER_TYPE_VERTEX, vertexShader,
                                                               kernel, table, count);
            }
            return r;
        });

    if (Succeeded(result))
    {
        // These two only satisfy the signature; the values used later are read from m_TableOffset
        // and m_TableEntries.
        unsigned char* offset = nullptr;
        unsigned int entries = 0;
        result = GetGeometryShaderBindingTable(offset, entries);
    }

    // Clipper and strips and fans: the system routine only.
    const struct
    {
        GEN4_FIXED_FUNCTION_UNIT unit;
        GEN4_UNIT_ENABLE runs;
        const CGen4KernelProgram* kernel;
    } kFixedUnits[] = {
        {GEN4_FIXED_FUNCTION_UNIT_CLIP, GEN4_UNIT_ENABLE_CLIP_NEEDED,
         cache != nullptr ? cache->ClipperKernelProgram() : nullptr},
        {GEN4_FIXED_FUNCTION_UNIT_SF, GEN4_UNIT_ENABLE_SF_NEEDED,
         cache != nullptr ? cache->SetupKernelProgram() : nullptr},
    };
    for (const auto& fixed : kFixedUnits)
    {
        if (!Succeeded(result))
        {
            break;
        }
        // Works only because the geometry table has been settled above: its offset and count are
        // copied, so moving this unit ahead would copy the values of an earlier call.
        if (fixed.unit == GEN4_FIXED_FUNCTION_UNIT_SF && context->Gen4.SetupKernelPresent != 0)
        {
            // A setup kernel reads the geometry unit's table: nothing of its own is kept.
            m_TableOffset[fixed.unit] = m_TableOffset[GEN4_FIXED_FUNCTION_UNIT_GS];
            m_TableEntries[fixed.unit] = m_TableEntries[GEN4_FIXED_FUNCTION_UNIT_GS];
            m_Surface[fixed.unit].inUse = false;
            continue;
        }
        // The lambda holds the loop variable by reference, which is fine because BuildUnitTable
        // runs it before returning and does not keep it.
        result = BuildUnitTable(fixed.unit, kBindingTableDirtyBits[fixed.unit],
                                runs[fixed.runs] != 0, fixed.kernel,
                                [&](unsigned char* table, unsigned int count) {
                                    return GetSystemThreadResourceBindingTableEntries(
                                        fixed.unit, fixed.kernel, table, count);
                                });
    }

    // Windower: system routine, then the pixel shader's resources, constant buffers and
    // colour buffers.
    if (Succeeded(result))
    {
        // The variable is reused from the vertex stage, whose lambda captured it by reference.
        // That lambda has already finished, so the change cannot reach it.
        kernel = cache != nullptr ? cache->PixelShaderKernelProgram() : nullptr;
        result = BuildUnitTable(
            GEN4_FIXED_FUNCTION_UNIT_WM, kBindingTableDirtyBits[GEN4_FIXED_FUNCTION_UNIT_WM],
            runs[GEN4_UNIT_ENABLE_WM_BOUND] != 0, kernel,
            [&](unsigned char* table, unsigned int count)
            {
                RETVAL r = GetSystemThreadResourceBindingTableEntries(GEN4_FIXED_FUNCTION_UNIT_WM,
                                                                      kernel, table, count);
                if (Succeeded(r) && pixelShader != nullptr)
                {
                    r = GetShaderResourceBindingTableEntries(SHADER_TYPE_PIXEL, pixelShader, kernel,
                                                             table, count);
                }
                if (Succeeded(r) && pixelShader != nullptr)
                {
                    r = GetShaderConstantBufferBindingTableEntries(SHADER_TYPE_PIXEL, pixelShader,
                                                                   kernel, table, count);
                }
                if (Succeeded(r) && pixelShader != nullptr)
                {
                    r = GetPixelShaderColorBufferBindingTableEntries(pixelShader, kernel, table,
                                                                     count);
                }
                return r;
            });
    }

    if (Succeeded(result))
    {
        // The stored offsets are integers and are turned back into pointers here; a unit without a
        // table passes null.
        const auto pointer = [this](unsigned int unit)
        { return reinterpret_cast<const void*>(static_cast<uintptr_t>(m_TableOffset[unit])); };
        m_pGen4->SetBindingTableVertexShaderPointer(pointer(GEN4_FIXED_FUNCTION_UNIT_VS));
        m_pGen4->SetBindingTableGeometryShaderPointer(pointer(GEN4_FIXED_FUNCTION_UNIT_GS));
        m_pGen4->SetBindingTableClipperPointer(pointer(GEN4_FIXED_FUNCTION_UNIT_CLIP));
        m_pGen4->SetBindingTableStripsFansPointer(pointer(GEN4_FIXED_FUNCTION_UNIT_SF));
        m_pGen4->SetBindingTableWindowerPointer(pointer(GEN4_FIXED_FUNCTION_UNIT_WM));
    }
    // The result is tested as a bit mask, so either kind of full heap releases the surface-state
    // memory. The result itself is returned unchanged.
    if ((result & (RETVAL_HEAP_FULL | kSecondHeapFull)) != 0)
    {
        FreeSurfaceStateMemory();
    }
    return result;
}
} // namespace GHAL3D
