// CGen5_75ClearProcessorShaders.cpp: Initialize of the family-7 clear processor and its eight
// built-in pixel shaders for the copies through the separate stencil buffer.
//
// The separate stencil buffer is W-tiled: every 8 by 8 block of stencil pixels occupies 64
// consecutive bytes. The shaders read it as an 8-bit unsigned-integer 2D texture in which the
// 64 bytes of one block lie as 16 texels in each of 4 consecutive rows, the blocks side by side.
// For the destination pixel (x, y), with the block bx = x >> 3, by = y >> 3 and the pixel in it
// x' = x & 7, y' = y & 7, the stencil byte is the texel at
//   column 16 bx + (x' & 1) + 2 (y' & 1) + 4 ((x' >> 1) & 1) + 8 ((y' >> 1) & 1),
//   row    4 by + (x' >> 2) + 2 (y' >> 2),
// read at the mip level in the texture coordinate's w. The depth-and-stencil shaders also load
// the depth texel at the pixel and its layer (z for 2D, y for 1D) from the depth buffer viewed
// as a texture; for 1D resources the address is computed with y = 0.
//
// Outputs: packed depth and stencil, (s << 24) | (d & 0xFFFFFF) in channel x; unpacked, the depth
// word in x and the stencil in y; the stencil shaders write the byte into w (packed: the stencil
// byte of four 8-bit channels) or y (unpacked: the stencil word).
#include "GHAL3D/CContext.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/gen4/state/clear/CClearShaderWriter.h"
#include "GHAL3D/gen4/state/clear/CGen5_75ClearProcessor.h"
#include "GHAL3D/shader/CPixelShader.h"

namespace GHAL3D
{
namespace
{
using namespace ClearShaders;

// Temporaries every separate-stencil shader declares (r0 to r14).
constexpr unsigned int kStencilShaderTemporaries = 15;
constexpr uint32_t kXYXY = Swizzle(0, 1, 0, 1);
constexpr uint32_t kZWZW = Swizzle(2, 3, 2, 3);
constexpr uint32_t kYYYY = Swizzle(1, 1, 1, 1);
constexpr uint32_t kLowDepthBits = 0xFFFFFF;
constexpr uint32_t kStencilShift = 24;

// Registers of the shaders.
enum : uint32_t
{
    kCoordinate = 1,  // in1: pixel position, layer, mip level
    kDepth = 0,       // r0: the depth texel
    kBlock = 2,       // r2: bx, by
    kShifts = 3,      // r3
    kBlockOrigin = 4, // r4: 16 bx, 4 by, 8 bx, 8 by
    kInBlock = 5,     // r5: x', y'
    kRowPart = 6,     // r6: 0, (x' >> 2) + 2 (y' >> 2)
    kLowBits = 7,     // r7: x' & 3, y' & 3
    kColumnPart = 8,  // r8: the column within the block's 16 texels, 0
    kOddBits = 9,     // r9
    kTexel = 10,      // r10: the stencil texel and its mip level
    kPixel = 12,      // r12: the integer pixel coordinate
    kStencil = 13,    // r13: the stencil byte
};

struct SMember
{
    bool depth;  // depth and stencil, or stencil only
    bool oneD;   // for 1D resources
    bool packed; // 32-bit texels, or 64-bit ones
};

// Zero into channel y of the pixel coordinate: the address of a 1D resource's stencil byte is
// computed in row 0.
void ZeroY(CClearShaderWriter& w)
{
    w.Move(TempOut(kPixel, SHADER_MASK_Y), Immediate({0}));
}

// The address of the pixel's stencil byte in the W-tiled view, into r10.xy, and the byte into
// r13.x.
void LoadStencil(CClearShaderWriter& w, uint32_t stencilResource)
{
    w.Add(SHADER_OPCODE_USHR, {TempOut(kBlock, SHADER_MASK_XY)}, {Temp(kPixel), Immediate({3})});
    w.Move(TempOut(kShifts), Immediate({4, 2, 3, 3}));
    w.Add(SHADER_OPCODE_SHL, {TempOut(kBlockOrigin)}, {Temp(kBlock, kXYXY), Temp(kShifts)});
    w.Add(SHADER_OPCODE_IADD, {TempOut(kInBlock, SHADER_MASK_XY)},
          {Temp(kPixel), Negated(Temp(kBlockOrigin, kZWZW))});
    w.Add(SHADER_OPCODE_USHR, {TempOut(kRowPart, SHADER_MASK_XY)},
          {Temp(kInBlock), Immediate({2})});
    w.Add(SHADER_OPCODE_SHL, {TempOut(kRowPart, SHADER_MASK_Y)}, {Temp(kRowPart), Immediate({1})});
    w.Add(SHADER_OPCODE_IADD, {TempOut(kRowPart, SHADER_MASK_Y)},
          {Temp(kRowPart, kReplicateX), Temp(kRowPart, kYYYY)});
    w.Move(TempOut(kRowPart, SHADER_MASK_X), Immediate({0}));
    w.Add(SHADER_OPCODE_AND, {TempOut(kLowBits, SHADER_MASK_XY)}, {Temp(kInBlock), Immediate({3})});
    w.Add(SHADER_OPCODE_USHR, {TempOut(kColumnPart, SHADER_MASK_XY)},
          {Temp(kLowBits), Immediate({1})});
    w.Add(SHADER_OPCODE_SHL, {TempOut(kColumnPart, SHADER_MASK_XY)},
          {Temp(kColumnPart), Immediate({2, 3, 0, 0})});
    w.Add(SHADER_OPCODE_IADD, {TempOut(kColumnPart, SHADER_MASK_X)},
          {Temp(kColumnPart, kReplicateX), Temp(kColumnPart, kYYYY)});
    w.Add(SHADER_OPCODE_AND, {TempOut(kOddBits, SHADER_MASK_XY)}, {Temp(kLowBits), Immediate({1})});
    w.Add(SHADER_OPCODE_SHL, {TempOut(kOddBits, SHADER_MASK_Y)}, {Temp(kOddBits), Immediate({1})});
    w.Add(SHADER_OPCODE_IADD, {TempOut(kOddBits, SHADER_MASK_X)},
          {Temp(kOddBits, kReplicateX), Temp(kOddBits, kYYYY)});
    w.Add(SHADER_OPCODE_IADD, {TempOut(kColumnPart, SHADER_MASK_X)},
          {Temp(kColumnPart, kReplicateX), Temp(kOddBits, kReplicateX)});
    w.Move(TempOut(kColumnPart, SHADER_MASK_Y), Immediate({0}));
    w.Add(SHADER_OPCODE_IADD, {TempOut(kTexel, SHADER_MASK_XY)},
          {Temp(kBlockOrigin), Temp(kRowPart)});
    w.Add(SHADER_OPCODE_IADD, {TempOut(kTexel, SHADER_MASK_XY)}, {Temp(kTexel), Temp(kColumnPart)});
    w.Move(TempOut(kTexel, SHADER_MASK_Z), Immediate({0}));
    w.Add(SHADER_OPCODE_FTOI, {TempOut(kTexel, SHADER_MASK_W)}, {Input(kCoordinate)});
    w.Add(SHADER_OPCODE_LD, {TempOut(kStencil, SHADER_MASK_X)},
          {Temp(kTexel), Resource(stencilResource)});
}

// The declarations and instructions of one member.
RETVAL WriteStencilShader(CPixelShader* ps, const SMember& m)
{
    ps->DeclareInput(kCoordinate, SHADER_USAGE_TEXTURE_COORDINATE, 0, SHADER_MASK_XYZW,
                     SHADER_INTERPOLATION_MODE_SMOOTH);
    ps->DeclareTemporaryRegisters(kStencilShaderTemporaries);
    if (m.depth)
    {
        ps->DeclareResource(0,
                            m.oneD ? SHADER_RESOURCE_TYPE_TEXTURE_1D_ARRAY
                                   : SHADER_RESOURCE_TYPE_TEXTURE_2D_ARRAY,
                            SHADER_RESOURCE_RETURN_TYPE_0);
        ps->DeclareResource(1, SHADER_RESOURCE_TYPE_TEXTURE_2D, SHADER_RESOURCE_RETURN_TYPE_0);
    }
    else
    {
        ps->DeclareResource(0, SHADER_RESOURCE_TYPE_TEXTURE_2D, SHADER_RESOURCE_RETURN_TYPE_0);
    }
    const SHADER_MASK outputMask = !m.packed ? SHADER_MASK_XY
                                   : m.depth ? SHADER_MASK_X
                                             : SHADER_MASK_XYZW;
    ps->DeclareOutput(0, SHADER_USAGE_COLOR, 0, outputMask);

    CClearShaderWriter w(ps);
    w.Add(SHADER_OPCODE_FTOI, {TempOut(kPixel)}, {Input(kCoordinate)});
    if (m.depth)
    {
        // The depth texel at the pixel and its layer.
        w.Add(SHADER_OPCODE_LD, {TempOut(kDepth, SHADER_MASK_X)}, {Temp(kPixel), Resource(0)});
    }
    if (m.oneD)
    {
        ZeroY(w);
    }
    if (m.depth && m.packed)
    {
        w.Add(SHADER_OPCODE_AND, {TempOut(kDepth, SHADER_MASK_X)},
              {Temp(kDepth), Immediate({kLowDepthBits})});
    }
    LoadStencil(w, m.depth ? 1 : 0);
    if (m.depth && m.packed)
    {
        w.Add(SHADER_OPCODE_SHL, {TempOut(kStencil, SHADER_MASK_X)},
              {Temp(kStencil, kReplicateX), Immediate({kStencilShift})});
        w.Add(SHADER_OPCODE_OR, {Output(0, SHADER_MASK_X)},
              {Temp(kDepth, kReplicateX), Temp(kStencil, kReplicateX)});
    }
    else if (m.depth)
    {
        w.Move(Output(0, SHADER_MASK_X), Temp(kDepth, kReplicateX));
        w.Move(Output(0, SHADER_MASK_Y), Temp(kStencil, kReplicateX));
    }
    else
    {
        w.Move(Output(0, m.packed ? SHADER_MASK_W : SHADER_MASK_Y), Temp(kStencil, kReplicateX));
    }
    w.Add(SHADER_OPCODE_END);
    return w.Result();
}

// The handle slot of a member.
CGen5_75ClearProcessor::STENCIL_SHADER Slot(const SMember& m)
{
    const unsigned int slot = (m.depth ? 0u : 4u) + (m.oneD ? 0u : 2u) + (m.packed ? 0u : 1u);
    return static_cast<CGen5_75ClearProcessor::STENCIL_SHADER>(slot);
}
} // namespace

// ----- Initialize -----

RETVAL CGen5_75ClearProcessor::Initialize()
{
    RETVAL result = CGen4ClearProcessor::Initialize();
    for (const bool packed : {true, false})
    {
        for (const SURFACE_TYPE type : {SURFACE_TYPE_1D, SURFACE_TYPE_2D})
        {
            if (Succeeded(result))
            {
                result = CreateDepthSeparateStencilPixelShaders(type, packed);
            }
        }
    }
    for (const bool packed : {true, false})
    {
        for (const SURFACE_TYPE type : {SURFACE_TYPE_1D, SURFACE_TYPE_2D})
        {
            if (Succeeded(result))
            {
                result = CreateSeparateStencilPixelShaders(type, packed);
            }
        }
    }
    return result;
}

// ----- the builders -----

namespace
{
RETVAL BuildStencilShader(CPublicStateProcessor* sp, const SMember& member, unsigned int& slot)
{
    unsigned int handle = 0;
    const RETVAL result =
        BuildShader(sp, &CPublicStateProcessor::CreatePixelShader, handle,
                    [&member](CPixelShader* ps) { return WriteStencilShader(ps, member); });
    // A refused handle is not kept: the slot holds only shaders the state processor made.
    if (Succeeded(result))
    {
        slot = handle;
    }
    return result;
}
} // namespace

RETVAL CGen5_75ClearProcessor::CreateDepthSeparateStencilPixelShaders(SURFACE_TYPE type,
                                                                      bool packed)
{
    const SMember member{true, type == SURFACE_TYPE_1D, packed};
    return BuildStencilShader(StateProcessor(), member, m_StencilShaders[Slot(member)]);
}

RETVAL CGen5_75ClearProcessor::CreateSeparateStencilPixelShaders(SURFACE_TYPE type, bool packed)
{
    const SMember member{false, type == SURFACE_TYPE_1D, packed};
    return BuildStencilShader(StateProcessor(), member, m_StencilShaders[Slot(member)]);
}
} // namespace GHAL3D
