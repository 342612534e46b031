// Tests of the command listing over the state command images: every image a family sends,
// written from a new context of that family through the state processors' write step, is
// named by the listing with the dwords its header declares; the zero dwords an image carries
// past its command (the state base address and depth buffer of the older families, the
// stream-output index records without a fourth word) are the no-ops the command parser takes
// them for.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/processor/Gen4StateCommandImages.h"
#include "support/Gen4StateImageWriters.h"
#include "support/Gen4StateProcessorFixture.h"
#include "tools/listing/CommandListing.h"

using namespace GHAL3D;

namespace
{
typedef std::vector<std::pair<std::string, unsigned int>> Listed;

// What the listing shows for the images of the family, in image order: names and dwords.
Listed ExpectedImages(unsigned int family)
{
    const bool gen4_0 = family == 3;
    const bool gen5_75 = family == 7;
    Listed out = {{"flush", 1}, {"pipeline select", 1}, {"command-streamer URB state", 2}};
    out.push_back({"state base address", gen5_75 ? 8u : 6u});
    if (!gen5_75)
    {
        out.push_back({"no-op", 1});
        out.push_back({"no-op", 1});
    }
    out.push_back({"system-instruction pointer", 2});
    for (int i = 0; i < 4; ++i)
    {
        out.push_back({"chroma key", 4});
    }
    out.push_back({"constant colour", 5});
    out.push_back({"depth buffer", gen4_0 ? 5u : 6u});
    if (gen4_0)
    {
        out.push_back({"no-op", 1});
    }
    const Listed middle = {{"global depth offset clamp", 2},
                           {"line stipple", 3},
                           {"polygon stipple offset", 2},
                           {"polygon stipple pattern", 33},
                           {"sampler palette load", 17},
                           {"index buffer", 3},
                           {"vertex buffers", 69},
                           {"vertex elements", 37},
                           {"vertex-fetch statistics", 1},
                           {"binding-table pointers", 6},
                           {"drawing rectangle", 4},
                           {"pipelined pointers", 7},
                           {"URB fence", 3},
                           {"3D primitive", 6},
                           {"constant buffer", 2}};
    out.insert(out.end(), middle.begin(), middle.end());
    if (gen4_0)
    {
        return out;
    }
    out.push_back({"antialiased line parameters", 3});
    for (int i = 0; i < 4; ++i)
    {
        out.push_back({"stream-output index", gen5_75 ? 4u : 3u});
        if (!gen5_75)
        {
            out.push_back({"no-op", 1});
        }
    }
    if (!gen5_75)
    {
        return out;
    }
    const Listed family7 = {{"stencil buffer", 3},          {"hierarchical depth buffer", 3},
                            {"clear parameters", 2},        {"monochrome filter size", 2},
                            {"load register immediate", 3}, {"load register immediate", 3}};
    out.insert(out.end(), family7.begin(), family7.end());
    return out;
}

// The name and dword count of a listing line "  0x....  name: w0 w1 ...".
std::pair<std::string, unsigned int> NameAndDwords(const std::string& line)
{
    const size_t start = line.find_first_not_of(' ', line.find(' ', 2));
    const size_t colon = line.find(':', start);
    if (start == std::string::npos || colon == std::string::npos)
    {
        return {line, 0};
    }
    unsigned int dwords = 0;
    for (size_t i = colon + 1; i < line.size(); i += 9)
    {
        ++dwords;
    }
    return {line.substr(start, colon - start), dwords};
}
} // namespace

TEST(StateImageListing, EveryImageAFamilySendsIsNamedWithItsDwords)
{
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        gfxtest::Gen4StateProcessorHarness h(family, 1);
        ASSERT_EQ(h.Create(), 1u);
        const G4HDL::S3DStateContext& current =
            h.StateProcessor()->DefaultSWStateContext()->Hardware;
        static G4HDL::S3DStateContext lastSent;

        PlatformKernel::SubmittedBuffer buffer;
        buffer.bytes.assign(kGfxCommandBufferHeaderBytes, 0);
        for (const SGen4StateCommandImage& image : g_cGen4StateCommandImages)
        {
            // The patch records are the front end's: a token takes their first dword.
            if ((image.Families >> family & 1) == 0 || image.Number == 14 || image.Number == 16)
            {
                continue;
            }
            const size_t at = buffer.bytes.size();
            buffer.bytes.resize(at + image.Count * image.Bytes);
            unsigned char* position = buffer.bytes.data() + at;
            ASSERT_TRUE(gfxtest::WriteGen4StateImage(image.Number, gfxtest::StateWriteForm::Command,
                                                     position, current, lastSent));
        }
        const std::vector<std::string> lines = gfxlisting::ListBuffer(buffer, 0);
        Listed listed;
        for (size_t i = 1; i < lines.size(); ++i)
        {
            listed.push_back(NameAndDwords(lines[i]));
        }
        const Listed expected = ExpectedImages(family);
        ASSERT_EQ(listed.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(listed[i], expected[i]) << lines[i + 1];
        }
    }
}
