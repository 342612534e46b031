// Tests of the geometry data container: the EU code of the bit set and bit test, the store and
// the load through a0 in the geometry context (containers and operands at even and odd half
// registers); stores, loads and bit operations run on the EU interpreter against the LIR
// evaluator; the key; the contexts that cannot convert; allocation failures.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4GSDataContainerInstruction.h"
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
Ins DC(GEN4_GSIL_OPCODE opcode)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_GS_DATA_CONTAINER, opcode, 4);
}

// The bit operations on bit index half `index`, the bit set from half `set`, the mask table
// half `table`; the test's result in half `result`.
Ins SetBit(unsigned int index, unsigned int set, unsigned int table)
{
    return DC(GEN4_GSIL_SETBITSET).Dst(R(set, 8)).Src(R(index)).Src(R(set, 8)).Src(R(table));
}
Ins GetBit(unsigned int result, unsigned int index, unsigned int set, unsigned int table)
{
    return DC(GEN4_GSIL_GETBITSET).Dst(R(result)).Src(R(index)).Src(R(set, 8)).Src(R(table));
}
// The store of data half `data` and the load into half `result`, at the byte offset in half
// `offset` plus k half registers, into and from a container of `size` halves from `container`.
Ins Store(unsigned int data, unsigned int offset, unsigned int container, unsigned int size,
          unsigned int k)
{
    return DC(GEN4_GSIL_STOREOUTPUTDATA).Src(R(data)).Src(R(offset)).Src(R(container, size)).Imm(k);
}
Ins Load(unsigned int result, unsigned int container, unsigned int size, unsigned int offset,
         unsigned int k)
{
    return DC(GEN4_GSIL_LOADOUTPUTDATA)
        .Dst(R(result))
        .Src(R(container, size))
        .Src(R(offset))
        .Imm(k);
}

void Check(ConversionFixture& f, const Ins& d, const std::vector<std::string>& lines,
           const char* what)
{
    gfxtest::CheckConversion(f, d, 1, lines, what);
}
} // namespace

TEST(CGen4GSDataContainer, BitListings)
{
    ConversionFixture f(7, ConversionStage::Geometry);
    // Bit 10 (its index in half 8, r4) of the bit set at GRF 20 (half 40) with the mask table
    // at GRF 30 (half 60): a0.0 = 10 >> 3 + 640, a0.1 = (10 & 7) + 960.
    Check(f, SetBit(8, 40, 60),
          {"shr (1) a0.0<1>:uw r4.0<0;1,0>:uw 0x0003:uw { Align1, NoMask }",
           "and (1) a0.1<1>:uw r4.0<0;1,0>:uw 0x0007:uw { Align1, NoMask }",
           "add (1) a0.0<1>:uw a0.0<0;1,0>:uw 0x0280:uw { Align1, NoMask }",
           "add (1) a0.1<1>:uw a0.1<0;1,0>:uw 0x03C0:uw { Align1, NoMask }",
           "or (1) r[a0.0,0]<1>:ub r[a0.0,0]<0;1,0>:ub r[a0.1,0]<0;1,0>:ub { Align1, NoMask }"},
          "setting a bit");
    // Operands at odd half registers: the index in r4.4 (word 8), the set from r20.4 (byte
    // 656), the table in r30.4 (byte 976), the result in r6.4.
    Check(f, GetBit(13, 9, 41, 61),
          {"shr (1) a0.0<1>:uw r4.8<0;1,0>:uw 0x0003:uw { Align1, NoMask }",
           "and (1) a0.1<1>:uw r4.8<0;1,0>:uw 0x0007:uw { Align1, NoMask }",
           "add (1) a0.0<1>:uw a0.0<0;1,0>:uw 0x0290:uw { Align1, NoMask }",
           "add (1) a0.1<1>:uw a0.1<0;1,0>:uw 0x03D0:uw { Align1, NoMask }",
           "and (1) r6.4<1>:ud r[a0.0,0]<0;1,0>:ub r[a0.1,0]<0;1,0>:ub { Align1, NoMask }"},
          "testing a bit, operands at odd half registers");
}

TEST(CGen4GSDataContainer, StoreAndLoadListings)
{
    ConversionFixture f(7, ConversionStage::Geometry);
    // The offset in r2.0, k = 1, the container at GRF 10: four dwords at the offset + 16 +
    // 320.
    Check(f, Store(13, 4, 20, 4, 1),
          {"add (1) a0.1<1>:uw r2.0<0;1,0>:uw 0x0010:uw { Align1, NoMask }",
           "add (1) a0.0<1>:uw a0.1<0;1,0>:uw 0x0140:uw { Align1, NoMask }",
           "mov (4) r[a0.0,0]<1>:ud r6.4<4;4,1>:ud { Align1, NoMask }"},
          "a store");
    // A container from an odd half register starts 16 bytes into its GRF; the offset at an
    // odd half is word 8 of its GRF.
    Check(f, Store(12, 5, 21, 4, 2),
          {"add (1) a0.1<1>:uw r2.8<0;1,0>:uw 0x0020:uw { Align1, NoMask }",
           "add (1) a0.0<1>:uw a0.1<0;1,0>:uw 0x0150:uw { Align1, NoMask }",
           "mov (4) r[a0.0,0]<1>:ud r6.0<4;4,1>:ud { Align1, NoMask }"},
          "a store into a container at an odd half register");
    Check(f, Load(15, 20, 4, 4, 0),
          {"add (1) a0.1<1>:uw r2.0<0;1,0>:uw 0x0000:uw { Align1, NoMask }",
           "add (1) a0.0<1>:uw a0.1<0;1,0>:uw 0x0140:uw { Align1, NoMask }",
           "mov (4) r7.4<1>:ud r[a0.0,0]<4;4,1>:ud { Align1, NoMask }"},
          "a load with k = 0");
}

namespace
{
// The half registers a run starts from: dword d of half h (GRF h / 2 at dword 4 (h % 2) + d).
typedef std::function<uint32_t(unsigned int h, unsigned int d)> CHalves;

uint32_t Filler(unsigned int h, unsigned int d)
{
    return 0x3C000000u | (h << 8) | d;
}

struct SRun
{
    gfxtest::CEUInterpreter eu{7};
    lirtest::CLIREvaluator e{8};
    // Dword d of half register h after the run, on the interpreter.
    uint32_t Half(unsigned int h, unsigned int d) const
    {
        return eu.GRF<uint32_t>(h / 2, 4 * (h % 2) + d);
    }
};

// Converts the program in order into a geometry context and runs it on the interpreter and
// the LIR evaluator from the same half registers.
void RunProgram(SRun& run, const std::vector<Ins>& program, const CHalves& halves)
{
    lirtest::BuiltGraph g;
    ConversionFixture f(7, ConversionStage::Geometry);
    for (const Ins& d : program)
    {
        CGen4LIRInstruction* in = g.list.Add(d);
        ASSERT_NE(in, nullptr);
        ASSERT_EQ(in->Convert(f.Target()), 1u);
    }
    for (unsigned int h = 0; h < 128; ++h)
    {
        std::vector<uint32_t> dwords(4);
        lirtest::CLIREvaluator::CRegister lanes{};
        for (unsigned int d = 0; d < 4; ++d)
        {
            dwords[d] = lanes[d] = halves(h, d);
        }
        run.eu.SetGRF<uint32_t>(h / 2, 4 * (h % 2), dwords);
        run.e.SetRegister(h, lanes);
    }
    ASSERT_TRUE(f.Run(run.eu));
    g.Build();
    ASSERT_EQ(g.result, 1u);
    ASSERT_TRUE(run.e.Run(*g.graph)) << run.e.Error();
}
} // namespace

TEST(CGen4GSDataContainer, StoresAndLoadsOnTheInterpreter)
{
    struct Case
    {
        unsigned int container;
        uint32_t offset; // bytes, in lane 0 of half 4
        unsigned int k;
        unsigned int data;
        unsigned int result;
    };
    // Containers of six halves at an even and at an odd half register, data and result at odd
    // and even ones; the element stored and loaded is offset / 16 + k halves in.
    const Case cases[] = {{40, 0, 0, 13, 14},  {40, 32, 1, 12, 15}, {40, 16, 4, 13, 14},
                          {41, 0, 0, 12, 15},  {41, 32, 1, 13, 14}, {41, 48, 2, 12, 15},
                          {23, 80, 0, 13, 14}, {20, 32, 1, 13, 14}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("container " + std::to_string(c.container) + " offset " +
                     std::to_string(c.offset) + " k " + std::to_string(c.k) + " data " +
                     std::to_string(c.data));
        const unsigned int element = c.container + c.offset / 16 + c.k;
        // The container at GRF 10 (half 20) with offset 32 and k = 1: byte 32 + 16 + 320 =
        // 368, the upper half of GRF 11.
        EXPECT_TRUE(c.container != 20 || 16 * element == 368);
        SRun run;
        RunProgram(
            run, {Store(c.data, 4, c.container, 6, c.k), Load(c.result, c.container, 6, 4, c.k)},
            [&](unsigned int h, unsigned int d) { return h == 4 ? c.offset : Filler(h, d); });
        for (unsigned int d = 0; d < 4; ++d)
        {
            // The element holds the data, the load returns it; the halves around it keep
            // their values.
            EXPECT_EQ(run.Half(element, d), Filler(c.data, d)) << d;
            EXPECT_EQ(run.Half(c.result, d), Filler(c.data, d)) << d;
            EXPECT_EQ(run.Half(element - 1, d), Filler(element - 1, d));
            EXPECT_EQ(run.Half(element + 1, d), Filler(element + 1, d));
            // The evaluator agrees.
            EXPECT_EQ(run.e.Lane(element, d), run.Half(element, d)) << d;
            EXPECT_EQ(run.e.Lane(c.result, d), run.Half(c.result, d)) << d;
        }
    }
}

TEST(CGen4GSDataContainer, BitOperationsOnTheInterpreter)
{
    // The mask table in half 60 (dwords 0x08040201 and 0x80402010, as the prolog writes it),
    // the vertex's bit index in half 8, a bit set of eight halves whose byte of that bit has
    // its neighbour bit set already; the bit is set, then tested, and so is another bit.
    struct Case
    {
        unsigned int set;
        uint32_t bit;
        uint32_t other;
    };
    const Case cases[] = {{40, 10, 11}, {40, 0, 8}, {40, 1023, 1015}, {41, 517, 3}, {41, 127, 126}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("set " + std::to_string(c.set) + " bit " + std::to_string(c.bit));
        const unsigned int byte = c.bit >> 3;
        const uint32_t neighbour = 1u << ((c.bit & 7) ^ 1);
        // Byte b of the bit set: half set + b / 16, dword (b % 16) / 4, byte b % 4.
        const auto setByte = [&](unsigned int h, unsigned int d)
        {
            const unsigned int b = 16 * (h - c.set) + 4 * d;
            uint32_t v = 0;
            if (byte >= b && byte < b + 4)
            {
                v = neighbour << (8 * (byte - b));
            }
            return v;
        };
        const auto halves = [&](unsigned int h, unsigned int d) -> uint32_t
        {
            if (h == 60)
            {
                return d == 0 ? 0x08040201u : d == 1 ? 0x80402010u : 0;
            }
            if (h == 8)
            {
                return d == 0 ? c.bit : 0;
            }
            if (h == 9)
            {
                return d == 0 ? c.other : 0;
            }
            if (h >= c.set && h < c.set + 8)
            {
                return setByte(h, d);
            }
            return Filler(h, d);
        };
        SRun run;
        RunProgram(run, {SetBit(8, c.set, 60), GetBit(12, 8, c.set, 60), GetBit(14, 9, c.set, 60)},
                   halves);
        for (unsigned int h = c.set; h < c.set + 8; ++h)
        {
            for (unsigned int d = 0; d < 4; ++d)
            {
                const unsigned int b = 16 * (h - c.set) + 4 * d;
                uint32_t want = setByte(h, d);
                if (byte >= b && byte < b + 4)
                {
                    want |= (1u << (c.bit & 7)) << (8 * (byte - b));
                }
                EXPECT_EQ(run.Half(h, d), want) << "half " << h << " dword " << d;
                EXPECT_EQ(run.e.Lane(h, d), want) << "half " << h << " dword " << d;
            }
        }
        // The test of the bit answers its mask byte, that of the other bit 0 (the other bit's
        // byte holds no bit of its own).
        EXPECT_EQ(run.Half(12, 0), 1u << (c.bit & 7));
        EXPECT_EQ(run.e.Lane(12, 0), run.Half(12, 0));
        const bool otherSet = (c.other >> 3) == byte &&
                              ((1u << (c.other & 7)) & ((1u << (c.bit & 7)) | neighbour)) != 0;
        EXPECT_EQ(run.Half(14, 0), otherSet ? 1u << (c.other & 7) : 0u);
        EXPECT_EQ(run.e.Lane(14, 0), run.Half(14, 0));
        // The half registers around the set are untouched.
        EXPECT_EQ(run.Half(c.set - 1, 0), Filler(c.set - 1, 0));
        EXPECT_EQ(run.Half(c.set + 8, 3), Filler(c.set + 8, 3));
    }
}

TEST(CGen4GSDataContainer, TheKey)
{
    const auto keyOf = [](const Ins& d)
    {
        return gfxtest::KeyBytes(*lirtest::MakeOwned(d),
                                 sizeof(CGen4GSDataContainerValueNumberingHashKey),
                                 GEN4_LIR_INSTRUCTION_TYPE_GS_DATA_CONTAINER);
    };
    // A load of half 21 of a two-half container at 30 with the offset in 4, k = 3, its result
    // written in x and y.
    const Ins base = Load(14, 30, 2, 4, 3);
    lirtest::Ref<CGen4LIRInstruction> masked = lirtest::MakeOwned(DC(GEN4_GSIL_LOADOUTPUTDATA)
                                                                      .Dst(R(14).Mask("xy"))
                                                                      .Src(R(30, 2).Swizzle("yxzw"))
                                                                      .Src(R(4))
                                                                      .Imm(3u));
    SGen4LIRValueNumberingHashKey* raw = nullptr;
    ASSERT_EQ(masked->CreateHashKey(raw), 1u);
    const std::string key(reinterpret_cast<const char*>(raw), 357);
    SGen4LIRValueNumberingHashKey::Delete(raw);
    // Opcode 21 at 29, destination mask xy at 33, no predicate mask at 37, immediate 3 at 41,
    // raw sources 30, 31, 4 from 45, sizes 2, 1 from 329, swizzles from 345.
    EXPECT_EQ(KeyWord(key, 29), 21u);
    EXPECT_EQ(KeyWord(key, 33), 0x3u);
    EXPECT_EQ(KeyWord(key, 37), 0u);
    EXPECT_EQ(KeyWord(key, 41), 3u);
    EXPECT_EQ(KeyWord(key, 45), 30u);
    EXPECT_EQ(KeyWord(key, 49), 31u);
    EXPECT_EQ(KeyWord(key, 53), 4u);
    EXPECT_EQ(KeyWord(key, 57), 0u);
    EXPECT_EQ(KeyWord(key, 329), 2u);
    EXPECT_EQ(KeyWord(key, 333), 1u);
    EXPECT_EQ(KeyWord(key, 337), 0u);
    EXPECT_EQ(KeyWord(key, 345), lirtest::SwizzleOf("yxzw"));
    EXPECT_EQ(KeyWord(key, 349), lirtest::SwizzleOf("xyzw"));
    EXPECT_EQ(KeyWord(key, 353), 0u);
    // The destination register is not part of the value; the opcode, the immediate and the
    // sources are.
    const std::string plain = keyOf(base);
    EXPECT_EQ(keyOf(Load(16, 30, 2, 4, 3)), plain);
    EXPECT_NE(keyOf(Load(14, 30, 2, 4, 2)), plain);
    EXPECT_NE(keyOf(Load(14, 32, 2, 4, 3)), plain);
    EXPECT_NE(keyOf(Load(14, 30, 2, 5, 3)), plain);
    EXPECT_NE(keyOf(GetBit(14, 8, 40, 60)), keyOf(GetBit(14, 8, 40, 61)));
    EXPECT_EQ(keyOf(GetBit(14, 8, 40, 60)), keyOf(GetBit(18, 8, 40, 60)));
    // The store and the load are never numbered; a bit test is.
    EXPECT_FALSE(lirtest::MakeOwned(base)->SupportsLocalValueNumbering());
    EXPECT_TRUE(lirtest::MakeOwned(GetBit(14, 8, 40, 60))->SupportsLocalValueNumbering());
    // A bit test of 32-half index and table operands reads 72 raw sources, room for 71: no
    // key, not numbered; one of 31 halves (70 raw sources) fits.
    const auto wide = [](unsigned int s)
    { return DC(GEN4_GSIL_GETBITSET).Dst(R(200, s)).Src(R(0, s)).Src(R(40, 8)).Src(R(100, s)); };
    lirtest::Ref<CGen4LIRInstruction> over = lirtest::MakeOwned(wide(32));
    SGen4LIRValueNumberingHashKey* none = nullptr;
    EXPECT_EQ(over->CreateHashKey(none), 2u);
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(over->SupportsLocalValueNumbering());
    EXPECT_FALSE(over->SupportsGlobalValueNumbering());
    EXPECT_TRUE(lirtest::MakeOwned(wide(31))->SupportsLocalValueNumbering());
    EXPECT_EQ(keyOf(wide(31)).size(), 357u);
}

TEST(CGen4GSDataContainer, AnswersDumpsAndRefusals)
{
    for (const unsigned int op : {17u, 18u, 20u, 21u})
    {
        // Every core family builds the same object.
        for (const unsigned int family : {0u, 3u, 7u, 9u, 12u})
        {
            CGen4GSDataContainerInstruction* in = nullptr;
            ASSERT_EQ(CGen4GSDataContainerInstruction::Create(PLATFORM{10, 7, family},
                                                              GEN4_GSIL_OPCODE(op), 4, 2, in),
                      1u);
            EXPECT_EQ(in->IsIndexedStoreLoadInstruction(), op == 20 || op == 21) << op;
            CGen4GSDataContainerInstruction::Delete(in);
        }
    }
    CGen4GSDataContainerInstruction* in = nullptr;
    EXPECT_EQ(CGen4GSDataContainerInstruction::Create(lirtest::DefaultPlatform(),
                                                      GEN4_GSIL_OPCODE(19), 4, 2, in),
              2u);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(lirtest::DumpInstruction(*lirtest::MakeOwned(Store(13, 4, 20, 2, 1))),
              "STOREOUTPUTDATA (4) <- r13, r4, r[20,21], #0x1");
    EXPECT_EQ(lirtest::DumpInstruction(*lirtest::MakeOwned(GetBit(12, 8, 40, 60))),
              "GETBITSET (4) r12 <- r8, r[40,41,42,43,44,45,46,47], r60");

    // Contexts without an Align1 encoder (never initialised) or a stream: 2, nothing emitted.
    gfxtest::FakeGhalInterface wa;
    ConversionFixture f(7, ConversionStage::Geometry);
    const Ins forms[] = {SetBit(8, 40, 60), GetBit(12, 8, 40, 60), Store(13, 4, 20, 2, 1),
                         Load(14, 20, 2, 4, 0)};
    for (const unsigned int family : {7u, 8u, 9u})
    {
        CGen4CodeGeneratorContext bare(wa.GlobalData(), gfxtest::KernelFamily(family),
                                       gfxtest::KernelCapsOf(7));
        bare.Acquire();
        bare.SetStream(f.stream);
        for (const Ins& d : forms)
        {
            EXPECT_EQ(lirtest::MakeOwned(d)->Convert(bare), 2u) << family;
        }
        bare.SetStream(nullptr);
    }
    EXPECT_EQ(f.Count(), 0u);
    f.Target().SetStream(nullptr);
    for (const Ins& d : forms)
    {
        EXPECT_EQ(lirtest::MakeOwned(d)->Convert(f.Target()), 2u);
    }
    f.Restart();
    // The first-generation families convert with their own encoder.
    ConversionFixture old(4);
    old.context->halfRegisters = true;
    for (const Ins& d : forms)
    {
        EXPECT_EQ(lirtest::MakeOwned(d)->Convert(old.Target()), 1u);
    }
    EXPECT_EQ(old.Count(), 5u + 5u + 3u + 3u);
}

TEST(CGen4GSDataContainer, AFailingAppendEndsTheConversion)
{
    gfxtest::CheckAppendFailures(ConversionStage::Geometry, SetBit(8, 40, 60), 5, "set bit");
    gfxtest::CheckAppendFailures(ConversionStage::Geometry, Load(14, 20, 2, 4, 0), 3, "load");
}

TEST(CGen4GSDataContainer, CreationAndKeysUnderAllocationFailures)
{
    for (const unsigned int op : {17u, 18u, 20u, 21u})
    {
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                CGen4GSDataContainerInstruction* in = nullptr;
                p.Arm();
                const RETVAL made = CGen4GSDataContainerInstruction::Create(
                    lirtest::DefaultPlatform(), GEN4_GSIL_OPCODE(op), 4, 3, in);
                SGen4LIRValueNumberingHashKey* key = nullptr;
                const RETVAL k = in != nullptr ? in->CreateHashKey(key) : 8u;
                if (p.Disarm())
                {
                    EXPECT_TRUE(made == 8u || k == 8u) << op;
                }
                else
                {
                    EXPECT_EQ(made, 1u) << op;
                    EXPECT_EQ(k, 1u) << op;
                }
                EXPECT_EQ(in == nullptr, made == 8u) << op;
                EXPECT_EQ(key == nullptr, k == 8u) << op;
                SGen4LIRValueNumberingHashKey::Delete(key);
                CGen4GSDataContainerInstruction::Delete(in);
            });
    }
}
