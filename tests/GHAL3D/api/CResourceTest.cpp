// Tests of the resource records: the kind number and fixed values of every class, the stored
// shape, the dirty and active binding masks, the pipe tags, and Create and Delete (also under
// allocation failure).
#include <gtest/gtest.h>

#include "GHAL3D/CResource.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;

namespace
{
// Checks resource records as plain bookkeeping: they are built from made-up addresses and handles,
// and no HAL context is created. Concrete classes are made by a static Create that returns a
// result and fills a pointer, while Delete gives up one reference and nulls that pointer. A change
// of handle, address or shadow memory marks the bindings that are active at that moment as dirty,
// and Activate cleans them again. The allocation tests rely on counts taken before the first
// Create.
void* const kAddress = reinterpret_cast<void*>(0x12345000);
// This and the two values below are not 0, so a record that kept its argument can be told from one
// that fell back to 0, as a 3D resource does for its layout and pattern.
const RESOURCE_ALLOCATION_TYPE kAllocation = static_cast<RESOURCE_ALLOCATION_TYPE>(2);
const RESOURCE_MIPMAP_LAYOUT_MODE kLayout = static_cast<RESOURCE_MIPMAP_LAYOUT_MODE>(1);
const RESOURCE_SAMPLE_PATTERN kPattern = static_cast<RESOURCE_SAMPLE_PATTERN>(3);

// What every constructor starts with.
void ExpectFreshBookkeeping(const CResource& r)
{
    EXPECT_EQ(r.GetUsage(), RESOURCE_USAGE_NONE);
    EXPECT_FALSE(r.IsActive());
    // The full mask asks about all 32 binding bits at once.
    EXPECT_FALSE(r.IsDirty(0xFFFFFFFFu));
    EXPECT_EQ(r.GetPipeTag(RESOURCE_ACCESS_READ), 0u);
    EXPECT_EQ(r.GetPipeTag(RESOURCE_ACCESS_WRITE), 0u);
    EXPECT_EQ(r.GetPrivateData(), nullptr);
    // The one reference belongs to the creator, so this helper must run before a test acquires
    // another.
    EXPECT_EQ(r.GetRefCount(), 1u);
}

// Deletes the object when the scope ends, also when an ASSERT leaves the test early.
template <class T> struct Owned
{
    T* p = nullptr;
    // The pointer is still null if Create failed, which Delete accepts.
    ~Owned() { T::Delete(p); }
};
} // namespace

TEST(CResource, EveryClassHasItsKindNumberAndItsFixedValues)
{
    // This record and the next live on the stack, so they are never passed to Delete.
    CResource plain(kAddress, 7, 0x3F);
    EXPECT_EQ(plain.GetResourceType(), 0u);
    CSurfaceResource surface(kAddress, 7, kAllocation, 0x3F);
    // The common surface base has no kind of its own and reports 0 like the plain record; only the
    // concrete shapes differ.
    EXPECT_EQ(surface.GetResourceType(), 0u);
    EXPECT_EQ(surface.GetAllocationType(), kAllocation);
    EXPECT_EQ(surface.GetHizStencilResourceData(), nullptr);

    Owned<CSurface1DResource> s1;
    // Create returns 1 on success. Handle, pitch, width, LODs and levels all get different
    // numbers, so two swapped arguments would show in the checks below.
    ASSERT_EQ(CSurface1DResource::Create(kAddress, 11, 256, kAllocation, 64, 7, 3, 0x3F, s1.p), 1u);
    EXPECT_EQ(s1.p->GetResourceType(), 1u);
    EXPECT_EQ(s1.p->GetGraphicsAddress(), kAddress);
    EXPECT_EQ(s1.p->GetHandle(), 11u);
    EXPECT_EQ(s1.p->GetPitch(), 256u);
    EXPECT_EQ(s1.p->GetAllocationType(), kAllocation);
    EXPECT_EQ(s1.p->GetWidth(), 64u);
    EXPECT_EQ(s1.p->GetLODs(), 7u);
    EXPECT_EQ(s1.p->GetArrayLevels(), 3u);
    EXPECT_EQ(s1.p->GetBinding(), 0x3Fu);
    ExpectFreshBookkeeping(*s1.p);

    Owned<CSurface2DResource> s2;
    // Takes a layout mode, height, sample count and sample pattern beyond what the 1D Create
    // takes.
    ASSERT_EQ(CSurface2DResource::Create(kAddress, 12, 512, kAllocation, kLayout, 128, 96, 8, 1, 4,
                                         kPattern, 0x3F, s2.p),
              1u);
    EXPECT_EQ(s2.p->GetResourceType(), 2u);
    EXPECT_EQ(s2.p->GetPitch(), 512u);
    EXPECT_EQ(s2.p->GetWidth(), 128u);
    EXPECT_EQ(s2.p->GetHeight(), 96u);
    EXPECT_EQ(s2.p->GetLODs(), 8u);
    EXPECT_EQ(s2.p->GetArrayLevels(), 1u);
    EXPECT_EQ(s2.p->GetMipMapLayoutMode(), kLayout);
    EXPECT_EQ(s2.p->GetNumMultisamples(), 4u);
    EXPECT_EQ(s2.p->GetSamplePattern(), kPattern);
    EXPECT_FALSE(s2.p->GetYInverted());
    // The flag is not an argument of Create: it starts false and changes through this setter.
    s2.p->SetYInverted(true);
    EXPECT_TRUE(s2.p->GetYInverted());
    ExpectFreshBookkeeping(*s2.p);

    // A 3D resource keeps its depth as its array levels, with one sample, pattern 0 and
    // layout mode 0.
    Owned<CSurface3DResource> s3;
    // The 7 is passed as the depth and comes back through both GetDepth and GetArrayLevels.
    ASSERT_EQ(CSurface3DResource::Create(kAddress, 13, 64, kAllocation, 16, 8, 5, 7, 0x3F, s3.p),
              1u);
    EXPECT_EQ(s3.p->GetResourceType(), 3u);
    EXPECT_EQ(s3.p->GetDepth(), 7u);
    EXPECT_EQ(s3.p->GetArrayLevels(), 7u);
    EXPECT_EQ(s3.p->GetNumMultisamples(), 1u);
    EXPECT_EQ(s3.p->GetSamplePattern(), 0u);
    EXPECT_EQ(s3.p->GetMipMapLayoutMode(), 0u);
    EXPECT_EQ(s3.p->GetWidth(), 16u);
    EXPECT_EQ(s3.p->GetHeight(), 8u);
    EXPECT_EQ(s3.p->GetLODs(), 5u);
    ExpectFreshBookkeeping(*s3.p);

    Owned<CSurfaceCubeResource> cube;
    // There is no layout argument here, so the mode reads 0, but unlike the 3D Create this one
    // stores the sample count and pattern given.
    ASSERT_EQ(CSurfaceCubeResource::Create(kAddress, 14, 64, kAllocation, 32, 32, 6, 6, 2, kPattern,
                                           0x3F, cube.p),
              1u);
    EXPECT_EQ(cube.p->GetResourceType(), 4u);
    EXPECT_EQ(cube.p->GetMipMapLayoutMode(), 0u);
    EXPECT_EQ(cube.p->GetArrayLevels(), 6u);
    EXPECT_EQ(cube.p->GetNumMultisamples(), 2u);
    EXPECT_EQ(cube.p->GetSamplePattern(), kPattern);
    ExpectFreshBookkeeping(*cube.p);

    // Buffers: allocation type 0 and the size they were made with.
    Owned<CBufferResource> buffer;
    ASSERT_EQ(CBufferResource::Create(kAddress, 15, 4096, 0, buffer.p), 1u);
    // Kind numbers do not follow the order of the tests: constant buffers are 5, vertex buffers 7,
    // stream buffers 8 and plain buffers 9. No class here reports 6.
    EXPECT_EQ(buffer.p->GetResourceType(), 9u);
    EXPECT_EQ(buffer.p->GetAllocationType(), 0u);
    EXPECT_EQ(buffer.p->GetSize(), 4096u);
    ExpectFreshBookkeeping(*buffer.p);

    Owned<CConstantBufferResource> constants;
    ASSERT_EQ(CConstantBufferResource::Create(kAddress, 16, 8192, 0xFC0, constants.p), 1u);
    EXPECT_EQ(constants.p->GetResourceType(), 5u);
    EXPECT_EQ(constants.p->GetAllocationType(), 0u);
    EXPECT_EQ(constants.p->GetSize(), 8192u);
    // Shadow memory is not given to Create; it stays null until SetShadowMemory.
    EXPECT_EQ(constants.p->GetShadowMemory(), nullptr);
    EXPECT_EQ(constants.p->GetBinding(), 0xFC0u);
    ExpectFreshBookkeeping(*constants.p);

    Owned<CVertexBufferResource> vertices;
    // A null address is accepted, and the size of 100 is kept as given, without rounding.
    ASSERT_EQ(CVertexBufferResource::Create(nullptr, 17, 100, 0x4000, vertices.p), 1u);
    EXPECT_EQ(vertices.p->GetResourceType(), 7u);
    EXPECT_EQ(vertices.p->GetAllocationType(), 0u);
    EXPECT_EQ(vertices.p->GetSize(), 100u);
    EXPECT_EQ(vertices.p->GetGraphicsAddress(), nullptr);
    ExpectFreshBookkeeping(*vertices.p);

    // A stream buffer starts with no write and no offset given; setting the write offset
    // gives one until the index counter is reset.
    Owned<CStreamBufferResource> stream;
    ASSERT_EQ(CStreamBufferResource::Create(nullptr, 18, 512, 0x2, stream.p), 1u);
    EXPECT_EQ(stream.p->GetResourceType(), 8u);
    EXPECT_EQ(stream.p->GetSize(), 512u);
    ExpectFreshBookkeeping(*stream.p);
    EXPECT_EQ(stream.p->GetLastWriteOffset(), 0u);
    EXPECT_EQ(stream.p->GetLastWritePitch(), 0u);
    EXPECT_EQ(stream.p->GetLastMaxSVBI(), 0u);
    EXPECT_FALSE(stream.p->IsOffsetDirty());
    stream.p->SetLastWritePitch(12);
    stream.p->SetLastMaxSVBI(40);
    // Pitch and maximum index alone do not raise the flag; only a write offset does.
    EXPECT_FALSE(stream.p->IsOffsetDirty());
    stream.p->SetLastWriteOffset(64);
    EXPECT_TRUE(stream.p->IsOffsetDirty());
    stream.p->SVBIResetComplete();
    // The reset clears the flag and nothing else, so the last offset, pitch and index can still be
    // read afterwards.
    EXPECT_FALSE(stream.p->IsOffsetDirty());
    EXPECT_EQ(stream.p->GetLastWriteOffset(), 64u);
    EXPECT_EQ(stream.p->GetLastWritePitch(), 12u);
    EXPECT_EQ(stream.p->GetLastMaxSVBI(), 40u);
}

TEST(CResource, MovingTheMemoryMarksOnlyActiveBindingsDirty)
{
    Owned<CConstantBufferResource> r;
    // The mask 0xFC0 covers both bindings used below, 0x40 and 0x80.
    ASSERT_EQ(CConstantBufferResource::Create(nullptr, 1, 64, 0xFC0, r.p), 1u);

    // Nothing active: no change of the memory makes anything dirty.
    r.p->SetHandle(2);
    r.p->SetGraphicsAddress(kAddress);
    r.p->SetShadowMemory(kAddress);
    // The memory did change three times, but dirtiness is recorded per active binding and there
    // was none.
    EXPECT_FALSE(r.p->IsDirty(0xFFFFFFFFu));
    EXPECT_FALSE(r.p->IsDirty());
    EXPECT_EQ(r.p->GetHandle(), 2u);
    EXPECT_EQ(r.p->GetGraphicsAddress(), kAddress);
    EXPECT_EQ(r.p->GetShadowMemory(), kAddress);

    r.p->Activate(0x40);
    EXPECT_TRUE(r.p->IsActive(0x40));
    EXPECT_FALSE(r.p->IsActive(0x80));
    EXPECT_TRUE(r.p->IsActive());
    // Activating a binding also leaves it clean, so the earlier changes are not reported late.
    EXPECT_FALSE(r.p->IsDirty());

    // Each of the three kinds of change is tried alone, starting from a clean record with only
    // 0x40 active.
    for (int change = 0; change < 3; ++change)
    {
        if (change == 0)
        {
            r.p->SetHandle(3);
        }
        else if (change == 1)
        {
            r.p->SetGraphicsAddress(nullptr);
        }
        else
        {
            r.p->SetShadowMemory(nullptr);
        }
        EXPECT_TRUE(r.p->IsDirty(0x40)) << change;
        // The binding 0x80 was never activated, so the change must not mark it even though the
        // record may be bound there.
        EXPECT_FALSE(r.p->IsDirty(0x80)) << change;
        EXPECT_TRUE(r.p->IsDirty()) << change;
        // Cleans the record for the next pass; without it, the next change would be hidden by the
        // dirty bit of this one.
        r.p->Activate(0x40);
        EXPECT_FALSE(r.p->IsDirty(0x40)) << change;
        EXPECT_FALSE(r.p->IsDirty()) << change;
    }

    // A second binding; Activate() cleans every binding and keeps both active.
    r.p->Activate(0x80);
    // One change marks every active binding, here both 0x40 and 0x80.
    r.p->SetHandle(4);
    EXPECT_TRUE(r.p->IsDirty(0x40));
    EXPECT_TRUE(r.p->IsDirty(0x80));
    r.p->Activate();
    // 0xC0 is both bindings together, so neither may have stayed dirty.
    EXPECT_FALSE(r.p->IsDirty(0xC0));
    EXPECT_TRUE(r.p->IsActive(0x40));
    EXPECT_TRUE(r.p->IsActive(0x80));
}

TEST(CResource, UsagePipeTagsAndPrivateData)
{
    CResource r(nullptr, 0, 0);
    r.SetUsage(RESOURCE_USAGE_WRITTEN);
    EXPECT_EQ(r.GetUsage(), RESOURCE_USAGE_WRITTEN);
    r.SetPipeTag(RESOURCE_ACCESS_READ, 5);
    // The largest 64-bit value shows that a tag is not cut to 32 bits.
    r.SetPipeTag(RESOURCE_ACCESS_WRITE, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(r.GetPipeTag(RESOURCE_ACCESS_READ), 5u);
    EXPECT_EQ(r.GetPipeTag(RESOURCE_ACCESS_WRITE), 0xFFFFFFFFFFFFFFFFull);
    // An access type beyond the two reaches no tag.
    r.SetPipeTag(static_cast<RESOURCE_ACCESS_TYPE>(2), 9);
    // Reading with an access type out of range gives 0, not the 9 that was offered; the next line
    // shows that the read tag was not overwritten.
    EXPECT_EQ(r.GetPipeTag(static_cast<RESOURCE_ACCESS_TYPE>(2)), 0u);
    EXPECT_EQ(r.GetPipeTag(RESOURCE_ACCESS_READ), 5u);
    int data = 0;
    r.SetPrivateData(&data);
    EXPECT_EQ(r.GetPrivateData(), &data);
}

TEST(CResource, DeleteDropsTheCreatorsReferenceAndNullsThePointer)
{
    // Taken before Create, so that equality at the end means the record was freed.
    const int64_t before = tSTD::AllocTest::Outstanding();
    CSurface2DResource* r = nullptr;
    ASSERT_EQ(CSurface2DResource::Create(nullptr, 1, 0, kAllocation, kLayout, 4, 4, 1, 1, 1,
                                         kPattern, 0x3F, r),
              1u);
    // A second holder (as a surface state is) keeps it alive past the creator's Delete.
    CResource* holder = r;
    // Raises the count to 2, so the creator's Delete below drops it to 1 and does not destroy the
    // record.
    holder->Acquire();
    CSurface2DResource::Delete(r);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(holder->GetRefCount(), 1u);
    // Reading the kind through the base pointer shows that the object is still whole.
    EXPECT_EQ(holder->GetResourceType(), 2u);
    // Drops the last reference. The object was made as a 2D surface, and deleting it through the
    // base class must free all of it.
    CResource::Delete(holder);
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
    // Both pointers are null by now, and Delete does nothing for null.
    CResource::Delete(holder);
    CSurface2DResource::Delete(r);
    EXPECT_EQ(r, nullptr);
}

TEST(CResource, CreateUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            CSurface1DResource* s1 = nullptr;
            CSurface2DResource* s2 = nullptr;
            CSurface3DResource* s3 = nullptr;
            CSurfaceCubeResource* cube = nullptr;
            CBufferResource* buffer = nullptr;
            CConstantBufferResource* constants = nullptr;
            CVertexBufferResource* vertices = nullptr;
            CStreamBufferResource* stream = nullptr;
            point.Arm();
            // A braced list is evaluated from left to right, so the failing allocation belongs to
            // the Create at the same position.
            const RETVAL results[] = {
                CSurface1DResource::Create(nullptr, 1, 0, kAllocation, 4, 1, 1, 0x3F, s1),
                CSurface2DResource::Create(nullptr, 1, 0, kAllocation, kLayout, 4, 4, 1, 1, 1,
                                           kPattern, 0x3F, s2),
                CSurface3DResource::Create(nullptr, 1, 0, kAllocation, 4, 4, 1, 2, 0x3F, s3),
                CSurfaceCubeResource::Create(nullptr, 1, 0, kAllocation, 4, 4, 1, 6, 1, kPattern,
                                             0x3F, cube),
                CBufferResource::Create(nullptr, 1, 16, 0, buffer),
                CConstantBufferResource::Create(nullptr, 1, 16, 0xFC0, constants),
                CVertexBufferResource::Create(nullptr, 1, 16, 0x4000, vertices),
                CStreamBufferResource::Create(nullptr, 1, 16, 0x2, stream)};
            // Read after all eight calls, in the same order as the results.
            const bool made[] = {s1 != nullptr,       s2 != nullptr,     s3 != nullptr,
                                 cube != nullptr,     buffer != nullptr, constants != nullptr,
                                 vertices != nullptr, stream != nullptr};
            int failed = 0;
            for (int i = 0; i < 8; ++i)
            {
                EXPECT_TRUE(results[i] == 1 || results[i] == 8);
                // The two outputs must agree: a pointer is set exactly when the result is 1.
                EXPECT_EQ(made[i], results[i] == 1);
                failed += results[i] == 8;
            }
            // A planned failure costs one object and leaves the other seven intact; in the round
            // where it never fires, all eight exist.
            EXPECT_EQ(failed, point.Disarm() ? 1 : 0);
            // The pointer of the failed Create is null here, so all eight can be deleted without a
            // check.
            CSurface1DResource::Delete(s1);
            CSurface2DResource::Delete(s2);
            CSurface3DResource::Delete(s3);
            CSurfaceCubeResource::Delete(cube);
            CBufferResource::Delete(buffer);
            CConstantBufferResource::Delete(constants);
            CVertexBufferResource::Delete(vertices);
            CStreamBufferResource::Delete(stream);
        });
}
