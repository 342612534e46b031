// Gen4StateFields.h: the compare-then-write steps the state setters share for the bit fields
// of the Gen4 hardware images (BitFieldMask and its siblings are in Gen4UnitStateEncoding.h)
// and for the values they keep in the byte-packed Gen4 API block.
//
// A setter changes one field of an image with read-modify-write of its dword, so every other
// bit stays as it was, and reports whether anything changed, so that an unchanged value sets
// no dirty flag and never reaches the command buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "GHAL3D/gen4/state/processor/Gen4UnitStateEncoding.h"
#include "GHAL3D/gen4/state/processor/SGen4StateProcessorContext.h"
#include "tSTD/Numeric.h"

namespace GHAL3D
{
// Bits hi:lo of the dword become the low bits of value: true when they differed (and were
// written), false with the dword untouched otherwise.
inline bool UpdateBitField(uint32_t& dword, unsigned int hi, unsigned int lo, uint32_t value)
{
    const uint32_t updated = WithBitField(dword, hi, lo, value);
    if (updated == dword)
    {
        return false;
    }
    dword = updated;
    return true;
}

// A float held in a whole dword: written when it differs by an ordered comparison, so a NaN
// on either side always counts as a change; true when written.
inline bool UpdateFloatDword(uint32_t& dword, float value)
{
    if (tSTD::BitsToFloat(dword) == value)
    {
        return false;
    }
    dword = tSTD::FloatBits(value);
    return true;
}

// The low `bits` bits of trunc(value): the integer part taken as a 64-bit integer (NaN and
// magnitudes beyond 64 bits give the processor's indefinite value, whose low bits are 0), so
// a value above the field's range wraps instead of being clamped.
inline uint32_t LowBitsOfTruncation(float value, unsigned int bits)
{
    return static_cast<uint32_t>(tSTD::TruncateToInt64(value)) & BitFieldMask(bits - 1, 0);
}

// A stored API value of type T at a possibly unaligned address (a member of the byte-packed
// API block): written when it differs from value, compared with ==, so floats compare ordered
// and a NaN always counts as a change; true when written. Use GEN4_UPDATE_STORED, which takes
// T from the member itself.
template <class T> inline bool UpdateStoredValue(void* field, T value)
{
    static_assert(std::is_trivially_copyable<T>::value, "stored bytewise");
    T stored;
    std::memcpy(&stored, field, sizeof(T));
    if (stored == value)
    {
        return false;
    }
    std::memcpy(field, &value, sizeof(T));
    return true;
}
// A flag of the API block: a byte 1 or 0.
inline bool UpdateStoredFlag(uint8_t& field, bool value)
{
    const uint8_t byte = value ? 1 : 0;
    if (field == byte)
    {
        return false;
    }
    field = byte;
    return true;
}

// ----- the unit records and API block of a Gen4 context -----

inline uint32_t* ColorCalculatorRecord(SGen4StateProcessorContext& context)
{
    return context.Hardware.ColorCalculatorUnit.DW;
}
inline uint32_t* WindowerRecord(SGen4StateProcessorContext& context)
{
    return context.Hardware.WindowerUnit.DW;
}
inline uint32_t* StripsFansRecord(SGen4StateProcessorContext& context)
{
    return context.Hardware.StripsFansUnit.DW;
}
inline uint32_t* ClipperRecord(SGen4StateProcessorContext& context)
{
    return context.Hardware.ClipperUnit.DW;
}
typedef uint32_t* (*PFNUNITRECORD)(SGen4StateProcessorContext& context);

// The member of the API block at a byte offset (offsetof(SGen4ApiState, member)), for the
// members wider than a byte, which may sit at any address.
inline void* ApiBlockMember(SGen4StateProcessorContext& context, size_t offset)
{
    return reinterpret_cast<uint8_t*>(&context.Gen4) + offset;
}

// A field of a unit record compared with itself: written, and the record's indirect-state
// dirty flag set, when it changes.
inline void UpdateRecordField(SGen4StateProcessorContext* context, PFNUNITRECORD record,
                              unsigned int dword, unsigned int hi, unsigned int lo, uint32_t value,
                              unsigned int indirectFlag)
{
    if (context != nullptr && UpdateBitField(record(*context)[dword], hi, lo, value))
    {
        context->SetIndirectStateDirty(indirectFlag);
    }
}

// A flag stored for later derivation only: on a change the flag and its Gen4 API dirty flag.
inline void UpdateApiFlag(SGen4StateProcessorContext* context, uint8_t SGen4ApiState::*stored,
                          bool enable, unsigned int gen4Flag)
{
    if (context != nullptr && UpdateStoredFlag(context->Gen4.*stored, enable))
    {
        context->SetGen4Dirty(gen4Flag);
    }
}

// A flag that is also a bit of a unit record, compared with its stored API value: on a change
// the flag, its Gen4 API dirty flag, bit `bit` of dword `dword` of the record and the record's
// indirect-state dirty flag.
inline void UpdateFlagAndBit(SGen4StateProcessorContext* context, uint8_t SGen4ApiState::*stored,
                             bool enable, unsigned int gen4Flag, PFNUNITRECORD record,
                             unsigned int dword, unsigned int bit, unsigned int indirectFlag)
{
    if (context == nullptr || !UpdateStoredFlag(context->Gen4.*stored, enable))
    {
        return;
    }
    context->SetGen4Dirty(gen4Flag);
    UpdateBitField(record(*context)[dword], bit, bit, enable ? 1 : 0);
    context->SetIndirectStateDirty(indirectFlag);
}
} // namespace GHAL3D

// UpdateStoredValue for a member of a packed record, converted to the member's own type.
#define GEN4_UPDATE_STORED(member, value)                                                          \
    ::GHAL3D::UpdateStoredValue<std::remove_cv_t<std::remove_reference_t<decltype(member)>>>(      \
        static_cast<void*>(&(member)),                                                             \
        static_cast<std::remove_cv_t<std::remove_reference_t<decltype(member)>>>(value))
