// g575_programlayout.cpp: the vertex layout made from the current vertex program's inputs: one
// element of four floats per attribute the translation declares as an input, in declaration
// order, the position in slot 0 and every other input in the next free slot. Without a current
// vertex program (none chosen yet, or one without a stream) there are no inputs to describe:
// the layout programmed stays as it is.
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_vertexformat.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_programload.h"

namespace
{
constexpr uint32_t kFourFloats = 5;
constexpr uint32_t kDescriptorFlags = 0x1800;

struct ProgramElement
{
    uint32_t slot;
    uint32_t usage;
    uint32_t code; // vertex descriptor code
};

// The element of an attribute; false for a kind that takes none.
bool ElementOf(const G575PPAttributeWord& a, ProgramElement& e)
{
    switch (a.Kind())
    {
    case kG575PPAttribPosition:
        e = {0, 1, 0};
        return true;
    case kG575PPAttribPrimaryColor:
        e = {0, 12, 2};
        return true;
    case kG575PPAttribSecondaryColor:
        e = {0, 13, 3};
        return true;
    case kG575PPAttribNormal:
        e = {0, 6, 1};
        return true;
    case kG575PPAttribFogCoord:
        e = {0, 14, 5};
        return true;
    case kG575PPAttribWeight:
        e = {0, 4, 4};
        return true;
    case kG575PPAttribTexCoord:
        e = {0, 8, 16 + a.Index()};
        return true;
    // The translation gives a matrix-index attribute an input of its own, so it takes a slot
    // too: without one every later attribute would be fetched into the previous input.
    case kG575PPAttribMatrixIndex:
        e = {0, 5, 6};
        return true;
    case kG575PPAttribGenericIndexed:
        e = {0, 0, 24 + a.Index()};
        return true;
    case kG575PPAttribMaterial:
        e = {0, 0, 40 + 2 * a.MaterialProperty() + (a.BackFace() ? 1u : 0u)};
        return true;
    case kG575PPAttribPointSize:
        e = {0, 7, 54};
        return true;
    default:
        return false;
    }
}

// The host's record of the current vertex program when it has a stream; null without one.
const GLDHostProgramRec* ProgramInputs(const GLDContextRec* ctx)
{
    const GLDPipelineProgramRec* program = ctx->currentPrograms[0];
    const GLDHostProgramRec* host = program != nullptr ? program->hostProgram : nullptr;
    return host != nullptr && host->stream != nullptr ? host : nullptr;
}

// The host's stream of the current vertex program, opened; false when there is none.
bool OpenProgramInputs(const GLDContextRec* ctx, G575PPStreamReader& reader)
{
    const GLDHostProgramRec* host = ProgramInputs(ctx);
    return host != nullptr && reader.Open(host->stream, host->streamBytes) == kG575PPOK;
}

// Walks the current vertex program's attributes, calling `each(element, k)` for the k-th
// element; the number of elements. Slots at or beyond the state processor's element count (or
// the descriptor's room) take no element.
template <class Each>
uint32_t WalkProgramElements(GLDContextRec* ctx, const G575PPStreamReader& reader, Each each)
{
    uint32_t limit = g575VertexElementCount(ctx);
    limit = limit < kG575MaxVertexAttributes ? limit : kG575MaxVertexAttributes;
    uint32_t count = 0;
    uint32_t nextSlot = 1;
    for (uint32_t a = 0; a < reader.Count(kG575PPAttributes); ++a)
    {
        G575PPAttributeWord attribute;
        ProgramElement e;
        if (reader.Attribute(a, attribute) != kG575PPOK || !ElementOf(attribute, e))
        {
            continue;
        }
        const bool position = attribute.Kind() == kG575PPAttribPosition;
        e.slot = position ? 0 : nextSlot;
        if (e.slot >= limit || count >= limit)
        {
            continue;
        }
        each(e, count);
        ++count;
        if (!position)
        {
            ++nextSlot;
        }
    }
    return count;
}

void StartProgramLayout(GLDContextRec* ctx)
{
    ctx->hw.vertexLayoutCurrent = 1;
    ctx->hw.layoutDirty = 0;
    g575DisableVertexLayout(ctx);
}
} // namespace

void glrUpdateVertexDescriptorFromVertexProgram(GLDContextRec* ctx)
{
    if (ctx == nullptr)
    {
        return;
    }
    G575PPStreamReader reader;
    if (!OpenProgramInputs(ctx, reader))
    {
        return;
    }
    GLDContextHardwareState& hw = ctx->hw;
    G575VertexDescriptor& descriptor = hw.vertexDescriptor;
    descriptor.count = 0;
    descriptor.byte1 = 0;
    descriptor.size = 0;
    descriptor.byte3 = 0;
    StartProgramLayout(ctx);
    const uint32_t count =
        WalkProgramElements(ctx, reader,
                            [&](const ProgramElement& e, uint32_t k)
                            {
                                g575ProgramVertexElement(ctx, e.slot, e.usage, kFourFloats, 16 * k);
                                G575ArrayElement& copy = hw.arrayElements[k];
                                copy = {};
                                copy.usage = e.usage;
                                copy.format = kFourFloats;
                                copy.offset = 16 * k;
                                copy.enabled = 1;
                                copy.index = e.slot;
                                descriptor.attributes[k] = 4 * k | kDescriptorFlags | e.code << 14;
                            });
    descriptor.count = static_cast<uint8_t>(count);
    descriptor.size = static_cast<uint8_t>(4 * count);
    hw.secondaryVertexSize = 16 * count;
    hw.vertexSize = 0;
}

void SetGHALVertexFormatFromVertexProgram(GLDContextRec* ctx)
{
    // Without a vertex program's stream nothing is laid out: checked before a stream reader is
    // made and zeroed, as an immediate-mode draw without a program asks on every call.
    if (ctx == nullptr || ProgramInputs(ctx) == nullptr)
    {
        return;
    }
    G575PPStreamReader reader;
    if (!OpenProgramInputs(ctx, reader))
    {
        return;
    }
    StartProgramLayout(ctx);
    const uint32_t count =
        WalkProgramElements(ctx, reader,
                            [&](const ProgramElement& e, uint32_t k) {
                                g575ProgramVertexElement(ctx, e.slot, e.usage, kFourFloats, 16 * k);
                            });
    ctx->hw.vertexSize = 16 * count;
    ctx->hw.secondaryVertexSize = 0;
    ctx->hw.appliedAttributeMask = ctx->hw.wantedAttributeMask;
}
