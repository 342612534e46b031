// CGen4ClearProcessorShaders.cpp: Initialize of the Gen4 clear processor and its eight
// built-in shaders, written in the shader IR and handed to the state processor.
//
// The clear geometry shader, and the 1D and 2D copy geometry shaders, loop over the layers
// from the first vertex's first-layer word (input 2) to its last-layer word (input 3, unsigned
// comparison) and emit the input rectangle once per layer with the layer as render-target
// array index; the copy shaders also put the layer, as a float, into the texture coordinate's
// layer channel (y for 1D, z for 2D). The cube copy geometry shader emits the rectangle once
// per face with the direction towards each corner of that face as texture coordinate. The
// clear pixel shader writes the constant vertex colour as raw bits; the 1D and 2D copy pixel
// shaders load the source texel at the integer pixel coordinate, the cube one samples the
// source cube in the interpolated direction.
#include "GHAL3D/CContext.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/gen4/state/clear/CClearShaderWriter.h"
#include "GHAL3D/gen4/state/clear/CGen4ClearProcessor.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "tSTD/Numeric.h"

namespace GHAL3D
{
namespace
{
using namespace ClearShaders;

constexpr GSHADER_INPUT_PRIMITIVE_TYPE kRectanglePrimitive = GSHADER_INPUT_PRIMITIVE_TYPE(6);
constexpr PRIMITIVE_TOPOLOGY_TYPE kRectangleList = PRIMITIVE_TOPOLOGY_TYPE(20);
// Temporaries the copy pixel shaders declare.
constexpr unsigned int kCopyPixelShaderTemporaries = 15;

// The loop over the layers of the clear and the 1D and 2D copy geometry shaders. Output 1
// carries the second input (usage `attribute`); with a layer channel (0 to 3) that channel of
// it receives the layer as a float and the other three the input.
RETVAL BuildLayerLoop(CGeometryShader* gs, SHADER_USAGE attribute, int layerChannel)
{
    gs->DeclareInputPrimitive(kRectanglePrimitive);
    gs->DeclareOutputTopology(kRectangleList);
    gs->DeclareMaxOutputVertexCount(CGen4ClearProcessor::kMaxOutputVertices);
    gs->DeclareInput(0, SHADER_USAGE_POSITION, SHADER_MASK_XYZW);
    gs->DeclareInput(1, attribute, SHADER_MASK_XYZW);
    gs->DeclareInput(2, SHADER_USAGE_NONE, SHADER_MASK_X);
    gs->DeclareInput(3, SHADER_USAGE_NONE, SHADER_MASK_X);
    gs->DeclareOutput(0, SHADER_USAGE_POSITION, 0, SHADER_MASK_XYZW);
    gs->DeclareOutput(1, attribute, 0, SHADER_MASK_XYZW);
    gs->DeclareOutput(2, SHADER_USAGE_RENDER_TARGET_ARRAY_INDEX, 0, SHADER_MASK_X);
    gs->DeclareTemporaryRegister(0);

    const uint32_t layerMask = layerChannel >= 0 ? 1u << layerChannel : 0u;
    const uint32_t attributeMask = SHADER_MASK_XYZW & ~layerMask;
    CClearShaderWriter w(gs);
    w.Move(TempOut(0), Input(2));
    w.Add(SHADER_OPCODE_LOOP);
    w.Move(Output(2), Temp(0));
    for (unsigned int vertex = 0; vertex < CPrivateClearProcessor::kRectangleVertexCount; ++vertex)
    {
        w.Move(Output(0), VertexInput(0, vertex));
        if (vertex == 0 && layerChannel >= 0)
        {
            w.Add(SHADER_OPCODE_ITOF, {Output(1, layerMask)}, {Temp(0, kReplicateX)});
        }
        w.Move(Output(1, attributeMask), VertexInput(1, vertex));
        w.Add(SHADER_OPCODE_EMIT);
    }
    w.Add(SHADER_OPCODE_CUT);
    w.Add(SHADER_OPCODE_IADD, {TempOut(0)}, {Temp(0), Immediate({1, 0, 0, 0})});
    w.Add(SHADER_OPCODE_IF_UCMP, {}, {Temp(0, kReplicateX), Input(3, kReplicateX)},
          SHADER_COMPARISON_GT);
    w.Add(SHADER_OPCODE_BREAK);
    w.Add(SHADER_OPCODE_ENDIF);
    w.Add(SHADER_OPCODE_ENDLOOP);
    w.Add(SHADER_OPCODE_END);
    return w.Result();
}

// The direction towards the corner of cube face `face` that vertex `vertex` of the rectangle
// covers (vertex 0 right-bottom, 1 left-bottom, 2 left-top). With s -1 at the left and +1 at the
// right edge and t -1 at the top and +1 at the bottom edge, the directions are half of +x (1, -t,
// -s), -x (-1, -t, s), +y (s, 1, t), -y (s, -1, -t), +z (s, -t, 1), -z (-s, -t, -1); interpolated
// over the rectangle they address, in every destination pixel of a face, the centre of the same
// texel of that face of the source.
void CubeDirection(unsigned int face, unsigned int vertex, float direction[3])
{
    const float s = vertex == 0 ? 1.0f : -1.0f;
    const float t = vertex == 2 ? -1.0f : 1.0f;
    const float table[CGen4ClearProcessor::kCubeFaces][3] = {
        {1.0f, -t, -s}, {-1.0f, -t, s}, {s, 1.0f, t},
        {s, -1.0f, -t}, {s, -t, 1.0f},  {-s, -t, -1.0f},
    };
    for (unsigned int c = 0; c < 3; ++c)
    {
        direction[c] = 0.5f * table[face][c];
    }
}
} // namespace

// ----- Initialize -----

RETVAL CGen4ClearProcessor::Initialize()
{
    RETVAL result = CPrivateClearProcessor::Initialize();
    if (Succeeded(result))
    {
        result = CreateClearGeometryShader();
    }
    if (Succeeded(result))
    {
        result = CreateDepthStencilCopyGeometryShader_1D2D(SURFACE_TYPE_1D);
    }
    if (Succeeded(result))
    {
        result = CreateDepthStencilCopyGeometryShader_1D2D(SURFACE_TYPE_2D);
    }
    if (Succeeded(result))
    {
        result = CreateDepthStencilCopyGeometryShader_Cube();
    }
    if (Succeeded(result))
    {
        result = CreateClearPixelShader();
    }
    if (Succeeded(result))
    {
        result = CreateDepthStencilCopyPixelShader(SURFACE_TYPE_1D);
    }
    if (Succeeded(result))
    {
        result = CreateDepthStencilCopyPixelShader(SURFACE_TYPE_2D);
    }
    if (Succeeded(result))
    {
        result = CreateDepthStencilCopyPixelShader(SURFACE_TYPE_CUBE);
    }
    return result;
}

void CGen4ClearProcessor::DeleteGeometryShaders()
{
    CPrivateStateProcessor* sp = StateProcessor();
    for (SHADER shader :
         {SHADER_CLEAR_GS, SHADER_COPY_GS_1D, SHADER_COPY_GS_2D, SHADER_COPY_GS_CUBE})
    {
        if (sp != nullptr)
        {
            sp->DeleteGeometryShader(m_Shaders[shader]);
        }
        m_Shaders[shader] = 0;
    }
}

void CGen4ClearProcessor::DeletePixelShaders()
{
    CPrivateStateProcessor* sp = StateProcessor();
    for (SHADER shader :
         {SHADER_CLEAR_PS, SHADER_COPY_PS_1D, SHADER_COPY_PS_2D, SHADER_COPY_PS_CUBE})
    {
        if (sp != nullptr)
        {
            sp->DeletePixelShader(m_Shaders[shader]);
        }
        m_Shaders[shader] = 0;
    }
}

// ----- the geometry shaders -----

RETVAL CGen4ClearProcessor::CreateClearGeometryShader()
{
    return BuildShader(
        StateProcessor(), &CPublicStateProcessor::CreateGeometryShader, m_Shaders[SHADER_CLEAR_GS],
        [](CGeometryShader* gs) { return BuildLayerLoop(gs, SHADER_USAGE_COLOR, -1); });
}

RETVAL CGen4ClearProcessor::CreateDepthStencilCopyGeometryShader_1D2D(SURFACE_TYPE t)
{
    const bool twoD = t == SURFACE_TYPE_2D;
    return BuildShader(StateProcessor(), &CPublicStateProcessor::CreateGeometryShader,
                       m_Shaders[twoD ? SHADER_COPY_GS_2D : SHADER_COPY_GS_1D],
                       [twoD](CGeometryShader* gs)
                       {
                           return BuildLayerLoop(gs, SHADER_USAGE_TEXTURE_COORDINATE,
                                                 twoD ? SHADER_CHANNEL_Z : SHADER_CHANNEL_Y);
                       });
}

RETVAL CGen4ClearProcessor::CreateDepthStencilCopyGeometryShader_Cube()
{
    return BuildShader(
        StateProcessor(), &CPublicStateProcessor::CreateGeometryShader,
        m_Shaders[SHADER_COPY_GS_CUBE],
        [](CGeometryShader* gs)
        {
            gs->DeclareInputPrimitive(kRectanglePrimitive);
            gs->DeclareOutputTopology(kRectangleList);
            gs->DeclareMaxOutputVertexCount(kCubeOutputVertices);
            gs->DeclareInput(0, SHADER_USAGE_POSITION, SHADER_MASK_XYZW);
            gs->DeclareInput(1, SHADER_USAGE_COLOR, SHADER_MASK_XYZW);
            gs->DeclareOutput(0, SHADER_USAGE_POSITION, 0, SHADER_MASK_XYZW);
            gs->DeclareOutput(1, SHADER_USAGE_TEXTURE_COORDINATE, 0, SHADER_MASK_XYZW);
            gs->DeclareOutput(2, SHADER_USAGE_RENDER_TARGET_ARRAY_INDEX, 0, SHADER_MASK_X);
            CClearShaderWriter w(gs);
            for (unsigned int face = 0; face < kCubeFaces; ++face)
            {
                w.Move(Output(2), Immediate({face}));
                for (unsigned int vertex = 0; vertex < kRectangleVertexCount; ++vertex)
                {
                    float d[3];
                    CubeDirection(face, vertex, d);
                    w.Move(Output(0), VertexInput(0, vertex));
                    w.Move(Output(1, SHADER_MASK_XYZ),
                           Immediate({tSTD::FloatBits(d[0]), tSTD::FloatBits(d[1]),
                                      tSTD::FloatBits(d[2]), tSTD::FloatBits(1.0f)}));
                    w.Move(Output(1, SHADER_MASK_W), VertexInput(1, vertex));
                    w.Add(SHADER_OPCODE_EMIT);
                }
                w.Add(SHADER_OPCODE_CUT);
            }
            w.Add(SHADER_OPCODE_END);
            return w.Result();
        });
}

// ----- the pixel shaders -----

RETVAL CGen4ClearProcessor::CreateClearPixelShader()
{
    return BuildShader(StateProcessor(), &CPublicStateProcessor::CreatePixelShader,
                       m_Shaders[SHADER_CLEAR_PS],
                       [](CPixelShader* ps)
                       {
                           ps->DeclareInput(1, SHADER_USAGE_COLOR, 0, SHADER_MASK_XYZW,
                                            SHADER_INTERPOLATION_MODE_CONSTANT);
                           ps->DeclareOutput(0, SHADER_USAGE_COLOR, 0, SHADER_MASK_XYZW);
                           CClearShaderWriter w(ps);
                           w.Move(Output(0), Input(1));
                           w.Add(SHADER_OPCODE_END);
                           return w.Result();
                       });
}

RETVAL CGen4ClearProcessor::CreateDepthStencilCopyPixelShader(SURFACE_TYPE t)
{
    const bool cube = t == SURFACE_TYPE_CUBE;
    const SHADER slot = t == SURFACE_TYPE_1D ? SHADER_COPY_PS_1D
                        : cube               ? SHADER_COPY_PS_CUBE
                                             : SHADER_COPY_PS_2D;
    const SHADER_RESOURCE_TYPE resourceType = t == SURFACE_TYPE_1D
                                                  ? SHADER_RESOURCE_TYPE_TEXTURE_1D_ARRAY
                                              : cube ? SHADER_RESOURCE_TYPE_TEXTURE_CUBE
                                                     : SHADER_RESOURCE_TYPE_TEXTURE_2D_ARRAY;
    return BuildShader(StateProcessor(), &CPublicStateProcessor::CreatePixelShader, m_Shaders[slot],
                       [cube, resourceType](CPixelShader* ps)
                       {
                           ps->DeclareInput(1, SHADER_USAGE_TEXTURE_COORDINATE, 0, SHADER_MASK_XYZW,
                                            SHADER_INTERPOLATION_MODE_SMOOTH);
                           ps->DeclareTemporaryRegisters(kCopyPixelShaderTemporaries);
                           ps->DeclareResource(0, resourceType, SHADER_RESOURCE_RETURN_TYPE_0);
                           ps->DeclareOutput(0, SHADER_USAGE_COLOR, 0, SHADER_MASK_XYZW);
                           if (cube)
                           {
                               ps->DeclareSampler(0);
                           }
                           CClearShaderWriter w(ps);
                           const SOperand texture = Resource(0);
                           if (cube)
                           {
                               w.Add(
                                   SHADER_OPCODE_SAMPLE, {Output(0)},
                                   {Input(1), texture, Register(SHADER_REGISTER_FILE_SAMPLER, 0)});
                           }
                           else
                           {
                               w.Add(SHADER_OPCODE_FTOI, {TempOut(0)}, {Input(1)});
                               w.Add(SHADER_OPCODE_LD, {Output(0)}, {Temp(0), texture});
                           }
                           w.Add(SHADER_OPCODE_END);
                           return w.Result();
                       });
}
} // namespace GHAL3D
