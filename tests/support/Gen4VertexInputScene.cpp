// Gen4VertexInputScene.cpp: the scene's shaders, records and decoded element states.
#include "support/Gen4VertexInputScene.h"

namespace gfxtest
{
using namespace GHAL3D;

// Lets GoogleTest print readable fields when a comparison of element states fails. The four
// controls run together as digits: source, source, zero, one appears as "controls 1123". Decoded
// controls are 3 bits wide, so each takes exactly one digit.
std::ostream& operator<<(std::ostream& out, const SElementState& e)
{
    return out << "{offset " << e.offset << ", format " << e.format << ", valid " << e.valid
               << ", buffer " << e.buffer << ", destination " << e.destination << ", controls "
               << e.c0 << e.c1 << e.c2 << e.c3 << "}";
}

namespace
{
// A template so that vertex and geometry shaders share it. An empty list declares nothing, which
// is the default for geometry shaders.
template <class Stage>
void Declare(Stage& shader, std::initializer_list<Gen4VertexInputScene::SInput> inputs)
{
    for (const Gen4VertexInputScene::SInput& in : inputs)
    {
        shader.DeclareInput(in.reg, static_cast<SHADER_USAGE>(in.usage),
                            static_cast<SHADER_MASK>(in.mask));
    }
}
} // namespace

Gen4VertexInputScene::Gen4VertexInputScene(unsigned int family, unsigned int driverModel)
    : h(family, driverModel)
{
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and a
    // constructor cannot use it. sp() and ctx() depend on the context made here.
    EXPECT_EQ(h.Create(), RETVAL_SUCCESS);
}

void Gen4VertexInputScene::Record(unsigned int i, uint32_t usage, uint32_t format, uint32_t buffer,
                                  uint32_t offset, bool enable)
{
    // The record's second field is fixed at 0, so tests tell records apart by the other fields.
    sp().SetVertexElement(i, SVertexElement{static_cast<SHADER_USAGE>(usage), 0,
                                            static_cast<SURFACE_FORMAT>(format), buffer, offset,
                                            enable});
}

void Gen4VertexInputScene::BindVertexShader(std::initializer_list<SInput> inputs)
{
    CVertexShader* shader = nullptr;
    ASSERT_EQ(CVertexShader::Create(SHADER_VERSION_1, shader), RETVAL_SUCCESS);
    // The inputs are declared before the shader is handed to the state processor.
    Declare(*shader, inputs);
    const unsigned int handle = sp().CreateVertexShader(shader);
    // The local shader is given up before the handle is checked, since a failing ASSERT would
    // return early and skip it. The handle is what gets bound.
    CVertexShader::Delete(shader);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(sp().SetVertexShader(handle));
}

void Gen4VertexInputScene::BindGeometryShader(uint32_t outputTopology,
                                              std::initializer_list<SInput> inputs,
                                              bool readsPrimitiveId)
{
    CGeometryShader* shader = nullptr;
    ASSERT_EQ(CGeometryShader::Create(SHADER_VERSION_1, shader), RETVAL_SUCCESS);
    Declare(*shader, inputs);
    // Set for every geometry shader, even one without inputs.
    shader->DeclareOutputTopology(static_cast<PRIMITIVE_TOPOLOGY_TYPE>(outputTopology));
    if (readsPrimitiveId)
    {
        shader->DeclarePrimitiveID();
    }
    const unsigned int handle = sp().CreateGeometryShader(shader);
    CGeometryShader::Delete(shader);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(sp().SetGeometryShader(handle));
}

void Gen4VertexInputScene::BindPixelShader(bool readsPrimitiveId)
{
    CPixelShader* shader = nullptr;
    ASSERT_EQ(CPixelShader::Create(SHADER_VERSION_1, shader), RETVAL_SUCCESS);
    shader->DeclareInput(0, SHADER_USAGE_COLOR, SHADER_MASK_XYZW);
    if (readsPrimitiveId)
    {
        // The pixel shader reads the primitive ID as an ordinary input in register 1, next to the
        // colour in register 0, whereas the geometry shader has a declaration call of its own.
        shader->DeclareInput(1, SHADER_USAGE_PRIMITIVE_ID, SHADER_MASK_X);
    }
    const unsigned int handle = sp().CreatePixelShader(shader);
    CPixelShader::Delete(shader);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(sp().SetPixelShader(handle));
}

void Gen4VertexInputScene::BindStreamOutput()
{
    CStreamOutput* streamOutput = nullptr;
    // Made for one declaration with a stride of 16; no declaration is filled in.
    ASSERT_EQ(CStreamOutput::Create(1, 16, streamOutput), RETVAL_SUCCESS);
    const unsigned int handle = sp().CreateStreamOutput(streamOutput);
    CStreamOutput::Delete(streamOutput);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(sp().SetStreamOutput(handle));
}

SElementState Gen4VertexInputScene::Element(unsigned int k) const
{
    // Reads the current block, not the last-sent one. A first dword of 0x0C000010 decodes to
    // offset 16, format 0, valid 1, buffer 1.
    return SElementState::Decode(ctx().Hardware.VertexElements.Element[k].DW);
}

void Gen4VertexInputScene::ClearDirectStateFlags()
{
    // Both flag groups are zeroed, so call this after the setup and before the derivation under
    // test.
    ctx().SetDirectStateDirtyFlags(0, 0);
    ctx().SetDirectStateDirtyFlags(1, 0);
}

bool Gen4VertexInputScene::VertexElementsDirty() const
{
    return ctx().IsDirectStateDirty(DIRECT_STATE_DIRTY_VERTEX_ELEMENTS);
}
} // namespace gfxtest
