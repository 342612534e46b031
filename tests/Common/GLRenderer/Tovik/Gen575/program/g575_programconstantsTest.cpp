// g575_programconstantsTest.cpp: the constant upload of a bound variant through its binding
// table (each source, strides, integer conversion, register and buffer placement, literals
// never read, the buffer refused) and the depth-texture-mode constants.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderconstants.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_updatestate.h"
#include "support/ProgramLoadFixture.h"

namespace
{
using gfxtest::ProgramLoadTest;

// Makes one binding record; fields without an argument stay zero. The offset counts bytes and the
// stride counts 4-byte words. For a buffer constant the base and the number add up to the slot, so
// base 2 and number 1 mean slot 3, at byte 48.
G575ConstantBinding Record(uint8_t placement, uint16_t base, uint16_t number, uint8_t source,
                           uint32_t offset, uint8_t stride = 1, uint8_t convert = 0)
{
    G575ConstantBinding r = {};
    r.baseIndex = base;
    r.number = number;
    r.placement = placement;
    r.stride = stride;
    r.source = source;
    r.convert = convert;
    r.offset = offset;
    return r;
}

std::vector<float> Floats(const GHAL3D::SVector4<float>& v)
{
    return {v.x, v.y, v.z, v.w};
}

// Copies n words, not n bytes, so 4 * n bytes must be readable. The copy avoids any demand on the
// alignment of the byte pointer.
std::vector<uint32_t> Words(const uint8_t* at, uint32_t n)
{
    std::vector<uint32_t> words(n);
    std::memcpy(words.data(), at, 4 * n);
    return words;
}

// Gives the bit pattern of a float, not its converted value: 1.0f becomes 0x3F800000. This allows
// exact comparison with words read from a buffer.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

class ProgramConstantsTest : public ProgramLoadTest
{
protected:
    void SetUp() override
    {
        ProgramLoadTest::SetUp();
        PlatformHost::PPStreamBuilder b;
        b.AddTemporary();
        // Each parameter value takes 16 bytes. Offset 16 selects 1, 2, 3, 4 and offset 32 selects
        // the vector that starts with -5. The nines at offset 0 are a filler that no record refers
        // to, so they appear only if an offset is miscounted.
        m_program = MakeProgram(kGLDTargetVertexProgram, b,
                                {{{9, 9, 9, 9}}, {{1, 2, 3, 4}}, {{uint32_t(-5), 0, 7, 8}}});
        m_variant.program = m_program;
    }
    // The variant points into m_records and does not own a copy, so the vector has to be in its
    // final place before its data pointer is taken. The next call replaces the table and
    // invalidates the earlier pointer.
    void Bind(std::vector<G575ConstantBinding> records, uint16_t bufferEntries, bool fragment)
    {
        m_records = std::move(records);
        m_variant.constantTable = m_records.data();
        m_variant.constantRecordCount = static_cast<uint16_t>(m_records.size());
        m_variant.constantBufferEntries = bufferEntries;
        (fragment ? m_ctx->boundFragmentVariant : m_ctx->boundVertexVariant) = &m_variant;
    }
    // The bound variant is a member of the fixture and not an allocation of the context. It is
    // unbound before the base class takes the context down.
    void TearDown() override
    {
        m_ctx->boundVertexVariant = nullptr;
        m_ctx->boundFragmentVariant = nullptr;
        ProgramLoadTest::TearDown();
    }

    GLDPipelineProgramRec* m_program = nullptr;
    ShaderInfoRec m_variant = {};
    std::vector<G575ConstantBinding> m_records;
};

TEST_F(ProgramConstantsTest, RegisterConstantsComeFromEverySourceWithoutABuffer)
{
    // The environment vectors begin at byte 16 of the host state, so vector 1 lies at 16 + 16 * 1
    // = 32, the offset used in the records below.
    const float environment[4] = {0.5f, 1.5f, 2.5f, 3.5f};
    std::memcpy(m_hostState->programEnvironment[1], environment, sizeof(environment));
    const float flip[4] = {10, 20, 30, 40};
    std::memcpy(m_ctx->programConstants.windowPositionFlip, flip, sizeof(flip));
    const uint32_t flipOffset =
        uint32_t(offsetof(GLDContextRec, programConstants.windowPositionFlip));
    // A stride of 4 words: words 0, 4, 8 and 12 from the offset.
    float spread[16] = {};
    // The sixteen floats run from 100 to 115 and fill environment vectors 10 to 13. A stride of 4
    // must pick 100, 104, 108 and 112; a stride of 1 would give 100 to 103.
    for (uint32_t i = 0; i < 16; ++i)
    {
        spread[i] = 100.0f + float(i);
    }
    std::memcpy(m_hostState->programEnvironment[10], spread, sizeof(spread));
    // The stream source reads from the program's current stream, which has to be set by hand
    // because no loading takes place in this test.
    const PPStream* stream = m_program->hostProgram->stream;
    m_program->currentStream = stream;
    m_program->currentBytes = m_program->hostProgram->streamBytes;
    // Conversion 2 treats the words as signed integers: 0xFFFFFFFB arrives as -5.0, where an
    // unsigned reading would give about 4.29 billion. The zero for buffer entries means that no
    // constant buffer is to be requested.
    Bind({Record(kG575PlacementRegister, 0, 3, kG575SourceHostState, 32),
          Record(kG575PlacementRegister, 0, 5, kG575SourceContext, flipOffset),
          Record(kG575PlacementRegister, 0, 7, kG575SourceParameterValues, 16, 1, 2),
          Record(kG575PlacementRegister, 0, 8, kG575SourceParameterValues, 32, 1, 2),
          Record(kG575PlacementRegister, 0, 9, kG575SourceHostState, 16 + 16 * 10, 4),
          Record(kG575PlacementLiteral, 0, 10, kG575SourceHostState, 32),
          Record(kG575PlacementRegister, 0, 11, kG575SourceStream, 0)},
         0, false);
    updateVertexShaderConstants(m_ctx.get());
    EXPECT_TRUE(m_fakes.constantBufferRequests.empty()) << "register constants only";
    EXPECT_EQ(Calls("SetConstantBufferState"), 0u);
    EXPECT_EQ(Floats(m_sp->vertexRegisters[3]), (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f}));
    EXPECT_EQ(Floats(m_sp->vertexRegisters[5]), (std::vector<float>{10, 20, 30, 40}));
    EXPECT_EQ(Floats(m_sp->vertexRegisters[7]), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_EQ(Floats(m_sp->vertexRegisters[8]), (std::vector<float>{-5.0f, 0.0f, 7.0f, 8.0f}));
    EXPECT_EQ(Floats(m_sp->vertexRegisters[9]), (std::vector<float>{100, 104, 108, 112}));
    EXPECT_EQ(m_sp->vertexRegisters.count(10), 0u) << "literals are not uploaded";
    // Words from the stream are uploaded unconverted and need not be meaningful floats. They are
    // compared as bits because a NaN pattern would not equal itself as a float.
    uint32_t header[4];
    std::memcpy(header, stream, sizeof(header));
    const GHAL3D::SVector4<float> fromStream = m_sp->vertexRegisters[11];
    EXPECT_EQ((std::vector<uint32_t>{Bits(fromStream.x), Bits(fromStream.y), Bits(fromStream.z),
                                     Bits(fromStream.w)}),
              (std::vector<uint32_t>(header, header + 4)));
    EXPECT_TRUE(m_sp->pixelRegisters.empty());
}

TEST_F(ProgramConstantsTest, BufferConstantsGoToTheirSlotsOfANewSlice)
{
    const float environment[4] = {0.5f, 1.5f, 2.5f, 3.5f};
    std::memcpy(m_hostState->programEnvironment[1], environment, sizeof(environment));
    for (bool fragment : {false, true})
    {
        SCOPED_TRACE(fragment ? "fragment" : "vertex");
        // The 0xEE fill marks bytes that were not written, so gaps and overruns can be told from
        // uploaded zeros.
        std::memset(m_fakes.constantBuffer, 0xEE, sizeof(m_fakes.constantBuffer));
        m_fakes.constantBufferRequests.clear();
        m_sp->log.events.clear();
        // Four entries of 16 bytes make a request of 64 bytes. Parameter vector 1 goes to slot 0
        // and the environment vector to slot 2 + 1 = 3. The literal takes up number 1 but is not
        // copied, and the register record must not appear in the buffer.
        Bind({Record(kG575PlacementBuffer, 2, 1, kG575SourceHostState, 32),
              Record(kG575PlacementBuffer, 0, 0, kG575SourceParameterValues, 16, 1, 2),
              Record(kG575PlacementLiteral, 0, 1, kG575SourceHostState, 32),
              Record(kG575PlacementRegister, 0, 4, kG575SourceHostState, 32)},
             4, fragment);
        fragment ? updatePixelShaderConstants(m_ctx.get())
                 : updateVertexShaderConstants(m_ctx.get());
        EXPECT_EQ(m_fakes.constantBufferRequests, (std::vector<unsigned int>{64}));
        const uint8_t* b = m_fakes.constantBuffer;
        EXPECT_EQ(Words(b + 3 * 16, 4),
                  (std::vector<uint32_t>{Bits(0.5f), Bits(1.5f), Bits(2.5f), Bits(3.5f)}));
        EXPECT_EQ(Words(b, 4), (std::vector<uint32_t>{Bits(1), Bits(2), Bits(3), Bits(4)}));
        // Eight words cover slots 1 and 2: the literal's slot and one that no record names. Both
        // keep the fill, so the upload writes single slots and does not clear the slice.
        EXPECT_EQ(Words(b + 16, 8), std::vector<uint32_t>(8, 0xEEEEEEEEu)) << "literal slot";
        // The first vector past the 64 requested bytes must be untouched.
        EXPECT_EQ(Words(b + 64, 4), std::vector<uint32_t>(4, 0xEEEEEEEEu));
        EXPECT_EQ(m_sp->log.events.back(), fragment ? "SetConstantBufferState(77, 4, 4)"
                                                    : "SetConstantBufferState(77, 0, 0)");
        EXPECT_EQ(Floats((fragment ? m_sp->pixelRegisters : m_sp->vertexRegisters)[4]),
                  (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f}));
        (fragment ? m_ctx->boundFragmentVariant : m_ctx->boundVertexVariant) = nullptr;
    }

    // No space: nothing written, no buffer state; register constants still go.
    m_fakes.constantBufferAvailable = false;
    std::memset(m_fakes.constantBuffer, 0xEE, sizeof(m_fakes.constantBuffer));
    m_sp->log.events.clear();
    // Register 4 was already loaded by the vertex pass above. Without clearing the map, the later
    // count of 1 would hold even if nothing had been uploaded.
    m_sp->vertexRegisters.clear();
    Bind({Record(kG575PlacementBuffer, 2, 1, kG575SourceHostState, 32),
          Record(kG575PlacementRegister, 0, 4, kG575SourceHostState, 32)},
         4, false);
    updateVertexShaderConstants(m_ctx.get());
    EXPECT_EQ(Words(m_fakes.constantBuffer, 32), std::vector<uint32_t>(32, 0xEEEEEEEEu));
    EXPECT_EQ(Calls("SetConstantBufferState"), 0u);
    EXPECT_EQ(m_sp->vertexRegisters.size(), 1u);

    // No bound variant, or one without constants: nothing at all.
    m_sp->log.events.clear();
    // The two early exits are tried apart: first a bound variant with no records, then no variant
    // at all. The fragment variant was already unbound at the end of the loop.
    m_variant.constantRecordCount = 0;
    updateVertexShaderConstants(m_ctx.get());
    m_ctx->boundVertexVariant = nullptr;
    updateVertexShaderConstants(m_ctx.get());
    updatePixelShaderConstants(m_ctx.get());
    EXPECT_TRUE(m_sp->log.events.empty());
}

// A hardware-state update whose change words name only constants (W3 bit 29 for the vertex
// program, bit 27 for the fragment program) loads the bound variant's constants without binding
// the stage again.
TEST_F(ProgramConstantsTest, AnUpdateOfConstantsAloneLoadsThem)
{
    const float environment[4] = {0.5f, 1.5f, 2.5f, 3.5f};
    std::memcpy(m_hostState->programEnvironment[1], environment, sizeof(environment));
    for (bool fragment : {false, true})
    {
        SCOPED_TRACE(fragment ? "fragment" : "vertex");
        m_sp->log.events.clear();
        Bind({Record(kG575PlacementRegister, 0, 3, kG575SourceHostState, 32)}, 0, fragment);
        // The first three change words are zero, so the constant bit is the sole reason for the
        // update to do anything in this stage.
        GLDHostChangeRec changes = {{0, 0, 0, fragment ? 0x08000000u : 0x20000000u}};
        glrUpdateHardwareState(m_ctx.get(), changes.words, 1);
        EXPECT_EQ(Calls("SetVertexShader("), 0u);
        EXPECT_EQ(Calls("SetPixelShader("), 0u);
        const auto& registers = fragment ? m_sp->pixelRegisters : m_sp->vertexRegisters;
        // Checked before the lookup below, since at() throws for a register that was never
        // written.
        ASSERT_EQ(registers.count(3), 1u) << "no constants loaded";
        EXPECT_EQ(Floats(registers.at(3)), (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f}));
        (fragment ? m_ctx->boundFragmentVariant : m_ctx->boundVertexVariant) = nullptr;
    }
}

TEST_F(ProgramLoadTest, DepthTextureModesSetTheirVectorsAndTwoBitCodes)
{
    // The vectors form a multiplier and an addend for the sampled value. For 6409 the multiplier
    // 1, 1, 1, 0 and the addend 0, 0, 0, 1 put the value in the first three components and a
    // constant 1 in the last. Mode 0 gives the same result as 0x8049.
    const struct
    {
        uint16_t mode;
        std::vector<float> multiplier, addend;
        uint32_t code;
    } modes[] = {
        {6406, {0, 0, 0, 1}, {0, 0, 0, 0}, 2},
        {6409, {1, 1, 1, 0}, {0, 0, 0, 1}, 1},
        {0x8049, {1, 1, 1, 1}, {0, 0, 0, 0}, 3},
        {0, {1, 1, 1, 1}, {0, 0, 0, 0}, 3},
    };
    // Sixteen units share this word with two bits each. Unit 5 uses bits 10 and 11, so code 2 on a
    // word of all ones gives 0xFFFFFBFF. Units 0, 5 and 15 cover both ends and a middle position.
    uint32_t& mask = m_ctx->hw.dispatch.depthTextureModes[0];
    for (int unit : {0, 5, 15})
    {
        for (const auto& m : modes)
        {
            SCOPED_TRACE(::testing::Message() << "unit " << unit << " mode " << m.mode);
            // Starting from all ones proves that the old code is cleared before the new one is
            // set; a plain OR would leave 3 in every case.
            mask = 0xFFFFFFFFu;
            g575SetDepthTextureModeConstants(m_ctx.get(), m.mode, unit);
            const float* multiplier = m_ctx->programConstants.depthModeMultiplier[unit];
            const float* addend = m_ctx->programConstants.depthModeAddend[unit];
            EXPECT_EQ(std::vector<float>(multiplier, multiplier + 4), m.multiplier);
            EXPECT_EQ(std::vector<float>(addend, addend + 4), m.addend);
            EXPECT_EQ(mask, ~(3u << (2 * unit)) | (m.code << (2 * unit)));
        }
    }
    // Luminance then alpha on one unit: the code goes from 1 to 2, the other units keep theirs.
    mask = 0;
    // Unit 2 occupies bits 4 and 5, unit 3 bits 6 and 7. The word goes from 0x60 to 0xA0 when unit
    // 3 changes from code 1 to code 2; without clearing, unit 3 would end up with 3.
    g575SetDepthTextureModeConstants(m_ctx.get(), 6406, 2);
    g575SetDepthTextureModeConstants(m_ctx.get(), 6409, 3);
    EXPECT_EQ(mask, (2u << 4) | (1u << 6));
    g575SetDepthTextureModeConstants(m_ctx.get(), 6406, 3);
    EXPECT_EQ(mask, (2u << 4) | (2u << 6));

    // The pair of a unit is what the binding records of its shadow sampling upload.
    g575SetDepthTextureModeConstants(m_ctx.get(), 6409, 2);
    PlatformHost::PPStreamBuilder b;
    b.AddTemporary();
    ShaderInfoRec variant = {};
    variant.program = MakeProgram(kGLDTargetFragmentProgram, b);
    // The placement stays zero, and the two vectors are expected in pixel registers 0 and 1. The
    // offsets point straight at the entries for unit 2 in the context.
    G575ConstantBinding pair[2] = {};
    pair[0].number = 0;
    pair[0].stride = 1;
    pair[0].source = kG575SourceContext;
    pair[0].offset = uint32_t(offsetof(GLDContextRec, programConstants.depthModeMultiplier[2]));
    pair[1] = pair[0];
    pair[1].number = 1;
    pair[1].offset = uint32_t(offsetof(GLDContextRec, programConstants.depthModeAddend[2]));
    variant.constantTable = pair;
    variant.constantRecordCount = 2;
    m_ctx->boundFragmentVariant = &variant;
    updatePixelShaderConstants(m_ctx.get());
    // The variant and its table are locals, so the context must let go of them before the test
    // ends.
    m_ctx->boundFragmentVariant = nullptr;
    const GHAL3D::SVector4<float> multiplier = m_sp->pixelRegisters[0];
    const GHAL3D::SVector4<float> addend = m_sp->pixelRegisters[1];
    EXPECT_EQ((std::vector<float>{multiplier.x, multiplier.y, multiplier.z, multiplier.w}),
              (std::vector<float>{1, 1, 1, 0}));
    EXPECT_EQ((std::vector<float>{addend.x, addend.y, addend.z, addend.w}),
              (std::vector<float>{0, 0, 0, 1}));
    g575SetDepthTextureModeConstants(m_ctx.get(), 6406, 3);

    // A unit outside 0-15 changes nothing.
    GLDProgramConstantVectors before;
    // An index of -1 or 16 would reach outside the per-unit arrays and shift beyond the 32-bit
    // word. The snapshot and the mask together show that such a unit is rejected before either is
    // touched. The mask still holds code 1 for unit 2 and code 2 for unit 3, which is 0x90.
    std::memcpy(&before, &m_ctx->programConstants, sizeof(before));
    for (int unit : {-1, 16, 1000})
    {
        g575SetDepthTextureModeConstants(m_ctx.get(), 6409, unit);
    }
    EXPECT_EQ(mask, (1u << 4) | (2u << 6));
    EXPECT_EQ(std::memcmp(&before, &m_ctx->programConstants, sizeof(before)), 0);
}
} // namespace
