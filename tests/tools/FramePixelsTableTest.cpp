// FramePixelsTableTest.cpp: a table of frames of the host's kind (tools/frame/HostFrame.h)
// drawn by the stand-in GPU through the front end, each compared pixel by pixel with its own
// reference made in the test: two overlapping triangles with the depth test (less) on and off,
// a triangle blended (source alpha, one minus source alpha) over the cleared background, a
// triangle drawn with the green channel's write mask off, and triangles reaching past the
// drawable's right edge and past the near plane, which the clipper kernel cuts; then more
// depth functions (less or equal, greater, not equal with the depth writes off), the alpha
// test, blending with other factors (the constant colour's among them) and equations, and
// logic ops on triangles of one colour each. The pixel paths have pictures of their own: draw
// pixels of every colour format and of the component and packed types, with unpack rows,
// swapped bytes, zooms of each sign and the stand-in pixel library's transfer tables; of the
// depth, stencil and depth-stencil formats; under the scissor and blending; into a framebuffer
// object; and bitmaps.
//
// The reference is a plain pipeline of its own (support/ReferenceRaster.h rasterises): the
// clear honours the colour write mask, each triangle is cut at the near plane (z = -w) in
// clip space, its covered pixels take the alpha test, the depth test (and write), blending or
// the logic op (on the stored 8-bit channels) and the write mask as the row sets them, by the
// GL tables. Before the frame the whole back buffer, padding included, is filled with a
// pattern, so a channel the write mask keeps has a known value and a byte outside the drawable
// must still hold it afterwards.
//
// The window is the fixture's 8-8-8-8 format with depth; the kernels are compiled by the
// layer's own compilers. A channel must hold a value that some colour within 1 in 255 of the
// reference's rounds to (nearest); a pixel the reference leaves alone holds the cleared (or
// kept) value exactly. Every frame's picture and its reference are written under the build
// folder's "rendered" folder as <row>-<road>.png and <row>-<road>-reference.png.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_accum.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_clear.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebufferobject.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_readpixels.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderKernelProgram.h"
#include "Platform/GPU/StandInGPU.h"
#include "Platform/Host/HostTexture.h"
#include "Platform/Host/PixelLibrary.h"
#include "Platform/Kernel/KernelControl.h"
#include "support/DrawContextFixture.h"
#include "support/HostFrameFixture.h"
#include "support/ReferenceRaster.h"
#include "support/RenderedPng.h"
#include "tools/frame/HostFrame.h"

namespace
{
using gfxframe::FrameVertex;

constexpr uint32_t kWindowSurface = 1;
constexpr uint16_t kGLZero = 0;
constexpr uint16_t kGLOne = 1;
constexpr uint16_t kGLSrcColor = 0x300;
constexpr uint16_t kGLOneMinusSrcColor = 0x301;
constexpr uint16_t kGLSrcAlpha = 0x302;
constexpr uint16_t kGLOneMinusSrcAlpha = 0x303;
constexpr uint16_t kGLDstAlpha = 0x304;
constexpr uint16_t kGLOneMinusDstAlpha = 0x305;
constexpr uint16_t kGLDstColor = 0x306;
constexpr uint16_t kGLOneMinusDstColor = 0x307;
constexpr uint16_t kGLConstantColor = 0x8001;
constexpr uint16_t kGLOneMinusConstantColor = 0x8002;
constexpr uint16_t kGLConstantAlpha = 0x8003;
constexpr uint16_t kGLOneMinusConstantAlpha = 0x8004;
constexpr uint16_t kGLFuncAdd = 0x8006;
constexpr uint16_t kGLMin = 0x8007;
constexpr uint16_t kGLMax = 0x8008;
constexpr uint16_t kGLFuncSubtract = 0x800A;
constexpr uint16_t kGLFuncReverseSubtract = 0x800B;
constexpr uint16_t kGLNever = 0x200;
constexpr uint16_t kGLLess = 0x201;
constexpr uint16_t kGLEqual = 0x202;
constexpr uint16_t kGLLequal = 0x203;
constexpr uint16_t kGLGreater = 0x204;
constexpr uint16_t kGLNotequal = 0x205;
constexpr uint16_t kGLGequal = 0x206;
constexpr uint16_t kGLXor = 0x1506;
constexpr uint16_t kGLOrInverted = 0x150D;
constexpr uint16_t kGLAndReverse = 0x1502;
// The back buffer's bytes before the frame (B8G8R8A8 in memory): red 0x55, green 0x99, blue
// 0x11, alpha 0xEE.
constexpr uint8_t kPattern[4] = {0x11, 0x99, 0x55, 0xEE};

// A channel in 8 bits, rounded to nearest.
int Stored(double v)
{
    const double c = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    return static_cast<int>(c * 255 + 0.5);
}

FrameVertex Vertex(float x, float y, float z, const float (&rgba)[4], float w = 1.0f)
{
    FrameVertex v = {{x, y, z, w}, {rgba[0], rgba[1], rgba[2], rgba[3]}};
    return v;
}

// Whether `a` compares with `b` by the GL comparison `function` (as a fragment's depth with
// the stored one, or its alpha with the reference).
bool Compares(uint16_t function, double a, double b)
{
    switch (function)
    {
    case kGLNever:
        return false;
    case kGLLess:
        return a < b;
    case kGLEqual:
        return a == b;
    case kGLLequal:
        return a <= b;
    case kGLGreater:
        return a > b;
    case kGLNotequal:
        return a != b;
    case kGLGequal:
        return a >= b;
    default: // GL_ALWAYS
        return true;
    }
}

// Channel k's blend factor by the GL table: source s, destination d, constant c (alpha at 3).
double BlendFactor(uint16_t factor, int k, const float* src, const float* dst, const float* c)
{
    switch (factor)
    {
    case kGLZero:
        return 0.0;
    case kGLOne:
        return 1.0;
    case kGLSrcColor:
        return src[k];
    case kGLOneMinusSrcColor:
        return 1.0 - src[k];
    case kGLSrcAlpha:
        return src[3];
    case kGLOneMinusSrcAlpha:
        return 1.0 - src[3];
    case kGLDstAlpha:
        return dst[3];
    case kGLOneMinusDstAlpha:
        return 1.0 - dst[3];
    case kGLDstColor:
        return dst[k];
    case kGLOneMinusDstColor:
        return 1.0 - dst[k];
    case kGLConstantColor:
        return c[k];
    case kGLOneMinusConstantColor:
        return 1.0 - c[k];
    case kGLConstantAlpha:
        return c[3];
    case kGLOneMinusConstantAlpha:
        return 1.0 - c[3];
    default:
        ADD_FAILURE() << "blend factor 0x" << std::hex << factor << " not in the reference";
        return 0.0;
    }
}

// The GL blend equation of source s and destination d with their factors, clamped to [0, 1].
double Blend(uint16_t equation, double s, double sf, double d, double df)
{
    double v;
    switch (equation)
    {
    case kGLFuncSubtract:
        v = s * sf - d * df;
        break;
    case kGLFuncReverseSubtract:
        v = d * df - s * sf;
        break;
    case kGLMin: // the factors do not apply
        v = s < d ? s : d;
        break;
    case kGLMax:
        v = s > d ? s : d;
        break;
    case kGLFuncAdd:
    default:
        v = s * sf + d * df;
        break;
    }
    return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
}

// The GL logic op (GL_CLEAR 0x1500 to GL_SET 0x150F) of source s and destination d: the
// four low bits are the result for (s, d) = (1, 1), (1, 0), (0, 1), (0, 0) from bit 3 down,
// bit by bit.
uint32_t LogicOp(uint16_t op, uint32_t s, uint32_t d)
{
    static const uint8_t kTruth[16] = {0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE,
                                       0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF};
    const uint32_t t = kTruth[op & 0xF];
    uint32_t out = 0;
    for (int b = 0; b < 8; ++b)
    {
        const uint32_t sb = s >> b & 1, db = d >> b & 1;
        const uint32_t row = sb ? (db ? 3 : 2) : (db ? 1 : 0);
        out |= (t >> row & 1) << b;
    }
    return out;
}

// One row of the table: the host state the frame draws with and its triangles, in order.
struct FrameRow
{
    const char* name;
    std::function<void(GLDHostStateRec&)> state;
    std::vector<std::vector<FrameVertex>> triangles;
    uint32_t minimumDrawn;   // pixels the reference must draw at least
    uint32_t minimumOverlap; // pixels covered by more than one triangle, at least
};

// Two overlapping triangles, the first nearer (window depth 0.25) than the second (0.75).
const std::vector<FrameVertex> kNearer = {Vertex(-0.9f, -0.8f, -0.5f, {1.0f, 0.0f, 0.0f, 1.0f}),
                                          Vertex(0.4f, -0.8f, -0.5f, {1.0f, 1.0f, 0.0f, 1.0f}),
                                          Vertex(-0.3f, 0.7f, -0.5f, {1.0f, 0.0f, 1.0f, 1.0f})};
const std::vector<FrameVertex> kFarther = {Vertex(-0.4f, -0.6f, 0.5f, {0.0f, 0.0f, 1.0f, 1.0f}),
                                           Vertex(0.9f, -0.5f, 0.5f, {0.0f, 1.0f, 1.0f, 1.0f}),
                                           Vertex(0.3f, 0.9f, 0.5f, {0.0f, 1.0f, 0.0f, 1.0f})};
// A triangle whose corners have different colours and alphas.
const std::vector<FrameVertex> kTranslucent = {
    Vertex(-0.75f, -0.75f, 0.0f, {1.0f, 0.0f, 0.0f, 0.25f}),
    Vertex(0.75f, -0.5f, 0.0f, {0.0f, 1.0f, 0.0f, 0.5f}),
    Vertex(0.0f, 0.8f, 0.0f, {0.0f, 0.0f, 1.0f, 0.875f})};
// The nearer triangle again in other colours, at the same depth.
const std::vector<FrameVertex> kNearerAgain = {
    Vertex(-0.9f, -0.8f, -0.5f, {0.0f, 0.5f, 1.0f, 1.0f}),
    Vertex(0.4f, -0.8f, -0.5f, {0.5f, 1.0f, 0.0f, 1.0f}),
    Vertex(-0.3f, 0.7f, -0.5f, {1.0f, 0.5f, 0.5f, 1.0f})};
// Two overlapping triangles of the same depth, each of one alpha (a quarter, three
// quarters) and of changing colours.
const std::vector<FrameVertex> kQuarterAlpha = {
    Vertex(-0.9f, -0.9f, 0.0f, {1.0f, 0.0f, 0.0f, 0.25f}),
    Vertex(0.5f, -0.7f, 0.0f, {0.0f, 1.0f, 0.0f, 0.25f}),
    Vertex(-0.4f, 0.8f, 0.0f, {0.0f, 0.0f, 1.0f, 0.25f})};
const std::vector<FrameVertex> kThreeQuartersAlpha = {
    Vertex(-0.5f, -0.6f, 0.0f, {0.0f, 1.0f, 1.0f, 0.75f}),
    Vertex(0.9f, -0.4f, 0.0f, {1.0f, 0.0f, 1.0f, 0.75f}),
    Vertex(0.2f, 0.9f, 0.0f, {1.0f, 1.0f, 0.0f, 0.75f})};
// Two overlapping triangles of one colour each, whose channels are whole steps of 1/255, for
// the logic ops: the first over the clear colour, the second over the first and the clear.
const std::vector<FrameVertex> kFlatFirst = {
    Vertex(-0.9f, -0.8f, 0.0f, {0x33 / 255.0f, 0xCC / 255.0f, 0x0F / 255.0f, 0xF0 / 255.0f}),
    Vertex(0.4f, -0.8f, 0.0f, {0x33 / 255.0f, 0xCC / 255.0f, 0x0F / 255.0f, 0xF0 / 255.0f}),
    Vertex(-0.3f, 0.7f, 0.0f, {0x33 / 255.0f, 0xCC / 255.0f, 0x0F / 255.0f, 0xF0 / 255.0f})};
const std::vector<FrameVertex> kFlatSecond = {
    Vertex(-0.4f, -0.6f, 0.0f, {0xA5 / 255.0f, 0x5A / 255.0f, 0xFF / 255.0f, 0x81 / 255.0f}),
    Vertex(0.9f, -0.5f, 0.0f, {0xA5 / 255.0f, 0x5A / 255.0f, 0xFF / 255.0f, 0x81 / 255.0f}),
    Vertex(0.3f, 0.9f, 0.0f, {0xA5 / 255.0f, 0x5A / 255.0f, 0xFF / 255.0f, 0x81 / 255.0f})};
// A triangle whose right corner lies far past the drawable's right edge and past the guard
// band (x = 400 w, the guard band ending near 275 w): only the clipper kernel keeps what lies
// inside, a quadrilateral from x = -0.6 to the right edge.
const std::vector<FrameVertex> kPastTheRightEdge = {
    Vertex(-0.6f, -0.7f, 0.0f, {1.0f, 0.0f, 0.0f, 1.0f}),
    Vertex(400.0f, 0.1f, 0.0f, {0.0f, 1.0f, 0.0f, 0.0f}),
    Vertex(-0.4f, 0.8f, 0.0f, {0.0f, 0.0f, 1.0f, 0.5f})};
// A triangle whose top corner lies behind the near plane (z = -2.5 w with w = 1.5): the
// clipper kernel cuts it where z = -w, a quadrilateral whose colours it interpolates there.
const std::vector<FrameVertex> kPastTheNearPlane = {
    Vertex(-0.8f, -0.8f, 0.2f, {1.0f, 0.0f, 0.0f, 1.0f}),
    Vertex(0.8f, -0.7f, 0.6f, {0.0f, 1.0f, 0.0f, 1.0f}),
    Vertex(0.1f, 1.2f, -2.5f, {0.0f, 0.0f, 1.0f, 1.0f}, 1.5f)};

std::vector<FrameRow> Rows()
{
    auto depthTest = [](bool on)
    {
        return [on](GLDHostStateRec& s)
        {
            s.depthTestEnable = on ? 1 : 0;
            s.depthFunction = kGLLess;
        };
    };
    return {
        // With the depth test (less) the first, nearer triangle keeps the overlap; without it
        // the second, drawn later, covers it. The clear sets the depth buffer to 1.
        {"depth-less-on", depthTest(true), {kNearer, kFarther}, 900, 150},
        {"depth-less-off", depthTest(false), {kNearer, kFarther}, 900, 150},
        // result = source x a + destination x (1 - a), for colour and alpha alike, over the
        // cleared background.
        {"blend-source-alpha",
         [](GLDHostStateRec& s)
         {
             s.blendEnable = 1;
             s.blendSourceRGB = s.blendSourceAlpha = kGLSrcAlpha;
             s.blendDestinationRGB = s.blendDestinationAlpha = kGLOneMinusSrcAlpha;
         },
         {kTranslucent},
         500,
         0},
        // Green keeps the pattern through the clear and the triangle alike.
        {"write-mask-green",
         [](GLDHostStateRec& s) { s.colorWriteMask[1] = 0; },
         {kTranslucent},
         500,
         0},
        // Less or equal: the nearer triangle drawn again at its own depth replaces itself, the
        // farther one stays behind it.
        {"depth-lequal",
         [](GLDHostStateRec& s)
         {
             s.depthTestEnable = 1;
             s.depthFunction = kGLLequal;
         },
         {kNearer, kNearerAgain, kFarther},
         900,
         600},
        // Greater after the clear to 1: nothing passes. Not equal with the depth writes off:
        // every triangle passes against the cleared 1, and the later ones cover the earlier.
        {"depth-greater",
         [](GLDHostStateRec& s)
         {
             s.depthTestEnable = 1;
             s.depthFunction = kGLGreater;
         },
         {kNearer, kFarther},
         900,
         150},
        {"depth-notequal-writes-off",
         [](GLDHostStateRec& s)
         {
             s.depthTestEnable = 1;
             s.depthFunction = kGLNotequal;
             s.depthWriteMask = 0;
         },
         {kFarther, kNearer},
         900,
         150},
        // The alpha test keeps the three-quarter triangle (greater than a half) and drops the
        // quarter one; with less or equal the other way round.
        {"alpha-test-greater",
         [](GLDHostStateRec& s)
         {
             s.alphaTestEnable = 1;
             s.alphaFunction = kGLGreater;
             s.alphaReference = 0.5f;
         },
         {kQuarterAlpha, kThreeQuartersAlpha},
         900,
         150},
        {"alpha-test-lequal",
         [](GLDHostStateRec& s)
         {
             s.alphaTestEnable = 1;
             s.alphaFunction = kGLLequal;
             s.alphaReference = 0.5f;
         },
         {kThreeQuartersAlpha, kQuarterAlpha},
         900,
         150},
        // Blending with other factors and equations: the sum of source and destination colours
        // (saturating), the destination less the source, and the constant colour's factors
        // with the destination colour's, alpha by factors of its own.
        {"blend-one-one-add",
         [](GLDHostStateRec& s)
         {
             s.blendEnable = 1;
             s.blendSourceRGB = s.blendSourceAlpha = kGLOne;
             s.blendDestinationRGB = s.blendDestinationAlpha = kGLOne;
         },
         {kQuarterAlpha, kThreeQuartersAlpha},
         900,
         150},
        {"blend-reverse-subtract",
         [](GLDHostStateRec& s)
         {
             s.blendEnable = 1;
             s.blendSourceRGB = s.blendSourceAlpha = kGLSrcAlpha;
             s.blendDestinationRGB = s.blendDestinationAlpha = kGLOne;
             s.blendEquationRGB = s.blendEquationAlpha = kGLFuncReverseSubtract;
         },
         {kQuarterAlpha, kThreeQuartersAlpha},
         900,
         150},
        {"blend-constant-and-destination-colour",
         [](GLDHostStateRec& s)
         {
             s.blendEnable = 1;
             s.blendSourceRGB = kGLConstantColor;
             s.blendDestinationRGB = kGLOneMinusDstColor;
             s.blendSourceAlpha = kGLOneMinusConstantAlpha;
             s.blendDestinationAlpha = kGLDstAlpha;
             const float constant[4] = {0.25f, 0.5f, 0.75f, 0.375f};
             std::memcpy(s.blendColor, constant, sizeof(constant));
         },
         {kQuarterAlpha, kThreeQuartersAlpha},
         900,
         150},
        {"blend-max-and-subtract",
         [](GLDHostStateRec& s)
         {
             s.blendEnable = 1;
             s.blendSourceRGB = s.blendSourceAlpha = kGLOneMinusSrcColor;
             s.blendDestinationRGB = s.blendDestinationAlpha = kGLSrcAlpha;
             s.blendEquationRGB = kGLMax;
             s.blendEquationAlpha = kGLFuncSubtract;
         },
         {kQuarterAlpha, kThreeQuartersAlpha},
         900,
         150},
        // Logic ops on the stored bits: exclusive or, the inverted source or the destination,
        // the source and the inverted destination.
        {"logic-op-xor",
         [](GLDHostStateRec& s)
         {
             s.logicOpEnable = 1;
             s.logicOp = kGLXor;
         },
         {kFlatFirst, kFlatSecond},
         900,
         150},
        {"logic-op-or-inverted",
         [](GLDHostStateRec& s)
         {
             s.logicOpEnable = 1;
             s.logicOp = kGLOrInverted;
         },
         {kFlatFirst, kFlatSecond},
         900,
         150},
        {"logic-op-and-reverse",
         [](GLDHostStateRec& s)
         {
             s.logicOpEnable = 1;
             s.logicOp = kGLAndReverse;
         },
         {kFlatFirst, kFlatSecond},
         900,
         150},
        {"clipped-past-the-right-edge", [](GLDHostStateRec&) {}, {kPastTheRightEdge}, 700, 0},
        {"clipped-at-the-near-plane", [](GLDHostStateRec&) {}, {kPastTheNearPlane}, 500, 0},
    };
}

// A clip-space vertex of the reference: position and colour.
struct ClipVertex
{
    float p[4];
    float c[4];
};

// The polygon of `t` on the visible side of the near plane z = -w (z + w >= 0), in order.
std::vector<ClipVertex> CutAtTheNearPlane(const std::vector<FrameVertex>& t)
{
    std::vector<ClipVertex> in;
    for (const FrameVertex& v : t)
    {
        ClipVertex c;
        std::memcpy(c.p, v.position, sizeof(c.p));
        std::memcpy(c.c, v.color, sizeof(c.c));
        in.push_back(c);
    }
    std::vector<ClipVertex> out;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const ClipVertex& a = in[i];
        const ClipVertex& b = in[(i + 1) % in.size()];
        const double da = double(a.p[2]) + a.p[3];
        const double db = double(b.p[2]) + b.p[3];
        if (da >= 0)
        {
            out.push_back(a);
        }
        if ((da >= 0) != (db >= 0))
        {
            const double f = da / (da - db);
            ClipVertex m;
            for (int k = 0; k < 4; ++k)
            {
                m.p[k] = static_cast<float>(a.p[k] + f * (b.p[k] - a.p[k]));
                m.c[k] = static_cast<float>(a.c[k] + f * (b.c[k] - a.c[k]));
            }
            out.push_back(m);
        }
    }
    return out;
}

class FramePixelsTableTest : public gfxtest::DrawContextTest
{
protected:
    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 48;

    FramePixelsTableTest() { gfxframe::PrepareHostState(m_hostState, kWidth, kHeight); }

    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        m_compilers.Use();
        PlatformGPU::EnableExecution(true);
        ASSERT_TRUE(gfxtest::AddWindowSurface(kServiceBase, kWindowSurface,
                                              m_drawing->modeBits & gfxtest::kColourDepthFormatBits,
                                              kWidth, kHeight));
        ASSERT_TRUE(PlatformKernel::SetCommandBufferFlags(kServiceBase, 0x2));
        const int32_t attached = m_gld.gldAttachDrawable(m_drawing, 80, &m_window, 0);
        ASSERT_TRUE(attached == 2 || attached == 3) << attached;
        m_frame.reset(new gfxframe::HostFrame(gfxtest::HostFrameEntries(m_gld), m_shared, m_drawing,
                                              m_hostState));
        uint32_t init = 0;
        std::string stop;
        ASSERT_TRUE(m_frame->Begin(&init, stop)) << stop;
        ASSERT_EQ(init, 5u) << "hardware vertex processing";
    }
    void TearDown() override
    {
        m_frame.reset();
        m_gld.gldAttachDrawable(m_drawing, 0, nullptr, 0);
        g575ReleasePassThroughShaders(m_drawing);
        PlatformGPU::EnableExecution(false);
        m_compilers.Restore();
        gfxtest::DrawContextTest::TearDown();
    }

    void BackBuffer(PlatformKernel::SurfaceMemory& plane)
    {
        ASSERT_TRUE(PlatformKernel::SurfacePlaneMemory(
            kServiceBase, kWindowSurface, PlatformKernel::SurfacePlane::BackColour, plane));
        ASSERT_NE(plane.bytes, nullptr);
        ASSERT_EQ(plane.bytesPerPixel, 4u);
        ASSERT_GE(plane.width, kWidth);
        ASSERT_GE(plane.height, kHeight);
        ASSERT_GE(plane.pitch, kWidth * 4);
    }

    // The frame: the back buffer filled with the pattern, the update with every kind of
    // state, the clear, the triangles in order, the swap; every buffer the GPU ran reached its
    // end.
    void DrawFrame(const std::vector<std::vector<FrameVertex>>& triangles)
    {
        PlatformKernel::SurfaceMemory plane;
        ASSERT_NO_FATAL_FAILURE(BackBuffer(plane));
        for (uint64_t at = 0; at < plane.size; ++at)
        {
            plane.bytes[at] = kPattern[at % 4];
        }
        PlatformKernel::ClearExecutions();
        gfxframe::FrameResult r;
        m_frame->Update(gfxframe::FirstFrameChanges(), r);
        ASSERT_EQ(r.stop, "");
        m_frame->Clear();
        for (const std::vector<FrameVertex>& t : triangles)
        {
            m_frame->Triangle(t.data(), r);
            ASSERT_EQ(r.stop, "");
        }
        m_frame->Swap(r);
        ASSERT_EQ(r.stop, "");
        gfxtest::ExpectEveryBufferRanToItsEnd();
    }

    // A clip-space vertex in the picture's window coordinates (row 0 the top).
    static gfxtest::RefVertex InWindow(const ClipVertex& v)
    {
        gfxtest::RefVertex out;
        const float w = v.p[3];
        out.x = (1.0f + v.p[0] / w) * kWidth / 2;
        out.y = kHeight - (1.0f + v.p[1] / w) * kHeight / 2;
        out.z = (1.0f + v.p[2] / w) / 2;
        out.w = w;
        std::memcpy(out.rgba, v.c, sizeof(out.rgba));
        return out;
    }

    // The reference of a row: the pattern, the clear under the write mask (depth to 1), then
    // each triangle cut at the near plane and its pixels through the depth test, blending and
    // the write mask. `touched` marks the pixels some triangle wrote; `drawn` and `overlap`
    // count the covered pixels and those covered more than once.
    void Reference(const std::vector<std::vector<FrameVertex>>& triangles, gfxtest::RefImage& image,
                   std::vector<bool>& touched, uint32_t& drawn, uint32_t& overlap) const
    {
        const GLDHostStateRec& s = m_hostState;
        const bool mask[4] = {(s.colorWriteMask[0] & 1) != 0, (s.colorWriteMask[1] & 1) != 0,
                              (s.colorWriteMask[2] & 1) != 0, (s.colorWriteMask[3] & 1) != 0};
        const int pattern[4] = {kPattern[2], kPattern[1], kPattern[0], kPattern[3]};
        for (uint32_t y = 0; y < kHeight; ++y)
        {
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                for (int k = 0; k < 4; ++k)
                {
                    image.At(x, y)[k] = (mask[k] ? Stored(s.clearColor[k]) : pattern[k]) / 255.0f;
                }
            }
        }
        touched.assign(size_t(kWidth) * kHeight, false);
        std::vector<bool> covered(touched.size(), false);
        std::vector<float> depth(touched.size(), 1.0f);
        drawn = overlap = 0;
        auto pixel = [&](uint32_t x, uint32_t y, float z, const float rgba[4])
        {
            const size_t at = size_t(y) * kWidth + x;
            ++drawn;
            overlap += covered[at] ? 1 : 0;
            covered[at] = true;
            if (s.alphaTestEnable != 0 && !Compares(s.alphaFunction, rgba[3], s.alphaReference))
            {
                return;
            }
            if (s.depthTestEnable != 0 && !Compares(s.depthFunction, z, depth[at]))
            {
                return;
            }
            if (s.depthTestEnable != 0 && s.depthWriteMask != 0)
            {
                depth[at] = z;
            }
            float* d = image.At(x, y);
            float out[4];
            for (int k = 0; k < 4; ++k)
            {
                const bool alpha = k == 3;
                if (s.logicOpEnable != 0)
                {
                    out[k] = LogicOp(s.logicOp, uint32_t(Stored(rgba[k])), uint32_t(Stored(d[k]))) /
                             255.0f;
                }
                else if ((s.blendEnable & 1) != 0)
                {
                    const double sf = BlendFactor(alpha ? s.blendSourceAlpha : s.blendSourceRGB, k,
                                                  rgba, d, s.blendColor);
                    const double df =
                        BlendFactor(alpha ? s.blendDestinationAlpha : s.blendDestinationRGB, k,
                                    rgba, d, s.blendColor);
                    out[k] = float(Blend(alpha ? s.blendEquationAlpha : s.blendEquationRGB, rgba[k],
                                         sf, d[k], df));
                }
                else
                {
                    out[k] = rgba[k];
                }
            }
            for (int k = 0; k < 4; ++k)
            {
                d[k] = mask[k] ? out[k] : d[k];
            }
            touched[at] = true;
        };
        for (const std::vector<FrameVertex>& t : triangles)
        {
            const std::vector<ClipVertex> polygon = CutAtTheNearPlane(t);
            for (size_t k = 1; k + 1 < polygon.size(); ++k)
            {
                gfxtest::RasteriseTriangle(InWindow(polygon[0]), InWindow(polygon[k]),
                                           InWindow(polygon[k + 1]), kWidth, kHeight, pixel);
            }
        }
    }

    // Compares the back buffer with `reference` (slack only where `touched`) and the bytes
    // outside the drawable with the pattern; writes the picture and the reference as `name`.
    void Compare(const std::string& name, const gfxtest::RefImage& reference,
                 const std::vector<bool>& touched)
    {
        PlatformKernel::SurfaceMemory plane;
        ASSERT_NO_FATAL_FAILURE(BackBuffer(plane));
        std::string error;
        EXPECT_NE(gfxtest::WriteRenderedPng(name, plane.bytes, kWidth, kHeight, plane.pitch, error),
                  "")
            << error;
        EXPECT_NE(gfxtest::WriteRenderedPng(name + "-reference", reference.Bgra8(), kWidth, kHeight,
                                            error),
                  "")
            << error;
        uint32_t wrong = 0;
        std::string first;
        for (uint32_t y = 0; y < kHeight; ++y)
        {
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                const uint8_t* p = plane.bytes + uint64_t(y) * plane.pitch + x * 4;
                const int got[4] = {p[2], p[1], p[0], p[3]}; // B8G8R8A8 in memory
                const float* want = reference.At(x, y);
                const double slack = touched[size_t(y) * kWidth + x] ? 1.0 / 255 : 0.0;
                bool bad = false;
                for (int k = 0; k < 4; ++k)
                {
                    bad =
                        bad || got[k] < Stored(want[k] - slack) || got[k] > Stored(want[k] + slack);
                }
                if (bad && ++wrong <= 12)
                {
                    first += "(" + std::to_string(x) + ", " + std::to_string(y) + ") got " +
                             std::to_string(got[0]) + " " + std::to_string(got[1]) + " " +
                             std::to_string(got[2]) + " " + std::to_string(got[3]) + ", want " +
                             std::to_string(want[0] * 255) + " " + std::to_string(want[1] * 255) +
                             " " + std::to_string(want[2] * 255) + " " +
                             std::to_string(want[3] * 255) + "\n";
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << name << ": the first wrong pixels\n" << first;
        uint64_t outside = 0;
        for (uint64_t at = 0; at < plane.size; ++at)
        {
            const uint64_t y = at / plane.pitch;
            const uint64_t x = at % plane.pitch / 4;
            const bool inside = y < kHeight && x < kWidth;
            outside += !inside && plane.bytes[at] != kPattern[at % 4] ? 1 : 0;
        }
        EXPECT_EQ(outside, 0u) << name << ": bytes written outside the drawable";
    }

    GLDDrawableRec m_window = {0x57, 0x1, kWindowSurface, 0};
    std::unique_ptr<gfxframe::HostFrame> m_frame;
    gfxtest::RealKernelCompilers m_compilers;
};

GFXTEST_INSTANTIATE_ROADS(FramePixelsTableTest);

// Every row of the table on one context, frame after frame, each from the first frame's
// change words and the state its row sets on the default host state.
TEST_P(FramePixelsTableTest, EveryFrameMatchesItsOwnReference)
{
    GLDHostStateRec initial = m_hostState;
    for (const FrameRow& row : Rows())
    {
        SCOPED_TRACE(row.name);
        m_hostState = initial;
        row.state(m_hostState);
        ASSERT_NO_FATAL_FAILURE(DrawFrame(row.triangles));

        float unused[4] = {};
        gfxtest::RefImage reference(kWidth, kHeight, unused);
        std::vector<bool> touched;
        uint32_t drawn = 0;
        uint32_t overlap = 0;
        Reference(row.triangles, reference, touched, drawn, overlap);
        EXPECT_GE(drawn, row.minimumDrawn);
        EXPECT_GE(overlap, row.minimumOverlap) << "the triangles overlap";
        Compare(std::string(row.name) + "-" + gfxtest::RoadName({GetParam(), 0}), reference,
                touched);
    }
}

// Draw pixels through the render dispatch table's slot 3 after the clear: a 5 x 3 RGBA image
// of bytes and a 4 x 2 one of BGRA bytes, each at its raster position (window coordinates, y
// upwards), with a pixel zoom of 1 and byte-aligned rows. By the GL rules image row j, pixel i
// lands on window pixel (x + i, y + j), row 0 of the image at the bottom; every channel holds
// its byte exactly, and every other pixel the clear colour.
TEST_P(FramePixelsTableTest, DrawPixelsPutEveryImagePixelInItsPlace)
{
    using DrawPixelsFunc = uint8_t (*)(GLDContextRec*, const GLDVertex*, int32_t, int32_t, uint32_t,
                                       uint32_t, const void*, uint8_t, GLDBufferRec*);
    constexpr uint32_t kGLRgba = 0x1908, kGLBgra = 0x80E1, kGLUnsignedByte = 0x1401;
    m_hostState.pixelTransfer.zoom[0] = m_hostState.pixelTransfer.zoom[1] = 1.0f;
    m_hostState.unpack.alignment = 1;
    struct Image
    {
        uint32_t x, y, width, height, format;
        std::vector<uint8_t> bytes; // row 0 first, four bytes a pixel in the format's order
    };
    std::vector<Image> images = {{7, 9, 5, 3, kGLRgba, {}}, {40, 30, 4, 2, kGLBgra, {}}};
    for (Image& image : images)
    {
        for (uint32_t at = 0; at < image.width * image.height * 4; ++at)
        {
            image.bytes.push_back(uint8_t(17 + 37 * at + 11 * image.x));
        }
    }
    PlatformKernel::SurfaceMemory plane;
    ASSERT_NO_FATAL_FAILURE(BackBuffer(plane));
    for (uint64_t at = 0; at < plane.size; ++at)
    {
        plane.bytes[at] = kPattern[at % 4];
    }
    PlatformKernel::ClearExecutions();
    gfxframe::FrameResult r;
    m_frame->Update(gfxframe::FirstFrameChanges(), r);
    ASSERT_EQ(r.stop, "");
    m_frame->Clear();
    const auto draw = reinterpret_cast<DrawPixelsFunc>(
        const_cast<void*>(GLDDispatchSlot(m_frame->Table(), kGLDSlotDrawPixels)));
    ASSERT_NE(draw, nullptr);
    for (const Image& image : images)
    {
        const GLDVertex raster =
            PlatformHost::VertexBuilder().Position(float(image.x), float(image.y), 0.0f).Build();
        EXPECT_EQ(draw(m_drawing, &raster, int32_t(image.width), int32_t(image.height),
                       image.format, kGLUnsignedByte, image.bytes.data(), 0, nullptr),
                  1u);
    }
    m_frame->Swap(r);
    ASSERT_EQ(r.stop, "");
    gfxtest::ExpectEveryBufferRanToItsEnd();

    float clear[4];
    for (int k = 0; k < 4; ++k)
    {
        clear[k] = Stored(m_hostState.clearColor[k]) / 255.0f;
    }
    gfxtest::RefImage reference(kWidth, kHeight, clear);
    std::vector<bool> touched(size_t(kWidth) * kHeight, false);
    for (const Image& image : images)
    {
        for (uint32_t j = 0; j < image.height; ++j)
        {
            for (uint32_t i = 0; i < image.width; ++i)
            {
                const uint8_t* p = &image.bytes[(j * image.width + i) * 4];
                const uint8_t rgba[4] = {image.format == kGLBgra ? p[2] : p[0], p[1],
                                         image.format == kGLBgra ? p[0] : p[2], p[3]};
                const uint32_t row = kHeight - 1 - (image.y + j);
                float* d = reference.At(image.x + i, row);
                for (int k = 0; k < 4; ++k)
                {
                    d[k] = rgba[k] / 255.0f;
                }
            }
        }
    }
    Compare("draw-pixels-" + gfxtest::RoadName({GetParam(), 0}), reference, touched);
}

// A bitmap through the render dispatch table's slot 5 after the clear: 11 x 3 bits, rows of two
// bytes (most significant bit first), at raster position (10, 12) with origin (1, 2), in the
// raster position's colour. By the GL rules bit i of row j (row 0 at the bottom) draws window
// pixel (floor(10 - 1) + i, floor(12 - 2) + j) when it is set; every other pixel keeps the
// clear colour.
TEST_P(FramePixelsTableTest, ABitmapDrawsItsSetBitsInTheRasterColour)
{
    using BitmapFunc = void (*)(GLDContextRec*, const GLDVertex*, int32_t, int32_t, float, float,
                                const uint8_t*, uint32_t);
    m_hostState.unpack.alignment = 1;
    const uint32_t width = 11, height = 3;
    const uint8_t bits[3][2] = {{0xB6, 0xC0}, {0x5B, 0x20}, {0xFF, 0xE0}};
    const float colour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    PlatformKernel::SurfaceMemory plane;
    ASSERT_NO_FATAL_FAILURE(BackBuffer(plane));
    for (uint64_t at = 0; at < plane.size; ++at)
    {
        plane.bytes[at] = kPattern[at % 4];
    }
    PlatformKernel::ClearExecutions();
    gfxframe::FrameResult r;
    m_frame->Update(gfxframe::FirstFrameChanges(), r);
    ASSERT_EQ(r.stop, "");
    m_frame->Clear();
    const auto bitmap = reinterpret_cast<BitmapFunc>(
        const_cast<void*>(GLDDispatchSlot(m_frame->Table(), kGLDSlotBitmap)));
    ASSERT_NE(bitmap, nullptr);
    const GLDVertex raster = PlatformHost::VertexBuilder()
                                 .Position(10.0f, 12.0f, 0.0f)
                                 .Color(colour[0], colour[1], colour[2], colour[3])
                                 .Build();
    bitmap(m_drawing, &raster, int32_t(width), int32_t(height), 1.0f, 2.0f, &bits[0][0], 0);
    m_frame->Swap(r);
    ASSERT_EQ(r.stop, "");
    gfxtest::ExpectEveryBufferRanToItsEnd();

    float clear[4];
    for (int k = 0; k < 4; ++k)
    {
        clear[k] = Stored(m_hostState.clearColor[k]) / 255.0f;
    }
    gfxtest::RefImage reference(kWidth, kHeight, clear);
    std::vector<bool> touched(size_t(kWidth) * kHeight, false);
    uint32_t set = 0;
    for (uint32_t j = 0; j < height; ++j)
    {
        for (uint32_t i = 0; i < width; ++i)
        {
            if ((bits[j][i / 8] >> (7 - i % 8) & 1) == 0)
            {
                continue;
            }
            ++set;
            float* d = reference.At(9 + i, kHeight - 1 - (10 + j));
            for (int k = 0; k < 4; ++k)
            {
                d[k] = Stored(colour[k]) / 255.0f;
            }
        }
    }
    EXPECT_EQ(set, 7u + 6u + 11u) << "by hand: the set bits of the three rows";
    Compare("bitmap-" + gfxtest::RoadName({GetParam(), 0}), reference, touched);
}

// ----- draw pixels across the colour formats, the types, the zoom and the transfer tables -----

constexpr uint32_t kGLAlphaFormat = 0x1906, kGLRgbFormat = 0x1907, kGLRgbaFormat = 0x1908;
constexpr uint32_t kGLLuminanceFormat = 0x1909, kGLLuminanceAlphaFormat = 0x190A;
constexpr uint32_t kGLBgrFormat = 0x80E0, kGLBgraFormat = 0x80E1;
constexpr uint32_t kGLUByte = 0x1401, kGLUShort = 0x1403, kGLUInt = 0x1405, kGLFloat = 0x1406;
constexpr uint32_t kGLHalf = 0x140B;

// A channel of a host format in memory order: R, G, B, A or luminance (R, G and B at once).
enum HostChannel : int8_t
{
    kChR,
    kChG,
    kChB,
    kChA,
    kChL,
    kChEnd = -1,
};

// The channels of a colour format in memory order, by the GL tables.
std::vector<HostChannel> FormatChannels(uint32_t format)
{
    switch (format)
    {
    case 0x1903: // GL_RED
        return {kChR};
    case 0x1904: // GL_GREEN
        return {kChG};
    case 0x1905: // GL_BLUE
        return {kChB};
    case 0x8000: // GL_ABGR_EXT
        return {kChA, kChB, kChG, kChR};
    case kGLAlphaFormat:
        return {kChA};
    case kGLRgbFormat:
        return {kChR, kChG, kChB};
    case kGLRgbaFormat:
        return {kChR, kChG, kChB, kChA};
    case kGLLuminanceFormat:
        return {kChL};
    case kGLLuminanceAlphaFormat:
        return {kChL, kChA};
    case kGLBgrFormat:
        return {kChB, kChG, kChR};
    default: // GL_BGRA
        return {kChB, kChG, kChR, kChA};
    }
}

// A host type by the GL tables: the bytes of one component, or for a packed type the bytes of
// its word and its fields {shift, bits}, the first component of the format first.
struct HostType
{
    uint32_t gl;
    uint32_t componentBytes; // 0: packed
    uint32_t wordBytes;
    uint8_t fields[4][2];
};

HostType TypeOf(uint32_t gl)
{
    switch (gl)
    {
    case kGLUByte:
        return {gl, 1, 0, {}};
    case kGLUShort:
    case kGLHalf:
        return {gl, 2, 0, {}};
    case kGLUInt:
    case kGLFloat:
        return {gl, 4, 0, {}};
    case 0x8032: // UNSIGNED_BYTE_3_3_2
        return {gl, 0, 1, {{5, 3}, {2, 3}, {0, 2}}};
    case 0x8362: // UNSIGNED_BYTE_2_3_3_REV
        return {gl, 0, 1, {{0, 3}, {3, 3}, {6, 2}}};
    case 0x8363: // UNSIGNED_SHORT_5_6_5
        return {gl, 0, 2, {{11, 5}, {5, 6}, {0, 5}}};
    case 0x8364: // UNSIGNED_SHORT_5_6_5_REV
        return {gl, 0, 2, {{0, 5}, {5, 6}, {11, 5}}};
    case 0x8033: // UNSIGNED_SHORT_4_4_4_4
        return {gl, 0, 2, {{12, 4}, {8, 4}, {4, 4}, {0, 4}}};
    case 0x8365: // UNSIGNED_SHORT_4_4_4_4_REV
        return {gl, 0, 2, {{0, 4}, {4, 4}, {8, 4}, {12, 4}}};
    case 0x8034: // UNSIGNED_SHORT_5_5_5_1
        return {gl, 0, 2, {{11, 5}, {6, 5}, {1, 5}, {0, 1}}};
    case 0x8366: // UNSIGNED_SHORT_1_5_5_5_REV
        return {gl, 0, 2, {{0, 5}, {5, 5}, {10, 5}, {15, 1}}};
    case 0x8035: // UNSIGNED_INT_8_8_8_8
        return {gl, 0, 4, {{24, 8}, {16, 8}, {8, 8}, {0, 8}}};
    case 0x8367: // UNSIGNED_INT_8_8_8_8_REV
        return {gl, 0, 4, {{0, 8}, {8, 8}, {16, 8}, {24, 8}}};
    case 0x8036: // UNSIGNED_INT_10_10_10_2
        return {gl, 0, 4, {{22, 10}, {12, 10}, {2, 10}, {0, 2}}};
    default: // 0x8368, UNSIGNED_INT_2_10_10_10_REV
        return {gl, 0, 4, {{0, 10}, {10, 10}, {20, 10}, {30, 2}}};
    }
}

// The half-float bits of v, which must be m / 1024 for a whole m of magnitude below 2048.
uint16_t HalfOf(double v)
{
    if (v == 0.0)
    {
        return 0;
    }
    const uint16_t sign = v < 0 ? 0x8000 : 0;
    double a = std::fabs(v);
    int e = 0;
    while (a >= 2.0)
    {
        a /= 2;
        ++e;
    }
    while (a < 1.0)
    {
        a *= 2;
        --e;
    }
    const uint32_t mantissa = uint32_t((a - 1.0) * 1024 + 0.5);
    return uint16_t(sign | uint32_t(e + 15) << 10 | mantissa);
}

// Whether t is within `slack` of a whole number.
bool NearWhole(double t, double slack)
{
    return std::fabs(t - std::round(t)) < slack;
}

// A pseudo-random word of pixel p's component c.
uint32_t Mix(uint32_t p, uint32_t c)
{
    uint32_t h = p * 2654435761u ^ (c + 1) * 40503u;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    return h ^ h >> 15;
}

// One row of the draw-pixels table: the host's rectangle, its raster position, the zoom, the
// unpack settings and the transfer tables (none when `tables` is 0), and whether a channel may
// be 1 in 255 off the reference (types and tables whose values need not be whole steps).
struct DrawPixelsRow
{
    const char* name;
    uint32_t format;
    uint32_t type;
    uint32_t width, height;
    float x, y;
    float zoomX, zoomY;
    uint32_t rowLength, skipPixels, skipRows, alignment;
    uint8_t swapBytes;
    uint32_t tables; // how many of the three transfer tables below are set
    bool rounded;
};

// The transfer tables the rows use, in order: a scale and bias, a map of one row for all four
// channels (reversing and darkening), a map of one row per channel.
const float kScaleBias[8] = {0.5f, 1.25f, -1.0f, 0.75f, 0.25f, -0.125f, 1.0f, 0.125f};
const float kOneMap[5] = {1.0f, 0.6f, 0.4f, 0.2f, 0.0f};
const float kChannelMaps[4][3] = {
    {0.0f, 0.5f, 1.0f}, {1.0f, 0.0f, 1.0f}, {0.25f, 0.75f, 0.5f}, {0.9f, 0.1f, 0.3f}};

std::vector<DrawPixelsRow> DrawPixelsRows()
{
    // name, format, type, w, h, x, y, zoom x, zoom y, row length, skip pixels, skip rows,
    // alignment, swap bytes, tables, rounded
    return {
        {"rgb-ubyte", kGLRgbFormat, kGLUByte, 7, 5, 3, 4, 1, 1, 0, 0, 0, 4, 0, 0, false},
        {"bgr-ubyte", kGLBgrFormat, kGLUByte, 6, 4, 50, 38, 1, 1, 0, 0, 0, 1, 0, 0, false},
        {"rgba-ubyte-unpack-rows", kGLRgbaFormat, kGLUByte, 5, 4, 20, 20, 1, 1, 9, 3, 2, 8, 0, 0,
         false},
        {"luminance-ubyte", kGLLuminanceFormat, kGLUByte, 9, 3, 10, 40, 1, 1, 0, 0, 0, 4, 0, 0,
         false},
        {"luminance-alpha-ubyte", kGLLuminanceAlphaFormat, kGLUByte, 5, 5, 0, 0, 1, 1, 0, 0, 0, 2,
         0, 0, false},
        {"red-ubyte", 0x1903, kGLUByte, 5, 3, 33, 14, 1, 1, 0, 0, 0, 1, 0, 0, false},
        {"green-ushort", 0x1904, kGLUShort, 5, 3, 33, 14, 1, 1, 0, 0, 0, 2, 0, 0, false},
        {"blue-float", 0x1905, kGLFloat, 5, 3, 33, 14, 1, 1, 0, 0, 0, 4, 0, 0, true},
        {"abgr-ubyte", 0x8000, kGLUByte, 5, 3, 33, 14, 1, 1, 0, 0, 0, 4, 0, 0, false},
        {"alpha-ubyte", kGLAlphaFormat, kGLUByte, 4, 6, 60, 10, 1, 1, 0, 0, 0, 1, 0, 0, false},
        {"rgba-ushort", kGLRgbaFormat, kGLUShort, 6, 3, 12, 30, 1, 1, 0, 0, 0, 2, 0, 0, false},
        {"luminance-ushort-swapped", kGLLuminanceFormat, kGLUShort, 6, 3, 12, 30, 1, 1, 0, 0, 0, 2,
         1, 0, false},
        {"bgra-uint", kGLBgraFormat, kGLUInt, 4, 4, 30, 5, 1, 1, 0, 0, 0, 4, 0, 0, true},
        {"rgba-float", kGLRgbaFormat, kGLFloat, 6, 4, 25, 25, 1, 1, 0, 0, 0, 4, 0, 0, true},
        {"luminance-alpha-half", kGLLuminanceAlphaFormat, kGLHalf, 5, 4, 40, 12, 1, 1, 0, 0, 0, 2,
         0, 0, true},
        {"alpha-float", kGLAlphaFormat, kGLFloat, 3, 3, 2, 44, 1, 1, 0, 0, 0, 4, 0, 0, true},
        {"rgba-8888", kGLRgbaFormat, 0x8035, 5, 3, 8, 8, 1, 1, 0, 0, 0, 4, 0, 0, false},
        {"bgra-8888-rev", kGLBgraFormat, 0x8367, 5, 3, 8, 8, 1, 1, 0, 0, 0, 4, 0, 0, false},
        {"bgra-2-10-10-10-rev", kGLBgraFormat, 0x8368, 5, 3, 30, 30, 1, 1, 0, 0, 0, 4, 0, 0, false},
        {"rgba-10-10-10-2", kGLRgbaFormat, 0x8036, 5, 3, 30, 30, 1, 1, 0, 0, 0, 4, 0, 0, false},
        {"rgb-565", kGLRgbFormat, 0x8363, 6, 4, 14, 2, 1, 1, 0, 0, 0, 2, 0, 0, false},
        {"rgb-565-rev", kGLRgbFormat, 0x8364, 6, 4, 14, 2, 1, 1, 0, 0, 0, 2, 0, 0, false},
        {"rgb-332", kGLRgbFormat, 0x8032, 6, 4, 44, 22, 1, 1, 0, 0, 0, 1, 0, 0, false},
        {"rgb-233-rev", kGLRgbFormat, 0x8362, 6, 4, 44, 22, 1, 1, 0, 0, 0, 1, 0, 0, false},
        {"rgba-4444", kGLRgbaFormat, 0x8033, 4, 4, 1, 30, 1, 1, 0, 0, 0, 2, 0, 0, false},
        {"bgra-4444-rev", kGLBgraFormat, 0x8365, 4, 4, 1, 30, 1, 1, 0, 0, 0, 2, 0, 0, false},
        {"rgba-5551", kGLRgbaFormat, 0x8034, 4, 4, 52, 2, 1, 1, 0, 0, 0, 2, 0, 0, false},
        {"bgra-1555-rev", kGLBgraFormat, 0x8366, 4, 4, 52, 2, 1, 1, 0, 0, 0, 2, 0, 0, false},
        // The zoom: whole factors at a whole raster position, fractional ones at a fractional
        // one, each sign on each axis.
        {"zoom-2-3", kGLRgbaFormat, kGLUByte, 5, 4, 10, 6, 2, 3, 0, 0, 0, 4, 0, 0, false},
        {"zoom-1.5-0.5-fractional", kGLRgbaFormat, kGLUByte, 9, 8, 10.3f, 7.6f, 1.5f, 0.5f, 0, 0, 0,
         4, 0, 0, false},
        {"zoom-minus-2-1", kGLRgbaFormat, kGLUByte, 5, 4, 40, 6, -2, 1, 0, 0, 0, 4, 0, 0, false},
        {"zoom-1-minus-2", kGLRgbaFormat, kGLUByte, 5, 4, 20, 30, 1, -2, 0, 0, 0, 4, 0, 0, false},
        {"zoom-minus-1.5-minus-2.5-fractional", kGLRgbaFormat, kGLUByte, 7, 5, 40.3f, 30.7f, -1.5f,
         -2.5f, 0, 0, 0, 4, 0, 0, false},
        {"unzoomed-fractional", kGLBgraFormat, kGLUByte, 6, 4, 20.7f, 9.2f, 1, 1, 0, 0, 0, 4, 0, 0,
         false},
        // The transfer tables: the scale and bias alone, then with the map of one row, then
        // with the maps of each channel.
        {"scale-bias", kGLRgbaFormat, kGLUByte, 8, 4, 4, 4, 1, 1, 0, 0, 0, 4, 0, 1, true},
        {"scale-bias-and-map", kGLRgbaFormat, kGLUByte, 8, 4, 4, 4, 1, 1, 0, 0, 0, 4, 0, 2, true},
        {"scale-bias-and-two-maps-zoomed", kGLRgbFormat, 0x8363, 8, 4, 4, 4, 2, 2, 0, 0, 0, 2, 0, 3,
         true},
    };
}

// The host bytes of a row's rectangle and the colour of each of its pixels by the GL rules
// (before the transfer tables), row 0 first.
void MakeHostPixels(const DrawPixelsRow& row, std::vector<uint8_t>& bytes,
                    std::vector<std::array<double, 4>>& colours)
{
    const std::vector<HostChannel> channels = FormatChannels(row.format);
    const HostType type = TypeOf(row.type);
    const uint32_t pixelBytes =
        type.componentBytes != 0 ? type.componentBytes * uint32_t(channels.size()) : type.wordBytes;
    const uint32_t length = row.rowLength != 0 ? row.rowLength : row.width;
    const uint32_t rowBytes =
        (length * pixelBytes + row.alignment - 1) / row.alignment * row.alignment;
    bytes.assign(size_t(rowBytes) * (row.skipRows + row.height) + 16, 0xA5);
    colours.assign(size_t(row.width) * row.height, {0.0, 0.0, 0.0, 1.0});
    const auto put = [&](uint8_t* at, uint32_t n, uint32_t v)
    {
        for (uint32_t b = 0; b < n; ++b)
        {
            at[row.swapBytes != 0 ? n - 1 - b : b] = uint8_t(v >> (8 * b));
        }
    };
    for (uint32_t j = 0; j < row.height; ++j)
    {
        for (uint32_t i = 0; i < row.width; ++i)
        {
            const uint32_t p = j * row.width + i;
            uint8_t* at =
                &bytes[size_t(row.skipRows + j) * rowBytes + (row.skipPixels + i) * pixelBytes];
            double value[4] = {};
            uint32_t word = 0;
            for (uint32_t c = 0; c < channels.size(); ++c)
            {
                const uint32_t m = Mix(p, c);
                if (type.componentBytes == 0)
                {
                    const uint32_t max = (1u << type.fields[c][1]) - 1;
                    word |= (m & max) << type.fields[c][0];
                    value[c] = double(m & max) / max;
                    continue;
                }
                uint8_t* component = at + c * type.componentBytes;
                switch (row.type)
                {
                case kGLUByte:
                    put(component, 1, m & 0xFF);
                    value[c] = (m & 0xFF) / 255.0;
                    break;
                case kGLUShort:
                    put(component, 2, m & 0xFFFF);
                    value[c] = (m & 0xFFFF) / 65535.0;
                    break;
                case kGLUInt:
                    put(component, 4, m);
                    value[c] = m / 4294967295.0;
                    break;
                case kGLHalf:
                    value[c] = double(int32_t(m % 1536) - 256) / 1024; // -0.25 to 1.25
                    put(component, 2, HalfOf(value[c]));
                    break;
                default: // float
                {
                    const float f = float(int32_t(m % 1500) - 250) / 1000.0f;
                    uint32_t w = 0;
                    std::memcpy(&w, &f, 4);
                    put(component, 4, w);
                    value[c] = f;
                    break;
                }
                }
            }
            if (type.componentBytes == 0)
            {
                put(at, type.wordBytes, word);
            }
            std::array<double, 4>& rgba = colours[p];
            for (uint32_t c = 0; c < channels.size(); ++c)
            {
                if (channels[c] == kChL)
                {
                    rgba[0] = rgba[1] = rgba[2] = value[c];
                }
                else
                {
                    rgba[channels[c]] = value[c];
                }
            }
        }
    }
}

// The stand-in library's transfer tables on a colour: a scale and bias multiplies and adds, a
// map replaces each channel by the entry nearest to its value limited to [0, 1].
void ApplyTransferTables(const GLDHostPixelTransferRec& t, uint32_t count, double rgba[4])
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const float* data = static_cast<const float*>(t.tables[i].data);
        for (int k = 0; k < 4; ++k)
        {
            if (t.tables[i].kind == kPixelTableScaleBias)
            {
                rgba[k] = float(rgba[k]) * data[k] + data[4 + k];
                continue;
            }
            const double unit = rgba[k] < 0 ? 0.0 : rgba[k] > 1 ? 1.0 : rgba[k];
            const uint32_t width = t.tables[i].width;
            const uint32_t index = uint32_t(std::lrint(unit * (width - 1)));
            rgba[k] = data[(t.tables[i].height == 4 ? k : 0) * width + index];
        }
    }
}

// Every row of the draw-pixels table in its own frame after the clear: the host rectangle
// through the render dispatch table's draw-pixels slot at its raster position, under its zoom,
// unpack settings and transfer tables. By the GL rules source pixel (i, j) covers the window
// rectangle from (x + zoom x * i, y + zoom y * j) to (x + zoom x * (i + 1), y + zoom y * (j + 1))
// (y upwards), and every pixel whose centre lies in it takes its colour: the host components by
// the format's and the type's tables (unsigned values over their maximum, luminance into red,
// green and blue, a missing alpha 1), through the transfer tables, limited to [0, 1] and
// stored in 8 bits. No row puts a pixel centre on a rectangle's edge. Every other pixel keeps
// the clear colour.
TEST_P(FramePixelsTableTest, DrawPixelsOfEachFormatTypeZoomAndTransferTable)
{
    using DrawPixelsFunc = uint8_t (*)(GLDContextRec*, const GLDVertex*, int32_t, int32_t, uint32_t,
                                       uint32_t, const void*, uint8_t, GLDBufferRec*);
    const auto draw = reinterpret_cast<DrawPixelsFunc>(
        const_cast<void*>(GLDDispatchSlot(m_frame->Table(), kGLDSlotDrawPixels)));
    ASSERT_NE(draw, nullptr);
    const GLDHostStateRec initial = m_hostState;
    float clear[4];
    for (int k = 0; k < 4; ++k)
    {
        clear[k] = Stored(m_hostState.clearColor[k]) / 255.0f;
    }
    for (const DrawPixelsRow& row : DrawPixelsRows())
    {
        SCOPED_TRACE(row.name);
        m_hostState = initial;
        m_hostState.pixelTransfer.zoom[0] = row.zoomX;
        m_hostState.pixelTransfer.zoom[1] = row.zoomY;
        m_hostState.unpack.rowLength = row.rowLength;
        m_hostState.unpack.skipPixels = row.skipPixels;
        m_hostState.unpack.skipRows = row.skipRows;
        m_hostState.unpack.alignment = row.alignment;
        m_hostState.unpack.swapBytes = row.swapBytes;
        GLDHostPixelTransferRec& transfer = m_hostState.pixelTransfer;
        const GLDHostPixelTableRec tables[3] = {{8, 1, kPixelTableScaleBias, kScaleBias},
                                                {5, 1, kPixelTableMap, kOneMap},
                                                {3, 4, kPixelTableMap, kChannelMaps}};
        for (uint32_t i = 0; i < 3; ++i)
        {
            transfer.tables[i] = i < row.tables ? tables[i] : GLDHostPixelTableRec{};
        }
        transfer.operations16 = row.tables != 0 ? 0x1 : 0;
        transfer.operations32 = 0;

        std::vector<uint8_t> bytes;
        std::vector<std::array<double, 4>> colours;
        MakeHostPixels(row, bytes, colours);

        PlatformKernel::SurfaceMemory plane;
        ASSERT_NO_FATAL_FAILURE(BackBuffer(plane));
        for (uint64_t at = 0; at < plane.size; ++at)
        {
            plane.bytes[at] = kPattern[at % 4];
        }
        PlatformKernel::ClearExecutions();
        gfxframe::FrameResult r;
        m_frame->Update(gfxframe::FirstFrameChanges(), r);
        ASSERT_EQ(r.stop, "");
        m_frame->Clear();
        const GLDVertex raster = PlatformHost::VertexBuilder().Position(row.x, row.y, 0.0f).Build();
        EXPECT_EQ(draw(m_drawing, &raster, int32_t(row.width), int32_t(row.height), row.format,
                       row.type, bytes.data(), 0, nullptr),
                  1u);
        m_frame->Swap(r);
        ASSERT_EQ(r.stop, "");
        gfxtest::ExpectEveryBufferRanToItsEnd();

        gfxtest::RefImage reference(kWidth, kHeight, clear);
        std::vector<bool> touched(size_t(kWidth) * kHeight, false);
        uint32_t drawn = 0;
        for (uint32_t wy = 0; wy < kHeight; ++wy)
        {
            for (uint32_t wx = 0; wx < kWidth; ++wx)
            {
                const double u = (wx + 0.5 - row.x) / row.zoomX;
                const double v = (wy + 0.5 - row.y) / row.zoomY;
                EXPECT_FALSE(NearWhole(u, 1e-3) || NearWhole(v, 1e-3))
                    << "a pixel centre on a rectangle's edge at (" << wx << ", " << wy << ")";
                const double i = std::floor(u), j = std::floor(v);
                if (i < 0 || j < 0 || i >= row.width || j >= row.height)
                {
                    continue;
                }
                ++drawn;
                double rgba[4];
                std::memcpy(rgba, colours[size_t(j) * row.width + size_t(i)].data(), sizeof(rgba));
                ApplyTransferTables(transfer, row.tables, rgba);
                float* d = reference.At(wx, kHeight - 1 - wy);
                for (int k = 0; k < 4; ++k)
                {
                    const double c = rgba[k] < 0 ? 0.0 : rgba[k] > 1 ? 1.0 : rgba[k];
                    d[k] = float(std::lrint(c * 255) / 255.0);
                }
                touched[size_t(kHeight - 1 - wy) * kWidth + wx] = row.rounded;
            }
        }
        EXPECT_GE(drawn, 8u);
        Compare(std::string("draw-pixels-") + row.name + "-" + gfxtest::RoadName({GetParam(), 0}),
                reference, touched);
    }
}

// Draw pixels into a framebuffer object: a 16 x 8 RGBA8 texture as its colour attachment 0,
// loaded by the driver, its viewport (0, 0, 16, 8); after its clear a 5 x 3 RGBA image at raster
// (6, 2) and a 3 x 2 one at (12, 7) with the pixel zoom (1, -2) (rows going down from y 7). By
// the GL rules the object's rows count from the bottom whatever the window's rows do, so image
// row j lands on texel row 2 + j of the texture, and the zoomed one's row j on rows 6 - 2j and
// 5 - 2j; every other texel holds the clear colour. The texture's GPU copy is read after the
// flush.
TEST_P(FramePixelsTableTest, DrawPixelsIntoAFramebufferObjectLandWhereGLPutsThem)
{
    using DrawPixelsFunc = uint8_t (*)(GLDContextRec*, const GLDVertex*, int32_t, int32_t, uint32_t,
                                       uint32_t, const void*, uint8_t, GLDBufferRec*);
    constexpr uint16_t kTargetWidth = 16, kTargetHeight = 8;
    // The texture and the framebuffer object, released at the end even when a check stops.
    struct Target
    {
        GLDSharedRec* shared;
        GLDContextRec* ctx;
        gfxframe::HostFrame* frame;
        GLDHostStateRec* state;
        PlatformHost::HostTexture host;
        GLDTextureRec* texture = nullptr;
        GLDHostFramebufferRec framebufferHost = {};
        GLDAttachmentTableRec attachments = {};
        GLDFramebufferRec* framebuffer = nullptr;
        GLDHostFramebufferObjectRec object = {};
        ~Target()
        {
            state->drawFramebuffer = nullptr;
            state->drawBuffers[0] = gfxframe::kGLBack;
            gfxframe::FrameResult r;
            frame->Update(gfxframe::FirstFrameChanges(), r);
            if (framebuffer != nullptr)
            {
                gldDestroyFramebuffer(ctx, framebuffer);
            }
            if (texture != nullptr)
            {
                gldDestroyTexture(shared, texture);
            }
        }
    } target{m_shared, m_drawing, m_frame.get(), &m_hostState, PlatformHost::HostTexture(1)};
    target.host.Format(0x8058, 0x80E1, 0x8367).Chain(kTargetWidth, kTargetHeight);
    GLDHostTextureRec* record = target.host.Record();
    record->baseFormat = 0x1908;
    std::memset(record->loadLevels, 0, sizeof(record->loadLevels));
    ASSERT_EQ(gldCreateTexture(m_shared, &target.texture, record), 0);
    target.framebufferHost.width = kTargetWidth;
    target.framebufferHost.height = kTargetHeight;
    target.framebufferHost.drawBuffers[0] = 0x8CE0;
    target.attachments.attachments[0] = target.texture;
    ASSERT_EQ(gldCreateFramebuffer(m_drawing, &target.framebuffer, &target.framebufferHost,
                                   &target.attachments),
              0);
    target.object.driverLoad = 1;
    target.object.driverRecord = target.framebuffer;
    target.object.hostRecord = &target.framebufferHost;
    target.object.attachments = &target.attachments;
    m_hostState.drawFramebuffer = &target.object;
    m_hostState.drawBuffers[0] = 0x8CE0;
    gfxframe::HostFrame::SetViewport(m_hostState, kTargetWidth, kTargetHeight);
    m_hostState.unpack.alignment = 1;

    struct Image
    {
        float x, y, zoomY;
        uint32_t width, height;
        std::vector<uint8_t> rgba; // row 0 first
    };
    std::vector<Image> images = {{6, 2, 1, 5, 3, {}}, {12, 7, -2, 3, 2, {}}};
    for (Image& image : images)
    {
        for (uint32_t at = 0; at < image.width * image.height * 4; ++at)
        {
            image.rgba.push_back(uint8_t(29 + 41 * at + 7 * uint32_t(image.x)));
        }
    }
    gfxframe::FrameResult r;
    m_frame->Update(gfxframe::FirstFrameChanges(), r);
    ASSERT_EQ(r.stop, "");
    ASSERT_NE(m_drawing->drawFramebuffer, nullptr) << "the driver loaded the framebuffer object";
    m_frame->Clear();
    const auto draw = reinterpret_cast<DrawPixelsFunc>(
        const_cast<void*>(GLDDispatchSlot(m_frame->Table(), kGLDSlotDrawPixels)));
    ASSERT_NE(draw, nullptr);
    for (const Image& image : images)
    {
        m_hostState.pixelTransfer.zoom[0] = 1.0f;
        m_hostState.pixelTransfer.zoom[1] = image.zoomY;
        const GLDVertex raster =
            PlatformHost::VertexBuilder().Position(image.x, image.y, 0.0f).Build();
        EXPECT_EQ(draw(m_drawing, &raster, int32_t(image.width), int32_t(image.height), 0x1908,
                       0x1401, image.rgba.data(), 0, nullptr),
                  1u);
    }
    ASSERT_EQ(m_gld.gldFlush(m_drawing), 0);
    gfxtest::ExpectEveryBufferRanToItsEnd();

    // The reference: texel (x, y) of the texture, y from the bottom.
    std::vector<std::array<int, 4>> want(size_t(kTargetWidth) * kTargetHeight);
    for (std::array<int, 4>& texel : want)
    {
        for (int k = 0; k < 4; ++k)
        {
            texel[k] = Stored(m_hostState.clearColor[k]);
        }
    }
    for (const Image& image : images)
    {
        for (uint32_t j = 0; j < image.height; ++j)
        {
            for (uint32_t i = 0; i < image.width; ++i)
            {
                const uint8_t* p = &image.rgba[(j * image.width + i) * 4];
                for (uint32_t step = 0; step < uint32_t(std::fabs(image.zoomY)); ++step)
                {
                    const int y = image.zoomY > 0 ? int(image.y) + int(j)
                                                  : int(image.y) - 1 - 2 * int(j) - int(step);
                    want[size_t(y) * kTargetWidth + size_t(image.x) + i] = {p[0], p[1], p[2], p[3]};
                }
            }
        }
    }
    PlatformKernel::ObjectInfo info;
    ASSERT_NE(target.texture->kernelObject, nullptr);
    ASSERT_TRUE(PlatformKernel::FindObject(target.texture->kernelObject->id, info));
    uint64_t size = 0;
    const uint8_t* gpu = PlatformKernel::ObjectGpuCopy(info.id, &size);
    ASSERT_NE(gpu, nullptr);
    const uint32_t pitch = info.description.pitch;
    ASSERT_GE(size, uint64_t(pitch) * kTargetHeight);
    uint32_t wrong = 0;
    std::string first;
    for (uint32_t y = 0; y < kTargetHeight; ++y)
    {
        for (uint32_t x = 0; x < kTargetWidth; ++x)
        {
            const uint8_t* t = gpu + uint64_t(y) * pitch + x * 4;
            const std::array<int, 4> got = {t[2], t[1], t[0], t[3]}; // B8G8R8A8 in memory
            const std::array<int, 4>& w = want[size_t(y) * kTargetWidth + x];
            if (got != w && ++wrong <= 8)
            {
                first += "(" + std::to_string(x) + ", " + std::to_string(y) + ") got " +
                         std::to_string(got[0]) + " " + std::to_string(got[1]) + " " +
                         std::to_string(got[2]) + " " + std::to_string(got[3]) + ", want " +
                         std::to_string(w[0]) + " " + std::to_string(w[1]) + " " +
                         std::to_string(w[2]) + " " + std::to_string(w[3]) + "\n";
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "the first wrong texels\n" << first;
}

// Draw pixels of the depth, stencil and depth-stencil formats: a frame that only clears, then one
// that draws, without a clear, a 4 x 3 rectangle of float depths, 3 x 2 of 16-bit and 3 x 2 of
// 32-bit unsigned depths (with the depth test, function always, and depth writes on), 4 x 2
// stencil bytes and 3 x 3 depth-stencil words (24-bit depth over an 8-bit stencil). By the GL
// rules each pixel of a depth rectangle writes its depth (as 24 bits: the unit value times
// 2^24 - 1, within 1) and the raster colour; a stencil pixel writes its stencil index and
// nothing else; a depth-stencil pixel both its depth and its stencil index. Every other byte
// of the depth plane and of the colour plane stays as the first frame left it.
TEST_P(FramePixelsTableTest, DrawPixelsOfTheDepthAndStencilFormatsWriteTheirPlanes)
{
    using DrawPixelsFunc = uint8_t (*)(GLDContextRec*, const GLDVertex*, int32_t, int32_t, uint32_t,
                                       uint32_t, const void*, uint8_t, GLDBufferRec*);
    const auto draw = reinterpret_cast<DrawPixelsFunc>(
        const_cast<void*>(GLDDispatchSlot(m_frame->Table(), kGLDSlotDrawPixels)));
    ASSERT_NE(draw, nullptr);
    m_hostState.unpack.alignment = 1;
    m_hostState.depthTestEnable = 1;
    m_hostState.depthFunction = 0x207; // GL_ALWAYS
    m_hostState.pixelTransfer.zoom[0] = m_hostState.pixelTransfer.zoom[1] = 1.0f;
    m_hostState.depthWriteMask = 1;
    PlatformKernel::SurfaceMemory depthPlane;
    ASSERT_TRUE(PlatformKernel::SurfacePlaneMemory(
        kServiceBase, kWindowSurface, PlatformKernel::SurfacePlane::Depth, depthPlane));
    ASSERT_NE(depthPlane.bytes, nullptr);
    ASSERT_EQ(depthPlane.bytesPerPixel, 4u);
    for (uint64_t at = 0; at < depthPlane.size; ++at)
    {
        depthPlane.bytes[at] = uint8_t(0x5A ^ at);
    }
    PlatformKernel::ClearExecutions();
    gfxframe::FrameResult r;
    m_frame->Update(gfxframe::FirstFrameChanges(), r);
    ASSERT_EQ(r.stop, "");
    m_frame->Clear();
    m_frame->Swap(r);
    gfxtest::ExpectEveryBufferRanToItsEnd();
    PlatformKernel::SurfaceMemory colourPlane;
    ASSERT_NO_FATAL_FAILURE(BackBuffer(colourPlane));
    const std::vector<uint8_t> depthBefore(depthPlane.bytes, depthPlane.bytes + depthPlane.size);
    const std::vector<uint8_t> colourBefore(colourPlane.bytes,
                                            colourPlane.bytes + colourPlane.size);

    struct Rectangle
    {
        uint32_t x, y, width, height, format, type;
        std::vector<uint8_t> bytes;
    };
    std::vector<Rectangle> rectangles = {
        {5, 5, 4, 3, 0x1902, kGLFloat, {}}, {20, 5, 3, 2, 0x1902, kGLUShort, {}},
        {30, 5, 3, 2, 0x1902, kGLUInt, {}}, {5, 20, 4, 2, 0x1901, kGLUByte, {}},
        {20, 20, 3, 3, 0x84F9, 0x84FA, {}},
    };
    // The depth (24 bits, or -1 for none) and stencil (or -1) each pixel writes, row 0 first.
    std::vector<std::vector<std::array<int64_t, 2>>> writes(rectangles.size());
    for (size_t n = 0; n < rectangles.size(); ++n)
    {
        Rectangle& rect = rectangles[n];
        for (uint32_t p = 0; p < rect.width * rect.height; ++p)
        {
            const uint32_t m = Mix(p, uint32_t(n));
            std::array<int64_t, 2> w = {-1, -1};
            const auto put = [&](const void* v, size_t bytes)
            {
                const uint8_t* b = static_cast<const uint8_t*>(v);
                rect.bytes.insert(rect.bytes.end(), b, b + bytes);
            };
            if (rect.format == 0x1901)
            {
                const uint8_t stencil = uint8_t(m);
                put(&stencil, 1);
                w[1] = stencil;
            }
            else if (rect.type == kGLFloat)
            {
                const float d = float(m % 1000) / 1000.0f;
                put(&d, 4);
                w[0] = std::llround(double(d) * 16777215);
            }
            else if (rect.type == kGLUShort)
            {
                const uint16_t d = uint16_t(m);
                put(&d, 2);
                w[0] = std::llround(d / 65535.0 * 16777215);
            }
            else
            {
                put(&m, 4);
                w[0] = m >> 8;
                w[1] = rect.format == 0x84F9 ? int64_t(m & 0xFF) : -1;
            }
            writes[n].push_back(w);
        }
    }
    const float colour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    m_frame->Update(gfxframe::FirstFrameChanges(), r);
    ASSERT_EQ(r.stop, "");
    for (const Rectangle& rect : rectangles)
    {
        const GLDVertex raster = PlatformHost::VertexBuilder()
                                     .Position(float(rect.x), float(rect.y), 0.5f)
                                     .Color(colour[0], colour[1], colour[2], colour[3])
                                     .Build();
        EXPECT_EQ(draw(m_drawing, &raster, int32_t(rect.width), int32_t(rect.height), rect.format,
                       rect.type, rect.bytes.data(), 0, nullptr),
                  1u);
    }
    m_frame->Swap(r);
    ASSERT_EQ(r.stop, "");
    gfxtest::ExpectEveryBufferRanToItsEnd();

    // The reference planes: what the first frame left, with each rectangle's writes.
    std::vector<uint8_t> depthWant = depthBefore;
    std::vector<uint8_t> colourWant = colourBefore;
    std::vector<bool> slack(depthWant.size() / 4, false);
    for (size_t n = 0; n < rectangles.size(); ++n)
    {
        const Rectangle& rect = rectangles[n];
        for (uint32_t j = 0; j < rect.height; ++j)
        {
            for (uint32_t i = 0; i < rect.width; ++i)
            {
                const std::array<int64_t, 2>& w = writes[n][j * rect.width + i];
                const uint32_t row = kHeight - 1 - (rect.y + j);
                const uint64_t at = uint64_t(row) * depthPlane.pitch + (rect.x + i) * 4;
                uint32_t word = 0;
                std::memcpy(&word, &depthWant[at], 4);
                if (w[0] >= 0)
                {
                    word = (word & 0xFF000000u) | uint32_t(w[0]);
                    slack[at / 4] = true;
                }
                if (w[1] >= 0)
                {
                    word = (word & 0xFFFFFFu) | uint32_t(w[1]) << 24;
                }
                std::memcpy(&depthWant[at], &word, 4);
                if (rect.format == 0x1902)
                {
                    uint8_t* c = &colourWant[uint64_t(row) * colourPlane.pitch + (rect.x + i) * 4];
                    const uint8_t bgra[4] = {uint8_t(Stored(colour[2])), uint8_t(Stored(colour[1])),
                                             uint8_t(Stored(colour[0])),
                                             uint8_t(Stored(colour[3]))};
                    std::memcpy(c, bgra, 4);
                }
            }
        }
    }
    uint32_t wrongDepth = 0, wrongColour = 0;
    std::string first;
    for (uint64_t at = 0; at + 4 <= depthPlane.size; at += 4)
    {
        uint32_t got = 0, want = 0;
        std::memcpy(&got, depthPlane.bytes + at, 4);
        std::memcpy(&want, &depthWant[at], 4);
        const int64_t dz = int64_t(got & 0xFFFFFF) - int64_t(want & 0xFFFFFF);
        const bool good =
            (got >> 24) == (want >> 24) && (dz == 0 || (slack[at / 4] && (dz == 1 || dz == -1)));
        if (!good && ++wrongDepth <= 8)
        {
            char line[96];
            std::snprintf(line, sizeof(line), "depth at row %u, column %u: got %08x, want %08x\n",
                          unsigned(at / depthPlane.pitch), unsigned(at % depthPlane.pitch / 4), got,
                          want);
            first += line;
        }
    }
    for (uint64_t at = 0; at < colourPlane.size; ++at)
    {
        if (colourPlane.bytes[at] != colourWant[at] && ++wrongColour <= 8)
        {
            char line[96];
            std::snprintf(line, sizeof(line), "colour byte %u of row %u: got %u, want %u\n",
                          unsigned(at % colourPlane.pitch), unsigned(at / colourPlane.pitch),
                          colourPlane.bytes[at], colourWant[at]);
            first += line;
        }
    }
    EXPECT_EQ(wrongDepth, 0u) << first;
    EXPECT_EQ(wrongColour, 0u) << first;
}

// Draw pixels under the scissor test and the application's blending: an 8 x 6 RGBA image at
// raster (10, 10), zoom (2, 1.5), scissor box (14, 12, 9, 6), blended (source alpha, one minus
// source alpha) over the clear colour. By the GL rules only the zoomed pixels whose centres lie
// in the box are drawn, each blended with the clear colour; the clear keeps to the box as well,
// so every pixel outside it keeps the pattern the back buffer held before the frame.
TEST_P(FramePixelsTableTest, DrawPixelsKeepTheScissorAndBlending)
{
    using DrawPixelsFunc = uint8_t (*)(GLDContextRec*, const GLDVertex*, int32_t, int32_t, uint32_t,
                                       uint32_t, const void*, uint8_t, GLDBufferRec*);
    const auto draw = reinterpret_cast<DrawPixelsFunc>(
        const_cast<void*>(GLDDispatchSlot(m_frame->Table(), kGLDSlotDrawPixels)));
    ASSERT_NE(draw, nullptr);
    const uint32_t width = 8, height = 6;
    const float x = 10, y = 10, zoomX = 2, zoomY = 1.5f;
    const int32_t box[4] = {14, 12, 9, 6};
    m_hostState.pixelTransfer.zoom[0] = zoomX;
    m_hostState.pixelTransfer.zoom[1] = zoomY;
    m_hostState.unpack.alignment = 4;
    m_hostState.scissorEnable = 1;
    std::memcpy(m_hostState.scissorBox, box, sizeof(box));
    m_hostState.blendEnable = 1;
    m_hostState.blendSourceRGB = m_hostState.blendSourceAlpha = kGLSrcAlpha;
    m_hostState.blendDestinationRGB = m_hostState.blendDestinationAlpha = kGLOneMinusSrcAlpha;
    std::vector<uint8_t> rgba;
    for (uint32_t at = 0; at < width * height * 4; ++at)
    {
        rgba.push_back(uint8_t(Mix(at, 9)));
    }
    PlatformKernel::SurfaceMemory plane;
    ASSERT_NO_FATAL_FAILURE(BackBuffer(plane));
    for (uint64_t at = 0; at < plane.size; ++at)
    {
        plane.bytes[at] = kPattern[at % 4];
    }
    PlatformKernel::ClearExecutions();
    gfxframe::FrameResult r;
    m_frame->Update(gfxframe::FirstFrameChanges(), r);
    ASSERT_EQ(r.stop, "");
    m_frame->Clear();
    const GLDVertex raster = PlatformHost::VertexBuilder().Position(x, y, 0.0f).Build();
    EXPECT_EQ(draw(m_drawing, &raster, int32_t(width), int32_t(height), kGLRgbaFormat, kGLUByte,
                   rgba.data(), 0, nullptr),
              1u);
    m_frame->Swap(r);
    ASSERT_EQ(r.stop, "");
    gfxtest::ExpectEveryBufferRanToItsEnd();

    float clear[4];
    for (int k = 0; k < 4; ++k)
    {
        clear[k] = Stored(m_hostState.clearColor[k]) / 255.0f;
    }
    gfxtest::RefImage reference(kWidth, kHeight, clear);
    std::vector<bool> touched(size_t(kWidth) * kHeight, false);
    uint32_t drawn = 0, scissored = 0;
    for (uint32_t wy = 0; wy < kHeight; ++wy)
    {
        for (uint32_t wx = 0; wx < kWidth; ++wx)
        {
            const bool inBox = int32_t(wx) >= box[0] && int32_t(wx) < box[0] + box[2] &&
                               int32_t(wy) >= box[1] && int32_t(wy) < box[1] + box[3];
            if (!inBox)
            {
                // The clear keeps to the scissor box too: the pattern stays.
                const int pattern[4] = {kPattern[2], kPattern[1], kPattern[0], kPattern[3]};
                for (int k = 0; k < 4; ++k)
                {
                    reference.At(wx, kHeight - 1 - wy)[k] = pattern[k] / 255.0f;
                }
            }
            const double i = std::floor((wx + 0.5 - x) / zoomX);
            const double j = std::floor((wy + 0.5 - y) / zoomY);
            if (i < 0 || j < 0 || i >= width || j >= height)
            {
                continue;
            }
            if (!inBox)
            {
                ++scissored;
                continue;
            }
            ++drawn;
            const uint8_t* p = &rgba[(size_t(j) * width + size_t(i)) * 4];
            float* d = reference.At(wx, kHeight - 1 - wy);
            const double a = p[3] / 255.0;
            for (int k = 0; k < 4; ++k)
            {
                d[k] = float(p[k] / 255.0 * a + d[k] * (1 - a));
            }
            touched[size_t(kHeight - 1 - wy) * kWidth + wx] = true;
        }
    }
    EXPECT_EQ(drawn, 9u * 6u) << "the box lies inside the zoomed image";
    EXPECT_EQ(scissored, 16u * 9u - 9u * 6u);
    Compare("draw-pixels-scissor-blend-" + gfxtest::RoadName({GetParam(), 0}), reference, touched);
}

// The pixel paths that read the window back: read pixels, copy pixels, the accumulation buffer
// and blits. Each starts from a scene the GPU drew (the clear and two overlapping triangles,
// without the depth test), which the table above checks as a picture; what the path then
// reads is compared with that picture's bytes by the GL rules (window rows counted from the
// bottom), exactly where the path only moves bytes.
class FramePixelPathsTest : public FramePixelsTableTest
{
protected:
    static constexpr uint32_t kGLRgba = 0x1908;
    static constexpr uint32_t kGLBgra = 0x80E1;
    static constexpr uint32_t kGLUnsignedByte = 0x1401;
    static constexpr uint32_t kGLUnsignedInt8888Rev = 0x8367;

    // The pattern in the back buffer, the update, the clear and the scene's triangles.
    void BeginScene(const std::vector<std::vector<FrameVertex>>& triangles = {kNearer, kFarther})
    {
        PlatformKernel::SurfaceMemory plane;
        ASSERT_NO_FATAL_FAILURE(BackBuffer(plane));
        for (uint64_t at = 0; at < plane.size; ++at)
        {
            plane.bytes[at] = kPattern[at % 4];
        }
        PlatformKernel::ClearExecutions();
        m_result = gfxframe::FrameResult();
        m_frame->Update(gfxframe::FirstFrameChanges(), m_result);
        ASSERT_EQ(m_result.stop, "");
        m_frame->Clear();
        ASSERT_NO_FATAL_FAILURE(Draw(triangles));
    }
    // More triangles in the frame begun.
    void Draw(const std::vector<std::vector<FrameVertex>>& triangles)
    {
        for (const std::vector<FrameVertex>& t : triangles)
        {
            m_frame->Triangle(t.data(), m_result);
            ASSERT_EQ(m_result.stop, "");
        }
    }
    void EndScene()
    {
        m_frame->Swap(m_result);
        ASSERT_EQ(m_result.stop, "");
        gfxtest::ExpectEveryBufferRanToItsEnd();
    }
    // Submits what the frame holds so far, so that the back buffer shows it.
    void Flush() { ASSERT_EQ(m_frame->Table().flush(m_drawing), 0); }
    template <class F> F Slot(uint32_t slot) const
    {
        return reinterpret_cast<F>(const_cast<void*>(GLDDispatchSlot(m_frame->Table(), slot)));
    }

    // The drawable as the GPU left it in memory, as R, G, B, A bytes by GL rows: pixel (x, y),
    // y counted from the bottom, at ((y * width) + x) * 4. The memory holds what the buffers
    // submitted so far drew.
    std::vector<uint8_t> Picture()
    {
        std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
        PlatformKernel::SurfaceMemory plane;
        BackBuffer(plane);
        if (plane.bytes == nullptr)
        {
            return out;
        }
        for (uint32_t y = 0; y < kHeight; ++y)
        {
            const uint8_t* row = plane.bytes + uint64_t(kHeight - 1 - y) * plane.pitch;
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                const uint8_t* p = row + x * 4; // B8G8R8A8 in memory
                uint8_t* o = &out[(size_t(y) * kWidth + x) * 4];
                o[0] = p[2];
                o[1] = p[1];
                o[2] = p[0];
                o[3] = p[3];
            }
        }
        return out;
    }
    // A picture of GL rows as the reference image of Compare (row 0 the top).
    static gfxtest::RefImage AsReference(const std::vector<uint8_t>& picture)
    {
        float unused[4] = {};
        gfxtest::RefImage image(kWidth, kHeight, unused);
        for (uint32_t y = 0; y < kHeight; ++y)
        {
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                for (int k = 0; k < 4; ++k)
                {
                    image.At(x, kHeight - 1 - y)[k] =
                        picture[(size_t(y) * kWidth + x) * 4 + k] / 255.0f;
                }
            }
        }
        return image;
    }
    // Whether the scene drew both triangles and left some of the clear: a picture worth reading.
    static void ExpectAScene(const std::vector<uint8_t>& picture)
    {
        uint32_t cleared = 0;
        const uint8_t* first = picture.data();
        for (size_t at = 0; at < picture.size(); at += 4)
        {
            cleared += std::memcmp(first, &picture[at], 4) == 0 ? 1 : 0;
        }
        EXPECT_GT(cleared, 300u);
        EXPECT_LT(cleared, kWidth * kHeight - 900);
    }

    // The context's accumulation buffer of four 16-bit channels a pixel: the fixture's pixel
    // format asks for none, so the context takes the kind and the buffer mask that its
    // creation gives a format asking for one, and the drawable is attached again, which sizes
    // the buffer for it.
    void UseAccumulationBuffer()
    {
        ASSERT_EQ(m_drawing->accumBuffer, nullptr);
        m_drawing->accumKind = g575AccumKind(0x800000);
        ASSERT_EQ(m_drawing->accumKind, kG575AccumRGBA16);
        m_drawing->bufferMask = g575BufferMask(m_drawing->modeBits, m_drawing->accumKind);
        ASSERT_EQ(m_gld.gldAttachDrawable(m_drawing, 80, &m_window, 0), 0) << "the same drawable";
        ASSERT_NE(m_drawing->accumBuffer, nullptr);
        ASSERT_EQ(m_drawing->accumBufferSize, ((kWidth + 7) & ~7u) * kHeight * 8);
        ASSERT_NE(m_drawing->renderTarget.bufferMask & 0x200, 0u);
    }

    // A colour blit of the picture `want` (GL rows) by the GL rules: every destination pixel
    // whose centre is inside the destination rectangle (and inside the scissor `box` x, y, w, h
    // when there is one) takes the source at the point its centre maps to, nearest or linear
    // (clamped to the edge pixels, rounded to nearest); `touched` marks the linear ones (slack).
    static void ApplyBlit(const int32_t* s, const int32_t* d, bool nearest, const int32_t* box,
                          std::vector<uint8_t>& want, std::vector<bool>& touched)
    {
        const std::vector<uint8_t> before = want;
        auto at = [&](int64_t x, int64_t y)
        {
            x = std::min<int64_t>(std::max<int64_t>(x, 0), kWidth - 1);
            y = std::min<int64_t>(std::max<int64_t>(y, 0), kHeight - 1);
            return &before[(size_t(y) * kWidth + size_t(x)) * 4];
        };
        for (int32_t y = std::min(d[1], d[3]); y < std::max(d[1], d[3]); ++y)
        {
            for (int32_t x = std::min(d[0], d[2]); x < std::max(d[0], d[2]); ++x)
            {
                if (box != nullptr &&
                    (x < box[0] || x >= box[0] + box[2] || y < box[1] || y >= box[1] + box[3]))
                {
                    continue;
                }
                const double u = s[0] + (x + 0.5 - d[0]) * (s[2] - s[0]) / double(d[2] - d[0]);
                const double v = s[1] + (y + 0.5 - d[1]) * (s[3] - s[1]) / double(d[3] - d[1]);
                uint8_t* out = &want[(size_t(y) * kWidth + x) * 4];
                if (nearest)
                {
                    std::memcpy(out, at(int64_t(std::floor(u)), int64_t(std::floor(v))), 4);
                    continue;
                }
                touched[size_t(kHeight - 1 - y) * kWidth + x] = true;
                const double fu = u - 0.5, fv = v - 0.5;
                const int64_t x0 = int64_t(std::floor(fu)), y0 = int64_t(std::floor(fv));
                const double a = fu - x0, c = fv - y0;
                for (int k = 0; k < 4; ++k)
                {
                    const double value =
                        (1 - a) * (1 - c) * at(x0, y0)[k] + a * (1 - c) * at(x0 + 1, y0)[k] +
                        (1 - a) * c * at(x0, y0 + 1)[k] + a * c * at(x0 + 1, y0 + 1)[k];
                    out[k] = uint8_t(std::floor(value + 0.5));
                }
            }
        }
    }

    gfxframe::FrameResult m_result; // the frame's update result and the last step's stop
};

GFXTEST_INSTANTIATE_ROADS(FramePixelPathsTest);

// Read pixels through the render dispatch table's slot 2, in the back buffer, of the scene the
// GPU drew: a rectangle reaching past the left and top edges as RGBA bytes with a pack
// alignment of 1 (converted from a temporary copy), and one inside as BGRA in 8-8-8-8-REV words
// into a page-aligned destination whose rows are the drawable layout's (read straight into
// it). By the GL rules row j, pixel i of the destination holds window pixel (x + i, y + j),
// rows from the bottom; what lies outside the window is not written.
TEST_P(FramePixelPathsTest, ReadPixelsReturnsThePictureTheGpuDrewByGLRows)
{
    using ReadPixelsFunc = int32_t (*)(GLDContextRec*, int32_t, int32_t, int32_t, int32_t, uint32_t,
                                       uint32_t, uint64_t, uint32_t, GLDBufferRec*);
    m_hostState.pack.alignment = 1;
    ASSERT_NO_FATAL_FAILURE(BeginScene());
    const auto read = Slot<ReadPixelsFunc>(kGLDSlotReadPixels);
    ASSERT_NE(read, nullptr);
    struct Read
    {
        int32_t x, y, width, height;
        uint32_t format, type;
        uint32_t rowBytes;
    };
    const Read reads[] = {{-3, 29, 30, 25, kGLRgba, kGLUnsignedByte, 30 * 4},
                          {20, 10, 16, 12, kGLBgra, kGLUnsignedInt8888Rev, 16 * 4}};
    std::vector<std::vector<uint8_t>> out;
    for (const Read& r : reads)
    {
        // Page-aligned, filled with 0xEE.
        out.emplace_back(size_t(r.rowBytes) * r.height + 4096, 0xEE);
        uint8_t* at = out.back().data();
        at += (4096 - reinterpret_cast<uintptr_t>(at) % 4096) % 4096;
        EXPECT_EQ(read(m_drawing, r.x, r.y, r.width, r.height, r.format, r.type,
                       uint64_t(reinterpret_cast<uintptr_t>(at)), kG575ReadPixelsNormal, nullptr),
                  1);
    }
    const std::vector<uint8_t> picture = Picture();
    ASSERT_NO_FATAL_FAILURE(EndScene());
    ExpectAScene(picture);
    for (size_t n = 0; n < out.size(); ++n)
    {
        const Read& r = reads[n];
        SCOPED_TRACE(n);
        const uint8_t* at = out[n].data();
        at += (4096 - reinterpret_cast<uintptr_t>(at) % 4096) % 4096;
        uint32_t wrong = 0;
        std::string first;
        for (int32_t j = 0; j < r.height; ++j)
        {
            for (int32_t i = 0; i < r.width; ++i)
            {
                const int32_t x = r.x + i, y = r.y + j;
                const bool inside = x >= 0 && y >= 0 && x < int32_t(kWidth) && y < int32_t(kHeight);
                const uint8_t* got = at + size_t(j) * r.rowBytes + size_t(i) * 4;
                uint8_t want[4] = {0xEE, 0xEE, 0xEE, 0xEE};
                if (inside)
                {
                    const uint8_t* p = &picture[(size_t(y) * kWidth + x) * 4];
                    const bool bgra = r.format == kGLBgra;
                    const uint8_t bytes[4] = {bgra ? p[2] : p[0], p[1], bgra ? p[0] : p[2], p[3]};
                    std::memcpy(want, bytes, 4);
                }
                if (std::memcmp(got, want, 4) != 0 && ++wrong <= 8)
                {
                    first += "(" + std::to_string(x) + ", " + std::to_string(y) + ") got " +
                             std::to_string(got[0]) + " " + std::to_string(got[1]) + " " +
                             std::to_string(got[2]) + " " + std::to_string(got[3]) + ", want " +
                             std::to_string(want[0]) + " " + std::to_string(want[1]) + " " +
                             std::to_string(want[2]) + " " + std::to_string(want[3]) + "\n";
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << "the first wrong pixels\n" << first;
    }
}

// Copy pixels through slot 4 (GL_COLOR) after the scene: a rectangle to a raster position
// elsewhere, one onto a place overlapping its own source, one whose destination reaches past
// the window's right and top edges. By the GL rules each copies the rectangle as it was before
// the copy to the window pixels from the raster position on, rows from the bottom; what falls
// outside the window is dropped. Every byte is exact; the bytes outside the drawable keep the
// pattern.
TEST_P(FramePixelPathsTest, CopyPixelsMovesEachRectangleToItsRasterPosition)
{
    using CopyPixelsFunc =
        void (*)(GLDContextRec*, const GLDVertex*, int32_t, int32_t, int32_t, int32_t, uint32_t);
    constexpr uint32_t kGLColor = 0x1800;
    m_hostState.pixelTransfer.zoom[0] = m_hostState.pixelTransfer.zoom[1] = 1.0f;
    struct Copy
    {
        int32_t x, y, width, height;
        float rasterX, rasterY;
    };
    const Copy copies[] = {
        {4, 6, 20, 14, 30, 25}, {10, 10, 20, 20, 15, 15}, {2, 30, 20, 14, 50, 40}};
    ASSERT_NO_FATAL_FAILURE(BeginScene());
    ASSERT_NO_FATAL_FAILURE(Flush());
    std::vector<uint8_t> want = Picture();
    ExpectAScene(want);
    const auto copy = Slot<CopyPixelsFunc>(kGLDSlotCopyPixels);
    ASSERT_NE(copy, nullptr);
    for (const Copy& c : copies)
    {
        const GLDVertex raster =
            PlatformHost::VertexBuilder().Position(c.rasterX, c.rasterY, 0.0f).Build();
        copy(m_drawing, &raster, c.x, c.y, c.width, c.height, kGLColor);
        const std::vector<uint8_t> before = want;
        for (int32_t j = 0; j < c.height; ++j)
        {
            for (int32_t i = 0; i < c.width; ++i)
            {
                const int32_t x = int32_t(c.rasterX) + i, y = int32_t(c.rasterY) + j;
                if (x < int32_t(kWidth) && y < int32_t(kHeight))
                {
                    std::memcpy(&want[(size_t(y) * kWidth + x) * 4],
                                &before[(size_t(c.y + j) * kWidth + c.x + i) * 4], 4);
                }
            }
        }
    }
    ASSERT_NO_FATAL_FAILURE(EndScene());
    Compare("copy-pixels-" + gfxtest::RoadName({GetParam(), 0}), AsReference(want),
            std::vector<bool>(size_t(kWidth) * kHeight, false));
}

// The accumulation buffer (four 16-bit channels a pixel, the context's buffer made here as an
// attach makes it) through slot 0 and the clear's accumulation bit: load the scene at 1.0, draw
// another triangle over it, return at 1.0 inside a scissor box. By the GL rules the box shows
// the scene as loaded and the rest the later picture; a 16-bit channel holds an 8-bit one
// exactly, so every byte is exact.
TEST_P(FramePixelPathsTest, TheAccumulationBufferGivesBackTheSceneItLoaded)
{
    using AccumFunc = void (*)(GLDContextRec*, uint32_t, float);
    constexpr uint32_t kGLLoad = 0x101, kGLReturn = 0x102;
    ASSERT_NO_FATAL_FAILURE(UseAccumulationBuffer());
    const auto accum = Slot<AccumFunc>(kGLDSlotAccum);
    ASSERT_NE(accum, nullptr);
    ASSERT_NO_FATAL_FAILURE(BeginScene());
    accum(m_drawing, kGLLoad, 1.0f);
    const std::vector<uint8_t> loaded = Picture();
    ExpectAScene(loaded);
    ASSERT_NO_FATAL_FAILURE(Draw({kTranslucent}));
    ASSERT_NO_FATAL_FAILURE(Flush());
    const std::vector<uint8_t> later = Picture();
    EXPECT_NE(later, loaded);
    const int32_t box[4] = {8, 5, 30, 20};
    m_hostState.scissorEnable = 1;
    std::memcpy(m_hostState.scissorBox, box, sizeof(box));
    accum(m_drawing, kGLReturn, 1.0f);
    ASSERT_NO_FATAL_FAILURE(EndScene());
    std::vector<uint8_t> want = later;
    for (int32_t y = box[1]; y < box[1] + box[3]; ++y)
    {
        const size_t at = (size_t(y) * kWidth + box[0]) * 4;
        std::memcpy(&want[at], &loaded[at], size_t(box[2]) * 4);
    }
    Compare("accum-load-return-" + gfxtest::RoadName({GetParam(), 0}), AsReference(want),
            std::vector<bool>(size_t(kWidth) * kHeight, false));
}

// Every operation of the accumulation buffer in one frame, through slot 0: clear the buffer to
// (0.1, -0.2, 0.2, 0), accumulate the scene at 0.25, draw a second scene and accumulate it at
// 0.25, multiply by 1.25, add -0.125, return at 2. The values stay within [-1, 1], where GL
// defines them. The reference follows the GL rules in reals:
// A = 1.25 (c + 0.25 S1 + 0.25 S2) - 0.125, the window 2 A clamped to [0, 1]. The buffer's
// fixed point and the return's truncation to 8 bits round: each channel within 1/255.
TEST_P(FramePixelPathsTest, EveryAccumulationOperationFollowsTheGLRules)
{
    using AccumFunc = void (*)(GLDContextRec*, uint32_t, float);
    using ClearFunc = void (*)(GLDContextRec*, unsigned int);
    constexpr uint32_t kGLAccum = 0x100, kGLReturn = 0x102, kGLMult = 0x103, kGLAdd = 0x104;
    constexpr unsigned int kGLAccumBufferBit = 0x200;
    ASSERT_NO_FATAL_FAILURE(UseAccumulationBuffer());
    const float clear[4] = {0.1f, -0.2f, 0.2f, 0.0f};
    std::memcpy(m_hostState.accumClearColor, clear, sizeof(clear));
    const auto accum = Slot<AccumFunc>(kGLDSlotAccum);
    const auto clearSlot = Slot<ClearFunc>(kGLDSlotClear);
    ASSERT_NE(accum, nullptr);
    ASSERT_NE(clearSlot, nullptr);
    ASSERT_NO_FATAL_FAILURE(BeginScene());
    clearSlot(m_drawing, kGLAccumBufferBit);
    accum(m_drawing, kGLAccum, 0.25f);
    const std::vector<uint8_t> first = Picture();
    ExpectAScene(first);
    m_frame->Clear();
    ASSERT_NO_FATAL_FAILURE(Draw({kQuarterAlpha, kThreeQuartersAlpha}));
    accum(m_drawing, kGLAccum, 0.25f);
    const std::vector<uint8_t> second = Picture();
    EXPECT_NE(second, first);
    accum(m_drawing, kGLMult, 1.25f);
    accum(m_drawing, kGLAdd, -0.125f);
    accum(m_drawing, kGLReturn, 2.0f);
    ASSERT_NO_FATAL_FAILURE(EndScene());

    float unused[4] = {};
    gfxtest::RefImage reference(kWidth, kHeight, unused);
    for (uint32_t y = 0; y < kHeight; ++y)
    {
        for (uint32_t x = 0; x < kWidth; ++x)
        {
            for (int k = 0; k < 4; ++k)
            {
                const size_t at = (size_t(y) * kWidth + x) * 4 + k;
                const double a =
                    1.25 * (clear[k] + 0.25 * first[at] / 255.0 + 0.25 * second[at] / 255.0) -
                    0.125;
                const double c = 2.0 * a;
                reference.At(x, kHeight - 1 - y)[k] = float(c < 0 ? 0 : c > 1 ? 1 : c);
            }
        }
    }
    Compare("accum-every-operation-" + gfxtest::RoadName({GetParam(), 0}), reference,
            std::vector<bool>(size_t(kWidth) * kHeight, true));
}

// Framebuffer blits through slot 32 (the colour bit), from the back buffer to itself after the
// scene: a rectangle at the same size elsewhere (nearest); one twice as wide and mirrored
// upside down (nearest); one twice as large with the linear filter. By the GL rules, with rows
// from the bottom, destination pixel (x, y) takes the source at the point its centre maps to
// (the rectangles' edges onto each other): nearest the pixel holding it, linear the four pixel
// centres around it. Each blit reads the picture as the blits before it left it. Nearest is
// exact; linear within 1/255 a channel.
TEST_P(FramePixelPathsTest, BlitsCopyScaleAndMirrorByTheGLRules)
{
    using BlitFunc = int32_t (*)(GLDContextRec*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 int32_t, int32_t, int32_t, uint32_t, uint32_t);
    constexpr uint32_t kGLColorBufferBit = 0x4000, kGLNearest = 0x2600, kGLLinear = 0x2601;
    struct Blit
    {
        int32_t source[4], destination[4]; // x0, y0, x1, y1
        uint32_t filter;
    };
    const Blit blits[] = {{{2, 3, 22, 17}, {36, 26, 56, 40}, kGLNearest},
                          {{5, 30, 15, 40}, {40, 12, 60, 2}, kGLNearest},
                          {{20, 20, 28, 26}, {2, 30, 18, 42}, kGLLinear}};
    ASSERT_NO_FATAL_FAILURE(BeginScene());
    ASSERT_NO_FATAL_FAILURE(Flush());
    std::vector<uint8_t> want = Picture();
    ExpectAScene(want);
    const auto blit = Slot<BlitFunc>(kGLDSlotBlit);
    ASSERT_NE(blit, nullptr);
    std::vector<bool> touched(size_t(kWidth) * kHeight, false);
    for (const Blit& b : blits)
    {
        const int32_t* s = b.source;
        const int32_t* d = b.destination;
        EXPECT_EQ(blit(m_drawing, s[0], s[1], s[2], s[3], d[0], d[1], d[2], d[3], kGLColorBufferBit,
                       b.filter),
                  1);
        ApplyBlit(s, d, b.filter == kGLNearest, nullptr, want, touched);
    }
    ASSERT_NO_FATAL_FAILURE(EndScene());
    Compare("blit-" + gfxtest::RoadName({GetParam(), 0}), AsReference(want), touched);
}

// A blit from the back buffer into the front buffer (the draw buffer GL_FRONT for the blit),
// shrunk to two thirds: by the GL rules destination pixel (x, y) of the rectangle (8, 6)-(40, 30)
// takes source pixel floor(1.5 (x + 0.5 - 8)), floor(1.5 (y + 0.5 - 6)) of (0, 0)-(48, 36),
// rows from the bottom; the rest of the front buffer keeps what it held. Exact.
TEST_P(FramePixelPathsTest, ABlitIntoTheFrontBufferShrinksTheBackBuffersPicture)
{
    using BlitFunc = int32_t (*)(GLDContextRec*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 int32_t, int32_t, int32_t, uint32_t, uint32_t);
    PlatformKernel::SurfaceMemory front;
    ASSERT_TRUE(PlatformKernel::SurfacePlaneMemory(
        kServiceBase, kWindowSurface, PlatformKernel::SurfacePlane::FrontColour, front));
    ASSERT_NE(front.bytes, nullptr);
    for (uint64_t at = 0; at < front.size; ++at)
    {
        front.bytes[at] = kPattern[(at + 1) % 4];
    }
    ASSERT_NO_FATAL_FAILURE(BeginScene());
    ASSERT_NO_FATAL_FAILURE(Flush());
    const std::vector<uint8_t> picture = Picture();
    ExpectAScene(picture);
    const auto blit = Slot<BlitFunc>(kGLDSlotBlit);
    ASSERT_NE(blit, nullptr);
    const uint16_t drawBuffer = m_hostState.drawBuffers[0];
    m_hostState.drawBuffers[0] = 0x404; // GL_FRONT
    EXPECT_EQ(blit(m_drawing, 0, 0, 48, 36, 8, 6, 40, 30, 0x4000, 0x2600), 1);
    m_hostState.drawBuffers[0] = drawBuffer;
    ASSERT_NO_FATAL_FAILURE(EndScene());
    uint32_t wrong = 0;
    for (uint32_t row = 0; row < front.height; ++row)
    {
        for (uint32_t x = 0; x < front.pitch / 4; ++x)
        {
            const uint8_t* got = front.bytes + uint64_t(row) * front.pitch + x * 4;
            uint8_t want[4];
            for (uint32_t k = 0; k < 4; ++k)
            {
                want[k] = kPattern[(uint64_t(row) * front.pitch + x * 4 + k + 1) % 4];
            }
            const int32_t y = int32_t(kHeight) - 1 - int32_t(row); // GL row
            if (x >= 8 && x < 40 && y >= 6 && y < 30)
            {
                const uint32_t sx = uint32_t(std::floor(1.5 * (x + 0.5 - 8)));
                const uint32_t sy = uint32_t(std::floor(1.5 * (y + 0.5 - 6)));
                const uint8_t* p = &picture[(size_t(sy) * kWidth + sx) * 4];
                const uint8_t bgra[4] = {p[2], p[1], p[0], p[3]};
                std::memcpy(want, bgra, 4);
            }
            wrong += std::memcmp(got, want, 4) != 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0u) << "wrong pixels in the front buffer";
}

// Read pixels of depth (GL_DEPTH_COMPONENT as floats) after a scene drawn with the depth test
// (less): by the GL rules destination row j, pixel i holds the depth of window pixel (x + i,
// y + j), rows from the bottom, here the 24 bits the GPU stored over 2^24 - 1 (1 where the
// clear left it); a rectangle past the left edge leaves its outside unwritten. Within 1e-6.
TEST_P(FramePixelPathsTest, ReadPixelsOfDepthReturnsTheDepthTheGpuStored)
{
    using ReadPixelsFunc = int32_t (*)(GLDContextRec*, int32_t, int32_t, int32_t, int32_t, uint32_t,
                                       uint32_t, uint64_t, uint32_t, GLDBufferRec*);
    constexpr uint32_t kGLDepthComponent = 0x1902, kGLFloat = 0x1406;
    m_hostState.depthTestEnable = 1;
    m_hostState.depthFunction = kGLLess;
    m_hostState.pack.alignment = 1;
    ASSERT_NO_FATAL_FAILURE(BeginScene());
    const auto read = Slot<ReadPixelsFunc>(kGLDSlotReadPixels);
    ASSERT_NE(read, nullptr);
    const int32_t x = -2, y = 3, width = 40, height = 30;
    std::vector<float> out(size_t(width) * height, -7.0f);
    EXPECT_EQ(read(m_drawing, x, y, width, height, kGLDepthComponent, kGLFloat,
                   uint64_t(reinterpret_cast<uintptr_t>(out.data())), kG575ReadPixelsNormal,
                   nullptr),
              1);
    PlatformKernel::SurfaceMemory depth;
    ASSERT_TRUE(PlatformKernel::SurfacePlaneMemory(kServiceBase, kWindowSurface,
                                                   PlatformKernel::SurfacePlane::Depth, depth));
    ASSERT_NE(depth.bytes, nullptr);
    ASSERT_EQ(depth.formatCode, 3u) << "24-bit depth with stencil";
    std::vector<uint32_t> stored(size_t(kWidth) * kHeight); // GL rows
    for (uint32_t row = 0; row < kHeight; ++row)
    {
        std::memcpy(&stored[size_t(kHeight - 1 - row) * kWidth],
                    depth.bytes + uint64_t(row) * depth.pitch, kWidth * 4);
    }
    ASSERT_NO_FATAL_FAILURE(EndScene());
    uint32_t nearer = 0, wrong = 0;
    std::string first;
    for (int32_t j = 0; j < height; ++j)
    {
        for (int32_t i = 0; i < width; ++i)
        {
            const float got = out[size_t(j) * width + i];
            float want = -7.0f;
            if (x + i >= 0)
            {
                const uint32_t bits = stored[size_t(y + j) * kWidth + (x + i)] & 0xFFFFFF;
                want = float(bits / 16777215.0);
                nearer += bits < 0x600000 ? 1 : 0; // the nearer triangle's 0.25
            }
            if (std::fabs(got - want) > 1e-6f && ++wrong <= 8)
            {
                first += "(" + std::to_string(x + i) + ", " + std::to_string(y + j) + ") got " +
                         std::to_string(got) + ", want " + std::to_string(want) + "\n";
            }
        }
    }
    EXPECT_GT(nearer, 300u) << "the nearer triangle's depth is read";
    EXPECT_EQ(wrong, 0u) << "the first wrong pixels\n" << first;
}

// Copy pixels of depth (GL_DEPTH) through slot 4 after a scene drawn with the depth test, the
// test then on with GL_ALWAYS so that every copied fragment writes: by the GL rules window pixel
// (30 + i, 20 + j) takes the depth of (4 + i, 6 + j), rows from the bottom, and the raster
// position's colour. Depth (24 bits) and colour exact; the rest keeps the scene.
TEST_P(FramePixelPathsTest, CopyPixelsOfDepthMovesTheDepthTheGpuStored)
{
    using CopyPixelsFunc =
        void (*)(GLDContextRec*, const GLDVertex*, int32_t, int32_t, int32_t, int32_t, uint32_t);
    constexpr uint32_t kGLDepth = 0x1801;
    constexpr uint16_t kGLAlways = 0x207;
    m_hostState.pixelTransfer.zoom[0] = m_hostState.pixelTransfer.zoom[1] = 1.0f;
    m_hostState.depthTestEnable = 1;
    m_hostState.depthFunction = kGLLess;
    ASSERT_NO_FATAL_FAILURE(BeginScene());
    ASSERT_NO_FATAL_FAILURE(Flush());
    PlatformKernel::SurfaceMemory depth;
    ASSERT_TRUE(PlatformKernel::SurfacePlaneMemory(kServiceBase, kWindowSurface,
                                                   PlatformKernel::SurfacePlane::Depth, depth));
    ASSERT_NE(depth.bytes, nullptr);
    ASSERT_EQ(depth.formatCode, 3u);
    auto depthAt = [&](uint32_t x, uint32_t y) // GL rows
    {
        uint32_t word = 0;
        std::memcpy(&word, depth.bytes + uint64_t(kHeight - 1 - y) * depth.pitch + x * 4, 4);
        return word & 0xFFFFFF;
    };
    std::vector<uint32_t> before(size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
    {
        for (uint32_t x = 0; x < kWidth; ++x)
        {
            before[size_t(y) * kWidth + x] = depthAt(x, y);
        }
    }
    std::vector<uint8_t> want = Picture();
    ExpectAScene(want);
    m_hostState.depthFunction = kGLAlways;
    m_frame->Update(gfxframe::FirstFrameChanges(), m_result);
    ASSERT_EQ(m_result.stop, "");
    const float colour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    const GLDVertex raster = PlatformHost::VertexBuilder()
                                 .Position(30.0f, 20.0f, 0.0f)
                                 .Color(colour[0], colour[1], colour[2], colour[3])
                                 .Build();
    const auto copy = Slot<CopyPixelsFunc>(kGLDSlotCopyPixels);
    ASSERT_NE(copy, nullptr);
    copy(m_drawing, &raster, 4, 6, 20, 14, kGLDepth);
    ASSERT_NO_FATAL_FAILURE(EndScene());
    uint32_t wrongDepth = 0, wrongColour = 0;
    std::string first;
    const std::vector<uint8_t> after = Picture();
    for (uint32_t y = 0; y < kHeight; ++y)
    {
        for (uint32_t x = 0; x < kWidth; ++x)
        {
            const bool copied = x >= 30 && x < 50 && y >= 20 && y < 34;
            const uint32_t d = depthAt(x, y);
            const uint32_t w = copied ? before[size_t(y - 14) * kWidth + (x - 26)]
                                      : before[size_t(y) * kWidth + x];
            if (d != w && ++wrongDepth <= 8)
            {
                first += "depth (" + std::to_string(x) + ", " + std::to_string(y) + ") got " +
                         std::to_string(d) + ", want " + std::to_string(w) + "\n";
            }
            const uint8_t* got = &after[(size_t(y) * kWidth + x) * 4];
            uint8_t expected[4];
            std::memcpy(expected, &want[(size_t(y) * kWidth + x) * 4], 4);
            if (copied)
            {
                for (int k = 0; k < 4; ++k)
                {
                    expected[k] = uint8_t(Stored(colour[k]));
                }
            }
            if (std::memcmp(got, expected, 4) != 0 && ++wrongColour <= 8)
            {
                first += "colour (" + std::to_string(x) + ", " + std::to_string(y) + ") got " +
                         std::to_string(got[0]) + " " + std::to_string(got[1]) + " " +
                         std::to_string(got[2]) + " " + std::to_string(got[3]) + "\n";
            }
        }
    }
    EXPECT_EQ(wrongDepth, 0u) << first;
    EXPECT_EQ(wrongColour, 0u) << first;
}

// Copy pixels of stencil (GL_STENCIL) through slot 4: a scene whose triangle replaces the
// cleared stencil 0 with 5 (the test always passing), then the rectangle (4, 6)-(24, 20) copied to
// the raster position (30, 20). By the GL rules window pixel (30 + i, 20 + j) takes the stencil
// of (4 + i, 6 + j), rows from the bottom; colour and depth stay as the scene left them. Exact.
TEST_P(FramePixelPathsTest, CopyPixelsOfStencilMovesTheStencilTheGpuStored)
{
    using CopyPixelsFunc =
        void (*)(GLDContextRec*, const GLDVertex*, int32_t, int32_t, int32_t, int32_t, uint32_t);
    constexpr uint32_t kGLStencil = 0x1802;
    constexpr uint16_t kGLAlways = 0x207, kGLKeep = 0x1E00, kGLReplace = 0x1E01;
    m_hostState.pixelTransfer.zoom[0] = m_hostState.pixelTransfer.zoom[1] = 1.0f;
    m_hostState.stencilFlags = 1;
    for (GLDHostStencilFaceRec& face : m_hostState.stencilFaces)
    {
        face.valueMask = 0xFF;
        face.function = kGLAlways;
        face.failOperation = face.depthFailOperation = kGLKeep;
        face.depthPassOperation = kGLReplace;
        face.reference = 5;
    }
    for (uint8_t& mask : m_hostState.stencilWriteMasks)
    {
        mask = 0xFF;
    }
    ASSERT_NO_FATAL_FAILURE(BeginScene({kNearer}));
    ASSERT_NO_FATAL_FAILURE(Flush());
    PlatformKernel::SurfaceMemory depth;
    ASSERT_TRUE(PlatformKernel::SurfacePlaneMemory(kServiceBase, kWindowSurface,
                                                   PlatformKernel::SurfacePlane::Depth, depth));
    ASSERT_NE(depth.bytes, nullptr);
    ASSERT_EQ(depth.formatCode, 3u);
    auto wordAt = [&](uint32_t x, uint32_t y) // GL rows
    {
        uint32_t word = 0;
        std::memcpy(&word, depth.bytes + uint64_t(kHeight - 1 - y) * depth.pitch + x * 4, 4);
        return word;
    };
    std::vector<uint32_t> before(size_t(kWidth) * kHeight);
    uint32_t fives = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
    {
        for (uint32_t x = 0; x < kWidth; ++x)
        {
            before[size_t(y) * kWidth + x] = wordAt(x, y);
            fives += wordAt(x, y) >> 24 == 5 ? 1 : 0;
        }
    }
    EXPECT_GT(fives, 300u);
    EXPECT_LT(fives, kWidth * kHeight - 300) << "some of the clear's 0 is left";
    const std::vector<uint8_t> picture = Picture();
    const GLDVertex raster = PlatformHost::VertexBuilder().Position(30.0f, 20.0f, 0.0f).Build();
    const auto copy = Slot<CopyPixelsFunc>(kGLDSlotCopyPixels);
    ASSERT_NE(copy, nullptr);
    copy(m_drawing, &raster, 4, 6, 20, 14, kGLStencil);
    ASSERT_NO_FATAL_FAILURE(EndScene());
    EXPECT_EQ(Picture(), picture) << "colour is not written";
    uint32_t wrong = 0;
    std::string first;
    for (uint32_t y = 0; y < kHeight; ++y)
    {
        for (uint32_t x = 0; x < kWidth; ++x)
        {
            const bool copied = x >= 30 && x < 50 && y >= 20 && y < 34;
            const uint32_t old = before[size_t(y) * kWidth + x];
            const uint32_t stencil =
                copied ? before[size_t(y - 14) * kWidth + (x - 26)] >> 24 : old >> 24;
            const uint32_t want = stencil << 24 | (old & 0xFFFFFF);
            if (wordAt(x, y) != want && ++wrong <= 8)
            {
                first += "(" + std::to_string(x) + ", " + std::to_string(y) + ") got " +
                         std::to_string(wordAt(x, y)) + ", want " + std::to_string(want) + "\n";
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << first;
}
// Two state updates in one frame: a triangle drawn with stencil reference 5 (the test always
// passing, replacing), then an update to reference 9 and a second triangle. By the GL rules the
// stencil holds 9 where the second triangle covers, 5 where only the first does, the clear's 0
// elsewhere, and the colour is both triangles' (no depth test). The second update rebuilds the
// setup unit's record while the viewports stay as they were; that record must still name them,
// or its scissor reads nothing and the second triangle vanishes.
TEST_P(FramePixelPathsTest, ASecondUpdateInOneFrameKeepsDrawingWithTheNewState)
{
    constexpr uint16_t kGLAlways = 0x207, kGLKeep = 0x1E00, kGLReplace = 0x1E01;
    m_hostState.stencilFlags = 1;
    auto reference = [&](uint8_t value)
    {
        for (GLDHostStencilFaceRec& face : m_hostState.stencilFaces)
        {
            face.valueMask = 0xFF;
            face.function = kGLAlways;
            face.failOperation = face.depthFailOperation = kGLKeep;
            face.depthPassOperation = kGLReplace;
            face.reference = value;
        }
    };
    for (uint8_t& mask : m_hostState.stencilWriteMasks)
    {
        mask = 0xFF;
    }
    reference(5);
    ASSERT_NO_FATAL_FAILURE(BeginScene({kNearer}));
    reference(9);
    m_frame->Update(gfxframe::FirstFrameChanges(), m_result);
    ASSERT_EQ(m_result.stop, "");
    ASSERT_NO_FATAL_FAILURE(Draw({kFarther}));
    ASSERT_NO_FATAL_FAILURE(EndScene());

    float unused[4] = {};
    gfxtest::RefImage picture(kWidth, kHeight, unused);
    std::vector<bool> touched, nearer, farther;
    uint32_t drawn = 0, overlap = 0;
    Reference({kNearer}, picture, nearer, drawn, overlap);
    Reference({kFarther}, picture, farther, drawn, overlap);
    Reference({kNearer, kFarther}, picture, touched, drawn, overlap);
    EXPECT_GT(overlap, 150u) << "the triangles overlap";
    Compare("second-update-" + gfxtest::RoadName({GetParam(), 0}), picture, touched);

    PlatformKernel::SurfaceMemory depth;
    ASSERT_TRUE(PlatformKernel::SurfacePlaneMemory(kServiceBase, kWindowSurface,
                                                   PlatformKernel::SurfacePlane::Depth, depth));
    ASSERT_NE(depth.bytes, nullptr);
    ASSERT_EQ(depth.formatCode, 3u);
    uint32_t wrong = 0;
    std::string first;
    for (uint32_t y = 0; y < kHeight; ++y) // memory rows, as the picture's
    {
        for (uint32_t x = 0; x < kWidth; ++x)
        {
            const size_t at = size_t(y) * kWidth + x;
            const uint32_t want = farther[at] ? 9 : (nearer[at] ? 5 : 0);
            uint32_t word = 0;
            std::memcpy(&word, depth.bytes + uint64_t(y) * depth.pitch + x * 4, 4);
            if (word >> 24 != want && ++wrong <= 8)
            {
                first += "(" + std::to_string(x) + ", " + std::to_string(y) + ") stencil " +
                         std::to_string(word >> 24) + ", want " + std::to_string(want) + "\n";
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << first;
}
// Blits under the scissor test, which GL applies to the destination: with the box
// (12, 6)-(42, 32) an unscaled copy reaching past its left and bottom edges, one mirrored in x
// past its right edge, one scaled twice (nearest) past its top edge and one wholly outside. By
// the GL rules only destination pixels inside the box are written, each from the source point
// the whole (uncut) rectangles map its centre to; the rest keeps the scene. Exact.
TEST_P(FramePixelPathsTest, BlitsKeepToTheScissorBox)
{
    using BlitFunc = int32_t (*)(GLDContextRec*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 int32_t, int32_t, int32_t, uint32_t, uint32_t);
    constexpr uint32_t kGLColorBufferBit = 0x4000, kGLNearest = 0x2600;
    const int32_t box[4] = {12, 6, 30, 26};
    const int32_t blits[][8] = {{2, 3, 22, 17, 4, 2, 24, 16},
                                {30, 20, 50, 34, 50, 16, 30, 30},
                                {5, 30, 15, 40, 20, 24, 40, 44},
                                {0, 0, 10, 10, 0, 0, 10, 10}};
    ASSERT_NO_FATAL_FAILURE(BeginScene());
    ASSERT_NO_FATAL_FAILURE(Flush());
    std::vector<uint8_t> want = Picture();
    ExpectAScene(want);
    m_hostState.scissorEnable = 1;
    std::memcpy(m_hostState.scissorBox, box, sizeof(box));
    const auto blit = Slot<BlitFunc>(kGLDSlotBlit);
    ASSERT_NE(blit, nullptr);
    std::vector<bool> touched(size_t(kWidth) * kHeight, false);
    for (const int32_t* b : blits)
    {
        EXPECT_EQ(blit(m_drawing, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7],
                       kGLColorBufferBit, kGLNearest),
                  1);
        ApplyBlit(b, b + 4, true, box, want, touched);
    }
    ASSERT_NO_FATAL_FAILURE(EndScene());
    Compare("blit-scissor-" + gfxtest::RoadName({GetParam(), 0}), AsReference(want), touched);
}
// Blits between the window and a framebuffer object (a 16 x 8 RGBA8 texture as colour
// attachment 0): the scene's (4, 6)-(28, 18) shrunk to two thirds into the whole object, then
// the object doubled onto the window's (30, 30)-(62, 46), both nearest (ratios whose pixel
// centres never map onto a pixel edge). By the GL rules texel (x, y) takes window pixel
// (4 + floor(1.5 (x + 0.5)), 6 + floor(1.5 (y + 0.5))) and window pixel (x, y) of the second
// rectangle texel (floor((x - 30) / 2), floor((y - 30) / 2)), rows from the bottom on both sides
// (an object's rows are not turned); the rest keeps the scene. Exact.
TEST_P(FramePixelPathsTest, BlitsBetweenTheWindowAndAFramebufferObjectGoBothWays)
{
    using BlitFunc = int32_t (*)(GLDContextRec*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 int32_t, int32_t, int32_t, uint32_t, uint32_t);
    constexpr uint32_t kGLColorBufferBit = 0x4000, kGLNearest = 0x2600;
    constexpr uint16_t kTargetWidth = 16, kTargetHeight = 8;
    // The texture and the framebuffer object, released at the end even when a check stops.
    struct Target
    {
        GLDSharedRec* shared;
        GLDContextRec* ctx;
        gfxframe::HostFrame* frame;
        GLDHostStateRec* state;
        PlatformHost::HostTexture host;
        GLDTextureRec* texture = nullptr;
        GLDHostFramebufferRec framebufferHost = {};
        GLDAttachmentTableRec attachments = {};
        GLDFramebufferRec* framebuffer = nullptr;
        GLDHostFramebufferObjectRec object = {};
        ~Target()
        {
            state->drawFramebuffer = nullptr;
            state->readFramebuffer = nullptr;
            state->drawBuffers[0] = gfxframe::kGLBack;
            gfxframe::FrameResult r;
            frame->Update(gfxframe::FirstFrameChanges(), r);
            if (framebuffer != nullptr)
            {
                gldDestroyFramebuffer(ctx, framebuffer);
            }
            if (texture != nullptr)
            {
                gldDestroyTexture(shared, texture);
            }
        }
    } target{m_shared, m_drawing, m_frame.get(), &m_hostState, PlatformHost::HostTexture(1)};
    ASSERT_NO_FATAL_FAILURE(BeginScene());
    ASSERT_NO_FATAL_FAILURE(Flush());
    const std::vector<uint8_t> scene = Picture();
    ExpectAScene(scene);

    target.host.Format(0x8058, 0x80E1, 0x8367).Chain(kTargetWidth, kTargetHeight);
    GLDHostTextureRec* record = target.host.Record();
    record->baseFormat = 0x1908;
    std::memset(record->loadLevels, 0, sizeof(record->loadLevels));
    ASSERT_EQ(gldCreateTexture(m_shared, &target.texture, record), 0);
    target.framebufferHost.width = kTargetWidth;
    target.framebufferHost.height = kTargetHeight;
    target.framebufferHost.drawBuffers[0] = 0x8CE0;
    target.framebufferHost.readBuffer = 0x8CE0;
    target.attachments.attachments[0] = target.texture;
    ASSERT_EQ(gldCreateFramebuffer(m_drawing, &target.framebuffer, &target.framebufferHost,
                                   &target.attachments),
              0);
    target.object.driverLoad = 1;
    target.object.driverRecord = target.framebuffer;
    target.object.hostRecord = &target.framebufferHost;
    target.object.attachments = &target.attachments;
    const auto blit = Slot<BlitFunc>(kGLDSlotBlit);
    ASSERT_NE(blit, nullptr);

    // The window into the object.
    m_hostState.drawFramebuffer = &target.object;
    m_hostState.drawBuffers[0] = 0x8CE0;
    m_frame->Update(gfxframe::FirstFrameChanges(), m_result);
    ASSERT_EQ(m_result.stop, "");
    ASSERT_NE(m_drawing->drawFramebuffer, nullptr) << "the driver loaded the framebuffer object";
    m_frame->Clear(); // the object's first drawing gives its texture a GPU copy
    EXPECT_EQ(blit(m_drawing, 4, 6, 28, 18, 0, 0, kTargetWidth, kTargetHeight, kGLColorBufferBit,
                   kGLNearest),
              1);
    ASSERT_NO_FATAL_FAILURE(Flush());
    gfxtest::ExpectEveryBufferRanToItsEnd();
    PlatformKernel::ObjectInfo info;
    ASSERT_NE(target.texture->kernelObject, nullptr);
    ASSERT_TRUE(PlatformKernel::FindObject(target.texture->kernelObject->id, info));
    uint64_t size = 0;
    const uint8_t* gpu = PlatformKernel::ObjectGpuCopy(info.id, &size);
    ASSERT_NE(gpu, nullptr);
    const uint32_t pitch = info.description.pitch;
    ASSERT_GE(size, uint64_t(pitch) * kTargetHeight);
    std::vector<uint8_t> texels(size_t(kTargetWidth) * kTargetHeight * 4); // R, G, B, A
    uint32_t wrong = 0;
    std::string first;
    for (uint32_t y = 0; y < kTargetHeight; ++y)
    {
        for (uint32_t x = 0; x < kTargetWidth; ++x)
        {
            const uint8_t* t = gpu + uint64_t(y) * pitch + x * 4; // B8G8R8A8 in memory
            uint8_t* got = &texels[(size_t(y) * kTargetWidth + x) * 4];
            got[0] = t[2], got[1] = t[1], got[2] = t[0], got[3] = t[3];
            const uint32_t sx = 4 + uint32_t(std::floor(1.5 * (x + 0.5)));
            const uint32_t sy = 6 + uint32_t(std::floor(1.5 * (y + 0.5)));
            const uint8_t* w = &scene[(size_t(sy) * kWidth + sx) * 4];
            if (std::memcmp(got, w, 4) != 0 && ++wrong <= 8)
            {
                first += "(" + std::to_string(x) + ", " + std::to_string(y) + ") got " +
                         std::to_string(got[0]) + " " + std::to_string(got[1]) + " " +
                         std::to_string(got[2]) + " " + std::to_string(got[3]) + ", want " +
                         std::to_string(w[0]) + " " + std::to_string(w[1]) + " " +
                         std::to_string(w[2]) + " " + std::to_string(w[3]) + "\n";
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "wrong texels in the framebuffer object\n" << first;

    // Read pixels from the object give what the GPU drew into its texture: the level the blit
    // wrote is the GPU's newer copy, which the driver brings back before it reads (its rows
    // are the texture's, from row 0).
    using ReadPixelsFunc = int32_t (*)(GLDContextRec*, int32_t, int32_t, int32_t, int32_t, uint32_t,
                                       uint32_t, uint64_t, uint32_t, GLDBufferRec*);
    const auto read = Slot<ReadPixelsFunc>(kGLDSlotReadPixels);
    ASSERT_NE(read, nullptr);
    m_hostState.readFramebuffer = &target.object;
    m_hostState.pack.alignment = 1;
    m_frame->Update(gfxframe::FirstFrameChanges(), m_result);
    ASSERT_EQ(m_result.stop, "");
    std::vector<uint8_t> readBack(size_t(kTargetWidth) * kTargetHeight * 4, 0xEE);
    EXPECT_EQ(read(m_drawing, 0, 0, kTargetWidth, kTargetHeight, 0x80E1, 0x8367,
                   uint64_t(reinterpret_cast<uintptr_t>(readBack.data())), kG575ReadPixelsNormal,
                   nullptr),
              1);
    uint32_t wrongRead = 0;
    for (size_t i = 0; i < readBack.size(); i += 4)
    {
        const uint8_t* t = &texels[i]; // R, G, B, A; the read is B, G, R, A
        const uint8_t want[4] = {t[2], t[1], t[0], t[3]};
        wrongRead += std::memcmp(&readBack[i], want, 4) != 0 ? 1 : 0;
    }
    EXPECT_EQ(wrongRead, 0u) << "wrong pixels read from the framebuffer object";
    m_hostState.readFramebuffer = nullptr;

    // The object onto the window.
    m_hostState.drawFramebuffer = nullptr;
    m_hostState.drawBuffers[0] = gfxframe::kGLBack;
    m_hostState.readFramebuffer = &target.object;
    m_frame->Update(gfxframe::FirstFrameChanges(), m_result);
    ASSERT_EQ(m_result.stop, "");
    ASSERT_NE(m_drawing->readFramebuffer, nullptr) << "the driver loaded the framebuffer object";
    EXPECT_EQ(blit(m_drawing, 0, 0, kTargetWidth, kTargetHeight, 30, 30, 62, 46,
                   kGLColorBufferBit, kGLNearest),
              1);
    ASSERT_NO_FATAL_FAILURE(EndScene());
    std::vector<uint8_t> want = scene;
    for (uint32_t y = 30; y < 46; ++y)
    {
        for (uint32_t x = 30; x < 62; ++x)
        {
            std::memcpy(&want[(size_t(y) * kWidth + x) * 4],
                        &texels[(size_t((y - 30) / 2) * kTargetWidth + (x - 30) / 2) * 4], 4);
        }
    }
    Compare("blit-framebuffer-object-" + gfxtest::RoadName({GetParam(), 0}), AsReference(want),
            std::vector<bool>(size_t(kWidth) * kHeight, false));
}
} // namespace
