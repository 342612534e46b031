// Tests of the value-numbering keys of the ALU, comparison, sample and stage families: each of
// its size and kind, zero-filled, equal for two instructions that compute the same value in
// different destinations, different when the opcode, execution size, a source register, a
// swizzle, a modifier, an immediate, the predicate or a family setting differs; and an
// instruction whose operands do not fit its key is left out of value numbering.
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/passes/CGen4LIRValueNumberingHashTable.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
struct SFamilyKey
{
    const char* family;
    size_t size;
    GEN4_LIR_INSTRUCTION_TYPE kind; // the key's kind
    // An instruction with its destination at register d, and changes that make it compute
    // something else.
    std::function<Ins(unsigned int d)> make;
    std::vector<std::function<void(Ins&)>> changes;
};

// The key bytes of the instruction.
std::string KeyOf(const Ins& description, size_t size, GEN4_LIR_INSTRUCTION_TYPE kind)
{
    Ref<CGen4LIRInstruction> in = MakeOwned(description);
    if (in.get() == nullptr)
    {
        return "";
    }
    EXPECT_TRUE(in->SupportsLocalValueNumbering());
    SGen4LIRValueNumberingHashKey* key = nullptr;
    EXPECT_EQ(in->CreateHashKey(key), 1u);
    if (key == nullptr)
    {
        return "";
    }
    EXPECT_EQ(key->GetType(), kind);
    const std::string bytes(reinterpret_cast<const char*>(key), size);
    SGen4LIRValueNumberingHashKey::Delete(key);
    return bytes;
}

// An instruction of the family whose operands overflow its key: the family's own with a
// component the operand part has no room for; for the channel-parallel ALU key, which holds
// 32-bit components but five raw source slots, a fraction whose previous value of eight
// registers makes nine; for the channel-serial ALU key, 17 raw sources, a dot product with
// more; for the channel-serial comparison key, compared values of five registers.
Ref<CGen4LIRInstruction> Overflowing(const SFamilyKey& k, unsigned int d)
{
    if (k.kind == GEN4_LIR_INSTRUCTION_TYPE_CP_ALU)
    {
        return MakeOwned(CP(GEN4_CPIL_OPCODE_FFRC)
                             .Dst(R(d, 8).Mask("x"))
                             .Src(R(2))
                             .PredSrc(R(50, 8).Mask("yzw")));
    }
    if (k.kind == GEN4_LIR_INSTRUCTION_TYPE_CS_ALU)
    {
        // A predicated sixteen-channel four-component dot product reads 17 raw sources; its
        // destination's previous value makes 19.
        Ins dot = CS(GEN4_CSIL_OPCODE_FDP4, 16).FlagSrc(F(1)).Dst(R(d, 2));
        for (unsigned int i = 0; i < 8; ++i)
        {
            dot.Src(R(60 + 2 * i, 2));
        }
        return MakeOwned(dot.PredSrc(R(d, 2)));
    }
    if (k.kind == GEN4_LIR_INSTRUCTION_TYPE_CS_COMPARISON)
    {
        // Compared values of five registers each: ten raw sources, room for eight.
        return MakeOwned(CSCmp(GEN4_CSIL_OPCODE_FCMP, SHADER_COMPARISON_EQ)
                             .FlagDst(F(d))
                             .Src(R(2, 5))
                             .Src(R(10, 5)));
    }
    if (k.kind == GEN4_LIR_INSTRUCTION_TYPE_PS_ALU)
    {
        // A W multiply of nine registers per value reads 27 raw sources, room for 24.
        return MakeOwned(Ins(GEN4_LIR_INSTRUCTION_TYPE_PS_ALU, GEN4_PSIL_FWMULTIPLE, 8)
                             .Dst(R(d, 18))
                             .Src(R(2, 9))
                             .Src(R(12, 9))
                             .Src(R(22, 9)));
    }
    if (k.kind == GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE)
    {
        // A gradient sample with a seven-register header: 10 raw sources, room for 9.
        CGen4CPSampleInstruction* sample = nullptr;
        EXPECT_EQ(CGen4CPSampleInstruction::Create(PLATFORM{10, 7, 7}, GEN4_CPIL_OPCODE(96), 4, 7,
                                                   sample),
                  1u);
        return Ref<CGen4LIRInstruction>(sample);
    }
    if (k.kind == GEN4_LIR_INSTRUCTION_TYPE_CS_SAMPLE)
    {
        // Ten three-register operands and the header: 31 raw sources, room for 22.
        CGen4CSSampleInstruction* sample = nullptr;
        EXPECT_EQ(CGen4CSSampleInstruction::Create(PLATFORM{10, 7, 7}, GEN4_CSIL_OPCODE(148), 16, 3,
                                                   sample),
                  1u);
        return Ref<CGen4LIRInstruction>(sample);
    }
    if (k.kind == GEN4_LIR_INSTRUCTION_TYPE_GS_DATA_CONTAINER)
    {
        // A bit test of 32-register index and table operands reads 72 raw sources, room for 71.
        return MakeOwned(Ins(GEN4_LIR_INSTRUCTION_TYPE_GS_DATA_CONTAINER, GEN4_GSIL_GETBITSET, 4)
                             .Dst(R(d, 32))
                             .Src(R(100, 32))
                             .Src(R(140, 8))
                             .Src(R(150, 32)));
    }
    if (k.kind == GEN4_LIR_INSTRUCTION_TYPE_GS_ALU)
    {
        // A move of six half registers: six raw sources, room for five (the key holds no
        // components: the geometry converters read none).
        return MakeOwned(
            Ins(GEN4_LIR_INSTRUCTION_TYPE_GS_ALU, GEN4_GSIL_MOV, 8).Dst(R(d, 6)).Src(R(2, 6)));
    }
    Ref<CGen4LIRInstruction> in = MakeOwned(k.make(d));
    if (in.get() != nullptr)
    {
        in->SetSourceComponent(0, 300);
    }
    return in;
}

std::vector<SFamilyKey> Families()
{
    const auto flag = [](Ins& d) { d.FlagSrc(F(9)); };
    return {
        {"CP ALU",
         sizeof(SGen4CPALUValueNumberingHashKey),
         GEN4_LIR_INSTRUCTION_TYPE_CP_ALU,
         [](unsigned int d) { return CP(GEN4_CPIL_OPCODE_FADD).Dst(R(d)).Src(R(2)).Src(R(3)); },
         {[](Ins& d) { d.opcode = GEN4_CPIL_OPCODE_FMUL; }, [](Ins& d) { d.executionSize = 4; },
          [](Ins& d) { d.regSources[1] = R(4); }, [](Ins& d) { d.regSources[0].Swizzle("yxzw"); },
          [](Ins& d) { d.Neg(1); }, [](Ins& d) { d.Sat(); }, flag}},
        {"CS ALU",
         sizeof(SGen4CSALUValueNumberingHashKey),
         GEN4_LIR_INSTRUCTION_TYPE_CS_ALU,
         [](unsigned int d) { return CS(GEN4_CSIL_OPCODE_MUL_I).Dst(R(d)).Src(R(2)).Imm(3); },
         {[](Ins& d) { d.opcode = GEN4_CSIL_OPCODE_AND_I; }, [](Ins& d) { d.immediates[0] = 4; },
          [](Ins& d) { d.regSources[0].Scalar(1); }, [](Ins& d) { d.Abs(0); },
          [](Ins& d) { d.NoMask(); }}},
        {"CP comparison",
         sizeof(SGen4CPComparisonValueNumberingHashKey),
         GEN4_LIR_INSTRUCTION_TYPE_CP_COMPARISON,
         [](unsigned int d) {
             return CPCmp(GEN4_CPIL_OPCODE_FCMP, SHADER_COMPARISON_LT)
                 .FlagDst(F(d))
                 .Src(R(2))
                 .Src(R(3));
         },
         {[](Ins& d) { d.Compare(SHADER_COMPARISON_GT); }, [](Ins& d) { d.Neg(0); },
          [](Ins& d) { d.flagDestinations[0].Mask("x"); }}},
        {"CS comparison",
         sizeof(SGen4CSComparisonValueNumberingHashKey),
         GEN4_LIR_INSTRUCTION_TYPE_CS_COMPARISON,
         [](unsigned int d) {
             return CSCmp(GEN4_CSIL_OPCODE_ICMP_I, SHADER_COMPARISON_EQ)
                 .FlagDst(F(d))
                 .Src(R(2))
                 .Imm(7);
         },
         {[](Ins& d) { d.immediates[0] = 8; }, [](Ins& d) { d.opcode = GEN4_CSIL_OPCODE_UCMP_I; },
          [](Ins& d) { d.Inverse(); }}},
        {"CP sample",
         sizeof(SGen4CPSampleValueNumberingHashKey),
         GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE,
         [](unsigned int d)
         {
             return Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE, GEN4_CPIL_OPCODE_LOAD, 8)
                 .Dst(R(d))
                 .Src(R(2))
                 .Src(R(1))
                 .Resource(3);
         },
         {[](Ins& d) { d.Resource(4); }, [](Ins& d) { d.Neg(0); },
          [](Ins& d) { d.regSources[0].Swizzle("y"); }}},
        {"CS sample",
         sizeof(SGen4CSSampleValueNumberingHashKey),
         GEN4_LIR_INSTRUCTION_TYPE_CS_SAMPLE,
         [](unsigned int d)
         {
             return Ins(GEN4_LIR_INSTRUCTION_TYPE_CS_SAMPLE, GEN4_CSIL_OPCODE_SAMPLE2, 8)
                 .Dst(R(d, 4))
                 .Src(R(2))
                 .Src(R(3))
                 .Src(R(1));
         },
         {[](Ins& d) { d.Resource(1); }, [](Ins& d) { d.regSources[1] = R(5); }}},
        {"VS ALU",
         sizeof(SGen4VSALUValueNumberingHashKey),
         GEN4_LIR_INSTRUCTION_TYPE_VS_ALU,
         [](unsigned int d)
         { return Ins(GEN4_LIR_INSTRUCTION_TYPE_VS_ALU, 0, 8).Dst(R(d)).Src(R(2)); },
         {[](Ins& d) { d.regSources[0].Swizzle("y"); }, [](Ins& d) { d.regSources[0] = R(3); }}},
        {"PS ALU",
         sizeof(SGen4PSALUValueNumberingHashKey),
         GEN4_LIR_INSTRUCTION_TYPE_PS_ALU,
         [](unsigned int d)
         { return Ins(GEN4_LIR_INSTRUCTION_TYPE_PS_ALU, 22, 8).Dst(R(d)).Src(R(2)); },
         {[](Ins& d) { d.regSources[0] = R(3); }, [](Ins& d) { d.executionSize = 16; }}},
        {"GS ALU",
         sizeof(CGen4GSALUValueNumberingHashKey),
         GEN4_LIR_INSTRUCTION_TYPE_GS_ALU,
         [](unsigned int d) {
             return Ins(GEN4_LIR_INSTRUCTION_TYPE_GS_ALU, GEN4_GSIL_OR_IMM, 4)
                 .Dst(R(d))
                 .Src(R(2))
                 .Imm(1);
         },
         {[](Ins& d) { d.opcode = GEN4_GSIL_AND_IMM; }, [](Ins& d) { d.immediates[0] = 2; }}},
        {"GS data container",
         sizeof(CGen4GSDataContainerValueNumberingHashKey),
         GEN4_LIR_INSTRUCTION_TYPE_GS_DATA_CONTAINER,
         [](unsigned int d)
         {
             return Ins(GEN4_LIR_INSTRUCTION_TYPE_GS_DATA_CONTAINER, GEN4_GSIL_GETBITSET, 4)
                 .Dst(R(d))
                 .Src(R(2))
                 .Src(R(20, 8))
                 .Src(R(3));
         },
         {[](Ins& d) { d.regSources[0] = R(4); }}},
    };
}
} // namespace

TEST(CGen4ValueNumberingKeys, SizesKindsAndWhatTheyHold)
{
    const size_t sizes[] = {158, 210, 149, 126, 242, 272, 67, 164, 94, 357};
    const std::vector<SFamilyKey> families = Families();
    ASSERT_EQ(families.size(), sizeof(sizes) / sizeof(sizes[0]));
    for (size_t f = 0; f < families.size(); ++f)
    {
        const SFamilyKey& k = families[f];
        SCOPED_TRACE(k.family);
        EXPECT_EQ(k.size, sizes[f]);
        const std::string key = KeyOf(k.make(40), k.size, k.kind);
        ASSERT_EQ(key.size(), k.size);
        // Another destination computes the same value.
        EXPECT_EQ(KeyOf(k.make(60), k.size, k.kind), key);
        for (size_t c = 0; c < k.changes.size(); ++c)
        {
            Ins changed = k.make(40);
            k.changes[c](changed);
            EXPECT_NE(KeyOf(changed, k.size, k.kind), key) << "change " << c;
        }
    }
}

TEST(CGen4ValueNumberingKeys, OperandsThatDoNotFitTheKeyAreNotNumbered)
{
    for (const SFamilyKey& k : Families())
    {
        SCOPED_TRACE(k.family);
        // A channel-parallel comparison has one-register sources, one immediate and room for
        // one predicate flag source, the vertex ALU one source of one register and no room for
        // a predicate source: none exceeds its key.
        if (k.kind == GEN4_LIR_INSTRUCTION_TYPE_CP_COMPARISON ||
            k.kind == GEN4_LIR_INSTRUCTION_TYPE_VS_ALU)
        {
            continue;
        }
        ASSERT_TRUE(MakeOwned(k.make(40))->SupportsLocalValueNumbering());
        Ref<CGen4LIRInstruction> in = Overflowing(k, 40);
        ASSERT_NE(in.get(), nullptr);
        EXPECT_FALSE(in->SupportsLocalValueNumbering());
        EXPECT_FALSE(in->SupportsGlobalValueNumbering());
        SGen4LIRValueNumberingHashKey* key = nullptr;
        EXPECT_EQ(in->CreateHashKey(key), 2u);
        EXPECT_EQ(key, nullptr);
    }
    // Value numbering passes such instructions by: both stay, and the pass succeeds.
    // Two equal fractions whose previous values overflow the channel-parallel key.
    BuiltGraph b{
        CP(GEN4_CPIL_OPCODE_FFRC).Dst(R(10, 8).Mask("x")).Src(R(2)).PredSrc(R(50, 8).Mask("yzw")),
        CP(GEN4_CPIL_OPCODE_FFRC).Dst(R(20, 8).Mask("x")).Src(R(2)).PredSrc(R(50, 8).Mask("yzw"))};
    ASSERT_EQ(b.result, 1u);
    ASSERT_EQ(b.graph->ComputeDominance(), 1u);
    bool changed = false;
    EXPECT_EQ(b.graph->ValueNumbering(8, b.list.get(), changed), 1u);
    EXPECT_FALSE(changed);
}
