// CGen4PSALUInstructionFog.cpp: the Align1 EU code of the pixel fog opcodes (the linear,
// exponential and squared-exponential fog factors and the fog blend) and of the antialiasing
// alpha of lines.
//
// Sources: z is register source 0 at its component (the scalar region when it is a
// replicated scalar, else the default region); cK is element K of the fog-constants register
// (the last register source) read as a scalar: c0-c3 the fog colour, c4 and c5 the linear
// constants, c6 and c7 the exponential factors. Eight channels run uncompressed, sixteen as
// one compressed instruction; any other execution size is refused (2, nothing emitted). The
// exponential forms send the exponent to the math box through message register M0 (M0 and
// M0 + 1 for sixteen channels) on core families 3 to 7, and use the EU math instruction
// (opcode 56) with the exponent function on families 8 and 9.
#include "GHAL3D/gen4/lir/instructions/CGen4PSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PixelAlign1Emission.h"

#include "G4HDL/EUMessageTypes.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr EU_COMPRESSION_CONTROL kNone = EU_COMPRESSION_CONTROL_NONE;
constexpr EU_COMPRESSION_CONTROL kSecHalf = EU_COMPRESSION_CONTROL_SECHALF;
constexpr EU_COMPRESSION_CONTROL kCompr = EU_COMPRESSION_CONTROL_COMPRESSED;
constexpr EU_REGISTER_TYPE F = EU_REGISTER_TYPE_F;
constexpr EU_REGISTER_TYPE UD = EU_REGISTER_TYPE_UD;
constexpr EU_REGISTER_TYPE UW = EU_REGISTER_TYPE_UW;
constexpr EU_REGISTER_TYPE UB = EU_REGISTER_TYPE_UB;
constexpr unsigned int kNull = EU_ARCHITECTURE_REGISTER_TYPE_NULL;
constexpr unsigned int kAccumulator = EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR;
// The EU math instruction of the later families.
constexpr unsigned int kMathOpcode = 56;
constexpr uint32_t kOneFifteenth = 0x3D888889u;     // 1/15
constexpr uint32_t kOneTwoFiftyFifth = 0x3B808081u; // 1/255
constexpr uint32_t kClearBit26 = 0xFBFFFFFFu;

bool LaterFamily(unsigned int family)
{
    return family == 8 || family == 9;
}

bool ServesMathBox(unsigned int family)
{
    return family == 3 || family == 4 || family == 6 || family == 7;
}

// One fog conversion's instructions.
class CFogEmission : public CGen4PixelAlign1Emission
{
public:
    CFogEmission(const CGen4PSALUInstruction& in, CGen4CodeGeneratorContext& context)
        : CGen4PixelAlign1Emission(context), m_In(in)
    {
    }

    bool Ready(bool descriptors = false) const
    {
        const unsigned int n = m_In.GetExecutionSize();
        return CGen4PixelAlign1Emission::Ready(descriptors) && (n == 8 || n == 16);
    }
    unsigned int N() const { return m_In.GetExecutionSize(); }
    EU_COMPRESSION_CONTROL C() const { return N() == 16 ? kCompr : kNone; }
    CAlign1& Begin(EU_OPCODE opcode) { return CGen4PixelAlign1Emission::Begin(opcode, N(), C()); }

    // Register source i at its component.
    void Source(unsigned int slot, unsigned int i)
    {
        if (m_In.GetReplicateSourceScalar(i))
        {
            SrcScalar(slot, m_In.GetRegSource(i, 0), m_In.GetSourceComponent(i), F);
        }
        else
        {
            SrcGrf(slot, m_In.GetRegSource(i, 0), m_In.GetSourceComponent(i), F);
        }
    }
    // Element k of the fog-constants register, register source i.
    void Constant(unsigned int slot, unsigned int i, unsigned int k)
    {
        SrcScalar(slot, m_In.GetRegSource(i, 0), k, F);
    }
    unsigned int D0() const { return m_In.GetRegDestination(0, 0); }
    // Destination 0 as a source with the default region.
    void D0Source(unsigned int slot) { SrcGrf(slot, D0(), 0, F); }

    // The math-box sends of the exponent in M0 (and M0 + 1) into destination 0.
    RETVAL MathBoxSends(CGen4CodeGeneratorContext& context)
    {
        const uint32_t descriptor = context.MessageDescriptors()->Mathbox(
            1, 1, EU_MATHBOX_FUNCTION_EXP, static_cast<EU_MATHBOX_INTEGER_TYPE>(1),
            static_cast<EU_MATHBOX_PRECISION>(0), static_cast<EU_MATHBOX_SATURATE_CONTROL>(1),
            static_cast<EU_MATHBOX_DATA_TYPE>(0));
        const unsigned int m0 = m_In.GetRawMrfRegDestination(0);
        for (unsigned int h = 0; h < N() / 8 && Succeeded(); ++h)
        {
            CAlign1& e = BeginSend(8, h == 0 ? kNone : kSecHalf);
            e.SetMessageDstRegisterNumber(m0 + h);
            e.SetSharedFunctionID(1);
            DstGrf(m_In.GetRegDestination(0, h), F);
            SrcArf(0, kNull, F);
            SrcImmediate(1, descriptor, UD);
            Emit();
        }
        return Result();
    }

    // The math instruction of the later families: destination 0 = exp2(destination 0),
    // saturated.
    RETVAL Math()
    {
        CAlign1& e = Begin(static_cast<EU_OPCODE>(kMathOpcode));
        e.SetFunctionControl(EU_MATHBOX_FUNCTION_EXP);
        e.SetDstSaturate(true);
        DstGrf(D0(), F);
        D0Source(0);
        SrcArf(1, kNull, F);
        return Emit();
    }

private:
    const CGen4PSALUInstruction& m_In;
};
} // namespace

RETVAL CGen4PSALUInstruction::Convert_PIXELFOGLINEAR(CGen4CodeGeneratorContext& context) const
{
    CFogEmission e(*this, context);
    if (!e.Ready())
    {
        return 2;
    }
    e.Begin(EU_OPCODE_ADD);
    e.DstArf(kAccumulator, F);
    e.Constant(0, 1, 4);
    e.SrcImmediate(1, 0, F);
    e.Emit();
    CGen4EUInstructionEncoder_Align1& mac = e.Begin(EU_OPCODE_MAC);
    mac.SetDstSaturate(true);
    e.DstGrf(e.D0(), F);
    e.Source(0, 0);
    mac.SetSrcAbsolute(0, true);
    e.Constant(1, 1, 5);
    mac.SetSrcNegate(1, true);
    return e.Emit();
}

RETVAL CGen4PSALUInstruction::Convert_PIXELFOGEXP(CGen4CodeGeneratorContext& context) const
{
    const unsigned int family = context.Platform().CoreFamily;
    if (LaterFamily(family))
    {
        return Convert_Gen6PIXELFOGEXP(context, static_cast<GFXCORE_FAMILY>(family));
    }
    CFogEmission e(*this, context);
    if (!e.Ready(true) || !ServesMathBox(family))
    {
        return 2;
    }
    CGen4EUInstructionEncoder_Align1& mul = e.Begin(EU_OPCODE_MUL);
    e.DstMrf(GetRawMrfRegDestination(0), F);
    e.Source(0, 0);
    mul.SetSrcAbsolute(0, true);
    e.Constant(1, 1, 6);
    mul.SetSrcNegate(1, true);
    e.Emit();
    return e.MathBoxSends(context);
}

RETVAL CGen4PSALUInstruction::Convert_Gen6PIXELFOGEXP(CGen4CodeGeneratorContext& context,
                                                      GFXCORE_FAMILY) const
{
    CFogEmission e(*this, context);
    if (!e.Ready())
    {
        return 2;
    }
    CGen4EUInstructionEncoder_Align1& mul = e.Begin(EU_OPCODE_MUL);
    e.DstGrf(e.D0(), F);
    e.Source(0, 0);
    e.Constant(1, 1, 6);
    mul.SetSrcNegate(1, true);
    e.Emit();
    return e.Succeeded() ? e.Math() : e.Result();
}

RETVAL CGen4PSALUInstruction::Convert_PIXELFOGEXP2(CGen4CodeGeneratorContext& context) const
{
    const unsigned int family = context.Platform().CoreFamily;
    if (LaterFamily(family))
    {
        return Convert_Gen6PIXELFOGEXP2(context, static_cast<GFXCORE_FAMILY>(family));
    }
    CFogEmission e(*this, context);
    if (!e.Ready(true) || !ServesMathBox(family))
    {
        return 2;
    }
    CGen4EUInstructionEncoder_Align1& mul = e.Begin(EU_OPCODE_MUL);
    e.DstGrf(e.D0(), F);
    e.Source(0, 0);
    mul.SetSrcAbsolute(0, true);
    e.Constant(1, 1, 7);
    e.Emit();
    CGen4EUInstructionEncoder_Align1& square = e.Begin(EU_OPCODE_MUL);
    e.DstMrf(GetRawMrfRegDestination(0), F);
    e.D0Source(0);
    e.D0Source(1);
    square.SetSrcNegate(1, true);
    e.Emit();
    return e.MathBoxSends(context);
}

RETVAL CGen4PSALUInstruction::Convert_Gen6PIXELFOGEXP2(CGen4CodeGeneratorContext& context,
                                                       GFXCORE_FAMILY) const
{
    CFogEmission e(*this, context);
    if (!e.Ready())
    {
        return 2;
    }
    e.Begin(EU_OPCODE_MUL);
    e.DstGrf(e.D0(), F);
    e.Source(0, 0);
    e.Constant(1, 1, 7);
    e.Emit();
    CGen4EUInstructionEncoder_Align1& square = e.Begin(EU_OPCODE_MUL);
    e.DstGrf(e.D0(), F);
    e.D0Source(0);
    e.D0Source(1);
    square.SetSrcNegate(1, true);
    e.Emit();
    return e.Succeeded() ? e.Math() : e.Result();
}

RETVAL CGen4PSALUInstruction::Convert_APPLYFOG(CGen4CodeGeneratorContext& context) const
{
    CFogEmission e(*this, context);
    if (!e.Ready())
    {
        return 2;
    }
    const bool later = LaterFamily(context.Platform().CoreFamily);
    const unsigned int g = m_FogComponent;
    CGen4EUInstructionEncoder_Align1& mul = e.Begin(EU_OPCODE_MUL);
    if (later)
    {
        mul.SetAccWrControl(static_cast<G6HDL::EU_ACCWR_CONTROL>(1));
    }
    e.DstArf(kNull, F);
    e.Source(0, 0);
    e.Source(1, 1);
    e.Emit();
    CGen4EUInstructionEncoder_Align1& mac = e.Begin(EU_OPCODE_MAC);
    if (later)
    {
        mac.SetAccWrControl(static_cast<G6HDL::EU_ACCWR_CONTROL>(1));
    }
    e.DstArf(kNull, F);
    e.Constant(0, 2, g);
    mac.SetSrcNegate(0, true);
    e.Source(1, 1);
    e.Emit();
    auto add = [&](unsigned int n, EU_COMPRESSION_CONTROL c, bool mrf, unsigned int dst,
                   unsigned int accumulator)
    {
        e.CGen4PixelAlign1Emission::Begin(EU_OPCODE_ADD, n, c);
        if (mrf)
        {
            e.DstMrf(dst, F);
        }
        else
        {
            e.DstGrf(dst, F);
        }
        e.SrcArf(0, accumulator, F);
        e.Constant(1, 2, g);
        e.Emit();
    };
    const unsigned int m0 = GetRawMrfRegDestination(0);
    const unsigned int m1 = GetRawMrfRegDestination(1);
    if (GetNumRawMrfRegDestinations() == 0)
    {
        add(e.N(), e.C(), false, e.D0(), kAccumulator);
    }
    else if (e.N() == 16 && m1 == m0 + 1)
    {
        add(16, kCompr, true, m0, kAccumulator);
    }
    else
    {
        add(8, kNone, true, m0, kAccumulator);
        if (e.N() == 16)
        {
            add(8, kSecHalf, true, m1, kAccumulator + 1);
        }
    }
    return e.Result();
}

RETVAL CGen4PSALUInstruction::Convert_FANTIALIASALPHA(bool eightBit,
                                                      CGen4CodeGeneratorContext& context) const
{
    CFogEmission e(*this, context);
    for (unsigned int i = 0; i < GetNumRegSources(); ++i)
    {
        if (GetReplicateSourceScalar(i))
        {
            return 2;
        }
    }
    if (!e.Ready())
    {
        return 2;
    }
    const unsigned int n = e.N();
    const unsigned int s0 = GetRegSource(0, 0);
    const unsigned int s1 = GetRegSource(1, 0);
    const unsigned int d0 = GetRegDestination(0, 0);
    const unsigned int d1 = GetRegDestination(1, 0);
    auto scale = [&](uint32_t factor)
    {
        e.Begin(EU_OPCODE_MUL);
        e.DstGrf(d0, F);
        e.SrcGrf(0, d1, 0, UW);
        e.SrcImmediate(1, factor, F);
        e.Emit();
    };
    if (!eightBit)
    {
        // Two pixels a byte, low nibble first: each byte twice as a word, then the nibbles.
        e.CGen4PixelAlign1Emission::Begin(EU_OPCODE_MOV, n, kNone, true);
        e.DstGrf(d0, UW);
        e.SrcGrf(0, s0, 24, UB, 1, 2, 0);
        e.Emit();
        e.CGen4PixelAlign1Emission::Begin(EU_OPCODE_AND, 8, kNone, true);
        e.DstGrf(d1, UW);
        e.Encoder().SetDstRegion(2);
        e.SrcGrf(0, d0, 0, UW, 16, 8, 2);
        e.SrcImmediate(1, 15, UW);
        e.Emit();
        e.CGen4PixelAlign1Emission::Begin(EU_OPCODE_SHR, 8, kNone, true);
        e.DstGrf(d1, UW, 1);
        e.Encoder().SetDstRegion(2);
        e.SrcGrf(0, d0, 1, UW, 16, 8, 2);
        e.SrcImmediate(1, 4, UW);
        e.Emit();
        scale(kOneFifteenth);
    }
    else
    {
        e.CGen4PixelAlign1Emission::Begin(EU_OPCODE_MOV, n, kNone, true);
        e.DstGrf(d1, UW);
        e.SrcGrf(0, s0, 16, UB, 16, 16, 1);
        e.Emit();
        scale(kOneTwoFiftyFifth);
    }
    e.CGen4PixelAlign1Emission::Begin(EU_OPCODE_AND, 1, kNone, true);
    e.DstGrf(s1, UD, 6);
    e.SrcScalar(0, s1, 6, UD);
    e.SrcImmediate(1, kClearBit26, UD);
    return e.Emit();
}
} // namespace GHAL3D
