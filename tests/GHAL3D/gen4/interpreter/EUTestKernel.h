// EUTestKernel.h: builds the hand-made instruction images of the interpreter tests through the
// driver's own Align1 and Align16 encoders, one instruction per call, and runs them.
//
//   CTestKernel k(7);
//   k.Op(EU_OPCODE_ADD, 8, R(2, F), R(3, F), Imm(1.5f));   // add (8) r2:f r3<8;8,1>:f 1.5:f
//   k.Last().SetConditionalModifier(EU_CONDITIONAL_MODIFIER_G);  // more fields, before the next
//   CEUInterpreter eu(7);
//   ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/isa/ExitCodeImm.h"
#include "support/eu/EUInterpreter.h"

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
    int V = -1, W = -1, H = -1; // Align1 region; -1 keeps the encoder's default
    bool Negate = false, Abs = false;
    G4HDL::EU_CHANNEL Swizzle[4] = {G4HDL::EU_CHANNEL_X, G4HDL::EU_CHANNEL_Y, G4HDL::EU_CHANNEL_Z,
                                    G4HDL::EU_CHANNEL_W};
    unsigned int WriteMask = 0xF;
    unsigned int DstStride = 1;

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

// Short names the interpreter tests share.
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

class CTestKernel
{
public:
    explicit CTestKernel(unsigned int family = 7) : m_Family(family)
    {
        const PLATFORM platform{10, 7, family};
        EXPECT_EQ(GHAL3D::CGen4EUInstructionEncoder_Align1::Create(platform, m_A1), 1u);
        EXPECT_EQ(GHAL3D::CGen4EUInstructionEncoder_Align16::Create(platform, m_A16), 1u);
        EXPECT_EQ(GHAL3D::CGen4MessageDescriptorKernelLibrary::Create(platform, m_Descriptors), 1u);
    }
    ~CTestKernel()
    {
        GHAL3D::CGen4EUInstructionEncoder::Delete(m_A1);
        GHAL3D::CGen4EUInstructionEncoder::Delete(m_A16);
        GHAL3D::CGen4MessageDescriptorKernelLibrary::Delete(m_Descriptors);
    }
    CTestKernel(const CTestKernel&) = delete;
    CTestKernel& operator=(const CTestKernel&) = delete;

    // An Align1 instruction of n channels; the encoder stays open for more fields until the
    // next instruction is started.
    GHAL3D::CGen4EUInstructionEncoder_Align1& Op(G4HDL::EU_OPCODE opcode, unsigned int n,
                                                 const Opnd& dst, const Opnd& s0,
                                                 const Opnd& s1 = Opnd())
    {
        Flush();
        m_A1->Init();
        m_A1->SetOpCode(opcode);
        m_A1->SetExecutionSize(n);
        SetDst1(dst);
        SetSrc1(0, s0);
        SetSrc1(1, s1);
        m_Open = m_A1->GetInstructionPointer();
        return *m_A1;
    }

    // An Align16 instruction: write mask from dst, swizzles from the sources.
    GHAL3D::CGen4EUInstructionEncoder_Align16& Op16(G4HDL::EU_OPCODE opcode, unsigned int n,
                                                    const Opnd& dst, const Opnd& s0,
                                                    const Opnd& s1 = Opnd())
    {
        Flush();
        m_A16->Init();
        m_A16->SetOpCode(opcode);
        m_A16->SetExecutionSize(n);
        if (dst.Indirect)
        {
            m_A16->SetIndirectDst(dst.File, dst.AddrSub, dst.AddrImm, dst.Type);
        }
        else
        {
            m_A16->SetDst(dst.File, dst.Reg, dst.Sub, dst.Type);
        }
        m_A16->SetDstWriteMask(dst.WriteMask & 1, dst.WriteMask & 2, dst.WriteMask & 4,
                               dst.WriteMask & 8);
        for (unsigned int i = 0; i < 2; ++i)
        {
            const Opnd& s = i == 0 ? s0 : s1;
            if (!s.Present)
            {
                continue;
            }
            if (s.File == G4HDL::EU_REGISTER_FILE_IMM)
            {
                m_A16->SetSrcImmediate(i, s.Value, s.Type);
                continue;
            }
            if (s.Indirect)
            {
                m_A16->SetIndirectSrc(i, s.File, s.AddrSub, s.AddrImm, s.Type);
            }
            else
            {
                m_A16->SetSrc(i, s.File, s.Reg, s.Sub, s.Type);
            }
            if (s.V >= 0)
            {
                m_A16->SetSrcRegion(i, unsigned(s.V));
            }
            m_A16->SetSrcSwizzle(i, s.Swizzle[0], s.Swizzle[1], s.Swizzle[2], s.Swizzle[3]);
            m_A16->SetSrcNegate(i, s.Negate);
            m_A16->SetSrcAbsolute(i, s.Abs);
        }
        m_Open = m_A16->GetInstructionPointer();
        return *m_A16;
    }

    // A flow-control instruction of n channels with its D3 (jump count and pop count),
    // operands the instruction pointer as the kernel library builds them.
    GHAL3D::CGen4EUInstructionEncoder_Align1& Flow(G4HDL::EU_OPCODE opcode, unsigned int n,
                                                   long jump = 0, unsigned int pop = 0)
    {
        GHAL3D::CGen4EUInstructionEncoder_Align1& e =
            Op(opcode, n, A(0xA0, G4HDL::EU_REGISTER_TYPE_D), A(0xA0, G4HDL::EU_REGISTER_TYPE_D),
               ImmD(int32_t(GHAL3D::SetExitCodeImm(jump, pop))));
        return e;
    }

    // A send of n channels from message register m with the descriptor; the shared function
    // goes where the family wants it.
    GHAL3D::CGen4EUInstructionEncoder_Align1& Send(unsigned int n, const Opnd& dst, unsigned int m,
                                                   unsigned int sharedFunction, uint32_t descriptor,
                                                   const Opnd& src0 = Null())
    {
        Flush();
        m_A1->InitSend();
        m_A1->SetExecutionSize(n);
        SetDst1(dst);
        if (src0.File == G4HDL::EU_REGISTER_FILE_GRF)
        {
            SetSrc1(0, src0);
        }
        else
        {
            m_A1->SetSendSrc0NoMove(0, src0.Type);
        }
        m_A1->SetMessageDstRegisterNumber(m);
        m_A1->SetSharedFunctionID(sharedFunction);
        m_A1->SetSrcImmediate(1, descriptor, G4HDL::EU_REGISTER_TYPE_UD);
        m_Open = m_A1->GetInstructionPointer();
        return *m_A1;
    }

    // The instruction being built.
    G4HDL::SEUInstruction& Last() { return *m_Open; }
    GHAL3D::CGen4MessageDescriptorKernelLibrary& Descriptors() { return *m_Descriptors; }
    // Index of the next instruction.
    unsigned int Count() { return unsigned(m_Code.size()) + (m_Open != nullptr ? 1 : 0); }
    // Jump units per instruction.
    long Unit() const { return m_Family == 7 ? 2 : 1; }

    const std::vector<G4HDL::SEUInstruction>& Code()
    {
        Flush();
        return m_Code;
    }
    // Loads the kernel and runs it.
    EURunResult Run(CEUInterpreter& eu, unsigned int steps = CEUInterpreter::kDefaultStepLimit)
    {
        if (!eu.Load(Code()))
        {
            return EU_RUN_ERROR;
        }
        return eu.Run(steps);
    }

private:
    void Flush()
    {
        if (m_Open != nullptr)
        {
            m_Code.push_back(*m_Open);
            m_Open = nullptr;
        }
    }
    void SetDst1(const Opnd& dst)
    {
        if (dst.Indirect)
        {
            m_A1->SetIndirectDst(dst.File, dst.AddrSub, dst.AddrImm, dst.Type);
        }
        else
        {
            m_A1->SetDst(dst.File, dst.Reg, dst.Sub, dst.Type);
        }
        if (dst.DstStride != 1)
        {
            m_A1->SetDstRegion(dst.DstStride);
        }
    }
    void SetSrc1(unsigned int i, const Opnd& s)
    {
        if (!s.Present)
        {
            return;
        }
        if (s.File == G4HDL::EU_REGISTER_FILE_IMM)
        {
            m_A1->SetSrcImmediate(i, s.Value, s.Type);
            return;
        }
        if (s.Indirect)
        {
            m_A1->SetIndirectSrc(i, s.File, s.AddrSub, s.AddrImm, s.Type);
            if (s.V >= 0)
            {
                m_A1->SetIndirectSrcRegion(i, unsigned(s.V), unsigned(s.W), unsigned(s.H));
            }
        }
        else
        {
            m_A1->SetSrc(i, s.File, s.Reg, s.Sub, s.Type);
            if (s.V >= 0)
            {
                m_A1->SetSrcRegion(i, unsigned(s.V), unsigned(s.W), unsigned(s.H));
            }
        }
        m_A1->SetSrcNegate(i, s.Negate);
        m_A1->SetSrcAbsolute(i, s.Abs);
    }

    unsigned int m_Family;
    GHAL3D::CGen4EUInstructionEncoder_Align1* m_A1 = nullptr;
    GHAL3D::CGen4EUInstructionEncoder_Align16* m_A16 = nullptr;
    GHAL3D::CGen4MessageDescriptorKernelLibrary* m_Descriptors = nullptr;
    G4HDL::SEUInstruction* m_Open = nullptr;
    std::vector<G4HDL::SEUInstruction> m_Code;
};

namespace eutest
{
// One row of a table-driven test: the kernel, the registers before and the check after.
struct SKernelCase
{
    const char* Name;
    std::function<void(CTestKernel&)> Build;
    std::function<void(CEUInterpreter&)> Setup;
    std::function<void(const CEUInterpreter&)> Check;
};

// Builds, sets up, runs to the end of the kernel and checks every row on the family.
template <size_t N> void RunKernelCases(unsigned int family, const SKernelCase (&cases)[N])
{
    for (const SKernelCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        CTestKernel k(family);
        c.Build(k);
        CEUInterpreter eu(family);
        c.Setup(eu);
        ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
        c.Check(eu);
    }
}
} // namespace eutest
} // namespace gfxtest
