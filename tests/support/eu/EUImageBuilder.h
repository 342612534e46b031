// EUImageBuilder.h: gfxtest::CEUImageBuilder, the one builder of hand-made native EU
// instruction images in the tests, with the operand descriptions it takes and two plain
// image makers (Instruction, Mov) and a URB pass-through kernel (UrbCopyKernel) for tests that only
// need a filler instruction.
//
// Every image is made by the driver's own encoders of the chosen core family (Align1 and
// Align16) and every send descriptor by its message-descriptor library, so an image is one
// the code generator could have produced. A field the encoders cannot produce (an execution
// size code of 7, a register number past the register file, a shared function the driver
// never names) is set on top of such an image through Last() or At(), never by building a
// whole image by hand.
//
//   CEUImageBuilder b(7);
//   b.Op(EU_OPCODE_ADD, 16, R(2, F), R(4, F), R(6, F))        // add (16) r2:f r4 r6
//       .SetCompressionControl(EU_COMPRESSION_CONTROL_COMPRESSED); // the encoder stays open
//   b.Op16(EU_OPCODE_MOV, 4, R(8, F).Mask(0x3), R(9, F).Swz(Y, Y, Z, W)); // mov.xy r8 r9.yyzw
//   b.Send(8, R(20, UD), 1, 2, b.Descriptors().Sampler(...));  // sampler send from m1
//   b.SendA0(8, R(20, UD), 1, 2);                               // descriptor in a0.0
//   b.Last().Set(EU_FIELD_EXECUTION_SIZE, 7);                   // a field no encoder writes
//   const std::vector<SEUInstruction>& code = b.Code();         // the images in order
//
// Operands: R (general register), M (message register), A (architecture register by its
// 8-bit number), Null, Ind (GRF through a0.n), Imm/ImmD/ImmUD (immediates); the modifiers
// Region, Neg, Absolute, Swz, Mask and Stride return changed copies. Sub-registers are given
// in elements of the operand's type, as the encoders take them.
//
// The builder keeps the instruction being built open in its encoder, so the encoder setters
// the caller chains onto Op, Op16, Flow, Send and SendA0 land in that instruction; it is
// copied into the code when the next one starts or the code is read. The scheduler tests
// (instruction information, descriptors, graphs, bundles, scheduled blocks) and the EU
// interpreter's kernels are made through it.
//
// Fields the scheduler looks at, and how to get them:
//   predicate, flag f0.1     .SetPredicateControl(...), .SetFlagRegisterNumber(1)
//   conditional modifier     .SetConditionalModifier(...)
//   compression              .SetCompressionControl(EU_COMPRESSION_CONTROL_COMPRESSED)
//   dependency bits 10/11    .SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCLR ...)
//   message-register step    M(reg | 0x80, type) as a 16-channel destination
//   end of thread            the eot argument of the descriptor library's builders (bit 31
//                            of the descriptor, which is instruction bit 127)
//   a0.0 descriptor          Op(EU_OPCODE_MOV, 1, A(0x10, UD), ImmUD(descriptor)), then SendA0
//   shared function 13..15   Send(..., 13, descriptor) on family 7 (the field takes 4 bits)
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"

namespace gfxtest
{
using G4HDL::EU_REGISTER_FILE;
using G4HDL::EU_REGISTER_TYPE;

// One operand: a register (direct or through a0), an architecture register or an immediate.
struct Opnd
{
    EU_REGISTER_FILE File = G4HDL::EU_REGISTER_FILE_ARF;
    unsigned int Reg = 0; // architecture register number for the architecture file
    unsigned int Sub = 0; // in elements of the type
    EU_REGISTER_TYPE Type = G4HDL::EU_REGISTER_TYPE_UD;
    bool Present = false;
    bool Indirect = false;
    unsigned int AddrSub = 0;
    int AddrImm = 0;
    uint32_t Value = 0;         // immediate bits
    int V = -1, W = -1, H = -1; // Align1 region (Align16: V only); -1 keeps the default
    bool Negate = false, Abs = false;
    G4HDL::EU_CHANNEL Swizzle[4] = {G4HDL::EU_CHANNEL_X, G4HDL::EU_CHANNEL_Y, G4HDL::EU_CHANNEL_Z,
                                    G4HDL::EU_CHANNEL_W};
    unsigned int WriteMask = 0xF; // Align16 destinations: bit 0 x .. bit 3 w
    unsigned int DstStride = 1;   // Align1 destinations

    Opnd Region(int v, int w, int h) const
    {
        Opnd o = *this;
        o.V = v;
        o.W = w;
        o.H = h;
        return o;
    }
    Opnd Neg() const
    {
        Opnd o = *this;
        o.Negate = true;
        return o;
    }
    Opnd Absolute() const
    {
        Opnd o = *this;
        o.Abs = true;
        return o;
    }
    Opnd Swz(G4HDL::EU_CHANNEL x, G4HDL::EU_CHANNEL y, G4HDL::EU_CHANNEL z,
             G4HDL::EU_CHANNEL w) const
    {
        Opnd o = *this;
        o.Swizzle[0] = x;
        o.Swizzle[1] = y;
        o.Swizzle[2] = z;
        o.Swizzle[3] = w;
        return o;
    }
    Opnd Mask(unsigned int mask) const
    {
        Opnd o = *this;
        o.WriteMask = mask;
        return o;
    }
    Opnd Stride(unsigned int h) const
    {
        Opnd o = *this;
        o.DstStride = h;
        return o;
    }
};

inline Opnd Reg(EU_REGISTER_FILE file, unsigned int reg, unsigned int sub, EU_REGISTER_TYPE type)
{
    Opnd o;
    o.File = file;
    o.Reg = reg;
    o.Sub = sub;
    o.Type = type;
    o.Present = true;
    return o;
}
inline Opnd R(unsigned int reg, EU_REGISTER_TYPE type, unsigned int sub = 0)
{
    return Reg(G4HDL::EU_REGISTER_FILE_GRF, reg, sub, type);
}
inline Opnd M(unsigned int reg, EU_REGISTER_TYPE type, unsigned int sub = 0)
{
    return Reg(G4HDL::EU_REGISTER_FILE_MRF, reg, sub, type);
}
inline Opnd A(unsigned int number, EU_REGISTER_TYPE type, unsigned int sub = 0)
{
    return Reg(G4HDL::EU_REGISTER_FILE_ARF, number, sub, type);
}
inline Opnd Null(EU_REGISTER_TYPE type = G4HDL::EU_REGISTER_TYPE_UD)
{
    return A(0, type);
}
// [a0.addrSub + imm] in the GRF.
inline Opnd Ind(unsigned int addrSub, int imm, EU_REGISTER_TYPE type)
{
    Opnd o = R(0, type);
    o.Indirect = true;
    o.AddrSub = addrSub;
    o.AddrImm = imm;
    return o;
}
inline Opnd Imm(uint32_t bits, EU_REGISTER_TYPE type)
{
    Opnd o;
    o.File = G4HDL::EU_REGISTER_FILE_IMM;
    o.Type = type;
    o.Value = bits;
    o.Present = true;
    return o;
}
inline Opnd Imm(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return Imm(bits, G4HDL::EU_REGISTER_TYPE_F);
}
inline Opnd ImmD(int32_t value)
{
    return Imm(uint32_t(value), G4HDL::EU_REGISTER_TYPE_D);
}
inline Opnd ImmUD(uint32_t value)
{
    return Imm(value, G4HDL::EU_REGISTER_TYPE_UD);
}

// Short names the builder's users share.
namespace eutest
{
constexpr EU_REGISTER_TYPE F = G4HDL::EU_REGISTER_TYPE_F;
constexpr EU_REGISTER_TYPE UD = G4HDL::EU_REGISTER_TYPE_UD;
constexpr EU_REGISTER_TYPE D = G4HDL::EU_REGISTER_TYPE_D;
constexpr EU_REGISTER_TYPE UW = G4HDL::EU_REGISTER_TYPE_UW;
constexpr EU_REGISTER_TYPE W = G4HDL::EU_REGISTER_TYPE_W;
constexpr EU_REGISTER_TYPE UB = G4HDL::EU_REGISTER_TYPE_UB;
constexpr EU_REGISTER_TYPE B = G4HDL::EU_REGISTER_TYPE_B;

template <class T> std::vector<T> V(std::initializer_list<T> values)
{
    return std::vector<T>(values);
}
// The instruction pointer as jumps name it.
inline Opnd Ip()
{
    return A(0xA0, D);
}
inline void NoMask(GHAL3D::CGen4EUInstructionEncoder& e)
{
    e.SetMaskControl(G4HDL::EU_MASK_CONTROL_NOMASK);
}
} // namespace eutest

class CEUImageBuilder
{
public:
    // The encoders and descriptor library of core family 3, 4, 6 or 7.
    explicit CEUImageBuilder(unsigned int family = 7);
    ~CEUImageBuilder();
    CEUImageBuilder(const CEUImageBuilder&) = delete;
    CEUImageBuilder& operator=(const CEUImageBuilder&) = delete;

    // An Align1 instruction of n channels; absent sources are left as Init leaves them.
    GHAL3D::CGen4EUInstructionEncoder_Align1& Op(G4HDL::EU_OPCODE opcode, unsigned int n,
                                                 const Opnd& dst, const Opnd& s0,
                                                 const Opnd& s1 = Opnd());
    // An Align16 instruction: write mask from dst, swizzles from the sources.
    GHAL3D::CGen4EUInstructionEncoder_Align16& Op16(G4HDL::EU_OPCODE opcode, unsigned int n,
                                                    const Opnd& dst, const Opnd& s0,
                                                    const Opnd& s1 = Opnd());
    // A flow-control instruction of n channels with its D3 (jump count and pop count),
    // operands the instruction pointer as the kernel library builds them.
    GHAL3D::CGen4EUInstructionEncoder_Align1& Flow(G4HDL::EU_OPCODE opcode, unsigned int n,
                                                   long jump = 0, unsigned int pop = 0);
    // A send of n channels from message register m with the immediate descriptor; the shared
    // function goes where the family wants it (instruction bits 95:92 on family 7, nowhere
    // but the descriptor on the others). Source 0 is the null register unless a GRF is given.
    GHAL3D::CGen4EUInstructionEncoder_Align1& Send(unsigned int n, const Opnd& dst, unsigned int m,
                                                   unsigned int sharedFunction, uint32_t descriptor,
                                                   const Opnd& src0 = Null());
    // The same send with its descriptor in the address register a0.0 (source 1) instead of an
    // immediate.
    GHAL3D::CGen4EUInstructionEncoder_Align1& SendA0(unsigned int n, const Opnd& dst,
                                                     unsigned int m, unsigned int sharedFunction,
                                                     const Opnd& src0 = Null());
    // Appends an image made elsewhere (Instruction, Mov) as it stands.
    void Append(const G4HDL::SEUInstruction& image);

    // The instruction being built; its fields can still be changed.
    G4HDL::SEUInstruction& Last() { return *m_Open; }
    // Instruction index of the code (the open instruction is closed first).
    G4HDL::SEUInstruction& At(unsigned int index);
    GHAL3D::CGen4MessageDescriptorKernelLibrary& Descriptors() { return *m_Descriptors; }
    unsigned int Family() const { return m_Family; }
    // Index of the next instruction.
    unsigned int Count() const { return unsigned(m_Code.size()) + (m_Open != nullptr ? 1 : 0); }
    // Jump units per instruction.
    long Unit() const { return m_Family == 7 ? 2 : 1; }
    // Every image in order, the open one closed.
    const std::vector<G4HDL::SEUInstruction>& Code();

private:
    void Flush();
    void SetDst1(const Opnd& dst);
    void SetSrc1(unsigned int i, const Opnd& s);
    void StartSend(unsigned int n, const Opnd& dst, unsigned int m, unsigned int sharedFunction,
                   const Opnd& src0);

    unsigned int m_Family;
    GHAL3D::CGen4EUInstructionEncoder_Align1* m_A1 = nullptr;
    GHAL3D::CGen4EUInstructionEncoder_Align16* m_A16 = nullptr;
    GHAL3D::CGen4MessageDescriptorKernelLibrary* m_Descriptors = nullptr;
    G4HDL::SEUInstruction* m_Open = nullptr;
    std::vector<G4HDL::SEUInstruction> m_Code;
};

// A one-channel Align1 instruction of the opcode: GRF destination r2 and source r3 of type f,
// source 1 an immediate of type d holding d3 (the jump field of a flow-control opcode).
G4HDL::SEUInstruction Instruction(unsigned int opcode, uint32_t d3 = 0);

// mov (8) r<dst>:f r<src><8;8,1>:f
G4HDL::SEUInstruction Mov(unsigned int dst = 2, unsigned int src = 3);

// A hand-made pass-through kernel of a URB-entry thread (core family 7): m2 a copy of r0 (the
// header with the entry's handle), m3 r<first>, m4 r<second>, then one URB write of the three
// at `offset` that ends the thread, with swizzle control `swizzle` (1: interleaved, the halves
// of each register for the two vertices of a vertex thread); with `ends` false the kernel
// stops before the write.
std::vector<G4HDL::SEUInstruction> UrbCopyKernel(unsigned int first, unsigned int second,
                                                 uint32_t offset = 0, bool ends = true,
                                                 unsigned int swizzle = 0);

// A hand-made constant-colour pixel kernel (core family 7) of six moves, the send at 0x60: the
// header (r0, r1) into m1-m2, the colour (red, green, blue, alpha) after it, and the
// render-target write through the binding-table index that ends the thread. Width 16 sends
// the colour replicated (one register, control 1), width 8 per channel (four registers,
// control 4). With `fromRegister` the colour is dwords 0-3 of that GRF instead of `colour`.
std::vector<G4HDL::SEUInstruction> ConstantColourKernel(unsigned int width,
                                                        unsigned int bindingTableIndex,
                                                        const float colour[4],
                                                        unsigned int fromRegister = 0);
// A hand-made pixel kernel (core family 7) of one render-target write that ends the thread,
// in the layouts the stand-in GPU's windower gives (GpuPixels.h): the header (r0, r1) into
// m1-m2, then in order the coverage register (a copy of GRF `coverageFrom`), the colour, the
// source depth (the constant `depth`, or a copy of the registers from `depthFrom`) and the
// destination depth (a copy of the registers from `destinationDepthFrom`), each only when
// asked for. Width 16 sends the colour replicated (one register, control 1) and depths of two
// registers; width 8 per channel (four registers, control 4) and depths of one register; a
// dual-source write (width 8) both colours of the low (control 2) or high (control 3) half. With
// `kill` the kernel first ANDs r0.0's low word, the kill mask, with `keep`.
struct RenderTargetWriteForm
{
    unsigned int width = 16;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool dualSource = false;
    bool highHalf = false;
    float second[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int coverageFrom = -1; // -1: no coverage register
    bool sourceDepth = false;
    float depth = 0.0f;
    int depthFrom = -1; // -1: the constant depth
    int destinationDepthFrom = -1; // -1: no destination depth
    bool kill = false;
    uint16_t keep = 0xFFFF;
    unsigned int bindingTableIndex = 0;
};
std::vector<G4HDL::SEUInstruction> RenderTargetWriteKernel(const RenderTargetWriteForm& form);
} // namespace gfxtest
