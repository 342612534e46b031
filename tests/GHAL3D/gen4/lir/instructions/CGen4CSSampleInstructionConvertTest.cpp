// Tests of the channel-serial sampler message conversion: the listings of the later form
// (moves, header, send of the right start and lengths) and of the first form's converters
// (payload slots, zero and immediate slots, the header source, the return format, the
// second-half compression, the already-placed operands), the response guard, and the answer 2
// with nothing emitted for refused opcodes, sizes, return types, contexts without encoder or
// descriptor library and families whose library lacks the message form.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRSamplerTexture.h"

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

// ----- What the conversions mean: each one run on the EU interpreter against the texture of
// lirtest::STestTexture, compared with the LIR evaluator's sampler message for the same
// instruction, registers and texture.
namespace
{
uint32_t FloatBits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// A 4 x 4 float texture of three levels: texel (x, y) of level l answers f = (x + 4 y + 16 l)
// / 64 and f + 1, f + 2, f + 3, chroma keyed where x + y is odd.
lirtest::STestTexture MeaningTexture()
{
    lirtest::STestTexture t;
    t.texture.Width = 4;
    t.texture.Height = 4;
    t.texture.Levels = 3;
    t.texture.Texel = [](uint32_t x, uint32_t y, uint32_t, uint32_t l) -> std::array<uint32_t, 5>
    {
        const float f = float(x + 4 * y + 16 * l) / 64.0f;
        return {FloatBits(f), FloatBits(f + 1), FloatBits(f + 2), FloatBits(f + 3), (x + y) & 1};
    };
    return t;
}

enum EInputs
{
    kFloats, // coordinates in (0, 1), the level registers 0, 0.7, 1.4, 2.1
    kInts,   // coordinates 0 to 4 (4 outside the texture), the level registers 0 to 2
};

struct SMeaningCase
{
    const char* what;
    unsigned int family;
    Ins d;
    // The payload slot (message register from the header's) of each register source but the
    // header, and the registers holding levels (LOD, bias, load level).
    std::vector<unsigned int> slots;
    std::vector<unsigned int> levels;
    EInputs inputs = kFloats;
    std::function<void(CGen4CSSampleInstruction&)> set = nullptr;
    uint32_t executionMask = 0xFFFF;
    // Destination registers the liveness leaves dead: pruned before the conversion, the
    // destination then renumbered from r40 on as the register allocator would.
    std::vector<unsigned int> dead = {};
    // Raw sources already in their message register.
    std::vector<unsigned int> placed = {};
};

uint32_t Input(const SMeaningCase& c, unsigned int reg, unsigned int lane)
{
    if (reg == 2)
    {
        return lane == 0 ? 7u : lane == 5 ? 0x55u : 0u; // the header: dword 2 left 0
    }
    const bool level = std::find(c.levels.begin(), c.levels.end(), reg) != c.levels.end();
    if (c.inputs == kInts)
    {
        return level ? (lane + reg) % 3 : (lane * 3 + reg) % 5;
    }
    if (level)
    {
        return FloatBits(0.7f * float((lane + reg) % 4));
    }
    return FloatBits(float((reg * 5 + lane * 3) % 16) / 16.0f + 1.0f / 64.0f);
}

uint32_t Mark(unsigned int reg, unsigned int lane)
{
    return 0xDD000000u + 8 * reg + lane;
}

constexpr unsigned int kFirstInput = 2;
constexpr unsigned int kLastInput = 24;
constexpr unsigned int kFirstOutput = 40;
constexpr unsigned int kOutputs = 10;

void Shape(const SMeaningCase& c, CGen4LIRInstruction& in)
{
    CGen4CSSampleInstruction& s = static_cast<CGen4CSSampleInstruction&>(in);
    if (c.set)
    {
        c.set(s);
    }
    for (unsigned int k : c.placed)
    {
        in.SetUseMrfAsRawSource(k, true);
    }
    if (c.dead.empty())
    {
        return;
    }
    tSTD::CBitSet<CAllocator> live, flags;
    ASSERT_TRUE(live.Create(256));
    for (unsigned int k = 0; k < in.GetDestinationRegSize(0); ++k)
    {
        live.Set(in.GetRegDestination(0, k));
    }
    for (unsigned int r : c.dead)
    {
        live.UnSet(r);
    }
    in.Prune(live, flags);
    for (unsigned int k = 0; k < in.GetDestinationRegSize(0); ++k)
    {
        in.SetRegDestination(0, k, kFirstOutput + k);
    }
}

void RunMeaning(const SMeaningCase& c)
{
    SCOPED_TRACE(c.what);
    const lirtest::STestTexture texture = MeaningTexture();
    // The conversion on the interpreter.
    SSampleFixture s(c.family);
    Ref<CGen4LIRInstruction> in = s.Make(c.d);
    ASSERT_NE(in.get(), nullptr);
    Shape(c, *in);
    ASSERT_EQ(s.Convert(in), 1u);
    gfxtest::CEUInterpreter eu(s.f.ListingFamily());
    eu.SetSampler(texture.Sampler());
    eu.SetDispatchMask(uint16_t(c.executionMask));
    for (unsigned int r = kFirstInput; r <= kLastInput; ++r)
    {
        for (unsigned int l = 0; l < 8; ++l)
        {
            eu.SetGRF<uint32_t>(r, l, {Input(c, r, l)});
        }
    }
    for (unsigned int r = kFirstOutput; r < kFirstOutput + kOutputs; ++r)
    {
        for (unsigned int l = 0; l < 8; ++l)
        {
            eu.SetGRF<uint32_t>(r, l, {Mark(r, l)});
        }
    }
    const unsigned int rpc = s.S(in).GetRegistersPerChannel();
    const unsigned int step = in->GetExecutionSize() == 16 && rpc == 2 ? 2 : 1;
    for (unsigned int k : c.placed)
    {
        // The allocator put the operand of the raw source there: its registers, as the move
        // would have.
        const unsigned int operand = k / step;
        for (unsigned int h = 0; h < step; ++h)
        {
            for (unsigned int l = 0; l < 8; ++l)
            {
                eu.SetMRF<uint32_t>(3 + c.slots[operand] + h, l,
                                    {Input(c, in->GetRegSource(operand, h), l)});
            }
        }
    }
    ASSERT_TRUE(s.f.Run(eu)) << ::testing::PrintToString(s.f.Lines());

    // The instruction on the LIR evaluator.
    lirtest::BuiltGraph b{c.d};
    ASSERT_EQ(b.result, 1u);
    Shape(c, *b.list[0]);
    lirtest::CLIREvaluator e(16);
    e.SetExecutionMask(c.executionMask);
    e.SetTextureFunction(texture.ForEvaluator());
    for (unsigned int r = kFirstInput; r <= kLastInput; ++r)
    {
        lirtest::CLIREvaluator::CRegister lanes{};
        for (unsigned int l = 0; l < 8; ++l)
        {
            lanes[l] = Input(c, r, l);
        }
        e.SetRegister(r, lanes);
    }
    for (unsigned int r = kFirstOutput; r < kFirstOutput + kOutputs; ++r)
    {
        lirtest::CLIREvaluator::CRegister lanes{};
        for (unsigned int l = 0; l < 8; ++l)
        {
            lanes[l] = Mark(r, l);
        }
        e.SetRegister(r, lanes);
    }
    ASSERT_TRUE(e.Run(*b.graph)) << e.Error();
    ASSERT_EQ(e.SampleCalls().size(), 1u);
    const lirtest::CLIREvaluator::SSampleCall& call = e.SampleCalls()[0];

    // The message carries each operand's values in its slot, for every channel that ran.
    ASSERT_EQ(eu.Messages().size(), 1u);
    const gfxtest::SEUMessage& m = eu.Messages()[0];
    EXPECT_EQ(m.Kind, gfxtest::EU_MESSAGE_SAMPLER);
    EXPECT_EQ(m.BindingTableIndex, 20u + s.S(in).GetResourceIndex());
    EXPECT_EQ(m.SamplerIndex, s.S(in).GetSamplerIndex());
    ASSERT_EQ(call.payload.size(), c.slots.size());
    const unsigned int first = m.Header ? 0 : 1;
    for (unsigned int i = 0; i < c.slots.size(); ++i)
    {
        for (unsigned int ch = 0; ch < call.executionSize; ++ch)
        {
            if (((call.channels >> ch) & 1) != 0)
            {
                const unsigned int r = c.slots[i] - first + (step == 2 ? ch / 8 : 0);
                EXPECT_EQ(m.Dword(r, ch % 8), call.payload[i][ch])
                    << "operand " << i << " channel " << ch;
            }
        }
    }
    // The texels reach the registers the evaluator writes, and no other.
    for (unsigned int r = kFirstOutput; r < kFirstOutput + kOutputs; ++r)
    {
        for (unsigned int l = 0; l < 8; ++l)
        {
            EXPECT_EQ(eu.GRF<uint32_t>(r, l), e.Lane(r, l)) << "r" << r << "." << l;
        }
    }
}

void Offsets(CGen4CSSampleInstruction& s, long u, long v, long r, uint32_t mask = 15)
{
    s.SetAddressOffsetImmediate(u, v, r);
    s.SetWriteMask(mask);
    s.SetResourceIndex(3);
    s.SetSamplerIndex(2);
}
} // namespace

TEST(CGen4CSSampleConvert, FirstFormsMeanWhatTheEvaluatorComputes)
{
    const std::vector<SMeaningCase> cases = {
        {"sample, SIMD8", 4, CS(108, 8).Dst(R(40, 4)).Src(R(10)).Src(R(11)).Src(R(2)), {1, 2}, {}},
        {"sample, SIMD16, offsets and w off",
         4,
         CS(108, 16).Dst(R(40, 8)).Src(R(10, 2)).Src(R(12, 2)).Src(R(2)),
         {1, 3},
         {},
         kFloats,
         [](CGen4CSSampleInstruction& s) { Offsets(s, 1, -1, 0, 7); }},
        {"sample with LOD, SIMD16",
         4,
         CS(116, 16).Dst(R(40, 8)).Src(R(10, 2)).Src(R(12, 2)).Src(R(14, 2)).Src(R(2)),
         {1, 3, 7},
         {14, 15}},
        {"sample with bias, SIMD8, some channels off",
         4,
         CS(111, 8).Dst(R(40, 8)).Src(R(10)).Src(R(11)).Src(R(12)).Src(R(2)),
         {1, 3, 7},
         {12},
         kFloats,
         nullptr,
         0x5A},
        {"comparison, SIMD16",
         4,
         CS(119, 16).Dst(R(40, 8)).Src(R(10, 2)).Src(R(12, 2)).Src(R(14, 2)).Src(R(2)),
         {1, 3, 7},
         {}},
        {"comparison with bias, second half",
         4,
         CS(122, 8).Dst(R(40, 4)).SecondHalf().Src(R(10)).Src(R(11)).Src(R(12)).Src(R(13)).Src(
             R(2)),
         {1, 2, 4, 5},
         {12},
         kFloats,
         nullptr,
         0x5A3C},
        {"gradients, second half, with offsets",
         4,
         CS(113, 8)
             .Dst(R(40, 4))
             .SecondHalf()
             .Src(R(10))
             .Src(R(11))
             .Src(R(12))
             .Src(R(13))
             .Src(R(14))
             .Src(R(15))
             .Src(R(2)),
         {1, 2, 3, 4, 5, 6},
         {},
         kFloats,
         [](CGen4CSSampleInstruction& s) { Offsets(s, 2, 1, 0); },
         0x3CFF},
        {"kill pixel", 4, CS(127, 8).Dst(R(40, 5)).Src(R(10)).Src(R(11)).Src(R(2)), {1, 2}, {}},
        {"texel load, SIMD16, U offset",
         4,
         CS(130, 16).Dst(R(40, 8)).Src(R(10, 2)).Src(R(12, 2)).Src(R(14, 2)).Src(R(2)),
         {1, 3, 7},
         {14, 15},
         kInts,
         [](CGen4CSSampleInstruction& s) { Offsets(s, 1, 0, 0); }},
        {"resource information",
         4,
         CS(139, 16).Dst(R(40, 8)).Src(R(10, 2)).Src(R(2)),
         {1},
         {},
         kInts},
        {"placed operand",
         4,
         CS(108, 8).Dst(R(40, 4)).Src(R(10)).Src(R(11)).Src(R(2)),
         {1, 2},
         {},
         kFloats,
         nullptr,
         0xFFFF,
         {},
         {1}},
    };
    for (const SMeaningCase& c : cases)
    {
        RunMeaning(c);
    }
}

TEST(CGen4CSSampleConvert, LaterFormsMeanWhatTheEvaluatorComputes)
{
    const std::vector<SMeaningCase> cases = {
        {"sample, SIMD16, no header",
         7,
         CS(143, 16).Dst(R(40, 8)).Src(R(10, 2)).Src(R(12, 2)).Src(R(2)),
         {1, 3},
         {}},
        {"sample, SIMD8, header for offsets and z off",
         7,
         CS(143, 8).Dst(R(40, 4)).Src(R(10)).Src(R(11)).Src(R(2)),
         {1, 2},
         {},
         kFloats,
         [](CGen4CSSampleInstruction& s) { Offsets(s, 0, 1, 0, 11); }},
        {"sample with LOD, SIMD8",
         7,
         CS(154, 8).Dst(R(40, 4)).Src(R(10)).Src(R(11)).Src(R(12)).Src(R(13)).Src(R(14)).Src(R(2)),
         {1, 2, 3, 4, 5},
         {14}},
        {"comparison with LOD, SIMD16",
         7,
         CS(156, 16)
             .Dst(R(40, 8))
             .Src(R(10, 2))
             .Src(R(12, 2))
             .Src(R(14, 2))
             .Src(R(16, 2))
             .Src(R(18, 2))
             .Src(R(20, 2))
             .Src(R(2)),
         {1, 3, 5, 7, 9, 11},
         {20, 21}},
        {"texel load, SIMD16, offsets",
         7,
         CS(140, 16).Dst(R(40, 8)).Src(R(10, 2)).Src(R(12, 2)).Src(R(14, 2)).Src(R(16, 2)).Src(
             R(2)),
         {1, 3, 5, 7},
         {16, 17},
         kInts,
         [](CGen4CSSampleInstruction& s) { Offsets(s, -1, 1, 0); }},
        {"kill pixel", 7, CS(150, 8).Dst(R(40, 5)).Src(R(10)).Src(R(11)).Src(R(2)), {1, 2}, {}},
        {"resource information", 7, CS(157, 8).Dst(R(40, 4)).Src(R(10)).Src(R(2)), {1}, {}, kInts},
        {"placed operand, SIMD16",
         7,
         CS(143, 16).Dst(R(40, 8)).Src(R(10, 2)).Src(R(12, 2)).Src(R(2)),
         {1, 3},
         {},
         kFloats,
         nullptr,
         0xF0F3,
         {},
         {2}},
    };
    for (const SMeaningCase& c : cases)
    {
        RunMeaning(c);
    }
}

TEST(CGen4CSSampleConvert, PrunedInstructionsAskForTheShorterResponse)
{
    const std::vector<SMeaningCase> cases = {
        // Two registers per channel: y's leave the destination, the response is six registers
        // long and z, w arrive in the registers the pruned destination names.
        {"first form, y dead",
         4,
         CS(108, 16).Dst(R(40, 8)).Src(R(10, 2)).Src(R(12, 2)).Src(R(2)),
         {1, 3},
         {},
         kFloats,
         nullptr,
         0xFFFF,
         {42, 43}},
        {"later form, x and z dead",
         7,
         CS(143, 16).Dst(R(40, 8)).Src(R(10, 2)).Src(R(12, 2)).Src(R(2)),
         {1, 3},
         {},
         kFloats,
         nullptr,
         0xFFFF,
         {40, 41, 44, 45}},
        // One register per channel: the mask narrows, z's register is left as it was.
        {"SIMD8, z dead",
         7,
         CS(143, 8).Dst(R(40, 4)).Src(R(10)).Src(R(11)).Src(R(2)),
         {1, 2},
         {},
         kFloats,
         nullptr,
         0xFFFF,
         {42}},
    };
    for (const SMeaningCase& c : cases)
    {
        RunMeaning(c);
    }
    // The pruned SIMD16 send asks for six registers.
    SSampleFixture s(7);
    Ref<CGen4LIRInstruction> in =
        s.Make(CS(143, 16).Dst(R(40, 8)).Src(R(10, 2)).Src(R(12, 2)).Src(R(2)));
    Shape(cases[0], *in);
    ASSERT_EQ(s.Convert(in), 1u);
    ASSERT_FALSE(s.f.Lines().empty());
    EXPECT_NE(s.f.Lines().back().find(s.Gen6(5, 6, true, 2, 0, 0, 20)), std::string::npos)
        << s.f.Lines().back();
}

TEST(CGen4CSSampleConvert, ConversionsStopAtTheFailingAppend)
{
    // Each form (header and response guard included) fails at every one of its appends: the
    // instructions before it stay, the failure's result comes back.
    struct SForm
    {
        unsigned int family;
        Ins d;
        bool offsets;
    };
    const SForm kForms[] = {
        {7, CS(143, 16).Dst(R(40, 8)).Src(R(10, 2)).Src(R(12, 2)).Src(R(2)), true},
        {4, CS(108, 8).Dst(R(40, 4)).Src(R(10)).Src(R(11)).Src(R(2)), true},
        {4,
         CS(113, 8)
             .Dst(R(40, 4))
             .Src(R(10))
             .Src(R(11))
             .Src(R(12))
             .Src(R(13))
             .Src(R(14))
             .Src(R(15))
             .Src(R(2)),
         false},
    };
    for (const SForm& form : kForms)
    {
        const auto make = [&](const SSampleFixture& s)
        {
            Ref<CGen4LIRInstruction> in = s.Make(form.d);
            if (form.offsets)
            {
                s.S(in).SetAddressOffsetImmediate(1, 0, 0);
            }
            return in;
        };
        unsigned int emitted = 0;
        {
            SSampleFixture s(form.family);
            s.f.wa.Set(16, 0x04);
            ASSERT_EQ(s.Convert(make(s)), 1u);
            emitted = s.f.Count();
        }
        ASSERT_GE(emitted, 4u);
        for (unsigned int k = 1; k <= emitted; ++k)
        {
            const std::string what =
                "opcode " + std::to_string(form.d.opcode) + " append " + std::to_string(k);
            bool failed = false;
            gfxtest::ForEachAllocationFailure(
                [&](gfxtest::AllocFailurePoint& p)
                {
                    SSampleFixture s(form.family);
                    s.f.wa.Set(16, 0x04);
                    s.f.Prefill(256 - (k - 1));
                    Ref<CGen4LIRInstruction> in = make(s);
                    p.Arm();
                    const RETVAL result = in->Convert(s.context);
                    if (p.Disarm())
                    {
                        failed = true;
                        EXPECT_EQ(result, 8u) << what;
                        EXPECT_EQ(s.f.Count(), 256u) << what;
                    }
                    else
                    {
                        EXPECT_EQ(result, 1u) << what;
                        EXPECT_EQ(s.f.Count(), 256 - (k - 1) + emitted) << what;
                    }
                });
            EXPECT_TRUE(failed) << what;
        }
    }
}

TEST(CGen4CSSampleConvert, WriteThroughOperandsAreNotMovedAgain)
{
    // The message-register allocation's write-through removes the raw sources it placed; the
    // set of placed sources keeps their old positions, which the operands are still asked by.
    SSampleFixture s(7);
    Ref<CGen4LIRInstruction> in =
        s.Make(CS(143, 16).Dst(R(40, 8)).Src(R(10, 2)).Src(R(12, 2)).Src(R(2)));
    s.S(in).SetAddressOffsetImmediate(1, 0, 0);
    for (unsigned int k = 0; k < 4; ++k)
    {
        in->SetUseMrfAsRawSource(k, true);
    }
    for (unsigned int k = 4; k-- > 0;)
    {
        in->RemoveRawSource(k);
    }
    ASSERT_EQ(in->GetNumRawSources(), 1u);
    ASSERT_EQ(s.Convert(in), 1u);
    EXPECT_EQ(s.f.Lines(),
              (std::vector<std::string>{kHeader, HeaderDword("0x00000100"),
                                        "send (16) r40.0<1>:uw m3 null 0x02 " +
                                            s.Gen6(5, 8, true, 2, 0, 0, 20) + " { Align1 }"}));
}
