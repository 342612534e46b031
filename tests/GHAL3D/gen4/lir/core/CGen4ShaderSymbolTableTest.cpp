// Tests of the shader symbol tables: the register name spaces and Reset, the constant slots,
// the scratch layout, the function IP registers, the bounded maps of the channel-parallel and
// channel-serial tables with the per-pass payload rules, and creation under allocation
// failure.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;

namespace
{
// The tables are made by the stage tables; these stand in for them.
class CParallelTable : public CGen4ChannelParallelShaderSymbolTable
{
public:
    // Takes the five arguments of the channel-parallel constructor unchanged and adds the number
    // of scratch sources, which has to be set by a call of its own.
    CParallelTable(unsigned int regSize, unsigned int temporaries, unsigned int inputs,
                   unsigned int outputs, unsigned int arrays, unsigned int scratchSources)
        : CGen4ChannelParallelShaderSymbolTable(regSize, temporaries, inputs, outputs, arrays)
    {
        // Set in the constructor, so the count is already in place when Table hands the object to
        // CompleteCreate.
        SetNumCPScratchSources(scratchSources);
    }
};

// Owns one symbol table for the length of a test. It joins the two steps of creation, the new
// expression and CompleteCreate, and keeps the result so that a test can check failures as well as
// successes.
template <class T> struct Table
{
    T* table = nullptr;
    // 1 means the creation succeeded, and the failure walks below expect 8 when an allocation
    // failed.
    RETVAL result = 0;
    // CompleteCreate takes over the new object and sets the table pointer. After a failure that
    // pointer is null, so test the result before using the arrow operator.
    explicit Table(T* made) { result = CompleteCreate(made, table); }
    ~Table() { CGen4ShaderSymbolTable::Delete(table); }
    // Copying is forbidden because both copies would pass the same pointer to Delete.
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    T* operator->() const { return table; }
};
} // namespace

TEST(CGen4ShaderSymbolTable, RegisterNameSpaces)
{
    // The arguments are the register size and the numbers of temporaries, inputs, outputs and
    // indexed temporary arrays, in that order.
    Table<CGen4ShaderSymbolTable> t(new CGen4ShaderSymbolTable(1, 0, 0, 0, 0));
    ASSERT_EQ(t.result, 1u);
    for (unsigned int r = 0; r < 5; ++r)
    {
        // Payload registers are numbered from 0 and must all be taken first, since the virtual
        // registers and values start where they end.
        EXPECT_EQ(t->AllocatePayloadGRFRegister(), r);
    }
    EXPECT_EQ(t->GetNumPayloadGRFRegisters(), 5u);
    // A machine register is one below the payload count: with five allocated, 4 is the last and 5
    // is already virtual.
    EXPECT_TRUE(t->IsMachineRegister(4));
    EXPECT_FALSE(t->IsMachineRegister(5));

    // Virtual registers and values both start above the payload, independently.
    EXPECT_EQ(t->AllocateVirtualRegister(), 5u);
    EXPECT_EQ(t->AllocateVirtualRegister(), 6u);
    EXPECT_EQ(t->AllocateValue(), 5u);
    // The number counts from 0 and so includes the payload: 5 payload registers plus 2 virtual
    // ones give 7, and the one value gives 6.
    EXPECT_EQ(t->GetNumVirtualRegisters(), 7u);
    EXPECT_EQ(t->GetNumValues(), 6u);
    // Live ranges have a counter of their own that starts at 0, not above the payload.
    EXPECT_EQ(t->AllocateLiveRange(), 0u);
    EXPECT_EQ(t->AllocateLiveRange(), 1u);
    EXPECT_EQ(t->GetNumLiveRanges(), 2u);

    // Reset rewinds the values and live ranges to their starting numbers, 5 and 0, so numbers
    // handed out earlier come back. Payload and virtual registers keep their counts.
    t->Reset();
    EXPECT_EQ(t->AllocateValue(), 5u);
    EXPECT_EQ(t->AllocateLiveRange(), 0u);
    EXPECT_EQ(t->GetNumVirtualRegisters(), 7u) << "virtual registers stay";
    EXPECT_EQ(t->GetNumPayloadGRFRegisters(), 5u);
}

TEST(CGen4ShaderSymbolTable, ConstantSlotsMatchNoRegisterUntilSet)
{
    Table<CGen4ShaderSymbolTable> t(new CGen4ShaderSymbolTable(1, 0, 0, 0, 0));
    // Register 0 (the thread payload) and every other number are not constants yet.
    for (unsigned int r : {0u, 1u, 31u, 1000u, 0xFFFFFFFEu, 0xFFFFFFFFu})
    {
        // The question is about a register number, not a slot number. Unset slots must not match,
        // not even for 0 or for the largest numbers.
        EXPECT_FALSE(t->IsConstantRegister(r)) << r;
    }
    // Slot 3 now holds register 7, and slot 31, the last one, holds register 0. From here on
    // register 0 does count as a constant.
    t->SetConstantRegister(3, 7);
    t->SetConstantRegister(31, 0);
    EXPECT_EQ(t->ConstantRegister(3), 7u);
    EXPECT_TRUE(t->IsConstantRegister(7));
    EXPECT_TRUE(t->IsConstantRegister(0));
    EXPECT_FALSE(t->IsConstantRegister(8));
    // Out of range: reads 0, writes change nothing.
    EXPECT_EQ(t->ConstantRegister(32), 0u);
    // Slot 40 is past the end, so register 9 is stored nowhere. A read past the end gives 0, which
    // looks the same as slot 31 holding register 0.
    t->SetConstantRegister(40, 9);
    EXPECT_FALSE(t->IsConstantRegister(9));
    // Setting a slot back to the empty value empties it.
    t->SetConstantRegister(3, CGen4ShaderSymbolTable::kNoConstantRegister);
    EXPECT_FALSE(t->IsConstantRegister(7));
    // Empty slots hold this very value, so a plain comparison with the slots would find it. It has
    // to be ruled out separately.
    EXPECT_FALSE(t->IsConstantRegister(CGen4ShaderSymbolTable::kNoConstantRegister));
}

TEST(CGen4ShaderSymbolTable, ScratchLayout)
{
    Table<CGen4ShaderSymbolTable> t(new CGen4ShaderSymbolTable(1, 0, 0, 0, 2));
    ASSERT_EQ(t.result, 1u);
    t->SetIndexedTemporaryArraySize(0, 4);
    t->SetIndexedTemporaryArraySize(1, 6);
    t->SetIndexedTemporaryArraySize(2, 99); // beyond the two arrays: ignored
    EXPECT_EQ(t->GetIndexedTemporaryArraySize(1), 6u);
    EXPECT_EQ(t->GetIndexedTemporaryArraySize(2), 0u);

    // The scratch areas follow one another without gaps: inputs 0 and 1, outputs 2 to 4, the
    // buffered vertex 5, the arrays 6 to 9 and 10 to 15, virtual registers from 16. The test
    // allocates in that order, since each area starts where the one before it ends.
    EXPECT_EQ(t->AllocateIndexedInputScratchRegister(), 0u);
    EXPECT_EQ(t->AllocateIndexedInputScratchRegister(), 1u);
    EXPECT_EQ(t->GetOutputScratchBase(), 2u);
    EXPECT_EQ(t->AllocateIndexedOutputScratchRegister(), 2u);
    EXPECT_EQ(t->AllocateIndexedOutputScratchRegister(), 3u);
    EXPECT_EQ(t->AllocateIndexedOutputScratchRegister(), 4u);
    // Two input and three output registers lie below, so the base is 2 + 3 = 5.
    EXPECT_EQ(t->GetBufferedVerticesScratchBase(), 5u);
    EXPECT_EQ(t->AllocateBufferedVerticesScratchRegister(), 5u);
    // Reserves a whole array at once and returns its first register. The next array therefore
    // starts at 6 + 4 = 10.
    EXPECT_EQ(t->AllocateIndexedTemporaryScratchRegisters(4), 6u);
    EXPECT_EQ(t->AllocateIndexedTemporaryScratchRegisters(6), 10u);
    EXPECT_EQ(t->AllocateVirtualScratchRegister(), 16u);
    EXPECT_EQ(t->AllocateVirtualScratchRegister(), 17u);
    // The number covers all the scratch areas, not just the two virtual registers: the last one
    // handed out was 17.
    EXPECT_EQ(t->GetNumVirtualScratchRegisters(), 18u);

    EXPECT_EQ(t->GetInputScratchBase(), 0u);
    // The base of an array is the start of the array area plus the sizes of the arrays before it:
    // 6 for array 0, 6 + 4 = 10 for array 1, and 6 + 4 + 6 = 16 for index 2, the end of the area.
    EXPECT_EQ(t->GetTemporaryScratchBase(0), 6u);
    EXPECT_EQ(t->GetTemporaryScratchBase(1), 10u);
    EXPECT_EQ(t->GetTemporaryScratchBase(2), 16u);
    EXPECT_EQ(t->GetTemporaryScratchBase(3), 16u) << "arrays beyond the count add nothing";
    EXPECT_EQ(t->GetTemporaryScratchBase(4095), 16u);
    // An index this large is not summed at all and gives the start of the array area, 6, where
    // 4095 still gave its end, 16.
    EXPECT_EQ(t->GetTemporaryScratchBase(5000), 6u);
}

TEST(CGen4ShaderSymbolTable, FunctionIPRegisters)
{
    // The code is register * 8 plus the sub-register modulo 8. Sub-register 9 wraps to 1, so the
    // result is 12 * 8 + 1 = 97 and register 12 stays intact.
    EXPECT_EQ(CGen4ShaderSymbolTable::EncodeIPRegister(12, 9), 97u);
    unsigned int reg = 0, sub = 0;
    // Decoding splits 97 into 97 / 8 = 12 and the remainder 1. The register comes back both as the
    // return value and through the first reference.
    EXPECT_EQ(CGen4ShaderSymbolTable::DecodeIPRegister(97, reg, sub), 12u);
    EXPECT_EQ(reg, 12u);
    EXPECT_EQ(sub, 1u);

    Table<CGen4ShaderSymbolTable> t(new CGen4ShaderSymbolTable(1, 0, 0, 0, 0));
    ASSERT_EQ(t->SetFunctionIPRegister(3, 10, 2), 1u);
    // A second entry for the same function is accepted and hides the first one.
    ASSERT_EQ(t->SetFunctionIPRegister(3, 11, 0), 1u);
    ASSERT_EQ(t->SetFunctionIPRegister(56, 30, 5), 1u); // the same bucket as 3
    // The entry of function 56 is the newest in the shared bucket, yet 3 must still give 11 and
    // not 30, so the lookup has to compare the function numbers.
    EXPECT_EQ(t->GetFunctionIPRegister(3, reg, sub), 1u);
    EXPECT_EQ(reg, 11u) << "the newest entry wins";
    EXPECT_EQ(sub, 0u);
    EXPECT_EQ(t->GetFunctionIPRegister(56, reg, sub), 1u);
    EXPECT_EQ(reg, 30u);
    EXPECT_EQ(sub, 5u);
    // Start values other than 0 show that a lookup that finds nothing writes zeros. It still
    // returns 1, so the result alone does not tell a caller whether an entry exists.
    reg = sub = 77;
    EXPECT_EQ(t->GetFunctionIPRegister(4, reg, sub), 1u);
    EXPECT_EQ(reg, 0u);
    EXPECT_EQ(sub, 0u);

    // Four different values, so that a setter that wrote a neighbour's field would be noticed.
    t->SetIPStackSize(3);
    t->SetIPStackLocation(20);
    t->SetIPHeapSize(2);
    t->SetIPHeapLocation(40);
    EXPECT_EQ(t->GetIPStackSize(), 3u);
    EXPECT_EQ(t->GetIPStackLocation(), 20u);
    EXPECT_EQ(t->GetIPHeapSize(), 2u);
    EXPECT_EQ(t->GetIPHeapLocation(), 40u);
}

TEST(CGen4ShaderSymbolTable, ChannelParallelMaps)
{
    // Register size 3, four temporaries, two inputs, one output, no arrays and three scratch
    // sources. The size of 3 is kept as 2.
    Table<CParallelTable> t(new CParallelTable(3, 4, 2, 1, 0, 3));
    ASSERT_EQ(t.result, 1u);
    EXPECT_EQ(t->GetRegSize(), 2u);
    EXPECT_EQ(t->GetNumCPScratchSources(), 3u);

    // Each map is written at its last valid index and just past it. The second write must be
    // dropped and read back as 0, which is also what an entry never written gives.
    t->SetTemporary(3, 50);
    t->SetTemporary(4, 51);
    EXPECT_EQ(t->Temporary(3), 50u);
    EXPECT_EQ(t->Temporary(4), 0u);
    t->SetInput(1, 52);
    t->SetInput(2, 53);
    EXPECT_EQ(t->Input(1), 52u);
    EXPECT_EQ(t->Input(2), 0u);
    t->SetOutput(0, 54);
    t->SetOutput(1, 55);
    EXPECT_EQ(t->Output(0), 54u);
    EXPECT_EQ(t->Output(1), 0u);

    t->SetS(2, 7, 60);
    t->SetS(3, 0, 61);
    // Each index has its own limit: the first is valid on its own, but 8 is past the last
    // component, 7.
    t->SetS(0, 8, 62);
    EXPECT_EQ(t->S(2, 7), 60u);
    EXPECT_EQ(t->S(3, 0), 0u);
    EXPECT_EQ(t->S(0, 8), 0u);
    EXPECT_EQ(t->S(0, 0), 0u);
    // Unlike the sources above, which end at the scratch source count of 3, this map takes first
    // indices 0 to 3.
    t->SetD(3, 7, 63);
    t->SetD(4, 0, 64);
    EXPECT_EQ(t->D(3, 7), 63u);
    EXPECT_EQ(t->D(4, 0), 0u);
    EXPECT_EQ(t->D(0, 8), 0u);
    t->SetF(1, 65);
    t->SetF(2, 66);
    EXPECT_EQ(t->F(1), 65u);
    EXPECT_EQ(t->F(2), 0u);
    t->SetT(0, 7, 67);
    t->SetT(1, 0, 68);
    EXPECT_EQ(t->T(0, 7), 67u);
    EXPECT_EQ(t->T(1, 0), 0u);
    EXPECT_EQ(t->T(0, 8), 0u);
    t->SetI(31, 69);
    t->SetI(32, 70);
    EXPECT_EQ(t->I(31), 69u);
    EXPECT_EQ(t->I(32), 0u);
    t->SetPredicate(0, 71);
    t->SetPredicate(1, 72);
    EXPECT_EQ(t->Predicate(0), 71u);
    EXPECT_EQ(t->Predicate(1), 0u);
    t->SetPrimitiveId(73);
    EXPECT_EQ(t->PrimitiveId(), 73u);
}

TEST(CGen4ShaderSymbolTable, ChannelSerialMapsAndPayloadPasses)
{
    Table<CGen4ChannelSerialShaderSymbolTable> t(
        new CGen4ChannelSerialShaderSymbolTable(3, 5, 2, 1, 1, 0));
    ASSERT_EQ(t.result, 1u);
    EXPECT_EQ(t->GetNumPasses(), 2u);
    EXPECT_EQ(t->GetRegSize(), 2u);

    // Element ((t * 4 + c) * 2 + h) * 2 + k of the map; each index bounded.
    t->SetTemporary(1, 3, 1, 1, 80);
    // With 2 temporaries the map has 32 elements. (1, 3, 1, 0) is element ((1 * 4 + 3) * 2 + 1) *
    // 2 + 0 = 30, and the same with a last index of 1 is element 31, the final one.
    t->SetTemporary(1, 3, 1, 0, 81);
    t->SetTemporary(0, 0, 0, 0, 82);
    EXPECT_EQ(t->Temporary(1, 3, 1, 1), 80u);
    EXPECT_EQ(t->Temporary(1, 3, 1, 0), 81u);
    EXPECT_EQ(t->Temporary(0, 0, 0, 0), 82u);
    EXPECT_EQ(t->Temporary(0, 0, 0, 1), 0u);
    // Only this one would run past the end, at element 32. The next three would land on elements
    // 16, 4 and 2, which belong to other valid index sets, so checking the final element number
    // would not be enough.
    t->SetTemporary(2, 0, 0, 0, 83);
    t->SetTemporary(0, 4, 0, 0, 84);
    t->SetTemporary(0, 0, 2, 0, 85);
    t->SetTemporary(0, 0, 0, 2, 86);
    EXPECT_EQ(t->Temporary(2, 0, 0, 0), 0u);
    EXPECT_EQ(t->Temporary(0, 4, 0, 0), 0u);
    EXPECT_EQ(t->Temporary(0, 0, 2, 0), 0u);
    EXPECT_EQ(t->Temporary(0, 0, 0, 2), 0u);
    EXPECT_EQ(t->Temporary(0, 0, 0, 0), 82u) << "no write outside landed on element 0";
    t->SetInput(0, 2, 1, 1, 87);
    EXPECT_EQ(t->Input(0, 2, 1, 1), 87u);
    EXPECT_EQ(t->Input(1, 0, 0, 0), 0u);
    t->SetOutput(0, 1, 0, 1, 88);
    EXPECT_EQ(t->Output(0, 1, 0, 1), 88u);
    EXPECT_EQ(t->Output(1, 0, 0, 0), 0u);

    // The first index of this map ends at 8, whatever the number of temporaries, inputs or
    // outputs.
    t->SetS(8, 3, 1, 1, 90);
    t->SetS(9, 0, 0, 0, 91);
    EXPECT_EQ(t->S(8, 3, 1, 1), 90u);
    EXPECT_EQ(t->S(9, 0, 0, 0), 0u);
    t->SetD(1, 3, 1, 1, 92);
    EXPECT_EQ(t->D(1, 3, 1, 1), 92u);
    EXPECT_EQ(t->D(2, 0, 0, 0), 0u);
    t->SetF(1, 1, 93);
    EXPECT_EQ(t->F(1, 1), 93u);
    EXPECT_EQ(t->F(2, 0), 0u);
    t->SetT(0, 1, 1, 94);
    t->SetT(1, 0, 0, 95);
    EXPECT_EQ(t->T(0, 1, 1), 94u);
    EXPECT_EQ(t->T(1, 0, 0), 0u);
    EXPECT_EQ(t->T(0, 2, 0), 0u);
    t->SetPredicate(0, 3, 1, 96);
    t->SetPredicate(1, 0, 0, 97);
    EXPECT_EQ(t->Predicate(0, 3, 1), 96u);
    EXPECT_EQ(t->Predicate(1, 0, 0), 0u);
    t->SetInputLookupTable(1, 1, 1, 98);
    t->SetInputLookupTable(2, 0, 0, 99);
    EXPECT_EQ(t->InputLookupTable(1, 1, 1), 98u);
    EXPECT_EQ(t->InputLookupTable(2, 0, 0), 0u);
    t->SetI(31, 100);
    EXPECT_EQ(t->I(31), 100u);
    EXPECT_EQ(t->I(32), 0u);

    // Payload registers per pass.
    t->SetPayloadR0(0, 1);
    // Both payload maps have room for two passes, 0 and 1.
    t->SetPayloadR0(1, 2);
    t->SetPayloadR0(2, 3); // ignored
    t->SetPayloadR1(0, 4);
    t->SetPayloadR1(1, 5);
    t->SetPayloadR1(2, 6); // ignored
    EXPECT_EQ(t->PayloadR0(), 1u);
    EXPECT_EQ(t->PayloadR0(0), 1u);
    EXPECT_EQ(t->PayloadR0(1), 2u);
    EXPECT_EQ(t->PayloadR0(2), 0u);
    EXPECT_EQ(t->PayloadR1(0), 4u);
    EXPECT_EQ(t->PayloadR1(1), 5u);
    EXPECT_EQ(t->PayloadR1(2), 0u);
    // In the ordinary form a pass number is passed through unchanged.
    EXPECT_EQ(t->GetPassForPayload(1), 1u);

    // The Gen6 form: one pass; every PayloadR0 is the base one, PayloadR1 follows the current
    // decomposer pass.
    t->SetGen6SIMD32WithControlFlow();
    EXPECT_EQ(t->GetNumPasses(), 1u);
    // Before the switch, pass 1 gave 2 and pass 2 gave 0. Now both give the register of pass 0,
    // and the stored values themselves are not changed.
    EXPECT_EQ(t->PayloadR0(1), 1u);
    EXPECT_EQ(t->PayloadR0(2), 1u);
    t->SetGen6CurrentDecomposerPass(1);
    EXPECT_EQ(t->GetGen6CurrentDecomposerPass(), 1u);
    // The argument is ignored in favour of the current decomposer pass, so asking for pass 0 reads
    // the PayloadR1 stored for pass 1, which is 5.
    EXPECT_EQ(t->GetPassForPayload(0), 1u);
    EXPECT_EQ(t->PayloadR1(0), 5u);
    t->SetGen6CurrentDecomposerPass(2);
    // Pass 2 has no stored register, so the read gives 0 rather than the last valid one.
    EXPECT_EQ(t->PayloadR1(0), 0u);
}

TEST(CGen4ShaderSymbolTable, EmptyCountsAllocateNothing)
{
    Table<CGen4ChannelSerialShaderSymbolTable> serial(
        new CGen4ChannelSerialShaderSymbolTable(1, 1, 0, 0, 0, 0));
    ASSERT_EQ(serial.result, 1u);
    EXPECT_EQ(serial->Temporary(0, 0, 0, 0), 0u);
    // With a count of 0 even index 0 is out of range: the write is dropped and creation still
    // succeeds.
    serial->SetTemporary(0, 0, 0, 0, 1);
    EXPECT_EQ(serial->Temporary(0, 0, 0, 0), 0u);
    Table<CParallelTable> parallel(new CParallelTable(1, 0, 0, 0, 0, 0));
    ASSERT_EQ(parallel.result, 1u);
    // Here the scratch source count is 0, so this map has no valid first index either.
    parallel->SetS(0, 0, 1);
    EXPECT_EQ(parallel->S(0, 0), 0u);
    EXPECT_EQ(parallel->GetIndexedTemporaryArraySize(0), 0u);
}

// A table made while one allocation failed: an entry is added and found, or, when the
// failure took the buckets of the function IP register table, refused with 8.
void ExpectEntryOrNoBuckets(CGen4ShaderSymbolTable& table, bool failed)
{
    const RETVAL result = table.SetFunctionIPRegister(1, 2, 3);
    unsigned int reg = 0, sub = 0;
    // The lookup is made after a refusal too, because it has to work on a table that has no
    // buckets.
    table.GetFunctionIPRegister(1, reg, sub);
    if (result == 1)
    {
        EXPECT_EQ(reg, 2u);
        EXPECT_EQ(sub, 3u);
    }
    else
    {
        // A refusal is accepted only when an allocation really was made to fail.
        EXPECT_TRUE(failed);
        EXPECT_EQ(result, 8u);
        EXPECT_EQ(reg, 0u);
    }
}

TEST(CGen4ShaderSymbolTable, CreationUnderAllocationFailure)
{
    // The function IP register table's buckets come with the object and an array's bookkeeping
    // queue may be missing without harm, so a creation can succeed although an allocation
    // failed. Every other failure fails the creation with 8.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            // Armed before the new expression, so the failure can hit the object itself as well as
            // what CompleteCreate allocates.
            p.Arm();
            Table<CParallelTable> parallel(new CParallelTable(1, 4, 2, 1, 3, 5));
            // Disarmed before the checks, so that the entry added below cannot run into the
            // failure.
            const bool fired = p.Disarm();
            if (parallel.result != 1)
            {
                EXPECT_TRUE(fired);
                EXPECT_EQ(parallel.result, 8u);
                EXPECT_EQ(parallel.table, nullptr);
                return;
            }
            // Reached with fired true as well, when the creation got by without the failed
            // allocation.
            ExpectEntryOrNoBuckets(*parallel.table, fired);
        });
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            Table<CGen4ChannelSerialShaderSymbolTable> serial(
                new CGen4ChannelSerialShaderSymbolTable(2, 2, 4, 2, 1, 3));
            const bool fired = p.Disarm();
            if (serial.result != 1)
            {
                EXPECT_TRUE(fired);
                EXPECT_EQ(serial.result, 8u);
                EXPECT_EQ(serial.table, nullptr);
                return;
            }
            ExpectEntryOrNoBuckets(*serial.table, fired);
        });
    // This walk arms only the second insertion, so the table and its first entry are known to be
    // good.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Table<CGen4ShaderSymbolTable> t(new CGen4ShaderSymbolTable(1, 0, 0, 0, 0));
            ASSERT_EQ(t.result, 1u);
            ASSERT_EQ(t->SetFunctionIPRegister(1, 10, 0), 1u);
            p.Arm();
            // The same function again: the new entry needs an allocation, and when that fails the
            // older one must be left as it was.
            const RETVAL result = t->SetFunctionIPRegister(1, 11, 0);
            unsigned int reg = 0, sub = 0;
            t->GetFunctionIPRegister(1, reg, sub);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(reg, 10u) << "the older entry is still found";
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(reg, 11u);
            }
        });
}
