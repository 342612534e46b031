// Tests of the sampler state: the values of a new object, the dirty rule of every setter,
// Activate, the type tests, the private blocks and Create under allocation failure.
#include <functional>

#include <gtest/gtest.h>

#include "GHAL3D/CSamplerState.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;

namespace
{
// Exercises a sampler state as a store of values with a dirty and an active flag. Setters write a
// field and raise the dirty flag, Activate clears it and marks the object active, and no device is
// involved. Private blocks hang on the object in two slots and share its lifetime. This holder
// deletes the sampler at the end of a scope, which is harmless when Create failed or the test
// already deleted it, since the pointer is then null.
struct OwnedSampler
{
    CSamplerState* p = nullptr;
    ~OwnedSampler() { CSamplerState::Delete(p); }
};
} // namespace

TEST(CSamplerState, ANewObjectIsDirtyInactiveAndZeroButForItsCompareFunction)
{
    OwnedSampler s;
    ASSERT_EQ(CSamplerState::Create(SAMPLER_STATE_TYPE_DYNAMIC, s.p), 1u);
    EXPECT_EQ(s.p->GetRefCount(), 1u);
    EXPECT_TRUE(s.p->IsDynamic());
    EXPECT_FALSE(s.p->IsStatic());
    // A new sampler starts dirty although it is inactive, unlike a new resource record, which
    // starts clean.
    EXPECT_TRUE(s.p->IsDirty());
    EXPECT_FALSE(s.p->IsActive());
    EXPECT_EQ(s.p->GetTextureAddressMode()->u, 0u);
    EXPECT_EQ(s.p->GetTextureAddressMode()->v, 0u);
    EXPECT_EQ(s.p->GetTextureAddressMode()->w, 0u);
    EXPECT_EQ(s.p->GetMagFilterType(), 0u);
    EXPECT_EQ(s.p->GetMinFilterType(), 0u);
    EXPECT_EQ(s.p->GetMipFilterType(), 0u);
    EXPECT_EQ(s.p->GetMinLOD(), 0.0f);
    EXPECT_EQ(s.p->GetMaxLOD(), 0.0f);
    EXPECT_EQ(s.p->GetBaseMipLevel(), 0u);
    EXPECT_EQ(s.p->GetMipMapLODBias(), 0.0f);
    EXPECT_EQ(s.p->GetMaxAnisotropy(), 0u);
    const SColor black = {0.0f, 0.0f, 0.0f, 0.0f};
    // Compared through the equality operator of the color, so all of its components count.
    EXPECT_TRUE(*s.p->GetBorderColor() == black);
    EXPECT_EQ(s.p->GetComparisonFunction(), RENDERSTATE_COMPARE_FUNCTION_NEVER);
    EXPECT_FALSE(s.p->GetChromaKeyEnable());
    EXPECT_EQ(s.p->GetChromaKeyIndex(), 0u);
    EXPECT_EQ(s.p->GetChromaKeyMode(), 0u);
    EXPECT_FALSE(s.p->GetReverseGammaEnable());
    EXPECT_FALSE(s.p->GetColorSpaceConversionEnable());
    EXPECT_EQ(s.p->GetColorSpaceConversionMode(), 0u);
    EXPECT_FALSE(s.p->GetPlanarToPackedEnable());
    EXPECT_EQ(s.p->GetPrivateData(SAMPLER_PRIVATE_DATA_0), nullptr);
    EXPECT_EQ(s.p->GetPrivateData(SAMPLER_PRIVATE_DATA_1), nullptr);
    // Can be called on an object that Create has already finished, and reports success.
    EXPECT_EQ(s.p->Initialize(), 1u);
}

TEST(CSamplerState, OnlyTypesZeroAndOneAreStaticOrDynamic)
{
    // Create accepts all four values. For 2 and the largest value both tests below are false, so a
    // caller cannot take "not static" to mean "dynamic".
    for (unsigned int type : {0u, 1u, 2u, 0xFFFFFFFFu})
    {
        OwnedSampler s;
        ASSERT_EQ(CSamplerState::Create(static_cast<SAMPLER_STATE_TYPE>(type), s.p), 1u);
        EXPECT_EQ(s.p->IsStatic(), type == 0) << type;
        EXPECT_EQ(s.p->IsDynamic(), type == 1) << type;
    }
}

TEST(CSamplerState, EverySetterStoresItsValueAndDirtiesEvenWhenItIsUnchanged)
{
    OwnedSampler s;
    ASSERT_EQ(CSamplerState::Create(SAMPLER_STATE_TYPE_STATIC, s.p), 1u);
    // Three different modes, so that a mix-up of the u, v and w axes would be seen.
    const SSamplerTextureAddressMode modes = {SAMPLER_TEXTURE_ADDRESS_MIRROR,
                                              SAMPLER_TEXTURE_ADDRESS_CLAMP,
                                              SAMPLER_TEXTURE_ADDRESS_CLAMP_TO_BORDER};
    // Four different components, for the same reason.
    const SColor border = {0.25f, 0.5f, 0.75f, 1.0f};
    // Each setter twice: the first changes the field, the second stores the same value again.
    const std::function<void()> setters[] = {
        [&] { s.p->SetTextureAddressMode(modes); },
        [&] { s.p->SetMinFilterType(SAMPLER_MAPFILTER_LINEAR); },
        [&] { s.p->SetMagFilterType(SAMPLER_MAPFILTER_ANISOTROPIC); },
        [&] { s.p->SetMipFilterType(SAMPLER_MIPFILTER_LINEAR); },
        [&] { s.p->SetMinLOD(1.5f); },
        [&] { s.p->SetMaxLOD(13.0f); },
        [&] { s.p->SetBaseMipLevel(4); },
        [&] { s.p->SetMipMapLODBias(-16.0f); },
        [&] { s.p->SetMaxAnisotropy(16); },
        [&] { s.p->SetBorderColor(border); },
        [&] { s.p->SetComparisonFunction(RENDERSTATE_COMPARE_FUNCTION_LESS_EQUAL); },
        [&] { s.p->SetChromaKeyEnable(true); },
        [&] { s.p->SetChromaKeyIndex(3); },
        [&] { s.p->SetChromaKeyMode(static_cast<SAMPLER_CHROMAKEY_MODE>(2)); },
        [&] { s.p->SetReverseGammaEnable(true); },
        [&] { s.p->SetColorSpaceConversionEnable(true); },
        [&]
        { s.p->SetColorSpaceConversionMode(static_cast<SAMPLER_COLOR_SPACE_CONVERSION_MODE>(1)); },
        [&] { s.p->SetPlanarToPackedEnable(true); },
    };
    unsigned int index = 0;
    for (const std::function<void()>& set : setters)
    {
        // Round 0 changes the field; round 1 stores the value it already holds, which must dirty
        // the object just the same.
        for (int round = 0; round < 2; ++round)
        {
            // Gives each round a clean start; otherwise the dirty flag left by the previous setter
            // would satisfy the check.
            s.p->Activate();
            ASSERT_FALSE(s.p->IsDirty());
            set();
            EXPECT_TRUE(s.p->IsDirty()) << "setter " << index << ", round " << round;
            // Only the dirty flag moves, so an object can be active and dirty at the same time.
            EXPECT_TRUE(s.p->IsActive()) << "a setter leaves the object active";
        }
        // Names the failing setter by its position in the list.
        ++index;
    }
    // Read only after all setters and activations have run, so a setter that overwrote a
    // neighbouring field would show here.
    EXPECT_EQ(s.p->GetTextureAddressMode()->u, SAMPLER_TEXTURE_ADDRESS_MIRROR);
    EXPECT_EQ(s.p->GetTextureAddressMode()->v, SAMPLER_TEXTURE_ADDRESS_CLAMP);
    EXPECT_EQ(s.p->GetTextureAddressMode()->w, SAMPLER_TEXTURE_ADDRESS_CLAMP_TO_BORDER);
    EXPECT_EQ(s.p->GetMinFilterType(), SAMPLER_MAPFILTER_LINEAR);
    EXPECT_EQ(s.p->GetMagFilterType(), SAMPLER_MAPFILTER_ANISOTROPIC);
    EXPECT_EQ(s.p->GetMipFilterType(), SAMPLER_MIPFILTER_LINEAR);
    EXPECT_EQ(s.p->GetMinLOD(), 1.5f);
    EXPECT_EQ(s.p->GetMaxLOD(), 13.0f);
    EXPECT_EQ(s.p->GetBaseMipLevel(), 4u);
    EXPECT_EQ(s.p->GetMipMapLODBias(), -16.0f);
    EXPECT_EQ(s.p->GetMaxAnisotropy(), 16u);
    EXPECT_TRUE(*s.p->GetBorderColor() == border);
    EXPECT_EQ(s.p->GetComparisonFunction(), RENDERSTATE_COMPARE_FUNCTION_LESS_EQUAL);
    EXPECT_TRUE(s.p->GetChromaKeyEnable());
    EXPECT_EQ(s.p->GetChromaKeyIndex(), 3u);
    EXPECT_EQ(s.p->GetChromaKeyMode(), 2u);
    EXPECT_TRUE(s.p->GetReverseGammaEnable());
    EXPECT_TRUE(s.p->GetColorSpaceConversionEnable());
    EXPECT_EQ(s.p->GetColorSpaceConversionMode(), 1u);
    EXPECT_TRUE(s.p->GetPlanarToPackedEnable());
    EXPECT_TRUE(s.p->IsStatic()) << "no setter touches the type";
}

TEST(CSamplerState, BothPrivateBlocksAreAllocatedOnceAndFreedWithTheObject)
{
    // Taken before the sampler exists, so the count includes the object as well as its blocks.
    const int64_t before = tSTD::AllocTest::Outstanding();
    OwnedSampler s;
    ASSERT_EQ(CSamplerState::Create(SAMPLER_STATE_TYPE_STATIC, s.p), 1u);
    void* const first = s.p->AllocatePrivateData(SAMPLER_PRIVATE_DATA_0, 48);
    void* const second = s.p->AllocatePrivateData(SAMPLER_PRIVATE_DATA_1, 16);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // A request for a filled slot returns the block already there, whatever size is asked, so the
    // first request must name the full size needed.
    EXPECT_EQ(s.p->AllocatePrivateData(SAMPLER_PRIVATE_DATA_0, 96), first);
    EXPECT_EQ(s.p->GetPrivateData(SAMPLER_PRIVATE_DATA_1), second);
    const SAMPLER_PRIVATE_DATA outside = static_cast<SAMPLER_PRIVATE_DATA>(2);
    // There are two slots, 0 and 1; any other is refused with null and nothing is allocated.
    EXPECT_EQ(s.p->AllocatePrivateData(outside, 16), nullptr);
    EXPECT_EQ(s.p->GetPrivateData(outside), nullptr);
    // The object and two blocks make three. The repeated and the refused request added none.
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before + 3);
    CSamplerState::Delete(s.p);
    // The null pointer also keeps the holder from deleting the object a second time.
    EXPECT_EQ(s.p, nullptr);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before) << "both blocks went with the object";
}

TEST(CSamplerState, CreateAndPrivateBlocksUnderAllocationFailure)
{
    // The object and its two blocks.
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            OwnedSampler s;
            // Armed before Create, so the failure can fall on the object or on either block.
            point.Arm();
            const RETVAL result = CSamplerState::Create(SAMPLER_STATE_TYPE_STATIC, s.p);
            // Guarded because the object itself is what is missing in one of the rounds.
            void* const first =
                s.p != nullptr ? s.p->AllocatePrivateData(SAMPLER_PRIVATE_DATA_0, 32) : nullptr;
            void* const second =
                s.p != nullptr ? s.p->AllocatePrivateData(SAMPLER_PRIVATE_DATA_1, 32) : nullptr;
            const bool fired = point.Disarm();
            // Without an object there are no slots to check, and only a failure that fired can
            // explain it.
            if (s.p == nullptr)
            {
                EXPECT_EQ(result, 8u);
                EXPECT_TRUE(fired);
                return;
            }
            EXPECT_EQ(result, 1u);
            EXPECT_EQ(s.p->GetRefCount(), 1u);
            // Once the object exists, a failure costs exactly one block: the refusal of the first
            // does not stop the second.
            EXPECT_EQ((first == nullptr) + (second == nullptr), fired ? 1 : 0);
            // The slot holds what the call returned, so after a failure it still reads null.
            EXPECT_EQ(s.p->GetPrivateData(SAMPLER_PRIVATE_DATA_0), first);
            EXPECT_EQ(s.p->GetPrivateData(SAMPLER_PRIVATE_DATA_1), second);
        });
    // Three rounds failed, one for each allocation: the object, the first block and the second.
    EXPECT_EQ(failed, 3u);
}
