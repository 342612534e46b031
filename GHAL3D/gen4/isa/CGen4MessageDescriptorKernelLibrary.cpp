// CGen4MessageDescriptorKernelLibrary.cpp: descriptor packings (free functions) and the
// per-generation libraries built on them.
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"

#include "GHAL3D/ObjectLifetime.h"

#include <cstddef>

namespace
{
// Packs the fields of a message into a 32-bit descriptor whose layout depends on the GPU
// generation. The free functions OR a low part specific to the message kind with a common upper
// part, which is FirstForm for the Gen4 layouts and LaterForm for core family 7 and Gen6. Create
// picks one of three library classes by core family, and their methods forward to the free
// functions of that generation. Arguments a generation has no field for are dropped, and message
// kinds it lacks yield 0. Packing touches no shared state, so descriptors can be built in any
// order.
constexpr unsigned int kMathBox = 1;
// These unit codes go into bits 27:24 of the first form. LaterForm has no such field, so a
// descriptor of that form does not say which unit it is meant for.
constexpr unsigned int kSampler = 2;
constexpr unsigned int kDataPortRead = 4;
constexpr unsigned int kDataPortWrite = 5;
constexpr unsigned int kUrb = 6;

// value masked to width bits, placed at bit lo.
constexpr uint32_t Bits(uint32_t value, unsigned int lo, unsigned int width)
{
    // Masking keeps an oversized value from spilling into the neighbouring field, but its high
    // bits vanish without notice: 17 in a four-bit field packs as 1. Callers must therefore pass
    // values in range. width must stay below 32, since 1u << 32 is undefined; the widths used here
    // run from 1 to 8.
    return (value & ((1u << width) - 1u)) << lo;
}

constexpr uint32_t Bit(bool value, unsigned int bit)
{
    // The literal is unsigned because bit 31 is among the positions used, and a signed 1 shifted
    // there would reach the sign bit.
    return value ? 1u << bit : 0u;
}

// The common fields of the first-generation form.
constexpr uint32_t FirstForm(unsigned int mlen, unsigned int rlen, unsigned int function, bool eot)
{
    // rlen lands in bits 19:16, mlen in 23:20, function in 27:24 and eot in 31, which leaves bits
    // 15:0 to the message kind. Both lengths are limited to 15. Example: mlen 2, rlen 1 and
    // kSampler without eot give 0x02210000.
    return Bits(rlen, 16, 4) | Bits(mlen, 20, 4) | Bits(function, 24, 4) | Bit(eot, 31);
}

// The common fields of the core-family-7 form.
constexpr uint32_t LaterForm(unsigned int mlen, unsigned int rlen, bool header, bool eot)
{
    // The header flag is bit 19, rlen has bits 24:20 and mlen bits 28:25, so rlen can reach 31
    // while mlen still stops at 15. Bits 18:0 are left to the message kind. Example: mlen 2, rlen
    // 4 with a header and no eot gives 0x04480000.
    return Bit(header, 19) | Bits(rlen, 20, 5) | Bits(mlen, 25, 4) | Bit(eot, 31);
}

// A code table lookup; a value outside the table has no code and packs as 0.
template <size_t N> uint32_t Code(const uint8_t (&table)[N], unsigned int value)
{
    // N is deduced from the array, so the bound follows the table when entries are added. In
    // tables that hold 0 as a real code, an out-of-range value cannot be told apart from that
    // entry afterwards.
    return value < N ? table[value] : 0u;
}

// Indexed by the numeric value of the read message type, so the order of the entries must follow
// that enumeration. Type 4, for example, is sent as code 1 and type 5 as code 3.
constexpr uint8_t kReadTypeCodes[] = {0, 2, 4, 6, 1, 3};
// Agrees with kReadTypeCodes in the first six entries and adds a code for type 6. The largest code
// is 6, so three bits are enough for the field.
constexpr uint8_t kGen6CacheTypeCodes[] = {0, 2, 4, 6, 1, 3, 5};
constexpr uint8_t kGen6RenderReadTypeCodes[] = {0, 2, 4, 6, 1, 1, 5};
// Each code is the write type plus 8. Reads and writes of the render cache share the field at bits
// 16:13, and the read codes all lie below 8, so the top bit of the field separates the two.
constexpr uint8_t kGen6RenderWriteTypeCodes[] = {8, 9, 10, 11, 12, 13, 14, 15};
// The codes equal the indices, so the table's effect is on values from 3 up, which become 0
// instead of being cut to two bits.
constexpr uint8_t kTargetCacheCodes[] = {0, 1, 2};

uint32_t MathboxFunctionBits(G4HDL::EU_MATHBOX_FUNCTION function,
                             G4HDL::EU_MATHBOX_INTEGER_TYPE integerType,
                             G4HDL::EU_MATHBOX_PRECISION precision,
                             G4HDL::EU_MATHBOX_SATURATE_CONTROL saturate,
                             G4HDL::EU_MATHBOX_DATA_TYPE dataType)
{
    // Fills bits 7:0 only; both math-box layouts use this same low byte, so a change here affects
    // the libraries of all three generations. Bits 15:8 of a math-box descriptor stay 0.
    return Bits(function, 0, 4) | Bits(integerType, 4, 1) | Bits(precision, 5, 1) |
           Bits(saturate, 6, 1) | Bits(dataType, 7, 1);
}

// Gen4_5 and Gen5_75 read bits: 7:0 index, 10:8 control, 13:11 type code, 15:14 target.
uint32_t DataPortReadBits(G4HDL::EU_DATA_PORT_READ_MESSAGE_TYPE type, unsigned int control,
                          unsigned int target, unsigned int bindingTableIndex)
{
    // The type goes through the code table, while control and target are written as given. Control
    // has three bits here, so 8 would pack as 0. Example: index 5, control 2, type 4 (code 1) and
    // target 1 give 0x4A05.
    return Bits(bindingTableIndex, 0, 8) | Bits(control, 8, 3) |
           Bits(Code(kReadTypeCodes, type), 11, 3) | Bits(target, 14, 2);
}

uint32_t DataPortWriteBits(bool b15, G4HDL::EU_DATA_PORT_WRITE_MESSAGE_TYPE type,
                           unsigned int control, unsigned int bindingTableIndex)
{
    // Unlike the reads, the type is written as its own value in bits 14:12, with no table. Control
    // keeps four bits, and there is no target field: bit 15 carries b15 instead.
    return Bits(bindingTableIndex, 0, 8) | Bits(control, 8, 4) | Bits(type, 12, 3) | Bit(b15, 15);
}

uint32_t UrbWriteBits(unsigned int offset, bool b15, bool b14, bool b13,
                      G4HDL::EU_URB_SWIZZLE_CONTROL swizzle)
{
    // The offset occupies bits 9:4, so it can reach 63. Bits 3:0 are left clear for an opcode that
    // the core-family-7 packing adds, and bit 12 stays 0.
    return Bits(offset, 4, 6) | Bits(swizzle, 10, 2) | Bit(b13, 13) | Bit(b14, 14) | Bit(b15, 15);
}

uint32_t LaterSamplerBits(unsigned int mlen, unsigned int rlen, bool header, unsigned int simd,
                          unsigned int type, unsigned int sampler, unsigned int bindingTableIndex)
{
    // simd sits in bits 17:16, directly below the header flag that LaterForm places at bit 19,
    // with bit 18 unused. eot is fixed to false. The parameters are plain integers, so the
    // differing enumerations of G4HDL and G6HDL both convert to them.
    return Bits(bindingTableIndex, 0, 8) | Bits(sampler, 8, 4) | Bits(type, 12, 4) |
           Bits(simd, 16, 2) | LaterForm(mlen, rlen, header, false);
}

G4HDL::EU_DATA_PORT_READ_TARGET_CACHE TargetCode(GHAL3D::DATA_PORT_TARGET_CACHE target)
{
    // Turns the GHAL3D cache selector into the G4HDL enumeration that the read packings expect.
    // The cast is needed because C++ does not convert an integer to an enumeration implicitly.
    return static_cast<G4HDL::EU_DATA_PORT_READ_TARGET_CACHE>(Code(kTargetCacheCodes, target));
}
} // namespace

namespace G4HDL
{
unsigned int
MathboxMessageDescriptor(unsigned int mlen, unsigned int rlen, EU_MATHBOX_FUNCTION function,
                         EU_MATHBOX_INTEGER_TYPE integerType, EU_MATHBOX_PRECISION precision,
                         EU_MATHBOX_SATURATE_CONTROL saturate, EU_MATHBOX_DATA_TYPE dataType)
{
    // Serves both the Gen4_0 and the Gen4_5 library. The fixed false means that a math-box message
    // never carries eot.
    return MathboxFunctionBits(function, integerType, precision, saturate, dataType) |
           FirstForm(mlen, rlen, kMathBox, false);
}

// Only the upper part differs from MathboxMessageDescriptor. With mlen 1 and rlen 1, and all
// function bits 0, the earlier form gives 0x01110000 and this one 0x02100000.
unsigned int
MathboxMessageDescriptorGen5_75(unsigned int mlen, unsigned int rlen, EU_MATHBOX_FUNCTION function,
                                EU_MATHBOX_INTEGER_TYPE integerType, EU_MATHBOX_PRECISION precision,
                                EU_MATHBOX_SATURATE_CONTROL saturate, EU_MATHBOX_DATA_TYPE dataType)
{
    // Math-box messages are the one kind of this form without a header.
    return MathboxFunctionBits(function, integerType, precision, saturate, dataType) |
           LaterForm(mlen, rlen, false, false);
}

// Only types 0 to 3 survive the two-bit field; a 4 would pack like a 0. No code table is applied,
// in contrast to the later read packings.
unsigned int DataPortReadMessageDescriptorGen4_0(unsigned int mlen, unsigned int rlen,
                                                 EU_DATA_PORT_READ_MESSAGE_TYPE type,
                                                 unsigned int control,
                                                 EU_DATA_PORT_READ_TARGET_CACHE target,
                                                 unsigned int bindingTableIndex)
{
    // The type is written as its value in two bits, the control in four.
    return Bits(bindingTableIndex, 0, 8) | Bits(control, 8, 4) | Bits(type, 12, 2) |
           Bits(target, 14, 2) | FirstForm(mlen, rlen, kDataPortRead, false);
}

unsigned int DataPortReadMessageDescriptorGen4_5(unsigned int mlen, unsigned int rlen,
                                                 EU_DATA_PORT_READ_MESSAGE_TYPE type,
                                                 unsigned int control,
                                                 EU_DATA_PORT_READ_TARGET_CACHE target,
                                                 unsigned int bindingTableIndex)
{
    // Bit 11 is the lowest bit of the type code here but the highest bit of control in the Gen4_0
    // layout, so the two read packings are not interchangeable even though their upper halves
    // match.
    return DataPortReadBits(type, control, target, bindingTableIndex) |
           FirstForm(mlen, rlen, kDataPortRead, false);
}

unsigned int DataPortReadMessageDescriptorGen5_75(unsigned int mlen, unsigned int rlen,
                                                  EU_DATA_PORT_READ_MESSAGE_TYPE type,
                                                  unsigned int control,
                                                  EU_DATA_PORT_READ_TARGET_CACHE target,
                                                  unsigned int bindingTableIndex)
{
    // Keeps the low 16 bits of the Gen4_5 read and changes only the upper part. The header flag is
    // fixed to true, so a caller cannot ask for a read without a header.
    return DataPortReadBits(type, control, target, bindingTableIndex) |
           LaterForm(mlen, rlen, true, false);
}

unsigned int DataPortWriteMessageDescriptorGen4_0(unsigned int mlen, unsigned int rlen, bool b15,
                                                  bool eot, EU_DATA_PORT_WRITE_MESSAGE_TYPE type,
                                                  unsigned int control,
                                                  unsigned int bindingTableIndex)
{
    // eot is passed through to bit 31, whereas the read packings fix it to false.
    return DataPortWriteBits(b15, type, control, bindingTableIndex) |
           FirstForm(mlen, rlen, kDataPortWrite, eot);
}

unsigned int DataPortWriteMessageDescriptorGen4_5(unsigned int mlen, unsigned int rlen, bool b15,
                                                  bool eot, EU_DATA_PORT_WRITE_MESSAGE_TYPE type,
                                                  unsigned int control,
                                                  unsigned int bindingTableIndex)
{
    // The write layout is the same in both generations, so an edit to the Gen4_0 packing changes
    // the Gen4_5 descriptors too.
    return DataPortWriteMessageDescriptorGen4_0(mlen, rlen, b15, eot, type, control,
                                                bindingTableIndex);
}

unsigned int DataPortWriteMessageDescriptorGen5_75(unsigned int mlen, unsigned int rlen, bool b15,
                                                   bool eot, EU_DATA_PORT_WRITE_MESSAGE_TYPE type,
                                                   unsigned int control,
                                                   unsigned int bindingTableIndex)
{
    // b15 and eot keep their positions from the first form, bits 15 and 31; the lengths move, and
    // the unit code gives way to a header flag that is always set.
    return DataPortWriteBits(b15, type, control, bindingTableIndex) |
           LaterForm(mlen, rlen, true, eot);
}

unsigned int SamplerMessageDescriptorGen4_0(unsigned int mlen, unsigned int rlen,
                                            EU_SAMPLER_MESSAGE_TYPE type,
                                            EU_SAMPLER_RETURN_FORMAT format, unsigned int sampler,
                                            unsigned int bindingTableIndex)
{
    // Format takes bits 13:12 and type bits 15:14, so each is limited to four values. This is the
    // only sampler layout here with a return format.
    return Bits(bindingTableIndex, 0, 8) | Bits(sampler, 8, 4) | Bits(format, 12, 2) |
           Bits(type, 14, 2) | FirstForm(mlen, rlen, kSampler, false);
}

unsigned int SamplerMessageDescriptorGen4_5(unsigned int mlen, unsigned int rlen,
                                            EU_SAMPLER_MESSAGE_TYPE type, unsigned int sampler,
                                            unsigned int bindingTableIndex)
{
    // The type widens to bits 15:12 and takes over the place of the Gen4_0 format. The same bits
    // therefore mean different things: 0x6000 is type 1 with format 2 in Gen4_0, but type 6 here.
    return Bits(bindingTableIndex, 0, 8) | Bits(sampler, 8, 4) | Bits(type, 12, 4) |
           FirstForm(mlen, rlen, kSampler, false);
}

unsigned int SamplerMessageDescriptorGen6(unsigned int mlen, unsigned int rlen, bool header,
                                          EU_GEN6_SAMPLER_SIMD_MODE simd,
                                          EU_GEN6_SAMPLER_MESSAGE_TYPE type, unsigned int sampler,
                                          unsigned int bindingTableIndex)
{
    // Shares its layout with the G6HDL sampler packing below; only the enumeration types differ.
    // The caller chooses whether the header flag is set.
    return LaterSamplerBits(mlen, rlen, header, simd, type, sampler, bindingTableIndex);
}

// Example: mlen 5, rlen 0, offset 1 with eot and b15 set and the other flags and the swizzle 0
// gives 0x86508010, where the 6 is kUrb and the 0x10 is the offset shifted up by four.
unsigned int UrbWriteMessageDescriptorGen4_0(unsigned int mlen, unsigned int rlen,
                                             unsigned int offset, bool eot, bool b15, bool b14,
                                             bool b13, EU_URB_SWIZZLE_CONTROL swizzle,
                                             EU_URB_OPCODE)
{
    // Bits 3:0 stay 0: this generation has no URB opcode field.
    return UrbWriteBits(offset, b15, b14, b13, swizzle) | FirstForm(mlen, rlen, kUrb, eot);
}

unsigned int UrbWriteMessageDescriptorGen4_5(unsigned int mlen, unsigned int rlen,
                                             unsigned int offset, bool eot, bool b15, bool b14,
                                             bool b13, EU_URB_SWIZZLE_CONTROL swizzle,
                                             EU_URB_OPCODE opcode)
{
    // The opcode is handed on but ignored by the Gen4_0 packing, so bits 3:0 are 0 in Gen4_5
    // descriptors as well.
    return UrbWriteMessageDescriptorGen4_0(mlen, rlen, offset, eot, b15, b14, b13, swizzle, opcode);
}

unsigned int UrbWriteMessageDescriptorGen5_75(unsigned int mlen, unsigned int rlen,
                                              unsigned int offset, bool eot, bool b15, bool b14,
                                              bool b13, EU_URB_SWIZZLE_CONTROL swizzle,
                                              EU_URB_OPCODE opcode)
{
    // The opcode can simply be ORed in because UrbWriteBits leaves bits 3:0 clear. The header flag
    // is always set.
    return Bits(opcode, 0, 4) | UrbWriteBits(offset, b15, b14, b13, swizzle) |
           LaterForm(mlen, rlen, true, eot);
}

unsigned int FFSyncMessageDescriptorGen5_75(unsigned int mlen, unsigned int rlen, unsigned int b13,
                                            EU_URB_OPCODE opcode)
{
    // Opcode and b13 have the same positions as in the URB write of this form; the offset and
    // swizzle fields stay 0. b13 is a number masked to one bit, so only 0 and 1 are meaningful.
    return Bits(opcode, 0, 4) | Bits(b13, 13, 1) | LaterForm(mlen, rlen, true, false);
}

unsigned int DataPortDataCacheMessageDescriptorGen6_0(unsigned int mlen, unsigned int rlen,
                                                      EU_DATA_PORT_READ_MESSAGE_TYPE type,
                                                      unsigned int control,
                                                      unsigned int bindingTableIndex)
{
    // Control grows to five bits, 12:8, which moves the type code up to bits 15:13. There is no
    // target field, so the descriptor does not name a cache. Example: type 6 has code 5 and
    // contributes 0xA000.
    return Bits(bindingTableIndex, 0, 8) | Bits(control, 8, 5) |
           Bits(Code(kGen6CacheTypeCodes, type), 13, 3) | LaterForm(mlen, rlen, true, false);
}

unsigned int DataPortSamplerCacheMessageDescriptorGen6_0(unsigned int mlen, unsigned int rlen,
                                                         EU_DATA_PORT_READ_MESSAGE_TYPE type,
                                                         unsigned int control,
                                                         unsigned int bindingTableIndex)
{
    // Equal arguments give the same descriptor as for the data cache, so the choice between the
    // two caches has to be made outside the descriptor.
    return DataPortDataCacheMessageDescriptorGen6_0(mlen, rlen, type, control, bindingTableIndex);
}

unsigned int DataPortRenderCacheReadMessageDescriptorGen6_0(unsigned int mlen, unsigned int rlen,
                                                            bool b19, bool b17, bool b31,
                                                            EU_DATA_PORT_READ_MESSAGE_TYPE type,
                                                            unsigned int control,
                                                            unsigned int bindingTableIndex)
{
    // The type field is four bits wide here, 16:13, with b17 right above it. b19 and b31 are named
    // by position: they are passed as the header and eot arguments of LaterForm, which puts them
    // at bits 19 and 31.
    return Bits(bindingTableIndex, 0, 8) | Bits(control, 8, 5) |
           Bits(Code(kGen6RenderReadTypeCodes, type), 13, 4) | Bit(b17, 17) |
           LaterForm(mlen, rlen, b19, b31);
}

unsigned int DataPortRenderCacheWriteMessageDescriptorGen6_0(unsigned int mlen, unsigned int rlen,
                                                             bool b19, bool b17, bool b31,
                                                             EU_DATA_PORT_WRITE_MESSAGE_TYPE type,
                                                             unsigned int control,
                                                             unsigned int bindingTableIndex)
{
    // Same field positions as the render-cache read; the codes from 8 up mark the message as a
    // write. Example: type 4 has code 12 and contributes 0x18000.
    return Bits(bindingTableIndex, 0, 8) | Bits(control, 8, 5) |
           Bits(Code(kGen6RenderWriteTypeCodes, type), 13, 4) | Bit(b17, 17) |
           LaterForm(mlen, rlen, b19, b31);
}
} // namespace G4HDL

namespace G6HDL
{
unsigned int SamplerMessageDescriptorGen5_75(unsigned int mlen, unsigned int rlen, bool header,
                                             EU_SAMPLER_SIMD_MODE simd,
                                             EU_SAMPLER_MESSAGE_TYPE type, unsigned int sampler,
                                             unsigned int bindingTableIndex)
{
    // The enumerations of G6HDL convert to integers here, so this gives the same bits as
    // SamplerMessageDescriptorGen6 for equal numeric arguments.
    return LaterSamplerBits(mlen, rlen, header, simd, type, sampler, bindingTableIndex);
}
} // namespace G6HDL

namespace GHAL3D
{
using namespace G4HDL;

RETVAL CGen4MessageDescriptorKernelLibrary::Create(PLATFORM platform,
                                                   CGen4MessageDescriptorKernelLibrary*& out)
{
    // Cleared before the switch so that the early return for an unsupported family leaves the
    // caller with null rather than a stale pointer.
    out = nullptr;
    CGen4MessageDescriptorKernelLibrary* library = nullptr;
    switch (platform.CoreFamily)
    {
    case 3:
        library = new CGen4_0MessageDescriptorKernelLibrary();
        break;
    // Families 4 and 6 share one library. Family 5 has no case and is turned down by the default
    // branch.
    case 4:
    case 6:
        library = new CGen4_5MessageDescriptorKernelLibrary();
        break;
    case 7:
        library = new CGen5_75MessageDescriptorKernelLibrary();
        break;
    default:
        // Returns before anything has been allocated, so there is nothing to release on this path.
        return 2;
    }
    // Up to this call the new object is held only by the local pointer and out is still null. The
    // result of CompleteCreate becomes the result of Create.
    return CompleteCreate(library, out);
}

void CGen4MessageDescriptorKernelLibrary::Delete(CGen4MessageDescriptorKernelLibrary*& p)
{
    DeleteObject(p);
}

unsigned int CGen4MessageDescriptorKernelLibrary::SamplerGen6(unsigned int, unsigned int, bool,
                                                              EU_GEN6_SAMPLER_SIMD_MODE,
                                                              EU_GEN6_SAMPLER_MESSAGE_TYPE,
                                                              unsigned int, unsigned int) const
{
    // The default for a library without Gen6 sampler messages: all arguments are ignored and the
    // result is 0.
    return 0;
}

RETVAL CGen4MessageDescriptorKernelLibrary::Initialize()
{
    // There is nothing to prepare, because the packings are free functions that work from their
    // arguments alone.
    return 1;
}

// Gen4_0 (core family 3).

unsigned int CGen4_0MessageDescriptorKernelLibrary::Mathbox(unsigned int mlen, unsigned int rlen,
                                                            EU_MATHBOX_FUNCTION function,
                                                            EU_MATHBOX_INTEGER_TYPE integerType,
                                                            EU_MATHBOX_PRECISION precision,
                                                            EU_MATHBOX_SATURATE_CONTROL saturate,
                                                            EU_MATHBOX_DATA_TYPE dataType) const
{
    return MathboxMessageDescriptor(mlen, rlen, function, integerType, precision, saturate,
                                    dataType);
}

unsigned int CGen4_0MessageDescriptorKernelLibrary::DataPortRead(
    unsigned int mlen, unsigned int rlen, bool, EU_DATA_PORT_READ_MESSAGE_TYPE type,
    unsigned int control, bool, DATA_PORT_TARGET_CACHE target, unsigned int bindingTableIndex) const
{
    // The two unnamed flags have no bit in this layout and are dropped. The target selector must
    // pass through TargetCode first, since the packing takes the G4HDL enumeration.
    return DataPortReadMessageDescriptorGen4_0(mlen, rlen, type, control, TargetCode(target),
                                               bindingTableIndex);
}

unsigned int CGen4_0MessageDescriptorKernelLibrary::DataPortWrite(
    unsigned int mlen, unsigned int rlen, bool, bool b15, bool eot,
    EU_DATA_PORT_WRITE_MESSAGE_TYPE type, unsigned int control,
    unsigned int bindingTableIndex) const
{
    // The unnamed flag before b15 is ignored; the first form has no header bit to put it in.
    return DataPortWriteMessageDescriptorGen4_0(mlen, rlen, b15, eot, type, control,
                                                bindingTableIndex);
}

unsigned int CGen4_0MessageDescriptorKernelLibrary::Sampler(unsigned int mlen, unsigned int rlen,
                                                            EU_SAMPLER_MESSAGE_TYPE type,
                                                            EU_SAMPLER_RETURN_FORMAT format,
                                                            unsigned int sampler,
                                                            unsigned int bindingTableIndex) const
{
    // This overload is the one that works for core family 3, and the only implementation among the
    // three libraries that uses the return format.
    return SamplerMessageDescriptorGen4_0(mlen, rlen, type, format, sampler, bindingTableIndex);
}

unsigned int CGen4_0MessageDescriptorKernelLibrary::Sampler(unsigned int, unsigned int, bool,
                                                            G6HDL::EU_SAMPLER_SIMD_MODE,
                                                            G6HDL::EU_SAMPLER_MESSAGE_TYPE,
                                                            unsigned int, unsigned int) const
{
    // Overload resolution picks this version when the G6HDL enumerations are passed. The 0 cannot
    // be mistaken for a real first-form descriptor, because those always hold a nonzero unit code
    // in bits 27:24.
    return 0;
}

unsigned int CGen4_0MessageDescriptorKernelLibrary::UrbWrite(unsigned int mlen, unsigned int rlen,
                                                             unsigned int offset, bool eot,
                                                             bool b15, bool b14, bool b13,
                                                             EU_URB_SWIZZLE_CONTROL swizzle,
                                                             EU_URB_OPCODE opcode) const
{
    // Callers can pass an opcode the same way for all generations, but it has no effect on the
    // result here.
    return UrbWriteMessageDescriptorGen4_0(mlen, rlen, offset, eot, b15, b14, b13, swizzle, opcode);
}

unsigned int CGen4_0MessageDescriptorKernelLibrary::FFSync(unsigned int, unsigned int, bool,
                                                           EU_URB_OPCODE) const
{
    // No sync message is packed for the first form. A caller shared between generations has to
    // expect 0 here and must not treat it as a descriptor.
    return 0;
}

// Gen4_5 (core families 4 and 6).

unsigned int CGen4_5MessageDescriptorKernelLibrary::Mathbox(unsigned int mlen, unsigned int rlen,
                                                            EU_MATHBOX_FUNCTION function,
                                                            EU_MATHBOX_INTEGER_TYPE integerType,
                                                            EU_MATHBOX_PRECISION precision,
                                                            EU_MATHBOX_SATURATE_CONTROL saturate,
                                                            EU_MATHBOX_DATA_TYPE dataType) const
{
    // Uses the same packing as the Gen4_0 library, so equal arguments give equal descriptors in
    // core families 3, 4 and 6.
    return MathboxMessageDescriptor(mlen, rlen, function, integerType, precision, saturate,
                                    dataType);
}

unsigned int CGen4_5MessageDescriptorKernelLibrary::DataPortRead(
    unsigned int mlen, unsigned int rlen, bool, EU_DATA_PORT_READ_MESSAGE_TYPE type,
    unsigned int control, bool, DATA_PORT_TARGET_CACHE target, unsigned int bindingTableIndex) const
{
    // Differs from the Gen4_0 library in the packing it reaches: the type is translated through
    // kReadTypeCodes, and control loses its fourth bit.
    return DataPortReadMessageDescriptorGen4_5(mlen, rlen, type, control, TargetCode(target),
                                               bindingTableIndex);
}

unsigned int CGen4_5MessageDescriptorKernelLibrary::DataPortWrite(
    unsigned int mlen, unsigned int rlen, bool, bool b15, bool eot,
    EU_DATA_PORT_WRITE_MESSAGE_TYPE type, unsigned int control,
    unsigned int bindingTableIndex) const
{
    // Ends in the Gen4_0 write packing, so reads differ between these two libraries while writes
    // do not.
    return DataPortWriteMessageDescriptorGen4_5(mlen, rlen, b15, eot, type, control,
                                                bindingTableIndex);
}

unsigned int CGen4_5MessageDescriptorKernelLibrary::Sampler(unsigned int mlen, unsigned int rlen,
                                                            EU_SAMPLER_MESSAGE_TYPE type,
                                                            EU_SAMPLER_RETURN_FORMAT,
                                                            unsigned int sampler,
                                                            unsigned int bindingTableIndex) const
{
    // The return format is accepted but dropped, as the wider type field leaves no room for it.
    // Callers must express everything through the type.
    return SamplerMessageDescriptorGen4_5(mlen, rlen, type, sampler, bindingTableIndex);
}

unsigned int CGen4_5MessageDescriptorKernelLibrary::Sampler(unsigned int, unsigned int, bool,
                                                            G6HDL::EU_SAMPLER_SIMD_MODE,
                                                            G6HDL::EU_SAMPLER_MESSAGE_TYPE,
                                                            unsigned int, unsigned int) const
{
    // As in the Gen4_0 library, the G6HDL form of the sampler message does not exist here and
    // gives 0.
    return 0;
}

unsigned int CGen4_5MessageDescriptorKernelLibrary::UrbWrite(unsigned int mlen, unsigned int rlen,
                                                             unsigned int offset, bool eot,
                                                             bool b15, bool b14, bool b13,
                                                             EU_URB_SWIZZLE_CONTROL swizzle,
                                                             EU_URB_OPCODE opcode) const
{
    return UrbWriteMessageDescriptorGen4_5(mlen, rlen, offset, eot, b15, b14, b13, swizzle, opcode);
}

unsigned int CGen4_5MessageDescriptorKernelLibrary::FFSync(unsigned int, unsigned int, bool,
                                                           EU_URB_OPCODE) const
{
    return 0;
}

// Gen5_75 (core family 7).

unsigned int CGen5_75MessageDescriptorKernelLibrary::Mathbox(unsigned int mlen, unsigned int rlen,
                                                             EU_MATHBOX_FUNCTION function,
                                                             EU_MATHBOX_INTEGER_TYPE integerType,
                                                             EU_MATHBOX_PRECISION precision,
                                                             EU_MATHBOX_SATURATE_CONTROL saturate,
                                                             EU_MATHBOX_DATA_TYPE dataType) const
{
    // The function bits are the same as in the other libraries, but the lengths sit elsewhere, so
    // a descriptor must come from the library of the running core family.
    return MathboxMessageDescriptorGen5_75(mlen, rlen, function, integerType, precision, saturate,
                                           dataType);
}

unsigned int CGen5_75MessageDescriptorKernelLibrary::DataPortRead(
    unsigned int mlen, unsigned int rlen, bool, EU_DATA_PORT_READ_MESSAGE_TYPE type,
    unsigned int control, bool, DATA_PORT_TARGET_CACHE target, unsigned int bindingTableIndex) const
{
    // The two unnamed flags are ignored here too. Although this form has a header bit, the packing
    // sets it regardless of what the caller passes.
    return DataPortReadMessageDescriptorGen5_75(mlen, rlen, type, control, TargetCode(target),
                                                bindingTableIndex);
}

unsigned int CGen5_75MessageDescriptorKernelLibrary::DataPortWrite(
    unsigned int mlen, unsigned int rlen, bool, bool b15, bool eot,
    EU_DATA_PORT_WRITE_MESSAGE_TYPE type, unsigned int control,
    unsigned int bindingTableIndex) const
{
    // The unnamed flag is dropped and the header bit is always set, as with the reads; b15 and eot
    // are honoured.
    return DataPortWriteMessageDescriptorGen5_75(mlen, rlen, b15, eot, type, control,
                                                 bindingTableIndex);
}

unsigned int CGen5_75MessageDescriptorKernelLibrary::Sampler(unsigned int, unsigned int,
                                                             EU_SAMPLER_MESSAGE_TYPE,
                                                             EU_SAMPLER_RETURN_FORMAT, unsigned int,
                                                             unsigned int) const
{
    // The overload with a return format yields 0 for core family 7; the one with the G6HDL
    // enumerations below must be used instead.
    return 0;
}

unsigned int CGen5_75MessageDescriptorKernelLibrary::Sampler(
    unsigned int mlen, unsigned int rlen, bool header, G6HDL::EU_SAMPLER_SIMD_MODE simd,
    G6HDL::EU_SAMPLER_MESSAGE_TYPE type, unsigned int sampler, unsigned int bindingTableIndex) const
{
    // Here the header argument does count. Example: mlen 3, rlen 8, no header, simd 1, type 0,
    // sampler 2 and index 7 give 0x06810207.
    return G6HDL::SamplerMessageDescriptorGen5_75(mlen, rlen, header, simd, type, sampler,
                                                  bindingTableIndex);
}

unsigned int CGen5_75MessageDescriptorKernelLibrary::UrbWrite(unsigned int mlen, unsigned int rlen,
                                                              unsigned int offset, bool eot,
                                                              bool b15, bool b14, bool b13,
                                                              EU_URB_SWIZZLE_CONTROL swizzle,
                                                              EU_URB_OPCODE opcode) const
{
    // The only one of the three libraries whose URB write really encodes the opcode. With opcode
    // 0, mlen 5, rlen 0, offset 1, eot and b15 set and the rest 0, the result is 0x8A088010.
    return UrbWriteMessageDescriptorGen5_75(mlen, rlen, offset, eot, b15, b14, b13, swizzle,
                                            opcode);
}

unsigned int CGen5_75MessageDescriptorKernelLibrary::FFSync(unsigned int mlen, unsigned int rlen,
                                                            bool b13, EU_URB_OPCODE opcode) const
{
    // The flag is turned into exactly 1 or 0 because the packing takes a number and keeps only its
    // lowest bit. Core family 7 is the only one here that returns a sync descriptor.
    return FFSyncMessageDescriptorGen5_75(mlen, rlen, b13 ? 1u : 0u, opcode);
}
} // namespace GHAL3D
