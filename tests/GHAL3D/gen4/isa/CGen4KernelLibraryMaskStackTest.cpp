// Tests of the system-routine requests and the if-stack fix-up blocks: the instructions of a
// request and their reason sets, single program flow, the nop work-around, the blocks' skip,
// requests and pops by record, where the sink places break and continue blocks, and the
// handling under allocation failure.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "KernelLibraryTestSupport.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::CTestLibrary;
using gfxtest::Instruction;
using gfxtest::LibraryFixture;
using gfxtest::Mov;

namespace
{
// One pointer type covers the six stack entry points, so a single table can drive them all. The
// bool says whether the request is made inside a function and adds 0x08000000 to its reason set.
typedef RETVAL (CGen4KernelLibrary::*EntryPoint)(unsigned int, bool);

// Appends by writing each value at the index equal to the current size. It stops at the first
// element that cannot be stored and returns false, leaving the values already appended in the
// list, so callers assert on the result.
bool SetRecords(CGen4KernelLibrary::CUnderflowRecords& records,
                std::initializer_list<unsigned long long> values)
{
    for (unsigned long long v : values)
    {
        if (!records.SetElement(records.GetSize(), v))
        {
            return false;
        }
    }
    return true;
}
} // namespace

// Decodes one request field by field. A request is two ors: the first puts the reason bits into
// r0.6, the second sets bit 29 in cr0.1. The other tests then only compare opcodes and immediates.
TEST(CGen4KernelLibraryMaskStack, RequestInstructions)
{
    LibraryFixture f(7, false);
    ASSERT_EQ(f.initialized, 1u);
    ASSERT_EQ(f.library->AddLStackUnderflow(16, true), 1u);
    ASSERT_EQ(f.Count(), 2u) << "no nop without the work-around";
    EXPECT_TRUE(f.library->NeedsSystemThread());

    // or (1) r0.6<1>:ud r0.6<0;1,0>:ud 0x0D000000:ud { NoMask }
    CGen4EUInstructionDecoder* d = f.library->Decoder();
    // The decoder belongs to the library and is pointed here at local copies of the instructions.
    // It is detached with a null instruction before the library emits again.
    const SEUInstruction reason = f.At(0);
    d->SetInstruction(&reason);
    EXPECT_EQ(d->GetOpCode(), EU_OPCODE_OR);
    EXPECT_EQ(d->GetExecutionSize(), 0u);
    EXPECT_EQ(d->GetMaskControl(), EU_MASK_CONTROL_NOMASK);
    EXPECT_EQ(d->GetDstRegisterFile(), EU_REGISTER_FILE_GRF);
    EXPECT_EQ(d->GetDstRegisterNumber(), 0u);
    // Subregister numbers count bytes: r0.6 is the seventh dword, so 6 * 4 = 24, and cr0.1 below
    // is 1 * 4 = 4.
    EXPECT_EQ(d->GetDstSubRegisterNumber(), 24u);
    EXPECT_EQ(d->GetDstRegisterType(), EU_REGISTER_TYPE_UD);
    EXPECT_EQ(d->GetDstHorizontalStride(), 1u);
    EXPECT_EQ(d->GetSrcRegisterFile(0), EU_REGISTER_FILE_GRF);
    EXPECT_EQ(d->GetSrcSubRegisterNumber(0), 24u);
    EXPECT_EQ(d->GetSrcVerticalStride(0), 0u);
    EXPECT_EQ(d->GetSrcWidth(0), 0u);
    EXPECT_EQ(d->GetSrcHorizontalStride(0), 0u);
    EXPECT_EQ(d->GetSrcRegisterFile(1), EU_REGISTER_FILE_IMM);
    // A loop-stack underflow is 0x25000000, and the function bit makes it 0x2D000000. Bit 29 is
    // left out here because it goes to the control register in the second or, which leaves
    // 0x0D000000.
    EXPECT_EQ(d->GetSrcImmediate(), 0x0D000000u) << "loop stack, underflow, in a function";
    EXPECT_EQ(d->GetThreadControl(), EU_THREAD_CONTROL_NORMAL);

    // or (1) cr0.1<1>:ud cr0.1<0;1,0>:ud 0x20000000:ud { NoMask, Switch }
    const SEUInstruction request = f.At(1);
    d->SetInstruction(&request);
    EXPECT_EQ(d->GetOpCode(), EU_OPCODE_OR);
    EXPECT_EQ(d->GetDstRegisterFile(), EU_REGISTER_FILE_ARF);
    EXPECT_EQ(d->GetDstArchitectureRegisterType(), EU_ARCHITECTURE_REGISTER_TYPE_CONTROL);
    EXPECT_EQ(d->GetDstSubRegisterNumber(), 4u);
    EXPECT_EQ(d->GetSrcArchitectureRegisterType(0), EU_ARCHITECTURE_REGISTER_TYPE_CONTROL);
    EXPECT_EQ(d->GetSrcSubRegisterNumber(0), 4u);
    EXPECT_EQ(d->GetSrcImmediate(), 0x20000000u);
    EXPECT_EQ(d->GetThreadControl(), EU_THREAD_CONTROL_SWITCH) << "the control register";
    d->SetInstruction(nullptr);

    // Under work-around byte 17 bit 0 a nop follows.
    f.wa.Set(17, 0x01);
    // The work-around is switched on after the library was set up and after it has already emitted
    // a request, and it still takes effect. The same library thus goes from two instructions per
    // request to three: 2 + 3 = 5, with the nop at index 4.
    ASSERT_EQ(f.library->AddIStackOverflow(16, false), 1u);
    ASSERT_EQ(f.Count(), 5u);
    const SEUInstruction nop = f.At(4);
    EXPECT_EQ(nop.Get(EU_FIELD_OPCODE), unsigned(EU_OPCODE_NOP));
    EXPECT_EQ(nop.Get(EU_FIELD_MASK_CONTROL_NOMASK), 0u);
    EXPECT_EQ(nop.Get(EU_FIELD_DST_REGISTER_FILE), unsigned(EU_REGISTER_FILE_ARF));
    EXPECT_EQ(nop.Get(EU_FIELD_DST_REGISTER_NUMBER), 0u);
    EXPECT_EQ(nop.DW[3], 0u);
}

// Runs every entry point on each family in the table, in and out of a function, then under single
// program flow, and last on families 8 and 9, where requests do not exist.
TEST(CGen4KernelLibraryMaskStack, ReasonSetsOfTheSixEntryPoints)
{
    struct Case
    {
        EntryPoint entry;
        uint32_t reasons;
    };
    // Bit 25 stands for the if stack and bit 26 for the loop stack, so the combined entry points
    // set both. Bit 24 tells an underflow from an overflow, and bit 29 is present in every set.
    const Case cases[] = {
        {&CGen4KernelLibrary::AddIStackOverflow, 0x22000000},
        {&CGen4KernelLibrary::AddIStackUnderflow, 0x23000000},
        {&CGen4KernelLibrary::AddLStackOverflow, 0x24000000},
        {&CGen4KernelLibrary::AddLStackUnderflow, 0x25000000},
        {&CGen4KernelLibrary::AddILStackOverflow, 0x26000000},
        {&CGen4KernelLibrary::AddILStackUnderflow, 0x27000000},
    };
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        for (const Case& c : cases)
        {
            for (bool inFunction : {false, true})
            {
                SCOPED_TRACE(testing::Message()
                             << family << " " << std::hex << c.reasons << " " << inFunction);
                // A fresh library for each combination, because the instruction count and the
                // system-thread flag carry over from one request to the next.
                LibraryFixture f(family, false);
                ASSERT_EQ(f.initialized, 1u);
                ASSERT_EQ((f.library->*c.entry)(16, inFunction), 1u);
                ASSERT_EQ(f.Count(), 2u);
                const uint32_t reasons = c.reasons | (inFunction ? 0x08000000u : 0u);
                // The two immediates are disjoint and together give the full set. For a combined
                // underflow in a function, 0x2F000000 splits into 0x0F000000 here and 0x20000000
                // in the next instruction.
                EXPECT_EQ(f.D3At(0), reasons & ~0x20000000u);
                EXPECT_EQ(f.D3At(1), 0x20000000u);

                // Single program flow: 1, nothing emitted, the flag untouched.
                LibraryFixture spf(family, false);
                ASSERT_EQ(spf.initialized, 1u);
                spf.library->SetSingleProgramFlow(true);
                EXPECT_EQ((spf.library->*c.entry)(16, inFunction), 1u);
                EXPECT_EQ(spf.Count(), 0u);
                EXPECT_FALSE(spf.library->NeedsSystemThread());
            }
        }
    }
    // Core families 8 and 9: 0, nothing emitted.
    for (unsigned int family : {8u, 9u})
    {
        // One library serves all the calls, since none of them may emit anything or set the flag.
        // The result 0 is distinct from the 1 that single program flow returns for a request it
        // leaves out.
        LibraryFixture f(family, false);
        for (const Case& c : cases)
        {
            EXPECT_EQ((f.library->*c.entry)(16, false), 0u);
        }
        EXPECT_EQ(f.library->AddSystemThreadInvocation(0x22000000, 16), 0u);
        // The record list is empty here. On family 7 an empty list gives 1, so the 0 shows that
        // the family is decided before the list is looked at.
        bool pending = true;
        EXPECT_EQ(
            f.library->HandleIStackUnderflowFromBreakContinue(pending, f.library->BreakRecords()),
            0u);
        EXPECT_EQ(f.Count(), 0u);
        EXPECT_FALSE(f.library->NeedsSystemThread());
    }
}

// A fix-up block is a skip for code that falls through, a request to refill the if stack, and then
// the pops for the record's count. The table varies the count, the if depth and the nop.
TEST(CGen4KernelLibraryMaskStack, FixUpBlocksByRecord)
{
    struct Case
    {
        unsigned int count;   // U
        unsigned int ifDepth; // of the library while the block is emitted
        bool nop;             // three-instruction requests
        std::vector<unsigned int> opcodes;
        std::vector<unsigned int> pops;
    };
    const unsigned int ADD = EU_OPCODE_ADD, OR = EU_OPCODE_OR, POP = EU_OPCODE_POP,
                       NOP = EU_OPCODE_NOP;
    // One pop takes at most 14 levels, so 20 becomes 14 + 6 and 28 becomes 14 + 14 with no empty
    // third pop. A count of 0 still gets its skip and request, but no pop.
    const Case cases[] = {
        {0, 0, false, {ADD, OR, OR}, {}},
        {0, 0, true, {ADD, OR, OR, NOP}, {}},
        {3, 0, false, {ADD, OR, OR, POP}, {3}},
        {20, 0, false, {ADD, OR, OR, POP, POP}, {14, 6}},
        {28, 0, false, {ADD, OR, OR, POP, POP}, {14, 14}},
        // At if depth 14 and more a request follows every pop as well.
        {20, 14, false, {ADD, OR, OR, POP, OR, OR, POP, OR, OR}, {14, 6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "U " << c.count << " depth " << c.ifDepth);
        LibraryFixture f(7, false);
        ASSERT_EQ(f.initialized, 1u);
        f.wa.Set(17, 0x01, c.nop);
        // The mov moves the block to index 1, so the skip is checked away from the start of the
        // stream, where an offset from itself and one from the start would look the same.
        ASSERT_EQ(f.Add(Mov()), 1u);
        f.library->SetIfDepth(c.ifDepth);
        CGen4KernelLibrary::CUnderflowRecords& records = f.library->BreakRecords();
        // A record holds the pop count in its upper 32 bits. The count is widened before the
        // shift, as shifting a 32-bit value by 32 is undefined. The lower half, 9 here, shows up
        // in none of the expected instructions.
        ASSERT_TRUE(SetRecords(records, {(static_cast<unsigned long long>(c.count) << 32) | 9}));
        bool pending = true;
        ASSERT_EQ(f.library->HandleIStackUnderflowFromBreakContinue(pending, records), 1u);
        EXPECT_FALSE(pending);
        EXPECT_EQ(records.GetSize(), 0u);
        EXPECT_TRUE(f.library->NeedsSystemThread());
        std::vector<unsigned int> opcodes = f.Opcodes();
        opcodes.erase(opcodes.begin()); // the mov
        EXPECT_EQ(opcodes, c.opcodes);
        // The immediate is added to the skip's own address, so it includes the skip itself. A
        // block of four instructions gives 64, which leads from index 1 to index 5, the first
        // instruction behind the block.
        EXPECT_EQ(f.D3At(1), c.opcodes.size() * 16) << "the skip passes the whole block";
        std::vector<unsigned int> pops;
        for (unsigned int i = 1; i < f.Count(); ++i)
        {
            if (f.OpcodeAt(i) == POP)
            {
                const SEUInstruction pop = f.At(i);
                // The pop count sits in the upper half of the immediate dword, the same place as
                // in a break or continue.
                pops.push_back(pop.DW[3] >> 16);
                EXPECT_EQ(pop.Get(EU_FIELD_THREAD_CONTROL), 2u);
                EXPECT_EQ(pop.Get(EU_FIELD_DST_REGISTER_FILE), unsigned(EU_REGISTER_FILE_ARF));
                EXPECT_EQ(pop.Get(EU_FIELD_DST_REGISTER_NUMBER), 0x50u);
                EXPECT_EQ(pop.Get(EU_FIELD_SRC0_REGISTER_FILE), unsigned(EU_REGISTER_FILE_IMM));
                EXPECT_EQ(pop.Get(EU_FIELD_MASK_CONTROL_NOMASK), 1u);
            }
        }
        EXPECT_EQ(pops, c.pops);
        // The skip: add (1) ip ip imm:d { NoMask }.
        const SEUInstruction skip = f.At(1);
        EXPECT_EQ(skip.Get(EU_FIELD_DST_REGISTER_FILE), unsigned(EU_REGISTER_FILE_ARF));
        EXPECT_EQ(skip.Get(EU_FIELD_DST_REGISTER_NUMBER), 0xA0u);
        EXPECT_EQ(skip.Get(EU_FIELD_DST_REGISTER_TYPE), unsigned(EU_REGISTER_TYPE_D));
        EXPECT_EQ(skip.Get(EU_FIELD_SRC_REGISTER_NUMBER), 0xA0u);
        EXPECT_EQ(skip.Get(EU_FIELD_SRC1_REGISTER_FILE), unsigned(EU_REGISTER_FILE_IMM));
        EXPECT_EQ(skip.Get(EU_FIELD_MASK_CONTROL_NOMASK), 1u);
    }

    // Two records: one block each, in order.
    LibraryFixture f(7, false);
    ASSERT_EQ(f.initialized, 1u);
    CGen4KernelLibrary::CUnderflowRecords& records = f.library->BreakRecords();
    // The first block takes indices 0 to 3 and the second 4 to 6. Each skip covers only its own
    // block, 64 and 48 bytes, so falling through the first leads to the skip of the second.
    ASSERT_TRUE(SetRecords(records, {2ull << 32 | 1, 0ull << 32 | 4}));
    bool pending = true;
    ASSERT_EQ(f.library->HandleIStackUnderflowFromBreakContinue(pending, records), 1u);
    EXPECT_EQ(f.Opcodes(), (std::vector<unsigned int>{ADD, OR, OR, POP, ADD, OR, OR}));
    EXPECT_EQ(f.D3At(0), 64u);
    EXPECT_EQ(f.D3At(3), 2u << 16);
    EXPECT_EQ(f.D3At(4), 48u);
}

// Blocks are emitted only when the flag is set and the list holds a record. If either is missing,
// the call returns 1 and leaves both as they were.
TEST(CGen4KernelLibraryMaskStack, NothingPendingOrNothingRecorded)
{
    LibraryFixture f(7, false);
    ASSERT_EQ(f.initialized, 1u);
    CGen4KernelLibrary::CUnderflowRecords& records = f.library->BreakRecords();
    bool pending = true;
    EXPECT_EQ(f.library->HandleIStackUnderflowFromBreakContinue(pending, records), 1u);
    EXPECT_TRUE(pending) << "an empty list leaves the flag";
    ASSERT_TRUE(SetRecords(records, {1ull << 32}));
    pending = false;
    EXPECT_EQ(f.library->HandleIStackUnderflowFromBreakContinue(pending, records), 1u);
    EXPECT_EQ(records.GetSize(), 1u) << "not pending: the records wait";
    EXPECT_EQ(f.Count(), 0u);
    EXPECT_FALSE(f.library->NeedsSystemThread());
}

TEST(CGen4KernelLibraryMaskStack, FixUpUnderAllocationFailure)
{
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            LibraryFixture f(7, false);
            ASSERT_EQ(f.initialized, 1u);
            CGen4KernelLibrary::CUnderflowRecords& records = f.library->BreakRecords();
            // A count of 20 needs two pops and gives five instructions, a count of 1 gives four.
            // The totals below, 255 + 5 + 4, and the second skip at index 260 follow from this.
            ASSERT_TRUE(SetRecords(records, {20ull << 32 | 3, 1ull << 32 | 5}));
            // Fill the stream's first segment so the block needs a new one.
            for (unsigned int n = 0; n < 255; ++n)
            {
                ASSERT_EQ(f.Add(Mov()), 1u);
            }
            bool pending = true;
            p.Arm();
            const RETVAL result =
                f.library->HandleIStackUnderflowFromBreakContinue(pending, records);
            const bool failed = p.Disarm();
            EXPECT_EQ(result, failed ? 8u : 1u);
            // The flag and the list are cleared on failure too, so calling again would find
            // nothing to emit and return 1. The status 8 is the one sign that blocks are missing.
            EXPECT_FALSE(pending) << "consumed in every case";
            EXPECT_EQ(records.GetSize(), 0u);
            if (!failed)
            {
                EXPECT_EQ(f.Count(), 255u + 5 + 4);
                EXPECT_EQ(f.D3At(255), 5u * 16);
                EXPECT_EQ(f.D3At(260), 4u * 16);
            }
            else if (f.Count() > 255)
            {
                // A block whose emission failed keeps a skip of 0; one that completed before
                // the failure keeps its own.
                const uint32_t skip = f.D3At(255);
                // The skip is emitted first, before the length of its block is known, and gets its
                // distance once the block is complete. The guard on the count above is needed
                // because a failure can come before anything was emitted, when index 255 does not
                // exist.
                EXPECT_TRUE(skip == 0 || skip == 5u * 16) << skip;
            }
        });
    EXPECT_GE(failures, 4u) << "encoders and a stream segment";
}

// The break block goes in front of the first instruction after the while, the continue block
// in front of the while itself; the loop-stack refill due after a while at loop depth 8 is
// not pulled in front of that while by the continue block's instructions.
TEST(CGen4KernelLibraryMaskStack, ContinueBlockInFrontOfTheWhileAndRefillAfterIt)
{
    // These instructions go through the library's sink, which counts depths and inserts blocks.
    // Positions are therefore taken from the count as the test goes along and not worked out from
    // the loop bounds.
    LibraryFixture f(7, true);
    ASSERT_EQ(f.initialized, 1u);
    for (unsigned int n = 0; n < 10; ++n)
    {
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_IF)), 1u);
    }
    for (unsigned int n = 0; n < 8; ++n)
    {
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_DO, 1)), 1u);
    }
    for (unsigned int n = 0; n < 8; ++n)
    {
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_IF)), 1u);
    }
    const unsigned int cont = f.Count();
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_CONT, 3)), 1u);
    const unsigned int brk = f.Count();
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_BREAK, 4)), 1u);
    for (unsigned int n = 0; n < 8; ++n)
    {
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_ENDIF)), 1u);
    }
    const unsigned int beforeWhile = f.Count();
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_WHILE, 1)), 1u);
    // The continue block (skip, refill, pop 4), then the while; no loop refill before it.
    EXPECT_EQ(f.OpcodeAt(beforeWhile), unsigned(EU_OPCODE_ADD));
    // The two halves of the request are combined, so the check holds whichever or comes first:
    // 0x03000000 and 0x20000000 give an if-stack underflow.
    EXPECT_EQ(f.D3At(beforeWhile + 1) | f.D3At(beforeWhile + 2), 0x23000000u);
    EXPECT_EQ(f.D3At(beforeWhile + 3), 4u << 16);
    EXPECT_EQ(f.OpcodeAt(beforeWhile + 4), unsigned(EU_OPCODE_WHILE));
    EXPECT_EQ(f.Count(), beforeWhile + 5);
    // Bit 31 is the fix-up flag, 4 the pop count and 3 the label. The flag makes label resolution
    // aim one instruction past the label, so a label on a block's skip leads to the request behind
    // it. The 4 levels popped here and the 4 popped in the block add up to the eight ifs opened
    // inside the innermost loop.
    EXPECT_EQ(f.D3At(cont), 0x80040003u);
    EXPECT_EQ(f.D3At(brk), 0x80040004u);
    EXPECT_FALSE(f.library->ContinueFixUpPending());
    EXPECT_TRUE(f.library->BreakFixUpPending());
    EXPECT_TRUE(f.library->LoopUnderflowPending());

    // The next instruction: the break block, then the loop refill, then the instruction.
    const unsigned int next = f.Count();
    ASSERT_EQ(f.Add(Mov()), 1u);
    EXPECT_EQ(f.Opcodes().size(), next + 7u);
    EXPECT_EQ(f.OpcodeAt(next), unsigned(EU_OPCODE_ADD));
    // The skip covers the four instructions of the break block and ends at the loop refill. Both
    // the code falling through and a jump into the block thus run the refill before the mov.
    EXPECT_EQ(f.D3At(next), 4u * 16);
    EXPECT_EQ(f.D3At(next + 4) | f.D3At(next + 5), 0x25000000u) << "loop stack, underflow";
    EXPECT_EQ(f.OpcodeAt(next + 6), unsigned(EU_OPCODE_MOV));
    EXPECT_FALSE(f.library->BreakFixUpPending());
    EXPECT_FALSE(f.library->LoopUnderflowPending());
}

// A request that needs the nop is made behind 255 instructions, and each of its allocations fails
// in turn. Unlike under single program flow, the system-thread flag is set even if the request
// could not be completed.
TEST(CGen4KernelLibraryMaskStack, RequestUnderAllocationFailure)
{
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            LibraryFixture f(7, false);
            f.wa.Set(17, 0x01);
            ASSERT_EQ(f.initialized, 1u);
            for (unsigned int n = 0; n < 255; ++n)
            {
                ASSERT_EQ(f.Add(Mov()), 1u); // the nop needs a new segment
            }
            p.Arm();
            const RETVAL result = f.library->AddILStackOverflow(16, false);
            const bool failed = p.Disarm();
            EXPECT_EQ(result, failed ? 8u : 1u);
            EXPECT_TRUE(f.library->NeedsSystemThread());
            // The instructions emitted are a prefix of the request.
            EXPECT_LE(f.Count(), 258u);
            // The full request is two ors and the nop, 255 + 3 = 258. Reaching that count must go
            // together with success, so a request cut short is never reported as complete.
            EXPECT_EQ(f.Count() == 258u, !failed);
        });
    EXPECT_GE(failures, 2u) << "the encoder and a segment";
}
