// Gen4PipelineStateFixture.h: gfxtest::Gen4PipelineStateFixture, the kernel-selection fixture
// (KernelSelectionFixture.h) with the shorthands the tests of the pipeline queries and the
// bind-time derivations use: the topology and fill modes, a stream output, colour buffers of a
// format, pixel shaders writing chosen render targets and the vertex layout's point-size flag.
#pragma once

#include <initializer_list>

#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/gen4/state/processor/Gen4VertexInput.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "support/KernelSelectionFixture.h"

namespace gfxtest
{
class Gen4PipelineStateFixture : public KernelSelectionFixture
{
protected:
    explicit Gen4PipelineStateFixture(unsigned int family = 7) : KernelSelectionFixture(family) {}
    GHAL3D::SStateProcessorContext& Api() const { return Ctx().Public; }
    GHAL3D::SGen4StateProcessorContext& LastSent() const { return *SP().LastSentSWStateContext(); }
    void Topology(unsigned int t) { Api().primitiveTopology = GHAL3D::PRIMITIVE_TOPOLOGY_TYPE(t); }
    void Fill(unsigned int front, unsigned int back)
    {
        Api().frontfaceFillMode = GHAL3D::RENDERSTATE_FILL_MODE(front);
        Api().backfaceFillMode = GHAL3D::RENDERSTATE_FILL_MODE(back);
    }
    void BindStreamOutput()
    {
        GHAL3D::CStreamOutput* so = nullptr;
        ASSERT_EQ(GHAL3D::CStreamOutput::Create(1, 16, so), 1u);
        Api().streamOutput = SP().CreateStreamOutput(so);
        GHAL3D::CStreamOutput::Delete(so);
        ASSERT_NE(Api().streamOutput, 0u);
    }
    // A colour buffer of the API format in slot i.
    void ColorBuffer(unsigned int i, unsigned int format)
    {
        GHAL3D::CSurface2DState* state = nullptr;
        ASSERT_EQ(GHAL3D::CSurface2DState::Create(GHAL3D::SURFACE_FORMAT(format), 0u, 64u, 64u, 0u,
                                                  0u, 0u, 0u, 0u, 0u, 0u, 0u, nullptr, state),
                  1u);
        const unsigned int handle = SP().CreateSurfaceState(state);
        GHAL3D::CSurface2DState::Delete(state);
        ASSERT_NE(handle, 0u);
        Api().colorBuffers[i] = handle;
    }
    // A pixel shader writing colour to the render targets of the usage indices.
    unsigned int BindPixelShaderWriting(std::initializer_list<unsigned int> targets)
    {
        return BindPixelShader({}, {},
                               [&](GHAL3D::CPixelShader& s)
                               {
                                   unsigned int reg = 0;
                                   for (unsigned int t : targets)
                                   {
                                       s.DeclareOutput(reg++, GHAL3D::SHADER_USAGE_COLOR, t,
                                                       GHAL3D::SHADER_MASK_XYZW);
                                   }
                                   EXPECT_EQ(s.PostCompile(), 1u);
                               });
    }
    void PointSizeElement(bool supplied)
    {
        Api().vertexElementResultBytes[GHAL3D::GEN4_VERTEX_ELEMENT_SUPPLIES_POINT_SIZE] =
            supplied ? 1 : 0;
    }
    uint32_t* CC() const { return Ctx().Hardware.ColorCalculatorUnit.DW; }
    uint32_t& ClipperTests() const { return Ctx().Hardware.ClipperUnit.DW[5]; }
};
} // namespace gfxtest
