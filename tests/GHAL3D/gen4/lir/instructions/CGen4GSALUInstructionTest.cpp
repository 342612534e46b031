// Tests of the geometry ALU instruction: its shapes and message-register needs (the write's
// need following the dword count), its key and the instructions left unkeyed, creation and key
// under allocation failure, the EU code of every opcode in the real geometry context (half
// registers, the binding-table getters and their work-arounds), the refused forms, and the
// counter and primitive-ID reads and writes run on the EU interpreter, whose test buffers must
// hold what the test computes and what the LIR evaluator records for the same instructions.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/EUMessageTypes.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"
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
using lirtest::F;
using lirtest::Ins;
using lirtest::R;

namespace
{
Ins GS(unsigned int opcode, unsigned int executionSize = 8)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_GS_ALU, opcode, executionSize);
}

// A read of the header pair r0 into the destination pair at half register d, its message at
// half register 2 (m1).
Ins Read(unsigned int opcode, unsigned int d = 20)
{
    return GS(opcode).Src(R(0, 2)).Dst(R(d, 2)).MrfSrc(0, 2);
}

// A write of the data pair at half register 10 (r5), with the commit into half register d
// when d is not 0.
Ins Write(unsigned int opcode, unsigned int d = 0, unsigned int executionSize = 8)
{
    Ins w = GS(opcode, executionSize).Src(R(0, 2)).Src(R(10, 2)).MrfSrc(0, 2);
    if (d != 0)
    {
        w.Dst(R(d, 2));
    }
    else
    {
        w.Size(0);
    }
    return w;
}

CGen4GSALUInstruction& AsGS(lirtest::Ref<CGen4LIRInstruction>& in)
{
    return static_cast<CGen4GSALUInstruction&>(*in);
}

[[maybe_unused]] CGen4GeometryShaderCodeGeneratorContext& Geometry(ConversionFixture& f)
{
    return static_cast<CGen4GeometryShaderCodeGeneratorContext&>(f.Target());
}

// Converts the instruction into a fresh kernel: the result and the listing.
[[maybe_unused]] std::vector<std::string>
Converted(ConversionFixture& f, const CGen4LIRInstruction& in, RETVAL expected = 1)
{
    f.Restart();
    EXPECT_EQ(in.Convert(f.Target()), expected);
    return f.Lines();
}

[[maybe_unused]] std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}
} // namespace

TEST(CGen4GSALU, ShapesAndMessageRegisters)
{
    struct SCase
    {
        Ins d;
        unsigned int regSources, regDestinations, flagSources, flagDestinations, immediates;
        unsigned int mrf;
        bool output;
    };
    const SCase cases[] = {
        {Read(GEN4_GSIL_READ_STREAM_BUFFER_INDEX), 1, 1, 0, 0, 0, 2, false},
        {Write(GEN4_GSIL_WRITE_STREAM_BUFFER_INDEX, 20), 2, 1, 0, 0, 0, 4, true},
        {Write(GEN4_GSIL_WRITE_STREAM_OUTPUT_STATISTICS), 2, 0, 0, 0, 0, 4, true},
        {Read(GEN4_GSIL_READ_PRIMITIVE_ID), 1, 1, 0, 0, 0, 2, false},
        {Write(GEN4_GSIL_WRITE_PRIMITIVE_ID, 20), 2, 1, 0, 0, 0, 4, true},
        {GS(GEN4_GSIL_FLAGTOREG, 4).FlagSrc(F(1)).Dst(R(7)), 0, 1, 1, 0, 0, 0, false},
        {GS(GEN4_GSIL_ADD_IMM_OVERFLOW, 4).Src(R(3)).Imm(1u).Dst(R(7)).FlagDst(F(0)), 1, 1, 0, 1, 1,
         0, false},
        {GS(GEN4_GSIL_PREDICATED_ADD_IMM, 4).FlagSrc(F(0)).Src(R(3)).Imm(1u).Dst(R(7)), 1, 1, 1, 0,
         1, 0, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.d.opcode);
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(c.d);
        ASSERT_NE(in.get(), nullptr);
        EXPECT_EQ(in->GetNumRegSources(), c.regSources);
        EXPECT_EQ(in->GetNumRegDestinations(), c.regDestinations);
        EXPECT_EQ(in->GetNumFlagSources(), c.flagSources);
        EXPECT_EQ(in->GetNumFlagDestinations(), c.flagDestinations);
        EXPECT_EQ(in->GetNumImmSources(), c.immediates);
        EXPECT_EQ(in->GetNumMrfRegSources(), c.mrf);
        EXPECT_EQ(in->IsOutputInstruction(), c.output);
    }
    // The write's need follows the dword count whenever it is set: a scattered write's three
    // message registers (6 half registers), a block write's two.
    lirtest::Ref<CGen4LIRInstruction> write =
        lirtest::MakeOwned(Write(GEN4_GSIL_WRITE_STREAM_BUFFER_INDEX, 20, 1));
    ASSERT_NE(write.get(), nullptr);
    for (const auto& [dwords, need] : std::vector<std::pair<unsigned int, unsigned int>>{
             {1, 6}, {8, 4}, {3, 6}, {4, 4}, {7, 6}, {12, 4}})
    {
        AsGS(write).SetDataPortDwordCount(dwords);
        EXPECT_EQ(write->GetNumMrfRegSources(), need) << dwords << " dwords";
    }
    // A read keeps its need whatever the count.
    lirtest::Ref<CGen4LIRInstruction> read =
        lirtest::MakeOwned(Read(GEN4_GSIL_READ_STREAM_OUTPUT_STATISTICS));
    AsGS(read).SetDataPortDwordCount(1);
    EXPECT_EQ(read->GetNumMrfRegSources(), 2u);

    // Families and opcodes.
    CGen4GSALUInstruction* out = nullptr;
    for (const unsigned int family : {2u, 10u})
    {
        PLATFORM platform = lirtest::DefaultPlatform();
        platform.CoreFamily = family;
        EXPECT_EQ(CGen4GSALUInstruction::Create(platform, GEN4_GSIL_MOV, 4, 1, out), 8u);
        EXPECT_EQ(out, nullptr);
    }
    for (const unsigned int opcode : {2u, 17u})
    {
        EXPECT_EQ(CGen4GSALUInstruction::Create(lirtest::DefaultPlatform(),
                                                static_cast<GEN4_GSIL_OPCODE>(opcode), 4, 1, out),
                  2u);
        EXPECT_EQ(out, nullptr);
    }
    ASSERT_EQ(
        CGen4GSALUInstruction::Create(lirtest::DefaultPlatform(), GEN4_GSIL_MOV, 4, 1, true, out),
        1u);
    EXPECT_TRUE(out->IsEndOfThreadInstruction());
    CGen4GSALUInstruction::Delete(out);
}

TEST(CGen4GSALU, TheKeyAndTheInstructionsItCannotHold)
{
    const Ins base = GS(GEN4_GSIL_OR_IMM, 4).Src(R(3).Swizzle("yxzw")).Imm(0x40u).Dst(R(7));
    lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(base);
    ASSERT_NE(in.get(), nullptr);
    AsGS(in).SetStreamVertexBufferIndex(2);
    AsGS(in).SetDataPortDwordCount(5);
    AsGS(in).SetDataPortIndexedByThreadid(true);
    SGen4LIRValueNumberingHashKey* key = nullptr;
    ASSERT_EQ(in->CreateHashKey(key), 1u);
    ASSERT_NE(key, nullptr);
    const auto* bytes = reinterpret_cast<const uint8_t*>(key);
    const auto word = [&](size_t at)
    {
        uint32_t w = 0;
        std::memcpy(&w, bytes + at, 4);
        return w;
    };
    // The header, then the fields at the bytes of the layout.
    EXPECT_EQ(word(0), 26u);
    EXPECT_EQ(word(29), 11u);   // opcode
    EXPECT_EQ(word(33), 2u);    // stream vertex buffer index
    EXPECT_EQ(bytes[37], 1u);   // indexed by thread id
    EXPECT_EQ(word(38), 5u);    // dword count
    EXPECT_EQ(word(42), 0xFu);  // destination mask
    EXPECT_EQ(word(46), 0u);    // no predicate source
    EXPECT_EQ(word(50), 0x40u); // immediate
    EXPECT_EQ(word(54), 3u);    // raw source
    EXPECT_EQ(word(58), 0u);
    EXPECT_EQ(word(74), 1u); // size of source 0
    EXPECT_EQ(word(86), lirtest::SwizzleOf("yxzw"));
    const auto& own = static_cast<const CGen4GSALUValueNumberingHashKey&>(*key);
    EXPECT_TRUE(own == own);
    EXPECT_EQ(own.Compare(own), 0);

    // Another immediate orders after it, byte by byte.
    lirtest::Ref<CGen4LIRInstruction> other =
        lirtest::MakeOwned(GS(GEN4_GSIL_OR_IMM, 4).Src(R(3).Swizzle("yxzw")).Imm(0x41u).Dst(R(7)));
    AsGS(other).SetStreamVertexBufferIndex(2);
    AsGS(other).SetDataPortDwordCount(5);
    AsGS(other).SetDataPortIndexedByThreadid(true);
    SGen4LIRValueNumberingHashKey* second = nullptr;
    ASSERT_EQ(other->CreateHashKey(second), 1u);
    const auto& theirs = static_cast<const CGen4GSALUValueNumberingHashKey&>(*second);
    EXPECT_FALSE(own == theirs);
    EXPECT_LT(own.Compare(theirs), 0);
    EXPECT_GT(theirs.Compare(own), 0);
    SGen4LIRValueNumberingHashKey::Delete(second);
    SGen4LIRValueNumberingHashKey::Delete(key);
    EXPECT_TRUE(in->SupportsLocalValueNumbering());

    // Operands beyond the key's arrays: more raw sources than five (a move of six half
    // registers, which value numbering would otherwise take). Such an instruction is never
    // keyed, and a key asked for anyway is refused.
    lirtest::Ref<CGen4LIRInstruction> wide =
        lirtest::MakeOwned(GS(GEN4_GSIL_MOV, 8).Src(R(4, 6)).Dst(R(20, 6)));
    ASSERT_NE(wide.get(), nullptr);
    EXPECT_TRUE(wide->CGen4LIRInstruction::SupportsLocalValueNumbering());
    EXPECT_FALSE(wide->SupportsLocalValueNumbering());
    EXPECT_FALSE(wide->SupportsGlobalValueNumbering());
    for (const CGen4LIRInstruction* unkeyed : {wide.get()})
    {
        SGen4LIRValueNumberingHashKey* none = nullptr;
        EXPECT_EQ(unkeyed->CreateHashKey(none), 2u);
        EXPECT_EQ(none, nullptr);
    }
}

TEST(CGen4GSALU, CreateAndKeyUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            CGen4GSALUInstruction* in = nullptr;
            const RETVAL made = CGen4GSALUInstruction::Create(
                lirtest::DefaultPlatform(), GEN4_GSIL_WRITE_STREAM_BUFFER_INDEX, 1, 2, in);
            if (p.Disarm())
            {
                EXPECT_EQ(made, 8u);
                EXPECT_EQ(in, nullptr);
                return;
            }
            ASSERT_EQ(made, 1u);
            CGen4GSALUInstruction::Delete(in);
        });
    lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(
        GS(GEN4_GSIL_ADD_IMM_OVERFLOW, 4).Src(R(3)).Imm(1u).Dst(R(7)).FlagDst(F(0)));
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            SGen4LIRValueNumberingHashKey* key = nullptr;
            const RETVAL made = in->CreateHashKey(key);
            if (p.Disarm())
            {
                EXPECT_EQ(made, 8u);
                EXPECT_EQ(key, nullptr);
                return;
            }
            ASSERT_EQ(made, 1u);
            SGen4LIRValueNumberingHashKey::Delete(key);
        });
}

namespace
{
struct SListing
{
    const char* what;
    Ins d;
    unsigned int dwords;
    bool indexed;
    std::vector<std::string> lines;
};

void CheckListings(ConversionFixture& f, const std::vector<SListing>& cases)
{
    for (const SListing& c : cases)
    {
        SCOPED_TRACE(c.what);
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(c.d);
        ASSERT_NE(in.get(), nullptr);
        AsGS(in).SetDataPortDwordCount(c.dwords);
        AsGS(in).SetDataPortIndexedByThreadid(c.indexed);
        EXPECT_EQ(Converted(f, *in), c.lines);
    }
}

const char kHeader[] = "mov (8) m1.0<1>:ud r0.0<8;8,1>:ud { Align1, NoMask }";
} // namespace

TEST(CGen4GSALU, DataPortListings)
{
    // The geometry context without a shader or stream output, base 0: the statistics at entry
    // 0, the index of buffer i at 1 + i, the primitive ID at 0. Registers are halves: the
    // header pair 0 is r0, the data pair 10 r5, the destination pair 20 r10; the message at
    // half register 2 is m1. Descriptors (family 7): bti 7:0, control 11:8, type 14:12 (the
    // read's type code 13:11, cache 15:14), commit 15, bit 19, response 24:20, length 28:25.
    ConversionFixture f(7, ConversionStage::Geometry);
    const std::string commit = "mov (8) null.0<1>:ud r10.0<8;8,1>:ud { Align1, NoMask }";
    CheckListings(
        f,
        {
            {"the streamed-vertex-buffer index write of one dword, per thread: a scattered write "
             "of the thread's offset (4 bytes a thread) with the commit",
             Write(GEN4_GSIL_WRITE_STREAM_BUFFER_INDEX, 20, 1),
             1,
             true,
             {kHeader, "mul (8) m2.0<1>:ud r0.20<0;1,0>:ub 0x0004:uw { Align1, NoMask }",
              "mov (8) m3.0<1>:ud r5.0<0;1,0>:ud { Align1, NoMask }",
              "send (8) r10.0<1>:ud m1 null 0x05 0x0618B201 { Align1, NoMask }", commit}},
            {"the same write at offset 0",
             Write(GEN4_GSIL_WRITE_STREAM_BUFFER_INDEX, 20, 1),
             1,
             false,
             {kHeader, "mov (8) m2.0<1>:ud 0x00000000:ud { Align1, NoMask }",
              "mov (8) m3.0<1>:ud r5.0<0;1,0>:ud { Align1, NoMask }",
              "send (8) r10.0<1>:ud m1 null 0x05 0x0618B201 { Align1, NoMask }", commit}},
            {"the statistics write of eight dwords: a block write of two OWords, its offset in "
             "header word 4 (32 bytes a thread), no destination: no commit",
             Write(GEN4_GSIL_WRITE_STREAM_OUTPUT_STATISTICS),
             8,
             true,
             {kHeader, "mul (1) m1.4<1>:uw r0.20<0;1,0>:ub 0x0020:uw { Align1, NoMask }",
              "mov (8) m2.0<1>:ud r5.0<8;8,1>:ud { Align1, NoMask }",
              "send (8) null.0<1>:ud m1 null 0x05 0x04080200 { Align1, NoMask }"}},
            {"four dwords: one OWord (control 0)",
             Write(GEN4_GSIL_WRITE_PRIMITIVE_ID),
             4,
             false,
             {kHeader, "mov (8) m2.0<1>:ud r5.0<8;8,1>:ud { Align1, NoMask }",
              "send (8) null.0<1>:ud m1 null 0x05 0x04080000 { Align1, NoMask }"}},
            {"three dwords with the commit: scattered, the data whole",
             Write(GEN4_GSIL_WRITE_STREAM_OUTPUT_STATISTICS, 20),
             3,
             false,
             {kHeader, "mov (8) m2.0<1>:ud 0x00000000:ud { Align1, NoMask }",
              "mov (8) m3.0<1>:ud r5.0<8;8,1>:ud { Align1, NoMask }",
              "send (8) r10.0<1>:ud m1 null 0x05 0x0618B200 { Align1, NoMask }", commit}},
            {"the index read of buffer 0, per thread: one register (response 1 for the pair)",
             Read(GEN4_GSIL_READ_STREAM_BUFFER_INDEX),
             1,
             true,
             {kHeader, "mul (1) m1.4<1>:uw r0.20<0;1,0>:ub 0x0004:uw { Align1, NoMask }",
              "send (8) r10.0<1>:ud m1 null 0x04 0x02184201 { Align1, NoMask }"}},
            {"the primitive-ID read ignores the dword count but for the offset",
             Read(GEN4_GSIL_READ_PRIMITIVE_ID),
             12,
             false,
             {kHeader, "send (8) r10.0<1>:ud m1 null 0x04 0x02184200 { Align1, NoMask }"}},
        });

    // The buffer index selects the entry; with work-around byte 38 bit 0x8 every index j
    // becomes j + j / 15 + 1 (buffer 14: 15 -> 17), and with byte 27 bit 0x8 the primitive ID
    // takes the entry after the statistics.
    ConversionFixture w(7, ConversionStage::Geometry);
    w.wa.Set(38, 0x8);
    w.wa.Set(27, 0x8);
    lirtest::Ref<CGen4LIRInstruction> index =
        lirtest::MakeOwned(Read(GEN4_GSIL_READ_STREAM_BUFFER_INDEX));
    AsGS(index).SetStreamVertexBufferIndex(14);
    EXPECT_EQ(Converted(w, *index).back(),
              "send (8) r10.0<1>:ud m1 null 0x04 0x02184211 { Align1, NoMask }");
    lirtest::Ref<CGen4LIRInstruction> statistics =
        lirtest::MakeOwned(Read(GEN4_GSIL_READ_STREAM_OUTPUT_STATISTICS));
    EXPECT_EQ(Converted(w, *statistics).back(),
              "send (8) r10.0<1>:ud m1 null 0x04 0x02184201 { Align1, NoMask }");
    lirtest::Ref<CGen4LIRInstruction> primitive =
        lirtest::MakeOwned(Read(GEN4_GSIL_READ_PRIMITIVE_ID));
    EXPECT_EQ(Converted(w, *primitive).back(),
              "send (8) r10.0<1>:ud m1 null 0x04 0x02184202 { Align1, NoMask }");
}

TEST(CGen4GSALU, SimpleListings)
{
    ConversionFixture f(7, ConversionStage::Geometry);
    CheckListings(
        f, {
               {"the flag copy: f0.1 into the upper half of r3 (word 8)",
                GS(GEN4_GSIL_FLAGTOREG, 4).FlagSrc(F(1)).Dst(R(7)),
                4,
                false,
                {"mov (1) r3.8<1>:uw f0.1<0;1,0>:uw { Align1, NoMask }"}},
               {"a move of an immediate under the write mask",
                GS(GEN4_GSIL_MOV_IMM, 4).Imm(0x1234u).Dst(R(7).Mask("xz")),
                4,
                false,
                {"mov (4) r3.4.xz:ud 0x00001234:ud { Align16, NoMask }"}},
               {"the immediate OR with a predicate source of size 1: a merge move of four channels",
                GS(GEN4_GSIL_OR_IMM, 4)
                    .Src(R(3).Swizzle("yyyy"))
                    .Imm(0x40u)
                    .Dst(R(7).Mask("x"))
                    .PredSrc(R(9)),
                4,
                false,
                {"mov (4) r3.4.xyzw:ud r4.4<4>.xyzw:ud { Align16, NoMask }",
                 "or (4) r3.4.x:ud r1.4<4>.yyyy:ud 0x00000040:ud { Align16, NoMask }"}},
               {"the immediate AND of a pair",
                GS(GEN4_GSIL_AND_IMM, 8).Src(R(4, 2)).Imm(0xFFu).Dst(R(8, 2)),
                4,
                false,
                {"and (8) r4.0.xyzw:ud r2.0<4>.xyzw:ud 0x000000FF:ud { Align16, NoMask }"}},
               {"a move onto itself is left out",
                GS(GEN4_GSIL_MOV, 4).Src(R(7)).Dst(R(7).Mask("xy")),
                4,
                false,
                {}},
               {"a move onto itself with a predicate source elsewhere: the filling move alone, "
                "under the inverted mask",
                GS(GEN4_GSIL_MOV, 4).Src(R(7)).Dst(R(7).Mask("xy")).PredSrc(R(9)),
                4,
                false,
                {"mov (4) r3.4.zw:ud r4.4<4>.xyzw:ud { Align16, NoMask }"}},
               {"a swizzled move onto itself is kept",
                GS(GEN4_GSIL_MOV, 4).Src(R(7).Swizzle("yxzw")).Dst(R(7).Mask("xy")),
                4,
                false,
                {"mov (4) r3.4.xy:ud r3.4<4>.yxzw:ud { Align16, NoMask }"}},
               {"a move, the fill after it",
                GS(GEN4_GSIL_MOV, 4).Src(R(3).Swizzle("wzyx")).Dst(R(6).Mask("w")).PredSrc(R(9)),
                4,
                false,
                {"mov (4) r3.0.w:ud r1.4<4>.wzyx:ud { Align16, NoMask }",
                 "mov (4) r3.0.xyz:ud r4.4<4>.xyzw:ud { Align16, NoMask }"}},
               {"the compare: cmpn .ge into null with the flag destination's number",
                GS(GEN4_GSIL_CMPN_GE_IMM, 8).Src(R(4, 2)).Imm(1.5f).FlagDst(F(1)),
                4,
                false,
                {"cmpn.ge.f0.1 (8) null.0:f r2.0<4>.xyzw:f 0x3FC00000:f { Align16, NoMask }"}},
               {"the predicated add of a .yyyy flag source: predicate control 3; its merge move of "
                "the instruction's own size",
                GS(GEN4_GSIL_PREDICATED_ADD_IMM, 4)
                    .FlagSrc(F(1).Swizzle("yyyy"))
                    .Src(R(3))
                    .Imm(1u)
                    .Dst(R(7).Mask("x"))
                    .PredSrc(R(9)),
                4,
                false,
                {"mov (4) r3.4.xyzw:ud r4.4<4>.xyzw:ud { Align16, NoMask }",
                 "(+f0.1.y ) add (4) r3.4.x:ud r1.4<4>.xyzw:ud 0x00000001:ud { Align16, NoMask }"}},
               {"eight channels with a predicate source of size 1: the OR's merge move takes four "
                "channels (4 x the size), the overflow add's its own eight",
                GS(GEN4_GSIL_OR_IMM, 8).Src(R(3)).Imm(2u).Dst(R(7).Mask("x")).PredSrc(R(9)),
                4,
                false,
                {"mov (4) r3.4.xyzw:ud r4.4<4>.xyzw:ud { Align16, NoMask }",
                 "or (8) r3.4.x:ud r1.4<4>.xyzw:ud 0x00000002:ud { Align16, NoMask }"}},
               {"the overflow add of eight channels: its merge move of eight",
                GS(GEN4_GSIL_ADD_IMM_OVERFLOW, 8)
                    .Src(R(3))
                    .Imm(2u)
                    .Dst(R(7).Mask("x"))
                    .FlagDst(F(1))
                    .PredSrc(R(9)),
                4,
                false,
                {"mov (8) r3.4.xyzw:ud r4.4<4>.xyzw:ud { Align16, NoMask }",
                 "add.o.f0.1 (8) r3.4.x:ud r1.4<4>.xyzw:ud 0x00000002:ud { Align16, NoMask }"}},
               {"the overflow add",
                GS(GEN4_GSIL_ADD_IMM_OVERFLOW, 4).Src(R(3)).Imm(1u).Dst(R(7)).FlagDst(F(0)),
                4,
                false,
                {"add.o.f0.0 (4) r3.4.xyzw:ud r1.4<4>.xyzw:ud 0x00000001:ud { Align16, NoMask }"}},
           });
}

TEST(CGen4GSALU, RefusedConversions)
{
    ConversionFixture f(7, ConversionStage::Geometry);
    // A data-port write whose dword count has no form.
    for (const unsigned int dwords : {0u, 9u, 12u, 16u})
    {
        lirtest::Ref<CGen4LIRInstruction> in =
            lirtest::MakeOwned(Write(GEN4_GSIL_WRITE_STREAM_BUFFER_INDEX, 20));
        AsGS(in).SetDataPortDwordCount(dwords);
        EXPECT_TRUE(Converted(f, *in, 2).empty()) << dwords << " dwords";
    }
    // A context that is not a geometry context.
    ConversionFixture vertex(7, ConversionStage::Vertex);
    lirtest::Ref<CGen4LIRInstruction> move =
        lirtest::MakeOwned(GS(GEN4_GSIL_MOV, 4).Src(R(3)).Dst(R(7)));
    EXPECT_TRUE(Converted(vertex, *move, 2).empty());
    // A geometry context without a stream.
    f.Restart();
    f.Target().SetStream(nullptr);
    EXPECT_EQ(move->Convert(f.Target()), 2u);
}

namespace
{
// One data-port instruction of the counters' kernel with its settings.
struct SCounterStep
{
    Ins d;
    unsigned int dwords;
    bool indexed;
    unsigned int buffer; // the streamed vertex buffer of opcodes 3 and 4
};

void Apply(CGen4LIRInstruction& in, const SCounterStep& step)
{
    auto& gs = static_cast<CGen4GSALUInstruction&>(in);
    gs.SetDataPortDwordCount(step.dwords);
    gs.SetDataPortIndexedByThreadid(step.indexed);
    gs.SetStreamVertexBufferIndex(step.buffer);
}
} // namespace

TEST(CGen4GSALU, CountersAndThePrimitiveIDOnTheInterpreter)
{
    // The geometry context (base 0, no shader or stream output) under work-around byte 27
    // bit 0x8: the statistics at entry 0, the primitive ID at 1, the index of buffer 2 at 3.
    // Thread 3 (header byte 20) writes the index of buffer 2 into its own slot (4 bytes a
    // thread: byte 12) with the commit, reads it back, writes the eight statistics dwords and
    // reads them back, writes the primitive ID (one dword at offset 0, no commit) and reads it.
    const unsigned int kStatistics = 0, kPrimitive = 1, kIndex = 3;
    const std::vector<SCounterStep> steps = {
        {GS(GEN4_GSIL_WRITE_STREAM_BUFFER_INDEX, 1)
             .Src(R(0, 2))
             .Src(R(10, 2))
             .Dst(R(20, 2))
             .MrfSrc(0, 2),
         1, true, 2},
        {Read(GEN4_GSIL_READ_STREAM_BUFFER_INDEX, 24), 1, true, 2},
        {Write(GEN4_GSIL_WRITE_STREAM_OUTPUT_STATISTICS), 8, false, 0},
        {Read(GEN4_GSIL_READ_STREAM_OUTPUT_STATISTICS, 28), 8, false, 0},
        {GS(GEN4_GSIL_WRITE_PRIMITIVE_ID).Src(R(0, 2)).Src(R(12, 2)).MrfSrc(0, 2).Size(0), 1, false,
         0},
        {Read(GEN4_GSIL_READ_PRIMITIVE_ID, 32), 1, false, 0},
    };
    const std::vector<uint32_t> data = {77, 0xA1, 0xA2, 0xA3, 0xB0, 0xB1, 0xB2, 0xB3};
    const uint32_t primitive = 0x55;

    ConversionFixture f(7, ConversionStage::Geometry);
    f.wa.Set(27, 0x8);
    CGen4GeometryShaderCodeGeneratorContext& g = Geometry(f);
    ASSERT_EQ(g.GetStreamOutputStatisticsBindingTableIndex(), kStatistics);
    ASSERT_EQ(g.GetPrimitiveIDBindingTableIndex(), kPrimitive);
    ASSERT_EQ(g.GetStreamBufferIndexBindingTableIndex(2), kIndex);
    f.Restart();
    for (const SCounterStep& step : steps)
    {
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(step.d);
        ASSERT_NE(in.get(), nullptr);
        Apply(*in, step);
        ASSERT_EQ(in->Convert(f.Target()), 1u);
    }
    gfxtest::CEUInterpreter eu(7);
    std::vector<uint32_t> header(8, 0);
    header[5] = 3; // the thread id in byte 20
    eu.SetGRF<uint32_t>(0, 0, header);
    eu.SetGRF<uint32_t>(5, 0, data);
    eu.SetGRF<uint32_t>(6, 0, {primitive, 9, 9, 9, 9, 9, 9, 9});
    for (const unsigned int bti : {kStatistics, kPrimitive, kIndex})
    {
        ASSERT_TRUE(eu.SetTestBuffer(bti, std::vector<uint8_t>(64, 0)));
    }
    ASSERT_TRUE(f.Run(eu));

    // The test buffers hold exactly what the kernel stored where.
    std::vector<uint32_t> index(16, 0);
    index[3] = 77; // thread 3's slot: lane 0 of the data
    std::vector<uint32_t> statistics(16, 0);
    std::copy(data.begin(), data.end(), statistics.begin());
    std::vector<uint32_t> primitiveBuffer(16, 0);
    primitiveBuffer[0] = primitive;
    const auto buffer = [&](unsigned int bti)
    {
        std::vector<uint32_t> dwords(16);
        for (size_t i = 0; i < 16; ++i)
        {
            dwords[i] = eu.TestBufferDword(bti, i);
        }
        return dwords;
    };
    EXPECT_EQ(buffer(kIndex), index);
    EXPECT_EQ(buffer(kStatistics), statistics);
    EXPECT_EQ(buffer(kPrimitive), primitiveBuffer);
    // The reads bring them back: the index slot from byte 12 on, the statistics whole, the
    // primitive ID in dword 0; the commit returned the header.
    EXPECT_EQ(eu.GRF<uint32_t>(12, 0), 77u);
    EXPECT_EQ(eu.GRF<uint32_t>(14, 0, 8), data);
    EXPECT_EQ(eu.GRF<uint32_t>(16, 0), primitive);
    EXPECT_EQ(eu.GRF<uint32_t>(10, 5), 3u);
    // Six messages: the scattered write of eight channels at byte 12 (all lane 0 of the data),
    // the block read at 12, the block write and read of the statistics, the primitive ID.
    const std::vector<gfxtest::SEUMessage>& messages = eu.Messages();
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages[0].BindingTableIndex, kIndex);
    EXPECT_TRUE(messages[0].WriteCommit);
    EXPECT_EQ(messages[0].AccessOffsets, std::vector<uint32_t>(8, 12));
    EXPECT_EQ(messages[0].AccessDwords, std::vector<uint32_t>(8, 77));
    EXPECT_EQ(messages[1].GlobalOffset, 12u);
    EXPECT_EQ(messages[2].AccessDwords, data);
    EXPECT_EQ(messages[4].AccessOffsets, std::vector<uint32_t>(8, 0));

    // The LIR evaluator, on the same instructions: the index surface of buffer 2, the
    // statistics and the primitive-ID buffer hold the values the messages stored, and the
    // reads answer them.
    lirtest::BuiltGraph graph;
    for (const SCounterStep& step : steps)
    {
        CGen4LIRInstruction* in = graph.list.Add(step.d);
        ASSERT_NE(in, nullptr);
        Apply(*in, step);
    }
    graph.Build();
    ASSERT_EQ(graph.result, 1u);
    lirtest::CLIREvaluator e(4);
    const auto half = [&](unsigned int reg, size_t from)
    {
        lirtest::CLIREvaluator::CRegister lanes{};
        for (unsigned int l = 0; l < 4; ++l)
        {
            lanes[l] = from + l < data.size() ? data[from + l] : 0;
        }
        e.SetRegister(reg, lanes);
    };
    half(10, 0);
    half(11, 4);
    e.SetRegister(12, {primitive, 9, 9, 9, 0, 0, 0, 0});
    ASSERT_TRUE(e.Run(*graph.graph)) << e.Error();
    EXPECT_EQ(e.StreamBufferIndexSurface(2), messages[0].AccessDwords[0]);
    EXPECT_EQ(std::vector<uint32_t>(e.StatisticsSurface().begin(), e.StatisticsSurface().end()),
              messages[2].AccessDwords);
    EXPECT_EQ(e.PrimitiveIdBuffer(), messages[4].AccessDwords[0]);
    EXPECT_EQ(e.Lane(24, 0), eu.GRF<uint32_t>(12, 0));
    for (unsigned int l = 0; l < 4; ++l)
    {
        EXPECT_EQ(e.Lane(28, l), eu.GRF<uint32_t>(14, l)) << "lane " << l;
        EXPECT_EQ(e.Lane(29, l), eu.GRF<uint32_t>(14, 4 + l)) << "lane " << l;
    }
    EXPECT_EQ(e.Lane(32, 0), eu.GRF<uint32_t>(16, 0));
    // The evaluator records the three writes as outputs, with their data.
    ASSERT_EQ(e.Outputs().size(), 3u);
    EXPECT_EQ(e.Outputs()[0].name, "WRITE_STREAM_BUFFER_INDEX");
    EXPECT_EQ(e.Outputs()[1].name, "WRITE_STREAM_OUTPUT_STATISTICS");
    EXPECT_EQ(e.Outputs()[2].name, "WRITE_PRIMITIVE_ID");
}
