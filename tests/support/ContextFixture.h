// ContextFixture.h: a front-end test with a library, a share group and pixel formats ready for
// context creation, on both roads.
//
// The machine: display services kServiceBase + d (chip word 0x100002) and a library over
// displays 0b111, where displays 0 and 1 form device 0 and display 2 is device 1. The share group
// m_shared is made for device 0 and destroyed after the test; m_formats holds the formats of the
// default request {5, 8, 24, 11, 8, 12, 24, 13, 8} for device 0 (the last, m_formats.back(), is
// double-buffered 8-8-8-8 with 24-bit depth and 8-bit stencil).
//
// On the linked road the hardware abstraction layer's factories make the doubles of
// HalDoubles.h while m_hal lives (from SetUp on; a test resets it to see the built-in table);
// the plug-in has no such seam, so its contexts are made of the layer's own family-7 classes.
#pragma once

#include <memory>
#include <vector>

#include "support/FrontEndFixture.h"
#include "support/HalDoubles.h"

namespace gfxtest
{
class ContextTest : public FrontEndTest
{
protected:
    static constexpr uint32_t kGroupDisplays = 0b011;
    static constexpr uint32_t kChipWord = 0x100002; // an Orvan XG with chip bit 1

    void SetUp() override
    {
        FrontEndTest::SetUp();
        if (GetParam() == Road::Direct)
        {
            m_hal.reset(new HalDoubles);
        }
        AddDisplayServices(kChipWord);
        Initialize(0b111, {0, 1, 0}, {kServiceBase, kServiceBase, kServiceBase + 2});
        ASSERT_EQ(m_gld.library->deviceCount, 2u);
        ASSERT_EQ(m_gld.gldCreateShared(&m_shared, kGroupDisplays, nullptr), 0);
        const int32_t request[] = {5, 8, 24, 11, 8, 12, 24, 13, 8, 0};
        ASSERT_EQ(m_gld.gldChoosePixelFormat(&m_list, request), 0);
        for (const GLDPixelFormatRec* f = m_list; f != nullptr; f = f->next)
        {
            if (f->displayMask == kGroupDisplays)
            {
                m_formats.push_back(*f);
            }
        }
        ASSERT_EQ(m_formats.size(), 4u);
        PlatformKernel::ClearLog();
    }

    void TearDown() override
    {
        if (m_shared != nullptr)
        {
            m_gld.gldDestroyShared(m_shared);
        }
        if (m_list != nullptr)
        {
            m_gld.gldDestroyPixelFormat(m_list);
        }
        FrontEndTest::TearDown();
        m_hal.reset();
    }

    // Whether the layer's factories make the doubles (the linked road while m_hal lives).
    bool LayerDoubles() const { return m_hal != nullptr; }

    // The double-buffered 8-8-8-8 format with depth and stencil.
    const GLDPixelFormatRec& DeepFormat() const { return m_formats.back(); }

    int32_t Create(GLDContextRec** ctx, const GLDPixelFormatRec& format,
                   GLDHostConfigRec* hostConfig = nullptr, void* hostContext = nullptr,
                   void* hostState = nullptr)
    {
        return m_gld.gldCreateContext(ctx, &format, m_shared, hostConfig, hostContext, hostState);
    }

    std::unique_ptr<HalDoubles> m_hal;
    GLDSharedRec* m_shared = nullptr;
    GLDPixelFormatRec* m_list = nullptr;
    std::vector<GLDPixelFormatRec> m_formats;
};

// Failures of context method 16 end the client: a death test covers them, kernel-failure walks
// leave them out.
inline bool EndsClient(const KernelFailureTarget& target)
{
    return target.operation == PlatformKernel::Operation::Call &&
           target.kind == kGfxConnectionContext &&
           target.number == kGfxContextMethodNextCommandBuffer;
}
} // namespace gfxtest
