// CGen4MessageDescriptorKernelLibrary.h: GHAL3D::CGen4MessageDescriptorKernelLibrary, the
// per-generation builders of SEND message descriptors, and the hardware definitions' free
// functions that pack the same descriptors.
//
// A send's source 1 is an immediate 32-bit descriptor naming the message and response
// lengths and the operation asked of the function. Two layouts:
//   first generation (core families 3, 4, 6): 19:16 response length, 23:20 message length,
//     27:24 shared-function identifier, 31 end of thread;
//   core family 7: 19 header present, 24:20 response length, 28:25 message length, 31 end
//     of thread; the shared function goes into instruction bits 95:92 instead (the
//     encoder's SetSharedFunctionID).
// Shared functions: 1 math box, 2 sampler, 4 data-port read, 5 data-port write, 6 URB.
// Every argument is masked to its field's width (a message length of 16 packs as 0). A value
// outside a field's code table (a message type or target cache without a code) packs as 0.
#pragma once

#include <cstdint>

#include "G4HDL/EUMessageTypes.h"
#include "G4HDL/Platform.h"
#include "GHAL3D/allocator"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder.h"
#include "tSTD/CObject.h"

namespace G4HDL
{
// Packs the first-generation layout, so the shared function travels inside the result. For a
// message length of 2 and a response length of 1, the lengths give 0x00200000 and 0x00010000 and
// the math box identifier 1 gives 0x01000000, together 0x01210000 before the operation's own
// fields are added.
unsigned int
MathboxMessageDescriptor(unsigned int mlen, unsigned int rlen, EU_MATHBOX_FUNCTION function,
                         EU_MATHBOX_INTEGER_TYPE integerType, EU_MATHBOX_PRECISION precision,
                         EU_MATHBOX_SATURATE_CONTROL saturate, EU_MATHBOX_DATA_TYPE dataType);
// Takes the same arguments as the form above but packs for core family 7. Lengths 2 and 1 now land
// at bit 25 and bit 20, giving 0x04000000 and 0x00100000. The result does not name the math box,
// so the caller must also put shared function 1 into the instruction through the encoder.
unsigned int MathboxMessageDescriptorGen5_75(unsigned int mlen, unsigned int rlen,
                                             EU_MATHBOX_FUNCTION function,
                                             EU_MATHBOX_INTEGER_TYPE integerType,
                                             EU_MATHBOX_PRECISION precision,
                                             EU_MATHBOX_SATURATE_CONTROL saturate,
                                             EU_MATHBOX_DATA_TYPE dataType);

// The target cache is written as it stands (2 bits).
unsigned int DataPortReadMessageDescriptorGen4_0(unsigned int mlen, unsigned int rlen,
                                                 EU_DATA_PORT_READ_MESSAGE_TYPE type,
                                                 unsigned int control,
                                                 EU_DATA_PORT_READ_TARGET_CACHE target,
                                                 unsigned int bindingTableIndex);
// The parameter list matches the Gen4_0 and Gen5_75 forms exactly, so the compiler cannot catch a
// call to the wrong one; the choice has to follow the core family.
unsigned int DataPortReadMessageDescriptorGen4_5(unsigned int mlen, unsigned int rlen,
                                                 EU_DATA_PORT_READ_MESSAGE_TYPE type,
                                                 unsigned int control,
                                                 EU_DATA_PORT_READ_TARGET_CACHE target,
                                                 unsigned int bindingTableIndex);
// The response length has five bits here against four in the first generation: a response length
// of 16 survives in this form but packs as 0 in the two forms above. The message length stays at
// four bits in both layouts. There is no header argument, so a caller cannot choose bit 19.
unsigned int DataPortReadMessageDescriptorGen5_75(unsigned int mlen, unsigned int rlen,
                                                  EU_DATA_PORT_READ_MESSAGE_TYPE type,
                                                  unsigned int control,
                                                  EU_DATA_PORT_READ_TARGET_CACHE target,
                                                  unsigned int bindingTableIndex);

// The two bools stand side by side, and swapping them still compiles. Only eot asks for the end of
// the thread, which is bit 31 (0x80000000) in both layouts.
unsigned int DataPortWriteMessageDescriptorGen4_0(unsigned int mlen, unsigned int rlen, bool b15,
                                                  bool eot, EU_DATA_PORT_WRITE_MESSAGE_TYPE type,
                                                  unsigned int control,
                                                  unsigned int bindingTableIndex);
// Same parameters as the Gen4_0 form. Both belong to the first-generation layout, where the
// data-port write identifier 5 sits in bits 27:24 as 0x05000000.
unsigned int DataPortWriteMessageDescriptorGen4_5(unsigned int mlen, unsigned int rlen, bool b15,
                                                  bool eot, EU_DATA_PORT_WRITE_MESSAGE_TYPE type,
                                                  unsigned int control,
                                                  unsigned int bindingTableIndex);
// Bits 27:24 belong to the length fields in this layout, so identifier 5 must reach the
// instruction separately. A first-generation descriptor used here would have its function
// identifier read as part of the lengths.
unsigned int DataPortWriteMessageDescriptorGen5_75(unsigned int mlen, unsigned int rlen, bool b15,
                                                   bool eot, EU_DATA_PORT_WRITE_MESSAGE_TYPE type,
                                                   unsigned int control,
                                                   unsigned int bindingTableIndex);

// The one sampler form in this header that takes a return format. Its message type is the G4HDL
// enumeration, which is not the one the core-family-7 form uses.
unsigned int SamplerMessageDescriptorGen4_0(unsigned int mlen, unsigned int rlen,
                                            EU_SAMPLER_MESSAGE_TYPE type,
                                            EU_SAMPLER_RETURN_FORMAT format, unsigned int sampler,
                                            unsigned int bindingTableIndex);
// Has no return format parameter. The library's first-generation Sampler still asks its callers
// for a format, but this packer has no place to receive it.
unsigned int SamplerMessageDescriptorGen4_5(unsigned int mlen, unsigned int rlen,
                                            EU_SAMPLER_MESSAGE_TYPE type, unsigned int sampler,
                                            unsigned int bindingTableIndex);
// Takes its own message type and SIMD mode enumerations, so codes meant for the other sampler
// forms do not convert to it implicitly. The library's SamplerGen6 hook gives 0 in every class, so
// this descriptor is obtained by calling the function directly.
unsigned int SamplerMessageDescriptorGen6(unsigned int mlen, unsigned int rlen, bool header,
                                          EU_GEN6_SAMPLER_SIMD_MODE simd,
                                          EU_GEN6_SAMPLER_MESSAGE_TYPE type, unsigned int sampler,
                                          unsigned int bindingTableIndex);

// Four bools follow each other in the order eot, b15, b14, b13, and a misplaced one still
// compiles. As with the other arguments, an offset wider than its field loses its upper bits
// without any error.
unsigned int UrbWriteMessageDescriptorGen4_0(unsigned int mlen, unsigned int rlen,
                                             unsigned int offset, bool eot, bool b15, bool b14,
                                             bool b13, EU_URB_SWIZZLE_CONTROL swizzle,
                                             EU_URB_OPCODE opcode);
// Matches the Gen4_0 form argument for argument, so moving a call between the generations changes
// only the function name.
unsigned int UrbWriteMessageDescriptorGen4_5(unsigned int mlen, unsigned int rlen,
                                             unsigned int offset, bool eot, bool b15, bool b14,
                                             bool b13, EU_URB_SWIZZLE_CONTROL swizzle,
                                             EU_URB_OPCODE opcode);
// Same arguments again, packed for core family 7: eot stays at bit 31, but the lengths move up and
// URB function 6 has to be given to the encoder.
unsigned int UrbWriteMessageDescriptorGen5_75(unsigned int mlen, unsigned int rlen,
                                              unsigned int offset, bool eot, bool b15, bool b14,
                                              bool b13, EU_URB_SWIZZLE_CONTROL swizzle,
                                              EU_URB_OPCODE opcode);
// Bit 0 of b13 is used.
unsigned int FFSyncMessageDescriptorGen5_75(unsigned int mlen, unsigned int rlen, unsigned int b13,
                                            EU_URB_OPCODE opcode);

// Later-generation data-port forms: 7:0 binding-table index, 12:8 message control, the type
// code above it, 19 header (b19 for the render cache), 24:20 rlen, 28:25 mlen.
unsigned int DataPortDataCacheMessageDescriptorGen6_0(unsigned int mlen, unsigned int rlen,
                                                      EU_DATA_PORT_READ_MESSAGE_TYPE type,
                                                      unsigned int control,
                                                      unsigned int bindingTableIndex);
// Control has five bits, so 32 packs as 0. As an example, binding-table index 5, control 3 and
// both lengths 1 give 0x5, 0x300, 0x00100000 and 0x02000000, together 0x02100305 before the type
// code is added.
unsigned int DataPortSamplerCacheMessageDescriptorGen6_0(unsigned int mlen, unsigned int rlen,
                                                         EU_DATA_PORT_READ_MESSAGE_TYPE type,
                                                         unsigned int control,
                                                         unsigned int bindingTableIndex);
// The bools arrive in the order b19, b17, b31, which is not bit order, unlike the descending order
// of the URB forms. Passing true for b19 sets the header bit, 0x00080000, which the two other
// cache forms do not let a caller choose.
unsigned int DataPortRenderCacheReadMessageDescriptorGen6_0(unsigned int mlen, unsigned int rlen,
                                                            bool b19, bool b17, bool b31,
                                                            EU_DATA_PORT_READ_MESSAGE_TYPE type,
                                                            unsigned int control,
                                                            unsigned int bindingTableIndex);
// Differs from the read form only in its message type enumeration. The two enumerations do not
// convert to each other implicitly, so a read type passed here is rejected at compile time.
unsigned int DataPortRenderCacheWriteMessageDescriptorGen6_0(unsigned int mlen, unsigned int rlen,
                                                             bool b19, bool b17, bool b31,
                                                             EU_DATA_PORT_WRITE_MESSAGE_TYPE type,
                                                             unsigned int control,
                                                             unsigned int bindingTableIndex);
} // namespace G4HDL

namespace G6HDL
{
// Lives in G6HDL because its enumerations do: EU_SAMPLER_MESSAGE_TYPE exists in both namespaces as
// two separate types. Qualify the name wherever both namespaces are in use, as the class below
// does. Header and SIMD mode are explicit arguments here, and sampler function 2 is again left to
// the encoder.
unsigned int SamplerMessageDescriptorGen5_75(unsigned int mlen, unsigned int rlen, bool header,
                                             EU_SAMPLER_SIMD_MODE simd,
                                             EU_SAMPLER_MESSAGE_TYPE type, unsigned int sampler,
                                             unsigned int bindingTableIndex);
} // namespace G6HDL

namespace GHAL3D
{
// Lets kernel code ask for a descriptor without knowing the generation: Create picks the derived
// class once, and the virtual calls then pack for that hardware. The class declares no fields and
// its packing methods are const, so a call depends only on its arguments and the class chosen. An
// operation the family lacks is not reported as an error; it gives a descriptor of 0, so callers
// must choose the form that suits the platform.
class CGen4MessageDescriptorKernelLibrary : public tSTD::CObject<CAllocator>
{
public:
    // Family 3 gets Gen4_0, families 4 and 6 Gen4_5, family 7 Gen5_75; any other family
    // gives 2 and a failed allocation 8, with out null. On success out holds the caller's
    // reference and the result is Initialize's.
    static RETVAL Create(PLATFORM platform, CGen4MessageDescriptorKernelLibrary*& out);
    // Drops the caller's reference (destroying the library when none is left) and nulls p.
    static void Delete(CGen4MessageDescriptorKernelLibrary*& p);

    // Overrides a virtual destructor, so dropping the last reference through a base pointer
    // destroys the derived library. With no fields to release, the default body is enough.
    ~CGen4MessageDescriptorKernelLibrary() override = default;

    // The result is only the immediate operand of the send. On core family 7 the caller must also
    // set the shared function in the instruction, because the returned value no longer carries it;
    // this holds for the other operations as well.
    virtual unsigned int Mathbox(unsigned int mlen, unsigned int rlen,
                                 G4HDL::EU_MATHBOX_FUNCTION function,
                                 G4HDL::EU_MATHBOX_INTEGER_TYPE integerType,
                                 G4HDL::EU_MATHBOX_PRECISION precision,
                                 G4HDL::EU_MATHBOX_SATURATE_CONTROL saturate,
                                 G4HDL::EU_MATHBOX_DATA_TYPE dataType) const = 0;
    // The two bools are not used by any generation.
    virtual unsigned int DataPortRead(unsigned int mlen, unsigned int rlen, bool header,
                                      G4HDL::EU_DATA_PORT_READ_MESSAGE_TYPE type,
                                      unsigned int control, bool flag,
                                      DATA_PORT_TARGET_CACHE target,
                                      unsigned int bindingTableIndex) const = 0;
    // The first bool is not used.
    virtual unsigned int DataPortWrite(unsigned int mlen, unsigned int rlen, bool header, bool b15,
                                       bool eot, G4HDL::EU_DATA_PORT_WRITE_MESSAGE_TYPE type,
                                       unsigned int control,
                                       unsigned int bindingTableIndex) const = 0;
    // First-generation form; 0 on core family 7.
    virtual unsigned int Sampler(unsigned int mlen, unsigned int rlen,
                                 G4HDL::EU_SAMPLER_MESSAGE_TYPE type,
                                 G4HDL::EU_SAMPLER_RETURN_FORMAT format, unsigned int sampler,
                                 unsigned int bindingTableIndex) const = 0;
    // Core-family-7 form; 0 on the first-generation family.
    virtual unsigned int Sampler(unsigned int mlen, unsigned int rlen, bool header,
                                 G6HDL::EU_SAMPLER_SIMD_MODE simd,
                                 G6HDL::EU_SAMPLER_MESSAGE_TYPE type, unsigned int sampler,
                                 unsigned int bindingTableIndex) const = 0;
    // A later-generation hook: 0 in every class.
    virtual unsigned int SamplerGen6(unsigned int mlen, unsigned int rlen, bool header,
                                     G4HDL::EU_GEN6_SAMPLER_SIMD_MODE simd,
                                     G4HDL::EU_GEN6_SAMPLER_MESSAGE_TYPE type, unsigned int sampler,
                                     unsigned int bindingTableIndex) const;
    // Offset, swizzle and opcode go straight into the descriptor, and the four bools keep the
    // order of the free UrbWrite functions. Keep both orders alike, since the compiler accepts any
    // permutation of them.
    virtual unsigned int UrbWrite(unsigned int mlen, unsigned int rlen, unsigned int offset,
                                  bool eot, bool b15, bool b14, bool b13,
                                  G4HDL::EU_URB_SWIZZLE_CONTROL swizzle,
                                  G4HDL::EU_URB_OPCODE opcode) const = 0;
    // Core family 7 only; 0 on the first-generation family.
    virtual unsigned int FFSync(unsigned int mlen, unsigned int rlen, bool b13,
                                G4HDL::EU_URB_OPCODE opcode) const = 0;
    // Returns 1.
    virtual RETVAL Initialize();

protected:
    // Closes direct construction to outside code. The derived classes declare no constructor and
    // so have public implicit ones, which lets Create build them without being a friend.
    CGen4MessageDescriptorKernelLibrary() = default;
};

// The operations every generation's library implements.
#define GFX_MESSAGE_DESCRIPTOR_OVERRIDES                                                           \
    unsigned int Mathbox(                                                                          \
        unsigned int mlen, unsigned int rlen, G4HDL::EU_MATHBOX_FUNCTION function,                 \
        G4HDL::EU_MATHBOX_INTEGER_TYPE integerType, G4HDL::EU_MATHBOX_PRECISION precision,         \
        G4HDL::EU_MATHBOX_SATURATE_CONTROL saturate, G4HDL::EU_MATHBOX_DATA_TYPE dataType)         \
        const override;                                                                            \
    unsigned int DataPortRead(unsigned int mlen, unsigned int rlen, bool header,                   \
                              G4HDL::EU_DATA_PORT_READ_MESSAGE_TYPE type, unsigned int control,    \
                              bool flag, DATA_PORT_TARGET_CACHE target,                            \
                              unsigned int bindingTableIndex) const override;                      \
    unsigned int DataPortWrite(unsigned int mlen, unsigned int rlen, bool header, bool b15,        \
                               bool eot, G4HDL::EU_DATA_PORT_WRITE_MESSAGE_TYPE type,              \
                               unsigned int control, unsigned int bindingTableIndex)               \
        const override;                                                                            \
    unsigned int Sampler(unsigned int mlen, unsigned int rlen,                                     \
                         G4HDL::EU_SAMPLER_MESSAGE_TYPE type,                                      \
                         G4HDL::EU_SAMPLER_RETURN_FORMAT format, unsigned int sampler,             \
                         unsigned int bindingTableIndex) const override;                           \
    unsigned int Sampler(unsigned int mlen, unsigned int rlen, bool header,                        \
                         G6HDL::EU_SAMPLER_SIMD_MODE simd, G6HDL::EU_SAMPLER_MESSAGE_TYPE type,    \
                         unsigned int sampler, unsigned int bindingTableIndex) const override;     \
    unsigned int UrbWrite(unsigned int mlen, unsigned int rlen, unsigned int offset, bool eot,     \
                          bool b15, bool b14, bool b13, G4HDL::EU_URB_SWIZZLE_CONTROL swizzle,     \
                          G4HDL::EU_URB_OPCODE opcode) const override;                             \
    unsigned int FFSync(unsigned int mlen, unsigned int rlen, bool b13,                            \
                        G4HDL::EU_URB_OPCODE opcode) const override;

// The library for core family 3. It adds no state and takes Initialize and SamplerGen6 from the
// base, so it differs from its siblings only in the packing functions.
class CGen4_0MessageDescriptorKernelLibrary : public CGen4MessageDescriptorKernelLibrary
{
public:
    // Expands to the seven overrides that match the base's seven pure virtual methods. A new pure
    // virtual method in the base needs a line in the macro too, or all three classes stay abstract
    // and can no longer be created.
    GFX_MESSAGE_DESCRIPTOR_OVERRIDES
};

// The library for core families 4 and 6. It packs the same first-generation length and function
// fields as the Gen4_0 class, so the family-7 Sampler and FFSync give 0 here too.
class CGen4_5MessageDescriptorKernelLibrary : public CGen4MessageDescriptorKernelLibrary
{
public:
    // Both Sampler overloads come from the macro. Declaring just one in a derived class would hide
    // the other from callers that hold the derived type, besides leaving the class abstract.
    GFX_MESSAGE_DESCRIPTOR_OVERRIDES
};

// The library for core family 7, where FFSync and the Sampler with header and SIMD mode are the
// working forms and the first-generation Sampler gives 0.
class CGen5_75MessageDescriptorKernelLibrary : public CGen4MessageDescriptorKernelLibrary
{
public:
    // This is the macro's last use before it is undefined, so a class for another generation has
    // to be declared above that point. FFSync takes b13 as a bool here, while the free function
    // takes an unsigned int and uses bit 0; true converts to 1, so the two agree.
    GFX_MESSAGE_DESCRIPTOR_OVERRIDES
};

#undef GFX_MESSAGE_DESCRIPTOR_OVERRIDES
} // namespace GHAL3D
