// PackedValue.h: a copy of a field of a byte-packed record, for the checks that take their
// arguments by reference:
//
//   EXPECT_EQ(PackedValue(context->Gen4.Gen4DirtyFlags), 0u);
//
// A reference to a field at an offset its type does not align to would be misaligned; a value
// parameter reads the field where it lies and hands over a copy.
#pragma once

template <typename T> T PackedValue(T value)
{
    return value;
}
