// g575_pixelformat.cpp: pixel-format parsing, expansion and validation.
//
// gldChoosePixelFormat reads the host's list into one template, then for every accelerator
// (the first display of each service and the displays right after it with the same service)
// copies the template with that accelerator's displays and expands it with
// glrSanitizePixelFormat into its colour, depth and stencil variants. An accelerator
// contributes its variants only when every one of them validates; the list handed back is one
// allocation with the records chained in order.
#include "Common/GLRenderer/Tovik/Gen575/device/g575_pixelformat.h"

#include <cstdlib>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/device/g575_library.h"
#include "tSTD/Alloc.h"
#include "tSTD/Numeric.h"

namespace
{
// Attribute words.
enum : int32_t
{
    // The parser takes this word and does nothing more with it, so listing it changes no result.
    kAttrAccepted = 4,
    kAttrDoubleBuffer = 5,
    kAttrStereo = 6,
    kAttrAuxBuffers = 7,
    kAttrColorSize = 8,
    kAttrAlphaSize = 11,
    kAttrDepthSize = 12,
    kAttrStencilSize = 13,
    kAttrAccumSize = 14,
    kAttrMinimumPolicy = 51,
    kAttrMaximumPolicy = 52,
    kAttrOffScreen = 53,
    kAttrFullScreen = 54,
    kAttrSampleBuffers = 55,
    kAttrSamples = 56,
    kAttrAuxDepthStencil = 57,
    kAttrColorFloat = 58,
    kAttrMultisample = 59,
    kAttrSupersample = 60,
    kAttrSampleAlpha = 61,
    kAttrBackingStore = 76,
    kAttrWindow = 80,
    kAttrDisplayMask = 84,
    kAttrPixelBuffer = 90,
};

// Bits of a record's kindFlags and bufferModes, then the masks applied while parsing, building the
// template and validating. A kind absent from kKindAcceptable can be requested but never
// validates: 0x2F8B lacks the value 4, so an off-screen request ends with an empty list and return
// value 0, not with an error.
enum : uint32_t
{
    kKindWindow = 1,
    kKindFullScreen = 2,
    kKindOffScreen = 4,
    kKindBackingStore = 8,
    kKindAlways = 0x500,
    kKindMultiDisplay = 0x200,
    kKindAuxDepthStencil = 0x800,
    kKindPixelBuffer = 0x2000,
    kKindAcceptable = 0x2F8B,
    kBufferDouble = 8,
    kBufferStereo = 2,
    // Bits 2 to 23, the modes below the floating ones. kAttrColorFloat replaces this mask with
    // 0x3F000000, bits 24 to 29, so a template holds modes from one range or the other and never
    // from both.
    kDefaultColorFloatMask = 0xFFFFFC,
    kAllDepths = 0x3FFFF,
    kRendererFamilyMask = 0xFF00,
    kColorsAcceptable = 0x0A008400,
    kAccumAcceptable = 0x808000,
};

// What the list asks for beyond the record's own fields.
struct Request
{
    // Has no initialiser, unlike the sizes below it; gldChoosePixelFormat clears it and sets its
    // display mask and kind flags before parsing.
    GLDPixelFormatRec format;
    uint32_t colorSize = 0;
    uint32_t alphaSize = 0;
    uint32_t depthSize = 0;
    uint32_t stencilSize = 0;
    uint32_t accumSize = 0;
    uint32_t colorFloatMask = kDefaultColorFloatMask;
    uint32_t minimumPolicy = 0;
    uint32_t maximumPolicy = 0;
};

using tSTD::Max;

// Reads the list into the request; returns 0 or the host error. Reads no word past the bound.
int32_t ParseAttributes(const int32_t* attributes, Request& request)
{
    GLDPixelFormatRec& format = request.format;
    uint32_t read = 0;
    for (;;)
    {
        // The test at the end of the loop keeps `read` at kG575MaxAttributeWords - 2 or less here,
        // so both this word and a value following it lie within the bound.
        const int32_t attribute = attributes[read++];
        if (attribute == 0)
        {
            return 0;
        }
        bool takesValue = false;
        // Decides whether a value follows before one is read. An unknown word ends the parse,
        // because without knowing its length the next attribute could not be found. A new
        // attribute needs a case here as well as in the switch that stores it.
        switch (attribute)
        {
        case kAttrAuxBuffers:
        case kAttrColorSize:
        case kAttrAlphaSize:
        case kAttrDepthSize:
        case kAttrStencilSize:
        case kAttrAccumSize:
        case kAttrSampleBuffers:
        case kAttrSamples:
        case kAttrDisplayMask:
            takesValue = true;
            break;
        case kAttrAccepted:
        case kAttrDoubleBuffer:
        case kAttrStereo:
        case kAttrMinimumPolicy:
        case kAttrMaximumPolicy:
        case kAttrOffScreen:
        case kAttrFullScreen:
        case kAttrAuxDepthStencil:
        case kAttrColorFloat:
        case kAttrMultisample:
        case kAttrSupersample:
        case kAttrSampleAlpha:
        case kAttrBackingStore:
        case kAttrWindow:
        case kAttrPixelBuffer:
            break;
        default:
            return kGLDErrorBadAttribute;
        }
        int32_t value = 0;
        if (takesValue)
        {
            value = attributes[read++];
            // The other values are used as unsigned: -1 would become 0xFFFFFFFF and win every Max
            // below. A display mask is a set of bits, so one with its top bit set is negative and
            // still valid.
            if (value < 0 && attribute != kAttrDisplayMask)
            {
                return kGLDErrorBadValue;
            }
        }
        const uint32_t v = static_cast<uint32_t>(value);
        switch (attribute)
        {
        case kAttrDoubleBuffer:
            format.bufferModes |= kBufferDouble;
            break;
        case kAttrStereo:
            format.bufferModes |= kBufferStereo;
            break;
        case kAttrAuxBuffers:
            // The record keeps 16 bits; a larger count is still more than validation allows.
            format.auxBuffers = static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v);
            break;
        case kAttrColorSize:
            // When a size is repeated the largest request wins, here and for the sizes below, so
            // their order in the list does not matter.
            request.colorSize = Max(request.colorSize, v);
            break;
        case kAttrAlphaSize:
            request.alphaSize = Max(request.alphaSize, v);
            break;
        case kAttrDepthSize:
            request.depthSize = Max(request.depthSize, v);
            break;
        case kAttrStencilSize:
            request.stencilSize = Max(request.stencilSize, v);
            break;
        case kAttrAccumSize:
            request.accumSize = Max(request.accumSize, v);
            break;
        case kAttrMinimumPolicy:
            request.minimumPolicy = 1;
            break;
        case kAttrMaximumPolicy:
            request.maximumPolicy = 1;
            break;
        case kAttrOffScreen:
            format.kindFlags |= kKindOffScreen;
            break;
        case kAttrFullScreen:
            format.kindFlags |= kKindFullScreen;
            break;
        case kAttrSampleBuffers:
            // Clamped because 0x10000 cut to 16 bits would become 0, which FinishTemplate takes as
            // no sample buffers requested.
            format.sampleBuffers = static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v);
            break;
        case kAttrSamples:
            format.samples = static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v);
            break;
        case kAttrAuxDepthStencil:
            format.kindFlags |= kKindAuxDepthStencil;
            break;
        case kAttrColorFloat:
            request.colorFloatMask = 0x3F000000;
            break;
        case kAttrMultisample:
            // Shares its field with kAttrSupersample, so the later of the two words in the list
            // decides.
            format.multisampleKind = 2;
            break;
        case kAttrSupersample:
            format.multisampleKind = 1;
            break;
        case kAttrSampleAlpha:
            format.sampleAlpha = 1;
            break;
        case kAttrBackingStore:
            format.kindFlags |= kKindBackingStore;
            break;
        case kAttrWindow:
            format.kindFlags |= kKindWindow;
            break;
        case kAttrDisplayMask:
            // Starts from the library's displays and can only narrow them: masks 0x3 and 0x2
            // together leave 0x2. If nothing is left, every accelerator is skipped and the host
            // gets an empty list with return value 0.
            format.displayMask &= v;
            break;
        case kAttrPixelBuffer:
            format.kindFlags |= kKindPixelBuffer;
            break;
        default:
            break;
        }
        // The terminating zero must be among the first kG575MaxAttributeWords - 1 words; a longer
        // list is refused even when each of its attributes is known.
        if (read >= kG575MaxAttributeWords - 1)
        {
            return kGLDErrorBadAttribute;
        }
    }
}

// Derives the template's mode sets from the sizes the list asked for.
void FinishTemplate(Request& request)
{
    GLDPixelFormatRec& format = request.format;
    // A depth of 24 gives 0x1F800, the listed depths from 24 to 128. A size of 0 gives all
    // eighteen bits, including bit 0, by which glrSanitizePixelFormat recognises that no depth is
    // needed.
    format.depthModes = glrGLIBitsGE(static_cast<int32_t>(request.depthSize)) & kAllDepths;
    format.stencilModes = glrGLIBitsGE(static_cast<int32_t>(request.stencilSize)) & kAllDepths;
    // Bits 20 to 23 remain only for a request of more than 32 colour bits or more than 8 alpha
    // bits. A mask set by kAttrColorFloat has none of these bits and is unchanged.
    if (request.colorSize <= 32 && request.alphaSize <= 8)
    {
        request.colorFloatMask &= ~0xF00000u;
    }
    if (request.alphaSize > 32)
    {
        format.colorModes = 0;
    }
    else
    {
        // Colour 32 with alpha 8 and no float request: 0x3FFFC000 is cut to 0xFC000 by the float
        // mask, then to 0x98000 by the alpha mask 0xAA9A928.
        const uint32_t c = glrGLIColorsGE(static_cast<int32_t>(request.colorSize)) & 0x3FFFFFFCu &
                           request.colorFloatMask;
        const uint32_t alpha = request.alphaSize;
        // Each step down in alpha keeps every mode of the step above and adds more, so the tests
        // must run from the largest size to the smallest.
        format.colorModes = alpha > 16   ? c & 0x8000000u
                            : alpha > 12 ? c & 0xA800000u
                            : alpha > 8  ? c & 0xAA00000u
                            : alpha > 4  ? c & 0xAA9A928u
                            : alpha > 2  ? c & 0xAA9A9A8u
                            : alpha == 2 ? c & 0xAADA9A8u
                            : alpha == 1 ? c & 0xAADADA8u
                                         : c;
    }
    // Unlike the colour mask, this one keeps bit 31, which glrGLIColorsGE sets only for a size of
    // 0. glrSanitizePixelFormat relies on it to tell that no accumulation buffer was requested.
    format.accumModes = glrGLIColorsGE(static_cast<int32_t>(request.accumSize)) & 0xBFFFFFFCu;
    if (format.sampleBuffers == 0 && format.samples == 0)
    {
        format.multisampleKind = 0;
        format.sampleAlpha = 0;
    }
    if ((format.kindFlags & (kKindFullScreen | kKindOffScreen)) == 0)
    {
        format.kindFlags |= kKindWindow;
    }
}

// Appends `count` records to the list (a new allocation holding the old records and the new
// ones, the old list freed); false when memory runs out, with the list left as it was.
bool Append(GLDPixelFormatRec*& list, uint32_t& listCount, const GLDPixelFormatRec* records,
            uint32_t count)
{
    const uint32_t total = listCount + count;
    GLDPixelFormatRec* grown = static_cast<GLDPixelFormatRec*>(
        gfxAllocMem(total * sizeof(GLDPixelFormatRec), __FILE__, __LINE__));
    if (grown == nullptr)
    {
        return false;
    }
    if (listCount > 0)
    {
        std::memcpy(grown, list, listCount * sizeof(GLDPixelFormatRec));
    }
    std::memcpy(grown + listCount, records, count * sizeof(GLDPixelFormatRec));
    // The copied links still point into the old block, or are null in new records, so the whole
    // chain is rebuilt over the new addresses.
    for (uint32_t i = 0; i < total; ++i)
    {
        grown[i].next = i + 1 < total ? &grown[i + 1] : nullptr;
    }
    // Freed only now, since the old block was the source of the copy. On the first call the list
    // is null, which gldDestroyPixelFormat accepts.
    gldDestroyPixelFormat(list);
    list = grown;
    listCount = total;
    return true;
}
} // namespace

extern "C" uint32_t glrGLIBitsGE(int32_t n)
{
    // Bit k stands for a depth of 0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 24, 32, 48, 64, 96, 128.
    // A request between two listed depths takes the lower one, so the set runs from the
    // deepest listed depth not above n to 128 bits.
    static const int32_t kDepths[17] = {0,  1,  2,  3,  4,  5,  6,  8,  10,
                                        12, 16, 24, 32, 48, 64, 96, 128};
    if (n <= 0)
    {
        return 0x3FFFFu;
    }
    // Stops at index 0 at the latest, because kDepths[0] is 0 and n is positive here. For n = 20
    // it stops at k = 10, depth 16, and the result is 0x1FC00.
    uint32_t k = 16;
    while (kDepths[k] > n)
    {
        --k;
    }
    return 0x1FFFFu & ~((1u << k) - 1);
}

// The set of colour modes for a total size of n bits, chosen by range: 24 and 32 both give
// 0x3FFFC000. Bit 31 appears only for n <= 0, and a size above 256 gives the empty set.
extern "C" uint32_t glrGLIColorsGE(int32_t n)
{
    if (n <= 0)
    {
        return 0xBFFFFFFCu;
    }
    if (n <= 8)
    {
        return 0x3FFFFFFCu;
    }
    if (n <= 16)
    {
        return 0x3FFFFFC0u;
    }
    if (n <= 32)
    {
        return 0x3FFFC000u;
    }
    if (n <= 64)
    {
        return 0x3FF00000u;
    }
    if (n <= 128)
    {
        return 0x0C000000u;
    }
    if (n <= 256)
    {
        return 0x30000000u;
    }
    return 0;
}

extern "C" int32_t glrValidatePixelFormat(const GLDPixelFormatRec* record)
{
    if (record == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    const GLDPixelFormatRec& f = *record;
    if (f.displayMask == 0 || (f.displayMask & ~glr_io_data.displayMask) != 0)
    {
        return kGLDErrorNoDevice;
    }
    // A full-screen format must name exactly one display; x & (x - 1) is non-zero when more than
    // one bit is set. With an accelerator driving displays 0 and 1, the host has to narrow the
    // mask 0x3 itself to get any format.
    if ((f.kindFlags & kKindFullScreen) != 0 && (f.displayMask & (f.displayMask - 1)) != 0)
    {
        return kGLDErrorNoDevice;
    }
    // Only the family byte of the renderer ID is compared, so the device index in the top byte may
    // take any value.
    if ((f.rendererID & kRendererFamilyMask) != (kG575RendererFamily & kRendererFamilyMask) ||
        (f.bufferModes & kBufferStereo) != 0 || f.auxBuffers > 2 || f.sampleBuffers != 0 ||
        f.samples != 0 || f.multisampleKind != 0 || f.sampleAlpha != 0 ||
        (f.kindFlags & ~kKindAcceptable) != 0 || (f.colorModes & ~kColorsAcceptable) != 0)
    {
        return kGLDErrorBadPixelFormat;
    }
    if (f.stencilModes != kG575StencilNone && f.stencilModes != kG575Stencil8)
    {
        return kGLDErrorBadPixelFormat;
    }
    // 0x1C01 is bits 0, 10, 11 and 12 of glrGLIBitsGE: depths 0, 16, 24 and 32. With a stencil,
    // only the 24-bit mode is allowed. This is a subset test, so an empty set also passes.
    const uint32_t depthsAllowed = f.stencilModes == kG575StencilNone ? 0x1C01u : kG575Depth24;
    if ((f.depthModes & ~depthsAllowed) != 0)
    {
        return kGLDErrorBadPixelFormat;
    }
    if (f.depthModes == 1 && f.stencilModes == kG575StencilNone &&
        (f.kindFlags & kKindAuxDepthStencil) != 0)
    {
        return kGLDErrorBadPixelFormat;
    }
    // Accumulation may be absent or a single mode; the second test refuses a set of two or more.
    if ((f.accumModes & ~kAccumAcceptable) != 0 || (f.accumModes & (f.accumModes - 1)) != 0)
    {
        return kGLDErrorBadPixelFormat;
    }
    return 0;
}

// Expands records[0] in place and returns the number of records written, or 0 if any of them fails
// validation. The array needs room for seven: three colours, plus two deeper variants for each
// colour but the first. Without a floating colour there are four, and without depth or stencil two
// or three.
extern "C" uint32_t glrSanitizePixelFormat(GLDPixelFormatRec* records, const GLDDeviceRec*,
                                           uint32_t, uint32_t)
{
    if (records == nullptr)
    {
        return 0;
    }
    // Copied first, because the first add overwrites records[0].
    GLDPixelFormatRec base = records[0];
    bool depthVariants = true;
    // Bit 0 in both sets means that neither depth nor stencil was requested, so each colour gets
    // one record without them. Depth 24 with stencil 0 fails this test and takes the variants
    // below.
    if ((base.stencilModes & 1) != 0 && (base.depthModes & 1) != 0)
    {
        base.stencilModes = 1;
        base.depthModes = 1;
        depthVariants = false;
    }
    const uint32_t accum = base.accumModes;
    // Picks one mode, since validation refuses a set. Size 0 has bit 31 and gives none; 1 to 32
    // give 0x8000; 33 to 64 give 0x800000. A larger size gives all ones, which cannot validate, so
    // the accelerator offers nothing.
    base.accumModes = (accum & 0x80000000u) != 0 ? 0
                      : (accum & 0x8000u) != 0   ? 0x8000u
                      : (accum & 0x800000u) != 0 ? 0x800000u
                                                 : 0xFFFFFFFFu;
    // Validation refuses any non-zero sample field. Clearing them lets a list that asks for
    // multisampling still receive formats, all without samples.
    base.sampleBuffers = 0;
    base.samples = 0;
    base.multisampleKind = 0;
    base.sampleAlpha = 0;
    base.next = nullptr;

    uint32_t count = 0;
    auto add = [&](uint32_t color, uint32_t depth, uint32_t stencil)
    {
        records[count] = base;
        records[count].colorModes = color;
        records[count].depthModes = depth;
        records[count].stencilModes = stencil;
        ++count;
    };
    const uint32_t depth = depthVariants ? kG575Depth16 : base.depthModes;
    const uint32_t stencil = depthVariants ? kG575StencilNone : base.stencilModes;
    add(kG575Color555, depth, stencil);
    add(kG575Color8888, depth, stencil);
    // The template's colours decide only whether a third, floating colour is added. With a float
    // request, alpha 8 leaves 0x0A000000 and selects half float; alpha 32 leaves 0x08000000 and
    // selects full float.
    if ((base.colorModes & 0x3000000u) != 0)
    {
        add(kG575ColorHalfFloat, depth, stencil);
    }
    else if ((base.colorModes & 0xC000000u) != 0)
    {
        add(kG575ColorFloat, depth, stencil);
    }
    if (depthVariants)
    {
        // Fixed before the loop because add raises count. Starting at 1 leaves the 555 colour with
        // its 16-bit depth record only.
        const uint32_t colors = count;
        for (uint32_t r = 1; r < colors; ++r)
        {
            const uint32_t color = records[r].colorModes;
            add(color, kG575Depth24, kG575StencilNone);
            add(color, kG575Depth24, kG575Stencil8);
        }
    }
    for (uint32_t r = 0; r < count; ++r)
    {
        if (glrValidatePixelFormat(&records[r]) != 0)
        {
            return 0;
        }
    }
    return count;
}

// Returns 0 with a null list when no accelerator has a matching format, so the host must check the
// list as well as the result. A list that is not null belongs to the caller, who releases it with
// gldDestroyPixelFormat.
extern "C" int32_t gldChoosePixelFormat(GLDPixelFormatRec** list, const int32_t* attributes)
{
    if (list == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    *list = nullptr;
    if (attributes == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    // The variable only has to exist; its value is not read. The host then sees success with no
    // formats.
    if (std::getenv("GL_REJECT_HW") != nullptr)
    {
        return 0;
    }
    Request request;
    std::memset(&request.format, 0, sizeof(request.format));
    request.format.displayMask = glr_io_data.displayMask;
    request.format.kindFlags = kKindAlways;
    const int32_t parsed = ParseAttributes(attributes, request);
    if (parsed != 0)
    {
        return parsed;
    }
    FinishTemplate(request);

    GLDPixelFormatRec* result = nullptr;
    uint32_t resultCount = 0;
    const uint32_t* services = glr_io_data.services;
    // displayCount is the highest display index plus one, not the number of displays: a mask of
    // 0x5 gives 3.
    const uint32_t displays = services == nullptr ? 0 : glr_io_data.displayCount;
    for (uint32_t i = 0; i < displays; ++i)
    {
        const uint32_t service = services[i];
        // A service of 0 has no accelerator, and a service seen at an earlier index has already
        // had its turn.
        bool first = service != 0;
        for (uint32_t j = 0; j < i && first; ++j)
        {
            first = services[j] != service;
        }
        if (!first)
        {
            continue;
        }
        // With services 5, 5, 7, index 0 collects the group 0x3, index 1 is skipped as a repeat,
        // and index 2 forms 0x4.
        uint32_t group = 1u << i;
        for (uint32_t j = i + 1; j < displays && services[j] == service; ++j)
        {
            group |= 1u << j;
        }
        const uint32_t mask = request.format.displayMask & group;
        if (mask == 0)
        {
            continue;
        }
        uint32_t index = 0;
        const GLDDeviceRec* device = g575FindDevice(mask, &index);
        GLDPixelFormatRec records[kG575SanitizeRecords];
        std::memset(records, 0, sizeof(records));
        records[0] = request.format;
        // The first device gives 0x01004300. If no single device covers the mask, the bare family
        // code is used, which still passes the family test in validation.
        records[0].rendererID =
            device != nullptr ? ((index + 1) << 24) | glrRendererID(device) : kG575RendererFamily;
        records[0].displayMask = mask;
        if ((mask & (mask - 1)) != 0)
        {
            records[0].kindFlags |= kKindMultiDisplay;
        }
        const uint32_t n =
            glrSanitizePixelFormat(records, device, request.minimumPolicy, request.maximumPolicy);
        // An accelerator with no valid records is passed over without an error. Running out of
        // memory discards the records gathered from earlier accelerators too, and the caller's
        // list stays null.
        if (n > 0 && !Append(result, resultCount, records, n))
        {
            gldDestroyPixelFormat(result);
            return kGLDErrorNoMemory;
        }
    }
    *list = result;
    return 0;
}

// Takes the head of a list, which is the start of its single allocation; the links are not
// followed, and a record further along the chain must not be passed. Null is accepted.
extern "C" int32_t gldDestroyPixelFormat(GLDPixelFormatRec* list)
{
    if (list != nullptr)
    {
        gfxFreeMem(list, __FILE__, __LINE__);
    }
    return 0;
}
