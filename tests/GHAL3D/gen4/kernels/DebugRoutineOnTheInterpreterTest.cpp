// DebugRoutineOnTheInterpreterTest.cpp: the debug system routine run on the EU interpreter:
// the snapshot it leaves in the thread's save slice, the render-cache flush slice, the jumps
// over the mask-stack repair and the wait, and the registers it restores.
//
// The thread runs on EU 3, thread slot 2, with every register filled with a pattern. A run
// stops where the repair has been passed (instruction 354, the render-cache flush), every
// register the routine restores is overwritten, and the run goes on: what comes back must be
// the saved values.
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/isa/KernelLibraryTestSupport.h"
#include "GHAL3D/gen4/kernels/SystemRoutineTestSupport.h"
#include "support/eu/EUInterpreter.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace gfxtest
{
namespace
{
constexpr unsigned int kSave = kDebugSaveSlice;
constexpr unsigned int kFlush = kDebugFlushSlice;
constexpr uint32_t kRequest = kSystemRoutineRequest;
constexpr uint32_t kControl = kDebugControl;
constexpr unsigned int kFlushStart = 354;

class DebugRun
{
public:
    DebugRun(unsigned int family, uint32_t exceptions, uint32_t reasons,
             unsigned int stateRegisters = 128, const S3DKernelHardwareCapabilities* caps = nullptr)
        : m_Eu(family)
    {
        const S3DKernelHardwareCapabilities& familyCaps = KernelCapsOf(family);
        const unsigned int threads = familyCaps.GetWord(KERNELCAPS_THREADS_PER_EU);
        const unsigned int eus = familyCaps.GetWord(KERNELCAPS_MAX_EU_COUNT);
        const unsigned int t = kRoutineThreadEu * threads + kRoutineThreadSlot;
        m_Slice = t * kSave;
        m_FlushSlice = eus * threads * kSave + t * kFlush;
        m_Bytes = RoutineBytes(family, GEN4_SIP_HANDLE_DEBUG, caps);
        LoadDebugRoutineThread(m_Eu, family, exceptions, reasons, stateRegisters);
        m_R0 = m_Eu.GRF<uint32_t>(0, 0, 8);
        m_State = m_Eu.Get<uint32_t>(EU_REGISTER_FILE_ARF, 0x70, 0, 8);
        m_Eu.SetTrace(true);
    }

    // Runs until the routine reaches the flush (instruction flush), which it must do after
    // count instructions.
    void RunToFlush(unsigned int count, unsigned int flush = kFlushStart)
    {
        ASSERT_FALSE(m_Bytes.empty());
        ASSERT_TRUE(m_Eu.Load(m_Bytes.data(), m_Bytes.size())) << m_Eu.Error();
        ASSERT_EQ(m_Eu.Run(count), EU_RUN_STEP_LIMIT) << m_Eu.Error();
        EXPECT_EQ(m_Eu.Ip(), flush * 16);
    }
    void Finish() { ASSERT_EQ(m_Eu.Run(), EU_RUN_END_OF_KERNEL) << m_Eu.Error(); }

    // Overwrites every register the routine restores but r0 (whose header copy the routine
    // keeps in m0).
    void Clobber()
    {
        for (unsigned int r = 1; r < 128; ++r)
        {
            m_Eu.SetGRF<uint32_t>(r, 0, std::vector<uint32_t>(8, 0xDEAD0000u + r));
        }
        for (unsigned int m = 1; m < 16; ++m)
        {
            m_Eu.SetMRF<uint32_t>(m, 0, std::vector<uint32_t>(8, 0xBEEF0000u + m));
        }
        m_Eu.SetARF<uint32_t>(0x10, 0, std::vector<uint32_t>(8, 0xA0A0A0A0u));
        m_Eu.SetARF<uint32_t>(0x30, 0, std::vector<uint32_t>(8, 0xF0F0F0F0u));
    }

    std::vector<uint32_t> Scratch(unsigned int offset, unsigned int dwords = 8)
    {
        std::vector<uint32_t> row(dwords);
        std::memcpy(row.data(), &m_Eu.Scratch()[offset], 4 * dwords);
        return row;
    }
    std::vector<uint32_t> Saved(unsigned int offset, unsigned int dwords = 8)
    {
        return Scratch(m_Slice + offset, dwords);
    }
    std::set<unsigned int> Executed() const { return ExecutedInstructions(m_Eu); }

    CEUInterpreter& Eu() { return m_Eu; }
    unsigned int Slice() const { return m_Slice; }
    unsigned int FlushSlice() const { return m_FlushSlice; }
    const std::vector<uint32_t>& R0() const { return m_R0; }
    const std::vector<uint32_t>& State() const { return m_State; }
    size_t Size() const { return m_Bytes.size(); }

private:
    CEUInterpreter m_Eu;
    unsigned int m_Slice = 0;
    unsigned int m_FlushSlice = 0;
    std::vector<uint8_t> m_Bytes;
    std::vector<uint32_t> m_R0;
    std::vector<uint32_t> m_State;
};

// The instructions before the flush when the repair is skipped: 0 to 220.
constexpr unsigned int kBeforeFlushWithoutRepair = 221;
} // namespace

// The snapshot of a thread that raised the routine itself, for a reason that is no stack.
TEST(DebugRoutineOnTheInterpreter, SavesEveryRegisterIntoTheThreadsSlice)
{
    for (unsigned int family : {7u, 3u})
    {
        SCOPED_TRACE(family);
        DebugRun run(family, kRequest, kUnderflowReason);
        run.RunToFlush(kBeforeFlushWithoutRepair);
        run.Finish();

        // r0 with the slice offset in dword 4.
        std::vector<uint32_t> r0 = run.R0();
        r0[4] = run.Slice();
        EXPECT_EQ(run.Saved(0), r0);
        // m1-m15 at their register slots.
        for (unsigned int m = 1; m < 16; ++m)
        {
            EXPECT_EQ(run.Saved(32 * m), MrfPattern(m)) << "m" << m;
        }
        // r0-r127, four a block from 512, the first with dword 4 advanced by 512.
        r0[4] = run.Slice() + 512;
        EXPECT_EQ(run.Saved(512), r0);
        for (unsigned int r = 1; r < 128; ++r)
        {
            EXPECT_EQ(run.Saved(512 + 32 * r), GrfPattern(r)) << "r" << r;
        }
        // The architecture registers.
        EXPECT_EQ(run.Saved(4608), ArfPattern(0x10));
        EXPECT_EQ(run.Saved(4640), ArfPattern(0x30));
        EXPECT_EQ(run.Saved(4672, 2), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF}));
        EXPECT_EQ(run.Saved(4704), std::vector<uint32_t>(8, 0));
        EXPECT_EQ(run.Saved(4736, 1)[0], 0u);
        EXPECT_EQ(run.Saved(4800), run.State());
        // cr0 with the accumulator and single-program-flow bits of the prologue.
        EXPECT_EQ(run.Saved(4864, 3), (std::vector<uint32_t>{kControl | 0x6, kRequest, 0x1230}));
        // ip as the copy read it: the offset of instruction 52.
        EXPECT_EQ(run.Saved(4896, 1)[0], 52u * 16);
        EXPECT_EQ(run.Saved(4928), ArfPattern(0x90));
        // acc0 past the dword the prologue's arithmetic wrote, and acc1.
        std::vector<uint32_t> acc0 = ArfPattern(0x20);
        EXPECT_EQ(run.Saved(4964, 7), std::vector<uint32_t>(acc0.begin() + 1, acc0.end()));
        EXPECT_EQ(run.Saved(4992), ArfPattern(0x21));
        // Nothing beyond the slice: the next thread's slice is untouched.
        EXPECT_EQ(run.Scratch(run.Slice() + kSave, 8), std::vector<uint32_t>(8, 0));
        EXPECT_EQ(run.Scratch(run.Slice() - 32, 8), std::vector<uint32_t>(8, 0));
    }
}

// The flush fills the thread's flush slice, after every save slice, with 64 copies of the
// last four general registers the save moved through m1-m4.
TEST(DebugRoutineOnTheInterpreter, FlushesTheRenderCacheIntoTheFlushSlice)
{
    struct Case
    {
        unsigned int family;
        unsigned int saveSlices; // MaxEUCount * ThreadsPerEU * 5280
    };
    for (const Case& c : {Case{7, 380160}, Case{3, 168960}, Case{4, 253440}, Case{6, 316800}})
    {
        SCOPED_TRACE(c.family);
        DebugRun run(c.family, kRequest, 0);
        EXPECT_EQ(run.FlushSlice() - (run.Slice() / kSave) * kFlush, c.saveSlices);
        run.RunToFlush(kBeforeFlushWithoutRepair);
        run.Finish();
        for (unsigned int block = 0; block < 64; ++block)
        {
            for (unsigned int r = 0; r < 4; ++r)
            {
                ASSERT_EQ(run.Scratch(run.FlushSlice() + 128 * block + 32 * r), GrfPattern(124 + r))
                    << "block " << block << " register " << r;
            }
        }
        EXPECT_EQ(run.Scratch(run.FlushSlice() + kFlush, 8), std::vector<uint32_t>(8, 0));
        EXPECT_EQ(run.Scratch(run.FlushSlice() - 32, 8), std::vector<uint32_t>(8, 0));
    }
}

// After the flush the routine brings back m1-m15, r0-r7, the blocks from r8 the state
// register counts, a0 and f0.
TEST(DebugRoutineOnTheInterpreter, RestoresTheRegistersTheThreadGoesOnWith)
{
    struct Case
    {
        unsigned int family;
        unsigned int stateRegisters;
    };
    for (const Case& c : {Case{7, 128}, Case{3, 128}, Case{7, 64}})
    {
        SCOPED_TRACE(c.family);
        SCOPED_TRACE(c.stateRegisters);
        DebugRun run(c.family, kRequest, 0, c.stateRegisters);
        run.RunToFlush(kBeforeFlushWithoutRepair);
        run.Clobber();
        run.Finish();
        for (unsigned int m = 1; m < 16; ++m)
        {
            EXPECT_EQ(run.Eu().MRF<uint32_t>(m, 0, 8), MrfPattern(m)) << "m" << m;
        }
        for (unsigned int r = 1; r < 128; ++r)
        {
            const std::vector<uint32_t> expected =
                r < c.stateRegisters ? GrfPattern(r) : std::vector<uint32_t>(8, 0xDEAD0000u + r);
            EXPECT_EQ(run.Eu().GRF<uint32_t>(r, 0, 8), expected) << "r" << r;
        }
        // r0 comes back from the general-register image, reason bits cleared.
        std::vector<uint32_t> r0 = run.R0();
        r0[4] = run.Slice() + 512;
        r0[6] = kOtherStatusBits;
        EXPECT_EQ(run.Eu().GRF<uint32_t>(0, 0, 8), r0);
        EXPECT_EQ(run.Eu().Get<uint32_t>(EU_REGISTER_FILE_ARF, 0x10, 0, 8), ArfPattern(0x10));
        EXPECT_EQ(run.Eu().Get<uint32_t>(EU_REGISTER_FILE_ARF, 0x30, 0, 8), ArfPattern(0x30));
        // Single program flow off again, exceptions cleared, the return bits.
        EXPECT_EQ(run.Eu().ARF<uint32_t>(0x80, 0), 0x00008001u);
        EXPECT_EQ(run.Eu().ARF<uint32_t>(0x80, 1), 0u);
    }
}

// The wait at 375 is skipped when the kernel raised the routine (request bit in cr0.1); for
// any other exception the thread waits.
TEST(DebugRoutineOnTheInterpreter, WaitsForANotificationUnlessTheKernelAsked)
{
    for (uint32_t exceptions : {kRequest, 0u})
    {
        SCOPED_TRACE(exceptions);
        DebugRun run(7, exceptions, 0);
        run.RunToFlush(kBeforeFlushWithoutRepair);
        run.Finish();
        const std::set<unsigned int> executed = run.Executed();
        EXPECT_TRUE(executed.count(374) == 1 && executed.count(376) == 1);
        EXPECT_EQ(executed.count(375), exceptions == 0 ? 1u : 0u);
        // Nothing of the repair ran.
        for (unsigned int i = 221; i < kFlushStart; ++i)
        {
            ASSERT_EQ(executed.count(i), 0u) << i;
        }
    }
}

// Raised for an if-mask stack overflow, the repair runs with the debug routine's offsets:
// the if-mask stack copy at 5088-5183 is written, the loop-mask stack copy at 5184-5279 left
// as it was.
TEST(DebugRoutineOnTheInterpreter, RepairsTheIfStackWithItsOwnCopyOffsets)
{
    DebugRun run(7, kRequest, kIfStackReason);
    std::vector<uint8_t>& scratch = run.Eu().Scratch();
    for (unsigned int b = 5088; b < 5280; ++b)
    {
        scratch[run.Slice() + b] = uint8_t(b);
    }
    const std::vector<uint32_t> loopCopy = run.Saved(5184, 24);
    const std::vector<uint32_t> ifDepth = run.Saved(5120, 16);
    // The hardware if-mask stack: counters 1 and depth 14.
    run.Eu().Set<uint8_t>(EU_REGISTER_FILE_ARF, 0x50, 0, std::vector<uint8_t>(16, 1));
    run.Eu().SetARF<uint16_t>(0x60, 0, {14});
    run.Eu().SetARF<uint16_t>(0x40, 1, {0x00FF});
    // The repair runs 28 of its instructions (0-14, 21-30, 57-59) before the flush.
    run.RunToFlush(kBeforeFlushWithoutRepair + 28);
    run.Finish();

    std::vector<uint16_t> counters(16);
    std::memcpy(counters.data(), &scratch[run.Slice() + 5088], 32);
    for (unsigned int c = 0; c < 16; ++c)
    {
        const uint16_t before = uint16_t(uint8_t(5088 + 2 * c) | uint8_t(5088 + 2 * c + 1) << 8);
        EXPECT_EQ(counters[c], uint16_t(before + 1 + (c < 8 ? 0 : 1))) << c;
    }
    EXPECT_EQ(run.Saved(5120, 16), ifDepth);
    EXPECT_EQ(run.Saved(5184, 24), loopCopy);
    EXPECT_EQ(run.Eu().ARF<uint16_t>(0x60, 0), 0u);
    EXPECT_EQ(run.Eu().Get<uint8_t>(EU_REGISTER_FILE_ARF, 0x50, 0, 16),
              std::vector<uint8_t>(16, 0));
    // The snapshot holds the state before the repair.
    EXPECT_EQ(run.Saved(4704, 4), std::vector<uint32_t>(4, 0x01010101));
    EXPECT_EQ(run.Saved(4736, 1)[0], 14u);
}

// Built for 64 general registers the save has 16 passes (353 instructions); the jump over the
// repair lands on the flush, 80 instructions earlier, and the restore still counts its blocks
// from the state register.
TEST(DebugRoutineOnTheInterpreter, SixtyFourGeneralRegisters)
{
    S3DKernelHardwareCapabilities caps = KernelCapsOf(7);
    caps.Word[KERNELCAPS_GRF_COUNT] = 64;
    DebugRun run(7, kRequest, 0, 64, &caps);
    ASSERT_EQ(run.Size(), 353u * 16);
    run.RunToFlush(kBeforeFlushWithoutRepair - 80, kFlushStart - 80);
    run.Clobber();
    run.Finish();
    for (unsigned int r = 1; r < 128; ++r)
    {
        const std::vector<uint32_t> expected =
            r < 64 ? GrfPattern(r) : std::vector<uint32_t>(8, 0xDEAD0000u + r);
        EXPECT_EQ(run.Eu().GRF<uint32_t>(r, 0, 8), expected) << "r" << r;
        EXPECT_EQ(run.Saved(512 + 32 * r), r < 64 ? GrfPattern(r) : std::vector<uint32_t>(8, 0))
            << "r" << r;
    }
}

} // namespace gfxtest
