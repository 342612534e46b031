// GeneratedShaderProgram.cpp: the generated programs of the compile-time benchmark.
#include "support/shader/GeneratedShaderProgram.h"

#include <cstdint>

namespace gfxtest
{
namespace ir
{
// Every operand is derived from a step counter, so equal arguments always give the same program.
// The result has exactly `count` instructions once there is room for the four opening ones and the
// closing writes, so `count` must be at least 5 for a pixel program and 6 for a vertex program.
// `ifEvery` divides the counter and must not be 0.
Program GenerateShaderProgram(unsigned int count, bool pixel, unsigned int ifEvery)
{
    Program p;
    p.push_back(Mov(DR(0), In(0)));
    p.push_back(Mov(DR(1), In(1)));
    p.push_back(Mov(DR(2), C(0)));
    p.push_back(Mul(DR(3), In(0), C(1)));
    // The closing output writes: one for a pixel shader, two for a vertex shader.
    const unsigned int body = pixel ? count - 1 : count - 2;
    unsigned int i = 0;
    while (p.size() < body)
    {
        // The counter numbers steps, not instructions: an if/else step adds five instructions but
        // advances it by one. Step 1 gives a = 1, b = 0 and d = 4, a multiply of r1 by r0 into r4.
        // Over the six registers a and b always differ, and d is a + 3 modulo 6.
        ++i;
        const uint32_t a = i % 6;
        const uint32_t b = (i * 5 + 1) % 6;
        const uint32_t d = (i * 7 + 3) % 6;
        // The size test keeps a block from being cut off before its end. A step without room for
        // all five instructions falls through to the single-instruction cases below, which fill
        // the body to its exact length.
        if (i % ifEvery == 0 && p.size() + 5 <= body)
        {
            p.push_back(IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_GT, R(a).X(), R(b).Y()));
            p.push_back(Add(DR(d), R(a), C(i % 4)));
            p.push_back(Else());
            p.push_back(Mul(DR(d), R(b), C((i + 1) % 4)));
            p.push_back(EndIf());
            continue;
        }
        if (i % 50 == 0)
        {
            if (pixel)
            {
                p.push_back(Op(SHADER_OPCODE_SAMPLE, {DR(d)},
                               {R(a), Resource(0), Register(SHADER_REGISTER_FILE_SAMPLER, 0)}));
            }
            else
            {
                p.push_back(Op(SHADER_OPCODE_LD, {DR(d)}, {R(a), Resource(0)}));
            }
            continue;
        }
        switch (i % 8)
        {
        case 0:
            p.push_back(Op(SHADER_OPCODE_FMAD, {DR(d)}, {R(a), C(i % 4), R(b)}));
            break;
        case 1:
            p.push_back(Mul(DR(d), R(a), R(b).Swizzle(0x1B)));
            break;
        case 2:
            p.push_back(Add(DR(d), R(a), In(i % 2)));
            break;
        case 3:
            // The dot products and the reciprocal square root write one channel each, so the other
            // channels of the destination stay live from earlier steps.
            p.push_back(Op(SHADER_OPCODE_FDP4, {DR(d, 0x1)}, {R(a), C(i % 4)}));
            break;
        case 4:
            p.push_back(Op(SHADER_OPCODE_FMAX, {DR(d)}, {R(a), R(b).Neg()}));
            break;
        case 5:
            p.push_back(Op(SHADER_OPCODE_FRSQ, {DR(d, 0x2)}, {R(a).Abs().X()}));
            break;
        case 6:
            p.push_back(Op(SHADER_OPCODE_FDP3, {DR(d, 0x4)}, {R(a), R(b)}));
            break;
        default:
            p.push_back(Op(SHADER_OPCODE_FMIN, {DR(d)}, {R(a), ImmF(4.0f)}));
            break;
        }
    }
    p.push_back(Add(DOut(0), R(0), R(3)));
    if (!pixel)
    {
        p.push_back(Mov(DOut(1), R(4)));
    }
    return p;
}

SPixelDecls GeneratedPixelDecls()
{
    SPixelDecls decls;
    decls.Input(0, SHADER_USAGE_COLOR, SHADER_INTERPOLATION_MODE_SMOOTH)
        .Input(1, SHADER_USAGE_TEXTURE_COORDINATE, SHADER_INTERPOLATION_MODE_SMOOTH)
        .Output(0)
        .Resource(0, SHADER_RESOURCE_TYPE_TEXTURE_2D)
        .Sampler(0);
    return decls;
}

SVertexDecls GeneratedVertexDecls()
{
    SVertexDecls decls;
    decls.Input(0, SHADER_USAGE_POSITION)
        .Input(1, SHADER_USAGE_COLOR)
        .Output(0, SHADER_USAGE_POSITION)
        .Output(1, SHADER_USAGE_COLOR)
        .Resource(0, SHADER_RESOURCE_TYPE_BUFFER);
    return decls;
}
} // namespace ir
} // namespace gfxtest
