// Gen4SamplerMessageHeader.h: the sampler message header dword shared by the channel-serial and
// channel-parallel sample conversions (GHAL3D::Gen4SamplerHeaderNeeded,
// GHAL3D::Gen4SamplerHeaderDword, GHAL3D::Gen4SamplerHeaderResponseLength).
//
// A sampler message begins with a header register, a copy of the thread's payload header whose
// dword 2 carries the texel offsets and the disabled result channels:
//   bits 0-3 R offset, 4-7 V offset, 8-11 U offset (the low 4 bits of each offset),
//   bits 12-15 channel x, y, z, w disabled (write-mask bit clear), bits 16-31 zero.
// The header is written only when an offset is not 0 or a channel is disabled; an offset of 16
// still asks for a header although its field is 0.
#pragma once

#include <cstdint>

namespace GHAL3D
{
// Whether a message with these offsets and this write mask (channels x..w in bits 0-3) needs the
// header.
inline bool Gen4SamplerHeaderNeeded(int64_t u, int64_t v, int64_t r, uint32_t writeMask)
{
    return u != 0 || v != 0 || r != 0 || (writeMask & 0x0F) != 0x0F;
}

// Dword 2 of the header.
inline uint32_t Gen4SamplerHeaderDword(int64_t u, int64_t v, int64_t r, uint32_t writeMask)
{
    uint32_t dword = 0;
    dword |= static_cast<uint32_t>(r) & 0x0F;
    dword |= (static_cast<uint32_t>(v) & 0x0F) << 4;
    dword |= (static_cast<uint32_t>(u) & 0x0F) << 8;
    dword |= ((~writeMask) & 0x0F) << 12;
    return dword;
}

// The response length of a message with the header: each disabled channel drops its two
// registers when a channel takes two registers; with one register per channel the response
// keeps every channel's register.
inline unsigned int Gen4SamplerHeaderResponseLength(unsigned int response,
                                                    unsigned int registersPerChannel,
                                                    uint32_t writeMask)
{
    if (registersPerChannel != 2)
    {
        return response;
    }
    for (unsigned int c = 0; c < 4; ++c)
    {
        if ((writeMask & (1u << c)) == 0 && response >= 2)
        {
            response -= 2;
        }
    }
    return response;
}
} // namespace GHAL3D
