// Tests of the declaration sets: declaring, undeclaring and compressing, the packed records
// bit for bit, masking of every record field, and creation under allocation failure.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GHAL3D/shader/CShaderDecl.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;

namespace
{
// Owns one declaration set for the length of a scope, so it is released even when a fatal
// assertion leaves the test early. T needs a static Create(limit, set) and Delete(set). The
// constructor uses EXPECT because a fatal ASSERT returns a value-less return, which gtest does not
// support in constructors.
template <class T> struct SSet
{
    T* set = nullptr;
    explicit SSet(unsigned int limit) { EXPECT_EQ(T::Create(limit, set), 1u); }
    ~SSet() { T::Delete(set); }
    T* operator->() const { return set; }
};

// Copies the raw bytes of a record. The expected lists below therefore fix the record size as well
// as the bits, and padding in a record would make them fail. Fields of several bytes are expected
// with their low byte first.
template <class Record> std::vector<uint8_t> Bytes(const Record& r)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(p, p + sizeof(Record));
}
} // namespace

TEST(CShaderDeclTest, DeclareAndUndeclare)
{
    SSet<CShaderDecl> s(16);
    // An empty set reports maximum 0 and minimum equal to the limit. Maximum 0 alone does not tell
    // an empty set from one holding only register 0; the count or the minimum does.
    EXPECT_EQ(s->GetMaxNumber(), 0u);
    EXPECT_EQ(s->GetMinNumber(), 16u);
    EXPECT_EQ(s->GetCount(), 0u);
    EXPECT_EQ(s->GetNextUndeclared(0), 0u);

    s->Declare(3);
    s->Declare(7);
    s->Declare(3);
    EXPECT_EQ(s->GetMaxNumber(), 7u);
    EXPECT_EQ(s->GetMinNumber(), 3u);
    // Register 3 was declared twice but counts once.
    EXPECT_EQ(s->GetCount(), 2u);
    EXPECT_EQ(s->GetNextUndeclared(3), 4u);
    EXPECT_TRUE(s->IsDeclared(7));
    EXPECT_FALSE(s->IsDeclared(4));

    // With limit 16 the registers are 0 to 15, so 16 is ignored without a report.
    s->Declare(16);
    EXPECT_EQ(s->GetCount(), 2u);
    EXPECT_FALSE(s->IsDeclared(16));

    // Removing the highest register makes the set look for the next lower one, here 3.
    s->UnDeclare(7);
    EXPECT_EQ(s->GetMaxNumber(), 3u);
    EXPECT_EQ(s->GetCount(), 1u);
    // Removing the last register must bring back the values of a new set, including the minimum of
    // 16.
    s->UnDeclare(3);
    EXPECT_EQ(s->GetMaxNumber(), 0u);
    EXPECT_EQ(s->GetMinNumber(), 16u);
    EXPECT_EQ(s->GetCount(), 0u);
    // Undeclaring what is not declared changes nothing.
    s->UnDeclare(5);
    EXPECT_EQ(s->GetCount(), 0u);
}

TEST(CShaderDeclTest, NextUndeclared)
{
    SSet<CShaderDecl> s(40);
    for (unsigned int i = 0; i < 40; ++i)
    {
        s->Declare(i);
    }
    // A full set answers with its limit, which is not a usable register, so a caller has to
    // compare the result with the limit.
    EXPECT_EQ(s->GetNextUndeclared(0), 40u) << "every register from 0 up is declared";
    EXPECT_EQ(s->GetNextUndeclared(45), 45u) << "at or beyond the limit";
    // The hole at 33 ends a search from 1, while a search from 34 passes it and runs to the limit.
    // Minimum and maximum do not move, as 33 lies between them.
    s->UnDeclare(33);
    EXPECT_EQ(s->GetNextUndeclared(1), 33u);
    EXPECT_EQ(s->GetNextUndeclared(34), 40u);
    EXPECT_EQ(s->GetMinNumber(), 0u);
    EXPECT_EQ(s->GetMaxNumber(), 39u);
    // Now the lowest register goes, and the minimum moves up to 1.
    s->UnDeclare(0);
    EXPECT_EQ(s->GetMinNumber(), 1u);
}

TEST(CShaderDeclTest, LargeSetScansAcrossWords)
{
    SSet<CShaderDecl> s(32768);
    s->Declare(100);
    s->Declare(31000);
    // The search for the new maximum has to cross the long empty stretch from 31000 down to 100.
    s->UnDeclare(31000);
    EXPECT_EQ(s->GetMaxNumber(), 100u);
    s->UnDeclare(100);
    EXPECT_EQ(s->GetMaxNumber(), 0u);
    EXPECT_EQ(s->GetMinNumber(), 32768u);
    s->Declare(0);
    s->UnDeclare(0);
    // The maximum is 0 both with and without register 0, so only the minimum shows that the set is
    // empty again.
    EXPECT_EQ(s->GetMinNumber(), 32768u);
}

TEST(CShaderDeclTest, CompressKeepsTheDeclaredRange)
{
    SSet<CShaderInputDecl> s(16);
    s->Declare(0);
    s->Declare(5);
    s->SetMask(5, SHADER_MASK_XY);
    s->Compress();
    ASSERT_NE(s->GetDeclaredBits(), nullptr);
    // The highest declared register is 5, so the bits and the records shrink to 5 + 1 = 6 entries,
    // although the limit stays 16.
    EXPECT_EQ(s->GetDeclaredBits()->GetSize(), 6u);
    ASSERT_NE(s->GetRecords(), nullptr);
    EXPECT_EQ(s->GetRecords()->GetSize(), 6u);
    EXPECT_TRUE(s->IsDeclared(5));
    EXPECT_FALSE(s->IsDeclared(6));
    EXPECT_EQ(s->GetMask(5), SHADER_MASK_XY);
    // Register 6 lies past the shrunken storage but below the limit, and must read as undeclared.
    EXPECT_EQ(s->GetNextUndeclared(6), 6u);
    // Declaring and writing above the compressed range grows the storage again.
    s->Declare(9);
    s->SetMask(9, SHADER_MASK_W);
    EXPECT_TRUE(s->IsDeclared(9));
    EXPECT_EQ(s->GetMask(9), SHADER_MASK_W);
    EXPECT_EQ(s->GetMaxNumber(), 9u);
    // The records grow to 9 + 1 = 10, just enough for the register written, and not back to the
    // limit of 16.
    EXPECT_EQ(s->GetRecords()->GetSize(), 10u);
}

TEST(CShaderDeclTest, CompressOfAnEmptySetFreesItsStorage)
{
    SSet<CShaderResourceDecl> s(16);
    // Nothing is declared, so no range is left to keep and both arrays are released. The queries
    // below must cope with null storage.
    s->Compress();
    EXPECT_EQ(s->GetDeclaredBits(), nullptr);
    EXPECT_EQ(s->GetRecords(), nullptr);
    EXPECT_FALSE(s->IsDeclared(0));
    EXPECT_EQ(s->GetNextUndeclared(2), 2u);
    // Unlike a set compressed with something in it, an emptied one does not grow again:
    // declarations and field writes are dropped, and the getters return 0.
    s->Declare(2);
    EXPECT_FALSE(s->IsDeclared(2));
    EXPECT_EQ(s->GetCount(), 0u);
    s->SetStride(2, 4);
    EXPECT_EQ(s->GetResourceStride(2), 0u);
}

TEST(CShaderDeclTest, CreateUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CShaderOutputDecl* set = nullptr;
            p.Arm();
            const RETVAL result = CShaderOutputDecl::Create(34, set);
            // A failure that fired does not have to make Create fail, so the result is checked
            // too. If Create reports 1 the set must be complete, with all 34 records.
            if (p.Disarm() && result != 1)
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(set, nullptr);
            }
            else
            {
                // The assertion returns from the lambda only. It has to be fatal because the next
                // line dereferences the pointer.
                ASSERT_NE(set, nullptr);
                EXPECT_EQ(set->GetRecords()->GetSize(), 34u);
            }
            CShaderOutputDecl::Delete(set);
        });
}

TEST(CShaderDeclTest, CompressUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            // The set is built and filled before the failure is armed, so only the allocations of
            // Compress can fail.
            SSet<CShaderIndexedTemporaryArrayDecl> s(4096);
            s->Declare(0);
            s->Declare(40);
            s->SetSize(40, 12);
            p.Arm();
            // The result is not taken from a status but from the set itself, which must keep its
            // contents when shrinking fails.
            s->Compress();
            p.Disarm();
            // Shrunk or not, the set reads the same.
            EXPECT_TRUE(s->IsDeclared(40));
            EXPECT_EQ(s->GetSize(40), 12u);
            EXPECT_FALSE(s->IsDeclared(41));
            // 41 records are needed to reach register 40. The set may hold more if it could not
            // shrink, so only the lower bound is fixed.
            EXPECT_GE(s->GetRecords()->GetSize(), 41u);
        });
}

TEST(CShaderDeclTest, InputRecordsBitExact)
{
    SSet<CShaderInputDecl> s(4);
    s->SetMask(2, SHADER_MASK_X);
    // SetMask adds channels to the earlier ones instead of replacing them: x (1) and z (4) give 5.
    s->SetMask(2, SHADER_MASK_Z);
    EXPECT_EQ(s->GetMask(2), SHADER_MASK_X | SHADER_MASK_Z);

    // Usage and usage index have separate setters in the input set; the output set below takes
    // both in one call.
    s->SetUsage(1, SHADER_CHANNEL_Y, SHADER_USAGE_5);
    s->SetUsageIndex(1, SHADER_CHANNEL_Y, 200);
    EXPECT_EQ(s->GetUsage(1, SHADER_CHANNEL_Y), SHADER_USAGE_5);
    EXPECT_EQ(s->GetUsageIndex(1, SHADER_CHANNEL_Y), 200u);
    // Channels that were not written keep usage NONE and index 0.
    EXPECT_EQ(s->GetUsage(1, SHADER_CHANNEL_X), SHADER_USAGE_NONE);
    EXPECT_EQ(s->GetUsageIndex(1, SHADER_CHANNEL_W), 0u);

    // Every field at its highest value, one at a time, lands in its own bits.
    SSet<CShaderInputDecl> r(1);
    // The input record takes 9 bytes. The mask fills bits 0-3, which gives 0x0F in the first byte.
    r->SetMask(0, SHADER_MASK_XYZW);
    EXPECT_EQ(Bytes(r->GetRecords()->GetElement(0)),
              (std::vector<uint8_t>{0x0F, 0, 0, 0, 0, 0, 0, 0, 0}));
    SSet<CShaderInputDecl> m(1);
    // The mode fills bits 4-7 and gives 0xF0; the indexed flag is bit 8, the lowest bit of the
    // second byte.
    m->SetInterpolationMode(0, SHADER_INTERPOLATION_MODE(15));
    m->SetIndexed(0, true);
    EXPECT_EQ(Bytes(m->GetRecords()->GetElement(0)),
              (std::vector<uint8_t>{0xF0, 0x01, 0, 0, 0, 0, 0, 0, 0}));
    SSet<CShaderInputDecl> u(1);
    // Each usage is 6 bits wide. For x, 63 moved up by one bit gives 0x7E in byte 1. For w, five
    // bits end byte 3 (0xF8) and the sixth opens byte 4 (0x01).
    u->SetUsage(0, SHADER_CHANNEL_X, SHADER_USAGE(63));
    u->SetUsage(0, SHADER_CHANNEL_W, SHADER_USAGE(63));
    // x in bits 9-14, w in bits 27-32.
    EXPECT_EQ(Bytes(u->GetRecords()->GetElement(0)),
              (std::vector<uint8_t>{0, 0x7E, 0, 0xF8, 0x01, 0, 0, 0, 0}));
    SSet<CShaderInputDecl> x(1);
    // Each index is 8 bits wide but starts at the second bit of a byte, so 255 splits into 0xFE
    // and 0x01 in the byte after it.
    x->SetUsageIndex(0, SHADER_CHANNEL_X, 255);
    x->SetUsageIndex(0, SHADER_CHANNEL_W, 255);
    // x in bits 33-40, w in bits 57-64.
    EXPECT_EQ(Bytes(x->GetRecords()->GetElement(0)),
              (std::vector<uint8_t>{0, 0, 0, 0, 0xFE, 0x01, 0, 0xFE, 0x01}));
}

TEST(CShaderDeclTest, OutputRecordsBitExact)
{
    SSet<CShaderOutputDecl> s(4);
    s->SetUsage(1, SHADER_CHANNEL_W, SHADER_USAGE_COLOR, 3);
    EXPECT_EQ(s->GetUsage(1, SHADER_CHANNEL_W), SHADER_USAGE_COLOR);
    EXPECT_EQ(s->GetUsageIndex(1, SHADER_CHANNEL_W), 3u);

    SSet<CShaderOutputDecl> r(1);
    // The output record has no interpolation mode: the indexed flag is bit 4, right above the
    // mask, and both together give 0x1F.
    r->SetMask(0, SHADER_MASK_XYZW);
    r->SetIndexed(0, true);
    EXPECT_EQ(Bytes(r->GetRecords()->GetElement(0)),
              (std::vector<uint8_t>{0x1F, 0, 0, 0, 0, 0, 0}));
    SSet<CShaderOutputDecl> u(1);
    // For x, three bits end byte 0 (0xE0) and three open byte 1 (0x07). For w, one bit ends byte 2
    // (0x80) and five open byte 3 (0x1F).
    u->SetUsage(0, SHADER_CHANNEL_X, SHADER_USAGE(63), 0);
    u->SetUsage(0, SHADER_CHANNEL_W, SHADER_USAGE(63), 0);
    // x in bits 5-10, w in bits 23-28.
    EXPECT_EQ(Bytes(u->GetRecords()->GetElement(0)),
              (std::vector<uint8_t>{0xE0, 0x07, 0x80, 0x1F, 0, 0, 0}));
    SSet<CShaderOutputDecl> x(1);
    // The output index is 6 bits wide, not 8 as in the input record, so 63 is its highest value.
    x->SetUsage(0, SHADER_CHANNEL_X, SHADER_USAGE_NONE, 63);
    x->SetUsage(0, SHADER_CHANNEL_W, SHADER_USAGE_NONE, 63);
    // x in bits 29-34, w in bits 47-52.
    EXPECT_EQ(Bytes(x->GetRecords()->GetElement(0)),
              (std::vector<uint8_t>{0, 0, 0, 0xE0, 0x07, 0x80, 0x1F}));
}

TEST(CShaderDeclTest, ResourceRecordsBitExact)
{
    SSet<CShaderResourceDecl> s(2);
    s->SetResourceType(1, SHADER_RESOURCE_TYPE_TEXTURE_CUBE);
    s->SetReturnType(1, SHADER_RESOURCE_RETURN_TYPE_RAW);
    s->SetStride(1, 16);
    s->SetByteOrStructCount(1, 100);
    s->SetTGSMOffset(1, 64);
    s->SetAccessCoherency(1, true);
    EXPECT_EQ(s->GetResourceType(1), SHADER_RESOURCE_TYPE_TEXTURE_CUBE);
    EXPECT_EQ(s->GetReturnType(1), SHADER_RESOURCE_RETURN_TYPE_RAW);
    EXPECT_EQ(s->GetResourceStride(1), 16u);
    EXPECT_EQ(s->GetByteOrStructCount(1), 100u);
    EXPECT_EQ(s->GetTGSMOffset(1), 64u);
    EXPECT_TRUE(s->GetAccessCoherency(1));
    // The first byte joins the resource type 7 in its low four bits with the return type 5 above
    // it: 5 * 16 + 7 = 0x57. Stride, count and offset follow with 4 bytes each, then the coherency
    // flag, 14 bytes in all.
    EXPECT_EQ(Bytes(s->GetRecords()->GetElement(1)),
              (std::vector<uint8_t>{0x57, 16, 0, 0, 0, 100, 0, 0, 0, 64, 0, 0, 0, 1}));
    // The types keep their low 4 and 3 bits.
    s->SetResourceType(0, SHADER_RESOURCE_TYPE(0x1F));
    s->SetReturnType(0, SHADER_RESOURCE_RETURN_TYPE(0xF));
    EXPECT_EQ(s->GetResourceType(0), SHADER_RESOURCE_TYPE(0xF));
    EXPECT_EQ(s->GetReturnType(0), SHADER_RESOURCE_RETURN_TYPE(7));
    // Type 0xF and return type 7 fill seven bits, and the top bit of the byte stays clear.
    EXPECT_EQ(Bytes(s->GetRecords()->GetElement(0))[0], 0x7F);
}

TEST(CShaderDeclTest, FieldSettersMaskToTheirWidth)
{
    // A value wider than its field must not reach the neighbouring fields.
    SSet<CShaderInputDecl> in(2);
    // 0x3FF has ten bits for a field of eight. The two extra ones would land in the index of y,
    // which is read back below.
    in->SetUsageIndex(0, SHADER_CHANNEL_X, 0x3FF);
    in->SetUsage(0, SHADER_CHANNEL_X, SHADER_USAGE(0x7F));
    // The fifth bit of 0x1F would fall on the indexed flag at bit 8, so IsIndexed must still be
    // false.
    in->SetInterpolationMode(0, SHADER_INTERPOLATION_MODE(0x1F));
    EXPECT_EQ(in->GetUsageIndex(0, SHADER_CHANNEL_X), 0xFFu);
    EXPECT_EQ(in->GetUsageIndex(0, SHADER_CHANNEL_Y), 0u);
    EXPECT_EQ(in->GetUsage(0, SHADER_CHANNEL_X), SHADER_USAGE(0x3F));
    EXPECT_EQ(in->GetUsage(0, SHADER_CHANNEL_Y), SHADER_USAGE_NONE);
    EXPECT_EQ(in->GetInterpolationMode(0), SHADER_INTERPOLATION_MODE(0xF));
    EXPECT_FALSE(in->IsIndexed(0));
    EXPECT_EQ(in->GetMask(0), SHADER_MASK_NONE);

    SSet<CShaderOutputDecl> out(2);
    // The 0x40 is the first bit above a 6-bit field. Dropping it leaves 12, which is COLOR, and 5.
    // The usage of w borders on the index of x, so a spill would show there.
    out->SetUsage(0, SHADER_CHANNEL_W, SHADER_USAGE(0x40 | 12), 0x40 | 5);
    EXPECT_EQ(out->GetUsage(0, SHADER_CHANNEL_W), SHADER_USAGE_COLOR);
    EXPECT_EQ(out->GetUsageIndex(0, SHADER_CHANNEL_W), 5u);
    EXPECT_EQ(out->GetUsageIndex(0, SHADER_CHANNEL_X), 0u);
    // Channels beyond w are ignored rather than written past the record.
    out->SetUsage(1, SHADER_CHANNEL(7), SHADER_USAGE_COLOR, 1);
    EXPECT_EQ(Bytes(out->GetRecords()->GetElement(1)), std::vector<uint8_t>(7, 0));
    // The getter refuses channel 7 as well and returns NONE instead of reading bits outside the
    // usage fields.
    EXPECT_EQ(out->GetUsage(1, SHADER_CHANNEL(7)), SHADER_USAGE_NONE);
}

TEST(CShaderDeclTest, IndexingAndRanges)
{
    SSet<CShaderOutputDecl> s(8);
    EXPECT_FALSE(s->HasIndexing());
    s->SetIndexed(3, true);
    EXPECT_TRUE(s->IsIndexed(3));
    s->SetIndexed(3, false);
    EXPECT_FALSE(s->IsIndexed(3));
    // HasIndexing stays true after the only flag was cleared: it records that indexing was set at
    // some time, not that a register is indexed now.
    EXPECT_TRUE(s->HasIndexing());
    s->SetIndexed(8, true);
    EXPECT_FALSE(s->IsIndexed(8));

    // The three range values are stored as given, without a check against the limit of 8 or
    // against each other. The full 32-bit range must survive.
    s->SetMaxIndexedOutputRegisterNum(0xFFFFFFFF);
    s->SetMinIndexedOutputRegisterNum(7);
    s->SetNumIndexedOutputRegisters(123);
    EXPECT_EQ(s->GetMaxIndexedOutputRegisterNum(), 0xFFFFFFFFu);
    EXPECT_EQ(s->GetMinIndexedOutputRegisterNum(), 7u);
    EXPECT_EQ(s->GetNumIndexedOutputRegisters(), 123u);
}

TEST(CShaderDeclTest, RegistersBeyondTheLimitReadAsZero)
{
    SSet<CShaderIndexedTemporaryArrayDecl> s(4);
    s->SetSize(3, 9);
    // Register 4 is the first one past the limit, so the write is dropped and the records do not
    // grow.
    s->SetSize(4, 9);
    EXPECT_EQ(s->GetSize(3), 9u);
    EXPECT_EQ(s->GetSize(4), 0u);
    EXPECT_EQ(s->GetRecords()->GetSize(), 4u);
}
