// Tests of the geometry URB message: the EU code of the URB write (half registers packed two to
// a message register, whole GRFs, one half twice, in-place data, the previous value, the
// response guard) and of FF_SYNC, in the geometry context; the messages they send on the EU
// interpreter against what the LIR evaluator records; the key; the contexts and families that
// cannot convert; allocation failures.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/EUMessageTypes.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSURBInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::ConversionFixture;
using gfxtest::ConversionStage;
using gfxtest::KeyWord;
using lirtest::Ins;
using lirtest::R;

namespace
{
// The header pair: half registers 2 and 3, GRF r1.
constexpr unsigned int kHeader = 2;

// A URB write of the data halves, then the header pair; its message from half register 2
// (m1).
Ins Write(const std::vector<unsigned int>& halves)
{
    Ins d(GEN4_LIR_INSTRUCTION_TYPE_GS_URB, GEN4_GSIL_URB_WRITE, 8);
    for (const unsigned int h : halves)
    {
        d.Src(R(h));
    }
    return d.Src(R(kHeader, 2)).MrfSrc(0, 2);
}

// The family-7 URB descriptor by its fields: opcode 3:0, offset 9:4, swizzle 11:10, allocate
// 13, used 14, complete 15, bit 19, response length 24:20, message length 28:25, end of thread
// 31; as the listing prints it (without bit 31, which shows in the shared-function byte).
struct SUrbFields
{
    unsigned int mlen = 1;
    unsigned int rlen = 0;
    unsigned int offset = 0;
    bool eot = false;
    bool complete = false;
    bool used = false;
    bool allocate = false;
    unsigned int swizzle = 0;
    unsigned int opcode = 0;
};

std::string Send(const SUrbFields& u, const std::string& dst = "null.0<1>:ud")
{
    const uint32_t d = u.opcode | (u.offset << 4) | (u.swizzle << 10) |
                       (u.allocate ? 1u << 13 : 0) | (u.used ? 1u << 14 : 0) |
                       (u.complete ? 1u << 15 : 0) | (1u << 19) | (u.rlen << 20) | (u.mlen << 25);
    char text[128];
    std::snprintf(text, sizeof(text), "send (8) %s m1 null 0x%02X 0x%08X { Align1 }", dst.c_str(),
                  u.eot ? 0x26u : 0x06u, d);
    return text;
}

SUrbFields Length(unsigned int mlen)
{
    SUrbFields u;
    u.mlen = mlen;
    return u;
}

const char kHeaderMove[] = "mov (8) m1.0<1>:ud r1.0<8;8,1>:ud { Align1, NoMask }";

constexpr auto Check = &gfxtest::CheckConversion;
} // namespace

TEST(CGen4GSURB, URBWriteListings)
{
    ConversionFixture f(7, ConversionStage::Geometry);
    Check(f, Write({20, 21, 22, 23, 24, 25, 26, 27}), 1,
          {"mov (8) m2.0<1>:ud r10.0<4;4,1>:ud { Align1, NoMask }",
           "mov (8) m3.0<1>:ud r11.0<4;4,1>:ud { Align1, NoMask }",
           "mov (8) m4.0<1>:ud r12.0<4;4,1>:ud { Align1, NoMask }",
           "mov (8) m5.0<1>:ud r13.0<4;4,1>:ud { Align1, NoMask }", kHeaderMove, Send(Length(5))},
          "eight halves as four whole GRFs: length 9 / 2 + 1");
    Check(f, Write({20, 21, 22, 23, 24, 25, 26}), 1,
          {"mov (8) m2.0<1>:ud r10.0<4;4,1>:ud { Align1, NoMask }",
           "mov (8) m3.0<1>:ud r11.0<4;4,1>:ud { Align1, NoMask }",
           "mov (8) m4.0<1>:ud r12.0<4;4,1>:ud { Align1, NoMask }",
           "mov (4) m5.0<1>:ud r13.0<4;4,1>:ud { Align1, NoMask }", kHeaderMove, Send(Length(5))},
          "seven halves: the seventh alone into the lower half of m5");
    Check(f, Write({21, 30}), 1,
          {"mov (4) m2.0<1>:ud r10.4<4;4,1>:ud { Align1, NoMask }",
           "mov (4) m2.4<1>:ud r15.0<4;4,1>:ud { Align1, NoMask }", kHeaderMove, Send(Length(2))},
          "halves of different GRFs: the lower and upper half of one message register");
    Check(f, Write({21, 20}), 1,
          {"mov (4) m2.0<1>:ud r10.4<4;4,1>:ud { Align1, NoMask }",
           "mov (4) m2.4<1>:ud r10.0<4;4,1>:ud { Align1, NoMask }", kHeaderMove, Send(Length(2))},
          "both halves of one GRF, the upper first: two half moves");
    Check(f, Write({21, 21, 20, 20}), 1,
          {"mov (8) m2.0<1>:ud r10.4<0;4,1>:ud { Align1, NoMask }",
           "mov (8) m3.0<1>:ud r10.0<0;4,1>:ud { Align1, NoMask }", kHeaderMove, Send(Length(3))},
          "the same half twice: its four dwords into both halves");
    Check(f, Write({30, 20, 21}), 1,
          {"mov (4) m2.0<1>:ud r15.0<4;4,1>:ud { Align1, NoMask }",
           "mov (4) m2.4<1>:ud r10.0<4;4,1>:ud { Align1, NoMask }",
           "mov (4) m3.0<1>:ud r10.4<4;4,1>:ud { Align1, NoMask }", kHeaderMove, Send(Length(3))},
          "a pair of one GRF at an odd position is not joined");
    Check(f, Write({}), 1, {kHeaderMove, Send(Length(1))}, "the header alone");
    // The flags and the URB offset go to the descriptor.
    {
        f.Restart();
        CGen4GSURBInstruction* w = nullptr;
        ASSERT_EQ(CGen4GSURBInstruction::Create(lirtest::DefaultPlatform(), GEN4_GSIL_URB_WRITE, 8,
                                                3, 0, 5, true, true, true, false,
                                                static_cast<EU_URB_SWIZZLE_CONTROL>(2), w),
                  1u);
        lirtest::Ref<CGen4LIRInstruction> own(w);
        ASSERT_TRUE(lirtest::Fill(Write({20, 21}), *w));
        EXPECT_TRUE(w->IsEndOfThreadInstruction());
        EXPECT_EQ(w->Convert(f.Target()), 1u);
        SUrbFields u = Length(2);
        u.offset = 5;
        u.eot = u.complete = u.used = true;
        u.swizzle = 2;
        EXPECT_EQ(f.Lines(),
                  (std::vector<std::string>{"mov (8) m2.0<1>:ud r10.0<4;4,1>:ud { Align1, NoMask }",
                                            kHeaderMove, Send(u)}));
    }
}

TEST(CGen4GSURB, InPlaceSourcesPreviousValueAndTheGuard)
{
    ConversionFixture f(7, ConversionStage::Geometry);
    // Halves 1 and 2 of four in place: the first moves alone, the second pair is broken and
    // the last goes alone into the upper half of m3; the header in place gets no move.
    {
        f.Restart();
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(Write({20, 21, 22, 23}));
        in->SetUseMrfAsRawSource(1, true);
        in->SetUseMrfAsRawSource(2, true);
        in->SetUseMrfAsRawSource(4, true);
        ASSERT_EQ(in->Convert(f.Target()), 1u);
        EXPECT_EQ(f.Lines(),
                  (std::vector<std::string>{"mov (4) m2.0<1>:ud r10.0<4;4,1>:ud { Align1, NoMask }",
                                            "mov (4) m3.4<1>:ud r11.4<4;4,1>:ud { Align1, NoMask }",
                                            Send(Length(3))}));
    }
    // A response register (the new handle of an allocating write): the send writes it, and
    // the guard reads it only with the workaround.
    SUrbFields allocating = Length(2);
    allocating.rlen = 1;
    const Ins response = Write({20, 21}).Dst(R(40, 2));
    const std::vector<std::string> body = {"mov (8) m2.0<1>:ud r10.0<4;4,1>:ud { Align1, NoMask }",
                                           kHeaderMove, Send(allocating, "r20.0<1>:ud")};
    Check(f, response, 1, body, "a response without the workaround");
    f.wa.Set(16, 0x4);
    std::vector<std::string> guarded = body;
    guarded.push_back("mov (8) null.0<1>:ud r20.0<8;8,1>:ud { Align1 }");
    Check(f, response, 1, guarded, "the response guard");
    Check(f, Write({20, 21}), 1, {body[0], kHeaderMove, Send(Length(2))}, "no response, no guard");
    f.wa.Clear();
    // The previous value of the destination: copied when the passes keep it elsewhere.
    Check(f, Write({20, 21}).Dst(R(40, 2).Mask("x")).PredSrc(R(50, 2).Mask("yzw")), 1,
          {body[0], kHeaderMove, "mov (8) r20.0<1>:ud r25.0<8;8,1>:ud { Align1, NoMask }",
           Send(allocating, "r20.0<1>:ud")},
          "the previous value elsewhere");
    Check(f, Write({20, 21}).Dst(R(40, 2).Mask("x")).PredSrc(R(40, 2).Mask("yzw")), 1, body,
          "the previous value in place");
    // A data source that is not one half register (here emptied) ends the conversion after
    // the moves already made.
    {
        f.Restart();
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(Write({20, 21, 22}));
        in->RemoveRawSource(1);
        EXPECT_EQ(in->Convert(f.Target()), 2u);
        EXPECT_EQ(f.Lines(), (std::vector<std::string>{
                                 "mov (4) m2.0<1>:ud r10.0<4;4,1>:ud { Align1, NoMask }"}));
    }
}

TEST(CGen4GSURB, FFSyncListingsAndAnswers)
{
    ConversionFixture f(7, ConversionStage::Geometry);
    const auto sync = [](bool allocate, bool response)
    {
        CGen4GSURBInstruction* s = nullptr;
        EXPECT_EQ(CGen4GSURBInstruction::Create(lirtest::DefaultPlatform(), GEN4_GSIL_FF_SYNC, 8, 1,
                                                response ? 1 : 0, 0, false, false, false, allocate,
                                                EU_URB_SWIZZLE_CONTROL{}, s),
                  1u);
        Ins d(GEN4_LIR_INSTRUCTION_TYPE_GS_URB, GEN4_GSIL_FF_SYNC, 8);
        d.Src(R(kHeader, 2)).MrfSrc(0, 2);
        if (response)
        {
            d.Dst(R(41, 2));
        }
        EXPECT_TRUE(lirtest::Fill(d, *s));
        return lirtest::Ref<CGen4LIRInstruction>(s);
    };
    SUrbFields u = Length(1);
    u.rlen = 1;
    u.allocate = true;
    u.opcode = 1;
    {
        // The response register at an odd half register: GRF 20 from dword 4.
        lirtest::Ref<CGen4LIRInstruction> s = sync(true, true);
        EXPECT_EQ(s->Convert(f.Target()), 1u);
        EXPECT_EQ(f.Lines(), (std::vector<std::string>{kHeaderMove, Send(u, "r20.4<1>:ud")}));
        EXPECT_TRUE(s->IsOutputInstruction());
        EXPECT_FALSE(s->IsEndOfThreadInstruction());
        EXPECT_FALSE(s->SupportsWriteMasks());
        EXPECT_EQ(s->GetNumMrfRegSources(), 2u);
        EXPECT_EQ(lirtest::DumpInstruction(*s), "FF_SYNC (8) r[41,42] <- r[2,3] {MrfSrc(2)}");
    }
    {
        // No response, the header in place: the send alone, into the null register.
        f.Restart();
        lirtest::Ref<CGen4LIRInstruction> s = sync(false, false);
        s->SetUseMrfAsRawSource(0, true);
        EXPECT_EQ(s->Convert(f.Target()), 1u);
        SUrbFields plain = Length(1);
        plain.opcode = 1;
        EXPECT_EQ(f.Lines(), (std::vector<std::string>{Send(plain)}));
    }
    lirtest::Ref<CGen4LIRInstruction> w = lirtest::MakeOwned(Write({20, 21, 22}));
    EXPECT_TRUE(w->SupportsWriteMasks());
    EXPECT_EQ(w->GetNumMrfRegSources(), 5u);
    EXPECT_EQ(lirtest::DumpInstruction(*w), "URB_WRITE (8) <- r20, r21, r22, r[2,3] {MrfSrc(5)}");
    // Counts the opcodes cannot take: no header source, a synchronisation of more sources,
    // a write of more than fifteen registers, another opcode.
    struct Refused
    {
        unsigned int op;
        unsigned int sources;
        unsigned int destinations;
    };
    for (const Refused r : {Refused{0, 0, 0}, Refused{1, 0, 1}, Refused{1, 2, 1}, Refused{0, 30, 0},
                            Refused{0, 3, 2}, Refused{2, 1, 0}})
    {
        CGen4GSURBInstruction* in = nullptr;
        EXPECT_EQ(CGen4GSURBInstruction::Create(lirtest::DefaultPlatform(), GEN4_GSIL_OPCODE(r.op),
                                                8, r.sources, r.destinations, 0, false, false,
                                                false, false, EU_URB_SWIZZLE_CONTROL{}, in),
                  2u)
            << r.op << " " << r.sources;
        EXPECT_EQ(in, nullptr);
    }
    CGen4GSURBInstruction* longest = nullptr;
    ASSERT_EQ(CGen4GSURBInstruction::Create(lirtest::DefaultPlatform(), GEN4_GSIL_URB_WRITE, 8, 29,
                                            0, 0, false, false, false, false,
                                            EU_URB_SWIZZLE_CONTROL{}, longest),
              1u);
    EXPECT_EQ(longest->GetMessageLength(), 15u);
    CGen4GSURBInstruction::Delete(longest);
}

namespace
{
// Dword d of half register h in the runs: GRF h / 2 holds half 2 (h / 2) in dwords 0-3 and
// half 2 (h / 2) + 1 in dwords 4-7.
uint32_t HalfValue(unsigned int h, unsigned int d)
{
    return 0x5A000000u | (h << 8) | d;
}

struct SGeometryRun
{
    std::vector<gfxtest::SEUMessage> messages;
    std::vector<lirtest::CLIREvaluator::SGeometryURBWrite> writes;
    std::vector<uint32_t> responseGRF;
    uint32_t responseLane0 = 0;
};

// Converts the instruction into a geometry context and runs it on the interpreter and the
// LIR evaluator from the same half registers; with a response register pair at half
// registers 40-41, what each left in it.
SGeometryRun RunGeometry(const Ins& d, uint32_t reply = 0, bool allocate = false)
{
    SGeometryRun run;
    lirtest::BuiltGraph g;
    CGen4LIRInstruction* in = g.list.Add(d);
    EXPECT_NE(in, nullptr);
    if (in == nullptr)
    {
        return run;
    }
    static_cast<CGen4GSURBInstruction*>(in)->SetAllocate(allocate);
    ConversionFixture f(7, ConversionStage::Geometry);
    EXPECT_EQ(in->Convert(f.Target()), 1u);
    gfxtest::CEUInterpreter eu(7);
    lirtest::CLIREvaluator e(8);
    for (unsigned int h = 0; h < 128; ++h)
    {
        std::vector<uint32_t> dwords(4);
        lirtest::CLIREvaluator::CRegister lanes{};
        for (unsigned int l = 0; l < 4; ++l)
        {
            dwords[l] = lanes[l] = HalfValue(h, l);
        }
        eu.SetGRF<uint32_t>(h / 2, 4 * (h % 2), dwords);
        e.SetRegister(h, lanes);
    }
    eu.SetFFSyncReply(reply);
    e.SetFFSyncResponse(reply, {});
    eu.SetNextURBHandle(reply);
    e.SetFirstURBHandle(reply);
    EXPECT_TRUE(f.Run(eu));
    run.messages = eu.Messages();
    run.responseGRF = eu.GRF<uint32_t>(20, 0, 8);
    g.Build();
    EXPECT_EQ(g.result, 1u);
    EXPECT_TRUE(e.Run(*g.graph)) << e.Error();
    run.writes = e.GeometryURBWrites();
    run.responseLane0 = e.Lane(40, 0);
    return run;
}
} // namespace

TEST(CGen4GSURB, TheWritesOnTheInterpreter)
{
    struct Case
    {
        const char* what;
        std::vector<unsigned int> halves;
    };
    const Case cases[] = {
        {"eight halves in four GRFs", {20, 21, 22, 23, 24, 25, 26, 27}},
        {"seven halves", {20, 21, 22, 23, 24, 25, 26}},
        {"halves of different GRFs", {21, 30, 45, 8, 9}},
        {"the same GRF twice", {21, 21, 20, 20, 33}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const SGeometryRun run = RunGeometry(Write(c.halves));
        ASSERT_EQ(run.messages.size(), 1u);
        const gfxtest::SEUMessage& m = run.messages[0];
        const unsigned int n = static_cast<unsigned int>(c.halves.size());
        EXPECT_EQ(m.Kind, gfxtest::EU_MESSAGE_URB_WRITE);
        EXPECT_EQ(m.SharedFunction, 6u);
        EXPECT_EQ(m.MessageRegister, 1u);
        EXPECT_EQ(m.MessageLength, (n + 1) / 2 + 1);
        EXPECT_EQ(m.ResponseLength, 0u);
        ASSERT_EQ(run.writes.size(), 1u);
        const auto& w = run.writes[0];
        EXPECT_EQ(w.length, m.MessageLength);
        ASSERT_EQ(w.data.size(), c.halves.size());
        for (unsigned int l = 0; l < 4; ++l)
        {
            // The header: r1, half registers 2 and 3.
            EXPECT_EQ(m.Dword(0, l), HalfValue(kHeader, l));
            EXPECT_EQ(m.Dword(0, 4 + l), HalfValue(kHeader + 1, l));
            EXPECT_EQ(w.header[l], m.Dword(0, l));
            EXPECT_EQ(w.header[4 + l], m.Dword(0, 4 + l));
            // Half position p in message register 1 + p / 2, dwords 4 (p % 2) on.
            for (unsigned int p = 0; p < n; ++p)
            {
                EXPECT_EQ(m.Dword(1 + p / 2, 4 * (p % 2) + l), HalfValue(c.halves[p], l))
                    << "half " << p << " dword " << l;
                EXPECT_EQ(w.data[p][l], m.Dword(1 + p / 2, 4 * (p % 2) + l))
                    << "half " << p << " dword " << l;
            }
        }
    }
}

TEST(CGen4GSURB, FFSyncAndAnAllocatingWriteOnTheInterpreter)
{
    {
        // FF_SYNC: the header goes out, the reply comes back in dword 0 of the response.
        Ins d(GEN4_LIR_INSTRUCTION_TYPE_GS_URB, GEN4_GSIL_FF_SYNC, 8);
        const SGeometryRun run =
            RunGeometry(d.Src(R(kHeader, 2)).Dst(R(40, 2)).MrfSrc(0, 2), 0x00ABCDEFu);
        ASSERT_EQ(run.messages.size(), 1u);
        const gfxtest::SEUMessage& m = run.messages[0];
        EXPECT_EQ(m.Kind, gfxtest::EU_MESSAGE_FF_SYNC);
        EXPECT_EQ(m.MessageLength, 1u);
        EXPECT_EQ(m.ResponseLength, 1u);
        for (unsigned int l = 0; l < 4; ++l)
        {
            EXPECT_EQ(m.Dword(0, l), HalfValue(kHeader, l));
            EXPECT_EQ(m.Dword(0, 4 + l), HalfValue(kHeader + 1, l));
        }
        EXPECT_EQ(run.responseGRF[0], 0x00ABCDEFu);
        EXPECT_EQ(run.responseLane0, 0x00ABCDEFu);
    }
    {
        // An allocating write: the data and header go out, the new handle comes back in
        // dword 0 of the response register pair.
        const SGeometryRun run = RunGeometry(Write({22, 23, 31}).Dst(R(40, 2)), 77, true);
        ASSERT_EQ(run.messages.size(), 1u);
        const gfxtest::SEUMessage& m = run.messages[0];
        EXPECT_EQ(m.Kind, gfxtest::EU_MESSAGE_URB_WRITE);
        EXPECT_TRUE(m.Allocate);
        EXPECT_EQ(m.MessageLength, 3u);
        EXPECT_EQ(m.ResponseLength, 1u);
        ASSERT_EQ(run.writes.size(), 1u);
        for (unsigned int l = 0; l < 4; ++l)
        {
            EXPECT_EQ(m.Dword(1, l), HalfValue(22, l));
            EXPECT_EQ(m.Dword(1, 4 + l), HalfValue(23, l));
            EXPECT_EQ(m.Dword(2, l), HalfValue(31, l));
            EXPECT_EQ(run.writes[0].data[2][l], m.Dword(2, l));
        }
        EXPECT_EQ(run.responseGRF[0], 77u);
        EXPECT_EQ(run.responseLane0, 77u);
        EXPECT_EQ(run.writes[0].handle, 77u);
    }
}

TEST(CGen4GSURB, TheKey)
{
    const auto keyOf = [](const Ins& d)
    {
        return gfxtest::KeyBytes(*lirtest::MakeOwned(d), sizeof(CGen4GSURBValueNumberingHashKey),
                                 GEN4_LIR_INSTRUCTION_TYPE_GS_URB);
    };
    const Ins base = Write({20, 21}).Dst(R(40, 2).Mask("x")).PredSrc(R(50, 2).Mask("yz"));
    const std::string key = keyOf(base);
    ASSERT_EQ(key.size(), 401u);
    // Opcode 0 at 29, destination mask x at 33, use mask yz at 37, raw sources 20, 21, 2, 3,
    // 50, 51 from 41, sizes 1, 1, 2, 2 from 281, zero after them.
    EXPECT_EQ(KeyWord(key, 29), 0u);
    EXPECT_EQ(KeyWord(key, 33), 0x1u);
    EXPECT_EQ(KeyWord(key, 37), 0x6u);
    const uint32_t raw[] = {20, 21, 2, 3, 50, 51, 0};
    for (unsigned int k = 0; k < 7; ++k)
    {
        EXPECT_EQ(KeyWord(key, 41 + 4 * k), raw[k]) << k;
    }
    const uint32_t sizes[] = {1, 1, 2, 2, 0};
    for (unsigned int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(KeyWord(key, 281 + 4 * i), sizes[i]) << i;
    }
    // The destination register is not part of the value; the sources and masks are.
    EXPECT_EQ(keyOf(Write({20, 21}).Dst(R(60, 2).Mask("x")).PredSrc(R(50, 2).Mask("yz"))), key);
    EXPECT_NE(keyOf(Write({20, 22}).Dst(R(40, 2).Mask("x")).PredSrc(R(50, 2).Mask("yz"))), key);
    EXPECT_NE(keyOf(Write({20, 21}).Dst(R(40, 2).Mask("xy")).PredSrc(R(50, 2).Mask("yz"))), key);
    EXPECT_NE(keyOf(Write({20, 21}).Dst(R(40, 2).Mask("x")).PredSrc(R(50, 2).Mask("z"))), key);
    // An output instruction is not value-numbered, whatever its key.
    EXPECT_FALSE(lirtest::MakeOwned(base)->SupportsLocalValueNumbering());
    // The longest write with its previous value fills the key's thirty sizes.
    const std::string longest =
        keyOf(Write(std::vector<unsigned int>(28, 20)).Dst(R(40, 2)).PredSrc(R(50, 2)));
    ASSERT_EQ(longest.size(), 401u);
    EXPECT_EQ(KeyWord(longest, 281 + 4 * 29), 2u);
    // An operand the key has no entry for (a predicate flag): no key, not numbered.
    lirtest::Ref<CGen4LIRInstruction> flagged = lirtest::MakeOwned(Write({20, 21}).Dst(R(40, 2)));
    ASSERT_TRUE(flagged->AddPredicateFlagSource());
    SGen4LIRValueNumberingHashKey* none = nullptr;
    EXPECT_EQ(flagged->CreateHashKey(none), 2u);
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(flagged->SupportsLocalValueNumbering());
    EXPECT_FALSE(flagged->SupportsGlobalValueNumbering());
}

TEST(CGen4GSURB, TheContextsAndFamiliesThatCannotConvert)
{
    gfxtest::FakeGhalInterface wa;
    ConversionFixture f(7, ConversionStage::Geometry);
    Ins sync(GEN4_LIR_INSTRUCTION_TYPE_GS_URB, GEN4_GSIL_FF_SYNC, 8);
    sync.Src(R(kHeader, 2)).Dst(R(40, 2)).MrfSrc(0, 2);
    // Contexts without an Align1 encoder or descriptor library (never initialised): 2.
    for (const unsigned int family : {7u, 8u, 9u})
    {
        CGen4CodeGeneratorContext bare(wa.GlobalData(), gfxtest::KernelFamily(family),
                                       gfxtest::KernelCapsOf(7));
        bare.Acquire();
        bare.SetStream(f.stream);
        EXPECT_EQ(lirtest::MakeOwned(Write({20, 21}))->Convert(bare), 2u) << family;
        EXPECT_EQ(lirtest::MakeOwned(sync)->Convert(bare), 2u) << family;
        bare.SetStream(nullptr);
    }
    EXPECT_EQ(f.Count(), 0u);
    // Without a stream.
    f.Target().SetStream(nullptr);
    EXPECT_EQ(lirtest::MakeOwned(Write({20, 21}))->Convert(f.Target()), 2u);
    f.Restart();
    // The first-form families have the URB write but no FF_SYNC descriptor: 2, nothing
    // emitted, instead of a send with descriptor 0.
    for (const unsigned int family : {3u, 4u, 6u})
    {
        ConversionFixture old(family);
        old.context->halfRegisters = true;
        EXPECT_EQ(lirtest::MakeOwned(sync)->Convert(old.Target()), 2u) << family;
        EXPECT_EQ(old.Count(), 0u) << family;
        EXPECT_EQ(lirtest::MakeOwned(Write({20, 21}))->Convert(old.Target()), 1u) << family;
        EXPECT_EQ(old.Count(), 3u) << family;
    }
    // Outside families 3 to 9 nothing is made.
    CGen4GSURBInstruction* in = nullptr;
    EXPECT_EQ(CGen4GSURBInstruction::Create(PLATFORM{10, 7, 10}, GEN4_GSIL_URB_WRITE, 8, 1, 0, 0,
                                            false, false, false, false, EU_URB_SWIZZLE_CONTROL{},
                                            in),
              8u);
    EXPECT_EQ(in, nullptr);
}

TEST(CGen4GSURB, AFailingAppendEndsTheConversion)
{
    // The k-th append needs a new stream segment, which an allocation failure refuses.
    gfxtest::CheckAppendFailures(ConversionStage::Geometry, Write({20, 21, 22}).Dst(R(40, 2)), 4,
                                 "write");
}

TEST(CGen4GSURB, CreationAndKeysUnderAllocationFailures)
{
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            CGen4GSURBInstruction* w = nullptr;
            CGen4GSURBInstruction* s = nullptr;
            p.Arm();
            const RETVAL a = CGen4GSURBInstruction::Create(
                lirtest::DefaultPlatform(), GEN4_GSIL_URB_WRITE, 8, 9, 1, 0, false, true, true,
                true, EU_URB_SWIZZLE_CONTROL{}, w);
            const RETVAL b = CGen4GSURBInstruction::Create(
                lirtest::DefaultPlatform(), GEN4_GSIL_FF_SYNC, 8, 1, 1, 0, false, false, false,
                true, EU_URB_SWIZZLE_CONTROL{}, s);
            SGen4LIRValueNumberingHashKey* key = nullptr;
            const RETVAL k = w != nullptr ? w->CreateHashKey(key) : 8u;
            if (p.Disarm())
            {
                EXPECT_TRUE(a == 8u || b == 8u || k == 8u);
            }
            else
            {
                EXPECT_EQ(a, 1u);
                EXPECT_EQ(b, 1u);
                EXPECT_EQ(k, 1u);
            }
            EXPECT_EQ(w == nullptr, a == 8u);
            EXPECT_EQ(s == nullptr, b == 8u);
            EXPECT_EQ(key == nullptr, k == 8u);
            SGen4LIRValueNumberingHashKey::Delete(key);
            CGen4GSURBInstruction::Delete(w);
            CGen4GSURBInstruction::Delete(s);
        });
}
