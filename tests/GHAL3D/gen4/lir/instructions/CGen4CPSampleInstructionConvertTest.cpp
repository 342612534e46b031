// Tests of the channel-parallel sampler message conversion: the split coordinate move of a
// negated address, the header dword (bit 16 of a compare, the low four bits of each offset),
// placed operands, the later form's start without header, the merged load per family with
// its element additions, the return formats, the response guard, and the refusals that emit
// nothing.
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIREvaluator.h"

using namespace GHAL3D;
using gfxtest::ConversionFixture;
using lirtest::Ins;
using lirtest::R;
using lirtest::Ref;

namespace
{
// Converts channel-parallel sampler instructions and checks both the emitted text and its effect.
// SFixture joins a ConversionFixture with this context, whose resource answers are fixed or set by
// the test, and builds the descriptor values that the expected send lines contain. For the tests
// of meaning, RunBoth feeds one description and the same register contents to the EU interpreter
// and to the LIR evaluator, and the callers compare registers or message payloads. The stream
// belongs to the fixture side, so it is attached before a conversion and detached when SFixture
// ends. The remaining tests cover failing appends and operands that already sit in the message.
class CCPSampleContext : public gfxtest::CTestConversionContext
{
public:
    using gfxtest::CTestConversionContext::CTestConversionContext;
    // Resource 0 becomes table index 20, the index that Old uses by default and New has built in.
    unsigned int GetResourceBindingTableIndex(unsigned int r) const override { return 20 + r; }
    unsigned int GetResourceReturnType(unsigned int) const override { return returnType; }
    // Tests change this between conversions to choose the return format, and put it back to 0 when
    // later blocks share the context.
    unsigned int returnType = 0;
};

// Pairs the instruction-building fixture with a context of the given family, so that a test can
// make, adjust and convert an instruction and then read the lines from f.
struct SFixture
{
    // The context takes pointers and data from f, which is declared first and therefore
    // constructed first. The capabilities come from the listing family of f, which can be asked
    // for separately from the family itself.
    explicit SFixture(unsigned int family)
        : f(family), context(f.wa.GlobalData(), gfxtest::KernelFamily(family),
                             gfxtest::KernelCapsOf(f.ListingFamily()))
    {
        context.Acquire();
        // Initialize follows Acquire and must succeed, since the descriptor helpers and the
        // conversions below work through this context.
        EXPECT_EQ(context.Initialize(), 1u);
        context.SetStream(f.stream);
    }
    // Detaches the stream while both members are still alive; the context is destroyed before f,
    // in reverse order of declaration.
    ~SFixture() { context.SetStream(nullptr); }

    Ref<CGen4LIRInstruction> Make(const Ins& d, unsigned int m = 3) const
    {
        Ref<CGen4LIRInstruction> in = f.Make(d, m);
        if (in.get() != nullptr)
        {
            // Places the message at m3 unless told otherwise, which is why the listings have the
            // header in m3 and the first operand in m4.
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
        // Starts from an empty listing, so the lines read afterwards belong to this conversion
        // alone. The stream is attached again after the restart so that the context writes where
        // the fixture reads.
        f.Restart();
        context.SetStream(f.stream);
        return in->Convert(context);
    }
    // Gives the expected descriptor of the first form as listing text. The arguments are message
    // length, response length, message type and return format, in that order; the library packs
    // them, so the tests do not spell out the bits.
    std::string Old(unsigned int mlen, unsigned int rlen, unsigned int type, unsigned int format,
                    unsigned int bti = 20) const
    {
        return Hex(context.MessageDescriptors()->Sampler(
            mlen, rlen, static_cast<G4HDL::EU_SAMPLER_MESSAGE_TYPE>(type),
            static_cast<G4HDL::EU_SAMPLER_RETURN_FORMAT>(format), 0, bti));
    }
    // The counterpart for the later form, which takes a header flag and a SIMD mode in place of
    // the return format.
    std::string New(unsigned int mlen, unsigned int rlen, bool header, unsigned int simd,
                    unsigned int type) const
    {
        return Hex(context.MessageDescriptors()->Sampler(
            mlen, rlen, header, static_cast<G6HDL::EU_SAMPLER_SIMD_MODE>(simd),
            static_cast<G6HDL::EU_SAMPLER_MESSAGE_TYPE>(type), 0, 20));
    }
    // Pads to eight upper-case digits to match the listings exactly. The text needs 11 characters
    // with its terminator, so the buffer of 16 is enough.
    static std::string Hex(uint32_t v)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%08X", v);
        return text;
    }

    // Has to stay ahead of context, whose initialiser reads f.wa and f.ListingFamily().
    ConversionFixture f;
    CCPSampleContext context;
};

// Execution size 4 is why the operand moves in these listings read 'mov (4)', while the header
// move and the usual send have 8 channels.
Ins CP(unsigned int opcode)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE, opcode, 4);
}
} // namespace

// Matches instructions whose header operand is R(2) and whose message starts at m3. NoMask makes
// the copy independent of the enabled channels.
const char kHeaderMove[] = "mov (8) m3.0.xyzw:ud r2.0<4>.xyzw:ud { Align16, NoMask }";

// Component z of m3 is dword 2 of the header, and it is written after the header copy, which would
// otherwise overwrite it.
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
        // The modifier applies to x, y and z only, so the conversion needs two moves with
        // complementary masks to fill m4.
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
        // The same instruction is converted a second time, so the first conversion must not have
        // changed its operands.
        ASSERT_EQ(s.Convert(in), 1u);
        ASSERT_EQ(s.f.Lines().size(), 3u);
        EXPECT_EQ(s.f.Lines()[0], "mov (4) m4.0.xyzw:ud (abs)r10.0<4>.xyzw:ud { Align16 }");
    }
    {
        // A compare writes dword 2 even without offsets.
        Ref<CGen4LIRInstruction> in = s.Make(CP(95).Dst(R(40)).Src(R(10)).Src(R(11)).Src(R(2)));
        ASSERT_EQ(s.Convert(in), 1u);
        // The coordinate move fills the whole of m4 and the reference value then replaces w. In
        // the opposite order the coordinate's w would overwrite the reference.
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
        // The offsets take four bits apiece, x highest: 1 << 8, then -1 & 15 = 0xF shifted by 4,
        // then 0, which together give 0x1F0.
        EXPECT_EQ(lines[2], Dword("0x000001F0"));
        EXPECT_EQ(lines[3], "send (8) r40.0.xyzw:ud m3 null " + s.Old(2, 1, 3, 3) + " { Align16 }");
        // Only the return type changes, on an instruction that has just converted, so the refusal
        // is due to the type. The count shows that it comes before the first move.
        s.context.returnType = 5;
        EXPECT_EQ(s.Convert(in), 2u);
        EXPECT_EQ(s.f.Count(), 0u);
        s.context.returnType = 0;
    }
    {
        // Gradients already in place: the coordinate, the header and the send, length 4.
        Ref<CGen4LIRInstruction> in =
            s.Make(CP(96).Dst(R(40)).Src(R(10)).Src(R(11)).Src(R(12)).Src(R(2)));
        // Marks both gradients as already written to the message, so their moves drop out. The
        // length still counts them: header, coordinate and two gradients make 4.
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
        // The bit set above asks for the extra move at the end, which reads the response register
        // into null. It is cleared after this block so that it does not add a line to other
        // listings.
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
        // The operands keep their places in m4 and m5 whether or not the header is sent. Without
        // offsets the send starts at m4 with length 2 and its descriptor says that there is no
        // header.
        EXPECT_EQ(s.f.Lines(), (std::vector<std::string>{
                                   "mov (4) m4.0.xyzw:ud r10.0<4>.xyzw:ud { Align16 }",
                                   "mov (4) m5.0.xyzw:ud r11.0<4>.xyzw:ud { Align16 }", kHeaderMove,
                                   "send (8) r40.0.xyzw:ud m4 null 0x02 " +
                                       s.New(2, 1, false, 0, 2) + " { Align16 }"}));
        // A single non-zero offset brings the header back: dword 2 becomes 0x00000002, and the
        // send starts at m3 with length 3.
        s.S(in).SetAddressOffsetImmediate(0, 0, 2);
        ASSERT_EQ(s.Convert(in), 1u);
        const std::vector<std::string> lines = s.f.Lines();
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[3], Dword("0x00000002"));
        EXPECT_EQ(lines[4], "send (8) r40.0.xyzw:ud m3 null 0x02 " + s.New(3, 1, true, 0, 2) +
                                " { Align16 }");
    }
    // One message loads four elements, whose indices are the address plus the immediates 0 to 3,
    // and the response takes the four registers from r40 on.
    const Ins merged = CP(102).Dst(R(40, 4)).Src(R(10)).Src(R(2)).Imm(0u).Imm(1u).Imm(2u).Imm(3u);
    {
        // Family 7: four additions, the header, a send of length 2 and response 4, no guard.
        s.f.wa.Set(16, 0x4);
        Ref<CGen4LIRInstruction> in = s.Make(merged);
        ASSERT_EQ(s.Convert(in), 1u);
        const std::vector<std::string> lines = s.f.Lines();
        // Six lines are four additions, the header copy and the send. The additions fill x, y, z
        // and w of one message register, so lines[1] adds the second immediate into y.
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
        // Eight lines are four additions, two zero moves, the send and the guard. The length of 4
        // covers the header, the indices and the two zeroed registers.
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[4], "mov (8) m5.0.xyzw:ud 0x00000000:ud { Align16, NoMask }");
        EXPECT_EQ(lines[6], "send (4) r40.0.xyzw:ud m3 r2.0<4>.xyzw:ud " + six.Old(4, 4, 3, 0) +
                                " { Align16 }");
        // The guard reads r43, the last of the four response registers, not the first.
        EXPECT_EQ(lines[7], "mov (8) null.0:ud r43.0<4>.xyzw:ud { Align16 }");
    }
    // Families without the merged load, or whose descriptor hook answers 0: 2, nothing.
    for (unsigned int family : {4u, 8u})
    {
        SFixture other(family);
        Ref<CGen4LIRInstruction> in = other.Make(merged);
        // Building the instruction succeeds on these families; it is the conversion that refuses
        // it.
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

// ----- What the conversions mean: runs on the EU interpreter, two vertices (eight channels)
// at a time, against the LIR evaluator's buffer loads, merged loads, resource information and
// the operand values it records for the other messages.
namespace
{
// Keeps the exact bit pattern, because registers and payloads are compared as integers.
uint32_t FloatBits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// Eight channels carry two vertices, so an error that mixes the vertices becomes visible.
Ins CP8(unsigned int opcode)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE, opcode, 8);
}

// A buffer of six elements: element e holds 0x100 e + channel.
std::vector<uint32_t> Buffer()
{
    // Gives the evaluator the same contents that BufferTexture gives the interpreter. The value
    // names its origin: 0x203 is channel 3 of element 2.
    std::vector<uint32_t> dwords;
    for (uint32_t e = 0; e < 6; ++e)
    {
        for (uint32_t k = 0; k < 4; ++k)
        {
            dwords.push_back(0x100 * e + k);
        }
    }
    return dwords;
}

gfxtest::SEUTexture BufferTexture()
{
    gfxtest::SEUTexture t;
    t.Width = 6;
    t.Height = 0;
    // Must follow the same formula as Buffer, or the two runs would differ for reasons outside the
    // conversion.
    t.Texel = [](uint32_t x, uint32_t, uint32_t, uint32_t) -> std::array<uint32_t, 5> {
        return {0x100 * x, 0x100 * x + 1, 0x100 * x + 2, 0x100 * x + 3, 0};
    };
    return t;
}

gfxtest::CEUSamplerFunction Serve(const gfxtest::SEUTexture& t)
{
    // Captures the texture by value, so the function stays valid after the caller's object is
    // gone. It answers with this texture whatever the message asks for.
    return [t](const gfxtest::SEUMessage&, gfxtest::SEUTexture& out, std::string&)
    {
        out = t;
        return true;
    };
}

struct SCPRun
{
    const char* what;
    unsigned int family;
    Ins d;
    // Pairs of a register number and its eight lanes, loaded into both machines.
    std::vector<std::pair<unsigned int, std::vector<uint32_t>>> inputs;
    // Applied to the converted instruction and again to the evaluator's, which are separate
    // objects built from the same description. It stays empty when no extra setting is needed.
    std::function<void(CGen4CPSampleInstruction&)> set = nullptr;
};

// Gives each register and lane its own value, so an unwritten lane can be told apart and traced:
// r41 lane 2 holds 0xDD000000 + 330, that is 0xDD00014A.
uint32_t Mark(unsigned int reg, unsigned int lane)
{
    return 0xDD000000u + 8 * reg + lane;
}

// Converts and runs the case on the interpreter (registers r40-r43 marked first) and on the
// evaluator; hands both back for the checks.
void RunBoth(const SCPRun& c, const gfxtest::SEUTexture& texture, gfxtest::CEUInterpreter& eu,
             lirtest::CLIREvaluator& e, const std::function<void(lirtest::CLIREvaluator&)>& setUp)
{
    SFixture s(c.family);
    Ref<CGen4LIRInstruction> in = s.Make(c.d);
    // A fatal assertion leaves only this function, so the caller goes on to its own checks after a
    // failure here.
    ASSERT_NE(in.get(), nullptr);
    if (c.set)
    {
        c.set(s.S(in));
    }
    ASSERT_EQ(s.Convert(in), 1u);
    eu.SetSampler(Serve(texture));
    for (const auto& r : c.inputs)
    {
        eu.SetGRF<uint32_t>(r.first, 0, r.second);
    }
    // The marks go in before the run, so a register that the send should not touch must still hold
    // them afterwards.
    for (unsigned int r = 40; r < 44; ++r)
    {
        for (unsigned int l = 0; l < 8; ++l)
        {
            eu.SetGRF<uint32_t>(r, l, {Mark(r, l)});
        }
    }
    ASSERT_TRUE(s.f.Run(eu)) << ::testing::PrintToString(s.f.Lines());

    lirtest::BuiltGraph b{c.d};
    ASSERT_EQ(b.result, 1u);
    if (c.set)
    {
        c.set(*static_cast<CGen4CPSampleInstruction*>(b.list[0]));
    }
    // Lets the caller supply the buffer or the resource size before the evaluator runs.
    setUp(e);
    for (const auto& r : c.inputs)
    {
        lirtest::CLIREvaluator::CRegister lanes{};
        for (unsigned int l = 0; l < 8; ++l)
        {
            lanes[l] = r.second[l];
        }
        e.SetRegister(r.first, lanes);
    }
    // Uses the same marks as the interpreter, so registers that neither side writes compare equal.
    for (unsigned int r = 40; r < 44; ++r)
    {
        lirtest::CLIREvaluator::CRegister lanes{};
        for (unsigned int l = 0; l < 8; ++l)
        {
            lanes[l] = Mark(r, l);
        }
        e.SetRegister(r, lanes);
    }
    ASSERT_TRUE(e.Run(*b.graph)) << e.Error();
}

lirtest::Reg Repeat(unsigned int reg, unsigned int component)
{
    lirtest::Reg r = R(reg);
    // The multiplication by 0x55 copies a two-bit selector into the four positions: component 1
    // gives 0x55, which is yyyy.
    r.swizzle = component * 0x55;
    return r;
}
} // namespace

TEST(CGen4CPSampleConvert, LoadsAndResourceInformationMeanWhatTheEvaluatorComputes)
{
    // Both machines receive the same header contents through the inputs of a case.
    const std::vector<uint32_t> header = {7, 0, 0, 0, 0, 0x55, 0, 0};
    // Vertex 0 loads element 2, vertex 1 element 5; element 7 is past the buffer.
    const std::vector<SCPRun> cases = {
        {"texel load",
         4,
         CP8(92).Dst(R(40)).Src(R(10)).Src(R(2)),
         {{10, {2, 0, 0, 0, 5, 0, 0, 0}}, {2, header}}},
        {"texel load past the buffer",
         6,
         CP8(92).Dst(R(40)).Src(R(10)).Src(R(2)),
         {{10, {7, 0, 0, 0, 1, 0, 0, 0}}, {2, header}}},
        {"texel load, later form",
         7,
         CP8(103).Dst(R(40)).Src(R(10)).Src(R(2)),
         {{10, {3, 0, 0, 0, 0, 0, 0, 0}}, {2, header}}},
        {"merged load, family 6",
         6,
         CP8(102).Dst(R(40, 4)).Src(Repeat(10, 1)).Src(R(2)).Imm(0u).Imm(2u).Imm(3u).Imm(1u),
         {{10, {9, 1, 9, 9, 9, 2, 9, 9}}, {2, header}}},
        {"merged load, family 7",
         7,
         CP8(102).Dst(R(40, 4)).Src(Repeat(10, 0)).Src(R(2)).Imm(1u).Imm(0u).Imm(4u).Imm(2u),
         {{10, {0, 9, 9, 9, 1, 9, 9, 9}}, {2, header}}},
    };
    // In the family 6 merged case the address comes from y, so vertex 0 starts at 1 and vertex 1
    // at 2. With the immediates 0, 2, 3, 1 they load elements 1, 3, 4, 2 and 2, 4, 5, 3. The 9s
    // around the addresses would lead past the six elements if a wrong component were read.
    for (const SCPRun& c : cases)
    {
        SCOPED_TRACE(c.what);
        gfxtest::CEUInterpreter eu(c.family == 8 ? 7 : c.family);
        lirtest::CLIREvaluator e(8);
        RunBoth(c, BufferTexture(), eu, e,
                [](lirtest::CLIREvaluator& ev) { ev.SetBuffer(0, Buffer()); });
        // Checks the four registers for the single loads as well; there r41 to r43 must still
        // carry their marks.
        for (unsigned int r = 40; r < 44; ++r)
        {
            for (unsigned int l = 0; l < 8; ++l)
            {
                EXPECT_EQ(eu.GRF<uint32_t>(r, l), e.Lane(r, l)) << "r" << r << "." << l;
            }
        }
    }

    // Resource information: unsigned integers, and floats for the first form's return format
    // 0 on family 3; the level is each vertex's w.
    const SCPRun sizes[] = {
        {"unsigned sizes",
         4,
         CP8(100).Dst(R(40)).Src(R(10)).Src(R(2)),
         {{10, {0, 0, 0, 1, 0, 0, 0, 3}}, {2, header}}},
        {"float sizes",
         3,
         CP8(99).Dst(R(40)).Src(R(10)).Src(R(2)),
         {{10, {0, 0, 0, 2, 0, 0, 0, 0}}, {2, header}}},
    };
    // The two vertices ask for different levels, 1 and 3 in the first case and 2 and 0 in the
    // second, so their sizes must be worked out separately.
    for (const SCPRun& c : sizes)
    {
        SCOPED_TRACE(c.what);
        gfxtest::SEUTexture t;
        t.Width = 16;
        t.Height = 4;
        t.Depth = 0;
        t.Levels = 5;
        gfxtest::CEUInterpreter eu(c.family);
        lirtest::CLIREvaluator e(8);
        RunBoth(c, t, eu, e,
                [](lirtest::CLIREvaluator& ev) {
                    ev.SetResourceSize(0, {16, 4, 0, 5});
                });
        const lirtest::CLIREvaluator::CRegister lanes = e.Lanes(40);
        EXPECT_EQ(eu.GRF<uint32_t>(40, 0, 8), std::vector<uint32_t>(lanes.begin(), lanes.end()));
        // Guards against an empty agreement: if neither side had written r40, both would hold the
        // marks and the comparison above would pass.
        EXPECT_NE(lanes[0], Mark(40, 0));
        // The response is one register long, so the next one must be untouched.
        EXPECT_EQ(eu.GRF<uint32_t>(41, 0), Mark(41, 0));
    }
}

TEST(CGen4CPSampleConvert, SampleMessagesCarryTheOperandsTheEvaluatorRecords)
{
    const std::vector<uint32_t> header = {7, 0, 0, 0, 0, 0x55, 0, 0};
    // Listed per vertex as x, y, z and level. The levels 0.0 and 1.2 differ so that the two
    // vertices sample different levels.
    const std::vector<uint32_t> coordinate = {FloatBits(0.3f), FloatBits(0.6f), 0, FloatBits(0.0f),
                                              FloatBits(0.9f), FloatBits(0.1f), 0, FloatBits(1.2f)};
    const std::vector<uint32_t> second = {FloatBits(0.25f), FloatBits(0.5f),  FloatBits(0.75f),
                                          FloatBits(1.5f),  FloatBits(-1.0f), FloatBits(2.0f),
                                          FloatBits(3.0f),  FloatBits(0.125f)};
    // Small distinct integers are enough here, because the operand is only carried through and
    // compared bit for bit.
    const std::vector<uint32_t> third = {1, 2, 3, 4, 5, 6, 7, 8};
    // The evaluator's operand i in channel c: the payload dword it must travel to.
    struct SPlace
    {
        unsigned int operand;
        // Returns false for a channel that does not travel in this place, and the check then skips
        // it. Otherwise it fills in the payload register and dword, counted from the start of the
        // message sent.
        std::function<bool(unsigned int c, unsigned int& reg, unsigned int& dword)> where;
    };
    // For operands copied whole: channel c stays dword c of the given payload register.
    const auto same = [](unsigned int slot)
    {
        return [slot](unsigned int c, unsigned int& reg, unsigned int& dword)
        {
            reg = slot;
            dword = c;
            return true;
        };
    };
    // The SIMD8 form: component k of vertex v fills every lane 4 v .. 4 v + 3 of register
    // 1 + k; channel 4 v + k is checked in lane 4 v + (k + lane) % 4.
    const auto simd8 = [](unsigned int lane)
    {
        // With lane 3, channel 6 is component 2 of vertex 1. It is looked up in register 3 at
        // dword 4 + (2 + 3) % 4 = 5. Passing lanes 0 to 3 covers the four copies of a component.
        return [lane](unsigned int c, unsigned int& reg, unsigned int& dword)
        {
            reg = 1 + c % 4;
            dword = (c & ~3u) + (c % 4 + lane) % 4;
            return true;
        };
    };
    struct SCase
    {
        SCPRun run;
        std::vector<SPlace> places;
        bool header; // whether the payload starts with the header
    };
    // The comparison splits one payload register between two operands: x, y and z come from the
    // coordinate, w from the reference. In the SIMD8 form the reference has register 5 to itself,
    // after the header and four coordinate registers. The later form without offsets counts from
    // 0, since no header is sent.
    const std::vector<SCase> cases = {
        {{"sample with LOD",
          4,
          CP8(93).Dst(R(40)).Src(R(10)).Src(R(2)),
          {{10, coordinate}, {2, header}}},
         {{0, same(1)}},
         true},
        {{"comparison",
          4,
          CP8(95).Dst(R(40)).Src(R(10)).Src(R(11)).Src(R(2)),
          {{10, coordinate}, {11, second}, {2, header}}},
         {{0,
           [](unsigned int c, unsigned int& reg, unsigned int& dword)
           {
               reg = 1;
               dword = c;
               return c % 4 != 3;
           }},
          {1,
           [](unsigned int c, unsigned int& reg, unsigned int& dword)
           {
               reg = 1;
               dword = c;
               return c % 4 == 3;
           }}},
         true},
        {{"gradients",
          6,
          CP8(96).Dst(R(40)).Src(R(10)).Src(R(11)).Src(R(12)).Src(R(2)),
          {{10, coordinate}, {11, second}, {12, third}, {2, header}}},
         {{0, same(1)}, {1, same(2)}, {2, same(3)}},
         true},
        {{"SIMD8 comparison",
          4,
          CP8(98).Dst(R(40, 4)).Src(R(10)).Src(R(11)).Src(R(2)),
          {{10, coordinate}, {11, second}, {2, header}}},
         {{0, simd8(0)}, {0, simd8(1)}, {0, simd8(2)}, {0, simd8(3)}, {1, same(5)}},
         true},
        // x selected by the fourth (then the second) component, the first selecting another.
        {{"SIMD8 comparison, wzyx",
          4,
          CP8(98).Dst(R(40, 4)).Src(R(10).Swizzle("wzyx")).Src(R(11)).Src(R(2)),
          {{10, coordinate}, {11, second}, {2, header}}},
         {{0, simd8(0)}, {0, simd8(1)}, {0, simd8(2)}, {0, simd8(3)}},
         true},
        {{"SIMD8 comparison, yxzw",
          4,
          CP8(98).Dst(R(40, 4)).Src(R(10).Swizzle("yxzw")).Src(R(11)).Src(R(2)),
          {{10, coordinate}, {11, second}, {2, header}}},
         {{0, simd8(0)}, {0, simd8(1)}, {0, simd8(2)}, {0, simd8(3)}},
         true},
        {{"sample with LOD, later form",
          7,
          CP8(104).Dst(R(40)).Src(R(10)).Src(R(11)).Src(R(2)),
          {{10, coordinate}, {11, second}, {2, header}}},
         {{0, same(0)}, {1, same(1)}},
         false},
        {{"sample with LOD, later form, offsets",
          7,
          CP8(104).Dst(R(40)).Src(R(10)).Src(R(11)).Src(R(2)),
          {{10, coordinate}, {11, second}, {2, header}},
          [](CGen4CPSampleInstruction& s) { s.SetAddressOffsetImmediate(1, 0, 0); }},
         {{0, same(1)}, {1, same(2)}},
         true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.run.what);
        gfxtest::SEUTexture t;
        t.Width = 4;
        t.Height = 4;
        t.Levels = 3;
        t.Texel = [](uint32_t x, uint32_t y, uint32_t, uint32_t l) -> std::array<uint32_t, 5>
        {
            // The texel value spells out level, row and column, so a wrong coordinate or level can
            // be read from the result.
            const uint32_t v = 0x100 * l + 0x10 * y + x;
            return {v, v + 1, v + 2, v + 3, 0};
        };
        gfxtest::CEUInterpreter eu(c.run.family);
        lirtest::CLIREvaluator e(8);
        RunBoth(c.run, t, eu, e, [](lirtest::CLIREvaluator&) {});
        // The payload checks look at one message, so the conversion must have sent exactly one.
        ASSERT_EQ(eu.Messages().size(), 1u);
        const gfxtest::SEUMessage& m = eu.Messages()[0];
        EXPECT_EQ(m.Header, c.header);
        // Opcode 98 is the SIMD8 comparison; the other opcodes in the table use mode 0.
        EXPECT_EQ(m.SimdMode, c.run.d.opcode == 98 ? 1u : 0u);
        ASSERT_EQ(e.CPSampleMessages().size(), 1u);
        const auto& sources = e.CPSampleMessages()[0].sources;
        for (const SPlace& p : c.places)
        {
            // Keeps the indexing below within what the evaluator recorded.
            ASSERT_LT(p.operand, sources.size());
            for (unsigned int ch = 0; ch < 8; ++ch)
            {
                unsigned int reg = 0;
                unsigned int dword = 0;
                if (p.where(ch, reg, dword))
                {
                    EXPECT_EQ(m.Dword(reg, dword), sources[p.operand][ch])
                        << "operand " << p.operand << " channel " << ch;
                }
            }
        }
        // The returned data is checked for one form, following the sampler's arithmetic: 0.3 * 4
        // and 0.6 * 4 truncate to 1 and 2 at level 0, and 0.9 * 2 and 0.1 * 2 to 1 and 0 at level
        // 1.
        if (c.run.d.opcode == 93)
        {
            // Vertex 0 at level 0: texel (1, 2); vertex 1 at level 1 (2 x 2): texel (1, 0).
            EXPECT_EQ(eu.GRF<uint32_t>(40, 0, 8),
                      (std::vector<uint32_t>{0x21, 0x22, 0x23, 0x24, 0x101, 0x102, 0x103, 0x104}));
        }
    }
}

TEST(CGen4CPSampleConvert, MergedLoadInAGeometryContext)
{
    // Register r of the geometry context is half a GRF: the element index in raw register 11
    // is read from the upper half of r5, the header from r1 and the response lands from r20
    // on, as GetPhysicalRegister names them.
    ConversionFixture f(7, gfxtest::ConversionStage::Geometry);
    // The message register is halved too: MrfDst(4) puts the header in m2 and the indices in m3.
    ASSERT_EQ(f.Convert(Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE, 102, 4)
                            .Dst(R(40, 4))
                            .Src(Repeat(11, 0))
                            .Src(R(2))
                            .Imm(0u)
                            .Imm(1u)
                            .Imm(2u)
                            .Imm(3u)
                            .MrfDst(4)),
              1u);
    const std::vector<std::string> lines = f.Lines();
    ASSERT_EQ(lines.size(), 6u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("m3.0.x:ud r5.4<4>.xxxx:ud"), std::string::npos) << lines[0];
    EXPECT_NE(lines[4].find("m2.0.xyzw:ud r1.0<4>.xyzw:ud"), std::string::npos) << lines[4];
    EXPECT_NE(lines[5].find("send (8) r20.0"), std::string::npos) << lines[5];

    gfxtest::CEUInterpreter eu(7);
    eu.SetSampler(Serve(BufferTexture()));
    // The index 2 sits in dword 4, the start of the upper half. The 9s in the lower half would
    // give an element past the buffer if the half were ignored.
    eu.SetGRF<uint32_t>(5, 0, {9, 9, 9, 9, 2, 9, 9, 9});
    ASSERT_TRUE(f.Run(eu)) << ::testing::PrintToString(lines);
    ASSERT_EQ(eu.Messages().size(), 1u);
    EXPECT_EQ(eu.Messages()[0].Dword(1, 0), 2u);
    // The last index is the address 2 plus the fourth immediate 3.
    EXPECT_EQ(eu.Messages()[0].Dword(1, 3), 5u);
    // Response register c, dword k: channel c of element 2 + k.
    for (unsigned int c = 0; c < 4; ++c)
    {
        for (unsigned int k = 0; k < 4; ++k)
        {
            // The response is transposed: the register selects the channel and the dword the
            // element, so r21 dword 3 holds 0x501.
            EXPECT_EQ(eu.GRF<uint32_t>(20 + c, k), 0x100 * (2 + k) + c) << c << "." << k;
        }
    }
}

TEST(CGen4CPSampleConvert, ConversionsStopAtTheFailingAppend)
{
    struct SForm
    {
        unsigned int family;
        Ins d;
    };
    const SForm kForms[] = {
        {6, CP8(102).Dst(R(40, 4)).Src(Repeat(10, 0)).Src(R(2)).Imm(0u).Imm(1u).Imm(2u).Imm(3u)},
        {4, CP8(95).Dst(R(40)).Src(R(10)).Src(R(11)).Src(R(2))},
        {7, CP8(104).Dst(R(40)).Src(R(10)).Src(R(11)).Src(R(2))},
    };
    for (const SForm& form : kForms)
    {
        unsigned int emitted = 0;
        {
            // A first run without injected failures finds out how many instructions the form
            // emits, so the loop can aim at each append in turn.
            SFixture s(form.family);
            // Switches the response guard on, so that the emitted sequence includes it where the
            // form has one.
            s.f.wa.Set(16, 0x04);
            ASSERT_EQ(s.Convert(s.Make(form.d)), 1u);
            emitted = s.f.Count();
        }
        ASSERT_GE(emitted, 3u);
        for (unsigned int k = 1; k <= emitted; ++k)
        {
            const std::string what =
                "opcode " + std::to_string(form.d.opcode) + " append " + std::to_string(k);
            bool failed = false;
            gfxtest::ForEachAllocationFailure(
                [&](gfxtest::AllocFailurePoint& p)
                {
                    // A fresh fixture per pass keeps a stream left half filled by a failure from
                    // affecting the next one.
                    SFixture s(form.family);
                    s.f.wa.Set(16, 0x04);
                    // Leaves room for k - 1 instructions below 256, so append k is the one that
                    // needs new memory. For k = 3 the stream starts at 254, two appends fit and
                    // the third has to grow it.
                    s.f.Prefill(256 - (k - 1));
                    Ref<CGen4LIRInstruction> in = s.Make(form.d);
                    p.Arm();
                    // Calls the instruction directly, because SFixture::Convert would restart the
                    // stream and lose the prefill.
                    const RETVAL result = in->Convert(s.context);
                    if (p.Disarm())
                    {
                        failed = true;
                        EXPECT_EQ(result, 8u) << what;
                        // The k - 1 instructions that fitted remain, and nothing is added after
                        // the failed append.
                        EXPECT_EQ(s.f.Count(), 256u) << what;
                    }
                    else
                    {
                        EXPECT_EQ(result, 1u) << what;
                        EXPECT_EQ(s.f.Count(), 256 - (k - 1) + emitted) << what;
                    }
                });
            // Without this check, a prefill that never led to an allocation would pass through the
            // success branch alone and test nothing.
            EXPECT_TRUE(failed) << what;
        }
    }
}

TEST(CGen4CPSampleConvert, WriteThroughOperandsAreNotMovedAgain)
{
    // Both operands written in place by their producers and their raw sources removed: only
    // the header move (from the header, now raw source 0) and the send are left.
    SFixture s(7);
    Ref<CGen4LIRInstruction> in = s.Make(CP(104).Dst(R(40)).Src(R(10)).Src(R(11)).Src(R(2)));
    // Marks both operands as present in the message before their raw sources go, as the conversion
    // still has to count them in the payload.
    in->SetUseMrfAsRawSource(0, true);
    in->SetUseMrfAsRawSource(1, true);
    // The higher index goes first; removing 0 first would shift the second operand down and make
    // index 1 the header.
    in->RemoveRawSource(1);
    in->RemoveRawSource(0);
    ASSERT_EQ(s.Convert(in), 1u);
    const std::vector<std::string> lines = s.f.Lines();
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], kHeaderMove);
    // No offsets are set, so the send still starts after the header, at the first operand in m4.
    EXPECT_NE(lines[1].find("m4 null"), std::string::npos) << lines[1];
}
