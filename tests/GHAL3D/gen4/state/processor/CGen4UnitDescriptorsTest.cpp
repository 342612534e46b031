// Tests of the unit descriptors beyond their single fields (whose places and codes, the
// geometry shader's and clipper's among them, are the table of CGen4UnitStateTest.cpp): the
// image sizes, the alpha reference forms, the windower kernel index before family 7, and the
// copies of whole images in and out with the dirty flags they raise.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "support/Gen4StateProcessorFixture.h"
#include "support/PackedValue.h"

using namespace GHAL3D;

namespace
{
using Processor = CGen4PrivateStateProcessor;
using Images = G4HDL::S3DStateContext;

const void* At(uint64_t offset)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
}

struct Unit
{
    explicit Unit(unsigned int family) : h(family)
    {
        EXPECT_EQ(h.Create(), 1u);
        sp = h.StateProcessor();
        context = sp->CurrentSWStateContext();
    }
    Images& hw() const { return context->Hardware; }

    gfxtest::Gen4StateProcessorHarness h;
    Processor* sp = nullptr;
    SGen4StateProcessorContext* context = nullptr;
};
} // namespace

TEST(UnitDescriptors, SizesAreThoseOfTheImages)
{
    Unit unit(7);
    EXPECT_EQ(unit.sp->GetVertexShaderStateDescriptorSize(), 28u);
    EXPECT_EQ(unit.sp->GetGeometryShaderStateDescriptorSize(), 28u);
    EXPECT_EQ(unit.sp->GetClipperStateDescriptorSize(), 44u);
    EXPECT_EQ(unit.sp->GetStripsFansStateDescriptorSize(), 32u);
    EXPECT_EQ(unit.sp->GetWindowerStateDescriptorSize(), 44u);
    EXPECT_EQ(unit.sp->GetColorCalculatorStateDescriptorSize(), 32u);
    EXPECT_EQ(unit.sp->GetVertexShaderStateDescriptorSize(), sizeof(Images::VertexShaderUnit));
    EXPECT_EQ(unit.sp->GetClipperStateDescriptorSize(), sizeof(Images::ClipperUnit));
}

// Format 0 stores the reference scaled to 0-255 and truncated, format 1 its float bits; the
// format is recorded and its code reaches DW3 bit 15; another format leaves DW7.
TEST(UnitDescriptors, TheAlphaReferenceTakesTheFormsOfItsFormat)
{
    Unit unit(7);
    uint32_t* cc = unit.hw().ColorCalculatorUnit.DW;
    unit.sp->SetColorCalculatorAlphaReferenceValue(0.5f, RENDERSTATE_ALPHATEST_FORMAT(0));
    EXPECT_EQ(cc[7], 127u);
    EXPECT_EQ(cc[3] & (1u << 15), 0u);
    EXPECT_EQ(PackedValue(unit.context->Gen4.AlphaTestFormat), 0u);
    unit.sp->SetColorCalculatorAlphaReferenceValue(0.5f, RENDERSTATE_ALPHATEST_FORMAT(1));
    EXPECT_EQ(cc[7], 0x3F000000u);
    EXPECT_EQ(cc[3] & (1u << 15), 1u << 15);
    EXPECT_EQ(PackedValue(unit.context->Gen4.AlphaTestFormat), 1u);
    unit.sp->SetColorCalculatorAlphaReferenceValue(1.0f, RENDERSTATE_ALPHATEST_FORMAT(0));
    EXPECT_EQ(cc[7], 255u);
    unit.sp->SetColorCalculatorAlphaReferenceValue(0.25f, RENDERSTATE_ALPHATEST_FORMAT(2));
    EXPECT_EQ(cc[7], 255u) << "an unknown format leaves the value";
    EXPECT_EQ(PackedValue(unit.context->Gen4.AlphaTestFormat), 2u);
}

// Families 3, 4 and 6 write the windower's kernel 0 whatever the index.
TEST(UnitDescriptors, TheWindowerKernelIndexIsIgnoredBeforeFamilySeven)
{
    Unit unit(4);
    uint32_t* wm = unit.hw().WindowerUnit.DW;
    wm[0] = 0;
    wm[8] = 0;
    unit.sp->SetWindowerKernelPointer(1, At(0x1C0));
    EXPECT_EQ(wm[0], 0x1C0u);
    EXPECT_EQ(wm[8], 0u);
}

TEST(UnitDescriptors, WholeImagesAreCopiedOut)
{
    Unit unit(6);
    Images& hw = unit.hw();
    for (unsigned int d = 0; d < 11; ++d)
    {
        hw.ClipperUnit.DW[d] = 0xC0000000u + d;
        hw.WindowerUnit.DW[d] = 0xA0000000u + d;
    }
    for (unsigned int d = 0; d < 8; ++d)
    {
        hw.StripsFansUnit.DW[d] = 0x50000000u + d;
        hw.ColorCalculatorUnit.DW[d] = 0xCC000000u + d;
    }
    for (unsigned int d = 0; d < 7; ++d)
    {
        hw.VertexShaderUnit.DW[d] = 0x10000000u + d;
        hw.GeometryShaderUnit.DW[d] = 0x20000000u + d;
    }
    uint32_t out[12];
    const auto check =
        [&](void (Processor::*get)(void*) const, const uint32_t* image, unsigned int dwords)
    {
        std::memset(out, 0xEE, sizeof(out));
        (unit.sp->*get)(out);
        EXPECT_EQ(std::memcmp(out, image, 4 * dwords), 0);
        EXPECT_EQ(out[dwords], 0xEEEEEEEEu) << "nothing past the image";
    };
    check(&Processor::GetVertexShaderStateDescriptor, hw.VertexShaderUnit.DW, 7);
    check(&Processor::GetGeometryShaderStateDescriptor, hw.GeometryShaderUnit.DW, 7);
    check(&Processor::GetClipperStateDescriptor, hw.ClipperUnit.DW, 11);
    check(&Processor::GetStripsFansStateDescriptor, hw.StripsFansUnit.DW, 8);
    check(&Processor::GetWindowerStateDescriptor, hw.WindowerUnit.DW, 11);
    check(&Processor::GetColorCalculatorStateDescriptor, hw.ColorCalculatorUnit.DW, 8);
}

// A record copied back brings only the fields its key leaves out, and marks its unit.
TEST(UnitDescriptors, ARecordBringsBackOnlyItsURBFieldsAndMarksItsUnit)
{
    Unit unit(4);
    Images& hw = unit.hw();
    struct
    {
        void (Processor::*set)(const void*);
        uint32_t* image;
        unsigned int dwords;
        uint32_t copied; // bits of DW4 taken from the record (bit 18 lies between two fields)
        unsigned int flag;
    } kCopies[] = {
        {&Processor::SetVertexShaderStateDescriptor, hw.VertexShaderUnit.DW, 7, 0x00FBF800u, 0},
        {&Processor::SetGeometryShaderStateDescriptor, hw.GeometryShaderUnit.DW, 7, 0x02FBF800u, 1},
        {&Processor::SetClipperStateDescriptor, hw.ClipperUnit.DW, 11, 0x02FBF800u, 2},
        {&Processor::SetStripsFansStateDescriptor, hw.StripsFansUnit.DW, 8, 0x01FFF800u, 3},
        {&Processor::SetWindowerStateDescriptor, hw.WindowerUnit.DW, 11, 0, 4},
        {&Processor::SetColorCalculatorStateDescriptor, hw.ColorCalculatorUnit.DW, 8, 0, 5},
    };
    for (const auto& copy : kCopies)
    {
        SCOPED_TRACE(copy.flag);
        uint32_t record[11];
        for (unsigned int d = 0; d < copy.dwords; ++d)
        {
            copy.image[d] = 0x12345678u;
            record[d] = ~0x12345678u;
        }
        unit.context->SetIndirectStateDirtyFlags(0);
        (unit.sp->*copy.set)(record);
        for (unsigned int d = 0; d < copy.dwords; ++d)
        {
            const uint32_t mask = d == 4 ? copy.copied : 0;
            EXPECT_EQ(copy.image[d], (0x12345678u & ~mask) | (~0x12345678u & mask))
                << "dword " << d;
        }
        EXPECT_EQ(unit.context->GetIndirectStateDirtyFlags(), uint64_t(1) << copy.flag);
    }
}
