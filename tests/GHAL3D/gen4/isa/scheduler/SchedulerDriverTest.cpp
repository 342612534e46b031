// Tests of the scheduler driver and the context's LocalScheduling: the gate, the cutting into
// blocks (the block shapes of valid lists, the leading empty block, boundaries that are not
// ascending or reach past the kernel), a stream that cannot be joined, the block and kernel
// filters, the kernel-wide register limit, renaming only for pixel kernels, the boundary list
// emptied after every call, the boundary walks around the reset, the mode suffixes, the
// kernel counter under concurrent compiles, and every allocation of a call failing with the
// kernel kept exactly as it was.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/scheduler/CScheduler.h"
#include "GHAL3D/gen4/isa/scheduler/RandomBlockSupport.h"
#include "GHAL3D/gen4/lir/core/SKernelCompilerControls.h"
#include "SchedulerTestSupport.h"
#include "support/AllocFailure.h"
#include "support/eu/EUDependenceOracle.h"
#include "tSTD/Alloc.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace GHAL3D::ISAScheduler;
using namespace gfxtest;
using namespace gfxtest::eutest;

namespace
{
const SKernelCompilerControls kPixelControls = g_cGen4InitPSKernelCompilerControls;

typedef ISControlsGuard ControlsGuard;

// A block the scheduler reorders: r2 is read 22 cycles after its write, the independent
// move goes in between ([0, 2, 1]).
std::vector<SEUInstruction> Reordered(unsigned int family, unsigned int base = 2)
{
    CEUImageBuilder b(family);
    b.Op(EU_OPCODE_MOV, 8, R(base, F), R(base + 1, F));
    b.Op(EU_OPCODE_MOV, 8, R(base + 2, F), R(base, F));
    b.Op(EU_OPCODE_MOV, 8, R(base + 4, F), R(base + 5, F));
    return b.Code();
}

std::vector<SEUInstruction> Concat(std::vector<SEUInstruction> a,
                                   const std::vector<SEUInstruction>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<SEUInstruction> Fillers(unsigned int count, unsigned int family = 7)
{
    CEUImageBuilder b(family);
    for (unsigned int i = 0; i < count; ++i)
    {
        b.Op(EU_OPCODE_MOV, 8, R(60 + i % 40, F), R(100 + i % 20, F));
    }
    return b.Code();
}

bool Same(const std::vector<SEUInstruction>& a, const std::vector<SEUInstruction>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(SEUInstruction)) == 0);
}

// The blocks the scheduler cut, by first instruction, count, schedule flag and last mark.
struct BlockShape
{
    unsigned int first;
    unsigned int count;
    bool scheduled;
    bool last;
    bool operator==(const BlockShape& o) const
    {
        return first == o.first && count == o.count && scheduled == o.scheduled && last == o.last;
    }
};
std::ostream& operator<<(std::ostream& out, const BlockShape& b)
{
    return out << "[" << b.first << " +" << b.count << (b.scheduled ? " scheduled" : "")
               << (b.last ? " last" : "") << "]";
}

// Runs the scheduler of the kernel on a pool of the test's, so that its blocks can be seen.
struct SchedulerRun
{
    CISPoolAllocator pool;
    CMemStatsEn<> stats{pool};
    CScheduler* scheduler = nullptr;
    RETVAL result = 0;

    SchedulerRun(ContextKernel& k, unsigned int renameRequest = 0)
    {
        EXPECT_EQ(CScheduler::Create(pool, *k.context, 0, scheduler), 1u);
        if (scheduler != nullptr)
        {
            result = scheduler->Schedule(renameRequest);
        }
    }
    ~SchedulerRun() { CScheduler::Delete(scheduler); }

    std::vector<BlockShape> Shapes(const ContextKernel& k) const
    {
        std::vector<BlockShape> out;
        const SEUInstruction* base =
            static_cast<const SEUInstruction*>(k.stream->GetLinearAddress());
        unsigned int number = 0;
        for (auto it = scheduler->GetBlocks().Begin(); it != scheduler->GetBlocks().End();
             ++it, ++number)
        {
            const CBasicBlock& b = **it;
            EXPECT_EQ(b.GetBBNumber(), number);
            EXPECT_NE(b.GetDAG(), nullptr) << "every block gets a graph";
            out.push_back(BlockShape{unsigned(b.GetInstructions() - base), b.GetNumInstructions(),
                                     b.IsScheduleable(), b.IsLastBlock()});
        }
        return out;
    }
};
} // namespace

TEST(SchedulerDriverTest, TheGate)
{
    struct Case
    {
        const char* name;
        unsigned int family;
        uint32_t master;
        uint8_t byte1;
        Gen4ISACodeSchedulerMode mode;
        bool boundaries;
        bool runs;
    };
    const Case cases[] = {
        {"family 7", 7, 1, 0xA9, GEN4_ISA_SCHEDULER_MODE_PIXEL16, true, true},
        {"family 6", 6, 1, 0xA1, GEN4_ISA_SCHEDULER_MODE_VERTEX, true, true},
        {"family 4", 4, 1, 0xA9, GEN4_ISA_SCHEDULER_MODE_PIXEL16, true, false},
        {"family 3", 3, 1, 0xA9, GEN4_ISA_SCHEDULER_MODE_PIXEL16, true, false},
        {"master switch off", 7, 0, 0xA9, GEN4_ISA_SCHEDULER_MODE_PIXEL16, true, false},
        {"no scheduling bit", 7, 1, 0x89, GEN4_ISA_SCHEDULER_MODE_PIXEL16, true, false},
        {"no boundary list", 7, 1, 0xA9, GEN4_ISA_SCHEDULER_MODE_NONE, true, false},
        {"an empty boundary list", 7, 1, 0xA9, GEN4_ISA_SCHEDULER_MODE_PIXEL8, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ControlsGuard guard;
        g_IsMasterEnable = c.master;
        ContextKernel k(c.family, c.mode);
        ASSERT_NE(k.context, nullptr);
        const std::vector<SEUInstruction> code =
            Concat(Reordered(c.family), Reordered(c.family, 20));
        k.Add(code);
        if (c.boundaries && k.context->GetBBBoundaries() != nullptr)
        {
            k.SetBoundaries({2, 5});
        }
        SKernelCompilerControls controls = kPixelControls;
        controls.Byte1 = c.byte1;
        const uint32_t number = CScheduler::s_KernelNumber.load();
        EXPECT_EQ(k.Schedule(controls), 1u);
        EXPECT_EQ(CScheduler::s_KernelNumber.load(), number + (c.runs ? 1 : 0));
        std::vector<SEUInstruction> expected = code;
        if (c.runs)
        {
            std::swap(expected[1], expected[2]);
            std::swap(expected[4], expected[5]);
        }
        EXPECT_TRUE(Same(k.Code(), expected));
        EXPECT_TRUE(k.Boundaries().empty());
        EXPECT_EQ(k.context->GetLastBBBoundary(), 0u);
    }

    // Family 8 passes the test too (no context of it exists here).
    EXPECT_TRUE(CScheduler::IsSchedulingEnabled(PLATFORM{10, 7, 8}, kPixelControls));
    EXPECT_FALSE(CScheduler::IsSchedulingEnabled(PLATFORM{10, 7, 9}, kPixelControls));
    EXPECT_FALSE(CScheduler::IsSchedulingEnabled(PLATFORM{10, 7, 5}, kPixelControls));
}

TEST(SchedulerDriverTest, CuttingIntoBlocks)
{
    struct Case
    {
        const char* name;
        unsigned int count;
        std::vector<unsigned int> boundaries;
        std::vector<BlockShape> blocks;
    };
    const Case cases[] = {
        {"{4, 9} over 12",
         12,
         {4, 9},
         {{0, 5, true, false}, {5, 5, true, false}, {10, 2, false, true}}},
        {"{1, 7} over 8", 8, {1, 7}, {{0, 2, false, false}, {2, 6, true, true}}},
        // Recorded before the first instruction: an empty first block.
        {"a leading 0xFFFFFFFF",
         6,
         {0xFFFFFFFFu, 3},
         {{0, 0, false, false}, {0, 4, true, false}, {4, 2, false, true}}},
        {"two leading 0xFFFFFFFF",
         6,
         {0xFFFFFFFFu, 0xFFFFFFFFu, 2},
         {{0, 0, false, false}, {0, 3, true, false}, {3, 3, false, true}}},
        // A boundary not above the one before it is skipped.
        {"repeated and descending boundaries",
         10,
         {3, 3, 2, 7},
         {{0, 4, true, false}, {4, 4, true, false}, {8, 2, false, true}}},
        // A boundary past the end ends its block at the end of the kernel.
        {"boundaries past the end", 10, {5, 20, 30}, {{0, 6, true, false}, {6, 4, true, true}}},
        {"the last instruction's boundary", 6, {2, 5}, {{0, 3, true, false}, {3, 3, true, true}}},
        // The list a context starts with, sixteen zeros, behind a first block of one.
        {"a list of zeros",
         5,
         std::vector<unsigned int>(16, 0u),
         {{0, 1, false, false}, {1, 4, false, true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ContextKernel k;
        const std::vector<SEUInstruction> code = Fillers(c.count);
        k.Add(code);
        k.SetBoundaries(c.boundaries);
        SchedulerRun run(k);
        EXPECT_EQ(run.result, 1u);
        EXPECT_EQ(run.Shapes(k), c.blocks);
        EXPECT_EQ(run.scheduler->GetNumInstructions(), c.count);
        // Fillers are independent: every block keeps its instructions, whatever their order.
        EXPECT_EQ(CheckScheduledBlock(7, code, k.Code()), "");
    }

    // A kernel without instructions: nothing to cut, nothing changes.
    ContextKernel empty;
    empty.SetBoundaries({0xFFFFFFFFu});
    SchedulerRun run(empty);
    EXPECT_EQ(run.result, 1u);
    EXPECT_TRUE(run.scheduler->GetBlocks().IsEmpty());
}

TEST(SchedulerDriverTest, AStreamThatCannotBeJoinedStaysAsItWas)
{
    // Joining the stream's segments is the first allocation of Schedule: when it fails the
    // result is 8, no block is cut and the kernel stays as it was.
    ContextKernel k;
    const std::vector<SEUInstruction> code = Reordered(7);
    k.Add(code);
    k.SetBoundaries({2});
    {
        CISPoolAllocator pool;
        CMemStatsEn<> stats{pool};
        CScheduler* scheduler = nullptr;
        ASSERT_EQ(CScheduler::Create(pool, *k.context, 0, scheduler), 1u);
        tSTD::AllocTest::FailNth(1);
        EXPECT_EQ(scheduler->Schedule(0), 8u);
        EXPECT_TRUE(tSTD::AllocTest::Disarm());
        EXPECT_TRUE(scheduler->GetBlocks().IsEmpty());
        CScheduler::Delete(scheduler);
    }
    EXPECT_TRUE(Same(k.Code(), code));
    // The same kernel, joined, is scheduled.
    EXPECT_EQ(k.Schedule(), 1u);
    std::vector<SEUInstruction> expected = code;
    std::swap(expected[1], expected[2]);
    EXPECT_TRUE(Same(k.Code(), expected));
}

TEST(SchedulerDriverTest, TheBlockAndKernelFilters)
{
    // Blocks 0 and 1 would both be reordered; with word 2 set and words 5 and 6 = 1, only
    // block 1 is, block 0 keeps its order but has a graph and takes the register limit.
    {
        ControlsGuard guard;
        g_ISControls[IS_CONTROL_RANGE_FILTER] = 1;
        g_ISControls[IS_CONTROL_FIRST_BLOCK] = 1;
        g_ISControls[IS_CONTROL_LAST_BLOCK] = 1;
        ContextKernel k(7, GEN4_ISA_SCHEDULER_MODE_PIXEL8);
        const std::vector<SEUInstruction> code = Concat(Reordered(7, 2), Reordered(7, 30));
        k.Add(code);
        k.SetBoundaries({2, 5});
        SchedulerRun run(k, 1);
        ASSERT_EQ(run.result, 1u);
        EXPECT_EQ(run.Shapes(k),
                  (std::vector<BlockShape>{{0, 3, false, false}, {3, 3, true, true}}));
        // The register limit: the highest GRF of the kernel (r35) in every graph.
        for (auto it = run.scheduler->GetBlocks().Begin(); it != run.scheduler->GetBlocks().End();
             ++it)
        {
            EXPECT_EQ((*it)->GetMaxUsedGRF(), 35u);
            EXPECT_TRUE((*it)->GetDAG()->IsUsedGRF(35));
        }
        std::vector<SEUInstruction> expected = code;
        std::swap(expected[4], expected[5]);
        EXPECT_TRUE(Same(k.Code(), expected));
    }
    // Kernel numbers outside words 3 to 4: nothing happens, but the number advances. Only
    // the second of the next three kernels is scheduled.
    ControlsGuard guard;
    g_ISControls[IS_CONTROL_RANGE_FILTER] = 1;
    const uint32_t next = CScheduler::s_KernelNumber.load() + 1;
    g_ISControls[IS_CONTROL_FIRST_KERNEL] = next + 1;
    g_ISControls[IS_CONTROL_LAST_KERNEL] = next + 1;
    for (unsigned int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        ContextKernel kernel;
        const std::vector<SEUInstruction> code = Reordered(7);
        kernel.Add(code);
        kernel.SetBoundaries({2});
        EXPECT_EQ(kernel.Schedule(), 1u);
        EXPECT_EQ(CScheduler::s_KernelNumber.load(), next + k);
        EXPECT_EQ(Same(kernel.Code(), code), k != 1);
        EXPECT_TRUE(kernel.Boundaries().empty());
    }
}

TEST(SchedulerDriverTest, RenamingOnlyForPixelKernels)
{
    struct Case
    {
        Gen4ISACodeSchedulerMode mode;
        unsigned int request;
        bool on;
    };
    const Case cases[] = {
        {GEN4_ISA_SCHEDULER_MODE_VERTEX, 1, false},  {GEN4_ISA_SCHEDULER_MODE_GEOMETRY, 1, false},
        {GEN4_ISA_SCHEDULER_MODE_CLIPPER, 1, false}, {GEN4_ISA_SCHEDULER_MODE_SETUP, 1, false},
        {GEN4_ISA_SCHEDULER_MODE_PIXEL8, 1, true},   {GEN4_ISA_SCHEDULER_MODE_PIXEL16, 1, true},
        {GEN4_ISA_SCHEDULER_MODE_PIXEL32, 1, true},  {GEN4_ISA_SCHEDULER_MODE_PIXEL16, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " request " << c.request);
        ContextKernel k(7, c.mode);
        k.Add(Reordered(7));
        k.SetBoundaries({2});
        SchedulerRun run(k, c.request);
        ASSERT_EQ(run.result, 1u);
        const CBasicBlock& block = **run.scheduler->GetBlocks().Begin();
        EXPECT_EQ(block.GetDAG()->GetOptAntiDependencies(), c.on);
        EXPECT_EQ(block.GetADepsRemoved(), 0u) << "nothing is renamed";
    }
    // Through LocalScheduling with the renaming bit, a pixel kernel is scheduled as without.
    ContextKernel k(7, GEN4_ISA_SCHEDULER_MODE_PIXEL16);
    const std::vector<SEUInstruction> code = Reordered(7);
    k.Add(code);
    k.SetBoundaries({2});
    SKernelCompilerControls controls = kPixelControls;
    controls.Byte1 |= SKernelCompilerControls::ANTI_DEPENDENCE_RENAMING;
    EXPECT_EQ(k.Schedule(controls), 1u);
    std::vector<SEUInstruction> expected = code;
    std::swap(expected[1], expected[2]);
    EXPECT_TRUE(Same(k.Code(), expected));
}

TEST(SchedulerDriverTest, BlocksTheGraphCannotModelKeepTheirOrder)
{
    // Four blocks that would each be reordered ([0, 2, 1]); in the second an indirect source
    // is the first member of a dependency-control run, in the third it is the run's second
    // member, the fourth has a send whose response runs past r127. Only the first is
    // reordered.
    CEUImageBuilder b(7);
    auto reordered = [&](unsigned int base)
    {
        b.Op(EU_OPCODE_MOV, 8, R(base, F), R(base + 1, F));
        b.Op(EU_OPCODE_MOV, 8, R(base + 2, F), R(base, F));
        b.Op(EU_OPCODE_MOV, 8, R(base + 4, F), R(base + 5, F));
    };
    reordered(2);
    reordered(10);
    b.Op(EU_OPCODE_MOV, 8, R(20, F), Ind(0, 0, F))
        .SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCLR);
    b.Op(EU_OPCODE_MOV, 8, R(20, F), R(21, F)).SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCHK);
    reordered(30);
    b.Op(EU_OPCODE_MOV, 8, R(40, F), R(41, F)).SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCLR);
    b.Op(EU_OPCODE_MOV, 8, R(40, F), Ind(0, 0, F))
        .SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCHK);
    reordered(50);
    b.Send(8, R(126, UD), 1, 4, b.Descriptors().DataPortRead(1, 4, true, {}, 2, false, {}, 3));
    const std::vector<SEUInstruction> code = b.Code();
    ContextKernel k;
    k.Add(code);
    k.SetBoundaries({2, 7, 12, 16});
    ASSERT_EQ(k.Schedule(), 1u);
    std::vector<SEUInstruction> expected = code;
    std::swap(expected[1], expected[2]);
    EXPECT_TRUE(Same(k.Code(), expected));
}

TEST(SchedulerDriverTest, BoundaryWalksAroundTheReset)
{
    // A walk whose first block is the one instruction 0, then a block of four: {0, 4}. After
    // LocalScheduling (which resets the list and the last recorded boundary to 0) the same
    // walk records {0, 4} again, and the two blocks stay two; an empty block adds nothing.
    ContextKernel k(7, GEN4_ISA_SCHEDULER_MODE_PIXEL16);
    auto walk = [&]()
    {
        k.Add(Fillers(1));
        ASSERT_EQ(k.context->AddBBBoundary(), 1u);
        ASSERT_EQ(k.context->AddBBBoundary(), 1u); // an empty block
        k.Add(Concat(Fillers(1), Reordered(7)));
        ASSERT_EQ(k.context->AddBBBoundary(), 1u);
    };
    for (unsigned int pass = 0; pass < 3; ++pass)
    {
        SCOPED_TRACE(pass);
        k.stream->PutAllSpace();
        if (pass == 2)
        {
            k.context->ResetBBBoundaries();
        }
        walk();
        EXPECT_EQ(k.Boundaries(), (std::vector<unsigned int>{0, 4}));
        {
            SchedulerRun run(k);
            EXPECT_EQ(run.Shapes(k),
                      (std::vector<BlockShape>{{0, 1, false, false}, {1, 4, true, true}}));
        }
        EXPECT_EQ(k.Schedule(), 1u);
        EXPECT_TRUE(k.Boundaries().empty());
        EXPECT_EQ(k.context->GetLastBBBoundary(), 0u);
    }
    // Without a reset between two walks the second one's blocks follow the first one's.
    k.stream->PutAllSpace();
    walk();
    walk();
    EXPECT_EQ(k.Boundaries(), (std::vector<unsigned int>{0, 4, 5, 9}));
}

// A send that ends the thread stays where it was in its block, on families 6 and 7 and in a
// geometry kernel: whatever came before it stays before it, however free it is (a move no one
// reads, a write of the null register, a chain the scheduler would like to spread out), and
// what follows it in the same block stays after it.
TEST(SchedulerDriverTest, AThreadEndingSendKeepsItsPlace)
{
    for (unsigned int family : {6u, 7u})
    {
        for (bool trailing : {false, true})
        {
            SCOPED_TRACE(family);
            SCOPED_TRACE(trailing ? "moves after the send" : "the send ends the block");
            CEUImageBuilder b(family);
            // A chain whose read waits on its write, and free moves the scheduler can put
            // anywhere their edges allow.
            b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
            b.Op(EU_OPCODE_MOV, 8, R(4, F), R(2, F));
            b.Op(EU_OPCODE_MOV, 8, R(30, F), R(31, F));
            b.Op(EU_OPCODE_MOV, 8, Null(UD), R(32, UD));
            b.Op(EU_OPCODE_MOV, 8, M(1, F), R(4, F));
            // More free moves than the chain's waits can hold.
            for (unsigned int i = 0; i < 40; ++i)
            {
                b.Op(EU_OPCODE_MOV, 8, R(40 + i, F), R(90 + i % 8, F));
            }
            const unsigned int send = b.Count();
            b.Send(8, Null(UD), 1, 6,
                   b.Descriptors().UrbWrite(1, 0, 0, true, true, true, false,
                                            EU_URB_SWIZZLE_CONTROL(0), EU_URB_OPCODE(0)));
            if (trailing)
            {
                b.Op(EU_OPCODE_MOV, 8, R(100, F), R(101, F));
                b.Op(EU_OPCODE_MOV, 8, R(102, F), R(103, F));
            }
            const std::vector<SEUInstruction> before = b.Code();

            ContextKernel k(family, GEN4_ISA_SCHEDULER_MODE_GEOMETRY);
            k.Add(before);
            k.SetBoundaries({static_cast<unsigned int>(before.size() - 1)});
            {
                SchedulerRun run(k);
                ASSERT_EQ(run.result, 1u);
                ASSERT_EQ(run.Shapes(k).size(), 1u);
                EXPECT_TRUE(run.Shapes(k)[0].scheduled);
            }
            const std::vector<SEUInstruction> after = k.Code();
            ASSERT_EQ(after.size(), before.size());
            EXPECT_EQ(CheckScheduledBlock(family, before, after), "");
            EXPECT_EQ(std::memcmp(&after[send], &before[send], sizeof(SEUInstruction)), 0)
                << "the send moved";
            // The same instructions on each side of it.
            auto sorted = [](std::vector<SEUInstruction> v)
            {
                std::sort(v.begin(), v.end(),
                          [](const SEUInstruction& x, const SEUInstruction& y)
                          { return std::memcmp(&x, &y, sizeof x) < 0; });
                return v;
            };
            const auto split = [&](const std::vector<SEUInstruction>& v, bool head)
            {
                return sorted(head ? std::vector<SEUInstruction>(v.begin(), v.begin() + send)
                                   : std::vector<SEUInstruction>(v.begin() + send, v.end()));
            };
            EXPECT_TRUE(Same(split(after, true), split(before, true)));
            EXPECT_TRUE(Same(split(after, false), split(before, false)));
        }
    }
}

TEST(SchedulerDriverTest, ModeSuffixes)
{
    const char* const suffixes[] = {"UNKNOWN", "VS",   "GS",   "CLP",    "SF",
                                    "PS8",     "PS16", "PS32", "UNKNOWN"};
    for (uint32_t mode = 0; mode < 9; ++mode)
    {
        EXPECT_STREQ(CScheduler::ModeSuffix(mode), suffixes[mode]) << mode;
    }
}

TEST(SchedulerDriverTest, TheKernelCounterIsAtomic)
{
    static_assert(std::is_same<decltype(CScheduler::s_KernelNumber), std::atomic<uint32_t>>::value,
                  "compiles on several threads number their kernels apart");
    // Four threads schedule 25 kernels each: every scheduler takes its own number.
    const uint32_t before = CScheduler::s_KernelNumber.load();
    std::vector<std::thread> threads;
    std::atomic<unsigned int> failures{0};
    for (unsigned int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&failures]()
            {
                for (unsigned int i = 0; i < 25; ++i)
                {
                    ContextKernel k;
                    k.Add(Reordered(7));
                    k.SetBoundaries({2});
                    if (k.Schedule() != 1)
                    {
                        ++failures;
                    }
                }
            });
    }
    for (std::thread& t : threads)
    {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0u);
    EXPECT_EQ(CScheduler::s_KernelNumber.load(), before + 100);
}

TEST(SchedulerDriverTest, AFailureInTheSecondBlockWritesNothing)
{
    // The first block is reordered on its own; the second, of 300 random instructions, needs
    // new chunks of the pool for its graph and its list scheduling. A failure while its graph
    // is built (the first block not scheduled yet) or while it is list-scheduled (the first
    // block's new order made) answers 8, and neither block is written back.
    bool buildFailed = false;
    bool scheduleFailed = false;
    ForEachAllocationFailure(
        [&](AllocFailurePoint& p)
        {
            ContextKernel k;
            CEUImageBuilder b(7);
            for (const SEUInstruction& i : Reordered(7, 100))
            {
                b.Append(i);
            }
            RandomBlocks gen(23);
            gen.Append(b, 300);
            const std::vector<SEUInstruction> code = b.Code();
            k.Add(code);
            k.SetBoundaries({2, unsigned(code.size()) - 1});
            CISPoolAllocator pool;
            CMemStatsEn<> stats{pool};
            CScheduler* scheduler = nullptr;
            ASSERT_EQ(CScheduler::Create(pool, *k.context, 0, scheduler), 1u);
            p.Arm();
            const RETVAL result = scheduler->Schedule(0);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_TRUE(Same(k.Code(), code));
                const CScheduler::CBlockList& blocks = scheduler->GetBlocks();
                if (blocks.GetCount() == 2 && scheduler->GetBB() == *++blocks.Begin())
                {
                    const CBasicBlock& first = **blocks.Begin();
                    const CBasicBlock& second = *scheduler->GetBB();
                    if (first.GetSchedule().IsEmpty())
                    {
                        buildFailed = true;
                    }
                    else if (second.GetDAG() != nullptr &&
                             second.GetSchedule().GetCount() !=
                                 second.GetDAG()->GetNodes().GetCount())
                    {
                        scheduleFailed = true;
                    }
                }
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_FALSE(Same(k.Code(), code));
            }
            CScheduler::Delete(scheduler);
        });
    EXPECT_TRUE(buildFailed);
    EXPECT_TRUE(scheduleFailed);
}

TEST(SchedulerDriverTest, EveryAllocationFailing)
{
    // Two blocks of 150 random instructions: the stream has two segments (joining it needs
    // a new block), every phase needs new chunks of the pool for both blocks (graphs, edges,
    // list entries, the scheduled lists) and the rewrite buffer is a large block. Each failure
    // answers 8 with the kernel exactly as it was and the boundary list emptied.
    const uint64_t steps = ForEachAllocationFailure(
        [](AllocFailurePoint& p)
        {
            ContextKernel k(7, GEN4_ISA_SCHEDULER_MODE_PIXEL16);
            CEUImageBuilder b(7);
            RandomBlocks gen(11);
            gen.Append(b, 150);
            const unsigned int first = b.Count();
            gen.Append(b, 150);
            const std::vector<SEUInstruction> code = b.Code();
            k.Add(code);
            k.SetBoundaries({first - 1, unsigned(code.size()) - 1});
            p.Arm();
            const RETVAL result = k.Schedule();
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_TRUE(Same(k.Code(), code));
            }
            else
            {
                EXPECT_EQ(result, 1u);
                const std::vector<SEUInstruction> after = k.Code();
                EXPECT_FALSE(Same(after, code));
                EXPECT_EQ(CheckScheduledBlock(
                              7, std::vector<SEUInstruction>(code.begin(), code.begin() + first),
                              std::vector<SEUInstruction>(after.begin(), after.begin() + first)),
                          "");
                EXPECT_EQ(CheckScheduledBlock(
                              7, std::vector<SEUInstruction>(code.begin() + first, code.end()),
                              std::vector<SEUInstruction>(after.begin() + first, after.end())),
                          "");
            }
            EXPECT_TRUE(k.Boundaries().empty());
            EXPECT_EQ(k.context->GetLastBBBoundary(), 0u);
        });
    EXPECT_GT(steps, 10u);
}
