// g575_vertexformat.cpp: the immediate-mode and array layouts and the two vertex loaders.
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_vertexformat.h"

#include <cstddef>
#include <cstring>

#include "GHAL3D/CPublicStateProcessor.h"

namespace
{
// Turns a 16-bit attribute mask into a packed vertex layout, declares that layout to the state
// processor and plans how the loaders write it. Declaration and load plan both walk the elements
// g575VertexLayout produces, so the bytes written stay in step with the elements declared. Array
// layouts take another path: their descriptor is rebuilt first, then programmed from the
// per-attribute records. Both paths share the enabled-element mask, the two vertex sizes and the
// dirty flags in the context, and each clears the previous layout before programming its own. The
// loaders follow the applied mask, so SetGHALVertexFormat has to run before vertices of a new mask
// are written.
constexpr uint32_t kFormatFloat4 = 5;
constexpr uint32_t kFormatPacked = 27;
constexpr uint32_t kUsagePosition = 1;

// One attribute-mask bit of the layout, in the order the layout takes them.
struct LayoutBit
{
    uint32_t bit;
    uint32_t index;
    uint32_t usage;
    uint32_t format;
    // Bytes the element adds to the running offset; it must equal what the loader writes for the
    // same usage, or all later elements shift.
    uint32_t step;
};

// Row order is memory order, not bit order: bits 8 to 13 come before 0 to 7. Moving a row moves
// the offsets of the elements after it.
const LayoutBit kLayoutBits[] = {
    {8, 2, 12, kFormatFloat4, 16}, {9, 3, 13, kFormatFloat4, 16},  {10, 13, 6, kFormatFloat4, 16},
    {11, 1, 7, kFormatFloat4, 16}, {12, 4, 14, kFormatFloat4, 16}, {13, 14, 16, kFormatPacked, 4},
    {0, 5, 8, kFormatFloat4, 16},  {1, 6, 8, kFormatFloat4, 16},   {2, 7, 8, kFormatFloat4, 16},
    {3, 8, 8, kFormatFloat4, 16},  {4, 9, 8, kFormatFloat4, 16},   {5, 10, 8, kFormatFloat4, 16},
    {6, 11, 8, kFormatFloat4, 16}, {7, 12, 8, kFormatFloat4, 16},
};
// The extra one is the position, which has no mask bit. Callers size their element arrays with
// this constant, so a new row must raise it too.
static_assert(sizeof(kLayoutBits) / sizeof(kLayoutBits[0]) + 1 == kG575MaxLayoutElements, "");

// The step of an element's usage: where its value lies in the record, and how it is written.
G575LoadStep StepOf(const G575VertexElement& element)
{
    // Usage alone selects the source, except for usage 8, which eight elements share and the index
    // tells apart.
    switch (element.usage)
    {
    case 12:
        return {static_cast<uint16_t>(offsetof(GLDVertex, color)), kG575LoadFour, 1};
    case 13:
        return {static_cast<uint16_t>(offsetof(GLDVertex, secondaryColor)), kG575LoadFour, 1};
    case 6:
        return {static_cast<uint16_t>(offsetof(GLDVertex, attribute10)), kG575LoadFour, 0};
    case 7:
        return {static_cast<uint16_t>(offsetof(GLDVertex, attribute11)), kG575LoadWidened, 0};
    case 14:
        return {static_cast<uint16_t>(offsetof(GLDVertex, attribute12)), kG575LoadWidened, 0};
    case 16:
        return {static_cast<uint16_t>(offsetof(GLDVertex, edgeFlag)), kG575LoadEdgeFlag, 0};
    case 8:
        // Indices 5 to 12 are sets 0 to 7, 16 bytes each: index 7 reads 32 bytes into texCoords.
        return {static_cast<uint16_t>(offsetof(GLDVertex, texCoords) + 16 * (element.index - 5)),
                kG575LoadFour, 0};
    default: // the position
        return {static_cast<uint16_t>(offsetof(GLDVertex, position)), kG575LoadFour, 0};
    }
}

const GLDHostCurrentObjectRec* CurrentObjects(const GLDContextRec* ctx)
{
    const GLDHostStateRec* state = static_cast<const GLDHostStateRec*>(ctx->hostState);
    return state == nullptr ? nullptr : state->currentObjects;
}
} // namespace

// Mask 0x2101 gives the position at 0, the primary colour at 16, the four-byte edge flag at 32 and
// texture set 0 at 36, so 52 is returned. Bits 14 and 15 have no row and add nothing.
uint32_t g575VertexLayout(uint16_t attributeMask, G575VertexElement* elements, uint32_t* count)
{
    uint32_t n = 0;
    elements[n++] = G575VertexElement{0, kUsagePosition, kFormatFloat4, 0, 16};
    uint32_t offset = 16;
    for (const LayoutBit& bit : kLayoutBits)
    {
        if ((attributeMask & (1u << bit.bit)) == 0)
        {
            continue;
        }
        elements[n++] = G575VertexElement{bit.index, bit.usage, bit.format, offset, bit.step};
        offset += bit.step;
    }
    *count = n;
    return offset;
}

void g575ProgramInitialVertexState(GLDContextRec* ctx)
{
    GHAL3D::CPublicStateProcessor* sp = ctx == nullptr ? nullptr : ctx->stateProcessor;
    if (sp == nullptr)
    {
        return;
    }
    SetGHALVertexFormat(ctx);
    // Vertices reach the GPU in window coordinates (the host transformed them), so neither the
    // guard band nor the viewport clips them.
    sp->SetVertexPositionSpace(static_cast<GHAL3D::VERTEXSTATE_POSITION_SPACE>(1));
    sp->SetClipGuardBandTestEnable(false);
    sp->SetClipViewportXYTestEnable(false);
    sp->SetClipViewportZTestEnable(false);
}

uint32_t g575VertexElementCount(const GLDContextRec* ctx)
{
    const uint32_t count = ctx->stateCaps == nullptr ? 0 : ctx->stateCaps->maxVertexElements;
    // The cap keeps the 1u << index shifts on the enabled-element mask within 32 bits. Without a
    // capability record the count is 0, and no element is programmed.
    return count > 32 ? 32 : count;
}

// Without a state processor only the bookkeeping is reset. Both sizes end at 0, so a caller sets
// its own sizes after this call, not before.
void g575DisableVertexLayout(GLDContextRec* ctx)
{
    GLDContextHardwareState& hw = ctx->hw;
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    const uint32_t count = g575VertexElementCount(ctx);
    const GHAL3D::SVertexElement off = {};
    for (uint32_t index = 0; index < count && sp != nullptr; ++index)
    {
        if ((hw.enabledElementMask & (1u << index)) != 0)
        {
            sp->SetVertexElement(index, off);
        }
    }
    hw.enabledElementMask = 0;
    hw.vertexSize = 0;
    hw.secondaryVertexSize = 0;
}

void g575ProgramVertexElement(GLDContextRec* ctx, uint32_t index, uint32_t usage, uint32_t format,
                              uint32_t offset)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    if (sp == nullptr || index >= g575VertexElementCount(ctx))
    {
        return;
    }
    GHAL3D::SVertexElement element = {};
    element.Usage = static_cast<GHAL3D::SHADER_USAGE>(usage);
    element.Format = static_cast<GHAL3D::SURFACE_FORMAT>(format);
    element.ByteOffset = offset;
    element.Enable = true;
    sp->SetVertexElement(index, element);
    // Recording the bit is what lets the next g575DisableVertexLayout find this element and switch
    // it off.
    ctx->hw.enabledElementMask |= 1u << index;
}

void SetGHALVertexFormat(GLDContextRec* ctx)
{
    GLDContextHardwareState& hw = ctx->hw;
    // Comparing masks is not enough: the array path replaces the programmed elements but leaves
    // the applied mask alone, and marks that through layoutDirty.
    if (hw.layoutDirty == 0 && hw.vertexLayoutCurrent == 0 &&
        hw.wantedAttributeMask == hw.appliedAttributeMask)
    {
        return;
    }
    hw.layoutDirty = 0;
    hw.vertexLayoutCurrent = 0;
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
    hw.secondaryVertexSize = 0;
}

uint32_t updateArrayDescriptorFromVertexDescriptor(GLDContextRec* ctx)
{
    GLDContextHardwareState& hw = ctx->hw;
    const G575VertexDescriptor& from = hw.vertexDescriptor;
    G575VertexDescriptor& to = hw.arrayDescriptor;
    const uint32_t n =
        from.count < kG575MaxVertexAttributes ? from.count : kG575MaxVertexAttributes;
    // The count is clamped before the copy, so the loops below stay inside the attribute arrays.
    to.count = static_cast<uint8_t>(n);
    to.byte1 = from.byte1;
    to.size = from.size;
    for (uint32_t i = 0; i < n; ++i)
    {
        to.attributes[i] = from.attributes[i];
    }
    const GLDHostCurrentObjectRec* objects = CurrentObjects(ctx);
    if (objects == nullptr || objects->vertexArray == nullptr)
    {
        // The copied count and attributes stay in place; size 0 alone marks the layout as not in
        // use.
        to.size = 0;
        return 0;
    }
    // Four words per attribute from attribute 0's offset on. Offsets and the size are bytes of
    // the descriptor: a layout that does not fit them is not used.
    const uint32_t first = n == 0 ? 0 : to.attributes[0] & 0xFFu;
    // The low byte of an attribute word is its offset in words. With first 0 and three attributes
    // the offsets become 0, 4 and 8 words (0, 16 and 32 bytes) and the size 12 words. Checking the
    // total before the loop covers every offset, since each is smaller than it.
    const uint32_t size = first + 4 * n;
    if (size > 0xFFu)
    {
        to.size = 0;
        return 0;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t offset = first + 4 * i;
        to.attributes[i] = (to.attributes[i] & ~0xFFu) | offset;
        hw.arrayElements[i].offset = offset * 4;
    }
    to.size = static_cast<uint8_t>(size);
    return size;
}

void SetGHALVertexFormatFromArrayDescriptor(GLDContextRec* ctx)
{
    GLDContextHardwareState& hw = ctx->hw;
    hw.vertexLayoutCurrent = 0;
    // Forces the next SetGHALVertexFormat to reprogram even when its wanted mask equals the
    // applied one.
    hw.layoutDirty = 1;
    g575DisableVertexLayout(ctx);
    const uint32_t n = hw.arrayDescriptor.count < kG575MaxVertexAttributes
                           ? hw.arrayDescriptor.count
                           : kG575MaxVertexAttributes;
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    for (uint32_t i = 0; i < n && sp != nullptr; ++i)
    {
        const G575ArrayElement& record = hw.arrayElements[i];
        if (record.enabled != 0)
        {
            g575ProgramVertexElement(ctx, record.index, record.usage, record.format, record.offset);
        }
        else if (record.index < g575VertexElementCount(ctx))
        {
            // A disabled attribute still gets its usage, format and offset described, but Enable
            // stays false and its bit stays out of the enabled-element mask.
            GHAL3D::SVertexElement element = {};
            element.Usage = static_cast<GHAL3D::SHADER_USAGE>(record.usage);
            element.Format = static_cast<GHAL3D::SURFACE_FORMAT>(record.format);
            element.ByteOffset = record.offset;
            sp->SetVertexElement(record.index, element);
        }
    }
    hw.vertexSize = 0;
    // The descriptor counts words, the context bytes: 12 words become 48.
    hw.secondaryVertexSize = uint32_t{hw.arrayDescriptor.size} * 4;
}

G575LoadPlan g575LoadPlan(uint16_t mask)
{
    G575VertexElement elements[kG575MaxLayoutElements];
    G575LoadPlan plan;
    g575VertexLayout(mask, elements, &plan.count);
    plan.allFour = true;
    for (uint32_t e = 0; e < plan.count; ++e)
    {
        plan.steps[e] = StepOf(elements[e]);
        // Mask 0 keeps this true, as the position is four words; bit 11, 12 or 13 makes it false
        // and sends runs through the step-by-step loader.
        plan.allFour = plan.allFour && plan.steps[e].kind == kG575LoadFour;
    }
    return plan;
}

// The reference points at the calling thread's single slot, so a later call on that thread with
// another applied mask overwrites the plan behind it.
const G575LoadPlan& g575AppliedLoadPlan(const GLDContextRec* ctx)
{
    // The last plan made, per thread: contexts run on their own threads, and a mask changes
    // rarely next to the vertices written with it.
    thread_local uint16_t mask = 0;
    thread_local G575LoadPlan plan = g575LoadPlan(0);
    if (ctx->hw.appliedAttributeMask != mask)
    {
        mask = ctx->hw.appliedAttributeMask;
        plan = g575LoadPlan(mask);
    }
    return plan;
}

void* glrTovikLoadVertexElements(GLDContextRec* ctx, void* dst, const GLDVertex* v)
{
    // A run of one vertex, so a single vertex gets the same fast paths as a batch; the index
    // passed to the lambda is ignored.
    return g575LoadVertexRun(
        ctx, static_cast<uint8_t*>(dst), [v](uint32_t) { return v; }, 0, 1);
}

void* glrTovikLoadVertexElementsWithColor(GLDContextRec* ctx, void* dst, const GLDVertex* v,
                                          const GLDVertex* colourSource)
{
    // Goes straight to the plan because the run loader takes colours from the vertex itself and
    // has no place for a second source.
    return g575LoadByPlan(g575AppliedLoadPlan(ctx), static_cast<uint8_t*>(dst), v, colourSource);
}
