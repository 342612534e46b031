// g575_intparam.cpp: gldSetInteger, gldGetInteger and the private pair.
#include "Common/GLRenderer/Tovik/Gen575/device/g575_intparam.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"

namespace
{
// Sets and reads the context's numbered integer parameters. Both entry points check their pointers
// and switch on the number; the ones they do not list go to the private pair. A setter stores its
// value in the context, sends it to the kernel through Call, or does both, and the getters mostly
// answer from the stored fields. The stereo switch also changes byte 46 of the host's
// configuration record, the byte g575FillConfigData derives from the pixel format, so filling the
// record again would replace it.
constexpr uint32_t kModeStereo = 0x10;
constexpr size_t kConfigModeByte = 46;

// Texture targets of parameter 668, in the order of their slots.
const uint32_t kTextureTargets[kGLDTextureTargets] = {34067, 32879, 34037, 3553,
                                                      3552,  35866, 35864};

// For methods that take input and return no data. It hands back the raw kernel result, which
// callers either map to an error of their own or ignore.
int32_t Call(GLDContextRec* ctx, uint32_t method, const uint64_t* in, uint32_t count)
{
    return gfxKernelCallMethod(ctx->connection, method, in, count, nullptr, 0, nullptr, nullptr,
                               nullptr, nullptr);
}

void SendRectangle(GLDContextRec* ctx, bool enabled)
{
    // Switching off has no method of its own: the loop is skipped and four zeroes go to the
    // kernel.
    uint64_t in[4] = {};
    for (uint32_t i = 0; i < 4 && enabled; ++i)
    {
        // The sign is kept in the 64-bit argument: -5 is sent as 0xFFFFFFFFFFFFFFFB. The first two
        // values may be negative, as parameter 200 checks only the last two.
        in[i] = static_cast<uint64_t>(static_cast<int64_t>(ctx->rectangle[i]));
    }
    Call(ctx, kGfxContextMethodRectangle, in, 4);
}

void SendPair(GLDContextRec* ctx)
{
    // One method carries both parameters, 222 first, so a setter must store its new value before
    // calling this, and the other one is sent again unchanged.
    const uint64_t in[2] = {ctx->parameter222, ctx->parameter203};
    Call(ctx, kGfxContextMethodIntegerPair, in, 2);
}

void SetRequest(GLDContextRec* ctx, uint32_t bit, uint32_t value)
{
    // The sense is inverted: value 0 sets the request bit and any other value clears it.
    // gldGetInteger inverts it back, reading 1 while the bit is clear.
    ctx->fallbackRequest = value == 0 ? ctx->fallbackRequest | bit : ctx->fallbackRequest & ~bit;
}

int32_t SetTextureParameter(GLDContextRec* ctx, const uint32_t* values)
{
    const uint32_t unit = values[0];
    if (unit >= kGLDTextureUnits)
    {
        return kGLDErrorBadValue;
    }
    // The count is not a valid slot, so it stands for a target that was not found.
    uint32_t slot = kGLDTextureTargets;
    for (uint32_t s = 0; s < kGLDTextureTargets; ++s)
    {
        if (kTextureTargets[s] == values[1])
        {
            slot = s;
        }
    }
    if (slot == kGLDTextureTargets)
    {
        return kGLDErrorUnsupported;
    }
    const GLDHostStateRec* host = static_cast<const GLDHostStateRec*>(ctx->hostState);
    // Slots are grouped by unit: unit 2 with target 3553, which is slot 3, gives 2 *
    // kGLDTextureTargets + 3. The same index is the kernel's argument.
    const uint32_t index = unit * kGLDTextureTargets + slot;
    const GLDHostTextureObjectRec* texture = host == nullptr ? nullptr : host->textures[index];
    // With no host state, no texture bound in the slot or no driver record for it, the kernel is
    // not called and the request still succeeds.
    if (texture != nullptr && texture->driverRecord != nullptr)
    {
        const uint64_t value = index;
        Call(ctx, kGfxContextMethodTextureParameter, &value, 1);
    }
    return 0;
}

int32_t SetStereo(GLDContextRec* ctx, const uint32_t* values)
{
    const bool on = values[0] != 0;
    ctx->modeBits = on ? ctx->modeBits | kModeStereo : ctx->modeBits & ~kModeStereo;
    if (ctx->hostConfig != nullptr)
    {
        ctx->hostConfig->bytes[kConfigModeByte] = on ? 1 : 0;
    }
    // The mode bit and the configuration byte already hold the new state here, whatever the kernel
    // answers. Two words are read, so the caller's array must have both.
    const uint64_t in[2] = {values[0], values[1]};
    return Call(ctx, kGfxContextMethodParameter14, in, 2) == kGfxKernelSuccess
               ? 0
               : kGLDErrorBadPixelFormat;
}

// The GL format and type of a surface's colour format code; false for a code without one.
bool SurfaceFormat(uint32_t code, uint32_t& format, uint32_t& type)
{
    switch (code)
    {
    case 3:
        format = 0x1908;
        type = 0x8366;
        return true;
    case 4:
        format = 0x1908;
        type = 0x8367;
        return true;
    case 6:
    case 7:
    case 8:
    case 9:
        format = 34233;
        type = 34235;
        return true;
    case 10:
        format = 0x80E1;
        type = 0x8367;
        return true;
    case 11:
        format = 0x1908;
        type = 0x1403;
        return true;
    case 12:
        format = 0x1908;
        type = 0x140B;
        return true;
    case 13:
        format = 0x1908;
        type = 0x1406;
        return true;
    default:
        return false;
    }
}

// The array works both ways: values[0] brings the surface in, and four words go out, so it needs
// room for four. On failure it is left as it was.
int32_t GetSurface(GLDContextRec* ctx, uint32_t* values)
{
    const uint64_t surface = values[0];
    uint64_t reply[3] = {};
    uint32_t count = 3;
    if (gfxKernelCallMethod(ctx->connection, kGfxContextMethodSurfaceInfo, &surface, 1, nullptr, 0,
                            reply, &count, nullptr, nullptr) != kGfxKernelSuccess)
    {
        return kGLDErrorSurfaceFormat;
    }
    uint32_t format = 0;
    uint32_t type = 0;
    // Only the low four bits of the first reply word are the format code: 0x1A gives 10, hence
    // 0x80E1 with 0x8367.
    if (!SurfaceFormat(static_cast<uint32_t>(reply[0]) & 0xFu, format, type))
    {
        return kGLDErrorSurfaceFormat;
    }
    values[0] = format;
    values[1] = type;
    values[2] = static_cast<uint32_t>(reply[1]);
    values[3] = static_cast<uint32_t>(reply[2]);
    return 0;
}
} // namespace

// gldSetInteger handles 300 and 306 itself, so these two cases serve only direct callers; there
// 306 is accepted with no effect.
int32_t glrSetPrivateInteger(GLDContextRec* ctx, uint32_t parameter, const uint32_t*)
{
    switch (parameter)
    {
    case 300:
        g575SendFlush(ctx);
        return 0;
    case 306:
        return 0;
    default:
        return kGLDErrorUnsupported;
    }
}

int32_t glrGetPrivateInteger()
{
    return kGLDErrorUnsupported;
}

// How many words are read depends on the parameter: four for 200, three for 298, two for 8086, up
// to two for 668 and at most one for the others.
extern "C" int32_t gldSetInteger(GLDContextRec* ctx, uint32_t parameter, const uint32_t* values)
{
    if (ctx == nullptr || values == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    switch (parameter)
    {
    case 200:
        // Tested before anything is stored, so a refused rectangle leaves the old one in force.
        if (static_cast<int32_t>(values[2]) < 0 || static_cast<int32_t>(values[3]) < 0)
        {
            return kGLDErrorBadValue;
        }
        for (uint32_t i = 0; i < 4; ++i)
        {
            ctx->rectangle[i] = static_cast<int32_t>(values[i]);
        }
        // While disabled the rectangle is only remembered; parameter 201 sends it when it switches
        // the rectangle on.
        if (ctx->rectangleEnable != 0)
        {
            SendRectangle(ctx, true);
        }
        return 0;
    case 201:
    {
        const uint8_t enable = values[0] != 0 ? 1 : 0;
        // Only a change reaches the kernel; setting the same state twice sends nothing.
        if (enable != ctx->rectangleEnable)
        {
            ctx->rectangleEnable = enable;
            SendRectangle(ctx, enable != 0);
        }
        return 0;
    }
    case 203:
        // Only the low 8 bits are kept: 256 is stored, sent and read back as 0.
        ctx->parameter203 = static_cast<uint8_t>(values[0]);
        SendPair(ctx);
        return 0;
    case 222:
        ctx->parameter222 = static_cast<uint8_t>(values[0]);
        SendPair(ctx);
        return 0;
    case 236:
        return 0;
    case 298:
        for (uint32_t i = 0; i < 3; ++i)
        {
            ctx->parameter298[i] = values[i];
        }
        ctx->parameter298Set = 1;
        return 0;
    case 300:
        g575SendFlush(ctx);
        return 0;
    case 306:
    {
        ctx->parameter306 = values[0] != 0 ? 1 : 0;
        const uint64_t flag = ctx->parameter306;
        Call(ctx, kGfxContextMethodParameter10, &flag, 1);
        return 0;
    }
    case 500:
    {
        const uint64_t value = values[0];
        return Call(ctx, kGfxContextMethodParameter8, &value, 1) == kGfxKernelSuccess
                   ? 0
                   : kGLDErrorParameter500;
    }
    case 666:
        SetRequest(ctx, kG575RequestSoftwareVertices, values[0]);
        return 0;
    case 667:
        SetRequest(ctx, kG575RequestHostRendering, values[0]);
        return 0;
    case 668:
        return SetTextureParameter(ctx, values);
    case 701:
        ctx->parameter701 = static_cast<uint8_t>(values[0]);
        return 0;
    case 984:
    {
        // The caller's value is not used; the kernel is given 0 each time.
        const uint64_t zero = 0;
        return Call(ctx, kGfxContextMethodParameter15, &zero, 1) == kGfxKernelSuccess
                   ? 0
                   : kGLDErrorNoMemory;
    }
    case 8086:
        return SetStereo(ctx, values);
    default:
        return glrSetPrivateInteger(ctx, parameter, values);
    }
}

// Parameters 200 and 502 write four words, and kG575ParameterKernelFailure two, so the array must
// be sized for the parameter asked for.
extern "C" int32_t gldGetInteger(GLDContextRec* ctx, uint32_t parameter, uint32_t* values)
{
    if (ctx == nullptr || values == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    switch (parameter)
    {
    case 200:
        for (uint32_t i = 0; i < 4; ++i)
        {
            values[i] = static_cast<uint32_t>(ctx->rectangle[i]);
        }
        return 0;
    case 201:
        values[0] = ctx->rectangleEnable;
        return 0;
    case 203:
        values[0] = ctx->parameter203;
        return 0;
    case 222:
        values[0] = ctx->parameter222;
        return 0;
    case 306:
        values[0] = ctx->parameter306;
        return 0;
    // Succeeds without writing, so the caller's array keeps its contents.
    case 501:
        return 0;
    case 502:
        return GetSurface(ctx, values);
    case 666:
        values[0] = (ctx->fallbackRequest & kG575RequestSoftwareVertices) == 0 ? 1 : 0;
        return 0;
    case 667:
        values[0] = (ctx->fallbackRequest & kG575RequestHostRendering) == 0 ? 1 : 0;
        return 0;
    case kG575ParameterKernelFailure:
        values[0] = ctx->hw.kernelFailure[0];
        values[1] = ctx->hw.kernelFailure[1];
        return 0;
    // These can be set but not read back.
    case 236:
    case 298:
    case 300:
    case 500:
    case 668:
    case 701:
    case 984:
    case 8086:
        return kGLDErrorUnsupported;
    default:
        return glrGetPrivateInteger();
    }
}
