// g575_stringsTest.cpp: device strings, the GL error word, client termination and the entries
// that fail or do nothing.
#include <csignal>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/device/g575_stubs.h"
#include "support/FrontEndFixture.h"

namespace
{
// Checks device strings looked up by display mask, the error word of a context, the process-ending
// client kill and the stub entries. The first three are parameterised tests that call through the
// fixture's m_gld; the stubs are a plain test that calls each one directly and again through the
// symbol the plugin exports. The string test depends on order: services are added before
// Initialize, and the lookup after gldTerminateLibrary has to come last.
class StringsTest : public gfxtest::FrontEndTest
{
};

GFXTEST_INSTANTIATE_ROADS(StringsTest);

// Building a std::string from a null pointer is undefined, so a missing string becomes "(null)"
// and shows up as an ordinary mismatch.
std::string Text(const char* s)
{
    return s == nullptr ? "(null)" : s;
}

TEST_P(StringsTest, DeviceStringsFollowTheModel)
{
    // Displays 0-3 on four devices: chip words for XG, T30, T20 and T10 (bits 20, 19, 18, none).
    const uint64_t chips[4] = {0x100000, 0x80000, 0x40000, 0};
    for (uint32_t d = 0; d < 4; ++d)
    {
        ASSERT_TRUE(PlatformKernel::AddService(gfxtest::KernelService(kServiceBase + d, chips[d])));
    }
    // One mask bit for each service added above, so this has to follow the loop; bit d then
    // selects the device with chips[d].
    Initialize(0b1111);
    const struct
    {
        uint32_t mask;
        const char* renderer;
        const char* version;
        const char* driver;
        const char* compute;
    } cases[] = {
        {0b0001, "Tovik Orvan XG OpenGL Engine", "2.1 QUORL-1.6.24", "TovikOrvanXGGLDriver",
         "Tovik Orvan XG Compute Engine"},
        {0b0010, "Tovik Orvan T30 OpenGL Engine", "2.0 QUORL-1.6.24", "TovikT30GLDriver",
         "Tovik Orvan T30 Compute Engine"},
        {0b0100, "Tovik Orvan T20 OpenGL Engine", "1.4 QUORL-1.6.24", "TovikT10GLDriver",
         "Tovik Orvan T20 Compute Engine"},
        {0b1000, "Tovik Orvan T10 OpenGL Engine", "1.4 QUORL-1.6.24", "TovikT10GLDriver",
         "Tovik Orvan T10 Compute Engine"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(Text(m_gld.gldGetString(c.mask, 7936)), "Tovik Inc.");
        EXPECT_EQ(Text(m_gld.gldGetString(c.mask, 7937)), c.renderer);
        EXPECT_EQ(Text(m_gld.gldGetString(c.mask, 7938)), c.version);
        // 7939 is 0x1F03, the extensions name: it yields null although the names on both sides of
        // it have strings.
        EXPECT_EQ(m_gld.gldGetString(c.mask, 7939), nullptr);
        EXPECT_EQ(Text(m_gld.gldGetString(c.mask, 7940)), c.driver);
        EXPECT_EQ(Text(m_gld.gldGetString(c.mask, 7941)), c.compute);
        EXPECT_EQ(m_gld.gldGetString(c.mask, 7942), nullptr);
        EXPECT_EQ(m_gld.gldGetString(c.mask, 0x1F03), nullptr); // GL_EXTENSIONS
    }
    // The renderer string is the device record's own name.
    EXPECT_EQ(m_gld.gldGetString(0b1, 7937), m_gld.library->devices[0].rendererName);
    // EXPECT_EQ on character pointers compares addresses, so an equal copy of the name would fail
    // here.
    EXPECT_EQ(m_gld.glrGetString(&m_gld.library->devices[1], 7937),
              m_gld.library->devices[1].rendererName);
    EXPECT_EQ(m_gld.glrGetString(nullptr, 7936), nullptr);
    EXPECT_EQ(Text(m_gld.glrGetConformString()), "Gen575");

    // A mask spanning two devices, or no device at all: no string.
    EXPECT_EQ(m_gld.gldGetString(0b0011, 7936), nullptr);
    // Bit 4 is one past displays 0-3, so no device answers to it.
    EXPECT_EQ(m_gld.gldGetString(0b10000, 7936), nullptr);
    EXPECT_EQ(m_gld.gldGetString(0, 7936), nullptr);
    m_gld.gldTerminateLibrary();
    // The same mask and name gave a string before the library was terminated.
    EXPECT_EQ(m_gld.gldGetString(0b1, 7936), nullptr);
}

TEST_P(StringsTest, FirstErrorIsKeptUntilRead)
{
    GLDContextRec ctx;
    // The error word must start at 0, or the first glrSetError below would find a stale value and
    // return it.
    std::memset(&ctx, 0, sizeof(ctx));
    // The return value is the word as it stood before the call: 0 here, then 1282 once that code
    // is stored.
    EXPECT_EQ(m_gld.glrSetError(&ctx, 1282), 0u);
    EXPECT_EQ(ctx.glError, 1282u);
    EXPECT_EQ(m_gld.glrSetError(&ctx, 1282), 1282u);
    // 1280 arrives while 1282 is pending: it is dropped and the pending code comes back.
    EXPECT_EQ(m_gld.glrSetError(&ctx, 1280), 1282u);
    EXPECT_EQ(ctx.glError, 1282u);
    EXPECT_EQ(m_gld.gldGetError(&ctx), 1282u);
    // The read before this one reset the word to 0, which is why the next 1280 is stored.
    EXPECT_EQ(m_gld.gldGetError(&ctx), 0u);
    EXPECT_EQ(m_gld.glrSetError(&ctx, 1280), 0u);
    EXPECT_EQ(m_gld.gldGetError(&ctx), 1280u);
    // Without a context there is nowhere to keep the code, and both calls answer 0.
    EXPECT_EQ(m_gld.glrSetError(nullptr, 1282), 0u);
    EXPECT_EQ(m_gld.gldGetError(nullptr), 0u);
}

using StringsDeathTest = StringsTest;
// The alias shares the fixture class, but gtest treats it as a suite of its own, which needs its
// own instantiation. Suites named with a DeathTest ending run ahead of the others.
GFXTEST_INSTANTIATE_ROADS(StringsDeathTest);

TEST_P(StringsDeathTest, KillClientEndsTheProcessForEveryKind)
{
    // In this style gtest starts the test binary again for each death check instead of only
    // forking, so the fixture's setup runs again in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Kinds 1 to 4 each have a routine; 0 and 5, just outside that range, and 0x7E57 share one
    // that prints the code in hex.
    const struct
    {
        uint32_t kind;
        const char* routine;
    } cases[] = {
        {1, "glrReturnContextErrorKillClient"},
        {2, "glrReturnObjectErrorKillClient"},
        {3, "glrReturnTextureErrorKillClient"},
        {4, "glrReturnCmdBufferEror"},
        {0, "glrReturnUnexpectedKillClient: code 0x0"},
        {5, "glrReturnUnexpectedKillClient: code 0x5"},
        {0x7E57, "glrReturnUnexpectedKillClient: code 0x7e57"},
    };
    for (const auto& c : cases)
    {
        // The routine text is a pattern searched for in the child's stderr; a child that returns
        // or exits normally fails the check.
        EXPECT_EXIT(m_gld.glrKillClient(c.kind), ::testing::KilledBySignal(SIGABRT), c.routine)
            << "kind " << c.kind;
    }
}

// Every compute entry of a road returns at once with its listed result.
TEST(ComputeStubs, EveryEntryFailsOrDoesNothing)
{
    const PlatformHost::PluginLoader& plugin = gfxtest::Plugin();
    ASSERT_TRUE(plugin.Loaded());
    using UintEntry = uint32_t (*)();
    using VoidEntry = void (*)();
    // Compared with 41 after the lists have run, so an entry lost from a list is noticed even if
    // the rest pass.
    size_t count = 0;
// The braces give each use its own `exported`. ASSERT_NE leaves the test before a null symbol
// could be called.
#define CHECK_UINT_ENTRY(name, result)                                                             \
    {                                                                                              \
        EXPECT_EQ(name(), result) << #name;                                                        \
        const UintEntry exported = reinterpret_cast<UintEntry>(plugin.Symbol(#name));              \
        ASSERT_NE(exported, nullptr) << #name;                                                     \
        EXPECT_EQ(exported(), result) << #name;                                                    \
        ++count;                                                                                   \
    }
#define CHECK_FAILING(name) CHECK_UINT_ENTRY(name, 0xFFFFFFFFu)
#define CHECK_ZERO(name) CHECK_UINT_ENTRY(name, 0u)
// With no result to compare, coming back from both calls is the whole check.
#define CHECK_VOID(name)                                                                           \
    {                                                                                              \
        name();                                                                                    \
        const VoidEntry exported = reinterpret_cast<VoidEntry>(plugin.Symbol(#name));              \
        ASSERT_NE(exported, nullptr) << #name;                                                     \
        exported();                                                                                \
        ++count;                                                                                   \
    }
    G575_COMPUTE_FAILING_ENTRIES(CHECK_FAILING)
    G575_COMPUTE_ZERO_ENTRIES(CHECK_ZERO)
    G575_COMPUTE_VOID_ENTRIES(CHECK_VOID)
    EXPECT_EQ(count, 41u);
    // These two come after the count has been compared, so their increments do not affect the 41.
    CHECK_VOID(glrNoop)
    CHECK_VOID(glrDebugPoint)
    using IntEntry = int32_t (*)();
    for (const char* name : {"gldReclaimFramebuffer", "gldDiscardFramebuffer"})
    {
        // Looked up by string, so the signature is supplied by the cast; it has to match the
        // entry's real one.
        const IntEntry exported = reinterpret_cast<IntEntry>(plugin.Symbol(name));
        ASSERT_NE(exported, nullptr) << name;
        EXPECT_EQ(exported(), 0) << name;
    }
    EXPECT_EQ(gldReclaimFramebuffer(), 0);
    EXPECT_EQ(gldDiscardFramebuffer(), 0);
#undef CHECK_UINT_ENTRY
#undef CHECK_FAILING
#undef CHECK_ZERO
#undef CHECK_VOID
}
} // namespace
