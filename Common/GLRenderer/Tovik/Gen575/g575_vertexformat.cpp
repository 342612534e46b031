// g575_vertexformat.cpp: the immediate-mode and array layouts and the two vertex loaders.
#include "Common/GLRenderer/Tovik/Gen575/g575_vertexformat.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/g575_hardwarestate.h"
#include "GHAL3D/CPublicStateProcessor.h"

namespace
{
// Bits of the attribute mask the loaders read.
enum : uint16_t
{
    kMaskColor = 0x100,
    kMaskSecondaryColor = 0x200,
    kMaskAttribute10 = 0x400,
    kMaskAttribute11 = 0x800,
    kMaskAttribute12 = 0x1000,
    kMaskEdgeFlag = 0x2000,
};

// Copies with memcpy because p need not be aligned for the vector: after an edge flag the
// following sets start 4 bytes past a 16-byte step.
uint8_t* Put(uint8_t* p, const float* four)
{
    std::memcpy(p, four, 4 * sizeof(float));
    return p + 4 * sizeof(float);
}

// A one-component attribute widened to (v, 0, 0, 1).
uint8_t* PutWidened(uint8_t* p, float value)
{
    const float four[4] = {value, 0.0f, 0.0f, 1.0f};
    return Put(p, four);
}

// Everything after the colours: bits 10 to 13, then the texture coordinate sets.
uint8_t* PutRest(uint8_t* p, uint16_t mask, const GLDVertex* v)
{
    // The order of these writes must match the offsets from g575VertexLayout. Mask 0x2101 gives
    // position at 0, primary colour at 16, edge flag at 32 and texture set 0 at 36, 52 bytes in
    // all.
    if ((mask & kMaskAttribute10) != 0)
    {
        p = Put(p, v->attribute10);
    }
    if ((mask & kMaskAttribute11) != 0)
    {
        p = PutWidened(p, v->attribute11);
    }
    if ((mask & kMaskAttribute12) != 0)
    {
        p = PutWidened(p, v->attribute12);
    }
    if ((mask & kMaskEdgeFlag) != 0)
    {
        const float edge = static_cast<float>(v->edgeFlag);
        // The only attribute that takes 4 bytes instead of 16; every set written after it shifts
        // accordingly.
        std::memcpy(p, &edge, sizeof(edge));
        p += sizeof(edge);
    }
    for (unsigned int set = 0; set < 8; ++set)
    {
        if ((mask & (1u << set)) != 0)
        {
            p = Put(p, v->texCoords[set]);
        }
    }
    return p;
}

// Null when the context has no host state. A non-null result may still have no vertex array, so
// the caller tests both.
const GLDHostCurrentObjectRec* CurrentObjects(const GLDContextRec* ctx)
{
    const GLDHostStateRec* state = static_cast<const GLDHostStateRec*>(ctx->hostState);
    return state == nullptr ? nullptr : state->currentObjects;
}
} // namespace

void SetGHALVertexFormat(GLDContextRec* ctx)
{
    GLDContextHardwareState& hw = ctx->hw;
    // An equal mask is not enough to skip the work: SetGHALVertexFormatFromArrayDescriptor sets
    // layoutDirty, so the first immediate-mode draw after an array draw programs its layout again.
    if (hw.layoutDirty == 0 && hw.vertexLayoutCurrent == 0 &&
        hw.wantedAttributeMask == hw.appliedAttributeMask)
    {
        return;
    }
    hw.layoutDirty = 0;
    hw.vertexLayoutCurrent = 0;
    // The loaders read the applied mask, not the wanted one. After the wanted mask changes, this
    // function has to run before a vertex is loaded, or the vertex is written in the old layout.
    hw.appliedAttributeMask = hw.wantedAttributeMask;
    g575DisableVertexLayout(ctx);
    G575VertexElement elements[kG575MaxLayoutElements];
    uint32_t count = 0;
    const uint32_t size = g575VertexLayout(hw.appliedAttributeMask, elements, &count);
    for (uint32_t i = 0; i < count; ++i)
    {
        g575ProgramVertexElement(ctx, elements[i].index, elements[i].usage, elements[i].format,
                                 elements[i].offset);
    }
    hw.vertexSize = size;
    // Exactly one layout's size is in force: the immediate-mode layout fills vertexSize and zeroes
    // this field, and the array layout does the reverse.
    hw.secondaryVertexSize = 0;
}

uint32_t updateArrayDescriptorFromVertexDescriptor(GLDContextRec* ctx)
{
    GLDContextHardwareState& hw = ctx->hw;
    const G575VertexDescriptor& from = hw.vertexDescriptor;
    G575VertexDescriptor& to = hw.arrayDescriptor;
    // Caps the count so that the copy stays within the attribute array; attributes beyond the
    // limit are left out of the layout.
    const uint32_t n =
        from.count < kG575MaxVertexAttributes ? from.count : kG575MaxVertexAttributes;
    to.count = static_cast<uint8_t>(n);
    to.byte1 = from.byte1;
    to.size = from.size;
    for (uint32_t i = 0; i < n; ++i)
    {
        to.attributes[i] = from.attributes[i];
    }
    // The copy above is made even without a vertex array; the size of 0 marks the result as
    // unused.
    const GLDHostCurrentObjectRec* objects = CurrentObjects(ctx);
    if (objects == nullptr || objects->vertexArray == nullptr)
    {
        to.size = 0;
        return 0;
    }
    // Four words per attribute from attribute 0's offset on. Offsets and the size are bytes of
    // the descriptor: a layout that does not fit them is not used.
    const uint32_t first = n == 0 ? 0 : to.attributes[0] & 0xFFu;
    // With first = 0 and three attributes the size is 12 words and the slots start at words 0, 4
    // and 8. From offset 0, 63 attributes (252 words) would still fit the byte and 64 (256) would
    // not.
    const uint32_t size = first + 4 * n;
    if (size > 0xFFu)
    {
        to.size = 0;
        return 0;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t offset = first + 4 * i;
        // Only the low byte holds the offset, so the other bits of the attribute word are kept.
        to.attributes[i] = (to.attributes[i] & ~0xFFu) | offset;
        // The descriptor counts words and the element records count bytes: word offset 8 becomes
        // 32.
        hw.arrayElements[i].offset = offset * 4;
    }
    to.size = static_cast<uint8_t>(size);
    return size;
}

void SetGHALVertexFormatFromArrayDescriptor(GLDContextRec* ctx)
{
    GLDContextHardwareState& hw = ctx->hw;
    hw.vertexLayoutCurrent = 0;
    // Makes the next SetGHALVertexFormat program its layout again even if its mask is unchanged.
    hw.layoutDirty = 1;
    g575DisableVertexLayout(ctx);
    const uint32_t n = hw.arrayDescriptor.count < kG575MaxVertexAttributes
                           ? hw.arrayDescriptor.count
                           : kG575MaxVertexAttributes;
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    // Without a state processor no element is programmed, but the sizes below are still set.
    for (uint32_t i = 0; i < n && sp != nullptr; ++i)
    {
        const G575ArrayElement& record = hw.arrayElements[i];
        if (record.enabled != 0)
        {
            g575ProgramVertexElement(ctx, record.index, record.usage, record.format, record.offset);
        }
        else if (record.index < g575VertexElementCount(ctx))
        {
            GHAL3D::SVertexElement element = {};
            element.Usage = static_cast<GHAL3D::SHADER_USAGE>(record.usage);
            element.Format = static_cast<GHAL3D::SURFACE_FORMAT>(record.format);
            element.ByteOffset = record.offset;
            sp->SetVertexElement(record.index, element);
        }
    }
    hw.vertexSize = 0;
    // Words to bytes, widened before multiplying: 12 words become 48 bytes.
    hw.secondaryVertexSize = uint32_t{hw.arrayDescriptor.size} * 4;
}

// The room needed at dst follows from the applied mask: 0x0301 writes position, both colours and
// texture set 0, which is 64 bytes.
void* glrTovikLoadVertexElements(GLDContextRec* ctx, void* dst, const GLDVertex* v)
{
    const uint16_t mask = ctx->hw.appliedAttributeMask;
    uint8_t* p = Put(static_cast<uint8_t*>(dst), v->position);
    // Gives the same 32 bytes as the general path would, without testing the other mask bits.
    if (mask == kG575ColorOnlyMask)
    {
        return Put(p, v->color);
    }
    if ((mask & kMaskColor) != 0)
    {
        p = Put(p, v->color);
    }
    if ((mask & kMaskSecondaryColor) != 0)
    {
        p = Put(p, v->secondaryColor);
    }
    return PutRest(p, mask, v);
}

// Only the two colours come from colourSource; position and all other attributes come from v. The
// order of writes equals that of glrTovikLoadVertexElements, so both fit the same programmed
// layout and must be changed together.
void* glrTovikLoadVertexElementsWithColor(GLDContextRec* ctx, void* dst, const GLDVertex* v,
                                          const GLDVertex* colourSource)
{
    const uint16_t mask = ctx->hw.appliedAttributeMask;
    uint8_t* p = Put(static_cast<uint8_t*>(dst), v->position);
    if ((mask & kMaskColor) != 0)
    {
        p = Put(p, colourSource->color);
    }
    if ((mask & kMaskSecondaryColor) != 0)
    {
        p = Put(p, colourSource->secondaryColor);
    }
    return PutRest(p, mask, v);
}
