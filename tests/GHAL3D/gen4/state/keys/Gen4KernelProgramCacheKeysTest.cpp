// Tests of the five kernel-program cache keys: the byte layouts of the three shader keys
// against bytes written by hand, and the keys the cache manager builds from state, field by
// field for the cases that decide them, with the pairs of states that must share a kernel
// (equal keys) and those that must not (different keys).
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/CSamplerState.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "support/KernelSelectionFixture.h"

using namespace GHAL3D;

namespace
{
using gfxtest::DeclaredRegister;

// The image covers sizeof(Key) bytes, so comparing it with a vector of fixed length checks the
// key's size as well as its contents. A key that grew by padding would fail even with its fields
// in place.
template <class Key> std::vector<uint8_t> Bytes(const Key& key)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&key);
    return std::vector<uint8_t>(b, b + sizeof(Key));
}

// Little-endian word w of a byte image.
void PutWord(std::vector<uint8_t>& bytes, unsigned int offset, uint32_t word)
{
    // Shifting the value out byte by byte fixes the order whatever the host: 0x11223344 is written
    // as 44 33 22 11. The vector is not grown, so it must already hold offset + 4 bytes.
    for (unsigned int i = 0; i < 4; ++i)
    {
        bytes[offset + i] = static_cast<uint8_t>(word >> (8 * i));
    }
}

TEST(Gen4KernelProgramCacheKeys, VertexShaderKeyLayout)
{
    SGen4VertexShaderKernelProgramCacheKey key{};
    key.VertexShaderHandle = 0x11223344;
    key.NonOrthogonalState.SetClampPointWidthEnable(true);
    key.NonOrthogonalState.SetVertexPositionScreenSpaceEnable(true);
    key.NonOrthogonalState.SetWriteVertexHeaderEnable(true);
    key.PreUnitOutput.SetNumVertexElementsDelivered(3);
    key.PreUnitOutput.SetPositionVertexElementOffset(34);
    key.PreUnitOutput.SetPointSizeVertexElementOffset(2);
    // 35 is one past the largest offset the field takes, so the 2 from the line before must
    // survive in the expected word.
    key.PreUnitOutput.SetPointSizeVertexElementOffset(35); // ignored
    std::vector<uint8_t> expected(12, 0);
    PutWord(expected, 0, 0x11223344);
    expected[4] = 0x62; // bits 1, 5, 6
    // Three 6-bit fields in a row: the delivered count from bit 0, the position offset from bit 6,
    // the point-size offset from bit 12.
    PutWord(expected, 8, 3 | 34u << 6 | 2u << 12);
    EXPECT_EQ(Bytes(key), expected);
    EXPECT_EQ(key.GetShaderHandle(), 0x11223344u);
}

TEST(Gen4KernelProgramCacheKeys, GeometryShaderKeyLayout)
{
    SGen4GeometryShaderKernelProgramCacheKey key{};
    key.VertexElements.Elements[2].SetBound(true);
    // The four channels get the same usage, so a channel written at the wrong shift leaves a hole
    // or an overlap in the expected word.
    for (unsigned int c = 0; c < 4; ++c)
    {
        key.VertexElements.Elements[2].SetUsage(static_cast<SHADER_CHANNEL>(c),
                                                SHADER_USAGE_TEXTURE_COORDINATE);
    }
    key.VertexElements.SetMaxIndex(33);
    key.VertexElements.SetMaxIndex(34); // ignored
    key.GeometryShaderHandle = 7;
    key.StreamOutputHandle = 8;
    key.VertexShaderHandle = 9;
    key.PixelShaderHandle = 10;
    key.NonOrthogonalState.SetRasterizationEnable(true);
    key.NonOrthogonalState.SetDefaultColorInterpolationMode(SHADER_INTERPOLATION_MODE_SMOOTH);
    key.NonOrthogonalState.SetPrimitiveTopology(static_cast<PRIMITIVE_TOPOLOGY_TYPE>(8));
    key.NonOrthogonalState.SetClipperPrimitiveTopology(static_cast<PRIMITIVE_TOPOLOGY_TYPE>(4));
    key.SetupKernelFlag = 1;
    // 161 is no multiple of 4, so the key must be packed: with 4-byte alignment the compiler would
    // round its size up to 164. Thirty-four elements fill bytes 0-135, then come the highest
    // index, four handles, the state word and the flag byte.
    std::vector<uint8_t> expected(161, 0);
    // Element 2 starts at byte 8. Bit 0 is the bound flag and the 6-bit usages follow from bit 4
    // in steps of 6. In the clipper key the usages sit one bit higher, so the two element layouts
    // are not interchangeable.
    PutWord(expected, 8, 1 | 8u << 4 | 8u << 10 | 8u << 16 | 8u << 22);
    expected[136] = 33;
    PutWord(expected, 140, 7);
    PutWord(expected, 144, 8);
    PutWord(expected, 148, 9);
    PutWord(expected, 152, 10);
    // Rasterization is bit 0, the smooth mode (3) starts at bit 4, the topology at bit 12 and the
    // clipper's topology at bit 17.
    PutWord(expected, 156, 1 | 3u << 4 | 8u << 12 | 4u << 17);
    expected[160] = 1;
    EXPECT_EQ(Bytes(key), expected);
    // A geometry-shader kernel belongs to the shader at byte 140, not to the first word.
    EXPECT_EQ(key.GetShaderHandle(), 7u);
}

TEST(Gen4KernelProgramCacheKeys, PixelShaderKeyLayout)
{
    // Fields are set at the ends of their ranges, such as sampler 15, fog register 31 and clip
    // register 7, because a wrong stride shows most clearly in the last entry. The calls marked as
    // ignored go one further and must leave no trace in the image.
    SGen4PixelShaderKernelProgramCacheKey key{};
    SGen4PixelShaderKernelProgramCacheKey::SNonOrthogonalState& s = key.NonOrthogonalState;
    SGen4PixelShaderKernelProgramCacheKey::SPreUnitOutput& p = key.PreUnitOutput;
    key.PixelShaderHandle = 0xA1B2C3D4;
    s.SetSourceDepthPresent(true);
    s.SetFogFunction(static_cast<RENDERSTATE_FOG_FUNCTION>(3));
    s.SetDefaultTextureCoordinateInterpolationMode(static_cast<SHADER_INTERPOLATION_MODE>(0xF));
    s.SetAlphaTestFunction(static_cast<RENDERSTATE_COMPARE_FUNCTION>(5));
    s.SetDefaultFogInterpolationMode(SHADER_INTERPOLATION_MODE_SMOOTH);
    s.SetChromaKeyMode(15, static_cast<SAMPLER_CHROMAKEY_MODE>(1));
    s.SetChromaKeyMode(16, static_cast<SAMPLER_CHROMAKEY_MODE>(3)); // ignored
    s.SetColorSpaceConversionMode(3, static_cast<SAMPLER_COLOR_SPACE_CONVERSION_MODE>(1));
    s.SetColorSpaceConversionEnable(0, true);
    s.SetChromaKeyEnable(15, true);
    s.SetForceSampleInstruction(15, true);
    s.SetYInvertedEnable(true);
    p.SetFogSourceIndex(31);
    p.SetFogSourceIndex(32); // ignored
    p.SetFogSourceChannel(SHADER_CHANNEL_Z);
    p.SetBarycentricInterpolationMode(static_cast<BARYCENTRIC_INTERPOLATION_MODE>(3));
    p.SetPositionIndex(32);
    p.SetPositionIndex(33); // ignored
    p.SetClipDistanceMask(7, SHADER_MASK_XYZW);
    p.SetClipDistanceMask(8, SHADER_MASK_XYZW); // ignored
    p.SetNumClipDistanceRegs(8);
    std::vector<uint8_t> expected(36, 0);
    PutWord(expected, 0, 0xA1B2C3D4);
    PutWord(expected, 4, 1 | 3u << 7 | 0xFu << 15 | 5u << 25 | 3u << 28);
    // The bit numbers in these remarks count from byte 4, where NonOrthogonalState begins, so bit
    // 62 is bit 30 of the word at byte 8. Chroma-key modes take two bits per sampler, conversion
    // modes one.
    PutWord(expected, 8, 1u << 30);             // chroma-key mode 15 at bits 62-63
    PutWord(expected, 12, 1u << 3);             // conversion mode 3 at bit 67
    // The word is split in halves: conversion enables in bits 0-15 and chroma-key enables in bits
    // 16-31, which puts sampler 15 at bit 31.
    PutWord(expected, 16, 1 | 1u << 31);        // conversion enable 0 (bit 96), chroma enable 15
    PutWord(expected, 20, 1u << 15 | 1u << 16); // forced sampling 15, Y inversion
    // The fog register has 5 bits and so ends at 31, while the position index starting at bit 9
    // must also hold 32, the value for no position input.
    PutWord(expected, 24, 31 | 2u << 5 | 3u << 7 | 32u << 9);
    // Each clip register has a 4-bit mask, so register 7 fills the top four bits of the word.
    PutWord(expected, 28, 0xFu << 28);
    PutWord(expected, 32, 8);
    EXPECT_EQ(Bytes(key), expected);
    EXPECT_EQ(s.GetChromaKeyMode(16), 0u);
    EXPECT_EQ(p.GetClipDistanceMask(8), 0u);
    EXPECT_EQ(expected[23], 0u);
}

// Takes the fixture with its default family; tests that depend on the family derive their own
// parameterized class. The key helpers build from the state at the moment of the call, so a test
// changes the state and simply asks again.
class KernelKeys : public gfxtest::KernelSelectionFixture
{
};

TEST_F(KernelKeys, VertexShaderKeyTakesTheFixedLayoutOnlyWithoutAShader)
{
    Element(0, SHADER_USAGE_POSITION);
    Element(1, SHADER_USAGE_COLOR);
    Element(2, SHADER_USAGE_POINT_SIZE);
    HighestElement(2);
    SGen4VertexShaderKernelProgramCacheKey key = VertexKey();
    EXPECT_EQ(key.VertexShaderHandle, 0u);
    // The delivered count is the highest element index plus one, here 2 + 1. The two offsets are
    // the indices of the elements that carry position and point size.
    EXPECT_EQ(key.PreUnitOutput.GetNumVertexElementsDelivered(), 3u);
    EXPECT_EQ(key.PreUnitOutput.GetPositionVertexElementOffset(), 0u);
    EXPECT_EQ(key.PreUnitOutput.GetPointSizeVertexElementOffset(), 2u);
    EXPECT_TRUE(key.NonOrthogonalState.GetWriteVertexHeaderEnable());

    // The elements declared above stay in place, so what changes in the key comes from the bound
    // shader alone. An offset of 34, one past the last element index, then stands for no element.
    const unsigned int vs = BindVertexShader({{0, SHADER_USAGE_POSITION}});
    key = VertexKey();
    EXPECT_EQ(key.VertexShaderHandle, vs);
    EXPECT_EQ(key.PreUnitOutput.GetNumVertexElementsDelivered(), 0u);
    EXPECT_EQ(key.PreUnitOutput.GetPositionVertexElementOffset(), 34u);
    EXPECT_EQ(key.PreUnitOutput.GetPointSizeVertexElementOffset(), 34u);

    // Per-vertex point widths are clamped for points and point-filled triangles, not for
    // triangles drawn as lines.
    Ctx().Gen4.PointWidthFromState = 0;
    // Topology 0 is clamped whatever the fill modes. For topology 10 a single point-filled face is
    // enough, as {10, 2, 0} shows, while line fill on both faces or topology 2 gives no clamping.
    struct
    {
        unsigned int topology, front, back;
        bool clamp;
    } const cases[] = {{0, 0, 0, true}, {10, 2, 0, true}, {10, 1, 1, false}, {2, 0, 0, false}};
    for (const auto& c : cases)
    {
        Ctx().Public.primitiveTopology = static_cast<PRIMITIVE_TOPOLOGY_TYPE>(c.topology);
        Ctx().Public.frontfaceFillMode = static_cast<RENDERSTATE_FILL_MODE>(c.front);
        Ctx().Public.backfaceFillMode = static_cast<RENDERSTATE_FILL_MODE>(c.back);
        EXPECT_EQ(VertexKey().NonOrthogonalState.GetClampPointWidthEnable(), c.clamp)
            << c.topology << " " << c.front << " " << c.back;
    }
    // The fill modes are still 0 from the last case, so this state differs from the first case in
    // PointWidthFromState alone. A width that comes from state needs no clamp in the kernel.
    Ctx().Gen4.PointWidthFromState = 1;
    Ctx().Public.primitiveTopology = static_cast<PRIMITIVE_TOPOLOGY_TYPE>(0);
    EXPECT_FALSE(VertexKey().NonOrthogonalState.GetClampPointWidthEnable());
}

TEST_F(KernelKeys, GeometryShaderKeyNamesTheNeighboursAndTheFedElementsOnly)
{
    Element(0, SHADER_USAGE_POSITION);
    Element(1, SHADER_USAGE_COLOR, false);
    Element(2, SHADER_USAGE_TEXTURE_COORDINATE);
    HighestElement(2);
    const SGen4GeometryShaderKernelProgramCacheKey base = GeometryKey();
    // The highest index counts the gap left by element 1, because elements keep their own index in
    // this key.
    EXPECT_EQ(base.VertexElements.GetMaxIndex(), 2u);
    EXPECT_TRUE(base.VertexElements.Elements[0].GetBound());
    EXPECT_FALSE(base.VertexElements.Elements[1].GetBound());
    // The whole descriptor must be 0, not just its bound bit. A usage left behind in an unfed
    // element would split states that can share a kernel.
    EXPECT_EQ(base.VertexElements.Elements[1].Value, 0u);
    EXPECT_EQ(base.VertexElements.Elements[2].GetUsage(SHADER_CHANNEL_W),
              SHADER_USAGE_TEXTURE_COORDINATE);

    // An element past the highest fed index changes nothing.
    Element(3, SHADER_USAGE_COLOR);
    EXPECT_EQ(GeometryKey(), base);
    // The pixel shader and the setup-kernel flag each make another kernel.
    const unsigned int ps = BindPixelShader();
    // The copy with the shader bound becomes the base for the flag check below, so that the second
    // inequality is caused by the flag and not by the shader.
    SGen4GeometryShaderKernelProgramCacheKey withShader = GeometryKey();
    EXPECT_NE(withShader, base);
    EXPECT_EQ(withShader.PixelShaderHandle, ps);
    EXPECT_TRUE(withShader.NonOrthogonalState.GetRasterizationEnable());
    Ctx().Gen4.SetupKernelPresent = 1;
    const SGen4GeometryShaderKernelProgramCacheKey withFlag = GeometryKey();
    EXPECT_NE(withFlag, withShader);
    EXPECT_EQ(withFlag.SetupKernelFlag, 1u);
}

// The stream-output handle counts by its value: the key carries the topology a stream output
// passes on (adjacency dropped) also while the handle's object is not registered, and the same
// once it is; 0xFFFFFFFF binds nothing.
TEST_F(KernelKeys, GeometryShaderKeyTakesTheStreamOutputTopologyByTheHandle)
{
    // Topology 13 is one that the stream output changes, to 12. A topology that passes through
    // unchanged could not tell the bound case from the unbound one.
    Ctx().Public.primitiveTopology = static_cast<PRIMITIVE_TOPOLOGY_TYPE>(13);
    Ctx().Public.streamOutput = 0xFFFFFFFFu;
    EXPECT_EQ(GeometryKey().NonOrthogonalState.GetClipperPrimitiveTopology(), 13u);

    Ctx().Public.streamOutput = 1; // no stream output registered under it yet
    ASSERT_EQ(SP().GetStreamOutput(1), nullptr);
    const SGen4GeometryShaderKernelProgramCacheKey early = GeometryKey();
    EXPECT_EQ(early.StreamOutputHandle, 1u);
    // The primitive topology keeps 13 because the geometry shader still receives the adjacency;
    // the topology handed on to the clipper is the one that drops to 12.
    EXPECT_EQ(early.NonOrthogonalState.GetPrimitiveTopology(), 13u);
    EXPECT_EQ(early.NonOrthogonalState.GetClipperPrimitiveTopology(), 12u);

    CStreamOutput* output = nullptr;
    ASSERT_EQ(CStreamOutput::Create(1, 16, output), 1u);
    ASSERT_EQ(SP().CreateStreamOutput(output), 1u);
    DeleteObject(output);
    // Comparing whole keys covers the handle and both topologies at once. If the key depended on
    // the registered object, the same state would select two different kernels before and after
    // its creation.
    EXPECT_EQ(GeometryKey(), early) << "the object made later changes nothing";
}

TEST_F(KernelKeys, PixelShaderPositionIndexAndSamplers)
{
    BindPixelShader({{0, SHADER_USAGE_COLOR}});
    // 32 is one past the last input register and means that the shader reads no position.
    EXPECT_EQ(PixelKey().PreUnitOutput.GetPositionIndex(), 32u);
    BindPixelShader({{3, SHADER_USAGE_POSITION}, {5, SHADER_USAGE_POSITION, SHADER_MASK_Z}},
                    {0, 1, 20});
    // Position is declared in registers 3 and 5, the latter for z alone, and the key names
    // register 5.
    EXPECT_EQ(PixelKey().PreUnitOutput.GetPositionIndex(), 5u);

    // Taken after the shader is bound and before a sampler is, so the comparisons below show the
    // effect of the samplers alone.
    const SGen4PixelShaderKernelProgramCacheKey plain = PixelKey();
    // Chroma keying with mode 2 or above does not enter the key; below 2 it does.
    BindSampler(0, true, 2, false, 0);
    EXPECT_EQ(PixelKey(), plain);
    // Sampler 0 stays bound with mode 2 while sampler 1 is added. The last check therefore also
    // proves that a keyed sampler does not bring an unkeyed neighbour into the key.
    BindSampler(1, true, 1, true, 1);
    const SGen4PixelShaderKernelProgramCacheKey keyed = PixelKey();
    EXPECT_NE(keyed, plain);
    EXPECT_TRUE(keyed.NonOrthogonalState.GetChromaKeyEnable(1));
    EXPECT_EQ(keyed.NonOrthogonalState.GetChromaKeyMode(1), 1u);
    EXPECT_TRUE(keyed.NonOrthogonalState.GetColorSpaceConversionEnable(1));
    EXPECT_EQ(keyed.NonOrthogonalState.GetColorSpaceConversionMode(1), 1u);
    EXPECT_FALSE(keyed.NonOrthogonalState.GetChromaKeyEnable(0));
}

TEST_F(KernelKeys, PixelShaderFogSourceAndAlphaTest)
{
    // Fog function 0: the fog value of the vertex shader's register 4, channel z, comes in
    // the first register the pixel shader does not declare.
    BindVertexShader({{0, SHADER_USAGE_POSITION}, {4, SHADER_USAGE_FOG, SHADER_MASK_Z}});
    BindPixelShader(
        {{0, SHADER_USAGE_COLOR},
         {1, SHADER_USAGE_COLOR, SHADER_MASK_XYZW, SHADER_INTERPOLATION_MODE_DEFAULT, 1}});
    // Fog state is set after both shaders, since the key joins the two: the source channel comes
    // from the vertex shader's output and the register from the pixel shader's declared inputs.
    // Registers 0 and 1 are taken, which leaves 2.
    Ctx().Gen4.FogEnable = 1;
    Ctx().Gen4.FogFunction = 0;
    SGen4PixelShaderKernelProgramCacheKey key = PixelKey();
    EXPECT_TRUE(key.NonOrthogonalState.GetFogEnable());
    EXPECT_EQ(key.PreUnitOutput.GetFogSourceIndex(), 2u);
    EXPECT_EQ(key.PreUnitOutput.GetFogSourceChannel(), SHADER_CHANNEL_Z);
    EXPECT_EQ(key.NonOrthogonalState.GetDefaultFogInterpolationMode(),
              Ctx().Gen4.DefaultFogInterpolationMode);

    // Fog from the fog coordinate with nothing that carries it: fog leaves the key.
    Ctx().Gen4.FogFunction = 1;
    Ctx().Gen4.FogSource = 2;
    key = PixelKey();
    EXPECT_FALSE(key.NonOrthogonalState.GetFogEnable());
    // The source index returns to 0 together with the enable. A stale 2 would give equal fog-free
    // states different kernels.
    EXPECT_EQ(key.PreUnitOutput.GetFogSourceIndex(), 0u);
    // Fog is switched off so that the alpha-test checks below vary nothing but alpha and blend
    // state.
    Ctx().Gen4.FogEnable = 0;

    // With colour writes, one render target and no second source the colour calculator
    // tests alpha itself.
    Ctx().Gen4.AlphaTestEnable = 1;
    Ctx().Gen4.AlphaTestFunction = 4;
    Ctx().Gen4.ColorWriteEnable = 1;
    key = PixelKey();
    // The enable in the key says that the kernel tests alpha, not that the test is on in the
    // state. The function is keyed in both cases, so 4 is expected although the enable is false.
    EXPECT_FALSE(key.NonOrthogonalState.GetAlphaTestEnable());
    EXPECT_EQ(key.NonOrthogonalState.GetAlphaTestFunction(), 4u);
    Ctx().Gen4.ColorWriteEnable = 0;
    EXPECT_TRUE(PixelKey().NonOrthogonalState.GetAlphaTestEnable());
    // Second-source blending (factor code 9 as colour source) keeps the kernel's test too.
    Ctx().Gen4.ColorWriteEnable = 1;
    // The blend state is written straight into the colour calculator's words. ORing keeps the bits
    // already there, and the source factor 9 starts at bit 24 of DW[6].
    Ctx().Hardware.ColorCalculatorUnit.DW[3] |= 1u << 12;
    Ctx().Hardware.ColorCalculatorUnit.DW[6] |= 9u << 24;
    key = PixelKey();
    EXPECT_TRUE(key.NonOrthogonalState.GetDualSourceBlendingEnabled());
    EXPECT_TRUE(key.NonOrthogonalState.GetAlphaTestEnable());
}

// Attribute budgets per family: pixel-shader inputs plus clip-distance registers.
class PixelKeyBudget : public gfxtest::KernelSelectionFixture,
                       public ::testing::WithParamInterface<unsigned int>
{
protected:
    // Hands the test parameter to the fixture as the hardware family, so the context already
    // belongs to that family when the test body runs.
    PixelKeyBudget() : KernelSelectionFixture(GetParam()) {}
    // Binds a new shader pair whose attribute load is the sum of the two arguments. The helper
    // returns void because the ASSERT macros need it. A failed ASSERT leaves this helper but not
    // the calling test, which goes on to its own checks.
    void Bind(unsigned int inputs, unsigned int clipRegisters)
    {
        GHAL3D::CVertexShader* vs = nullptr;
        ASSERT_EQ(CVertexShader::Create(SHADER_VERSION_1, vs), 1u);
        vs->DeclareOutput(0, SHADER_USAGE_POSITION, 0, SHADER_MASK_XYZW);
        for (unsigned int r = 0; r < clipRegisters; ++r)
        {
            // Register 0 holds the position, so clip registers start at 1. Their usage index r
            // runs from 0 and is what the key's clip masks are numbered by.
            vs->DeclareOutput(1 + r, SHADER_USAGE_CLIP_DISTANCE, r, SHADER_MASK_XYZW);
        }
        ASSERT_TRUE(SP().SetVertexShader(SP().CreateVertexShader(vs)));
        CVertexShader::Delete(vs);
        GHAL3D::CPixelShader* ps = nullptr;
        ASSERT_EQ(CPixelShader::Create(SHADER_VERSION_1, ps), 1u);
        // The usage index wraps after 8 while the register goes on, which allows up to 32 inputs.
        // With inputs at 0 the shader is still bound but declares nothing.
        for (unsigned int r = 0; r < inputs; ++r)
        {
            ps->DeclareInput(r, SHADER_USAGE_TEXTURE_COORDINATE, r % 8, SHADER_MASK_XY,
                             SHADER_INTERPOLATION_MODE_SMOOTH);
        }
        ASSERT_TRUE(SP().SetPixelShader(SP().CreatePixelShader(ps)));
        CPixelShader::Delete(ps);
    }
};
INSTANTIATE_TEST_SUITE_P(Families, PixelKeyBudget, ::testing::Values(3u, 4u, 6u, 7u));

TEST_P(PixelKeyBudget, BarycentricModeAndTheAttributeLimit)
{
    const bool barycentric = GetParam() >= 6;
    // Starts at 0, which is neither the success value 1 nor the over-limit value 2, so a result
    // that was never written fails the first check.
    RETVAL result = 0;
    Bind(2, 0);
    SGen4PixelShaderKernelProgramCacheKey key = PixelKey(&result);
    EXPECT_EQ(result, 1u);
    // Smooth inputs set the perspective bit.
    EXPECT_EQ(key.PreUnitOutput.GetBarycentricInterpolationMode(), barycentric ? 2u : 0u);

    // Thirty inputs fit the limit, yet the barycentric mode falls to 0 in families 6 and 7 as
    // well, where two inputs gave 2.
    Bind(30, 0);
    key = PixelKey(&result);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(key.PreUnitOutput.GetBarycentricInterpolationMode(), 0u);
    // Inputs and clip registers share one budget of 32: 32 + 1 = 33 is refused with 2, while 32 +
    // 0 just fits. The accepted case comes second, so it also shows that success overwrites the
    // earlier 2.
    Bind(32, 1);
    PixelKey(&result);
    EXPECT_EQ(result, 2u);
    Bind(32, 0);
    PixelKey(&result);
    EXPECT_EQ(result, 1u);

    // Three clip-distance registers and nothing interpolated.
    Bind(0, 3);
    key = PixelKey(&result);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(key.PreUnitOutput.GetNumClipDistanceRegs(), 3u);
    EXPECT_EQ(key.PreUnitOutput.GetClipDistanceMask(2), SHADER_MASK_XYZW);
    // Families 6 and 7 still ask for the perspective mode when no input is interpolated, so the
    // field is not 0 merely because the shader has no inputs.
    EXPECT_EQ(key.PreUnitOutput.GetBarycentricInterpolationMode(), barycentric ? 2u : 0u);
}

TEST_F(KernelKeys, SetupKeyAttributesBindingsAndGeometry)
{
    BindVertexShader(
        {{0, SHADER_USAGE_POSITION},
         {3, SHADER_USAGE_COLOR, SHADER_MASK_XYZW, SHADER_INTERPOLATION_MODE_DEFAULT, 1}});
    BindPixelShader({{1, SHADER_USAGE_COLOR, SHADER_MASK_XYZ, SHADER_INTERPOLATION_MODE_SMOOTH}});
    SGen4SetupKernelProgramCacheKey key = SetupKey();
    // The output side follows the vertex shader: registers 0 and 3 are filled, and the unused 1
    // and 2 must equal an empty declaration so that leftovers cannot split equal states.
    EXPECT_EQ(key.PreUnitOutput.GetMaxIndex(), 3u);
    EXPECT_TRUE(key.PreUnitOutput.Elements[0].GetEnable());
    EXPECT_EQ(key.PreUnitOutput.Elements[1], SURBElementDeclExt{});
    EXPECT_EQ(key.PreUnitOutput.Elements[2], SURBElementDeclExt{});
    EXPECT_EQ(key.PreUnitOutput.Elements[3].GetUsage(SHADER_CHANNEL_Y), SHADER_USAGE_COLOR);
    EXPECT_EQ(key.PreUnitOutput.Elements[3].GetUsageIndex(SHADER_CHANNEL_W), 1u);
    const SURBElementDeclExt& input = key.PostUnitInput.Elements[1];
    // The low four bits of the declaration are the channel mask, where xyz is 1 + 2 + 4 = 7. The
    // low four bits of the second value are the interpolation mode.
    EXPECT_EQ(input.m_decl.m_value & 0xFu, 7u);
    EXPECT_EQ(input.m_value2 & 0xFu, SHADER_INTERPOLATION_MODE_SMOOTH);
    EXPECT_EQ(key.PostUnitInput.GetMaxIndex(), 1u);

    // Bindings of 34 or more leave their entry 0.
    Ctx().Public.vertexElementBindingEnable = true;
    for (unsigned int i = 0; i < kVertexElementBindingCount; ++i)
    {
        // Entry i is bound to i + 1, so a value read from the wrong entry shows. Entries 4 and 5
        // get 34 and 40, the limit itself and a value beyond it, and entry 6 proves that the
        // entries after them are still filled.
        Ctx().Public.vertexElementBindings[i] = i == 4 ? 34 : i == 5 ? 40 : (i + 1) % 34;
    }
    key = SetupKey();
    EXPECT_TRUE(key.NonOrthogonalState.GetVertexElementBindingEnable());
    EXPECT_EQ(key.NonOrthogonalState.GetBindingTable(3), 4u);
    EXPECT_EQ(key.NonOrthogonalState.GetBindingTable(4), 0u);
    EXPECT_EQ(key.NonOrthogonalState.GetBindingTable(5), 0u);
    EXPECT_EQ(key.NonOrthogonalState.GetBindingTable(6), 7u);

    // The geometry is what is finally drawn: 0 for points, 1 for lines, 2 for filled shapes. For
    // topology 10 one face with line or point fill decides the answer, but topology 21 stays 2
    // with line fill on both faces.
    struct
    {
        unsigned int topology, front, back, geometry;
    } const cases[] = {{10, 1, 0, 1}, {10, 0, 2, 0}, {10, 0, 0, 2}, {20, 0, 0, 2},
                       {21, 1, 1, 2}, {2, 0, 0, 1},  {0, 0, 0, 0}};
    for (const auto& c : cases)
    {
        Ctx().Public.primitiveTopology = static_cast<PRIMITIVE_TOPOLOGY_TYPE>(c.topology);
        Ctx().Public.frontfaceFillMode = static_cast<RENDERSTATE_FILL_MODE>(c.front);
        Ctx().Public.backfaceFillMode = static_cast<RENDERSTATE_FILL_MODE>(c.back);
        EXPECT_EQ(SetupKey().NonOrthogonalState.GetPrimitiveGeometry(), c.geometry)
            << c.topology << " " << c.front << " " << c.back;
    }
    // A state processor with a setup kernel of its own keys nothing.
    Ctx().Gen4.SetupKernelPresent = 1;
    // The shaders, bindings and topology set above are all still present, so an empty key shows
    // that none of them leaks in once the flag is set.
    EXPECT_EQ(SetupKey(), SGen4SetupKernelProgramCacheKey{});
}

// Point sprites: coordinates 0, 5 and 15 are drawn as sprites; 0 and 15 and 7 (no sprite) have
// origin mode 1. Bytes 572-573 of the key hold the enables (coordinate i at bit i), bytes
// 576-577 the origins of the sprites only.
TEST_F(KernelKeys, SetupKeyCarriesTheOriginModesOfThePointSprites)
{
    for (unsigned int i : {0u, 5u, 15u})
    {
        SP().SetPointSpriteEnable(i, true);
    }
    // Coordinate 7 gets an origin without being a sprite, and sprite 5 is left without one, so
    // neither set can be mistaken for the other.
    for (unsigned int i : {0u, 7u, 15u})
    {
        SP().SetPointSpriteOriginMode(i, static_cast<RENDERSTATE_POINTSPRITE_ORIGIN_MODE>(1));
    }
    const std::vector<uint8_t> bytes = Bytes(SetupKey());
    // Coordinates 0 and 5 give 0x01 + 0x20 = 0x21, and coordinate 15 is bit 7 of the next byte.
    EXPECT_EQ(bytes[572], 0x21u);
    EXPECT_EQ(bytes[573], 0x80u);
    // Coordinate 7 would make this 0x81. Its origin has no effect while it is no sprite, so
    // keeping it would build a second kernel for the same drawing.
    EXPECT_EQ(bytes[576], 0x01u);
    EXPECT_EQ(bytes[577], 0x80u);
    EXPECT_EQ(bytes[578], 0u);

    // Another origin for a sprite gives another setup kernel.
    const SGen4SetupKernelProgramCacheKey before = SetupKey();
    // Coordinate 5 is already a sprite, so its origin now counts and adds 0x20 to the 0x01 seen
    // before.
    SP().SetPointSpriteOriginMode(5, static_cast<RENDERSTATE_POINTSPRITE_ORIGIN_MODE>(1));
    const SGen4SetupKernelProgramCacheKey after = SetupKey();
    EXPECT_NE(after, before);
    EXPECT_EQ(Bytes(after)[576], 0x21u);
}

TEST_F(KernelKeys, ANewPixelShaderKernelGivesANewSetupKernel)
{
    // Through the getters: the setup key reads the pixel-shader kernel chosen just before.
    BindVertexShader({{0, SHADER_USAGE_POSITION}, {1, SHADER_USAGE_COLOR}});
    BindPixelShader({{0, SHADER_USAGE_COLOR, SHADER_MASK_XYZW, SHADER_INTERPOLATION_MODE_SMOOTH}});
    Units({GEN4_UNIT_ENABLE_WM_BOUND, GEN4_UNIT_ENABLE_SF_NEEDED});
    ASSERT_EQ(cache->GetKernelPrograms(), 1u);
    // Working<20> is the setup key left behind by the selection, so it must be copied before the
    // next GetKernelPrograms replaces it.
    const SGen4SetupKernelProgramCacheKey smooth = cache->Working<20>();
    EXPECT_EQ(smooth.NonOrthogonalState.GetBarycentricInterpolationMode(), 2u);
    const unsigned int setup = Handles()[GEN4_KERNEL_PROGRAM_SETUP];

    // The new shader differs from the first in the interpolation mode alone, so the change of the
    // barycentric mode from 2 to 1 must come from it.
    BindPixelShader({{0, SHADER_USAGE_COLOR, SHADER_MASK_XYZW, static_cast<unsigned int>(5)}});
    // Sets the dirty flags back to their initial value, so that the second selection considers the
    // kernels again after the shader change.
    Ctx().Gen4.BindPipelineDirtyFlags = g_cInitGen4BindPipelineDirtyFlags;
    ASSERT_EQ(cache->GetKernelPrograms(), 1u);
    const SGen4SetupKernelProgramCacheKey linear = cache->Working<20>();
    EXPECT_EQ(linear.NonOrthogonalState.GetBarycentricInterpolationMode(), 1u);
    EXPECT_NE(linear, smooth);
    // Comparing the handles goes one step beyond the keys: the different key must also have led to
    // a different kernel being bound.
    EXPECT_NE(Handles()[GEN4_KERNEL_PROGRAM_SETUP], setup);
}

TEST_F(KernelKeys, ClipperKeyPacksThePresentElements)
{
    Element(0, SHADER_USAGE_POSITION);
    Element(1, SHADER_USAGE_COLOR, false);
    Element(2, SHADER_USAGE_TEXTURE_COORDINATE);
    HighestElement(2);
    const SGen4ClipperKernelProgramCacheKey key = ClipperKey();
    const SGen4ClipperKernelProgramCacheKey::SVertexElements& e = key.VertexElements;
    // The clipper key closes gaps, unlike the geometry key: elements 0 and 2 are present, so the
    // count is 2 and element 2 moves to slot 1. Reading slot 2 for it would miss it.
    EXPECT_EQ(e.GetCount(), 2u);
    EXPECT_EQ(e.Elements[0].GetOutputType(), 1u);
    EXPECT_EQ(e.Elements[0].GetInterpolationMode(), SHADER_INTERPOLATION_MODE_SMOOTH);
    EXPECT_EQ(e.Elements[1].GetUsage(SHADER_CHANNEL_X), SHADER_USAGE_TEXTURE_COORDINATE);
    EXPECT_EQ(e.Elements[1].GetOutputType(), 0u);
    EXPECT_EQ(e.Elements[1].GetInterpolationMode(), SHADER_INTERPOLATION_MODE_CONSTANT);
    EXPECT_FALSE(key.NonOrthogonalState.GetWA800MHz());
    // An element past the highest index gives the same key.
    Element(3, SHADER_USAGE_COLOR);
    EXPECT_EQ(ClipperKey(), key);

    // A vertex-shader colour the pixel shader reads with the default mode takes the default
    // colour interpolation mode.
    Ctx().Gen4.DefaultColorInterpolationMode = 5;
    BindVertexShader({{0, SHADER_USAGE_POSITION}, {1, SHADER_USAGE_COLOR}});
    BindPixelShader({{1, SHADER_USAGE_COLOR}});
    const SGen4ClipperKernelProgramCacheKey shaded = ClipperKey();
    EXPECT_EQ(shaded.VertexElements.GetCount(), 2u);
    EXPECT_EQ(shaded.VertexElements.Elements[1].GetOutputType(), 1u);
    EXPECT_EQ(shaded.VertexElements.Elements[1].GetInterpolationMode(), 5u);
}

class ClipperKeyFamilies : public gfxtest::KernelSelectionFixture,
                           public ::testing::WithParamInterface<unsigned int>
{
protected:
    // Builds the fixture for the family under test, since the answer depends on the family as well
    // as on the units in use.
    ClipperKeyFamilies() : KernelSelectionFixture(GetParam()) {}
};
INSTANTIATE_TEST_SUITE_P(Families, ClipperKeyFamilies, ::testing::Values(3u, 4u, 6u, 7u));

TEST_P(ClipperKeyFamilies, FourDimensionalNDCOnlyInFamilySeven)
{
    // The same units are used in the four families, so the family alone decides this first check.
    Units({GEN4_UNIT_ENABLE_VS_BOUND, GEN4_UNIT_ENABLE_GS_NEEDED,
           GEN4_UNIT_ENABLE_PIXEL_PIPE_NEEDED});
    EXPECT_EQ(ClipperKey().NonOrthogonalState.GetHas4DNDC(), GetParam() == 7);
    // With just the vertex-shader unit left, family 7 answers false too: the family is necessary
    // for the flag but not sufficient.
    Units({GEN4_UNIT_ENABLE_VS_BOUND});
    EXPECT_FALSE(ClipperKey().NonOrthogonalState.GetHas4DNDC());
}
} // namespace
