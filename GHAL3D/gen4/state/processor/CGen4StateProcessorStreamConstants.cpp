// CGen4StateProcessorStreamConstants.cpp: the constant block the command streamer loads into
// the URB for every unit, with its staged copies of constants that rarely change.
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen4StateProcessorStream.h"
#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/gen4/state/processor/Gen4StateFields.h"
#include "tSTD/MemCopy.h"
#include "GHAL3D/gen4/state/processor/Gen4StreamOutputLimits.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "GHAL3D/api/CPrivateResource.h"

namespace GHAL3D
{
namespace
{
// The constant-dirty bit of the bind-pipeline flags of unit u is bit 49 + u (VS, GS, CLIP,
// SF, WM).
constexpr unsigned int kConstantDirtyBit = 49;
// The same index picks a unit's kernel, byte count, staging buffer and draw counters, so every
// table must keep this order. The clipper is unit 2, for example, and its dirty bit is 49 + 2 =
// 51.
constexpr unsigned int kConstantUnits = 5;
// A constant register is four floats; a row holds two.
constexpr unsigned int kRegisterBytes = 16;
constexpr unsigned int kRowBytes = CGen4StateProcessorStream::kConstantRowBytes;
// The register rows of a stage: 32 registers, two to a row.
constexpr unsigned int kRegisterRows = kGen4ShaderConstantRegisterCount / 2;
// The clipper's layouts: one viewport and guard-band row for regions of up to 16 rows, 16
// viewport and 8 guard-band rows for longer ones; a depth-offset row ends both.
constexpr unsigned int kClipperShortRegion = 16;
// The long layout is 16 + 8 + 1 rows, the short one 1 + 1 + 1. This count sizes the local array in
// which either is built, so it must grow with the two counts below.
constexpr unsigned int kClipperLongRows = 25;
constexpr unsigned int kClipperLongViewportRows = 16;
constexpr unsigned int kClipperLongGuardBandRows = 8;
// ln 2 and its square root, as the fog unit's density divisors.
constexpr float kLn2 = 0.6931471f;
// Dividing by these moves an exponential from base e to base 2: e^(-d z) equals 2^(-(d / ln 2) z),
// and e^(-(d z)^2) equals 2^(-((d / sqrt(ln 2)) z)^2).
constexpr float kSqrtLn2 = 0.8325546f;
// Alpha-test reference formats.
constexpr uint32_t kAlphaFormatUnorm8 = 0;
constexpr uint32_t kAlphaFormatFloat32 = 1;

// The bytes a kernel reads: its constant read length in 32-byte rows.
unsigned int ConstantBytes(const CGen4KernelProgram* kernel)
{
    // A length of 3 gives 96 bytes; no kernel gives 0, so the unit takes no room in the block. The
    // block is sized from this figure and each copy method advances by it, so both must get it
    // from the same kernel.
    return kernel != nullptr ? kernel->GetConstantURBEntryReadLength() * kRowBytes : 0;
}

// The lowest bits stand for the fixed rows of a unit and the bits above them for its register
// rows. Vertex, geometry and setup kernels have one fixed row, pixel kernels two; the clipper copy
// does not consult the mask.
uint64_t ReadMask(const CGen4KernelProgram* kernel)
{
    return kernel != nullptr ? kernel->GetConstantURBEntryReadMask() : 0;
}

// The lowest `count` set bits of the mask.
uint64_t LowestSetBits(uint64_t mask, unsigned int count)
{
    // Keeping the lowest bits drops rows from the end, so the rows that remain still stand where
    // they would in the full set. Mask 10110 with a count of 2 gives 00110.
    uint64_t kept = 0;
    for (unsigned int n = 0; n < count && mask != 0; ++n)
    {
        // ~mask + 1 is the two's complement negation, which shares with the mask just its lowest
        // set bit: 0110 & 1010 is 0010.
        const uint64_t lowest = mask & (~mask + 1);
        kept |= lowest;
        mask &= ~lowest;
    }
    return kept;
}

// There is no bounds check: a row takes at most eight floats. With fewer, the rest of the row
// keeps what it held, which is zero in a room cleared by CRowWriter. Copying bytes makes no demand
// on the row's alignment.
void PutFloats(unsigned char* row, std::initializer_list<float> values)
{
    unsigned char* at = row;
    for (float value : values)
    {
        std::memcpy(at, &value, sizeof(value));
        at += sizeof(value);
    }
}

// The rows of a unit's data are written one after another into the unit's room: a row whose
// read-mask bit is clear takes no room, and a row that would not fit the room is not written.
class CRowWriter
{
public:
    CRowWriter(unsigned char* start, unsigned int bytes) : m_At(start), m_End(start + bytes)
    {
        // Clearing the whole room up front gives defined zeros to rows that are skipped for want
        // of a context, to the tail of a partly filled row and to rows beyond the last one
        // written.
        std::memset(start, 0, bytes);
    }
    // The next row, or null when the room is full.
    unsigned char* Next()
    {
        // The distance to the end is compared, instead of forming m_At + kRowBytes first, because
        // that pointer could lie beyond the room. An empty room gives null at once.
        if (m_End - m_At < static_cast<ptrdiff_t>(kRowBytes))
        {
            return nullptr;
        }
        unsigned char* row = m_At;
        m_At += kRowBytes;
        return row;
    }
    unsigned int RowsLeft() const { return static_cast<unsigned int>((m_End - m_At) / kRowBytes); }
    // Handed out by reference so that the register copy can move the writer on itself. That
    // bypasses the check in Next(), so the caller must first cut its mask down to RowsLeft().
    unsigned char*& At() { return m_At; }

private:
    unsigned char* m_At;
    unsigned char* m_End;
};
// The stage's constant registers of the rows the mask asks for (bit j: registers 2j and
// 2j + 1), as many as the room has left. The shader is asked for its constant-buffer map as
// the kernels' interface has it; nothing of it is used.
void CopyRegisterRows(CGen4StateProcessorStream& stream, SGen4StateProcessorContext* context,
                      const CShader* shader, uint64_t mask, size_t registersField,
                      CRowWriter& rows)
{
    // Nothing is written, and the rows stay at the zeros the writer put there.
    if (context == nullptr)
    {
        return;
    }
    const CShaderConstantBufferMap* map =
        shader != nullptr ? shader->GetConstantBufferMap() : nullptr;
    // The mask is first cut to the 16 register rows, which also makes the narrowing cast below
    // lossless, and then to the room. With mask 1011 and two rows left, 0011 remains: registers 0
    // to 3 are copied, 6 and 7 are dropped.
    const uint64_t kept = LowestSetBits(mask & ((uint64_t(1) << kRegisterRows) - 1), rows.RowsLeft());
    stream.CopyShaderConstantRegisterData(
        static_cast<unsigned int>(kept),
        reinterpret_cast<const SVector4<float>*>(ApiBlockMember(*context, registersField)), map,
        nullptr, rows.At());
}
} // namespace

// Packs the selected register pairs without gaps: mask 101 writes registers 0, 1, 4 and 5 into 64
// consecutive bytes. The pointer moves on by 32 bytes for each set bit among the low 16, and the
// caller must have made sure of that much room.
RETVAL CGen4StateProcessorStream::CopyShaderConstantRegisterData(
    unsigned int mask, const SVector4<float>* registers, const CShaderConstantBufferMap*,
    const unsigned int*, unsigned char*& pointer)
{
    // The registers may stand unaligned in the byte-packed API block: copied as bytes.
    const unsigned char* from = reinterpret_cast<const unsigned char*>(registers);
    for (unsigned int r = 0; r < kGen4ShaderConstantRegisterCount; ++r)
    {
        // Both registers of a pair test the same bit, as r / 2 is equal for 2j and 2j + 1, so a
        // row is copied whole or not at all.
        if ((mask >> (r / 2) & 1u) != 0)
        {
            std::memcpy(pointer, from + size_t{r} * kRegisterBytes, kRegisterBytes);
            pointer += kRegisterBytes;
        }
    }
    return RETVAL_SUCCESS;
}

// Bit 0 of the read mask asks for the fixed row of point widths and default depth; the bits from 1
// up ask for register rows. The pointer moves on by the kernel's full read length, however many
// rows were filled.
RETVAL CGen4StateProcessorStream::CopyVertexShaderConstantBufferData(unsigned char*& pointer)
{
    const CStateProcessorCache* cache = StateProcessorCache();
    const CGen4KernelProgram* kernel =
        cache != nullptr ? cache->VertexShaderKernelProgram() : nullptr;
    SGen4StateProcessorContext* context = CurrentContext();
    const unsigned int bytes = ConstantBytes(kernel);
    // The writer takes the start by value, so the caller's pointer stays at the start of the
    // region until the final addition.
    CRowWriter rows(pointer, bytes);
    const uint64_t mask = ReadMask(kernel);
    if (context != nullptr && (mask & 1u) != 0)
    {
        if (unsigned char* row = rows.Next())
        {
            // Three floats fill 12 bytes; the other 20 bytes of the row stay zero.
            PutFloats(row, {context->Public.pointWidthMin, context->Public.pointWidthMax,
                            context->Gen4.DefaultDepth});
        }
    }
    const CShader* shader =
        context != nullptr ? m_pGen4->GetVertexShader(context->Public.shaders[SHADER_TYPE_VERTEX])
                           : nullptr;
    // Shifting out the fixed row's bit makes bit 0 stand for registers 0 and 1, as the register
    // copy expects.
    CopyRegisterRows(*this, context, shader, mask >> 1,
                     offsetof(SGen4ApiState, VertexShaderConstantRegisters), rows);
    pointer += bytes;
    return RETVAL_SUCCESS;
}

// Bit 0 asks for the row of stream-output limits, the higher bits for register rows. A failure
// while the limits are worked out is kept and returned at the end, after the registers are copied
// and the pointer has moved on.
RETVAL CGen4StateProcessorStream::CopyGeometryShaderConstantBufferData(unsigned char*& pointer)
{
    const CStateProcessorCache* cache = StateProcessorCache();
    const CGen4KernelProgram* kernel =
        cache != nullptr ? cache->GeometryShaderKernelProgram() : nullptr;
    SGen4StateProcessorContext* context = CurrentContext();
    const unsigned int bytes = ConstantBytes(kernel);
    CRowWriter rows(pointer, bytes);
    const uint64_t mask = ReadMask(kernel);
    RETVAL result = RETVAL_SUCCESS;
    if ((mask & 1u) != 0)
    {
        // The row of limits keeps its place also without a stream output (zeros then), so the
        // register rows stay where the kernel reads them.
        unsigned char* row = rows.Next();
        // A stream output is found only when there is a context, so the non-null test below also
        // covers WriteStreamOutputLimits, which uses the context unchecked.
        const CStreamOutput* output =
            context != nullptr ? m_pGen4->GetStreamOutput(context->Public.streamOutput) : nullptr;
        if (row != nullptr && output != nullptr)
        {
            result = WriteStreamOutputLimits(output, row);
        }
    }
    const CShader* shader =
        context != nullptr
            ? m_pGen4->GetGeometryShader(context->Public.shaders[SHADER_TYPE_GEOMETRY])
            : nullptr;
    CopyRegisterRows(*this, context, shader, mask >> 1,
                     offsetof(SGen4ApiState, GeometryShaderConstantRegisters), rows);
    pointer += bytes;
    return result;
}

// Fills one dword per slot with the number of elements that may still be written there. An
// explicit offset settles it directly; an append reuses the remembered limit if the element size
// is unchanged, and otherwise reads the GPU's counters. Those counters are why this can ask for a
// flush. The caller must have a current context, and a row holds at most eight slots.
RETVAL CGen4StateProcessorStream::WriteStreamOutputLimits(const CStreamOutput* output,
                                                          unsigned char* row)
{
    SGen4StateProcessorContext* context = CurrentContext();
    const SStateProcessorContext& api = context->Public;
    CPrivateResourceManager* tags = m_pGen4->ResourceManager();
    unsigned int declared = 0;
    for (unsigned int slot = 0; slot < kStreamOutputBufferCount; ++slot)
    {
        uint32_t value = 0;
        // An undeclared slot gets no surface and so falls through with a limit of 0, as does a
        // slot whose resource is not a stream buffer.
        const CSurfaceState* surface =
            output->IsSlotDeclared(slot) ? m_pGen4->GetSurfaceState(api.streamOutputBuffers[slot])
                                         : nullptr;
        CSurfaceResource* resource = surface != nullptr ? surface->GetResource() : nullptr;
        if (resource != nullptr && resource->GetResourceType() == RESOURCE_TYPE_STREAM_BUFFER)
        {
            CStreamBufferResource* buffer = static_cast<CStreamBufferResource*>(resource);
            // Counts the stream buffers found so far, not the slots: with buffers in slots 0 and
            // 2, slot 2 uses declaration 1.
            const unsigned int k = declared++;
            uint32_t element = 0;
            if (output->IsMultipleElementBuffer())
            {
                element = output->GetStreamOutputStrideInBytes();
            }
            else if (const SStreamOutputDeclaration* declaration =
                         output->GetStreamOutputDeclaration(k))
            {
                // Each component written takes four bytes, so a mask for which the table gives 3
                // makes a 12-byte element.
                element = 4 * g_cNumMaskComponents[declaration->m_mask & 0xFu];
            }
            const uint32_t size = buffer->GetSize();
            const uint32_t offset = api.streamOutputBufferOffsets[slot];
            if (element == 0)
            {
                // Without an element size no count can be formed, so the slot gets no room, and
                // the limit remembered in the buffer is left alone.
                value = 0;
            }
            else if (offset != kRefusedHandle)
            {
                // A known offset needs nothing from the GPU. The limit is stored in the buffer so
                // that a later append with the same element size can take it over.
                value = StreamOutputRemainingElements(size, offset, element);
                buffer->SetLastMaxSVBI(value);
            }
            else if (element == buffer->GetLastWritePitch())
            {
                // Elements of the same size as in the last write leave the remembered limit valid
                // in its own unit, which spares the wait for the counters.
                value = buffer->GetLastMaxSVBI();
            }
            else
            {
                // The element size has changed, so the remembered limit counts the wrong unit and
                // has to be worked out again from how far the last write got. Without a counter
                // resource the slot keeps 0.
                const CSurfaceState* indices =
                    m_pGen4->GetSurfaceState(api.streamOutputBufferIndexBuffers[slot]);
                CPrivateResource* counters =
                    indices != nullptr ? dynamic_cast<CPrivateResource*>(indices->GetResource())
                                       : nullptr;
                if (counters != nullptr)
                {
                    const PIPETAG tag = counters->GetPipeTag(RESOURCE_ACCESS_WRITE);
                    if (IsTagPendingInBatch(tags, tag))
                    {
                        // The write that fills the counters is still in the batch being built, so
                        // waiting for it here could not end. RETVAL_FLUSH goes up through the
                        // geometry copy to the caller of GetCommandStreamerUnitState. Later slots
                        // are not reached and keep their zeros.
                        std::memset(row + sizeof(uint32_t) * slot, 0, sizeof(uint32_t));
                        return RETVAL_FLUSH;
                    }
                    // Counters the GPU may not have written yet are never read: a tag
                    // page that cannot be trusted leaves the slot without room.
                    if (tags != nullptr && !Succeeded(tags->WaitOnTagComplete(tag)))
                    {
                        std::memset(row + sizeof(uint32_t) * slot, 0, sizeof(uint32_t));
                        return RETVAL_UNSUPPORTED;
                    }
                    // The lock must come after the wait, or the CPU could read counters that the
                    // GPU has yet to write.
                    const unsigned char* memory =
                        static_cast<const unsigned char*>(counters->Lock(kLockRead));
                    if (memory == nullptr)
                    {
                        return RETVAL_FLUSH;
                    }
                    // One counter per thread that may write stream output, never past the
                    // buffer that holds them.
                    unsigned int count = m_pGen4->GetMaxNumOfThreadsWritingToSO();
                    // A 64-byte buffer holds 16 counters, so with 24 possible threads just 16 are
                    // read.
                    const unsigned int held = counters->GetSize() / sizeof(uint32_t);
                    count = count < held ? count : held;
                    uint32_t largest = 0;
                    for (unsigned int t = 0; t < count; ++t)
                    {
                        uint32_t counter = 0;
                        std::memcpy(&counter, memory + sizeof(uint32_t) * t, sizeof(counter));
                        // The highest counter stands for all threads: from 5, 9 and 7 the limit is
                        // worked out with 9. If there are no counters it stays 0.
                        largest = counter > largest ? counter : largest;
                    }
                    counters->Unlock();
                    // The last offset and pitch describe the earlier write, to which the counter
                    // belongs, while the element size is that of the coming one. Both sizes are
                    // needed to turn the one count into the other.
                    value = StreamOutputAppendLimit(size, buffer->GetLastWriteOffset(), largest,
                                                    buffer->GetLastWritePitch(), element);
                    buffer->SetLastMaxSVBI(value);
                }
            }
        }
        // The position depends on the slot number alone, so an unused slot still takes its dword
        // and the later ones do not shift.
        std::memcpy(row + sizeof(uint32_t) * slot, &value, sizeof(value));
    }
    return RETVAL_SUCCESS;
}

// Two fixed rows come before the registers: bit 0 asks for the target height, bit 1 for fog and
// alpha test, and bits from 2 up for register rows. Mask 1101 therefore gives the height row, no
// fog row, and registers 0 to 3, three rows in all.
RETVAL CGen4StateProcessorStream::CopyPixelShaderConstantBufferData(unsigned char*& pointer)
{
    const CStateProcessorCache* cache = StateProcessorCache();
    const CGen4KernelProgram* kernel =
        cache != nullptr ? cache->PixelShaderKernelProgram() : nullptr;
    SGen4StateProcessorContext* context = CurrentContext();
    const unsigned int bytes = ConstantBytes(kernel);
    CRowWriter rows(pointer, bytes);
    const uint64_t mask = ReadMask(kernel);
    const CPixelShader* shader =
        context != nullptr ? m_pGen4->GetPixelShader(context->Public.shaders[SHADER_TYPE_PIXEL])
                           : nullptr;
    RETVAL result = RETVAL_SUCCESS;
    if (context == nullptr)
    {
        // The region is already zeroed; the pointer must still pass over it to keep to the length
        // reserved for this unit.
        pointer += bytes;
        return result;
    }
    if ((mask & 1u) != 0)
    {
        // The height less one of the last written render target with a 2D, 3D or cube surface.
        float height = 0.0f;
        for (unsigned int target = 0; shader != nullptr && target < CPixelShader::kOutputRegisters;
             ++target)
        {
            if (!shader->GetRenderTargetActive(target))
            {
                continue;
            }
            const unsigned int usage = shader->GetRenderTargetUsageIndex(target);
            // The colour buffer is found through the shader's usage index for the target, which
            // need not equal the target's own number.
            const CSurfaceState* surface = m_pGen4->GetSurfaceState(context->Public.colorBuffers[usage]);
            if (surface == nullptr)
            {
                continue;
            }
            const SURFACE_TYPE type = surface->GetSurfaceType();
            if (type == SURFACE_TYPE_2D || type == SURFACE_TYPE_3D || type == SURFACE_TYPE_CUBE)
            {
                // The cast to a 2D surface state relies on the type test just above. A height of
                // 1080 gives 1079.
                height = static_cast<float>(
                    static_cast<const CSurface2DState*>(surface)->GetHeight() - 1.0);
            }
        }
        if (unsigned char* row = rows.Next())
        {
            PutFloats(row, {height});
        }
    }
    if ((mask >> 1 & 1u) != 0)
    {
        if (unsigned char* row = rows.Next())
        {
            const SGen4ApiState& gen4 = context->Gen4;
            const float density = gen4.FogDensity;
            // Eight floats fill the row: colour, linear start and end, then the two scaled
            // densities. This has to come before the alpha reference, which overwrites bytes 12 to
            // 15, the place of the fourth fog colour component.
            PutFloats(row, {gen4.FogColor[0], gen4.FogColor[1], gen4.FogColor[2], gen4.FogColor[3],
                            gen4.FogLinearStart, gen4.FogLinearEnd, density / kLn2,
                            density / kSqrtLn2});
            const float reference = gen4.AlphaReferenceValue;
            if (gen4.AlphaTestFormat == kAlphaFormatUnorm8)
            {
                // The conversion truncates: a reference of 0.5 gives 127.5 and is stored as the
                // integer 127.
                const uint32_t value = static_cast<uint32_t>(255.0f * reference);
                std::memcpy(row + 12, &value, sizeof(value));
            }
            else if (gen4.AlphaTestFormat == kAlphaFormatFloat32)
            {
                std::memcpy(row + 12, &reference, sizeof(reference));
            }
            else
            {
                // The row and the registers that follow are still written, and the error is
                // returned at the end.
                result = RETVAL_UNSUPPORTED;
            }
        }
    }
    // Two bits are shifted out here, one for each fixed row, whether or not those rows were asked
    // for.
    CopyRegisterRows(*this, context, shader, mask >> 2,
                     offsetof(SGen4ApiState, PixelShaderConstantRegisters), rows);
    pointer += bytes;
    return result;
}

// The layout follows from the length of the region alone. Viewport rows come first, then
// guard-band rows, then depth offset, with no gaps between them; rows of the region beyond the
// layout stay zero.
RETVAL CGen4StateProcessorStream::CopyClipperConstantBufferData(unsigned char*& pointer)
{
    const CStateProcessorCache* cache = StateProcessorCache();
    const CGen4KernelProgram* kernel = cache != nullptr ? cache->ClipperKernelProgram() : nullptr;
    SGen4StateProcessorContext* context = CurrentContext();
    const unsigned int bytes = ConstantBytes(kernel);
    const unsigned int regionRows = bytes / kRowBytes;
    CRowWriter rows(pointer, bytes);
    if (context != nullptr && bytes != 0)
    {
        // The layout is built whole and then takes as many rows as the region has: a region
        // shorter than its layout is never written past.
        unsigned char layout[kClipperLongRows][kRowBytes] = {};
        // A region of 16 rows gets the 3-row layout and 13 zero rows. One of 20 rows gets the long
        // layout cut short: 16 viewport rows and the first 4 guard-band rows, without the
        // depth-offset row.
        const bool longLayout = regionRows > kClipperShortRegion;
        const unsigned int viewportRows = longLayout ? kClipperLongViewportRows : 1;
        const unsigned int guardBandRows = longLayout ? kClipperLongGuardBandRows : 1;
        unsigned int n = 0;
        for (unsigned int i = 0; i < viewportRows; ++i, ++n)
        {
            const uint32_t* dw = context->Hardware.StripsFansViewport[i].DW;
            float m[6];
            // The dwords hold float bit patterns, so they are copied as bytes and not converted as
            // numbers. Each group of three is then padded with a zero to fill one register.
            std::memcpy(m, dw, sizeof(m));
            PutFloats(layout[n], {m[0], m[1], m[2], 0.0f, m[3], m[4], m[5], 0.0f});
        }
        // The guard band normalised to the drawing rectangle, as binding worked it out (the
        // API extents are in pixels).
        // The API block is byte-packed, so its extents are read as bytes: a reference to them
        // would be misaligned.
        const unsigned char* extents =
            reinterpret_cast<const unsigned char*>(context->Gen4.ClipperViewportExtents);
        constexpr size_t kExtentBytes = sizeof(context->Gen4.ClipperViewportExtents[0]);
        static_assert(kExtentBytes == kRegisterBytes, "one viewport's extents fill a register");
        for (unsigned int j = 0; j < guardBandRows; ++j, ++n)
        {
            // Each row takes the extents of two viewports, so 8 rows cover all 16. Row j = 3 takes
            // viewports 6 and 7, from byte offsets 96 and 112.
            std::memcpy(layout[n], extents + 2 * j * kExtentBytes, kRegisterBytes);
            std::memcpy(layout[n] + kRegisterBytes, extents + (2 * j + 1) * kExtentBytes,
                        kRegisterBytes);
        }
        const SGen4ApiState& gen4 = context->Gen4;
        // At this point n is 2 or 24; the increment makes it the full row count, 3 or 25, that
        // bounds the loop below.
        PutFloats(layout[n++], {gen4.GlobalDepthOffsetScale, gen4.GlobalDepthOffsetConstant,
                                gen4.GlobalDepthOffsetClamp, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f});
        for (unsigned int r = 0; r < n; ++r)
        {
            if (unsigned char* row = rows.Next())
            {
                std::memcpy(row, layout[r], kRowBytes);
            }
        }
    }
    pointer += bytes;
    return RETVAL_SUCCESS;
}

// The one fixed row holds the primary colour in its first 16 bytes and the secondary colour in the
// rest. Both are fetched by byte offset, since members of the packed API block may be unaligned.
RETVAL CGen4StateProcessorStream::CopySetupConstantBufferData(unsigned char*& pointer)
{
    const CStateProcessorCache* cache = StateProcessorCache();
    const CGen4KernelProgram* kernel = cache != nullptr ? cache->SetupKernelProgram() : nullptr;
    SGen4StateProcessorContext* context = CurrentContext();
    const unsigned int bytes = ConstantBytes(kernel);
    CRowWriter rows(pointer, bytes);
    if (context != nullptr && (ReadMask(kernel) & 1u) != 0)
    {
        if (unsigned char* row = rows.Next())
        {
            std::memcpy(row,
                        ApiBlockMember(*context, offsetof(SGen4ApiState, DefaultPrimaryColor)),
                        kRegisterBytes);
            std::memcpy(row + kRegisterBytes,
                        ApiBlockMember(*context, offsetof(SGen4ApiState, DefaultSecondaryColor)),
                        kRegisterBytes);
        }
    }
    pointer += bytes;
    return RETVAL_SUCCESS;
}

// Writes one unit's constants either straight into the stream or through a staging buffer that
// keeps them between draws. A staged draw without changes costs one block copy instead of a
// rebuild from the state. The copy callable fills exactly the given byte count from the pointer it
// is passed.
template <class Copy>
RETVAL CGen4StateProcessorStream::WriteUnitConstants(unsigned int unit, unsigned int bytes,
                                                     bool dirty, unsigned char*& pointer, Copy copy)
{
    // The current draw is counted before the choice is made. With 5 draws of which 2 were dirty, 5
    // > 4 and the unit is staged; with 4 and 2 it is written directly.
    ++m_ConstantDraws[unit];
    if (dirty)
    {
        ++m_ConstantDirtyDraws[unit];
    }
    CDataBuffer* staging = m_pStaging[unit];
    RETVAL result = RETVAL_SUCCESS;
    // Constants that changed on fewer than half of the draws are staged, when they fit.
    const bool staged = m_ConstantDraws[unit] > 2 * m_ConstantDirtyDraws[unit] &&
                        staging != nullptr && bytes <= staging->GetSize();
    if (staged)
    {
        // A used size that differs from the length now needed means the buffer is empty or was
        // filled for another read length, so it is refilled even if nothing is dirty.
        if (dirty || staging->GetUsedSpace() != bytes)
        {
            // Emptying first makes the new space begin at the start of the buffer, the address
            // from which the copy below reads.
            staging->PutAllSpace();
            unsigned char* copyTo = static_cast<unsigned char*>(staging->GetSpace(bytes));
            result = copy(copyTo);
        }
        if (bytes != 0)
        {
            tSTD::FastMemCopyWC(pointer, staging->GetLinearAddress(), bytes);
        }
    }
    else
    {
        if (staging != nullptr)
        {
            // A direct write bypasses the staging buffer, so its contents may miss a change.
            // Emptying it makes the size test fail, and the next staged draw with constants
            // rebuilds them.
            staging->PutAllSpace();
        }
        // The copy methods advance the pointer they are given. A local one keeps that from being
        // added to the advance by bytes below.
        unsigned char* copyTo = pointer;
        result = copy(copyTo);
    }
    pointer += bytes;
    if (m_ConstantDraws[unit] > kConstantCounterWindow)
    {
        // Both counters restart together, so the choice follows recent draws and not the whole
        // history.
        m_ConstantDraws[unit] = 0;
        m_ConstantDirtyDraws[unit] = 0;
    }
    return result;
}

// Adds up the read lengths of the five kernels, reserves one block of that size, fills it unit by
// unit and then points the hardware state at it. With nothing to read, constants are switched off
// instead.
RETVAL CGen4StateProcessorStream::GetCommandStreamerUnitState()
{
    SGen4StateProcessorContext* context = CurrentContext();
    if (context == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    CStateProcessorCache* cache = StateProcessorCache();
    const CGen4KernelProgram* kernels[kConstantUnits] = {};
    if (cache != nullptr)
    {
        kernels[0] = cache->VertexShaderKernelProgram();
        kernels[1] = cache->GeometryShaderKernelProgram();
        kernels[2] = cache->ClipperKernelProgram();
        kernels[3] = cache->SetupKernelProgram();
        kernels[4] = cache->PixelShaderKernelProgram();
    }
    unsigned int bytes[kConstantUnits] = {};
    // Summed in 64 bits so that an oversized total is caught by the check below instead of
    // wrapping round to a small reservation.
    uint64_t total = 0;
    for (unsigned int unit = 0; unit < kConstantUnits; ++unit)
    {
        bytes[unit] = ConstantBytes(kernels[unit]);
        total += bytes[unit];
    }
    const G4HDL::S3DHardwareCapabilities& caps = m_pGen4->HwCaps();
    if (total == 0)
    {
        m_pGen4->SetConstantBufferEnable(false);
        // One alignment unit of length encodes as 0: the pointer dword becomes 0.
        m_pGen4->SetConstantBufferPointer(nullptr,
                                          caps.GetWord(G4HDL::HWCAPS_CONSTANT_BUFFER_ALIGNMENT));
        m_pGen4->SetCommandStreamerURBEntryInfo(caps.GetWord(G4HDL::HWCAPS_MIN_CS_URB_ENTRIES),
                                                caps.GetWord(G4HDL::HWCAPS_MIN_CS_URB_ENTRY_SIZE));
        m_General.inUse = false;
        return RETVAL_SUCCESS;
    }

    // The block has two addresses: cpu is where the constants are written, offset is what the
    // constant buffer pointer is given.
    unsigned char* cpu = nullptr;
    unsigned char* offset = nullptr;
    RETVAL result = total > 0xFFFFFFFFu
                        ? RETVAL_UNSUPPORTED
                        : GetGeneralStateStreamSpace(GENERAL_STATE_STREAM_TYPE_0,
                                                     static_cast<unsigned int>(total), cpu, offset);
    if (Succeeded(result))
    {
        const uint64_t bindFlags = context->Gen4.BindPipelineDirtyFlags;
        const auto dirty = [bindFlags](unsigned int unit)
        { return (bindFlags >> (kConstantDirtyBit + unit) & 1u) != 0; };
        unsigned char* pointer = cpu;
        // The units lie back to back in index order. Lengths of 64, 0, 96, 32 and 128 bytes start
        // at 0, 64, 64, 160 and 192, for a total of 320. The first failure stops the chain, and
        // the units after it do not count this draw.
        result = WriteUnitConstants(0, bytes[0], dirty(0), pointer,
                                    [this](unsigned char*& p)
                                    { return CopyVertexShaderConstantBufferData(p); });
        if (Succeeded(result))
        {
            result = WriteUnitConstants(1, bytes[1], dirty(1), pointer,
                                        [this](unsigned char*& p)
                                        { return CopyGeometryShaderConstantBufferData(p); });
        }
        if (Succeeded(result))
        {
            result = WriteUnitConstants(2, bytes[2], dirty(2), pointer,
                                        [this](unsigned char*& p)
                                        { return CopyClipperConstantBufferData(p); });
        }
        if (Succeeded(result))
        {
            result = WriteUnitConstants(3, bytes[3], dirty(3), pointer,
                                        [this](unsigned char*& p)
                                        { return CopySetupConstantBufferData(p); });
        }
        if (Succeeded(result))
        {
            result = WriteUnitConstants(4, bytes[4], dirty(4), pointer,
                                        [this](unsigned char*& p)
                                        { return CopyPixelShaderConstantBufferData(p); });
        }
    }
    if (Succeeded(result))
    {
        // Reached only when every unit was written, so a failed or half-filled block is never set
        // as the constant buffer.
        m_pGen4->SetConstantBufferEnable(true);
        m_pGen4->SetConstantBufferPointer(offset, static_cast<unsigned int>(total));
        m_pGen4->SetCommandStreamerURBEntryInfo(
            context->Gen4.URBAllocation[GEN4_URB_UNIT_CS][GEN4_URB_ALLOCATION_ENTRIES],
            context->Gen4.URBAllocation[GEN4_URB_UNIT_CS][GEN4_URB_ALLOCATION_ENTRY_SIZE]);
        m_General.inUse = true;
    }
    // The result is tested as a set of bits, so heap-full is recognised even when combined with
    // others. A block not in use is handed back and the least recently used pipeline is freed to
    // make room. There is no second attempt here: the result goes back unchanged.
    if ((result & RETVAL_HEAP_FULL) != 0)
    {
        if (!m_General.inUse && m_General.block != nullptr)
        {
            HandBack(m_General.block);
        }
        if (cache != nullptr)
        {
            cache->FreeLeastRecentlyUsedPipeline();
        }
    }
    return result;
}
} // namespace GHAL3D
