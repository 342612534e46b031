// DrawListingTest.cpp: a draw end to end. A context made by the front end with the layer's own
// classes for every interface (the built-in factory table) binds a pipeline of a vertex and a
// pixel shader, writes its state and one primitive of three vertices into the command buffer
// and is flushed; the command buffer the stand-in kernel received, read with the command
// listing, holds the state commands, the primitive command with its six dwords and the end
// token, in that order, and its pipelined-pointers command points at the six unit records of
// the pipeline the binding made.
//
// The vertex and pixel kernels are compiled from the bound shaders by the layer's own
// compiler; the fixed-function kernels (setup, clipper, system routine) are the layer's own,
// and the front end's own interface serves the layer.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/PatchRecords.h"
#include "GHAL3D/api/CIndirectState.h"
#include "GHAL3D/api/CIndirectStateMemoryManager.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CPrivatePrimitiveProcessor.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "GHAL3D/gen4/state/processor/CGen4CommandProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4IndirectStateMemoryManager.h"
#include "GHAL3D/gen4/state/processor/CGen4PrimitiveProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateResourceManager.h"
#include "GHAL3D/gen4/state/processor/CGen4QueryProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen4StateProcessorStream.h"
#include "GHAL3D/gen4/state/clear/CGen5_75ClearProcessor.h"
#include "GHAL3D/gen4/state/entries/CGen4PipelineStatePointersStateCacheData.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "Platform/Kernel/KernelControl.h"
#include "support/NamedCommands.h"
#include "support/DrawContextFixture.h"
#include "support/SurfaceViews.h"
#include "support/UnitRecords.h"
#include "tools/listing/CommandListing.h"

namespace
{
using namespace GHAL3D;

using gfxtest::CacheOf;
using gfxtest::OneEntry;
using gfxtest::UnitAddress;

// The words of the pipelined-pointers command of the context's one pipeline, as the listing
// prints them: the header, then the heap address of each unit record (0 for a unit without
// one), the geometry and clipper words with their enable bit.
std::string PointersOfTheOnePipeline(const CContext* hal)
{
    const CGen4StateProcessorCache* cache = CacheOf(hal);
    const auto* pipeline =
        cache != nullptr
            ? OneEntry(cache->GetCache<CGen4StateProcessorCache::kPipelineStatePointersRow>())
            : nullptr;
    if (pipeline == nullptr)
    {
        return {};
    }
    const SGen4PipelineStatePointersStateCacheKey& key = pipeline->GetKey();
    const uint32_t gs =
        UnitAddress(cache->GeometryShaderUnitStateCache(), key.GeometryShaderUnitStateHandle);
    const uint32_t clip = UnitAddress(cache->ClipperUnitStateCache(), key.ClipperUnitStateHandle);
    const uint32_t words[7] = {
        0x78000005,
        UnitAddress(cache->VertexShaderUnitStateCache(), key.VertexShaderUnitStateHandle),
        gs | (gs != 0 ? 1u : 0u),
        clip | (clip != 0 ? 1u : 0u),
        UnitAddress(cache->StripsFansUnitStateCache(), key.StripsFansUnitStateHandle),
        UnitAddress(cache->WindowerUnitStateCache(), key.WindowerUnitStateHandle),
        UnitAddress(cache->ColorCalculatorUnitStateCache(), key.ColorCalculatorUnitStateHandle)};
    std::string text;
    for (uint32_t word : words)
    {
        char hex[16];
        std::snprintf(hex, sizeof(hex), " %08x", word);
        text += hex;
    }
    return text;
}

// The draw of three vertices is the fixture's DrawAndFlush.
class DrawListingTest : public gfxtest::DrawContextTest
{
};

GFXTEST_INSTANTIATE_ROADS(DrawListingTest);

TEST_P(DrawListingTest, ThreeVerticesReachTheKernelAsStateThenThePrimitiveThenTheEndToken)
{
    CContext* hal = m_drawing->hw.ghal;
    ASSERT_NE(hal, nullptr);
    CPrivateStateProcessor* sp = hal->StateProcessor();
    CPrivatePrimitiveProcessor* primitive = hal->PrimitiveProcessor();
    CPrivateCommandTransport* transport = hal->CommandTransport();
    // Every interface of the family-7 context is the layer's own class.
    ASSERT_NE(dynamic_cast<CGen5_75StateProcessor*>(sp), nullptr);
    ASSERT_NE(dynamic_cast<CGen4PrimitiveProcessor*>(primitive), nullptr);
    EXPECT_NE(dynamic_cast<CGen4PrivateResourceManager*>(hal->ResourceManager()), nullptr);
    EXPECT_NE(dynamic_cast<CGen5_75QueryProcessor*>(hal->QueryProcessor()), nullptr);
    EXPECT_NE(dynamic_cast<CGen5_75ClearProcessor*>(hal->ClearProcessor()), nullptr);
    EXPECT_NE(dynamic_cast<CGen5_75CommandProcessor*>(transport->CommandProcessor()), nullptr);
    ASSERT_NE(CacheOf(hal), nullptr);
    EXPECT_NE(
        dynamic_cast<CGen4IndirectStateMemoryManager*>(CacheOf(hal)->IndirectStateMemoryManager()),
        nullptr);
    EXPECT_NE(dynamic_cast<CGen4StateProcessorStream*>(sp->StateProcessorStream()), nullptr);

    std::vector<std::string> listing;
    ASSERT_NO_FATAL_FAILURE(DrawAndFlush(listing));
    const gfxtest::SNamedCommands named = gfxtest::NamedCommands(listing);
    // The whole state in its fixed order (the URB fences around their separating primitive,
    // then the pipeline tag), the family's own state after it, the draw, the flush's tag.
    const std::vector<std::string> expected = {
        "flush", "pipeline select", "command-streamer URB state", "state base address",
        "system-instruction pointer", "chroma key", "chroma key", "chroma key", "chroma key",
        "constant colour", "depth buffer", "global depth offset clamp", "line stipple",
        "polygon stipple offset", "polygon stipple pattern", "sampler palette load", "index buffer",
        "vertex buffers", "vertex elements", "vertex-fetch statistics", "binding-table pointers",
        "drawing rectangle", "pipelined pointers", "URB fence", "3D primitive", "URB fence",
        "constant buffer", "pipe control", "antialiased line parameters", "stream-output index",
        "stream-output index", "stream-output index", "stream-output index", "stencil buffer",
        "hierarchical depth buffer", "clear parameters", "monochrome filter size",
        "load register immediate", "load register immediate",
        // The draw and the flush's tag command.
        "3D primitive", "pipe control"};
    EXPECT_EQ(named.names, expected) << ::testing::PrintToString(listing);
    // A sequential triangle list (code 4) of three vertices from 0, one instance.
    EXPECT_EQ(named.primitive, " 7b001004 00000003 00000000 00000001 00000000 00000000");
    // The end token closes the buffer, after every command.
    ASSERT_FALSE(listing.empty());
    size_t primitiveLine = listing.size();
    size_t endLine = listing.size();
    for (size_t i = 0; i < listing.size(); ++i)
    {
        if (listing[i].find("3D primitive") != std::string::npos)
        {
            primitiveLine = i;
        }
        if (listing[i].find("  end: ") != std::string::npos)
        {
            endLine = i;
        }
    }
    ASSERT_LT(primitiveLine, listing.size());
    ASSERT_LT(endLine, listing.size()) << ::testing::PrintToString(listing);
    EXPECT_LT(primitiveLine, endLine);

    // The pipelined-pointers command holds the heap addresses of the pipeline's six unit
    // records; the geometry unit and the clipper are off (no geometry shader; the clipper's
    // program is not needed), so their words are 0.
    EXPECT_EQ(named.pipelinedPointers, PointersOfTheOnePipeline(hal))
        << ::testing::PrintToString(listing);

    // The kernels behind the records: the vertex and pixel kernels compiled once each, and the
    // fixed-function setup kernel; the vertex-shader, strips-and-fans and windower records
    // start their threads at those kernels' heap addresses.
    const CGen4StateProcessorCache* cache = CacheOf(hal);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->VertexShaderKernelProgramCache()->GetEntryCount(), 1u);
    EXPECT_EQ(cache->PixelShaderKernelProgramCache()->GetEntryCount(), 1u);
    EXPECT_EQ(cache->GeometryShaderKernelProgramCache()->GetEntryCount(), 0u);
    EXPECT_EQ(cache->ClipperKernelProgramCache()->GetEntryCount(), 0u);
    struct SUnitKernel
    {
        const char* unit;
        const CPublicStateCacheData* record;
        const CPublicStateCacheData* kernel;
    };
    const SUnitKernel units[] = {
        {"vertex shader", OneEntry(cache->VertexShaderUnitStateCache()),
         OneEntry(cache->VertexShaderKernelProgramCache())},
        {"strips and fans", OneEntry(cache->StripsFansUnitStateCache()),
         OneEntry(cache->SetupKernelProgramCache())},
        {"windower", OneEntry(cache->WindowerUnitStateCache()),
         OneEntry(cache->PixelShaderKernelProgramCache())},
    };
    for (const SUnitKernel& u : units)
    {
        ASSERT_NE(u.record, nullptr) << u.unit;
        ASSERT_NE(u.kernel, nullptr) << u.unit;
        EXPECT_EQ(u.kernel->GetIndirectStateType(), INDIRECT_STATE_TYPE_GENERAL) << u.unit;
        const uint32_t kernel =
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(u.kernel->GetIndirectStatePointer()));
        EXPECT_NE(kernel, 0u) << u.unit;
        uint32_t first = 0;
        std::memcpy(&first, u.record->GetIndirectState()->GetLinearAddress(), sizeof(first));
        EXPECT_EQ(first & 0xFFFFFFC0u, kernel) << u.unit;
    }
}
} // namespace

namespace
{
// The listing line of the first command or token whose text holds the words.
std::string LineWith(const std::vector<std::string>& listing, const std::string& words)
{
    for (const std::string& line : listing)
    {
        if (line.find(words) != std::string::npos)
        {
            return line;
        }
    }
    return {};
}

// A bound depth buffer reaches the front end's patch writer as the patch record the front end
// keeps on its resource, never as the resource: without a bound framebuffer the header is the
// window token with the record's first word (the window buffer's slot). A depth-stencil
// resource without the front end's patch record gets no header.
TEST_P(DrawListingTest, TheDepthBufferPatchHeaderCarriesTheDescriptionOfTheBoundDepthBuffer)
{
    CContext* hal = m_drawing->hw.ghal;
    CPrivateStateProcessor* sp = hal->StateProcessor();
    // The patch record the front end would keep on the depth-stencil resource.
    static const SDepthBufferPatchDescription kPatchRecord = {{0x51, 0, 0, 0}, nullptr};
    for (const bool withRecord : {true, false})
    {
        SCOPED_TRACE(withRecord);
        PlatformKernel::ClearSubmittedBuffers();
        const unsigned int depth =
            gfxtest::RegisterView(hal, 37, withRecord ? &kPatchRecord : nullptr);
        ASSERT_NE(depth, 0u);
        ASSERT_TRUE(sp->SetDepthBufferState(depth));

        std::vector<std::string> listing;
        ASSERT_NO_FATAL_FAILURE(DrawAndFlush(listing));
        const std::string command = LineWith(listing, "  depth buffer: ");
        ASSERT_FALSE(command.empty()) << ::testing::PrintToString(listing);
        const std::string token = LineWith(listing, "token 0x3c");
        if (withRecord)
        {
            ASSERT_FALSE(token.empty()) << ::testing::PrintToString(listing);
            EXPECT_NE(token.find("00000051"), std::string::npos) << token;
        }
        else
        {
            EXPECT_TRUE(token.empty()) << token;
        }
        sp->SetDepthBufferState(0);
        sp->DeleteSurfaceState(depth);
    }
}
} // namespace
