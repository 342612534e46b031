// Tests of the EU register allocator: GRF numbering with alignment, MRF numbering with its
// wrap to the minimum, and creation under allocation failure.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;

namespace
{
// Deletes the allocator on scope exit, including when an ASSERT leaves the test early. p can still
// be null then, as after a failed Create.
struct Owned
{
    CGen4EURegisterAllocator* p = nullptr;
    ~Owned() { CGen4EURegisterAllocator::Delete(p); }
};
} // namespace

TEST(CGen4EURegisterAllocator, MessageRegistersWrapToTheMinimum)
{
    Owned a;
    ASSERT_EQ(CGen4EURegisterAllocator::Create(128, 16, a.p), 1u);
    // Despite its name this value is the next register to hand out, here the minimum of 1, not a
    // total.
    EXPECT_EQ(a.p->GetMRFRegisterCount(), 1u);
    for (unsigned int r = 1; r <= 15; ++r)
    {
        EXPECT_EQ(a.p->AllocateMRFRegister(), r);
    }
    EXPECT_EQ(a.p->AllocateMRFRegister(), 1u) << "16 would exceed the count";
    EXPECT_EQ(a.p->GetMRFRegisterCount(), 2u);

    // Four registers from 14 would end at 17, past the last register 15, so the whole block moves
    // to 1 and is not split. The next register is then 5.
    a.p->SetNextMRFRegister(14);
    EXPECT_EQ(a.p->AllocateMRFRegisters(4), 1u);
    EXPECT_EQ(a.p->GetMRFRegisterCount(), 5u);
    a.p->SetNextMRFRegister(12);
    EXPECT_EQ(a.p->AllocateMRFRegisters(4), 12u) << "12 to 15 fit";
    // The next register may rest at 16, one past the end, and the wrap waits for the next request.
    // From here 16 + 0xFFFFFFFF is 15 in 32-bit arithmetic, which a plain check of the sum against
    // 16 would accept.
    EXPECT_EQ(a.p->GetMRFRegisterCount(), 16u);

    // A request larger than any count wraps to the minimum without wrapping the counter.
    EXPECT_EQ(a.p->AllocateMRFRegisters(0xFFFFFFFFu), 1u);
    EXPECT_EQ(a.p->AllocateMRFRegister(), 1u);
    EXPECT_EQ(a.p->GetMRFRegisterCount(), 2u);
}

TEST(CGen4EURegisterAllocator, SetNextMinimumAndCount)
{
    Owned a;
    ASSERT_EQ(CGen4EURegisterAllocator::Create(128, 16, a.p), 1u);
    struct Case
    {
        unsigned int r;
        unsigned int next;
    };
    // A register at or above the count of 16 is replaced by the minimum, and so is 0, which lies
    // below it.
    for (const Case& c : {Case{0, 1}, Case{15, 15}, Case{16, 1}, Case{7, 7}, Case{0xFFFFFFFF, 1}})
    {
        a.p->SetNextMRFRegister(c.r);
        EXPECT_EQ(a.p->GetMRFRegisterCount(), c.next) << c.r;
    }

    // The usable range becomes 4 to 7, so the fifth request below wraps to 4 and not to 1.
    a.p->SetMinMRFRegister(4);
    a.p->SetNumMRFRegisters(8);
    a.p->SetNextMRFRegister(0);
    EXPECT_EQ(a.p->GetMRFRegisterCount(), 4u);
    for (unsigned int r : {4u, 5u, 6u, 7u, 4u})
    {
        EXPECT_EQ(a.p->AllocateMRFRegister(), r);
    }

    // With no message registers at all, nothing is a valid next register.
    a.p->SetNumMRFRegisters(0);
    a.p->SetNextMRFRegister(5);
    EXPECT_EQ(a.p->GetMRFRegisterCount(), 4u);
}

TEST(CGen4EURegisterAllocator, GeneralRegistersCountUpWithAlignment)
{
    Owned a;
    ASSERT_EQ(CGen4EURegisterAllocator::Create(128, 16, a.p), 1u);
    EXPECT_EQ(a.p->GetGRFRegisterLimit(), 128u);
    EXPECT_EQ(a.p->AllocateGRFRegister(), 0u);
    EXPECT_EQ(a.p->AllocateGRFRegisters(4), 1u);
    EXPECT_EQ(a.p->GetGRFRegisterCount(), 5u);
    // The next register 5 is rounded up to 8, and two registers from there leave it at 10.
    // Registers 5 to 7 are skipped. Alignments 0 and 1 below round nothing.
    EXPECT_EQ(a.p->AllocateAlignedGRFRegisters(2, 4), 8u);
    EXPECT_EQ(a.p->GetGRFRegisterCount(), 10u);
    EXPECT_EQ(a.p->AllocateAlignedGRFRegisters(1, 0), 10u);
    EXPECT_EQ(a.p->AllocateAlignedGRFRegisters(1, 1), 11u);
    EXPECT_EQ(a.p->AllocateAlignedGRFRegisters(3, 8), 16u);
    // A request for no registers still aligns: 19 becomes 32 and stays the next register, so the
    // following request gets 32 as well.
    EXPECT_EQ(a.p->AllocateAlignedGRFRegisters(0, 16), 32u);
    EXPECT_EQ(a.p->AllocateAlignedGRFRegisters(1, 16), 32u) << "already aligned";
    // No upper bound applies.
    EXPECT_EQ(a.p->AllocateGRFRegisters(200), 33u);
    // The next register is now beyond the limit of 128 given to Create. The allocator reports that
    // limit but does not enforce it.
    EXPECT_EQ(a.p->GetGRFRegisterCount(), 233u);
}

TEST(CGen4EURegisterAllocator, CreateUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Owned a;
            p.Arm();
            const RETVAL result = CGen4EURegisterAllocator::Create(128, 16, a.p);
            if (p.Disarm())
            {
                // The pointer has to stay null on failure, because Owned passes whatever it holds
                // to Delete.
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(a.p, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                ASSERT_NE(a.p, nullptr);
                EXPECT_EQ(a.p->GetRefCount(), 1u);
            }
        });
}
