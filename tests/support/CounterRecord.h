// CounterRecord.h: a counter data record of the performance-counter interface in a byte buffer
// at an odd address, as a host profiling tool lays it out, read and written by its byte
// offsets (never through the driver's record type).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_vsd.h"

namespace gfxtest
{
class CounterRecordBytes
{
public:
    static constexpr size_t kBytes = 56;

    CounterRecordBytes() { std::memset(m_bytes, 0, sizeof(m_bytes)); }
    // Fills every byte of the record with `value`.
    void Fill(uint8_t value) { std::memset(At(0), value, kBytes); }

    GLDCounterDataRec* Record() { return reinterpret_cast<GLDCounterDataRec*>(At(0)); }

    uint32_t U32(size_t offset) const { return Read<uint32_t>(offset); }
    int32_t I32(size_t offset) const { return Read<int32_t>(offset); }
    const void* Pointer(size_t offset) const { return Read<const void*>(offset); }
    void SetU32(size_t offset, uint32_t value) { Write(offset, value); }
    void SetPointer(size_t offset, const void* pointer) { Write(offset, pointer); }

    // The record of a host data buffer: type, count, stride and size as given.
    void Describe(uint32_t type, uint32_t count, uint32_t stride, uint32_t size, void* data)
    {
        SetU32(16, type);
        SetU32(20, count);
        SetU32(48, stride);
        SetU32(52, size);
        SetPointer(40, data);
    }

private:
    unsigned char* At(size_t offset) { return m_bytes + 1 + offset; }
    const unsigned char* At(size_t offset) const { return m_bytes + 1 + offset; }
    template <class T> T Read(size_t offset) const
    {
        T value;
        std::memcpy(&value, At(offset), sizeof(value));
        return value;
    }
    template <class T> void Write(size_t offset, T value)
    {
        std::memcpy(At(offset), &value, sizeof(value));
    }

    alignas(8) unsigned char m_bytes[1 + kBytes + 7];
};
} // namespace gfxtest
