// Tests of what each unit's constant rows hold, against values worked out by hand: the vertex
// unit's point-width row, the pixel unit's render-target-height and fog rows with the alpha
// reference in both formats, the register rows the read mask asks for, the clipper's short and
// long layouts (never written past a shorter region), and the geometry unit's row of
// stream-output limits, computed in 64 bits from counters the GPU wrote, with its register
// rows kept in place without a stream output.
#include <cstring>
#include <list>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen4StateProcessorStream.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "support/Gen4StreamFixture.h"
#include "support/Gen4StreamOutputScene.h"
#include "support/StateProcessorFixture.h"
#include "support/WaitWatch.h"

using namespace GHAL3D;
using gfxtest::KernelUnit;

namespace
{
constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr unsigned char kGuard = 0xA5;

class ConstantRowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(h.Create(), 1u);
        sp = h.StateProcessor();
        stream = h.Stream();
        context = h.Current();
        so = std::make_unique<gfxtest::StreamOutputScene>(sp, context);
        for (unsigned int r = 0; r < 32; ++r)
        {
            for (unsigned int c = 0; c < 4; ++c)
            {
                context->Gen4.VertexShaderConstantRegisters[r][c] = 100.0f + 4 * r + c;
                context->Gen4.GeometryShaderConstantRegisters[r][c] = 200.0f + 4 * r + c;
                context->Gen4.PixelShaderConstantRegisters[r][c] = 300.0f + 4 * r + c;
            }
        }
    }
    void TearDown() override
    {
        so.reset();
        EXPECT_EQ(h.ghal.BadReleases(), 0u);
    }

    void Kernel(KernelUnit unit, unsigned int length, unsigned int offset = 0)
    {
        kernels.emplace_back(sp->HwCaps().Kernel, static_cast<unsigned int>(kernels.size() + 1), 0);
        kernels.back().program.SetConstantRead(offset, length);
        h.TestCache().SetKernelEntry(unit, &kernels.back().entry);
    }
    // Runs a builder over `rows` rows of room followed by guard bytes: the room's words, and
    // whether the guard stayed and the pointer moved by exactly the room.
    template <class Builder> RETVAL Build(unsigned int rows, Builder builder)
    {
        room.assign(32 * rows + 64, kGuard);
        unsigned char* pointer = room.data();
        const RETVAL result = builder(pointer);
        EXPECT_EQ(pointer, room.data() + 32 * rows);
        for (size_t i = 32 * rows; i < room.size(); ++i)
        {
            EXPECT_EQ(room[i], kGuard) << "written past the room at " << i;
            if (room[i] != kGuard)
            {
                break;
            }
        }
        return result;
    }
    float F(unsigned int dword) const
    {
        float value;
        std::memcpy(&value, room.data() + 4 * dword, 4);
        return value;
    }
    uint32_t U(unsigned int dword) const
    {
        uint32_t value;
        std::memcpy(&value, room.data() + 4 * dword, 4);
        return value;
    }
    // Register r of a stage at row `row`, half `half`.
    void ExpectRegister(unsigned int row, unsigned int half, float base, unsigned int r) const
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(F(8 * row + 4 * half + c), base + 4 * r + c) << "register " << r;
        }
    }

    // One four-component declaration per given slot; slot 0 alone writes elements of
    // `stride` bytes.
    void BindStreamOutput(const std::vector<unsigned int>& slots, unsigned int stride = 16)
    {
        std::vector<std::pair<unsigned int, unsigned int>> declarations;
        for (unsigned int slot : slots)
        {
            declarations.push_back({slot, 0xF});
        }
        so->Bind(declarations, stride);
    }
    CStreamBufferResource* Buffer(unsigned int slot, uint32_t size, uint32_t offset)
    {
        return so->Buffer(slot, size, offset);
    }
    uint32_t* Counters(unsigned int slot, unsigned int count) { return so->Counters(slot, count); }

    gfxtest::Gen4StreamHarness h;
    CGen4PrivateStateProcessor* sp = nullptr;
    CGen4StateProcessorStream* stream = nullptr;
    SGen4StateProcessorContext* context = nullptr;
    std::list<gfxtest::BindingTableKernelSlot> kernels;
    std::vector<unsigned char> room;
    std::unique_ptr<gfxtest::StreamOutputScene> so;
};

// Read offset 0, length 3 (mask 0b111): the point widths and default depth, then registers 0
// to 3.
TEST_F(ConstantRowsTest, TheVertexRowsArePointWidthsThenRegisters)
{
    Kernel(KernelUnit::VertexShader, 3);
    context->Public.pointWidthMin = 1.5f;
    context->Public.pointWidthMax = 64.0f;
    context->Gen4.DefaultDepth = 0.25f;
    ASSERT_EQ(
        Build(3, [&](unsigned char*& p) { return stream->CopyVertexShaderConstantBufferData(p); }),
        1u);
    EXPECT_EQ(F(0), 1.5f);
    EXPECT_EQ(F(1), 64.0f);
    EXPECT_EQ(F(2), 0.25f);
    for (unsigned int d = 3; d < 8; ++d)
    {
        EXPECT_EQ(U(d), 0u);
    }
    ExpectRegister(1, 0, 100.0f, 0);
    ExpectRegister(1, 1, 100.0f, 1);
    ExpectRegister(2, 0, 100.0f, 2);
    ExpectRegister(2, 1, 100.0f, 3);

    // Read offset 2, length 1 (mask 0b100): registers 2 and 3 alone.
    kernels.clear();
    Kernel(KernelUnit::VertexShader, 1, 2);
    ASSERT_EQ(
        Build(1, [&](unsigned char*& p) { return stream->CopyVertexShaderConstantBufferData(p); }),
        1u);
    ExpectRegister(0, 0, 100.0f, 2);
    ExpectRegister(0, 1, 100.0f, 3);
}

// Read offset 1, length 2 (mask 0b110): the fog row and registers 0 and 1, no height row.
TEST_F(ConstantRowsTest, ThePixelRowsAreFogThenRegistersWithTheAlphaReferenceByFormat)
{
    Kernel(KernelUnit::PixelShader, 2, 1);
    const float fog[4] = {0.1f, 0.2f, 0.3f, 0.9f};
    std::memcpy(context->Gen4.FogColor, fog, sizeof(fog));
    context->Gen4.FogLinearStart = 2.0f;
    context->Gen4.FogLinearEnd = 10.0f;
    context->Gen4.FogDensity = 0.5f;
    context->Gen4.AlphaReferenceValue = 0.5f;
    context->Gen4.AlphaTestFormat = 0;
    const auto build = [&](unsigned char*& p)
    { return stream->CopyPixelShaderConstantBufferData(p); };
    ASSERT_EQ(Build(2, build), 1u);
    EXPECT_EQ(F(0), 0.1f);
    EXPECT_EQ(F(1), 0.2f);
    EXPECT_EQ(F(2), 0.3f);
    EXPECT_EQ(U(3), 127u) << "255 x 0.5, integer part";
    EXPECT_EQ(F(4), 2.0f);
    EXPECT_EQ(F(5), 10.0f);
    EXPECT_EQ(F(6), 0.5f / 0.6931471f);
    EXPECT_EQ(F(7), 0.5f / 0.8325546f);
    ExpectRegister(1, 0, 300.0f, 0);
    ExpectRegister(1, 1, 300.0f, 1);

    context->Gen4.AlphaTestFormat = 1;
    ASSERT_EQ(Build(2, build), 1u);
    EXPECT_EQ(F(3), 0.5f);
    context->Gen4.AlphaTestFormat = 2;
    EXPECT_EQ(Build(2, build), 2u) << "unsupported alpha-test format";
    EXPECT_EQ(F(3), 0.9f) << "the fog colour's alpha stays";
    ExpectRegister(1, 0, 300.0f, 0);
}

// Region 3: viewport 0 (m00, m11, m22, 0, m30, m31, m32, 0), the guard bands of viewports 0
// and 1 normalised to the drawing rectangle (never the API extents in pixels), the
// depth-offset row.
TEST_F(ConstantRowsTest, TheShortClipperLayoutHasOneViewportAndOneGuardBandRow)
{
    Kernel(KernelUnit::Clipper, 3);
    const float transform[6] = {320.0f, -240.0f, 0.5f, 320.0f, 240.0f, 0.5f};
    std::memcpy(context->Hardware.StripsFansViewport[0].DW, transform, sizeof(transform));
    const float pixels[4] = {-320.0f, 960.0f, -240.0f, 720.0f};
    std::memcpy(context->Gen4.GuardBand[0], pixels, sizeof(pixels));
    std::memcpy(context->Gen4.GuardBand[1], pixels, sizeof(pixels));
    const float band0[4] = {-2.0f, 2.0f, -3.0f, 3.0f};
    const float band1[4] = {-4.0f, 4.0f, -5.0f, 5.0f};
    std::memcpy(context->Gen4.ClipperViewportExtents[0], band0, sizeof(band0));
    std::memcpy(context->Gen4.ClipperViewportExtents[1], band1, sizeof(band1));
    context->Gen4.GlobalDepthOffsetScale = 2.0f;
    context->Gen4.GlobalDepthOffsetConstant = 3.0f;
    context->Gen4.GlobalDepthOffsetClamp = 4.0f;
    ASSERT_EQ(Build(3, [&](unsigned char*& p) { return stream->CopyClipperConstantBufferData(p); }),
              1u);
    const std::vector<float> expected = {320.0f, -240.0f, 0.5f,  0.0f, 320.0f, 240.0f, 0.5f,  0.0f,
                                         -2.0f,  2.0f,    -3.0f, 3.0f, -4.0f,  4.0f,   -5.0f, 5.0f,
                                         2.0f,   3.0f,    4.0f,  0.0f, -1.0f,  1.0f,   0.0f,  0.0f};
    for (unsigned int d = 0; d < expected.size(); ++d)
    {
        EXPECT_EQ(F(d), expected[d]) << "dword " << d;
    }
}

// Region 17 to 24 rows: the 25-row layout takes only the rows the region has; 25: all of it.
TEST_F(ConstantRowsTest, TheLongClipperLayoutNeverWritesPastItsRegion)
{
    for (unsigned int n = 0; n < 16; ++n)
    {
        const float transform[6] = {float(n), 0, 0, 0, 0, 0};
        std::memcpy(context->Hardware.StripsFansViewport[n].DW, transform, sizeof(transform));
        context->Gen4.ClipperViewportExtents[n][0] = -float(n);
        context->Gen4.GuardBand[n][0] = -100.0f * float(n);
    }
    for (const unsigned int rows : {17u, 24u, 25u, 2u})
    {
        kernels.clear();
        Kernel(KernelUnit::Clipper, rows);
        ASSERT_EQ(Build(rows, [&](unsigned char*& p)
                        { return stream->CopyClipperConstantBufferData(p); }),
                  1u);
        if (rows >= 17)
        {
            EXPECT_EQ(F(8 * 15), 15.0f) << "viewport 15 at row 15";
            EXPECT_EQ(F(8 * 16 + 4), -1.0f) << "the normalised guard band of viewport 1";
        }
        if (rows >= 24)
        {
            EXPECT_EQ(F(8 * 23), -14.0f) << "guard-band row 7: viewports 14 and 15";
            EXPECT_EQ(F(8 * 23 + 4), -15.0f);
        }
        if (rows == 25)
        {
            EXPECT_EQ(F(8 * 24 + 4), -1.0f) << "the depth-offset row last";
            EXPECT_EQ(F(8 * 24 + 5), 1.0f);
        }
    }
}

// Without a stream output the limit row stays, as zeros, and the registers start at row 1.
TEST_F(ConstantRowsTest, GeometryRegistersStartAtRowOneAlsoWithoutAStreamOutput)
{
    Kernel(KernelUnit::GeometryShader, 2);
    ASSERT_EQ(Build(2, [&](unsigned char*& p)
                    { return stream->CopyGeometryShaderConstantBufferData(p); }),
              1u);
    for (unsigned int d = 0; d < 8; ++d)
    {
        EXPECT_EQ(U(d), 0u);
    }
    ExpectRegister(1, 0, 200.0f, 0);
    ExpectRegister(1, 1, 200.0f, 1);
}

// 1024 bytes, 16-byte elements: offset 1000 leaves 1, offset 1024 none, offset 0 64; an
// undeclared slot 0.
TEST_F(ConstantRowsTest, GeometryLimitsFromExplicitOffsets)
{
    Kernel(KernelUnit::GeometryShader, 1);
    BindStreamOutput({0, 1, 3});
    CStreamBufferResource* b0 = Buffer(0, 1024, 1000);
    Buffer(1, 1024, 1024);
    Buffer(2, 1024, 0);
    Buffer(3, 1024, 0);
    ASSERT_EQ(Build(1, [&](unsigned char*& p)
                    { return stream->CopyGeometryShaderConstantBufferData(p); }),
              1u);
    EXPECT_EQ(U(0), 1u);
    EXPECT_EQ(U(1), 0u);
    EXPECT_EQ(U(2), 0u) << "slot 2 is not declared";
    EXPECT_EQ(U(3), 64u);
    EXPECT_EQ(U(4), 0u) << "dwords 4 to 7 are not written";
    EXPECT_EQ(b0->GetLastMaxSVBI(), 1u) << "the remaining count is kept";
}

// Appending: the same element size takes the kept count; a new one reads the largest counter
// (counts the GPU wrote, hostile ones included) and never gives a limit past the buffer.
TEST_F(ConstantRowsTest, GeometryLimitsWhenAppendingReadTheCountersIn64Bits)
{
    Kernel(KernelUnit::GeometryShader, 1);
    BindStreamOutput({0});
    CStreamBufferResource* buffer = Buffer(0, 1024, kAppend);
    const unsigned int threads = sp->GetMaxNumOfThreadsWritingToSO();
    uint32_t* counters = Counters(0, threads);
    const auto build = [&](unsigned char*& p)
    { return stream->CopyGeometryShaderConstantBufferData(p); };

    buffer->SetLastWritePitch(16);
    buffer->SetLastMaxSVBI(33);
    ASSERT_EQ(Build(1, build), 1u);
    EXPECT_EQ(U(0), 33u);

    // Recorded element 8 bytes from start 64; counters up to 10: (1024 - 64 - 80) / 16 = 55.
    buffer->SetLastWriteOffset(64);
    buffer->SetLastWritePitch(8);
    counters[0] = 3;
    counters[threads - 1] = 10;
    ASSERT_EQ(Build(1, build), 1u);
    EXPECT_EQ(U(0), 55u);
    EXPECT_EQ(buffer->GetLastMaxSVBI(), 55u);

    for (const uint32_t hostile : {0xFFFFFFFFu, 0x20000000u, 120u, 121u})
    {
        counters[0] = hostile;
        ASSERT_EQ(Build(1, build), 1u);
        EXPECT_EQ(U(0), 0u) << hostile;
    }
}

TEST_F(ConstantRowsTest, GeometryLimitsOfCountersInTheBatchBeingRecordedAskForAFlush)
{
    Kernel(KernelUnit::GeometryShader, 1);
    BindStreamOutput({0});
    Buffer(0, 1024, kAppend);
    Counters(0, 4);
    CPrivateResourceManager* rm = sp->ResourceManager();
    rm->UpdateDispatchTagValue();
    rm->UpdatePipelineTag();
    so->LastCounters()->SetPipeTag(RESOURCE_ACCESS_WRITE, rm->GetPipelineTag());
    EXPECT_EQ(Build(1, [&](unsigned char*& p)
                    { return stream->CopyGeometryShaderConstantBufferData(p); }),
              4u);
    EXPECT_EQ(U(0), 0u);
}

// Counters of a submitted batch behind a tag page the wait cannot trust are never read: the
// slot gets no room and the build answers 2.
TEST_F(ConstantRowsTest, GeometryLimitsOfCountersBehindADamagedTagPageGiveNoRoom)
{
    Kernel(KernelUnit::GeometryShader, 1);
    BindStreamOutput({0});
    CStreamBufferResource* buffer = Buffer(0, 1024, kAppend);
    buffer->SetLastWritePitch(8);
    Counters(0, 4);
    CPrivateResourceManager* rm = sp->ResourceManager();
    rm->UpdatePipelineTag();
    so->LastCounters()->SetPipeTag(RESOURCE_ACCESS_WRITE, rm->GetPipelineTag());
    rm->UpdateDispatchTagValue(); // submitted, not yet passed
    rm->UpdatePipelineTag();
    STagPage* page = static_cast<STagPage*>(rm->GetResourceTracker()->GetLinearAddress());
    ASSERT_NE(page, nullptr);
    page->marker ^= 1;
    RETVAL result = RETVAL_SUCCESS;
    {
        gfxtest::WaitWatch watch([] {});
        result = Build(1, [&](unsigned char*& p)
                       { return stream->CopyGeometryShaderConstantBufferData(p); });
    }
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(U(0), 0u);
    page->marker = kTagPageMarker;
}

// 17 geometry rows against a 32-byte private buffer and 25 clipper rows against 96 bytes, over
// enough clean draws for the private copies to be chosen: they are built straight into the
// block instead, and each unit's data stand whole.
TEST_F(ConstantRowsTest, DataLargerThanThePrivateBufferAreBuiltIntoTheBlock)
{
    Kernel(KernelUnit::GeometryShader, 17);
    Kernel(KernelUnit::Clipper, 25);
    for (unsigned int draw = 0; draw < 5; ++draw)
    {
        context->Gen4.BindPipelineDirtyFlags = draw == 0 ? uint64_t(0x1F) << 49 : 0;
        ASSERT_EQ(stream->GetCommandStreamerUnitState(), 1u);
        const unsigned char* block = h.GeneralHeap(context->Hardware.ConstantBuffer.DW[1] & ~0x3Fu);
        float last[4];
        std::memcpy(last, block + 32 * 16 + 16, sizeof(last));
        EXPECT_EQ(last[0], 200.0f + 4 * 31) << "GS register 31 in row 16, draw " << draw;
        float depthRow[2];
        std::memcpy(depthRow, block + 32 * 17 + 32 * 24 + 16, sizeof(depthRow));
        EXPECT_EQ(depthRow[0], -1.0f) << "draw " << draw;
        EXPECT_EQ(depthRow[1], 1.0f);
    }
}
} // namespace
