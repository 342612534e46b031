// g575_pixelformatTest.cpp: attribute parsing, expansion into formats, and validation.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "support/AllocFailure.h"
#include "support/FrontEndFixture.h"

namespace
{
// The fields of a record that tests compare.
struct Format
{
    uint32_t rendererID;
    uint32_t kindFlags;
    uint32_t bufferModes;
    uint32_t colorModes;
    uint32_t accumModes;
    uint32_t depthModes;
    uint32_t stencilModes;
    uint32_t displayMask;

    // Comparing raw bytes works because the struct is eight uint32_t fields with no padding
    // between them. A field of another size could add padding bytes with undefined content and
    // make equal formats differ.
    bool operator==(const Format& o) const { return std::memcmp(this, &o, sizeof(o)) == 0; }
};

// GoogleTest finds this by argument-dependent lookup and uses it to print formats in failed
// comparisons, so it has to stay in the namespace of Format.
std::ostream& operator<<(std::ostream& out, const Format& f)
{
    return out << std::hex << "{id 0x" << f.rendererID << " kind 0x" << f.kindFlags << " buffers 0x"
               << f.bufferModes << " colour 0x" << f.colorModes << " accum 0x" << f.accumModes
               << " depth 0x" << f.depthModes << " stencil 0x" << f.stencilModes << " displays 0x"
               << f.displayMask << "}";
}

class PixelFormatTest : public gfxtest::FrontEndTest
{
protected:
    // GL_REJECT_HW may be set in the environment the tests are started from, and
    // gldChoosePixelFormat would then offer nothing, so it is removed before each test.
    void SetUp() override
    {
        gfxtest::FrontEndTest::SetUp();
        AddDisplayServices();
        unsetenv("GL_REJECT_HW");
    }

    void TearDown() override
    {
        // Removed again here so that a test that ends early with the variable set does not affect
        // the tests that follow in this process.
        unsetenv("GL_REJECT_HW");
        gfxtest::FrontEndTest::TearDown();
    }

    // Chooses formats for the attributes (a 0 is appended); the list is checked for its
    // chaining and returned as values, then freed.
    int32_t Choose(std::vector<int32_t> attributes, std::vector<Format>& formats)
    {
        attributes.push_back(0);
        return ChooseExact(attributes, formats);
    }

    // As Choose, with the words passed exactly as given, in a heap block of their size.
    int32_t ChooseExact(const std::vector<int32_t>& words, std::vector<Format>& formats)
    {
        formats.clear();
        // A vector may own spare capacity behind its last element, which would hide a read past
        // the end. This block has exactly the size of the words, so a memory checker can see such
        // a read.
        std::unique_ptr<int32_t[]> exact(new int32_t[words.size()]);
        std::memcpy(exact.get(), words.data(), words.size() * sizeof(int32_t));
        // The starting value is neither null nor a usable pointer. gldChoosePixelFormat has to
        // overwrite it in all cases, including errors and empty results, or the null check fails
        // or the loop below follows a bad address.
        GLDPixelFormatRec* list = reinterpret_cast<GLDPixelFormatRec*>(0x1);
        const int32_t result = m_gld.gldChoosePixelFormat(&list, exact.get());
        if (result != 0)
        {
            EXPECT_EQ(list, nullptr) << "an error leaves no list";
        }
        // Besides copying the values, the walk passes each record to glrValidatePixelFormat, so
        // all tests that go through Choose also check that no format is offered which the library
        // itself would refuse.
        for (const GLDPixelFormatRec* f = list; f != nullptr; f = f->next)
        {
            // One allocation, records in order.
            EXPECT_EQ(f, list + formats.size());
            EXPECT_EQ(f->field36, 0u);
            EXPECT_EQ(f->sampleBuffers, 0u);
            EXPECT_EQ(f->samples, 0u);
            EXPECT_EQ(f->multisampleKind, 0u);
            EXPECT_EQ(f->sampleAlpha, 0u);
            EXPECT_EQ(m_gld.glrValidatePixelFormat(f), 0);
            formats.push_back({f->rendererID, f->kindFlags, f->bufferModes, f->colorModes,
                               f->accumModes, f->depthModes, f->stencilModes, f->displayMask});
        }
        // One call with the head frees the whole list. After an error or an empty result the head
        // is null, which gldDestroyPixelFormat accepts with result 0.
        EXPECT_EQ(m_gld.gldDestroyPixelFormat(list), 0);
        return result;
    }
};

GFXTEST_INSTANTIATE_ROADS(PixelFormatTest);

// A double-buffered window format of device 0 driving display 0.
Format F(uint32_t color, uint32_t depth, uint32_t stencil, uint32_t id = 0x01004300,
         uint32_t mask = 1, uint32_t kind = 0x501, uint32_t buffers = 8, uint32_t accum = 0)
{
    // The parameters put the values that vary most first, so their order differs from that of the
    // fields: depth and stencil are the second and third arguments but the sixth and seventh
    // fields.
    return Format{id, kind, buffers, color, accum, depth, stencil, mask};
}

// A device brings four records: colour 0x400 with one depth, and colour 0x8000 with depth 0x400,
// depth 0x800, and depth 0x800 plus stencil 0x80. Stencil 0x80 does not appear with depth 0x400, a
// pair that validation refuses. The renderer ID counts devices, not displays, so display 2 belongs
// to 0x02004300.
TEST_P(PixelFormatTest, ColourDepthAndStencilVariantsPerDevice)
{
    Initialize(0b101); // two devices: displays 0 and 2
    std::vector<Format> formats;
    ASSERT_EQ(Choose({8, 32, 12, 24, 5}, formats), 0);
    std::vector<Format> expected;
    for (uint32_t device = 0; device < 2; ++device)
    {
        const uint32_t id = ((device + 1) << 24) | 0x4300;
        const uint32_t mask = device == 0 ? 0b001 : 0b100;
        expected.push_back(F(0x400, 0x400, 1, id, mask));
        expected.push_back(F(0x8000, 0x400, 1, id, mask));
        expected.push_back(F(0x8000, 0x800, 1, id, mask));
        expected.push_back(F(0x8000, 0x800, 0x80, id, mask));
    }
    EXPECT_EQ(formats, expected);
}

// The extra colour gets the same three depth and stencil variants as 0x8000, while 0x400 keeps its
// single one, so 1 + 3 + 3 makes seven. The records are not sorted by colour: the three with depth
// 0x400 come first. Attribute 5 is absent here, so the buffer modes are 0.
TEST_P(PixelFormatTest, FloatColourAddsAThirdColourRecord)
{
    Initialize(0b1);
    std::vector<Format> formats;
    ASSERT_EQ(Choose({58, 8, 64, 12, 16}, formats), 0);
    const uint32_t half = 0x2000000;
    const std::vector<Format> seven = {
        F(0x400, 0x400, 1, 0x01004300, 1, 0x501, 0),
        F(0x8000, 0x400, 1, 0x01004300, 1, 0x501, 0),
        F(half, 0x400, 1, 0x01004300, 1, 0x501, 0),
        F(0x8000, 0x800, 1, 0x01004300, 1, 0x501, 0),
        F(0x8000, 0x800, 0x80, 0x01004300, 1, 0x501, 0),
        F(half, 0x800, 1, 0x01004300, 1, 0x501, 0),
        F(half, 0x800, 0x80, 0x01004300, 1, 0x501, 0),
    };
    EXPECT_EQ(formats, seven);

    // Without a depth or stencil request only the colour records come, without depth.
    ASSERT_EQ(Choose({58, 8, 64}, formats), 0);
    const std::vector<Format> three = {F(0x400, 1, 1, 0x01004300, 1, 0x501, 0),
                                       F(0x8000, 1, 1, 0x01004300, 1, 0x501, 0),
                                       F(half, 1, 1, 0x01004300, 1, 0x501, 0)};
    EXPECT_EQ(formats, three);
    // A stencil request alone also brings the depth variants.
    ASSERT_EQ(Choose({13, 8}, formats), 0);
    EXPECT_EQ(formats.size(), 4u);
}

// The bound counts the terminating 0. The 24 pairs make 48 words, and the 0 added by Choose is the
// 49th, which is still accepted; one more attribute moves the terminator to the 50th place and the
// list is refused.
TEST_P(PixelFormatTest, ListLengthIsBoundedAt49Words)
{
    Initialize(0b1);
    std::vector<Format> formats;
    std::vector<int32_t> pairs;
    for (int i = 0; i < 24; ++i)
    {
        pairs.insert(pairs.end(), {7, 0}); // auxiliary buffers 0: a value-taking attribute
    }
    EXPECT_EQ(Choose(pairs, formats), 0) << "48 words";
    EXPECT_EQ(formats.size(), 2u);

    std::vector<int32_t> longer = pairs;
    longer.push_back(4);
    EXPECT_EQ(Choose(longer, formats), kGLDErrorBadAttribute) << "49 words";
    // Dropping one pair leaves 46 words, and the three added make 49. The last of them is the
    // value of attribute 7, so the bound also has to hold when it is reached inside a pair.
    std::vector<int32_t> valueLast(pairs.begin(), pairs.end() - 2);
    valueLast.insert(valueLast.end(), {4, 7, 1});
    EXPECT_EQ(Choose(valueLast, formats), kGLDErrorBadAttribute) << "49 words, value last";

    // Unterminated lists are read no further than the bound (the heap block ends there).
    EXPECT_EQ(ChooseExact(std::vector<int32_t>(49, 4), formats), kGLDErrorBadAttribute);
    // Here the 49th word is attribute 7 and its value is the 50th. The value is looked at before
    // the length is judged: 0 gives the error for a bad attribute, -1 the one for a bad value.
    std::vector<int32_t> fifty = pairs;
    fifty.insert(fifty.end(), {7, 0});
    EXPECT_EQ(ChooseExact(fifty, formats), kGLDErrorBadAttribute);
    // A negative value in the last place still reports the value.
    fifty.back() = -1;
    EXPECT_EQ(ChooseExact(fifty, formats), kGLDErrorBadValue);
}

// Attributes lie between 4 and 90, so 3 and 91 test both edges. A negative word in attribute
// position is a bad attribute, while one in value position is a bad value, except after 84, where
// -1 is simply a mask with all bits set.
TEST_P(PixelFormatTest, ParseErrors)
{
    Initialize(0b1);
    const struct
    {
        std::vector<int32_t> attributes;
        int32_t result;
    } cases[] = {
        {{3}, kGLDErrorBadAttribute},
        {{91}, kGLDErrorBadAttribute},
        {{9}, kGLDErrorBadAttribute}, // inside 4-90 but not an attribute
        {{62}, kGLDErrorBadAttribute},
        {{-5}, kGLDErrorBadAttribute},
        {{0x7FFFFFFF}, kGLDErrorBadAttribute},
        {{5, 12, 24, 3}, kGLDErrorBadAttribute},
        {{12, -1}, kGLDErrorBadValue},
        {{8, INT32_MIN}, kGLDErrorBadValue},
        {{55, -2}, kGLDErrorBadValue},
        {{7, -1, 3}, kGLDErrorBadValue}, // the first error wins
        {{84, -1}, 0},                   // the display mask takes any value
        {{4, 51, 52}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.attributes));
        std::vector<Format> formats;
        EXPECT_EQ(Choose(c.attributes, formats), c.result);
    }
    GLDPixelFormatRec* list = nullptr;
    const int32_t empty[] = {0};
    EXPECT_EQ(m_gld.gldChoosePixelFormat(nullptr, empty), kGLDErrorMissingRecord);
    // With the output pointer present but no attributes, the call still has to replace the marker
    // by null before it returns the error.
    list = reinterpret_cast<GLDPixelFormatRec*>(0x1);
    EXPECT_EQ(m_gld.gldChoosePixelFormat(&list, nullptr), kGLDErrorMissingRecord);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(m_gld.gldDestroyPixelFormat(nullptr), 0);
}

// A request that cannot be met is not an error: the result is 0 and the list is null. Callers have
// to test the list as well as the result.
TEST_P(PixelFormatTest, RequestsNoRecordValidatesGiveAnEmptyList)
{
    Initialize(0b1);
    const std::vector<int32_t> refused[] = {
        {53},     // off-screen
        {14, 65}, // accumulation deeper than any format: 0xFFFFFFFF
        {6},      // stereo
        {7, 3},   // three auxiliary buffers
        {11, 33}, // more alpha than any format: no colour at all, yet records 0 and 1 validate
    };
    std::vector<Format> formats;
    // The first four requests give nothing. The fifth is checked after the loop because it still
    // yields two records.
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(::testing::PrintToString(refused[i]));
        EXPECT_EQ(Choose(refused[i], formats), 0);
        EXPECT_TRUE(formats.empty());
    }
    ASSERT_EQ(Choose(refused[4], formats), 0);
    EXPECT_EQ(formats.size(), 2u);

    // Accumulation that a format has: 0x8000 from 32 bits, none from 0.
    ASSERT_EQ(Choose({14, 32}, formats), 0);
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].accumModes, 0x8000u);
    ASSERT_EQ(Choose({7, 2, 76, 57, 12, 16}, formats), 0); // 2 aux buffers, backing store
    ASSERT_EQ(formats.size(), 4u);
    // This is the window value 0x501 with two more bits: 0x800, which the validation test uses for
    // aux depth-stencil, and 0x008.
    EXPECT_EQ(formats[0].kindFlags, 0xD09u);
}

// The variable is consulted on each call and not at initialisation: after unsetenv the same
// request gives its two formats again without another Initialize. The check also comes before
// parsing, since {3} is otherwise a bad attribute.
TEST_P(PixelFormatTest, RejectHardwareOffersNothing)
{
    Initialize(0b1);
    setenv("GL_REJECT_HW", "", 1);
    std::vector<Format> formats;
    EXPECT_EQ(Choose({8, 32}, formats), 0);
    EXPECT_TRUE(formats.empty());
    EXPECT_EQ(Choose({3}, formats), 0); // not even parsed
    unsetenv("GL_REJECT_HW");
    EXPECT_EQ(Choose({8, 32}, formats), 0);
    EXPECT_EQ(formats.size(), 2u);
}

TEST_P(PixelFormatTest, DisplayGroupsFollowTheHostsServices)
{
    // Displays 0 and 1 share one accelerator (and one service); display 2 has its own.
    Initialize(0b111, {0, 1, 0}, {kServiceBase, kServiceBase, kServiceBase + 2});
    std::vector<Format> formats;
    ASSERT_EQ(Choose({}, formats), 0);
    ASSERT_EQ(formats.size(), 4u);
    EXPECT_EQ(formats[0], F(0x400, 1, 1, 0x01004300, 0b011, 0x701, 0));
    EXPECT_EQ(formats[2], F(0x400, 1, 1, 0x02004300, 0b100, 0x501, 0));

    // The display-mask attribute narrows the request; a group left with no display is skipped.
    ASSERT_EQ(Choose({84, 0b110}, formats), 0);
    ASSERT_EQ(formats.size(), 4u);
    EXPECT_EQ(formats[0].displayMask, 0b010u);
    EXPECT_EQ(formats[0].kindFlags, 0x501u);
    // Repeated masks are combined with AND, and the last one does not replace the others: 0b100
    // followed by 0b111 stays 0b100. The remaining group keeps its own number, so the ID is
    // 0x02004300 although the first group was skipped.
    ASSERT_EQ(Choose({84, 0b100, 84, 0b111}, formats), 0);
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].rendererID, 0x02004300u);
    ASSERT_EQ(Choose({84, 0}, formats), 0);
    EXPECT_TRUE(formats.empty());

    // Full-screen needs a single display: the two-display group offers nothing.
    ASSERT_EQ(Choose({54}, formats), 0);
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].kindFlags, 0x502u);
    EXPECT_EQ(formats[0].displayMask, 0b100u);
}

// Formats are built from the host's services and flags, not from the device table, so a failed
// initialisation does not empty the list. With no device to number, the top byte of the renderer
// ID stays 0.
TEST_P(PixelFormatTest, DisplaysWithoutADeviceStillGetFormats)
{
    // The service of display 0 is unknown to the kernel, so initialisation keeps no device;
    // the host's arrays still describe the display.
    Initialize(0b1, {0}, {0xDEAD});
    ASSERT_EQ(m_gld.library->deviceCount, 0u);
    std::vector<Format> formats;
    ASSERT_EQ(Choose({}, formats), 0);
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].rendererID, 0x4300u);

    // Without the host's arrays there is no display to offer formats for.
    m_gld.gldInitializeLibrary(nullptr, nullptr, 0b1, nullptr, nullptr);
    ASSERT_EQ(Choose({}, formats), 0);
    EXPECT_TRUE(formats.empty());
}

// The two functions step at different points. The bit set changes when a listed size is reached:
// 16 and 23 both give 0x1FC00, and 24 gives 0x1F800. The colour set changes one past a size: 32
// gives 0x3FFFC000 and 33 gives 0x3FF00000. Above the largest size the colour set becomes empty,
// while the bit set keeps 0x10000.
TEST(PixelFormatSets, BitsAndColoursAtLeast)
{
    const struct
    {
        int32_t n;
        uint32_t bits;
    } bits[] = {{-3, 0x3FFFF}, {0, 0x3FFFF},   {1, 0x1FFFE},   {2, 0x1FFFC},        {3, 0x1FFF8},
                {4, 0x1FFF0},  {5, 0x1FFE0},   {6, 0x1FFC0},   {7, 0x1FFC0},        {8, 0x1FF80},
                {9, 0x1FF80},  {10, 0x1FF00},  {11, 0x1FF00},  {12, 0x1FE00},       {15, 0x1FE00},
                {16, 0x1FC00}, {23, 0x1FC00},  {24, 0x1F800},  {31, 0x1F800},       {32, 0x1F000},
                {47, 0x1F000}, {48, 0x1E000},  {63, 0x1E000},  {64, 0x1C000},       {95, 0x1C000},
                {96, 0x18000}, {127, 0x18000}, {128, 0x10000}, {INT32_MAX, 0x10000}};
    // Neither function needs an initialised library, so this is a plain TEST that fetches both
    // sets of entries and compares them against one table.
    const gfxtest::FrontEndEntries direct = gfxtest::EntriesOf(gfxtest::Road::Direct);
    const gfxtest::FrontEndEntries plugin = gfxtest::EntriesOf(gfxtest::Road::Plugin);
    for (const auto& c : bits)
    {
        EXPECT_EQ(direct.glrGLIBitsGE(c.n), c.bits) << c.n;
        EXPECT_EQ(plugin.glrGLIBitsGE(c.n), c.bits) << c.n;
    }
    const struct
    {
        int32_t n;
        uint32_t colors;
    } colors[] = {{0, 0xBFFFFFFC},   {1, 0x3FFFFFFC},  {8, 0x3FFFFFFC},   {9, 0x3FFFFFC0},
                  {16, 0x3FFFFFC0},  {17, 0x3FFFC000}, {32, 0x3FFFC000},  {33, 0x3FF00000},
                  {64, 0x3FF00000},  {65, 0x0C000000}, {128, 0x0C000000}, {129, 0x30000000},
                  {256, 0x30000000}, {257, 0},         {INT32_MAX, 0}};
    for (const auto& c : colors)
    {
        EXPECT_EQ(direct.glrGLIColorsGE(c.n), c.colors) << c.n;
        EXPECT_EQ(plugin.glrGLIColorsGE(c.n), c.colors) << c.n;
    }
}

// Each case changes a copy of one valid record, so an error can be put down to that change. Where
// a case breaks two rules with different error codes, the code returned shows which rule is tested
// first.
TEST_P(PixelFormatTest, ValidationAppliesItsTestsInOrder)
{
    Initialize(0b011, {0, 1}, {kServiceBase, kServiceBase});
    GLDPixelFormatRec good;
    // Clearing the whole record also sets the sampling fields to 0, which matters because
    // validation refuses the non-zero values tried below.
    std::memset(&good, 0, sizeof(good));
    good.rendererID = 0x01004300;
    good.kindFlags = 0x501;
    good.bufferModes = 8;
    good.colorModes = 0x8000;
    good.depthModes = 0x800;
    good.stencilModes = 0x80;
    good.accumModes = 0x800000;
    good.auxBuffers = 2;
    good.displayMask = 0b01;
    ASSERT_EQ(m_gld.glrValidatePixelFormat(&good), 0);

    using Change = void (*)(GLDPixelFormatRec&);
    const struct
    {
        const char* what;
        Change change;
        int32_t result;
    } cases[] = {
        {"no display", [](GLDPixelFormatRec& f) { f.displayMask = 0; }, kGLDErrorNoDevice},
        {"display outside the library's",
         [](GLDPixelFormatRec& f)
         {
             f.displayMask = 0b100;
             f.bufferModes = 2; // stereo too: the display test comes first
         },
         kGLDErrorNoDevice},
        {"full-screen on two displays",
         [](GLDPixelFormatRec& f)
         {
             f.kindFlags = 0x502;
             f.displayMask = 0b11;
             // A stencil fault alone gives kGLDErrorBadPixelFormat, so getting kGLDErrorNoDevice
             // shows that the full-screen display count is judged earlier.
             f.stencilModes = 4; // bad stencil too
         },
         kGLDErrorNoDevice},
        {"full-screen on one display", [](GLDPixelFormatRec& f) { f.kindFlags = 0x502; }, 0},
        {"two displays, window", [](GLDPixelFormatRec& f) { f.displayMask = 0b11; }, 0},
        {"foreign renderer", [](GLDPixelFormatRec& f) { f.rendererID = 0x01004400; },
         kGLDErrorBadPixelFormat},
        {"any device index", [](GLDPixelFormatRec& f) { f.rendererID = 0x7F004300; }, 0},
        {"stereo", [](GLDPixelFormatRec& f) { f.bufferModes = 10; }, kGLDErrorBadPixelFormat},
        {"three aux buffers", [](GLDPixelFormatRec& f) { f.auxBuffers = 3; },
         kGLDErrorBadPixelFormat},
        {"sample buffers", [](GLDPixelFormatRec& f) { f.sampleBuffers = 1; },
         kGLDErrorBadPixelFormat},
        {"samples", [](GLDPixelFormatRec& f) { f.samples = 4; }, kGLDErrorBadPixelFormat},
        {"multisample kind", [](GLDPixelFormatRec& f) { f.multisampleKind = 2; },
         kGLDErrorBadPixelFormat},
        {"sample alpha", [](GLDPixelFormatRec& f) { f.sampleAlpha = 1; }, kGLDErrorBadPixelFormat},
        {"off-screen", [](GLDPixelFormatRec& f) { f.kindFlags = 0x505; }, kGLDErrorBadPixelFormat},
        {"every acceptable kind flag", [](GLDPixelFormatRec& f) { f.kindFlags = 0x2F8B; }, 0},
        {"colour outside the rendered ones", [](GLDPixelFormatRec& f) { f.colorModes = 0x8800; },
         kGLDErrorBadPixelFormat},
        {"no colour at all", [](GLDPixelFormatRec& f) { f.colorModes = 0; }, 0},
        {"stencil 4 bits", [](GLDPixelFormatRec& f) { f.stencilModes = 0x10; },
         kGLDErrorBadPixelFormat},
        {"depth 16 with stencil 8", [](GLDPixelFormatRec& f) { f.depthModes = 0x400; },
         kGLDErrorBadPixelFormat},
        {"depths 16-32 without stencil",
         [](GLDPixelFormatRec& f)
         {
             f.stencilModes = 1;
             // 0x1C01 joins 0x1000, 0x800 and 0x400 with bit 0, which stands for no depth. Several
             // depths in one record are accepted as long as stencil is 1.
             f.depthModes = 0x1C01;
         },
         0},
        {"depth 8 without stencil",
         [](GLDPixelFormatRec& f)
         {
             f.stencilModes = 1;
             f.depthModes = 0x80;
         },
         kGLDErrorBadPixelFormat},
        {"no depth or stencil with aux depth-stencil",
         [](GLDPixelFormatRec& f)
         {
             // Depth 1 with stencil 1 is valid on an ordinary window format, as the colour-only
             // lists above show. Bit 0x800 in the kind, set two lines below, is what makes the
             // combination fail.
             f.stencilModes = 1;
             f.depthModes = 1;
             f.kindFlags = 0xD01;
         },
         kGLDErrorBadPixelFormat},
        {"two accumulation formats", [](GLDPixelFormatRec& f) { f.accumModes = 0x808000; },
         kGLDErrorBadPixelFormat},
        {"foreign accumulation", [](GLDPixelFormatRec& f) { f.accumModes = 0x4000; },
         kGLDErrorBadPixelFormat},
        {"no accumulation", [](GLDPixelFormatRec& f) { f.accumModes = 0; }, 0},
    };
    for (const auto& c : cases)
    {
        GLDPixelFormatRec f = good;
        c.change(f);
        EXPECT_EQ(m_gld.glrValidatePixelFormat(&f), c.result) << c.what;
    }
    EXPECT_EQ(m_gld.glrValidatePixelFormat(nullptr), kGLDErrorMissingRecord);
}

// The accumulation bits are tried in a fixed order: 0x80000000 gives 0, then 0x8000, then
// 0x800000. So 0x80008000 becomes 0 and 0x808000 becomes 0x8000. A set with none of these becomes
// 0xFFFFFFFF, which validation refuses, and the count is then 0.
TEST_P(PixelFormatTest, SanitizeMapsAccumulationAndClearsSampling)
{
    Initialize(0b1);
    const struct
    {
        uint32_t accum;
        uint32_t result;
    } cases[] = {{0x80000000, 0},    {0x80008000, 0},      {0x8000, 0x8000},
                 {0x808000, 0x8000}, {0x800000, 0x800000}, {0x400000, 0xFFFFFFFF}};
    for (const auto& c : cases)
    {
        GLDPixelFormatRec records[8];
        // Record 0 carries the request and is expanded in place into the records after it. The
        // 0xAB fill makes writes beyond the expected two visible.
        std::memset(records, 0xAB, sizeof(records));
        std::memset(&records[0], 0, sizeof(records[0]));
        records[0].rendererID = 0x01004300;
        records[0].kindFlags = 0x501;
        records[0].colorModes = 0xFC000; // no float colour: records 0x400 and 0x8000 only
        // The full set 0x3FFFF is what glrGLIBitsGE gives for 0, meaning no demand on depth or
        // stencil, so no depth or stencil variants are added.
        records[0].depthModes = 0x3FFFF;
        records[0].stencilModes = 0x3FFFF;
        records[0].accumModes = c.accum;
        records[0].sampleBuffers = 1;
        records[0].samples = 4;
        records[0].multisampleKind = 2;
        records[0].sampleAlpha = 1;
        records[0].displayMask = 1;
        const uint32_t n = m_gld.glrSanitizePixelFormat(records, nullptr, 1, 1);
        EXPECT_EQ(records[0].accumModes, c.result) << std::hex << c.accum;
        // This also holds in the case that ends with a count of 0, so record 1 is written even
        // when validation then drops it.
        EXPECT_EQ(records[1].sampleBuffers, 0u);
        EXPECT_EQ(records[1].multisampleKind, 0u);
        EXPECT_EQ(n, c.result == 0xFFFFFFFF ? 0u : 2u);
        EXPECT_EQ(records[2].rendererID, 0xABABABABu) << "only the records made are written";
    }
    EXPECT_EQ(m_gld.glrSanitizePixelFormat(nullptr, nullptr, 0, 0), 0u);
}

TEST_P(PixelFormatTest, OutOfMemoryLeavesNoList)
{
    if (GetParam() == gfxtest::Road::Plugin)
    {
        GTEST_SKIP() << "the plug-in's allocations are counted by its own copy of the hooks";
    }
    // The library is initialised before the failure is armed, so that allocations made while
    // building the device table are neither failed nor counted.
    Initialize(0b101);
    const int32_t attributes[] = {8, 32, 12, 24, 0};
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            // Calls the entry directly instead of through Choose, because that helper allocates a
            // block and a vector of its own within the stretch that has to be armed.
            GLDPixelFormatRec* list = nullptr;
            p.Arm();
            const int32_t result = m_gld.gldChoosePixelFormat(&list, attributes);
            if (p.Disarm())
            {
                EXPECT_EQ(result, kGLDErrorNoMemory);
                EXPECT_EQ(list, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 0);
                size_t count = 0;
                for (const GLDPixelFormatRec* f = list; f != nullptr; f = f->next)
                {
                    ++count;
                }
                // Two devices with the four records of the colour, depth and stencil test each.
                EXPECT_EQ(count, 8u);
            }
            m_gld.gldDestroyPixelFormat(list);
        });
    EXPECT_EQ(failed, 2u); // one list per device
}
} // namespace
