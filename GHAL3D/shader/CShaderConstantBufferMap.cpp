// CShaderConstantBufferMap.cpp: recording and looking up constant-buffer channels held in
// constant registers.
#include "GHAL3D/shader/CShaderConstantBufferMap.h"

#include "GHAL3D/ObjectLifetime.h"

namespace GHAL3D
{
RETVAL CShaderConstantBufferMap::Create(CShaderConstantBufferMap*& out)
{
    return CompleteCreate(new CShaderConstantBufferMap, out);
}

void CShaderConstantBufferMap::Delete(CShaderConstantBufferMap*& map)
{
    DeleteObject(map);
}

RETVAL CShaderConstantBufferMap::Initialize()
{
    // There is nothing to allocate: the tables are arrays inside the object, and their member
    // initialisers have already zeroed them.
    return 1;
}

// Writes one entry per channel and replaces whatever the entry held before. For example, reg 2,
// registerChannel 1 and count 2 fill entries 9 and 10, with run lengths 2 and 1.
RETVAL CShaderConstantBufferMap::AddMap(unsigned int buffer, unsigned int offset,
                                        SHADER_CHANNEL bufferChannel, unsigned int reg,
                                        SHADER_CHANNEL registerChannel, unsigned int count,
                                        SHADER_OPCODE opcode)
{
    // Summed in 64 bits: a huge channel or count must not wrap round into the table.
    if (uint64_t(registerChannel) + count > kChannels || reg >= kRegisters)
    {
        return 2;
    }
    // Both lookups skip a register without this flag, so entries written without it would not be
    // found.
    m_registerUsed[reg] = 1;
    for (unsigned int k = 0; k < count; ++k)
    {
        const unsigned int e = reg * kChannels + registerChannel + k;
        m_runLength[e] = count - k;
        m_buffer[e] = buffer;
        m_offset[e] = offset;
        m_bufferChannel[e] = bufferChannel + k;
        m_opcode[e] = opcode;
    }
    // A channel whose neighbour continues the same vector extends its run over it.
    for (unsigned int c = kChannels - 1; c-- > 0;)
    {
        // The loop visits channels 2, 1, 0 in that order, because a run grows from its right-hand
        // neighbour, which must be final first. If xy sits in channels 0-1 (runs 2, 1) and zw is
        // then added in 2-3 (runs 2, 1), channel 1 becomes 3 and channel 0 becomes 4.
        const unsigned int e = reg * kChannels + c;
        if (m_runLength[e] != 0 && m_runLength[e + 1] != 0 && m_buffer[e] == m_buffer[e + 1] &&
            m_offset[e] == m_offset[e + 1] && m_opcode[e] == m_opcode[e + 1] &&
            m_bufferChannel[e] + 1 == m_bufferChannel[e + 1])
        {
            m_runLength[e] = m_runLength[e + 1] + 1;
        }
    }
    return 1;
}

bool CShaderConstantBufferMap::FindMap(unsigned int buffer, unsigned int offset,
                                       SShaderSwizzle swizzle, SHADER_OPCODE opcode,
                                       unsigned int& reg, SShaderSwizzle& registerSwizzle) const
{
    unsigned int foundRegister[kChannels];
    unsigned int foundChannel[kChannels];
    for (unsigned int k = 0; k < kChannels; ++k)
    {
        const unsigned int wanted = swizzle[int(k)];
        bool found = false;
        for (unsigned int r = 0; r < kRegisters; ++r)
        {
            if (!m_registerUsed[r])
            {
                continue;
            }
            for (unsigned int c = 0; c < kChannels; ++c)
            {
                const unsigned int e = r * kChannels + c;
                // The run length has to be tested as well: an unwritten entry is all zero and
                // would otherwise match channel 0 of vector (0, 0) with opcode 0.
                if (m_runLength[e] != 0 && m_buffer[e] == buffer && m_offset[e] == offset &&
                    m_bufferChannel[e] == wanted && m_opcode[e] == opcode)
                {
                    // The last match wins.
                    foundRegister[k] = r;
                    // Registers are scanned upward, so a vector copied into registers 3 and 7 is
                    // reported in 7.
                    foundChannel[k] = c;
                    found = true;
                }
            }
        }
        // found is tested first because foundRegister[k] holds no value without a match. One
        // instruction operand can name just one register, so components spread over two are
        // refused.
        if (!found || foundRegister[k] != foundRegister[0])
        {
            return false;
        }
    }
    reg = foundRegister[0];
    // Two bits per component, the first in the lowest bits: channels 1, 2, 3, 3 pack to 1 + 8 + 48
    // + 192 = 249.
    registerSwizzle = SShaderSwizzle(foundChannel[0] | (foundChannel[1] << 2) |
                                     (foundChannel[2] << 4) | (foundChannel[3] << 6));
    return true;
}

bool CShaderConstantBufferMap::GetMapping(unsigned int reg, SHADER_CHANNEL channel,
                                          unsigned int& buffer, unsigned int& offset,
                                          SHADER_CHANNEL& bufferChannel, unsigned int& runLength,
                                          SHADER_OPCODE& opcode) const
{
    if (reg >= kRegisters || channel >= kChannels || !m_registerUsed[reg])
    {
        return false;
    }
    const unsigned int e = reg * kChannels + channel;
    buffer = m_buffer[e];
    offset = m_offset[e];
    bufferChannel = static_cast<SHADER_CHANNEL>(m_bufferChannel[e]);
    runLength = m_runLength[e];
    opcode = static_cast<SHADER_OPCODE>(m_opcode[e]);
    // The outputs have been written by now even when this returns false for an unmapped channel of
    // a used register.
    return runLength != 0;
}
} // namespace GHAL3D
