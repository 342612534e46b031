// Tests of the scheduler's dump files, each in a temporary working directory of its own: the
// timing, summary and block-dump lines of a small kernel (a scheduled block with an edge over
// two registers, an unscheduled block with a bundle), the literal relative names, which words
// write which files, a negative improvement, nothing written while the switches are off, for
// a filtered kernel or for a kernel whose scheduling failed, a file that cannot be opened,
// and the dumps under allocation failure.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/scheduler/CScheduler.h"
#include "SchedulerTestSupport.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace GHAL3D::ISAScheduler;
using namespace gfxtest;
using namespace gfxtest::eutest;

namespace
{
const std::string kFolder = "\\Tovik\\GHAL3D\\";

// A fresh directory as the working directory for the test's length.
class SchedulerDumpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char saved[4096];
        ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
        m_Saved = saved;
        std::string pattern = ::testing::TempDir() + "sched_dump_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Dir = pattern;
        ASSERT_EQ(chdir(m_Dir.c_str()), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(m_Saved.c_str()), 0);
        std::filesystem::remove_all(m_Dir);
    }

    // The names in the working directory.
    static std::set<std::string> Names()
    {
        std::set<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator("."))
        {
            out.insert(entry.path().filename().string());
        }
        return out;
    }
    static void RemoveAll()
    {
        for (const std::string& name : Names())
        {
            std::filesystem::remove_all(name);
        }
    }
    static std::string Read(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_Saved;
    std::string m_Dir;
};

// Block 0 (boundary 2): r12:r13 written at exec size 16 and read 22 cycles later, an
// independent move fills the wait. Block 1, after the last boundary, never scheduled: a
// dependency-control run (one node of two members) and a move.
std::vector<SEUInstruction> DumpKernel()
{
    CEUImageBuilder b(7);
    b.Op(EU_OPCODE_MOV, 16, R(12, F), R(20, F));
    b.Op(EU_OPCODE_MOV, 16, R(30, F), R(12, F));
    b.Op(EU_OPCODE_MOV, 16, R(40, F), R(42, F));
    b.Op(EU_OPCODE_MOV, 8, R(50, F), R(51, F)).SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCLR);
    b.Op(EU_OPCODE_MOV, 8, R(52, F), R(53, F)).SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCHK);
    return b.Code();
}

// The disassembly text of an instruction, as the decoder prints it.
std::string Text(const SEUInstruction& image)
{
    SchedulerFixture f;
    CInstInfo* info = f.Decode(image);
    tSTD::CString<CAllocator> text;
    info->GetDecoder()->InitializeTernaryFlag();
    info->GetDecoder()->Print(text);
    std::string out =
        static_cast<const char*>(text) != nullptr ? static_cast<const char*>(text) : "";
    if (out.empty() || out.back() != '\n')
    {
        out += "\n";
    }
    return out;
}

// Schedules the kernel (family 7, 16-wide pixel mode, boundary 2) as kernel number 3 with an
// IL count of 12; the scheduler's result.
RETVAL ScheduleAsKernel3(const std::vector<SEUInstruction>& code,
                         std::vector<SEUInstruction>* out = nullptr)
{
    ContextKernel k(7, GEN4_ISA_SCHEDULER_MODE_PIXEL16);
    k.Add(code);
    k.SetBoundaries({2});
    CScheduler::s_KernelNumber = 2;
    CISPoolAllocator pool;
    CScheduler* scheduler = nullptr;
    RETVAL result = CScheduler::Create(pool, *k.context, 12, scheduler);
    if (scheduler != nullptr)
    {
        result = scheduler->Schedule(0);
    }
    CScheduler::Delete(scheduler);
    if (out != nullptr)
    {
        *out = k.Code();
    }
    return result;
}
} // namespace

TEST_F(SchedulerDumpTest, TheLinesOfEveryFile)
{
    ISControlsGuard guard;
    g_ISControls[IS_CONTROL_DUMP_LEVEL] = 2;
    g_ISControls[IS_CONTROL_DUMP_BLOCKS] = 1;
    const std::vector<SEUInstruction> code = DumpKernel();
    ASSERT_EQ(ScheduleAsKernel3(code), 1u);
    EXPECT_EQ(Names(), (std::set<std::string>{kFolder, kFolder + "LIS_Timing.csv",
                                              kFolder + "LIS_Summary.txt",
                                              kFolder + "LIS_DAG_12_3_0_PS16.txt",
                                              kFolder + "LIS_DAG_12_3_1_PS16.txt"}));
    EXPECT_TRUE(std::filesystem::is_directory(kFolder));

    // Program order: 0 at 0, 1 at 22 (its edge), 2 at 24. The new order [0, 2, 1]: 2 at 2,
    // 1 at 22. Improvement 100 - 100 * 22 / 24.
    EXPECT_EQ(Read(kFolder + "LIS_Timing.csv"), "3,0,PS16,12,24,22,0\n"
                                                "3,1,PS16,12,0,0,0\n");
    EXPECT_EQ(Read(kFolder + "LIS_Summary.txt"),
              "3    PS16  [IL:  12 ISA:   5]\n"
              "     0:     24     22   8.33%  |  ISA:    3  |  ADeps:   0\n"
              "     1:      0      0   0.00%  |  ISA:    2  |  ADeps:   0\n");
    EXPECT_EQ(Read(kFolder + "LIS_DAG_12_3_0_PS16.txt"),
              "ID_0    LAT:   2|DEL:   24|ET:    0|CYC:    0    0| \t" + Text(code[0]) +
                  "ID_1    LAT:   2|DEL:    2|ET:   22|CYC:   22   22| \t" + Text(code[1]) +
                  "ID_2    LAT:   2|DEL:    2|ET:    0|CYC:   24    2| \t" + Text(code[2]) +
                  "\t// Scheduling results [cycles]: Original: 24, Scheduled: 22; 8.33% "
                  "improvement\n"
                  "\t// Edges\n"
                  "ID_0 -> ID_1\t(RAW, L:22, GRF[12,13])\n"
                  "\t// Scheduled kernel\n"
                  "ID_0    T:0     :\t" +
                  Text(code[0]) + "ID_2    T:2     :\t" + Text(code[2]) + "ID_1    T:22    :\t" +
                  Text(code[1]));
    // The unscheduled block: delays never computed (shown as 0), no cycles, no new order.
    EXPECT_EQ(Read(kFolder + "LIS_DAG_12_3_1_PS16.txt"),
              "ID_0    LAT:   4|DEL:    0|ET:    0|CYC:    0    0| \t" + Text(code[3]) +
                  "        [ WAW BUNDLE                     ]          \t" + Text(code[4]) +
                  "\t// Scheduling results [cycles]: Original: 0, Scheduled: 0; 0.00% "
                  "improvement\n"
                  "\t// Edges\n"
                  "\t// Scheduled kernel\n");

    // Timing and summary append, a block dump is rewritten.
    ASSERT_EQ(ScheduleAsKernel3(code), 1u);
    EXPECT_EQ(Read(kFolder + "LIS_Timing.csv"), "3,0,PS16,12,24,22,0\n"
                                                "3,1,PS16,12,0,0,0\n"
                                                "3,0,PS16,12,24,22,0\n"
                                                "3,1,PS16,12,0,0,0\n");
    EXPECT_EQ(Read(kFolder + "LIS_DAG_12_3_1_PS16.txt").find("ID_0"), 0u);
    EXPECT_EQ(Read(kFolder + "LIS_DAG_12_3_1_PS16.txt").rfind("ID_0 "), 0u);
}

TEST_F(SchedulerDumpTest, WhichWordsWriteWhichFiles)
{
    struct Case
    {
        uint32_t level, blocks;
        std::set<std::string> names;
    };
    const std::string dag0 = kFolder + "LIS_DAG_12_3_0_PS16.txt";
    const std::string dag1 = kFolder + "LIS_DAG_12_3_1_PS16.txt";
    const Case cases[] = {
        {0, 0, {}},
        {1, 0, {kFolder, kFolder + "LIS_Timing.csv"}},
        {2, 0, {kFolder, kFolder + "LIS_Timing.csv", kFolder + "LIS_Summary.txt"}},
        {7, 0, {kFolder, kFolder + "LIS_Timing.csv", kFolder + "LIS_Summary.txt"}},
        {0, 1, {kFolder, dag0, dag1}},
    };
    const std::vector<SEUInstruction> code = DumpKernel();
    std::vector<SEUInstruction> quiet;
    ASSERT_EQ(ScheduleAsKernel3(code, &quiet), 1u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "words " << c.level << " " << c.blocks);
        RemoveAll();
        ISControlsGuard guard;
        g_ISControls[IS_CONTROL_DUMP_LEVEL] = c.level;
        g_ISControls[IS_CONTROL_DUMP_BLOCKS] = c.blocks;
        std::vector<SEUInstruction> scheduled;
        ASSERT_EQ(ScheduleAsKernel3(code, &scheduled), 1u);
        EXPECT_EQ(Names(), c.names);
        EXPECT_EQ(std::memcmp(scheduled.data(), quiet.data(), quiet.size() * 16), 0)
            << "the dumps change nothing";
    }
}

TEST_F(SchedulerDumpTest, NothingForAFilteredOrFailedKernel)
{
    ISControlsGuard guard;
    g_ISControls[IS_CONTROL_DUMP_LEVEL] = 2;
    g_ISControls[IS_CONTROL_DUMP_BLOCKS] = 1;
    // The kernel filter leaves kernel 3 out: nothing is written, the number still advances.
    g_ISControls[IS_CONTROL_RANGE_FILTER] = 1;
    g_ISControls[IS_CONTROL_FIRST_KERNEL] = 4;
    g_ISControls[IS_CONTROL_LAST_KERNEL] = 9;
    ASSERT_EQ(ScheduleAsKernel3(DumpKernel()), 1u);
    EXPECT_EQ(CScheduler::s_KernelNumber.load(), 3u);
    EXPECT_TRUE(Names().empty());
    g_ISControls[IS_CONTROL_RANGE_FILTER] = 0;

    // A kernel whose scheduling fails writes nothing; a kernel whose dumps run out of memory
    // is scheduled as without them. Nothing leaks either way.
    std::vector<SEUInstruction> expected;
    ASSERT_EQ(ScheduleAsKernel3(DumpKernel(), &expected), 1u);
    RemoveAll();
    uint64_t failedKernels = 0;
    const uint64_t steps = ForEachAllocationFailure(
        [&](AllocFailurePoint& p)
        {
            RemoveAll();
            const std::vector<SEUInstruction> code = DumpKernel();
            ContextKernel k(7, GEN4_ISA_SCHEDULER_MODE_PIXEL16);
            k.Add(code);
            k.SetBoundaries({2});
            CISPoolAllocator pool;
            CScheduler* scheduler = nullptr;
            p.Arm();
            RETVAL result = CScheduler::Create(pool, *k.context, 12, scheduler);
            if (scheduler != nullptr)
            {
                result = scheduler->Schedule(0);
            }
            CScheduler::Delete(scheduler);
            p.Disarm();
            if (result == 1u)
            {
                EXPECT_EQ(std::memcmp(k.Code().data(), expected.data(), expected.size() * 16), 0);
            }
            else
            {
                EXPECT_EQ(result, 8u);
                EXPECT_TRUE(Names().empty()) << "a failed kernel writes no file";
                EXPECT_EQ(std::memcmp(k.Code().data(), code.data(), code.size() * 16), 0);
                ++failedKernels;
            }
        });
    EXPECT_GT(failedKernels, 0u);
    EXPECT_GT(steps, failedKernels) << "some failures hit the dumps";
}

TEST_F(SchedulerDumpTest, AFileThatCannotBeOpenedIsSkipped)
{
    // A directory where the timing file would be: it is skipped, the others are written.
    ISControlsGuard guard;
    g_ISControls[IS_CONTROL_DUMP_LEVEL] = 2;
    ASSERT_TRUE(std::filesystem::create_directory(kFolder + "LIS_Timing.csv"));
    std::vector<SEUInstruction> scheduled;
    ASSERT_EQ(ScheduleAsKernel3(DumpKernel(), &scheduled), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(kFolder + "LIS_Timing.csv"));
    EXPECT_EQ(Read(kFolder + "LIS_Summary.txt").substr(0, 10), "3    PS16 ");
    std::vector<SEUInstruction> expected = DumpKernel();
    std::swap(expected[1], expected[2]);
    EXPECT_EQ(std::memcmp(scheduled.data(), expected.data(), expected.size() * 16), 0);
}

TEST_F(SchedulerDumpTest, ALongerScheduleGivesANegativeImprovement)
{
    // The summary and the block dump of a graph whose new order takes 30 cycles against 24:
    // 100 - 100 * 30 / 24 = -25.
    ContextKernel k(7, GEN4_ISA_SCHEDULER_MODE_PIXEL16);
    k.Add(DumpKernel());
    k.SetBoundaries({2});
    CScheduler::s_KernelNumber = 2;
    CISPoolAllocator pool;
    CScheduler* scheduler = nullptr;
    ASSERT_EQ(CScheduler::Create(pool, *k.context, 12, scheduler), 1u);
    {
        ISControlsGuard guard;
        g_ISControls[IS_CONTROL_DUMP_BLOCKS] = 1; // the program-order timing
        ASSERT_EQ(scheduler->Schedule(0), 1u);
        RemoveAll();
    }
    CBasicBlock* block = *scheduler->GetBlocks().Begin();
    block->GetDAG()->UpdateCyclesScheduled(30);
    scheduler->DumpSummary();
    const std::string summary = Read(kFolder + "LIS_Summary.txt");
    EXPECT_NE(summary.find("     0:     24     30 -25.00%  |"), std::string::npos) << summary;
    CScheduler::Delete(scheduler);
}

TEST_F(SchedulerDumpTest, TheDumpPrefix)
{
    tSTD::CString<CAllocator> prefix;
    EXPECT_EQ(CScheduler::GenDumpPrefix(prefix), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(prefix)), kFolder);
    EXPECT_EQ(CScheduler::GenDumpPrefix(prefix), -1) << "the folder exists";
    EXPECT_EQ(Names(), (std::set<std::string>{kFolder}));
}

TEST_F(SchedulerDumpTest, ABlockOutsideTheBlockFilterIsDumpedInProgramOrder)
{
    // Only block 1 is to be scheduled: block 0 keeps its order, and its dump shows no cycles
    // and an empty scheduled section.
    ISControlsGuard guard;
    g_ISControls[IS_CONTROL_DUMP_BLOCKS] = 1;
    g_ISControls[IS_CONTROL_RANGE_FILTER] = 1;
    g_ISControls[IS_CONTROL_FIRST_BLOCK] = 1;
    g_ISControls[IS_CONTROL_LAST_BLOCK] = 1;
    const std::vector<SEUInstruction> code = DumpKernel();
    std::vector<SEUInstruction> scheduled;
    ASSERT_EQ(ScheduleAsKernel3(code, &scheduled), 1u);
    EXPECT_EQ(std::memcmp(scheduled.data(), code.data(), code.size() * 16), 0);
    const std::string dump = Read(kFolder + "LIS_DAG_12_3_0_PS16.txt");
    EXPECT_EQ(dump.find("ID_0    LAT:   2|DEL:    0|ET:    0|CYC:    0    0| \t"), 0u) << dump;
    EXPECT_NE(dump.find("Original: 0, Scheduled: 0; 0.00% improvement\n"), std::string::npos);
    EXPECT_NE(dump.find("ID_0 -> ID_1\t(RAW, L:22, GRF[12,13])\n"), std::string::npos);
    const std::string tail = "\t// Scheduled kernel\n";
    EXPECT_EQ(dump.rfind(tail), dump.size() - tail.size()) << "an empty scheduled section";
}
