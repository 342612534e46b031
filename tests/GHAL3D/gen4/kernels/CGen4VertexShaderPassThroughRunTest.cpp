// The pass-through vertex kernel (no vertex shader) compiled by the real chain on family 7 and
// run on the EU interpreter as the hardware starts it: the thread header in r0, the point-width
// constants in the constant row when the key asks for the point size or the default depth,
// then the delivered vertex header (two rows) and the delivered elements, two vertices a
// register. The one URB write ends the thread and carries the header forwarded from the read
// window, with the clamped point width in fixed point and the default depth where the key
// asks for them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/kernels/CGen4VertexShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/ClipperRunSupport.h"
#include "GHAL3D/gen4/state/keys/SGen4VertexShaderKernelProgramCacheKey.h"
#include "support/FakeGhalInterface.h"
#include "support/eu/EUInterpreter.h"

using namespace GHAL3D;

namespace
{
uint32_t B(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

float F(uint32_t u)
{
    float f = 0;
    std::memcpy(&f, &u, 4);
    return f;
}

uint32_t Fixed(float size)
{
    return uint32_t(size * 8.0f + 0.5f) << 8;
}
} // namespace

TEST(CGen4VertexShaderPassThrough, ForwardsTheReadWindowWithPointSizeAndDefaultDepth)
{
    constexpr float kMinimum = 1.0f;
    constexpr float kMaximum = 64.0f;
    constexpr float kDepth = 0.25f;
    constexpr unsigned int kPointSizeElement = 3;
    for (const bool pointSize : {false, true})
    {
        for (const bool depth : {false, true})
        {
            SCOPED_TRACE(std::string(pointSize ? "point size" : "no point size") +
                         (depth ? ", default depth" : ""));
            SGen4VertexShaderKernelProgramCacheKey key = {};
            key.NonOrthogonalState.SetDefaultDepthOverrideEnable(depth);
            key.NonOrthogonalState.SetClampPointWidthEnable(pointSize);
            key.PreUnitOutput.SetNumVertexElementsDelivered(4);
            key.PreUnitOutput.SetPositionVertexElementOffset(0);
            key.PreUnitOutput.SetPointSizeVertexElementOffset(kPointSizeElement);
            gfxtest::FakeGhalInterface wa;
            CGen4VertexShaderKernelProgram* program = nullptr;
            ASSERT_EQ(CGen4VertexShaderKernelProgram::Create(
                          wa.GlobalData(), gfxtest::KernelFamily(7), gfxtest::KernelCapsOf(7),
                          nullptr, &key, program),
                      1u);
            ASSERT_NE(program, nullptr);
            const std::vector<uint8_t> kernel = gfxtest::KernelBytes(*program->GetProgram());
            const bool constants = pointSize || depth;
            EXPECT_EQ(program->GetURBPayloadStartRegister(), 1u);
            EXPECT_EQ(program->GetConstantURBEntryReadLength(), constants ? 1u : 0u);
            CGen4VertexShaderKernelProgram::Delete(program);

            gfxtest::CEUInterpreter eu(7);
            ASSERT_TRUE(eu.Load(kernel.data(), kernel.size())) << eu.Error();
            // r0: the thread header (URB handles); the constant row: minimum and maximum
            // width and the default depth, for both vertices.
            std::vector<uint32_t> r0(8);
            for (unsigned int l = 0; l < 8; ++l)
            {
                r0[l] = 0x7000u + l;
            }
            eu.SetGRF<uint32_t>(0, 0, r0);
            const unsigned int headerL = constants ? 2 : 1;
            if (constants)
            {
                eu.SetGRF<float>(
                    1, 0, {kMinimum, kMaximum, kDepth, 0.0f, kMinimum, kMaximum, kDepth, 0.0f});
            }
            // The delivered header: dword 3 with clip bits, the position divided by w (1/w in
            // w); element 3 holds the point sizes 0.25 and 80, which the clamp takes to the
            // limits, and 3.5 for a third case inside them.
            const std::vector<uint32_t> low = {0, 0, 0, 0x5, 0, 0, 0, 0x1};
            const std::vector<uint32_t> high = {B(0.5f),  B(1.0f), B(0.75f), B(0.25f),
                                                B(-1.0f), B(0.0f), B(2.0f),  B(-0.5f)};
            eu.SetGRF<uint32_t>(headerL, 0, low);
            eu.SetGRF<uint32_t>(headerL + 1, 0, high);
            const float sizes[2] = {0.25f, 80.0f};
            for (unsigned int e = 0; e < 4; ++e)
            {
                std::vector<uint32_t> element(8);
                for (unsigned int l = 0; l < 8; ++l)
                {
                    element[l] = B(float(10 * e + l));
                }
                if (e == kPointSizeElement)
                {
                    element[0] = B(sizes[0]);
                    element[4] = B(sizes[1]);
                }
                eu.SetGRF<uint32_t>(headerL + 2 + e, 0, element);
            }
            ASSERT_EQ(eu.Run(), gfxtest::EU_RUN_END_OF_THREAD) << eu.Error();
            std::vector<gfxtest::SEUMessage> writes;
            for (const gfxtest::SEUMessage& m : eu.Messages())
            {
                if (m.Kind == gfxtest::EU_MESSAGE_URB_WRITE)
                {
                    writes.push_back(m);
                }
            }
            ASSERT_EQ(writes.size(), 1u);
            const gfxtest::SEUMessage& w = writes[0];
            EXPECT_TRUE(w.EndOfThread);
            EXPECT_TRUE(w.Complete);
            EXPECT_EQ(w.UrbOffset, 0u);
            ASSERT_EQ(w.MessageLength, 3u);
            for (unsigned int l = 0; l < 8; ++l)
            {
                EXPECT_EQ(w.Dword(0, l), r0[l]) << "header lane " << l;
                const unsigned int v = l / 4;
                const unsigned int ch = l % 4;
                uint32_t wantLow = low[l];
                if (pointSize && ch == 3)
                {
                    wantLow |= Fixed(std::clamp(sizes[v], kMinimum, kMaximum));
                }
                uint32_t wantHigh = high[l];
                if (depth && ch == 2)
                {
                    wantHigh = B(F(high[4 * v + 3]) * kDepth);
                }
                EXPECT_EQ(w.Dword(1, l), wantLow) << "low lane " << l;
                EXPECT_EQ(w.Dword(2, l), wantHigh) << "high lane " << l;
            }
        }
    }
}
