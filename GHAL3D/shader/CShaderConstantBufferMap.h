// CShaderConstantBufferMap.h: GHAL3D::CShaderConstantBufferMap, the table of a shader that says
// which constant-buffer vector channels have been copied into which channels of the 32
// constant registers.
//
// Every shader creates one empty map when it initialises and releases it when destroyed; only
// the optimiser's constant-buffer remapping fills and reads it. Entries are indexed by
// register r and channel c as 4r + c; an entry with run length n says that the n register
// channels from c on hold n consecutive channels of one vector.
#pragma once

#include <cstdint>

#include "GHAL3D/allocator"
#include "GHAL3D/shader/SShaderToken.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CShaderConstantBufferMap : public tSTD::CObject<CAllocator>
{
public:
    static constexpr unsigned int kRegisters = 32;
    static constexpr unsigned int kChannels = 4;
    static constexpr unsigned int kEntries = kRegisters * kChannels;

    // A zeroed map holding one reference; 8 with a null out when it cannot be allocated.
    static RETVAL Create(CShaderConstantBufferMap*& out);
    // Releases one reference (destroying the map at zero) and nulls the pointer; null is
    // accepted.
    static void Delete(CShaderConstantBufferMap*& map);

    // Always succeeds.
    virtual RETVAL Initialize();

    // Maps `count` consecutive channels of vector (buffer, offset) from bufferChannel on into
    // register channels registerChannel onward for readers of `opcode` (0: any reader), then
    // joins the register's runs. 1; 2 when registerChannel + count exceeds 4 or the register
    // is 32 or higher (nothing is changed).
    RETVAL AddMap(unsigned int buffer, unsigned int offset, SHADER_CHANNEL bufferChannel,
                  unsigned int reg, SHADER_CHANNEL registerChannel, unsigned int count,
                  SHADER_OPCODE opcode);
    // True, with the register and the swizzle that reads it, when all four components of the
    // swizzle on vector (buffer, offset) are mapped for `opcode` into one register; the outputs
    // are written only then.
    bool FindMap(unsigned int buffer, unsigned int offset, SShaderSwizzle swizzle,
                 SHADER_OPCODE opcode, unsigned int& reg, SShaderSwizzle& registerSwizzle) const;
    // The entry of register channel (reg, channel): true when its run length is non-zero;
    // false, with the outputs untouched, for a register at or above 32, a channel above 3 or a
    // register without any mapping.
    bool GetMapping(unsigned int reg, SHADER_CHANNEL channel, unsigned int& buffer,
                    unsigned int& offset, SHADER_CHANNEL& bufferChannel, unsigned int& runLength,
                    SHADER_OPCODE& opcode) const;

    bool IsRegisterUsed(unsigned int reg) const { return reg < kRegisters && m_registerUsed[reg]; }

protected:
    CShaderConstantBufferMap() = default;
    ~CShaderConstantBufferMap() override = default;

private:
    uint8_t m_registerUsed[kRegisters] = {};
    uint32_t m_runLength[kEntries] = {};
    uint32_t m_buffer[kEntries] = {};
    uint32_t m_offset[kEntries] = {};
    uint32_t m_bufferChannel[kEntries] = {};
    uint32_t m_opcode[kEntries] = {};
};
} // namespace GHAL3D
