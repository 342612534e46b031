// Tests of the derivations of pipeline binding on a real family-7 state processor: which
// dirty changes name which derivation steps, the vertex-buffer and index-buffer images, the
// clipper's viewport XY test, the colour-calculator fields (blend factors with colour buffers
// without alpha, the alpha test, chroma-key kill), the point-width source, the exception-control
// register load and the URB-fence reallocation requests; and the two constant-URB decisions.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#include <gtest/gtest.h>

#include "GHAL3D/CSamplerState.h"
#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4IndirectDirtyRules.h"
#include "GHAL3D/gen4/state/processor/Gen4VertexInput.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "support/Gen4BindPipelineFixture.h"
#include "support/StateProcessorFixture.h"
#include "tSTD/Numeric.h"

using namespace GHAL3D;
using gfxtest::MakeRef;
using gfxtest::Ref;

namespace
{
// Names flags by byte and mask within the 64-bit word, with byte 0 lowest. For example F(1, 0x04)
// is 0x400, which is bit 10.
constexpr uint64_t F(unsigned int byte, unsigned int mask)
{
    return Gen4FlagBits(byte, mask);
}
constexpr uint64_t Bit(unsigned int n)
{
    return uint64_t(1) << n;
}

// Surface formats by their hardware codes: 90 has no alpha channel (0xE9), 5 holds floats
// (code 0), 2 has alpha and is not a float format (code 408).
constexpr uint32_t kFormatWithoutAlpha = 90;
constexpr uint32_t kFormatFloat = 5;
constexpr uint32_t kFormatWithAlpha = 2;
// API blend factors: destination alpha (hardware code 4), its inverse (20), the third factor
// that reads destination alpha (code 6), a factor of the second colour source (code 9). One is
// code 1, zero code 17.
constexpr uint32_t kFactorDestinationAlpha = 6;
constexpr uint32_t kFactorInverseDestinationAlpha = 7;
constexpr uint32_t kFactorTenthReadsDestinationAlpha = 10;
constexpr uint32_t kFactorSecondSource = 15;

// A pixel shader whose input declarations reach past the 32 registers of the stage, to feed
// the setup decision a register beyond the vertex elements.
class WideInputPixelShader : public CPixelShader
{
public:
    // Replaces the declarations that Initialize set up with a table of limit registers, so it must
    // be called after Initialize, and reg must be below limit. The tests use a limit of 40 to
    // reach registers 34 and 39.
    WideInputPixelShader() : CPixelShader(SHADER_VERSION_1) {}
    bool DeclareWideColorInput(unsigned int reg, unsigned int limit)
    {
        CShaderInputDecl::Delete(m_inputDecls);
        if (CShaderInputDecl::Create(limit, m_inputDecls) != RETVAL_SUCCESS)
        {
            return false;
        }
        m_inputDecls->Declare(reg);
        m_inputDecls->SetUsage(reg, static_cast<SHADER_CHANNEL>(0), SHADER_USAGE_COLOR);
        return true;
    }
};

// In these tests c is the context being bound and l the image of what was last sent. The helpers
// register an object with the processor and make it current in one step, so a test body mostly
// consists of a change, a bind and a look at the derived fields.
class Gen4BindPipelineSteps : public gfxtest::Gen4BindPipelineFixture
{
protected:
    // A first bind that consumes the flags every new context starts with.
    void Settle() { ASSERT_EQ(sp->BindPipeline(), RETVAL_SUCCESS); }
    // Direct-state flags fill two words. Clearing both before a bind means that a flag found set
    // afterwards was raised by that bind.
    void ClearDirectFlags()
    {
        c->SetDirectStateDirtyFlags(0, 0);
        c->SetDirectStateDirtyFlags(1, 0);
    }

    // A pixel shader writing render targets 0 to targets - 1 (usage index n for output n),
    // declaring the sampler slots, bound as the current one.
    unsigned int BindPixelShader(unsigned int targets,
                                 std::initializer_list<unsigned int> samplers = {})
    {
        // The order matters: outputs and samplers are declared between Initialize and PostCompile,
        // and only the finished shader is registered. The local reference ends on return, so from
        // then on the shader is reached through its handle.
        Ref<CPixelShader> shader = gfxtest::MakeShader<CPixelShader>();
        EXPECT_EQ(shader->Initialize(), RETVAL_SUCCESS);
        for (unsigned int n = 0; n < targets; ++n)
        {
            shader->DeclareOutput(n, SHADER_USAGE_COLOR, n, SHADER_MASK_XYZW);
        }
        for (unsigned int s : samplers)
        {
            shader->DeclareSampler(s);
        }
        EXPECT_EQ(shader->PostCompile(), RETVAL_SUCCESS);
        // Several tests depend on how many render targets are written, so a wrong count is
        // reported here and not as a puzzling blend or alpha-test result.
        EXPECT_EQ(shader->GetRenderTargetCount(), targets);
        const unsigned int handle = sp->CreatePixelShader(shader.get());
        EXPECT_NE(handle, 0u);
        EXPECT_TRUE(sp->SetPixelShader(handle));
        return handle;
    }
    // A vertex shader with the outputs (register, usage), or declaring a constant register.
    void BindVertexShader(std::initializer_list<std::pair<unsigned int, SHADER_USAGE>> outputs,
                          bool constants = false)
    {
        // All outputs get usage index 0 and the full mask, so only their register and usage tell
        // them apart. Constant register 0 is declared only for the tests that need a shader with
        // constants.
        Ref<CVertexShader> shader = gfxtest::MakeShader<CVertexShader>();
        EXPECT_EQ(shader->Initialize(), RETVAL_SUCCESS);
        for (const auto& output : outputs)
        {
            shader->DeclareOutput(output.first, output.second, 0, SHADER_MASK_XYZW);
        }
        if (constants)
        {
            shader->DeclareConstantRegister(0);
        }
        const unsigned int handle = sp->CreateVertexShader(shader.get());
        EXPECT_NE(handle, 0u);
        EXPECT_TRUE(sp->SetVertexShader(handle));
    }
    // A registered 2D surface state of the format over a resource of its own.
    unsigned int ColorSurface(uint32_t format)
    {
        // The resource is described the same way on every call. The format under test goes into
        // the surface state laid over it, and that is where the bind has to read it.
        Ref<CSurface2DResource> resource = MakeRef<CSurface2DResource>(
            nullptr, 90u, 256u, static_cast<RESOURCE_ALLOCATION_TYPE>(0),
            static_cast<RESOURCE_MIPMAP_LAYOUT_MODE>(0), 64u, 64u, 1u, 1u, 1u,
            static_cast<RESOURCE_SAMPLE_PATTERN>(0), RESOURCE_BINDING_COLOR_BUFFER);
        Ref<CSurface2DState> state =
            MakeRef<CSurface2DState>(static_cast<SURFACE_FORMAT>(format), 0u, 64u, 64u, 0u, 0u, 0u,
                                     0u, 0u, 0u, 0u, 0u, resource.get());
        const unsigned int handle = sp->CreateSurfaceState(state.get());
        EXPECT_NE(handle, 0u);
        return handle;
    }
    // Each call registers a new surface state, so even repeating a format puts a different handle
    // into the slot.
    void BindColorBuffer(uint32_t format, unsigned int index = 0)
    {
        EXPECT_TRUE(sp->SetColorBufferState(ColorSurface(format), index));
    }
    // The key fields are set before the sampler is registered. Mode numbers are passed raw so that
    // the table of the chroma-key test can list them directly.
    void BindSampler(unsigned int slot, bool chromaKey, unsigned int mode)
    {
        Ref<CSamplerState> sampler = MakeRef<CSamplerState>(SAMPLER_STATE_TYPE_STATIC);
        sampler->SetChromaKeyEnable(chromaKey);
        sampler->SetChromaKeyMode(static_cast<SAMPLER_CHROMAKEY_MODE>(mode));
        const unsigned int handle = sp->CreateSamplerState(sampler.get());
        ASSERT_NE(handle, 0u);
        ASSERT_TRUE(sp->SetSamplerState(handle, SHADER_TYPE_PIXEL, slot));
    }
    // A point-size vertex element, derived into the elements' point-size flag.
    void SupplyPointSize()
    {
        // Setting the element alone is not enough for the tests that never bind.
        // SetVertexElementState derives the point-size flag from the elements, and
        // VertexElementsSupplyPointSize then confirms it.
        sp->SetVertexElement(0, SVertexElement{SHADER_USAGE_POINT_SIZE, 0,
                                               static_cast<SURFACE_FORMAT>(27), 0, 0, true});
        ASSERT_EQ(sp->SetVertexElementState(), RETVAL_SUCCESS);
        ASSERT_TRUE(VertexElementsSupplyPointSize(c->Public));
    }

    uint32_t* CC() const { return c->Hardware.ColorCalculatorUnit.DW; }
    // Both bit positions are inclusive: Field(dword, 28, 24) shifts by 24 and masks with 31. The
    // range must be narrower than 32 bits, because a full-width shift is undefined, so whole
    // dwords are compared directly.
    static uint32_t Field(uint32_t dword, unsigned int hi, unsigned int lo)
    {
        return (dword >> lo) & ((1u << (hi - lo + 1)) - 1);
    }
};

// ----- bytes 0 and 1 of the bind-pipeline flags -----

TEST_F(Gen4BindPipelineSteps, EachDirtyChangeNamesItsDerivationSteps)
{
    // Generic flag n is bit n of g, Gen4 API flag n bit n of a; the expected bits are those of
    // bytes 0 and 1 (the URB-partition bit 0:0x10 is set later, by the indirect rules).
    struct Row
    {
        const char* what;
        uint64_t g, a, i, direct, expected;
    };
    // A change may name steps in both bytes: the vertex shader gives 0x01 in byte 0 and 0x04 in
    // byte 1, together 0x401. One dirty buffer image, here number 3, is enough to name the step
    // for all vertex buffers. The last two rows guard against changes that name a step without
    // need.
    const Row kRows[] = {
        {"vertex elements", Bit(API_DIRTY_VERTEX_ELEMENTS), 0, 0, 0, F(0, 0x01) | F(1, 0x04)},
        {"vertex shader", Bit(API_DIRTY_VERTEX_SHADER), 0, 0, 0, F(0, 0x01) | F(1, 0x04)},
        {"geometry shader", Bit(API_DIRTY_GEOMETRY_SHADER), 0, 0, 0, F(0, 0x01) | F(1, 0x10)},
        {"vertex-buffer pitch", Bit(API_DIRTY_VERTEX_BUFFER_PITCHES), 0, 0, 0, F(0, 0x02)},
        {"a vertex-buffer image", 0, 0, 0, Bit(DIRECT_STATE_DIRTY_VERTEX_BUFFER + 3), F(0, 0x02)},
        {"index cut enable", Bit(API_DIRTY_INDEX_CUT_ENABLE), 0, 0, 0, F(0, 0x04)},
        {"depth buffer", Bit(API_DIRTY_DEPTH_BUFFER), 0, 0, 0, F(0, 0x08)},
        {"the depth-buffer image", 0, 0, 0, Bit(DIRECT_STATE_DIRTY_DEPTH_BUFFER), F(0, 0x08)},
        {"alpha test", 0, Bit(GEN4_DIRTY_ALPHA_TEST_ENABLE), 0, 0, F(0, 0x08)},
        {"statistics enable", 0, Bit(GEN4_DIRTY_STATISTICS_ENABLE), 0, 0, F(0, 0x08) | F(1, 0x20)},
        {"pixel shader", Bit(API_DIRTY_PIXEL_SHADER), 0, 0, 0,
         F(0, 0x08) | F(1, 0x01) | F(1, 0x08)},
        {"guard band", 0, Bit(GEN4_DIRTY_CLIP_GUARD_BAND), 0, 0, F(1, 0x02)},
        {"scissor", 0, Bit(GEN4_DIRTY_SCISSOR), 0, 0, F(1, 0x01) | F(1, 0x02)},
        {"a strips-and-fans viewport", 0, 0, Bit(INDIRECT_STATE_DIRTY_STRIPS_FANS_VIEWPORT + 2), 0,
         F(1, 0x01)},
        {"point-width override", 0, Bit(GEN4_DIRTY_DEFAULT_POINT_WIDTH_OVERRIDE), 0, 0, F(1, 0x04)},
        {"pixel samplers", Bit(API_DIRTY_PIXEL_SAMPLERS), 0, 0, 0, F(1, 0x08)},
        {"alpha reference", 0, Bit(GEN4_DIRTY_ALPHA_REFERENCE), 0, 0, F(1, 0x08)},
        {"colour blend enable", 0, Bit(GEN4_DIRTY_COLOR_BLEND_ENABLE), 0, 0, F(1, 0x08)},
        {"depth test", 0, Bit(GEN4_DIRTY_DEPTH_TEST_ENABLE), 0, 0, F(0, 0x08) | F(1, 0x08)},
        {"the colour-calculator record", 0, 0, Bit(INDIRECT_STATE_DIRTY_COLOR_CALCULATOR), 0,
         F(1, 0x08)},
        {"a colour-calculator viewport", 0, 0, Bit(INDIRECT_STATE_DIRTY_COLOR_CALCULATOR_VIEWPORT),
         0, F(1, 0x08)},
        {"stream-output offsets", Bit(API_DIRTY_STREAM_OUTPUT_BUFFER_OFFSETS), 0, 0, 0, F(1, 0x10)},
        {"statistics mode", 0, Bit(GEN4_DIRTY_STATISTICS_MODE), 0, 0, F(1, 0x20)},
        {"the monochrome filter names no step", 0, Bit(GEN4_DIRTY_MONOCHROME_FILTER), 0, 0, 0},
        {"a line-stipple image names no step", 0, 0, 0, Bit(DIRECT_STATE_DIRTY_LINE_STIPPLE), 0},
    };
    // A fresh context starts with flags set, and deriving from those would hide what a single row
    // contributes.
    Settle();
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(row.what);
        // The flag words are assigned, not combined, which also throws away what the failed bind
        // of the previous row left behind.
        c->Public.SetApiDirtyFlags(row.g);
        c->Gen4.Gen4DirtyFlags = row.a;
        c->SetIndirectStateDirtyFlags(row.i);
        c->SetDirectStateDirtyFlags(0, row.direct);
        // The kernel fetch fails, so the bind keeps the flags it derived.
        c->Gen4.BindPipelineDirtyFlags = F(4, 0x02);
        // BindPipeline passes the failing result on unchanged, so 0x10 coming back also proves
        // that the bind stopped at the fetch and not earlier.
        h.Cache().kernelProgramsResult = 0x10;
        EXPECT_EQ(sp->BindPipeline(), 0x10u);
        // The mask cuts off everything above bit 15, including the byte-4 flag set by hand before
        // the bind.
        EXPECT_EQ(B() & 0xFFFF & ~F(0, 0x10), row.expected);
    }
}

// ----- vertex and index buffers -----

TEST_F(Gen4BindPipelineSteps, AVertexBufferPitchAboveTheLimitFailsAfterEveryBufferIsWritten)
{
    // The buffers have a null base address, so expected addresses are plain offsets. The numbers
    // 71 to 73 reappear in the first dword of the patch elements and tell which resource each one
    // names.
    Ref<CBufferResource> direct = MakeRef<CBufferResource>(nullptr, 71u, 4096u, 0u);
    Ref<CBufferResource> wide = MakeRef<CBufferResource>(nullptr, 72u, 4096u, 0u);
    Ref<CBufferResource> viewed = MakeRef<CBufferResource>(nullptr, 73u, 4096u, 0u);
    sp->SetVertexBuffer(0, direct.get());
    sp->SetVertexBufferPitch(0, 16);
    sp->SetVertexBufferAddressOffset(0, 8);
    sp->SetVertexBuffer(1, wide.get());
    // 4096 is above the limit of 2048 and would not even fit the 12-bit pitch field, where it
    // would read as 0.
    sp->SetVertexBufferPitch(1, 4096);
    // Buffer 2 through a view: its pitch (32) and offset (4) count, the direct pitch does not.
    Ref<CVertexBufferState> view = MakeRef<CVertexBufferState>(32u, 4u, 10u, viewed.get());
    ASSERT_TRUE(sp->SetVertexBufferState(sp->CreateSurfaceState(view.get()), 2));
    sp->SetVertexBufferAddressOffset(2, 12);
    // This pitch is also above the limit. It is never corrected, so the later successful bind
    // shows that a buffer with a view is not checked against its direct pitch.
    sp->SetVertexBufferPitch(2, 4096);
    // Buffer 3 has no resource: the default image, an empty patch element.
    std::memset(c->Hardware.VertexBuffers.Buffer[3].DW, 0x5A, 16);
    std::memset(c->Hardware.VertexBuffersPatchHeader.Element[3].DW, 0x5A, 12);
    // Remembered because the refused pitch must leave the field as it was, neither zeroed nor
    // truncated.
    const uint32_t pitchBefore = c->Hardware.VertexBuffers.Buffer[1].DW[0] & 0xFFF;
    ClearDirectFlags();

    EXPECT_EQ(sp->BindPipeline(), RETVAL_UNSUPPORTED);
    const auto& buffers = c->Hardware.VertexBuffers.Buffer;
    const auto& patches = c->Hardware.VertexBuffersPatchHeader.Element;
    EXPECT_EQ(buffers[0].DW[0] & 0xFFF, 16u);
    EXPECT_EQ(buffers[0].DW[1], 0u) << "the start address is relocated";
    EXPECT_EQ(patches[0].DW[0], 71u);
    EXPECT_EQ(patches[0].DW[1], 8u);
    EXPECT_EQ(patches[0].DW[2], 0u);
    EXPECT_EQ(buffers[1].DW[0] & 0xFFF, pitchBefore) << "the pitch field is left";
    EXPECT_EQ(patches[1].DW[0], 72u);
    EXPECT_EQ(buffers[2].DW[0] & 0xFFF, 32u);
    EXPECT_EQ(patches[2].DW[0], 73u);
    EXPECT_EQ(patches[2].DW[1], 16u) << "12 + the view's 4";
    // 10 vertices of 32 bytes end at 319, counted from the null base. Neither the view's offset of
    // 4 nor the direct offset of 12 is part of it.
    EXPECT_EQ(buffers[2].DW[2], 10u * 32u - 1u) << "the end address of the view's 10 vertices";
    EXPECT_EQ(std::memcmp(buffers[3].DW,
                          sp->DefaultSWStateContext()->Hardware.VertexBuffers.Buffer[3].DW, 16),
              0);
    EXPECT_EQ(patches[3].DW[0] | patches[3].DW[1] | patches[3].DW[2], 0u);
    // The flags are up although the bind failed, buffer 2 included, so the failure on buffer 1 did
    // not stop the loop over the later buffers.
    for (unsigned int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(c->IsDirectStateDirty(DIRECT_STATE_DIRTY_VERTEX_BUFFER + i)) << i;
    }
    EXPECT_NE(c->Public.vertexBufferDirtyMask & 0x2u, 0u) << "the mask is kept for the retry";

    // Only the offending pitch is corrected. The retry works from the kept mask and clears it once
    // it succeeds.
    sp->SetVertexBufferPitch(1, 2048);
    EXPECT_EQ(sp->BindPipeline(), RETVAL_SUCCESS) << "2048 is the limit itself";
    EXPECT_EQ(buffers[1].DW[0] & 0xFFF, 2048u);
    EXPECT_EQ(c->Public.vertexBufferDirtyMask, 0u);
}

TEST_F(Gen4BindPipelineSteps, IndexFormatsOfBytesWordsAndDwordsAreTheOnlyOnesRead)
{
    // The address is only a number for the sums: 0x10000 + 0x20 gives the start 0x10020, and
    // 0x10000 + 0x400 gives the end 0x10400. The offset moves the start but not the end.
    Ref<CBufferResource> buffer =
        MakeRef<CBufferResource>(reinterpret_cast<void*>(uintptr_t(0x10000)), 81u, 0x400u, 0u);
    sp->SetIndexBuffer(buffer.get());
    sp->SetIndexBufferAddressOffset(0x20);
    sp->SetIndexBufferCutEnable(true);
    const uint32_t* dw = c->Hardware.IndexBuffer.DW;
    const uint32_t* patch = c->Hardware.IndexBufferPatchHeader.DW;
    const struct
    {
        uint32_t format;
        RETVAL result;
        uint32_t code; // bits 9:8 afterwards
    } kRows[] = {
        {103, RETVAL_SUCCESS, 0},
        {63, RETVAL_SUCCESS, 1},
        {29, RETVAL_SUCCESS, 2},
        {7, RETVAL_UNSUPPORTED, 2}, // the field keeps the 32-bit code
    };
    // The order of the rows matters. The unsupported format follows the one with code 2, so
    // finding 2 again shows that the field was left alone.
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.format);
        sp->SetIndexBufferFormat(static_cast<SURFACE_FORMAT>(row.format));
        ClearDirectFlags();
        EXPECT_EQ(sp->BindPipeline(), row.result);
        EXPECT_EQ(Field(dw[0], 9, 8), row.code);
        EXPECT_EQ(Field(dw[0], 10, 10), 1u) << "cut index enable";
        EXPECT_EQ(dw[1], 0x10020u) << "address + offset";
        EXPECT_EQ(dw[2], 0x10400u) << "address + size";
        EXPECT_EQ(patch[1], 81u) << "the patch record names the resource";
        EXPECT_EQ(patch[2], 0x20u) << "and the offset of the first index";
        // This holds for the unsupported format too: the rest of the image and the patch record
        // are written and marked before the bind reports the failure.
        EXPECT_TRUE(c->IsDirectStateDirty(DIRECT_STATE_DIRTY_INDEX_BUFFER));
    }

    // Through a view: its format and offset count.
    Ref<CBufferResource> viewed =
        MakeRef<CBufferResource>(reinterpret_cast<void*>(uintptr_t(0x20000)), 82u, 0x200u, 0u);
    Ref<CBufferState> view =
        MakeRef<CBufferState>(static_cast<SURFACE_FORMAT>(63), 0x40u, 0x100u, viewed.get());
    // The direct format is still the unsupported 7 from the last row, so success here means that
    // the view's format took its place. The start is 0x20000 + 0x40 + 0x20 = 0x20060. The end is
    // the resource's, 0x20000 + 0x200, and not that of the view's 0x100 bytes.
    ASSERT_TRUE(sp->SetIndexBufferState(sp->CreateSurfaceState(view.get())));
    EXPECT_EQ(sp->BindPipeline(), RETVAL_SUCCESS);
    EXPECT_EQ(Field(dw[0], 9, 8), 1u);
    EXPECT_EQ(dw[1], 0x20060u);
    EXPECT_EQ(dw[2], 0x20200u);
    EXPECT_EQ(patch[1], 82u);
    EXPECT_EQ(patch[2], 0x60u);

    // Without a resource: the default image.
    ASSERT_TRUE(sp->SetIndexBufferState(0));
    // The view was cleared just above, but the buffer set at the start of the test is still bound
    // directly, so it has to go as well before the slot counts as empty.
    sp->SetIndexBuffer(nullptr);
    EXPECT_EQ(sp->BindPipeline(), RETVAL_SUCCESS);
    EXPECT_EQ(std::memcmp(dw, sp->DefaultSWStateContext()->Hardware.IndexBuffer.DW, 12), 0);
    EXPECT_EQ(patch[1] | patch[2], 0u) << "the record names nothing";
}

// ----- the clipper's viewport XY test -----

TEST_F(Gen4BindPipelineSteps, TriangleStripsClearTheViewportXYTestTheAPIEnables)
{
    // The API setting stays on throughout. Topologies 12 to 14 clear the bit and 15 gets it back,
    // so the bit is derived afresh from the setting and the topology and is not lost after one
    // strip.
    sp->SetClipViewportXYTestEnable(true);
    const struct
    {
        unsigned int topology;
        uint32_t test;
    } kRows[] = {{10, 1}, {12, 0}, {13, 0}, {14, 0}, {15, 1}};
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.topology);
        sp->SetPrimitiveTopology(static_cast<PRIMITIVE_TOPOLOGY_TYPE>(row.topology));
        // Set by hand so that the clip tests count as changed in each row, whatever the topology
        // setter marks itself.
        c->SetGen4Dirty(GEN4_DIRTY_CLIP_TESTS);
        ASSERT_EQ(sp->BindPipeline(), RETVAL_SUCCESS);
        EXPECT_EQ(Field(c->Hardware.ClipperUnit.DW[5], 28, 28), row.test);
        EXPECT_EQ(Field(l->Hardware.ClipperUnit.DW[5], 28, 28), row.test)
            << "a changed test marks the clipper record, which reaches the last-sent image";
    }
}

// ----- the colour calculator -----

TEST_F(Gen4BindPipelineSteps, AlphaTestLeavesTheColourCalculatorWhenTheKernelMustRunIt)
{
    sp->SetAlphaTestEnable(true);
    sp->SetAlphaTestFunction(static_cast<RENDERSTATE_COMPARE_FUNCTION>(5));
    // The field gets the API function, 5, unless the shader writes more than one target or
    // blending really uses the second source. In those cases it becomes 0. A second-source factor
    // with blending off changes nothing, as the fourth row shows.
    const struct
    {
        const char* what;
        unsigned int targets;
        bool blend;
        uint32_t sourceFactor;
        uint32_t function;
    } kRows[] = {
        {"one render target", 1, false, 1, 5},
        {"two render targets", 2, false, 1, 0},
        {"blending from the second source", 1, true, kFactorSecondSource, 0},
        {"a second-source factor without blending", 1, false, kFactorSecondSource, 5},
        {"blending without a second source", 1, true, 1, 5},
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.what);
        BindPixelShader(row.targets);
        sp->SetColorBlendEnable(0, row.blend);
        sp->SetColorBlendSourceFactor(static_cast<RENDERSTATE_BLEND_FACTOR>(row.sourceFactor));
        ASSERT_EQ(sp->BindPipeline(), RETVAL_SUCCESS);
        EXPECT_EQ(Field(CC()[3], 10, 8), row.function);
        // Blend enable follows the API alone and is unaffected by where the alpha test runs.
        EXPECT_EQ(Field(CC()[3], 12, 12), row.blend ? 1u : 0u);
    }
    // The last row left function 5 in the field, so the 0 expected next can only come from
    // switching the test off.
    sp->SetAlphaTestEnable(false);
    ASSERT_EQ(sp->BindPipeline(), RETVAL_SUCCESS);
    EXPECT_EQ(Field(CC()[3], 10, 8), 0u) << "alpha test off";
}

// With destination alpha taken as 1, a factor of destination alpha turns from code 4 into one
// (code 1), and its inverse from code 20 into zero (code 17). The third factor, code 6, also
// becomes zero. The second row restores all four, so the API factors themselves are not
// overwritten.
TEST_F(Gen4BindPipelineSteps, DestinationAlphaReadsAsOneOnColourBuffersWithoutAlpha)
{
    BindPixelShader(1);
    sp->SetColorBlendSourceFactor(static_cast<RENDERSTATE_BLEND_FACTOR>(kFactorDestinationAlpha));
    sp->SetColorBlendDestinationFactor(
        static_cast<RENDERSTATE_BLEND_FACTOR>(kFactorInverseDestinationAlpha));
    // The independent alpha factors are stored straight into the context, so no setter marks them.
    // The bind has to derive them along with the other blend fields.
    c->Gen4.IndependentAlphaBlendSourceFactor = kFactorTenthReadsDestinationAlpha;
    c->Gen4.IndependentAlphaBlendDestinationFactor = kFactorDestinationAlpha;
    const struct
    {
        uint32_t format;
        uint8_t withoutAlpha;
        uint32_t source, destination, alphaSource, alphaDestination;
    } kRows[] = {
        {kFormatWithoutAlpha, 1, 1, 17, 17, 1},
        {kFormatWithAlpha, 0, 4, 20, 6, 4},
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.format);
        BindColorBuffer(row.format);
        ASSERT_EQ(sp->BindPipeline(), RETVAL_SUCCESS);
        EXPECT_EQ(c->Gen4.ColorBuffersWithoutAlpha, row.withoutAlpha);
        // The decision is stored in the last-sent copy as well, which lets a later bind notice
        // that it has changed.
        EXPECT_EQ(l->Gen4.ColorBuffersWithoutAlpha, row.withoutAlpha);
        EXPECT_EQ(Field(CC()[6], 28, 24), row.source);
        EXPECT_EQ(Field(CC()[6], 23, 19), row.destination);
        EXPECT_EQ(Field(CC()[5], 11, 7), row.alphaSource);
        EXPECT_EQ(Field(CC()[5], 6, 2), row.alphaDestination);
    }
    // One buffer with alpha among them is enough to keep the factors.
    BindColorBuffer(kFormatWithoutAlpha, 0);
    // The pixel shader writes only target 0, yet the buffer at index 1 counts. The decision looks
    // at the bound buffers and not at the targets written.
    BindColorBuffer(kFormatWithAlpha, 1);
    ASSERT_EQ(sp->BindPipeline(), RETVAL_SUCCESS);
    EXPECT_EQ(c->Gen4.ColorBuffersWithoutAlpha, 0u);
    EXPECT_EQ(Field(CC()[6], 28, 24), 4u);
}

// Only the colour buffers change between the binds: the factors follow on the same bind.
TEST_F(Gen4BindPipelineSteps, AColourBufferChangeReachesTheBlendFactorsOnTheBindThatMakesIt)
{
    BindPixelShader(1);
    sp->SetColorBlendSourceFactor(static_cast<RENDERSTATE_BLEND_FACTOR>(kFactorDestinationAlpha));
    BindColorBuffer(kFormatWithAlpha);
    ASSERT_EQ(sp->BindPipeline(), RETVAL_SUCCESS);
    // Fixes the starting point at code 4, so the first pass of the loop has to change the field
    // and the second has to change it back.
    ASSERT_EQ(Field(CC()[6], 28, 24), 4u);
    for (uint32_t format : {kFormatWithoutAlpha, kFormatWithAlpha})
    {
        SCOPED_TRACE(format);
        BindColorBuffer(format);
        // A guard for the test itself: if any other flag were set, the blend factors could be
        // derived for that reason and the test would prove nothing.
        ASSERT_EQ(c->Public.GetApiDirtyFlags(), Bit(API_DIRTY_COLOR_BUFFERS));
        // Byte-packed fields are copied out before a check: the check takes a reference,
        // which would be misaligned.
        const uint64_t dirty = c->Gen4.Gen4DirtyFlags;
        ASSERT_EQ(dirty, 0u);
        ASSERT_EQ(sp->BindPipeline(), RETVAL_SUCCESS);
        EXPECT_EQ(Field(CC()[6], 28, 24), format == kFormatWithoutAlpha ? 1u : 4u);
        // The full record is compared, since a change that stayed in the context and never reached
        // the last-sent copy would be missed by looking at the one field.
        EXPECT_EQ(std::memcmp(&l->Hardware.ColorCalculatorUnit, &c->Hardware.ColorCalculatorUnit,
                              sizeof(c->Hardware.ColorCalculatorUnit)),
                  0)
            << "the changed record reaches the last-sent image";
    }
}

TEST_F(Gen4BindPipelineSteps, ADeclaredSamplerWithAKillingChromaKeyKillsPixels)
{
    // The shader declares only slot 3, so a sampler bound anywhere else must not influence the
    // result.
    BindPixelShader(1, {3});
    const struct
    {
        unsigned int slot;
        bool key;
        unsigned int mode;
        uint8_t kill;
    } kRows[] = {
        {3, true, 1, 1},  {3, true, 0, 1}, {3, true, 2, 0}, // the mode that keeps the pixels
        {3, false, 1, 0},                                   // keying off
        {4, true, 1, 0},                                    // a slot the shader does not declare
    };
    for (const auto& row : kRows)
    {
        // The trace number packs the row into digits: slot 3, mode 1 and key on read as 311.
        SCOPED_TRACE(row.slot * 100 + row.mode * 10 + row.key);
        // Slot 3 is emptied first so that the row for slot 4 does not depend on what an earlier
        // row left in the declared slot.
        ASSERT_TRUE(sp->SetSamplerState(0, SHADER_TYPE_PIXEL, 3));
        BindSampler(row.slot, row.key, row.mode);
        ASSERT_EQ(sp->BindPipeline(), RETVAL_SUCCESS);
        EXPECT_EQ(c->Gen4.ChromaKeyKill, row.kill);
    }
}

TEST_F(Gen4BindPipelineSteps, TheAlphaTestFormatAndReferenceFollowTheFirstWrittenColourBuffer)
{
    // The same reference is stored in two forms. For a float buffer it is the bit pattern of 0.5f.
    // Otherwise it is scaled to a byte: 0.5 × 255 = 127.5, with the fraction dropped to 127.
    sp->SetAlphaReferenceValue(0.5f);
    BindPixelShader(1);
    const struct
    {
        const char* what;
        int format; // -1: no colour buffer
        uint32_t floatFormat;
        uint32_t reference;
    } kRows[] = {
        {"a float colour buffer", static_cast<int>(kFormatFloat), 1, tSTD::FloatBits(0.5f)},
        {"a normalised colour buffer", static_cast<int>(kFormatWithAlpha), 0, 127},
        {"no colour buffer", -1, 0, 127},
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.what);
        if (row.format < 0)
        {
            // Handle 0 unbinds the buffer. Without one the format falls back to the normalised
            // form, not to float.
            ASSERT_TRUE(sp->SetColorBufferState(0, 0));
        }
        else
        {
            BindColorBuffer(static_cast<uint32_t>(row.format));
        }
        ASSERT_EQ(sp->BindPipeline(), RETVAL_SUCCESS);
        EXPECT_EQ(Field(CC()[3], 15, 15), row.floatFormat);
        const auto format = c->Gen4.AlphaTestFormat;
        EXPECT_EQ(format, row.floatFormat);
        EXPECT_EQ(CC()[7], row.reference);
    }
}

TEST_F(Gen4BindPipelineSteps, DepthFieldsAreDerivedAlsoWithoutAPixelShader)
{
    // No pixel shader is bound in this test, so these fields must not depend on the part of the
    // derivation that needs one.
    sp->SetDepthTestEnable(true);
    sp->SetDepthTestFunction(static_cast<RENDERSTATE_COMPARE_FUNCTION>(3));
    ASSERT_EQ(sp->BindPipeline(), RETVAL_SUCCESS);
    EXPECT_EQ(Field(CC()[2], 15, 15), 1u);
    EXPECT_EQ(Field(CC()[2], 14, 12), 3u);
    // The write enables are compared with the getters and not with constants, so the test does not
    // rely on their defaults.
    EXPECT_EQ(Field(CC()[2], 11, 11), sp->GetDepthBufferWriteEnable() ? 1u : 0u);
    EXPECT_EQ(Field(CC()[0], 18, 18), sp->GetStencilBufferWriteEnable() ? 1u : 0u);
    sp->SetDepthTestEnable(false);
    ASSERT_EQ(sp->BindPipeline(), RETVAL_SUCCESS);
    EXPECT_EQ(Field(CC()[2], 15, 15), 0u);
}

// ----- the point-width source -----

TEST_F(Gen4BindPipelineSteps, PointsTakeTheirWidthFromAVertexShaderThatWritesIt)
{
    // The shader writes a point size in all three rows. It is used only for topology 0 without the
    // override. With the override, or with topology 10, the width comes from state.
    BindVertexShader({{0, SHADER_USAGE_POSITION}, {1, SHADER_USAGE_POINT_SIZE}});
    const struct
    {
        unsigned int topology;
        bool widthOverride;
        uint8_t fromState;
    } kRows[] = {{0, false, 0}, {0, true, 1}, {10, false, 1}};
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.topology * 10 + row.widthOverride);
        sp->SetPrimitiveTopology(static_cast<PRIMITIVE_TOPOLOGY_TYPE>(row.topology));
        c->Gen4.DefaultPointWidthOverrideEnable = row.widthOverride;
        // The override is written directly into the context, so its dirty flag has to be raised by
        // hand or the bind would have no reason to derive the source again.
        c->SetGen4Dirty(GEN4_DIRTY_DEFAULT_POINT_WIDTH_OVERRIDE);
        ASSERT_EQ(sp->BindPipeline(), RETVAL_SUCCESS);
        EXPECT_EQ(c->Gen4.PointWidthFromState, row.fromState);
        // The byte in the context and bit 11 of dword 7 must agree, since the record is what gets
        // sent.
        EXPECT_EQ(Field(c->Hardware.StripsFansUnit.DW[7], 11, 11), row.fromState);
    }
}

// ----- exception control and the URB fence -----

TEST_F(Gen4BindPipelineSteps, TheExceptionControlRegisterEnablesTheSystemRoutineOnRequest)
{
    Settle();
    const uint32_t* load = c->Hardware.LoadRegisterImmediate[2].DW;
    EXPECT_EQ(load[1], 0x2084u);
    EXPECT_EQ(load[2], 0xF0000000u);
    // The value follows the request: the two forms differ by 0xD000 in the low half. The image is
    // marked only when the value differs from the last one sent, so repeating a request costs
    // nothing and withdrawing one is sent again.
    const struct
    {
        uint8_t request;
        uint32_t sent, value;
        bool marked;
    } kRows[] = {
        {1, 0xF0000000u, 0xF000D000u, true},
        {1, 0xF000D000u, 0xF000D000u, false},
        {0, 0xF000D000u, 0xF0000000u, true},
        {0, 0xF0000000u, 0xF0000000u, false},
    };
    for (const auto& row : kRows)
    {
        // Each request is tried alone, with the others cleared, so any single unit is enough to
        // turn the routine on.
        for (unsigned int unit = 0; unit < GEN4_SYSTEM_ROUTINE_REQUEST_COUNT; ++unit)
        {
            SCOPED_TRACE(unit * 100 + row.request * 10 + row.marked);
            std::memset(c->Gen4.SystemRoutineRequests, 0, sizeof(c->Gen4.SystemRoutineRequests));
            c->Gen4.SystemRoutineRequests[unit] = row.request;
            // Writing to the last-sent image pretends that this value went out earlier, so each
            // row can choose its own history without an extra bind.
            l->Hardware.LoadRegisterImmediate[2].DW[2] = row.sent;
            ClearDirectFlags();
            sp->BindPipeline();
            EXPECT_EQ(load[2], row.value);
            EXPECT_EQ(c->IsDirectStateDirty(DIRECT_STATE_DIRTY_EXCEPTION_CONTROL), row.marked);
        }
    }
}

TEST_F(Gen4BindPipelineSteps, AChangedURBAllocationOfARecordRequestsItsReallocation)
{
    Settle();
    // Each unit's record flag, the bind-pipeline flag that fetches the record again (the unit
    // need not run for it) and dword 4 of its record and of the last-sent one.
    struct Unit
    {
        INDIRECT_STATE_DIRTY_FLAG record;
        uint64_t fetch;
        uint32_t* dw4;
        const uint32_t* sentDw4;
    };
    G4HDL::S3DStateContext& hw = c->Hardware;
    const G4HDL::S3DStateContext& sent = l->Hardware;
    // A unit pairs the record being bound with its last-sent twin. The rows below refer to these
    // objects by reference, so the units must outlive the table.
    const Unit vs{INDIRECT_STATE_DIRTY_VERTEX_SHADER, F(4, 0x01), &hw.VertexShaderUnit.DW[4],
                  &sent.VertexShaderUnit.DW[4]};
    const Unit gs{INDIRECT_STATE_DIRTY_GEOMETRY_SHADER, F(4, 0x08), &hw.GeometryShaderUnit.DW[4],
                  &sent.GeometryShaderUnit.DW[4]};
    const Unit clip{INDIRECT_STATE_DIRTY_CLIPPER, F(4, 0x40), &hw.ClipperUnit.DW[4],
                    &sent.ClipperUnit.DW[4]};
    const Unit sf{INDIRECT_STATE_DIRTY_STRIPS_FANS, F(5, 0x02), &hw.StripsFansUnit.DW[4],
                  &sent.StripsFansUnit.DW[4]};
    struct Row
    {
        const char* what;
        const Unit& unit;
        unsigned int bit;    // of dword 4, flipped
        uint32_t reallocate; // byte 1 of the fence image
    };
    // The rows probe bits inside and just outside the allocation fields, which differ by unit: bit
    // 25 counts for GS but not for VS. Each unit has its own request bit: VS 0x01, GS 0x02, CLIP
    // 0x04 and SF 0x08.
    const Row kRows[] = {
        {"VS entries", vs, 11, 0x01},           {"VS entry size", vs, 23, 0x01},
        {"VS bit 25 is not its", vs, 25, 0},    {"GS bit 25", gs, 25, 0x02},
        {"CLIP entries", clip, 17, 0x04},       {"SF entries bit 18", sf, 18, 0x08},
        {"SF entry size bit 24", sf, 24, 0x08}, {"SF bit 10", sf, 10, 0},
    };
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(row.what);
        *row.unit.dw4 ^= 1u << row.bit;
        // The previous bind left both images equal, so the bit just flipped is the only difference
        // the comparison can find. The record flag is what makes the bind compare and copy this
        // unit.
        c->SetIndirectStateDirty(row.unit.record);
        c->Gen4.BindPipelineDirtyFlags = row.unit.fetch;
        // Request bits are not removed between binds here, so those of the previous row would
        // otherwise add to this one.
        hw.URBFence.DW[0] &= ~0xFF00u;
        ClearDirectFlags();
        ASSERT_EQ(sp->BindPipeline(), RETVAL_SUCCESS);
        EXPECT_EQ((hw.URBFence.DW[0] >> 8) & 0xFF, row.reallocate);
        EXPECT_EQ(c->IsDirectStateDirty(DIRECT_STATE_DIRTY_URB_FENCE), row.reallocate != 0);
        // The copy happens even for rows that request nothing. It also restores the equality that
        // the next row starts from.
        EXPECT_EQ(*row.unit.sentDw4, *row.unit.dw4) << "the record reaches the last-sent image";
    }
    // A changed record whose flag is not set is neither compared nor copied.
    hw.VertexShaderUnit.DW[4] ^= 1u << 11;
    hw.URBFence.DW[0] &= ~0xFF00u;
    // The flag of another unit is set, so the bind does handle a record, just not the changed one.
    // The vertex-shader images therefore stay different.
    c->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_CLIPPER);
    ASSERT_EQ(sp->BindPipeline(), RETVAL_SUCCESS);
    EXPECT_EQ((hw.URBFence.DW[0] >> 8) & 0xFF, 0u);
    EXPECT_NE(sent.VertexShaderUnit.DW[4], hw.VertexShaderUnit.DW[4]);
}

// ----- the constant-URB decisions -----

TEST_F(Gen4BindPipelineSteps, SetupConstantsForColoursNoEarlierStageOrElementSupplies)
{
    EXPECT_FALSE(sp->HasSetupConstantURBBuffer()) << "no pixel shader";
    // With no vertex shader bound, the vertex elements have to supply the colours. Enabling all of
    // them first means that only element 33 or a missing element can make a row come out true.
    for (SVertexElement& element : c->Public.vertexElements)
    {
        element.Enable = true;
    }
    const struct
    {
        const char* what;
        unsigned int reg;
        bool elementEnabled;
        bool expected;
    } kRows[] = {
        {"element 33, the last, enabled", 33, true, false},
        {"element 33 disabled", 33, false, true},
        {"register 34 has no element", 34, true, true},
        {"register 39 has no element", 39, true, true},
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.what);
        Ref<WideInputPixelShader> shader = MakeRef<WideInputPixelShader>();
        ASSERT_EQ(shader->Initialize(), RETVAL_SUCCESS);
        // The limit of 40 keeps all registers of the table, up to 39, inside the declarations.
        ASSERT_TRUE(shader->DeclareWideColorInput(row.reg, 40));
        ASSERT_TRUE(sp->SetPixelShader(sp->CreatePixelShader(shader.get())));
        // The last two rows leave element 33 enabled, so their true result comes only from the
        // register having no element at all.
        c->Public.vertexElements[33].Enable = row.elementEnabled;
        EXPECT_EQ(sp->HasSetupConstantURBBuffer(), row.expected);
    }
}

TEST_F(Gen4BindPipelineSteps, SetupConstantsForOverriddenOrUnwrittenColours)
{
    // A shader that reads one colour, from register 2. The vertex shader bound below writes that
    // same register, so to begin with nothing needs to come from constants.
    Ref<CPixelShader> shader = gfxtest::MakeShader<CPixelShader>();
    ASSERT_EQ(shader->Initialize(), RETVAL_SUCCESS);
    shader->DeclareInput(2, SHADER_USAGE_COLOR, SHADER_MASK_XYZW);
    ASSERT_TRUE(sp->SetPixelShader(sp->CreatePixelShader(shader.get())));
    BindVertexShader({{0, SHADER_USAGE_POSITION}, {2, SHADER_USAGE_COLOR}});
    EXPECT_FALSE(sp->HasSetupConstantURBBuffer()) << "the vertex shader writes register 2";
    // The decision reads the override fields at the time of the call, so they can be switched
    // directly, with no dirty flag and no bind in between.
    c->Gen4.DefaultPrimaryColorOverrideEnable = 1;
    EXPECT_TRUE(sp->HasSetupConstantURBBuffer()) << "the default colour replaces it";
    c->Gen4.DefaultPrimaryColorOverrideEnable = 0;
    c->Gen4.DefaultSecondaryColorOverrideEnable = 1;
    EXPECT_FALSE(sp->HasSetupConstantURBBuffer()) << "no secondary colour is read";
    c->Gen4.DefaultSecondaryColorOverrideEnable = 0;
    // Replaces the vertex shader by one that writes only the position, which leaves the colour
    // input without a source.
    BindVertexShader({{0, SHADER_USAGE_POSITION}});
    EXPECT_TRUE(sp->HasSetupConstantURBBuffer()) << "nothing writes register 2";
}

TEST_F(Gen4BindPipelineSteps, VertexConstantsForShaderConstantsDepthOverridesAndSizedPoints)
{
    struct Row
    {
        const char* what;
        int shader; // -1 none, 0 plain, 1 with constants, 2 writing the point size
        unsigned int topology;
        bool pointSizeElement, depthOverride, widthOverride;
        bool expected;
    };
    // Constants are needed for a shader that declares them, for the depth override with or without
    // a shader, and for points whose size is supplied. The width override cancels only the last
    // reason, and topology 10 never has it.
    const Row kRows[] = {
        {"no shader, points with a size", -1, 0, true, false, false, true},
        {"no shader, points without a size", -1, 0, false, false, false, false},
        {"no shader, triangles with a size", -1, 10, true, false, false, false},
        {"no shader, sized points, width override", -1, 0, true, false, true, false},
        {"no shader, depth override", -1, 10, false, true, false, true},
        {"a shader with constants", 1, 10, false, false, false, true},
        {"a plain shader, depth override", 0, 10, false, true, false, true},
        {"a plain shader, points", 0, 0, false, false, false, false},
        {"a shader writing the size, points", 2, 0, false, false, false, true},
        {"a shader writing the size, triangles", 2, 10, false, false, false, false},
        {"a shader writing the size, width override", 2, 0, false, false, true, false},
    };
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(row.what);
        // Handle 0 unbinds the shader of the previous row, so the rows without a shader really
        // have none.
        ASSERT_TRUE(sp->SetVertexShader(0));
        if (row.shader == 0 || row.shader == 1)
        {
            BindVertexShader({{0, SHADER_USAGE_POSITION}}, row.shader == 1);
        }
        else if (row.shader == 2)
        {
            BindVertexShader({{0, SHADER_USAGE_POSITION}, {1, SHADER_USAGE_POINT_SIZE}});
        }
        // The flag that SupplyPointSize derived in an earlier row would otherwise last, and points
        // without a size would look sized.
        c->Public.vertexElementResultBytes[GEN4_VERTEX_ELEMENT_SUPPLIES_POINT_SIZE] = 0;
        if (row.pointSizeElement)
        {
            SupplyPointSize();
        }
        sp->SetPrimitiveTopology(static_cast<PRIMITIVE_TOPOLOGY_TYPE>(row.topology));
        // These fields take effect without a dirty flag because the decision is asked for directly
        // and no bind takes place in this test.
        c->Gen4.DefaultDepthOverrideEnable = row.depthOverride;
        c->Gen4.DefaultPointWidthOverrideEnable = row.widthOverride;
        EXPECT_EQ(sp->HasVertexShaderConstantURBBuffer(), row.expected);
    }
}
} // namespace
