// Tests of the channel-serial sampler message conversion: the listings of the later form
// (moves, header, send of the right start and lengths) and of the first form's converters
// (payload slots, zero and immediate slots, the header source, the return format, the
// second-half compression, the already-placed operands), the response guard, and the answer 2
// with nothing emitted for refused opcodes, sizes, return types, contexts without encoder or
// descriptor library and families whose library lacks the message form.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"

using namespace GHAL3D;
using gfxtest::ConversionFixture;
using lirtest::Ins;
using lirtest::R;
using lirtest::Ref;

namespace
{
// A family-4 or family-7 context whose resources answer the binding-table entry 20 + r and
// the return type a test sets.
class CSampleContext : public gfxtest::CTestConversionContext
{
public:
    using gfxtest::CTestConversionContext::CTestConversionContext;
    unsigned int GetResourceBindingTableIndex(unsigned int r) const override { return 20 + r; }
    unsigned int GetResourceReturnType(unsigned int) const override { return returnType; }
    unsigned int returnType = 0;
};

struct SSampleFixture
{
    explicit SSampleFixture(unsigned int family)
        : f(family),
          context(f.wa.GlobalData(), gfxtest::KernelFamily(family), gfxtest::KernelCapsOf(family))
    {
        context.Acquire();
        EXPECT_EQ(context.Initialize(), 1u);
        context.SetStream(f.stream);
    }
    ~SSampleFixture() { context.SetStream(nullptr); }

    // The instruction of the description with its message at register m.
    Ref<CGen4LIRInstruction> Make(const Ins& d, unsigned int m = 3) const
    {
        Ref<CGen4LIRInstruction> in = f.Make(d, m);
        if (in.get() != nullptr)
        {
            in->SetMrfRegDestination(0, m);
        }
        return in;
    }
    static CGen4CSSampleInstruction& S(const Ref<CGen4LIRInstruction>& in)
    {
        return static_cast<CGen4CSSampleInstruction&>(*in);
    }
    RETVAL Convert(const Ref<CGen4LIRInstruction>& in)
    {
        f.Restart();
        context.SetStream(f.stream);
        return in->Convert(context);
    }
    std::string Gen4(unsigned int mlen, unsigned int rlen, unsigned int type, unsigned int format,
                     unsigned int sampler, unsigned int bti) const
    {
        return Hex(context.MessageDescriptors()->Sampler(
            mlen, rlen, static_cast<G4HDL::EU_SAMPLER_MESSAGE_TYPE>(type),
            static_cast<G4HDL::EU_SAMPLER_RETURN_FORMAT>(format), sampler, bti));
    }
    std::string Gen6(unsigned int mlen, unsigned int rlen, bool header, unsigned int simd,
                     unsigned int type, unsigned int sampler, unsigned int bti) const
    {
        return Hex(context.MessageDescriptors()->Sampler(
            mlen, rlen, header, static_cast<G6HDL::EU_SAMPLER_SIMD_MODE>(simd),
            static_cast<G6HDL::EU_SAMPLER_MESSAGE_TYPE>(type), sampler, bti));
    }
    static std::string Hex(uint32_t v)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%08X", v);
        return text;
    }

    ConversionFixture f;
    CSampleContext context;
};

Ins CS(unsigned int opcode, unsigned int executionSize)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_CS_SAMPLE, opcode, executionSize);
}
} // namespace

const char kHeader[] = "mov (8) m3.0<1>:ud r2.0<8;8,1>:ud { Align1, NoMask }";

std::string HeaderDword(const char* hex)
{
    return std::string("mov (1) m3.2<1>:d ") + hex + ":d { Align1, NoMask }";
}

TEST(CGen4CSSampleConvert, LaterFormListings)
{
    SSampleFixture s(7);
    const Ins two = CS(143, 16).Dst(R(40, 8)).Src(R(10, 2)).Src(R(12, 2)).Src(R(2));
    const std::vector<std::string> moves = {"mov (16) m4.0<1>:f r10.0<8;8,1>:f { Align1, Compr }",
                                            "mov (16) m6.0<1>:f r12.0<8;8,1>:f { Align1, Compr }"};
    {
        // No header: the message starts after its header register.
        Ref<CGen4LIRInstruction> in = s.Make(two);
        ASSERT_EQ(s.Convert(in), 1u);
        std::vector<std::string> expected = moves;
        expected.push_back("send (16) r40.0<1>:uw m4 null 0x02 " +
                           s.Gen6(4, 8, false, 2, 0, 0, 20) + " { Align1 }");
        EXPECT_EQ(s.f.Lines(), expected);
    }
    {
        // U offset 1, w off: the header first written, the response two registers shorter.
        Ref<CGen4LIRInstruction> in = s.Make(two);
        s.S(in).SetAddressOffsetImmediate(1, 0, 0);
        s.S(in).SetWriteMask(7);
        s.S(in).SetSamplerIndex(5);
        s.S(in).SetResourceIndex(2);
        ASSERT_EQ(s.Convert(in), 1u);
        std::vector<std::string> expected = moves;
        expected.push_back(kHeader);
        expected.push_back(HeaderDword("0x00008100"));
        expected.push_back("send (16) r40.0<1>:uw m3 null 0x02 " + s.Gen6(5, 6, true, 2, 0, 5, 22) +
                           " { Align1 }");
        EXPECT_EQ(s.f.Lines(), expected);
    }
    {
        // Eight channels, one register per channel, x and y only: the response keeps its four
        // registers; a U offset of 16 contributes nothing but still asks for the header.
        Ref<CGen4LIRInstruction> in = s.Make(CS(142, 8).Dst(R(40, 4)).Src(R(10)).Src(R(2)));
        s.S(in).SetWriteMask(3);
        ASSERT_EQ(s.Convert(in), 1u);
        EXPECT_EQ(s.f.Lines(),
                  (std::vector<std::string>{"mov (8) m4.0<1>:f r10.0<8;8,1>:f { Align1 }", kHeader,
                                            HeaderDword("0x0000C000"),
                                            "send (8) r40.0<1>:ud m3 null 0x02 " +
                                                s.Gen6(2, 4, true, 1, 0, 0, 20) + " { Align1 }"}));
        s.S(in).SetWriteMask(15);
        s.S(in).SetAddressOffsetImmediate(16, 0, 0);
        ASSERT_EQ(s.Convert(in), 1u);
        ASSERT_EQ(s.f.Lines().size(), 4u);
        EXPECT_EQ(s.f.Lines()[2], HeaderDword("0x00000000"));
    }
    {
        // An operand already in its message register gets no move; the next keeps its slot.
        Ref<CGen4LIRInstruction> in = s.Make(two);
        in->SetUseMrfAsRawSource(0, true);
        ASSERT_EQ(s.Convert(in), 1u);
        ASSERT_EQ(s.f.Lines().size(), 2u);
        EXPECT_EQ(s.f.Lines()[0], moves[1]);
    }
    {
        // Reference modifiers on the reference operand, address modifiers on the others;
        // a replicated scalar reads <0;1,0>.
        Ref<CGen4LIRInstruction> in = s.Make(CS(153, 8)
                                                 .Dst(R(40, 4))
                                                 .Src(R(10))
                                                 .Src(R(11))
                                                 .Src(R(12))
                                                 .Src(R(13))
                                                 .Src(R(20).Scalar(2))
                                                 .Src(R(2)));
        s.S(in).SetAddressNegate(true);
        s.S(in).SetReferenceAbsolute(true);
        ASSERT_EQ(s.Convert(in), 1u);
        const std::vector<std::string> lines = s.f.Lines();
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0], "mov (8) m4.0<1>:f -r10.0<8;8,1>:f { Align1 }");
        EXPECT_EQ(lines[4], "mov (8) m8.0<1>:f (abs)r20.2<0;1,0>:f { Align1 }");
        EXPECT_EQ(lines[5], "send (8) r40.0<1>:ud m4 null 0x02 " +
                                s.Gen6(5, 4, false, 1, 3, 0, 20) + " { Align1 }");
    }
}

TEST(CGen4CSSampleConvert, ResponseGuard)
{
    SSampleFixture s(7);
    s.f.wa.Set(16, 0x4);
    const char guard[] = "mov (8) null.0<1>:f r43.0<8;8,1>:f { Align1 }";
    Ref<CGen4LIRInstruction> in = s.Make(CS(142, 8).Dst(R(40, 4)).Src(R(10)).Src(R(2)));
    ASSERT_EQ(s.Convert(in), 1u);
    ASSERT_EQ(s.f.Lines().size(), 3u);
    EXPECT_EQ(s.f.Lines()[2], guard);
    // No channel written: no guard. Sixteen channels (two registers per channel): none.
    s.S(in).SetWriteMask(0);
    ASSERT_EQ(s.Convert(in), 1u);
    EXPECT_EQ(s.f.Lines().size(), 4u); // move, header, dword, send
    EXPECT_NE(s.f.Lines().back(), guard);
    Ref<CGen4LIRInstruction> wide = s.Make(CS(142, 16).Dst(R(40, 8)).Src(R(10, 2)).Src(R(2)));
    ASSERT_EQ(s.Convert(wide), 1u);
    EXPECT_EQ(s.f.Lines().size(), 2u);
    // Without the workaround bit: none.
    s.f.wa.Set(16, 0x4, false);
    s.S(in).SetWriteMask(15);
    ASSERT_EQ(s.Convert(in), 1u);
    EXPECT_EQ(s.f.Lines().size(), 2u);
}

TEST(CGen4CSSampleConvert, FirstFormListings)
{
    SSampleFixture s(4);
    {
        // One coordinate at eight channels: room for three, length 4; at sixteen, length 3.
        Ref<CGen4LIRInstruction> in = s.Make(CS(107, 8).Dst(R(40, 4)).Src(R(10)).Src(R(2)));
        ASSERT_EQ(s.Convert(in), 1u);
        EXPECT_EQ(s.f.Lines(),
                  (std::vector<std::string>{"mov (8) m4.0<1>:f r10.0<8;8,1>:f { Align1 }",
                                            "send (8) r40.0<1>:ud m3 r2.0<8;8,1>:ud " +
                                                s.Gen4(4, 4, 0, 0, 0, 20) + " { Align1 }"}));
        Ref<CGen4LIRInstruction> wide = s.Make(CS(107, 16).Dst(R(40, 8)).Src(R(10, 2)).Src(R(2)));
        ASSERT_EQ(s.Convert(wide), 1u);
        EXPECT_EQ(s.f.Lines(),
                  (std::vector<std::string>{"mov (16) m4.0<1>:f r10.0<8;8,1>:f { Align1, Compr }",
                                            "send (16) r40.0<1>:uw m3 r2.0<8;8,1>:uw " +
                                                s.Gen4(3, 8, 0, 0, 0, 20) + " { Align1 }"}));
    }
    {
        // Two coordinates and an immediate LOD: coordinates at 1 and 3, 0.0 at 5, the LOD at 7,
        // the header from register source 2.
        Ref<CGen4LIRInstruction> in =
            s.Make(CS(101, 8).Dst(R(40, 8)).Src(R(10)).Src(R(12)).Src(R(2)).Imm(2.0f));
        ASSERT_EQ(s.Convert(in), 1u);
        EXPECT_EQ(s.f.Lines(),
                  (std::vector<std::string>{"mov (8) m4.0<1>:f r10.0<8;8,1>:f { Align1 }",
                                            "mov (8) m6.0<1>:f r12.0<8;8,1>:f { Align1 }",
                                            "mov (8) m8.0<1>:f 0x00000000:f { Align1 }",
                                            "mov (8) m10.0<1>:f 0x40000000:f { Align1 }",
                                            "send (8) r40.0<1>:ud m3 r2.0<8;8,1>:ud " +
                                                s.Gen4(9, 8, 1, 0, 0, 20) + " { Align1 }"}));
    }
    {
        // A texel load: return type 3 gives format 2, with a header the send moves nothing.
        Ref<CGen4LIRInstruction> in =
            s.Make(CS(129, 8).Dst(R(40, 8)).Src(R(10)).Src(R(11)).Src(R(2)));
        s.context.returnType = 3;
        s.S(in).SetAddressOffsetImmediate(0, 0, 1);
        ASSERT_EQ(s.Convert(in), 1u);
        EXPECT_EQ(
            s.f.Lines(),
            (std::vector<std::string>{
                "mov (8) m4.0<1>:f r10.0<8;8,1>:f { Align1 }",
                "mov (8) m6.0<1>:f 0x00000000:f { Align1 }",
                "mov (8) m8.0<1>:f 0x00000000:f { Align1 }",
                "mov (8) m10.0<1>:f r11.0<8;8,1>:f { Align1 }", kHeader, HeaderDword("0x00000001"),
                "send (8) r40.0<1>:ud m3 null " + s.Gen4(9, 8, 3, 2, 0, 20) + " { Align1 }"}));
        s.context.returnType = 5;
        EXPECT_EQ(s.Convert(in), 2u);
        EXPECT_EQ(s.f.Count(), 0u);
        s.context.returnType = 0;
    }
    {
        // A second-half gradient sample: SecHalf on the payload and the send, not the header.
        Ins d = CS(113, 8).Dst(R(40, 4)).SecondHalf();
        for (unsigned int k = 0; k < 6; ++k)
        {
            d.Src(R(10 + k));
        }
        Ref<CGen4LIRInstruction> in = s.Make(d.Src(R(2)));
        s.S(in).SetWriteMask(1);
        ASSERT_EQ(s.Convert(in), 1u);
        const std::vector<std::string> lines = s.f.Lines();
        ASSERT_EQ(lines.size(), 9u);
        EXPECT_EQ(lines[0], "mov (8) m4.0<1>:f r10.0<8;8,1>:f { Align1, SecHalf }");
        EXPECT_EQ(lines[5], "mov (8) m9.0<1>:f r15.0<8;8,1>:f { Align1, SecHalf }");
        EXPECT_EQ(lines[6], kHeader);
        EXPECT_EQ(lines[7], HeaderDword("0x0000E000"));
        EXPECT_EQ(lines[8], "send (8) r40.0<1>:ud m3 null " + s.Gen4(7, 4, 2, 0, 0, 20) +
                                " { Align1, SecHalf }");
    }
}

TEST(CGen4CSSampleConvert, RefusalsEmitNothing)
{
    SSampleFixture later(7);
    SSampleFixture first(4);
    struct Case
    {
        SSampleFixture* s;
        Ins d;
    };
    const std::vector<Case> cases = {
        {&later, CS(142, 4).Dst(R(40, 4)).Src(R(10)).Src(R(2))},
        // The kill-pixel later form takes eight channels only.
        {&later, CS(149, 16).Dst(R(40, 10)).Src(R(10, 2)).Src(R(2))},
        // The first-generation form has no descriptor on family 7, the later none on family 4.
        {&later, CS(107, 8).Dst(R(40, 4)).Src(R(10)).Src(R(2))},
        {&first, CS(142, 8).Dst(R(40, 4)).Src(R(10)).Src(R(2))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.d.opcode);
        Ref<CGen4LIRInstruction> in = c.s->Make(c.d);
        ASSERT_NE(in.get(), nullptr);
        EXPECT_EQ(c.s->Convert(in), 2u);
        EXPECT_EQ(c.s->f.Count(), 0u);
    }
    // A context that never made its encoders or descriptor library.
    CSampleContext bare(later.f.wa.GlobalData(), gfxtest::KernelFamily(7),
                        gfxtest::KernelCapsOf(7));
    bare.Acquire();
    bare.SetStream(later.f.stream);
    Ref<CGen4LIRInstruction> in = later.Make(CS(142, 8).Dst(R(40, 4)).Src(R(10)).Src(R(2)));
    EXPECT_EQ(in->Convert(bare), 2u);
    EXPECT_EQ(later.f.Count(), 0u);
    bare.SetStream(nullptr);
}
