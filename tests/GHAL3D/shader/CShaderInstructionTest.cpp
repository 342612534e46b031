// Tests of CShaderInstruction: defaults, field access, validation and lengths, the token
// stream writer and reader, and the byte bound of the reader.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "GHAL3D/shader/CShaderInstruction.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;

namespace
{
using CStr = tSTD::CString<CAllocator>;

// Sets nothing but the opcode; comparison, conditional and the enable bits stay at the token's
// defaults, which is why the IF and FCMP cases below have to set theirs.
SShaderOpcodeToken Op(SHADER_OPCODE opcode)
{
    SShaderOpcodeToken t;
    t.SetOpcode(opcode);
    return t;
}

// Keeps the default write mask. The token takes 4 bytes in the stream, half of a source token.
SShaderDestinationRegisterToken Dst(SHADER_REGISTER_FILE file, uint32_t number = 0)
{
    SShaderDestinationRegisterToken t;
    t.SetFile(file);
    t.SetNumber(number);
    return t;
}

// The swizzle holds two bits for each channel, lowest channel first: 0xE4 selects x, y, z, w in
// order, 0x1B reverses them, and 0x00, 0x55, 0xAA and 0xFF repeat one channel. The validation
// cases depend on the difference between repeated and mixed swizzles.
SShaderSourceRegisterToken Src(SHADER_REGISTER_FILE file, uint32_t number = 0,
                               uint32_t swizzle = 0xE4)
{
    SShaderSourceRegisterToken t;
    t.SetFile(file);
    t.SetNumber(number);
    t.SetSwizzle(SShaderSwizzle(swizzle));
    return t;
}

// FADD TEMP1, TEMP2, TEMP3.
CShaderInstruction Fadd()
{
    // This is the starting point of the validation cases: 4 + 4 + 8 + 8 = 24 bytes, the length
    // against which their extra items are counted.
    CShaderInstruction in;
    in.SetHeader(Op(SHADER_OPCODE_FADD));
    in.SetDestinationRegister(0, Dst(SHADER_REGISTER_FILE_TEMP, 1));
    in.SetSourceRegister(0, Src(SHADER_REGISTER_FILE_TEMP, 2));
    in.SetSourceRegister(1, Src(SHADER_REGISTER_FILE_TEMP, 3));
    return in;
}

// Compile has to come first, because it sets the length that sizes the buffer, and WriteToStream
// gets no size of its own. The result of Compile is ignored on purpose: refused instructions are
// encoded too, to check that their length and bytes agree. The argument is not const because
// Compile changes it.
std::vector<uint8_t> Encode(CShaderInstruction& in)
{
    in.Compile();
    std::vector<uint8_t> bytes(in.GetLength());
    EXPECT_EQ(in.WriteToStream(bytes.data()), 1u);
    return bytes;
}

// Every field that the stream carries, compared through the getters.
void ExpectSameFields(const CShaderInstruction& a, const CShaderInstruction& b)
{
    EXPECT_EQ(a.GetHeader().m_value, b.GetHeader().m_value);
    // Two destinations and seven sources are all the slots there are. Slots the opcode does not
    // use are compared as well, so a test that fills an unused slot would fail after a round trip,
    // since the stream does not carry it.
    for (unsigned d = 0; d < 2; ++d)
    {
        EXPECT_EQ(a.GetDestinationRegister(d).m_value, b.GetDestinationRegister(d).m_value) << d;
        EXPECT_EQ(a.GetDestinationIndirectRegister(d).m_value,
                  b.GetDestinationIndirectRegister(d).m_value);
        EXPECT_EQ(a.GetDestinationIndirectRegisterOffset(d),
                  b.GetDestinationIndirectRegisterOffset(d));
        EXPECT_EQ(a.GetDestinationIndirectOffset(d), b.GetDestinationIndirectOffset(d));
    }
    EXPECT_EQ(a.GetPredicateRegister().m_value, b.GetPredicateRegister().m_value);
    for (unsigned s = 0; s < 7; ++s)
    {
        EXPECT_EQ(a.GetSourceRegister(s).m_value, b.GetSourceRegister(s).m_value) << s;
        for (unsigned c = 0; c < 4; ++c)
        {
            EXPECT_EQ(a.GetSourceImmediateValue(s, SHADER_CHANNEL(c)),
                      b.GetSourceImmediateValue(s, SHADER_CHANNEL(c)));
        }
        EXPECT_EQ(a.GetSourceIndirectRegister(s).m_value, b.GetSourceIndirectRegister(s).m_value);
        EXPECT_EQ(a.GetSourceIndirectRegisterOffset(s), b.GetSourceIndirectRegisterOffset(s));
        EXPECT_EQ(a.GetSourceIndirectOffset(s), b.GetSourceIndirectOffset(s));
        EXPECT_EQ(a.GetSourceVertexAccessRegister(s).m_value,
                  b.GetSourceVertexAccessRegister(s).m_value);
        EXPECT_EQ(a.GetSourceVertexAccessRegisterOffset(s),
                  b.GetSourceVertexAccessRegisterOffset(s));
        EXPECT_EQ(a.GetSourceVertexAccessOffset(s), b.GetSourceVertexAccessOffset(s));
    }
    EXPECT_EQ(a.GetSourceAddressOffsetU(), b.GetSourceAddressOffsetU());
    EXPECT_EQ(a.GetSourceAddressOffsetV(), b.GetSourceAddressOffsetV());
    EXPECT_EQ(a.GetSourceAddressOffsetW(), b.GetSourceAddressOffsetW());
    EXPECT_EQ(a.GetLabel(), b.GetLabel());
    const char* ca = a.GetComment();
    const char* cb = b.GetComment();
    // One missing comment against a present one is reported here; the text is compared just when
    // both exist.
    EXPECT_EQ(ca == nullptr, cb == nullptr);
    if (ca != nullptr && cb != nullptr)
    {
        EXPECT_STREQ(ca, cb);
    }
    // The length is 0 until Compile or ReadFromStream sets it, so both instructions must be in the
    // same state when they are compared.
    EXPECT_EQ(a.GetLength(), b.GetLength());
}

// The register defaults are not zero, yet the stream is: opcode 0 has no operands, so nothing but
// the 4-byte header is written. The length stays 0 until Compile computes it.
TEST(CShaderInstruction, DefaultInstructionIsOneZeroWord)
{
    CShaderInstruction in;
    EXPECT_EQ(in.GetHeader().m_value, 0u);
    EXPECT_EQ(in.GetDestinationRegister(1).m_value, 0x00F00000u);
    // This is the identity swizzle 0xE4 shifted left by 20 bits; file and number are 0. The index
    // and predicate registers start with the same value.
    EXPECT_EQ(in.GetSourceRegister(6).m_value, 0x0E400000u);
    EXPECT_EQ(in.GetSourceIndirectRegister(3).m_value, 0x0E400000u);
    EXPECT_EQ(in.GetPredicateRegister().m_value, 0x0E400000u);
    EXPECT_EQ(static_cast<const char*>(in.GetComment()), nullptr);
    EXPECT_EQ(in.GetLength(), 0u);

    EXPECT_EQ(in.Compile(), 1u);
    EXPECT_EQ(in.GetLength(), 4u);
    const std::vector<uint8_t> bytes = Encode(in);
    EXPECT_EQ(bytes, std::vector<uint8_t>(4, 0));
}

// The opcode is in the low byte of the header and the word is stored little-endian, so 165 comes
// first.
TEST(CShaderInstruction, EndIsTheSingleWord165)
{
    CShaderInstruction in;
    in.SetHeader(Op(SHADER_OPCODE_END));
    const std::vector<uint8_t> bytes = Encode(in);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{165, 0, 0, 0}));

    CShaderInstruction out;
    EXPECT_EQ(out.ReadFromStream(bytes.data(), 4), 1u);
    EXPECT_EQ(out.GetHeader().GetOpcode(), SHADER_OPCODE_END);
    EXPECT_EQ(out.GetLength(), 4u);
}

// Setters with an index past the last slot do nothing, and getters return zero rather than the
// slot's default: a destination reads 0 here, not 0x00F00000.
TEST(CShaderInstruction, OutOfRangeIndicesAreIgnoredAndReadZero)
{
    CShaderInstruction in;
    const CShaderInstruction before = in;
    const uint32_t value = 0x12345678;
    in.SetDestinationRegister(2, Dst(SHADER_REGISTER_FILE_TEMP, 9));
    in.SetDestinationIndirectOffset(2, 5);
    in.SetSourceRegister(7, Src(SHADER_REGISTER_FILE_TEMP, 9));
    in.SetSourceImmediateValue(7, SHADER_CHANNEL_X, &value);
    // Channel 4 is one past W. The source slot is valid here, so this checks the channel bound by
    // itself.
    in.SetSourceImmediateValue(0, SHADER_CHANNEL(4), &value);
    in.SetSourceVertexAccessOffset(7, 5);
    // The arguments are the instruction to copy from, its slot, and the slot to fill. Each copy is
    // tried with a bad target and with a bad origin; the latter must leave the target at its
    // default instead of filling it with the zeros an out-of-range getter returns.
    in.CopySource(before, 0, 7);
    in.CopySource(before, 7, 0);
    in.CopyDestination(before, 0, 2);
    in.CopyDestination(before, 2, 0);
    ExpectSameFields(in, before);
    EXPECT_EQ(in.GetDestinationRegister(2).m_value, 0u);
    EXPECT_EQ(in.GetSourceRegister(7).m_value, 0u);
    EXPECT_EQ(in.GetSourceImmediateValue(0, SHADER_CHANNEL(4)), 0u);
    EXPECT_EQ(in.GetSourceVertexAccessOffset(9), 0);
}

// Init is not the same as assigning a default instruction, which drops the comment too. A caller
// that reuses an instruction after Init still holds the old text, though the enable bit in the
// header is cleared.
TEST(CShaderInstruction, InitResetsEverythingButTheComment)
{
    CShaderInstruction in = Fadd();
    CStr text;
    text = "keep";
    in.SetComment(text);
    in.SetSourceAddressOffset(1, 2, 3);
    in.SetLabel(4);
    in.SetSourceVertexAccessOffset(2, 9);
    // Compiling makes the length non-zero, so the comparison with a fresh instruction also proves
    // that Init puts it back to 0.
    in.Compile();
    in.Init();
    CShaderInstruction fresh;
    fresh.SetComment(text);
    ExpectSameFields(in, fresh);
    EXPECT_STREQ(in.GetComment(), "keep");
}

// SetSourceAddressOffset also maintains the enable bit of source 0: one non-zero value is enough
// to set it, and three zeros clear it. The offsets add three 8-byte values, so the length goes
// from 24 to 48 and back.
TEST(CShaderInstruction, AddressOffsetsFollowSourceZero)
{
    CShaderInstruction in = Fadd();
    in.SetSourceAddressOffset(0, 1, 0);
    EXPECT_TRUE(in.GetSourceRegister(0).GetAddressOffsetEnable());
    EXPECT_EQ(in.Compile(), 1u);
    EXPECT_EQ(in.GetLength(), 48u);
    const std::vector<uint8_t> bytes = Encode(in);
    // Opcode, destination, source 0, then U, V, W, then source 1.
    int64_t v = 0;
    // V is found after the opcode (4), the destination (4), source 0 (8) and U (8), at byte 24.
    std::memcpy(&v, bytes.data() + 4 + 4 + 8 + 8, 8);
    EXPECT_EQ(v, 1);
    SShaderSourceRegisterToken source1;
    // Source 1 starts after all three offsets, at 4 + 4 + 8 + 24 = 40. A reader that expected the
    // sources side by side would take U for source 1.
    std::memcpy(&source1.m_value, bytes.data() + 4 + 4 + 8 + 24, 8);
    EXPECT_EQ(source1.GetNumber(), 3u);

    in.SetSourceAddressOffset(0, 0, 0);
    EXPECT_FALSE(in.GetSourceRegister(0).GetAddressOffsetEnable());
    EXPECT_EQ(in.Compile(), 1u);
    EXPECT_EQ(in.GetLength(), 24u);
}

// Compile changes the instruction it checks: an immediate always leaves with the identity swizzle.
// For the immediate file the register number is the count of words that follow the token, and 1
// and 4 are the accepted counts.
TEST(CShaderInstruction, ImmediateSwizzleIsRewritten)
{
    CShaderInstruction in;
    in.SetHeader(Op(SHADER_OPCODE_MOV));
    in.SetDestinationRegister(0, Dst(SHADER_REGISTER_FILE_TEMP));
    in.SetSourceRegister(0, Src(SHADER_REGISTER_FILE_IMMEDIATE, 4, 0x1B));
    EXPECT_EQ(in.Compile(), 1u);
    EXPECT_EQ(in.GetSourceRegister(0).GetSwizzle().m_value, 0xE4u);
    // Number 2 is refused, and the swizzle is rewritten all the same.
    in.SetSourceRegister(0, Src(SHADER_REGISTER_FILE_IMMEDIATE, 2, 0x1B));
    EXPECT_EQ(in.Compile(), 2u);
    EXPECT_EQ(in.GetSourceRegister(0).GetSwizzle().m_value, 0xE4u);
}

// One validation case: an instruction built from FADD TEMP, TEMP, TEMP or from scratch, the
// expected result and the expected length.
struct SCompileCase
{
    // Shown by SCOPED_TRACE, since all cases share the same assertions and would otherwise look
    // alike when one fails.
    const char* name;
    // Receives a ready FADD. A case for an opcode without a destination replaces it with an empty
    // instruction first.
    std::function<void(CShaderInstruction&)> build;
    // Expected from Compile and from ReadFromStream alike, as the reader applies the same rules.
    RETVAL result;
    // Checked for refused instructions too: Compile computes the full length even when it returns
    // 2.
    unsigned int length;
};

// Changes the opcode in a copy of the header and stores it back, so enable bits and other header
// fields survive. The operands stay as well, even those the new opcode does not use.
void SetOpcode(CShaderInstruction& in, SHADER_OPCODE opcode)
{
    SShaderOpcodeToken t = in.GetHeader();
    t.SetOpcode(opcode);
    in.SetHeader(t);
}

// Edits one source token through a copy, which keeps its file, number and swizzle. Setting an
// enable bit this way adds the announced item to the stream; unless the case also fills it, it is
// written with its default value.
void Modify(CShaderInstruction& in, unsigned s,
            const std::function<void(SShaderSourceRegisterToken&)>& f)
{
    SShaderSourceRegisterToken t = in.GetSourceRegister(s);
    f(t);
    in.SetSourceRegister(s, t);
}

void ModifyDst(CShaderInstruction& in, unsigned d,
               const std::function<void(SShaderDestinationRegisterToken&)>& f)
{
    SShaderDestinationRegisterToken t = in.GetDestinationRegister(d);
    f(t);
    in.SetDestinationRegister(d, t);
}

// A SAMPLE with coordinates, resource and sampler.
void Sample(CShaderInstruction& in)
{
    in = Fadd();
    // The third source makes the length 4 + 4 + 3 * 8 = 32. The cases show that the order matters:
    // resource in slot 1, sampler in slot 2.
    SetOpcode(in, SHADER_OPCODE_SAMPLE);
    in.SetSourceRegister(1, Src(SHADER_REGISTER_FILE_RESOURCE));
    in.SetSourceRegister(2, Src(SHADER_REGISTER_FILE_SAMPLER));
}

// The length is 4 + 4 + 8 + 4 * words, so 1 word gives 20 bytes and 4 words give 32. A source 1
// left over from the FADD does no harm, because MOV has one source and the rest is neither checked
// nor written.
void ImmediateMov(CShaderInstruction& in, uint32_t words)
{
    in.SetHeader(Op(SHADER_OPCODE_MOV));
    in.SetDestinationRegister(0, Dst(SHADER_REGISTER_FILE_TEMP));
    in.SetSourceRegister(0, Src(SHADER_REGISTER_FILE_IMMEDIATE, words));
}

// Index registers and IF conditions must select a single channel, so the swizzle 0x00 repeats x.
// The tests use it where a valid scalar operand is needed.
const SShaderSourceRegisterToken kReplicatedTemp = Src(SHADER_REGISTER_FILE_TEMP, 5, 0x00);

// Each case states a rule and the length that goes with it. Counting from the 24 bytes of the
// FADD, a source, a predicate, an index register or an offset adds 8, while a second destination
// or a label adds 4.
TEST(CShaderInstruction, CompileRulesAndLengths)
{
    const SCompileCase cases[] = {
        {"FADD TEMP, TEMP, TEMP", [](CShaderInstruction&) {}, 1, 24},
        {"MOV immediate of 1 word", [](CShaderInstruction& in) { ImmediateMov(in, 1); }, 1, 20},
        {"MOV immediate of 4 words", [](CShaderInstruction& in) { ImmediateMov(in, 4); }, 1, 32},
        {"MOV immediate of 2 words", [](CShaderInstruction& in) { ImmediateMov(in, 2); }, 2, 24},
        {"MOV immediate of 0 words", [](CShaderInstruction& in) { ImmediateMov(in, 0); }, 2, 16},
        {"negated immediate",
         [](CShaderInstruction& in)
         {
             ImmediateMov(in, 1);
             // Immediates take no modifiers; the result is 2, but the length remains that of a
             // one-word immediate.
             Modify(in, 0, [](SShaderSourceRegisterToken& t) { t.SetNegateEnable(true); });
         },
         2, 20},
        {"negate on FADD",
         [](CShaderInstruction& in) { Modify(in, 1, [](auto& t) { t.SetNegateEnable(true); }); }, 1,
         24},
        {"negate on IADD",
         [](CShaderInstruction& in)
         {
             // Negation is accepted for integer and float addition but not for the bitwise AND, so
             // the modifiers allowed depend on the opcode as well as on the register file.
             SetOpcode(in, SHADER_OPCODE_IADD);
             Modify(in, 1, [](auto& t) { t.SetNegateEnable(true); });
         },
         1, 24},
        {"negate on AND",
         [](CShaderInstruction& in)
         {
             SetOpcode(in, SHADER_OPCODE_AND);
             Modify(in, 1, [](auto& t) { t.SetNegateEnable(true); });
         },
         2, 24},
        {"absolute on AND",
         [](CShaderInstruction& in)
         {
             SetOpcode(in, SHADER_OPCODE_AND);
             Modify(in, 0, [](auto& t) { t.SetAbsoluteEnable(true); });
         },
         2, 24},
        {"FCMP with comparison 0",
         [](CShaderInstruction& in) { SetOpcode(in, SHADER_OPCODE_FCMP); }, 2, 24},
        {"FCMP with comparison 2",
         [](CShaderInstruction& in)
         {
             SetOpcode(in, SHADER_OPCODE_FCMP);
             // The comparison must be set explicitly: the preceding case differs just in leaving
             // it 0 and is refused.
             in.GetHeader().SetComparison(SHADER_COMPARISON_EQ);
         },
         1, 24},
        {"IF with conditional 0",
         [](CShaderInstruction& in)
         {
             in = CShaderInstruction();
             // IF has no destination, so its length is 4 + 8 = 12. Starting from an empty
             // instruction also removes the operands of the FADD.
             in.SetHeader(Op(SHADER_OPCODE_IF));
             in.SetSourceRegister(0, kReplicatedTemp);
         },
         2, 12},
        {"IF with conditional 2",
         [](CShaderInstruction& in)
         {
             in = CShaderInstruction();
             in.SetHeader(Op(SHADER_OPCODE_IF));
             in.GetHeader().SetConditional(SHADER_CONDITIONAL_NONZERO);
             in.SetSourceRegister(0, kReplicatedTemp);
         },
         1, 12},
        {"IF on a replicated predicate",
         [](CShaderInstruction& in)
         {
             in = CShaderInstruction();
             in.SetHeader(Op(SHADER_OPCODE_IF));
             in.GetHeader().SetConditional(SHADER_CONDITIONAL_ZERO);
             // The swizzle 0x55 repeats one channel, which is what makes the predicate usable as a
             // condition. The next case keeps the default 0xE4 and is refused.
             in.SetSourceRegister(0, Src(SHADER_REGISTER_FILE_PREDICATE, 0, 0x55));
         },
         1, 12},
        {"IF on an unreplicated predicate",
         [](CShaderInstruction& in)
         {
             in = CShaderInstruction();
             in.SetHeader(Op(SHADER_OPCODE_IF));
             in.GetHeader().SetConditional(SHADER_CONDITIONAL_ZERO);
             in.SetSourceRegister(0, Src(SHADER_REGISTER_FILE_PREDICATE));
         },
         2, 12},
        {"predicate as a FADD source",
         [](CShaderInstruction& in)
         { in.SetSourceRegister(0, Src(SHADER_REGISTER_FILE_PREDICATE, 0, 0)); },
         2, 24},
        {"source indirect register of file OUTPUT",
         [](CShaderInstruction& in)
         {
             // The enable bit in the source token announces the index register; without it the
             // register set on the next line would be neither checked nor written. It adds 8
             // bytes, 24 + 8 = 32.
             Modify(in, 0, [](auto& t) { t.SetIndirectRegisterEnable(true); });
             in.SetSourceIndirectRegister(0, Src(SHADER_REGISTER_FILE_OUTPUT, 0, 0));
         },
         2, 32},
        {"source indirect register of file CONSTANT",
         [](CShaderInstruction& in)
         {
             Modify(in, 0, [](auto& t) { t.SetIndirectRegisterEnable(true); });
             in.SetSourceIndirectRegister(0, Src(SHADER_REGISTER_FILE_CONSTANT, 0, 0));
         },
         1, 32},
        {"source indirect register with its own offset",
         [](CShaderInstruction& in)
         {
             Modify(in, 0, [](auto& t) { t.SetIndirectRegisterEnable(true); });
             SShaderSourceRegisterToken index = kReplicatedTemp;
             // An index register can carry an offset of its own, announced by the bit in the index
             // token and not in the source token. It adds another 8 bytes: 24 + 8 + 8 = 40.
             index.SetIndirectOffsetEnable(true);
             in.SetSourceIndirectRegister(0, index);
         },
         1, 40},
        {"source indirect register with an unreplicated swizzle",
         [](CShaderInstruction& in)
         {
             Modify(in, 0, [](auto& t) { t.SetIndirectRegisterEnable(true); });
             // The default swizzle 0xE4 selects four different channels, so it cannot serve as an
             // index.
             in.SetSourceIndirectRegister(0, Src(SHADER_REGISTER_FILE_TEMP));
         },
         2, 32},
        {"negated source indirect register",
         [](CShaderInstruction& in)
         {
             Modify(in, 0, [](auto& t) { t.SetIndirectRegisterEnable(true); });
             SShaderSourceRegisterToken index = kReplicatedTemp;
             index.SetNegateEnable(true);
             in.SetSourceIndirectRegister(0, index);
         },
         2, 32},
        {"vertex access register of file OUTPUT and a vertex access offset",
         [](CShaderInstruction& in)
         {
             Modify(in, 1,
                    [](auto& t)
                    {
                        t.SetVertexAccessRegisterEnable(true);
                        t.SetVertexAccessOffsetEnable(true);
                    });
             // Both enabled items count towards the length, 24 + 8 + 8 = 40, although the file of
             // the index register makes the instruction invalid.
             in.SetSourceVertexAccessRegister(1, Src(SHADER_REGISTER_FILE_OUTPUT, 0, 0));
         },
         2, 40},
        {"vertex access register of file INPUT with its own offset",
         [](CShaderInstruction& in)
         {
             Modify(in, 1, [](auto& t) { t.SetVertexAccessRegisterEnable(true); });
             SShaderSourceRegisterToken index = Src(SHADER_REGISTER_FILE_INPUT, 0, 0xFF);
             index.SetIndirectOffsetEnable(true);
             in.SetSourceVertexAccessRegister(1, index);
         },
         1, 40},
        {"source indirect offset",
         [](CShaderInstruction& in)
         { Modify(in, 0, [](auto& t) { t.SetIndirectOffsetEnable(true); }); },
         1, 32},
        {"destination indirect register of file TEMP",
         [](CShaderInstruction& in)
         {
             ModifyDst(in, 0, [](auto& t) { t.SetIndirectRegisterEnable(true); });
             in.SetDestinationIndirectRegister(0, kReplicatedTemp);
         },
         1, 32},
        {"destination indirect register of file INPUT with its own offset and an indirect offset",
         [](CShaderInstruction& in)
         {
             ModifyDst(in, 0,
                       [](auto& t)
                       {
                           t.SetIndirectRegisterEnable(true);
                           t.SetIndirectOffsetEnable(true);
                       });
             SShaderSourceRegisterToken index = Src(SHADER_REGISTER_FILE_INPUT, 0, 0xAA);
             // Three separate items follow the destination token here: the index register, that
             // register's own offset and the destination's indirect offset, so 24 + 3 * 8 = 48.
             index.SetIndirectOffsetEnable(true);
             in.SetDestinationIndirectRegister(0, index);
         },
         1, 48},
        {"destination indirect register of file CONSTANT",
         [](CShaderInstruction& in)
         {
             ModifyDst(in, 0, [](auto& t) { t.SetIndirectRegisterEnable(true); });
             // CONSTANT is accepted as the index of a source but not as the index of a
             // destination, so the two checks cannot share one list of files.
             in.SetDestinationIndirectRegister(0, Src(SHADER_REGISTER_FILE_CONSTANT, 0, 0));
         },
         2, 32},
        {"destination of file INPUT",
         [](CShaderInstruction& in)
         { in.SetDestinationRegister(0, Dst(SHADER_REGISTER_FILE_INPUT)); },
         2, 24},
        {"destination of file PREDICATE",
         [](CShaderInstruction& in)
         { in.SetDestinationRegister(0, Dst(SHADER_REGISTER_FILE_PREDICATE)); },
         1, 24},
        {"UAV destination of MOV",
         [](CShaderInstruction& in)
         { in.SetDestinationRegister(0, Dst(SHADER_REGISTER_FILE_UAV)); },
         2, 24},
        {"UAV destination of LD_UAV_TYPED",
         [](CShaderInstruction& in)
         {
             // The opcode decides whether a UAV may be written: the same destination is refused
             // for MOV in the case before.
             SetOpcode(in, SHADER_OPCODE_LD_UAV_TYPED);
             in.SetDestinationRegister(0, Dst(SHADER_REGISTER_FILE_UAV));
             in.SetSourceRegister(1, Src(SHADER_REGISTER_FILE_UAV));
         },
         1, 24},
        {"TGSM as the second destination of IMM_ATOMIC0",
         [](CShaderInstruction& in)
         {
             // This opcode has two destinations and two sources, so 4 + 4 + 4 + 8 + 8 = 28.
             SetOpcode(in, SHADER_OPCODE_IMM_ATOMIC0);
             in.SetDestinationRegister(1, Dst(SHADER_REGISTER_FILE_TGSM));
         },
         1, 28},
        {"SAMPLE with resource and sampler", Sample, 1, 32},
        {"SAMPLE with the sampler as source 1",
         [](CShaderInstruction& in)
         {
             Sample(in);
             in.SetSourceRegister(1, Src(SHADER_REGISTER_FILE_SAMPLER));
         },
         2, 32},
        {"sampler as source 2 of a non-sample opcode",
         [](CShaderInstruction& in)
         {
             // FLERP also has three sources, so the length equals that of SAMPLE; the refusal
             // comes from the opcode, not from the slot.
             SetOpcode(in, SHADER_OPCODE_FLERP);
             in.SetSourceRegister(2, Src(SHADER_REGISTER_FILE_SAMPLER));
         },
         2, 32},
        {"negated resource",
         [](CShaderInstruction& in)
         {
             Sample(in);
             Modify(in, 1, [](auto& t) { t.SetNegateEnable(true); });
         },
         2, 32},
        {"resource as source 0 of LD",
         [](CShaderInstruction& in)
         {
             SetOpcode(in, SHADER_OPCODE_LD);
             in.SetSourceRegister(0, Src(SHADER_REGISTER_FILE_RESOURCE));
         },
         2, 24},
        {"resource as source 0 of SAMPLEINFO",
         [](CShaderInstruction& in)
         {
             // SAMPLEINFO takes the resource in slot 0, where LD refuses it. It has one source, so
             // the TEMP left in slot 1 is not written and the length is 4 + 4 + 8 = 16.
             SetOpcode(in, SHADER_OPCODE_SAMPLEINFO);
             in.SetSourceRegister(0, Src(SHADER_REGISTER_FILE_RESOURCE));
         },
         1, 16},
        {"FILE12 as source 0 of SAMPLEPOS",
         [](CShaderInstruction& in)
         {
             SetOpcode(in, SHADER_OPCODE_SAMPLEPOS);
             in.SetSourceRegister(0, Src(SHADER_REGISTER_FILE_FILE12));
         },
         1, 24},
        {"FILE12 as a FADD source",
         [](CShaderInstruction& in) { in.SetSourceRegister(0, Src(SHADER_REGISTER_FILE_FILE12)); },
         2, 24},
        {"constant with an indirect offset",
         [](CShaderInstruction& in)
         {
             in.SetSourceRegister(1, Src(SHADER_REGISTER_FILE_CONSTANT));
             // The indirect offset is refused for CONSTANT and accepted for CONSTANT_BUFFER in the
             // next case. Both have the same length, because the enable bit alone decides whether
             // the 8 bytes are present.
             Modify(in, 1, [](auto& t) { t.SetIndirectOffsetEnable(true); });
         },
         2, 32},
        {"constant buffer with an indirect offset",
         [](CShaderInstruction& in)
         {
             in.SetSourceRegister(1, Src(SHADER_REGISTER_FILE_CONSTANT_BUFFER));
             Modify(in, 1, [](auto& t) { t.SetIndirectOffsetEnable(true); });
         },
         1, 32},
        {"FILE21 with every modifier",
         [](CShaderInstruction& in)
         {
             in.SetSourceRegister(1, Src(SHADER_REGISTER_FILE_FILE21));
             Modify(in, 1,
                    [](auto& t)
                    {
                        t.SetNegateEnable(true);
                        t.SetAbsoluteEnable(true);
                        t.SetIndirectOffsetEnable(true);
                    });
         },
         1, 32},
        {"negated FILE10",
         [](CShaderInstruction& in)
         {
             in.SetSourceRegister(1, Src(SHADER_REGISTER_FILE_FILE10));
             Modify(in, 1, [](auto& t) { t.SetNegateEnable(true); });
         },
         2, 24},
        {"source of FILE11",
         [](CShaderInstruction& in) { in.SetSourceRegister(1, Src(SHADER_REGISTER_FILE_FILE11)); },
         2, 24},
        {"source of the unassigned file 25",
         [](CShaderInstruction& in) { in.SetSourceRegister(1, Src(SHADER_REGISTER_FILE(25))); }, 2,
         24},
        {"predicate operand",
         [](CShaderInstruction& in)
         {
             in.GetHeader().SetPredicateEnable(true);
             SShaderSourceRegisterToken p = Src(SHADER_REGISTER_FILE_PREDICATE);
             // Negation is the one modifier accepted here; the absolute bit is refused two cases
             // below. The operand keeps the unreplicated swizzle 0xE4, which is fine for a
             // predicate but not for an IF condition.
             p.SetNegateEnable(true);
             in.SetPredicateRegister(p);
         },
         1, 32},
        {"predicate operand of file TEMP",
         [](CShaderInstruction& in)
         {
             in.GetHeader().SetPredicateEnable(true);
             in.SetPredicateRegister(Src(SHADER_REGISTER_FILE_TEMP));
         },
         2, 32},
        {"predicate operand with absolute",
         [](CShaderInstruction& in)
         {
             in.GetHeader().SetPredicateEnable(true);
             SShaderSourceRegisterToken p = Src(SHADER_REGISTER_FILE_PREDICATE);
             p.SetAbsoluteEnable(true);
             in.SetPredicateRegister(p);
         },
         2, 32},
        {"CALL carries its label",
         [](CShaderInstruction& in)
         {
             in = CShaderInstruction();
             // The length is the 4-byte header and a 4-byte label. The label is written even
             // though it was never set.
             in.SetHeader(Op(SHADER_OPCODE_CALL));
         },
         1, 8},
        {"comment",
         [](CShaderInstruction& in)
         {
             CStr text;
             text = "abc";
             in.SetComment(text);
             // The comment adds its three characters and a zero byte, 24 + 4 = 28. With the bit
             // set and no text, as in the next case, the zero byte is still counted, which gives
             // 25.
             in.GetHeader().SetCommentEnable(true);
         },
         1, 28},
        {"comment enable without a comment",
         [](CShaderInstruction& in) { in.GetHeader().SetCommentEnable(true); }, 2, 25},
        {"opcode 164 carries nothing",
         [](CShaderInstruction& in) { SetOpcode(in, SHADER_OPCODE_UNUSED164); }, 1, 4},
    };
    for (const SCompileCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new FADD for each case keeps changes from leaking into the next one.
        CShaderInstruction in = Fadd();
        c.build(in);
        EXPECT_EQ(in.Compile(), c.result);
        EXPECT_EQ(in.GetLength(), c.length);
        // The length always matches what is written, and what is read back.
        const std::vector<uint8_t> bytes = Encode(in);
        CShaderInstruction out;
        EXPECT_EQ(out.ReadFromStream(bytes.data(), unsigned(bytes.size())), c.result);
        EXPECT_EQ(out.GetLength(), c.length);
    }
}

// Builds FADD (or IMUL for two destinations) with every enable bit chosen by the bits of mask,
// the items they announce filled with distinct values and the others left at their defaults.
CShaderInstruction Combination(unsigned mask)
{
    // Bits of the mask: 0 to 6 choose the source items, 7 to 9 those of destination 0, 8 to 10
    // those of destination 1, 10 the predicate, 11 the comment and 12 the second destination. Some
    // bits serve two purposes, which keeps the range at 13 bits. Every instruction built here must
    // pass Compile, so the register files and swizzles are chosen from the accepted ones.
    CShaderInstruction in;
    const bool twoDestinations = (mask >> 12) & 1;
    SShaderOpcodeToken header = Op(twoDestinations ? SHADER_OPCODE_IMUL : SHADER_OPCODE_FADD);
    header.SetPredicateEnable((mask >> 10) & 1);
    header.SetCommentEnable((mask >> 11) & 1);
    header.SetPartialPrecisionEnable(mask & 1);
    header.SetSync(mask & 0xF);
    in.SetHeader(header);
    if (header.GetCommentEnable())
    {
        CStr text;
        // The text has 21 characters and takes 22 bytes with its zero byte, so the total length is
        // not a multiple of 4 and code that assumes whole words would fail.
        text = "comment of odd length";
        in.SetComment(text);
    }
    if (header.GetPredicateEnable())
    {
        in.SetPredicateRegister(Src(SHADER_REGISTER_FILE_PREDICATE, 1, 0x55));
    }
    for (unsigned d = 0; d < (twoDestinations ? 2u : 1u); ++d)
    {
        const unsigned bits = (mask >> (7 + d)) & 7; // destination 1 reuses shifted bits
        // Number and write mask differ between the destinations, so swapping the two tokens would
        // be noticed.
        SShaderDestinationRegisterToken t = Dst(SHADER_REGISTER_FILE_TEMP, 10 + d);
        t.SetWriteMask(SShaderWriteMask(0x5 + d));
        t.SetSaturateEnable(bits & 1);
        t.SetIndirectRegisterEnable(bits & 2);
        t.SetIndirectOffsetEnable(bits & 4);
        in.SetDestinationRegister(d, t);
        if (t.GetIndirectRegisterEnable())
        {
            SShaderSourceRegisterToken index = Src(SHADER_REGISTER_FILE_INPUT, 3, 0xAA);
            // The lowest bit also drives the saturate flag. Without an index register it has no
            // further effect, because the index token is not written at all.
            index.SetIndirectOffsetEnable(bits & 1);
            in.SetDestinationIndirectRegister(d, index);
            if (index.GetIndirectOffsetEnable())
            {
                // Negative offsets show whether the sign survives the stream. They are set just
                // when announced, since ExpectSameFields would otherwise find a value that the
                // reader cannot restore.
                in.SetDestinationIndirectRegisterOffset(d, -7 - int64_t(d));
            }
        }
        if (t.GetIndirectOffsetEnable())
        {
            // The value needs more than 32 bits, so a truncated write or read would be caught.
            in.SetDestinationIndirectOffset(d, 0x100000000ll + d);
        }
    }
    for (unsigned s = 0; s < 2; ++s)
    {
        // Source 0 takes the low seven bits, source 1 the same bits rotated.
        const unsigned bits = s == 0 ? (mask & 0x7F) : (((mask & 0x7F) >> 3) | ((mask & 7) << 4));
        // Source 1 sees the mask rotated right by three places within seven bits. For mask 0x08,
        // source 0 gets 8, an indirect register, while source 1 gets 1, a vertex access register,
        // so the two sources usually carry different items.
        SShaderSourceRegisterToken t = Src(SHADER_REGISTER_FILE_TEMP, 20 + s, 0x1B);
        t.SetNegateEnable(s == 1);
        t.SetVertexAccessRegisterEnable(bits & 1);
        t.SetVertexAccessOffsetEnable(bits & 4);
        t.SetIndirectRegisterEnable(bits & 8);
        t.SetIndirectOffsetEnable(bits & 32);
        t.SetAddressOffsetEnable(bits & 64);
        in.SetSourceRegister(s, t);
        if (t.GetVertexAccessRegisterEnable())
        {
            SShaderSourceRegisterToken va = Src(SHADER_REGISTER_FILE_CONSTANT_BUFFER, 4, 0xFF);
            // Bit 2 counts just together with bit 1, as there is no index token to hold the offset
            // bit otherwise. Bit 16 depends on bit 8 in the same way below.
            va.SetIndirectOffsetEnable(bits & 2);
            in.SetSourceVertexAccessRegister(s, va);
            if (va.GetIndirectOffsetEnable())
            {
                in.SetSourceVertexAccessRegisterOffset(s, 31 + s);
            }
        }
        if (t.GetVertexAccessOffsetEnable())
        {
            in.SetSourceVertexAccessOffset(s, -33 - int64_t(s));
        }
        if (t.GetIndirectRegisterEnable())
        {
            SShaderSourceRegisterToken index = Src(SHADER_REGISTER_FILE_TEMP, 6, 0x00);
            index.SetIndirectOffsetEnable(bits & 16);
            in.SetSourceIndirectRegister(s, index);
            if (index.GetIndirectOffsetEnable())
            {
                in.SetSourceIndirectRegisterOffset(s, 0x7FFFFFFFFFFFll - s);
            }
        }
        if (t.GetIndirectOffsetEnable())
        {
            in.SetSourceIndirectOffset(s, 77 + s);
        }
    }
    if (in.GetSourceRegister(0).GetAddressOffsetEnable() ||
        in.GetSourceRegister(1).GetAddressOffsetEnable())
    {
        // The offsets are shared by the whole instruction and have no source index. Setting them
        // switches on the enable bit of source 0, so the choice made by the mask has to be
        // restored afterwards, and the bit of source 1 is remembered before the call.
        const bool keep1 = in.GetSourceRegister(1).GetAddressOffsetEnable();
        in.SetSourceAddressOffset(-1, 2, -3);
        // For mask 0x04, source 1 has the bit and source 0 does not. Without this step source 0
        // would carry the offsets too, and the intended combination would never be tested.
        if (!(mask & 64))
        {
            Modify(in, 0, [](auto& t) { t.SetAddressOffsetEnable(false); });
        }
        Modify(in, 1, [keep1](auto& t) { t.SetAddressOffsetEnable(keep1); });
    }
    return in;
}

// Runs all 8192 masks through Compile, write and read. Comparing every field, not just the bytes,
// also shows that items which were not announced come back at their defaults.
TEST(CShaderInstruction, RoundTripOverEveryEnableCombination)
{
    for (unsigned mask = 0; mask < (1u << 13); ++mask)
    {
        SCOPED_TRACE(mask);
        CShaderInstruction in = Combination(mask);
        ASSERT_EQ(in.Compile(), 1u);
        const std::vector<uint8_t> bytes = Encode(in);
        ASSERT_EQ(bytes.size(), in.GetLength());
        CShaderInstruction out;
        ASSERT_EQ(out.ReadFromStream(bytes.data(), unsigned(bytes.size())), 1u);
        ExpectSameFields(in, out);
        // ExpectSameFields does not stop on a mismatch, so the loop ends here after the first bad
        // mask instead of reporting thousands of follow-up failures.
        if (HasFailure())
        {
            return;
        }
    }
}

TEST(CShaderInstruction, RoundTripOfImmediatesAndLabels)
{
    CShaderInstruction in;
    in.SetHeader(Op(SHADER_OPCODE_FMAD));
    in.SetDestinationRegister(0, Dst(SHADER_REGISTER_FILE_OUTPUT, 2));
    in.SetSourceRegister(0, Src(SHADER_REGISTER_FILE_IMMEDIATE, 1));
    in.SetSourceRegister(1, Src(SHADER_REGISTER_FILE_IMMEDIATE, 4));
    in.SetSourceRegister(2, Src(SHADER_REGISTER_FILE_INPUT, 7, 0x39));
    for (unsigned c = 0; c < 4; ++c)
    {
        const float f = 1.5f + c;
        const uint32_t u = 0xA0 + c;
        in.SetSourceImmediateValue(1, SHADER_CHANNEL(c), &f);
        // Source 0 announces one word, so its channel X alone is filled. Values in Y, Z or W would
        // not be written, and the comparison after reading would fail.
        if (c == 0)
        {
            in.SetSourceImmediateValue(0, SHADER_CHANNEL(c), &u);
        }
    }
    ASSERT_EQ(in.Compile(), 1u);
    // In order: opcode, destination, a one-word immediate (8 + 4), a four-word immediate (8 + 16)
    // and a plain source, 52 bytes in all.
    EXPECT_EQ(in.GetLength(), 4u + 4 + 12 + 24 + 8);
    std::vector<uint8_t> bytes = Encode(in);
    CShaderInstruction out;
    ASSERT_EQ(out.ReadFromStream(bytes.data(), unsigned(bytes.size())), 1u);
    ExpectSameFields(in, out);
    float f = 0;
    // Immediates are held as 32-bit patterns, so the float is recovered by copying its bytes;
    // converting the integer would give another number. W holds 1.5 + 3 = 4.5.
    std::memcpy(&f, &out.GetSourceImmediateValue(1, SHADER_CHANNEL_W), 4);
    EXPECT_EQ(f, 4.5f);

    CShaderInstruction call;
    call.SetHeader(Op(SHADER_OPCODE_CALLC));
    call.GetHeader().SetConditional(SHADER_CONDITIONAL_NONZERO);
    call.SetSourceRegister(0, Src(SHADER_REGISTER_FILE_PREDICATE, 0, 0xFF));
    call.SetLabel(0xCAFE);
    ASSERT_EQ(call.Compile(), 1u);
    // CALLC carries a condition and a label: 4 + 8 + 4 = 16.
    EXPECT_EQ(call.GetLength(), 16u);
    bytes = Encode(call);
    // The instruction still holds the FMAD read before. The comparison therefore also checks that
    // reading resets the operands the new instruction does not have.
    ASSERT_EQ(out.ReadFromStream(bytes.data(), unsigned(bytes.size())), 1u);
    ExpectSameFields(call, out);
}

// The length and the bytes both follow the announced count of 7 words, 4 + 4 + 8 + 28 = 44, even
// though the instruction is refused. If the writer stopped at four words, whatever follows would
// be read from the wrong place.
TEST(CShaderInstruction, OversizedImmediateKeepsLengthAndBytesInStep)
{
    // Only four words are held; the stream still carries as many as the number says.
    CShaderInstruction in;
    ImmediateMov(in, 7);
    const uint32_t v = 0x11223344;
    in.SetSourceImmediateValue(0, SHADER_CHANNEL_W, &v);
    EXPECT_EQ(in.Compile(), 2u);
    EXPECT_EQ(in.GetLength(), 16u + 28);
    const std::vector<uint8_t> bytes = Encode(in);
    uint32_t words[7];
    // The words start after the opcode, the destination and the source token, at byte 16. Words 4
    // to 6 have no storage behind them and are written as zero.
    std::memcpy(words, bytes.data() + 16, sizeof(words));
    EXPECT_EQ(words[3], v);
    EXPECT_EQ(words[4] | words[5] | words[6], 0u);
    CShaderInstruction out;
    EXPECT_EQ(out.ReadFromStream(bytes.data(), unsigned(bytes.size())), 2u);
    EXPECT_EQ(out.GetSourceImmediateValue(0, SHADER_CHANNEL_W), v);
}

// Copies the bytes into a heap block of exactly `size` bytes, so a read past it is caught.
RETVAL ReadExact(CShaderInstruction& out, const std::vector<uint8_t>& bytes, size_t size)
{
    // For size 0 one byte is allocated, but the reader is given a null pointer, so it must check
    // the size before it touches the data. The size must not exceed the bytes passed in.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size == 0 ? 1 : size]);
    std::memcpy(exact.get(), bytes.data(), size);
    return out.ReadFromStream(size == 0 ? nullptr : exact.get(), unsigned(size));
}

// Every shorter prefix of a valid instruction must give 2, whichever item the cut falls in, and
// the full size must give 1. The masks range from no optional items to all of them.
TEST(CShaderInstruction, ReadRefusesEveryTruncation)
{
    for (unsigned mask : {0u, 0x7Fu, 0x1FFFu, 0x0C55u, 0x13AAu})
    {
        SCOPED_TRACE(mask);
        CShaderInstruction in = Combination(mask);
        const std::vector<uint8_t> bytes = Encode(in);
        for (size_t size = 0; size < bytes.size(); ++size)
        {
            // A new instruction for each size, so that nothing read in an earlier round can hide a
            // missing check.
            CShaderInstruction out;
            EXPECT_EQ(ReadExact(out, bytes, size), 2u) << "size " << size;
        }
        CShaderInstruction out;
        EXPECT_EQ(ReadExact(out, bytes, bytes.size()), 1u);
    }
    // An immediate whose number announces more words than there are bytes.
    CShaderInstruction in;
    ImmediateMov(in, 1);
    std::vector<uint8_t> bytes = Encode(in);
    SShaderSourceRegisterToken token;
    // The source token lies at byte 8, after the opcode and the destination. Its number is raised
    // to 0x7FFF, which announces 131068 bytes of immediates where 4 are present.
    std::memcpy(&token.m_value, bytes.data() + 8, 8);
    token.SetNumber(0x7FFF);
    std::memcpy(bytes.data() + 8, &token.m_value, 8);
    CShaderInstruction out;
    EXPECT_EQ(ReadExact(out, bytes, bytes.size()), 2u);
}

TEST(CShaderInstruction, CommentMustEndInsideTheBytes)
{
    CShaderInstruction in;
    in.SetHeader(Op(SHADER_OPCODE_END));
    in.GetHeader().SetCommentEnable(true);
    CStr text;
    text = "end of shader";
    in.SetComment(text);
    std::vector<uint8_t> bytes = Encode(in);
    // The text has 13 characters, so 14 bytes with its zero byte follow the opcode.
    ASSERT_EQ(bytes.size(), 4u + 14);
    CShaderInstruction out;
    EXPECT_EQ(ReadExact(out, bytes, bytes.size()), 1u);
    EXPECT_STREQ(out.GetComment(), "end of shader");
    // Without the zero byte the comment runs to the end of the bytes and is refused.
    EXPECT_EQ(ReadExact(out, bytes, bytes.size() - 1), 2u);
    // A comment enable with nothing but the zero byte is an empty comment: invalid.
    const std::vector<uint8_t> empty = {165, 0x80, 0, 0, 0};
    EXPECT_EQ(ReadExact(out, empty, empty.size()), 2u);
    // The instruction still held "end of shader" from the first read. A length of 4 + 1 shows that
    // the empty comment replaced it, even though the read was refused.
    EXPECT_EQ(out.GetLength(), 5u);
}

// Reading resets the other fields but leaves an earlier comment in place when the new header does
// not enable one. Code that reuses an instruction should therefore look at the comment enable bit
// before it uses the text.
TEST(CShaderInstruction, ReadKeepsTheCommentOfAnInstructionWithoutOne)
{
    CShaderInstruction out;
    CStr text;
    text = "old";
    out.SetComment(text);
    const std::vector<uint8_t> end = {165, 0, 0, 0};
    EXPECT_EQ(ReadExact(out, end, end.size()), 1u);
    EXPECT_STREQ(out.GetComment(), "old");
}

TEST(CShaderInstruction, CopySourceAndDestination)
{
    // All mask bits are set, so source 1 and destination 1 carry every optional item and none of
    // the comparisons merely matches two defaults.
    const CShaderInstruction from = Combination(0x1FFF);
    CShaderInstruction to;
    to.CopySource(from, 1, 4);
    to.CopyDestination(from, 1, 0);
    EXPECT_EQ(to.GetSourceRegister(4).m_value, from.GetSourceRegister(1).m_value);
    EXPECT_EQ(to.GetSourceIndirectRegister(4).m_value, from.GetSourceIndirectRegister(1).m_value);
    EXPECT_EQ(to.GetSourceIndirectRegisterOffset(4), from.GetSourceIndirectRegisterOffset(1));
    EXPECT_EQ(to.GetSourceIndirectOffset(4), from.GetSourceIndirectOffset(1));
    EXPECT_EQ(to.GetSourceVertexAccessRegister(4).m_value,
              from.GetSourceVertexAccessRegister(1).m_value);
    EXPECT_EQ(to.GetSourceVertexAccessRegisterOffset(4),
              from.GetSourceVertexAccessRegisterOffset(1));
    EXPECT_EQ(to.GetSourceVertexAccessOffset(4), from.GetSourceVertexAccessOffset(1));
    // The offsets belong to the instruction, not to a source. The copied token still has its
    // address offset bit set, while the values stay behind; V is 2 in the original.
    EXPECT_EQ(to.GetSourceAddressOffsetV(), 0); // not copied
    EXPECT_EQ(to.GetDestinationRegister(0).m_value, from.GetDestinationRegister(1).m_value);
    EXPECT_EQ(to.GetDestinationIndirectRegister(0).m_value,
              from.GetDestinationIndirectRegister(1).m_value);
    EXPECT_EQ(to.GetDestinationIndirectRegisterOffset(0),
              from.GetDestinationIndirectRegisterOffset(1));
    EXPECT_EQ(to.GetDestinationIndirectOffset(0), from.GetDestinationIndirectOffset(1));

    CShaderInstruction imm;
    ImmediateMov(imm, 4);
    const uint32_t v = 99;
    imm.SetSourceImmediateValue(0, SHADER_CHANNEL_Z, &v);
    // Immediate words are part of what CopySource takes over, here from slot 0 to the last slot.
    to.CopySource(imm, 0, 6);
    EXPECT_EQ(to.GetSourceImmediateValue(6, SHADER_CHANNEL_Z), v);
}

// The mask sets just the comment bit. Different addresses with equal text show that the copy has
// its own buffer, so either instruction can be changed or destroyed without affecting the other.
// Assigning a default instruction clears the comment, unlike Init.
TEST(CShaderInstruction, CopiesOwnTheirComment)
{
    CShaderInstruction a = Combination(0x0800);
    CShaderInstruction b = a;
    ExpectSameFields(a, b);
    EXPECT_NE(static_cast<const char*>(a.GetComment()), static_cast<const char*>(b.GetComment()));
    b = CShaderInstruction();
    EXPECT_EQ(static_cast<const char*>(b.GetComment()), nullptr);
}

TEST(CShaderInstruction, SetCommentUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CStr text;
            // The text is built before arming, so the failure can hit nothing but the copy that
            // SetComment makes. The loss is visible afterwards through the null comment and
            // through Compile, which returns 2 because the enable bit is still set.
            text = "a comment";
            CShaderInstruction in;
            in.SetHeader(Op(SHADER_OPCODE_END));
            in.GetHeader().SetCommentEnable(true);
            p.Arm();
            in.SetComment(text);
            const bool failed = p.Disarm();
            if (failed)
            {
                EXPECT_EQ(static_cast<const char*>(in.GetComment()), nullptr);
                EXPECT_EQ(in.Compile(), 2u); // an empty comment is refused, not written
            }
            else
            {
                EXPECT_STREQ(in.GetComment(), "a comment");
                EXPECT_EQ(in.Compile(), 1u);
            }
        });
}

// The mask includes the comment, whose text the reader has to allocate. A lost comment would look
// like an empty one, which is refused with 2, so the reader must report 8 to keep a memory
// shortage apart from a malformed stream.
TEST(CShaderInstruction, ReadUnderAllocationFailureReportsOutOfMemory)
{
    CShaderInstruction source = Combination(0x0FFF);
    // Encoded once outside the callback, so the allocations made here are not part of those that
    // fail.
    const std::vector<uint8_t> bytes = Encode(source);
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            CShaderInstruction out;
            p.Arm();
            const RETVAL result = out.ReadFromStream(bytes.data(), unsigned(bytes.size()));
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                ExpectSameFields(source, out);
            }
        });
}
} // namespace

namespace
{
// An assignment has no result code to report a failure, so the state of the copy has to show it.
TEST(CShaderInstruction, CopyUnderAllocationFailure)
{
    const CShaderInstruction source = Combination(0x0800);
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            // Constructed before arming and then assigned, so the test covers the assignment
            // operator and not the copy constructor.
            CShaderInstruction copy;
            p.Arm();
            copy = source;
            if (p.Disarm())
            {
                // Every token is copied; only the comment is lost, and Compile says so.
                EXPECT_EQ(static_cast<const char*>(copy.GetComment()), nullptr);
                EXPECT_EQ(copy.GetHeader().m_value, source.GetHeader().m_value);
                EXPECT_EQ(copy.Compile(), 2u);
            }
            else
            {
                ExpectSameFields(source, copy);
            }
        });
}
} // namespace
