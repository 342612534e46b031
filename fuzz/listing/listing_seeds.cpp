// listing_seeds.cpp: writes the seed inputs of the listing fuzz target, streams made with the
// stand-in host's builder: the sample programs, a long shader program, deep nesting with long
// operands, labels before, inside and after the instructions, every declaration kind, unknown
// opcodes and operands an instruction lacks, and a few malformed streams. Each seed is one file.
//
// Usage: listing_seeds <folder>
#include <cstdio>
#include <string>

#include "Platform/Host/PPStreamBuilder.h"
#include "fuzz/SeedFile.h"
#include "tools/programs/SamplePrograms.h"

using namespace PlatformHost;

namespace
{
// Declarations of every kind, with arrays, literals of every type and flags.
PPStreamBuilder Declarations()
{
    PPStreamBuilder b;
    for (uint8_t code = 0; code < 16; code += 3)
    {
        b.AddOption(code);
    }
    b.SetAddressRegisters(2);
    for (uint8_t i = 0; i < 6; ++i)
    {
        PPDeclaration d;
        d.precision = static_cast<uint8_t>(i % 5);
        d.type = static_cast<uint8_t>(i % 5);
        d.components = static_cast<uint8_t>(i % 4 + 1);
        b.AddTemporary(d);
    }
    b.AddTemporaryArray(1, 3);
    b.AddTemporaryArray(5, 5);
    for (uint8_t kind = 0; kind < 19; ++kind)
    {
        PPAttribute a;
        a.kind = kind;
        a.index = kind;
        a.centroid = kind % 2 == 0;
        a.flat = kind % 3 == 0;
        a.genericIndex = 7;
        b.AddAttribute(a);
    }
    for (uint8_t kind = 0; kind < 26; ++kind)
    {
        PPParameter p = PPParameter::OfKind(kind);
        p.byte4 = static_cast<uint8_t>(kind * 13);
        p.byte5 = static_cast<uint8_t>(kind * 29);
        if (kind == 18)
        {
            p.literal = static_cast<uint16_t>(b.AddLiteralFloats(1.0f, 0.5f, -2.0f, 1e-9f));
        }
        b.AddParameter(p);
    }
    for (uint8_t type = 1; type < 8; ++type)
    {
        PPParameter p = PPParameter::OfKind(18);
        p.declaration.type = type;
        p.literal = static_cast<uint16_t>(b.AddLiteral(0xFFFFFFFF, 0x80000000, 7, 0x7F800000));
        b.AddParameter(p);
    }
    b.AddParameterArray(3, 6);
    b.AddParameterArray(17, 17);
    for (uint8_t kind = 0; kind < 14; ++kind)
    {
        PPOutput o;
        o.kind = kind;
        o.declaration.precision = static_cast<uint8_t>(kind % 4);
        o.invariant = kind % 2 == 1;
        o.index = kind;
        o.genericIndex = 3;
        b.AddOutput(o);
    }
    b.AddInstruction(0).Destination(PPDestination::Of(1, 2)).Source(PPSource::Of(2, 5));
    return b;
}

// Nesting deeper than the indentation prints, with long operands.
PPStreamBuilder DeepNest()
{
    PPStreamBuilder b;
    b.AddTemporary();
    PPSource s = PPSource::Of(1, 65535, 0x1B);
    s.negate = true;
    s.absolute = true;
    s.relative = true;
    s.offset = -128;
    for (int i = 0; i < 55; ++i)
    {
        b.AddInstruction(85).Source(PPSource::Of(1, 0));
    }
    for (int i = 0; i < 6; ++i)
    {
        b.AddInstruction(63)
            .Destination(PPDestination::Of(3, 65535, 0x5))
            .Source(s)
            .Source(s)
            .Source(s)
            .Saturate()
            .Precision(2)
            .Shape(4, 4, 4);
    }
    for (int i = 0; i < 55; ++i)
    {
        b.AddInstruction(89);
    }
    return b;
}

// Branches and calls to labels before, inside, after and outside the instructions; texture
// and swizzle forms; unknown opcodes and instructions without their operands.
PPStreamBuilder Flow()
{
    PPStreamBuilder b;
    b.AddTemporary();
    b.AddParameter(PPParameter::Indexed(21, 0));
    b.AddInstruction(75).Target(1).MainEntry();
    b.AddInstruction(76).Target(9);
    b.AddInstruction(75).Target(4);
    b.AddInstruction(86).Source(PPSource::Of(2, 0));
    b.AddInstruction(66)
        .Destination(PPDestination::Of(1, 0))
        .Source(PPSource::Of(0, 0))
        .Source(PPSource::Of(2, 0))
        .Texture(5, 3)
        .SamplerParameter();
    b.AddInstruction(65)
        .Destination(PPDestination::Of(1, 0))
        .Source(PPSource::Of(1, 0))
        .ExtendedSwizzle(0, 7, 10, 15);
    b.AddInstruction(200).Word(1).Word(2);
    b.AddInstruction(31).Destination(PPDestination::Of(1, 0));
    b.AddInstruction(90);
    b.AddInstruction(75).Target(0);
    return b;
}

bool Write(const std::string& folder, const std::string& name, const PPStreamImage& image)
{
    return gfxfuzz::WriteSeed(folder, name, image.words.data(), image.Bytes());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    ok = Write(folder, "empty", PPStreamBuilder().Build()) && ok;
    ok = Write(folder, "ten_line", gfxprograms::TenLineExample().Build()) && ok;
    ok = Write(folder, "fragment", gfxprograms::FragmentExample().Build()) && ok;
    ok = Write(folder, "shader", gfxprograms::ShaderExample().Build()) && ok;
    ok = Write(folder, "shader_long", gfxprograms::ShaderExample(60).Build()) && ok;
    ok = Write(folder, "declarations", Declarations().Build()) && ok;
    ok = Write(folder, "deep_nest", DeepNest().Build()) && ok;
    ok = Write(folder, "flow", Flow().Build()) && ok;

    PPStreamBuilder poisoned = Declarations();
    poisoned.SetPoison(true);
    poisoned.SetGap(1);
    poisoned.SetOrder({PPSection::Instructions, PPSection::Literals, PPSection::Outputs,
                       PPSection::Parameters, PPSection::Attributes, PPSection::Temporaries});
    ok = Write(folder, "declarations_poisoned", poisoned.Build()) && ok;

    // Malformed: the walk past the end, a section past the end, many address registers, a
    // literal pool past the end.
    PPStreamBuilder past = Flow();
    past.AddInstruction(63).ForceWordsAfterDestination(7);
    ok = Write(folder, "walk_past_end", past.Build()) && ok;
    PPStreamBuilder section = Declarations();
    section.OverrideHeader(0x30, 1000);
    ok = Write(folder, "section_past_end", section.Build()) && ok;
    PPStreamBuilder addresses = gfxprograms::TenLineExample();
    addresses.SetAddressRegisters(300);
    ok = Write(folder, "addresses", addresses.Build()) && ok;
    PPStreamBuilder pool = Declarations();
    pool.OverrideHeader(0x84, 0xFFFFFFF0u);
    ok = Write(folder, "pool_past_end", pool.Build()) && ok;
    return ok ? 0 : 1;
}
