// SGen4LoadBufferKey.h: GHAL3D::SGen4LoadBufferKey, what buffer loads of one basic block must
// share to be served by one merged load: the resource, the register and channel at the root of
// the address (the address being that register plus a constant), and the address modifiers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/shader/SShaderToken.h"

namespace GHAL3D
{
#pragma pack(push, 1)
struct SGen4LoadBufferKey
{
    uint32_t m_ResourceIndex;
    uint32_t m_BaseRegister;
    uint32_t m_Channel; // a SHADER_CHANNEL
    uint8_t m_AddressNegate;
    uint8_t m_AddressAbsolute;

    void InitializeKey(unsigned int resource, unsigned int baseRegister, SHADER_CHANNEL channel,
                       bool negate, bool absolute)
    {
        m_ResourceIndex = resource;
        m_BaseRegister = baseRegister;
        m_Channel = channel;
        m_AddressNegate = negate ? 1 : 0;
        m_AddressAbsolute = absolute ? 1 : 0;
    }
};
#pragma pack(pop)
static_assert(sizeof(SGen4LoadBufferKey) == 14, "the load-buffer key is 14 bytes");
static_assert(offsetof(SGen4LoadBufferKey, m_Channel) == 8, "the channel follows the register");
static_assert(offsetof(SGen4LoadBufferKey, m_AddressAbsolute) == 13, "the modifiers end it");
} // namespace GHAL3D
