// Tests of the streamed-vertex-buffer write: creation per family and opcode, its layout of
// single-register pairs, the message control, its row of the LIR builder's family table, its
// value-numbering key (and the instructions too large for it), the EU code of both forms on
// the geometry context (batches over the message registers, the empty write, data in place,
// the contexts that cannot convert) and allocation failures.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4GSSvbWriteInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"

using namespace GHAL3D;
using namespace lirtest;
using gfxtest::ConversionFixture;
using gfxtest::ConversionStage;
using gfxtest::KeyWord;

TEST(CGen4GSSvbWriteInstruction, CreationLayoutAndControl)
{
    struct SCase
    {
        unsigned int family;
        unsigned int opcode;
        unsigned int sources;
        RETVAL result;
        const char* shape;
        unsigned int mrf;
    };
    const SCase cases[] = {
        {3, 2, 4, 1, "0/1,1,1,1/0 -> 0/", 4},
        {9, 19, 2, 1, "0/1,1/0 -> 0/", 2},
        {7, 2, 0, 1, "0//0 -> 0/", 1}, // the empty write still sends one message
        {7, 0, 2, 2, "", 0},
        {2, 2, 2, 8, "", 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.family) + "/" + std::to_string(c.opcode));
        CGen4GSSvbWriteInstruction* in = nullptr;
        ASSERT_EQ(CGen4GSSvbWriteInstruction::Create(PLATFORM{10, 7, c.family},
                                                     GEN4_GSIL_OPCODE(c.opcode), 8, c.sources, true,
                                                     false, true, in),
                  c.result);
        if (c.result != 1)
        {
            EXPECT_EQ(in, nullptr);
            continue;
        }
        EXPECT_EQ(in->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_GS_SVB_WRITE);
        EXPECT_EQ(OperandShape(*in), c.shape);
        EXPECT_EQ(in->GetNumMrfRegSources(), c.mrf);
        EXPECT_EQ(in->GetNumEntries(), c.sources / 2);
        EXPECT_TRUE(in->IsOutputInstruction());
        // First flag bit 1, second bit 0, third bit 2.
        EXPECT_EQ(in->GetMessageControl(), 0x6u);
        EXPECT_TRUE(in->GetMessageControlBit1());
        EXPECT_FALSE(in->GetMessageControlBit0());
        in->SetStreamVertexBufferIndex(3);
        EXPECT_EQ(in->GetStreamVertexBufferIndex(), 3u);
        CGen4GSSvbWriteInstruction::Delete(in);
        EXPECT_EQ(in, nullptr);
    }
}

TEST(CGen4GSSvbWriteInstruction, TheBuilderMakesItFromADescriptionAndTheDumpNamesIt)
{
    Ref<CGen4LIRInstruction> in = MakeOwned(
        Ins(GEN4_LIR_INSTRUCTION_TYPE_GS_SVB_WRITE, GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE, 8)
            .Src(R(90))
            .Src(R(1800)));
    ASSERT_NE(in.get(), nullptr);
    EXPECT_EQ(in->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_GS_SVB_WRITE);
    EXPECT_EQ(in->GetRegSource(0, 0), 90u);
    EXPECT_EQ(in->GetRegSource(1, 0), 1800u);
    EXPECT_EQ(DumpInstruction(*in), "STREAMED_VERTEX_BUFFER_WRITE (8) <- r90, r1800 {MrfSrc(2)}");
    EXPECT_EQ(DumpInstruction(*MakeOwned(Ins(GEN4_LIR_INSTRUCTION_TYPE_GS_SVB_WRITE,
                                             GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE_WITH_BTP, 8)
                                             .Src(R(4))
                                             .Src(R(5)))),
              "STREAMED_VERTEX_BUFFER_WRITE_WITH_BTP (8) <- r4, r5 {MrfSrc(2)}");
}

namespace
{
// A write of the (index, data) pairs.
Ins Svb(const std::vector<std::pair<Reg, Reg>>& pairs,
        unsigned int opcode = GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE)
{
    Ins d(GEN4_LIR_INSTRUCTION_TYPE_GS_SVB_WRITE, opcode, 8);
    for (const auto& [index, data] : pairs)
    {
        d.Src(index).Src(data);
    }
    return d;
}

std::string KeyBytes(const CGen4LIRInstruction& in)
{
    return gfxtest::KeyBytes(in, sizeof(CGen4GSSvbWriteValueNumberingHashKey));
}
} // namespace

TEST(CGen4GSSvbWriteInstruction, TheKeyHoldsOpcodeBufferIndexSourcesAndSizes)
{
    Ref<CGen4LIRInstruction> in = MakeOwned(Svb({{R(21), R(40)}, {R(23), R(41)}}));
    ASSERT_NE(in.get(), nullptr);
    static_cast<CGen4GSSvbWriteInstruction&>(*in).SetStreamVertexBufferIndex(3);
    EXPECT_TRUE(in->SupportsLocalValueNumbering() || in->IsOutputInstruction());
    const std::string key = KeyBytes(*in);
    ASSERT_EQ(key.size(), 293u);
    // Kind 28 and four sources in the header; opcode 2 at byte 29, buffer index 3 at 33, the
    // raw sources from 37, their sizes from 165; everything after them zero.
    EXPECT_EQ(KeyWord(key, 0), 28u);
    EXPECT_EQ(KeyWord(key, 8), 4u);
    EXPECT_EQ(KeyWord(key, 12), 4u);
    EXPECT_EQ(KeyWord(key, 29), 2u);
    EXPECT_EQ(KeyWord(key, 33), 3u);
    const uint32_t raw[4] = {21, 40, 23, 41};
    for (unsigned int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(KeyWord(key, 37 + 4 * k), raw[k]) << k;
        EXPECT_EQ(KeyWord(key, 165 + 4 * k), 1u) << k;
    }
    for (size_t at = 37 + 16; at < 165; at += 4)
    {
        EXPECT_EQ(KeyWord(key, at), 0u) << at;
    }
    for (size_t at = 165 + 16; at < 293; at += 4)
    {
        EXPECT_EQ(KeyWord(key, at), 0u) << at;
    }

    // The message-control flags are not part of the key; register, buffer index and opcode
    // are, and the order is byte-wise.
    CGen4GSSvbWriteInstruction* flagged = nullptr;
    ASSERT_EQ(CGen4GSSvbWriteInstruction::Create(DefaultPlatform(),
                                                 GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE, 8, 4, true,
                                                 true, true, flagged),
              1u);
    const unsigned int regs[4] = {21, 40, 23, 41};
    for (unsigned int i = 0; i < 4; ++i)
    {
        flagged->SetRegSource(i, 0, regs[i]);
    }
    flagged->SetStreamVertexBufferIndex(3);
    EXPECT_EQ(KeyBytes(*flagged), key);
    CGen4GSSvbWriteInstruction::Delete(flagged);

    SGen4LIRValueNumberingHashKey* a = nullptr;
    ASSERT_EQ(in->CreateHashKey(a), 1u);
    const auto& ka = static_cast<const CGen4GSSvbWriteValueNumberingHashKey&>(*a);
    EXPECT_TRUE(ka == *a);
    EXPECT_EQ(ka.Compare(*a), 0);
    Ref<CGen4LIRInstruction> other = MakeOwned(Svb({{R(21), R(40)}, {R(23), R(42)}}));
    static_cast<CGen4GSSvbWriteInstruction&>(*other).SetStreamVertexBufferIndex(3);
    Ref<CGen4LIRInstruction> index = MakeOwned(Svb({{R(21), R(40)}, {R(23), R(41)}}));
    Ref<CGen4LIRInstruction> btp = MakeOwned(
        Svb({{R(21), R(40)}, {R(23), R(41)}}, GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE_WITH_BTP));
    static_cast<CGen4GSSvbWriteInstruction&>(*btp).SetStreamVertexBufferIndex(3);
    for (CGen4LIRInstruction* changed : {other.get(), index.get(), btp.get()})
    {
        SGen4LIRValueNumberingHashKey* b = nullptr;
        ASSERT_EQ(changed->CreateHashKey(b), 1u);
        EXPECT_FALSE(ka == *b);
        const int order = std::memcmp(a, b, sizeof(CGen4GSSvbWriteValueNumberingHashKey));
        EXPECT_EQ(ka.Compare(*b) < 0, order < 0);
        EXPECT_EQ(static_cast<const CGen4GSSvbWriteValueNumberingHashKey&>(*b).Compare(*a) < 0,
                  order > 0);
        SGen4LIRValueNumberingHashKey::Delete(b);
    }
    SGen4LIRValueNumberingHashKey::Delete(a);
}

TEST(CGen4GSSvbWriteInstruction, SeventeenEntriesAreNotKeyed)
{
    // Sixteen entries (32 sources) fill the key; seventeen would run past its end, so the
    // instruction is left out of value numbering and asking for its key is refused.
    for (const unsigned int sources : {32u, 33u, 34u})
    {
        SCOPED_TRACE(sources);
        CGen4GSSvbWriteInstruction* in = nullptr;
        ASSERT_EQ(CGen4GSSvbWriteInstruction::Create(DefaultPlatform(),
                                                     GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE, 8,
                                                     sources, false, false, false, in),
                  1u);
        for (unsigned int i = 0; i < sources; ++i)
        {
            in->SetRegSource(i, 0, 100 + i);
        }
        SGen4LIRValueNumberingHashKey* key = nullptr;
        if (sources == 32)
        {
            ASSERT_EQ(in->CreateHashKey(key), 1u);
            EXPECT_EQ(KeyWord(std::string(reinterpret_cast<const char*>(key), 293), 37 + 4 * 31),
                      131u);
            SGen4LIRValueNumberingHashKey::Delete(key);
        }
        else
        {
            EXPECT_FALSE(in->SupportsLocalValueNumbering());
            EXPECT_FALSE(in->SupportsGlobalValueNumbering());
            EXPECT_EQ(in->CreateHashKey(key), 2u);
            EXPECT_EQ(key, nullptr);
        }
        CGen4GSSvbWriteInstruction::Delete(in);
    }
}

TEST(CGen4GSSvbWriteInstruction, CreateAndKeyUnderAllocationFailure)
{
    for (const unsigned int sources : {0u, 2u, 6u})
    {
        SCOPED_TRACE(sources);
        const uint64_t failed = gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                CGen4GSSvbWriteInstruction* in = nullptr;
                p.Arm();
                const RETVAL made = CGen4GSSvbWriteInstruction::Create(
                    DefaultPlatform(), GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE, 8, sources, false,
                    false, true, in);
                SGen4LIRValueNumberingHashKey* key = nullptr;
                RETVAL keyed = 0;
                if (made == 1)
                {
                    keyed = in->CreateHashKey(key);
                }
                if (p.Disarm())
                {
                    EXPECT_TRUE(made == 8 || keyed == 8) << made << " " << keyed;
                    EXPECT_TRUE(made != 8 || in == nullptr);
                    EXPECT_TRUE(keyed != 8 || key == nullptr);
                }
                else
                {
                    EXPECT_EQ(made, 1u);
                    EXPECT_EQ(keyed, 1u);
                }
                SGen4LIRValueNumberingHashKey::Delete(key);
                CGen4GSSvbWriteInstruction::Delete(in);
            });
        // The object and the key, and with sources the operand blocks too.
        EXPECT_GE(failed, sources == 0 ? 2u : 4u);
    }
}

namespace
{
// The descriptor of a streamed-vertex-buffer write on core family 7, worked out by hand:
// binding-table index bits 7:0, control 11:8, type 5 in 14:12, bit 19, message length 1 in
// 28:25, no response.
std::string Descriptor(unsigned int control, unsigned int bti)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", 0x02085000u | control << 8 | bti);
    return text;
}

std::string SendFrom(unsigned int m, unsigned int control, unsigned int bti)
{
    return "send (8) null.0<1>:ud m" + std::to_string(m) + " null 0x05 " +
           Descriptor(control, bti) + " { Align1 }";
}

std::string DataMove(unsigned int m, const std::string& source)
{
    return "mov (4) m" + std::to_string(m) + ".0.xyzw:ud " + source + ":ud { Align16 }";
}

std::string IndexMove(unsigned int m, const std::string& source)
{
    return "mov (1) m" + std::to_string(m) + ".5<1>:ud " + source + "<0;1,0>:ud { Align1, NoMask }";
}

// Entry k's index lies in the upper half of r10 + k (raw 2 (10 + k) + 1), its data in the lower
// half of r20 + k (raw 2 (20 + k)).
std::vector<std::pair<Reg, Reg>> Entries(unsigned int count)
{
    std::vector<std::pair<Reg, Reg>> pairs;
    for (unsigned int k = 0; k < count; ++k)
    {
        pairs.push_back({R(2 * (10 + k) + 1), R(2 * (20 + k))});
    }
    return pairs;
}

void Check(ConversionFixture& f, const Ins& d, unsigned int m0, RETVAL result,
           const std::vector<std::string>& lines, const char* what)
{
    f.Restart();
    Ref<CGen4LIRInstruction> in = MakeOwned(d);
    ASSERT_NE(in.get(), nullptr) << what;
    in->SetMrfRegDestination(0, 2 * m0);
    EXPECT_EQ(in->Convert(f.Target()), result) << what;
    EXPECT_EQ(f.Lines(), lines) << what;
}
} // namespace

TEST(CGen4GSSvbWriteInstruction, ListingsOfThreeEntriesAndOfTheBatches)
{
    ConversionFixture f(7, ConversionStage::Geometry);
    // Three entries from m1 with sixteen message registers: three data moves, three index
    // moves, three sends to the entries of declarations 0, 1 and 2 (binding-table entries 1-3
    // of a shader without resources); only the first send carries the control.
    std::vector<std::pair<Reg, Reg>> three = Entries(3);
    three[1].second = R(2 * 21 + 1).Swizzle("yzww"); // upper half of r21 from its y on
    {
        f.Restart();
        CGen4GSSvbWriteInstruction* in = nullptr;
        ASSERT_EQ(CGen4GSSvbWriteInstruction::Create(gfxtest::KernelFamily(7),
                                                     GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE, 8, 6,
                                                     true, false, false, in),
                  1u);
        ASSERT_TRUE(Fill(Svb(three), *in));
        in->SetMrfRegDestination(0, 2);
        EXPECT_EQ(in->Convert(f.Target()), 1u);
        EXPECT_EQ(f.Lines(), (std::vector<std::string>{
                                 DataMove(1, "r20.0<4>.xyzw"), DataMove(2, "r21.4<4>.yzww"),
                                 DataMove(3, "r22.0<4>.xyzw"), IndexMove(1, "r10.4"),
                                 IndexMove(2, "r11.4"), IndexMove(3, "r12.4"), SendFrom(1, 2, 1),
                                 SendFrom(2, 0, 2), SendFrom(3, 0, 3)}));
        CGen4GSSvbWriteInstruction::Delete(in);
    }

    // Five entries with two message registers free (m14 and m15 of sixteen): batches of two,
    // two and one, each from m14 again.
    std::vector<std::string> lines;
    const auto batch = [&](unsigned int first, unsigned int count)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            lines.push_back(DataMove(14 + i, "r" + std::to_string(20 + first + i) + ".0<4>.xyzw"));
        }
        for (unsigned int i = 0; i < count; ++i)
        {
            lines.push_back(IndexMove(14 + i, "r" + std::to_string(10 + first + i) + ".4"));
        }
        for (unsigned int i = 0; i < count; ++i)
        {
            lines.push_back(SendFrom(14 + i, 0, 1 + first + i));
        }
    };
    batch(0, 2);
    batch(2, 2);
    batch(4, 1);
    Check(f, Svb(Entries(5)), 14, 1, lines, "five entries, two registers");
    // The last message register alone: one entry a batch.
    lines.clear();
    batch(0, 1);
    for (std::string& line : lines)
    {
        const size_t at = line.find("m14");
        if (at != std::string::npos)
        {
            line.replace(at, 3, "m15");
        }
    }
    Check(f, Svb(Entries(1)), 15, 1, lines, "one entry in the last register");
}

TEST(CGen4GSSvbWriteInstruction, TheEmptyWriteTheIndexFormAndDataInPlace)
{
    ConversionFixture f(7, ConversionStage::Geometry);
    // No entries (the copy shader's write): the index past every buffer and one send with the
    // control alone, here 4 for the third flag.
    {
        f.Restart();
        CGen4GSSvbWriteInstruction* in = nullptr;
        ASSERT_EQ(CGen4GSSvbWriteInstruction::Create(gfxtest::KernelFamily(7),
                                                     GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE, 8, 0,
                                                     false, false, true, in),
                  1u);
        in->SetMrfRegDestination(0, 2);
        EXPECT_EQ(in->Convert(f.Target()), 1u);
        EXPECT_EQ(f.Lines(),
                  (std::vector<std::string>{"mov (1) m1.5<1>:ud 0x07FFFFFF:ud { Align1, NoMask }",
                                            SendFrom(1, 4, 1)}));
        CGen4GSSvbWriteInstruction::Delete(in);
    }
    // One source: no entry, nothing emitted.
    Check(f, Ins(GEN4_LIR_INSTRUCTION_TYPE_GS_SVB_WRITE, 2, 8).Src(R(21)), 1, 1, {}, "one source");
    // The index form moves the whole half of the index register into dwords 4-7.
    Check(f, Svb(Entries(2), GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE_WITH_BTP), 1, 1,
          {DataMove(1, "r20.0<4>.xyzw"), DataMove(2, "r21.0<4>.xyzw"),
           "mov (4) m1.4.xyzw:ud r10.4<4>.xyzw:ud { Align16, NoMask }",
           "mov (4) m2.4.xyzw:ud r11.4<4>.xyzw:ud { Align16, NoMask }", SendFrom(1, 0, 1),
           SendFrom(2, 0, 2)},
          "the index form");
    // An odd last source is ignored.
    Ins odd = Svb(Entries(1));
    odd.Src(R(70));
    Check(f, odd, 1, 1, {DataMove(1, "r20.0<4>.xyzw"), IndexMove(1, "r10.4"), SendFrom(1, 0, 1)},
          "an odd last source");

    // Data already in its message register (marked on the data operand's raw source) with x
    // in channel x: no data move, the index move and the send stay. A data operand whose x
    // channel reads another component still moves.
    f.Restart();
    Ref<CGen4LIRInstruction> in = MakeOwned(Svb({{R(21), R(40)}, {R(23), R(41).Swizzle("yzww")}}));
    in->SetMrfRegDestination(0, 2);
    in->SetUseMrfAsRawSource(1, true);
    in->SetUseMrfAsRawSource(3, true);
    EXPECT_EQ(in->Convert(f.Target()), 1u);
    EXPECT_EQ(f.Lines(), (std::vector<std::string>{DataMove(2, "r20.4<4>.yzww"),
                                                   IndexMove(1, "r10.4"), IndexMove(2, "r11.4"),
                                                   SendFrom(1, 0, 1), SendFrom(2, 0, 2)}));
}

TEST(CGen4GSSvbWriteInstruction, ContextsThatCannotConvertEmitNothing)
{
    const Ins two = Svb(Entries(2));
    // Not a geometry context: the declarations' binding-table entries are unknown.
    {
        ConversionFixture f(7);
        Check(f, two, 1, 2, {}, "the plain test context");
    }
    // A geometry context of family 8, which has no encoders and no descriptor library: made
    // without them, it refuses before anything is emitted.
    {
        gfxtest::FakeGhalInterface wa;
        gfxtest::CKernelStream* stream = new gfxtest::CKernelStream();
        stream->Acquire();
        CGen4GeometryShaderCodeGeneratorContext* bare = new CGen4GeometryShaderCodeGeneratorContext(
            wa.GlobalData(), gfxtest::KernelFamily(8), gfxtest::KernelCapsOf(7), nullptr, nullptr,
            0);
        bare->Acquire();
        bare->SetStream(stream, GEN4_ISA_SCHEDULER_MODE_GEOMETRY);
        Ref<CGen4LIRInstruction> in = MakeOwned(two, gfxtest::KernelFamily(8));
        ASSERT_NE(in.get(), nullptr);
        in->SetMrfRegDestination(0, 2);
        EXPECT_EQ(in->Convert(*bare), 2u);
        EXPECT_EQ(stream->GetUsedSpace(), 0u);
        CGen4CodeGeneratorContext::Delete(bare);
        stream->Release();
    }
    ConversionFixture f(7, ConversionStage::Geometry);
    // The first payload register at or past the sixteen message registers.
    Check(f, two, 16, 2, {}, "m16");
    Check(f, Svb({}), 16, 2, {}, "m16, no entries");
    // No stream.
    f.Restart();
    Ref<CGen4LIRInstruction> in = MakeOwned(two);
    in->SetMrfRegDestination(0, 2);
    f.Target().SetStream(nullptr);
    EXPECT_EQ(in->Convert(f.Target()), 2u);
    f.Restart();
    // Work-around byte 38 bit 3 moves the binding-table entries: 1 + 0 + 1 = 2, 2 + 0 + 1 = 3.
    f.wa.Set(38, 8);
    Check(f, Svb(Entries(2)), 1, 1,
          {DataMove(1, "r20.0<4>.xyzw"), DataMove(2, "r21.0<4>.xyzw"), IndexMove(1, "r10.4"),
           IndexMove(2, "r11.4"), SendFrom(1, 0, 2), SendFrom(2, 0, 3)},
          "work-around 38");
}

TEST(CGen4GSSvbWriteInstruction, AFailingAppendEndsTheConversion)
{
    // The k-th append needs the stream's next segment, whose allocation fails: the
    // instructions before it stay, the failure is returned and nothing follows.
    gfxtest::CheckAppendFailures(ConversionStage::Geometry, Svb(Entries(2)), 6, "two entries",
                                 [](CGen4LIRInstruction& in) { in.SetMrfRegDestination(0, 2); });
}

namespace
{
// The value of lane l (0-3) of LIR register r, and the destination index of entry k.
uint32_t ValueOf(unsigned int r, unsigned int l)
{
    return 1000 * r + l;
}
uint32_t IndexOf(unsigned int k)
{
    return (3 * k + 1) % 8;
}
constexpr const char* kSwizzles[] = {"xyzw", "yzww", "zwzw", "wyzw"};

// Converts a write of `entries` pairs (index of entry k in the upper half of r10 + k, its data
// in the lower half of r20 + k, read from component k % 4 on) from message register m0, and
// runs it on the interpreter, with eight-element test buffers behind the declarations'
// binding-table entries, and on the LIR evaluator, from the same register values.
struct SStreamOutRun
{
    std::vector<gfxtest::SEUMessage> messages;
    std::vector<std::vector<uint32_t>> buffers; // of declarations 0 .. entries - 1
    std::vector<CLIREvaluator::SSvbWrite> writes;
};

SStreamOutRun RunStreamOut(unsigned int entries, unsigned int m0, unsigned int opcode)
{
    SStreamOutRun run;
    std::vector<std::pair<Reg, Reg>> pairs = Entries(entries);
    for (unsigned int k = 0; k < entries; ++k)
    {
        pairs[k].second.Swizzle(kSwizzles[k % 4]);
    }
    BuiltGraph g;
    CGen4LIRInstruction* in = g.list.Add(Svb(pairs, opcode));
    EXPECT_NE(in, nullptr);
    if (in == nullptr)
    {
        return run;
    }
    in->SetMrfRegDestination(0, 2 * m0);
    ConversionFixture f(7, ConversionStage::Geometry);
    EXPECT_EQ(in->Convert(f.Target()), 1u);

    gfxtest::CEUInterpreter eu(7);
    CLIREvaluator e(8);
    const auto set = [&](unsigned int r)
    {
        CLIREvaluator::CRegister lanes{};
        std::vector<uint32_t> dwords(4);
        for (unsigned int l = 0; l < 4; ++l)
        {
            dwords[l] = lanes[l] = ValueOf(r, l);
        }
        e.SetRegister(r, lanes);
        eu.SetGRF<uint32_t>(r >> 1, (r & 1) * 4, dwords);
    };
    for (unsigned int k = 0; k < entries; ++k)
    {
        const unsigned int index = 2 * (10 + k) + 1;
        // The index in lane 0 for the dword form and in lane 1 (dword 5 of the half) for the
        // index form, which copies the whole half.
        CLIREvaluator::CRegister lanes{IndexOf(k), IndexOf(k), 0x55, 0x66};
        e.SetRegister(index, lanes);
        eu.SetGRF<uint32_t>(index >> 1, 4, {IndexOf(k), IndexOf(k), 0x55, 0x66});
        set(2 * (20 + k));
        EXPECT_TRUE(eu.SetTestBuffer(1 + k, std::vector<uint8_t>(8 * 16, 0xEE)));
    }
    EXPECT_TRUE(f.Run(eu));
    run.messages = eu.Messages();
    for (unsigned int k = 0; k < entries; ++k)
    {
        const std::vector<uint8_t>* bytes = eu.TestBuffer(1 + k);
        std::vector<uint32_t> dwords(bytes->size() / 4);
        std::memcpy(dwords.data(), bytes->data(), bytes->size());
        run.buffers.push_back(dwords);
    }
    g.Build();
    EXPECT_EQ(g.result, 1u);
    EXPECT_TRUE(e.Run(*g.graph)) << e.Error();
    run.writes = e.SvbWrites();
    return run;
}
} // namespace

TEST(CGen4GSSvbWriteInstruction, TheWritesOnTheInterpreterAgreeWithTheEvaluator)
{
    struct SCase
    {
        unsigned int entries;
        unsigned int m0;
        unsigned int opcode;
    };
    // Three entries in one batch; five in batches of 2, 2 and 1; four of the index form.
    const SCase cases[] = {
        {3, 1, GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE},
        {5, 14, GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE},
        {4, 1, GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE_WITH_BTP},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.entries) + " entries from m" + std::to_string(c.m0));
        const SStreamOutRun run = RunStreamOut(c.entries, c.m0, c.opcode);
        ASSERT_EQ(run.messages.size(), c.entries);
        ASSERT_EQ(run.writes.size(), 1u);
        ASSERT_EQ(run.writes[0].entries.size(), c.entries);
        EXPECT_EQ(run.writes[0].control, 0u);
        for (unsigned int k = 0; k < c.entries; ++k)
        {
            SCOPED_TRACE("entry " + std::to_string(k));
            // What the entry must write: its data from component k % 4 on (the swizzle's
            // selectors), at its index.
            const uint32_t swizzle = SwizzleOf(kSwizzles[k % 4]);
            std::array<uint32_t, 4> data{};
            for (unsigned int ch = 0; ch < 4; ++ch)
            {
                data[ch] = ValueOf(2 * (20 + k), (swizzle >> (2 * ch)) & 3);
            }
            const gfxtest::SEUMessage& m = run.messages[k];
            EXPECT_EQ(m.Kind, gfxtest::EU_MESSAGE_STREAMED_VERTEX_BUFFER_WRITE);
            EXPECT_EQ(m.BindingTableIndex, 1 + k);
            EXPECT_EQ(m.StreamOutputIndex, IndexOf(k));
            EXPECT_TRUE(m.StreamOutputStored);
            // Batches reuse the registers from m0 on.
            const unsigned int perBatch = 16 - c.m0;
            EXPECT_EQ(m.MessageRegister, c.m0 + k % perBatch);
            std::vector<uint32_t> buffer(32, 0xEEEEEEEEu);
            for (unsigned int ch = 0; ch < 4; ++ch)
            {
                buffer[4 * IndexOf(k) + ch] = data[ch];
            }
            EXPECT_EQ(run.buffers[k], buffer);
            // The evaluator's record of the same entry.
            const CLIREvaluator::SSvbEntry& w = run.writes[0].entries[k];
            EXPECT_EQ(w.surface, k);
            EXPECT_EQ(w.index, m.StreamOutputIndex);
            EXPECT_EQ(w.data, data);
        }
    }
}

TEST(CGen4GSSvbWriteInstruction, TheControlOfTheEmptyWriteAndOfTheFirstMessageOnTheInterpreter)
{
    // A copy shader's empty write (the third flag: control 4) and then a write of two entries
    // with the first flag (control 2 on its first message only), in one kernel from m1: the
    // interpreter logs three messages, the empty one storing nothing, and the evaluator
    // records the same two writes with their controls.
    BuiltGraph g;
    const auto add = [&](unsigned int sources, bool bit1, bool bit2)
    {
        CGen4GSSvbWriteInstruction* in = nullptr;
        EXPECT_EQ(CGen4GSSvbWriteInstruction::Create(gfxtest::KernelFamily(7),
                                                     GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE, 8,
                                                     sources, bit1, false, bit2, in),
                  1u);
        if (in == nullptr)
        {
            return static_cast<CGen4LIRInstruction*>(nullptr);
        }
        EXPECT_TRUE(Fill(Svb(Entries(sources / 2)), *in));
        in->SetMrfRegDestination(0, 2);
        EXPECT_EQ(g.list.get()->AddInstruction(in), 1u);
        return static_cast<CGen4LIRInstruction*>(in);
    };
    CGen4LIRInstruction* empty = add(0, false, true);
    CGen4LIRInstruction* two = add(4, true, false);
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(two, nullptr);
    ConversionFixture f(7, ConversionStage::Geometry);
    EXPECT_EQ(empty->Convert(f.Target()), 1u);
    EXPECT_EQ(two->Convert(f.Target()), 1u);

    gfxtest::CEUInterpreter eu(7);
    CLIREvaluator e(8);
    for (unsigned int k = 0; k < 2; ++k)
    {
        const unsigned int index = 2 * (10 + k) + 1;
        const unsigned int data = 2 * (20 + k);
        e.SetRegister(index, {5 + k, 0, 0, 0, 0, 0, 0, 0});
        eu.SetGRF<uint32_t>(index >> 1, 4, {5 + k});
        e.SetRegister(data, {ValueOf(data, 0), ValueOf(data, 1), ValueOf(data, 2), ValueOf(data, 3),
                             0, 0, 0, 0});
        eu.SetGRF<uint32_t>(
            data >> 1, 0, {ValueOf(data, 0), ValueOf(data, 1), ValueOf(data, 2), ValueOf(data, 3)});
        ASSERT_TRUE(eu.SetTestBuffer(1 + k, std::vector<uint8_t>(8 * 16, 0)));
    }
    ASSERT_TRUE(f.Run(eu));
    const std::vector<gfxtest::SEUMessage>& log = eu.Messages();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].BindingTableIndex, 1u);
    EXPECT_EQ(log[0].MessageControl, 4u);
    EXPECT_EQ(log[0].StreamOutputIndex, CGen4GSSvbWriteInstruction::kEmptyWriteIndex);
    EXPECT_FALSE(log[0].StreamOutputStored);
    EXPECT_EQ(log[1].MessageControl, 2u);
    EXPECT_EQ(log[2].MessageControl, 0u);
    EXPECT_EQ(eu.TestBufferDword(1, 4 * 5), ValueOf(40, 0));
    EXPECT_EQ(eu.TestBufferDword(2, 4 * 6 + 3), ValueOf(42, 3));

    g.Build();
    ASSERT_EQ(g.result, 1u);
    ASSERT_TRUE(e.Run(*g.graph)) << e.Error();
    const std::vector<CLIREvaluator::SSvbWrite>& writes = e.SvbWrites();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].control, log[0].MessageControl);
    EXPECT_TRUE(writes[0].entries.empty());
    EXPECT_EQ(writes[1].control, log[1].MessageControl);
    ASSERT_EQ(writes[1].entries.size(), 2u);
    for (unsigned int k = 0; k < 2; ++k)
    {
        EXPECT_EQ(writes[1].entries[k].index, log[1 + k].StreamOutputIndex);
        EXPECT_EQ(writes[1].entries[k].surface + 1, log[1 + k].BindingTableIndex);
        for (unsigned int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(writes[1].entries[k].data[c], log[1 + k].Dword(0, c));
        }
    }
}
