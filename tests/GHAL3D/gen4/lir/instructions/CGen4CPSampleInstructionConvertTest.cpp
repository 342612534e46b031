// Tests of the channel-parallel sampler message conversion: the split coordinate move of a
// negated address, the header dword (bit 16 of a compare, the low four bits of each offset),
// placed operands, the later form's start without header, the merged load per family with
// its element additions, the return formats, the response guard, and the refusals that emit
// nothing.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"

using namespace GHAL3D;
using gfxtest::ConversionFixture;
using lirtest::Ins;
using lirtest::R;
using lirtest::Ref;

namespace
{
class CCPSampleContext : public gfxtest::CTestConversionContext
{
public:
    using gfxtest::CTestConversionContext::CTestConversionContext;
    unsigned int GetResourceBindingTableIndex(unsigned int r) const override { return 20 + r; }
    unsigned int GetResourceReturnType(unsigned int) const override { return returnType; }
    unsigned int returnType = 0;
};

struct SFixture
{
    explicit SFixture(unsigned int family)
        : f(family), context(f.wa.GlobalData(), gfxtest::KernelFamily(family),
                             gfxtest::KernelCapsOf(f.ListingFamily()))
    {
        context.Acquire();
        EXPECT_EQ(context.Initialize(), 1u);
        context.SetStream(f.stream);
    }
    ~SFixture() { context.SetStream(nullptr); }

    Ref<CGen4LIRInstruction> Make(const Ins& d, unsigned int m = 3) const
    {
        Ref<CGen4LIRInstruction> in = f.Make(d, m);
        if (in.get() != nullptr)
        {
            in->SetMrfRegDestination(0, m);
        }
        return in;
    }
    static CGen4CPSampleInstruction& S(const Ref<CGen4LIRInstruction>& in)
    {
        return static_cast<CGen4CPSampleInstruction&>(*in);
    }
    RETVAL Convert(const Ref<CGen4LIRInstruction>& in)
    {
        f.Restart();
        context.SetStream(f.stream);
        return in->Convert(context);
    }
    std::string Old(unsigned int mlen, unsigned int rlen, unsigned int type, unsigned int format,
                    unsigned int bti = 20) const
    {
        return Hex(context.MessageDescriptors()->Sampler(
            mlen, rlen, static_cast<G4HDL::EU_SAMPLER_MESSAGE_TYPE>(type),
            static_cast<G4HDL::EU_SAMPLER_RETURN_FORMAT>(format), 0, bti));
    }
    std::string New(unsigned int mlen, unsigned int rlen, bool header, unsigned int simd,
                    unsigned int type) const
    {
        return Hex(context.MessageDescriptors()->Sampler(
            mlen, rlen, header, static_cast<G6HDL::EU_SAMPLER_SIMD_MODE>(simd),
            static_cast<G6HDL::EU_SAMPLER_MESSAGE_TYPE>(type), 0, 20));
    }
    static std::string Hex(uint32_t v)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%08X", v);
        return text;
    }

    ConversionFixture f;
    CCPSampleContext context;
};

Ins CP(unsigned int opcode)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE, opcode, 4);
}
} // namespace

const char kHeaderMove[] = "mov (8) m3.0.xyzw:ud r2.0<4>.xyzw:ud { Align16, NoMask }";

std::string Dword(const char* hex)
{
    return std::string("mov (4) m3.0.z:ud ") + hex + ":ud { Align16, NoMask }";
}

TEST(CGen4CPSampleConvert, FirstFormListings)
{
    SFixture s(4);
    {
        // A negated address: xyz negated, the fourth component moved without modifiers.
        Ref<CGen4LIRInstruction> in = s.Make(CP(93).Dst(R(40)).Src(R(10)).Src(R(2)));
        s.S(in).SetAddressNegate(true);
        ASSERT_EQ(s.Convert(in), 1u);
        EXPECT_EQ(s.f.Lines(),
                  (std::vector<std::string>{
                      "mov (4) m4.0.xyz:ud -r10.0<4>.xyzw:ud { Align16 }",
                      "mov (4) m4.0.w:ud r10.0<4>.xyzw:ud { Align16 }", kHeaderMove,
                      "send (8) r40.0.xyzw:ud m3 null " + s.Old(2, 1, 1, 0) + " { Align16 }"}));
        // Only the absolute value: one move.
        s.S(in).SetAddressNegate(false);
        s.S(in).SetAddressAbsolute(true);
        ASSERT_EQ(s.Convert(in), 1u);
        ASSERT_EQ(s.f.Lines().size(), 3u);
        EXPECT_EQ(s.f.Lines()[0], "mov (4) m4.0.xyzw:ud (abs)r10.0<4>.xyzw:ud { Align16 }");
    }
    {
        // A compare writes dword 2 even without offsets.
        Ref<CGen4LIRInstruction> in = s.Make(CP(95).Dst(R(40)).Src(R(10)).Src(R(11)).Src(R(2)));
        ASSERT_EQ(s.Convert(in), 1u);
        EXPECT_EQ(
            s.f.Lines(),
            (std::vector<std::string>{
                "mov (4) m4.0.xyzw:ud r10.0<4>.xyzw:ud { Align16 }",
                "mov (4) m4.0.w:ud r11.0<4>.xyzw:ud { Align16 }", kHeaderMove, Dword("0x00010000"),
                "send (8) r40.0.xyzw:ud m3 null " + s.Old(2, 1, 0, 0) + " { Align16 }"}));
    }
    {
        // A texel load with offsets (1, -1, 0) and return type 4 (format 3); type 5 refused.
        Ref<CGen4LIRInstruction> in = s.Make(CP(92).Dst(R(40)).Src(R(10)).Src(R(2)));
        s.S(in).SetAddressOffsetImmediate(1, -1, 0);
        s.context.returnType = 4;
        ASSERT_EQ(s.Convert(in), 1u);
        const std::vector<std::string> lines = s.f.Lines();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[2], Dword("0x000001F0"));
        EXPECT_EQ(lines[3], "send (8) r40.0.xyzw:ud m3 null " + s.Old(2, 1, 3, 3) + " { Align16 }");
        s.context.returnType = 5;
        EXPECT_EQ(s.Convert(in), 2u);
        EXPECT_EQ(s.f.Count(), 0u);
        s.context.returnType = 0;
    }
    {
        // Gradients already in place: the coordinate, the header and the send, length 4.
        Ref<CGen4LIRInstruction> in =
            s.Make(CP(96).Dst(R(40)).Src(R(10)).Src(R(11)).Src(R(12)).Src(R(2)));
        in->SetUseMrfAsRawSource(1, true);
        in->SetUseMrfAsRawSource(2, true);
        ASSERT_EQ(s.Convert(in), 1u);
        const std::vector<std::string> lines = s.f.Lines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[2], "send (8) r40.0.xyzw:ud m3 null " + s.Old(4, 1, 2, 0) + " { Align16 }");
    }
    {
        // Resource information: the send's own move copies the header; the guard follows.
        s.f.wa.Set(16, 0x4);
        Ref<CGen4LIRInstruction> in = s.Make(CP(100).Dst(R(40)).Src(R(10)).Src(R(2)));
        ASSERT_EQ(s.Convert(in), 1u);
        EXPECT_EQ(s.f.Lines(),
                  (std::vector<std::string>{"mov (4) m4.0.xyzw:ud r10.0<4>.xyzw:ud { Align16 }",
                                            "send (8) r40.0.xyzw:ud m3 r2.0<4>.xyzw:ud " +
                                                s.Old(2, 1, 2, 2) + " { Align16 }",
                                            "mov (8) null.0:ud r40.0<4>.xyzw:ud { Align16 }"}));
        s.f.wa.Set(16, 0x4, false);
    }
}

TEST(CGen4CPSampleConvert, LaterFormAndMergedLoads)
{
    SFixture s(7);
    {
        // No offsets: the header is moved but the message starts after it.
        Ref<CGen4LIRInstruction> in = s.Make(CP(104).Dst(R(40)).Src(R(10)).Src(R(11)).Src(R(2)));
        ASSERT_EQ(s.Convert(in), 1u);
        EXPECT_EQ(s.f.Lines(), (std::vector<std::string>{
                                   "mov (4) m4.0.xyzw:ud r10.0<4>.xyzw:ud { Align16 }",
                                   "mov (4) m5.0.xyzw:ud r11.0<4>.xyzw:ud { Align16 }", kHeaderMove,
                                   "send (8) r40.0.xyzw:ud m4 null 0x02 " +
                                       s.New(2, 1, false, 0, 2) + " { Align16 }"}));
        s.S(in).SetAddressOffsetImmediate(0, 0, 2);
        ASSERT_EQ(s.Convert(in), 1u);
        const std::vector<std::string> lines = s.f.Lines();
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[3], Dword("0x00000002"));
        EXPECT_EQ(lines[4], "send (8) r40.0.xyzw:ud m3 null 0x02 " + s.New(3, 1, true, 0, 2) +
                                " { Align16 }");
    }
    const Ins merged = CP(102).Dst(R(40, 4)).Src(R(10)).Src(R(2)).Imm(0u).Imm(1u).Imm(2u).Imm(3u);
    {
        // Family 7: four additions, the header, a send of length 2 and response 4, no guard.
        s.f.wa.Set(16, 0x4);
        Ref<CGen4LIRInstruction> in = s.Make(merged);
        ASSERT_EQ(s.Convert(in), 1u);
        const std::vector<std::string> lines = s.f.Lines();
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[1], "add (4) m4.0.y:ud r10.0<4>.xyzw:ud 0x00000001:ud { Align16, NoMask }");
        EXPECT_EQ(lines[4], kHeaderMove);
        EXPECT_EQ(lines[5], "send (8) r40.0.xyzw:ud m3 null 0x02 " + s.New(2, 4, true, 1, 7) +
                                " { Align16 }");
        s.f.wa.Set(16, 0x4, false);
    }
    {
        // Family 6: four additions, two zero moves, the send's own header copy, length 4.
        SFixture six(6);
        six.f.wa.Set(16, 0x4);
        Ref<CGen4LIRInstruction> in = six.Make(merged);
        ASSERT_EQ(six.Convert(in), 1u);
        const std::vector<std::string> lines = six.f.Lines();
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[4], "mov (8) m5.0.xyzw:ud 0x00000000:ud { Align16, NoMask }");
        EXPECT_EQ(lines[6], "send (4) r40.0.xyzw:ud m3 r2.0<4>.xyzw:ud " + six.Old(4, 4, 3, 0) +
                                " { Align16 }");
        EXPECT_EQ(lines[7], "mov (8) null.0:ud r43.0<4>.xyzw:ud { Align16 }");
    }
    // Families without the merged load, or whose descriptor hook answers 0: 2, nothing.
    for (unsigned int family : {4u, 8u})
    {
        SFixture other(family);
        Ref<CGen4LIRInstruction> in = other.Make(merged);
        ASSERT_NE(in.get(), nullptr);
        EXPECT_EQ(other.Convert(in), 2u) << family;
        EXPECT_EQ(other.f.Count(), 0u);
    }
    // The first form on family 7 and the later form on family 4: 2, nothing.
    Ref<CGen4LIRInstruction> first = s.Make(CP(93).Dst(R(40)).Src(R(10)).Src(R(2)));
    EXPECT_EQ(s.Convert(first), 2u);
    EXPECT_EQ(s.f.Count(), 0u);
    SFixture four(4);
    Ref<CGen4LIRInstruction> later = four.Make(CP(104).Dst(R(40)).Src(R(10)).Src(R(11)).Src(R(2)));
    EXPECT_EQ(four.Convert(later), 2u);
    EXPECT_EQ(four.f.Count(), 0u);
}
