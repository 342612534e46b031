// CGen4PrivateStateProcessorVertexElements.cpp: the vertex-element states of the Gen4 state
// processors, derived from the API's vertex element records and the bound shaders, and the
// element operations they are written through.
//
// The hardware fetches up to 18 element states, each writing one 16-byte row of the vertex it
// delivers. With a vertex (else geometry) shader bound the rows follow that shader's declared
// input registers: a declared register gets its record's attribute, a vertex or instance ID
// when one of its channels asks for one, or (0, 0, 0, 1) when its record is disabled. Without
// one, the fixed-function kernels read a fixed layout: row 0 the vertex header (fetched from a
// record of usage 45, else zeros), row 1 the position, an optional primitive-ID row, then one
// row per enabled record, the position again among them.
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"

#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/gen4/state/processor/Gen4VertexInput.h"

namespace GHAL3D
{
namespace
{
using G4HDL::GFX3DSTATE_VFCOMPONENT_CONTROL;
using Control = GFX3DSTATE_VFCOMPONENT_CONTROL;

constexpr Control kSource = G4HDL::GFX3DSTATE_VFCOMPONENT_SOURCE;
constexpr Control kZero = G4HDL::GFX3DSTATE_VFCOMPONENT_ZERO;
constexpr Control kOne = G4HDL::GFX3DSTATE_VFCOMPONENT_ONE;
constexpr Control kVertexId = G4HDL::GFX3DSTATE_VFCOMPONENT_VERTEX_ID;
constexpr Control kInstanceId = G4HDL::GFX3DSTATE_VFCOMPONENT_INSTANCE_ID;
constexpr Control kPrimitiveId = G4HDL::GFX3DSTATE_VFCOMPONENT_PRIMITIVE_ID;

// Hardware formats every family fetches: four 32-bit floats (the header and primitive-ID rows)
// and one 32-bit unsigned integer (the ID rows).
constexpr unsigned int kHardwareFormatR32G32B32A32Float = 0;
constexpr unsigned int kHardwareFormatR32UInt = 215;
// Families 3, 4 and 6 store the destination in dwords in an 8-bit field.
constexpr unsigned int kMaxDestinationOffset = 1020;
// The element-state fields limit what the capability record can allow.
constexpr unsigned int kBufferIndexFieldBound = 1u << kVertexElementBufferIndex.Width;
constexpr unsigned int kSourceOffsetFieldBound = 1u << kVertexElementSourceOffset.Width;

unsigned int Min(unsigned int a, unsigned int b)
{
    return a < b ? a : b;
}
} // namespace

unsigned int CGen4PrivateStateProcessor::GetVertexElementCapacity() const
{
    return Min(m_HwCaps.GetWord(G4HDL::HWCAPS_MAX_VERTEX_ELEMENTS),
               G4HDL::kVertexElementImageCount);
}

uint64_t CGen4PrivateStateProcessor::AllVertexBuffersMask() const
{
    const unsigned int buffers = m_HwCaps.GetWord(G4HDL::HWCAPS_MAX_VERTEX_BUFFERS);
    return buffers >= 64 ? ~uint64_t(0) : (uint64_t(1) << buffers) - 1;
}

unsigned int CGen4PrivateStateProcessor::GetVertexSize() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return 0;
    }
    const unsigned int records =
        Min(m_HwCaps.GetWord(G4HDL::HWCAPS_MAX_VERTEX_ELEMENTS), kVertexElementCount);
    unsigned int bytes = 0;
    for (unsigned int i = 0; i < records; ++i)
    {
        const SVertexElement& element = context->Public.vertexElements[i];
        if (element.Enable)
        {
            bytes += FormatSize(element.Format) / 8;
        }
    }
    return bytes;
}

// ----- element operations -----

uint32_t* CGen4PrivateStateProcessor::VertexElementDwords(unsigned int k) const
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    return context != nullptr && k < GetVertexElementCapacity()
               ? context->Hardware.VertexElements.Element[k].DW
               : nullptr;
}

void CGen4PrivateStateProcessor::MarkVertexElementsIf(bool changed)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (changed && context != nullptr)
    {
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_VERTEX_ELEMENTS);
    }
}

bool CGen4PrivateStateProcessor::SetVertexElementEnable(unsigned int k, bool enable)
{
    uint32_t* dw = VertexElementDwords(k);
    if (dw == nullptr)
    {
        return false;
    }
    MarkVertexElementsIf(kVertexElementValidField.Put(dw, enable ? 1u : 0u));
    return true;
}

bool CGen4PrivateStateProcessor::SetVertexElementHardwareFormat(unsigned int k,
                                                                unsigned int hardwareFormat)
{
    uint32_t* dw = VertexElementDwords(k);
    if (dw == nullptr)
    {
        return false;
    }
    if (!m_HwSurfaceCaps.Has(hardwareFormat, G4HDL::SURFACECAPS_VERTEX_ELEMENT))
    {
        return false;
    }
    MarkVertexElementsIf(kVertexElementSourceFormat.Put(dw, hardwareFormat));
    return true;
}

bool CGen4PrivateStateProcessor::SetVertexElementFormat(unsigned int k, SURFACE_FORMAT format)
{
    return SetVertexElementHardwareFormat(k, ConvertSurfaceFormat(format));
}

bool CGen4PrivateStateProcessor::SetVertexElementSource(unsigned int k, unsigned int buffer,
                                                        unsigned int offset)
{
    uint32_t* dw = VertexElementDwords(k);
    if (dw == nullptr)
    {
        return false;
    }
    const unsigned int buffers =
        Min(m_HwCaps.GetWord(G4HDL::HWCAPS_MAX_VERTEX_BUFFERS), kBufferIndexFieldBound);
    const unsigned int offsets =
        Min(m_HwCaps.GetWord(G4HDL::HWCAPS_MAX_VERTEX_BUFFER_PITCH), kSourceOffsetFieldBound);
    if (buffer >= buffers || offset >= offsets)
    {
        return false;
    }
    const bool bufferChanged = kVertexElementBufferIndex.Put(dw, buffer);
    MarkVertexElementsIf(kVertexElementSourceOffset.Put(dw, offset) || bufferChanged);
    return true;
}

bool CGen4PrivateStateProcessor::ClearVertexElementSource(unsigned int k)
{
    uint32_t* dw = VertexElementDwords(k);
    if (dw == nullptr)
    {
        return false;
    }
    const bool bufferChanged = kVertexElementBufferIndex.Put(dw, 0);
    MarkVertexElementsIf(kVertexElementSourceOffset.Put(dw, 0) || bufferChanged);
    return true;
}

bool CGen4PrivateStateProcessor::SetVertexElementDestination(unsigned int k, Control c0, Control c1,
                                                             Control c2, Control c3,
                                                             unsigned int destinationOffset)
{
    uint32_t* dw = VertexElementDwords(k);
    if (dw == nullptr)
    {
        return false;
    }
    if (destinationOffset > kMaxDestinationOffset)
    {
        return false;
    }
    const bool controlsChanged = PutVertexElementComponentControls(dw, c0, c1, c2, c3);
    const bool changed =
        kVertexElementDestination.Put(dw, destinationOffset / 4) || controlsChanged;
    MarkVertexElementsIf(changed);
    return true;
}

// The largest vertex index the buffer may be read at (families 3, 4 and 6): the state's
// vertex count less one, else the whole pitches of the bound resource behind its byte offset
// less one. A buffer without one whole vertex, or with pitch 0, gets index 0: these families
// have no null vertex buffer, and "one less than none" would open the whole address range.
void CGen4PrivateStateProcessor::SetVertexBufferLength(unsigned int i, CVertexBufferState* state)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr || i >= G4HDL::kVertexBufferImageCount)
    {
        return;
    }
    const SStateProcessorContext& api = context->Public;
    uint32_t vertices = 0;
    if (state != nullptr)
    {
        vertices = state->GetLength();
    }
    else if (i < kVertexBufferCount && api.vertexBuffers[i] != nullptr)
    {
        const uint32_t size = api.vertexBuffers[i]->GetSize();
        const uint32_t offset = api.vertexBufferAddressOffsets[i];
        const uint32_t pitch = api.vertexBufferPitches[i];
        vertices = pitch != 0 && size >= offset ? (size - offset) / pitch : 0;
    }
    kVertexBufferLimit.Put(context->Hardware.VertexBuffers.Buffer[i].DW,
                           vertices != 0 ? vertices - 1 : 0);
}

void CGen4PrivateStateProcessor::SetVertexBufferCacheInvalidate(unsigned int, bool) {}

// ----- the derivation -----

namespace
{
// The rows of one derivation: the running result and the next free slot.
class CVertexElementRows
{
public:
    explicit CVertexElementRows(CGen4PrivateStateProcessor& sp) : m_sp(sp) {}

    // A row with the controls, fetching nothing: valid, the hardware format (whose refusal
    // clears the result when `formatCounts`), a cleared source; the destination's refusal
    // clears the result when `destinationCounts`.
    void ConstantRow(unsigned int format, bool formatCounts, Control c0, Control c1, Control c2,
                     Control c3, bool destinationCounts)
    {
        m_sp.SetVertexElementEnable(m_Slot, true);
        const bool formatOk = m_sp.SetVertexElementHardwareFormat(m_Slot, format);
        m_sp.ClearVertexElementSource(m_Slot);
        const bool destinationOk = Destination(c0, c1, c2, c3);
        m_Ok = m_Ok && (formatOk || !formatCounts) && (destinationOk || !destinationCounts);
    }
    // (0, 0, 0, 1) for a declared register without record; never fails the derivation.
    void DefaultRow()
    {
        ConstantRow(kHardwareFormatR32G32B32A32Float, false, kZero, kZero, kZero, kOne, false);
    }

    // The record's attribute: its converted format, buffer and offset, and the controls of
    // its format's component count. Every field is written that can be.
    void Feed(const SVertexElement& record)
    {
        m_sp.SetVertexElementEnable(m_Slot, true);
        const bool formatOk = m_sp.SetVertexElementFormat(m_Slot, record.Format);
        const bool sourceOk =
            m_sp.SetVertexElementSource(m_Slot, record.VertexBufferIndex, record.ByteOffset);
        const SVertexElementComponentControls controls =
            VertexElementComponentControls(FormatInfo(record.Format).components);
        const bool destinationOk = Destination(controls.Component[0], controls.Component[1],
                                               controls.Component[2], controls.Component[3]);
        m_Ok = m_Ok && formatOk && sourceOk && destinationOk;
    }

    bool Destination(Control c0, Control c1, Control c2, Control c3)
    {
        return m_sp.SetVertexElementDestination(m_Slot, c0, c1, c2, c3,
                                                kVertexElementRowBytes * m_Slot);
    }

    void Fail() { m_Ok = false; }
    void Next() { ++m_Slot; }
    void SetSlot(unsigned int slot) { m_Slot = slot; }
    unsigned int Slot() const { return m_Slot; }
    bool Ok() const { return m_Ok; }

private:
    CGen4PrivateStateProcessor& m_sp;
    unsigned int m_Slot = 0;
    bool m_Ok = true;
};

// The ID a declared input register asks for through one of its channels (the last of x to w
// that does), or 0.
unsigned int IdControlOf(const CShaderInputDecl& inputs, unsigned int reg)
{
    unsigned int control = 0;
    for (unsigned int c = SHADER_CHANNEL_X; c <= SHADER_CHANNEL_W; ++c)
    {
        const SHADER_USAGE usage = inputs.GetUsage(reg, static_cast<SHADER_CHANNEL>(c));
        if (usage == SHADER_USAGE_24)
        {
            control = kVertexId;
        }
        else if (usage == SHADER_USAGE_26)
        {
            control = kInstanceId;
        }
    }
    return control;
}
} // namespace

RETVAL CGen4PrivateStateProcessor::SetVertexElementState()
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    SStateProcessorContext& api = context->Public;
    const unsigned int capacity = GetVertexElementCapacity();

    // 1. The feeding shader: the vertex shader, else the geometry shader.
    CVertexShader* vertexShader = GetVertexShader(api.shaders[SHADER_TYPE_VERTEX]);
    CGeometryShader* geometryShader = GetGeometryShader(api.shaders[SHADER_TYPE_GEOMETRY]);
    CPixelShader* pixelShader = GetPixelShader(api.shaders[SHADER_TYPE_PIXEL]);
    const CShader* feeding =
        vertexShader != nullptr ? static_cast<const CShader*>(vertexShader) : geometryShader;

    CVertexElementRows rows(*this);
    api.vertexElementResultBytes[GEN4_VERTEX_ELEMENT_PRIMITIVE_ID_RECORD] = 0;
    api.vertexElementResultBytes[GEN4_VERTEX_ELEMENT_VERTEX_HEADER_RECORD] = 0;

    // 2 and 3. Without a feeding shader, the header and position rows.
    if (feeding == nullptr)
    {
        const SVertexElement* header = nullptr;
        const SVertexElement* position = nullptr;
        for (unsigned int i = 0; i < Min(capacity, kVertexElementCount); ++i)
        {
            const SVertexElement& record = api.vertexElements[i];
            if (!record.Enable)
            {
                continue;
            }
            if (record.Usage == SHADER_USAGE_PRIMITIVE_ID)
            {
                api.vertexElementResultBytes[GEN4_VERTEX_ELEMENT_PRIMITIVE_ID_RECORD] = 1;
            }
            else if (record.Usage == SHADER_USAGE_VERTEX_HEADER)
            {
                api.vertexElementResultBytes[GEN4_VERTEX_ELEMENT_VERTEX_HEADER_RECORD] = 1;
                header = &record;
            }
            else if (record.Usage == SHADER_USAGE_POSITION)
            {
                position = &record;
            }
        }

        SetVertexElementEnable(0, true);
        if (!SetVertexElementHardwareFormat(0, kHardwareFormatR32G32B32A32Float))
        {
            rows.Fail();
        }
        bool destinationOk;
        if (header != nullptr)
        {
            if (!SetVertexElementSource(0, header->VertexBufferIndex, header->ByteOffset))
            {
                rows.Fail();
            }
            destinationOk = rows.Destination(kSource, kSource, kSource, kSource);
        }
        else
        {
            ClearVertexElementSource(0);
            destinationOk = rows.Destination(kZero, kZero, kZero, kZero);
        }
        if (!destinationOk)
        {
            rows.Fail();
        }

        // Without a position record slot 1 keeps what it holds.
        if (position != nullptr)
        {
            rows.SetSlot(1);
            rows.Feed(*position);
        }
        rows.SetSlot(2);
    }

    // 4. The primitive-ID row, for the geometry shader, else the pixel shader.
    if (!HasPrimitiveIdVertexElement(api))
    {
        const CShader* consumer =
            geometryShader != nullptr ? static_cast<const CShader*>(geometryShader) : pixelShader;
        if (consumer != nullptr && consumer->DeclaresInputPrimitiveId())
        {
            rows.ConstantRow(kHardwareFormatR32G32B32A32Float, true, kPrimitiveId, kPrimitiveId,
                             kPrimitiveId, kPrimitiveId, true);
            rows.Next();
        }
    }

    // 5 and 6. The record rows.
    uint32_t lastFed = 0;
    uint8_t suppliesPointSize = 0;
    const CShaderInputDecl* inputs =
        feeding != nullptr ? feeding->GetInputRegisterDeclarations() : nullptr;
    unsigned int last = capacity > 0 ? capacity - 1 : 0;
    if (inputs != nullptr)
    {
        last = inputs->GetMaxNumber();
    }
    last = Min(last, kLastVertexElementRecord);
    for (unsigned int i = 0; i <= last; ++i)
    {
        const SVertexElement& record = api.vertexElements[i];
        if (record.Usage == SHADER_USAGE_VERTEX_HEADER)
        {
            continue;
        }
        bool fed = false;
        if (feeding == nullptr)
        {
            if (!record.Enable)
            {
                continue;
            }
            rows.Feed(record);
            fed = true;
        }
        else
        {
            if (inputs == nullptr || !inputs->IsDeclared(i))
            {
                continue;
            }
            const unsigned int id = IdControlOf(*inputs, i);
            if (id != 0)
            {
                rows.ConstantRow(kHardwareFormatR32UInt, false, static_cast<Control>(id), kZero,
                                 kZero, kZero, false);
            }
            else if (!record.Enable)
            {
                rows.DefaultRow();
            }
            else
            {
                rows.Feed(record);
                fed = true;
            }
        }
        if (fed)
        {
            lastFed = i;
            if (record.Usage == SHADER_USAGE_POINT_SIZE)
            {
                suppliesPointSize = 1;
            }
        }
        rows.Next();
    }

    // 7. At least one row.
    if (rows.Slot() == 0)
    {
        rows.DefaultRow();
        rows.Next();
    }

    // 8. No slot past the last row is fetched.
    for (unsigned int k = rows.Slot(); k < capacity; ++k)
    {
        SetVertexElementEnable(k, false);
    }

    // 9. The results.
    const uint32_t count = Min(rows.Slot(), capacity);
    api.vertexElementResultWords[GEN4_VERTEX_ELEMENT_COUNT] = count;
    api.vertexElementResultWords[GEN4_VERTEX_ELEMENT_LAST_FED_RECORD] = lastFed;
    api.vertexElementResultWords[GEN4_VERTEX_ELEMENT_VERTEX_SIZE] = count * kVertexElementRowBytes;
    api.vertexElementResultBytes[GEN4_VERTEX_ELEMENT_SUPPLIES_POINT_SIZE] = suppliesPointSize;
    return rows.Ok() ? RETVAL_SUCCESS : RETVAL_UNSUPPORTED;
}
} // namespace GHAL3D
