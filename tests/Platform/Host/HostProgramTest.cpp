// HostProgramTest.cpp: the stand-in host's program streams as the bytes it writes (header
// offsets, section placement, poison, overrides) and its linearizer's copies and frees.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Host/HostLinearizer.h"
#include "Platform/Host/PPStreamBuilder.h"

namespace
{
using namespace PlatformHost;

uint32_t Header32(const PPStreamImage& image, uint32_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(image.words.data()) + offset, 4);
    return value;
}

TEST(PPStreamBuilder, HeaderCountsAndStartsSitAtTheirOffsets)
{
    PPStreamBuilder b;
    b.AddTemporary();
    b.AddTemporary();
    b.SetAddressRegisters(3);
    b.AddAttribute(PPAttribute());
    b.AddParameter(PPParameter::Local(0));
    b.AddOutput(PPOutput());
    b.AddParameterArray(0, 0);
    b.AddTemporaryArray(0, 1);
    b.AddOption(12);
    b.AddLiteral(1, 2, 3, 4);
    b.AddInstruction(0).Source(PPSource());
    b.AddInstruction(77);
    b.SetSpriteFlag(true);
    const PPStreamImage image = b.Build();

    // Header of 17 words, then the sections in their usual order.
    const struct
    {
        uint32_t countOffset;
        uint32_t count;
        uint32_t startOffset;
        uint32_t start;
    } fields[] = {
        {0x18, 2, 0x1c, 17}, // temporaries
        {0x28, 1, 0x2c, 19}, // attributes
        {0x30, 1, 0x34, 20}, // parameters
        {0x38, 1, 0x3c, 21}, // outputs
        {0x40, 1, 0x44, 22}, // parameter arrays
        {0x48, 1, 0x4c, 23}, // temporary arrays
        {0x58, 1, 0x5c, 24}, // options
        {0x60, 2, 0x64, 27}, // instructions (after a literal of two words at 25)
    };
    for (const auto& f : fields)
    {
        EXPECT_EQ(Header32(image, f.countOffset), f.count) << std::hex << f.countOffset;
        EXPECT_EQ(Header32(image, f.startOffset), f.start) << std::hex << f.startOffset;
    }
    EXPECT_EQ(Header32(image, 0x20), 3u);
    EXPECT_EQ(Header32(image, 0x84), 25u);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(image.words.data())[9], 2u);
    EXPECT_EQ(image.words.size(), 27u + 3 + 2);
    // Option word: the code in byte 3; literal x and y in the first pool word.
    EXPECT_EQ(image.words[24].value, 12ull << 24);
    EXPECT_EQ(image.words[25].value, 0x0000000200000001ull);
    // MOV with one word after its destination; RET with none.
    EXPECT_EQ(image.words[27].value & 7, 1u);
    EXPECT_EQ(image.words[30].value & 0x3FC7, 77u << 6);
}

TEST(PPStreamBuilder, PoisonFillsOnlyWhatIsNeverRead)
{
    PPStreamBuilder b;
    b.SetPoison(true);
    b.SetGap(1);
    b.AddTemporary(PPDeclaration{1, 2, 3});
    const PPStreamImage image = b.Build();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(image.words.data());
    // Unread header bytes carry the pattern; byte 9 without its bit 1; read fields do not.
    EXPECT_EQ(bytes[0], kPPPoisonByte);
    EXPECT_EQ(bytes[0x24], kPPPoisonByte);
    EXPECT_EQ(bytes[0x50], kPPPoisonByte);
    EXPECT_EQ(bytes[0x83], kPPPoisonByte);
    EXPECT_EQ(bytes[9] & 2, 0);
    EXPECT_EQ(Header32(image, 0x18), 1u);
    // The gap before the temporaries, and the temporary's bytes 1-7.
    EXPECT_EQ(image.words[17].value, 0xA5A5A5A5A5A5A5A5ull);
    EXPECT_EQ(Header32(image, 0x1c), 18u);
    EXPECT_EQ(image.words[18].value, 0xA5A5A5A5A5A5A500ull | (1 | 2 << 3 | 2 << 6));
}

TEST(PPStreamBuilder, OverridesAndForcedWordCountsMakeMalformedStreams)
{
    PPStreamBuilder b;
    b.AddInstruction(0).Source(PPSource()).Source(PPSource()).ForceWordsAfterDestination(7);
    b.OverrideHeader(0x28, 0x80000000u);
    b.OverrideHeader(0x88, 5); // past the header: ignored
    b.OverrideWord(40, 0x1234);
    const PPStreamImage image = b.Build();
    EXPECT_EQ(image.words[17].value & 7, 7u);
    EXPECT_EQ(Header32(image, 0x28), 0x80000000u);
    ASSERT_EQ(image.words.size(), 41u);
    EXPECT_EQ(image.words[40].value, 0x1234u);
}

TEST(HostLinearizer, CopiesAndTakesBackOnlyWhatItMade)
{
    ResetLinearizer();
    PPStreamBuilder b;
    b.AddTemporary();
    const HostProgram program(kGLDTargetVertexShader, kGLDStageVertex, b.Build());
    uint64_t bytes = 0;
    PPStream* copy =
        gfxHostLinearizeProgram(program.record.stream, program.record.streamBytes, 1737, &bytes);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, program.record.stream);
    EXPECT_EQ(bytes, program.record.streamBytes);
    EXPECT_EQ(std::memcmp(copy, program.record.stream, bytes), 0);
    EXPECT_EQ(gfxHostLinearizeProgram(nullptr, 64, 32, &bytes), nullptr);
    EXPECT_EQ(bytes, 0u);
    ASSERT_EQ(LinearizeCalls().size(), 2u);
    EXPECT_EQ(LinearizeCalls()[0].options, 1737u);
    EXPECT_EQ(LinearizeCalls()[0].result, copy);
    EXPECT_EQ(LinearizeCalls()[1].result, nullptr);
    EXPECT_EQ(OutstandingLinearized(), 1u);

    std::vector<const PPStream*> observed;
    SetLinearizerFreeObserver([&](const PPStream* s) { observed.push_back(s); });
    // The host's own stream, and a second free, are not the linearizer's to free.
    gfxHostFreeLinearizedProgram(const_cast<PPStream*>(program.record.stream));
    gfxHostFreeLinearizedProgram(copy);
    gfxHostFreeLinearizedProgram(copy);
    gfxHostFreeLinearizedProgram(nullptr);
    EXPECT_EQ(ForeignLinearizerFrees(), 2u);
    EXPECT_EQ(OutstandingLinearized(), 0u);
    EXPECT_EQ(LinearizerFrees(), (std::vector<const PPStream*>{copy}));
    EXPECT_EQ(observed, (std::vector<const PPStream*>{copy}));
    ResetLinearizer();
    EXPECT_TRUE(LinearizeCalls().empty());
    EXPECT_EQ(ForeignLinearizerFrees(), 0u);
}

TEST(HostLinearizer, ScriptedFailuresAndTransforms)
{
    ResetLinearizer();
    PPStreamBuilder b;
    b.AddTemporary();
    const HostProgram program(kGLDTargetVertexShader, kGLDStageVertex, b.Build());
    const PPStream* in = program.record.stream;
    const uint64_t size = program.record.streamBytes;
    uint64_t bytes = 7;
    FailLinearizeCall(1);
    FailLinearizeOptions(32);
    // The transform appends a word to every copy and sees the option word.
    std::vector<uint32_t> seen;
    SetLinearizerTransform(
        [&](std::vector<_PPStreamToken>& words, uint32_t options)
        {
            seen.push_back(options);
            words.push_back(_PPStreamToken{0x1234});
        });
    PPStream* first = gfxHostLinearizeProgram(in, size, 1737, &bytes);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(bytes, size + 8);
    EXPECT_EQ(first[size / 8].value, 0x1234u);
    EXPECT_EQ(gfxHostLinearizeProgram(in, size, 1737, &bytes), nullptr) << "call 1 fails";
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(gfxHostLinearizeProgram(in, size, 32, &bytes), nullptr) << "option 32 fails";
    PPStream* fourth = gfxHostLinearizeProgram(in, size, 1737, &bytes);
    EXPECT_NE(fourth, nullptr);
    EXPECT_EQ(seen, (std::vector<uint32_t>{1737, 1737}));
    ASSERT_EQ(LinearizeCalls().size(), 4u);
    EXPECT_EQ(LinearizeCalls()[1].result, nullptr);
    EXPECT_EQ(LinearizeCalls()[2].options, 32u);
    EXPECT_EQ(OutstandingLinearized(), 2u);
    gfxHostFreeLinearizedProgram(first);
    gfxHostFreeLinearizedProgram(fourth);
    // A reset forgets the script.
    ResetLinearizer();
    PPStream* again = gfxHostLinearizeProgram(in, size, 32, &bytes);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(bytes, size);
    gfxHostFreeLinearizedProgram(again);
    ResetLinearizer();
}
} // namespace
