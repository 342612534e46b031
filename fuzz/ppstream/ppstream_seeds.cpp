// ppstream_seeds.cpp: writes the seed inputs of the ppstream fuzz target, streams made with
// the stand-in host's builder: declarations of every kind, instructions of every word kind,
// texture units from the parameter-value table, flow control with branch targets, shuffled
// and poisoned layouts and a few malformed ones. Each seed is one file; the bytes after the
// stream's last word set the fuzz target's parameter-value table length.
//
// Usage: ppstream_seeds <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Host/PPStreamBuilder.h"
#include "fuzz/SeedFile.h"

using namespace PlatformHost;

namespace
{
enum : uint8_t
{
    kMOV = 0,
    kADD = 31,
    kMAD = 63,
    kSWZ = 65,
    kTEX = 66,
    kTXP = 67,
    kBRA = 75,
    kCAL = 76,
    kRET = 77,
    kKIL = 79,
    kIF = 85,
    kELSE = 88,
    kENDIF = 89,
};

// A vertex program with declarations of every kind and a few ALU instructions.
PPStreamBuilder Declarations()
{
    PPStreamBuilder b;
    for (int i = 0; i < 3; ++i)
    {
        b.AddTemporary();
    }
    b.SetAddressRegisters(1);
    PPAttribute position;
    position.kind = 1;
    b.AddAttribute(position);
    PPAttribute texcoord;
    texcoord.kind = 7;
    texcoord.index = 3;
    b.AddAttribute(texcoord);
    PPAttribute generic;
    generic.kind = 16;
    generic.genericIndex = 5;
    b.AddAttribute(generic);
    b.AddParameter(PPParameter::MatrixRow(0, 0, 0, 0));
    b.AddParameter(PPParameter::MatrixRow(0, 0, 1, 0));
    b.AddParameter(PPParameter::Light(1, 3));
    b.AddParameter(PPParameter::Local(4));
    b.AddLiteralParameter(0.5f, 1.0f, 2.0f, -1.0f);
    b.AddParameter(PPParameter::Generic(12, 1));
    PPOutput out;
    out.kind = 1;
    b.AddOutput(out);
    out.kind = 4;
    out.backFace = true;
    b.AddOutput(out);
    b.AddParameterArray(0, 1);
    b.AddTemporaryArray(1, 2);
    b.AddOption(0);
    b.AddOption(12);
    b.AddInstruction(kMOV)
        .Destination(PPDestination::Of(1, 0))
        .Source(PPSource::Of(0, 0))
        .MainEntry();
    b.AddInstruction(kMAD)
        .Destination(PPDestination::Of(3, 0, 0x7))
        .Source(PPSource::Of(2, 0))
        .Source(PPSource::Of(1, 0, 0x1B))
        .Source(PPSource::Of(2, 4))
        .Saturate();
    b.AddInstruction(kADD)
        .Destination(PPDestination::Of(3, 1))
        .Source(PPSource::Of(0, 1))
        .Source(PPSource::Of(2, 3));
    return b;
}

// A fragment program with texture instructions (unit in the word and from a sampler
// parameter), an extended swizzle and a kill.
PPStreamBuilder Textures()
{
    PPStreamBuilder b;
    b.AddTemporary();
    b.AddTemporary();
    PPAttribute texcoord;
    texcoord.kind = 7;
    b.AddAttribute(texcoord);
    b.AddParameter(PPParameter::Indexed(21, 0));
    b.AddParameter(PPParameter::Indexed(21, 1));
    PPOutput color;
    color.kind = 4;
    b.AddOutput(color);
    b.AddInstruction(kTEX)
        .Destination(PPDestination::Of(1, 0))
        .Source(PPSource::Of(0, 0))
        .Texture(3, 2);
    b.AddInstruction(kTXP)
        .Destination(PPDestination::Of(1, 1))
        .Source(PPSource::Of(0, 0))
        .Source(PPSource::Of(2, 1))
        .Texture(0)
        .SamplerParameter();
    b.AddInstruction(kSWZ)
        .Destination(PPDestination::Of(1, 1))
        .Source(PPSource::Of(1, 1))
        .ExtendedSwizzle(0, 5, 8, 9);
    b.AddInstruction(kKIL).Destination(PPDestination::Of(1, 0)).Source(PPSource::Of(1, 1));
    b.AddInstruction(kMOV).Destination(PPDestination::Of(3, 0)).Source(PPSource::Of(1, 0));
    return b;
}

// Flow control with conditions and branch targets.
PPStreamBuilder Flow()
{
    PPStreamBuilder b;
    b.AddTemporary();
    b.SetAddressRegisters(1);
    PPDestination condition;
    condition.conditionTest = 6;
    condition.conditionSwizzle = 0;
    b.AddInstruction(kMOV)
        .Destination(PPDestination::Of(1, 0))
        .Source(PPSource::Of(1, 0))
        .UpdateCondition();
    b.AddInstruction(kIF).Destination(condition).Source(PPSource::Of(1, 0));
    b.AddInstruction(kCAL).Destination(condition).Target(7);
    b.AddInstruction(kELSE);
    b.AddInstruction(kBRA).Target(8);
    b.AddInstruction(kENDIF);
    b.AddInstruction(kRET);
    b.AddInstruction(kMOV).Destination(PPDestination::Of(4, 0, 1)).Source(PPSource::Of(1, 0));
    PPSource relative = PPSource::Of(1, 0);
    relative.relative = true;
    relative.offset = -3;
    b.AddInstruction(kMOV)
        .Destination(PPDestination::Of(1, 0))
        .Source(relative)
        .Source(relative)
        .Source(relative);
    return b;
}

bool Write(const std::string& folder, const std::string& name, const PPStreamImage& image,
           size_t tableBytes)
{
    return gfxfuzz::WriteSeed(folder, name, image.words.data(), image.Bytes(), tableBytes);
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

    ok = Write(folder, "empty", PPStreamBuilder().Build(), 0) && ok;
    ok = Write(folder, "declarations", Declarations().Build(), 0) && ok;
    ok = Write(folder, "textures", Textures().Build(), 1) && ok;
    ok = Write(folder, "flow", Flow().Build(), 0) && ok;

    PPStreamBuilder shuffled = Textures();
    shuffled.SetPoison(true);
    shuffled.SetGap(2);
    shuffled.SetOrder({PPSection::Instructions, PPSection::Literals, PPSection::Outputs,
                       PPSection::Parameters, PPSection::Attributes, PPSection::Temporaries});
    ok = Write(folder, "textures_shuffled", shuffled.Build(), 2) && ok;

    PPStreamBuilder poisoned = Declarations();
    poisoned.SetPoison(true);
    ok = Write(folder, "declarations_poisoned", poisoned.Build(), 0) && ok;

    // Seven words after the destination, and N set apart from the words carried.
    PPStreamBuilder wide;
    wide.AddTemporary();
    PPInstruction& seven = wide.AddInstruction(kMAD).Destination(PPDestination::Of(1, 0));
    for (int i = 0; i < 7; ++i)
    {
        seven.Source(PPSource::Of(1, 0));
    }
    wide.AddInstruction(kMOV)
        .Source(PPSource::Of(1, 0))
        .Source(PPSource::Of(1, 0))
        .ForceWordsAfterDestination(1);
    wide.AddInstruction(kMOV).Destination(PPDestination::Of(1, 0)).Source(PPSource::Of(1, 0));
    ok = Write(folder, "wide", wide.Build(), 0) && ok;

    // Malformed: the walk runs past the end, a section past the end, a negative count.
    PPStreamBuilder past = Declarations();
    past.AddInstruction(kMAD).ForceWordsAfterDestination(7);
    ok = Write(folder, "walk_past_end", past.Build(), 0) && ok;
    PPStreamBuilder section = Declarations();
    section.OverrideHeader(0x30, 1000);
    ok = Write(folder, "section_past_end", section.Build(), 0) && ok;
    PPStreamBuilder negative = Textures();
    negative.OverrideHeader(0x28, 0x80000001u);
    negative.OverrideHeader(0x84, 0xFFFFFFFFu);
    ok = Write(folder, "negative_count", negative.Build(), 3) && ok;
    return ok ? 0 : 1;
}
