// CScheduler.h: GHAL3D::ISAScheduler::CScheduler, the driver of the ISA scheduler, and the
// process-wide switches it reads.
//
// One scheduler serves one call of CGen4CodeGeneratorContext::LocalScheduling: it joins the
// kernel held in the context's current stream into one block of native instructions, cuts it
// into basic blocks at the boundaries code generation recorded, builds a dependence graph per
// block, list-schedules the blocks that are to be scheduled and writes the new order back
// over the kernel through one buffer. It never adds or removes an instruction, and every
// block keeps its place and its instruction count. The kernel is written only when every
// step succeeded; on any failure it stays as it was.
//
// Cutting. The boundaries are the indices of the last instruction of each block, ascending;
// a leading 0xFFFFFFFF (recorded before the first instruction) makes an empty first block.
// A boundary not above the one before it is skipped, and a boundary past the end of the
// kernel ends its block at the kernel's end (the ones after it are ignored), so no block
// reaches past the kernel whatever the list holds. The
// instructions after the last boundary form a final block that is never scheduled, and so
// is a block of one or two instructions.
//
// Concurrency: the kernel counter is atomic, so compiles on several threads number their
// kernels apart; the switches are only read.
#pragma once

#include <atomic>
#include <cstdint>

#include "G4HDL/Platform.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/Gen4ISACodeSchedulerMode.h"
#include "GHAL3D/gen4/isa/scheduler/CISLinkedList.h"
#include "GHAL3D/gen4/isa/scheduler/CISPlatform.h"
#include "GHAL3D/gen4/isa/scheduler/ISSchedulerTypes.h"
#include "tSTD/CString.h"

namespace GHAL3D
{
class CGen4CodeGeneratorContext;
struct SKernelCompilerControls;

namespace ISAScheduler
{
class CBasicBlock;

// Master switch of the scheduler (0 disables it); initially 1.
extern uint32_t g_IsMasterEnable;
// Master switch of anti-dependence renaming; initially 1.
extern uint32_t g_IsMasterEnableOptADep;
// The debug controls, initially 0, 0, 0, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0xFFFFFFFF,
// 0xFFFFFFFF, 0:
//   0  dump level: non-zero appends a timing line per block, above 1 also the kernel summary
//   1  non-zero: one dump file per block
//   2  non-zero: the range filters of words 3 to 6 apply
//   3, 4  the lowest and highest kernel number scheduled (inclusive)
//   5, 6  the lowest and highest block number scheduled (inclusive)
//   7  renaming in a block stops when its count of removed anti-dependences reaches it
//   8  cap on complete redefinitions moved along one rename chain (0: no cap)
//   9  non-zero: a block in which renaming removed an anti-dependence keeps program order
// Words 0 and 1 also make list scheduling compute the program-order timing.
constexpr unsigned int kISControlCount = 10;
extern uint32_t g_ISControls[kISControlCount];

enum ISControl : unsigned int
{
    IS_CONTROL_DUMP_LEVEL = 0,
    IS_CONTROL_DUMP_BLOCKS = 1,
    IS_CONTROL_RANGE_FILTER = 2,
    IS_CONTROL_FIRST_KERNEL = 3,
    IS_CONTROL_LAST_KERNEL = 4,
    IS_CONTROL_FIRST_BLOCK = 5,
    IS_CONTROL_LAST_BLOCK = 6,
    IS_CONTROL_RENAME_STOP = 7,
    IS_CONTROL_RENAME_CHAIN_CAP = 8,
    IS_CONTROL_KEEP_ORDER_AFTER_RENAME = 9,
};

class CScheduler : public CISPooledObject
{
public:
    typedef CISLinkedList<CBasicBlock*> CBlockList;

    // Count of schedulers created in the process; each takes the incremented value.
    static std::atomic<uint32_t> s_KernelNumber;

    // Whether scheduling runs: core family 6, 7 or 8, the master switch set and bit 0x20 of
    // byte 1 of the controls set.
    static bool IsSchedulingEnabled(PLATFORM platform, const SKernelCompilerControls& controls);

    // A scheduler of the context's kernel from the allocator (platform data from the
    // context, an empty block list, the IL instruction count for the dumps), holding the
    // caller's reference, with its kernel number: 1, or 8 (null) when the memory cannot be
    // had.
    static RETVAL Create(CISPoolAllocator& allocator, CGen4CodeGeneratorContext& context,
                         unsigned int numILInstructions, CScheduler*& out);
    // Releases one reference (destroying at the last) and nulls the pointer.
    static void Delete(CScheduler*& scheduler);

    CScheduler(CISPoolAllocator& allocator, CGen4CodeGeneratorContext& context,
               unsigned int numILInstructions);
    // Releases every block.
    ~CScheduler() override;

    // Takes the next kernel number: 1.
    RETVAL Initialize();
    // Schedules the kernel; renameRequest non-zero asks for anti-dependence renaming. 1
    // (also when the kernel filter or an empty kernel leaves nothing to do); 8 when memory
    // runs out, the stream cannot be joined included; the failure of a graph's Create, Build
    // or ListSchedule; 2 when a block's scheduled list is not a permutation of it. The kernel
    // is written only on success.
    RETVAL Schedule(unsigned int renameRequest);

    // "VS", "GS", "CLP", "SF", "PS8", "PS16", "PS32"; "UNKNOWN" for any other mode.
    const char* GetModeSuffix() const { return ModeSuffix(m_Mode); }
    static const char* ModeSuffix(uint32_t mode);

    // The dump files (SchedulerDumps.cpp). GenDumpPrefix sets the string to the dump folder
    // string and creates that folder (mode 0775): the folder's creation result, 0 or -1.
    static int GenDumpPrefix(tSTD::CString<CAllocator>& prefix);
    // Append a line per block to the timing file, and the kernel line and a line per block to
    // the summary file.
    void DumpTiming() const;
    void DumpSummary() const;

    const CISPlatform& GetPlatformData() const { return m_Platform; }
    CGen4CodeGeneratorContext& GetContext() const { return m_Context; }
    Gen4ISACodeSchedulerMode GetMode() const { return m_Mode; }
    uint32_t GetKernelNumber() const { return m_KernelNumber; }
    uint32_t GetNumInstructions() const { return m_NumInstructions; }
    uint32_t GetNumILInstructions() const { return m_NumILInstructions; }
    CBasicBlock* GetBB() const { return m_pCurrentBlock; }
    const CBlockList& GetBlocks() const { return m_Blocks; }

private:
    // Steps of Schedule.
    RETVAL CutBlocks(G4HDL::SEUInstruction* base);
    RETVAL BuildGraphs(unsigned int renameRequest);
    void ApplyRegisterLimit();
    RETVAL ScheduleBlocks(uint32_t& total);
    // The dump files the debug controls ask for.
    void Dump();
    // Writes the blocks in their new order over the kernel through one buffer, dumping just
    // before the copy: 1; 8 (kernel unchanged, nothing dumped) when the buffer cannot be had.
    RETVAL Rewrite(G4HDL::SEUInstruction* base, uint32_t total);
    // Appends a new block (it becomes the current block): 1, or 8 with no block made.
    RETVAL AddBlock(G4HDL::SEUInstruction* base, uint32_t start, uint32_t end, bool hasBoundary);

    CGen4CodeGeneratorContext& m_Context;
    CISPlatform m_Platform;
    Gen4ISACodeSchedulerMode m_Mode = GEN4_ISA_SCHEDULER_MODE_NONE;
    uint32_t m_KernelNumber = 0;
    uint32_t m_NumInstructions = 0;
    uint32_t m_NumILInstructions;
    CBlockList m_Blocks;
    CBasicBlock* m_pCurrentBlock = nullptr;
};
} // namespace ISAScheduler
} // namespace GHAL3D
