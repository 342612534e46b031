// FrontEndFixture.h: runs a front-end test twice, through the front end linked into the test
// ("Direct") and through the built plug-in's exported entries, loaded as the host loads it
// ("Plugin"). Both roads talk to the same stand-in kernel; each has its own library record.
//
// Only for test programs that build against the front end (see PluginFixture.h).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/buffer/g575_bufferobject.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_config.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_dispatch.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_drawable.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_error.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_fence.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_ghal.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_hardwarestate.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_intparam.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_kernelobject.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_library.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_listing.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_numbertext.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_pixelformat.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_purge.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_query.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_render.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_strings.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_vsd.h"
#include "support/KernelFixture.h"
#include "support/PluginFixture.h"

// The exported entries the front-end tests call, by name.
#define GFXTEST_FRONT_END_ENTRIES(X)                                                               \
    X(gldInitializeLibrary)                                                                        \
    X(gldTerminateLibrary)                                                                         \
    X(gldGetVersion)                                                                               \
    X(gldGetRendererInfo)                                                                          \
    X(gldChoosePixelFormat)                                                                        \
    X(gldDestroyPixelFormat)                                                                       \
    X(glrSanitizePixelFormat)                                                                      \
    X(glrValidatePixelFormat)                                                                      \
    X(glrGLIBitsGE)                                                                                \
    X(glrGLIColorsGE)                                                                              \
    X(gldCreateShared)                                                                             \
    X(gldDestroyShared)                                                                            \
    X(glrInitializeHardwareShared)                                                                 \
    X(glrCheckSharedObject)                                                                        \
    X(glrCheckTimeStampShared)                                                                     \
    X(glrWaitSharedObject)                                                                         \
    X(glrSetConfigData)                                                                            \
    X(glrColorSizes)                                                                               \
    X(glrAlphaSize)                                                                                \
    X(glrDepthSize)                                                                                \
    X(gldGetString)                                                                                \
    X(glrGetString)                                                                                \
    X(glrGetConformString)                                                                         \
    X(glrSetError)                                                                                 \
    X(gldGetError)                                                                                 \
    X(glrKillClient)                                                                               \
    X(gldCreateContext)                                                                            \
    X(gldReclaimContext)                                                                           \
    X(gldDestroyContext)                                                                           \
    X(glrSetWindowModeBits)                                                                        \
    X(glrInitializeHardwareState)                                                                  \
    X(glrDestroyHardwareState)                                                                     \
    X(glrInitializeGHAL)                                                                           \
    X(glrDestroyGHAL)                                                                              \
    X(gldCreatePipelineProgram)                                                                    \
    X(gldModifyPipelineProgram)                                                                    \
    X(glrModifySysPipelineProgram)                                                                 \
    X(gldUnbindPipelineProgram)                                                                    \
    X(gldDestroyPipelineProgram)                                                                   \
    X(glrDeleteSysPipelineProgram)                                                                 \
    X(gldGetPipelineProgramInfo)                                                                   \
    X(glrGetSysPipelineProgramInfo)                                                                \
    X(glrCleanContextFromProgram)                                                                  \
    X(glrRetainVendCtxPipeProg)                                                                    \
    X(glrReleaseVendCtxPipeProg)                                                                   \
    X(glrRetainVendShrPipeProg)                                                                    \
    X(glrReleaseVendShrPipeProg)                                                                   \
    X(vertexShaderState)                                                                           \
    X(pixelShaderState)                                                                            \
    X(gldCreateProgram)                                                                            \
    X(gldDestroyProgram)                                                                           \
    X(glrHideousPPHack)                                                                            \
    X(glr_dtostr)                                                                                  \
    X(glr_strtod)                                                                                  \
    X(pow_10)                                                                                      \
    X(glrInternalNop)                                                                              \
    X(glrDefineInternalFunctions)                                                                  \
    X(vsdctxGetState)                                                                              \
    X(vsdctxSetState)                                                                              \
    X(vsdIsDriver)                                                                                 \
    X(vsdIsSupported0)                                                                             \
    X(vsdctxGetNumGroups)                                                                          \
    X(vsdctxGetGroupInfo)                                                                          \
    X(vsdctxGetCtrInfo)                                                                            \
    X(vsdOpStatus)                                                                                 \
    X(vsdSetCtrStatus)                                                                             \
    X(vsdClearCtrStatus)                                                                           \
    X(vsdctxGroupOp)                                                                               \
    X(vsdGetElement64i)                                                                            \
    X(vsdGetElement64d)                                                                            \
    X(vsdSetElement64i)                                                                            \
    X(vsdSetElement64d)                                                                            \
    X(vsdMallocPackNames)                                                                          \
    X(vsdUnpackNames)                                                                              \
    X(vsdFreePackNames)                                                                            \
    X(vsdGetProgramString)                                                                         \
    X(vsdctxGetCtrData)                                                                            \
    X(vsdGetCtrData)                                                                               \
    X(vsdGroupOp)                                                                                  \
    X(vsdGetCtrInfo)                                                                               \
    X(vsdGetGroupInfo)                                                                             \
    X(vsdGetNumGroups)                                                                             \
    X(gldAttachDrawable)                                                                           \
    X(glrReleaseDrawable)                                                                          \
    X(glrSanitizeWindowModeBits)                                                                   \
    X(glrDrawableChanged)                                                                          \
    X(gldFlush)                                                                                    \
    X(gldFinish)                                                                                   \
    X(glrReclaimHardwareContextResources)                                                          \
    X(glrSwapSwap)                                                                                 \
    X(glrSwapFlush)                                                                                \
    X(glrSwapFinish)                                                                               \
    X(glrSwapSwapRevert)                                                                           \
    X(glrTovikRenderPoints)                                                                        \
    X(glrTovikRenderPointsPtr)                                                                     \
    X(glrTovikRenderLines)                                                                         \
    X(glrTovikRenderLinesPtr)                                                                      \
    X(glrTovikRenderLineStrip)                                                                     \
    X(glrTovikRenderLineLoop)                                                                      \
    X(glrTovikRenderTriangles)                                                                     \
    X(glrTovikRenderTriangleStrip)                                                                 \
    X(glrTovikRenderTriangleFan)                                                                   \
    X(glrTovikRenderPolygon)                                                                       \
    X(glrTovikRenderPolygonPtr)                                                                    \
    X(glrTovikRenderQuads)                                                                         \
    X(glrTovikRenderQuadStrip)                                                                     \
    X(glrNoopRenderVertexArray)                                                                    \
    X(glrTovikRenderNoop)                                                                          \
    X(glrTovikRenderLineStripPtr)                                                                  \
    X(glrTovikRenderFlatLineStripPtr)                                                              \
    X(glrTovikRenderSmoothPointsOffset)                                                            \
    X(glrTovikRenderSmoothPointsOffsetPtr)                                                         \
    X(glrTovikRenderFlatPointsOffset)                                                              \
    X(glrTovikRenderFlatPointsOffsetPtr)                                                           \
    X(glrTovikRenderSmoothLineLoopOffset)                                                          \
    X(glrTovikRenderSmoothLineLoopOffsetPtr)                                                       \
    X(glrTovikRenderFlatLineLoopOffset)                                                            \
    X(glrTovikRenderFlatLineLoopOffsetPtr)                                                         \
    X(glrUpdatePolygonSettings)                                                                    \
    X(gldInitDispatch)                                                                             \
    X(gldUpdateDispatch)                                                                           \
    X(gldSetInteger)                                                                               \
    X(gldGetInteger)                                                                               \
    X(gldCreateFence)                                                                              \
    X(gldDestroyFence)                                                                             \
    X(gldTestObject)                                                                               \
    X(gldFinishObject)                                                                             \
    X(gldWaitObject)                                                                               \
    X(gldCreateBuffer)                                                                             \
    X(gldDestroyBuffer)                                                                            \
    X(gldReclaimBuffer)                                                                            \
    X(gldUnbindBuffer)                                                                             \
    X(gldFlushMemoryPlugin)                                                                        \
    X(gldFlushBuffer)                                                                              \
    X(gldGetMemoryPlugin)                                                                          \
    X(gldSetMemoryPlugin)                                                                          \
    X(gldTestMemoryPlugin)                                                                         \
    X(gldDestroyMemoryPlugin)                                                                      \
    X(gldPageoffBuffer)                                                                            \
    X(glrGetKernelVertexObjectAGPRef)                                                              \
    X(glrGetKernelVertexObjectOutOfLine)                                                           \
    X(gldCreateQuery)                                                                              \
    X(gldDestroyQuery)                                                                             \
    X(gldModifyQuery)                                                                              \
    X(gldGetQueryInfo)                                                                             \
    X(gldObjectPurgeable)                                                                          \
    X(gldObjectUnpurgeable)                                                                        \
    X(gldFlushObject)                                                                              \
    X(glrPurgeSysTexture)                                                                          \
    X(glrUnpurgeSysTexture)

namespace gfxtest
{
// The value parameter of FrontEndTest. It decides which set of function pointers a test calls
// through; the test body is the same for both values.
enum class Road
{
    Direct,
    Plugin,
};

// Gives GoogleTest the suffix of a parameterised test's name. Suffixes must be unique within a
// suite and may hold only letters, digits and underscores, which both words satisfy.
inline std::string RoadName(const ::testing::TestParamInfo<Road>& info)
{
    // Any value other than Direct is labelled "Plugin", and EntriesOf also treats it as the
    // plug-in. A third road would need its own branch in both places, or two tests would get the
    // same name and GoogleTest would reject the suite.
    return info.param == Road::Direct ? "Direct" : "Plugin";
}

// One road's view of the front end: a function pointer for each name in GFXTEST_FRONT_END_ENTRIES,
// plus the addresses of two of its global variables. Tests must call through these fields. A
// direct call to gldFlush, for instance, would reach the linked front end even in a "Plugin" run,
// and the test would no longer cover the plug-in.
struct FrontEndEntries
{
// The field takes its type from the function's own declaration, so a changed signature carries
// over without an edit here. For gldFlush it reads "decltype(&::gldFlush) gldFlush = nullptr;".
// The leading :: is needed because the field has the same name as the function and would otherwise
// clash with it inside the struct.
#define GFXTEST_ENTRY_FIELD(name) decltype(&::name) name = nullptr;
    // The same list is expanded again in EntriesOf, once for each road. Adding a name to the list
    // therefore adds the field and both ways of filling it, provided one of the included headers
    // declares the function.
    GFXTEST_FRONT_END_ENTRIES(GFXTEST_ENTRY_FIELD)
#undef GFXTEST_ENTRY_FIELD
    GLRLibraryRec* library = nullptr;
    // This is the address of the global pointer, not a copy of its value, so a test reads the
    // current value through it and can also change what the front end sees.
    GLDContextRec** counterHack = nullptr; // gCounterHack
};

// The entries of a road; a test failure names any entry the plug-in lacks.
inline FrontEndEntries EntriesOf(Road road)
{
    // The pointers start out null, and null is what remains for anything a road cannot provide.
    FrontEndEntries e;
    // The direct road returns from inside this branch, so it never asks for the plug-in and does
    // not depend on it being loadable.
    if (road == Road::Direct)
    {
// For gldFlush this becomes "e.gldFlush = &::gldFlush;". Taking the address needs a definition, so
// a listed function that the linked front end lacks shows up when the test program is linked and
// not as a null pointer at run time.
#define GFXTEST_DIRECT_ENTRY(name) e.name = &::name;
        GFXTEST_FRONT_END_ENTRIES(GFXTEST_DIRECT_ENTRY)
#undef GFXTEST_DIRECT_ENTRY
        e.library = &glr_io_data;
        // Refers to the variable of the front end linked into the test program. The plug-in road
        // stores the address of the plug-in's exported variable in the same field.
        e.counterHack = &gCounterHack;
        return e;
    }
    const PlatformHost::PluginLoader& plugin = Plugin();
    // When the plug-in did not load, the table goes back with its pointers null and without a
    // lookup per name. SetUp then fails on the null library record, which gives one clear failure
    // instead of a long list of missing entries.
    if (!plugin.Loaded())
    {
        return e;
    }
// #name turns the entry into the string to look up. The symbol comes back without a function type,
// so the cast applies the one declared in the headers; nothing at run time compares the two, and
// the plug-in has to be built from the same declarations. EXPECT_NE is used because the ASSERT
// macros only work in functions returning void, and because it carries on and names each missing
// entry in a single run.
#define GFXTEST_PLUGIN_ENTRY(name)                                                                 \
    e.name = reinterpret_cast<decltype(&::name)>(plugin.Symbol(#name));                            \
    EXPECT_NE(e.name, nullptr) << "the plug-in does not export " #name;
    // For gldFlush the expansion looks up "gldFlush" and, when the result is null, reports "the
    // plug-in does not export gldFlush". The field then stays null, so a test that calls it would
    // crash after the message.
    GFXTEST_FRONT_END_ENTRIES(GFXTEST_PLUGIN_ENTRY)
#undef GFXTEST_PLUGIN_ENTRY
    e.library = static_cast<GLRLibraryRec*>(plugin.Symbol("glr_io_data"));
    // This failure does not end the function. The fatal check on the library pointer is in SetUp.
    EXPECT_NE(e.library, nullptr);
    // Looking up a variable yields its address. gCounterHack is itself a pointer, hence the double
    // indirection, which matches &gCounterHack on the direct road.
    e.counterHack = static_cast<GLDContextRec**>(plugin.Symbol("gCounterHack"));
    EXPECT_NE(e.counterHack, nullptr);
    // The table is returned even when entries are missing, so tests that do not use those entries
    // still run their bodies, though they are already marked as failed.
    return e;
}

// A stand-in kernel with one service per display index (display d served by kServiceBase + d
// with configuration word 0 `chip`), the front end of the test's road, and helpers to
// initialise its library.
class FrontEndTest : public KernelTest, public ::testing::WithParamInterface<Road>
{
protected:
    // Display 2, for example, is served by 0x102. SetUp and AddDisplayServices both derive the
    // number from this base; if they disagreed, Initialize would hand the library services that
    // were never added.
    static constexpr uint32_t kServiceBase = 0x100;

    // Prepares the entries and the default service numbers, but neither adds services nor
    // initialises the library. A test does that itself, normally with AddDisplayServices followed
    // by Initialize. A derived fixture with its own SetUp has to call this one first, since m_gld
    // is empty until then.
    void SetUp() override
    {
        // The base fixture goes first, so that its set-up is done before the plug-in road looks up
        // the plug-in.
        KernelTest::SetUp();
        m_gld = EntriesOf(GetParam());
        // A failed ASSERT leaves SetUp at once, and GoogleTest then skips the test body but still
        // runs TearDown. This check catches a plug-in that did not load, as its table comes back
        // empty.
        ASSERT_NE(m_gld.library, nullptr);
        ASSERT_NE(m_gld.glrKillClient, nullptr);
        // The test program links its own copy of the front end, so glr_io_data here names that
        // copy's record. If the plug-in's symbol resolved to the same address, both roads would
        // work on one record, and a "Plugin" run would say little about the plug-in's own state.
        if (GetParam() == Road::Plugin)
        {
            ASSERT_NE(m_gld.library, &glr_io_data) << "the plug-in must keep its own record";
        }
        // These defaults cover each display index, so a test that passes no services to Initialize
        // still gets the numbers that AddDisplayServices registers. GoogleTest builds a new
        // fixture object for each test, so changes made by one test do not reach the next.
        for (uint32_t d = 0; d < kGLDMaxDisplays; ++d)
        {
            m_services[d] = kServiceBase + d;
        }
    }

    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when this pointer may be null. Otherwise the
        // call is made whether or not the test initialised the library.
        if (m_gld.gldTerminateLibrary != nullptr)
        {
            m_gld.gldTerminateLibrary();
        }
        KernelTest::TearDown();
    }

    // Adds one service per display index with the chip word; call once per test.
    void AddDisplayServices(uint64_t chip = 0x100000)
    {
        // Services are added for the whole range of displays, whatever mask is later given to
        // Initialize, and they share the same chip word. A test that needs different chips has to
        // add its services itself.
        for (uint32_t d = 0; d < kGLDMaxDisplays; ++d)
        {
            // A failure here leaves only this helper, at the first service that could not be
            // added; the calling test goes on unless it checks HasFatalFailure or wraps the call
            // in ASSERT_NO_FATAL_FAILURE.
            ASSERT_TRUE(PlatformKernel::AddService(KernelService(kServiceBase + d, chip)));
        }
    }

    // Initialises the library for the display mask from m_services (kServiceBase + d for
    // display d unless changed) and m_flags: display d gets service `services[d]` and flag
    // `flags[d]` where those are given, and flag 0 otherwise.
    void Initialize(uint32_t mask, std::vector<uint8_t> flags = {},
                    const std::vector<uint32_t>& services = {})
    {
        // The vector is taken by value so that it can be resized here. A short list is padded with
        // zeros and a long one is cut, so the copy below reads exactly kGLDMaxDisplays bytes:
        // flags {1} gives display 0 the flag 1 and the other displays 0.
        flags.resize(kGLDMaxDisplays, 0);
        // Only the displays given are changed, and extra entries are ignored: services {0x105}
        // moves display 0 to 0x105 while display 1 keeps 0x101. The change stays in m_services, so
        // a second Initialize in the same test starts from it.
        for (size_t d = 0; d < services.size() && d < kGLDMaxDisplays; ++d)
        {
            m_services[d] = services[d];
        }
        // Unlike the services, the flags are replaced as a whole on each call, so flags from an
        // earlier Initialize do not linger.
        std::memcpy(m_flags, flags.data(), kGLDMaxDisplays);
        // The call goes through m_gld and so reaches the front end of the test's road. Both arrays
        // are members, so the pointers passed stay valid through TearDown, where the library is
        // terminated.
        m_gld.gldInitializeLibrary(m_services, m_flags, mask, PlatformHost::HostPresentCallback,
                                   PlatformHost::HostSurfaceAttachCallback);
    }

    // Filled by SetUp for the road under test. Its library and counterHack fields point at that
    // road's globals, so checks made through them look at the same state the called entries use.
    FrontEndEntries m_gld;
    uint32_t m_services[kGLDMaxDisplays] = {};
    uint8_t m_flags[kGLDMaxDisplays] = {};
};
} // namespace gfxtest

#define GFXTEST_INSTANTIATE_ROADS(fixture)                                                         \
    INSTANTIATE_TEST_SUITE_P(Roads, fixture,                                                       \
                             ::testing::Values(gfxtest::Road::Direct, gfxtest::Road::Plugin),      \
                             gfxtest::RoadName)
