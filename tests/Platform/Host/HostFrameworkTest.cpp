// HostFrameworkTest.cpp: the stand-in host's display arrays, callbacks, GL state record,
// shared-surface binding and plug-in loader.
#include <string>

#include <gtest/gtest.h>

#include "Platform/Host/HostFramework.h"
#include "Platform/Host/PluginLoader.h"
#include "Platform/Host/SharedSurface.h"

namespace
{
TEST(HostDisplays, SetDisplayFillsArraysAndMask)
{
    PlatformHost::HostDisplays displays;
    EXPECT_TRUE(displays.SetDisplay(0, 0x10, 0));
    // Slots 0 and 31 are the two ends of a 32-bit mask, so the expected value is bit 0 plus bit
    // 31, or 0x80000001. Slot 32 has no bit to stand for it and must be refused without changing
    // the mask.
    EXPECT_TRUE(displays.SetDisplay(31, 0x20, 1));
    EXPECT_FALSE(displays.SetDisplay(32, 0x30, 0));
    EXPECT_EQ(displays.mask, 0x80000001u);
    EXPECT_EQ(displays.services[31], 0x20u);
    EXPECT_EQ(displays.flags[31], 1u);
}

TEST(HostCallbacks, RecordCallsAndReturnTheChosenResults)
{
    // The callbacks keep their records and chosen results in state that outlives a test, so the
    // counts below hold only after a reset.
    PlatformHost::ResetCallbacks();
    const int32_t rectangle[4] = {1, 2, 30, 40};
    EXPECT_EQ(PlatformHost::HostPresentCallback(7, 8, 9, rectangle, 480, 1), 0);
    PlatformHost::SetPresentResult(-3);
    // A present that returns an error is still recorded, and a null rectangle is noted through
    // hasRectangle instead of being read.
    EXPECT_EQ(PlatformHost::HostPresentCallback(7, 8, 10, nullptr, 0, 0), -3);
    const std::vector<PlatformHost::PresentCall> presents = PlatformHost::PresentCalls();
    ASSERT_EQ(presents.size(), 2u);
    EXPECT_TRUE(presents[0].hasRectangle);
    EXPECT_EQ(presents[0].rectangle[2], 30);
    EXPECT_EQ(presents[0].drawableHeight, 480u);
    EXPECT_FALSE(presents[1].hasRectangle);
    EXPECT_EQ(presents[1].surfaceId, 10u);

    uint32_t surface = 0;
    EXPECT_EQ(PlatformHost::HostSurfaceAttachCallback(1, 2, &surface, 0x30, 0x1000), 0);
    EXPECT_EQ(surface, 1u);
    EXPECT_EQ(PlatformHost::HostSurfaceAttachCallback(1, 2, &surface, 0x30, 0x1000), 0);
    EXPECT_EQ(surface, 1u) << "a window keeps its surface";
    uint32_t another = 0;
    EXPECT_EQ(PlatformHost::HostSurfaceAttachCallback(3, 4, &another, 0x30, 0x1000), 0);
    EXPECT_EQ(another, 2u);
    PlatformHost::SetAttachResult(5);
    // Cleared first, because the 1 left by the earlier attaches would hide whether the failing
    // call wrote to it.
    surface = 0;
    EXPECT_EQ(PlatformHost::HostSurfaceAttachCallback(1, 2, &surface, 0x30, 0x1000), 5);
    EXPECT_EQ(surface, 0u); // a failed attach stores no surface
    const std::vector<PlatformHost::AttachCall> attaches = PlatformHost::AttachCalls();
    // Two attaches for the first window, one for the second and the failed one: failures are
    // recorded too.
    ASSERT_EQ(attaches.size(), 4u);
    EXPECT_EQ(attaches[3].modeBits, 0x30u);
    EXPECT_EQ(attaches[3].service, 0x1000u);

    PlatformHost::ResetCallbacks();
    EXPECT_TRUE(PlatformHost::PresentCalls().empty());
    // The result of 5 set earlier would still be returned here if the reset did not restore
    // success.
    EXPECT_EQ(PlatformHost::HostSurfaceAttachCallback(1, 2, &surface, 0, 0), 0);
    EXPECT_EQ(surface, 1u);
    PlatformHost::ResetCallbacks();
}

TEST(HostState, ADefaultRecordIsZeroButTheShadeModel)
{
    const GLDHostStateRec state = PlatformHost::DefaultHostState();
    EXPECT_EQ(state.shadeModel, kGLDShadeSmooth);
    EXPECT_EQ(state.drawFramebuffer, nullptr);
    // The highest index of the flat unit-by-target array, which checks that the clearing reaches
    // its end.
    EXPECT_EQ(state.textures[kGLDTextureUnits * kGLDTextureTargets - 1], nullptr);
    EXPECT_EQ(state.pointSize, 0.0f);
}

TEST(SharedSurface, BindsAreRecordedAndSucceed)
{
    PlatformHost::ResetSharedSurfaceBinds();
    // This surface value needs more than 32 bits; a record that narrowed it would hold 0x34567890
    // and fail the comparison below.
    EXPECT_EQ(gfxHostBindSharedSurface(0x1234567890ull, 1, 0x100), 0);
    EXPECT_EQ(gfxHostBindSharedSurface(7, 0, 0x101), 0);
    const std::vector<PlatformHost::SharedSurfaceBind> binds = PlatformHost::SharedSurfaceBinds();
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_EQ(binds[0].surface, 0x1234567890ull);
    EXPECT_EQ(binds[0].plane, 1u);
    EXPECT_EQ(binds[1].accelerator, 0x101u);
    PlatformHost::ResetSharedSurfaceBinds();
    EXPECT_TRUE(PlatformHost::SharedSurfaceBinds().empty());
}

TEST(PluginLoader, RefusesALibraryWithoutTheEntriesAndNamesTheMissingOne)
{
    PlatformHost::PluginLoader loader;
    std::string error;
    // The math library can be opened but lacks the plug-in entries, so this reaches the entry
    // check and not the open failure tested further down.
    EXPECT_FALSE(loader.Load("libm.so.6", error));
    EXPECT_EQ(error, "libm.so.6: missing entry gldInitializeLibrary");
    EXPECT_FALSE(loader.Loaded());
    EXPECT_EQ(loader.Entries().gldGetVersion, nullptr);
    // The math library does export cos, so a null result shows that the refused library is no
    // longer searched.
    EXPECT_EQ(loader.Symbol("cos"), nullptr); // nothing stays loaded
}

TEST(PluginLoader, ReportsAFileThatCannotBeLoaded)
{
    PlatformHost::PluginLoader loader;
    std::string error;
    EXPECT_FALSE(loader.Load("/nonexistent/libplugin.so", error));
    // Only the path is looked for, which leaves the rest of the message's wording free.
    EXPECT_NE(error.find("/nonexistent/libplugin.so"), std::string::npos) << error;
    EXPECT_FALSE(loader.Load("", error));
    // The same string is passed to both loads, so exact equality also requires the second failure
    // to replace the first message.
    EXPECT_EQ(error, "no plug-in path given");
}
} // namespace
