// Tests of the stage shaders: register capacities and limits, the pixel shader's declaration
// rules, render targets and saturation, and the geometry shader's facts and stream-output
// link.
#include <gtest/gtest.h>

#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "ShaderTestInstructions.h"

using namespace GHAL3D;
using namespace shadertest;

namespace
{
// The program is taken by value, so the closing END goes onto a private copy and callers list just
// the instructions they care about. The first result other than 1 ends the loop and is returned;
// instructions before it have already been added to the shader.
RETVAL AddAll(CShader* shader, std::vector<CShaderInstruction> program)
{
    program.push_back(Op(SHADER_OPCODE_END));
    for (CShaderInstruction& in : program)
    {
        const RETVAL result = shader->AddInstruction(in);
        if (result != 1)
        {
            return result;
        }
    }
    return 1;
}
} // namespace

// Two limits are at work: how many registers the declaration sets can hold, and how many of them
// the version may use, which PreCompile checks. A register between the two is declared without
// complaint and then makes PreCompile return 2.
TEST(CVertexShaderTest, CapacitiesAndLimits)
{
    {
        SShader<CVertexShader> s(SHADER_VERSION_1);
        EXPECT_EQ(s->GetInputRegisterDeclarations()->GetLimit(), 34u);
        EXPECT_EQ(s->GetOutputRegisterDeclarations()->GetLimit(), 34u);
        // Register 18 fits a set of 34, so it is recorded, but version 1 accepts indices up to 17.
        // No instruction has been added, so the 2 from PreCompile comes from the declaration
        // alone.
        s->DeclareOutput(18, SHADER_USAGE_COLOR, 0, SHADER_MASK_XYZW);
        EXPECT_TRUE(s->GetOutputRegisterDeclarations()->IsDeclared(18));
        EXPECT_EQ(s->PreCompile(), 2u);
    }
    {
        SShader<CVertexShader> s(SHADER_VERSION_1);
        s->DeclareInput(18, SHADER_USAGE_POSITION, SHADER_MASK_XYZW);
        EXPECT_EQ(s->PreCompile(), 2u);
    }
    {
        SShader<CVertexShader> s(SHADER_VERSION_1);
        // Index 17 is the last one version 1 accepts, the other side of the boundary tested above
        // with 18.
        s->DeclareOutput(17, SHADER_USAGE_COLOR, 0, SHADER_MASK_XYZW);
        EXPECT_EQ(s->PreCompile(), 1u);
    }
    {
        SShader<CVertexShader> s(SHADER_VERSION_2);
        s->DeclareOutput(18, SHADER_USAGE_COLOR, 0, SHADER_MASK_XYZW);
        // Version 2 lifts the limit on register 18. The empty loop is there to give PreCompile
        // some flow control to find, which HasFlowControl then reports.
        ASSERT_EQ(AddAll(s.shader, {Op(SHADER_OPCODE_LOOP), Op(SHADER_OPCODE_ENDLOOP)}), 1u);
        EXPECT_EQ(s->PreCompile(), 1u);
        EXPECT_TRUE(s->HasFlowControl());
    }
    {
        // From version 3 on the sets hold 18 registers.
        SShader<CVertexShader> s(SHADER_VERSION_3);
        EXPECT_EQ(s->GetInputRegisterDeclarations()->GetLimit(), 18u);
        // With 18 registers the valid indices are 0 to 17, so declaring 18 leaves no trace.
        // PreCompile therefore has nothing to object to and returns 1, unlike version 1, where the
        // same call is recorded and then fails.
        s->DeclareOutput(18, SHADER_USAGE_COLOR, 0, SHADER_MASK_XYZW);
        EXPECT_FALSE(s->GetOutputRegisterDeclarations()->IsDeclared(18));
        EXPECT_EQ(s->PreCompile(), 1u);
    }
    {
        // The version is compared as a signed number.
        SShader<CVertexShader> s(SHADER_VERSION_TYPE(0xFFFFFFFFu));
        // As a signed number 0xFFFFFFFF is -1, which is below 2 and 3. The shader so gets the
        // large sets of 34 and also the version 1 limit that refuses register 18. An unsigned
        // comparison would give 18 registers here.
        EXPECT_EQ(s->GetInputRegisterDeclarations()->GetLimit(), 34u);
        s->DeclareInput(18, SHADER_USAGE_POSITION, SHADER_MASK_XYZW);
        EXPECT_EQ(s->PreCompile(), 2u);
    }
}

// The geometry stage follows the same pattern with other numbers: version 1 stores up to 204
// inputs but accepts indices up to 107, version 2 accepts 108 as well, and version 3 shrinks the
// set itself to 108.
TEST(CGeometryShaderTest, CapacitiesAndLimits)
{
    {
        SShader<CGeometryShader> s(SHADER_VERSION_1);
        EXPECT_EQ(s->GetInputRegisterDeclarations()->GetLimit(), 204u);
        EXPECT_EQ(s->GetOutputRegisterDeclarations()->GetLimit(), 32u);
        s->DeclareInput(107, SHADER_USAGE_COLOR, SHADER_MASK_XYZW);
        EXPECT_EQ(s->PreCompile(), 1u);
    }
    {
        SShader<CGeometryShader> s(SHADER_VERSION_1);
        s->DeclareInput(108, SHADER_USAGE_COLOR, SHADER_MASK_XYZW);
        EXPECT_EQ(s->PreCompile(), 2u);
    }
    {
        SShader<CGeometryShader> s(SHADER_VERSION_2);
        s->DeclareInput(108, SHADER_USAGE_COLOR, SHADER_MASK_XYZW);
        EXPECT_EQ(s->PreCompile(), 1u);
    }
    {
        SShader<CGeometryShader> s(SHADER_VERSION_3);
        EXPECT_EQ(s->GetInputRegisterDeclarations()->GetLimit(), 108u);
    }
}

TEST(CGeometryShaderTest, StageFacts)
{
    // These setters and getters are a plain round trip. The enum values are cast from numbers
    // because the test needs just distinct values to come back unchanged.
    SShader<CGeometryShader> s;
    EXPECT_EQ(s->GetType(), SHADER_TYPE_GEOMETRY);
    s->DeclareInputPrimitive(GSHADER_INPUT_PRIMITIVE_TYPE(3));
    s->DeclareOutputTopology(PRIMITIVE_TOPOLOGY_TYPE(12));
    s->DeclareMaxOutputVertexCount(18);
    s->SetIsPassThrough(true);
    s->DeclarePrimitiveID();
    EXPECT_EQ(s->GetInputPrimitive(), GSHADER_INPUT_PRIMITIVE_TYPE(3));
    EXPECT_EQ(s->GetOutputTopology(), PRIMITIVE_TOPOLOGY_TYPE(12));
    EXPECT_EQ(s->GetMaxOutputVertexCount(), 18u);
    EXPECT_TRUE(s->IsPassThrough());
    EXPECT_TRUE(s->DeclaresInputPrimitiveId());

    CShaderInstruction in = Op(SHADER_OPCODE_MOV);
    SShaderSourceRegisterToken source = Src(SHADER_REGISTER_FILE_INPUT, 2);
    // An indirect vertex index takes two steps: the flag on the source token and the index
    // register on the instruction. The token is changed before SetSourceRegister receives it, so
    // the instruction gets the flagged version.
    source.SetVertexAccessRegisterEnable(true);
    in.SetSourceRegister(0, source);
    in.SetSourceVertexAccessRegister(0, Index(SHADER_REGISTER_FILE_TEMP, 0));
    ASSERT_EQ(AddAll(s.shader, {Op(SHADER_OPCODE_EMIT), in}), 1u);
    // Adding the instruction does not set the fact; it is still false here and turns true through
    // PreCompile. Code that asks before PreCompile gets the initial value.
    EXPECT_FALSE(s->UsesIndirectVertexIndexing());
    EXPECT_EQ(s->PreCompile(), 1u);
    EXPECT_TRUE(s->UsesIndirectVertexIndexing());
    // EMIT is in the program but no IF or LOOP surrounds it, so the flow-control fact must stay
    // false.
    EXPECT_FALSE(s->HasEmitOrCutInsideFlowControl());
}

TEST(CGeometryShaderTest, ViewportIndexWithinAStrip)
{
    // Of the three topologies, 10 is the one where the fact must stay false although the shader
    // writes a viewport index; 12 and 14 must set it. The topology streamed into the check names
    // the failing round.
    for (uint32_t topology : {10u, 12u, 14u})
    {
        SShader<CGeometryShader> s;
        s->DeclareOutput(0, SHADER_USAGE_POSITION, 0, SHADER_MASK_XYZW);
        // The usage counts on any channel, mask or not.
        s->DeclareOutput(3, SHADER_USAGE_VIEWPORT_ARRAY_INDEX, 0, SHADER_MASK_W);
        s->DeclareOutputTopology(PRIMITIVE_TOPOLOGY_TYPE(topology));
        EXPECT_EQ(s->PostCompile(), 1u);
        EXPECT_EQ(s->ViewportArrayIndexVariesWithinTriStrip(), topology != 10) << topology;
        EXPECT_TRUE(s->IsCompiled());
    }
    // The counterpart: topology 12 again, but register 3 carries a position instead of a viewport
    // index. The fact stays false, so topology and usage are both required.
    SShader<CGeometryShader> s;
    s->DeclareOutput(3, SHADER_USAGE_POSITION, 0, SHADER_MASK_XYZW);
    s->DeclareOutputTopology(PRIMITIVE_TOPOLOGY_TYPE(12));
    EXPECT_EQ(s->PostCompile(), 1u);
    EXPECT_FALSE(s->ViewportArrayIndexVariesWithinTriStrip());
}

// Covers reference counting when a setter receives the object it already holds. Were the old
// reference released before the new one was taken, the count would fall from 1 to 0 and the object
// would be destroyed while being set.
TEST(CGeometryShaderTest, SettingTheHeldStreamOutputKeepsItAlive)
{
    CGeometryShader* gs = nullptr;
    ASSERT_EQ(CGeometryShader::Create(SHADER_VERSION_1, gs), 1u);
    CStreamOutput* so = nullptr;
    ASSERT_EQ(CStreamOutput::Create(2, 16, so), 1u);
    gs->SetStreamOutput(so);
    // The address is copied before Delete, so the later steps do not depend on what Delete leaves
    // in its argument. Create gave one reference and SetStreamOutput a second; Delete takes back
    // the first.
    CStreamOutput* held = so;
    CStreamOutput::Delete(so); // the shader's reference is now the only one
    ASSERT_EQ(held->GetRefCount(), 1u);
    gs->SetStreamOutput(held);
    ASSERT_EQ(gs->GetStreamOutput(), held);
    EXPECT_EQ(held->GetRefCount(), 1u);
    EXPECT_EQ(held->GetNumEntries(), 2u);
    // This drops the last reference, so held must not be used after this line.
    gs->SetStreamOutput(nullptr);
    EXPECT_EQ(gs->GetStreamOutput(), nullptr);
    CGeometryShader::Delete(gs);
}

// Shader and stream output each hold a reference to the other, so neither count reaches zero when
// outside owners merely let go. One side of the link has to be cleared explicitly while a valid
// pointer to that side is still at hand.
TEST(CGeometryShaderTest, MutualLinkIsBrokenByTheOwner)
{
    CGeometryShader* gs = nullptr;
    ASSERT_EQ(CGeometryShader::Create(SHADER_VERSION_1, gs), 1u);
    CStreamOutput* so = nullptr;
    ASSERT_EQ(CStreamOutput::Create(1, 16, so), 1u);
    gs->SetStreamOutput(so);
    EXPECT_EQ(so->SetGeometryShader(gs), 1u);
    EXPECT_EQ(so->GetGeometryShader(), gs);
    // One reference belongs to the test and one to the stream output.
    EXPECT_EQ(gs->GetRefCount(), 2u);
    // The owner gives up its stream-output reference, then breaks the link from the shader:
    // the stream output goes and releases the shader, which the owner still holds.
    CStreamOutput::Delete(so);
    // The shader held the last reference to the stream output. Its destruction releases the shader
    // in turn, taking that count from 2 to 1, so the test's own reference must exist for gs to
    // stay valid during this call.
    gs->SetStreamOutput(nullptr);
    EXPECT_EQ(gs->GetRefCount(), 1u);
    CGeometryShader::Delete(gs);

    // The same from the other side, with the shader kept alive only by the stream output.
    ASSERT_EQ(CGeometryShader::Create(SHADER_VERSION_1, gs), 1u);
    ASSERT_EQ(CStreamOutput::Create(1, 16, so), 1u);
    so->SetGeometryShader(gs);
    gs->SetStreamOutput(so);
    // The shader's count goes from 2 to 1, the remaining reference being the stream output's. From
    // here on the shader is reached through so and no longer through gs.
    CGeometryShader::Delete(gs);
    // Setting the held shader again must not release it first, since this is its last reference.
    EXPECT_EQ(so->SetGeometryShader(so->GetGeometryShader()), 1u);
    EXPECT_NE(so->GetGeometryShader(), nullptr);
    // Order matters: the shader first gives up its reference to the stream output, leaving the
    // test's. Clearing the shader then destroys it, and the final Delete ends the stream output.
    so->GetGeometryShader()->SetStreamOutput(nullptr);
    EXPECT_EQ(so->SetGeometryShader(nullptr), 1u);
    CStreamOutput::Delete(so);
}

// PreCompile returns 2 for version 4, yet flow control has been found by then, so the instructions
// are walked before the version is refused. The empty program fails too, which ties the result to
// the version and not to the contents; version 3 passes with the same empty program.
TEST(CPixelShaderTest, VersionFourFailsAfterTheWalk)
{
    SShader<CPixelShader> s(SHADER_VERSION_4);
    EXPECT_EQ(s->GetInputRegisterDeclarations()->GetLimit(), 32u);
    EXPECT_EQ(s->GetOutputRegisterDeclarations()->GetLimit(), 10u);
    ASSERT_EQ(AddAll(s.shader, {Op(SHADER_OPCODE_IF), Op(SHADER_OPCODE_ENDIF)}), 1u);
    EXPECT_EQ(s->PreCompile(), 2u);
    EXPECT_TRUE(s->HasFlowControl());
    SShader<CPixelShader> empty(SHADER_VERSION_4);
    EXPECT_EQ(empty->PreCompile(), 2u);
    SShader<CPixelShader> three(SHADER_VERSION_3);
    EXPECT_EQ(three->PreCompile(), 1u);
}

// Each row declares input register 5 with usage index 9 and lists the facts that must follow. The
// facts depend on usage, channel mask and interpolation mode together, so a change to one rule
// should show up in a single row.
TEST(CPixelShaderTest, InputUsageTable)
{
    struct SCase
    {
        SHADER_USAGE usage;
        SHADER_MASK mask;
        SHADER_INTERPOLATION_MODE mode;
        bool declared, position, color, fog, texture, primitiveId, sampleIndex;
    };
    const auto D = SHADER_INTERPOLATION_MODE_DEFAULT;
    const auto C = SHADER_INTERPOLATION_MODE_CONSTANT;
    // Interpolation facts need the default mode: a texture coordinate sets its fact with D and not
    // with C. Secondary color splits by channel: mask W counts as fog and not as color, while the
    // back secondary color with XY counts as color. The last four rows are usages a pixel shader
    // input refuses, so the register stays undeclared.
    const SCase cases[] = {
        {SHADER_USAGE_POSITION, SHADER_MASK_XYZW, C, true, true, false, false, false, false, false},
        {SHADER_USAGE_TEXTURE_COORDINATE, SHADER_MASK_XY, C, true, false, false, false, false,
         false, false},
        {SHADER_USAGE_TEXTURE_COORDINATE, SHADER_MASK_XY, D, true, false, false, false, true, false,
         false},
        {SHADER_USAGE_COLOR, SHADER_MASK_XYZW, D, true, false, true, false, false, false, false},
        {SHADER_USAGE_BACK_COLOR, SHADER_MASK_X, C, true, false, false, false, false, false, false},
        {SHADER_USAGE_SECONDARY_COLOR, SHADER_MASK_W, D, true, false, false, true, false, false,
         false},
        {SHADER_USAGE_BACK_SECONDARY_COLOR, SHADER_MASK_XY, D, true, false, true, false, false,
         false, false},
        {SHADER_USAGE_FOG, SHADER_MASK_X, D, true, false, false, true, false, false, false},
        {SHADER_USAGE_PRIMITIVE_ID, SHADER_MASK_X, C, true, false, false, false, false, true,
         false},
        {SHADER_USAGE_SAMPLE_INDEX, SHADER_MASK_X, C, true, false, false, false, false, false,
         true},
        {SHADER_USAGE_CLIP_DISTANCE, SHADER_MASK_X, D, true, false, false, false, false, false,
         false},
        {SHADER_USAGE_24, SHADER_MASK_X, D, false, false, false, false, false, false, false},
        {SHADER_USAGE_26, SHADER_MASK_X, D, false, false, false, false, false, false, false},
        {SHADER_USAGE_OUTPUT_MASK, SHADER_MASK_X, D, false, false, false, false, false, false,
         false},
        {SHADER_USAGE_VERTEX_HEADER, SHADER_MASK_X, D, false, false, false, false, false, false,
         false},
    };
    for (const SCase& c : cases)
    {
        // A new shader for each row keeps facts set by one row from reaching the next.
        SShader<CPixelShader> s;
        s->DeclareInput(5, c.usage, 9, c.mask, c.mode);
        CShaderInputDecl* in = s->GetInputRegisterDeclarations();
        EXPECT_EQ(in->IsDeclared(5), c.declared) << c.usage;
        EXPECT_EQ(s->DeclaresInputPosition(), c.position) << c.usage;
        EXPECT_EQ(s->UsesDefaultColorInterpolation(), c.color) << c.usage;
        EXPECT_EQ(s->UsesDefaultFogInterpolation(), c.fog) << c.usage;
        EXPECT_EQ(s->UsesDefaultTextureCoordinateInterpolation(), c.texture) << c.usage;
        EXPECT_EQ(s->DeclaresInputPrimitiveId(), c.primitiveId) << c.usage;
        EXPECT_EQ(s->DeclaresInputSampleIndex(), c.sampleIndex) << c.usage;
        if (c.declared)
        {
            EXPECT_EQ(in->GetInterpolationMode(5), c.mode);
            // Bit 0 of the mask is channel X. Usage and index are stored per channel, so the
            // secondary color row, with mask W, has register 5 declared while its X channel still
            // reads NONE and 0.
            EXPECT_EQ(in->GetUsageIndex(5, SHADER_CHANNEL_X), (c.mask & 1) ? 9u : 0u);
            EXPECT_EQ(in->GetUsage(5, SHADER_CHANNEL_X),
                      (c.mask & 1) ? c.usage : SHADER_USAGE_NONE);
        }
    }
    // The three-argument form is usage index 0 with the default mode.
    SShader<CPixelShader> s;
    s->DeclareInput(2, SHADER_USAGE_COLOR, SHADER_MASK_XYZW);
    EXPECT_TRUE(s->UsesDefaultColorInterpolation());
    EXPECT_EQ(s->GetInputRegisterDeclarations()->GetInterpolationMode(2),
              SHADER_INTERPOLATION_MODE_DEFAULT);
    EXPECT_EQ(s->GetInputRegisterDeclarations()->GetUsageIndex(2, SHADER_CHANNEL_W), 0u);
}

// The pixel stage filters output usages: clip distance and render target array index leave neither
// a declared register nor their fact. Depth and output mask are accepted.
TEST(CPixelShaderTest, OutputUsages)
{
    SShader<CPixelShader> s;
    s->DeclareOutput(0, SHADER_USAGE_CLIP_DISTANCE, 0, SHADER_MASK_X);
    EXPECT_FALSE(s->GetOutputRegisterDeclarations()->IsDeclared(0));
    EXPECT_FALSE(s->DeclaresOutputClipCullDistance());
    s->DeclareOutput(1, SHADER_USAGE_RENDER_TARGET_ARRAY_INDEX, 0, SHADER_MASK_X);
    EXPECT_FALSE(s->DeclaresRTAIndex());
    // Register 0 is free because the clip distance declaration above was refused.
    s->DeclareOutput(0, SHADER_USAGE_DEPTH, 0, SHADER_MASK_X);
    EXPECT_TRUE(s->ComputesDepth());
    EXPECT_FALSE(s->HasOutputMask());
    // A second shader is needed here, since the first already computes depth. On this one the
    // output mask alone must set both facts.
    SShader<CPixelShader> m;
    m->DeclareOutput(1, SHADER_USAGE_OUTPUT_MASK, 0, SHADER_MASK_X);
    EXPECT_TRUE(m->HasOutputMask());
    EXPECT_TRUE(m->ComputesDepth());
    EXPECT_TRUE(m->GetOutputRegisterDeclarations()->IsDeclared(1));
}

// Color outputs fill the eight slots from the bottom and views sit above them. Whichever kind is
// declared first limits the other, and a declaration that does not fit is dropped without a return
// value to check.
TEST(CPixelShaderTest, OutputsAndViewsShareEightSlots)
{
    {
        SShader<CPixelShader> s;
        // With a view in slot 3, outputs 3 and 4 are refused and 2 is accepted.
        s->DeclareUAVRaw(3, false);
        s->DeclareOutput(3, SHADER_USAGE_COLOR, 0, SHADER_MASK_XYZW);
        s->DeclareOutput(4, SHADER_USAGE_COLOR, 0, SHADER_MASK_XYZW);
        s->DeclareOutput(2, SHADER_USAGE_COLOR, 0, SHADER_MASK_XYZW);
        EXPECT_FALSE(s->GetOutputRegisterDeclarations()->IsDeclared(3));
        EXPECT_FALSE(s->GetOutputRegisterDeclarations()->IsDeclared(4));
        EXPECT_TRUE(s->GetOutputRegisterDeclarations()->IsDeclared(2));
    }
    {
        SShader<CPixelShader> s;
        for (unsigned int n = 0; n < 6; ++n)
        {
            s->DeclareOutput(n, SHADER_USAGE_COLOR, n, SHADER_MASK_XYZW);
        }
        s->DeclareUAVRaw(6, false);
        s->DeclareUAVStructured(7, 4, false);
        // Outputs 0 to 5 leave slots 6 and 7 for views, and both are used. Slot 0 belongs to an
        // output, so the count stays 2.
        s->DeclareUAVRaw(0, false);
        EXPECT_EQ(s->GetUAViewDeclarations()->GetCount(), 2u);
        EXPECT_TRUE(s->GetUAViewDeclarations()->IsDeclared(7));
        EXPECT_FALSE(s->GetUAViewDeclarations()->IsDeclared(0));
    }
    {
        SShader<CPixelShader> s;
        for (unsigned int n = 0; n < 6; ++n)
        {
            s->DeclareOutput(n, SHADER_USAGE_COLOR, n, SHADER_MASK_XYZW);
        }
        // The exact boundary with six outputs: slot 5 is taken and slot 6 is the first free one.
        // The typed form must obey the same rule as the raw and structured ones.
        s->DeclareUAVTyped(5, SHADER_RESOURCE_TYPE_TEXTURE_2D, SHADER_RESOURCE_RETURN_TYPE_0,
                           false);
        EXPECT_FALSE(s->GetUAViewDeclarations()->IsDeclared(5));
        s->DeclareUAVTyped(6, SHADER_RESOURCE_TYPE_TEXTURE_2D, SHADER_RESOURCE_RETURN_TYPE_0,
                           false);
        EXPECT_TRUE(s->GetUAViewDeclarations()->IsDeclared(6));
    }
    // More than eight outputs leave no room for any of the three view kinds. Working out the free
    // slots as 8 minus 9 in unsigned arithmetic would wrap to a huge number and let views in.
    for (unsigned int outputs : {9u, 10u})
    {
        SShader<CPixelShader> s;
        for (unsigned int n = 0; n < outputs; ++n)
        {
            s->DeclareOutput(n, SHADER_USAGE_COLOR, 0, SHADER_MASK_XYZW);
        }
        s->DeclareUAVRaw(0, false);
        s->DeclareUAVStructured(1, 4, false);
        s->DeclareUAVTyped(7, SHADER_RESOURCE_TYPE_BUFFER, SHADER_RESOURCE_RETURN_TYPE_0, false);
        EXPECT_EQ(s->GetUAViewDeclarations()->GetCount(), 0u) << outputs;
    }
}

// Being a render target takes a color usage with a usage index of at most 7. Register 0 with index
// 7 qualifies, register 1 with index 8 does not, and register 2 is depth. Register 3 qualifies
// although it writes just channel W.
TEST(CPixelShaderTest, RenderTargets)
{
    SShader<CPixelShader> s;
    s->DeclareOutput(0, SHADER_USAGE_COLOR, 7, SHADER_MASK_XYZW);
    s->DeclareOutput(1, SHADER_USAGE_COLOR, 8, SHADER_MASK_XYZW);
    s->DeclareOutput(2, SHADER_USAGE_DEPTH, 0, SHADER_MASK_X);
    s->DeclareOutput(3, SHADER_USAGE_COLOR, 2, SHADER_MASK_W);
    EXPECT_EQ(s->GetRenderTargetCount(), 0u) << "computed by PostCompile";
    EXPECT_EQ(s->PostCompile(), 1u);
    // The count is the number of active targets, here registers 0 and 3, and not the highest
    // active register plus one, which would give 4.
    EXPECT_EQ(s->GetRenderTargetCount(), 2u);
    EXPECT_TRUE(s->GetRenderTargetActive(0));
    EXPECT_EQ(s->GetRenderTargetUsageIndex(0), 7u);
    EXPECT_FALSE(s->GetRenderTargetActive(1));
    EXPECT_EQ(s->GetRenderTargetUsageIndex(1), 0u);
    EXPECT_FALSE(s->GetRenderTargetActive(2));
    EXPECT_TRUE(s->GetRenderTargetActive(3));
    EXPECT_EQ(s->GetRenderTargetUsageIndex(3), 2u);
    // The output set has ten registers, 0 to 9. An index past the end answers false and 0.
    EXPECT_FALSE(s->GetRenderTargetActive(10));
    EXPECT_EQ(s->GetRenderTargetUsageIndex(10), 0u);
}

TEST(CPixelShaderTest, SaturatingMovesAndDiscard)
{
    // Builds a MOV from temp register 0 to output n, so the cases below differ just in mask and
    // saturation.
    const auto out = [](uint32_t n, uint32_t mask, bool saturate)
    {
        return Mov(Dst(SHADER_REGISTER_FILE_OUTPUT, n, mask, saturate),
                   Src(SHADER_REGISTER_FILE_TEMP, 0));
    };
    {
        SShader<CPixelShader> s;
        // Register 0 saturates three channels, mask 0x7, which is not enough; register 1 covers
        // all four with 0xF. Register 2 is first saturated and then written again without it, and
        // the last write decides.
        ASSERT_EQ(AddAll(s.shader, {out(0, 0x7, true), out(1, 0xF, true), out(2, 0xF, true),
                                    out(2, 0xF, false), Op(SHADER_OPCODE_DISCARD)}),
                  1u);
        EXPECT_EQ(s->PreCompile(), 1u);
        EXPECT_FALSE(s->GetOutputSaturate(0));
        EXPECT_TRUE(s->GetOutputSaturate(1));
        EXPECT_FALSE(s->GetOutputSaturate(2)) << "a later MOV overwrites";
        EXPECT_FALSE(s->GetOutputSaturate(10));
        EXPECT_TRUE(s->KillsPixel());
        EXPECT_EQ(s->PostCompile(), 1u);
        EXPECT_TRUE(s->GetOutputSaturate(1)) << "kept without flow control";
    }
    {
        // In a loop the order of instructions in the list no longer tells which write comes last
        // at run time. PreCompile still records the saturation, and PostCompile clears it, so the
        // final answer is valid after PostCompile.
        SShader<CPixelShader> s;
        ASSERT_EQ(AddAll(s.shader,
                         {Op(SHADER_OPCODE_LOOP), out(1, 0xF, true), Op(SHADER_OPCODE_ENDLOOP)}),
                  1u);
        EXPECT_EQ(s->PreCompile(), 1u);
        EXPECT_TRUE(s->GetOutputSaturate(1));
        EXPECT_FALSE(s->KillsPixel());
        EXPECT_EQ(s->PostCompile(), 1u);
        EXPECT_FALSE(s->GetOutputSaturate(1)) << "cleared in a shader with flow control";
    }
}
