// Tests of the two vertex-stage instructions: the point-size conversion's key and EU code
// (family 7 and the later-family form, read back through the decoder and run on the EU
// interpreter against the LIR evaluator), and the URB write's EU code, message-register need
// and messages (n = 0 to 14, data already in place, replicated vectors, the point size in
// fixed point), with the contexts that cannot convert and allocation failures.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/EUMessageTypes.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/lir/instructions/CGen4VSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4VSWriteURBInstruction.h"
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
using lirtest::Ins;
using lirtest::R;

namespace
{
Ins PointSize(lirtest::Reg d, unsigned int s, const char* swizzle = "x")
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_VS_ALU, GEN4_VSIL_OPCODE_POINTSIZEFLOATTOFIXED, 8)
        .Dst(d)
        .Src(R(s).Swizzle(swizzle));
}

Ins PointSize(unsigned int d, unsigned int s, const char* swizzle = "x")
{
    return PointSize(R(d), s, swizzle);
}

// A URB write of the data registers 10, 11, ... (n of them) and the header r1, its message
// from m2 (or `first`).
Ins Urb(unsigned int n, unsigned int executionSize = 8, unsigned int first = 2)
{
    Ins d(GEN4_LIR_INSTRUCTION_TYPE_VS_WRITE_URB, GEN4_VSIL_OPCODE_WRITEURB, executionSize);
    for (unsigned int i = 0; i < n; ++i)
    {
        d.Src(R(10 + i));
    }
    return d.Src(R(1)).MrfSrc(0, first);
}

std::string KeyBytes(const CGen4LIRInstruction& in)
{
    return gfxtest::KeyBytes(in, sizeof(SGen4VSALUValueNumberingHashKey));
}

uint32_t B(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

constexpr auto Check = &gfxtest::CheckConversion;
} // namespace

TEST(CGen4VSALU, TheKeyHoldsEveryOperandByte)
{
    const lirtest::Ref<CGen4LIRInstruction> base = lirtest::MakeOwned(PointSize(40, 2));
    ASSERT_NE(base.get(), nullptr);
    const std::string key = KeyBytes(*base);
    ASSERT_EQ(key.size(), 67u);
    // Kind 18, opcode 0 at byte 29, raw source 2 at byte 33, size 1 at byte 41, swizzle at 59.
    uint32_t word = 0;
    std::memcpy(&word, key.data(), 4);
    EXPECT_EQ(word, 18u);
    std::memcpy(&word, key.data() + 33, 4);
    EXPECT_EQ(word, 2u);
    std::memcpy(&word, key.data() + 41, 4);
    EXPECT_EQ(word, 1u);
    std::memcpy(&word, key.data() + 59, 4);
    EXPECT_EQ(word, base->GetRegSourceSwizzle(0).m_value);
    // The destination is not part of the value.
    EXPECT_EQ(KeyBytes(*lirtest::MakeOwned(PointSize(60, 2))), key);
    // Source register, swizzle, component, replicate flag and the flags byte each count.
    const auto alu = [](lirtest::Reg source)
    { return Ins(GEN4_LIR_INSTRUCTION_TYPE_VS_ALU, 0, 8).Dst(R(40)).Src(source); };
    const std::vector<std::pair<const char*, Ins>> changes = {
        {"register", PointSize(40, 3)},
        {"swizzle", PointSize(40, 2, "y")},
        {"component", alu(R(2).Swizzle("x").Component(4))},
        {"replicated vector", alu(R(2).Swizzle("x").Vector(0))},
        {"flags byte", PointSize(40, 2).NoMask()},
    };
    SGen4LIRValueNumberingHashKey* a = nullptr;
    ASSERT_EQ(base->CreateHashKey(a), 1u);
    const auto& ka = static_cast<const SGen4VSALUValueNumberingHashKey&>(*a);
    EXPECT_TRUE(ka == *a);
    EXPECT_EQ(ka.Compare(*a), 0);
    for (const auto& [what, d] : changes)
    {
        const lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(d);
        ASSERT_NE(in.get(), nullptr) << what;
        EXPECT_NE(KeyBytes(*in), key) << what;
        SGen4LIRValueNumberingHashKey* b = nullptr;
        ASSERT_EQ(in->CreateHashKey(b), 1u);
        const auto& kb = static_cast<const SGen4VSALUValueNumberingHashKey&>(*b);
        EXPECT_FALSE(ka == *b) << what;
        // The byte-wise order, either way round.
        const int order = std::memcmp(a, b, sizeof(SGen4VSALUValueNumberingHashKey));
        EXPECT_EQ(ka.Compare(*b) < 0, order < 0) << what;
        EXPECT_EQ(kb.Compare(*a) < 0, order > 0) << what;
        SGen4LIRValueNumberingHashKey::Delete(b);
    }
    SGen4LIRValueNumberingHashKey::Delete(a);
    // The class's one source of one register (and no room for a predicate source) always
    // fits the key.
    EXPECT_TRUE(base->SupportsLocalValueNumbering());
    EXPECT_TRUE(base->SupportsGlobalValueNumbering());
}

TEST(CGen4VSALU, PointSizeListings)
{
    {
        ConversionFixture f(7, ConversionStage::Vertex);
        Check(f, PointSize(5, 3), 1,
              {"mov (8) acc0.0.xyzw:f 0x3F000000:f { Align16 }",
               "mac (8) r5.0.xyzw:ud r3.0<4>.xxxx:f 0x41000000:f { Align16 }",
               "shl (8) r5.0.xyzw:ud r5.0<4>.xyzw:ud 0x00000008:ud { Align16 }"},
              "family 7: three instructions");
        Check(f, PointSize(R(5).Mask("w"), 3, "yzwx"), 1,
              {"mov (8) acc0.0.xyzw:f 0x3F000000:f { Align16 }",
               "mac (8) r5.0.w:ud r3.0<4>.yyyy:f 0x41000000:f { Align16 }",
               "shl (8) r5.0.w:ud r5.0<4>.xyzw:ud 0x00000008:ud { Align16 }"},
              "the x selector and the write mask");
    }
    for (const unsigned int family : {8u, 9u})
    {
        ConversionFixture f(family);
        Check(f, PointSize(5, 3), 1,
              {"mov (8) acc0.0.xyzw:f 0x3F000000:f { Align16 }",
               "mac (8) r5.0.xyzw:f r3.0<4>.xxxx:f 0x41000000:f { Align16 }",
               "mov (8) r5.0.xyzw:ud r5.0<4>.xyzw:f { Align16 }",
               "shl (8) r5.0.xyzw:ud r5.0<4>.xyzw:ud 0x00000008:ud { Align16 }"},
              "later families: a float mac and a converting move");
        // Half registers: register 5 is the upper half of r2.
        f.context->halfRegisters = true;
        Check(f, PointSize(5, 4), 1,
              {"mov (8) acc0.0.xyzw:f 0x3F000000:f { Align16 }",
               "mac (8) r2.4.xyzw:f r2.0<4>.xxxx:f 0x41000000:f { Align16 }",
               "mov (8) r2.4.xyzw:ud r2.4<4>.xyzw:f { Align16 }",
               "shl (8) r2.4.xyzw:ud r2.4<4>.xyzw:ud 0x00000008:ud { Align16 }"},
              "the upper half of a register");
        f.context->halfRegisters = false;
    }
}

TEST(CGen4VSALU, PointSizeOnTheInterpreter)
{
    // Two vertices, four channels each; the source register holds the sizes in channel x of
    // vertex 0 (lane 0) and channel z of vertex 1 (lane 6).
    const float sizes[][2] = {{1.0f, 2.3f}, {0.0f, 100.0f}, {0.06f, 0.9375f}, {-3.0f, 64.0f}};
    for (const unsigned int family : {7u, 8u})
    {
        for (const auto& pair : sizes)
        {
            for (const char* swizzle : {"x", "z"})
            {
                for (const bool masked : {false, true})
                {
                    SCOPED_TRACE(std::string("family ") + std::to_string(family) + " swizzle " +
                                 swizzle + " sizes " + std::to_string(pair[0]) + ", " +
                                 std::to_string(pair[1]) + (masked ? " masked" : ""));
                    ConversionFixture f(family, family == 7 ? ConversionStage::Vertex
                                                            : ConversionStage::Test);
                    // The EU code honours the write mask (the evaluator writes every channel of
                    // the class, which has no write masks of its own: compared unmasked).
                    const Ins d = PointSize(R(5).Mask(masked ? "xw" : "xyzw"), 3, swizzle);
                    lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(d);
                    ASSERT_EQ(in->Convert(f.Target()), 1u);
                    std::vector<uint32_t> source(8);
                    std::vector<uint32_t> before(8);
                    lirtest::CLIREvaluator::CRegister s{};
                    lirtest::CLIREvaluator::CRegister old{};
                    for (unsigned int l = 0; l < 8; ++l)
                    {
                        source[l] = s[l] = B(float(l) + 0.25f);
                        before[l] = old[l] = 0xD000u + l;
                    }
                    const unsigned int at = std::string(swizzle) == "x" ? 0 : 2;
                    source[at] = s[at] = B(pair[0]);
                    source[4 + at] = s[4 + at] = B(pair[1]);
                    gfxtest::CEUInterpreter eu(f.ListingFamily());
                    eu.SetGRF<uint32_t>(3, 0, source);
                    eu.SetGRF<uint32_t>(5, 0, before);
                    ASSERT_TRUE(f.Run(eu));
                    lirtest::CLIREvaluator e(8);
                    e.SetRegister(3, s);
                    e.SetRegister(5, old);
                    lirtest::BuiltGraph g;
                    ASSERT_NE(g.list.Add(d), nullptr);
                    g.Build();
                    ASSERT_EQ(g.result, 1u);
                    ASSERT_TRUE(e.Run(*g.graph)) << e.Error();
                    for (unsigned int l = 0; l < 8; ++l)
                    {
                        const unsigned int channel = l % 4;
                        const bool written = !masked || channel == 0 || channel == 3;
                        const float size = l < 4 ? pair[0] : pair[1];
                        const float scaled = size * 8.0f + 0.5f;
                        const uint32_t fixed = scaled <= 0.0f ? 0u : uint32_t(scaled) << 8;
                        const uint32_t want = written ? fixed : 0xD000u + l;
                        EXPECT_EQ(eu.GRF<uint32_t>(5, l), want) << "lane " << l;
                        if (!masked)
                        {
                            EXPECT_EQ(e.Lane(5, l), want) << "lane " << l;
                        }
                    }
                }
            }
        }
    }
}

TEST(CGen4VSWriteURB, ListingsAndTheMessageRegisterNeed)
{
    ConversionFixture f(7, ConversionStage::Vertex);
    const CGen4MessageDescriptorKernelLibrary& library = *f.Target().MessageDescriptors();
    const auto send = [&](unsigned int mlen, unsigned int offset, bool last)
    {
        // The listing shows the end of thread with the shared function (0x26).
        char text[96];
        std::snprintf(text, sizeof(text), "send (8) null.0:ud m2 null 0x%02X 0x%08X { Align16 }",
                      last ? 0x26u : 0x06u,
                      library.UrbWrite(mlen, 0, offset, last, last, true, false,
                                       static_cast<EU_URB_SWIZZLE_CONTROL>(1),
                                       EU_URB_OPCODE_WRITE) &
                          0x7FFFFFFFu);
        return std::string(text);
    };
    const std::string header = "mov (8) m2.0.xyzw:f r1.0<4>.xyzw:f { Align16, NoMask }";
    Check(f, Urb(0), 1, {header, send(1, 0, false)}, "n = 0: the header alone");
    Check(f, Urb(2), 1,
          {"mov (8) m3.0.xyzw:f r10.0<4>.xyzw:f { Align16 }",
           "mov (8) m4.0.xyzw:f r11.0<4>.xyzw:f { Align16 }", header, send(3, 0, false)},
          "n = 2");
    {
        std::vector<std::string> lines;
        for (unsigned int i = 0; i < 14; ++i)
        {
            lines.push_back("mov (8) m" + std::to_string(3 + i) + ".0.xyzw:f r" +
                            std::to_string(10 + i) + ".0<4>.xyzw:f { Align16 }");
        }
        lines.push_back(header);
        lines.push_back(send(15, 0, false));
        Check(f, Urb(14), 1, lines, "n = 14: m2 to m16, length 15");
    }
    // The components, the replicated vector and the mask controls of the data moves.
    Check(f,
          Ins(GEN4_LIR_INSTRUCTION_TYPE_VS_WRITE_URB, 1, 8)
              .Src(R(10).Component(4))
              .Src(R(11).Vector(0))
              .Src(R(1))
              .MrfSrc(0, 2)
              .NoMask(),
          1,
          {"mov (8) m3.0.xyzw:f r10.4<4>.xyzw:f { Align16, NoMask }",
           "mov (8) m4.0.xyzw:f r11.0<0>.xyzw:f { Align16, NoMask }", header, send(3, 0, false)},
          "upper half, replicated vector, no mask");
    Check(f, Urb(1).NoCMask(), 1,
          {"mov (8) m3.0.xyzw:f r10.0<4>.xyzw:f { Align16, NoCMask }", header, send(2, 0, false)},
          "no channel mask");
    Check(f, Urb(4, 16), 2, {}, "sixteen channels: refused, nothing emitted");

    // The URB offset and the last write go into the descriptor, which ends the thread.
    f.Restart();
    lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(Urb(1));
    auto& w = static_cast<CGen4VSWriteURBInstruction&>(*in);
    EXPECT_EQ(in->GetNumMrfRegSources(), 2u);
    w.SetURBOffset(7);
    w.SetLastWrite(true);
    EXPECT_TRUE(in->IsEndOfThreadInstruction());
    ASSERT_EQ(in->Convert(f.Target()), 1u);
    EXPECT_EQ(f.Lines(),
              (std::vector<std::string>{"mov (8) m3.0.xyzw:f r10.0<4>.xyzw:f { Align16 }", header,
                                        send(2, 7, true)}));

    // Data and header already in place: no moves, the length unchanged.
    f.Restart();
    lirtest::Ref<CGen4LIRInstruction> placed = lirtest::MakeOwned(Urb(3));
    for (unsigned int k = 0; k < 3; ++k)
    {
        placed->SetUseMrfAsRawSource(k, true);
    }
    ASSERT_EQ(placed->Convert(f.Target()), 1u);
    EXPECT_EQ(f.Lines(), (std::vector<std::string>{header, send(4, 0, false)}));
    f.Restart();
    placed->SetUseMrfAsRawSource(3, true);
    placed->SetUseMrfAsRawSource(1, false);
    ASSERT_EQ(placed->Convert(f.Target()), 1u);
    EXPECT_EQ(f.Lines(),
              (std::vector<std::string>{"mov (8) m4.0.xyzw:f r11.0<4>.xyzw:f { Align16 }",
                                        send(4, 0, false)}));

    // Data registers 0 and 2 written in place and their raw registers removed, as the
    // message-register allocation leaves a write whose producers wrote through: the marks
    // keep their places, so data register 1 still moves r11 into m4 and the header r1.
    f.Restart();
    lirtest::Ref<CGen4LIRInstruction> removed = lirtest::MakeOwned(Urb(3));
    removed->SetUseMrfAsRawSource(0, true);
    removed->SetUseMrfAsRawSource(2, true);
    removed->RemoveRawSource(2);
    removed->RemoveRawSource(0);
    ASSERT_EQ(removed->GetNumRawSources(), 2u);
    ASSERT_EQ(removed->Convert(f.Target()), 1u);
    EXPECT_EQ(f.Lines(),
              (std::vector<std::string>{"mov (8) m4.0.xyzw:f r11.0<4>.xyzw:f { Align16 }", header,
                                        send(4, 0, false)}));

    // The need is the header and the data registers; n = 15 is refused.
    for (unsigned int n = 0; n <= 14; ++n)
    {
        CGen4VSWriteURBInstruction* urb = nullptr;
        ASSERT_EQ(CGen4VSWriteURBInstruction::Create(lirtest::DefaultPlatform(),
                                                     GEN4_VSIL_OPCODE_WRITEURB, 8, n, urb),
                  1u);
        EXPECT_EQ(urb->GetNumMrfRegSources(), n + 1) << n;
        CGen4VSWriteURBInstruction::Delete(urb);
    }
    CGen4VSWriteURBInstruction* urb = nullptr;
    EXPECT_EQ(CGen4VSWriteURBInstruction::Create(lirtest::DefaultPlatform(),
                                                 GEN4_VSIL_OPCODE_WRITEURB, 8, 15, urb),
              2u);
    EXPECT_EQ(urb, nullptr);
    // The dump names both opcodes.
    EXPECT_EQ(lirtest::DumpInstruction(*lirtest::MakeOwned(Urb(1))),
              "WRITEURB (8) <- r10, r1 {MrfSrc(2)}");
    EXPECT_EQ(lirtest::DumpInstruction(*lirtest::MakeOwned(PointSize(5, 5))),
              "POINTSIZEFLOATTOFIXED (8) r5 <- r5.xxxx");
}

namespace
{
// The value of lane l of LIR register r in the URB tests.
uint32_t ValueOf(unsigned int r, unsigned int l)
{
    return B(float(10 * r + l) + 0.5f);
}

// Converts the instructions in order into a vertex context and runs them on the interpreter
// and the LIR evaluator from the same registers (r1 the header, r10 on the data, m2 on what
// an earlier producer left): the interpreter's messages, the evaluator's writes.
struct SVertexRun
{
    std::vector<gfxtest::SEUMessage> messages;
    std::vector<lirtest::CLIREvaluator::SURBWrite> writes;
};

SVertexRun RunVertex(const std::vector<Ins>& program,
                     const std::vector<std::pair<unsigned int, unsigned int>>& inPlace,
                     const std::vector<std::pair<unsigned int, unsigned int>>& marks,
                     unsigned int lastOffset)
{
    SVertexRun run;
    lirtest::BuiltGraph g;
    std::vector<CGen4LIRInstruction*> ins;
    for (const Ins& d : program)
    {
        ins.push_back(g.list.Add(d));
        EXPECT_NE(ins.back(), nullptr);
        if (ins.back() == nullptr)
        {
            return run;
        }
    }
    for (const auto& [i, k] : marks)
    {
        ins[i]->SetUseMrfAsRawSource(k, true);
    }
    auto& last = static_cast<CGen4VSWriteURBInstruction&>(*ins.back());
    last.SetURBOffset(lastOffset);
    last.SetLastWrite(true);
    ConversionFixture f(7, ConversionStage::Vertex);
    for (CGen4LIRInstruction* in : ins)
    {
        EXPECT_EQ(in->Convert(f.Target()), 1u);
    }
    gfxtest::CEUInterpreter eu(7);
    lirtest::CLIREvaluator e(8);
    for (unsigned int r = 1; r < 40; ++r)
    {
        std::vector<uint32_t> lanes(8);
        lirtest::CLIREvaluator::CRegister reg{};
        for (unsigned int l = 0; l < 8; ++l)
        {
            lanes[l] = reg[l] = ValueOf(r, l);
        }
        eu.SetGRF<uint32_t>(r, 0, lanes);
        e.SetRegister(r, reg);
    }
    // What earlier producers left in the message registers of sources in place.
    for (const auto& [m, r] : inPlace)
    {
        std::vector<uint32_t> lanes(8);
        for (unsigned int l = 0; l < 8; ++l)
        {
            lanes[l] = ValueOf(r, l);
        }
        eu.SetMRF<uint32_t>(m, 0, lanes);
    }
    const std::vector<SEUInstruction> code = gfxtest::Instructions(*f.stream);
    EXPECT_TRUE(eu.Load(code)) << eu.Error();
    EXPECT_EQ(eu.Run(), gfxtest::EU_RUN_END_OF_THREAD) << eu.Error();
    run.messages = eu.Messages();
    g.Build();
    EXPECT_EQ(g.result, 1u);
    EXPECT_TRUE(e.Run(*g.graph)) << e.Error();
    run.writes = e.URBWrites();
    return run;
}
} // namespace

TEST(CGen4VSWriteURB, TheMessagesOnTheInterpreter)
{
    // n = 0 to 14, from m1 (the fifteen registers m1 to m15 for n = 14), at URB offset n:
    // every slot carries the value of its LIR source, the header first; the last write ends
    // the thread and completes the entry.
    for (unsigned int n = 0; n <= 14; ++n)
    {
        SCOPED_TRACE("n = " + std::to_string(n));
        const SVertexRun run = RunVertex({Urb(n, 8, 1)}, {}, {}, n);
        ASSERT_EQ(run.messages.size(), 1u);
        const gfxtest::SEUMessage& m = run.messages[0];
        EXPECT_EQ(m.Kind, gfxtest::EU_MESSAGE_URB_WRITE);
        EXPECT_EQ(m.SharedFunction, 6u);
        EXPECT_EQ(m.MessageRegister, 1u);
        EXPECT_EQ(m.MessageLength, n + 1);
        EXPECT_EQ(m.ResponseLength, 0u);
        EXPECT_EQ(m.UrbOffset, n);
        EXPECT_TRUE(m.EndOfThread);
        EXPECT_TRUE(m.Complete);
        EXPECT_TRUE(m.Used);
        EXPECT_FALSE(m.Allocate);
        EXPECT_EQ(m.Swizzle, 1u);
        ASSERT_EQ(run.writes.size(), 1u);
        const auto& w = run.writes[0];
        EXPECT_EQ(w.urbOffset, n);
        EXPECT_TRUE(w.lastWrite);
        ASSERT_EQ(w.message.sources.size(), n + 1);
        for (unsigned int l = 0; l < 8; ++l)
        {
            EXPECT_EQ(m.Dword(0, l), ValueOf(1, l)) << "header lane " << l;
            EXPECT_EQ(w.message.sources[n][l], ValueOf(1, l));
            for (unsigned int i = 0; i < n; ++i)
            {
                EXPECT_EQ(m.Dword(1 + i, l), ValueOf(10 + i, l)) << "slot " << i << " lane " << l;
                EXPECT_EQ(w.message.sources[i][l], m.Dword(1 + i, l));
            }
        }
    }
}

TEST(CGen4VSWriteURB, InPlaceDataReplicatedVectorsAndThePointSize)
{
    {
        // Data registers 0 and 2 of three in place: m3 and m5 hold what their producers wrote
        // (the values of r10 and r12), the moves of the others fill m4 and the header.
        const SVertexRun run = RunVertex({Urb(3)}, {{3, 10}, {5, 12}}, {{0, 0}, {0, 2}}, 0);
        ASSERT_EQ(run.messages.size(), 1u);
        const gfxtest::SEUMessage& m = run.messages[0];
        EXPECT_EQ(m.MessageLength, 4u);
        ASSERT_EQ(run.writes.size(), 1u);
        for (unsigned int l = 0; l < 8; ++l)
        {
            EXPECT_EQ(m.Dword(0, l), ValueOf(1, l));
            for (unsigned int i = 0; i < 3; ++i)
            {
                EXPECT_EQ(m.Dword(1 + i, l), ValueOf(10 + i, l));
                EXPECT_EQ(run.writes[0].message.sources[i][l], m.Dword(1 + i, l));
            }
        }
    }
    {
        // A replicated vector feeds its four channels to both vertices; an upper-half source
        // (component 4) the second four to both as well.
        const Ins d = Ins(GEN4_LIR_INSTRUCTION_TYPE_VS_WRITE_URB, 1, 8)
                          .Src(R(10).Vector(0))
                          .Src(R(11).Vector(4))
                          .Src(R(1))
                          .MrfSrc(0, 2);
        const SVertexRun run = RunVertex({d}, {}, {}, 0);
        ASSERT_EQ(run.messages.size(), 1u);
        ASSERT_EQ(run.writes.size(), 1u);
        for (unsigned int l = 0; l < 8; ++l)
        {
            EXPECT_EQ(run.messages[0].Dword(1, l), ValueOf(10, l % 4)) << l;
            EXPECT_EQ(run.messages[0].Dword(2, l), ValueOf(11, 4 + l % 4)) << l;
            EXPECT_EQ(run.writes[0].message.sources[0][l], ValueOf(10, l % 4)) << l;
            EXPECT_EQ(run.writes[0].message.sources[1][l], ValueOf(11, 4 + l % 4)) << l;
        }
    }
    {
        // The point width in fixed point: the conversion of channel y of r5 into r20, then
        // the write of one data register with r20 as the header, each vertex's width in its
        // four channels.
        const Ins fix =
            Ins(GEN4_LIR_INSTRUCTION_TYPE_VS_ALU, 0, 8).Dst(R(20)).Src(R(5).Swizzle("y"));
        const Ins plain =
            Ins(GEN4_LIR_INSTRUCTION_TYPE_VS_WRITE_URB, 1, 8).Src(R(10)).Src(R(20)).MrfSrc(0, 2);
        const SVertexRun run = RunVertex({fix, plain}, {}, {}, 0);
        ASSERT_EQ(run.messages.size(), 1u);
        ASSERT_EQ(run.writes.size(), 1u);
        for (unsigned int l = 0; l < 8; ++l)
        {
            float size = 0;
            const uint32_t bits = ValueOf(5, 4 * (l / 4) + 1);
            std::memcpy(&size, &bits, 4);
            const uint32_t want = uint32_t(size * 8.0f + 0.5f) << 8;
            EXPECT_EQ(run.messages[0].Dword(0, l), want) << "lane " << l;
            EXPECT_EQ(run.writes[0].message.sources[1][l], want) << "lane " << l;
        }
    }
}

TEST(CGen4VSInstructions, TheContextsThatCannotConvert)
{
    ConversionFixture f(7, ConversionStage::Vertex);
    gfxtest::FakeGhalInterface wa;
    // Contexts without an Align16 encoder or descriptor library (never initialised, and the
    // later families without the test's stand-ins): 2, nothing emitted.
    for (const unsigned int family : {7u, 8u, 9u})
    {
        GHAL3D::CGen4CodeGeneratorContext bare(wa.GlobalData(), gfxtest::KernelFamily(family),
                                               gfxtest::KernelCapsOf(7));
        bare.Acquire();
        bare.SetStream(f.stream);
        EXPECT_EQ(lirtest::MakeOwned(Urb(2))->Convert(bare), 2u) << family;
        EXPECT_EQ(lirtest::MakeOwned(PointSize(5, 3))->Convert(bare), 2u) << family;
        bare.SetStream(nullptr);
    }
    EXPECT_EQ(f.Count(), 0u);
    f.Target().SetStream(nullptr);
    EXPECT_EQ(lirtest::MakeOwned(Urb(2))->Convert(f.Target()), 2u);
    EXPECT_EQ(lirtest::MakeOwned(PointSize(5, 3))->Convert(f.Target()), 2u);
    f.Restart();
    EXPECT_EQ(f.Count(), 0u);
    // Outside families 3 to 9 neither class is made.
    CGen4VSALUInstruction* alu = nullptr;
    EXPECT_EQ(CGen4VSALUInstruction::Create(PLATFORM{10, 7, 10},
                                            GEN4_VSIL_OPCODE_POINTSIZEFLOATTOFIXED, 8, alu),
              8u);
    EXPECT_EQ(alu, nullptr);
    EXPECT_EQ(CGen4VSALUInstruction::Create(lirtest::DefaultPlatform(), GEN4_VSIL_OPCODE_WRITEURB,
                                            8, alu),
              2u);
    EXPECT_EQ(alu, nullptr);
}

TEST(CGen4VSInstructions, AFailingAppendEndsTheConversion)
{
    // The k-th append needs a new stream segment, which an allocation failure refuses.
    gfxtest::CheckAppendFailures(ConversionStage::Vertex, PointSize(5, 3), 3, "point size");
    gfxtest::CheckAppendFailures(ConversionStage::Vertex, Urb(3), 5, "URB write");
}

TEST(CGen4VSInstructions, CreationAndKeysUnderAllocationFailures)
{
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            CGen4VSALUInstruction* alu = nullptr;
            CGen4VSWriteURBInstruction* urb = nullptr;
            p.Arm();
            const RETVAL a = CGen4VSALUInstruction::Create(
                lirtest::DefaultPlatform(), GEN4_VSIL_OPCODE_POINTSIZEFLOATTOFIXED, 8, alu);
            const RETVAL u = CGen4VSWriteURBInstruction::Create(
                lirtest::DefaultPlatform(), GEN4_VSIL_OPCODE_WRITEURB, 8, 14, urb);
            SGen4LIRValueNumberingHashKey* key = nullptr;
            const RETVAL k = alu != nullptr ? alu->CreateHashKey(key) : 8u;
            if (p.Disarm())
            {
                EXPECT_TRUE(a == 8u || u == 8u || k == 8u);
            }
            EXPECT_EQ(alu == nullptr, a == 8u);
            EXPECT_EQ(urb == nullptr, u == 8u);
            EXPECT_EQ(key == nullptr, k == 8u);
            SGen4LIRValueNumberingHashKey::Delete(key);
            CGen4VSALUInstruction::Delete(alu);
            CGen4VSWriteURBInstruction::Delete(urb);
        });
}
