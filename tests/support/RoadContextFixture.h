// RoadContextFixture.h: a context made by the linked front end (over the layer doubles of
// HalDoubles.h), driven through the entries of the test's road.
//
// The plug-in's layer has no seam for the doubles, so the plug-in makes its contexts of the
// layer's own classes; its entries can run on a context the linked front end made over the
// doubles instead, since both are built from the same sources.
// On the plug-in road both libraries are initialised with the same machine: the plug-in's
// entries keep their process-wide state (display connections, callbacks) in the plug-in's own
// library record. The machine is that of ContextFixture.h: displays 0b111, display 0 and 1 on
// device 0 (service kServiceBase, display flags {0, 1, 0}), display 2 on device 1.
//
// m_ctx is made on the double-buffered 8-8-8-8 format with depth and stencil, with the host
// configuration record m_config and the host GL state record m_hostState; other contexts can
// be made with MakeContext. Every context made here is detached through the road and destroyed
// after the test.
#pragma once

#include <memory>
#include <vector>

#include "support/FrontEndFixture.h"
#include "support/HalDoubles.h"

namespace gfxtest
{
class RoadContextTest : public FrontEndTest
{
protected:
    static constexpr uint32_t kGroupDisplays = 0b011;
    static constexpr uint32_t kChipWord = 0x100002;

    void SetUp() override
    {
        FrontEndTest::SetUp();
        m_hal.reset(new HalDoubles);
        m_direct = EntriesOf(Road::Direct);
        AddDisplayServices(kChipWord);
        Initialize(0b111, {0, 1, 0}, {kServiceBase, kServiceBase, kServiceBase + 2});
        if (GetParam() == Road::Plugin)
        {
            m_direct.gldInitializeLibrary(m_services, m_flags, 0b111,
                                          PlatformHost::HostPresentCallback,
                                          PlatformHost::HostSurfaceAttachCallback);
        }
        ASSERT_EQ(m_direct.gldCreateShared(&m_shared, kGroupDisplays, nullptr), 0);
        const int32_t request[] = {5, 8, 24, 11, 8, 12, 24, 13, 8, 0};
        GLDPixelFormatRec* list = nullptr;
        ASSERT_EQ(m_direct.gldChoosePixelFormat(&list, request), 0);
        for (const GLDPixelFormatRec* f = list; f != nullptr; f = f->next)
        {
            if (f->displayMask == kGroupDisplays)
            {
                m_deep = *f;
            }
        }
        m_direct.gldDestroyPixelFormat(list);
        m_deep.next = nullptr;
        m_ctx = MakeContext(m_deep);
        ASSERT_NE(m_ctx, nullptr);
        PlatformKernel::ClearLog();
        PlatformHost::ResetCallbacks();
    }

    void TearDown() override
    {
        for (GLDContextRec* ctx : m_made)
        {
            m_gld.gldAttachDrawable(ctx, 0, nullptr, 0);
            m_direct.gldDestroyContext(ctx);
        }
        if (m_shared != nullptr)
        {
            m_direct.gldDestroyShared(m_shared);
        }
        if (GetParam() == Road::Plugin)
        {
            m_direct.gldTerminateLibrary();
        }
        FrontEndTest::TearDown();
        m_hal.reset();
    }

    // A context of the share group on the format; null (with a test failure) when refused.
    GLDContextRec* MakeContext(const GLDPixelFormatRec& format)
    {
        GLDContextRec* ctx = nullptr;
        EXPECT_EQ(
            m_direct.gldCreateContext(&ctx, &format, m_shared, &m_config, nullptr, &m_hostState),
            0);
        if (ctx != nullptr)
        {
            m_made.push_back(ctx);
        }
        return ctx;
    }

    // The format without depth or stencil buffers.
    GLDPixelFormatRec FlatFormat() const
    {
        GLDPixelFormatRec format = m_deep;
        format.depthModes = 1;
        format.stencilModes = 1;
        return format;
    }

    std::unique_ptr<HalDoubles> m_hal;
    FrontEndEntries m_direct;
    GLDSharedRec* m_shared = nullptr;
    GLDPixelFormatRec m_deep = {};
    GLDHostConfigRec m_config = {};
    GLDHostStateRec m_hostState = PlatformHost::DefaultHostState();
    GLDContextRec* m_ctx = nullptr;
    std::vector<GLDContextRec*> m_made;
};
} // namespace gfxtest
