// Tests of the structured flow control of the instruction sink: jump fields of if, iff, else
// and endif with and without labels, loops with breaks and conts, mask-stack overflow and
// underflow requests at the hardware depths, if-stack underflow records, conts resolved at a
// mask-control-2 instruction, malformed streams (closing instructions with nothing open, which
// must not hang the sink) and the failure of record and stack storage.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "KernelLibraryTestSupport.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::Instruction;
using gfxtest::LibraryFixture;
using gfxtest::Mov;

namespace
{
// Opcodes of the two instructions of a system-routine request.
const std::vector<unsigned int> kRequest = {EU_OPCODE_OR, EU_OPCODE_OR};

std::vector<unsigned int> Concat(std::initializer_list<std::vector<unsigned int>> parts)
{
    std::vector<unsigned int> out;
    for (const std::vector<unsigned int>& p : parts)
    {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

std::vector<unsigned int> Repeat(unsigned int opcode, unsigned int n)
{
    return std::vector<unsigned int>(n, opcode);
}

// The reason set a request at index i carries (its r0.6 immediate plus its cr0.1 one).
uint32_t RequestAt(const LibraryFixture& f, unsigned int i)
{
    return f.D3At(i) | f.D3At(i + 1);
}

SEUInstruction NoCMask(SEUInstruction i)
{
    i.Set(EU_FIELD_MASK_CONTROL_NOCMASK, 1);
    return i;
}
} // namespace

TEST(CGen4KernelLibraryFlowControl, IfElseEndifWithLabels)
{
    LibraryFixture f(7, true);
    ASSERT_EQ(f.initialized, 1u);
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_IF)), 1u);
    EXPECT_EQ(f.D3At(0), 0x8000u);
    ASSERT_EQ(f.Add(Mov()), 1u);
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_ELSE)), 1u);
    EXPECT_EQ(f.library->LabelOffset(0x8000), 32u) << "where the else goes";
    EXPECT_EQ(f.D3At(0), 0x18000u);
    EXPECT_EQ(f.D3At(2), 0x8001u);
    ASSERT_EQ(f.Add(Mov()), 1u);
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_ENDIF)), 1u);
    EXPECT_EQ(f.D3At(2), 0x18001u);
    EXPECT_EQ(f.library->LabelOffset(0x8001), 80u) << "after the endif";
    EXPECT_EQ(f.D3At(4), 0x10000u);
    EXPECT_EQ(f.library->IfDepth(), 0u);
    EXPECT_TRUE(f.library->IfStack().IsEmpty());
    EXPECT_EQ(f.library->NextLabelId(), 0x8002u);

    // An iff's label lies after its endif too, with pop count 0.
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_IFF)), 1u);
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_ENDIF)), 1u);
    EXPECT_EQ(f.D3At(5), 0x8002u);
    EXPECT_EQ(f.library->LabelOffset(0x8002), 7u * 16);
    EXPECT_FALSE(f.library->NeedsSystemThread());
}

TEST(CGen4KernelLibraryFlowControl, IfElseEndifWithoutLabels)
{
    struct Case
    {
        std::vector<unsigned int> opcodes; // from index 0
        std::vector<std::pair<unsigned int, uint32_t>> unit1;
    };
    const Case cases[] = {
        {{EU_OPCODE_IF, EU_OPCODE_MOV, EU_OPCODE_ELSE, EU_OPCODE_MOV, EU_OPCODE_MOV,
          EU_OPCODE_ENDIF},
         {{0, 0x10002}, {2, 0x10004}, {5, 0x10000}}},
        {{EU_OPCODE_IF, EU_OPCODE_MOV, EU_OPCODE_MOV, EU_OPCODE_ENDIF}, {{0, 3}, {3, 0x10000}}},
        {{EU_OPCODE_IFF, EU_OPCODE_MOV, EU_OPCODE_MOV, EU_OPCODE_ENDIF}, {{0, 4}}},
        // Nested: the inner block closes first.
        {{EU_OPCODE_IF, EU_OPCODE_IF, EU_OPCODE_ENDIF, EU_OPCODE_ELSE, EU_OPCODE_ENDIF},
         {{1, 1}, {0, 0x10003}, {3, 0x10002}}},
    };
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        const uint32_t unit = family == 7 ? 2 : 1;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message()
                         << "family " << family << " first " << c.opcodes.size());
            LibraryFixture f(family, false);
            ASSERT_EQ(f.initialized, 1u);
            for (unsigned int opcode : c.opcodes)
            {
                ASSERT_EQ(f.Add(opcode == EU_OPCODE_MOV ? Mov() : Instruction(opcode)), 1u);
            }
            for (const auto& expected : c.unit1)
            {
                const uint32_t jump = expected.second & 0xFFFF;
                EXPECT_EQ(f.D3At(expected.first), (expected.second & ~0xFFFFu) | jump * unit)
                    << "index " << expected.first;
            }
            EXPECT_EQ(f.library->IfDepth(), 0u);
            EXPECT_EQ(f.library->GetLabelCount(), 0u);
        }
    }
}

TEST(CGen4KernelLibraryFlowControl, FifteenthNestedIfSpillsAndItsEndifRefills)
{
    for (bool nop : {false, true})
    {
        SCOPED_TRACE(nop);
        LibraryFixture f(7, false);
        f.wa.Set(17, 0x01, nop);
        ASSERT_EQ(f.initialized, 1u);
        for (unsigned int n = 0; n < 15; ++n)
        {
            ASSERT_EQ(f.Add(Instruction(EU_OPCODE_IF)), 1u) << n;
        }
        const std::vector<unsigned int> request =
            nop ? Concat({kRequest, {EU_OPCODE_NOP}}) : kRequest;
        const unsigned int r = static_cast<unsigned int>(request.size());
        EXPECT_EQ(f.Opcodes(), Concat({Repeat(EU_OPCODE_IF, 14), request, {EU_OPCODE_IF}}));
        EXPECT_EQ(RequestAt(f, 14), 0x22000000u) << "if stack, overflow, request";
        EXPECT_TRUE(f.library->NeedsSystemThread());

        // The innermost endif brings the depth back to 14: a refill follows it.
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_ENDIF)), 1u);
        EXPECT_EQ(
            f.Opcodes(),
            Concat(
                {Repeat(EU_OPCODE_IF, 14), request, {EU_OPCODE_IF}, {EU_OPCODE_ENDIF}, request}));
        EXPECT_EQ(RequestAt(f, 16 + r), 0x23000000u);
        EXPECT_EQ(f.D3At(14 + r), 2u) << "the 15th if, after its request, jumps to its endif";
        for (unsigned int n = 0; n < 14; ++n)
        {
            ASSERT_EQ(f.Add(Instruction(EU_OPCODE_ENDIF)), 1u) << n;
        }
        EXPECT_EQ(f.Count(), 30u + 2 * r);
        EXPECT_EQ(f.library->IfDepth(), 0u);
        EXPECT_TRUE(f.library->IfStack().IsEmpty());
        // The outermost if jumps over everything to the last endif.
        EXPECT_EQ(f.D3At(0), (f.Count() - 1) * 2);
    }
}

TEST(CGen4KernelLibraryFlowControl, EighthNestedDoSpillsAndItsWhileRefillsLater)
{
    LibraryFixture f(7, false);
    ASSERT_EQ(f.initialized, 1u);
    for (unsigned int n = 0; n < 8; ++n)
    {
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_DO)), 1u);
    }
    EXPECT_EQ(f.Opcodes(), Concat({Repeat(EU_OPCODE_DO, 7), kRequest, {EU_OPCODE_DO}}));
    EXPECT_EQ(RequestAt(f, 7), 0x24000000u);
    EXPECT_EQ(f.library->LoopDepth(), 8u);

    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_WHILE)), 1u);
    EXPECT_TRUE(f.library->LoopUnderflowPending());
    EXPECT_EQ(f.D3At(10), 0u) << "back to the instruction after the do: the while itself";
    EXPECT_EQ(f.Count(), 11u) << "the refill waits for the next instruction";
    ASSERT_EQ(f.Add(Mov()), 1u);
    EXPECT_EQ(f.Opcodes(), Concat({Repeat(EU_OPCODE_DO, 7),
                                   kRequest,
                                   {EU_OPCODE_DO},
                                   {EU_OPCODE_WHILE},
                                   kRequest,
                                   {EU_OPCODE_MOV}}));
    EXPECT_EQ(RequestAt(f, 11), 0x25000000u);
    EXPECT_FALSE(f.library->LoopUnderflowPending());
    for (unsigned int n = 0; n < 7; ++n)
    {
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_WHILE)), 1u);
    }
    EXPECT_EQ(f.Count(), 21u) << "no other while refills";
    EXPECT_EQ(f.library->LoopDepth(), 0u);
    EXPECT_TRUE(f.library->LoopStack().IsEmpty());
    EXPECT_TRUE(f.library->IfCountStack().IsEmpty());
}

TEST(CGen4KernelLibraryFlowControl, SingleProgramFlowEmitsNoRequests)
{
    LibraryFixture f(7, true);
    ASSERT_EQ(f.initialized, 1u);
    f.library->SetSingleProgramFlow(true);
    for (unsigned int n = 0; n < 10; ++n)
    {
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_IF)), 1u);
    }
    for (unsigned int n = 0; n < 8; ++n)
    {
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_DO)), 1u);
    }
    for (unsigned int n = 0; n < 8; ++n)
    {
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_IF)), 1u);
    }
    const unsigned int breakIndex = f.Count();
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_BREAK, 7)), 1u);
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_CONT, 8)), 1u);
    for (unsigned int n = 0; n < 8; ++n)
    {
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_ENDIF)), 1u);
    }
    for (unsigned int n = 0; n < 8; ++n)
    {
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_WHILE)), 1u);
    }
    for (unsigned int n = 0; n < 10; ++n)
    {
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_ENDIF)), 1u);
    }
    EXPECT_EQ(f.Count(), 10u + 8 + 8 + 2 + 8 + 8 + 10) << "nothing but the producer's code";
    EXPECT_FALSE(f.library->NeedsSystemThread());
    EXPECT_FALSE(f.library->LoopUnderflowPending());
    EXPECT_EQ(f.library->BreakRecords().GetSize(), 0u);
    // P = c = 8 and no fix-up flag, the producer's label ids kept.
    EXPECT_EQ(f.D3At(breakIndex), 0x00080007u);
    EXPECT_EQ(f.D3At(breakIndex + 1), 0x00080008u);
}

// 10 ifs, a do, 8 ifs (the 15th overall spills), a break, a second break, 8 endifs, while:
// at the while the if depth D is 10 and each break left c = 8 ifs: P = 4, U = 4.
TEST(CGen4KernelLibraryFlowControl, BreakOutOfDeepIfsRecordsAnUnderflowOnce)
{
    LibraryFixture f(7, true);
    ASSERT_EQ(f.initialized, 1u);
    for (unsigned int n = 0; n < 10; ++n)
    {
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_IF)), 1u);
    }
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_DO, 1)), 1u);
    for (unsigned int n = 0; n < 8; ++n)
    {
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_IF)), 1u);
    }
    const unsigned int first = f.Count();
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_BREAK, 7)), 1u);
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_BREAK, 7)), 1u);
    for (unsigned int n = 0; n < 8; ++n)
    {
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_ENDIF)), 1u);
    }
    ASSERT_EQ(f.library->IfDepth(), 10u);
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_WHILE, 1)), 1u);
    EXPECT_EQ(f.D3At(first), 0x80040007u) << "flag, P = 4, the producer's label";
    EXPECT_EQ(f.D3At(first + 1), 0x80040007u);
    ASSERT_EQ(f.library->BreakRecords().GetSize(), 1u) << "the second break has the same U";
    EXPECT_EQ(f.library->BreakRecords().GetElement(0), (4ull << 32) | (first + 1));
    EXPECT_TRUE(f.library->BreakFixUpPending());
    EXPECT_EQ(f.D3At(f.Count() - 1), 1u) << "the while keeps its label, pop count 0";
    EXPECT_EQ(f.library->LoopDepth(), 0u);
    EXPECT_EQ(f.library->IfsInLoop(), 10u) << "restored from the do";

    // The fix-up block lands in front of the next instruction: skip, refill, pop 4.
    const unsigned int block = f.Count();
    ASSERT_EQ(f.Add(Mov()), 1u);
    EXPECT_EQ(f.Count(), block + 5);
    EXPECT_EQ(f.OpcodeAt(block), unsigned(EU_OPCODE_ADD));
    EXPECT_EQ(f.D3At(block), 4u * 16) << "over the whole block";
    EXPECT_EQ(RequestAt(f, block + 1), 0x23000000u);
    EXPECT_EQ(f.OpcodeAt(block + 3), unsigned(EU_OPCODE_POP));
    EXPECT_EQ(f.D3At(block + 3), 4u << 16);
    EXPECT_EQ(f.OpcodeAt(block + 4), unsigned(EU_OPCODE_MOV));
    EXPECT_FALSE(f.library->BreakFixUpPending());
    EXPECT_EQ(f.library->BreakRecords().GetSize(), 0u);
}

// Breaks of one loop that leave different numbers of if entries behind get one fix-up block
// each; after resolution every break must land in its own block, so that a thread taking it
// pops exactly its underflow count before it leaves the blocks.
TEST(CGen4KernelLibraryFlowControl, JumpsWithDifferentUnderflowsLandInTheirOwnBlocks)
{
    for (unsigned int jump : {EU_OPCODE_BREAK, EU_OPCODE_CONT})
    {
        SCOPED_TRACE(jump);
        const bool isBreak = jump == EU_OPCODE_BREAK;
        LibraryFixture f(7, true);
        ASSERT_EQ(f.initialized, 1u);
        for (unsigned int n = 0; n < 10; ++n)
        {
            ASSERT_EQ(f.Add(Instruction(EU_OPCODE_IF)), 1u);
        }
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_DO, 1)), 1u);
        ASSERT_EQ(f.library->RecordLabel(1), 1u); // where the while goes back to
        for (unsigned int n = 0; n < 8; ++n)
        {
            ASSERT_EQ(f.Add(Instruction(EU_OPCODE_IF)), 1u);
        }
        // c = 8 at D = 10: P = 4, U = 4 (twice, sharing one block).
        const unsigned int shallow = f.Count();
        ASSERT_EQ(f.Add(Instruction(jump, 7)), 1u);
        ASSERT_EQ(f.Add(Instruction(jump, 7)), 1u);
        for (unsigned int n = 0; n < 12; ++n)
        {
            ASSERT_EQ(f.Add(Instruction(EU_OPCODE_IF)), 1u);
        }
        // c = 20 at D = 10: P = 30 mod 14 = 2, U = 18.
        const unsigned int deep = f.Count();
        ASSERT_EQ(f.Add(Instruction(jump, 7)), 1u);
        for (unsigned int n = 0; n < 20; ++n)
        {
            ASSERT_EQ(f.Add(Instruction(EU_OPCODE_ENDIF)), 1u);
        }
        ASSERT_EQ(f.library->IfDepth(), 10u);
        // The producer's target: after the while for the breaks, the while itself for the conts,
        // whose blocks stand in front of it.
        if (!isBreak)
        {
            ASSERT_EQ(f.library->RecordLabel(7), 1u);
        }
        unsigned int blocks = f.Count();
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_WHILE, 1)), 1u);
        if (isBreak)
        {
            ASSERT_EQ(f.library->BreakRecords().GetSize(), 2u);
            ASSERT_EQ(f.library->RecordLabel(7), 1u);
            blocks = f.Count();
            ASSERT_EQ(f.Add(Mov()), 1u);
        }
        EXPECT_EQ(f.D3At(deep), 0x80020007u) << "the newest jump keeps the producer's label";
        EXPECT_EQ(f.D3At(shallow) & 0xFFFF0000u, 0x80040000u);
        EXPECT_EQ(f.D3At(shallow + 1), f.D3At(shallow)) << "same U, same block";
        ASSERT_EQ(f.OpcodeAt(blocks), unsigned(EU_OPCODE_ADD));
        const unsigned int second = blocks + f.D3At(blocks) / 16;
        ASSERT_EQ(f.OpcodeAt(second), unsigned(EU_OPCODE_ADD));
        const unsigned int exit = second + f.D3At(second) / 16;
        ASSERT_EQ(f.OpcodeAt(exit), unsigned(isBreak ? EU_OPCODE_MOV : EU_OPCODE_WHILE));
        // The ten ifs outside the loop are closed, so every branch has its label.
        for (unsigned int n = 0; n < 10; ++n)
        {
            ASSERT_EQ(f.Add(Instruction(EU_OPCODE_ENDIF)), 1u);
        }
        ASSERT_EQ(f.library->ResolveLabels(nullptr), 1u);

        // Runs from a break's target to the end of the blocks: pops add up, a skip jumps over
        // its block.
        const unsigned int unit = 2;
        auto popsFrom = [&](unsigned int branch, unsigned int& landing)
        {
            const uint32_t d3 = f.D3At(branch);
            EXPECT_EQ(d3 & 0x80000000u, 0u) << "the resolver consumes the flag";
            landing = branch + static_cast<int16_t>(d3 & 0xFFFF) / int(unit);
            unsigned int pops = 0;
            unsigned int at = landing;
            while (at < exit)
            {
                const unsigned int opcode = f.OpcodeAt(at);
                if (opcode == EU_OPCODE_ADD)
                {
                    at += f.D3At(at) / 16;
                    continue;
                }
                if (opcode == EU_OPCODE_POP)
                {
                    pops += (f.D3At(at) >> 16) & 0xF;
                }
                ++at;
            }
            EXPECT_EQ(at, exit);
            return pops;
        };
        unsigned int landing = 0;
        EXPECT_EQ(popsFrom(deep, landing), 18u);
        EXPECT_EQ(landing, blocks + 1);
        for (unsigned int b : {shallow, shallow + 1})
        {
            SCOPED_TRACE(b);
            EXPECT_EQ(popsFrom(b, landing), 4u);
            EXPECT_EQ(landing, second + 1);
        }
    }
}
TEST(CGen4KernelLibraryFlowControl, JumpOutPopCountsByDepth)
{
    // D ifs open outside the loop (and at its while), c ifs inside it at the break.
    struct Case
    {
        unsigned int outside; // D
        unsigned int inside;  // c
        uint32_t d3;          // of the break, label id 5
        bool recorded;        // a record with U = 0
    };
    const Case cases[] = {
        {0, 12, 0x000C0005, false}, // D = 0: never an underflow, whatever c is
        {3, 5, 0x00050005, false},  // c + D mod S = 8 fits in 14
        {10, 4, 0x00040005, false}, // 14 is not above S
        {14, 2, 0x80020005, true},  // D mod S = 0: P = (c + D) mod S = 2, U = 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "D " << c.outside << " c " << c.inside);
        LibraryFixture f(7, true);
        ASSERT_EQ(f.initialized, 1u);
        for (unsigned int n = 0; n < c.outside; ++n)
        {
            ASSERT_EQ(f.Add(Instruction(EU_OPCODE_IF)), 1u);
        }
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_DO, 1)), 1u);
        for (unsigned int n = 0; n < c.inside; ++n)
        {
            ASSERT_EQ(f.Add(Instruction(EU_OPCODE_IF)), 1u);
        }
        const unsigned int at = f.Count();
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_BREAK, 5)), 1u);
        for (unsigned int n = 0; n < c.inside; ++n)
        {
            ASSERT_EQ(f.Add(Instruction(EU_OPCODE_ENDIF)), 1u);
        }
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_WHILE, 1)), 1u);
        EXPECT_EQ(f.D3At(at), c.d3);
        ASSERT_EQ(f.library->BreakRecords().GetSize(), c.recorded ? 1u : 0u);
        if (c.recorded)
        {
            EXPECT_EQ(f.library->BreakRecords().GetElement(0), at);
        }
    }
}

TEST(CGen4KernelLibraryFlowControl, LoopsWithoutLabels)
{
    // do(0) mov break(2) cont(3) mov while(5): family 3, unit 1.
    LibraryFixture f(3, false);
    ASSERT_EQ(f.initialized, 1u);
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_DO)), 1u);
    ASSERT_EQ(f.Add(Mov()), 1u);
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_BREAK)), 1u);
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_CONT)), 1u);
    ASSERT_EQ(f.Add(Mov()), 1u);
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_WHILE)), 1u);
    EXPECT_EQ(f.D3At(2), 4u) << "the break goes past the while";
    EXPECT_EQ(f.D3At(3), 2u) << "the cont goes to the while";
    EXPECT_EQ(f.D3At(5), 0xFFFCu) << "the while goes back to index 1";
    EXPECT_EQ(f.library->LoopDepth(), 0u);
}

TEST(CGen4KernelLibraryFlowControl, ContinuesResolveAtANoCMaskInstruction)
{
    LibraryFixture f(7, false);
    ASSERT_EQ(f.initialized, 1u);
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_DO)), 1u);    // 0
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_BREAK)), 1u); // 1
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_CONT)), 1u);  // 2
    ASSERT_EQ(f.Add(NoCMask(Mov())), 1u);               // 3
    EXPECT_EQ(f.D3At(2), 1u * 2) << "to the mask-control-2 instruction";
    EXPECT_EQ(f.D3At(1), 0u) << "the break waits for the while";
    EXPECT_EQ(gfxtest::CTestLibrary::Elements(f.library->LoopStack()),
              (std::vector<unsigned int>{1, 0}));
    EXPECT_EQ(gfxtest::CTestLibrary::Elements(f.library->IfCountStack()),
              (std::vector<unsigned int>{0, 0}));
    // A mask-control-1 instruction resolves nothing; the scan stops at the do.
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_CONT)), 1u); // 4
    SEUInstruction noMask = Mov();
    noMask.Set(EU_FIELD_MASK_CONTROL_NOMASK, 1);
    ASSERT_EQ(f.Add(noMask), 1u); // 5
    EXPECT_EQ(f.D3At(4), 0u);
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_WHILE)), 1u); // 6
    EXPECT_EQ(f.D3At(4), 2u * 2);
    EXPECT_EQ(f.D3At(1), 6u * 2);
    EXPECT_EQ(f.D3At(6), uint32_t(-5 * 2) & 0xFFFF);

    // An outer loop's conts are not touched by a mask-control-2 instruction of the inner one.
    LibraryFixture g(7, false);
    ASSERT_EQ(g.initialized, 1u);
    ASSERT_EQ(g.Add(Instruction(EU_OPCODE_DO)), 1u);   // 0
    ASSERT_EQ(g.Add(Instruction(EU_OPCODE_CONT)), 1u); // 1
    ASSERT_EQ(g.Add(Instruction(EU_OPCODE_DO)), 1u);   // 2
    ASSERT_EQ(g.Add(NoCMask(Mov())), 1u);              // 3
    EXPECT_EQ(g.D3At(1), 0u);
    EXPECT_EQ(gfxtest::CTestLibrary::Elements(g.library->LoopStack()),
              (std::vector<unsigned int>{2, 1, 0}));
}

TEST(CGen4KernelLibraryFlowControl, ClosingWithNothingOpenIsRefusedAndEnds)
{
    // A while with an empty loop stack.
    {
        LibraryFixture f(7, false);
        ASSERT_EQ(f.initialized, 1u);
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_WHILE)), 2u);
        EXPECT_EQ(f.Count(), 0u);
    }
    // Breaks and conts with no do below them: resolved against the while, then the empty
    // stack ends the loop with status 2 (the sink must return).
    {
        LibraryFixture f(7, false);
        ASSERT_EQ(f.initialized, 1u);
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_BREAK)), 1u);
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_CONT)), 1u);
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_WHILE)), 2u);
        EXPECT_EQ(f.Count(), 2u);
        EXPECT_TRUE(f.library->LoopStack().IsEmpty());
    }
    // A mask-control-2 instruction with conts and no do: the conts resolve and the scan
    // ends with success; with nothing open at all it is a plain instruction.
    {
        LibraryFixture f(7, false);
        ASSERT_EQ(f.initialized, 1u);
        ASSERT_EQ(f.Add(NoCMask(Mov())), 1u);
        ASSERT_EQ(f.Add(Instruction(EU_OPCODE_CONT)), 1u);
        ASSERT_EQ(f.Add(NoCMask(Mov())), 1u);
        EXPECT_EQ(f.D3At(1), 1u * 2);
        EXPECT_TRUE(f.library->LoopStack().IsEmpty());
        EXPECT_EQ(f.Count(), 3u);
    }
    // else and endif with no open if: refused, nothing patched (instruction 0 is a mov with
    // an immediate that must keep its value).
    for (unsigned int opcode : {EU_OPCODE_ELSE, EU_OPCODE_ENDIF})
    {
        for (bool labels : {false, true})
        {
            LibraryFixture f(7, labels);
            ASSERT_EQ(f.initialized, 1u);
            SEUInstruction movImmediate = Instruction(EU_OPCODE_MOV, 0x1234);
            ASSERT_EQ(f.Add(movImmediate), 1u);
            EXPECT_EQ(f.Add(Instruction(opcode)), 2u) << opcode;
            EXPECT_EQ(f.D3At(0), 0x1234u);
            EXPECT_EQ(f.Count(), 1u);
            EXPECT_EQ(f.library->GetLabelCount(), 0u);
            EXPECT_EQ(f.library->IfDepth(), 0u);
        }
    }
}

TEST(CGen4KernelLibraryFlowControl, WrongPartnersAndJumpsOutOfRange)
{
    // An endif whose partner is no if: status 2, the entry popped, the endif not appended.
    {
        LibraryFixture f(7, false);
        ASSERT_EQ(f.initialized, 1u);
        ASSERT_EQ(f.Add(Mov()), 1u);
        ASSERT_TRUE(f.library->IfStack().Push(0));
        f.library->SetIfDepth(1);
        EXPECT_EQ(f.Add(Instruction(EU_OPCODE_ENDIF)), 2u);
        EXPECT_TRUE(f.library->IfStack().IsEmpty());
        EXPECT_EQ(f.Count(), 1u);
    }
    // A while meeting a mov: status 2.
    {
        LibraryFixture f(7, false);
        ASSERT_EQ(f.initialized, 1u);
        ASSERT_EQ(f.Add(Mov()), 1u);
        ASSERT_TRUE(f.library->IfCountStack().Push(0));
        ASSERT_TRUE(f.library->LoopStack().Push(0));
        EXPECT_EQ(f.Add(Instruction(EU_OPCODE_WHILE)), 2u);
        EXPECT_EQ(f.Count(), 1u);
    }
    // Without labels a distance above the capabilities' largest jump is refused and the
    // earlier instruction keeps its D3.
    G4HDL::S3DKernelHardwareCapabilities caps = g_cGen4_0HwCaps.Kernel;
    caps.Word[KERNELCAPS_MAX_JUMP] = 2;
    caps.Word[KERNELCAPS_MAX_JUMP + 1] = 0;
    LibraryFixture f(3, false, caps);
    ASSERT_EQ(f.initialized, 1u);
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_IF, 0)), 1u);
    ASSERT_EQ(f.Add(Mov()), 1u);
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_ENDIF)), 1u) << "a distance of 2 fits";
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_IF, 0)), 1u);
    ASSERT_EQ(f.Add(Mov()), 1u);
    ASSERT_EQ(f.Add(Mov()), 1u);
    EXPECT_EQ(f.Add(Instruction(EU_OPCODE_ENDIF)), 2u);
    EXPECT_EQ(f.D3At(0), 2u);
    EXPECT_EQ(f.D3At(3), 0u);
    EXPECT_EQ(f.Count(), 6u);
}

TEST(CGen4KernelLibraryFlowControl, LabelIdsStopBeforeThePopCount)
{
    LibraryFixture f(7, true);
    ASSERT_EQ(f.initialized, 1u);
    f.library->SetNextLabelId(0xFFFF);
    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_IF)), 1u);
    EXPECT_EQ(f.D3At(0), 0xFFFFu);
    EXPECT_EQ(f.Add(Instruction(EU_OPCODE_IF)), 2u) << "0x10000 would read as a pop count";
    EXPECT_EQ(f.Add(Instruction(EU_OPCODE_ELSE)), 2u);
    EXPECT_EQ(f.Add(Instruction(EU_OPCODE_ENDIF)), 1u);
    EXPECT_EQ(f.D3At(0), 0xFFFFu);
}

// The record storage of an underflow is the first allocation of the while: when it fails the
// while fails with 8, and the break keeps its D3 (no fix-up flag pointing past a block that
// will never be emitted).
TEST(CGen4KernelLibraryFlowControl, UnderflowRecordStorageFailureFailsTheInstruction)
{
    for (unsigned int closing : {EU_OPCODE_WHILE, EU_OPCODE_MOV})
    {
        SCOPED_TRACE(closing);
        gfxtest::ForEachAllocationFailure(
            [closing](gfxtest::AllocFailurePoint& p)
            {
                LibraryFixture f(7, true);
                ASSERT_EQ(f.initialized, 1u);
                for (unsigned int n = 0; n < 10; ++n)
                {
                    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_IF)), 1u);
                }
                ASSERT_EQ(f.Add(Instruction(EU_OPCODE_DO, 1)), 1u);
                for (unsigned int n = 0; n < 8; ++n)
                {
                    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_IF)), 1u);
                }
                const unsigned int jump = f.Count();
                const unsigned int opcode =
                    closing == EU_OPCODE_WHILE ? EU_OPCODE_BREAK : EU_OPCODE_CONT;
                ASSERT_EQ(f.Add(Instruction(opcode, 7)), 1u);
                for (unsigned int n = 0; n < 8; ++n)
                {
                    ASSERT_EQ(f.Add(Instruction(EU_OPCODE_ENDIF)), 1u);
                }
                const unsigned int before = f.Count();
                const SEUInstruction last =
                    closing == EU_OPCODE_WHILE ? Instruction(EU_OPCODE_WHILE, 1) : NoCMask(Mov());
                p.Arm();
                const RETVAL result = f.Add(last);
                if (p.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                    const uint32_t d3 = f.D3At(jump);
                    // Either the record failed (the jump untouched), or a later step did,
                    // with the jump complete and its fix-up block emitted or not at all.
                    if (d3 == 7u)
                    {
                        EXPECT_EQ(f.Count(), before);
                        EXPECT_EQ(f.library->BreakRecords().GetSize(), 0u);
                        EXPECT_FALSE(f.library->BreakFixUpPending());
                    }
                    else
                    {
                        EXPECT_EQ(d3, 0x80040007u);
                    }
                    EXPECT_FALSE(f.library->ContinueFixUpPending());
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                    EXPECT_EQ(f.D3At(jump), 0x80040007u);
                    if (closing == EU_OPCODE_MOV)
                    {
                        // The continue block stands in front of the mask-control-2 mov.
                        EXPECT_EQ(f.OpcodeAt(before), unsigned(EU_OPCODE_ADD));
                        EXPECT_EQ(f.OpcodeAt(f.Count() - 1), unsigned(EU_OPCODE_MOV));
                        EXPECT_FALSE(f.library->ContinueFixUpPending());
                    }
                }
            });
    }
}

TEST(CGen4KernelLibraryFlowControl, NestedKernelUnderAllocationFailure)
{
    const unsigned int program[] = {
        EU_OPCODE_IF,   EU_OPCODE_DO,   EU_OPCODE_IF,    EU_OPCODE_BREAK,
        EU_OPCODE_ELSE, EU_OPCODE_CONT, EU_OPCODE_ENDIF, EU_OPCODE_WHILE,
        EU_OPCODE_ELSE, EU_OPCODE_IFF,  EU_OPCODE_ENDIF, EU_OPCODE_ENDIF,
    };
    for (bool labels : {false, true})
    {
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                LibraryFixture f(7, labels);
                ASSERT_EQ(f.initialized, 1u);
                p.Arm();
                RETVAL firstFailure = 1;
                for (unsigned int opcode : program)
                {
                    const RETVAL result = f.Add(Instruction(opcode, 1));
                    if (firstFailure == 1 && result != 1)
                    {
                        firstFailure = result;
                    }
                }
                // Only memory can fail this program; once it has, the state of the blocks is
                // whatever the failure left and later instructions may be refused too.
                const bool failed = firstFailure != 1;
                EXPECT_TRUE(firstFailure == 1 || firstFailure == 8) << firstFailure;
                EXPECT_EQ(p.Disarm(), failed);
                if (!failed)
                {
                    EXPECT_EQ(f.Count(), 12u);
                    EXPECT_EQ(f.library->IfDepth(), 0u);
                    EXPECT_TRUE(f.library->IfStack().IsEmpty());
                    EXPECT_TRUE(f.library->LoopStack().IsEmpty());
                }
            });
    }
}
