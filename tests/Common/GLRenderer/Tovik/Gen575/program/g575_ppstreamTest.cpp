// g575_ppstreamTest.cpp: the host program stream reader: fields of every word kind written by
// the stand-in host's builder and read back, hand-computed words, the instruction walk, the
// literal pool, texture units, and the refusal of every malformed stream and out-of-range
// read.
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"
#include "Platform/Host/PPStreamBuilder.h"

namespace
{
using namespace PlatformHost;

// A stream of hand-placed words: a header of 17 words and whatever follows.
struct RawStream
{
    // Seventeen zeroed words are the shortest stream Open accepts, and a zero count makes a
    // section empty, so a test sets just the header fields it is about.
    explicit RawStream(size_t words = 17) : words(words, _PPStreamToken{0}) {}
    // The offset counts bytes from the start of the stream, while the section starts stored there
    // are word numbers. offset + 4 must stay within words.size() * 8, as nothing here checks it.
    // The highest field the tests write, 0x84, ends at byte 136, which is exactly the end of a
    // 17-word header.
    void Header32(uint32_t offset, uint32_t value)
    {
        // The copy goes byte by byte because two 32-bit fields share one 64-bit word. The value
        // lands in host byte order, so on a little-endian host an offset divisible by 8 is the low
        // half of its word.
        std::memcpy(reinterpret_cast<unsigned char*>(words.data()) + offset, &value, 4);
    }
    G575PPResult Open(G575PPStreamReader& reader) const
    {
        // Open takes its size in bytes, hence the factor of 8 for 64-bit words.
        return reader.Open(words.data(), words.size() * 8);
    }
    std::vector<_PPStreamToken> words;
};

// Opens a stream made by the builder, where RawStream::Open does the same for hand-placed words.
// In the tests the image is declared before the reader, so it outlives it.
G575PPResult OpenImage(G575PPStreamReader& reader, const PPStreamImage& image)
{
    return reader.Open(image.Data(), image.Bytes());
}

TEST(PPStreamWords, HandComputedWordsReadAsTheLayoutSays)
{
    // Source: parameter 5, swizzle wzyx, negated, four components.
    const G575PPSourceWord source(0x0005000000183690ull);
    // The fields can be checked by hand: the top 16 bits hold the index 5, and 0x183690 >> 9 is
    // 0xC1B, whose low byte is the swizzle 0x1B.
    EXPECT_EQ(source.File(), kG575PPFileParameter);
    EXPECT_EQ(source.Index(), 5u);
    EXPECT_TRUE(source.Negate());
    EXPECT_FALSE(source.Absolute());
    EXPECT_EQ(source.Swizzle(), 0x1Bu);
    // Channel c is the two bits at 2c. 0x1B is 00 01 10 11 in binary, so channel 0 takes the
    // lowest pair, 3 (w), and channel 3 the highest pair, 0 (x).
    EXPECT_EQ(source.SwizzleChannel(0), 3u); // x reads w
    EXPECT_EQ(source.SwizzleChannel(3), 0u);
    EXPECT_EQ(source.Components(), 4u);
    EXPECT_EQ(source.Columns(), 1u);

    // Destination: output 2, writes x, y and z, swizzle 0x1B (x receives w).
    const G575PPDestinationWord destination(0x000200000DE73E40ull);
    EXPECT_EQ(destination.File(), kG575PPFileOutput);
    EXPECT_EQ(destination.Index(), 2u);
    // Bit 0 of the mask is x and bit 3 is w, so 0x7 writes x, y and z and leaves w alone.
    EXPECT_EQ(destination.WriteMask(), 0x7u);
    EXPECT_FALSE(destination.WriteW());
    EXPECT_EQ(destination.Swizzle(), 0x1Bu);
    EXPECT_EQ(destination.SwizzleChannel(0), 3u);
    EXPECT_EQ(destination.SwizzleChannel(1), 2u);
    EXPECT_EQ(destination.SwizzleChannel(2), 1u);
    EXPECT_EQ(destination.SwizzleChannel(3), 0u);
    EXPECT_EQ(destination.ConditionSwizzle(), 0xE4u);
    for (uint32_t c = 0; c < 4; ++c)
    {
        EXPECT_EQ(destination.ConditionChannel(c), c); // 0xE4 is the identity
    }

    // Opcode: MAD with three words after the destination, saturated, branch field 5.
    const G575PPOpcodeWord opcode(0x0001483000000FC3ull);
    EXPECT_EQ(opcode.Opcode(), uint32_t(kG575PPOpMAD));
    // This is N, the count that sets the length of an instruction: opcode word, destination word
    // and N more. It sits in the lowest bits of the word, so an all-zero opcode word stands for an
    // instruction of two words.
    EXPECT_EQ(opcode.WordsAfterDestination(), 3u);
    EXPECT_TRUE(opcode.Saturate());
    // The branch target fills the top 18 bits: 0x0001483000000FC3 >> 46 is 5.
    EXPECT_EQ(opcode.BranchTarget(), 5u);
    EXPECT_EQ(opcode.Components(), 4u);

    // The unit starts at bit 7 with the target below it, so unit 9 and target 3 give 9 * 128 + 3 =
    // 1155 = 0x483.
    const G575PPTextureWord texture(0x483);
    EXPECT_EQ(texture.Target(), uint32_t(kG575PPTex2D));
    EXPECT_EQ(texture.Unit(), 9u);

    // Parameter: a matrix row (matrix index 2, transpose, row 3, texture matrix).
    const G575PPParameterWord parameter(0x00004D02000011C0ull);
    EXPECT_EQ(parameter.Kind(), uint32_t(kG575PPParamMatrixRow));
    EXPECT_EQ(parameter.Components(), 4u);
    // The matrix fields share bits 32 to 47, here 0x4D02. The low byte 0x02 is the matrix index,
    // and 0x4D splits into 4 << 4 for the matrix, 3 << 2 for the row and 1 for the modifier.
    EXPECT_EQ(parameter.MatrixIndex(), 2u);
    EXPECT_EQ(parameter.MatrixModifier(), 1u);
    EXPECT_EQ(parameter.MatrixRow(), 3u);
    EXPECT_EQ(parameter.Matrix(), 4u);

    // The stand-in host writes the same words.
    PPSource s;
    // The encoder is held to the same constants as the reader. A round trip alone would also pass
    // if builder and reader shared the same wrong layout; fixed words on both sides rule that out.
    s.file = 2;
    s.index = 5;
    s.swizzle = 0x1B;
    s.negate = true;
    EXPECT_EQ(EncodeSource(s), 0x0005000000183690ull);
    PPDestination d;
    d.file = 3;
    d.index = 2;
    d.writeMask = 0x7;
    d.swizzle = 0x1B;
    EXPECT_EQ(EncodeDestination(d), 0x000200000DE73E40ull);
    PPOpcodeFields f;
    f.opcode = kG575PPOpMAD;
    f.saturate = true;
    f.branchTarget = 5;
    // N is the second argument and not one of the fields set above, since it depends on how many
    // words follow the destination.
    EXPECT_EQ(EncodeOpcode(f, 3), 0x0001483000000FC3ull);
    EXPECT_EQ(EncodeTexture(3, 9), 0x483u);
    PPParameter p = PPParameter::MatrixRow(2, 1, 3, 4);
    EXPECT_EQ(EncodeParameter(p), 0x00004D02000011C0ull);
}

// One stream with declarations of every kind and instructions of every word kind, built
// plain or with poison in every unread bit, in the usual order or shuffled with gaps; every
// field must read back as written.
struct RoundTripLayout
{
    // Poison shows up an accessor whose mask is too wide: the extra bits read as zero in a plain
    // stream and as set bits in a poisoned one.
    bool poison;
    // An empty list leaves the builder's own order in place.
    std::vector<PPSection> order;
    // Passed to SetGap. Together with a changed order it makes a reader fail that assumes sections
    // follow one another instead of using the starts in the header.
    uint32_t gap;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of RoundTripLayout. Without it a failing case would be reported as a dump of raw bytes. A layout
// in the default order prints "0 sections placed".
void PrintTo(const RoundTripLayout& layout, std::ostream* os)
{
    *os << (layout.poison ? "poisoned" : "plain") << ", gap " << layout.gap << ", "
        << layout.order.size() << " sections placed";
}

class PPStreamRoundTrip : public ::testing::TestWithParam<RoundTripLayout>
{
};

INSTANTIATE_TEST_SUITE_P(
    Layouts, PPStreamRoundTrip,
    ::testing::Values(
        RoundTripLayout{false, {}, 0}, RoundTripLayout{true, {}, 0},
        RoundTripLayout{true,
                        {PPSection::Instructions, PPSection::Literals, PPSection::Options,
                         PPSection::TemporaryArrays, PPSection::ParameterArrays, PPSection::Outputs,
                         PPSection::Parameters, PPSection::Attributes, PPSection::Temporaries},
                        3}),
    [](const ::testing::TestParamInfo<RoundTripLayout>& info)
    {
        // Test names must be unique and alphanumeric. The suffix depends on the gap alone, giving
        // Plain, Poisoned and PoisonedShuffled; a further layout that differs just in its order
        // would need a name of its own.
        return std::string(info.param.poison ? "Poisoned" : "Plain") +
               (info.param.gap ? "Shuffled" : "");
    });

// Runs once per layout: one program goes into the builder, the reader opens the result, and the
// values are compared with the inputs. Entries are read back by number in the order they were
// added, so inserting one in the middle shifts the numbered checks further down.
TEST_P(PPStreamRoundTrip, EveryWordKindReadsBackAsWritten)
{
    PPStreamBuilder b;
    b.SetPoison(GetParam().poison);
    b.SetOrder(GetParam().order);
    b.SetGap(GetParam().gap);
    b.SetSpriteFlag(true);
    b.SetAddressRegisters(2);

    // The three values are precision, type and components. Between them the entries use types 0 to
    // 4 and component counts 1 to 4, so a field that is shifted or off by one cannot match in each
    // entry.
    const PPDeclaration declarations[] = {
        {0, 0, 1}, {7, 4, 4}, {3, 2, 2}, {5, 1, 3}, {1, 3, 4},
    };
    for (const PPDeclaration& d : declarations)
    {
        b.AddTemporary(d);
    }

    std::vector<PPAttribute> attributes;
    {
        PPAttribute a;
        a.declaration = {2, 0, 4};
        a.kind = kG575PPAttribTexCoord;
        a.index = 31;
        a.flat = true;
        a.centroid = true;
        attributes.push_back(a);
        // Starting from a fresh attribute drops the flags of the previous entry. The read-back
        // loop compares flat, centroid and noPerspective for each entry, including those where
        // they must be false.
        a = PPAttribute();
        a.kind = kG575PPAttribSecondaryColor;
        a.alternativeColor = true;
        a.noPerspective = true;
        attributes.push_back(a);
        a = PPAttribute();
        a.kind = kG575PPAttribMaterial;
        a.backFace = true;
        a.materialProperty = 15;
        attributes.push_back(a);
        a = PPAttribute();
        a.kind = kG575PPAttribGeneric;
        // The largest 16-bit value, so that a field read too narrow loses bits and fails.
        a.genericIndex = 0xFFFF;
        a.declaration = {0, 4, 1};
        attributes.push_back(a);
        a = PPAttribute();
        a.kind = kG575PPAttribVertexId;
        attributes.push_back(a);
    }
    for (const PPAttribute& a : attributes)
    {
        b.AddAttribute(a);
    }

    // Many arguments are large for their field, such as 0x3FFF, 31, 255 and 0xFFFF, to show up a
    // mask that is too narrow. The position in this list is the parameter number used in the
    // checks below: Local is 0, MatrixRow is 9 and Indexed is 12.
    const PPParameter parameters[] = {
        PPParameter::Local(0x3FFF),
        PPParameter::Environment(7),
        PPParameter::Light(7, 9),
        PPParameter::LightProduct(3, true, 2),
        PPParameter::Material(true, 5),
        PPParameter::TexGen(true, 15, 3),
        PPParameter::TexGen(false, 31, 7),
        PPParameter::TexEnvColor(31),
        PPParameter::ClipPlane(5),
        PPParameter::MatrixRow(255, 3, 3, 6),
        PPParameter::Generic(0xFFFF, 7),
        PPParameter::OfKind(kG575PPParamFogColor),
        PPParameter::Indexed(kG575PPParamGenericUniform, 3),
    };
    for (const PPParameter& p : parameters)
    {
        b.AddParameter(p);
    }
    // Adds a parameter of the literal kind along with its four values in the pool, and returns the
    // parameter's number. It is the fourteenth parameter, so the number is 13.
    const uint32_t literalParameter = b.AddLiteralParameter(1.0f, -2.0f, 0.5f, 4.0f);

    std::vector<PPOutput> outputs;
    {
        PPOutput o;
        o.kind = kG575PPOutputPrimaryColor;
        o.drawBuffer = 7;
        o.backFace = true;
        o.invariant = true;
        outputs.push_back(o);
        o = PPOutput();
        o.kind = kG575PPOutputTexCoord;
        o.index = 31;
        o.declaration = {6, 4, 2};
        outputs.push_back(o);
        o = PPOutput();
        o.kind = kG575PPOutputGeneric;
        o.genericIndex = 0xABCD;
        outputs.push_back(o);
    }
    for (const PPOutput& o : outputs)
    {
        b.AddOutput(o);
    }
    // The second bound is inclusive. With 14 parameters and 5 temporaries declared, the arrays
    // ending at 13 and at 4 reach exactly to the last register.
    b.AddParameterArray(2, 5);
    b.AddParameterArray(0, 13);
    b.AddTemporaryArray(1, 4);
    // Adds the codes in rising order so that entry i must hold code i. The last one is 13, which
    // makes the 14 options expected below.
    for (uint8_t code = 0; code <= kG575PPOptionFragmentShadow; ++code)
    {
        b.AddOption(code);
    }

    // Instructions: one per word kind (opcode fields, destination and source fields, the
    // extended swizzle and the texture word).
    PPDestination dst;
    // Nearly each field gets a value other than its default, so that one field read in place of
    // another shows. The mask 0x9 picks x and w, the two outer bits, and the offset -128 is the
    // lowest signed 8-bit value.
    dst.file = kG575PPFileOutput;
    dst.index = 2;
    dst.writeMask = 0x9;
    dst.swizzle = 0x1B;
    dst.conditionRegister1 = true;
    dst.conditionTest = kG575PPConditionNE;
    dst.conditionSwizzle = 0x39;
    dst.columns = 3;
    dst.components = 2;
    dst.relative = true;
    dst.addressRegister = 1;
    dst.addressComponent = 3;
    dst.offset = -128;
    PPSource src;
    src.file = kG575PPFileParameter;
    src.index = 0xFFFF;
    src.swizzle = 0x4E;
    src.negate = true;
    src.absolute = true;
    src.relative = true;
    src.addressRegister = 1;
    src.addressComponent = 2;
    // The upper limit of a signed 8-bit offset, the counterpart of -128 in the destination.
    // Reading it without sign handling would pass here and fail there, so both are needed.
    src.offset = 127;
    src.columns = 4;
    src.components = 3;
    // A source left at its defaults apart from file and index. It follows the heavily set one in
    // the same instruction, so modifiers taken from the wrong operand word would show in it.
    PPSource plain;
    plain.file = kG575PPFileAttribute;
    plain.index = 1;
    // Three sources give N = 3. Shape takes columns, components and type in that order, as the
    // checks on the opcode word show. Neither a branch target nor the sampler flag is set, so both
    // must read back as zero and false.
    b.AddInstruction(kG575PPOpMAD)
        .Destination(dst)
        .Source(src)
        .Source(plain)
        .Source(plain)
        .Saturate()
        .MainEntry()
        .Precision(5)
        .Shape(4, 3, 4)
        .UpdateCondition(true)
        .OffsetForm();
    // The four selectors are given for x, y, z and w. Values from 0 to 3 fit a normal swizzle, but
    // 7, 8 and 10 need the wider selectors of this extra word.
    b.AddInstruction(kG575PPOpSWZ)
        .Destination(PPDestination())
        .Source(plain)
        .ExtendedSwizzle(3, 7, 8, 10);
    b.AddInstruction(kG575PPOpTEX)
        .Destination(PPDestination())
        .Source(plain)
        .Texture(kG575PPTexShadowArray2D, 31);
    // 0x3FFFF sets all 18 bits of the branch target. The call has no sources, so N is 0 and the
    // instruction is just its opcode and destination words.
    b.AddInstruction(kG575PPOpCAL).Target(0x3FFFF);

    const PPStreamImage image = b.Build();
    G575PPStreamReader r;
    // An assertion and not an expectation, because the reads that follow mean nothing if the
    // stream was refused.
    ASSERT_EQ(OpenImage(r, image), kG575PPOK);
    EXPECT_EQ(r.WordCount(), image.words.size());
    EXPECT_TRUE(r.SpriteFlag());
    EXPECT_EQ(r.AddressRegisterCount(), 2u);
    // The expected starts come from the image and not from constants, so the same checks hold for
    // the shuffled layout with gaps.
    EXPECT_EQ(r.Start(kG575PPAttributes), image.Start(PPSection::Attributes));
    EXPECT_EQ(r.InstructionStart(), image.Start(PPSection::Instructions));
    EXPECT_EQ(r.LiteralPoolStart(), image.Start(PPSection::Literals));

    ASSERT_EQ(r.Count(kG575PPTemporaries), 5u);
    for (uint32_t i = 0; i < 5; ++i)
    {
        G575PPTemporaryWord t;
        ASSERT_EQ(r.Temporary(i, t), kG575PPOK);
        EXPECT_EQ(t.Precision(), declarations[i].precision) << i;
        EXPECT_EQ(t.Type(), declarations[i].type) << i;
        EXPECT_EQ(t.Components(), declarations[i].components) << i;
    }

    ASSERT_EQ(r.Count(kG575PPAttributes), attributes.size());
    for (uint32_t i = 0; i < attributes.size(); ++i)
    {
        const PPAttribute& in = attributes[i];
        G575PPAttributeWord a;
        ASSERT_EQ(r.Attribute(i, a), kG575PPOK);
        EXPECT_EQ(a.Kind(), in.kind) << i;
        EXPECT_EQ(a.Precision(), in.declaration.precision) << i;
        EXPECT_EQ(a.Type(), in.declaration.type) << i;
        EXPECT_EQ(a.Components(), in.declaration.components) << i;
        EXPECT_EQ(a.NoPerspective(), in.noPerspective) << i;
        EXPECT_EQ(a.Centroid(), in.centroid) << i;
        EXPECT_EQ(a.Flat(), in.flat) << i;
        EXPECT_EQ(a.GenericIndex(), in.genericIndex) << i;
    }
    G575PPAttributeWord a;
    ASSERT_EQ(r.Attribute(0, a), kG575PPOK);
    EXPECT_EQ(a.Index(), 31u);
    ASSERT_EQ(r.Attribute(1, a), kG575PPOK);
    EXPECT_TRUE(a.AlternativeColor());
    ASSERT_EQ(r.Attribute(2, a), kG575PPOK);
    EXPECT_TRUE(a.BackFace());
    EXPECT_EQ(a.MaterialProperty(), 15u);

    ASSERT_EQ(r.Count(kG575PPParameters), 14u);
    G575PPParameterWord p;
    ASSERT_EQ(r.Parameter(0, p), kG575PPOK);
    EXPECT_EQ(p.Kind(), uint32_t(kG575PPParamLocal));
    EXPECT_EQ(p.Index(), 0x3FFFu);
    ASSERT_EQ(r.Parameter(1, p), kG575PPOK);
    EXPECT_EQ(p.Kind(), uint32_t(kG575PPParamEnvironment));
    EXPECT_EQ(p.Index(), 7u);
    ASSERT_EQ(r.Parameter(2, p), kG575PPOK);
    EXPECT_EQ(p.Kind(), uint32_t(kG575PPParamLight));
    EXPECT_EQ(p.Light(), 7u);
    EXPECT_EQ(p.LightProperty(), 9u);
    ASSERT_EQ(r.Parameter(3, p), kG575PPOK);
    EXPECT_EQ(p.Kind(), uint32_t(kG575PPParamLightProduct));
    EXPECT_EQ(p.Light(), 3u);
    EXPECT_TRUE(p.ProductBackFace());
    EXPECT_EQ(p.ProductProperty(), 2u);
    ASSERT_EQ(r.Parameter(4, p), kG575PPOK);
    EXPECT_EQ(p.Kind(), uint32_t(kG575PPParamMaterial));
    EXPECT_TRUE(p.MaterialBackFace());
    EXPECT_EQ(p.MaterialProperty(), 5u);
    ASSERT_EQ(r.Parameter(5, p), kG575PPOK);
    EXPECT_EQ(p.Kind(), uint32_t(kG575PPParamTexGenEye));
    EXPECT_EQ(p.TexGenUnit(), 15u);
    EXPECT_EQ(p.TexGenCoordinate(), 3u);
    ASSERT_EQ(r.Parameter(6, p), kG575PPOK);
    EXPECT_EQ(p.Kind(), uint32_t(kG575PPParamTexGenObject));
    EXPECT_EQ(p.TexGenUnit(), 31u);
    EXPECT_EQ(p.TexGenCoordinate(), 7u);
    ASSERT_EQ(r.Parameter(7, p), kG575PPOK);
    EXPECT_EQ(p.TexEnvUnit(), 31u);
    ASSERT_EQ(r.Parameter(8, p), kG575PPOK);
    EXPECT_EQ(p.ClipPlane(), 5u);
    ASSERT_EQ(r.Parameter(9, p), kG575PPOK);
    EXPECT_EQ(p.MatrixIndex(), 255u);
    EXPECT_EQ(p.MatrixModifier(), 3u);
    EXPECT_EQ(p.MatrixRow(), 3u);
    EXPECT_EQ(p.Matrix(), 6u);
    ASSERT_EQ(r.Parameter(10, p), kG575PPOK);
    EXPECT_EQ(p.Kind(), uint32_t(kG575PPParamGenericUniform));
    EXPECT_EQ(p.GenericIndex(), 0xFFFFu);
    // Offset and stride are stored in units of four bytes: 0xFFFF gives byte 262140, and the
    // stride 7 gives 28.
    EXPECT_EQ(p.GenericByteOffset(), 0xFFFFu * 4);
    EXPECT_EQ(p.GenericByteStride(), 28u);
    ASSERT_EQ(r.Parameter(11, p), kG575PPOK);
    EXPECT_EQ(p.Kind(), uint32_t(kG575PPParamFogColor));
    ASSERT_EQ(r.Parameter(12, p), kG575PPOK);
    EXPECT_EQ(p.Index(), 3u);
    ASSERT_EQ(r.Parameter(literalParameter, p), kG575PPOK);
    EXPECT_EQ(p.Kind(), uint32_t(kG575PPParamLiteral));
    uint32_t values[4] = {};
    // Takes two steps: the parameter word yields the literal's number, and that number selects the
    // four values in the pool.
    ASSERT_EQ(r.Literal(p.LiteralNumber(), values), kG575PPOK);
    // The pool is read as raw 32-bit patterns, so the floats are compared by their IEEE encoding:
    // 1.0, -2.0, 0.5 and 4.0. This also avoids any rounding or conversion in the comparison.
    const uint32_t expected[4] = {0x3F800000u, 0xC0000000u, 0x3F000000u, 0x40800000u};
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(values[c], expected[c]) << c;
    }

    ASSERT_EQ(r.Count(kG575PPOutputs), outputs.size());
    G575PPOutputWord o;
    ASSERT_EQ(r.Output(0, o), kG575PPOK);
    EXPECT_EQ(o.Kind(), uint32_t(kG575PPOutputPrimaryColor));
    EXPECT_EQ(o.DrawBuffer(), 7u);
    EXPECT_TRUE(o.BackFace());
    EXPECT_TRUE(o.Invariant());
    ASSERT_EQ(r.Output(1, o), kG575PPOK);
    EXPECT_EQ(o.Kind(), uint32_t(kG575PPOutputTexCoord));
    EXPECT_EQ(o.Index(), 31u);
    EXPECT_FALSE(o.Invariant());
    EXPECT_EQ(o.Precision(), 6u);
    EXPECT_EQ(o.Type(), 4u);
    EXPECT_EQ(o.Components(), 2u);
    ASSERT_EQ(r.Output(2, o), kG575PPOK);
    EXPECT_EQ(o.GenericIndex(), 0xABCDu);

    G575PPArrayWord array;
    ASSERT_EQ(r.Array(kG575PPParameterArrays, 0, array), kG575PPOK);
    EXPECT_EQ(array.First(), 2u);
    EXPECT_EQ(array.Last(), 5u);
    ASSERT_EQ(r.Array(kG575PPParameterArrays, 1, array), kG575PPOK);
    EXPECT_EQ(array.Last(), 13u);
    ASSERT_EQ(r.Array(kG575PPTemporaryArrays, 0, array), kG575PPOK);
    EXPECT_EQ(array.First(), 1u);
    EXPECT_EQ(array.Last(), 4u);

    // The number is spelled out, so adding an option code after the present last one means
    // changing it here and in the loop below.
    ASSERT_EQ(r.Count(kG575PPOptions), 14u);
    for (uint32_t i = 0; i < 14; ++i)
    {
        G575PPOptionWord option;
        ASSERT_EQ(r.Option(i, option), kG575PPOK);
        EXPECT_EQ(option.Code(), i);
    }

    ASSERT_EQ(r.InstructionCount(), 4u);
    // One instruction object serves as the cursor: First fills it and Next moves it on. The views
    // taken from it further down must therefore be read before the step to the next instruction.
    G575PPInstruction in;
    ASSERT_TRUE(r.First(in));
    G575PPOpcodeWord op = in.Opcode();
    EXPECT_EQ(op.Opcode(), uint32_t(kG575PPOpMAD));
    EXPECT_EQ(op.WordsAfterDestination(), 3u);
    EXPECT_TRUE(op.Saturate());
    EXPECT_TRUE(op.MainEntry());
    EXPECT_TRUE(op.OffsetForm());
    EXPECT_FALSE(op.SamplerParameter());
    EXPECT_EQ(op.Precision(), 5u);
    EXPECT_EQ(op.Columns(), 4u);
    EXPECT_EQ(op.Components(), 3u);
    EXPECT_EQ(op.Type(), 4u);
    EXPECT_TRUE(op.UpdateCondition());
    // The condition register chosen by UpdateCondition(true) is kept in the opcode word. The
    // destination has a flag of the same name of its own, checked below.
    EXPECT_TRUE(op.ConditionRegister1());
    EXPECT_EQ(op.BranchTarget(), 0u);
    const G575PPDestinationWord d = in.Destination();
    EXPECT_EQ(d.File(), kG575PPFileOutput);
    EXPECT_EQ(d.Index(), 2u);
    EXPECT_EQ(d.WriteMask(), 0x9u);
    EXPECT_TRUE(d.WriteX());
    EXPECT_TRUE(d.WriteW());
    EXPECT_FALSE(d.WriteY());
    EXPECT_FALSE(d.WriteZ());
    EXPECT_EQ(d.Swizzle(), 0x1Bu);
    EXPECT_TRUE(d.ConditionRegister1());
    EXPECT_EQ(d.ConditionTest(), uint32_t(kG575PPConditionNE));
    EXPECT_EQ(d.ConditionSwizzle(), 0x39u);
    // 0x39 is 00 11 10 01 in binary; the lowest pair is 1, so x tests the y condition.
    EXPECT_EQ(d.ConditionChannel(0), 1u);
    EXPECT_EQ(d.Columns(), 3u);
    EXPECT_EQ(d.Components(), 2u);
    EXPECT_TRUE(d.Relative());
    EXPECT_EQ(d.AddressRegister(), 1u);
    EXPECT_EQ(d.AddressComponent(), 3u);
    EXPECT_EQ(d.RelativeOffset(), -128);
    G575PPSourceWord s;
    ASSERT_EQ(in.Source(0, s), kG575PPOK);
    EXPECT_EQ(s.File(), kG575PPFileParameter);
    EXPECT_EQ(s.Index(), 0xFFFFu);
    EXPECT_EQ(s.Swizzle(), 0x4Eu);
    EXPECT_EQ(s.SwizzleChannel(0), 2u);
    EXPECT_EQ(s.SwizzleChannel(1), 3u);
    EXPECT_EQ(s.SwizzleChannel(2), 0u);
    EXPECT_EQ(s.SwizzleChannel(3), 1u);
    EXPECT_TRUE(s.Negate());
    EXPECT_TRUE(s.Absolute());
    EXPECT_TRUE(s.Relative());
    EXPECT_EQ(s.AddressRegister(), 1u);
    EXPECT_EQ(s.AddressComponent(), 2u);
    EXPECT_EQ(s.RelativeOffset(), 127);
    EXPECT_EQ(s.Columns(), 4u);
    EXPECT_EQ(s.Components(), 3u);
    // Operand 2 is the last of the three sources. It must show the defaults, identity swizzle 0xE4
    // and no negation, despite what operand 0 carries.
    ASSERT_EQ(in.Source(2, s), kG575PPOK);
    EXPECT_EQ(s.File(), kG575PPFileAttribute);
    EXPECT_EQ(s.Index(), 1u);
    EXPECT_EQ(s.Swizzle(), 0xE4u);
    EXPECT_FALSE(s.Negate());
    EXPECT_EQ(s.RelativeOffset(), 0);

    ASSERT_TRUE(r.Next(in));
    EXPECT_EQ(in.Opcode().Opcode(), uint32_t(kG575PPOpSWZ));
    G575PPExtendedSwizzleWord swizzle;
    ASSERT_EQ(in.ExtendedSwizzle(swizzle), kG575PPOK);
    EXPECT_EQ(swizzle.Selector(0), 3u);
    EXPECT_EQ(swizzle.Selector(1), 7u);
    EXPECT_EQ(swizzle.Selector(2), uint32_t(kG575PPSelectOne));
    EXPECT_EQ(swizzle.Selector(3), uint32_t(kG575PPSelectMinusOne));
    EXPECT_TRUE(swizzle.IsValidSelector(3));

    ASSERT_TRUE(r.Next(in));
    G575PPTextureWord texture;
    ASSERT_EQ(in.Texture(texture), kG575PPOK);
    EXPECT_EQ(texture.Target(), uint32_t(kG575PPTexShadowArray2D));
    EXPECT_EQ(texture.Unit(), 31u);
    uint32_t unit = 0;
    // No parameter table is needed here: the sampler flag is clear, so the unit comes from the
    // texture word itself.
    ASSERT_EQ(r.TextureUnit(in, nullptr, 0, unit), kG575PPOK);
    EXPECT_EQ(unit, 31u);

    ASSERT_TRUE(r.Next(in));
    EXPECT_EQ(in.Opcode().Opcode(), uint32_t(kG575PPOpCAL));
    EXPECT_EQ(in.Opcode().BranchTarget(), 0x3FFFFu);
    EXPECT_EQ(in.OperandCount(), 0u);
    // After the fourth instruction the count is used up and the walk ends, even where the shuffled
    // layout has other sections behind the code.
    EXPECT_FALSE(r.Next(in));
}

// Checks the step of N + 2 words with N = 1, 7 and 0. The instructions take 3, 9 and 2 words, so
// they start at offsets 0, 3 and 12 from the first one.
TEST(PPStreamWalk, StepsNPlusTwoWordsAndAnEmptyCountWalksNothing)
{
    PPStreamBuilder b;
    b.AddTemporary();
    PPSource t;
    b.AddInstruction(kG575PPOpMOV).Source(t);
    // The reference is used only until the next AddInstruction call. Keep it that way, as adding
    // an instruction may move those already stored.
    PPInstruction& seven = b.AddInstruction(kG575PPOpMOV);
    for (int i = 0; i < 7; ++i)
    {
        seven.Source(t);
    }
    b.AddInstruction(kG575PPOpRET);
    const PPStreamImage image = b.Build();
    G575PPStreamReader r;
    ASSERT_EQ(OpenImage(r, image), kG575PPOK);
    const uint32_t start = image.Start(PPSection::Instructions);
    G575PPInstruction in;
    ASSERT_TRUE(r.First(in));
    EXPECT_EQ(in.Number(), 0u);
    EXPECT_EQ(in.Position(), start);
    EXPECT_EQ(in.WordCount(), 3u);
    ASSERT_TRUE(r.Next(in));
    EXPECT_EQ(in.Position(), start + 3u);
    EXPECT_EQ(in.OperandCount(), 7u);
    ASSERT_TRUE(r.Next(in));
    EXPECT_EQ(in.Number(), 2u);
    EXPECT_EQ(in.Position(), start + 3u + 9u); // seven words after the destination: nine
    // The last instruction ends exactly at the end of this stream, the tightest fit a walk has to
    // accept.
    EXPECT_EQ(in.Position() + in.WordCount(), image.words.size());
    EXPECT_FALSE(r.Next(in));

    // No instructions: the start is never looked at, whatever it holds.
    RawStream raw;
    // Header fields come in pairs, the count first and the start four bytes after it. 0x60 is the
    // instruction count and 0x64 the instruction start.
    raw.Header32(0x60, 0);
    raw.Header32(0x64, 0xFFFFFFFF);
    ASSERT_EQ(raw.Open(r), kG575PPOK);
    EXPECT_EQ(r.InstructionCount(), 0u);
    EXPECT_FALSE(r.First(in));
    // A default instruction, or one of another stream, cannot be stepped.
    EXPECT_FALSE(r.Next(in));
    G575PPInstruction none;
    EXPECT_FALSE(r.Next(none));
    uint64_t word = 0;
    EXPECT_EQ(none.Operand(0, word), kG575PPNoSuchOperand);
}

TEST(PPStreamLiterals, LiteralNIsTheTwoWordsAtPoolPlusTwoN)
{
    PPStreamBuilder b;
    for (uint32_t n = 0; n < 4; ++n)
    {
        // Literal n holds 10n to 10n + 3, so a value read back tells both which literal and which
        // component it came from.
        b.AddLiteral(10 * n, 10 * n + 1, 10 * n + 2, 10 * n + 3);
    }
    const PPStreamImage image = b.Build();
    const uint32_t pool = image.Start(PPSection::Literals);
    // Literal 0 occupies the two words at the pool start; literal 3 words pool + 6 and + 7.
    EXPECT_EQ(image.words[pool].value, 0x0000000100000000ull);
    // Two values share a word, the first in the low half. Literal 3 is 30, 31, 32, 33, so word
    // pool + 6 holds 0x1E below 0x1F and word pool + 7 holds 0x20 below 0x21.
    EXPECT_EQ(image.words[pool + 6].value, 0x0000001F0000001Eull);
    EXPECT_EQ(image.words[pool + 7].value, 0x0000002100000020ull);
    G575PPStreamReader r;
    ASSERT_EQ(OpenImage(r, image), kG575PPOK);
    uint32_t values[4] = {};
    ASSERT_EQ(r.Literal(3, values), kG575PPOK);
    EXPECT_EQ(values[0], 30u);
    EXPECT_EQ(values[3], 33u);
    ASSERT_EQ(r.Literal(0, values), kG575PPOK);
    EXPECT_EQ(values[1], 1u);
    // The pool ends the stream here: literal 4 would lie outside it.
    EXPECT_EQ(r.Literal(4, values), kG575PPLiteralOutside);
    // The refused read left the caller's array alone: it still holds the second value of literal
    // 0.
    EXPECT_EQ(values[1], 1u);
}

TEST(PPStreamTextureUnit, ComesFromTheParameterValueTableWithBit17)
{
    PPStreamBuilder b;
    b.AddTemporary();
    b.AddParameter(PPParameter::Local(0));
    // This is parameter 1, and its own index 2 points into the value table. The lookup thus has
    // two steps: the sampler source names the parameter, and the parameter names the table entry.
    const uint32_t sampler = b.AddParameter(PPParameter::Indexed(kG575PPParamGenericUniform, 2));
    PPSource coordinate;
    PPSource samplerSource;
    samplerSource.file = kG575PPFileParameter;
    // The source keeps 16 bits of index, hence the narrowing of the number the builder returned.
    samplerSource.index = static_cast<uint16_t>(sampler);
    // With bit 17: the unit is table entry 2's first value; the texture word's unit is not read.
    b.AddInstruction(kG575PPOpTEX)
        .SamplerParameter()
        .Source(coordinate)
        .Source(samplerSource)
        .Texture(kG575PPTex2D, 4);
    // Without: texture-word bits 7-11.
    b.AddInstruction(kG575PPOpTEX).Source(coordinate).Texture(kG575PPTex2D, 4);
    // Bit 17 on a sampler source that is no parameter, or names none, or whose table index
    // lies past the table; and with too few words for a sampler source.
    PPSource notParameter;
    notParameter.file = kG575PPFileTemporary;
    b.AddInstruction(kG575PPOpTEX)
        .SamplerParameter()
        .Source(coordinate)
        .Source(notParameter)
        .Texture(kG575PPTex2D, 4);
    PPSource missing = samplerSource;
    missing.index = 7;
    b.AddInstruction(kG575PPOpTEX)
        .SamplerParameter()
        .Source(coordinate)
        .Source(missing)
        .Texture(kG575PPTex2D, 4);
    PPSource pastTable = samplerSource;
    pastTable.index = 0; // Local(0): table index 0, past a table of none
    b.AddInstruction(kG575PPOpTEX)
        .SamplerParameter()
        .Source(coordinate)
        .Source(pastTable)
        .Texture(kG575PPTex2D, 4);
    b.AddInstruction(kG575PPOpTEX).SamplerParameter().Texture(kG575PPTex2D, 4);
    b.AddInstruction(kG575PPOpTEX).SamplerParameter();

    // The table has three entries, and their first values 9, 10 and 11 differ from unit 4 in the
    // texture words. The result therefore shows which path was taken and which entry was read.
    HostProgram program(kGLDTargetFragmentShader, kGLDStageFragment, b.Build(),
                        {{{9, 0, 0, 0}}, {{10, 0, 0, 0}}, {{11, 0, 0, 0}}});
    G575PPStreamReader r;
    // Stream, size and value table are taken from the program record, the form in which a program
    // is handed over, instead of from the image.
    ASSERT_EQ(r.Open(program.record.stream, program.record.streamBytes), kG575PPOK);
    const GLDHostParameterValue* table = program.record.parameterValues;
    const uint32_t count = program.record.parameterValueCount;
    G575PPInstruction in;
    uint32_t unit = 99;
    ASSERT_TRUE(r.First(in));
    ASSERT_EQ(r.TextureUnit(in, table, count, unit), kG575PPOK);
    // Source 1 names parameter 1, whose index is 2, and entry 2 of the table starts with 11.
    EXPECT_EQ(unit, 11u);
    ASSERT_TRUE(r.Next(in));
    ASSERT_EQ(r.TextureUnit(in, table, count, unit), kG575PPOK);
    EXPECT_EQ(unit, 4u);

    unit = 99;
    ASSERT_TRUE(r.Next(in));
    EXPECT_EQ(r.TextureUnit(in, table, count, unit), kG575PPBadRegisterFile);
    ASSERT_TRUE(r.Next(in));
    // Two parameters are declared, so a sampler source with index 7 is refused at the parameter
    // step, before the table comes into play.
    EXPECT_EQ(r.TextureUnit(in, table, count, unit), kG575PPRegisterOutside);
    ASSERT_TRUE(r.Next(in));
    // The same instruction runs against different tables: a count of 0 leaves entry 0 outside, a
    // null table is refused whatever count comes with it, and a count of 1 is just enough to read
    // 9.
    EXPECT_EQ(r.TextureUnit(in, table, 0, unit), kG575PPParameterValueOutside);
    EXPECT_EQ(r.TextureUnit(in, nullptr, 5, unit), kG575PPParameterValueOutside);
    ASSERT_EQ(r.TextureUnit(in, table, 1, unit), kG575PPOK);
    EXPECT_EQ(unit, 9u);
    // 99 is a value no successful lookup here yields. It is checked after the last two refusals to
    // show that a refused call leaves the output alone.
    unit = 99;
    ASSERT_TRUE(r.Next(in));
    EXPECT_EQ(r.TextureUnit(in, table, count, unit), kG575PPNoSuchOperand);
    ASSERT_TRUE(r.Next(in));
    EXPECT_EQ(r.TextureUnit(in, table, count, unit), kG575PPNoSuchOperand);
    EXPECT_EQ(unit, 99u);
}

// Covers the limits that depend on the declarations. These are checked when a register or entry is
// asked for, so a stream with impossible array bounds still opens and the refusal comes from
// Array.
TEST(PPStreamRegisters, IndicesAreBoundedByTheirDeclarations)
{
    PPStreamBuilder b;
    b.AddTemporary();
    b.AddTemporary();
    b.AddAttribute(PPAttribute());
    b.AddParameter(PPParameter::Local(0));
    b.AddParameter(PPParameter::Local(1));
    b.AddParameter(PPParameter::Local(2));
    PPOutput position;
    position.kind = kG575PPOutputPosition;
    b.AddOutput(position);
    b.SetAddressRegisters(1);
    b.AddParameterArray(0, 2);
    b.AddParameterArray(1, 3); // past the parameters
    b.AddParameterArray(2, 1); // reversed
    b.AddTemporaryArray(0, 1);
    b.AddTemporaryArray(0, 2); // past the temporaries
    const PPStreamImage image = b.Build();
    G575PPStreamReader r;
    ASSERT_EQ(OpenImage(r, image), kG575PPOK);

    // Pairs each register file with the number of registers declared above, so the loop can try
    // the last one in range, the first one out of range and a far one.
    const struct
    {
        uint32_t file;
        uint32_t declared;
    } files[] = {{kG575PPFileAttribute, 1},
                 {kG575PPFileTemporary, 2},
                 {kG575PPFileParameter, 3},
                 {kG575PPFileOutput, 1},
                 {kG575PPFileAddress, 1}};
    for (const auto& f : files)
    {
        EXPECT_EQ(r.CheckRegister(f.file, f.declared - 1), kG575PPOK) << f.file;
        EXPECT_EQ(r.CheckRegister(f.file, f.declared), kG575PPRegisterOutside) << f.file;
        EXPECT_EQ(r.CheckRegister(f.file, 0xFFFF), kG575PPRegisterOutside) << f.file;
    }
    // File numbers 5 to 7 belong to no register file, so they are refused even for index 0, and
    // with a different result from an index out of range.
    for (uint32_t file = 5; file < 8; ++file)
    {
        EXPECT_EQ(r.CheckRegister(file, 0), kG575PPBadRegisterFile) << file;
    }

    uint64_t word = 0;
    ASSERT_EQ(r.Declaration(kG575PPFileParameter, 2, word), kG575PPOK);
    EXPECT_EQ(G575PPParameterWord(word).Index(), 2u);
    EXPECT_EQ(r.Declaration(kG575PPFileParameter, 3, word), kG575PPRegisterOutside);
    // Address registers are declared by a bare count and have no word of their own to return.
    // CheckRegister accepts address register 0, yet Declaration refuses the file.
    EXPECT_EQ(r.Declaration(kG575PPFileAddress, 0, word), kG575PPBadRegisterFile);

    // Destinations may name temporaries, outputs and address registers only.
    PPDestination d;
    for (uint32_t file : {0u, 2u, 5u, 6u, 7u})
    {
        d.file = static_cast<uint8_t>(file);
        // The check runs on an encoded word, as it would on one taken from an instruction. The
        // default index is kept, and the expected result names the file as the reason.
        EXPECT_EQ(r.CheckDestination(G575PPDestinationWord(EncodeDestination(d))),
                  kG575PPBadRegisterFile)
            << file;
    }
    d.file = kG575PPFileOutput;
    d.index = 0;
    EXPECT_EQ(r.CheckDestination(G575PPDestinationWord(EncodeDestination(d))), kG575PPOK);
    d.index = 1;
    EXPECT_EQ(r.CheckDestination(G575PPDestinationWord(EncodeDestination(d))),
              kG575PPRegisterOutside);
    PPSource s;
    s.file = kG575PPFileTemporary;
    s.index = 1;
    EXPECT_EQ(r.CheckSource(G575PPSourceWord(EncodeSource(s))), kG575PPOK);
    s.index = 2;
    EXPECT_EQ(r.CheckSource(G575PPSourceWord(EncodeSource(s))), kG575PPRegisterOutside);

    G575PPArrayWord array;
    EXPECT_EQ(r.Array(kG575PPParameterArrays, 0, array), kG575PPOK);
    // The array ends at 3 while the last of the three parameters is 2. The next one, from 2 to 1,
    // stays in range but ends before it starts. The number 3 after it names no array at all and
    // gets a different result.
    EXPECT_EQ(r.Array(kG575PPParameterArrays, 1, array), kG575PPArrayOutside);
    EXPECT_EQ(r.Array(kG575PPParameterArrays, 2, array), kG575PPArrayOutside);
    EXPECT_EQ(r.Array(kG575PPParameterArrays, 3, array), kG575PPNoSuchEntry);
    EXPECT_EQ(r.Array(kG575PPTemporaryArrays, 0, array), kG575PPOK);
    EXPECT_EQ(r.Array(kG575PPTemporaryArrays, 1, array), kG575PPArrayOutside);
    // Outputs do have an entry 0, but that section holds no arrays, so Array must not decode its
    // word as a pair of bounds.
    EXPECT_EQ(r.Array(kG575PPOutputs, 0, array), kG575PPNoSuchEntry);

    // Entries past their section's count.
    G575PPTemporaryWord t;
    EXPECT_EQ(r.Temporary(2, t), kG575PPNoSuchEntry);
    G575PPOutputWord o;
    EXPECT_EQ(r.Output(1, o), kG575PPNoSuchEntry);
    G575PPOptionWord option;
    EXPECT_EQ(r.Option(0, option), kG575PPNoSuchEntry);
    // The section count is one past the last section number, the first value that could index
    // beyond a table of sections.
    EXPECT_EQ(r.Entry(kG575PPSectionCount, 0, word), kG575PPNoSuchEntry);
}

TEST(PPStreamOperands, OperandsBeyondNAreRefused)
{
    PPStreamBuilder b;
    b.AddTemporary();
    // KIL without a source word, SWZ without its selector word, a texture opcode without
    // any word after the destination.
    b.AddInstruction(kG575PPOpKIL);
    b.AddInstruction(kG575PPOpSWZ).Source(PPSource());
    b.AddInstruction(kG575PPOpTEX);
    // N says one word, two follow: the second is the next instruction's opcode word.
    b.AddInstruction(kG575PPOpMOV).Source(PPSource()).Word(0).ForceWordsAfterDestination(1);
    // Opening succeeds, because these instructions all lie inside the stream. Missing operands are
    // found when they are asked for.
    const PPStreamImage image = b.Build();
    G575PPStreamReader r;
    ASSERT_EQ(OpenImage(r, image), kG575PPOK);
    G575PPInstruction in;
    G575PPSourceWord s;
    ASSERT_TRUE(r.First(in));
    EXPECT_EQ(in.Source(0, s), kG575PPNoSuchOperand);
    ASSERT_TRUE(r.Next(in));
    G575PPExtendedSwizzleWord swizzle;
    // The source can be read although the instruction lacks its selector word: each operand is
    // checked by itself against N.
    EXPECT_EQ(in.Source(0, s), kG575PPOK);
    EXPECT_EQ(in.ExtendedSwizzle(swizzle), kG575PPNoSuchOperand);
    ASSERT_TRUE(r.Next(in));
    G575PPTextureWord texture;
    EXPECT_EQ(in.Texture(texture), kG575PPNoSuchOperand);
    uint32_t unit = 0;
    EXPECT_EQ(r.TextureUnit(in, nullptr, 0, unit), kG575PPNoSuchOperand);
    ASSERT_TRUE(r.Next(in));
    EXPECT_EQ(in.OperandCount(), 1u);
    // The second word does exist in the stream, but N is 1. Operands are bounded by N and not by
    // the end of the stream, or the word after an instruction would be read as its operand.
    EXPECT_EQ(in.Source(1, s), kG575PPNoSuchOperand);
    EXPECT_FALSE(r.Next(in)); // four instructions, the stray word is not one
}

// Malformed headers and walks: each is refused with its reason and leaves the reader empty.
TEST(PPStreamOpen, MalformedStreamsAreRefusedWithTheirReason)
{
    // One malformed or borderline stream. Many cases come in pairs that differ by a single word,
    // one just too short and one that just fits.
    struct Case
    {
        const char* what;
        // The length passed to Open, which may be shorter than the buffer behind it.
        size_t words;
        // Pairs of byte offset and 32-bit value for Header32.
        std::vector<std::pair<uint32_t, uint32_t>> header;
        // Pairs of word number and whole 64-bit word. The number must be below the buffer's word
        // count.
        std::vector<std::pair<uint32_t, uint64_t>> body;
        G575PPResult result;
    };
    // A section fits if start + count is at most the word count: 17 + 4 = 21 fails with 20 words
    // and passes with 21. In 32 bits, 0xFFFFFFFF + 2 would wrap to 1 and seem to fit. An
    // instruction at 17 with N = 3 needs words 17 to 21, so 22 words pass and 21 do not. In the
    // last case 23 words remain, enough for 11 instructions of two words.
    const Case cases[] = {
        {"header only", 17, {}, {}, kG575PPOK},
        {"one word short of the header", 16, {}, {}, kG575PPShortHeader},
        {"empty", 0, {}, {}, kG575PPShortHeader},
        {"temporaries run past the end", 20, {{0x18, 4}, {0x1c, 17}}, {}, kG575PPSectionOutside},
        {"temporaries end at the end", 21, {{0x18, 4}, {0x1c, 17}}, {}, kG575PPOK},
        {"attribute start past the end", 20, {{0x28, 1}, {0x2c, 20}}, {}, kG575PPSectionOutside},
        {"start plus count wraps 32 bits",
         20,
         {{0x30, 2}, {0x34, 0xFFFFFFFF}},
         {},
         kG575PPSectionOutside},
        {"outputs", 18, {{0x38, 2}, {0x3c, 17}}, {}, kG575PPSectionOutside},
        {"parameter arrays", 18, {{0x40, 2}, {0x44, 17}}, {}, kG575PPSectionOutside},
        {"temporary arrays", 18, {{0x48, 2}, {0x4c, 17}}, {}, kG575PPSectionOutside},
        {"options", 18, {{0x58, 2}, {0x5c, 17}}, {}, kG575PPSectionOutside},
        {"a negative count is empty", 17, {{0x28, 0x80000000}, {0x2c, 0xFFFF}}, {}, kG575PPOK},
        {"an all-ones count is empty", 17, {{0x58, 0xFFFFFFFF}}, {}, kG575PPOK},
        {"instruction start past the end",
         20,
         {{0x60, 1}, {0x64, 21}},
         {},
         kG575PPInstructionOutside},
        {"only the opcode word fits", 18, {{0x60, 1}, {0x64, 17}}, {}, kG575PPInstructionOutside},
        {"opcode and destination fit", 19, {{0x60, 1}, {0x64, 17}}, {}, kG575PPOK},
        {"N words past the end", 21, {{0x60, 1}, {0x64, 17}}, {{17, 3}}, kG575PPInstructionOutside},
        {"N words end at the end", 22, {{0x60, 1}, {0x64, 17}}, {{17, 3}}, kG575PPOK},
        {"second instruction past the end",
         22,
         {{0x60, 2}, {0x64, 17}},
         {{17, 3}},
         kG575PPInstructionOutside},
        {"more instructions than words could hold",
         40,
         {{0x60, 0x7FFFFFFF}, {0x64, 17}},
         {},
         kG575PPInstructionOutside},
    };
    for (const Case& c : cases)
    {
        // The buffer has at least 17 words so that Header32 stays inside it; the short cases come
        // from the size given to Open. The "empty" case thus passes a valid pointer with size 0,
        // which is a short header and not a missing stream.
        RawStream raw(c.words < 17 ? 17 : c.words);
        for (const auto& h : c.header)
        {
            raw.Header32(h.first, h.second);
        }
        for (const auto& w : c.body)
        {
            raw.words[w.first].value = w.second;
        }
        // A new reader per case, so that nothing from an earlier stream can hide a wrong result.
        G575PPStreamReader r;
        EXPECT_EQ(r.Open(raw.words.data(), c.words * 8), c.result) << c.what;
        EXPECT_EQ(r.IsOpen(), c.result == kG575PPOK) << c.what;
        if (c.result != kG575PPOK)
        {
            G575PPInstruction in;
            // A refused stream must behave as empty to a caller who ignores the result of Open: no
            // instructions, no entries, no literals.
            EXPECT_FALSE(r.First(in)) << c.what;
            EXPECT_EQ(r.Count(kG575PPTemporaries), 0u) << c.what;
            uint32_t values[4];
            EXPECT_EQ(r.Literal(0, values), kG575PPLiteralOutside) << c.what;
        }
    }
    G575PPStreamReader r;
    // A null pointer is refused whatever the size says, with a result of its own.
    EXPECT_EQ(r.Open(nullptr, 4096), kG575PPNoStream);
    // A trailing part of a word is not part of the stream.
    RawStream raw(18);
    raw.Header32(0x60, 1);
    raw.Header32(0x64, 17);
    // Both sizes come to 151 bytes, which hold 18 whole words. The instruction at word 17 also
    // needs word 18 for its destination, so rounding the size up would accept the stream and read
    // past the buffer.
    EXPECT_EQ(r.Open(raw.words.data(), 18 * 8 + 7), kG575PPInstructionOutside);
    EXPECT_EQ(r.Open(raw.words.data(), 19 * 8 - 1), kG575PPInstructionOutside);

    // A stream opened after a refused one is read in full again.
    RawStream good(19);
    good.Header32(0x60, 1);
    good.Header32(0x64, 17);
    ASSERT_EQ(good.Open(r), kG575PPOK);
    EXPECT_EQ(r.InstructionCount(), 1u);
}

TEST(PPStreamLiterals, PoolStartAndNumbersFromTheStreamStayInside)
{
    RawStream raw(19);
    G575PPStreamReader r;
    // Filled beforehand because the cases that succeed overwrite it; only the results are
    // compared.
    uint32_t values[4] = {1, 2, 3, 4};
    // A literal needs the words pool + 2n and the one after it. With 19 words, pool 17 holds
    // literal 0 in words 17 and 18, and pool 18 is one word short. For n = 0x80000000, 2n wraps to
    // 0 in 32 bits and would pass as literal 0. Pool 0 with n = 8 covers words 16 and 17.
    const struct
    {
        uint32_t pool;
        uint32_t n;
        G575PPResult result;
    } cases[] = {
        {17, 0, kG575PPOK},
        {17, 1, kG575PPLiteralOutside},
        {18, 0, kG575PPLiteralOutside},
        {0xFFFFFFFF, 0, kG575PPLiteralOutside},
        {17, 0x80000000, kG575PPLiteralOutside},
        {0xFFFFFFFE, 0x7FFFFFFF, kG575PPLiteralOutside},
        {0, 8, kG575PPOK}, // inside the header, but inside the stream
    };
    for (const auto& c : cases)
    {
        raw.Header32(0x84, c.pool);
        // Open accepts even a pool start of 0xFFFFFFFF. The range of the pool is left to Literal,
        // which has to check the start as well as the number.
        ASSERT_EQ(raw.Open(r), kG575PPOK);
        EXPECT_EQ(r.Literal(c.n, values), c.result) << c.pool << " " << c.n;
    }
}

TEST(PPStreamResult, EveryResultHasItsOwnText)
{
    std::vector<std::string> texts;
    // Walks the result codes from the first to the last by number. A code added after
    // kG575PPParameterValueOutside is not covered until this bound moves with it.
    for (uint32_t result = kG575PPOK; result <= kG575PPParameterValueOutside; ++result)
    {
        const std::string text = g575PPResultText(static_cast<G575PPResult>(result));
        EXPECT_FALSE(text.empty());
        for (const std::string& other : texts)
        {
            // Compares with each earlier text, so two codes that fell through to the same fallback
            // text would clash here.
            EXPECT_NE(text, other);
        }
        texts.push_back(text);
    }
    // A number outside the list of results still gets a readable text and not a null pointer.
    EXPECT_STREQ(g575PPResultText(static_cast<G575PPResult>(999)), "unknown stream error");
}
} // namespace
