// ppstream.cpp: any bytes as a host program stream, opened by the driver's reader and walked
// in full: every entry of every declaration section, every array range, every literal a
// parameter names, and on every instruction every accessor of its opcode and destination
// words and of each operand word as a source, an extended swizzle and a texture word, with the
// register checks and the texture-unit lookup.
//
// The stream is the input's whole words, in a block of exactly those bytes; the bytes after
// the last whole word give the length of the parameter-value table (two entries per byte), a
// block of its own. Properties: a refused stream walks nothing; an opened stream's walk visits
// exactly its instruction count, in order, inside the stream; every read the reader accepts
// lies inside the section or table it names.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"
#include "fuzz/FuzzCheck.h"

namespace
{
using gfxfuzz::Check;

// Folds every value read, so no read is optimised away.
uint64_t g_sink = 0;

void Sink(uint64_t value)
{
    g_sink = g_sink * 31 + value;
}

void ReadDeclaration(const G575PPDeclarationWord& d)
{
    Sink(d.Precision());
    Sink(d.Type());
    Sink(d.Components());
}

void ReadSections(const G575PPStreamReader& r)
{
    for (uint32_t s = 0; s < kG575PPSectionCount; ++s)
    {
        const G575PPSection section = static_cast<G575PPSection>(s);
        const uint32_t count = r.Count(section);
        Check(count == 0 || uint64_t(r.Start(section)) + count <= r.WordCount());
        uint64_t word = 0;
        Check(r.Entry(section, count, word) == kG575PPNoSuchEntry);
    }
    for (uint32_t i = 0; i < r.Count(kG575PPTemporaries); ++i)
    {
        G575PPTemporaryWord t;
        Check(r.Temporary(i, t) == kG575PPOK);
        ReadDeclaration(t);
    }
    for (uint32_t i = 0; i < r.Count(kG575PPAttributes); ++i)
    {
        G575PPAttributeWord a;
        Check(r.Attribute(i, a) == kG575PPOK);
        ReadDeclaration(a);
        Sink(a.NoPerspective() + 2 * a.Centroid() + 4 * a.Flat() + 8 * a.AlternativeColor() +
             16 * a.BackFace());
        Sink(a.Kind());
        Sink(a.Index());
        Sink(a.MaterialProperty());
        Sink(a.GenericIndex());
    }
    for (uint32_t i = 0; i < r.Count(kG575PPParameters); ++i)
    {
        G575PPParameterWord p;
        Check(r.Parameter(i, p) == kG575PPOK);
        ReadDeclaration(p);
        Sink(p.Kind());
        Sink(p.Index());
        Sink(p.GenericByteOffset() + p.GenericByteStride());
        Sink(p.Light() + p.LightProperty() + p.ProductBackFace() + p.ProductProperty());
        Sink(p.MaterialBackFace() + p.MaterialProperty() + p.TexGenUnit() + p.TexGenCoordinate());
        Sink(p.TexEnvUnit() + p.ClipPlane() + p.MatrixIndex() + p.MatrixModifier() + p.MatrixRow() +
             p.Matrix());
        // Any parameter's literal field, not only kind 18's, as a literal number.
        uint32_t values[4] = {};
        const uint32_t n = p.LiteralNumber();
        if (r.Literal(n, values) == kG575PPOK)
        {
            Check(uint64_t(r.LiteralPoolStart()) + 2 * uint64_t(n) + 2 <= r.WordCount());
            Sink(values[0] ^ values[1] ^ values[2] ^ values[3]);
        }
    }
    for (uint32_t i = 0; i < r.Count(kG575PPOutputs); ++i)
    {
        G575PPOutputWord o;
        Check(r.Output(i, o) == kG575PPOK);
        ReadDeclaration(o);
        Sink(o.Kind() + o.Invariant() + o.BackFace() + o.DrawBuffer() + o.Index() +
             o.GenericIndex());
    }
    const G575PPSection arrays[2] = {kG575PPParameterArrays, kG575PPTemporaryArrays};
    for (G575PPSection section : arrays)
    {
        const uint32_t registers =
            r.Count(section == kG575PPParameterArrays ? kG575PPParameters : kG575PPTemporaries);
        for (uint32_t i = 0; i < r.Count(section); ++i)
        {
            G575PPArrayWord a;
            const G575PPResult result = r.Array(section, i, a);
            Check(result == kG575PPOK || result == kG575PPArrayOutside);
            if (result == kG575PPOK)
            {
                Check(a.First() <= a.Last() && a.Last() < registers);
            }
        }
    }
    for (uint32_t i = 0; i < r.Count(kG575PPOptions); ++i)
    {
        G575PPOptionWord o;
        Check(r.Option(i, o) == kG575PPOK);
        Sink(o.Code());
    }
}

// A register check the reader passes names a declared register.
void CheckedRegister(const G575PPStreamReader& r, uint32_t file, uint32_t index,
                     G575PPResult result)
{
    if (result != kG575PPOK)
    {
        Check(result == kG575PPRegisterOutside || result == kG575PPBadRegisterFile);
        return;
    }
    switch (file)
    {
    case kG575PPFileAttribute:
        Check(index < r.Count(kG575PPAttributes));
        break;
    case kG575PPFileTemporary:
        Check(index < r.Count(kG575PPTemporaries));
        break;
    case kG575PPFileParameter:
        Check(index < r.Count(kG575PPParameters));
        break;
    case kG575PPFileOutput:
        Check(index < r.Count(kG575PPOutputs));
        break;
    case kG575PPFileAddress:
        Check(index < r.AddressRegisterCount());
        break;
    default:
        Check(false);
    }
    if (file != kG575PPFileAddress)
    {
        uint64_t word = 0;
        Check(r.Declaration(file, index, word) == kG575PPOK);
        Sink(word);
    }
}

void ReadInstruction(const G575PPStreamReader& r, const G575PPInstruction& in,
                     const GLDHostParameterValue* table, uint32_t tableCount)
{
    const G575PPOpcodeWord op = in.Opcode();
    Sink(op.Opcode() + op.IsKnownOpcode() + op.MainEntry() + op.SamplerParameter() +
         op.OffsetForm() + op.Precision());
    Sink(op.Columns() + op.Components() + op.Type() + op.UpdateCondition() +
         op.ConditionRegister1() + op.Saturate() + op.BranchTarget());
    Check(in.OperandCount() == op.WordsAfterDestination());

    const G575PPDestinationWord d = in.Destination();
    Sink(d.ConditionRegister1() + d.ConditionTest() + d.ConditionSwizzle() + d.WriteMask() +
         d.Columns() + d.Components());
    for (uint32_t c = 0; c < 4; ++c)
    {
        Sink(d.SwizzleChannel(c) + 4 * d.ConditionChannel(c));
    }
    Sink(d.Relative() + d.AddressRegister() + d.AddressComponent() + uint32_t(d.RelativeOffset()));
    const G575PPResult destination = r.CheckDestination(d);
    if (destination == kG575PPOK)
    {
        Check(d.File() == kG575PPFileTemporary || d.File() == kG575PPFileOutput ||
              d.File() == kG575PPFileAddress);
    }
    CheckedRegister(r, d.File(), d.Index(), destination);

    for (uint32_t i = 0; i < in.OperandCount(); ++i)
    {
        G575PPSourceWord s;
        Check(in.Source(i, s) == kG575PPOK);
        Sink(s.Relative() + s.AddressRegister() + s.AddressComponent() + s.Negate() + s.Absolute() +
             s.Columns() + s.Components() + uint32_t(s.RelativeOffset()));
        for (uint32_t c = 0; c < 4; ++c)
        {
            Sink(s.SwizzleChannel(c));
        }
        CheckedRegister(r, s.File(), s.Index(), r.CheckSource(s));
    }
    uint64_t word = 0;
    Check(in.Operand(in.OperandCount(), word) == kG575PPNoSuchOperand);

    G575PPExtendedSwizzleWord swizzle;
    if (in.ExtendedSwizzle(swizzle) == kG575PPOK)
    {
        Check(in.OperandCount() >= 2);
        for (uint32_t c = 0; c < 4; ++c)
        {
            Sink(swizzle.Selector(c) + swizzle.IsValidSelector(c));
        }
    }
    G575PPTextureWord texture;
    if (in.Texture(texture) == kG575PPOK)
    {
        Sink(texture.Target() + texture.IsKnownTarget() + texture.Unit());
    }
    else
    {
        Check(in.OperandCount() == 0);
    }
    uint32_t unit = 0xFFFFFFFF;
    const G575PPResult result = r.TextureUnit(in, table, tableCount, unit);
    if (result == kG575PPOK)
    {
        // Units of the table are 100 and up; a texture word's are below 32.
        Check(op.SamplerParameter() ? unit >= 100 && unit < 100 + tableCount : unit < 32);
    }
    else
    {
        Check(unit == 0xFFFFFFFF);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t words = size / 8;
    uint32_t tableCount = 0;
    for (size_t i = words * 8; i < size; ++i)
    {
        tableCount += 2;
    }
    // Exact-size blocks, so any read past either is caught.
    std::vector<_PPStreamToken> stream(words);
    if (words != 0)
    {
        std::memcpy(stream.data(), data, words * 8);
    }
    std::vector<GLDHostParameterValue> table(tableCount);
    for (uint32_t i = 0; i < tableCount; ++i)
    {
        table[i] = GLDHostParameterValue{{100 + i, i, i, i}};
    }

    G575PPStreamReader r;
    const G575PPResult opened = r.Open(words == 0 ? nullptr : stream.data(), words * 8);
    G575PPInstruction in;
    if (opened != kG575PPOK)
    {
        Check(!r.IsOpen() && !r.First(in) && r.InstructionCount() == 0);
        return 0;
    }
    Check(r.WordCount() == words);
    Sink(r.SpriteFlag());
    ReadSections(r);

    uint32_t walked = 0;
    uint64_t next = r.InstructionStart();
    for (bool more = r.First(in); more; more = r.Next(in))
    {
        Check(in.Number() == walked && in.Position() == next);
        Check(in.Position() + in.WordCount() <= r.WordCount());
        next = in.Position() + in.WordCount();
        ReadInstruction(r, in, table.empty() ? nullptr : table.data(), tableCount);
        ++walked;
    }
    Check(walked == r.InstructionCount());
    return 0;
}
