// EUMessageTypes.h: the argument types of the SEND message descriptors: math-box, data-port,
// sampler and URB message fields.
//
// The enumerations whose values are only passed through into a descriptor field are declared
// opaque with their 32-bit underlying type; code that needs names for their values completes
// them. Every descriptor masks its arguments to their field widths.
#pragma once

namespace G4HDL
{
enum EU_MATHBOX_FUNCTION : unsigned int
{
    EU_MATHBOX_FUNCTION_INV = 1,
    EU_MATHBOX_FUNCTION_LOG = 2,
    EU_MATHBOX_FUNCTION_EXP = 3,
    EU_MATHBOX_FUNCTION_SQRT = 4,
    EU_MATHBOX_FUNCTION_RSQ = 5,
    EU_MATHBOX_FUNCTION_SIN = 6,
    EU_MATHBOX_FUNCTION_COS = 7,
    EU_MATHBOX_FUNCTION_SINCOS = 8, // two result registers
    EU_MATHBOX_FUNCTION_POW = 10,
    EU_MATHBOX_FUNCTION_INT_DIV_QUOTIENT = 12,
    EU_MATHBOX_FUNCTION_INT_DIV_REMAINDER = 13,
};

enum EU_MATHBOX_INTEGER_TYPE : unsigned int
{
    EU_MATHBOX_INTEGER_TYPE_UNSIGNED = 0,
    EU_MATHBOX_INTEGER_TYPE_SIGNED = 1,
};

enum EU_MATHBOX_PRECISION : unsigned int
{
    EU_MATHBOX_PRECISION_FULL = 0,
    EU_MATHBOX_PRECISION_PARTIAL = 1,
};

enum EU_MATHBOX_SATURATE_CONTROL : unsigned int
{
    EU_MATHBOX_SATURATE_CONTROL_NONE = 0,
    EU_MATHBOX_SATURATE_CONTROL_SATURATE = 1, // clamp the result
};

enum EU_MATHBOX_DATA_TYPE : unsigned int
{
    EU_MATHBOX_DATA_TYPE_DEFAULT = 0,
};

enum EU_DATA_PORT_READ_MESSAGE_TYPE : unsigned int
{
    EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK = 0,
    EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_DUAL_BLOCK = 1,
    EU_DATA_PORT_READ_MESSAGE_TYPE_DWORD_SCATTERED = 3,
};

enum EU_DATA_PORT_WRITE_MESSAGE_TYPE : unsigned int
{
    EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_BLOCK = 0,
    EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_DUAL_BLOCK = 1,
    EU_DATA_PORT_WRITE_MESSAGE_TYPE_DWORD_SCATTERED = 3,
};

enum EU_URB_OPCODE : unsigned int
{
    EU_URB_OPCODE_WRITE = 0,
    EU_URB_OPCODE_FF_SYNC = 1,
};

enum EU_DATA_PORT_READ_TARGET_CACHE : unsigned int;
enum EU_SAMPLER_MESSAGE_TYPE : unsigned int;
enum EU_SAMPLER_RETURN_FORMAT : unsigned int;
enum EU_URB_SWIZZLE_CONTROL : unsigned int;
enum EU_GEN6_SAMPLER_SIMD_MODE : unsigned int;
enum EU_GEN6_SAMPLER_MESSAGE_TYPE : unsigned int;
} // namespace G4HDL

namespace G6HDL
{
enum EU_SAMPLER_SIMD_MODE : unsigned int;
enum EU_SAMPLER_MESSAGE_TYPE : unsigned int;
} // namespace G6HDL
